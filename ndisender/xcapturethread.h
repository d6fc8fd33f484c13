#pragma once
// The capture thread: grabs one rectangle of the screen at the sender's
// frame rate into a queue of at most three frames, from which the send thread
// takes them. One exists per process.
//
// Neither side spins: the capture waits while the queue is full (and between
// frames, to keep to the frame rate), the send thread waits while it is
// empty; stopping wakes both.

#include "ndisender/x11screengrab.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class XCaptureThread : public QThread
{
public:
    // One captured picture: width x height x 4 bytes, BGRX, top row first.
    using Frame = std::unique_ptr<std::uint8_t[]>;

    static XCaptureThread* instance();

    // Stops a running capture, then captures the rectangle (virtual-desktop
    // coordinates) until stopCapture. False, with the reason in lastError,
    // when the screen cannot be captured; nothing runs then.
    bool startCapture(int width, int height, int left, int top);
    // Ends the capture, drops the queued frames and wakes a waiting taker;
    // returns when the thread has finished.
    void stopCapture();
    // The oldest queued frame, now the caller's; null when none is queued.
    Frame takeFrame();
    // The oldest queued frame, waiting up to timeout for one; null when the
    // capture is stopped or none came in time.
    Frame waitFrame(std::chrono::milliseconds timeout);

    // Why the last start failed; empty when it succeeded.
    QString lastError() const;

protected:
    void run() override;

private:
    XCaptureThread();
    ~XCaptureThread() override;

    // Guarded by m_mutex.
    bool m_stop = false;
    const int m_queueLimit = 3;
    int m_width = 1920;
    int m_height = 1080;
    int m_left = 0;
    int m_top = 0;
    std::deque<Frame> m_frames;
    QString m_lastError;

    mutable std::mutex m_mutex;
    std::condition_variable m_roomOrStop;   // the capture waits on it
    std::condition_variable m_frameOrStop;  // the takers wait on it
    // Touched by the capture thread while it runs, by start and stop while it does not.
    X11ScreenGrab m_grab;
    std::size_t m_frameSize = 0;
    bool m_grabReady = false;
};
