/*
 * Drives a player from the test thread, one frame at a time on a simulated clock, through open,
 * load, play, seek, stop and close. It checks the status, the notification codes in order and the
 * pixels drawn. A typical test sets the item's record first, calls OpenFile, ticks until the
 * source is open and loaded, then plays and ticks on. Calls from the test thread act as render
 * thread calls and take effect directly, while calls from a spawned host thread are queued for a
 * later tick. Decoding runs in real time beside the simulated clock, so pictures are waited for
 * with tickUntil and compared with some slack. The last tests use the image scaling, image
 * decoding and image source code without a player.
 */
#include "playback_fixture.h"

#include "engine/player/imagedecoder.h"
#include "hostileinputs.h"

#include <filesystem>
#include <fstream>

namespace pellumar::test {
namespace {

using mediatest::mediaPath;

std::u16string path16(const std::string& name)
{
    return toUtf16(mediaPath(name));
}

// The extension is compared without regard to case, and the last one decides: "x.png.mp4" is a
// file for the reader. A bare "png" has no dot and so no extension.
TEST(SourceKindTest, PicturesByExtensionOthersByTheReader)
{
    const struct {
        const char16_t* name;
        int kind;
    } cases[] = {
        {u"/a/b/c.PNG", kKindImage},  {u"x.jpeg", kKindImage},      {u"x.Tiff", kKindImage},
        {u"x.ico", kKindImage},       {u"x.png.mp4", kKindFile},    {u"rtsp://host/x", kKindFile},
        {u"DEVICE:cam", kKindFile},   {u"x.bmp", kKindImage},       {u"png", kKindFile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourceKindForName(c.name), c.kind) << toUtf8(c.name);
}

TEST_F(PlaybackTest, PlaysAVideoWhoseCounterAdvances)
{
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1)); // a loaded machine loads late
    ASSERT_EQ(player->Play(0), S_OK);
    EXPECT_EQ(status(), kStatusPlaying);

    std::vector<int> seen;
    // 60 ticks of 40 ms are 2400 ms of play, 60 pictures at 25 per second. The check below asks
    // for an advance of 40, which leaves room for a decoder that starts late.
    for (int i = 0; i < 60; ++i) {
        tick();
        seen.push_back(counter());
    }
    // The number may repeat, when a tick finds no newer picture decoded, but it must not go back.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]) << "frame " << i;
    EXPECT_GE(seen.back() - seen.front(), 40) << "the picture follows 2.4 s of play";
    // The whole list is compared, so a repeated, missing or misplaced notification fails as well.
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 2, 9}));

    std::int32_t w = 0, h = 0, third = 0;
    ASSERT_EQ(player->GetVideoInfo(&w, &h, &third), S_OK);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    std::int64_t pos = 0;
    player->GetCurrentPosition(&pos);
    // The position follows the clock, not the decoder: 60 * 40 = 2400 ms, give or take one frame.
    EXPECT_NEAR(static_cast<double>(pos), 60 * 40, 40);
}

TEST_F(PlaybackTest, PlaysVideoWithSound)
{
    ASSERT_EQ(player->OpenFile(path16("counter-sound.mp4").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    std::int32_t channels = 0, rate = 0, bits = 0;
    ASSERT_EQ(player->GetAudioInfo(&channels, &rate, &bits), S_OK);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    // The integer carries the bit pattern of a float: 0x41800000 is 16.0f. A comparison with the
    // integer 16 would fail.
    EXPECT_EQ(static_cast<std::uint32_t>(bits), 0x41800000u);
    EXPECT_FALSE(player->IsAudioOnly());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1)); // a loaded machine loads late
    player->Play(0);
    // Play has already run here, on the render thread, so the advance is measured from whatever
    // picture is up at that moment.
    const int before = counter();
    for (int i = 0; i < 25; ++i)
        tick();
    EXPECT_GE(counter() - before, 15);
    std::int32_t volume = -1;
    ASSERT_EQ(player->GetAudioVolume(&volume), S_OK);
    EXPECT_EQ(volume, 100);
}

// Play to the end in free mode under different play ranges: the file's
// notifications, its loop index and what it shows after the end.
struct RunCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
    // just letters, digits and underscores.
    const char* name;
    const char* file;
    // Copied into the item's record before the file is opened.
    PLAY_PROPERTY pp;
    int ticks;                 // at most this many frames of 40 ms after Play
    // The length matters too: the run stops ticking once this many codes have arrived.
    std::vector<int> codes;    // notifications from the open on
    int finalStatus;
    // Stays 0 in the endless runs although they have looped; it is 1 in the second of two counted
    // passes.
    int loopIndex;
};

// Joins the player fixture with the parameter interface, so that a TEST_P body has both the player
// and GetParam().
class FreeModeRunTest : public PlaybackTest, public ::testing::WithParamInterface<RunCase> {};

// Builds the play settings of a run. As the cases below use it, mode 0 plays endlessly, mode 1
// ends after playTime and mode 2 ends after a number of passes.
PLAY_PROPERTY range(std::int64_t in, std::int64_t out, int mode, std::int64_t playTime = 0, std::int64_t loops = 0)
{
    PLAY_PROPERTY p{};
    p.llIn = in;
    p.llOut = out;
    // Read as (in || out) ? 1 : 0. Both bounds at 0 mean the whole media, while an in-point of 0
    // with an out-point is still a range.
    p.iUseRange = in || out ? 1 : 0;
    p.iPlayMode = mode;
    p.llPlayTime = playTime;
    // Counts passes, not repeats: 2 gives a single loop notification (10) and a last loop index of
    // 1.
    p.llLoopCount = loops;
    return p;
}

TEST_P(FreeModeRunTest, NotifiesAsTheRangeSays)
{
    const RunCase& c = GetParam();
    // Must be set before the open, because the open itself moves a ranged item to its in-point.
    record.playProperty = c.pp;
    ASSERT_EQ(player->OpenFile(path16(c.file).c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1)); // a loaded machine loads late
    ASSERT_EQ(player->Play(0), S_OK);
    // Decoding runs in real time: the frames go on until the sequence is complete.
    tickUntil([&] { return recorder.delivered().size() >= c.codes.size(); }, c.ticks);
    // The wait above is not asserted: if it runs out, this comparison fails and prints the codes
    // that did arrive. Stopping at the expected count also keeps the next loop of an endless run
    // out of the list.
    EXPECT_EQ(recorder.delivered(), c.codes);
    EXPECT_EQ(status(), c.finalStatus);
    EXPECT_EQ(player->loopIndex(), c.loopIndex);
}

// The lambda at the end names the instances after RunCase::name instead of numbering them.
INSTANTIATE_TEST_SUITE_P(
    Runs, FreeModeRunTest,
    ::testing::Values(
        // Endless whole media: at its end it loops (10, then 5) and plays on from the start.
        RunCase{"endless_loops", "short.mp4", range(0, 0, 0), 400, {1, 2, 9, 10, 5, 9}, kStatusPlaying, 0},
        // Two passes of the whole media, then complete (paused first).
        RunCase{"two_passes", "short.mp4", range(0, 0, 2, 0, 2), 400, {1, 2, 9, 10, 5, 9, 8, 11},
                kStatusPlayComplete, 1},
        // A play time shorter than the media completes at the play time.
        RunCase{"play_time", "counter.mp4", range(0, 0, 1, 1000), 400, {1, 2, 9, 8, 11}, kStatusPlayComplete, 0},
        // A range of 1 s played endlessly loops by seeking back to its in-point.
        // The open positions it at the in-point first (8, 5, 8).
        RunCase{"range_loops", "counter.mp4", range(1000, 2000, 0), 400, {1, 2, 8, 5, 8, 9, 10, 8, 5, 9},
                kStatusPlaying, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, RangePlayShowsOnlyTheRange)
{
    record.playProperty = range(1000, 2000, 0);
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    // With a range the open seeks to the in-point first. Play waits until that seek has ended in
    // Paused or Opened.
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusPaused || status() == kStatusOpened; }, 300, 1));
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1)); // a loaded machine loads late
    player->Play(0);
    int low = 1000, high = -1;
    // 2.4 s of play on a range of 1 s takes in the jump back to the in-point, not just the first
    // pass.
    for (int i = 0; i < 60; ++i) {
        tick();
        // During the seek back the status is another one, and the picture still up then is not
        // counted.
        if (status() == kStatusPlaying) {
            low = std::min(low, counter());
            high = std::max(high, counter());
        }
    }
    // Frames 25 to 49 are the range 1000 to 2000 ms at 25 frames per second.
    EXPECT_GE(low, 24);
    // One frame of slack on both sides of the range.
    EXPECT_LE(high, 50);
}

TEST_F(PlaybackTest, StopSeeksToTheStartAndReportsStopped)
{
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1)); // a loaded machine loads late
    player->Play(0);
    for (int i = 0; i < 20; ++i)
        tick();
    // Stop returns before the player has stopped: the pause and the seek to the start still have
    // to run in later ticks.
    ASSERT_EQ(player->Stop(0), S_OK);
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusStopped; }));
    // The stop is framed by 12 and 13, with the pause (8) and the seek (5) between them.
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 2, 9, 12, 8, 5, 13}));
    // The first picture of the media comes once it is decoded.
    EXPECT_TRUE(tickUntil([&] { return counter() <= 1; }, 200, 0));
}

TEST_F(PlaybackTest, DrivenPlayerOpensBeforeItsStartAndClosesAtItsEnd)
{
    // On the program clock the item runs from 10000 to 10000 + 3000 = 13000 ms.
    record.playProperty.llStart = 10000;
    record.playProperty.llPlayTime = 3000;
    record.playProperty.iPlayMode = 1;
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    // 10000 - 3000 = 7000 is the first time at which the open may begin, so 6999 is the last
    // millisecond at which nothing may happen.
    programTime = 6999;
    tick();
    // A second frame at the same program time gives work queued by the first one a chance to show.
    tick(0);
    EXPECT_EQ(player->rawOpenState(), 0) << "nothing opens more than 3 s ahead";
    programTime = 7000;
    tick(0);
    EXPECT_NE(player->rawOpenState(), 0);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1)); // a loaded machine loads late
    // Sent from another thread so that the call goes through the queue, where it can be held.
    // Joining before the next tick also shows that the caller does not wait for a frame, as it
    // would hang here.
    std::thread host([&] { player->Play(0); });
    host.join();
    // Held until the program reaches the item's start.
    for (; programTime < 10000; programTime += 40) {
        tick();
        ASSERT_EQ(status(), kStatusOpened) << "at " << programTime;
    }
    // The queue runs before the frame step: the frame that reaches the start releases the call.
    tick(0);
    // The queue of this second frame runs the Play that the frame before released.
    tick(0);
    EXPECT_EQ(status(), kStatusPlaying);
    for (int i = 0; i < 10; ++i) {
        programTime += 40;
        tick();
    }
    // Ten ticks of 40 ms are ten pictures; four may be missing because of late decoding.
    EXPECT_GE(counter(), 6);
    // At start + play time it completes and, driven, closes itself.
    programTime = 13000;
    tick();
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusClosed; }, 1000, 1));
    // Compared with the play_time run above, which ends at 11, the driven player adds 14 and 15
    // for closing itself.
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 2, 9, 8, 11, 14, 15}));
}

TEST_F(PlaybackTest, StillImageIsDrawnAndReDeliveredAfterASeek)
{
    ASSERT_EQ(player->OpenFile(path16("red.png").c_str()), S_OK);
    // The kind is known as soon as OpenFile returns, before anything is opened.
    EXPECT_EQ(player->sourceKind(), kKindImage);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return pixel(160, 120).r > 200; }, 300, 5));
    const Px p = pixel(160, 120);
    EXPECT_LT(p.g, 40);
    EXPECT_LT(p.b, 40);
    std::int32_t w = 0, h = 0, third = 0;
    ASSERT_EQ(player->GetVideoInfo(&w, &h, &third), S_OK);
    // The picture's own size is reported, not the size it is drawn at on the canvas.
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    float aspect = 0;
    // The third value holds the bits of a float, here the pixel aspect. They are copied, since a
    // cast would convert the number instead.
    std::memcpy(&aspect, &third, sizeof aspect);
    EXPECT_EQ(aspect, 1.0f);
    // The picture comes again after a seek.
    ASSERT_EQ(player->Seek(500, 0), S_OK);
    ASSERT_TRUE(tickUntil([&] { return status() != kStatusSeeking; }, 300, 5));
    EXPECT_TRUE(tickUntil([&] { return pixel(160, 120).r > 200; }, 300, 5));
}

TEST_F(PlaybackTest, UndecodablePictureFailsTheOpenAndLeavesNoSource)
{
    const std::string bad = mediatest::mediaDir() + "/not-a-picture.png";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // player looks at the file.
    std::ofstream(bad) << "this is text";
    // The file exists, so OpenFile accepts it. That it is no picture comes out later, when the
    // open runs.
    ASSERT_EQ(player->OpenFile(toUtf16(bad).c_str()), S_OK);
    ASSERT_TRUE(tickUntil([&] { return player->rawOpenState() == -2; }, 2000, 1));
    EXPECT_EQ(status(), kStatusOpenFailed);
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 3}));
    // The player itself is counted in liveBefore; an equal count means the source made for this
    // attempt is gone.
    EXPECT_EQ(CBaseObject::liveObjects(), liveBefore);
    EXPECT_EQ(player->Stop(0), E_FAIL);
}

TEST_F(PlaybackTest, MissingLocalFileFailsAtOnceFromAHostThread)
{
    // Starts as the opposite of the expected result, so that the value checked must come from the
    // call.
    HRESULT hr = S_OK;
    std::thread host([&] { hr = player->OpenFile(u"/no/such/folder/missing.mp4"); });
    host.join();
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(status(), kStatusOpenFailed);
    EXPECT_EQ(player->rawOpenState(), -2);
    tick();
    // This failure is reported by the return value alone, whereas an open that fails later
    // delivers 1 and 3.
    EXPECT_TRUE(recorder.delivered().empty());
    // A following open preparation on the render thread clears the failure.
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    EXPECT_EQ(status(), kStatusReady);
    EXPECT_EQ(player->rawOpenState(), 0);
    ASSERT_TRUE(openNow());
}

// The check that a file exists applies to local paths. Names with a network or device prefix are
// accepted from the name, even if nothing answers there.
TEST_F(PlaybackTest, NetworkNamesAreNotLookedFor)
{
    for (const char16_t* name : {u"rtsp://127.0.0.1:1/none", u"DEVICE:camera", u"NDI:studio"}) {
        HRESULT hr = E_FAIL;
        std::thread host([&] { hr = player->OpenFile(name); });
        host.join();
        EXPECT_EQ(hr, S_OK) << toUtf8(name);
    }
    EXPECT_EQ(status(), kStatusReady);
}

TEST_F(PlaybackTest, MissingFileWhileOpenClosesWhatWasOpen)
{
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    // Taken after the open, so it includes the reader that the failing OpenFile has to close.
    const int withSource = CBaseObject::liveObjects();
    HRESULT hr = S_OK;
    std::thread host([&] { hr = player->OpenFile(u"/no/such/missing.mp4"); });
    host.join();
    EXPECT_EQ(hr, E_FAIL);
    // Both conditions are needed: the state can show the failure while the worker is still closing
    // the reader, and the object count below would then be too high.
    ASSERT_TRUE(tickUntil([&] { return player->rawOpenState() == -2 && player->asyncPending() == 0; }, 2000, 1));
    EXPECT_EQ(status(), kStatusOpenFailed);
    EXPECT_EQ(player->IsOpened(), E_FAIL);
    EXPECT_EQ(CBaseObject::liveObjects(), withSource - 1) << "the reader was closed and destroyed";
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 2, 14, 15}));
}

TEST_F(PlaybackTest, QueuedPlayWaitsForTheLoadAndTheLatestSeekWins)
{
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 2000, 1)); // a loaded machine loads late
    // All three calls are queued before the next tick runs, so the second seek can replace the
    // first and Play has to wait behind it.
    std::thread host([&] {
        player->Seek(3000, 0);
        player->Seek(1000, 0);
        player->Play(0);
    });
    host.join();
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusPlaying; }, 300, 5));
    // The first picture after the seek, once decoded.
    ASSERT_TRUE(tickUntil([&] { return counter() >= 24; }, 300, 0));
    // 1000 ms is picture 25 at 40 ms each. Had the seek to 3000 won, the number would be about 75,
    // well above the limit of 40.
    const int n = counter();
    EXPECT_GE(n, 24);
    EXPECT_LE(n, 40);
    // One seek only: 8 (paused for it), 5, then 8 at its end and 9 from the queued Play.
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 2, 8, 5, 8, 9}));
}

TEST_F(PlaybackTest, SeekThatNeverCompletesGivesUpAndReleasesHeldCalls)
{
    FakeSource* fake = nullptr;
    player->setSourceFactory([&](int) {
        fake = new FakeSource(kSourceSeekableLocal);
        // The source takes the seek but does not report its end, so the player's own time limit
        // has to end it.
        fake->answerSeeks = false;
        return fake;
    });
    ASSERT_EQ(player->OpenFile(u"fake.mp4"), S_OK);
    ASSERT_TRUE(openNow());
    // Ten pictures, 0 to 360 ms, let the load complete without a decoder and cover the seek target
    // of 200.
    for (int i = 0; i < 10; ++i)
        fake->push(i * 40);
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 100, 1));
    ASSERT_EQ(player->Seek(200, 0), S_OK);
    EXPECT_EQ(status(), kStatusSeeking);

    std::thread host([&] { player->Play(0); });
    host.join();
    // Calls are held while the seek is pending; a waiting getter returns at once.
    const struct {
        std::int64_t advance;
        int status;
        bool playQueued;
    } steps[] = {
        {1000, kStatusSeeking, true},
        {4000, kStatusSeeking, true},
        {1100, kStatusPaused, true}, // given up: the seek ends as a completed one would
        {40, kStatusPlaying, false},  // and the held Play runs
    };
    for (const auto& s : steps) {
        tick(s.advance);
        EXPECT_EQ(status(), s.status) << "after " << s.advance;
        EXPECT_EQ(player->CPerformFunction::pendingCount() > 0, s.playQueued) << "after " << s.advance;
        if (s.playQueued) {
            std::int32_t loaded = -1;
            HRESULT hr = S_OK;
            // No tick runs while the getter is joined, so a getter that waited for a frame would
            // hang. It returns S_FALSE and leaves its output at -1.
            std::thread getter([&] { hr = player->IsLoaded(&loaded); });
            getter.join();
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(loaded, -1);
        }
    }
    EXPECT_TRUE(player->IsSeeked());
    // The same codes as for a seek that completes, so a host cannot tell the two apart by them.
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 2, 8, 5, 8, 9}));
}

TEST_F(PlaybackTest, StalledNetworkInputBuffersAndResumes)
{
    FakeSource* fake = nullptr;
    player->setSourceFactory([&](int) { return fake = new FakeSource(kSourceLiveNetwork); });
    ASSERT_EQ(player->OpenFile(u"rtsp://127.0.0.1/stream"), S_OK);
    ASSERT_TRUE(openNow());
    std::int64_t next = 0;
    // Adds pictures 40 ms apart and carries the time stamp on from call to call, so the stream has
    // no gaps.
    auto feed = [&](int frames) {
        for (int i = 0; i < frames; ++i, next += 40)
            fake->push(next);
    };
    feed(5);
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 100, 1));
    player->Play(0);
    // One picture in and one frame out per tick keeps the stock level while playing.
    for (int i = 0; i < 10; ++i) {
        feed(1);
        tick();
    }
    EXPECT_EQ(status(), kStatusPlaying);
    // Nothing arrives for more than a second.
    fake->starving = true;
    // Up to 60 ticks, 2.4 s of simulated time, for the stall to be noticed.
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusBuffering; }, 60));
    // Data comes back.
    fake->starving = false;
    fake->enough = true;
    // The new pictures start one frame after the media time reached. Stamps continued from before
    // the stall might already lie in the past.
    next = player->mediaTime() + 40;
    feed(10);
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusPlaying; }, 20));
    EXPECT_EQ(recorder.delivered(), (std::vector<int>{1, 2, 9, 4, 9}));
}

TEST_F(PlaybackTest, InfoTextIsBuiltOnRequest)
{
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(player->GetInfoText(&text), S_FALSE) << "not open yet";
    ASSERT_TRUE(openNow());
    ASSERT_EQ(player->GetInfoText(&text), S_OK);
    EXPECT_EQ(toUtf8(text), "");
    // The caller owns the string it was given and frees it with this function before the pointer
    // is used again.
    PellumarFreeString(text);
    tick();
    ASSERT_EQ(player->GetInfoText(&text), S_OK);
    const std::string t = toUtf8(text);
    PellumarFreeString(text);
    // rfind from position 0 can match at the start only, so this is a starts-with check.
    EXPECT_EQ(t.rfind("RenderClock     = ", 0), 0u) << t;
    EXPECT_NE(t.find("PlayStatus      = Opened\r\n"), std::string::npos) << t;
}

TEST_F(PlaybackTest, ThumbnailsQueueAtMostThree)
{
    ASSERT_EQ(player->OpenFile(path16("red.png").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return pixel(160, 120).r > 200; }, 300, 5));
    // 160 * 90 pixels of 4 bytes, filled with 7 so that a write by the refused call below would
    // show.
    std::vector<std::uint8_t> buffer(160 * 90 * 4, 7);
    EXPECT_EQ(player->GetRealThumbnail(buffer.data(), static_cast<int>(buffer.size())), S_FALSE);
    EXPECT_EQ(buffer[0], 7) << "left untouched";
    player->EnableRealThumbnail(1);
    player->SetRealThumbnailSize(160, 90);
    // One more than the queue holds: the count stays at three.
    for (int i = 0; i < 4; ++i)
        player->produceThumbnail();
    EXPECT_EQ(player->queuedThumbnails(), 3);
    ASSERT_EQ(player->GetRealThumbnail(buffer.data(), static_cast<int>(buffer.size())), S_OK);
    // Fetching a thumbnail takes it out of the queue, which makes room for the one produced below.
    EXPECT_EQ(player->queuedThumbnails(), 2);
    // BGRA: the picture is red.
    EXPECT_GT(buffer[(45 * 160 + 80) * 4 + 2], 200);
    // Row 45, column 80 is the centre: (45 * 160 + 80) * 4 = 29120 is its blue byte, and + 1 is
    // green.
    EXPECT_LT(buffer[(45 * 160 + 80) * 4 + 1], 40);
    player->produceThumbnail();
    EXPECT_EQ(player->queuedThumbnails(), 3);
}

TEST_F(PlaybackTest, EffectEventMovesTheItemInTheSameFrame)
{
    ASSERT_EQ(player->OpenFile(path16("red.png").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return pixel(160, 120).r > 200; }, 300, 5));
    EXPECT_GT(recorder.effectEvents, 0);
    EXPECT_EQ(item.stateChanges, 0) << "an unchanged block changes nothing";
    // The host moves the picture to the right half.
    recorder.onEffect = [](std::uint8_t* block) {
        const PointRect right = rectOf(160, 0, 320, 240);
        // The block is raw bytes, so the rectangle is copied in at its offset. The player takes it
        // from there as the item's new place.
        std::memcpy(block + 112, &right, sizeof right);
    };
    // A single tick must do: the event has to be answered before the item is drawn, or the change
    // would show one frame late.
    tick();
    EXPECT_EQ(item.stateChanges, 1);
    // x = 60 lies left of the new rectangle, which begins at 160, so the red must be gone there.
    EXPECT_LT(pixel(60, 120).r, 40);
    EXPECT_GT(pixel(260, 120).r, 200);
}

TEST_F(PlaybackTest, DeviceLossStopsFrameWorkUntilTheWorkerHandledIt)
{
    ASSERT_EQ(player->OpenFile(path16("red.png").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return pixel(160, 120).r > 200; }, 300, 5));
    EXPECT_TRUE(player->OnDeviceLost());
    EXPECT_TRUE(player->OnDeviceReset());
    // Loss and reset are handed over without a tick in between; frames go on until the worker has
    // no work left.
    ASSERT_TRUE(tickUntil([&] { return player->asyncPending() == 0; }, 1000, 1));
    // The picture is delivered again after the reset.
    ASSERT_TRUE(tickUntil([&] { return pixel(160, 120).r > 200; }, 300, 5));
}

// The side that exceeds its limit by more sets the factor, and the other side is rounded down:
// 4000 x 12000 gives 4000 * 8192 / 12000 = 2730.67, so 2730 x 8192. A picture within the limits
// keeps its size and is not enlarged.
TEST(ImageScaleTest, LargePicturesFitTheTextureLimit)
{
    const struct {
        int w, h, maxW, maxH, wantW, wantH;
    } cases[] = {
        {10000, 5000, 8192, 8192, 8192, 4096},
        {4000, 12000, 8192, 8192, 2730, 8192},
        {9000, 3000, 8192, 8192, 8192, 2730},
        {640, 480, 8192, 8192, 640, 480},
        {9000, 9000, 8192, 8192, 8192, 8192},
        {400, 200, 100, 100, 100, 50},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        scaledImageSize(c.w, c.h, c.maxW, c.maxH, &w, &h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
}

TEST(ImageDecodeTest, DecodesScalesAndRefuses)
{
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(decodeImageFile(mediaPath("wide.png"), 100, 100, &px, &w, &h));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    // The rows are packed without padding: 100 * 50 * 4 = 20000 bytes.
    ASSERT_EQ(px.size(), 100u * 50 * 4);
    EXPECT_GT(px[(25 * 100 + 50) * 4 + 0], 200); // blue
    EXPECT_EQ(px[(25 * 100 + 50) * 4 + 3], 255);
    EXPECT_FALSE(decodeImageFile(mediaPath("no-such.png"), 100, 100, &px, &w, &h));
}

// Pictures are opened as video files are: regular local files through the file protocol only;
// a FIFO is refused without blocking and no other protocol is reached.
TEST(ImageDecodeTest, RefusesFifosAndOtherProtocolsWithoutBlocking)
{
    mediatest::ScratchDir dir;
    const std::string fifo = mediatest::makeFifo(dir.path());
    ASSERT_FALSE(fifo.empty());
    mediatest::SilentPeer peer;
    ASSERT_GT(peer.port(), 0);
    // The concat and subfile names below lead to this same picture, which decodes by its plain
    // path. Their refusal is therefore due to the protocol, not the content.
    const std::string picture = mediaPath("wide.png");
    for (const std::string& input : std::vector<std::string>{
             fifo, "file:" + fifo, "/dev/zero", "http://127.0.0.1:" + std::to_string(peer.port()) + "/a.png",
             "tcp://127.0.0.1:" + std::to_string(peer.port()), "concat:" + picture, "subfile,,start,0,end,0,,:" + picture}) {
        // The call runs under a limit of 20 s. The name is captured by copy and the buffers are
        // the lambda's own, so a call that is still blocked does not use variables of this loop.
        const auto result = mediatest::returnsWithin<int>(
            [input] {
                std::vector<std::uint8_t> px;
                int w = 0, h = 0;
                return decodeImageFile(input, 100, 100, &px, &w, &h) && w > 0 ? 1 : 0;
            },
            std::chrono::seconds(20));
        // No value means the call did not return in time; a value of 0 means it returned and
        // refused the input.
        ASSERT_TRUE(result.has_value()) << input << " still blocks the picture decoder";
        EXPECT_EQ(*result, 0) << input;
    }
    // The same picture by its plain path and as a file URL decodes.
    for (const std::string& input : {picture, "file:" + picture}) {
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(decodeImageFile(input, 100, 100, &px, &w, &h)) << input;
        EXPECT_EQ(w, 100) << input;
    }
}

TEST(ImageDecoderTest, SeekRedeliversWithTheSeekTarget)
{
    CImageDecoder decoder;
    ASSERT_TRUE(decoder.Init());
    ASSERT_TRUE(decoder.Open(toUtf16(mediaPath("red.png")).c_str()));
    PLAY_PROPERTY pp{};
    // A still picture has no length of its own; the play time becomes the duration of its sample.
    pp.llPlayTime = 5000;
    decoder.SetPlayProperty(&pp);
    decoder.Play();
    Queue* q = decoder.GetVideoOutput();
    ASSERT_NE(q, nullptr);
    // Get hands the sample over to the caller, who deletes it.
    Sample* s = q->Get();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isFrame);
    EXPECT_EQ(s->pts, 0);
    EXPECT_EQ(s->duration, 5000);
    delete s;
    // One picture is the whole stream, so the end mark follows directly.
    s = q->Get();
    EXPECT_TRUE(s->end);
    delete s;
    // A seek starts the output anew: first a discontinuity mark, then the same picture stamped
    // with the target, 1234, instead of 0.
    decoder.Seek(1234);
    s = q->Get();
    EXPECT_TRUE(s->discontinuity);
    delete s;
    s = q->Get();
    ASSERT_TRUE(s->isFrame);
    EXPECT_EQ(s->pts, 1234);
    delete s;
    decoder.Close();
    int w = 0, h = 0;
    EXPECT_FALSE(decoder.GetVideoInfo(&w, &h, nullptr, nullptr));
}

TEST_F(PlaybackTest, FinalReleaseDestroysThePlayerOnItsWorker)
{
    ASSERT_EQ(player->OpenFile(path16("counter.mp4").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    // Counted with the file open, so both the player and its reader are in it.
    const int live = CBaseObject::liveObjects();
    player->AddRef();
    // The extra reference makes this release not the last one: it returns the 1 that remains, and
    // the player lives on.
    EXPECT_EQ(player->Release(), 1u);
    player->Release();
    // The last reference is gone, so the pointer must not be used again from here on.
    player = nullptr;
    // Release returns before the worker has destroyed the objects, so the count is waited for.
    waitForLiveObjects(live - 2);
    EXPECT_EQ(CBaseObject::liveObjects(), live - 2) << "player and reader gone";
}

} // namespace
} // namespace pellumar::test
