// Picture pacing on the real clock: at 25 frames per second each tick shows
// the next frame, across loops, range loops and seeks.
#include "playback_fixture.h"

namespace pellumar::test {
namespace {

using namespace std::chrono;

struct Step {
    std::int64_t pts;  // of the picture shown after the tick
    std::int64_t late; // ms the tick came after its scheduled instant
    int status;
};

// Steps between the pictures of consecutive ticks.
struct Pacing {
    int measured = 0; // pairs of ticks that both came on time
    int next = 0;     // one frame on
    int held = 0;     // the same frame again
    int wraps = 0;    // back to the start of the pass
    int caughtUp = 0; // two frames on after a held picture: the tick's own picture again
    int skips = 0;    // any other step: frames skipped or gone back
};

class PacingTest : public PlaybackTest {
protected:
    static constexpr std::int64_t kFrame = 40;
    // A tick this late may show the frame after the expected one: not measured.
    static constexpr std::int64_t kLateTolerance = 10;

    void play(const char* file)
    {
        ASSERT_EQ(player->OpenFile(toUtf16(mediatest::mediaPath(file)).c_str()), S_OK);
        ASSERT_TRUE(openNow());
        ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1 && status() != kStatusSeeking; }, 3000, 1));
        start = steady_clock::now();
        last = start;
        scheduled = 0;
        ASSERT_EQ(player->Play(0), S_OK);
        // The first pictures of the play are not judged: decoding starts with them.
        run(5);
    }

    // One tick at its instant on a 40 ms schedule of the real clock.
    Step realTick()
    {
        ++scheduled;
        const auto due = start + milliseconds(kFrame * scheduled);
        std::this_thread::sleep_until(due);
        const auto at = steady_clock::now();
        now += duration_cast<milliseconds>(at - last).count();
        last = at;
        setCurrentFrameTime(now);
        bool had = false;
        player->RunPendingCalls(&had);
        bool changed = false;
        player->Render(&item, programTime, false, true, &record, &changed, now, kFrame);
        draw();
        player->EndFrame();
        return Step{player->videoRender().currentPts(), duration_cast<milliseconds>(at - due).count(), status()};
    }

    std::vector<Step> run(int ticks)
    {
        std::vector<Step> steps;
        for (int i = 0; i < ticks; ++i)
            steps.push_back(realTick());
        return steps;
    }

    // A pass starts at passStart. A late tick moves the clock on by more than
    // a frame, and the player catches up with it over the next ticks, leaving
    // frames out while its decoder works through them (on a loaded machine
    // that takes several ticks). So steps are judged only once the pictures
    // have gone on one frame a tick twice in a row since the last late tick.
    // A picture decoded too late for its tick (a loaded machine) leaves the
    // last one for a tick longer, and the next tick shows its own picture,
    // two frames on: that step is the catch-up of the held picture, no skip.
    static Pacing measure(const std::vector<Step>& s, std::int64_t passStart)
    {
        Pacing p;
        int inStep = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (s[i].late > kLateTolerance || s[i - 1].late > kLateTolerance) {
                inStep = 0;
                continue;
            }
            if (s[i].status != kStatusPlaying || s[i - 1].status != kStatusPlaying)
                continue;
            const std::int64_t d = s[i].pts - s[i - 1].pts;
            if (inStep < 2) {
                inStep = d == kFrame ? inStep + 1 : 0;
                continue;
            }
            ++p.measured;
            if (d == kFrame)
                ++p.next;
            else if (d == 0)
                ++p.held;
            else if (d < 0 && s[i].pts == passStart)
                ++p.wraps;
            else if (d == 2 * kFrame && i >= 2 && s[i - 1].pts == s[i - 2].pts)
                ++p.caughtUp;
            else
                ++p.skips;
        }
        return p;
    }

    static std::string describe(const std::vector<Step>& s)
    {
        std::string text;
        for (const Step& step : s)
            text += std::to_string(step.pts) + (step.late > kLateTolerance ? "!" : "") +
                    (step.status != kStatusPlaying ? "s" + std::to_string(step.status) : "") + " ";
        return text;
    }

    steady_clock::time_point start;
    steady_clock::time_point last;
    std::int64_t scheduled = 0;
};

TEST_F(PacingTest, WholeMediaLoopsAdvanceOneFramePerTick)
{
    ASSERT_NO_FATAL_FAILURE(play("short.mp4")); // 25 frames: three loops in 3 s
    const std::vector<Step> steps = run(90);
    const Pacing p = measure(steps, 0);
    ASSERT_GE(p.measured, 30) << "too few ticks came on time to judge: " << describe(steps);
    EXPECT_EQ(p.skips, 0) << describe(steps);
    // A picture decoded late (a slow sanitizer build) may stay a tick longer.
    EXPECT_LE(p.held, 2) << describe(steps);
    EXPECT_EQ(player->loopIndex(), 0) << "endless play counts no passes";
    EXPECT_GE(p.wraps + (p.measured < 80 ? 1 : 0), 2) << describe(steps);
}

TEST_F(PacingTest, RangeLoopsAndSeeksSkipNoFrame)
{
    record.playProperty.iUseRange = 1;
    record.playProperty.llIn = 1000;
    record.playProperty.llOut = 2000;
    ASSERT_NO_FATAL_FAILURE(play("counter.mp4"));
    // Three passes of the range: each one seeks back to its in-point.
    const std::vector<Step> loops = run(85);
    const Pacing p = measure(loops, 1000);
    ASSERT_GE(p.measured, 30) << "too few ticks came on time to judge: " << describe(loops);
    EXPECT_EQ(p.skips, 0) << describe(loops);
    EXPECT_LE(p.held, 6) << "the last picture stays only while a pass seeks back: " << describe(loops);

    // A seek from the host: the pictures after it go on one per tick.
    std::thread host([&] { player->Seek(1400, 0); });
    host.join();
    std::vector<Step> seek = run(20);
    const auto first = std::find_if(seek.begin(), seek.end(), [](const Step& s) {
        return s.status == kStatusPlaying && s.pts >= 1360 && s.pts < 1500;
    });
    ASSERT_NE(first, seek.end()) << describe(seek);
    const std::vector<Step> after(first, seek.end());
    const Pacing q = measure(after, 1000);
    EXPECT_EQ(q.skips, 0) << describe(seek);
    EXPECT_LE(q.held, 1) << describe(seek);
}

} // namespace
} // namespace pellumar::test
