/*
 * Cuts a packed RGB frame into a sequence of UDP datagrams and sends them through one IPv4 socket.
 * frameDatagrams builds each datagram in a single buffer and hands it to a callback, so send and
 * the static datagrams function yield the same bytes in the same order. open has to run before
 * send, because it settles the destination and creates the socket; while socket_ is negative, send
 * returns at once.
 */
#include "engine/render/udpframesender.h"

#include "engine/base/log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pellumar {

namespace {

constexpr const char* kDefaultDestination = "255.255.255.255";

std::vector<std::uint8_t> controlDatagram(std::uint8_t kind)
{
    std::vector<std::uint8_t> d(38, 0);
    d[0] = 0x81;
    d[1] = kind;
    d[2] = 0x01;
    d[11] = 0x19;
    return d;
}

std::vector<std::uint8_t> parametersDatagram()
{
    std::vector<std::uint8_t> d(269, 0);
    d[0] = 0x81;
    d[1] = 0xF0;
    d[2] = 0x01;
    d[7] = 0xFF;
    d[12] = 0x02;
    d[13] = 0x10;
    // Sixteen entries of 16 bytes start at offset 16; the last one writes bytes 256 and 257,
    // inside the 269.
    for (int k = 0; k < 16; ++k) {
        d[16 + 16 * k] = 0x40;
        d[17 + 16 * k] = 0xFF;
    }
    return d;
}

void rowChunk(std::vector<std::uint8_t>& d, int row, const std::uint8_t* pixels, int count)
{
    // assign also sets the length, so a short chunk carries nothing left over from a longer one
    // before it.
    d.assign(13 + static_cast<std::size_t>(count) * 3, 0);
    d[0] = 0x81;
    d[1] = 0xF5;
    d[2] = 0x01;
    // The row number goes low byte first: row 300 becomes 0x2C, 0x01.
    d[7] = static_cast<std::uint8_t>(row & 0xFF);
    d[8] = static_cast<std::uint8_t>((row >> 8) & 0xFF);
    std::memcpy(d.data() + 13, pixels, static_cast<std::size_t>(count) * 3);
}

template <class Emit>
void frameDatagrams(const std::uint8_t* data, int width, int height, std::vector<std::uint8_t>& buffer, Emit emit)
{
    buffer = controlDatagram(0xFA);
    emit(buffer);
    buffer = parametersDatagram();
    emit(buffer);
    // Without pixels the frame still consists of five datagrams: the two leading ones and the
    // three closing ones.
    if (data && width > 0 && height > 0) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
        for (int r = 0; r < height; ++r) {
            const std::uint8_t* row = data + rowBytes * static_cast<std::size_t>(r);
            // A row 2000 pixels wide goes out as 1920 and 80 pixels, in datagrams of 5773 and 253
            // bytes.
            for (int x = 0; x < width; x += UdpFrameSender::kChunkPixels) {
                rowChunk(buffer, r, row + static_cast<std::size_t>(x) * 3,
                         std::min(UdpFrameSender::kChunkPixels, width - x));
                emit(buffer);
            }
        }
    }
    buffer = controlDatagram(0xED);
    // UDP may drop datagrams, so a receiver still gets the closing one when one or two copies are
    // lost.
    for (int i = 0; i < 3; ++i)
        emit(buffer);
}

} // namespace

UdpFrameSender::~UdpFrameSender() { close(); }

void UdpFrameSender::open()
{
    if (socket_ >= 0)
        return;
    const char* configured = std::getenv("PELLUMAR_FRAME_BROADCAST_ADDRESS");
    destination_ = configured && *configured ? configured : kDefaultDestination;
    in_addr probe{};
    // inet_pton accepts numeric addresses, not host names. Checking here means the same conversion
    // in send works on text known to parse.
    if (inet_pton(AF_INET, destination_.c_str(), &probe) != 1) {
        writeLog("Raw-frame broadcast: \"%s\" is not an IPv4 address; using %s", destination_.c_str(),
                 kDefaultDestination);
        destination_ = kDefaultDestination;
    }
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        writeLog("socket(AF_INET, SOCK_DGRAM, 0): %s", std::strerror(errno));
        return;
    }
    const int on = 1;
    if (setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        writeLog("Raw-frame broadcast: broadcast not allowed (%s)", std::strerror(errno));
        return;
    }
    const int size = 16384;
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        close();
        return;
    }
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void UdpFrameSender::close()
{
    if (socket_ >= 0)
        ::close(socket_);
    // The reset lets close run again, as the destructor does after an explicit close.
    socket_ = -1;
}

std::vector<std::vector<std::uint8_t>> UdpFrameSender::datagrams(const std::uint8_t* data, int width, int height)
{
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<std::uint8_t> buffer;
    // Each datagram is copied, since the next one overwrites the buffer.
    frameDatagrams(data, width, height, buffer, [&](const std::vector<std::uint8_t>& d) { out.push_back(d); });
    return out;
}

void UdpFrameSender::send(const std::uint8_t* data, int width, int height)
{
    if (socket_ < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    inet_pton(AF_INET, destination_.c_str(), &to.sin_addr);
    frameDatagrams(data, width, height, packet_, [&](const std::vector<std::uint8_t>& d) {
        ::sendto(socket_, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    });
}

} // namespace pellumar
