#include "engine/presentation/videorender.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace pellumar;

namespace {

// The display side, recorded: textures are numbered, uploads remembered.
class RecordingSink : public IVideoFrameSink {
public:
    void* CreateVideoTexture(int w, int h) override
    {
        auto* t = new int(++created);
        sizes[t] = {w, h};
        live.insert(t);
        return t;
    }
    void DeleteVideoTexture(void* t) override
    {
        ++deleted;
        live.erase(t);
        content.erase(t);
        delete static_cast<int*>(t);
    }
    int PutFrameToVideoTexture(AVFrame* frame, void* texture, bool) override
    {
        formats.push_back(frame->format);
        if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_BGRA)
            return 1;
        content[texture] = frame->pts;
        return 0;
    }
    bool CopyVideoTexture(void* from, void* to) override
    {
        content[to] = content[from];
        ++copies;
        return true;
    }

    int created = 0;
    int deleted = 0;
    int copies = 0;
    std::vector<int> formats;
    std::map<void*, std::int64_t> content; // texture -> pts of the frame it holds
    std::map<void*, std::pair<int, int>> sizes;
    std::set<void*> live; // textures made and not yet deleted
};

Sample* frameSample(std::int64_t pts, std::int64_t duration = 40, int format = AV_PIX_FMT_YUV420P, int width = 16,
                    int height = 8)
{
    AVFrame* f = av_frame_alloc();
    f->width = width;
    f->height = height;
    f->format = format;
    av_frame_get_buffer(f, 0);
    f->pts = pts;
    Sample* s = Sample::fromFrame(f, kSampleVideo);
    av_frame_free(&f);
    s->pts = pts;
    s->duration = duration;
    return s;
}

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue.Create("VideoRenderInput", 100);
        render.SetSourceKind(2);
        render.SetOpenType(1);
        render.SetFrameQueue(&queue);
        render.SetRender(&sink);
        ASSERT_TRUE(render.Open(16, 8));
    }
    void TearDown() override { render.Close(); }

    // One render tick at media time t; whether a new picture came.
    bool tick(std::int64_t t)
    {
        bool fresh = false;
        render.UpdateFrame(t, t, &property, 0, false, &fresh);
        render.MarkShown();
        return fresh;
    }
    std::int64_t shownPts() { return sink.content[render.currentTexture()]; }

    RecordingSink sink;
    Queue queue;
    CVideoRender render;
    PLAY_PROPERTY property{};
};

} // namespace

TEST_F(PresentationTest, NextPictureIsTakenWhenTheMediaTimeReachesIt)
{
    for (int i = 0; i < 3; ++i)
        queue.Put(frameSample(i * 40));
    render.Play();
    EXPECT_TRUE(tick(0));
    EXPECT_EQ(shownPts(), 0);
    EXPECT_FALSE(tick(39));
    EXPECT_EQ(shownPts(), 0);
    EXPECT_TRUE(tick(40));
    EXPECT_EQ(shownPts(), 40);
    EXPECT_EQ(render.GetCurrentEnd(), 80);
    EXPECT_EQ(render.renderDelay(), 0);
    // The decoder has nothing more: three frame durations late, the next
    // picture is taken and the lag counted.
    EXPECT_TRUE(tick(80 + 120));
    EXPECT_EQ(shownPts(), 80);
    EXPECT_EQ(render.renderDelay(), 120);
}

TEST_F(PresentationTest, LateFramesDropAtMostTwentyNineInARow)
{
    for (int i = 0; i < 40; ++i)
        queue.Put(frameSample(i * 40));
    render.Play();
    tick(100000); // every frame is late
    // The thirtieth late frame in a row is shown; after it nine more drop and
    // the last one, with nothing queued behind it, is kept.
    EXPECT_EQ(shownPts(), 29 * 40);
    EXPECT_EQ(render.droppedFrames(), 38);
    EXPECT_EQ(render.uploads(), 2);
}

TEST_F(PresentationTest, SeekHoldsThePictureUntilTheFirstNewFrame)
{
    for (int i = 0; i < 3; ++i)
        queue.Put(frameSample(i * 40));
    render.Play();
    tick(0);
    void* before = render.currentTexture();
    ASSERT_NE(before, nullptr);
    render.Seek(2000);
    EXPECT_EQ(render.status(), kStatusSeeking);
    EXPECT_FALSE(render.IsSeekDone());
    EXPECT_EQ(sink.copies, 1);
    queue.Flush();
    tick(0);
    EXPECT_EQ(shownPts(), 0); // the old picture stays

    queue.Put(Sample::seekMarker(2000000));
    queue.Put(frameSample(2000));
    queue.Put(frameSample(2040));
    tick(0);
    EXPECT_TRUE(render.IsSeekDone());
    EXPECT_EQ(render.status(), kStatusSeekComplete);
    render.Play();
    EXPECT_TRUE(tick(2000));
    EXPECT_EQ(shownPts(), 2000);
}

// The player gave up waiting for a slow seek and plays on: the seek's late
// end must not stop the pictures.
TEST_F(PresentationTest, ASeekEndingAfterPlayWasGivenKeepsPlaying)
{
    render.Play();
    render.Seek(2000);
    render.Play();
    queue.Put(Sample::seekMarker(2000000));
    for (int i = 0; i < 3; ++i)
        queue.Put(frameSample(2000 + i * 40));
    tick(2000);
    EXPECT_TRUE(render.IsSeekDone());
    EXPECT_EQ(render.status(), kStatusPlaying);
    tick(2000);
    EXPECT_EQ(shownPts(), 2000);
    EXPECT_TRUE(tick(2040));
    EXPECT_EQ(shownPts(), 2040);
    EXPECT_TRUE(tick(2080));
    EXPECT_EQ(shownPts(), 2080);
}

TEST_F(PresentationTest, LoopMarkerWithoutSeekIsHandledAndSeekMarkerIgnored)
{
    render.Play();
    queue.Put(Sample::seekMarker(0)); // no seek pending: ignored
    queue.Put(frameSample(0));
    tick(0);
    EXPECT_EQ(render.status(), kStatusPlaying);
    EXPECT_EQ(shownPts(), 0);
    // The input starts over: playing goes on, and the first picture of the new
    // pass is uploaded in the tick the marker comes and shown at once.
    queue.Put(Sample::loopMarker(0));
    queue.Put(frameSample(0));
    const int uploads = render.uploads();
    tick(40);
    EXPECT_EQ(render.status(), kStatusPlaying);
    EXPECT_TRUE(render.IsSeekDone());
    EXPECT_GE(render.uploads(), uploads + 1);
}

TEST_F(PresentationTest, EndMarkerEndsTheStreamAfterItsLastPictures)
{
    // Playing: the pictures uploaded before the end are still shown at their times.
    queue.Put(frameSample(0));
    queue.Put(frameSample(40));
    queue.Put(Sample::endMarker(0, false));
    render.Play();
    tick(0);
    tick(20);
    tick(45);
    EXPECT_EQ(shownPts(), 40);
    EXPECT_EQ(render.status(), kStatusPlaying);
    EXPECT_TRUE(render.IsVideoEnded());

    // Not playing: the end pauses the presentation.
    render.Seek(0);
    queue.Put(Sample::seekMarker(0));
    queue.Put(frameSample(0));
    queue.Put(Sample::endMarker(0, false));
    render.Pause();
    for (int t = 0; t < 120; t += 40)
        tick(t);
    EXPECT_EQ(render.status(), kStatusPaused);
    EXPECT_TRUE(render.IsVideoEnded());
}

TEST_F(PresentationTest, UnsupportedFormatsAreConvertedToBgraFromThenOn)
{
    queue.Put(frameSample(0, 40, AV_PIX_FMT_RGB24));
    render.Play();
    tick(0);
    EXPECT_EQ(sink.formats, (std::vector<int>{AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA}));
    EXPECT_EQ(render.conversionTarget(), AV_PIX_FMT_BGRA);
    // A format outside the list keeps the current target, now BGRA.
    queue.Put(frameSample(40, 40, AV_PIX_FMT_NV12));
    tick(40);
    EXPECT_EQ(sink.formats.back(), AV_PIX_FMT_BGRA);
}

TEST_F(PresentationTest, OpenWithoutSizeFails)
{
    CVideoRender other;
    EXPECT_FALSE(other.Open(0, 10));
    EXPECT_EQ(other.status(), kStatusOpenFailed);
}

TEST_F(PresentationTest, LevelExpansionOnlyForStudioRangeSources)
{
    // A source of RGB pictures: drawing keeps the levels as they are.
    queue.Put(frameSample(0, 40, AV_PIX_FMT_BGRA));
    render.Play();
    tick(0);
    EXPECT_FALSE(render.limitedRange());
    queue.Put(frameSample(40, 40, AV_PIX_FMT_YUV420P));
    tick(40);
    EXPECT_TRUE(render.limitedRange());
    // The next source decides anew.
    render.Close();
    render.SetFrameQueue(&queue);
    ASSERT_TRUE(render.Open(16, 8));
    EXPECT_FALSE(render.limitedRange());
}

TEST_F(PresentationTest, PicturesNoConverterReadsAreDroppedWithoutConversion)
{
    // An emptied frame and a hardware surface: neither reaches the scaler.
    Sample* empty = frameSample(0, 40, AV_PIX_FMT_RGB24);
    av_frame_unref(empty->frame);
    queue.Put(empty);
    queue.Put(frameSample(40, 40, AV_PIX_FMT_VAAPI));
    queue.Put(frameSample(80, 40, AV_PIX_FMT_YUV420P));
    render.Play();
    for (std::int64_t t = 0; t <= 80; t += 40)
        tick(t);
    EXPECT_EQ(sink.formats.back(), AV_PIX_FMT_YUV420P);
    EXPECT_EQ(std::count(sink.formats.begin(), sink.formats.end(), AV_PIX_FMT_BGRA), 0);
}

// A live stream whose pictures come on time while the render ticks falter:
// a late tick (the next following at once) shows every picture one a tick,
// late for a moment, instead of dropping one; a stall of many frames drops
// the stale pictures so that the wall is live again.
TEST_F(PresentationTest, LivePicturesSurviveALateTickAndAreDroppedAfterAStall)
{
    render.SetSourceKind(1);
    render.Play();
    constexpr std::int64_t kFrame = 40;
    std::int64_t queuedUpTo = 0; // pictures the decoder gave, up to this time
    std::vector<std::int64_t> shown;
    // A tick at t: the decoder is two pictures ahead of the wall clock, as
    // its output queue holds them while it keeps up.
    auto liveTick = [&](std::int64_t t) {
        for (; queuedUpTo <= t + 2 * kFrame; queuedUpTo += kFrame)
            queue.Put(frameSample(queuedUpTo, kFrame));
        if (tick(t) && (shown.empty() || shownPts() != shown.back()))
            shown.push_back(shownPts());
    };
    std::int64_t t = 0;
    for (; t < 400; t += kFrame)
        liveTick(t);
    // One tick 55 ms late, then the one due at once; two more late ticks.
    for (const std::int64_t late : {55, 0, 30, 0, 70, 10}) {
        liveTick(t + late);
        t += kFrame;
    }
    for (; t < 1200; t += kFrame)
        liveTick(t);
    ASSERT_GE(shown.size(), 20u);
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i] - shown[i - 1], kFrame) << "a picture was skipped before " << shown[i];
    EXPECT_EQ(render.droppedFrames(), 0);
    EXPECT_LE(t - shown.back(), 3 * kFrame) << "the pictures did not catch up with the clock";

    // A stall of half a second: the pictures of it go, the wall is live again.
    t += 500;
    for (const std::int64_t end = t + 10 * kFrame; t < end; t += kFrame)
        liveTick(t);
    EXPECT_GT(render.droppedFrames(), 0);
    EXPECT_LE(t - kFrame - shownPts(), 4 * kFrame) << "still behind the clock after the stall";
}

// Pictures that change size (a file drawn at another size is decoded at that
// size): the slot a shown picture came from may be filled again with a
// picture of the new size while the picture is still on screen (after a seek
// sends the ready pictures back, or when the shown one has gone late). The
// picture shown must never be a texture that was deleted for the new size.
TEST_F(PresentationTest, ThePictureShownIsNeverATextureDeletedForANewSize)
{
    auto shownIsLive = [this] {
        void* shown = render.currentTexture();
        return !shown || sink.live.count(shown) > 0;
    };
    // A seek: the pictures after it come at another size.
    for (int i = 0; i < 3; ++i)
        queue.Put(frameSample(i * 40));
    render.Play();
    tick(0);
    ASSERT_NE(render.currentTexture(), nullptr);
    render.Seek(2000);
    queue.Flush();
    tick(0);
    ASSERT_TRUE(shownIsLive());
    queue.Put(Sample::seekMarker(2000000));
    for (int i = 0; i < 3; ++i)
        queue.Put(frameSample(2000 + i * 40, 40, AV_PIX_FMT_YUV420P, 32, 16));
    tick(0);
    EXPECT_TRUE(shownIsLive()) << "after the seek's first picture";
    render.Play();
    tick(2000);
    EXPECT_TRUE(shownIsLive());
    EXPECT_EQ(shownPts(), 2000);

    // Playing on with the size changing every two pictures, ticks on time and late.
    std::int64_t pts = 2120;
    int width = 32;
    for (int round = 0; round < 40; ++round) {
        width = width == 16 ? 32 : 16;
        for (int i = 0; i < 2; ++i, pts += 40)
            queue.Put(frameSample(pts, 40, AV_PIX_FMT_YUV420P, width, width / 2));
        for (const std::int64_t t : {pts - 80, pts - 40 + (round % 3) * 50, pts + (round % 2) * 90}) {
            tick(t);
            ASSERT_TRUE(shownIsLive()) << "round " << round << " tick " << t;
        }
    }
    EXPECT_GT(sink.deleted, 0) << "the sizes changed, so textures were made anew";
}
