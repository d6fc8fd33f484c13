/*
 * Turns received bytes into checked frames, and payloads into finished ones. A datagram goes
 * through checkDatagram in one call, while VCentralFrameReader gathers a byte stream in m_buffer,
 * from which scan moves whole frames and dropped bytes into two lists that the caller empties.
 * Both ways use declaredLength and checkBody, so they agree on length, end and checksum. In the
 * other direction build lays out header and payload and leaves the remaining bytes to complete.
 */
#include "control/centralframe.h"

namespace CentralFrame {

namespace {

// char may be signed, so without the cast a byte of 0x80 or more could turn negative in
// comparisons and in the length sum.
std::uint8_t byteAt(const QByteArray& bytes, int i)
{
    return static_cast<std::uint8_t>(bytes.at(i));
}

// Checks the frame of length L at the start of bytes (L already within 8 .. bytes.size()).
Fault checkBody(const QByteArray& bytes, int length)
{
    // The end is tested before the checksum, so a frame with both wrong reports BadEnd.
    if (byteAt(bytes, length - 2) != kCr || byteAt(bytes, length - 1) != kLf)
        return Fault::BadEnd;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (checksum(data, 0, length - 3) != byteAt(bytes, length - 3))
        return Fault::BadChecksum;
    return Fault::None;
}

}  // namespace

std::uint8_t checksum(const std::uint8_t* bytes, int start, int count)
{
    // The sum wraps at 256: 0xF0 + 0x20 leaves 0x10.
    std::uint8_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[start + i]);
    return sum;
}

int declaredLength(const QByteArray& bytes)
{
    if (bytes.size() < kHeaderLength)
        return 0;
    // Bytes 0x2C 0x01 give 44 + 256 = 300.
    return byteAt(bytes, 3) | (byteAt(bytes, 4) << 8);
}

QString faultText(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return QStringLiteral("taken");
    case Fault::TooShort:
        return QStringLiteral("shorter than 8 bytes");
    case Fault::TooLong:
        return QStringLiteral("longer than 1024 bytes");
    case Fault::BadStart:
        return QStringLiteral("no start byte 0x14");
    case Fault::BadLength:
        return QStringLiteral("length field outside 8 .. bytes received");
    case Fault::BadEnd:
        return QStringLiteral("no CR LF where the length field puts the end");
    case Fault::BadChecksum:
        return QStringLiteral("checksum differs");
    }
    return QString();
}

Fault checkDatagram(const QByteArray& datagram, QByteArray* frame)
{
    const int size = int(datagram.size());
    if (size < kMinLength)
        return Fault::TooShort;
    if (size > kMaxLength)
        return Fault::TooLong;
    if (byteAt(datagram, 0) != kStart)
        return Fault::BadStart;
    const int length = declaredLength(datagram);
    if (length < kMinLength || length > size)
        return Fault::BadLength;
    const Fault fault = checkBody(datagram, length);
    // Bytes after the declared length are cut off. On a fault the caller's frame is left as it
    // was.
    if (fault == Fault::None && frame)
        *frame = datagram.left(length);
    return fault;
}

bool complete(QByteArray& frame)
{
    const int length = declaredLength(frame);
    // The minimum of 8 also keeps the checksum, at byte 5 or later, off the two length bytes.
    if (length < kMinLength || length > kMaxLength || length > frame.size())
        return false;
    auto* data = reinterpret_cast<std::uint8_t*>(frame.data());
    // The start byte is part of the sum, so it has to be written before the checksum is taken.
    data[0] = kStart;
    data[length - 3] = checksum(data, 0, length - 3);
    data[length - 2] = kCr;
    data[length - 1] = kLf;
    return true;
}

QByteArray build(int group, int command, const QByteArray& payload)
{
    // The payload may hold up to 1016 bytes, since 1016 + 8 is the longest frame complete()
    // accepts. An empty payload gives a frame of 8.
    const int length = int(payload.size()) + kMinLength;
    QByteArray frame(length, '\0');
    frame[1] = char(group);
    frame[2] = char(command);
    frame[3] = char(length & 0xFF);
    frame[4] = char((length >> 8) & 0xFF);
    frame.replace(kHeaderLength, payload.size(), payload);
    complete(frame);
    return frame;
}

}  // namespace CentralFrame

using namespace CentralFrame;

void VCentralFrameReader::feed(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    scan();
}

QList<QByteArray> VCentralFrameReader::takeFrames()
{
    QList<QByteArray> frames;
    frames.swap(m_frames);
    return frames;
}

QList<VCentralFrameReader::Rejected> VCentralFrameReader::takeRejected()
{
    QList<Rejected> rejected;
    rejected.swap(m_rejected);
    return rejected;
}

void VCentralFrameReader::reset()
{
    m_buffer.clear();
    m_frames.clear();
    m_rejected.clear();
}

// The record holds count bytes even when only the start byte is removed, so the same bytes can
// turn up again in a later record or frame.
void VCentralFrameReader::reject(int count, Fault fault, bool resyncInside)
{
    m_rejected.append({m_buffer.left(qMin(count, kMaxLength)), fault});
    // Resynchronising inside the dropped bytes finds a frame that began
    // within them (a start byte in the damaged frame's body).
    m_buffer.remove(0, resyncInside ? 1 : count);
}

void VCentralFrameReader::scan()
{
    // Each round either returns to wait for more bytes or removes at least one byte from the
    // buffer, so the loop ends.
    for (;;) {
        const int start = int(m_buffer.indexOf(char(kStart)));
        if (start < 0) {
            m_buffer.clear();
            return;
        }
        m_buffer.remove(0, start);
        if (m_buffer.size() < kHeaderLength)
            return;
        const int length = declaredLength(m_buffer);
        // Tested as soon as the header is there; waiting for the body first could hold the stream
        // back for up to 65535 bytes.
        if (length < kMinLength || length > kMaxLength) {
            reject(kHeaderLength, Fault::BadLength, true);
            continue;
        }
        if (m_buffer.size() >= length) {
            const Fault fault = checkBody(m_buffer, length);
            if (fault == Fault::None) {
                m_frames.append(m_buffer.left(length));
                m_buffer.remove(0, length);
            } else {
                reject(length, fault, true);
            }
            continue;
        }
        // Not all L bytes are here. When a CR LF is followed by a whole frame,
        // this one ended early at that CR LF (its length field is wrong or
        // bytes were lost): drop it now instead of holding the next frame
        // back until L bytes have come.
        bool endedEarly = false;
        // The search starts behind the header, because length bytes 0x0D 0x0A are not an end. The
        // bound keeps all three bytes read inside the buffer.
        for (int i = kHeaderLength; i + 2 < m_buffer.size(); ++i) {
            if (byteAt(m_buffer, i) != kCr || byteAt(m_buffer, i + 1) != kLf || byteAt(m_buffer, i + 2) != kStart)
                continue;
            const QByteArray rest = m_buffer.mid(i + 2);
            const int next = declaredLength(rest);
            // The following frame has to pass the full check. CR LF 0x14 can also occur inside a
            // payload, and alone it must not cut a frame that is still arriving.
            if (next >= kMinLength && next <= rest.size() && checkBody(rest, next) == Fault::None) {
                // Dropping i + 2 bytes, through the LF, puts the next frame's start byte first.
                // That frame is already verified, so no search inside the dropped bytes is needed.
                reject(i + 2, Fault::BadLength, false);
                endedEarly = true;
                break;
            }
        }
        // The partial frame stays in m_buffer and is looked at again on the next feed.
        if (!endedEarly)
            return;
    }
}
