// The encoders and muxers on their own: time stamps that do not advance,
// changing sound formats, and a TCP stream's first receiver.
#include "engine/output/ffmuxer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using namespace pellumar;

namespace {

// Collects the time stamps of the packets it receives.
struct PacketLog final : IFFEncoderDelegate {
    // With a threaded encoder this may run on another thread than the test's, hence the mutex.
    void OnPacket(AVPacket* packet, FFMediaEncoder*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        pts.push_back(packet->pts);
    }
    std::mutex mutex;
    std::vector<std::int64_t> pts;
};

AVFrame* yuvFrame(int width, int height, std::int64_t pts)
{
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 64);
    // Planes 1 and 2 hold the colour at half width and height, 32 x 32 for a 64 x 64 picture. Rows
    // are stepped by linesize because they may be padded, and the sum simply wraps to eight bits.
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? height / 2 : height); ++y)
            for (int x = 0; x < (plane ? width / 2 : width); ++x)
                f->data[plane][y * f->linesize[plane] + x] = static_cast<std::uint8_t>(x + y + pts * 7);
    f->pts = pts;
    return f;
}

AVFrame* soundFrame(AVSampleFormat format, int rate, int channels, int samples, std::int64_t pts)
{
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_default(&f->ch_layout, channels);
    av_frame_get_buffer(f, 0);
    // The new buffer's content is undefined until this call. extended_data serves planar formats,
    // with one plane for each channel, as well as interleaved ones.
    av_samples_set_silence(f->extended_data, 0, samples, channels, format);
    f->pts = pts;
    return f;
}

} // namespace

TEST(Encoders, FramesWhoseStampDoesNotAdvanceAreSkippedThreadedOrNot)
{
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "on the caller's thread");
        FFMediaH264Encoder encoder;
        PacketLog log;
        encoder.SetFrameRate(25.0);
        encoder.SetSize(64, 64);
        encoder.SetBitRate(200000);
        encoder.SetThreaded(threaded);
        encoder.AddReceiver(&log);
        ASSERT_EQ(encoder.Open(), 0);
        // After 0 and 1, the second 1 and the 0 do not go beyond the last stamp and are skipped; 2
        // and 3 advance again. Six frames go in, two are skipped and four are sent.
        for (const std::int64_t pts : {0, 1, 1, 0, 2, 3}) {
            AVFrame* f = yuvFrame(64, 64, pts);
            // Skipping is no error to the caller, so the result is not negative for those two
            // frames either.
            EXPECT_GE(encoder.SendFrame(f), 0);
            // The caller frees its frame straight after SendFrame, in threaded mode too, so the
            // encoder must keep its own reference to a frame it has yet to encode.
            av_frame_free(&f);
        }
        // Stop comes before the counters and the log are read, because the encoder may still hold
        // frames until then.
        encoder.Stop();
        EXPECT_EQ(encoder.framesSkipped(), 2);
        EXPECT_EQ(encoder.framesSent(), 4);
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.pts, (std::vector<std::int64_t>{0, 1, 2, 3}));
    }
}

TEST(Encoders, SoundInChangingFormatsIsConvertedForTheMp3Encoder)
{
    FFMediaAudioEncoder encoder(AV_CODEC_ID_MP3);
    PacketLog log;
    encoder.SetBitRate(128000);
    encoder.SetChannels(2);
    encoder.SetSampleRate(44100);
    encoder.AddReceiver(&log);
    ASSERT_EQ(encoder.Open(), 0);
    struct Piece {
        AVSampleFormat format;
        int rate, channels;
    };
    // Each change of rate, format or channel count rebuilds the conversion; so does the way back.
    const Piece pieces[] = {{AV_SAMPLE_FMT_S16, 44100, 2},  {AV_SAMPLE_FMT_FLTP, 48000, 2},
                            {AV_SAMPLE_FMT_S16, 44100, 2},  {AV_SAMPLE_FMT_S16, 22050, 1},
                            {AV_SAMPLE_FMT_FLT, 44100, 6}};
    std::int64_t pts = 0;
    for (const Piece& p : pieces) {
        SCOPED_TRACE(av_get_sample_fmt_name(p.format));
        for (int i = 0; i < 20; ++i) {
            AVFrame* f = soundFrame(p.format, p.rate, p.channels, 1024, pts);
            EXPECT_GE(encoder.SendFrame(f), 0);
            av_frame_free(&f);
            // The stamps count in 1/44100 s whatever the rate of the piece: 1024 samples advance
            // them by 1024 at 44100 Hz, by 2048 at 22050 Hz and by 940 at 48000 Hz, where the
            // division drops a fraction.
            pts += 1024 * 44100 / p.rate;
        }
    }
    encoder.Stop();
    EXPECT_EQ(encoder.framesSkipped(), 0);
    std::lock_guard<std::mutex> lock(log.mutex);
    // About 100 frames of 1024 samples at 44100 Hz make some 90 frames of 1152.
    EXPECT_GT(log.pts.size(), 60u);
}

TEST(Muxers, OpeningAStreamWithoutReceiverReturnsAtOnceAndCloseEndsTheWait)
{
    FFMediaH264Encoder encoder;
    encoder.SetFrameRate(25.0);
    encoder.SetSize(64, 64);
    ASSERT_EQ(encoder.Open(), 0);
    // listen=1 makes the muxer the server, and port 0 lets the system pick a free port. No client
    // ever connects, so the wait for a receiver can end just through Close.
    FFTcpMuxer muxer("tcp://127.0.0.1:0?listen=1");
    ASSERT_GE(muxer.AddStream(&encoder, AVRational{1, 1000}), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(muxer.Open(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Close runs on a thread of its own so that the test can put a limit on how long it takes.
    auto closing = std::async(std::launch::async, [&] { return muxer.Close(); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(closing.get(), 0);
    EXPECT_TRUE(muxer.IsStopped());
}
