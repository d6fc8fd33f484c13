#pragma once
// The central-control frame and how bytes become frames.
//
// A frame, in both directions and on every transport:
//   0      start byte 0x14
//   1      group
//   2      command within the group
//   3, 4   total length L of the frame, start byte to LF inclusive, little-endian
//   5 ..   payload (L - 8 bytes)
//   L - 3  checksum: the 8-bit sum of bytes 0 .. L - 4
//   L - 2  CR, L - 1 LF
//
// A frame is taken only when 8 <= L <= bytes received <= 1024 and its
// checksum and CR LF are where L puts them. The datagram check serves the UDP
// transport (one datagram, one frame); VCentralFrameReader serves byte
// streams (serial ports): it is fed bytes as they arrive and hands out whole
// frames, finding a frame's end by L (so CR LF inside the payload does not end
// it) and by CR LF only when L cannot be right; a frame that grows past 1024
// bytes without an end is dropped and the reader looks for the next start.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace CentralFrame {

constexpr std::uint8_t kStart = 0x14;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr int kMinLength = 8;
constexpr int kMaxLength = 1024;
constexpr int kHeaderLength = 5;

// The 8-bit sum of count bytes from start.
std::uint8_t checksum(const std::uint8_t* bytes, int start, int count);
// The length the frame declares (bytes 3 and 4, low byte first); 0 with fewer than 5 bytes.
int declaredLength(const QByteArray& bytes);

// Why bytes were not taken as a frame.
enum class Fault {
    None,
    TooShort,     // fewer than 8 bytes
    TooLong,      // more than 1024 bytes
    BadStart,     // the first byte is not 0x14
    BadLength,    // L below 8 or beyond the bytes received
    BadEnd,       // no CR LF at L - 2
    BadChecksum,  // the sum of bytes 0 .. L - 4 differs from byte L - 3
};
QString faultText(Fault fault);

// Checks one datagram; on success frame holds its first L bytes.
Fault checkDatagram(const QByteArray& datagram, QByteArray* frame = nullptr);

// Completes a frame whose bytes 3 and 4 hold L: start byte, checksum, CR LF.
// False (frame unchanged) when L is outside 8 .. 1024 or beyond the buffer.
bool complete(QByteArray& frame);
// A whole frame of group, command and payload.
QByteArray build(int group, int command, const QByteArray& payload);

}  // namespace CentralFrame

class VCentralFrameReader
{
public:
    struct Rejected
    {
        QByteArray bytes;  // what was dropped, at most the first 1024 bytes
        CentralFrame::Fault fault = CentralFrame::Fault::None;
    };

    // Takes the bytes that arrived; whole frames go to frames(), dropped ones
    // to rejected(). Bytes before a start byte are skipped silently.
    void feed(const QByteArray& bytes);
    // The frames found since the last call, in order, and forgets them.
    QList<QByteArray> takeFrames();
    QList<Rejected> takeRejected();
    // Forgets a partial frame and everything found.
    void reset();
    // Bytes of a frame begun but not ended.
    int pending() const { return int(m_buffer.size()); }

private:
    void scan();
    void reject(int count, CentralFrame::Fault fault, bool resyncInside);

    QByteArray m_buffer;  // starts with the start byte whenever it is not empty
    QList<QByteArray> m_frames;
    QList<Rejected> m_rejected;
};
