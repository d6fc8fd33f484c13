// Pictures drawn from their planes, and effect chains fused into the item's
// drawing, look as they did when every frame was converted to a full RGB
// texture at upload and every pass went through a buffer of the picture's size
// (the renderer's reference mode).
#include "renderfixture.h"

#include "engine/render/effectchain.h"

#include <cmath>
#include <string>

namespace pellumar::test {
namespace {

constexpr int kPictureW = 96, kPictureH = 64;
constexpr int kTargetW = 128, kTargetH = 96;

// A smooth picture in each layout: gradients and slow waves, no hard edges of
// its own, and colours inside the RGB cube (where colours outside it are
// clamped, the order of filtering and conversion shows).
FramePtr smoothFrame(int format)
{
    FramePtr f = makeFrame(format, kPictureW, kPictureH);
    auto luma = [](int x, int y) {
        return static_cast<int>(60 + 50 * (1 + std::sin(x / 9.0) * std::cos(y / 7.0)) + x / 4);
    };
    auto cb = [](int x, int y) { return static_cast<int>(128 + 20 * std::sin((x + 2 * y) / 23.0)); };
    auto cr = [](int x, int y) { return static_cast<int>(128 + 20 * std::cos((2 * x - y) / 19.0)); };
    for (int y = 0; y < kPictureH; ++y) {
        std::uint8_t* row = f->data[0] + y * f->linesize[0];
        for (int x = 0; x < kPictureW; ++x) {
            switch (format) {
            case AV_PIX_FMT_YUV420P:
            case AV_PIX_FMT_NV12:
                row[x] = static_cast<std::uint8_t>(luma(x, y));
                break;
            case AV_PIX_FMT_YUYV422:
                row[2 * x] = static_cast<std::uint8_t>(luma(x, y));
                row[2 * x + 1] = static_cast<std::uint8_t>(x % 2 ? cr(x, y) : cb(x, y));
                break;
            case AV_PIX_FMT_UYVY422:
                row[2 * x + 1] = static_cast<std::uint8_t>(luma(x, y));
                row[2 * x] = static_cast<std::uint8_t>(x % 2 ? cr(x, y) : cb(x, y));
                break;
            default: // BGRA with a soft alpha ramp
                row[4 * x] = static_cast<std::uint8_t>(cb(x, y));
                row[4 * x + 1] = static_cast<std::uint8_t>(luma(x, y));
                row[4 * x + 2] = static_cast<std::uint8_t>(cr(x, y));
                row[4 * x + 3] = static_cast<std::uint8_t>(120 + x);
                break;
            }
        }
    }
    for (int y = 0; y < kPictureH / 2; ++y)
        for (int x = 0; x < kPictureW / 2; ++x) {
            if (format == AV_PIX_FMT_YUV420P) {
                f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(cb(2 * x, 2 * y));
                f->data[2][y * f->linesize[2] + x] = static_cast<std::uint8_t>(cr(2 * x, 2 * y));
            } else if (format == AV_PIX_FMT_NV12) {
                f->data[1][y * f->linesize[1] + 2 * x] = static_cast<std::uint8_t>(cb(2 * x, 2 * y));
                f->data[1][y * f->linesize[1] + 2 * x + 1] = static_cast<std::uint8_t>(cr(2 * x, 2 * y));
            }
        }
    return f;
}

// Every effect with parameters that show it at work.
const std::vector<EffectPass>& everyEffect()
{
    static const std::vector<EffectPass> list = {
        {"Invert", true, {}, nullptr},
        {"NightVision", true, {}, nullptr},
        {"Emboss", true, {}, nullptr},
        {"Sharpen", true, {}, nullptr},
        {"Denoise", true, {}, nullptr},
        {"Mosaic", true, {{0, "left", u"0"}, {0, "bottom", u"0"}, {0, "width", u"1"}, {0, "height", u"1"},
                          {0, "ph", u"8"}, {0, "pv", u"8"}}, nullptr},
        {"Border", true, {{0, "border", u"0.1"}, {0, "color_r", u"0"}, {0, "color_g", u"1"}, {0, "color_b", u"0"},
                          {0, "color_a", u"1"}}, nullptr},
        {"Fisheye", true, {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "amount", u"2"}, {0, "radius", u"0.5"}},
         nullptr},
        {"Swirl", true, {{0, "cx", u"0.5"}, {0, "cy", u"0.5"}, {0, "r", u"0.5"}, {0, "angle", u"90"}}, nullptr},
        {"Magnify", true, {{0, "size", u"0.25"}, {0, "mag", u"2"}, {0, "centerx", u"0.5"}, {0, "centery", u"0.5"},
                           {0, "featheramount", u"0.2"}}, nullptr},
        {"Kaleidoscope", true, {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "angleIn", u"90"},
                                {0, "offsetAngle", u"0"}}, nullptr},
        {"Adjust_rgb", true, {{0, "r", u"-0.2"}, {0, "g", u"0.25"}, {0, "b", u"0"}}, nullptr},
        {"Blur_zoom", true, {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "sampleSpeed", u"10"}}, nullptr},
        {"Blur_radial", true, {{0, "centerx", u"0.5"}, {0, "centery", u"0.5"}, {0, "sampleSpeed", u"2"}}, nullptr},
        {"Blur", true, {{0, "sampleSpeed", u"2"}}, nullptr},
        {"Offset", true, {{0, "offx", u"0.25"}, {0, "offy", u"0.1"}, {0, "blend", u"0.5"}}, nullptr},
        {"Wave", true, {{2, "clock", u"250"}, {2, "period", u"1000"}, {0, "x", u"0.1"}, {0, "y", u"0.05"}}, nullptr},
        {"Screen_blink", true, {{0, "r", u"0"}, {0, "g", u"1"}, {0, "b", u"0"}, {2, "clock", u"10"},
                                {2, "period", u"100"}, {2, "duration", u"50"}, {2, "gradual", u"1"}}, nullptr},
        {"Scale_shake", true, {{2, "clock", u"250"}, {2, "period", u"1000"}, {0, "intensity", u"0.5"}}, nullptr},
        {"Matte", true, {{0, "r", u"0.5"}, {0, "g", u"0.5"}, {0, "b", u"0.5"}, {0, "range", u"0.3"}}, nullptr},
        {"Mirror", true, {{1, "bx", u"true"}, {1, "by", u"true"}}, nullptr},
        {"Cover", true, {{1, "reverse", u"false"}}, nullptr}, // its mask is set by the test
        {"Feather", true, {{0, "feather", u"0.5"}}, nullptr},
        {"Hsla", true, {{0, "alpha", u"0.8"}, {0, "bright", u"0.6"}, {0, "saturation", u"0.3"}, {0, "contrast", u"0.6"}},
         nullptr},
        {"Clip", true, {{1, "stretch", u"true"}, {0, "left", u"0.2"}, {0, "right", u"0.1"}, {0, "up", u"0"},
                        {0, "down", u"0.2"}}, nullptr},
        {"Shadow", true, {{0, "r", u"0"}, {0, "g", u"0"}, {0, "b", u"0"}, {0, "a", u"0.7"}, {0, "size", u"0.1"},
                          {2, "gram", u"1"}, {2, "angle", u"45"}, {2, "distance", u"6"}}, nullptr},
        {"Adjust_rgb2", true, {{0, "p0_r", u"0.5"}, {0, "p1_g", u"0.5"}, {2, "type", u"1"}}, nullptr},
    };
    return list;
}

// How the item is drawn: flat on the target, or through the canvas camera with
// the adjustments of each item technique.
struct Drawing {
    const char* label;
    bool twoD;
    PointRect dest;
    RenderItemParams params;
};

// Largest difference per channel away from edges and creases. The reference
// converts to an 8-bit RGB picture and filters that; the drawing from the
// planes filters Y, U and V at 8 bits and converts afterwards, so one step of
// chroma filtering becomes up to two in blue or red.
constexpr int kTolerance = 2;
// Effects read their picture between texels at places of their own: there the
// two filterings differ by one more step.
constexpr int kEffectTolerance = 3;

std::vector<Drawing> drawings()
{
    auto rect = [](double x0, double y0, double x1, double y1) { return PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}; };
    RenderItemParams plain;
    RenderItemParams middle;
    middle.expandRange = 1;
    middle.bright = 0.2f;
    middle.saturation = -0.3f;
    middle.alpha = 0.9f;
    middle.fileAlpha = 0;
    RenderItemParams high = middle;
    high.clipLeft = 8;
    high.clipBottom = 6;
    high.corner = 0.3f;
    high.feather = 0.2f;
    return {
        {"flat, picture size", true, rect(10, 12, 10 + kPictureW, 12 + kPictureH), plain},
        {"flat, half size", true, rect(20, 20, 20 + kPictureW / 2, 20 + kPictureH / 2), plain},
        {"canvas, plain", false, rect(16, 8, 16 + kPictureW, 8 + kPictureH), plain},
        {"canvas, adjusted", false, rect(30, 30, 30 + kPictureW * 3 / 4, 30 + kPictureH * 3 / 4), middle},
        {"canvas, clipped and rounded", false, rect(8, 8, 8 + kPictureW, 8 + kPictureH), high},
    };
}

class PlanesTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_TRUE(render.CreateTargetTexture(kTargetW, kTargetH, &big, true));
        owned.push_back(big);
        ASSERT_TRUE(render.CreateVideoTexture(&video, kPictureW, kPictureH));
        ASSERT_TRUE(render.CreateVideoTexture(&mask, kPictureW, kPictureH));
        FramePtr m = makeFrame(AV_PIX_FMT_BGRA, kPictureW, kPictureH);
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x) {
                std::uint8_t* p = m->data[0] + y * m->linesize[0] + 4 * x;
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<std::uint8_t>(255 * x / kPictureW);
            }
        ASSERT_EQ(render.PutFrameToVideoTexture(m.get(), mask, true), 0);
    }
    void TearDown() override
    {
        render.DeleteVideoTexture(video);
        render.DeleteVideoTexture(mask);
        RenderTest::TearDown();
    }

    // The target after drawing the item with the effects over a grey background.
    std::vector<std::uint8_t> draw(bool reference, AVFrame* frame, const std::vector<EffectPass>& effects,
                                   const Drawing& d)
    {
        render.setConvertAtUpload(reference);
        FramePtr copy(av_frame_clone(frame)); // the upload keeps the frame's buffers
        EXPECT_EQ(render.PutFrameToVideoTexture(copy.get(), video, true), 0);
        const ViewSetup view{PlanesTest::rect(0, 0, kTargetW, kTargetH), PlanesTest::rect(0, 0, kTargetW, kTargetH)};
        EXPECT_TRUE(render.SetRenderTarget(2, big.texture, d.twoD ? nullptr : &view));
        render.Clear(0xFF506070);
        RenderItemParams item = d.params;
        item.destQuad = d.dest;
        if (effects.empty()) {
            EXPECT_TRUE(render.DrawVideoTexture(video, &item, d.twoD));
        } else {
            EffectBuffers buffers;
            buffers.restart = true;
            EXPECT_TRUE(runEffectChain(render, buffers, video, item, effects, d.twoD, 0));
            buffers.release(render);
        }
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kTargetW) * kTargetH * 4);
        EXPECT_TRUE(device()->readTexture(big.texture, gpu::Rect{0, 0, kTargetW, kTargetH}, pixels.data()));
        render.setConvertAtUpload(false);
        return pixels;
    }

    // Pixels further apart than the tolerance per channel from the reference,
    // away from the reference's hard edges and creases (where filtering before
    // or after the effect decides the colour: outlines, mirror and kaleidoscope
    // seams, mosaic cells). The mean difference there is returned in *mean: it
    // shows any drift that single pixels hide.
    static int differences(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got,
                           int tolerance, double* mean, std::string* where)
    {
        auto at = [&](const std::vector<std::uint8_t>& p, int x, int y, int c) {
            return static_cast<int>(p[(static_cast<std::size_t>(y) * kTargetW + x) * 4 + c]);
        };
        int count = 0;
        double sum = 0;
        int smooth = 0;
        for (int y = 0; y < kTargetH; ++y)
            for (int x = 0; x < kTargetW; ++x) {
                // A hard edge of the reference: any channel changes by more than 16 within 2 pixels.
                int lo[4], hi[4];
                bool edge = false;
                for (int c = 0; c < 4; ++c) {
                    lo[c] = 255;
                    hi[c] = 0;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int v = at(want, std::clamp(x + dx, 0, kTargetW - 1),
                                             std::clamp(y + dy, 0, kTargetH - 1), c);
                            lo[c] = std::min(lo[c], v);
                            hi[c] = std::max(hi[c], v);
                        }
                    edge = edge || hi[c] - lo[c] > 16;
                }
                // A crease: the slope turns within 2 pixels (a second difference of
                // 5 or more; a smooth picture and rounding stay below).
                for (int dy = -2; dy <= 2 && !edge; ++dy)
                    for (int dx = -2; dx <= 2 && !edge; ++dx) {
                        const int cx = std::clamp(x + dx, 1, kTargetW - 2), cy = std::clamp(y + dy, 1, kTargetH - 2);
                        for (int c = 0; c < 4; ++c) {
                            const int m = 2 * at(want, cx, cy, c);
                            edge = edge || std::abs(at(want, cx - 1, cy, c) - m + at(want, cx + 1, cy, c)) >= 5
                                   || std::abs(at(want, cx, cy - 1, c) - m + at(want, cx, cy + 1, c)) >= 5;
                        }
                    }
                if (edge)
                    continue;
                // Softer steps the effect makes itself (mosaic cells, seams) are filtered
                // across by the reference: a colour it shows within 2 pixels is taken too.
                bool bad = false;
                for (int c = 0; c < 4; ++c) {
                    const int g = at(got, x, y, c);
                    const int d = std::abs(g - at(want, x, y, c));
                    sum += d;
                    ++smooth;
                    bad = bad || (d > tolerance && (g < lo[c] - tolerance || g > hi[c] + tolerance));
                }
                if (!bad)
                    continue;
                if (count++ == 0 && where) {
                    *where = "first at " + std::to_string(x) + "," + std::to_string(y) + ": want bgra";
                    for (int c = 0; c < 4; ++c)
                        *where += " " + std::to_string(at(want, x, y, c));
                    *where += ", got";
                    for (int c = 0; c < 4; ++c)
                        *where += " " + std::to_string(at(got, x, y, c));
                }
            }
        *mean = smooth ? sum / smooth : 0;
        return count;
    }

    void compare(int format, const std::vector<EffectPass>& effects, const char* label, std::size_t drawingCount = 5)
    {
        FramePtr frame = smoothFrame(format);
        const std::vector<Drawing> all = drawings();
        for (std::size_t i = 0; i < std::min(drawingCount, all.size()); ++i) {
            const Drawing& d = all[i];
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(format))) + ", " + label + ", "
                         + d.label);
            const auto want = draw(true, frame.get(), effects, d);
            const auto got = draw(false, frame.get(), effects, d);
            std::string where;
            double mean = 0;
            EXPECT_EQ(differences(want, got, effects.empty() ? kTolerance : gain(effects) * kEffectTolerance, &mean,
                                  &where),
                      0)
                << where;
            // And no drift: away from edges the mean difference stays within half a step.
            EXPECT_LE(mean, 0.5);
        }
    }

    // Effects that sharpen multiply the reference's filtering error with their kernel's gain.
    static int gain(const std::vector<EffectPass>& effects)
    {
        int g = 1;
        for (const EffectPass& e : effects)
            if (e.name == "Emboss" || e.name == "Sharpen")
                g *= 2;
        return g;
    }

    std::vector<EffectPass> withMask(std::vector<EffectPass> effects)
    {
        for (EffectPass& e : effects)
            if (e.name == "Cover")
                e.cover = mask;
        return effects;
    }

    TargetHandle big;
    VideoTexture* video = nullptr;
    VideoTexture* mask = nullptr;
};

constexpr int kFormats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUYV422, AV_PIX_FMT_UYVY422,
                            AV_PIX_FMT_BGRA};

TEST_F(PlanesTest, PlainDrawingsMatchTheReferenceInEveryLayout)
{
    for (int format : kFormats)
        compare(format, {}, "no effect");
}

TEST_F(PlanesTest, EveryEffectMatchesTheReference)
{
    // Every drawing for the planar layout; the flat ones for pictures with alpha of their own.
    for (const EffectPass& e : everyEffect()) {
        compare(AV_PIX_FMT_YUV420P, withMask({e}), e.name.c_str());
        compare(AV_PIX_FMT_BGRA, withMask({e}), e.name.c_str(), 2);
    }
}

TEST_F(PlanesTest, ABorderFramesThePictureAndKeepsItsMiddleInBothModes)
{
    // Both modes could agree on a wrong picture: here the picture itself is checked,
    // flat and through the canvas camera, at the picture's own size.
    const EffectPass border = everyEffect()[6];
    ASSERT_EQ(border.name, "Border");
    FramePtr frame = smoothFrame(AV_PIX_FMT_YUV420P);
    for (const Drawing& d : {drawings()[0], drawings()[2]}) {
        const int left = static_cast<int>(d.dest.topLeft.x), top = static_cast<int>(d.dest.topLeft.y);
        for (bool reference : {true, false}) {
            SCOPED_TRACE(std::string(d.label) + (reference ? ", reference" : ", from the planes"));
            const auto plain = draw(reference, frame.get(), {}, d);
            const auto framed = draw(reference, frame.get(), {border}, d);
            auto pixel = [](const std::vector<std::uint8_t>& p, int x, int y) {
                const std::uint8_t* q = &p[(static_cast<std::size_t>(y) * kTargetW + x) * 4];
                return std::vector<int>{q[0], q[1], q[2], q[3]};
            };
            // Inside the 10 % edge the border's opaque green, in the middle the picture as drawn without it.
            EXPECT_EQ(pixel(framed, left + 4, top + kPictureH / 2), (std::vector<int>{0, 255, 0, 255}));
            const auto middle = pixel(framed, left + kPictureW / 2, top + kPictureH / 2);
            const auto want = pixel(plain, left + kPictureW / 2, top + kPictureH / 2);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(middle[c], want[c], kEffectTolerance) << "channel " << c;
        }
    }
}

TEST_F(PlanesTest, ChainsOfEffectsMatchTheReferenceInEveryLayout)
{
    const std::vector<EffectPass> chains[] = {
        {everyEffect()[0], everyEffect()[20]},                     // Invert, Mirror
        {everyEffect()[23], everyEffect()[14], everyEffect()[2]},  // Hsla, Blur, Emboss
    };
    for (int format : kFormats)
        for (const auto& chain : chains)
            compare(format, chain, (chain.front().name + " and on").c_str());
}

// The planes are uploaded straight from the frame's rows, whatever their line size.
TEST_F(PlanesTest, OddLineSizesUploadAsWell)
{
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUYV422;
    f->width = 10;
    f->height = 4;
    ASSERT_EQ(av_frame_get_buffer(f.get(), 1), 0); // rows of 20 bytes: not whole 4-byte texels of a padded line
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(22) * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = &rows[static_cast<std::size_t>(y) * 22 + 4 * x];
            p[0] = 81; p[1] = 90; p[2] = 81; p[3] = 240; // red
        }
    f->data[0] = rows.data();
    f->linesize[0] = 22;
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), video, true), 0);
    EXPECT_TRUE(near(pixel(render.pictureTexture(video), 40, 30), Bgra{16, 16, 235, 255}, 6)); // levels kept
}

} // namespace
} // namespace pellumar::test
