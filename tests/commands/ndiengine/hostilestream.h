#pragma once
// A network video sender gone bad, for the receiver's flood test: it listens
// where a source's address points and serves each receiver that connects.
// The first connection gets nothing but hostile MPEG-TS and is closed; every
// later one gets a real live stream relayed from an upstream sender (one that
// serves each connection from a key frame), and into the first of them, after
// a few seconds, a flood of hostile packets is put at a packet boundary; the
// real stream then goes on.
//
// The hostile packets: random payloads under random PIDs, PAT and PMT
// sections that claim too much or change the video stream's type, PES
// headers with impossible lengths and H.264 start codes over garbage,
// adaptation fields longer than a packet, bursts without a sync byte, cut
// packets, broken continuity, null packets.

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>

namespace hostilets {

constexpr int kPacket = 188;
// ffmpeg's MPEG-TS muxer puts the first program's PMT and first stream here.
constexpr int kPmtPid = 0x1000;
constexpr int kVideoPid = 0x100;

inline void header(std::uint8_t* p, int pid, bool start, int adaptation, int counter)
{
    p[0] = 0x47;
    p[1] = std::uint8_t((start ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    p[2] = std::uint8_t(pid & 0xFF);
    p[3] = std::uint8_t(((adaptation & 3) << 4) | (counter & 0x0F));
}

// count hostile packets (and the odd stretch of bytes that is none).
inline QByteArray hostilePackets(int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto byte = [&] { return std::uint8_t(random() & 0xFF); };
    auto below = [&](int n) { return int(random() % std::uint32_t(n)); };
    QByteArray out;
    out.reserve(count * kPacket + count);
    std::uint8_t p[kPacket];
    for (int i = 0; i < count; ++i) {
        for (std::uint8_t& b : p)
            b = byte();
        switch (below(11)) {
        case 0:  // anything under any PID
            header(p, below(0x2000), below(2), 1 + below(3), below(16));
            break;
        case 1: {  // a PAT that claims a section longer than it is, or many programs
            header(p, 0, true, 1, below(16));
            p[4] = 0;
            p[5] = 0x00;
            const int length = below(2) ? 1021 : 5 + 4 * below(44);
            p[6] = std::uint8_t(0xB0 | ((length >> 8) & 0x0F));
            p[7] = std::uint8_t(length & 0xFF);
            break;
        }
        case 2: {  // a PMT that gives the video PID another type and adds streams
            header(p, kPmtPid, true, 1, below(16));
            p[4] = 0;
            p[5] = 0x02;
            int at = 13;
            const std::uint8_t types[] = {0x02, 0x0F, 0x24, 0x1B, 0x06, 0x86, 0xFF, 0x00};
            while (at + 5 <= kPacket - 4) {
                const int pid = below(3) == 0 ? kVideoPid : 0x20 + below(0x1F00);
                p[at] = types[below(8)];
                p[at + 1] = std::uint8_t(0xE0 | (pid >> 8));
                p[at + 2] = std::uint8_t(pid & 0xFF);
                const int info = below(4) == 0 ? 0x3FF : 0;
                p[at + 3] = std::uint8_t(0xF0 | (info >> 8));
                p[at + 4] = std::uint8_t(info & 0xFF);
                at += 5;
            }
            const int length = at - 8 + 4 + (below(3) == 0 ? 900 : 0);
            p[6] = std::uint8_t(0xB0 | ((length >> 8) & 0x0F));
            p[7] = std::uint8_t(length & 0xFF);
            p[8] = 0x00;
            p[9] = 0x01;  // program 1
            p[11] = 0;
            p[12] = 0;
            break;
        }
        case 3: {  // a video PES start with impossible lengths and H.264 garbage
            header(p, kVideoPid, true, 1, below(16));
            const std::uint8_t start[] = {0x00, 0x00, 0x01, 0xE0};
            std::memcpy(p + 4, start, 4);
            p[8] = below(2) ? 0xFF : 0x00;
            p[9] = below(2) ? 0xFF : 0x00;
            p[10] = 0x80;
            p[11] = 0xC0;
            p[12] = below(2) ? 0xFF : 10;  // header data length
            for (int at = 24; at + 5 < kPacket; at += 20 + below(30)) {
                p[at] = 0;
                p[at + 1] = 0;
                p[at + 2] = 1;
                const std::uint8_t nals[] = {0x67, 0x68, 0x65, 0x41, 0x06, 0x09};
                p[at + 3] = nals[below(6)];
            }
            break;
        }
        case 4:  // the rest of a video PES, garbage
            header(p, kVideoPid, false, 1, below(16));
            break;
        case 5:  // an adaptation field longer than the packet
            header(p, below(2) ? kVideoPid : below(0x2000), below(2), 2 + below(2), below(16));
            p[4] = std::uint8_t(184 + below(72));
            break;
        case 6: {  // bytes without a sync byte
            const int n = 1 + below(600);
            for (int k = 0; k < n; ++k) {
                std::uint8_t b = byte();
                out.append(char(b == 0x47 ? 0x46 : b));
            }
            continue;
        }
        case 7:  // a cut packet: the next one starts early
            header(p, kVideoPid, below(2), 1, below(16));
            out.append(reinterpret_cast<const char*>(p), 1 + below(kPacket - 1));
            continue;
        case 8:  // a discontinuity on the video PID
            header(p, kVideoPid, false, 3, below(16));
            p[4] = 1;
            p[5] = 0x80;
            break;
        case 9:  // null packets
            header(p, 0x1FFF, false, 1, 0);
            break;
        default:  // a PAT pointing the program at random PMT PIDs
            header(p, 0, true, 1, below(16));
            p[4] = 0;
            p[5] = 0x00;
            p[6] = 0xB0;
            p[7] = 13;
            p[8] = 0;
            p[9] = 1;
            p[10] = 0xC1;
            p[11] = 0;
            p[12] = 0;
            p[13] = 0;
            p[14] = 1;
            p[15] = std::uint8_t(0xE0 | below(0x20));
            p[16] = byte();
            break;
        }
        out.append(reinterpret_cast<const char*>(p), kPacket);
    }
    return out;
}

// Writes all of bytes (blocking); false when the peer went away.
inline bool writeAll(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop)
{
    std::size_t done = 0;
    while (done < size && !stop.load()) {
        pollfd out{fd, POLLOUT, 0};
        if (::poll(&out, 1, 200) <= 0)
            continue;
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return done == size;
}

class HostileSender
{
public:
    // upstreamPort: where the real stream is served on loopback (taken by
    // the second connection); floodPackets: the size of each flood.
    HostileSender(int upstreamPort, int floodPackets) : m_upstreamPort(upstreamPort), m_floodPackets(floodPackets)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~HostileSender()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    HostileSender(const HostileSender&) = delete;
    HostileSender& operator=(const HostileSender&) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections.load(); }
    // Hostile packets sent so far, all floods together.
    int hostileSent() const { return m_hostileSent.load(); }
    // The flood inside a real stream has been sent whole.
    bool floodDone() const { return m_floodDone.load(); }

private:
    void run()
    {
        while (!m_stop.load()) {
            pollfd in{m_listen, POLLIN, 0};
            if (::poll(&in, 1, 200) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const int number = ++m_connections;
            if (number == 1) {
                const QByteArray flood = hostilePackets(m_floodPackets, 1);
                if (writeAll(fd, flood.constData(), std::size_t(flood.size()), m_stop))
                    m_hostileSent += m_floodPackets;
            } else {
                relayWithFlood(fd);
            }
            ::close(fd);
        }
    }

    // The upstream stream to fd, the flood put in after a few seconds.
    void relayWithFlood(int fd)
    {
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(m_upstreamPort));
        if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (upstream >= 0)
                ::close(upstream);
            return;
        }
        const auto floodAt = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        bool flooded = false;
        std::int64_t relayed = 0;
        char buffer[kPacket * 64];
        while (!m_stop.load()) {
            pollfd in{upstream, POLLIN, 0};
            if (::poll(&in, 1, 200) <= 0)
                continue;
            // Whole packets only, so that the flood starts at a boundary.
            const std::size_t want = sizeof buffer - std::size_t(relayed % kPacket);
            const ssize_t n = ::recv(upstream, buffer, want, 0);
            if (n <= 0)
                break;
            if (!writeAll(fd, buffer, std::size_t(n), m_stop))
                break;
            relayed += n;
            if (!flooded && !m_floodDone.load() && relayed % kPacket == 0 &&
                std::chrono::steady_clock::now() >= floodAt) {
                flooded = true;
                const QByteArray flood = hostilePackets(m_floodPackets, 2);
                if (!writeAll(fd, flood.constData(), std::size_t(flood.size()), m_stop))
                    break;
                m_hostileSent += m_floodPackets;
                m_floodDone = true;
            }
        }
        ::close(upstream);
    }

    int m_upstreamPort = 0;
    int m_floodPackets = 0;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_hostileSent{0};
    std::atomic<bool> m_floodDone{false};
};

}  // namespace hostilets
