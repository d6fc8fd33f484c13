/*
 * Turns commands into checksummed frames held as hexadecimal text, and received bytes back into
 * complete frames. Outgoing text comes from buildFrameText() and is split by cutFrameText() when
 * it is too long for one frame. Incoming bytes gather in receive_; a call of pass() looks at the
 * front of that buffer, hands at most one frame to the handler and joins the parts of a cut reply
 * in assembly_ until the last has come. The receiver takes no lock, so its owner has to serialize
 * the calls.
 */
#include "devicelib/frame.h"

#include <algorithm>
#include <cstdio>

namespace corvexa {

std::string toHex(std::int64_t value, int width)
{
    // Filled from the right, so digits beyond the width are lost: 300 is 0x12C and with width 1
    // gives "2C".
    static const char digits[] = "0123456789ABCDEF";
    auto v = static_cast<std::uint64_t>(value);
    std::string text(std::size_t(width) * 2, '0');
    for (int i = width * 2 - 1; i >= 0; --i) {
        text[std::size_t(i)] = digits[v & 0xF];
        v >>= 4;
    }
    return text;
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Bytes hexToBytes(const std::string& text)
{
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    // -1 means no digit is waiting for its partner; "A1 F" therefore yields the single byte A1.
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        const int d = hexDigit(c);
        if (d < 0) break;
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(std::uint8_t((high << 4) | d));
            high = -1;
        }
    }
    return bytes;
}

std::uint16_t frameChecksum(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    // The outer mask turns 0x10000 into 0 when the low 16 bits of the sum are zero.
    return std::uint16_t((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

std::string buildFrameText(std::uint8_t command, std::uint8_t subCommand, std::uint8_t blockCount,
                           const std::string& payloadHex, int partIndex, int partCount)
{
    std::string text;
    text.reserve(payloadHex.size() + FrameOverhead * 2);
    // The length counts header, payload and checksum. Without payload, command A5 and sub-command
    // 01 give 000E FF5500 0000 0001 A5 01 00; these bytes add up to 0x209, so the checksum is
    // FDF7.
    text += toHex(std::int64_t(payloadHex.size() / 2 + FrameOverhead), 2);
    text += "FF5500";
    text += toHex(partIndex, 2);
    text += toHex(partCount, 2);
    text += toHex(command, 1);
    text += toHex(subCommand, 1);
    text += toHex(blockCount, 1);
    text += payloadHex;
    const Bytes bytes = hexToBytes(text);
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04X", unsigned(frameChecksum(bytes.data(), bytes.size())));
    text += sum;
    return text;
}

std::vector<std::string> cutFrameText(const std::string& wholeText, std::uint8_t command,
                                      std::uint8_t subCommand)
{
    constexpr std::size_t pieceChars = MaxWholeFrameBytes * 2;
    if (wholeText.size() <= pieceChars) return {wholeText};
    // Rounded up: a frame of 3000 bytes is 6000 characters and makes 3 parts, with payloads of
    // 1408, 1408 and 184 bytes. The pieces include the inner header and checksum, which lets the
    // receiver check the joined frame again.
    const std::size_t count = (wholeText.size() + pieceChars - 1) / pieceChars;
    std::vector<std::string> parts;
    parts.reserve(count);
    for (std::size_t start = 0; start < wholeText.size(); start += pieceChars)
        parts.push_back(buildFrameText(command, subCommand, 0, wholeText.substr(start, pieceChars),
                                       int(start / pieceChars), int(count)));
    return parts;
}

FrameHeader frameHeader(const std::uint8_t* frame)
{
    FrameHeader h;
    h.length = readBe16(frame);
    h.partIndex = readBe16(frame + 5);
    h.partCount = readBe16(frame + 7);
    h.command = frame[9];
    h.subCommand = frame[10];
    h.blockCount = frame[11];
    return h;
}

bool ByteReader::take(std::size_t n)
{
    // pos_ never exceeds size_, so the subtraction cannot wrap. A failed read leaves the caller's
    // value as it was.
    if (!ok_ || size_ - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

bool ByteReader::u8(std::int32_t& v)
{
    if (!take(1)) return false;
    v = data_[pos_++];
    return true;
}

bool ByteReader::be16(std::int32_t& v)
{
    if (!take(2)) return false;
    v = readBe16(data_ + pos_);
    pos_ += 2;
    return true;
}

bool ByteReader::be32(std::int32_t& v)
{
    if (!take(4)) return false;
    v = readBe32(data_ + pos_);
    pos_ += 4;
    return true;
}

bool ByteReader::skip(std::size_t n)
{
    if (!take(n)) return false;
    pos_ += n;
    return true;
}

void FrameReceiver::append(const std::uint8_t* data, std::size_t n)
{
    receive_.insert(receive_.end(), data, data + n);
    // A stream that never shows a frame start must not grow without end:
    // keep the newest bytes, which may still begin a frame.
    if (receive_.size() > 2 * MaxTransferBytes) dropFront(receive_, receive_.size() - MaxTransferBytes);
}

void FrameReceiver::replace(const std::uint8_t* data, std::size_t n)
{
    // Leaves assembly_ alone, so parts arriving in separate datagrams still join up.
    receive_.assign(data, data + std::min(n, MaxTransferBytes));
}

void FrameReceiver::clear()
{
    // badFrames_ is kept, as it counts over the life of the object.
    receive_.clear();
    assembly_.clear();
    cutRunning_ = false;
}

void FrameReceiver::dropFront(Bytes& buffer, std::size_t n)
{
    buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(std::min(n, buffer.size())));
}

FrameReceiver::Check FrameReceiver::check(Bytes& buffer)
{
    if (buffer.size() < FrameOverhead) return Check::NeedMore;
    std::size_t marker = 0;
    // The search starts at 2 because the length field precedes the marker; thus 0 can stand for
    // "not found". At least 4 bytes remain after the trim below, enough to read the length.
    for (std::size_t p = 2; p + 1 < buffer.size(); ++p) {
        if (buffer[p] == 0xFF && buffer[p + 1] == 0x55) {
            marker = p;
            break;
        }
    }
    if (marker == 0) return Check::NeedMore;
    if (marker > 2) dropFront(buffer, marker - 2);
    const std::size_t length = readBe16(buffer.data());
    // No frame is shorter than its header and checksum, and none is longer
    // than a transport buffer: such a length cannot start a frame.
    if (length < FrameOverhead || length > MaxTransferBytes) {
        // Drops length and marker, so the next search cannot stop at the same place.
        dropFront(buffer, 4);
        return Check::Bad;
    }
    if (buffer.size() < length) return Check::NeedMore;
    if (frameChecksum(buffer.data(), length - 2) != readBe16(buffer.data() + length - 2)) {
        dropFront(buffer, 4);
        return Check::Bad;
    }
    return Check::Valid;
}

bool FrameReceiver::pass(Handler& handler)
{
    if (receive_.size() < FrameOverhead) return false;
    const std::size_t before = receive_.size();
    const Check checked = check(receive_);
    // check() may have trimmed leading bytes although the frame is still incomplete; that counts
    // as progress.
    if (checked == Check::NeedMore) return receive_.size() != before;
    if (checked == Check::Bad) {
        ++badFrames_;
        return true;
    }

    const FrameHeader header = frameHeader(receive_.data());
    const std::size_t length = header.length;
    const bool whole = header.partCount <= 1 || header.command == CmdUploadAck;
    if (whole) {
        // Tested before frameAccepted(), so a malformed whole frame does not complete the command
        // in flight.
        if (!handler.frameWellFormed(receive_.data(), length)) {
            ++badFrames_;
            dropFront(receive_, length);
            return true;
        }
        handler.frameAccepted(header);
        assembly_.assign(receive_.begin(), receive_.begin() + std::ptrdiff_t(length));
        dropFront(receive_, length);
    } else {
        handler.frameAccepted(header);
        // The first part starts a new reply; whatever an earlier, broken
        // reply left behind goes.
        if (header.partIndex == 0) {
            cutRunning_ = true;
            assembly_.clear();
        }
        assembly_.insert(assembly_.end(), receive_.begin() + FramePayloadOffset,
                         receive_.begin() + std::ptrdiff_t(length - 2));
        dropFront(receive_, length);
        if (assembly_.size() > MaxAssembledBytes) {
            ++badFrames_;
            assembly_.clear();
            cutRunning_ = false;
            handler.replyFailed();
            return true;
        }
        // With 3 parts, indexes 0 and 1 return here and index 2 goes on to the final check.
        if (header.partIndex + 1 < header.partCount) {
            handler.partReceived(header);
            return true;
        }
    }

    // The reply is complete: check it as a frame of its own.
    cutRunning_ = false;
    // The flag is cleared before the handler runs, because dispatch() consults it before sending
    // the next command.
    Bytes frame;
    bool valid = false;
    if (whole) {
        frame.swap(assembly_);
        valid = true;
    } else if (check(assembly_) == Check::Valid) {
        const std::size_t inner = readBe16(assembly_.data());
        // Bytes beyond the inner frame's declared length are left out.
        frame.assign(assembly_.begin(), assembly_.begin() + std::ptrdiff_t(inner));
        valid = handler.frameWellFormed(frame.data(), frame.size());
    }
    assembly_.clear();
    if (!valid) {
        ++badFrames_;
        handler.replyFailed();
        return true;
    }
    handler.frameComplete(frame.data(), frame.size());
    return true;
}

} // namespace corvexa
