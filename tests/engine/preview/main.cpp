// The clips the preview player and the side exports play, made by the ffmpeg program.
#include "media_env.h"
#include "orientation.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string video = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 ";
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 ";
    // Subtitled clips: 4 s of dark blue with a tone, the subtitle from 1 s to 2 s.
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const std::string blueTone = "-f lavfi -i color=c=0x204060:size=320x240:rate=25:duration=4 "
                                 "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 ";
    const std::string blueToneCodecs = "-c:v mpeg4 -q:v 3 -g 5 -pix_fmt yuv420p -c:a aac -ac 2 -t 4 -f matroska ";
    auto srt = [&](const std::string& more) {
        return "printf '1\\n00:00:01,000 --> 00:00:02,000\\nSUBTITLE\\n\\n' > {out}.srt && " + ff + blueTone +
               "-i {out}.srt -map 0:v -map 1:a -map 2:s " + blueToneCodecs + "-c:s srt " + more +
               "{out} && rm -f {out}.srt";
    };
    // Styled: big bold yellow letters at the top centre.
    const std::string ass =
        "printf '%s\\n' '[Script Info]' 'ScriptType: v4.00+' 'PlayResX: 320' 'PlayResY: 240' '' '[V4+ Styles]' "
        "'Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
        "MarginL, MarginR, MarginV, Encoding' "
        "'Style: Top,Liberation Sans,48,&H0000FFFF,&H0000FFFF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,2,0,8,"
        "10,10,10,1' '' '[Events]' 'Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text' "
        "'Dialogue: 0,0:00:01.00,0:00:02.00,Top,,0,0,0,,TOP' > {out}.ass && " +
        ff + blueTone + "-i {out}.ass -map 0:v -map 1:a -map 2:s " + blueToneCodecs + "-c:s ass {out} && rm -f {out}.ass";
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
        // Subtitled clips (the DVD one is made from the plain one by the test).
        {"subs-none.mkv", blueTone + blueToneCodecs},
        {"subs-srt.mkv", srt(""), true},
        // The same with the container's time starting at 1.4 s.
        {"subs-srt-offset.mkv", srt("-output_ts_offset 1.4 "), true},
        {"subs-ass.mkv", ass, true},
        // Sound only.
        {"tone.wav", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 -c:a pcm_s16le"},
    }));
    return RUN_ALL_TESTS();
}
