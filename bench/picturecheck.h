// Checking what a benchmark showed: the picture an X window shows, read back
// from the X server, against the picture the ffmpeg program makes of the same
// content at the same size, compared by their peak signal-to-noise ratio. A
// wrong, shifted or frozen picture would otherwise pass and could look fast:
// a benchmark whose picture differs reports an error instead of a ratio.
//
// Include after every other header: the X headers define short macro names.
#pragma once

#include "childprocess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace benchsupport {

// The least peak signal-to-noise ratio (dB, over R, G and B) at which a
// shown picture counts as the reference's. The engine's own halving and
// conversion land within a level or two of ffmpeg's; a picture one pixel
// off, of another frame of moving content, or of other colours falls far
// below it.
constexpr double kPsnrFloor = 35.0;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra; // B, G, R and a fourth byte a pixel, rows one after the other
    bool empty() const { return width <= 0 || height <= 0; }
    const std::uint8_t* pixel(int x, int y) const { return bgra.data() + (std::size_t(y) * width + x) * 4; }
};

// The part (x, y, width, height) of a window as the X server shows it; empty
// when it cannot be read.
inline Picture readWindow(Display* display, Window window, int x, int y, int width, int height)
{
    Picture p;
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = width;
    p.height = height;
    p.bgra.resize(std::size_t(width) * height * 4);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000
                        && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* out = p.bgra.data() + std::size_t(row) * width * 4;
        if (direct) {
            std::memcpy(out, image->data + std::ptrdiff_t(row) * image->bytes_per_line, std::size_t(width) * 4);
            continue;
        }
        for (int column = 0; column < width; ++column) {
            const unsigned long v = XGetPixel(image, column, row);
            out[column * 4 + 0] = static_cast<std::uint8_t>(v & 0xFF);
            out[column * 4 + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
            out[column * 4 + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
            out[column * 4 + 3] = 0xFF;
        }
    }
    XDestroyImage(image);
    return p;
}

// The part (x, y, width, height) of a picture; empty when it does not lie inside.
inline Picture crop(const Picture& from, int x, int y, int width, int height)
{
    Picture p;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > from.width || y + height > from.height)
        return p;
    p.width = width;
    p.height = height;
    p.bgra.resize(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row)
        std::memcpy(p.bgra.data() + std::size_t(row) * width * 4, from.pixel(x, y + row), std::size_t(width) * 4);
    return p;
}

// The peak signal-to-noise ratio of b against a over R, G and B in dB: 99 for
// the same pictures, 0 for pictures of different sizes.
inline double psnr(const Picture& a, const Picture& b)
{
    if (a.empty() || a.width != b.width || a.height != b.height)
        return 0;
    double squares = 0;
    const std::size_t pixels = std::size_t(a.width) * a.height;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(a.bgra[i * 4 + c]) - double(b.bgra[i * 4 + c]);
            squares += d * d;
        }
    const double mean = squares / (double(pixels) * 3);
    return mean <= 0 ? 99 : std::min(99.0, 10 * std::log10(255.0 * 255.0 / mean));
}

// The pictures the ffmpeg program makes as raw BGRA of width x height: args
// are its inputs and filters (everything before the output), whose last
// filter brings the pictures to that size; at most `most` of them.
inline std::vector<Picture> ffmpegPictures(const std::vector<std::string>& args, int width, int height, int most)
{
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const char* a : {"-frames:v", "", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra", "pipe:1"})
        argv.push_back(*a ? a : std::to_string(most));
    Process ffmpeg(argv, true);
    std::vector<Picture> out;
    const std::size_t bytes = std::size_t(width) * height * 4;
    while (static_cast<int>(out.size()) < most) {
        Picture p;
        p.width = width;
        p.height = height;
        p.bgra.resize(bytes);
        if (!ffmpeg.readBytes(p.bgra.data(), bytes))
            break;
        out.push_back(std::move(p));
    }
    rusage usage{};
    ffmpeg.finish(&usage);
    return out;
}

// The candidate most like the shown picture: its index and ratio (-1 and 0 without candidates).
struct Match {
    int index = -1;
    double psnr = 0;
};
inline Match bestMatch(const Picture& shown, const std::vector<Picture>& candidates)
{
    Match best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const double v = psnr(candidates[i], shown);
        if (best.index < 0 || v > best.psnr)
            best = Match{static_cast<int>(i), v};
    }
    return best;
}

// Saves a picture as a PNG file (through the ffmpeg program), for a look at
// a check that failed; false when it could not.
inline bool savePicture(const Picture& p, const std::string& path)
{
    if (p.empty())
        return false;
    const std::string raw = path + ".bgra";
    if (std::FILE* f = std::fopen(raw.c_str(), "wb")) {
        const bool written = std::fwrite(p.bgra.data(), 1, p.bgra.size(), f) == p.bgra.size();
        if (std::fclose(f) != 0 || !written)
            return false;
    } else {
        return false;
    }
    Process ffmpeg({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                    std::to_string(p.width) + "x" + std::to_string(p.height), "-i", raw, "-frames:v", "1", path});
    rusage usage{};
    const bool made = ffmpeg.finish(&usage);
    std::filesystem::remove(raw);
    return made;
}

// Where a window read back shows one stream, and which of its clip's
// pictures it should be: expected, give or take slack pictures (the clip's
// pictures counted from 0 as the ffmpeg program decodes them).
struct ShownCell {
    int x = 0, y = 0;
    int clip = 0;
    int expected = 0;
    int slack = 1;
};

// A window's picture read back at a known moment, with the streams it shows.
struct ShownPicture {
    std::string when;
    Picture picture;
    std::vector<ShownCell> cells;
};

// Checks every cell of every picture read back against its clip's pictures,
// made by the ffmpeg program as the reference makes them: the clip's
// pictures through `filters` (each ending at width x height in BGRA; the
// pictures are picked where the text "SELECT" stands in them, else first), one
// run a clip. A cell passes when the candidate within its slack most like it
// reaches the floor. Returns an empty text when every cell passes, else what
// differed; the pictures of the first cells that failed are saved into
// folder (shown and expected, as PNG, their names starting with prefix).
// *worst receives the lowest ratio of the best matches.
inline std::string checkCells(const std::vector<std::string>& clips, const std::vector<std::string>& filters, int width,
                              int height, const std::vector<ShownPicture>& shown, const std::string& folder,
                              const std::string& prefix, double* worst)
{
    *worst = 99;
    // The clip's pictures to make: every cell's expected ones with their slack.
    std::vector<std::vector<int>> wanted(clips.size());
    for (const ShownPicture& s : shown)
        for (const ShownCell& c : s.cells)
            for (int i = std::max(0, c.expected - c.slack); i <= c.expected + c.slack; ++i)
                wanted[c.clip].push_back(i);
    std::vector<std::vector<Picture>> made(clips.size());
    for (std::size_t clip = 0; clip < clips.size(); ++clip) {
        auto& indices = wanted[clip];
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        if (indices.empty())
            continue;
        std::string select;
        for (std::size_t i = 0; i < indices.size();) {
            std::size_t j = i;
            while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
                ++j;
            select += (select.empty() ? "" : "+") + std::string("between(n,") + std::to_string(indices[i]) + ","
                      + std::to_string(indices[j]) + ")";
            i = j + 1;
        }
        std::string chain = filters[clip];
        const std::string picked = "select='" + select + "'";
        if (const auto at = chain.find("SELECT"); at != std::string::npos)
            chain.replace(at, 6, picked);
        else
            chain = picked + "," + chain;
        made[clip] = ffmpegPictures({"-i", clips[clip], "-vf", chain}, width,
                                    height, static_cast<int>(indices.size()));
    }
    std::string failures;
    int saved = 0;
    for (const ShownPicture& s : shown)
        for (const ShownCell& c : s.cells) {
            const Picture part = crop(s.picture, c.x, c.y, width, height);
            const auto& indices = wanted[c.clip];
            std::vector<Picture> candidates;
            std::vector<int> numbers;
            for (std::size_t i = 0; i < indices.size() && i < made[c.clip].size(); ++i)
                if (indices[i] >= c.expected - c.slack && indices[i] <= c.expected + c.slack) {
                    candidates.push_back(made[c.clip][i]);
                    numbers.push_back(indices[i]);
                }
            const Match m = bestMatch(part, candidates);
            *worst = std::min(*worst, m.psnr);
            if (m.index >= 0 && m.psnr >= kPsnrFloor)
                continue;
            char line[256];
            std::snprintf(line, sizeof line,
                          "%s%s: the stream at (%d, %d) matches picture %d of clip %d best at %.1f dB (expected "
                          "%d ± %d, floor %.0f dB)",
                          failures.empty() ? "" : "; ", s.when.c_str(), c.x, c.y, m.index >= 0 ? numbers[m.index] : -1,
                          c.clip, m.psnr, c.expected, c.slack, kPsnrFloor);
            failures += line;
            if (saved < 4 && !folder.empty()) {
                const std::string stem = folder + "/" + prefix + "-mismatch" + std::to_string(saved++);
                savePicture(part, stem + "-shown.png");
                const auto at = std::find(numbers.begin(), numbers.end(), c.expected);
                if (at != numbers.end())
                    savePicture(candidates[at - numbers.begin()], stem + "-expected.png");
            }
        }
    if (!failures.empty() && saved > 0)
        failures += " (pictures in " + folder + ")";
    return failures;
}

} // namespace benchsupport
