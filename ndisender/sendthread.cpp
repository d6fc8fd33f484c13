#include "ndisender/sendthread.h"

#include "ndisender/interrupt.h"
#include "ndisender/xcapturethread.h"

#include <QDebug>

#include <chrono>
#include <cstring>

namespace {

// Counts the frames sent by every run of the process; never reset.
std::atomic<std::uint64_t> g_frameCounter{0};

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SendThread::SendThread(QObject* parent) : QThread(parent)
{
    setObjectName(QStringLiteral("NdiSend"));
    m_frame.frameRateN = kFrameRateN;
    m_frame.frameRateD = kFrameRateD;
    m_frame.pictureAspectRatio = 0.0f;
    m_frame.frameFormatType = 1;
    m_frame.timecode = std::numeric_limits<std::int64_t>::max();
    m_frame.lineStrideBytes = 0;
    m_frame.metadata = nullptr;
    m_frame.timestamp = 0;
}

SendThread::~SendThread()
{
    stopSending();
}

std::uint64_t SendThread::frameCounter()
{
    return g_frameCounter.load();
}

void SendThread::setLossless(bool lossless)
{
    QMutexLocker lock(&m_mutex);
    m_lossless = lossless;
}

bool SendThread::initSender()
{
    netvideo::Runtime& runtime = netvideo::runtime();
    if (!runtime.initialize())
        return false;
    SenderInterrupt::install();
    QMutexLocker lock(&m_mutex);
    if (m_sender)
        return true;
    netvideo::SendSettings settings;
    settings.name = "NDI";
    settings.clockVideo = true;
    settings.clockAudio = true;
    settings.lossless = m_lossless;
    m_sender = runtime.sendCreate(settings);
    m_senderRuntime = m_sender ? &runtime : nullptr;
    return m_sender != nullptr;
}

bool SendThread::startSending(int width, int height, int left, int top)
{
    // A thread of an earlier start has finished before anything is replaced.
    wait();
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sender)
            return false;
    }
    if (!XCaptureThread::instance()->startCapture(width, height, left, top))
        return false;
    m_frame.xres = width;
    m_frame.yres = height;
    m_frame.fourCC = netvideo::kFourCCBGRX;
    m_frameBytes = std::size_t(width) * std::size_t(height) * 4;
    m_sendBuffer.reset(new std::uint8_t[m_frameBytes]);
    m_frame.data = m_sendBuffer.get();
    {
        QMutexLocker lock(&m_mutex);
        m_running = true;
    }
    start();
    return true;
}

void SendThread::stopSending()
{
    {
        QMutexLocker lock(&m_mutex);
        {
            std::lock_guard wake(m_stopMutex);
            m_running = false;
        }
        m_stopped.notify_all();
        XCaptureThread::instance()->stopCapture();
    }
    // The loop may still be inside a send call: the sender goes only after it has left.
    wait();
    releaseSender();
}

void SendThread::releaseSender()
{
    QMutexLocker lock(&m_mutex);
    if (m_sender)
        m_senderRuntime->sendDestroy(m_sender);
    m_sender = nullptr;
    m_senderRuntime = nullptr;
}

void SendThread::run()
{
    std::int64_t reference = nowNanoseconds();
    if (!m_running)
        return;
    netvideo::Sender* sender = nullptr;
    netvideo::Runtime* runtime = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        sender = m_sender;
        runtime = m_senderRuntime;
    }
    if (!sender)
        return;
    XCaptureThread* capture = XCaptureThread::instance();
    // The rate is measured from the run's first frame over the frames sent
    // after it: the first report of a run can come before its tenth frame
    // (the counter runs on from earlier runs), and it still shows the rate sent.
    int sinceReference = -1;
    while (m_running) {
        if (SenderInterrupt::raised()) {
            // Nothing more is sent: wait for the stop.
            std::unique_lock lock(m_stopMutex);
            m_stopped.wait(lock, [this] { return !m_running; });
            break;
        }
        XCaptureThread::Frame frame = capture->waitFrame(std::chrono::seconds(1));
        if (!frame)
            continue;
        std::memcpy(m_sendBuffer.get(), frame.get(), m_frameBytes);
        runtime->sendVideo(sender, m_frame);
        const std::int64_t sent = nowNanoseconds();
        if (++sinceReference == 0)
            reference = sent;
        const std::uint64_t counted = g_frameCounter.load();
        if (counted != 0 && counted % 10 == 0 && sinceReference > 0) {
            const float fps = float(sinceReference) / (float(sent - reference) / 1e9f);
            emit sendCurFPS(fps);
            reference = sent;
            sinceReference = 0;
        }
        frame.reset();
        ++g_frameCounter;
        msleep(10);
    }
}
