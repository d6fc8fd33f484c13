// The frame rules both transports share: a datagram is one frame when
// 8 <= L <= bytes received <= 1024 and its checksum and CR LF sit where L
// puts them; the stream reader finds frames in bytes as they arrive, by L
// first, and resynchronises after damage.
#include "control/centralframe.h"

#include <gtest/gtest.h>

namespace {

using CentralFrame::Fault;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The status request of the protocol: 14 00 0B 08 00, checksum 0x27, CR LF.
const QByteArray kStatus = hex("14000b0800270d0a");

TEST(CentralFrameTest, BuildsFramesWithLengthChecksumAndLineEnd)
{
    EXPECT_EQ(CentralFrame::build(0, 11, {}), kStatus);
    // The ready notice: 14 02 08 0B 00 01 AA AA, checksum, CR, LF.
    const QByteArray notice = CentralFrame::build(2, 8, hex("01aaaa"));
    EXPECT_EQ(notice, hex("1402080b0001aaaa7e0d0a"));
    // A frame longer than 255 bytes carries its length in both bytes.
    const QByteArray longFrame = CentralFrame::build(3, 0, QByteArray(600, 'x'));
    EXPECT_EQ(CentralFrame::declaredLength(longFrame), 608);
    EXPECT_EQ(CentralFrame::checkDatagram(longFrame), Fault::None);
    QByteArray tooLong(1030, '\0');
    tooLong[3] = char(1030 & 0xFF);
    tooLong[4] = char(1030 >> 8);
    EXPECT_FALSE(CentralFrame::complete(tooLong)) << "a frame past 1024 bytes is never completed";
}

TEST(CentralFrameTest, DatagramChecksTable)
{
    QByteArray badChecksum = kStatus;
    badChecksum[5] = char(0x1F);
    QByteArray lengthBeyond = kStatus;
    lengthBeyond[3] = 0x09;  // says 9, 8 came
    QByteArray lengthShort = kStatus;
    lengthShort[3] = 0x07;
    QByteArray noEnd = kStatus;
    noEnd[7] = 'x';
    QByteArray trailing = kStatus + hex("ffff");  // L = 8 <= 10 received
    const struct
    {
        const char* name;
        QByteArray datagram;
        Fault fault;
    } cases[] = {
        {"status request", kStatus, Fault::None},
        {"bytes after the frame's end", trailing, Fault::None},
        {"short", hex("14000b07000d0a"), Fault::TooShort},
        {"empty", QByteArray(), Fault::TooShort},
        {"long", QByteArray(1025, '\x14'), Fault::TooLong},
        {"no start byte", hex("15000b0800270d0a"), Fault::BadStart},
        {"wrong checksum (accepted by the old transport)", badChecksum, Fault::BadChecksum},
        {"length beyond the bytes", lengthBeyond, Fault::BadLength},
        {"length below 8", lengthShort, Fault::BadLength},
        {"no CR LF at L", noEnd, Fault::BadEnd},
    };
    for (const auto& c : cases) {
        QByteArray frame;
        EXPECT_EQ(CentralFrame::checkDatagram(c.datagram, &frame), c.fault) << c.name;
        if (c.fault == Fault::None)
            EXPECT_EQ(frame, kStatus) << c.name;
        else
            EXPECT_TRUE(frame.isEmpty()) << c.name;
    }
}

struct ReaderCase
{
    const char* name;
    QList<QByteArray> reads;   // bytes of each ready-read
    QList<QByteArray> frames;  // frames found, in order
    int rejected;              // drops reported
};

TEST(CentralFrameReaderTest, FindsFramesInAStream)
{
    const QByteArray volume = CentralFrame::build(2, 6, hex("010032"));
    // A payload holding CR LF: the end is where L says, not at the first CR LF.
    const QByteArray crlfInside = CentralFrame::build(2, 5, hex("010d0a0d0a"));
    QByteArray damaged = volume;
    damaged[6] = char(0x7F);  // checksum now wrong
    // A frame that says it is 40 bytes long but ends after 8, then a whole frame.
    QByteArray truncated = kStatus;
    truncated[3] = 40;
    const ReaderCase cases[] = {
        {"two frames in one read", {kStatus + volume}, {kStatus, volume}, 0},
        {"a frame split over three reads", {kStatus.left(2), kStatus.mid(2, 3), kStatus.mid(5)}, {kStatus}, 0},
        {"CR LF inside the payload", {crlfInside}, {crlfInside}, 0},
        {"noise before a frame is skipped", {hex("00ff0d0a") + kStatus}, {kStatus}, 0},
        {"a damaged frame is dropped, the next one taken", {damaged + kStatus}, {kStatus}, 1},
        {"a start byte inside a damaged frame resynchronises", {hex("14") + kStatus}, {kStatus}, 1},
        {"a length below 8 is dropped at once", {hex("1400000300") + kStatus}, {kStatus}, 1},
        {"a length past 1024 is dropped at once", {hex("1400000105") + kStatus}, {kStatus}, 1},
        {"a frame cut short ends at its CR LF when a whole frame follows", {truncated, volume}, {volume}, 1},
    };
    for (const ReaderCase& c : cases) {
        VCentralFrameReader reader;
        for (const QByteArray& read : c.reads)
            reader.feed(read);
        EXPECT_EQ(reader.takeFrames(), c.frames) << c.name;
        EXPECT_EQ(reader.takeRejected().size(), c.rejected) << c.name;
        EXPECT_EQ(reader.pending(), 0) << c.name;
    }
}

TEST(CentralFrameReaderTest, NeverHoldsMoreThanOneFrameAndResynchronises)
{
    VCentralFrameReader reader;
    // A start and a length of 1024, then a flood without a valid end.
    QByteArray flood = hex("1400000004");
    flood.append(QByteArray(2000, '\x55'));
    reader.feed(flood);
    EXPECT_LE(reader.pending(), CentralFrame::kMaxLength);
    EXPECT_TRUE(reader.takeFrames().isEmpty());
    EXPECT_EQ(reader.takeRejected().size(), 1) << "the 1024 bytes are dropped once they are all there";
    reader.feed(kStatus);
    EXPECT_EQ(reader.takeFrames(), QList<QByteArray>{kStatus});
    // A partial frame is kept until its bytes come, and reset forgets it.
    reader.feed(kStatus.left(6));
    EXPECT_EQ(reader.pending(), 6);
    reader.reset();
    EXPECT_EQ(reader.pending(), 0);
    reader.feed(kStatus);
    EXPECT_EQ(reader.takeFrames().size(), 1);
}

}  // namespace
