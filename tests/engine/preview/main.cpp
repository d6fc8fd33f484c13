// The clips the preview player and the side exports play, made by the ffmpeg program.
#include "media_env.h"
#include "orientation.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string video = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 ";
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 ";
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment({
        // Moving pictures with a tone.
        {"av.mp4", video + sine + "-c:v mpeg4 -q:v 5 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
        // Pictures only: the external clock leads.
        {"video.mp4", video + "-c:v mpeg4 -q:v 5 -g 25 -pix_fmt yuv420p"},
        // A container whose time starts at 1.4 s.
        {"offset.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg4 -output_ts_offset 1.4"},
        // The orientation picture as a video, as a PNG and as a BMP (stored bottom row first).
        {"orient.mp4", orientation::ffmpegShellArguments(true)},
        {"orient.png", orientation::ffmpegShellArguments()},
        {"orient.bmp", orientation::ffmpegShellArguments()},
        // Sound only.
        {"tone.wav", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 -c:a pcm_s16le"},
    }));
    return RUN_ALL_TESTS();
}
