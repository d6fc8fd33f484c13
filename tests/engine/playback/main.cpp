// Test media of the playback tests, made by the ffmpeg program: a video whose
// frame number is burnt in as eight black or white bars (bit i of the number
// in bar i, 40 pixels each), test patterns of several sizes and pixel
// formats, and pictures.
#include "media_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string counterVideo(const std::string& seconds, int keyInterval = 25)
{
    return "-f lavfi -i color=c=black:size=320x240:rate=25:duration=" + seconds
           + " -vf 'geq=lum=if(bitand(N\\,pow(2\\,floor(X/40)))\\,235\\,16):cb=128:cr=128'"
             " -c:v libx264 -g " + std::to_string(keyInterval) + " -pix_fmt yuv420p";
}

std::string counterVideo(int seconds)
{
    return counterVideo(std::to_string(seconds));
}

// A moving lavfi test pattern of seconds seconds at 25 pictures a second.
std::string pattern(const std::string& source, const std::string& size, int seconds)
{
    return "-f lavfi -i " + source + "=size=" + size + ":rate=25:duration=" + std::to_string(seconds) + " -g 25";
}

std::vector<mediatest::MediaFile> mediaFiles()
{
    return {
        {"counter.mp4", counterVideo(4)},
        {"short.mp4", counterVideo(1)},
        {"counter-sound.mp4", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 " + counterVideo(2)
                                  + " -c:a aac -ac 2 -shortest"},
        // Written to a pipe: the container knows no duration and has no index.
        {"nodur.mkv", counterVideo(4) + " -f matroska - >"},
        // A raw elementary stream: no container, no time stamps.
        {"raw.h264", counterVideo(4) + " -f h264"},
        // Served as live streams: 1024 frames, so that the number goes on across a loop.
        {"live.ts", counterVideo("40.96") + " -sc_threshold 0 -f mpegts"},
        // A stream joined between two key frames: its first key frame comes seconds after its start.
        {"midgop.ts", "ffmpeg -nostdin -hide_banner -loglevel error -y " + counterVideo("12", 100)
                          + " -sc_threshold 0 -f mpegts - | ffmpeg -nostdin -hide_banner -loglevel error -y -i - -ss 1 -c copy"
                            " -copyinkf -f mpegts {out}",
         true},
        // Pictures of one size, format and codec, then others.
        {"pattern720.mp4", pattern("testsrc2", "1280x720", 3) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
        {"bars720.mp4", pattern("smptehdbars", "1280x720", 3) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
        // Colour bars (top and bottom unlike) in each matrix, for pictures scaled on decoding.
        {"bars-601.mp4", pattern("smptehdbars", "640x360", 12)
                             + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -colorspace smpte170m"},
        {"bars-709.mp4", pattern("smptehdbars", "640x360", 12)
                             + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -colorspace bt709"},
        {"pattern576-444.mp4", pattern("testsrc2", "1024x576", 3) + " -c:v libx264 -preset ultrafast -pix_fmt yuv444p"},
        {"red.png", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"},
        {"wide.png", "-f lavfi -i color=c=blue:size=400x200 -frames:v 1"},
    };
}

} // namespace

int main(int argc, char** argv)
{
    // No sound card on a test machine: audio goes nowhere.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment(mediaFiles()));
    return RUN_ALL_TESTS();
}
