#pragma once
// The picture that shows whether a path keeps pictures the right way up: red
// over blue with a white block near the top-left corner, so that neither a
// vertical nor a horizontal mirror of it passes. It is made by the ffmpeg
// program at test time (a still picture or a short video), and a picture read
// back from where a person would see it is checked at a few points.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace orientation {

constexpr int kWidth = 320, kHeight = 180;

// ffmpeg arguments (before the output path) that make the picture: one frame
// for a still picture, or two seconds at 25 frames per second for a video.
inline std::vector<std::string> ffmpegArguments(bool video = false)
{
    const std::string timing = video ? ":rate=25:duration=2" : "";
    std::vector<std::string> args{"-f", "lavfi", "-i", "color=c=red:size=320x90" + timing,
                                  "-f", "lavfi", "-i", "color=c=blue:size=320x90" + timing,
                                  "-f", "lavfi", "-i", "color=c=white:size=80x40" + timing,
                                  "-filter_complex", "[0][1]vstack[p];[p][2]overlay=16:16"};
    if (video)
        args.insert(args.end(), {"-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-pix_fmt", "yuv420p"});
    else
        args.insert(args.end(), {"-frames:v", "1"});
    return args;
}

// The same arguments quoted for a shell command line.
inline std::string ffmpegShellArguments(bool video = false)
{
    std::string line;
    for (const std::string& a : ffmpegArguments(video))
        line += "'" + a + "' ";
    return line;
}

// A point of the picture (as a fraction of its width and height) and the
// colour (0xRRGGBB) it shows when the picture is the right way up.
struct Point {
    double x, y;
    std::uint32_t rgb;
    const char* what;
};

inline const std::vector<Point>& points()
{
    static const std::vector<Point> list{
        {56.0 / kWidth, 36.0 / kHeight, 0xFFFFFF, "the white block near the top-left corner"},
        {0.75, 0.25, 0xFF0000, "red at the top right"},
        {0.40, 0.15, 0xFF0000, "red right of the block"},
        {56.0 / kWidth, 0.75, 0x0000FF, "blue under the block"},
        {0.75, 0.75, 0x0000FF, "blue at the bottom right"},
    };
    return list;
}

// Checks a picture of width x height whose pixel (x, y) the sampler gives as
// 0xRRGGBB; the failure names every point that differs and what it showed.
inline ::testing::AssertionResult upright(const std::function<std::uint32_t(int x, int y)>& sample, int width,
                                          int height, int tolerance = 60)
{
    if (width <= 0 || height <= 0)
        return ::testing::AssertionFailure() << "no picture (" << width << " x " << height << ")";
    std::ostringstream wrong;
    for (const Point& p : points()) {
        const int x = static_cast<int>(p.x * width), y = static_cast<int>(p.y * height);
        const std::uint32_t got = sample(x, y) & 0xFFFFFF;
        bool near = true;
        for (int shift : {16, 8, 0})
            near = near && std::abs(int((got >> shift) & 0xFF) - int((p.rgb >> shift) & 0xFF)) <= tolerance;
        if (!near)
            wrong << "\n  " << p.what << " at (" << x << ", " << y << ") shows #" << std::hex << got << std::dec;
    }
    if (!wrong.str().empty())
        return ::testing::AssertionFailure() << "the picture is not the right way up:" << wrong.str();
    return ::testing::AssertionSuccess();
}

// The same for BGRA rows, top row first (what ffmpeg's rawvideo bgra output and
// the engine's read-backs give).
inline ::testing::AssertionResult uprightBgra(const std::uint8_t* bgra, int width, int height, int tolerance = 60)
{
    if (!bgra)
        return ::testing::AssertionFailure() << "no picture";
    return upright(
        [&](int x, int y) {
            const std::uint8_t* p = bgra + (static_cast<std::size_t>(y) * width + x) * 4;
            return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        },
        width, height, tolerance);
}

} // namespace orientation
