// Raw-frame broadcast: uncompressed RGB rows of a captured frame in UDP
// datagrams to port 21930. The destination is the broadcast address unless
// PELLUMAR_FRAME_BROADCAST_ADDRESS names another IPv4 address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellumar {

class UdpFrameSender {
public:
    static constexpr std::uint16_t kPort = 21930;
    static constexpr int kChunkPixels = 1920;

    UdpFrameSender() = default;
    ~UdpFrameSender();
    UdpFrameSender(const UdpFrameSender&) = delete;
    UdpFrameSender& operator=(const UdpFrameSender&) = delete;

    // Opens the socket (once); without a socket the sender sends nothing.
    void open();
    void close();
    bool isOpen() const { return socket_ >= 0; }
    const std::string& destination() const { return destination_; }

    // data: width x height x 3 bytes, rows top to bottom, pixels as red, green, blue.
    void send(const std::uint8_t* data, int width, int height);

    // The datagrams of one frame, in sending order (for the sender and its checks).
    static std::vector<std::vector<std::uint8_t>> datagrams(const std::uint8_t* data, int width, int height);

private:
    int socket_ = -1;
    std::string destination_;
    std::vector<std::uint8_t> packet_;
};

} // namespace pellumar
