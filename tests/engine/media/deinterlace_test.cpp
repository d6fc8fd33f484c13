// Interlaced video through the demuxing source: every field comes out as a
// whole picture of its own, half a frame apart, the very picture ffmpeg's
// own bwdif deinterlacer makes of it; a seek and the end of the stream keep
// the pictures' times and lose none at the end.
#include "engine/base/strings.h"
#include "engine/media/deinterlacer.h"
#include "engine/media/ffplayer.h"
#include "media_env.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct Picture {
    std::int64_t pts = 0, duration = 0;
    bool interlaced = false;
    int format = -1;
    std::vector<std::uint8_t> yuv; // the three planes, tightly packed
};

// The pictures the source puts out, until its end marker (or 20 s).
std::vector<Picture> pictures(FFPlayer& source, bool* ended)
{
    std::vector<Picture> out;
    *ended = false;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    Queue* queue = source.GetVideoOutput();
    while (queue && Clock::now() < deadline) {
        Sample* s = nullptr;
        if (!queue->TryGet(&s) || !s) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (s->end) {
            *ended = true;
            delete s;
            break;
        }
        if (s->isFrame && s->frame) {
            const AVFrame* f = s->frame;
            Picture p;
            p.pts = s->pts;
            p.duration = s->duration;
            p.interlaced = f->interlaced_frame != 0;
            p.format = f->format;
            if (f->format == AV_PIX_FMT_YUV420P && f->width == kWidth && f->height == kHeight)
                for (int plane = 0; plane < 3; ++plane) {
                    const int w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
                    for (int y = 0; y < h; ++y)
                        p.yuv.insert(p.yuv.end(), f->data[plane] + y * f->linesize[plane],
                                     f->data[plane] + y * f->linesize[plane] + w);
                }
            out.push_back(std::move(p));
        }
        delete s;
    }
    return out;
}

// ffmpeg's own pictures of the clip through bwdif, one per field.
std::vector<std::vector<std::uint8_t>> ffmpegFields(const std::string& path)
{
    const std::string raw = mediatest::capture("ffmpeg -nostdin -hide_banner -loglevel error -i '" + path
                                               + "' -vf bwdif=mode=send_field:parity=auto:deint=interlaced "
                                                 "-f rawvideo -pix_fmt yuv420p -");
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight * 3 / 2;
    std::vector<std::vector<std::uint8_t>> fields;
    for (std::size_t at = 0; at + size <= raw.size(); at += size)
        fields.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                            raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    return fields;
}

// Samples of two pictures further apart than one level.
int differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return static_cast<int>(std::max(a.size(), b.size()));
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += std::abs(int(a[i]) - int(b[i])) > 1;
    return n;
}

class Source {
public:
    Source() : source(new FFPlayer) {}
    ~Source()
    {
        source->Close();
        source->Release();
    }
    FFPlayer* source;
};

} // namespace

TEST(Deinterlace, EveryFieldComesAsTheWholePictureFfmpegsBwdifMakes)
{
    const std::vector<std::vector<std::uint8_t>> want = ffmpegFields(mediatest::mediaPath("interlaced.mkv"));
    ASSERT_EQ(want.size(), 100u) << "ffmpeg makes one picture per field of the 50 frames";
    Source s;
    ASSERT_TRUE(s.source->Open(toUtf16(mediatest::mediaPath("interlaced.mkv")).c_str()));
    s.source->Play();
    bool ended = false;
    const std::vector<Picture> got = pictures(*s.source, &ended);
    EXPECT_TRUE(ended);
    // Every field, the last frame's two included, half a frame apart.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_EQ(got[i].pts, static_cast<std::int64_t>(i) * 20);
        EXPECT_EQ(got[i].duration, 20);
        EXPECT_FALSE(got[i].interlaced) << "a whole picture";
        ASSERT_EQ(got[i].format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(differences(got[i].yuv, want[i]), 0);
    }
}

TEST(Deinterlace, ASeekGoesOnWithTheFieldsOfTheTarget)
{
    Source s;
    ASSERT_TRUE(s.source->Open(toUtf16(mediatest::mediaPath("interlaced.mkv")).c_str()));
    s.source->Play();
    // Some pictures first, so that the deinterlacer holds a frame when the seek comes.
    Queue* queue = s.source->GetVideoOutput();
    ASSERT_NE(queue, nullptr);
    for (int taken = 0; taken < 5;) {
        Sample* sample = nullptr;
        if (queue->TryGet(&sample) && sample) {
            taken += sample->isFrame ? 1 : 0;
            delete sample;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    s.source->Seek(1000);
    bool ended = false;
    const std::vector<Picture> got = pictures(*s.source, &ended);
    EXPECT_TRUE(ended);
    // After the seek marker: the fields from 1000 ms on, every one, 20 ms apart.
    std::vector<std::int64_t> after;
    for (const Picture& p : got)
        if (p.pts >= 980 || !after.empty())
            after.push_back(p.pts);
    ASSERT_FALSE(after.empty());
    EXPECT_LE(after.front(), 1000);
    for (std::size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(after[i] - after[i - 1], 20) << "at " << after[i - 1];
    EXPECT_EQ(after.back(), 1980) << "the last field of the last frame";
}

// A progressive frame goes on as it is; one marked interlaced starts the
// deinterlacer, which from then on takes every frame so that they stay in
// order; the end lets out what it holds.
TEST(Deinterlace, TakesInterlacedFramesAndThenEveryFrameInOrder)
{
    FieldDeinterlacer d;
    auto frame = [](std::int64_t pts, bool interlaced) {
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = 64;
        f->height = 48;
        EXPECT_GE(av_frame_get_buffer(f, 0), 0);
        for (int plane = 0; plane < 3; ++plane)
            std::fill_n(f->data[plane], f->linesize[plane] * (plane ? 24 : 48), plane ? 128 : 100);
        f->pts = pts;
        f->interlaced_frame = interlaced ? 1 : 0;
        f->top_field_first = 1;
        return f;
    };
    const AVRational tb{1, 1000};
    AVFrame* progressive = frame(0, false);
    EXPECT_FALSE(d.takes(progressive));
    av_frame_free(&progressive);

    std::vector<std::pair<std::int64_t, bool>> out; // pts in the output time base, field
    AVFrame* picture = av_frame_alloc();
    auto drain = [&] {
        bool field = false;
        while (d.pull(picture, &field))
            out.emplace_back(av_rescale_q(picture->pts, d.outputTimeBase(), tb), field);
    };
    const std::pair<std::int64_t, bool> frames[] = {{40, true}, {80, true}, {120, false}, {160, true}};
    for (const auto& [pts, interlaced] : frames) {
        AVFrame* f = frame(pts, interlaced);
        ASSERT_TRUE(d.takes(f)) << pts;
        ASSERT_TRUE(d.push(f, tb, 40)) << pts;
        av_frame_free(&f);
        drain();
    }
    d.finish();
    drain();
    av_frame_free(&picture);
    EXPECT_FALSE(d.running()) << "the end frees the graph";
    const std::vector<std::pair<std::int64_t, bool>> want = {{40, true},  {60, true},   {80, true},
                                                             {100, true}, {120, false}, {160, true},
                                                             {180, true}};
    EXPECT_EQ(out, want);
}

// Every layout a decoder gives interlaced pictures in comes out whole: the
// filter takes the planar ones as they are, the others through the
// conversion the filter library puts before it, one picture per field each.
TEST(Deinterlace, EveryDecodedLayoutComesOutOnePicturePerField)
{
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,
                                     AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_NV12, AV_PIX_FMT_YUYV422,
                                     AV_PIX_FMT_UYVY422, AV_PIX_FMT_GRAY8};
    const AVRational tb{1, 25};
    for (const AVPixelFormat format : formats) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        FieldDeinterlacer d;
        AVFrame* picture = av_frame_alloc();
        int made = 0;
        for (int n = 0; n < 3; ++n) {
            AVFrame* f = av_frame_alloc();
            f->format = format;
            f->width = 64;
            f->height = 48;
            ASSERT_GE(av_frame_get_buffer(f, 0), 0);
            ASSERT_GE(av_frame_make_writable(f), 0);
            for (int plane = 0; plane < 4 && f->buf[plane]; ++plane)
                std::fill_n(f->buf[plane]->data, f->buf[plane]->size, 96);
            f->pts = n;
            f->interlaced_frame = 1;
            f->top_field_first = 1;
            ASSERT_TRUE(d.takes(f));
            ASSERT_TRUE(d.push(f, tb, 1));
            av_frame_free(&f);
            bool field = false;
            while (d.pull(picture, &field)) {
                EXPECT_TRUE(field);
                EXPECT_EQ(picture->width, 64);
                EXPECT_EQ(picture->height, 48);
                EXPECT_FALSE(picture->interlaced_frame);
                ++made;
            }
        }
        d.finish();
        bool field = false;
        while (d.pull(picture, &field))
            ++made;
        av_frame_free(&picture);
        EXPECT_EQ(made, 6);
    }
}
