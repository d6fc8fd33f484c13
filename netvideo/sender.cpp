/*
 * Turns pictures into packets for connected receivers. create() checks that an encoder exists,
 * opens the port and then announces it; the encoder itself waits for the first accepted picture,
 * which fixes size and rate. From then on send() checks, paces, timestamps and encodes a picture
 * and passes the packets to the server. The stream state has no lock here, so calls to send() must
 * not overlap.
 */
#include "netvideo/sender.h"

#include "netvideo/announcer.h"
#include "netvideo/encoder.h"
#include "netvideo/streamserver.h"

#include <cmath>
#include <thread>

namespace netvideo {

namespace {
// The largest picture side taken.
constexpr int kMaxSide = 8192;
}

// Defined here, where the types that the header only declares are complete and the unique_ptr
// members can delete them.
SourceSender::~SourceSender() = default;

std::unique_ptr<SourceSender> SourceSender::create(const SendSettings& settings, int firstPort, int tries,
                                                   std::string& error)
{
    if (!Encoder::available(settings.lossless, error))
        return nullptr;
    std::unique_ptr<SourceSender> s(new SourceSender);
    s->m_settings = settings;
    s->m_server = StreamServer::listen(firstPort, tries, error);
    if (!s->m_server)
        return nullptr;
    // Without DNS-SD the source is not announced but still served.
    std::string unannounced;
    s->m_announcer = Announcer::start(settings.name, s->m_server->port(), unannounced);
    return s;
}

int SourceSender::port() const
{
    return m_server->port();
}

int SourceSender::receivers() const
{
    return m_server->receivers();
}

std::string SourceSender::announcedName() const
{
    return m_announcer ? m_announcer->announcedName() : std::string();
}

bool SourceSender::accepts(const VideoFrame& f) const
{
    if (!f.data || f.fourCC != kFourCCBGRX)
        return false;
    if (f.xres <= 0 || f.yres <= 0 || f.xres > kMaxSide || f.yres > kMaxSide)
        return false;
    // A stride of 0 means packed rows of 4 bytes a pixel; otherwise a row 1920 pixels wide needs
    // at least 7680.
    if (f.lineStrideBytes != 0 && f.lineStrideBytes < f.xres * 4)
        return false;
    // Once the encoder is open only the size is compared: a later frame's rate is ignored and the
    // first one stays in force.
    if (m_encoder)
        return f.xres == m_width && f.yres == m_height;
    return f.frameRateN > 0 && f.frameRateD > 0;
}

bool SourceSender::startStream(const VideoFrame& f)
{
    const AVRational rate{f.frameRateN, f.frameRateD};
    std::string error;
    m_encoder = Encoder::open(f.xres, f.yres, rate, m_settings.lossless, error);
    if (!m_encoder)
        return false;
    m_width = f.xres;
    m_height = f.yres;
    m_rateN = f.frameRateN;
    m_rateD = f.frameRateD;
    // 30000/1001 gives a period of about 33.37 ms. A rate finer than the clock's tick would round
    // to 0, and send() divides by the period, hence the floor of one tick.
    m_period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(m_rateD) / m_rateN));
    if (m_period.count() <= 0)
        m_period = Clock::duration(1);
    // A receiver more than a second behind is closed.
    m_server->setStream(m_encoder->context(), std::size_t(std::ceil(double(m_rateN) / m_rateD)));
    m_start = Clock::now();
    m_nextDue = m_start;
    return true;
}

void SourceSender::send(const VideoFrame& frame)
{
    if (m_failed || !accepts(frame))
        return;
    if (!m_encoder && !startStream(frame)) {
        m_failed = true;
        return;
    }

    Clock::time_point now = Clock::now();
    if (m_settings.clockVideo && now < m_nextDue) {
        std::this_thread::sleep_until(m_nextDue);
        now = Clock::now();
    }
    // A frame later than one period starts the pacing afresh instead of
    // sending the missed ones in a burst.
    m_nextDue = (now - m_nextDue > m_period ? now : m_nextDue) + m_period;

    // Times on the frame grid of the clock, always moving on.
    std::int64_t pts = std::llround(std::chrono::duration<double>(now - m_start) /
                                    std::chrono::duration<double>(m_period));
    // Two pictures within one period can round to the same time: after 7, a second 7 becomes 8.
    if (pts <= m_lastPts)
        pts = m_lastPts + 1;
    m_lastPts = pts;

    const int stride = frame.lineStrideBytes > 0 ? frame.lineStrideBytes : frame.xres * 4;
    std::vector<PacketPtr> packets;
    const bool key = m_server->takeKeyFrameRequest();
    if (!m_encoder->encode(frame.data, stride, pts, key, packets))
        return;
    for (const PacketPtr& p : packets)
        m_server->send(p.get());
}

}  // namespace netvideo
