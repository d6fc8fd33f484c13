// The stand-alone preview player playing into a real X11 window (runs under a
// private X server) with SDL2's dummy sound device.
#include "engine/include/pellumar.h"
#include "engine/preview/previewplayer.h"
#include "engine/preview/previewcore.h"
#include "media_env.h"
#include "orientation.h"
#include "previewfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace pellumar::test {
namespace {

TEST(PreviewPlayer, PlaysIntoTheHostWindowSeeksLoopsAndReportsItsPosition)
{
    HostWindow window(320, 240);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    ASSERT_NE(player.p, nullptr);
    EXPECT_EQ(player->GetState(), 0);

    ASSERT_TRUE(player->Open(mediatest::mediaPath("av.mp4").c_str(), window.handle(), 1));
    EXPECT_EQ(player->GetState(), 2);
    EXPECT_NEAR(static_cast<double>(player->GetDuration()), 3000.0, 100.0);
    // Opened paused: nothing drawn yet, the position stands.
    sleepMs(200);
    const auto before = window.screenshot("preview-before-play");
    EXPECT_EQ(before.front(), 0xFFFFFFu) << "the host's own background is left alone until play";
    EXPECT_LT(player->GetCurrentPosition(), 100);

    player->Play();
    auto* core = static_cast<CFFPlay*>(player.p)->core();
    // The first drawing binds the window (slow on a software renderer, slower
    // still under a sanitizer); the pictures then catch up with the sound.
    ASSERT_TRUE(waitFor([&] { return core->picturesShown() > 5; }, kGuardMs));
    ASSERT_TRUE(waitFor([&] { return std::llabs(core->shownPictureMs() - player->GetCurrentPosition()) < 100; }, kGuardMs))
        << core->shownPictureMs() << " " << player->GetCurrentPosition();
    const auto first = window.screenshot("preview-playing-1");
    EXPECT_GT(differingPixels(before, first), 320 * 240 / 2) << "the clip is drawn";
    std::vector<std::uint32_t> second;
    EXPECT_TRUE(waitFor([&] {
        second = window.screenshot("preview-playing-2");
        return differingPixels(first, second) > 1000;
    }, kGuardMs)) << "the pictures move on";

    // The position follows the time that passes: never ahead of it. The sound
    // device's clock drives it, and a loaded machine runs that device late, so
    // the rate is only held to a wide floor.
    const auto t0 = std::chrono::steady_clock::now();
    const std::int64_t p0 = player->GetCurrentPosition();
    sleepMs(800);
    const std::int64_t p1 = player->GetCurrentPosition();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // (Across the loop back to the start the clip's length is counted in.)
    const std::int64_t advanced = p1 >= p0 ? p1 - p0 : p1 + player->GetDuration() - p0;
    EXPECT_LE(advanced, elapsed.count() + 150) << "the position runs ahead of the time";
    EXPECT_GE(advanced, elapsed.count() / 4) << "the position hardly moves";

    // A seek goes to the place asked for and plays on from there.
    const auto seekTime = std::chrono::steady_clock::now();
    player->Seek(1500);
    std::int64_t afterSeek = 0;
    ASSERT_TRUE(waitFor([&] { afterSeek = player->GetCurrentPosition(); return afterSeek >= 1400 && afterSeek < 2500; },
                        kGuardMs))
        << afterSeek;
    const auto sinceSeek =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - seekTime).count();
    EXPECT_LE(afterSeek, 1500 + sinceSeek + 150);

    // At the end the clip starts again near 0 and goes on playing.
    ASSERT_TRUE(waitFor([&] { return player->GetCurrentPosition() > 2600; }, kGuardMs));
    ASSERT_TRUE(waitFor([&] { return player->GetCurrentPosition() < 1000; }, kGuardMs)) << player->GetCurrentPosition();
    ASSERT_TRUE(waitFor([&] { return player->GetCurrentPosition() > 1000; }, kGuardMs));
    EXPECT_EQ(player->GetState(), 2);
    EXPECT_GT(core->picturesShown(), 40u);
    // Pictures and sound stay together.
    EXPECT_TRUE(waitFor([&] { return std::llabs(core->shownPictureMs() - player->GetCurrentPosition()) < 100; }, kGuardMs))
        << core->shownPictureMs() << " " << player->GetCurrentPosition();

    // Paused, the position stands.
    player->Pause();
    ASSERT_TRUE(waitFor([&] { return core->paused(); }, kGuardMs));
    const std::int64_t held = player->GetCurrentPosition();
    sleepMs(300);
    EXPECT_NEAR(static_cast<double>(player->GetCurrentPosition()), static_cast<double>(held), 30.0);

    // A seek while paused shows the picture there and stays paused.
    const auto pausedShot = window.screenshot("preview-paused");
    player->Seek(500);
    ASSERT_TRUE(waitFor([&] { return std::llabs(player->GetCurrentPosition() - 500) < 150; }, kGuardMs))
        << player->GetCurrentPosition();
    EXPECT_TRUE(waitFor([&] { return differingPixels(pausedShot, window.screenshot("preview-paused-seek")) > 1000; },
                        kGuardMs))
        << "the picture at the new place is shown";
    EXPECT_TRUE(core->paused());

    player->Close();
    EXPECT_EQ(player->GetState(), 0);
    EXPECT_EQ(player->GetCurrentPosition(), 0);
    EXPECT_EQ(player->GetDuration(), 0);
}

TEST(PreviewPlayer, PlaysOnceAndHoldsTheEnd)
{
    HostWindow window(160, 120);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    ASSERT_TRUE(player->Open(mediatest::mediaPath("video.mp4").c_str(), window.handle(), 0));
    player->Play();
    ASSERT_TRUE(waitFor([&] { return player->GetCurrentPosition() > 2700; }, kGuardMs));
    // Once the last picture is up the time stands at its end.
    std::int64_t end = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::int64_t before = player->GetCurrentPosition();
            sleepMs(200);
            end = player->GetCurrentPosition();
            return end == before;
        },
        kGuardMs));
    EXPECT_EQ(end, 3000);
    const auto last = window.screenshot("preview-held-end");
    sleepMs(300);
    EXPECT_EQ(player->GetCurrentPosition(), end);
    EXPECT_EQ(differingPixels(last, window.screenshot("preview-held-end-2")), 0);
    EXPECT_EQ(player->GetState(), 2);
}

TEST(PreviewPlayer, RectangleMovesThePictureAndTheRestIsBlack)
{
    HostWindow window(320, 240);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    player->SetVideoPostion(0, 0, 160, 240); // before opening: used from the start
    ASSERT_TRUE(player->Open(mediatest::mediaPath("video.mp4").c_str(), window.handle(), 1));
    player->Play();
    auto* core = static_cast<CFFPlay*>(player.p)->core();
    ASSERT_TRUE(waitFor([&] { return core->picturesShown() > 5; }, kGuardMs));
    std::vector<std::uint32_t> shot;
    // 4:3 in 160 x 240: 160 x 120 in the middle of the left half.
    EXPECT_TRUE(waitFor([&] {
        shot = window.screenshot("preview-rect-left");
        return shot[120 * 320 + 80] != 0u;
    }, kGuardMs)) << "the picture";
    EXPECT_EQ(shot[10 * 320 + 80], 0u) << "above the picture";
    EXPECT_EQ(shot[120 * 320 + 240], 0u) << "right half";

    player->SetVideoPostion(160, 0, 160, 240);
    EXPECT_TRUE(waitFor([&] {
        shot = window.screenshot("preview-rect-right");
        return shot[120 * 320 + 240] != 0u;
    }, kGuardMs)) << "the picture moved";
    EXPECT_EQ(shot[120 * 320 + 80], 0u) << "left half";
    EXPECT_NE(shot[120 * 320 + 240], 0u) << "the picture";
}

// The picture shows the right way up in the host window whatever row order the
// decoder hands it in: a video (YUV planes), a PNG (RGB rows, converted) and a
// BMP (stored bottom row first: the decoder's rows run upwards).
TEST(PreviewPlayer, PicturesShowTheRightWayUpInTheHostWindow)
{
    for (const char* name : {"orient.mp4", "orient.png", "orient.bmp"}) {
        SCOPED_TRACE(name);
        HostWindow window(orientation::kWidth, orientation::kHeight);
        ASSERT_TRUE(window.ok()) << "needs an X display";
        Player player;
        ASSERT_TRUE(player->Open(mediatest::mediaPath(name).c_str(), window.handle(), 0));
        player->Play();
        auto* core = static_cast<CFFPlay*>(player.p)->core();
        ASSERT_TRUE(waitFor([&] { return core->picturesShown() > 0; }, kGuardMs));
        const std::string shotName = std::string("preview-orientation-") + name;
        std::vector<std::uint32_t> shot;
        auto upright = [&] {
            shot = window.screenshot(shotName);
            return orientation::upright([&](int x, int y) { return shot[std::size_t(y) * orientation::kWidth + x]; },
                                        orientation::kWidth, orientation::kHeight);
        };
        waitFor([&] { return bool(upright()); }, kGuardMs);
        EXPECT_TRUE(upright()) << "see " << shotName << ".ppm";
    }
}

TEST(PreviewPlayer, SecondSeekBeforeTheFirstIsTakenUpIsIgnored)
{
    HostWindow window(160, 120);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    ASSERT_TRUE(player->Open(mediatest::mediaPath("av.mp4").c_str(), window.handle(), 0));
    player->Play();
    player->Seek(2000);
    player->Seek(500);
    ASSERT_TRUE(waitFor([&] { return player->GetCurrentPosition() > 2000; }, kGuardMs));
    sleepMs(200);
    EXPECT_GT(player->GetCurrentPosition(), 2000);
}

TEST(PreviewPlayer, PositionCountsFromTheContainersStart)
{
    HostWindow window(160, 120);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    ASSERT_TRUE(player->Open(mediatest::mediaPath("offset.mkv").c_str(), window.handle(), 0));
    auto* core = static_cast<CFFPlay*>(player.p)->core();
    player->Play();
    ASSERT_TRUE(waitFor([&] { return core->picturesShown() > 0; }, kGuardMs));
    EXPECT_EQ(core->shownPictureMs(), 0);
    ASSERT_TRUE(waitFor([&] { return player->GetCurrentPosition() > 500; }, kGuardMs));
    EXPECT_LT(player->GetCurrentPosition(), 2100);
}

TEST(PreviewPlayer, SoundOnlyDrawsNothing)
{
    HostWindow window(160, 120);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    ASSERT_TRUE(player->Open(mediatest::mediaPath("tone.wav").c_str(), window.handle(), 0));
    player->Play();
    ASSERT_TRUE(waitFor([&] { return player->GetCurrentPosition() > 300; }, kGuardMs));
    const auto shot = window.screenshot("preview-sound-only");
    EXPECT_EQ(shot.front(), 0xFFFFFFu);
    EXPECT_EQ(shot.back(), 0xFFFFFFu);
}

TEST(PreviewPlayer, VolumeControlsTheOutputLevel)
{
    HostWindow window(160, 120);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    ASSERT_TRUE(player->Open(mediatest::mediaPath("av.mp4").c_str(), window.handle(), 1));
    auto* core = static_cast<CFFPlay*>(player.p)->core();
    EXPECT_EQ(core->outputLevel(), 128);
    const struct {
        int volume, level;
    } cases[] = {{0, 0}, {50, 64}, {100, 128}, {33, 42}};
    for (const auto& c : cases) {
        player->SetVolume(c.volume);
        EXPECT_EQ(core->outputLevel(), c.level) << c.volume;
    }
    player->SetMute(1);
    EXPECT_EQ(core->outputLevel(), 42);
}

TEST(PreviewPlayer, RefusesWhatItCannotPlay)
{
    HostWindow window(160, 120);
    ASSERT_TRUE(window.ok()) << "needs an X display";
    Player player;
    // Nothing works before opening.
    player->Play();
    player->Seek(1000);
    EXPECT_EQ(player->GetCurrentPosition(), 0);
    EXPECT_EQ(player->GetDuration(), 0);

    EXPECT_FALSE(player->Open(mediatest::mediaPath("av.mp4").c_str(), 0, 1)) << "no host window";
    EXPECT_FALSE(player->Open(mediatest::mediaPath("av.mp4").c_str(), 0x7FFFFFF1, 1)) << "unknown window";
    EXPECT_FALSE(player->Open((mediatest::mediaDir() + "/missing.mp4").c_str(), window.handle(), 1));
    EXPECT_EQ(player->GetState(), 0);
    // A file that is no media.
    const std::string junk = mediatest::mediaDir() + "/junk.mp4";
    if (FILE* f = std::fopen(junk.c_str(), "wb")) {
        std::fputs("not a clip at all", f);
        std::fclose(f);
    }
    EXPECT_FALSE(player->Open(junk.c_str(), window.handle(), 1));
    // Still usable afterwards; a second open while open is refused.
    ASSERT_TRUE(player->Open(mediatest::mediaPath("av.mp4").c_str(), window.handle(), 1));
    EXPECT_FALSE(player->Open(mediatest::mediaPath("av.mp4").c_str(), window.handle(), 1));
    EXPECT_EQ(player->GetState(), 2);
}

TEST(PreviewPlayer, PictureKeepsItsAspectInsideTheRectangle)
{
    const struct {
        PreviewRect display;
        int w, h;
        double sar;
        PreviewRect expected;
    } cases[] = {
        {{0, 0, 1600, 900}, 640, 480, 1.0, {200, 0, 1200, 900}}, // 4:3 in 16:9: bars left and right
        {{0, 0, 1600, 900}, 640, 480, 0.0, {200, 0, 1200, 900}}, // no aspect: square pixels
        {{10, 20, 400, 400}, 1920, 1080, 1.0, {10, 108, 400, 224}}, // 16:9 in a square: bars above and below
        {{0, 0, 720, 576}, 720, 576, 16.0 / 15.0, {0, 18, 720, 540}},
        {{0, 0, 0, 0}, 320, 240, 1.0, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const PreviewRect r = fitPictureRect(c.display, c.w, c.h, c.sar);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h;
    }
}

TEST(PreviewClock, ReadsStaleFrozenAndFollowing)
{
    // A running clock reads its time plus what passed since it was set: between the time that
    // surely passed (from after the set to before the read) and the most that can have passed.
    using Steady = std::chrono::steady_clock;
    const auto secondsBetween = [](Steady::time_point from, Steady::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    constexpr double kSlack = 0.005;
    std::atomic<int> serial{0};
    PreviewClock clock(&serial);
    EXPECT_TRUE(std::isnan(clock.get())) << "a new clock has no time";
    const auto beforeSet = Steady::now();
    clock.set(5.0, 0);
    const auto afterSet = Steady::now();
    EXPECT_DOUBLE_EQ(clock.get(), 5.0) << "paused: frozen";
    clock.setPaused(false);
    sleepMs(50);
    const auto beforeRead = Steady::now();
    const double running = clock.get();
    const auto afterRead = Steady::now();
    EXPECT_GE(running, 5.0 + std::max(0.05, secondsBetween(afterSet, beforeRead)) - kSlack);
    EXPECT_LE(running, 5.0 + secondsBetween(beforeSet, afterRead) + kSlack);
    serial.store(1);
    EXPECT_TRUE(std::isnan(clock.get())) << "a seek makes the old time stale";

    PreviewClock external;
    external.setPaused(false);
    external.set(1.0, 0);
    const auto beforeTaken = Steady::now();
    clock.set(20.0, 1);
    external.follow(clock);
    double taken = external.get();
    EXPECT_GE(taken, 20.0 - kSlack) << "more than 10 s apart: taken over";
    EXPECT_LE(taken, 20.0 + secondsBetween(beforeTaken, Steady::now()) + kSlack) << "more than 10 s apart: taken over";
    clock.set(25.0, 1);
    external.follow(clock);
    taken = external.get();
    EXPECT_GE(taken, 20.0 - 0.05) << "within 10 s: kept";
    EXPECT_LE(taken, 20.0 + secondsBetween(beforeTaken, Steady::now()) + 0.05) << "within 10 s: kept";
    external.setSpeed(0.9);
    EXPECT_DOUBLE_EQ(external.speed(), 0.9);
}

} // namespace
} // namespace pellumar::test
