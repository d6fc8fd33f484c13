// The processor's frame: layout, checksum, the hexadecimal text form in which
// frames are assembled, cutting of long frames into parts, and the receiver
// that finds, checks and reassembles frames in the received bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvexa {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t FrameOverhead = 14;     // header (12) and checksum (2)
constexpr std::size_t FramePayloadOffset = 12;
constexpr std::size_t MaxWholeFrameBytes = 1408;  // longer frames are cut into parts
constexpr std::size_t MaxTransferBytes = 65507;   // transport buffers; also the longest frame accepted
// A reassembled reply longer than this is given up (the device's largest
// reply is a few kilobytes).
constexpr std::size_t MaxAssembledBytes = 1 << 20;

enum Command : std::uint8_t {
    CmdQuery = 0xA5,
    CmdReply = 0xA6,
    CmdSet = 0xAA,
    CmdSetReply = 0xAB,
    CmdPartAck = 0xA7,
    CmdUploadAck = 0xAC,
    CmdNotDone = 0x06,
};

// Exactly 2 x width uppercase hexadecimal digits of value modulo 256^width;
// negative values are written in two's complement.
std::string toHex(std::int64_t value, int width);

// Bytes of a hexadecimal text: digit pairs of either case, spaces skipped,
// conversion ends at the first other character or a final unpaired digit.
Bytes hexToBytes(const std::string& text);

// (0x10000 - byte sum) modulo 0x10000 over n bytes.
std::uint16_t frameChecksum(const std::uint8_t* data, std::size_t n);

// A whole frame in hexadecimal text form, checksum appended.
std::string buildFrameText(std::uint8_t command, std::uint8_t subCommand, std::uint8_t blockCount,
                           const std::string& payloadHex, int partIndex = 0, int partCount = 1);

// The frame unchanged when it has at most 1408 bytes, else its outer parts.
std::vector<std::string> cutFrameText(const std::string& wholeText, std::uint8_t command,
                                      std::uint8_t subCommand);

inline std::uint16_t readBe16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::int32_t readBe32(const std::uint8_t* p)
{
    return std::int32_t((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                        std::uint32_t(p[3]));
}

// Header fields of a checked frame.
struct FrameHeader {
    std::uint16_t length = 0;
    std::uint16_t partIndex = 0;
    std::uint16_t partCount = 0;
    std::uint8_t command = 0;
    std::uint8_t subCommand = 0;
    std::uint8_t blockCount = 0;
};
FrameHeader frameHeader(const std::uint8_t* frame);

// Reads bounded big-endian fields; any read beyond the end fails and leaves
// the reader failed.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool u8(std::int32_t& v);
    bool be16(std::int32_t& v);
    bool be32(std::int32_t& v);
    bool skip(std::size_t n);
    std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    bool ok() const { return ok_; }

private:
    bool take(std::size_t n);
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Finds, checks and reassembles frames in the received bytes, one frame per
// pass. The owner decides what a frame means through the handler.
class FrameReceiver {
public:
    class Handler {
    public:
        // A frame passed its checks (every whole frame and every part).
        virtual void frameAccepted(const FrameHeader& header) = 0;
        // A part of a cut reply arrived that is not its last.
        virtual void partReceived(const FrameHeader& header) = 0;
        // A complete, valid frame (reassembled when it came in parts).
        virtual void frameComplete(const std::uint8_t* frame, std::size_t length) = 0;
        // A reassembled reply failed its checks.
        virtual void replyFailed() = 0;
        // Checked before a complete frame is accepted: false drops it as malformed.
        virtual bool frameWellFormed(const std::uint8_t* frame, std::size_t length) = 0;

    protected:
        ~Handler() = default;
    };

    // Serial bytes are appended; a datagram replaces what is there.
    void append(const std::uint8_t* data, std::size_t n);
    void replace(const std::uint8_t* data, std::size_t n);
    void clear();

    // One pass; true when it consumed or dropped bytes (another pass may find more).
    bool pass(Handler& handler);

    bool cutReplyRunning() const { return cutRunning_; }
    void clearCutReply() { cutRunning_ = false; }
    int badFrames() const { return badFrames_; }
    std::size_t buffered() const { return receive_.size(); }

private:
    enum class Check { NeedMore, Bad, Valid };
    // Steps of one check on a buffer: realign on the marker pair, check the
    // declared length and the checksum. Bad drops the first 4 bytes.
    Check check(Bytes& buffer);
    void dropFront(Bytes& buffer, std::size_t n);

    Bytes receive_;
    Bytes assembly_;
    bool cutRunning_ = false;
    int badFrames_ = 0;
};

} // namespace corvexa
