// Configuration blocks, status replies and the window-list rules.
#include "devicelib/devicecache.h"

#include "simulator.h"

#include <gtest/gtest.h>

using namespace corvexa;
using devicesim::makeFrame;
using devicesim::putBe;

namespace {

// The date and time are fixed so that the default hardware records, which contain them, are the
// same on every run.
DeviceCache freshCache() { return DeviceCache::defaults(2026, 12, 13, 11, 30, 5); }

// The blocks of a set payload: tag and length of each, in order.
std::vector<std::pair<int, int>> blocksOf(const std::string& payloadHex)
{
    const Bytes p = hexToBytes(payloadHex);
    std::vector<std::pair<int, int>> blocks;
    // A block starts with its tag, 0xAA and a 16-bit length, high byte first, that counts these
    // four bytes too. The loop therefore reads a header only when four bytes are left, and steps
    // by the length alone.
    for (std::size_t pos = 0; pos + 4 <= p.size();) {
        const int length = readBe16(p.data() + pos + 2);
        blocks.emplace_back(p[pos], length);
        EXPECT_EQ(p[pos + 1], 0xAA);
        // A length of 0 would leave the position where it is and the loop would never end.
        if (length < 4) break;
        pos += std::size_t(length);
    }
    return blocks;
}

Bytes replyFrame(std::uint8_t sub, std::uint8_t blocks, const Bytes& payload)
{
    // 0xA6 is the command byte that decodeReply decodes; the block count goes into the frame
    // header apart from the payload.
    return makeFrame(0xA6, sub, blocks, payload);
}

} // namespace

TEST(DeviceCache, SetPayloadsCarryTheFlaggedBlocks)
{
    const DeviceCache c = freshCache();
    int count = 0;
    // The mask 255 selects all five blocks. Each length includes the 4-byte header: F0 adds the
    // single device byte, F3 one count byte for each of the two empty window groups, and F4 has
    // 1320 bytes, which is 60 areas of 22 bytes.
    EXPECT_EQ(blocksOf(setPayload(2, 255, c, count)),
              (std::vector<std::pair<int, int>>{{0xF0, 5}, {0xF1, 4 + 20 * 67}, {0xF2, 4 + 20 * 18}, {0xF3, 6},
                                                {0xF4, 1324}}));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(blocksOf(setPayload(2, BlockWindows, c, count)), (std::vector<std::pair<int, int>>{{0xF3, 6}}));
    EXPECT_EQ(count, 1);
    // Only sub-command 2 carries blocks, so the count is set back to 0 here. The payload is mode 0
    // in one byte, then 36 (0x24) in four; the next one ends in 2000 (0x7D0) in the same way.
    EXPECT_EQ(setPayload(3, 255, c, count), "0000000024");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(setPayload(4, 255, c, count), "00000007D0");
    EXPECT_EQ(setPayload(9, 255, c, count), "01");
    EXPECT_EQ(setPayload(5, 255, c, count), "");
}

TEST(DeviceCache, DefaultsFollowTheHardwareRecords)
{
    const DeviceCache c = freshCache();
    // Two ports per row when the output card's first hardware value is 1.
    EXPECT_EQ(c.config.outputs[2][3].left, 1920);
    EXPECT_EQ(c.config.outputs[2][3].top, 2160);
    EXPECT_EQ(c.config.outputs[2][3].bottom, 3240);
    EXPECT_EQ(c.hardware.records[0][10], 17);
    EXPECT_EQ(c.hardware.records[7][10], 33);
    EXPECT_EQ(c.hardware.records[10][10], 49);
    EXPECT_EQ(c.hardware.records[11][3], 2026);  // layout B: date-time from value 3
    // In layout A the date-time starts at value 4, one later than in layout B, so value 9 holds
    // the second, 5.
    EXPECT_EQ(c.hardware.records[4][9], 5);
    EXPECT_EQ(c.playState, 1);
    EXPECT_EQ(c.switchDuration, 2000);
}

TEST(DeviceCache, OutputPortRecordOnTheWire)
{
    // One F1 block with every record alike; the first is checked field by field.
    Bytes rec{0};  // disabled
    // Fifteen fields of four bytes, with the enable byte before them and six single bytes after,
    // make the 67 bytes of a record. The last four are left, top, width and height.
    for (int v : {148500, 1920, 1080, 88, 44, 148, 4, 5, 36, 1900, 1000, 100, 200, 1920, 1080}) putBe(rec, v, 4);
    for (int v : {10, 20, 30, 40, 50, 60}) rec.push_back(std::uint8_t(v));
    ASSERT_EQ(rec.size(), 67u);
    Bytes data;
    // With all twenty records alike, checking the last one, card 4 port 3, also shows that the
    // reader kept its step of 67 bytes to the end.
    for (int i = 0; i < 20; ++i) data.insert(data.end(), rec.begin(), rec.end());
    const Bytes frame = replyFrame(2, 1, devicesim::block(0xF1, data));
    DeviceCache c = freshCache();
    const DecodeResult r = decodeReply(frame.data(), frame.size(), c);
    ASSERT_TRUE(r.wellFormed);
    EXPECT_TRUE(r.changed);
    const R6OutputPort& o = c.config.outputs[4][3];
    EXPECT_EQ(o.enable, 0);
    EXPECT_EQ(o.pixelClock, 148500);
    EXPECT_EQ(o.vBackPorch, 36);
    EXPECT_EQ(o.validWidth, 1900);
    EXPECT_EQ(o.left, 100);
    // The right edge is not on the wire but is worked out as left plus width, 100 + 1920; the
    // bottom is 200 + 1080 in the same way.
    EXPECT_EQ(o.right, 2020);
    EXPECT_EQ(o.bottom, 1280);
    // Brightness and contrast are three bytes each, so 30 and 40 lie on either side of the border
    // between them.
    EXPECT_EQ(o.brightness[2], 30);
    EXPECT_EQ(o.contrast[0], 40);
}

TEST(DeviceCache, ConfigurationRoundTripsThroughTheBlocks)
{
    DeviceCache written = freshCache();
    written.config.deviceByte = 3;
    written.config.outputs[1][2].activeWidth = 1280;
    written.config.outputs[1][2].left = -200;  // negative positions survive
    written.config.inputs[4][0].backupEnable = 1;
    written.config.inputs[4][0].activeHeight = 2160;
    written.config.areas[1][29] = R6Area{true, 5, 6, 70, 80, {1, 2, 3, 4, 5}};
    R6Window w;
    w.left = 10;
    w.top = 20;
    w.right = 1010;
    w.bottom = 620;
    w.sourceCard = 2;
    w.sourcePort = 3;
    w.layer = 1;
    w.sourceArea[2] = 99;
    w.flag = true;
    // The groups differ in size, so windows put into the wrong group or a wrong count would show.
    written.config.windows[0] = {R6Window{}, w};
    written.config.windows[1] = {w};

    int count = 0;
    // This call also sets the count, so it has to come before the frame that carries the count in
    // its header.
    const Bytes payload = hexToBytes(setPayload(2, 255, written, count));
    const Bytes frame = replyFrame(2, std::uint8_t(count), payload);
    // Reading into fresh defaults means that each edited value found below can only have come from
    // the frame.
    DeviceCache read = freshCache();
    ASSERT_TRUE(decodeReply(frame.data(), frame.size(), read).wellFormed);
    EXPECT_EQ(read.config.deviceByte, 3);
    for (int card = 0; card < R6CardCount; ++card)
        for (int port = 0; port < R6PortsPerCard; ++port) {
            EXPECT_EQ(read.config.outputs[card][port], written.config.outputs[card][port]);
            EXPECT_EQ(read.config.inputs[card][port], written.config.inputs[card][port]);
        }
    EXPECT_EQ(read.config.windows[0], written.config.windows[0]);
    EXPECT_EQ(read.config.windows[1], written.config.windows[1]);
    EXPECT_EQ(read.config.areas[1][29], written.config.areas[1][29]);

    // An identical reply still counts as a change: the window groups are rebuilt.
    EXPECT_TRUE(decodeReply(frame.data(), frame.size(), read).changed);
}

TEST(DeviceCache, MalformedConfigurationLeavesTheCacheAlone)
{
    DeviceCache source = freshCache();
    source.config.deviceByte = 9;
    source.config.windows[0].resize(3);
    int count = 0;
    // The device-byte block takes the first five bytes, so the window block starts at offset 5:
    // its length is at 5 + 2 and 5 + 3, and its first window count at 5 + 4.
    const Bytes good = hexToBytes(setPayload(2, BlockDeviceByte | BlockWindows, source, count));

    Bytes countTooLarge = good;
    // The block holds only three windows, so a count of 200 runs past its end.
    countTooLarge[5 + 4] = 200;  // window count beyond the block
    Bytes blockTooLong = good;
    // This is the high byte, so the length becomes at least 0x7F00, or 32512.
    blockTooLong[5 + 2] = 0x7F;  // block length beyond the payload
    Bytes blockTooShort = good;
    blockTooShort[5 + 3] = 2;  // block length below its own header
    blockTooShort[5 + 2] = 0;
    for (const Bytes& payload : {countTooLarge, blockTooLong, blockTooShort}) {
        const Bytes frame = replyFrame(2, std::uint8_t(count), payload);
        DeviceCache c = freshCache();
        const DeviceCache before = c;
        // The device-byte block before the damaged one is intact and carries 9. That the cache
        // keeps its old value shows that a reply is applied as a whole or not at all, not block by
        // block up to the error.
        EXPECT_FALSE(decodeReply(frame.data(), frame.size(), c).wellFormed);
        EXPECT_FALSE(replyWellFormed(frame.data(), frame.size()));
        EXPECT_EQ(c.config.deviceByte, before.config.deviceByte);
        EXPECT_TRUE(c.config.windows[0].empty());
    }
}

TEST(DeviceCache, HardwareReplyIsScannedFourStepsWhateverItsBlockCount)
{
    const Bytes payload = devicesim::Simulator().state().hardwareBlocks;
    Bytes absent = payload;
    // The units of this first block take 15 bytes each after its 4-byte header, so this is the
    // first byte of unit 2. The check on record 1 below makes sure that its neighbour is left
    // alone.
    absent[4 + 2 * 15] = 255;  // input card 2 not fitted
    // The header announces one block, yet records up to 11 are expected below: the scan must not
    // stop at this count.
    const Bytes frame = replyFrame(5, 1, absent);
    DeviceCache c = freshCache();
    const DecodeResult r = decodeReply(frame.data(), frame.size(), c);
    ASSERT_TRUE(r.wellFormed);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(c.hardware.records[2][0], 255);
    EXPECT_EQ(c.hardware.records[1][0], 1);
    // Layout A: the first date-time's minute and second are not sent.
    EXPECT_EQ(c.hardware.records[3][4], 2024);
    EXPECT_EQ(c.hardware.records[3][8], 0);
    EXPECT_EQ(c.hardware.records[3][11], 2025);
    // Value 16, the last of a record, is the record's own number, as for 9, 10 and 11 below.
    EXPECT_EQ(c.hardware.records[3][16], 3);
    EXPECT_EQ(c.hardware.records[9][16], 9);
    EXPECT_EQ(c.hardware.records[10][16], 10);
    // Layout B of the last unit.
    const std::int32_t* b = c.hardware.records[11];
    EXPECT_EQ(std::vector<int>(b, b + 17),
              (std::vector<int>{7, 8, 9, 2026, 12, 31, 23, 0, 0, 40, 41, 2026, 1, 1, 0, 0, 11}));
}

TEST(DeviceCache, StatusRepliesDecode)
{
    DeviceCache c = freshCache();
    const devicesim::Simulator::State s = devicesim::Simulator().state();

    Bytes frame = replyFrame(6, 0, s.inputStatus);
    EXPECT_TRUE(decodeReply(frame.data(), frame.size(), c).changed);
    EXPECT_EQ(c.inputInfo.ports[0][1].status, 1);
    EXPECT_EQ(c.inputInfo.ports[4][3].width, 1280 + 19);
    EXPECT_EQ(c.inputInfo.ports[4][3].refreshRate, 50);

    frame = replyFrame(7, 0, s.extendedStatus);
    EXPECT_TRUE(decodeReply(frame.data(), frame.size(), c).changed);
    // The bytes checked here count upwards, so a value tells where it was read: a fills 0 to 39, b
    // starts at 40, and c[7] is byte 87. From c[8] on the entries take two bytes, six of them up
    // to byte 99; c[14] to c[24] take one byte each, and c[25] to c[35] four, high byte first,
    // ending at byte 154.
    EXPECT_EQ(c.extended.a[4][7], 39);
    EXPECT_EQ(c.extended.b[0][0], 40);
    EXPECT_EQ(c.extended.c[7], 87);
    EXPECT_EQ(c.extended.c[8], (88 << 8) | 89);
    EXPECT_EQ(c.extended.c[14], 100);
    EXPECT_EQ(c.extended.c[25], (111 << 24) | (112 << 16) | (113 << 8) | 114);
    EXPECT_EQ(c.extended.c[35], (151 << 24) | (152 << 16) | (153 << 8) | 154);

    frame = replyFrame(3, 0, {1, 0, 0, 0, 90});
    EXPECT_TRUE(decodeReply(frame.data(), frame.size(), c).changed);
    EXPECT_EQ(c.switchEffect, (R6SwitchEffect{1, 90}));
    // Status replies report a change only when a value differs, unlike a configuration reply,
    // which does so even when it is identical.
    EXPECT_FALSE(decodeReply(frame.data(), frame.size(), c).changed);

    frame = replyFrame(9, 0, {1});  // equal to the default: no change
    EXPECT_FALSE(decodeReply(frame.data(), frame.size(), c).changed);
    frame = replyFrame(9, 0, {0});
    EXPECT_TRUE(decodeReply(frame.data(), frame.size(), c).changed);
    EXPECT_EQ(c.playState, 0);

    // Other command bytes are not decoded.
    frame = makeFrame(0xAB, 9, 0, {1});
    // The payload 1 would set the play state back from 0, so the 0 below shows that the frame was
    // ignored.
    EXPECT_FALSE(decodeReply(frame.data(), frame.size(), c).changed);
    EXPECT_EQ(c.playState, 0);
}

TEST(DeviceCache, ShortStatusPayloadsAreMalformed)
{
    const devicesim::Simulator::State s = devicesim::Simulator().state();
    struct Case {
        std::uint8_t sub;
        Bytes payload;
    };
    // Each payload is just too short: sub-command 3 needs five bytes and gets four, 6 and 7 lack
    // their last byte, and 8 and 9 are empty.
    for (const Case& k : {Case{3, {0, 0, 0, 0}}, Case{6, Bytes(s.inputStatus.begin(), s.inputStatus.end() - 1)},
                          Case{7, Bytes(s.extendedStatus.begin(), s.extendedStatus.end() - 1)}, Case{8, {}},
                          Case{9, {}}}) {
        const Bytes frame = replyFrame(k.sub, 0, k.payload);
        DeviceCache c = freshCache();
        EXPECT_FALSE(decodeReply(frame.data(), frame.size(), c).wellFormed) << int(k.sub);
    }
}

TEST(DeviceCache, StandardTimingIsFilledBySize)
{
    R6OutputPort r;
    applyStandardTiming(r);
    EXPECT_EQ((std::vector<int>{r.pixelClock, r.activeWidth, r.activeHeight, r.hFrontPorch, r.hSync, r.hBackPorch,
                                r.vFrontPorch, r.vSync, r.vBackPorch}),
              (std::vector<int>{148500, 1920, 1080, 88, 44, 148, 4, 5, 36}));
    R6OutputPort odd;
    // No standard timing fits a width of 1000, so the function must leave the port untouched: the
    // 7 set below is kept and the pixel clock stays 0.
    odd.activeWidth = 1000;
    odd.hSync = 7;
    applyStandardTiming(odd);
    EXPECT_EQ(odd.hSync, 7);
    EXPECT_EQ(odd.pixelClock, 0);
}

TEST(DeviceCache, WindowLayerRules)
{
    auto layers = [](const std::vector<R6Window>& g) {
        std::vector<int> out;
        for (const R6Window& w : g) out.push_back(w.layer);
        return out;
    };
    auto group = [](std::vector<int> ls) {
        std::vector<R6Window> g;
        for (int l : ls) {
            R6Window w;
            w.layer = l;
            g.push_back(w);
        }
        return g;
    };
    auto g = group({0, 1, 2, 3, 4});
    // Only the layer numbers change, not the order in the list: the window on layer 0 gets 3,
    // those on 1 to 3 each drop by one to make room, and 4 lies outside the move. The opposite
    // move below restores the start.
    moveWindowLayer(g, 0, 3);
    EXPECT_EQ(layers(g), (std::vector<int>{3, 0, 1, 2, 4}));
    moveWindowLayer(g, 3, 0);
    EXPECT_EQ(layers(g), (std::vector<int>{0, 1, 2, 3, 4}));
    moveWindowLayer(g, 2, 2);
    EXPECT_EQ(layers(g), (std::vector<int>{0, 1, 2, 3, 4}));
    g = group({0, 1, 2});
    // The windows above the removed one move down, so 2 becomes 1 and the layers stay without
    // gaps; a layer that is not there, such as 7, changes nothing.
    removeWindowLayer(g, 1);
    EXPECT_EQ(layers(g), (std::vector<int>{0, 1}));
    removeWindowLayer(g, 7);
    EXPECT_EQ(layers(g), (std::vector<int>{0, 1}));
}
