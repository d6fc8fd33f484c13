// A live video decoder left behind the newest packet: what it leaves out to
// catch up, judged by where its stream is shown once it is.
#include "engine/media/decoders.h"
#include "engine/media/livepresentation.h"
#include "media_env.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace pellumar;
using mediatest::mediaPath;
using Clock = std::chrono::steady_clock;

namespace {

struct CatchUpCase {
    const char* what;
    double queuedSeconds;   // packets the reader queued ahead of the decoder
    std::int64_t shownAtMs; // where the stream is shown; kNone: not yet
    bool leavesOut;
};

// The pictures a live decoder gives for the first `queuedSeconds` of catchup.ts
// (30 fps, a key frame every half second, no B-frames): its first picture
// alone, then the rest queued at once, as a reader that got ahead queues them.
std::vector<std::int64_t> decodeBehind(const CatchUpCase& c, int* skipped)
{
    std::vector<std::int64_t> pictures;
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, mediaPath("catchup.ts").c_str(), nullptr, nullptr) < 0)
        return pictures;
    avformat_find_stream_info(container, nullptr);
    const int index = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::vector<AVPacket*> packets;
    for (AVPacket* p = av_packet_alloc(); p && av_read_frame(container, p) >= 0; p = av_packet_alloc()) {
        if (p->stream_index == index)
            packets.push_back(p);
        else
            av_packet_free(&p);
    }

    auto presentation = std::make_shared<LivePresentation>();
    WakeCondition wake;
    Queue out;
    out.Create("out", 1000);
    CVideoDecoder decoder;
    decoder.SetOutputQueue(&out);
    decoder.SetLive(true);
    decoder.SetLivePresentation(presentation);
    const AVRational tb = container->streams[index]->time_base;
    const auto queue = [&](AVPacket* p) {
        decoder.NoteLivePacket(p);
        decoder.GetInputQueue()->Put(Sample::fromPacket(p, kSampleVideo));
    };
    const auto take = [&](bool* ended) {
        Sample* s = nullptr;
        if (!out.TryGetFor(&s, std::chrono::seconds(60)))
            return false;
        *ended = s->end;
        if (s->isFrame)
            pictures.push_back(s->pts);
        delete s;
        return true;
    };
    if (decoder.Open(container, index, &wake) && !packets.empty()) {
        // The first picture goes on: nothing else was queued.
        queue(packets[0]);
        decoder.Play();
        bool ended = false;
        while (pictures.empty() && take(&ended)) {
        }
        decoder.Pause();
        const std::int64_t start = container->streams[index]->start_time;
        for (std::size_t i = 1; i < packets.size(); ++i) {
            if (av_q2d(tb) * static_cast<double>(packets[i]->dts - start) < c.queuedSeconds)
                queue(packets[i]);
        }
        decoder.GetInputQueue()->Put(Sample::endMarker(0, false));
        presentation->set(c.shownAtMs);
        decoder.Play();
        ended = false;
        while (!ended && take(&ended)) {
        }
    }
    *skipped = decoder.skippedPackets();
    decoder.Close();
    for (AVPacket* p : packets)
        av_packet_free(&p);
    avformat_close_input(&container);
    return pictures;
}

TEST(LiveCatchUp, ADecoderBehindItsNewestPacketLeavesOutOnlyWhatWouldBeShownTooLate)
{
    const CatchUpCase cases[] = {
        // Not shown yet: 0.9 s behind the newest packet is too far; it goes on at a key frame.
        {"not shown, 0.9 s queued", 0.95, LivePresentation::kNone, true},
        // Shown where the decoder is, as far behind the newest packet as the
        // pictures waiting to be shown reach: every picture comes in time.
        {"shown at its start, 0.2 s queued", 0.25, 0, false},
        // Shown a second further on than the decoder: its pictures would all come too late.
        {"shown a second on, 0.9 s queued", 0.95, 1000, true},
        // In time, but more than half a second behind live: it would stay that
        // far behind (with the pictures waiting to be shown, near a second), as
        // a decoder slower than its stream on a busy machine falls behind.
        {"shown at its start, 0.55 s queued", 0.6, 0, true},
        // In time, but more than a second behind live.
        {"shown at its start, 2.3 s queued", 2.4, 0, true},
    };
    // One thread a codec: a picture for each packet, the first one alone included.
    const int threads = decoderThreadCount();
    setDecoderThreadCount(1);
    for (const CatchUpCase& c : cases) {
        SCOPED_TRACE(c.what);
        int skipped = 0;
        const std::vector<std::int64_t> pictures = decodeBehind(c, &skipped);
        ASSERT_FALSE(pictures.empty());
        const auto expected = static_cast<std::size_t>(c.queuedSeconds * 30 + 0.5);
        if (c.leavesOut) {
            EXPECT_GT(skipped, 0);
            EXPECT_LT(pictures.size(), expected - 10);
            // It went on at a key frame: a picture after a gap is at a whole half second.
            for (std::size_t i = 1; i < pictures.size(); ++i) {
                if (pictures[i] - pictures[i - 1] > 40) {
                    EXPECT_EQ(pictures[i] % 500, 0) << "picture at " << pictures[i] << " ms after a gap";
                }
            }
        } else {
            EXPECT_EQ(skipped, 0);
            EXPECT_EQ(pictures.size(), expected);
        }
        for (std::size_t i = 1; i < pictures.size(); ++i)
            EXPECT_GT(pictures[i], pictures[i - 1]) << "pictures in order";
    }
    setDecoderThreadCount(threads);
}

} // namespace
