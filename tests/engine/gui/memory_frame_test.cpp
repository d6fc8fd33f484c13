// Frames of a window composed in memory (opaque pictures copied 1:1 or
// scaled, planes converted 1:1, and opaque boxes and lines, written into the
// rows the X server shows) against the same frames drawn in GL: for every
// scene the window, read back from the X server, shows the same pixels both
// ways (scaled pictures within the rounding of the filter's weights,
// converted planes within that of the conversions'), and the scenes made
// only of such drawing are shown from memory.
#include "engine/render/d3drender.h"
#include "engine/render/x11window.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pellumar::test {
namespace {

constexpr int kW = 400, kH = 240;
constexpr std::uint32_t kBack = 0xFF203040;

PointRect box(double l, double t, double r, double b) { return PointRect{{l, t}, {r, t}, {l, b}, {r, b}}; }

// Every pixel of a picture differs from its neighbours and from the other
// pictures': a copy one pixel off, turned or from the wrong picture shows.
std::uint32_t pictureColour(int seed, int x, int y)
{
    const std::uint32_t r = (x * 7 + y * 3 + seed * 61) & 0xFF, g = (y * 11 + seed * 37) & 0xFF,
                        b = (x * 5 + y * 13 + seed * 97) & 0xFF;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Puts a frame of opaque BGRA rows of w x h into a record, as the player does.
bool putPicture(CD3DRenderEx& render, VideoTexture* t, int w, int h, int seed)
{
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_BGRA;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return false;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = pictureColour(seed, x, y);
            std::memcpy(f->data[0] + std::size_t(y) * f->linesize[0] + std::size_t(x) * 4, &c, 4);
        }
    const bool put = render.PutFrameToVideoTexture(f, t, true) == 0;
    av_frame_free(&f);
    return put;
}

// A record of w x h pictures that stand for pictures twice as large each
// way, scaled on decoding, once put succeeded (null, the record gone, when not).
VideoTexture* scaledOnDecoding(CD3DRenderEx& render, VideoTexture* t, int w, int h, bool put)
{
    if (!put) {
        render.DeleteVideoTexture(t);
        return nullptr;
    }
    // What the frame sink records for a picture scaled on decoding.
    t->sourceWidth = 2 * w;
    t->sourceHeight = 2 * h;
    t->opaquePixels = true;
    t->levelsExpanded = false;
    return t;
}

// A decoded picture as the decoder hands it over scaled to the size it is
// drawn at: opaque BGRA rows.
VideoTexture* makePicture(CD3DRenderEx& render, int w, int h, int seed)
{
    VideoTexture* t = nullptr;
    if (!render.CreateVideoTexture(&t, 2 * w, 2 * h))
        return nullptr;
    return scaledOnDecoding(render, t, w, h, putPicture(render, t, w, h, seed));
}

// A picture whose planes the decoder scaled to the size it is drawn at and
// handed on unconverted, for the copy to convert: studio-range YUV 4:2:0.
VideoTexture* makePlanes(CD3DRenderEx& render, int w, int h, int seed, AVColorSpace matrix)
{
    VideoTexture* t = nullptr;
    if (!render.CreateVideoTexture(&t, 2 * w, 2 * h))
        return nullptr;
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    f->colorspace = matrix;
    f->color_range = AVCOL_RANGE_MPEG;
    bool put = av_frame_get_buffer(f, 0) >= 0;
    for (int plane = 0; put && plane < 3; ++plane)
        for (int y = 0; y < (plane ? h / 2 : h); ++y)
            for (int x = 0; x < (plane ? w / 2 : w); ++x)
                f->data[plane][y * f->linesize[plane] + x] =
                    static_cast<std::uint8_t>(16 + (x * (3 + 2 * plane) + y * (5 - plane) + seed * 29) % 220);
    put = put && render.PutFrameToVideoTexture(f, t, true) == 0;
    av_frame_free(&f);
    return scaledOnDecoding(render, t, w, h, put);
}

struct Step {
    enum Kind { Clear, Picture, Shape, Present } kind;
    int picture = 0;         // Picture: which
    PointRect where{};       // Picture, Shape
    bool twoD = false;       // Picture, Shape: placed in target pixels
    std::uint32_t colour = 0; // Clear, Shape
    int shapeKind = 3;       // Shape: 1 outline, 2 dotted outline, 3 filled
    int lineWidth = 1;       // Shape
    bool expand = false;     // Picture: the levels 16..235 expanded
};

Step clear(std::uint32_t c) { return Step{Step::Clear, 0, {}, false, c}; }
Step picture(int i, PointRect where, bool twoD = false) { return Step{Step::Picture, i, where, twoD, 0}; }
Step shape(PointRect where, std::uint32_t c, bool twoD = true) { return Step{Step::Shape, 0, where, twoD, c}; }
Step outline(PointRect where, std::uint32_t c, int kind = 1, int width = 1)
{
    return Step{Step::Shape, 0, where, true, c, kind, width};
}
Step present() { return Step{Step::Present, 0, {}, false, 0}; }
Step expanded(int i, PointRect where)
{
    Step s = picture(i, where);
    s.expand = true;
    return s;
}

struct Scene {
    const char* name;
    std::vector<Step> steps;
    // How many of its presents show a frame composed in memory.
    int presentsFromMemory;
    // Levels a colour channel may differ by: scaled pictures are filtered
    // with weights the rasterizer rounds its own way. 0: exactly.
    int tolerance = 0;
    // The canvas region the window shows (the whole window 1:1 when empty),
    // as the play page shows an output canvas scaled.
    PointRect region{};
};

// A 960 x 540 canvas on a box of the window with sides on fractions of a
// pixel, about five eighths of it, as the play page's view shows it.
const PointRect kCanvas = box(0, 0, 960, 540);
const PointRect kViewBox = box(3.3, 2.6, 603.9, 341.7);

// The pictures: 160 x 90 (three of them) and 200 x 100 as BGRA, then as
// planes 160 x 90 (BT.709) and 168 x 94 (BT.601, rows off the converter's
// vector steps).
const int kSizes[][2] = {{160, 90}, {160, 90}, {160, 90}, {200, 100}, {160, 90}, {168, 94}};

const Scene kScenes[] = {
    {"opaque pictures 1:1, overlapping, past every edge, the clear around them",
     {clear(kBack), picture(0, box(10, 20, 170, 110)), picture(1, box(150, 80, 310, 170)),
      picture(2, box(320, 200, 480, 290)), picture(3, box(-40, -30, 160, 70)), present()},
     1},
    {"pictures placed in target pixels",
     {clear(kBack), picture(0, box(5, 7, 165, 97), true), picture(3, box(180, 120, 380, 220), true), present()},
     1},
    {"a shape over copied pictures, a picture after it",
     {clear(kBack), picture(0, box(0, 0, 160, 90)), picture(1, box(100, 50, 260, 140)),
      shape(box(60, 30, 220, 120), 0xFFE0C020), picture(2, box(200, 100, 360, 190)), present()},
     1},
    {"a translucent shape over copied pictures, a picture after it",
     {clear(kBack), picture(0, box(0, 0, 160, 90)), picture(1, box(100, 50, 260, 140)),
      shape(box(60, 30, 220, 120), 0x80E0C020), picture(2, box(200, 100, 360, 190)), present()},
     0},
    {"a scaled picture first, then one 1:1",
     {clear(kBack), picture(3, box(0, 0, 100, 50)), picture(0, box(30, 20, 190, 110)), present()},
     1},
    {"pictures scaled down and up, overlapping, past the edges",
     {clear(kBack), picture(3, box(-20, 10, 117, 73)), picture(0, box(90, 40, 333, 197)),
      picture(1, box(300, 150, 451, 271)), picture(2, box(20, 120, 130, 180), true), present()},
     1, 3},
    {"outlines and boxes over pictures, in target pixels",
     {clear(kBack), picture(0, box(10, 10, 170, 100)), outline(box(10, 10, 170, 100), 0xFF00FFFF),
      outline(box(150, 60, 310, 200), 0xFFFF4020, 1, 3), shape(box(300, 20, 390, 60), 0xFF40FF40),
      picture(3, box(200, 120, 400, 220)), outline(box(199, 119, 401, 221), 0xFFFFFFFF), present()},
     1},
    {"a dotted outline over pictures",
     {clear(kBack), picture(0, box(10, 10, 170, 100)), outline(box(5, 5, 175, 105), 0xFF00FFFF, 2),
      picture(1, box(100, 80, 260, 170)), present()},
     0},
    {"the play page's view: a canvas's quarters scaled, the canvas filled, outlines on the window",
     {clear(0xFF202020), shape(kCanvas, 0xFF131313, false), picture(0, box(0, 0, 480, 270)),
      picture(1, box(480, 0, 960, 270)), picture(2, box(0, 270, 480, 540)), picture(3, box(480, 270, 960, 540)),
      outline(box(0, 0, 320, 180), 0xFF00FFFF), outline(box(320, 180, 640, 360), 0xFF00FFFF), present()},
     1, 3, kCanvas},
    {"the same view with a picture placed over the canvas's edge",
     {clear(0xFF202020), shape(kCanvas, 0xFF131313, false), picture(0, box(-100, 200, 380, 470)),
      picture(3, box(700, -50, 1100, 150)), present()},
     1, 3, kCanvas},
    {"a mirrored picture among 1:1 ones",
     {clear(kBack), picture(0, box(0, 0, 160, 90)), picture(1, PointRect{{360, 10}, {200, 10}, {360, 100}, {200, 100}}),
      picture(2, box(40, 120, 200, 210)), present()},
     0},
    {"drawn over the frame presented last, without a clear",
     {clear(kBack), picture(0, box(0, 0, 160, 90)), picture(3, box(150, 100, 350, 200)), present(),
      shape(box(100, 60, 300, 150), 0xFF10E040), present()},
     2},
    {"drawn translucent over the frame presented last, without a clear",
     {clear(kBack), picture(0, box(0, 0, 160, 90)), picture(3, box(150, 100, 350, 200)), present(),
      shape(box(100, 60, 300, 150), 0x8010E040), present()},
     1},
    {"only a clear",
     {clear(0xFF806040), present()},
     1},
    {"planes converted 1:1, levels kept and expanded, past the edges, over a copied picture",
     {clear(kBack), picture(0, box(0, 0, 160, 90)), picture(4, box(10, 20, 170, 110)),
      expanded(4, box(200, 10, 360, 100)), picture(5, box(250, 160, 418, 254)), expanded(5, box(-30, 130, 138, 224)),
      present()},
     1, 3},
};

class MemoryFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr) << "needs an X display";
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x808080;
        window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kW, kH, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &a);
        XSelectInput(d, window, StructureNotifyMask);
        XMapWindow(d, window);
        for (XEvent e;;) {
            XNextEvent(d, &e);
            if (e.type == MapNotify)
                break;
        }
        // Headless, as the render loop's device: it presents by handing the X server rows.
        ASSERT_TRUE(render.Init(0, 0));
        ASSERT_FALSE(render.GetDevice()->isX11());
        ASSERT_TRUE(render.CreateSwapChain(window, &chain, kW, kH));
        for (int i = 0; i < 6; ++i) {
            pictures.push_back(i < 4 ? makePicture(render, kSizes[i][0], kSizes[i][1], i + 1)
                                     : makePlanes(render, kSizes[i][0], kSizes[i][1], i + 1,
                                                  i == 4 ? AVCOL_SPC_BT709 : AVCOL_SPC_UNSPECIFIED));
            ASSERT_NE(pictures.back(), nullptr);
        }
    }

    void TearDown() override
    {
        gpu::x11::setSharingPictures(true);
        for (VideoTexture* t : pictures)
            if (t)
                render.DeleteVideoTexture(t);
        render.SetRenderTarget(2, nullptr, nullptr);
        if (chain)
            render.ReleaseSwapChain(chain);
        render.Uninit();
        if (d) {
            XDestroyWindow(d, window);
            XCloseDisplay(d);
        }
    }

    // Plays a scene into the window; returns the window's pixels from the X
    // server and how many presents were shown from memory.
    std::vector<std::uint32_t> play(const Scene& scene, bool memory, int* fromMemory)
    {
        gpu::Device* device = render.GetDevice();
        const bool scaled = scene.region.bottomRight.x != 0;
        const ViewSetup whole{box(0, 0, kW, kH), box(0, 0, kW, kH)};
        const ViewSetup view = scaled ? ViewSetup{scene.region, kViewBox} : whole;
        render.SetRenderTarget(3, chain, &view);
        // Magenta in the rows the window is shown from (read back from GL),
        // and grey in the window: a pixel the scene leaves as it found it shows.
        device->setMemoryFrames(false);
        render.SetRenderTarget(3, chain, &whole);
        render.Clear(0xFFFF00FF);
        EXPECT_TRUE(render.PresentSwapChain(chain));
        XSync(static_cast<Display*>(device->hostDisplay()), False);
        XClearWindow(d, window);
        XSync(d, False);
        device->setMemoryFrames(memory);
        const std::uint64_t before = device->memoryPresents();
        render.SetRenderTarget(3, chain, &view);
        for (const Step& s : scene.steps) {
            switch (s.kind) {
            case Step::Clear:
                render.Clear(s.colour);
                break;
            case Step::Picture: {
                RenderItemParams p;
                p.destQuad = s.where;
                p.expandRange = s.expand ? 1 : 0;
                EXPECT_TRUE(render.DrawVideoTexture(pictures[s.picture], &p, s.twoD));
                if (memory && s.picture >= 4)
                    EXPECT_EQ(render.lastTechnique(), "ConvertIntoMemoryFrame");
                break;
            }
            case Step::Shape: {
                const ShapeStyle style{s.colour, s.lineWidth, s.shapeKind};
                PointRect q = s.where;
                EXPECT_TRUE(render.DrawShape(&q, &style, s.twoD));
                break;
            }
            case Step::Present:
                EXPECT_TRUE(render.PresentSwapChain(chain));
                render.SetRenderTarget(3, chain, &view);
                break;
            }
        }
        *fromMemory = static_cast<int>(device->memoryPresents() - before);
        // The engine's connection has had its pictures carried out once the
        // server answered it; a read sent after that sees them.
        XSync(static_cast<Display*>(device->hostDisplay()), False);
        std::vector<std::uint32_t> pixels;
        XImage* image = XGetImage(d, window, 0, 0, kW, kH, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                pixels.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    // Plays the scene both ways and compares the windows pixel for pixel.
    void compare(const Scene& scene, std::vector<std::uint32_t>* shown = nullptr)
    {
        SCOPED_TRACE(scene.name);
        int viaGl = 0, viaMemory = 0;
        const std::vector<std::uint32_t> gl = play(scene, false, &viaGl);
        const std::vector<std::uint32_t> memory = play(scene, true, &viaMemory);
        ASSERT_EQ(gl.size(), std::size_t(kW) * kH);
        ASSERT_EQ(memory.size(), gl.size());
        EXPECT_EQ(viaGl, 0);
        EXPECT_EQ(viaMemory, scene.presentsFromMemory);
        int differ = 0, most = 0;
        std::string first;
        for (std::size_t i = 0; i < gl.size(); ++i) {
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(int((gl[i] >> shift) & 0xFF) - int((memory[i] >> shift) & 0xFF)));
            most = std::max(most, d);
            if (d > scene.tolerance && differ++ == 0) {
                char text[120];
                std::snprintf(text, sizeof text, "at (%zu, %zu) GL shows %06x, memory %06x", i % kW, i / kW, gl[i],
                              memory[i]);
                first = text;
            }
        }
        EXPECT_EQ(differ, 0) << first << " (" << differ << " pixels, most " << most << " levels apart)";
        if (scene.tolerance > 0)
            std::printf("%s: most %d levels apart\n", scene.name, most);
        if (shown)
            *shown = memory;
    }

    Display* d = nullptr;
    Window window = 0;
    CD3DRenderEx render;
    gpu::SwapChain* chain = nullptr;
    std::vector<VideoTexture*> pictures;
};

TEST_F(MemoryFrames, ShowTheSamePixelsAsTheFramesDrawnInGl)
{
    for (const Scene& scene : kScenes)
        compare(scene);
}

// Where the pictures land, checked on their own: both ways could be wrong alike.
TEST_F(MemoryFrames, CopiedPicturesLandPixelForPixel)
{
    std::vector<std::uint32_t> shown;
    compare(kScenes[0], &shown);
    ASSERT_EQ(shown.size(), std::size_t(kW) * kH);
    auto at = [&](int x, int y) { return shown[std::size_t(y) * kW + x]; };
    struct Probe {
        int x, y;
        std::uint32_t want;
    };
    const Probe probes[] = {
        {10, 70, pictureColour(1, 0, 50) & 0xFFFFFF},     // picture 0's left edge below picture 3
        {9, 70, kBack & 0xFFFFFF},                        // the clear left of it
        {10, 69, pictureColour(4, 50, 99) & 0xFFFFFF},    // picture 3's last row over picture 0
        {149, 79, pictureColour(1, 139, 59) & 0xFFFFFF},  // picture 0, not yet under picture 1
        {150, 80, pictureColour(2, 0, 0) & 0xFFFFFF},     // picture 1 over picture 0
        {309, 169, pictureColour(2, 159, 89) & 0xFFFFFF}, // picture 1's last pixel
        {310, 170, kBack & 0xFFFFFF},                     // the clear beside it
        {0, 0, pictureColour(4, 40, 30) & 0xFFFFFF},      // picture 3 cut at the top-left
        {399, 239, pictureColour(3, 79, 39) & 0xFFFFFF},  // picture 2 cut at the bottom-right
        {5, 200, kBack & 0xFFFFFF},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.want) << "at (" << p.x << ", " << p.y << ")";
}

// The next picture of a record, put after it was drawn in GL, is only
// copied in memory: a later draw in GL shows that picture, not the one the
// GPU had.
TEST_F(MemoryFrames, ADrawInGlAfterCopiesShowsTheLatestPicture)
{
    compare(kScenes[0]);
    ASSERT_TRUE(putPicture(render, pictures[0], kSizes[0][0], kSizes[0][1], 9));
    const std::uint32_t want = pictureColour(9, 0, 50) & 0xFFFFFF; // at (10, 70), see below
    int fromMemory = 0;
    const std::vector<std::uint32_t> copied = play(kScenes[0], true, &fromMemory);
    ASSERT_EQ(copied.size(), std::size_t(kW) * kH);
    EXPECT_EQ(fromMemory, 1);
    EXPECT_EQ(copied[std::size_t(70) * kW + 10], want);
    const std::vector<std::uint32_t> drawn = play(kScenes[0], false, &fromMemory);
    ASSERT_EQ(drawn.size(), copied.size());
    EXPECT_EQ(drawn[std::size_t(70) * kW + 10], want);
    EXPECT_EQ(drawn, copied);
}

// What the draws of a tick tell the player's decoder: planes are asked for
// unconverted only where every draw copied the picture 1:1 into a frame
// composed in memory, a draw past the window's edge (a wall's window showing
// another part of the canvas) counting as such a copy.
TEST_F(MemoryFrames, PlanesAreAskedForOnlyWhereEveryDrawCopies)
{
    struct Case {
        const char* name;
        bool memory;
        std::vector<PointRect> draws; // of picture 4 (160 x 90 planes)
        bool convertAtCopy;
    };
    const Case cases[] = {
        {"one copy", true, {box(10, 20, 170, 110)}, true},
        {"two copies", true, {box(10, 20, 170, 110), box(200, 100, 360, 190)}, true},
        {"a copy and one past the window", true, {box(10, 20, 170, 110), box(500, 300, 660, 390)}, true},
        {"a copy and a scaled draw", true, {box(10, 20, 170, 110), box(200, 100, 280, 145)}, false},
        {"drawn in GL", false, {box(10, 20, 170, 110)}, false},
    };
    gpu::Device* device = render.GetDevice();
    const ViewSetup whole{box(0, 0, kW, kH), box(0, 0, kW, kH)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->setMemoryFrames(c.memory);
        render.SetRenderTarget(3, chain, &whole);
        render.Clear(kBack);
        for (const PointRect& where : c.draws) {
            RenderItemParams p;
            p.destQuad = where;
            EXPECT_TRUE(render.DrawVideoTexture(pictures[4], &p, false));
        }
        int w = 0, h = 0;
        bool expand = true, convertAtCopy = !c.convertAtCopy;
        ASSERT_TRUE(CD3DRenderEx::takeDrawnSize(pictures[4], &w, &h, &expand, &convertAtCopy));
        EXPECT_EQ(convertAtCopy, c.convertAtCopy);
        EXPECT_FALSE(expand);
        EXPECT_TRUE(render.PresentSwapChain(chain));
    }
    device->setMemoryFrames(true);
}

// A server that cannot share memory with the engine is sent the rows: the same pixels.
TEST_F(MemoryFrames, RowsSentWithTheRequestShowTheSame)
{
    gpu::x11::setSharingPictures(false);
    compare(kScenes[0]);
    compare(kScenes[5]);
}

} // namespace
} // namespace pellumar::test
