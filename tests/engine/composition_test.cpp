// The frame composition of the running engine, driven through the player object
// the way the main program does: files shown by render items outside programs,
// program files placed straight on a window, a jump of the network clock and a
// program's duration. Pictures are read back from off-screen windows.
#include "engine/include/pellumar.h"
#include "tests/engine/enginefixture.h"
#include "engine/clock/masterclock.h"
#include "engine/clock/ptpclock.h"
#include "engine/base/thread.h"
#include "engine/core/programlistrender.h"
#include "ptppeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;
using outputtest::eventually;
using namespace std::chrono_literals;

namespace {

using Picture = mediatest::WindowPicture;

Picture read(HWND window) { return mediatest::readWindow(window); }

// The frame counters a window shows while a counting clip plays, each new one
// once, until five have gone by and the count has reached 12 (or the guard ends).
// Slow machines (and the sanitizers) may show only some of the frames.
std::vector<int> countersShown(HWND window, std::chrono::milliseconds guard)
{
    std::vector<int> seen;
    eventually([&] {
        const int n = mediatest::counterOf(read(window), 320, 240);
        if (n >= 0 && (seen.empty() || n != seen.back()))
            seen.push_back(n);
        return seen.size() >= 5 && seen.back() >= 12;
    }, guard);
    return seen;
}

// Pictures the engine presented over span.
std::uint32_t presentsOver(std::chrono::milliseconds span)
{
    const std::uint32_t before = renderStatistics().presentedFrames.load();
    std::this_thread::sleep_for(span);
    return renderStatistics().presentedFrames.load() - before;
}

// Idle: over two seconds the engine presents nothing (at 25 ticks a second it
// would present 50); a straggling window notice may bring one picture.
bool engineSettles()
{
    return eventually([] { return presentsOver(2000ms) <= 1; });
}

// Voluntary context switches of the engine's render thread (the first thread
// named MainLoopRender: the threads it starts take its name) over span: it
// waits once between ticks, 25 times a second, and once for a rest; -1 when
// it cannot be read.
long renderWaitsOver(std::chrono::milliseconds span)
{
    auto waits = [] {
        std::vector<long> tids;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "MainLoopRender")
                tids.push_back(std::atol(task.path().filename().c_str()));
        }
        if (tids.empty())
            return -1L;
        std::ifstream status("/proc/self/task/" + std::to_string(*std::min_element(tids.begin(), tids.end()))
                             + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::atol(line.c_str() + 24);
        return -1L;
    };
    const long before = waits();
    std::this_thread::sleep_for(span);
    const long after = waits();
    return before < 0 || after < 0 ? -1 : after - before;
}

// Voluntary context switches over span of every thread of this process
// named name (each time one waited and was woken); -1 when none runs.
long waitsOfThreadsOver(const std::string& name, std::chrono::milliseconds span)
{
    auto count = [&name] {
        long total = -1;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string seen;
            if (!std::getline(comm, seen) || seen != name)
                continue;
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    total = std::max(total, 0L) + std::atol(line.c_str() + 24);
        }
        return total;
    };
    const long before = count();
    std::this_thread::sleep_for(span);
    const long after = count();
    return before < 0 || after < 0 ? -1 : after - before;
}

// Resting: over two seconds the render thread waits a few times (a rest that a
// window notice or a straggling change ends) instead of at 50 ticks.
bool engineRests()
{
    return eventually([] {
        const long waits = renderWaitsOver(2000ms);
        return waits >= 0 && waits <= 12;
    });
}

// The engine scene of the output tests, and every file's worker thread ended
// with the case that made it.
class EngineComposition : public outputtest::EngineScene {
protected:
    void TearDown() override
    {
        EngineScene::TearDown();
        // A released file is destroyed by its own worker thread, which then ends: the case
        // ends with them, so that no worker outlives the process.
        EXPECT_TRUE(eventually([] { return threadsNamed("FileRender") == 0; }));
    }

    static int threadsNamed(const std::string& name)
    {
        int n = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (std::getline(comm, line) && line == name)
                ++n;
        }
        return n;
    }
};

TEST_F(EngineComposition, FileOnAnItemOutsideProgramsPlaysAndDraws)
{
    // The video through a canvas shown in the window; the picture straight on a second window.
    IOstrevaneRenderTarget* screen = window(320, 240);
    IOstrevaneRenderTarget* wall = canvas(320, 240);
    item(wall, rect(0, 0, 320, 240), screen, rect(0, 0, 320, 240));
    IOstrevaneFile* video = file("counter.mp4");
    item(video, rect(0, 0, 320, 240), wall, rect(0, 0, 320, 240));
    IOstrevaneRenderTarget* side = window(160, 120);
    IOstrevaneFile* picture = file("red.png");
    item(picture, rect(0, 0, 64, 48), side, rect(0, 0, 160, 120));

    // The files open once the items show them, and play on their own clocks.
    ASSERT_TRUE(eventually([&] { return status(video) >= kStatusOpened && status(picture) >= kStatusOpened; }));
    ASSERT_EQ(video->Play(0), S_OK);
    ASSERT_EQ(picture->Play(0), S_OK);

    // The counter must move forward through several frames.
    const std::vector<int> seen = countersShown(windows[0], 90s);
    ASSERT_FALSE(seen.empty()) << "the video is drawn";
    EXPECT_GE(seen.back(), 12) << "the video plays on";
    EXPECT_GE(seen.size(), 5u) << "the picture changes with the video";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(status(video), kStatusPlaying);
    EXPECT_GT(position(video), 0);

    ASSERT_TRUE(eventually([&] { return read(windows[1]).red(80, 60); })) << "the picture is drawn on its window";
    const Picture pic = read(windows[1]);
    EXPECT_TRUE(pic.red(2, 2) && pic.red(157, 117)) << "over the whole destination";
}

TEST_F(EngineComposition, ProgramFileStraightOnAWindowShows)
{
    // No canvas at all: the program's item places the picture on the window target itself.
    IOstrevaneRenderTarget* screen = window(160, 120);
    IOstrevaneFile* picture = file("red.png");
    IOstrevaneRenderItem* onWindow = item(picture, rect(0, 0, 64, 48), screen, rect(40, 30, 120, 90));
    IOstrevaneProgram* show = program();
    ASSERT_EQ(show->AddRenderItem(onWindow), S_OK);
    std::int32_t loaded = 0;
    ASSERT_TRUE(eventually([&] { return show->IsLoaded(&loaded) == S_OK && loaded == 1; }));
    ASSERT_EQ(show->Play(0), S_OK);

    ASSERT_TRUE(eventually([&] { return read(windows[0]).red(80, 60); })) << "the picture is not black";
    const Picture pic = read(windows[0]);
    EXPECT_TRUE(pic.red(42, 32) && pic.red(117, 87));
    const std::uint8_t* outside = pic.at(20, 20);
    EXPECT_LT(outside[2], 40) << "outside its destination the window keeps its back colour";

    // Settings for existing players and the encode stop answer at once while playing.
    EXPECT_EQ(p->SetDropFrame(1), S_OK);
    EXPECT_EQ(p->CancelEncode(), S_OK);
    EXPECT_TRUE(read(windows[0]).red(80, 60));

    // A disabled item is not drawn.
    onWindow->SetEnable(0);
    EXPECT_TRUE(eventually([&] { return !read(windows[0]).red(80, 60); }));
}

TEST_F(EngineComposition, ProgramInPlayModeTwoLastsTheItemsPlayTime)
{
    IOstrevaneRenderTarget* screen = window(160, 120);
    IOstrevaneFile* picture = file("red.png");
    IOstrevaneRenderItem* looped = item(picture, rect(0, 0, 64, 48), screen, rect(0, 0, 160, 120));
    PLAY_PROPERTY pp;
    pp.iPlayMode = 2;
    pp.llLoopCount = 3;
    pp.llPlayTime = 3000;
    looped->SetPlayProperty(&pp);
    IOstrevaneRenderItem* other = item(file("counter.mp4"), rect(0, 0, 320, 240), screen, rect(0, 0, 80, 60));
    PLAY_PROPERTY once;
    once.iPlayMode = 1;
    once.llPlayTime = 1200;
    other->SetPlayProperty(&once);
    IOstrevaneProgram* show = program();
    ASSERT_EQ(show->AddRenderItem(looped), S_OK);
    ASSERT_EQ(show->AddRenderItem(other), S_OK);
    std::int32_t loaded = 0;
    ASSERT_TRUE(eventually([&] { return show->IsLoaded(&loaded) == S_OK && loaded == 1; }));
    ASSERT_EQ(show->Play(0), S_OK);

    std::int64_t duration = 0;
    ASSERT_TRUE(eventually([&] { return show->GetDuration(&duration) == S_OK && duration != 0; }));
    // A few more ticks: the duration only grows, so any later reading above 3000 would stick.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(show->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 3000) << "the longest item's play time";
}

// The process's network clock as the master clock reads it, slaved to two masters in turn
// on loopback: the second lies 5 s ahead, so the master time jumps 5 s forward once.
class TwoMasters {
public:
    void followFirst()
    {
        ASSERT_TRUE(networkClock().Configure(1, "127.0.0.1", first_.port));
        answer(first_, 0);
    }
    void followSecond(std::int64_t aheadMs)
    {
        ASSERT_TRUE(networkClock().Configure(1, "127.0.0.1", second_.port));
        answer(second_, aheadMs);
    }

private:
    void answer(ptptest::Peer& peer, std::int64_t aheadMs)
    {
        const std::uint8_t id[8] = {7};
        const std::int64_t master = networkClock().ptpNow(0) + aheadMs * 1000000;
        ptptest::answerOneExchange(peer, master, master, id);
        ASSERT_TRUE(eventually([] { return networkClock().GetState() == 1; }));
    }
    ptptest::Peer first_, second_;
};

TEST_F(EngineComposition, ClockJumpShiftsProgramsAndPlayers)
{
    TwoMasters masters;
    masters.followFirst();

    // A program of an endless picture item, and a picture played by an item outside programs.
    IOstrevaneRenderTarget* screen = window(160, 120);
    IOstrevaneRenderItem* still = item(file("red.png"), rect(0, 0, 64, 48), screen, rect(0, 0, 80, 60));
    IOstrevaneProgram* show = program();
    ASSERT_EQ(show->AddRenderItem(still), S_OK);
    IOstrevaneFile* loose = file("red.png");
    item(loose, rect(0, 0, 64, 48), screen, rect(80, 60, 160, 120));
    std::int32_t loaded = 0;
    ASSERT_TRUE(eventually([&] { return show->IsLoaded(&loaded) == S_OK && loaded == 1; }));
    ASSERT_TRUE(eventually([&] { return status(loose) >= kStatusOpened; }));
    ASSERT_EQ(show->Play(0), S_OK);
    ASSERT_EQ(loose->Play(0), S_OK);
    ASSERT_TRUE(eventually([&] { return position(show) > 200 && position(loose) > 200; }));

    std::int64_t before = 0;
    ASSERT_EQ(p->GetMasterTime(&before), S_OK);
    const std::int64_t programBefore = position(show), looseBefore = position(loose);
    const auto wall = std::chrono::steady_clock::now();
    masters.followSecond(5000);
    std::int64_t after = 0;
    ASSERT_TRUE(eventually([&] { return p->GetMasterTime(&after) == S_OK && after - before > 4500; }))
        << "the master time jumps ahead";
    // A tick on the new time has ended once a later one has begun: the positions are its own.
    std::int64_t firstNewTick = 0;
    ASSERT_TRUE(eventually([&] { return (firstNewTick = renderStatistics().renderClock.load()) >= after; }));
    ASSERT_TRUE(eventually([&] { return renderStatistics().renderClock.load() > firstNewTick; }));
    const std::int64_t programAfter = position(show), looseAfter = position(loose);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall).count();

    // The media times ran on with the wall clock instead of jumping with the master time.
    EXPECT_GE(programAfter, programBefore);
    EXPECT_LT(programAfter - programBefore, elapsed + 500);
    EXPECT_GE(looseAfter, looseBefore);
    EXPECT_LT(looseAfter - looseBefore, elapsed + 500);
    EXPECT_EQ(status(loose), kStatusPlaying);
}

// With nothing moving the engine rests between changes: a change made then is
// in the next picture read back, and the aligned time it gives follows the
// master clock, not the tick before the rest.
TEST_F(EngineComposition, AnIdleEngineShowsChangesAndGivesTheAlignedTimeOfNow)
{
    auto colourIs = [](const Picture& pic, int r, int g, int b) {
        if (pic.width < 64 || pic.height < 48)
            return false;
        for (auto [x, y] : {std::pair{1, 1}, std::pair{62, 46}}) {
            const std::uint8_t* px = pic.at(x, y);
            if (std::abs(px[2] - r) > 8 || std::abs(px[1] - g) > 8 || std::abs(px[0] - b) > 8)
                return false;
        }
        return true;
    };
    auto settle = [] { return engineSettles(); };
    IOstrevaneRenderTarget* screen = window(64, 48);
    ASSERT_EQ(screen->SetBackColor(0xFFFF0000), S_OK);
    ASSERT_TRUE(eventually([&] { return colourIs(read(windows.back()), 255, 0, 0); }));
    ASSERT_TRUE(settle()) << "the engine goes on drawing with nothing changing";

    ASSERT_EQ(screen->SetBackColor(0xFF0000FF), S_OK);
    EXPECT_TRUE(eventually([&] { return colourIs(read(windows.back()), 0, 0, 255); }))
        << "a change made while idle shows in the next picture read";
    ASSERT_TRUE(settle());

    // A canvas shown in the window, with a filled frame on it: the frame's colour
    // changed while idle shows too.
    IOstrevaneRenderTarget* wall = canvas(64, 48);
    item(wall, rect(0, 0, 64, 48), screen, rect(0, 0, 64, 48));
    IOstrevaneFrame* frame = nullptr;
    ASSERT_EQ(p->CreateFrame(&frame), S_OK);
    frames.push_back(frame);
    FrameStyle filled;
    filled.kind = 3;
    filled.color = 0xFFFFFF00;
    ASSERT_EQ(frame->SetStyle(&filled), S_OK);
    item(frame, rect(0, 0, 64, 48), wall, rect(0, 0, 64, 48));
    ASSERT_TRUE(eventually([&] { return colourIs(read(windows.back()), 255, 255, 0); }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(frame->SetColor(0xFF00FFFF), S_OK);
    EXPECT_TRUE(eventually([&] { return colourIs(read(windows.back()), 0, 255, 255); }))
        << "a frame changed while idle shows in the next picture read";
    ASSERT_TRUE(settle());

    // A frame at 25 per second lasts 40 ms; the aligned time of 0 frames ahead is the middle
    // of the frame that begins now.
    for (int i = 0; i < 5; ++i) {
        std::int64_t before = 0, aligned = 0, after = 0;
        ASSERT_EQ(p->GetMasterTime(&before), S_OK);
        ASSERT_EQ(p->GetAlignedTime(0, &aligned), S_OK);
        ASSERT_EQ(p->GetMasterTime(&after), S_OK);
        EXPECT_GE(aligned - 20, before - 40) << "the aligned time lies back at an earlier tick";
        EXPECT_LE(aligned - 20, after + 40);
        std::this_thread::sleep_for(170ms); // sampled at spread points between the rest's ticks
    }
}

// A resting engine draws nothing while nothing changes: a picture that stands
// is not drawn again. A change then is drawn at once, once.
TEST_F(EngineComposition, ARestingEngineDrawsOnlyWhatChanged)
{
    IOstrevaneRenderTarget* screen = window(64, 48);
    screen->SetBackColor(0xFF00FF00);
    ASSERT_TRUE(eventually([&] { return read(windows.back()).width == 64; }));
    ASSERT_TRUE(engineSettles()) << "the engine goes on drawing with nothing changing";
    EXPECT_LE(presentsOver(3500ms), 1u) << "a resting engine draws a picture that stands";

    screen->SetBackColor(0xFF0000FF);
    EXPECT_TRUE(eventually([&] {
        const Picture pic = read(windows.back());
        return pic.width == 64 && pic.at(32, 24)[0] > 200 && pic.at(32, 24)[1] < 60;
    })) << "a change made while the engine rests is not drawn";
    EXPECT_LE(presentsOver(2000ms), 1u) << "one change keeps the engine drawing";
}

// A paused clip moves nothing: the engine rests as with nothing on show, and
// what changes then reaches the window without a redraw of its own coming by:
// the picture a seek decodes, the clip's layer moved, the clip played on.
TEST_F(EngineComposition, APausedClipLetsTheEngineRestAndShowsWhatChanges)
{
    IOstrevaneRenderTarget* screen = window(320, 240);
    IOstrevaneRenderTarget* wall = canvas(320, 240);
    item(wall, rect(0, 0, 320, 240), screen, rect(0, 0, 320, 240));
    IOstrevaneFile* video = file("counter.mp4");
    IOstrevaneRenderItem* layer = item(video, rect(0, 0, 320, 240), wall, rect(0, 0, 320, 240));
    ASSERT_TRUE(eventually([&] { return status(video) >= kStatusOpened; }));
    ASSERT_EQ(video->Play(0), S_OK);
    ASSERT_FALSE(countersShown(windows[0], 60s).empty()) << "the clip is drawn";

    ASSERT_EQ(video->Pause(0), S_OK);
    ASSERT_TRUE(eventually([&] { return status(video) == kStatusPaused; }));
    EXPECT_TRUE(engineRests()) << "a paused clip keeps the engine ticking";
    const int paused = mediatest::counterOf(read(windows[0]), 320, 240);
    // Paused, the player's worker and its reader have no work: they sleep
    // until a call or a change comes, instead of looking again every second
    // (a window of 1.5 s: a straggler that finishes what it was at may wait once).
    EXPECT_LE(waitsOfThreadsOver("FileRender", 1500ms), 1) << "the paused player's worker wakes without work";
    EXPECT_LE(waitsOfThreadsOver("Reader", 1500ms), 1) << "the paused player's reader wakes without work";

    // Counter pictures are 40 ms each: 2 s on is the 50th picture, counted from 0 (a picture
    // either side of the seek's point passes).
    ASSERT_EQ(video->Seek(2000, 0), S_OK);
    auto seekShown = [&] {
        const int n = mediatest::counterOf(read(windows[0]), 320, 240);
        return n >= 48 && n <= 51;
    };
    EXPECT_TRUE(eventually(seekShown))
        << "the picture after the seek (paused on " << paused << ", shows "
        << mediatest::counterOf(read(windows[0]), 320, 240) << ")";
    EXPECT_EQ(status(video), kStatusPaused);
    EXPECT_TRUE(engineRests()) << "the paused clip keeps the engine ticking after its seek";

    // The layer moved 40 pixels to the right: each bar of the counter stands where the
    // next bit is read, the canvas's black where the lowest is.
    const int sought = mediatest::counterOf(read(windows[0]), 320, 240);
    ASSERT_EQ(layer->SetPlacement(video, rect(0, 0, 320, 240), wall, rect(40, 0, 360, 240)), S_OK);
    EXPECT_TRUE(eventually([&] { return mediatest::counterOf(read(windows[0]), 320, 240) == ((sought << 1) & 0xFF); }))
        << "the paused clip's layer moved while the engine rests (picture " << sought << ", shows "
        << mediatest::counterOf(read(windows[0]), 320, 240) << ")";
    EXPECT_TRUE(engineRests()) << "the moved paused clip keeps the engine ticking";

    // Back in place and played on while the engine rests: it plays from where it stood.
    ASSERT_EQ(layer->SetPlacement(video, rect(0, 0, 320, 240), wall, rect(0, 0, 320, 240)), S_OK);
    ASSERT_EQ(video->Play(0), S_OK);
    const std::vector<int> seen = countersShown(windows[0], 60s);
    ASSERT_FALSE(seen.empty()) << "the clip played on is drawn";
    EXPECT_GE(seen.size(), 5u) << "the clip played on stands on its picture " << seen.front();
    EXPECT_GT(seen.back(), sought) << "the clip played on from " << sought;
}

// A clip dropped on a playing program while the engine rests: the player is
// created, told to play and placed in one go, so it takes the call to play
// before it began to open. Once open it plays: its pictures move on in the
// window.
TEST_F(EngineComposition, AClipToldToPlayBeforeItOpensPlaysOnceOpen)
{
    IOstrevaneRenderTarget* screen = window(320, 240);
    IOstrevaneRenderTarget* wall = canvas(320, 240);
    item(wall, rect(0, 0, 320, 240), screen, rect(0, 0, 320, 240));
    IOstrevaneProgram* show = program();
    ASSERT_EQ(show->Play(0), S_OK);
    ASSERT_TRUE(engineSettles()) << "a playing program without media keeps the engine busy";

    IOstrevaneFile* video = file("counter.mp4");
    ASSERT_EQ(video->Play(0), S_OK);
    // A waiting call on the player's queue: the call to play ran before it.
    std::int32_t loaded = -1;
    ASSERT_EQ(video->IsLoaded(&loaded), S_OK);
    ASSERT_EQ(status(video), kStatusReady) << "the player opened before it was placed";
    IOstrevaneRenderItem* clip = item(video, rect(0, 0, 320, 240), wall, rect(0, 0, 320, 240));
    ASSERT_EQ(show->AddRenderItem(clip), S_OK);

    const std::vector<int> seen = countersShown(windows[0], 60s);
    ASSERT_FALSE(seen.empty()) << "the clip is drawn";
    EXPECT_GE(seen.size(), 5u) << "the clip stands on its picture " << seen.front() << " (status "
                               << status(video) << ")";
    EXPECT_GE(seen.back(), 12) << "the clip plays on";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(status(video), kStatusPlaying);
}

// A host effect that runs on its own clock keeps the engine asking every tick;
// once the host says none runs, the engine rests, and a redraw request (what a
// host starts an effect with) has it ask again.
TEST_F(EngineComposition, AHostEffectKeepsTheEngineAskingUntilItEnds)
{
    struct EffectHost final : IVideoPlayerCallback {
        std::atomic<bool> running{true};
        std::atomic<int> asked{0};
        bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override
        {
            ++asked;
            return running.load();
        }
        void OnNotify(EngineNotification*) override {}
        void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
        void OnMessage(int, const char16_t*) override {}
    } host;
    IVideoPlayerEx* ex = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
    ex->SetCallback(&host);
    auto askedOver = [&](std::chrono::milliseconds span) {
        const int before = host.asked.load();
        std::this_thread::sleep_for(span);
        return host.asked.load() - before;
    };

    IOstrevaneRenderTarget* screen = window(64, 48);
    IOstrevaneRenderTarget* wall = canvas(64, 48);
    item(wall, rect(0, 0, 64, 48), screen, rect(0, 0, 64, 48));
    ASSERT_TRUE(eventually([&] { return host.asked.load() > 0; }));
    // 25 ticks a second: asked about 37 times in a second and a half.
    EXPECT_GT(askedOver(1500ms), 15) << "a running effect is asked about every tick";

    host.running = false;
    std::this_thread::sleep_for(500ms); // the ticks in progress end
    EXPECT_LT(askedOver(1500ms), 8) << "with no effect running the engine goes on asking every tick";

    const int before = host.asked.load();
    host.running = true;
    ASSERT_EQ(p->RequestRedraw(), S_OK);
    EXPECT_TRUE(eventually([&] { return host.asked.load() > before; }));
    EXPECT_GT(askedOver(1500ms), 15) << "a redraw request starts the asking again";

    // The host goes once a tick has drawn without it (no call into it is left under way).
    ex->SetCallback(nullptr);
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t drawn = renderStatistics().presentedFrames.load();
        ASSERT_EQ(p->RequestRedraw(), S_OK);
        EXPECT_TRUE(eventually([&] { return renderStatistics().presentedFrames.load() > drawn; }));
    }
    ex->Release();
}

} // namespace

namespace {
const bool g_setUp = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string counter = "-f lavfi -i color=c=black:size=320x240:rate=25:duration=8"
                                " -vf 'geq=lum=if(bitand(N\\,pow(2\\,floor(X/40)))\\,235\\,16):cb=128:cr=128'"
                                " -c:v libx264 -g 25 -pix_fmt yuv420p";
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment({
        {"counter.mp4", counter},
        {"red.png", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"},
    }));
    ::testing::AddGlobalTestEnvironment(new outputtest::ReleaseEngine);
    return true;
}();
} // namespace
