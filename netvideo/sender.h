#pragma once
// A sender of the real runtime: pictures handed to send() are checked,
// paced to the rate they declare, encoded and served to every receiver on
// the sender's TCP port, which is announced on the LAN.

#include "netvideo/netvideo.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace netvideo {

class Announcer;
class Encoder;
class StreamServer;

class SourceSender
{
public:
    ~SourceSender();
    SourceSender(const SourceSender&) = delete;
    SourceSender& operator=(const SourceSender&) = delete;

    // Listens on the first free port of firstPort .. firstPort + tries - 1
    // and announces the source; null with the reason in error when no port is
    // free or FFmpeg lacks the encoder. A missing DNS-SD daemon does not stop
    // it: the stream is served all the same, for a typed address.
    static std::unique_ptr<SourceSender> create(const SendSettings& settings, int firstPort, int tries,
                                                std::string& error);

    // Sends one picture; one that does not fit (see Runtime::sendVideo) is dropped.
    void send(const VideoFrame& frame);

    int port() const;
    int receivers() const;
    // The name the source is announced under now; empty until it is.
    std::string announcedName() const;

private:
    using Clock = std::chrono::steady_clock;

    SourceSender() = default;
    // True when the frame can be sent: its form is valid and matches the stream.
    bool accepts(const VideoFrame& frame) const;
    // Opens the encoder for the first frame; false when it cannot.
    bool startStream(const VideoFrame& frame);

    SendSettings m_settings;
    std::unique_ptr<StreamServer> m_server;
    std::unique_ptr<Announcer> m_announcer;
    std::unique_ptr<Encoder> m_encoder;
    bool m_failed = false;  // the encoder could not be opened: nothing is sent

    // The stream's form, taken from its first frame.
    int m_width = 0;
    int m_height = 0;
    int m_rateN = 0;
    int m_rateD = 0;

    // The clock: frame times are counted in frame periods from the first frame.
    Clock::time_point m_start;
    Clock::time_point m_nextDue;
    Clock::duration m_period{};
    std::int64_t m_lastPts = -1;
};

}  // namespace netvideo
