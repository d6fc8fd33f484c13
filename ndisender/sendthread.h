#pragma once
// The send thread: takes the captured frames and publishes them on the
// network through the network video runtime, as the source "NDI" with BGRX
// frames at 30000/1001 frames per second, and reports the rate it achieves
// every ten frames.

#include "netvideo/netvideo.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class SendThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kFrameRateN = 30000;
    static constexpr int kFrameRateD = 1001;

    explicit SendThread(QObject* parent = nullptr);
    ~SendThread() override;

    // Initialises the runtime and creates the sender "NDI"; false when either
    // fails (there is no sender then).
    bool initSender();
    // Captures the rectangle and sends it until stopSending. False when the
    // screen cannot be captured or there is no sender; nothing runs then.
    bool startSending(int width, int height, int left, int top);
    // Ends sending; returns when the thread has finished and the sender is released.
    void stopSending();

    // Lossless RGB coding for the senders created from now on.
    void setLossless(bool lossless);

    // Frames sent over the whole life of the process.
    static std::uint64_t frameCounter();

signals:
    // The frame rate of the last ten frames, from the send thread.
    void sendCurFPS(float fps);

protected:
    void run() override;

private:
    void releaseSender();

    netvideo::VideoFrame m_frame;
    std::unique_ptr<std::uint8_t[]> m_sendBuffer;
    std::size_t m_frameBytes = 0;
    netvideo::Sender* m_sender = nullptr;
    netvideo::Runtime* m_senderRuntime = nullptr;  // the runtime that made m_sender
    std::atomic<bool> m_running{true};
    QMutex m_mutex;
    bool m_lossless = false;
    // Wakes the loop that waits for the stop after SIGINT.
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
};
