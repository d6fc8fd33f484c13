// The memory-image source and the capture-device source, driven directly.
#include "engine/include/pellumar.h"
#include "engine/media/capturesources.h"
#include "engine/media/inputtext.h"
#include "engine/media/memoryimage.h"
#include "engine/media/sample.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

// Takes the next sample of a queue within a time limit (null when none came).
Sample* take(Queue* queue, std::chrono::milliseconds limit = 3000ms)
{
    // A steady clock keeps the deadline unaffected by changes to the system time. The queue is
    // tried before the clock is looked at, so even a limit of zero gets one attempt, and a null
    // result means every attempt up to the deadline found nothing.
    const auto until = std::chrono::steady_clock::now() + limit;
    Sample* s = nullptr;
    while (!queue->TryGet(&s) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    return s;
}

// A size is taken when the problem text comes back empty. The pitch counts pixels, not bytes, so
// 100 wide with a pitch of 128 passes, while 64 wide with a pitch of 32 fails because a row would
// not fit in its own stride.
TEST(MemoryImagePicture, SizesThatDoNotFitAreRefused)
{
    struct Case {
        int width, pitch, height;
        bool taken;
    };
    // The last two cases fail for being too large: 20000 across is refused although ten rows make
    // only 200,000 pixels, and 16384 x 16385 is refused although its pitch equals its width.
    for (const Case c : {Case{100, 128, 50, true}, Case{64, 64, 48, true}, Case{0, 64, 48, false},
                         Case{64, 32, 48, false}, Case{64, 64, -1, false}, Case{64, -64, 48, false},
                         Case{20000, 20000, 10, false}, Case{16384, 16384, 16385, false}}) {
        // Value initialisation leaves the pixel pointer null and the other fields zero, so the
        // verdict rests on the three sizes alone.
        MemoryImageRequest r{};
        r.width = c.width;
        r.pitch = c.pitch;
        r.height = c.height;
        EXPECT_EQ(memoryImageProblem(r).empty(), c.taken) << c.width << " " << c.pitch << " " << c.height;
    }
}

// A host that answers with a scripted picture and records what it was asked.
class ScriptedHost final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification*) override {}
    void OnMessage(int, const char16_t*) override {}
    // Runs on the source's request thread while the test thread reads the record, hence the lock.
    // The host keeps ownership of the pixels it points to.
    void OnMemoryImageRequest(void*, MemoryImageRequest* request, int firstPicture) override
    {
        std::lock_guard lock(mutex);
        asked.push_back({request->timestamp, request->flushed, firstPicture});
        request->duration = 40;
        request->width = 100;
        request->pitch = 128;
        request->height = 50;
        request->alpha = 1;
        request->pixels = pixels.data();
        // The current request is already in the list, so endAfter = 2 raises the flag on the
        // second request, which still carries a picture. Zero means the script never ends.
        request->end = endAfter > 0 && static_cast<int>(asked.size()) >= endAfter ? 1 : 0;
    }
    struct Ask {
        std::int64_t timestamp;
        int flushed;
        int first;
    };
    // Returns a copy made under the lock, so a test can walk through it while further requests are
    // being recorded.
    std::vector<Ask> seen()
    {
        std::lock_guard lock(mutex);
        return asked;
    }
    std::mutex mutex;
    std::vector<Ask> asked;
    // 128 pixels a row x 50 rows x 4 bytes = 25600 bytes, padding included. The parentheses
    // matter: braces would make a list of two elements instead of a filled buffer.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(128 * 50 * 4, 0x7F);
    int endAfter = 0;
};

TEST(MemoryImageSource, CopiesPaddedRowsAndStopsAskingAtTheEndUntilASeek)
{
    ScriptedHost host;
    host.endAfter = 2;
    auto* source = new CMemoryImage;
    ASSERT_TRUE(source->Init());
    ASSERT_TRUE(source->Open(u"table", 100, 50, 60000, false, false));
    EXPECT_EQ(source->GetSourceType(), kSourceSeekableLocal);
    source->SetCallback(&host);
    source->Play();

    Queue* out = source->GetVideoOutput();
    Sample* first = take(out);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isFrame);
    EXPECT_EQ(first->frame->width, 100);
    EXPECT_EQ(first->frame->height, 50);
    // 128 pixels x 4 bytes: the frame keeps the host's padded stride rather than packing rows to
    // 400 bytes. Byte 25599, checked below, is the last padding byte of the last row.
    EXPECT_EQ(first->frame->linesize[0], 512);
    EXPECT_EQ(first->frame->format, AV_PIX_FMT_BGRA);
    EXPECT_EQ(first->frame->buf[0]->size, 25600u);
    EXPECT_EQ(first->frame->data[0][25599], 0x7F);
    EXPECT_NE(first->frame->data[0], host.pixels.data()) << "the picture is a copy";
    freeSample(first);
    Sample* second = take(out);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pts, 40) << "each request moves on by the last duration";
    freeSample(second);
    // The second request returned a picture and the end flag together; they arrive as two samples,
    // picture first.
    Sample* end = take(out);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->end);
    freeSample(end);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(host.seen().size(), 2u) << "no request after the end";

    // Cleared before the seek, because the third request would otherwise satisfy 3 >= 2 and be
    // flagged as the end again.
    host.endAfter = 0;
    source->Seek(5000);
    // The flush marker comes ahead of the first picture from the new position, so a consumer can
    // tell old pictures from new ones.
    Sample* marker = take(out);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->flush);
    freeSample(marker);
    Sample* after = take(out);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->pts, 5000);
    freeSample(after);
    const std::vector<ScriptedHost::Ask> asked = host.seen();
    // Only a lower bound holds here, since the request thread goes on asking while the queue has
    // room. Index 2 is the first request after the seek.
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0].first, 1);
    EXPECT_EQ(asked[1].first, 0);
    EXPECT_EQ(asked[2].timestamp, 5000);
    EXPECT_EQ(asked[2].flushed, 1);

    // The queue fills (three pictures) and blocks the request thread: Close still returns.
    std::this_thread::sleep_for(100ms);
    source->Close();
    EXPECT_EQ(source->GetStatus(), kStatusClosed);
    source->Release();
}

// A live host that always has a picture (a slide show copied every 30 ms)
// is asked for the next one only once the render took the one queued: the
// queue holds one picture, not three that each wait behind the others, so
// the picture taken is the host's newest.
TEST(MemoryImageSource, ALiveSourceQueuesOnlyItsNewestPicture)
{
    ScriptedHost host;
    auto* source = new CMemoryImage;
    ASSERT_TRUE(source->Init());
    // The fifth argument makes the source live; with false, as in the test above, it reports
    // itself as seekable.
    ASSERT_TRUE(source->Open(u"live show", 100, 50, 60000, true, false));
    source->SetCallback(&host);
    source->Play();
    Queue* out = source->GetVideoOutput();
    for (int i = 0; i < 3; ++i) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (out->Count() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        // Time for a request thread that would fill the queue to do so.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(out->Count(), 1) << "picture " << i;
        // Read before the take below, because taking the picture lets the thread ask again. With i
        // = 0 one request is expected, with i = 2 three.
        const std::size_t askedBefore = host.seen().size();
        EXPECT_EQ(askedBefore, std::size_t(i + 1)) << "asked again before the queued picture was taken";
        Sample* picture = take(out);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isFrame);
        freeSample(picture);
    }
    source->Close();
    source->Release();
}

TEST(MemoryImageSource, LiveSourceReportsLiveAndAsksNothingWithoutAHost)
{
    auto* source = new CMemoryImage;
    source->Init();
    ASSERT_TRUE(source->Open(u"clock", 64, 48, 60000, true, false));
    EXPECT_EQ(source->GetSourceType(), kSourceLiveLocal);
    // No callback was set, so no pictures can come, yet the thread must still run to handle the
    // seek.
    source->Play();
    source->Seek(700);
    Sample* marker = take(source->GetVideoOutput());
    ASSERT_NE(marker, nullptr) << "a seek is applied without a host too";
    EXPECT_TRUE(marker->flush);
    freeSample(marker);
    Sample* none = take(source->GetVideoOutput(), 100ms);
    EXPECT_EQ(none, nullptr);
    freeSample(none);
    source->Close();
    source->Release();
}

TEST(CaptureDevice, TestSourceDeliversFramesAndClosesWhileBlocked)
{
    // The mapping is a global setting, so it has to be in place before Open and is put back at the
    // end for later tests.
    setDeviceInputMapping(DeviceInputMapping::LavfiTestSource);
    auto* source = new CVideoCaptureDecoder;
    ASSERT_TRUE(source->Init());
    ASSERT_TRUE(source->Open(0, u"testsrc=size=96x64:rate=25"));
    int w = 0, h = 0, extra = 5;
    float aspect = 0;
    ASSERT_TRUE(source->GetVideoInfo(&w, &h, &aspect, &extra));
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(source->GetSourceType(), kSourceLiveLocal);
    EXPECT_EQ(source->GetAudioOutput(), nullptr);
    source->Play();
    for (int i = 0; i < 3; ++i) {
        Sample* s = take(source->GetVideoOutput());
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->isFrame);
        EXPECT_EQ(s->frame->width, 96);
        freeSample(s);
    }
    source->Seek(0);
    bool marker = false;
    // Frames queued before the seek may come out ahead of the marker, so up to six samples are
    // looked through.
    for (int i = 0; i < 6 && !marker; ++i) {
        Sample* s = take(source->GetVideoOutput());
        ASSERT_NE(s, nullptr);
        marker = s->flush;
        freeSample(s);
    }
    EXPECT_TRUE(marker) << "a seek leaves one marker in the queue";
    // Nobody takes frames now: the thread blocks on the full queue, and Close still returns.
    std::this_thread::sleep_for(300ms);
    source->Close();
    EXPECT_EQ(source->GetStatus(), kStatusClosed);
    source->Release();
    setDeviceInputMapping(DeviceInputMapping::V4l2);
}

TEST(CaptureDevice, IndexBeyondTheDevicesDoesNotOpen)
{
    auto* source = new CVideoCaptureDecoder;
    source->Init();
    // The count is the first index past the last device, so the check holds on a machine with no
    // devices too, where it tries index 0.
    const int count = static_cast<int>(enumerateCaptureDevices().size());
    EXPECT_FALSE(source->Open(count, u"ignored"));
    EXPECT_FALSE(source->Open(-1, u"ignored"));
    source->Close();
    source->Release();
}

TEST(ScreenCaptureText, RegionBecomesTheGrabberOffset)
{
    // Only the left and top edges go into the text; the 640 x 480 size implied by the other two
    // does not appear in it.
    EXPECT_EQ(screenGrabTarget(":99", RECT{100, 50, 740, 530}), ":99+100,50");
    auto* source = new CScreenCapture;
    source->Init();
    EXPECT_FALSE(source->Open(u"screen", 0, RECT{100, 50, 100, 530}, 25)) << "zero width";
    // The bottom edge lies above the top one: 40 - 50 gives a height of -10.
    EXPECT_FALSE(source->Open(u"screen", 0, RECT{100, 50, 740, 40}, 25)) << "negative height";
    source->Close();
    source->Release();
}

} // namespace
