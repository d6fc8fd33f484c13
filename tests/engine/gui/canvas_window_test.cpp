// A canvas shown in real X windows by the running engine: the window's pixels,
// read from the X server, against the canvas's own picture (a capture of the
// canvas), for every kind of placement. A canvas shown 1:1 is drawn straight
// into the window's buffer; scaled, turned, mirrored, translucent or shifted
// past the window's edge it goes through a picture of the canvas first. Both
// ways the window must show the canvas where the placement puts it, and both
// ways of handing the picture to the X server (shared memory, or the rows sent
// with the request) must show the same.
#include "engine/include/pellumar.h"
#include "engine/playrecords.h"
#include "engine/render/imagefile.h"
#include "engine/render/x11window.h"
#include "tests/engine/exports/exportskit.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace pellumar::test {
namespace {

constexpr int kCanvasW = 320, kCanvasH = 180;
constexpr int kBlocksX = 4, kBlocksY = 3;

bool eventually(const std::function<bool()>& condition, std::chrono::seconds guard = 60s)
{
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Twelve blocks of distinct colours, no two alike under a turn or a mirror.
Rgb blockColour(int bx, int by)
{
    const int i = by * kBlocksX + bx;
    return Rgb{(i * 53 + 40) % 256, (i * 97 + 200) % 256, (i * 151 + 90) % 256};
}

std::string writePicture(const std::string& folder)
{
    std::vector<std::uint8_t> bgra(std::size_t(kCanvasW) * kCanvasH * 4);
    for (int y = 0; y < kCanvasH; ++y)
        for (int x = 0; x < kCanvasW; ++x) {
            const Rgb c = blockColour(x * kBlocksX / kCanvasW, y * kBlocksY / kCanvasH);
            std::uint8_t* p = &bgra[(std::size_t(y) * kCanvasW + x) * 4];
            p[0] = std::uint8_t(c.b);
            p[1] = std::uint8_t(c.g);
            p[2] = std::uint8_t(c.r);
            p[3] = 255;
        }
    const std::string path = folder + "/blocks.png";
    EXPECT_TRUE(writeImageFile(path, ImageFileType::Png, bgra.data(), kCanvasW, kCanvasH, kCanvasW * 4));
    return path;
}

// A 24-bit bottom-up BMP as the engine's captures write it.
Picture readBmp(const std::string& path)
{
    Picture p;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return p;
    auto u32 = [&](std::size_t at) { return std::uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
    const std::uint32_t offset = u32(10);
    p.width = int(u32(18));
    p.height = int(u32(22));
    const std::size_t stride = (std::size_t(p.width) * 3 + 3) & ~std::size_t(3);
    if (b.size() < offset + stride * p.height)
        return Picture{};
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* s = &b[offset + stride * (p.height - 1 - y) + std::size_t(x) * 3];
            p.pixels[std::size_t(y) * p.width + x] = Rgb{s[2], s[1], s[0]};
        }
    return p;
}

Picture readWindow(Display* d, Window w, int width, int height)
{
    Picture p;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = width;
    p.height = height;
    p.pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            p.pixels[std::size_t(y) * width + x] = Rgb{int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
        }
    XDestroyImage(image);
    return p;
}

// One canvas placed on a window: where its region lands (a quadrilateral of
// window pixels) and how opaque it is.
struct Placement {
    PointRect source;
    PointRect dest;
    float alpha = 1;
};

struct Case {
    const char* name;
    int windowW, windowH;
    std::vector<Placement> placements;
    // Every pixel compared (the canvas lands pixel for pixel); otherwise the
    // inner parts of the blocks only, away from the edges a scaling blurs.
    bool pixelForPixel;
};

PointRect quad(PointD tl, PointD tr, PointD bl, PointD br) { return PointRect{tl, tr, bl, br}; }

// The canvas point a window pixel centre shows through a placement (the
// inverse of the map from the source rectangle onto the destination
// parallelogram); false when the pixel lies outside the destination.
bool canvasPointOf(const Placement& p, double wx, double wy, double* cx, double* cy)
{
    const PointRect& d = p.dest;
    const double ax = d.topRight.x - d.topLeft.x, ay = d.topRight.y - d.topLeft.y;
    const double bx = d.bottomLeft.x - d.topLeft.x, by = d.bottomLeft.y - d.topLeft.y;
    const double det = ax * by - ay * bx;
    if (det == 0)
        return false;
    const double rx = wx - d.topLeft.x, ry = wy - d.topLeft.y;
    const double u = (rx * by - ry * bx) / det, v = (ax * ry - ay * rx) / det;
    if (u < 0 || u >= 1 || v < 0 || v >= 1)
        return false;
    const PointRect& s = p.source;
    *cx = s.topLeft.x + u * (s.topRight.x - s.topLeft.x);
    *cy = s.topLeft.y + v * (s.bottomLeft.y - s.topLeft.y);
    return true;
}

// How many of the compared window pixels differ from what the canvas and the
// placements give (black where no placement lands); the first one is described.
int mismatches(const Case& c, const Picture& canvas, const Picture& window, std::string* first)
{
    if (window.width != c.windowW || window.height != c.windowH)
        return c.windowW * c.windowH;
    int bad = 0;
    for (int y = 0; y < c.windowH; ++y)
        for (int x = 0; x < c.windowW; ++x) {
            const Placement* on = nullptr;
            double cx = 0, cy = 0;
            for (const Placement& p : c.placements)
                if (canvasPointOf(p, x + 0.5, y + 0.5, &cx, &cy))
                    on = &p;
            Rgb want{0, 0, 0};
            int tolerance = 2;
            if (on) {
                if (!c.pixelForPixel) {
                    // Away from block edges and the destination's border, where filtering mixes colours.
                    const double bw = double(kCanvasW) / kBlocksX, bh = double(kCanvasH) / kBlocksY;
                    const double fx = std::fmod(cx, bw), fy = std::fmod(cy, bh);
                    if (fx < 6 || fx > bw - 6 || fy < 6 || fy > bh - 6)
                        continue;
                }
                const int px = std::min(kCanvasW - 1, int(std::floor(cx)));
                const int py = std::min(kCanvasH - 1, int(std::floor(cy)));
                const Rgb s = canvas.at(px, py);
                want = Rgb{int(std::lround(s.r * on->alpha)), int(std::lround(s.g * on->alpha)),
                           int(std::lround(s.b * on->alpha))};
                if (on->alpha < 1)
                    tolerance = 4;
            } else if (!c.pixelForPixel) {
                // Next to a scaled destination's border the pixel may be partly covered.
                bool near = false;
                for (int dy = -2; dy <= 2 && !near; ++dy)
                    for (int dx = -2; dx <= 2 && !near; ++dx)
                        for (const Placement& p : c.placements)
                            near = near || canvasPointOf(p, x + 0.5 + dx, y + 0.5 + dy, &cx, &cy);
                if (near)
                    continue;
            }
            const Rgb got = window.at(x, y);
            if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance
                || std::abs(got.b - want.b) > tolerance) {
                if (bad++ == 0 && first) {
                    char text[160];
                    std::snprintf(text, sizeof text, "window (%d, %d) is %d,%d,%d; the canvas gives %d,%d,%d", x, y,
                                  got.r, got.g, got.b, want.r, want.g, want.b);
                    *first = text;
                }
            }
        }
    return bad;
}

class CanvasInWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/ost-canvaswindow-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    void SetUp() override
    {
        eventually([&] { return (d = XOpenDisplay(nullptr)) != nullptr; }, 30s);
        ASSERT_NE(d, nullptr) << "needs an X display";
        p = GetVideoPlayerInstance();
        ASSERT_NE(p, nullptr);
        p->SetFPS(25);
        ASSERT_EQ(p->SetAdapter(0), S_OK);
        ASSERT_EQ(p->CreateRenderTarget(&canvas), S_OK);
        canvas->BindCanvas();
        canvas->SetCanvasSize(kCanvasW, kCanvasH);
        canvas->SetBackColor(0xFF000000);
        ASSERT_EQ(p->CreateFileW(&file), S_OK);
        ASSERT_EQ(file->OpenFile(wide(writePicture(folder_)).c_str()), S_OK);
        ASSERT_EQ(p->CreateRenderItem(&onCanvas), S_OK);
        onCanvas->SetPlacement(file, rect(0, 0, kCanvasW, kCanvasH), canvas, rect(0, 0, kCanvasW, kCanvasH));
        ASSERT_TRUE(eventually([&] {
            std::int32_t s = -1;
            file->GetPlayStatus(&s);
            return s >= kStatusOpened;
        }));
        ASSERT_EQ(file->Play(0), S_OK);
        // The canvas's own picture, once the file shows on it.
        const std::string shot = folder_ + "/canvas.bmp";
        ASSERT_TRUE(eventually([&] {
            if (p->Capture(canvas, rect(0, 0, kCanvasW, kCanvasH), kCanvasW, kCanvasH, wide(shot).c_str()) != S_OK)
                return false;
            canvasPicture = readBmp(shot);
            return canvasPicture.width == kCanvasW && canvasPicture.at(kCanvasW - 40, kCanvasH - 30).r != 0;
        })) << "the canvas shows its picture";
    }

    void TearDown() override
    {
        gpu::x11::setSharingPictures(true);
        if (p) {
            if (onCanvas)
                p->RemoveRenderItem(onCanvas);
            release(onCanvas);
            if (file)
                p->RemoveFile(file);
            release(file);
            if (canvas)
                p->RemoveRenderTarget(canvas);
            release(canvas);
            p->Close();
            p->Release();
        }
        if (d)
            XCloseDisplay(d);
    }

    // Shows the canvas in a new window as the case places it, until the window
    // shows what the canvas and the placement give (or the deadline passes).
    void check(const Case& c)
    {
        SCOPED_TRACE(c.name);
        const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(c.windowW),
                                                  unsigned(c.windowH), 0, 0, 0x808080);
        XMapWindow(d, window);
        XSync(d, False);
        IOstrevaneRenderTarget* target = nullptr;
        ASSERT_EQ(p->CreateRenderTarget(&target), S_OK);
        target->BindWindow(HWND(window));
        target->SetBackColor(0xFF000000);
        std::vector<IOstrevaneRenderItem*> shown;
        for (const Placement& placement : c.placements) {
            IOstrevaneRenderItem* item = nullptr;
            ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
            DisplayParams params;
            params.alpha = placement.alpha;
            item->SetDisplayParams(&params);
            item->SetPlacement(canvas, placement.source, target, placement.dest);
            shown.push_back(item);
        }
        std::string first;
        int bad = -1;
        const bool same = eventually([&] {
            first.clear();
            bad = mismatches(c, canvasPicture, readWindow(d, window, c.windowW, c.windowH), &first);
            return bad == 0;
        }, 40s);
        EXPECT_TRUE(same) << bad << " pixels differ; " << first;
        for (IOstrevaneRenderItem*& item : shown) {
            p->RemoveRenderItem(item);
            release(item);
        }
        p->RemoveRenderTarget(target);
        release(target);
        XDestroyWindow(d, window);
        XSync(d, False);
    }

    static std::string folder_;
    Display* d = nullptr;
    IVideoPlayerCOM* p = nullptr;
    IOstrevaneRenderTarget* canvas = nullptr;
    IOstrevaneFile* file = nullptr;
    IOstrevaneRenderItem* onCanvas = nullptr;
    Picture canvasPicture;
};
std::string CanvasInWindow::folder_;

const PointRect kWhole = rect(0, 0, kCanvasW, kCanvasH);

const Case kCases[] = {
    // Drawn straight into the window's buffer.
    {"1:1 filling the window", kCanvasW, kCanvasH, {{kWhole, rect(0, 0, kCanvasW, kCanvasH)}}, true},
    {"1:1 at an offset in a larger window", 400, 240, {{kWhole, rect(40, 30, 40 + kCanvasW, 30 + kCanvasH)}}, true},
    {"1:1 part of the canvas", 200, 150, {{rect(80, 60, 240, 180), rect(10, 20, 170, 140)}}, true},
    {"the canvas twice side by side", 2 * kCanvasW, kCanvasH,
     {{kWhole, rect(0, 0, kCanvasW, kCanvasH)}, {rect(0, 0, 160, 180), rect(kCanvasW, 0, kCanvasW + 160, kCanvasH)}},
     true},
    {"scaled to half", 200, 120, {{kWhole, rect(0, 0, kCanvasW / 2, kCanvasH / 2)}}, false},
    {"scaled up", 480, 270, {{rect(0, 0, 160, 90), rect(0, 0, 480, 270)}}, false},
    // Through a picture of the canvas first.
    {"mirrored left to right", kCanvasW, kCanvasH,
     {{kWhole, quad({kCanvasW, 0}, {0, 0}, {kCanvasW, kCanvasH}, {0, kCanvasH})}}, true},
    {"upside down", kCanvasW, kCanvasH,
     {{kWhole, quad({0, kCanvasH}, {kCanvasW, kCanvasH}, {0, 0}, {kCanvasW, 0})}}, true},
    {"turned a quarter", kCanvasH, kCanvasW,
     {{kWhole, quad({kCanvasH, 0}, {kCanvasH, kCanvasW}, {0, 0}, {0, kCanvasW})}}, false},
    {"translucent", kCanvasW, kCanvasH, {{kWhole, rect(0, 0, kCanvasW, kCanvasH), 0.5f}}, true},
    {"past the window's top-left edge", 240, 120, {{kWhole, rect(-80, -60, kCanvasW - 80, kCanvasH - 60)}}, true},
};

TEST_F(CanvasInWindow, WindowShowsTheCanvasWhereThePlacementPutsIt)
{
    for (const Case& c : kCases)
        check(c);
}

// A server that cannot share memory with the engine is sent the picture: it shows the same.
TEST_F(CanvasInWindow, PictureSentWithTheRequestShowsTheSame)
{
    gpu::x11::setSharingPictures(false);
    for (const Case& c : {kCases[0], kCases[1], kCases[7]})
        check(c);
}

} // namespace
} // namespace pellumar::test
