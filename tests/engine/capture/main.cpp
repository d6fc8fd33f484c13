// The media the output tests show, made by the ffmpeg program.
#include "tests/engine/enginefixture.h"
#include "media_env.h"
#include "orientation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // As on a machine without a sound card: no audio driver opens a playback device.
    setenv("SDL_AUDIODRIVER", "no-sound-card", 1);
    const auto listClip = [](const std::string& colour) {
        return "-f lavfi -i color=c=" + colour + ":size=32x48:rate=25:duration=1 "
               "-f lavfi -i testsrc=size=32x48:rate=25:duration=1 "
               "-filter_complex '[0][1]hstack' -c:v libx264 -g 25 -pix_fmt yuv420p";
    };
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 ";
    auto tone = [](int hertz) {
        return "-f lavfi -i testsrc=size=320x180:rate=25:duration=3 -f lavfi -i sine=frequency=" + std::to_string(hertz)
               + ":sample_rate=44100:duration=3 -c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest";
    };
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment({
        // Two clips of 2 s each: colour bars and a moving test pattern, with sound.
        {"bars.mp4", "-f lavfi -i smptebars=size=320x180:rate=25:duration=2 " + sine
                         + "-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
        {"pattern.mp4", "-f lavfi -i testsrc=size=320x180:rate=25:duration=2 " + sine
                            + "-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
        // Two clips of 3 s, each with a tone of its own.
        {"tone440.mp4", tone(440)},
        {"tone1000.mp4", tone(1000)},
        // Three clips of 1 s for play lists: a solid colour on the left half, a counting test
        // pattern on the right.
        {"red.mp4", listClip("red")},
        {"green.mp4", listClip("0x00FF00")},
        {"blue.mp4", listClip("blue")},
        // A still picture of 320 x 180 in four coloured quadrants.
        {"quads.png", "-f lavfi -i color=c=red:size=160x90 -f lavfi -i color=c=blue:size=160x90 "
                      "-f lavfi -i color=c=lime:size=160x90 -f lavfi -i color=c=white:size=160x90 "
                      "-filter_complex '[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack' -frames:v 1"},
        // Red over blue with a white block near the top-left corner: shows a picture turned over.
        {"orient.png", orientation::ffmpegShellArguments()},
    }));
    ::testing::AddGlobalTestEnvironment(new outputtest::ReleaseEngine);
    return RUN_ALL_TESTS();
}
