// The media the input and output tests play, made by the ffmpeg program.
#include "media_env.h"

#include <gtest/gtest.h>

namespace {

std::vector<mediatest::MediaFile> mediaFiles()
{
    const std::string video = "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 ";
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 ";
    std::vector<mediatest::MediaFile> files = {
        // Video with a frame counter and a sine tone.
        {"av.mp4", video + sine + "-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -ac 2 -shortest"},
        // Uncompressed audio only: what the decoder gives is the sine itself.
        {"sine.wav", "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 -ac 2 -c:a pcm_s16le"},
        // Two audio tracks, the second tagged as the one to prefer; long enough that a reader whose
        // sound is not taken stops reading well before the end.
        {"twotracks.mkv", "-f lavfi -i testsrc=size=160x120:rate=25:duration=12 "
                       "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=12 "
                       "-f lavfi -i sine=frequency=880:sample_rate=44100:duration=12 "
                       "-map 0:v -map 1:a -map 2:a -c:v libx264 -c:a aac "
                       "-metadata:s:a:0 language=eng -metadata:s:a:1 language=chi"},
        // A still picture.
        {"still.png", "-f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1"},
        // A raw stream: no container duration.
        {"raw.h264", video + "-c:v libx264 -f h264"},
        // MPEG-TS for the served inputs.
        {"av.ts", video + sine + "-c:v libx264 -g 25 -c:a aac -f mpegts"},
        // Live catch-up: 30 fps, a key frame every half second, every frame a reference.
        {"catchup.ts", "-f lavfi -i testsrc=size=160x120:rate=30:duration=2.4 -c:v libx264 -bf 0 -g 15 "
                       "-keyint_min 15 -sc_threshold 0 -f mpegts"},
        // Interlaced: moving content filmed at 50 fields a second, top field first, 25 frames a second.
        {"interlaced.mkv", "-f lavfi -i testsrc2=size=320x240:rate=50:duration=2 "
                           "-vf tinterlace=mode=interleave_top,setfield=tff -c:v libx264 -flags +ildct+ilme "
                           "-x264-params tff=1 -qp 0 -g 25 -pix_fmt yuv420p"},
        // Halved by the codec band by band: B-frames, 360 rows cropped from 368 decoded.
        {"bands.mp4", "-f lavfi -i testsrc2=size=640x360:rate=25:duration=2 -c:v libx264 -bf 3 -g 25 "
                      "-pix_fmt yuv420p"},
        // Four slices a picture, for a decoder that takes them side by side.
        {"bands-slices.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 "
                             "-x264-params slices=4 -pix_fmt yuv420p"},
        // A raw stream with bytes overwritten in its middle: pictures concealed by the decoder.
        {"bands-damaged.h264",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -bf 2 -g 50 "
         "-pix_fmt yuv420p -f h264 {out} && head -c 600 /dev/zero | tr '\\0' '\\377' "
         "| dd of={out} bs=1 seek=30000 conv=notrunc status=none",
         true},
    };
    // Twenty audio tracks.
    std::string many = "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -f lavfi -i sine=duration=1 -map 0:v";
    for (int i = 0; i < 20; ++i)
        many += " -map 1:a";
    files.push_back({"many.mkv", many + " -c:v libx264 -c:a aac"});
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(mediatest::makeMediaEnvironment(mediaFiles()));
    return RUN_ALL_TESTS();
}
