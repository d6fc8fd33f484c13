// A file player driven frame by frame on the test thread (which stands in for
// the render thread) against a fake frame clock, drawing into a headless target.
#pragma once

#include "engine/base/callback.h"
#include "engine/base/threadname.h"
#include "engine/clock/masterclock.h"
#include "engine/base/notify.h"
#include "engine/player/filerender.h"
#include "engine/render/d3drender.h"
#include "media_env.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pellumar::test {

// Frame clock reading, in milliseconds, that every test starts from; tick() adds to it, and real
// time does not move it.
inline constexpr std::int64_t kStartTime = 1'000'000'000'000;

// The host's callback: records the file notifications and may move items.
class Recorder final : public IVideoPlayerCallback {
public:
    // The call is counted before onEffect runs, so the hook finds its own call already in
    // effectEvents. Without a hook the event is only counted.
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void* block) override
    {
        ++effectEvents;
        if (onEffect)
            onEffect(static_cast<std::uint8_t*>(block));
        return true;
    }
    // Codes are kept in order of arrival, repeats included, in one list per category;
    // notifications of other categories are dropped. The lock is needed because the notification
    // worker delivers here while the test thread reads the lists.
    void OnNotify(EngineNotification* n) override
    {
        std::lock_guard lock(mutex);
        if (n->category == kNotifyFile)
            codes.push_back(static_cast<int>(n->code));
        else if (n->category == kNotifyProgram)
            programCodes.push_back(static_cast<int>(n->code));
    }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}

    // The codes delivered so far, once the notification worker is idle.
    std::vector<int> delivered()
    {
        // Polls for about a second at least (500 waits of 2 ms), then goes on with whatever has
        // arrived, so a worker that stays busy shows up as missing codes and not as a hang.
        for (int i = 0; i < 500 && NotifyQueue::instance().workerRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        return codes;
    }
    std::vector<int> programDelivered()
    {
        // Called for its wait only. It must come before the lock is taken here: it locks the same
        // mutex, which is not recursive.
        delivered();
        std::lock_guard lock(mutex);
        return programCodes;
    }
    void clear()
    {
        // Waits first, so that notifications still on their way do not land in the emptied lists.
        // effectEvents is left as it is.
        delivered();
        std::lock_guard lock(mutex);
        codes.clear();
        programCodes.clear();
    }

    // Guards codes and programCodes only; effectEvents and onEffect are used without it.
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<int> programCodes;
    int effectEvents = 0;
    std::function<void(std::uint8_t*)> onEffect;
};

// A render item as the player sees it.
class TestItem final : public IFileItem {
public:
    IOstrevaneRenderItem* hostItem() override { return nullptr; }
    // Counts calls, whether or not the state passed differs from the last one.
    void setEffectState(const std::uint8_t*) override { ++stateChanges; }
    bool applyPendingChanges() override { return false; }
    void applyEffectChanges() override {}
    bool effectsAnimate(bool) override { return false; }
    int stateChanges = 0;
};

// Corners go row by row, not round the edge: rectOf(0, 0, 320, 240) gives (0,0), (320,0), (0,240),
// (320,240).
inline PointRect rectOf(double x0, double y0, double x1, double y1)
{
    return PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}

// Holds one reference to the player and plays the render thread's part. A test opens something on
// player, moves the fake clock with tick(), and reads the result back from the target or the
// recorder. Everything but the decoding and notification threads runs on the test thread.
class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        now = kStartTime;
        setCurrentFrameTime(now);
        render = std::make_shared<CD3DRenderEx>();
        ASSERT_TRUE(render->Init(0, 0));
        ASSERT_TRUE(render->CreateTargetTexture(320, 240, &target, true));
        NotifyQueue::instance().setCallback(&recorder);
        player = new CFileRender;
        player->setRenderThreadId(currentThreadId());
        player->SetRender(render);
        player->SetCallback(&recorder);
        record.draw.destQuad = rectOf(0, 0, 320, 240);
        // Taken after the player was made, so the count includes it; TearDown() relies on that.
        liveBefore = CBaseObject::liveObjects();
    }

    void TearDown() override
    {
        // TearDown() also runs when an assertion in SetUp() failed, and then there may be no
        // player yet.
        if (player) {
            player->Release();
            // The player may outlive this Release() for a while on other threads. As liveBefore
            // includes it, one less means that it and whatever was created since are gone: with 3
            // counted in SetUp(), the wait is for 2.
            waitForLiveObjects(liveBefore - 1);
        }
        // The queue was given the address of recorder, a member that dies with the fixture, so its
        // worker is stopped before that.
        NotifyQueue::instance().stop();
        render->ReleaseTargetTexture(target, true);
        render->Uninit();
    }

    static void waitForLiveObjects(int count)
    {
        // Gives up after 2000 waits of 2 ms without failing the test.
        for (int i = 0; i < 2000 && CBaseObject::liveObjects() > count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // One frame at now: queued calls, the frame step, drawing, end of frame.
    void frameNow()
    {
        // Set before anything else, so that the queued calls and Render() work with the same time.
        // now itself is not moved here; calling frameNow() twice repeats the instant.
        setCurrentFrameTime(now);
        bool had = false;
        player->RunPendingCalls(&had);
        bool changed = false;
        player->Render(&item, programTime, false, true, &record, &changed, now, 40);
        draw();
        player->EndFrame();
    }

    // The next frame, ms after the last.
    void tick(std::int64_t ms = 40)
    {
        now += ms;
        frameNow();
        // The decoding threads run in real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }

    void draw()
    {
        const ViewSetup view{rectOf(0, 0, 320, 240), rectOf(0, 0, 320, 240)};
        render->SetRenderTarget(2, target.texture, &view);
        // Opaque black wipes the last frame's picture. Where nothing is drawn afterwards counter()
        // reads 0, the same as for frame 0.
        render->Clear(0xFF000000);
        if (drawAlso)
            drawAlso();
        player->Draw(&item, programTime, &record);
    }

    // Ticks until pred holds (at most maxTicks frames); the last answer.
    bool tickUntil(const std::function<bool()>& pred, int maxTicks = 300, std::int64_t ms = 40)
    {
        // The condition is tested before each tick, so one that already holds costs no frame; the
        // check after the loop covers the last tick.
        for (int i = 0; i < maxTicks; ++i) {
            if (pred())
                return true;
            tick(ms);
        }
        return pred();
    }

    // Waits for the worker's open without moving the fake clock much.
    bool openNow()
    {
        // Steps of 1 ms move the clock by 2 seconds at most, while the sleep in tick() gives the
        // worker at least 6 seconds of real time.
        return tickUntil([&] { return player->IsOpened() == S_OK; }, 2000, 1);
    }

    int status()
    {
        // Stays -1 if the player writes no status.
        std::int32_t s = -1;
        player->GetPlayStatus(&s);
        return s;
    }

    // Members stand in the order of the bytes read from the target: blue first.
    struct Px {
        int b, g, r, a;
    };
    Px pixel(int x, int y)
    {
        std::uint8_t p[4] = {};
        EXPECT_TRUE(render->GetDevice()->readTexture(target.texture, gpu::Rect{x, y, x + 1, y + 1}, p));
        return Px{p[0], p[1], p[2], p[3]};
    }

    // The frame number burnt into the drawn picture.
    int counter()
    {
        // Reads the one row at y = 120 and takes the green byte at the middle of each 40 pixel
        // bar. Number 5 has bits 0 and 2 set: x = 20 and x = 100 are white, giving 1 + 4. The
        // picture must fill the 320x240 target, and numbers from 256 on start again at 0.
        std::vector<std::uint8_t> row(320 * 4);
        EXPECT_TRUE(render->GetDevice()->readTexture(target.texture, gpu::Rect{0, 120, 320, 121}, row.data()));
        int n = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (row[(bit * 40 + 20) * 4 + 1] > 128)
                n |= 1 << bit;
        return n;
    }

    std::int64_t now = kStartTime;
    // Handed unchanged to Render() and Draw(); tick() does not advance it.
    std::int64_t programTime = -1;
    std::shared_ptr<CD3DRenderEx> render;
    TargetHandle target;
    Recorder recorder;
    CFileRender* player = nullptr;
    TestItem item;
    FileItemRecord record;
    // Drawn in each frame before the item's own record (when set).
    std::function<void()> drawAlso;
    int liveBefore = 0;
};

// An input source whose frames and answers the test gives.
class FakeSource final : public CBaseInputSource {
public:
    explicit FakeSource(int type, std::int64_t duration = 10000)
        : type_(type), duration_(duration)
    {
        queue.Create("VideoRenderInput", 1000);
    }
    bool Init() override { return true; }
    void Uninit() override {}
    bool IsOpened() override { return true; }
    CBaseInputSource* Clone() override { return nullptr; }
    void Close() override { queue.Close(); }
    void Play() override {}
    void Pause() override {}
    // Each seek is counted, but the marker that answers it is queued only while answerSeeks is
    // set, so a test can leave a seek unanswered.
    void Seek(std::int64_t position) override
    {
        ++seeks;
        if (answerSeeks)
            queue.Put(Sample::seekMarker(position));
    }
    std::int64_t GetDuration() override { return duration_; }
    std::int32_t GetSourceType() override { return type_; }
    Queue* GetVideoOutput() override { return &queue; }
    Queue* GetAudioOutput() override { return nullptr; }
    // w and h must not be null; aspect and extra may be. The size matches the frames made by
    // push().
    bool GetVideoInfo(int* w, int* h, float* aspect, int* extra) override
    {
        *w = 16;
        *h = 16;
        if (aspect)
            *aspect = 1.0f;
        if (extra)
            *extra = 25;
        return true;
    }
    bool GetAudioInfo(int*, int*, int*) override { return false; }
    bool GetFileInfo(FILE_INFO*) override { return false; }
    // Copies the property, so p need not outlive the call, but it must not be null.
    void SetPlayProperty(const PLAY_PROPERTY* p) override { playProperty_ = *p; }
    bool IsStarving() override { return starving.load(); }
    bool HasEnoughData() override { return enough.load(); }

    // Queues a 16x16 picture whose pixels are never written: only its times mean anything.
    void push(std::int64_t pts, std::int64_t duration = 40)
    {
        AVFrame* f = av_frame_alloc();
        f->width = 16;
        f->height = 16;
        f->format = AV_PIX_FMT_BGRA;
        // Allocates from width, height and format, which therefore have to be set first.
        av_frame_get_buffer(f, 0);
        Sample* s = Sample::fromFrame(f, kSampleVideo);
        av_frame_free(&f);
        // The times go in before Put(), as a reader may take the sample from then on.
        s->pts = pts;
        s->duration = duration;
        queue.Put(s);
    }

    Queue queue;
    // Atomic, so a test can change the answers while another thread asks for them.
    std::atomic<bool> starving{false};
    std::atomic<bool> enough{false};
    bool answerSeeks = true;
    int seeks = 0;

private:
    int type_;
    std::int64_t duration_;
};

} // namespace pellumar::test
