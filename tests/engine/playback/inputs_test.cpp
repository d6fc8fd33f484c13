// Inputs that lack what most files have: a container duration (a file written
// to a pipe) or time stamps at all (a raw elementary stream).
#include "playback_fixture.h"

#include <algorithm>

namespace pellumar::test {
namespace {

std::u16string media(const std::string& name)
{
    return toUtf16(mediatest::mediaPath(name));
}

int countOf(const std::vector<int>& codes, int code)
{
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

TEST_F(PlaybackTest, InputWithoutDurationSeeksAndStops)
{
    ASSERT_EQ(player->OpenFile(media("nodur.mkv").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 200, 1));
    ASSERT_EQ(player->Play(0), S_OK);
    for (int i = 0; i < 10; ++i)
        tick();

    ASSERT_EQ(player->Seek(2000, 0), S_OK);
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusPlaying; }, 200)) << "the seek completes";
    ASSERT_TRUE(tickUntil([&] { return counter() >= 50; }, 100)) << "the picture after the seek";
    EXPECT_LE(counter(), 60);
    const int after = counter();
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_GE(counter(), after + 5) << "the picture moves on after the seek";

    ASSERT_EQ(player->Stop(0), S_OK);
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusStopped; }, 200)) << "the stop's seek completes";
    EXPECT_TRUE(tickUntil([&] { return counter() <= 1; }, 100, 0)) << "the first picture after the stop";
}

TEST_F(PlaybackTest, RawStreamPlaysThroughAndLoopsOncePerPass)
{
    ASSERT_EQ(player->OpenFile(media("raw.h264").c_str()), S_OK);
    ASSERT_TRUE(openNow());
    ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 200, 1));
    ASSERT_EQ(player->Play(0), S_OK);

    // 6 s of play: one pass of 4 s, then the second pass.
    int highest = 0;
    for (int i = 0; i < 150; ++i) {
        tick();
        highest = std::max(highest, counter());
    }
    EXPECT_GE(highest, 90) << "frames without time stamps play one after the other";
    const std::vector<int> codes = recorder.delivered();
    EXPECT_EQ(countOf(codes, kStatusLooped), 1) << "one loop per pass of the stream";
    EXPECT_LE(codes.size(), 8u);
    EXPECT_EQ(status(), kStatusPlaying);
    EXPECT_LE(counter(), 60) << "the second pass plays from the start";
    EXPECT_GE(counter(), 20);

    // A seek goes back to the start of the stream and drops up to its target.
    ASSERT_EQ(player->Seek(2000, 0), S_OK);
    ASSERT_TRUE(tickUntil([&] { return status() == kStatusPlaying; }, 200));
    ASSERT_TRUE(tickUntil([&] { return counter() >= 50; }, 100));
    EXPECT_LE(counter(), 60);
}

} // namespace
} // namespace pellumar::test
