// Frame layout, text form, cutting and the receiver's checks.
#include "devicelib/frame.h"

#include "simulator.h"

#include <gtest/gtest.h>

using namespace corvexa;

namespace {

Bytes bytesOf(const std::string& hex) { return hexToBytes(hex); }

// Records what the receiver reports.
struct Recorder : FrameReceiver::Handler {
    std::vector<FrameHeader> accepted;
    std::vector<FrameHeader> parts;
    std::vector<Bytes> complete;
    int failed = 0;
    // Answer the receiver gets when it asks whether a frame's contents are sound; a test sets it
    // to false to reject a frame whose checksum is right.
    bool wellFormed = true;
    void frameAccepted(const FrameHeader& h) override { accepted.push_back(h); }
    void partReceived(const FrameHeader& h) override { parts.push_back(h); }
    // Copies the bytes, so later checks do not depend on how long the receiver keeps its buffer.
    void frameComplete(const std::uint8_t* f, std::size_t n) override { complete.emplace_back(f, f + n); }
    void replyFailed() override { ++failed; }
    bool frameWellFormed(const std::uint8_t*, std::size_t) override { return wellFormed; }
};

void drain(FrameReceiver& r, Recorder& rec)
{
    // Runs passes until one reports nothing more to do. The cap of 1000 lets a receiver that keeps
    // returning true fail its test instead of hanging it.
    for (int i = 0; i < 1000 && r.pass(rec);) ++i;
}

} // namespace

TEST(DeviceFrame, HexTextForm)
{
    // The width counts bytes, not digits: 4 gives eight digits, high byte first.
    EXPECT_EQ(toHex(0x24, 4), "00000024");
    EXPECT_EQ(toHex(0x1FF, 1), "FF");  // modulo 256^width
    EXPECT_EQ(toHex(-1, 2), "FFFF");   // two's complement
    EXPECT_EQ(toHex(-2, 4), "FFFFFFFE");
    EXPECT_EQ(hexToBytes("0a Ff 1"), (Bytes{0x0A, 0xFF}));  // final unpaired digit dropped
    // Spaces are skipped, but the x ends the conversion, so 03 is lost.
    EXPECT_EQ(hexToBytes("01 02x03"), (Bytes{0x01, 0x02}));
}

TEST(DeviceFrame, QueriesAreFourteenBytesWithTheirChecksum)
{
    // The last two bytes are the negated 16-bit sum of the twelve before them, high byte first:
    // the sum is 0x0209, and 0x10000 - 0x0209 = 0xFDF7.
    EXPECT_EQ(bytesOf(buildFrameText(CmdQuery, 1, 0, "")),
              (Bytes{0x00, 0x0E, 0xFF, 0x55, 0x00, 0x00, 0x00, 0x00, 0x01, 0xA5, 0x01, 0x00, 0xFD, 0xF7}));
    // A sub-command of 6 instead of 1 raises the sum by 5, so the checksum falls from FDF7 to
    // FDF2.
    const Bytes heartbeat = bytesOf(buildFrameText(CmdQuery, 6, 0, ""));
    ASSERT_EQ(heartbeat.size(), 14u);
    EXPECT_EQ(heartbeat[12], 0xFD);
    EXPECT_EQ(heartbeat[13], 0xF2);
    // The stand-in device builds the same bytes on its own.
    EXPECT_EQ(devicesim::makeFrame(0xA5, 6, 0, {}), heartbeat);
}

TEST(DeviceFrame, LongFramesAreCutAt1408Bytes)
{
    struct Case {
        std::size_t wholeBytes;
        std::vector<std::size_t> partPayloads;
    };
    // The limit applies to the whole frame, header and checksum included: 1408 bytes still go
    // uncut, while 1409 leave a second part carrying one byte.
    for (const Case& c : {Case{1408, {}}, Case{1409, {1408, 1}}, Case{3000, {1408, 1408, 184}}}) {
        // Header and checksum take 14 bytes, and each payload byte is two hex digits: 1408 bytes
        // need 1394 * 2 = 2788 digits.
        const std::string whole = buildFrameText(CmdSet, 2, 0, std::string((c.wholeBytes - 14) * 2, 'A'));
        const auto parts = cutFrameText(whole, CmdSet, 2);
        if (c.partPayloads.empty()) {
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_EQ(parts[0], whole);
            continue;
        }
        ASSERT_EQ(parts.size(), c.partPayloads.size()) << c.wholeBytes;
        Bytes joined;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Bytes p = bytesOf(parts[i]);
            const FrameHeader h = frameHeader(p.data());
            // Each part has its own 12-byte header and 2-byte checksum, so a full part is 1422
            // bytes long.
            EXPECT_EQ(h.length, c.partPayloads[i] + 14);
            EXPECT_EQ(h.partIndex, i);
            EXPECT_EQ(h.partCount, parts.size());
            EXPECT_EQ(h.command, CmdSet);
            EXPECT_EQ(h.blockCount, 0);
            EXPECT_EQ(frameChecksum(p.data(), p.size() - 2), readBe16(p.data() + p.size() - 2));
            joined.insert(joined.end(), p.begin() + 12, p.end() - 2);
        }
        // The parts carry the original frame complete with its header and checksum, so the joined
        // bytes can be checked as a frame again.
        EXPECT_EQ(joined, bytesOf(whole));
    }
}

TEST(DeviceFrame, ReceiverRealignsAndDropsBadFrames)
{
    const Bytes good = devicesim::makeFrame(0xA6, 9, 0, {0});
    Bytes corrupt = devicesim::makeFrame(0xA6, 8, 0, {5});
    corrupt.back() ^= 0x01;
    Bytes tooShort = devicesim::makeFrame(0xA6, 8, 0, {});
    // The high length byte of this 14-byte frame is already zero, so the declared length becomes
    // 4.
    tooShort[1] = 4;  // declared length below any frame

    struct Case {
        const char* name;
        Bytes stream;
        int bad;
    };
    // The marker FF 55 follows the two length bytes. Here it sits at offset 5, so the receiver
    // must step back to offset 3 to find the frame's start. Skipped stray bytes do not count as a
    // bad frame.
    Bytes stray{0x01, 0x02, 0x03};
    stray.insert(stray.end(), good.begin(), good.end());
    Bytes badThenGood = corrupt;
    badThenGood.insert(badThenGood.end(), good.begin(), good.end());
    Bytes shortThenGood = tooShort;
    shortThenGood.insert(shortThenGood.end(), good.begin(), good.end());
    for (const Case& c : {Case{"stray bytes", stray, 0}, Case{"checksum", badThenGood, 1},
                          Case{"length", shortThenGood, 1}}) {
        FrameReceiver r;
        Recorder rec;
        r.append(c.stream.data(), c.stream.size());
        drain(r, rec);
        ASSERT_EQ(rec.complete.size(), 1u) << c.name;
        EXPECT_EQ(rec.complete[0], good) << c.name;
        EXPECT_EQ(r.badFrames(), c.bad) << c.name;
        EXPECT_EQ(r.buffered(), 0u) << c.name;
    }
}

TEST(DeviceFrame, StrayBytesBeforeAFrameAreDroppedInOnePass)
{
    const Bytes good = devicesim::makeFrame(0xA6, 9, 0, {0});
    Bytes stream{0x01, 0x02, 0x03};
    stream.insert(stream.end(), good.begin(), good.end());
    FrameReceiver r;
    Recorder rec;
    r.append(stream.data(), stream.size());
    // Calls pass directly, because drain would hide a receiver that needs one pass to drop the
    // stray bytes and another to deliver the frame.
    EXPECT_TRUE(r.pass(rec));
    EXPECT_EQ(rec.complete.size(), 1u);
}

TEST(DeviceFrame, IncompleteFramesWaitForTheRest)
{
    // The frame is 274 bytes long, so the first 100 include the header and the declared length but
    // not the checksum.
    const Bytes good = devicesim::makeFrame(0xA6, 6, 0, Bytes(260, 1));
    FrameReceiver r;
    Recorder rec;
    r.append(good.data(), 100);
    drain(r, rec);
    EXPECT_TRUE(rec.complete.empty());
    EXPECT_EQ(r.buffered(), 100u);
    r.append(good.data() + 100, good.size() - 100);
    drain(r, rec);
    ASSERT_EQ(rec.complete.size(), 1u);
    EXPECT_EQ(r.badFrames(), 0);
}

TEST(DeviceFrame, ThreePartReplyIsAcknowledgedTwiceAndDispatchedOnce)
{
    Bytes payload(3000);
    // The pattern repeats every 256 bytes and 1408 is five and a half repeats, so neighbouring
    // parts differ and a mix-up would show.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = std::uint8_t(i * 7);
    const Bytes whole = devicesim::makeFrame(0xA6, 2, 0, payload);
    const int count = 3;
    FrameReceiver r;
    Recorder rec;
    for (int i = 0; i < count; ++i) {
        const auto start = whole.begin() + i * 1408;
        // The whole frame is 3014 bytes, which leaves 198 for the last part.
        const auto end = i + 1 == count ? whole.end() : start + 1408;
        const Bytes part = devicesim::makeFrame(0xA6, 2, 0, Bytes(start, end), i, count);
        r.append(part.data(), part.size());
        drain(r, rec);
        EXPECT_EQ(r.cutReplyRunning(), i + 1 < count);
    }
    // The last part is not reported here; it completes the frame instead.
    ASSERT_EQ(rec.parts.size(), 2u);
    EXPECT_EQ(rec.parts[0].partIndex, 0);
    EXPECT_EQ(rec.parts[1].partIndex, 1);
    // One call for each part; the joined frame does not add a fourth.
    EXPECT_EQ(rec.accepted.size(), 3u);
    ASSERT_EQ(rec.complete.size(), 1u);
    EXPECT_EQ(rec.complete[0], whole);
}

TEST(DeviceFrame, BrokenReassemblyIsAFailedReplyAndCounted)
{
    // Two parts whose joined bytes are not a frame.
    FrameReceiver r;
    Recorder rec;
    for (int i = 0; i < 2; ++i) {
        const Bytes part = devicesim::makeFrame(0xA6, 2, 0, Bytes(40, 0x11), i, 2);
        r.append(part.data(), part.size());
        drain(r, rec);
    }
    // Each part passes its own checksum, so the fault shows only after joining and counts once,
    // not once per part.
    EXPECT_EQ(rec.failed, 1);
    EXPECT_TRUE(rec.complete.empty());
    EXPECT_EQ(r.badFrames(), 1);
    // The next frame is taken normally.
    const Bytes good = devicesim::makeFrame(0xA6, 9, 0, {1});
    r.append(good.data(), good.size());
    drain(r, rec);
    EXPECT_EQ(rec.complete.size(), 1u);
}

TEST(DeviceFrame, MalformedWholeFrameIsDroppedWithoutTouchingTheLink)
{
    const Bytes frame = devicesim::makeFrame(0xA6, 6, 0, Bytes(10, 0));
    FrameReceiver r;
    Recorder rec;
    rec.wellFormed = false;
    r.append(frame.data(), frame.size());
    drain(r, rec);
    // The contents are judged before the frame is accepted, so a rejected frame never reaches
    // frameAccepted.
    EXPECT_TRUE(rec.accepted.empty());
    EXPECT_TRUE(rec.complete.empty());
    EXPECT_EQ(r.badFrames(), 1);
    EXPECT_EQ(r.buffered(), 0u);
}

TEST(DeviceFrame, MarkerlessStreamIsBounded)
{
    FrameReceiver r;
    Recorder rec;
    // Neither marker byte occurs in this noise, so none of the 300,000 bytes sent can begin a
    // frame.
    const Bytes noise(10000, 0x11);
    for (int i = 0; i < 30; ++i) {
        r.append(noise.data(), noise.size());
        drain(r, rec);
    }
    EXPECT_LE(r.buffered(), 2 * MaxTransferBytes);
}
