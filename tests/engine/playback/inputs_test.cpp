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

class InputsTest : public PlaybackTest {
protected:
    // Ticks of 40 ms that also take 40 ms of real time: decoding keeps up
    // even where it is slow (sanitizer builds).
    bool realTicksUntil(const std::function<bool()>& pred, int maxTicks)
    {
        return tickUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(37));
                return pred();
            },
            maxTicks);
    }
    void realTicks(int n)
    {
        realTicksUntil([] { return false; }, n);
    }
    void openAndPlay(const char* file)
    {
        ASSERT_EQ(player->OpenFile(media(file).c_str()), S_OK);
        ASSERT_TRUE(openNow());
        ASSERT_TRUE(tickUntil([&] { return player->loadState() == 1; }, 3000, 1));
        ASSERT_EQ(player->Play(0), S_OK);
    }
};

TEST_F(InputsTest, InputWithoutDurationSeeksAndStops)
{
    openAndPlay("nodur.mkv");
    realTicks(10);

    ASSERT_EQ(player->Seek(2000, 0), S_OK);
    ASSERT_TRUE(realTicksUntil([&] { return status() == kStatusPlaying; }, 200)) << "the seek completes";
    ASSERT_TRUE(realTicksUntil([&] { return counter() >= 50; }, 100)) << "the picture after the seek";
    EXPECT_LE(counter(), 60);
    const int after = counter();
    realTicks(10);
    EXPECT_GE(counter(), after + 5) << "the picture moves on after the seek";

    ASSERT_EQ(player->Stop(0), S_OK);
    ASSERT_TRUE(realTicksUntil([&] { return status() == kStatusStopped; }, 200)) << "the stop's seek completes";
    EXPECT_TRUE(realTicksUntil([&] { return counter() <= 1; }, 100)) << "the first picture after the stop";
}

TEST_F(InputsTest, RawStreamPlaysThroughAndLoopsOncePerPass)
{
    openAndPlay("raw.h264");

    // 6 s of play: one pass of 4 s, then the second pass.
    int highest = 0;
    realTicksUntil(
        [&] {
            highest = std::max(highest, counter());
            return false;
        },
        150);
    EXPECT_GE(highest, 90) << "frames without time stamps play one after the other";
    const std::vector<int> codes = recorder.delivered();
    EXPECT_EQ(countOf(codes, kStatusLooped), 1) << "one loop per pass of the stream";
    EXPECT_LE(codes.size(), 8u);
    EXPECT_EQ(status(), kStatusPlaying);
    EXPECT_LE(counter(), 60) << "the second pass plays from the start";
    EXPECT_GE(counter(), 20);

    // A seek goes back to the start of the stream and drops up to its target.
    ASSERT_EQ(player->Seek(2000, 0), S_OK);
    ASSERT_TRUE(realTicksUntil([&] { return status() == kStatusPlaying; }, 200));
    ASSERT_TRUE(realTicksUntil([&] { return counter() >= 50; }, 100));
    EXPECT_LE(counter(), 60);
}

} // namespace
} // namespace pellumar::test
