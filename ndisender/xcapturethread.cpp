/*
 * Fills a bounded queue with screen pictures at the send thread's frame rate, and takers remove
 * them oldest first. One mutex guards the queue and the stop flag, with one condition variable for
 * room and one for frames. The grab runs outside that mutex, so starting and stopping first wait
 * for the thread to finish before they touch the grabber.
 */
#include "ndisender/xcapturethread.h"

#include "ndisender/sendthread.h"

#include <QDebug>

XCaptureThread* XCaptureThread::instance()
{
    static XCaptureThread thread;
    return &thread;
}

XCaptureThread::XCaptureThread()
{
    setObjectName(QStringLiteral("XCapture"));
}

XCaptureThread::~XCaptureThread()
{
    stopCapture();
}

bool XCaptureThread::startCapture(int width, int height, int left, int top)
{
    // Must come before the lock, because stopCapture takes the same non-recursive mutex.
    stopCapture();
    std::lock_guard lock(m_mutex);
    m_stop = false;
    m_width = width;
    m_height = height;
    m_left = left;
    m_top = top;
    // Negative sides count as zero, which gives an empty frame and a refused start. 1920x1080
    // gives 8294400 bytes.
    m_frameSize = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
    QString reason;
    m_grabReady = m_frameSize > 0 && m_grab.prepare(QRect(left, top, width, height), &reason);
    if (m_frameSize == 0)
        reason = QStringLiteral("the screen rectangle is empty");
    if (!m_grabReady)
        m_grab.release();
    m_lastError = m_grabReady ? QString() : reason;
    if (!m_grabReady) {
        qWarning().noquote() << "screen capture:" << reason;
        return false;
    }
    start();
    return true;
}

void XCaptureThread::stopCapture()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_frames.clear();
    }
    m_roomOrStop.notify_all();
    m_frameOrStop.notify_all();
    // Waits without the mutex, since run has to take it again to see m_stop and leave.
    wait();
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_grab.release();
    m_grabReady = false;
}

XCaptureThread::Frame XCaptureThread::takeFrame()
{
    std::lock_guard lock(m_mutex);
    if (m_frames.empty())
        return nullptr;
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_roomOrStop.notify_one();
    return frame;
}

XCaptureThread::Frame XCaptureThread::waitFrame(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // A stop wins over frames still queued.
    if (!m_frameOrStop.wait_for(lock, timeout, [this] { return m_stop || !m_frames.empty(); }) || m_stop)
        return nullptr;
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_roomOrStop.notify_one();
    return frame;
}

QString XCaptureThread::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void XCaptureThread::run()
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(SendThread::kFrameRateD) / SendThread::kFrameRateN));
    std::unique_lock lock(m_mutex);
    auto next = Clock::now();
    while (!m_stop) {
        m_roomOrStop.wait(lock, [this] { return m_stop || int(m_frames.size()) < m_queueLimit; });
        if (m_stop)
            break;
        const std::size_t size = m_frameSize;
        // Takers can reach the queue while the grab is under way.
        lock.unlock();
        Frame frame(new std::uint8_t[size]);
        const bool grabbed = m_grab.grab(frame.get());
        lock.lock();
        if (m_stop)
            break;
        if (grabbed) {
            m_frames.push_back(std::move(frame));
            m_frameOrStop.notify_one();
        }
        // The next grab at the next frame time; after a hold-up, from now on.
        next += period;
        const auto now = Clock::now();
        // A period is about 33.4 ms. A grab of 50 ms leaves next some 17 ms behind, which the
        // following frames make up; after one of 200 ms the schedule restarts from now instead of
        // sending a burst.
        if (next < now - period)
            next = now;
        // Waits for the stop alone, so a taker's notification does not cut the pause short.
        m_roomOrStop.wait_until(lock, next, [this] { return m_stop; });
    }
}
