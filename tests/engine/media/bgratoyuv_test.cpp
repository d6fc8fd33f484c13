// The encoders' BGRA to YUV 4:2:0 conversion against the scaler it stands in
// for: every sample of every plane must be the scaler's, at the sizes
// outputs use and at sizes that leave the wide loops a tail.
#include "engine/media/bgratoyuv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

using namespace pellumar;

namespace {

struct Planes {
    Planes(int width, int height)
        : frame(av_frame_alloc())
    {
        frame->width = width;
        frame->height = height;
        frame->format = AV_PIX_FMT_YUV420P;
        EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
        // Poisoned: a sample left unwritten differs from the scaler's.
        for (int p = 0; p < 3; ++p)
            std::memset(frame->data[p], 0x5A, static_cast<std::size_t>(frame->linesize[p]) * (p ? height / 2 : height));
    }
    ~Planes() { av_frame_free(&frame); }
    AVFrame* frame;
};

// The first sample that differs, or "" when every one is the same.
std::string firstDifference(const AVFrame* a, const AVFrame* b, int width, int height)
{
    const char* names[] = {"Y", "U", "V"};
    for (int p = 0; p < 3; ++p) {
        const int w = p ? width / 2 : width, h = p ? height / 2 : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int va = a->data[p][static_cast<std::ptrdiff_t>(y) * a->linesize[p] + x];
                const int vb = b->data[p][static_cast<std::ptrdiff_t>(y) * b->linesize[p] + x];
                if (va != vb)
                    return std::string(names[p]) + " at " + std::to_string(x) + "," + std::to_string(y) + ": "
                           + std::to_string(va) + " against " + std::to_string(vb);
            }
    }
    return "";
}

enum class Kind { Random, Ramps, EveryColour };

// BGRA rows of pitch bytes (the bytes past 4 x width are noise).
std::vector<std::uint8_t> picture(Kind kind, int width, int height, std::ptrdiff_t pitch)
{
    std::vector<std::uint8_t> p(static_cast<std::size_t>(pitch) * height);
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 7 + height);
    for (auto& b : p) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    if (kind == Kind::Random)
        return p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* d = &p[static_cast<std::size_t>(y) * pitch + x * 4];
            if (kind == Kind::Ramps) {
                // Top and bottom unlike, a bar of pure white and one of black.
                const bool bar = x % 97 < 9;
                d[0] = bar ? (y < height / 2 ? 255 : 0) : static_cast<std::uint8_t>(x * 255 / width);
                d[1] = bar ? (y < height / 2 ? 255 : 0) : static_cast<std::uint8_t>(y * 255 / height);
                d[2] = static_cast<std::uint8_t>(y < height / 2 ? 255 - x % 256 : (x ^ y) & 0xFF);
            } else {
                // Each of the 2^24 colours once on a 4096 x 4096 picture.
                const std::uint32_t c = static_cast<std::uint32_t>(y) * width + x;
                d[0] = static_cast<std::uint8_t>(c);
                d[1] = static_cast<std::uint8_t>(c >> 8);
                d[2] = static_cast<std::uint8_t>(c >> 16);
            }
        }
    return p;
}

} // namespace

TEST(BgraToYuv420, GivesTheScalersNearestSampleValues)
{
    struct Case {
        Kind kind;
        int width, height;
        int extraPitch; // bytes past each row
    };
    const Case cases[] = {
        {Kind::Random, 2, 2, 0},        {Kind::Random, 18, 6, 0},       {Kind::Random, 34, 10, 12},
        {Kind::Random, 722, 578, 0},    {Kind::Ramps, 1920, 1080, 0},   {Kind::Random, 1920, 1080, 64},
        {Kind::Ramps, 1280, 720, 0},    {Kind::Random, 3840, 2160, 0},  {Kind::EveryColour, 4096, 4096, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " kind "
                     + std::to_string(static_cast<int>(c.kind)) + " pitch +" + std::to_string(c.extraPitch));
        const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(c.width) * 4 + c.extraPitch;
        const auto bgra = picture(c.kind, c.width, c.height, pitch);

        Planes theirs(c.width, c.height), ours(c.width, c.height);
        SwsContext* scaler = sws_getContext(c.width, c.height, AV_PIX_FMT_BGRA, c.width, c.height, AV_PIX_FMT_YUV420P,
                                            SWS_POINT, nullptr, nullptr, nullptr);
        ASSERT_NE(scaler, nullptr);
        const std::uint8_t* const rows[4] = {bgra.data(), nullptr, nullptr, nullptr};
        const int pitches[4] = {static_cast<int>(pitch), 0, 0, 0};
        ASSERT_EQ(sws_scale(scaler, rows, pitches, 0, c.height, theirs.frame->data, theirs.frame->linesize), c.height);
        sws_freeContext(scaler);

        std::uint8_t* const planes[3] = {ours.frame->data[0], ours.frame->data[1], ours.frame->data[2]};
        ASSERT_TRUE(convertBgraToYuv420(bgra.data(), pitch, c.width, c.height, planes, ours.frame->linesize))
            << "this build's scaler gives other values: the encoders convert with the scaler, at its cost";
        EXPECT_EQ(firstDifference(ours.frame, theirs.frame, c.width, c.height), "");
    }
}

TEST(BgraToYuv420, OddSizesAreLeftToTheScalerUntouched)
{
    const int sizes[][2] = {{3, 2}, {2, 3}, {1919, 1080}, {0, 2}, {-2, 2}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        std::vector<std::uint8_t> bgra(4 * 2000 * 1100, 0xFF);
        std::vector<std::uint8_t> y(2000 * 1100, 7), u(1000 * 550, 7), v(1000 * 550, 7);
        std::uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
        const int linesizes[3] = {2000, 1000, 1000};
        EXPECT_FALSE(convertBgraToYuv420(bgra.data(), 4 * 2000, s[0], s[1], planes, linesizes));
        EXPECT_FALSE(bgraToYuv420MatchesScaler(s[0], s[1]));
        EXPECT_EQ(y[0], 7);
        EXPECT_EQ(u[0], 7);
        EXPECT_EQ(v[0], 7);
    }
}
