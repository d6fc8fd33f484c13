/*
 * Drives CProgramPlay through simulated frame times and checks when it holds calls, which statuses
 * it reports and how long the program lasts. In a full tick the queued player calls run first,
 * then program.render steps the program, and EndFrame closes the frame for each player. Four tests
 * share a fixture with a video and a picture; the last one uses a single player on a fake network
 * source. A test asks for play, seek or stop, then ticks until the program reports the state it
 * waits for, and compares the recorder's whole list of delivered codes.
 */
#include "playback_fixture.h"

#include "engine/player/programplay.h"

#include <chrono>
#include <limits>
#include <thread>

namespace pellumar::test {
namespace {

using mediatest::mediaPath;

// A program of two items: the counter video on the left half, a picture on the right.
class ProgramTest : public PlaybackTest {
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        second = new CFileRender;
        second->setRenderThreadId(currentThreadId());
        second->SetRender(render);
        second->SetCallback(&recorder);
        record.draw.destQuad = rectOf(0, 0, 160, 240);
        secondRecord.draw.destQuad = rectOf(160, 0, 320, 240);
        for (FileItemRecord* r : {&record, &secondRecord}) {
            r->playProperty.iPlayMode = 1;
            r->playProperty.llPlayTime = 1000;
        }
        // The entries point at the records, so a test can change a play mode or play time after
        // SetUp without building items again.
        items = {{player, &item, &record}, {second, &secondItem, &secondRecord}};
        player->OpenFile(toUtf16(mediaPath("counter.mp4")).c_str());
        second->OpenFile(toUtf16(mediaPath("red.png")).c_str());
    }
    void TearDown() override
    {
        second->Release();
        PlaybackTest::TearDown();
        waitForLiveObjects(liveBefore - 1);
    }

    // One tick of the program: queued calls, the step, drawing, end of frame.
    void programTick(std::int64_t ms = 40)
    {
        // With ms at 0 the frame time stays put and the same moment is stepped and drawn again.
        now += ms;
        setCurrentFrameTime(now);
        bool had = false;
        player->RunPendingCalls(&had);
        second->RunPendingCalls(&had);
        program.render(items, now, 40, true);
        const ViewSetup view{rectOf(0, 0, 320, 240), rectOf(0, 0, 320, 240)};
        render->SetRenderTarget(2, target.texture, &view);
        render->Clear(0xFF000000);
        program.draw(items);
        player->EndFrame();
        second->EndFrame();
        // Frame time is simulated, so this gives the players a little real time per tick, however
        // far now has jumped.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // The condition is tested before each tick and once more after the last. The defaults allow
    // 300 ticks of 40 ms, which is 12 s of frame time.
    bool programUntil(const std::function<bool()>& pred, int maxTicks = 300, std::int64_t ms = 40)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (pred())
                return true;
            programTick(ms);
        }
        return pred();
    }
    bool loaded()
    {
        // Ticks of 1 ms keep frame time nearly still while files load: 2000 ticks move it by 2 s
        // but sleep for at least 6 s of real time.
        return programUntil([&] { return program.isLoaded(items) && player->loadState() == 1; }, 2000, 1);
    }
    int counterLeft()
    {
        // The counter's bars are drawn at half width.
        std::vector<std::uint8_t> row(320 * 4);
        EXPECT_TRUE(render->GetDevice()->readTexture(target.texture, gpu::Rect{0, 120, 320, 121}, row.data()));
        int n = 0;
        // Each bar is 20 pixels wide and is sampled at its middle, x = 10, 30, 50 and 70, with the
        // leftmost as bit 0. If only the first and last are bright, the result is 1 + 8 = 9.
        for (int bit = 0; bit < 4; ++bit)
            if (row[(bit * 20 + 10) * 4 + 1] > 128)
                n |= 1 << bit;
        return n;
    }

    // Declared before program, which takes its address, so it is also destroyed after it.
    int programToken = 0;
    CProgramPlay program{&programToken};
    CFileRender* second = nullptr;
    TestItem secondItem;
    FileItemRecord secondRecord;
    std::vector<ProgramItem> items;
};

TEST_F(ProgramTest, PlayIsHeldUntilLoadedAndBothItemsAreDrawn)
{
    EXPECT_TRUE(program.shouldHold(items, "CProgramRender::Play")) << "nothing is open yet";
    EXPECT_FALSE(program.shouldHold(items, "CProgramRender::SetAudioVolume"));
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(program.shouldHold(items, "cprogramrender::PLAY"));
    program.play(items, 0);
    for (int i = 0; i < 12; ++i)
        programTick();
    // A loaded machine's decoder may still be behind the frame time: the same
    // time is drawn again until its picture is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counterLeft() < 8 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        programTick(0);
    }
    // A result of 8 or more means that the fourth bar, sampled at x = 70, is lit.
    EXPECT_GE(counterLeft(), 8);
    EXPECT_GT(pixel(240, 120).r, 200) << "the picture on the right";
    EXPECT_EQ(program.status(), kStatusPlaying);
}

TEST_F(ProgramTest, CompletesOnceWhenEveryFileCompletesAndAgainAfterASeek)
{
    ASSERT_TRUE(loaded());
    program.play(items, 0);
    ASSERT_TRUE(programUntil([&] { return program.status() == kStatusPlayComplete; }));
    // Another 200 ms of frame time after completion: a second report would lengthen the list
    // compared below.
    for (int i = 0; i < 5; ++i)
        programTick();
    EXPECT_EQ(program.duration(), 1000);
    EXPECT_EQ(recorder.programDelivered(), (std::vector<int>{9, 11}));
    // Two seeks queued: only the newest runs.
    const int first = program.nextSeekNumber();
    // Both numbers are drawn before either seek is queued, so the first is already outdated when
    // its turn comes, and only one 5, 6 pair is added. The local name hides the fixture's second
    // player here.
    const int second = program.nextSeekNumber();
    program.seek(items, 0, first, 0);
    program.seek(items, 0, second, 0);
    ASSERT_TRUE(programUntil([&] { return program.status() == kStatusSeekComplete; }));
    EXPECT_EQ(recorder.programDelivered(), (std::vector<int>{9, 11, 5, 6}));
    program.play(items, 0);
    ASSERT_TRUE(programUntil([&] { return program.status() == kStatusPlayComplete; }));
    EXPECT_EQ(recorder.programDelivered(), (std::vector<int>{9, 11, 5, 6, 9, 11}));
}

TEST_F(ProgramTest, DurationIsTheLongestItemsPlayTime)
{
    ASSERT_TRUE(loaded());
    constexpr std::int64_t kEndless = std::numeric_limits<std::int64_t>::max();
    // The video item's play range; the picture item plays 1200 ms once.
    const struct {
        std::int32_t mode;
        std::int64_t playTime;
        std::int64_t expected;
    } cases[] = {
        {2, 3000, 3000}, // three passes: the item's play time, not the file's own play length
        {2, -1, 4000},   // no play time: the video's duration
        {1, 800, 1200},  // the longer item wins
        {0, 1000, kEndless},
    };
    // Each case gets a new CProgramPlay, so no duration carries over from the one before. The
    // picture's 1200 ms loses to 3000 but beats 800.
    for (const auto& c : cases) {
        record.playProperty.iPlayMode = c.mode;
        record.playProperty.llPlayTime = c.playTime;
        record.playProperty.llLoopCount = 3;
        secondRecord.playProperty.llPlayTime = 1200;
        int token = 0;
        CProgramPlay fresh(&token);
        for (int i = 0; i < 3; ++i) {
            now += 40;
            setCurrentFrameTime(now);
            fresh.render(items, now, 40, true);
            player->EndFrame();
            second->EndFrame();
        }
        // The tolerance is two 40 ms ticks. Near the int64 maximum doubles lie 1024 apart, so
        // there it accepts only values that round to the same double as kEndless.
        EXPECT_NEAR(static_cast<double>(fresh.duration()), static_cast<double>(c.expected), 80.0)
            << "mode " << c.mode << ", play time " << c.playTime;
    }
}

TEST_F(ProgramTest, StopInSyncModePausesSeeksAndReportsStopped)
{
    program.setSyncMode(true);
    // Ten ticks use up 400 ms, so with 5000 ms to play the program is still running when stop is
    // called.
    for (FileItemRecord* r : {&record, &secondRecord})
        r->playProperty.llPlayTime = 5000;
    ASSERT_TRUE(loaded());
    program.play(items, 0);
    for (int i = 0; i < 10; ++i)
        programTick();
    EXPECT_TRUE(program.isActive(items, player));
    program.stop(items, 0);
    EXPECT_EQ(program.status(), kStatusStopping);
    // stop only starts the work: the ticks carry it through a pause and a seek to the start, which
    // is why 8, 5 and 6 come before 13 and the clock ends at 0.
    ASSERT_TRUE(programUntil([&] { return program.status() == kStatusStopped; }));
    EXPECT_EQ(program.expectedStatus(), kStatusPaused);
    EXPECT_EQ(recorder.programDelivered(), (std::vector<int>{9, 8, 5, 6, 13}));
    EXPECT_EQ(program.clock().GetTime(false), 0);
}

} // namespace
} // namespace pellumar::test

namespace pellumar::test {
namespace {

// A program seeking a network file whose seek never completes: its queue is
// held only until the file gives the seek up.
TEST_F(PlaybackTest, ProgramSeekOnAStuckNetworkFileEndsAfterTheTimeOut)
{
    // Filled in when the player calls the factory, so it may be used only after the file has
    // opened. The test never deletes it.
    FakeSource* fake = nullptr;
    player->setSourceFactory([&](int) {
        fake = new FakeSource(kSourceSeekableNetwork);
        fake->answerSeeks = false;
        return fake;
    });
    ASSERT_EQ(player->OpenFile(u"http://127.0.0.1/clip.mp4"), S_OK);
    int token = 0;
    CProgramPlay program(&token);
    std::vector<ProgramItem> items{{player, &item, &record}};
    auto programTick = [&](std::int64_t ms) {
        now += ms;
        setCurrentFrameTime(now);
        bool had = false;
        player->RunPendingCalls(&had);
        program.render(items, now, 40, true);
        player->EndFrame();
    };
    for (int i = 0; i < 2000 && player->IsOpened() != S_OK; ++i) {
        programTick(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(player->IsOpened(), S_OK);
    // Pushes times from 0 to 360 ms, so the seek to 200 below lies within them.
    for (int i = 0; i < 10; ++i)
        fake->push(i * 40);
    for (int i = 0; i < 100 && !program.isLoaded(items); ++i)
        programTick(1);
    program.seek(items, 200, program.nextSeekNumber(), 0);
    ASSERT_TRUE(program.seeking());
    // The advances add up to 40, 4040 and 5140 ms after the seek, so the file must give up between
    // the last two.
    const struct {
        std::int64_t advance;
        bool seeking;
    } steps[] = {{40, true}, {4000, true}, {1100, false}};
    for (const auto& s : steps) {
        programTick(s.advance);
        // A second tick at the same time lets the program take up what the first one set off
        // before the check.
        programTick(0);
        EXPECT_EQ(program.seeking(), s.seeking) << "after " << s.advance;
        // During a seek even the volume call is held, whereas in the loading test above only Play
        // was.
        EXPECT_EQ(program.shouldHold(items, "CProgramRender::SetAudioVolume"), s.seeking);
    }
    EXPECT_EQ(recorder.programDelivered(), (std::vector<int>{5, 6}));
}

} // namespace
} // namespace pellumar::test
