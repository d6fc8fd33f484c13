// The master's side of the time-sync exchange, played by a test over loopback:
// datagram coding, a UDP peer on 127.0.0.1 and one answered exchange.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace ptptest {

// Decoder of the time-sync datagrams, from the message layout: 34-byte common
// header, 10-byte time stamp, and for Delay_Resp the requester's port identity.
struct Message {
    int transport = -1, type = -1, version = -1, length = -1, domain = -1, flags0 = -1, flags1 = -1;
    std::uint8_t identity[8] = {};
    int port = -1, sequence = -1, control = -1, interval = -1;
    std::int64_t seconds = -1, nanoseconds = -1;
    std::uint8_t requester[8] = {};
    int requesterPort = -1;
    std::size_t size = 0;

    std::int64_t timeNs() const { return seconds * 1000000000 + nanoseconds; }
};

inline Message decode(const std::uint8_t* b, std::size_t n)
{
    Message m;
    m.size = n;
    if (n < 44)
        return m;
    m.transport = b[0] >> 4;
    m.type = b[0] & 0x0F;
    m.version = b[1] & 0x0F;
    m.length = b[2] * 256 + b[3];
    m.domain = b[4];
    m.flags0 = b[6];
    m.flags1 = b[7];
    std::memcpy(m.identity, b + 20, 8);
    m.port = b[28] * 256 + b[29];
    m.sequence = b[30] * 256 + b[31];
    m.control = b[32];
    m.interval = b[33];
    m.seconds = (std::int64_t(b[34]) << 40) | (std::int64_t(b[35]) << 32) | (std::int64_t(b[36]) << 24) |
                (std::int64_t(b[37]) << 16) | (std::int64_t(b[38]) << 8) | b[39];
    m.nanoseconds = (std::int64_t(b[40]) << 24) | (std::int64_t(b[41]) << 16) | (std::int64_t(b[42]) << 8) | b[43];
    if (n >= 54) {
        std::memcpy(m.requester, b + 44, 8);
        m.requesterPort = b[52] * 256 + b[53];
    }
    return m;
}

// Encoder for the test's own side of an exchange.
inline std::vector<std::uint8_t> encode(int type, int sequence, std::int64_t timeNs, int domain = 0,
                                 const std::uint8_t* identity = nullptr)
{
    static const int controls[] = {0, 1, 0, 0, 0, 0, 0, 0, 2, 3};
    std::vector<std::uint8_t> b(type == 9 ? 54 : 44, 0);
    b[0] = std::uint8_t(type);
    b[1] = 2;
    b[3] = std::uint8_t(b.size());
    b[4] = std::uint8_t(domain);
    if (identity)
        std::memcpy(&b[20], identity, 8);
    b[30] = std::uint8_t(sequence >> 8);
    b[31] = std::uint8_t(sequence);
    b[32] = std::uint8_t(controls[type]);
    b[33] = 0x7F;
    const std::int64_t s = timeNs / 1000000000, ns = timeNs % 1000000000;
    for (int i = 0; i < 6; ++i)
        b[34 + i] = std::uint8_t(s >> (8 * (5 - i)));
    for (int i = 0; i < 4; ++i)
        b[40 + i] = std::uint8_t(ns >> (8 * (3 - i)));
    return b;
}

inline sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A UDP socket on 127.0.0.1 at a free port, with a generous receive guard against hangs.
struct Peer {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::uint16_t port = 0;
    Peer()
    {
        sockaddr_in a = loopback(0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        timeval guard{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    }
    ~Peer() { ::close(fd); }
    Message receive(sockaddr_in* from = nullptr)
    {
        std::uint8_t b[1024];
        sockaddr_in f{};
        socklen_t len = sizeof f;
        const ssize_t n = ::recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&f), &len);
        if (from)
            *from = f;
        return n > 0 ? decode(b, std::size_t(n)) : Message{};
    }
    void sendTo(const std::vector<std::uint8_t>& m, const sockaddr_in& to)
    {
        ::sendto(fd, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

// Plays the master's side of one exchange for a slave, with chosen time stamps.
inline void answerOneExchange(Peer& master, std::int64_t t1, std::int64_t t4, const std::uint8_t* identity,
                              Message* request = nullptr, Message* delayReq = nullptr)
{
    sockaddr_in from{};
    Message sync = master.receive(&from);
    while (sync.type != 0)
        sync = master.receive(&from);
    if (request)
        *request = sync;
    master.sendTo(encode(0, sync.sequence, t1, 0, identity), from);
    master.sendTo(encode(8, sync.sequence, t1, 0, identity), from);
    Message req = master.receive(&from);
    if (delayReq)
        *delayReq = req;
    master.sendTo(encode(9, req.sequence, t4, req.domain, identity), from);
}

} // namespace ptptest
