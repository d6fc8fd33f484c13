#include "engine/base/strings.h"
#include "engine/media/audiorender.h"
#include "engine/media/ffplayer.h"
#include "media_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;
using mediatest::mediaPath;

namespace {

std::vector<std::int16_t> readSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

long firstNonZero(const std::vector<std::int16_t>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0)
            return static_cast<long>(i);
    return -1;
}

// Where the tone starts in what the device got: the device plays silence before it.
long toneOffset(const std::vector<std::int16_t>& out, const std::vector<std::int16_t>& reference)
{
    const long o = firstNonZero(out);
    const long r = firstNonZero(reference);
    if (o < 0 || r < 0)
        return -1;
    // The faded first samples may round to zero: settle on the offset that
    // matches a stretch after the ramp.
    for (long d = -16; d <= 16; ++d) {
        const long at = o - r + d;
        if (at < 0 || static_cast<std::size_t>(at) + 2048 > out.size() || reference.size() < 2048)
            continue;
        if (std::memcmp(&out[at + 1024], &reference[1024], 1024 * 2) == 0)
            return at;
    }
    return -1;
}

// What the device got, from `from` on without the silence a starved output
// plays when the decoder falls behind (a loaded machine): runs of at least
// `minRun` zero samples. The tone itself never holds such a run.
std::vector<std::int16_t> withoutUnderruns(const std::vector<std::int16_t>& out, std::size_t from,
                                           std::size_t minRun = 256)
{
    std::vector<std::int16_t> kept(out.begin(), out.begin() + from);
    std::size_t i = from;
    while (i < out.size()) {
        std::size_t j = i;
        while (j < out.size() && out[j] == 0)
            ++j;
        if (j - i < minRun)
            kept.insert(kept.end(), out.begin() + i, out.begin() + j);
        if (j < out.size())
            kept.push_back(out[j]);
        i = j + 1;
    }
    return kept;
}

void waitFor(const std::function<bool()>& done, int ms = 10000)
{
    for (int i = 0; i < ms && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Decodes sine.wav through the demuxing source and plays it on SDL's disk driver.
class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outFile = mediaPath("") + "disk-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", outFile.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        const std::string ref = mediaPath("sine.s16");
        // Cases run in processes of their own: write aside, then rename, so a
        // second process never reads a half-written reference.
        if (mediatest::run("test -f " + ref + " || { ffmpeg -nostdin -loglevel error -y -i " + mediaPath("sine.wav") +
                           " -f s16le -ac 2 " + ref + ".$$ && mv -f " + ref + ".$$ " + ref + "; }") == 0)
            reference = readSamples(ref);
    }
    void TearDown() override { std::remove(outFile.c_str()); }

    // Plays the whole file at the volume; the samples the device received.
    std::vector<std::int16_t> play(int volume, bool discard = false)
    {
        FFPlayer source;
        const std::u16string path = toUtf16(mediaPath("sine.wav"));
        EXPECT_TRUE(source.Open(path.c_str()));
        source.Play();
        // The whole two seconds fit in the output queue: decode them first.
        Queue* queue = source.GetAudioOutput();
        int last = -1;
        waitFor([&] {
            const int n = queue->Count();
            const bool stable = source.IsEndOfStream() && n == last;
            last = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return stable;
        });
        int layout = 0, channels = 0, rate = 0;
        EXPECT_TRUE(source.GetAudioInfo(&layout, &channels, &rate));
        CAudioRender output;
        output.SetInputQueue(queue);
        EXPECT_TRUE(output.Open(layout, channels, rate));
        EXPECT_EQ(output.deviceRate(), 48000);
        EXPECT_EQ(output.deviceChannels(), 2);
        output.SetVolume(volume);
        output.SetDiscard(discard);
        output.Play();
        waitFor([&] { return output.IsEndOfStream(); });
        EXPECT_TRUE(output.IsEndOfStream());
        EXPECT_NEAR(output.GetHighestEndTime(), discard ? 0 : 2000, 25);
        output.Close();
        source.Close();
        return readSamples(outFile);
    }

    std::string outFile;
    std::vector<std::int16_t> reference;
};

} // namespace

TEST(AudioRenderTest, BufferSizesAndFallbacks)
{
    EXPECT_EQ(CAudioRender::wantedBufferSamples(44100), 2048);
    EXPECT_EQ(CAudioRender::wantedBufferSamples(48000), 2048);
    EXPECT_EQ(CAudioRender::wantedBufferSamples(8000), 512);
    EXPECT_EQ(CAudioRender::wantedBufferSamples(192000), 8192);
    // Six channels refused: four, two, one, then a lower rate.
    std::vector<int> tried;
    for (int c = 6; c != 0; c = CAudioRender::channelFallback(c))
        tried.push_back(c);
    EXPECT_EQ(tried, (std::vector<int>{6, 4, 2, 1}));
    EXPECT_EQ(CAudioRender::channelFallback(12), 6);
}

TEST(AudioRenderTest, VolumeScale)
{
    CAudioRender output;
    struct Case {
        int set;
        int get;
    } cases[] = {{50, 50}, {100, 100}, {0, 0}, {33, 32}, {1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(output.SetVolume(c.set), c.set);
        EXPECT_EQ(output.GetVolume(), c.get) << c.set;
    }
}

TEST(AudioRenderTest, FadeRampsStayWithinTheirBytes)
{
    std::vector<std::int16_t> buffer(2048, 10000);
    CAudioRender::fadeIn(reinterpret_cast<std::uint8_t*>(buffer.data()), 4096);
    EXPECT_EQ(buffer[0], static_cast<std::int16_t>(10000.0 * 1 / 1024));
    EXPECT_EQ(buffer[511], static_cast<std::int16_t>(10000.0 * 1023 / 1024));
    EXPECT_EQ(buffer[512], 10000); // beyond 1024 bytes nothing changes
    for (int k = 1; k < 512; ++k)
        EXPECT_GE(buffer[k], buffer[k - 1]);

    std::vector<std::int16_t> tail(2048, -10000);
    CAudioRender::fadeOut(reinterpret_cast<std::uint8_t*>(tail.data()), 4096);
    EXPECT_EQ(tail[1535], -10000);
    EXPECT_EQ(tail[1536], static_cast<std::int16_t>(-10000.0 * (1 - 1.0 / 1024)));
    EXPECT_EQ(tail[2047], static_cast<std::int16_t>(-10000.0 * (1 - 1023.0 / 1024)));

    // A short buffer ramps over its own length.
    std::vector<std::int16_t> small(100, 1000);
    CAudioRender::fadeIn(reinterpret_cast<std::uint8_t*>(small.data()), 200);
    EXPECT_EQ(small[99], static_cast<std::int16_t>(1000.0 * 199 / 200));
}

TEST_F(AudioOutputTest, FullVolumeEqualsTheDecodedSine)
{
    ASSERT_GT(reference.size(), 100000u);
    const auto played = play(100);
    // Find the tone after its fade-in, then compare sample by sample.
    const long offset = toneOffset(played, reference);
    ASSERT_GE(offset, 0);
    const auto out = withoutUnderruns(played, static_cast<std::size_t>(offset));
    ASSERT_LE(static_cast<std::size_t>(offset) + reference.size(), out.size());
    // The first 1024 bytes ramp up from silence.
    for (int i = 0; i < 512; ++i) {
        const double ramp = static_cast<double>(reference[i]) * (2.0 * i + 1) / 1024;
        EXPECT_EQ(out[offset + i], static_cast<std::int16_t>(ramp)) << i;
    }
    long differing = 0;
    for (std::size_t i = 512; i < reference.size(); ++i)
        differing += out[offset + i] != reference[i];
    EXPECT_EQ(differing, 0);
}

// The host program handles SIGTERM and SIGINT (its close); the sound output
// must not let SDL put its own handlers in their place, which only queue a
// quit event that no one reads, so that the signals were no longer obeyed.
// What the signals had before is what they keep (a test started in the
// background by a shell finds SIGINT ignored).
TEST_F(AudioOutputTest, OpeningTheSoundLeavesTermAndIntToTheHost)
{
    ASSERT_GT(reference.size(), 100000u);
    const int signalNumbers[] = {SIGTERM, SIGINT};
    struct sigaction before[2] {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(::sigaction(signalNumbers[i], nullptr, &before[i]), 0);
    play(100);
    for (int i = 0; i < 2; ++i) {
        struct sigaction current {};
        ASSERT_EQ(::sigaction(signalNumbers[i], nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, before[i].sa_handler) << "a handler was put on signal " << signalNumbers[i];
    }
}

TEST_F(AudioOutputTest, HalfVolumeHalvesTheAmplitude)
{
    ASSERT_GT(reference.size(), 100000u);
    const auto played = play(50);
    std::vector<std::int16_t> expected(reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i)
        expected[i] = static_cast<std::int16_t>(reference[i] * 64 / 128);
    const long offset = toneOffset(played, expected);
    ASSERT_GE(offset, 0);
    const auto out = withoutUnderruns(played, static_cast<std::size_t>(offset));
    ASSERT_LE(static_cast<std::size_t>(offset) + expected.size(), out.size());
    long differing = 0;
    for (std::size_t i = 512; i < expected.size(); ++i) {
        if (out[offset + i] != expected[i] && differing++ < 5)
            ADD_FAILURE() << i << ": " << out[offset + i] << " vs " << expected[i] << " ref " << reference[i];
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(AudioOutputTest, DiscardDrainsInSilence)
{
    const auto out = play(100, true);
    // The device kept running and received at least one buffer, all of it silence.
    ASSERT_GE(out.size(), std::size_t(CAudioRender::wantedBufferSamples(48000)) * 2);
    for (std::int16_t s : out)
        ASSERT_EQ(s, 0);
}

namespace {

class FakeMixer : public IAudioMixer {
public:
    bool Open() override { return openOk; }
    bool FindControl(int kind, long* maximum) override
    {
        foundKind = kind;
        *maximum = maximumValue;
        return hasControl;
    }
    bool SetControl(long v) override
    {
        value = v;
        return true;
    }
    void Close() override { ++closed; }

    bool openOk = true;
    bool hasControl = true;
    long maximumValue = 65535;
    int foundKind = -1;
    long value = -1;
    int closed = 0;
};

} // namespace

TEST(AudioVolumeTest, ScalesToTheControlRange)
{
    auto owned = std::make_unique<FakeMixer>();
    FakeMixer* mixer = owned.get();
    CAudioVolume volume(std::move(owned));
    EXPECT_TRUE(volume.SetVolume(0, 50));
    EXPECT_EQ(mixer->value, 32767);
    EXPECT_EQ(mixer->foundKind, 0);
    EXPECT_TRUE(volume.SetVolume(3, 100));
    EXPECT_EQ(mixer->value, 65535);
    EXPECT_EQ(mixer->foundKind, 3);
    mixer->hasControl = false;
    EXPECT_FALSE(volume.SetVolume(1, 10));
    mixer->openOk = false;
    EXPECT_FALSE(volume.SetVolume(1, 10));
    EXPECT_EQ(mixer->closed, 3);
}
