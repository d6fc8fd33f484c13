// The reply parser and decoders against truncated, mutated and random input:
// a bounded, seeded run that must end without a crash (also under the
// address sanitizer) and must never let a malformed reply into the cache.
#include "devicelib/devicecache.h"
#include "devicelib/frame.h"

#include "simulator.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvexa;
using devicesim::makeFrame;

namespace {

// Decodes everything the receiver completes, as the command object does.
struct DecodingHandler : FrameReceiver::Handler {
    DeviceCache cache = DeviceCache::defaults(2026, 1, 1, 0, 0, 0);
    int complete = 0;
    int malformedReachedDecoder = 0;
    void frameAccepted(const FrameHeader&) override {}
    void partReceived(const FrameHeader&) override {}
    void frameComplete(const std::uint8_t* f, std::size_t n) override
    {
        ++complete;
        if (!decodeReply(f, n, cache).wellFormed) ++malformedReachedDecoder;
    }
    void replyFailed() override {}
    bool frameWellFormed(const std::uint8_t* f, std::size_t n) override { return replyWellFormed(f, n); }
};

std::vector<Bytes> validReplies()
{
    const devicesim::Simulator::State s = devicesim::Simulator().state();
    DeviceCache config = DeviceCache::defaults(2026, 1, 1, 0, 0, 0);
    config.config.windows[0].resize(4);
    config.config.windows[1].resize(2);
    int count = 0;
    const Bytes blocks = hexToBytes(setPayload(2, 255, config, count));
    return {
        makeFrame(0xA6, 1, 0, {}),
        makeFrame(0xA6, 2, std::uint8_t(count), blocks),
        makeFrame(0xA6, 3, 0, {0, 0, 0, 0, 36}),
        makeFrame(0xAB, 4, 0, {}),
        makeFrame(0x06, 4, 0, {}),
        makeFrame(0xA6, 5, s.hardwareBlockCount, s.hardwareBlocks),
        makeFrame(0xA6, 6, 0, s.inputStatus),
        makeFrame(0xA6, 7, 0, s.extendedStatus),
        makeFrame(0xA6, 8, 0, {3}),
        makeFrame(0xA6, 9, 0, {0}),
        makeFrame(0xAC, 10, 0, {}, 1, 0),
    };
}

} // namespace

TEST(DeviceReplyFuzz, EveryTruncationIsHandled)
{
    for (const Bytes& frame : validReplies()) {
        const FrameHeader h = frameHeader(frame.data());
        const Bytes payload(frame.begin() + 12, frame.end() - 2);
        for (std::size_t keep = 0; keep <= frame.size(); ++keep) {
            // Cut in transit: the receiver waits and never reads past what it has.
            FrameReceiver r;
            DecodingHandler d;
            r.append(frame.data(), keep);
            for (int i = 0; i < 8; ++i) r.pass(d);
            EXPECT_EQ(d.complete, keep == frame.size() ? 1 : 0);
        }
        for (std::size_t keep = 0; keep <= payload.size(); ++keep) {
            // Cut by the sender, with a length and checksum that agree: the
            // decoders must see the shortage before they use any field.
            const Bytes shortFrame =
                makeFrame(h.command, h.subCommand, h.blockCount, Bytes(payload.begin(), payload.begin() + long(keep)),
                          h.partIndex, h.partCount);
            DeviceCache c = DeviceCache::defaults(2026, 1, 1, 0, 0, 0);
            const DeviceCache before = c;
            const DecodeResult result = decodeReply(shortFrame.data(), shortFrame.size(), c);
            if (!result.wellFormed) {
                EXPECT_EQ(c.config.windows[0], before.config.windows[0]);
                EXPECT_EQ(c.hardware, before.hardware);
                EXPECT_EQ(c.inputInfo, before.inputInfo);
            }
            FrameReceiver r;
            DecodingHandler d;
            r.append(shortFrame.data(), shortFrame.size());
            for (int i = 0; i < 4; ++i) r.pass(d);
            EXPECT_EQ(d.malformedReachedDecoder, 0);
        }
    }
}

TEST(DeviceReplyFuzz, SeededRandomAndMutatedStreams)
{
    std::mt19937 random(20261213);
    const std::vector<Bytes> seeds = validReplies();
    auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
    FrameReceiver r;
    DecodingHandler d;
    for (int round = 0; round < 4000; ++round) {
        Bytes frame = seeds[pick(seeds.size())];
        switch (round % 5) {
        case 0: // random bytes
            frame.resize(pick(200));
            for (auto& b : frame) b = std::uint8_t(random());
            break;
        case 1: // flipped bytes, checksum left wrong
            for (int i = 0; i < 3; ++i) frame[pick(frame.size())] ^= std::uint8_t(1 + random() % 255);
            break;
        default: { // header counts and payload changed, checksum made right again
            Bytes payload(frame.begin() + 12, frame.end() - 2);
            for (int i = 0, n = int(pick(6)); i < n && !payload.empty(); ++i)
                payload[pick(payload.size())] = std::uint8_t(random());
            if (!payload.empty() && random() % 2) payload.resize(pick(payload.size()));
            frame = makeFrame(frame[9], frame[10], std::uint8_t(random() % 8), payload, int(random() % 3),
                              int(random() % 3));
            break;
        }
        }
        // Delivered in chunks of random size, sometimes with a marker pair
        // in the noise before it.
        if (random() % 4 == 0) frame.insert(frame.begin(), {0x00, 0x00, 0xFF, 0x55});
        for (std::size_t pos = 0; pos < frame.size();) {
            const std::size_t n = std::min(frame.size() - pos, 1 + pick(64));
            r.append(frame.data() + pos, n);
            pos += n;
            for (int i = 0; i < 4; ++i) r.pass(d);
        }
        ASSERT_LE(r.buffered(), 2 * MaxTransferBytes);
    }
    EXPECT_EQ(d.malformedReachedDecoder, 0);
    EXPECT_GT(d.complete, 100);
    EXPECT_GT(r.badFrames(), 100);
}
