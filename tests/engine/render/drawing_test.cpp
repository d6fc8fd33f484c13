// Drawing: the canvas camera, item techniques, aspect bars, outlines, text and built-in pictures.
#include "renderfixture.h"

#include "engine/render/effectchain.h"

namespace pellumar::test {
namespace {

constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kBlue{255, 0, 0, 255};
constexpr Bgra kClear{0, 0, 0, 0};

TEST_F(RenderTest, CanvasRegionMapsOntoTheTargetThroughTheCamera)
{
    // A 1920 x 1080 canvas shown on a 64 x 36 part of the target.
    const ViewSetup view{rect(0, 0, 1920, 1080), rect(0, 0, 64, 36)};
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, &view));
    EXPECT_EQ(device()->viewport().width(), 64);
    EXPECT_EQ(device()->viewport().height(), 36);
    // Reading another texture back in between keeps the target and its viewport.
    gpu::Texture* other = picture(8, 8, [](int, int) { return kBlue; });
    VideoTexture* capture = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&capture, 8, 8));
    ASSERT_TRUE(render.CaptureToSurface(2, other, capture, false));
    render.DeleteVideoTexture(capture);
    EXPECT_EQ(device()->viewport().height(), 36);
    PointRect q = rect(960, 540, 1920, 1080); // bottom-right quarter of the canvas
    const ShapeStyle fill{0xFFFF0000, 1, 3};
    ASSERT_TRUE(render.DrawShape(&q, &fill, false));
    EXPECT_TRUE(near(pixel(48, 27), kRed, 1));
    EXPECT_TRUE(near(pixel(33, 19), kRed, 1));
    EXPECT_TRUE(near(pixel(30, 16), kClear, 0));
    EXPECT_TRUE(near(pixel(48, 40), kClear, 0)); // outside the viewport
}

TEST_F(RenderTest, CanvasRegionTurnedAQuarterShowsTurned)
{
    // The region's bottom edge runs downwards (angle pi/2): the canvas appears turned.
    // Region corners: TL (100, 0), TR (100, 100), BL (0, 0), BR (0, 100).
    const ViewSetup view{PointRect{{100, 0}, {100, 100}, {0, 0}, {0, 100}}, rect(0, 0, 64, 64)};
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, &view));
    PointRect q = rect(0, 0, 50, 100); // left half of the canvas region
    const ShapeStyle fill{0xFFFF0000, 1, 3};
    ASSERT_TRUE(render.DrawShape(&q, &fill, false));
    // Canvas x grows downwards on the target now: the left half of the canvas is the bottom half.
    EXPECT_TRUE(near(pixel(32, 48), kRed, 1));
    EXPECT_TRUE(near(pixel(32, 16), kClear, 0));
}

// Items at whole canvas pixels land on exactly the target pixels the view
// puts them on, at 1:1, scaled and turned: every target pixel is compared with
// what the picture gives at that pixel's centre (bilinear, as the texture is
// sampled), so a picture off by a pixel, a half pixel or one step along its
// diagonal fails, and so does a mirrored or turned one (the picture's texels
// are all different).
TEST_F(RenderTest, ItemsAtWholeCanvasPixelsLandOnThoseTargetPixels)
{
    constexpr int kPw = 7, kPh = 5;
    auto texel = [](int x, int y) { return Bgra{30 * x + 20, 50 * y + 10, 255 - 30 * x - 10 * y, 255}; };
    gpu::Texture* image = picture(kPw, kPh, texel);
    // The picture sampled at texel coordinates (u, v) in texels, edges clamped.
    auto sampled = [&](double u, double v) {
        const double fx = u - 0.5, fy = v - 0.5;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const double ax = fx - x0, ay = fy - y0;
        auto at = [&](int x, int y) { return texel(std::clamp(x, 0, kPw - 1), std::clamp(y, 0, kPh - 1)); };
        auto mix = [&](auto channel) {
            const double top = channel(at(x0, y0)) * (1 - ax) + channel(at(x0 + 1, y0)) * ax;
            const double bottom = channel(at(x0, y0 + 1)) * (1 - ax) + channel(at(x0 + 1, y0 + 1)) * ax;
            return static_cast<int>(std::lround(top * (1 - ay) + bottom * ay));
        };
        return Bgra{mix([](Bgra c) { return c.b; }), mix([](Bgra c) { return c.g; }),
                    mix([](Bgra c) { return c.r; }), 255};
    };
    struct Case {
        const char* name;
        PointRect region;                 // the canvas region shown on the whole 64 x 64 target
        std::vector<PointRect> items;     // 7 x 5 pictures (turned ones as their quads)
    };
    const std::vector<Case> cases = {
        {"1:1", rect(0, 0, 64, 64),
         {rect(13, 9, 20, 14), rect(0, 0, 7, 5), rect(57, 59, 64, 64), rect(0, 59, 7, 64), rect(57, 0, 64, 5)}},
        {"1:1 shifted by an odd count", rect(37, 21, 101, 85), {rect(38, 22, 45, 27), rect(94, 80, 101, 85)}},
        {"twice as large", rect(0, 0, 32, 32), {rect(3, 5, 10, 10), rect(25, 27, 32, 32), rect(0, 0, 7, 5)}},
        {"half as large", rect(0, 0, 128, 128), {rect(11, 7, 25, 17), rect(114, 118, 128, 128)}},
        {"turned a quarter", PointRect{{64, 0}, {64, 64}, {0, 0}, {0, 64}},
         {rect(13, 9, 20, 14), rect(57, 59, 64, 64), rect(0, 0, 7, 5)}},
        {"turned half", PointRect{{64, 64}, {0, 64}, {64, 0}, {0, 0}}, {rect(13, 9, 20, 14), rect(57, 0, 64, 5)}},
        {"turned three quarters, odd size", PointRect{{0, 63}, {0, 0}, {63, 63}, {63, 0}},
         {rect(13, 9, 20, 14), rect(56, 0, 63, 5)}},
        // An 8 x 5 item at (24, 11) turned a quarter about its centre, as the
        // model turns it: its corners lie on half pixels, give or take the
        // error of a turn in floating point.
        {"item turned a quarter", rect(0, 0, 64, 64),
         {PointRect{{30.5 + 1e-5, 9.5 - 2e-5}, {30.5 - 1e-5, 17.5 + 2e-5}, {25.5 + 3e-5, 9.5 - 1e-5},
                    {25.5 - 2e-5, 17.5 + 1e-5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewSetup view{c.region, rect(0, 0, 64, 64)};
        ASSERT_TRUE(render.SetRenderTarget(2, target.texture, &view));
        ASSERT_TRUE(render.Clear(0));
        for (PointRect q : c.items) {
            RenderItemParams p;
            p.destQuad = q;
            ASSERT_TRUE(render.DrawItemTexture(image, &p, false, kPw, kPh));
        }
        std::vector<std::uint8_t> got(64 * 64 * 4);
        ASSERT_TRUE(device()->readTexture(target.texture, gpu::Rect{0, 0, 64, 64}, got.data()));
        const PointRect& r = c.region;
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // The canvas point under the target pixel's centre.
                const double s = (x + 0.5) / 64, t = (y + 0.5) / 64;
                const double cx = r.topLeft.x + s * (r.topRight.x - r.topLeft.x) + t * (r.bottomLeft.x - r.topLeft.x);
                const double cy = r.topLeft.y + s * (r.topRight.y - r.topLeft.y) + t * (r.bottomLeft.y - r.topLeft.y);
                Bgra want = kClear;
                for (const PointRect& q : c.items) {
                    // The item's own axes: from its top-left corner along its top and left edges.
                    const double ax = q.topRight.x - q.topLeft.x, ay = q.topRight.y - q.topLeft.y;
                    const double bx = q.bottomLeft.x - q.topLeft.x, by = q.bottomLeft.y - q.topLeft.y;
                    const double det = ax * by - ay * bx;
                    // Corners on half pixels are drawn from the whole pixel after them.
                    const double ox = std::floor(q.topLeft.x + 0.5 + 1e-3), oy = std::floor(q.topLeft.y + 0.5 + 1e-3);
                    const double rx = cx - ox, ry = cy - oy;
                    const double u = (rx * by - ry * bx) / det, v = (ax * ry - ay * rx) / det;
                    if (u >= 0 && u < 1 && v >= 0 && v < 1)
                        want = sampled(u * kPw, v * kPh);
                }
                const std::uint8_t* px = &got[(static_cast<std::size_t>(y) * 64 + x) * 4];
                const Bgra at{px[0], px[1], px[2], px[3]};
                if (!near(at, want, 2) && ++wrong <= 3)
                    ADD_FAILURE() << "target (" << x << ", " << y << "), canvas (" << cx << ", " << cy
                                  << "): " << near(at, want, 2).message();
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RenderTest, ItemTechniqueFollowsItsParameters)
{
    gpu::Texture* tex = picture(16, 16, [](int, int) { return kRed; });
    const ViewSetup view{rect(0, 0, 64, 64), rect(0, 0, 64, 64)};
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, &view));
    struct Case {
        const char* label;
        void (*change)(RenderItemParams&);
        bool twoD;
        const char* technique;
    };
    const Case cases[] = {
        {"neutral", [](RenderItemParams&) {}, false, "TextureColor_3D_Tech"},
        {"half alpha", [](RenderItemParams& p) { p.alpha = 0.5f; }, false, "EffectLow_3D_Tech"},
        {"half alpha without file alpha", [](RenderItemParams& p) { p.alpha = 0.5f; p.fileAlpha = 0; }, false,
         "EffectMiddle_3D_Tech"},
        {"feather", [](RenderItemParams& p) { p.feather = 0.1f; }, false, "EffectMiddle_3D_Tech"},
        {"expansion", [](RenderItemParams& p) { p.expandRange = 1; }, false, "EffectMiddle_3D_Tech"},
        {"clip", [](RenderItemParams& p) { p.clipLeft = 2; }, false, "EffectHigh_3D_Tech"},
        {"corner", [](RenderItemParams& p) { p.corner = 0.2f; }, false, "EffectHigh_3D_Tech"},
        {"matte", [](RenderItemParams& p) { p.matteOn = 1; }, false, "EffectHigh_3D_Tech"},
        {"2D always plain", [](RenderItemParams& p) { p.alpha = 0.5f; p.clipLeft = 2; }, true, "TextureColor_2D_Tech"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderItemParams p;
        p.destQuad = rect(0, 0, 64, 64);
        c.change(p);
        ASSERT_TRUE(render.DrawItemTexture(tex, &p, c.twoD, 16, 16));
        EXPECT_EQ(render.lastTechnique(), c.technique);
    }
}

TEST_F(RenderTest, ItemAdjustmentsShowInThePixels)
{
    gpu::Texture* tex = picture(16, 16, [](int x, int) { return x < 8 ? kRed : kBlue; });
    const ViewSetup view{rect(0, 0, 64, 64), rect(0, 0, 64, 64)};
    struct Case {
        const char* label;
        void (*change)(RenderItemParams&);
        int x, y;
        Bgra want;
        int tolerance;
    };
    const Case cases[] = {
        {"plain", [](RenderItemParams&) {}, 8, 32, kRed, 1},
        {"clip left 8 of 16 source pixels", [](RenderItemParams& p) { p.clipLeft = 8; }, 8, 32, kClear, 0},
        {"alpha half", [](RenderItemParams& p) { p.alpha = 0.5f; }, 8, 32, {0, 0, 128, 64}, 3},
        {"saturation -1 is grey", [](RenderItemParams& p) { p.saturation = -1; }, 8, 32, {54, 54, 54, 255}, 2},
        {"matte keys blue", [](RenderItemParams& p) { p.matteOn = 1; p.matteColor = 0xFF0000FF; p.matteRange = 0.2f; },
         50, 32, kClear, 0},
        {"rounded corner", [](RenderItemParams& p) { p.corner = 1; }, 1, 1, kClear, 0},
        {"rounded corner keeps the middle", [](RenderItemParams& p) { p.corner = 1; }, 8, 32, kRed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(render.SetRenderTarget(2, target.texture, &view));
        render.Clear(0);
        RenderItemParams p;
        p.destQuad = rect(0, 0, 64, 64);
        c.change(p);
        ASSERT_TRUE(render.DrawItemTexture(tex, &p, false, 16, 16));
        EXPECT_TRUE(near(pixel(c.x, c.y), c.want, c.tolerance));
    }
}

TEST_F(RenderTest, KeepAspectDrawsBarsAndShrinksTheQuad)
{
    gpu::Texture* tex = picture(16, 9, [](int, int) { return kRed; });
    const ViewSetup view{rect(0, 0, 1000, 1000), rect(0, 0, 64, 64)};
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, &view));
    RenderItemParams p;
    p.destQuad = rect(0, 0, 1000, 1000);
    p.keepAspect = 1;
    p.aspect = 16.0f / 9.0f;
    p.barColor = 0xFF0000FF;
    ASSERT_TRUE(render.DrawItemTexture(tex, &p, false, 16, 9));
    EXPECT_NEAR(p.destQuad.topLeft.y, 218.75, 1e-3);
    EXPECT_NEAR(p.destQuad.bottomLeft.y, 781.25, 1e-3);
    EXPECT_NEAR(p.destQuad.topRight.x, 1000, 1e-3);
    EXPECT_TRUE(near(pixel(32, 5), kBlue, 1));  // top bar
    EXPECT_TRUE(near(pixel(32, 58), kBlue, 1)); // bottom bar
    EXPECT_TRUE(near(pixel(32, 32), kRed, 1));

    // No bars: the quad shrinks, nothing is drawn outside it.
    render.Clear(0);
    RenderItemParams q;
    q.destQuad = rect(0, 0, 1000, 1000);
    q.keepAspect = 1;
    q.noBars = 1;
    q.aspect = 16.0f / 9.0f;
    ASSERT_TRUE(render.DrawItemTexture(tex, &q, false, 16, 9));
    EXPECT_TRUE(near(pixel(32, 5), kClear, 0));
}

TEST_F(RenderTest, SourceQuadSelectsPartOfTheTexture)
{
    gpu::Texture* tex = picture(16, 16, [](int x, int) { return x < 8 ? kRed : kBlue; });
    RenderItemParams p;
    p.destQuad = rect(0, 0, 64, 64);
    p.sourceQuad = rect(8, 0, 16, 16); // the right half only
    ASSERT_TRUE(render.DrawItemTexture(tex, &p, true, 16, 16));
    EXPECT_TRUE(near(pixel(10, 32), kBlue, 1));
    // A source quad ending at (0, 0) maps the whole texture, whatever else it holds.
    render.Clear(0);
    p.sourceQuad = PointRect{{8, 0}, {16, 0}, {8, 16}, {0, 0}};
    ASSERT_TRUE(render.DrawItemTexture(tex, &p, true, 16, 16));
    EXPECT_TRUE(near(pixel(2, 32), kRed, 1));
}

// Every pixel of a BGRA picture drawn onto the canvas, with and without its
// alpha, both as it is and at half its size: the renderer's fast paths for
// plain pictures must keep each pixel where it was, its channels in order,
// and mix a 2 x 2 block into each pixel of the half-size picture.
TEST_F(RenderTest, PlainPictureKeepsEveryPixelAndHalvesIntoBlockAverages)
{
    constexpr int kSize = 64;
    auto colour = [](int x, int y) {
        return Bgra{4 * x, 4 * y, (x * 7 + y * 13) & 0xFF, 255};
    };
    FramePtr f = solidFrame(AV_PIX_FMT_BGRA, kSize, kSize, 0, 0, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Bgra c = colour(x, y);
            std::uint8_t* px = f->data[0] + y * f->linesize[0] + 4 * x;
            px[0] = c.b; px[1] = c.g; px[2] = c.r; px[3] = c.a;
        }
    VideoTexture* video = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&video, kSize, kSize));
    std::vector<std::uint8_t> got(kSize * kSize * 4);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &got[(static_cast<std::size_t>(y) * kSize + x) * 4];
        return Bgra{p[0], p[1], p[2], p[3]};
    };
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        // The second time the held frame again, its alpha left out.
        ASSERT_EQ(render.PutFrameToVideoTexture(alpha ? f.get() : video->heldFrame, video, alpha), 0);
        for (const int size : {kSize, kSize / 2}) {
            SCOPED_TRACE(size == kSize ? "as it is" : "half size");
            ASSERT_TRUE(render.Clear(0));
            RenderItemParams item;
            item.destQuad = rect(0, 0, size, size);
            ASSERT_TRUE(render.DrawVideoTexture(video, &item, true));
            ASSERT_TRUE(device()->readTexture(target.texture, gpu::Rect{0, 0, kSize, kSize}, got.data()));
            int wrong = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    Bgra want = colour(x, y);
                    if (size != kSize) {
                        const Bgra c[4] = {colour(2 * x, 2 * y), colour(2 * x + 1, 2 * y), colour(2 * x, 2 * y + 1),
                                           colour(2 * x + 1, 2 * y + 1)};
                        want = Bgra{(c[0].b + c[1].b + c[2].b + c[3].b + 2) / 4, (c[0].g + c[1].g + c[2].g + c[3].g + 2) / 4,
                                    (c[0].r + c[1].r + c[2].r + c[3].r + 2) / 4, 255};
                    }
                    if (!near(at(x, y), want, size == kSize ? 0 : 1) && ++wrong <= 3)
                        ADD_FAILURE() << "at (" << x << ", " << y << "): " << near(at(x, y), want, 1).message();
                }
            EXPECT_EQ(wrong, 0);
            // Nothing is drawn outside the quad.
            if (size != kSize) {
                EXPECT_TRUE(near(at(size, size), kClear, 0));
            }
        }
    }
    render.DeleteVideoTexture(video);
}

TEST_F(RenderTest, OutlineOfAnAxisAlignedRectangleIsDrawnInsideIt)
{
    PointRect q = rect(0, 0, 100, 50);
    TargetHandle big;
    ASSERT_TRUE(render.CreateTargetTexture(128, 64, &big, true));
    owned.push_back(big);
    ASSERT_TRUE(render.SetRenderTarget(2, big.texture, nullptr));
    render.Clear(0);
    const ShapeStyle line{0xFF00FF00, 1, 1};
    ASSERT_TRUE(render.DrawShape(&q, &line, true));
    EXPECT_EQ(q.topRight.x, 99);
    EXPECT_EQ(q.bottomRight.y, 49);
    EXPECT_EQ(q.bottomLeft.y, 49);
    const Bgra green{0, 255, 0, 255};
    EXPECT_TRUE(near(pixel(big.texture, 99, 0), green, 1));
    EXPECT_TRUE(near(pixel(big.texture, 50, 49), green, 1));
    EXPECT_TRUE(near(pixel(big.texture, 0, 25), green, 1));
    EXPECT_TRUE(near(pixel(big.texture, 100, 0), kClear, 0));
    EXPECT_TRUE(near(pixel(big.texture, 50, 50), kClear, 0));
    EXPECT_TRUE(near(pixel(big.texture, 50, 25), kClear, 0));
    // Unknown kinds draw nothing and succeed.
    const ShapeStyle other{0xFF00FF00, 1, 9};
    EXPECT_TRUE(render.DrawShape(&q, &other, true));
}

TEST_F(RenderTest, LabelAndBigTextPutInkWhereTheTextGoes)
{
    ASSERT_TRUE(render.RenderLabel(u"Layer 1 图层", 0xFFFFFFFF, 0xFF000080, 300, 40));
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
    render.Clear(0);
    const PointRect q = rect(0, 0, 300, 180);
    TargetHandle big;
    ASSERT_TRUE(render.CreateTargetTexture(300, 180, &big, true));
    owned.push_back(big);
    ASSERT_TRUE(render.SetRenderTarget(2, big.texture, nullptr));
    render.Clear(0);
    ASSERT_TRUE(render.DrawLabel(&q, 0, 0, 300, 40, true));
    int ink = 0;
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 40; ++y)
            ink += pixel(big.texture, x, y).r > 128;
    EXPECT_GT(ink, 30);
    EXPECT_TRUE(near(pixel(big.texture, 2, 2), Bgra{0x80, 0, 0, 255}, 1));     // back colour
    EXPECT_TRUE(near(pixel(big.texture, 150, 100), kClear, 0));                // outside the label

    render.Clear(0);
    const gpu::Rect r{0, 0, 300, 180};
    ASSERT_TRUE(render.DrawBigText(u"12", 0xFF00FFFF, &r));
    int cyan = 0;
    for (int x = 0; x < 300; x += 2)
        for (int y = 0; y < 180; y += 2)
            cyan += pixel(big.texture, x, y).g > 128;
    EXPECT_GT(cyan, 100);
}

TEST_F(RenderTest, BuiltinPicturesDrawOnlyTheTwoItemPictures)
{
    RenderItemParams p;
    p.destQuad = rect(0, 0, 64, 64);
    EXPECT_FALSE(render.DrawBuiltinImage(214, &p, true));
    ASSERT_TRUE(render.DrawBuiltinImage(218, &p, true));
    EXPECT_TRUE(near(pixel(2, 2), Bgra{0x30, 0x30, 0x30, 255}, 2));
    ASSERT_TRUE(render.DrawBuiltinImage(213, &p, true));
    EXPECT_TRUE(near(pixel(2, 2), Bgra{0xF0, 0xC8, 0x7E, 255}, 2));
    for (int id : {213, 214, 215, 216, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227})
        EXPECT_NE(render.builtinImage(id), nullptr) << id;
    EXPECT_EQ(render.builtinImage(218)->width(), 1920);
    EXPECT_EQ(render.builtinImage(219)->width(), 22);
}

TEST_F(RenderTest, EditOverlayDrawsHandlesAtTheCorners)
{
    const PointRect q = rect(10, 10, 54, 54);
    ASSERT_TRUE(render.DrawEditOverlay(&q, 0, 0x1));
    EXPECT_TRUE(near(pixel(10, 10), Bgra{255, 255, 255, 255}, 1));
    EXPECT_TRUE(near(pixel(54, 54), Bgra{255, 255, 255, 255}, 1));
    EXPECT_TRUE(near(pixel(32, 32), kClear, 0));
    render.Clear(0);
    // Only the first status mark is drawn: 0x40 wins over 0x20, 17 units in from the top-right corner.
    ASSERT_TRUE(render.DrawEditOverlay(&q, 0, 0x40 | 0x20));
    EXPECT_GT(pixel(37, 27).a, 0);   // ring of the stop mark (image 222)
    EXPECT_GT(pixel(37, 25).a, 0);   // its square centre; the letter N would leave this clear
}

TEST_F(RenderTest, EffectChainRunsEnabledPassesThroughTwoBuffers)
{
    VideoTexture* video = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&video, 32, 32));
    FramePtr f = solidFrame(AV_PIX_FMT_BGRA, 32, 32, 0, 0, 255);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) {
            std::uint8_t* px = f->data[0] + y * f->linesize[0] + 4 * x;
            px[0] = 255;
            px[2] = 0;
        }
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), video, true), 0);

    const std::vector<EffectPass> both = {{"Invert", true, {}, nullptr}, {"Mirror", true, {{1, "bx", u"true"}}, nullptr}};
    // The reference mode goes through both buffers for every pass; the fused
    // drawing reads the planes in its first pass and draws its last into the target.
    for (const bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "reference" : "fused");
        render.setConvertAtUpload(reference);
        ASSERT_EQ(render.PutFrameToVideoTexture(video->heldFrame, video, true), 0);
        EffectBuffers b;
        b.restart = true;
        RenderItemParams item;
        item.destQuad = rect(0, 0, 64, 64);
        ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
        ASSERT_TRUE(runEffectChain(render, b, video, item, both, true, 0));
        // video -> buffer 0 -> buffer 1, and buffer 1 is drawn: inverted blue (yellow) mirrored to the left.
        if (reference) {
            EXPECT_EQ(b.index, 0);
            EXPECT_FALSE(b.sourceInVideo);
        }
        EXPECT_TRUE(near(pixel(8, 32), Bgra{0, 255, 255, 255}, 1));
        EXPECT_TRUE(near(pixel(50, 32), Bgra{255, 255, 0, 255}, 1));
        EXPECT_EQ(render.GetDevice()->renderTarget()->texture(), target.texture);

        const std::vector<EffectPass> one = {{"Invert", false, {}, nullptr}, {"Mirror", true, {{1, "bx", u"true"}}, nullptr}};
        b.restart = true;
        render.Clear(0);
        ASSERT_TRUE(runEffectChain(render, b, video, item, one, true, 0));
        if (reference) {
            EXPECT_EQ(b.index, 1); // buffer 0 is drawn
        }
        EXPECT_TRUE(near(pixel(8, 32), kBlue, 1));

        // A pass of an unknown effect leaves its buffer transparent.
        const std::vector<EffectPass> unknown = {{"NoSuchEffect", true, {}, nullptr}};
        b.restart = true;
        render.Clear(0);
        runEffectChain(render, b, video, item, unknown, true, 0);
        EXPECT_TRUE(near(pixel(8, 32), kClear, 0));

        // Part of the video: the buffers take the source quad's size.
        const std::vector<EffectPass> invert = {{"Invert", true, {}, nullptr}};
        b.restart = true;
        render.Clear(0);
        item.sourceQuad = rect(16, 0, 32, 32);
        ASSERT_TRUE(runEffectChain(render, b, video, item, invert, true, 0));
        EXPECT_EQ(b.width, 16);
        EXPECT_TRUE(near(pixel(8, 32), Bgra{0, 255, 255, 255}, 1)); // inverted blue everywhere
        b.release(render);
    }
    render.setConvertAtUpload(false);
    render.DeleteVideoTexture(video);
}

} // namespace
} // namespace pellumar::test
