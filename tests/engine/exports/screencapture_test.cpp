// A host captures a region of the X display it runs on (a private X server)
// through a screen source and reads the captured picture back from a headless
// window of the engine.
#include "engine/include/pellumar.h"
#include "tests/engine/exports/exportskit.h"
#include "windowpicture.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace pellumar;
using namespace std::chrono_literals;

namespace {

class QuietHost final : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return true; }
    void OnNotify(EngineNotification*) override {}
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}
};

// The picture's colour at (x, y) as 0xRRGGBB.
unsigned rgbAt(const mediatest::WindowPicture& pic, int x, int y)
{
    const std::uint8_t* p = pic.at(x, y);
    return (unsigned(p[2]) << 16) | (unsigned(p[1]) << 8) | p[0];
}

// Saves the picture as a binary PPM file in the working folder (the build folder).
void savePicture(const mediatest::WindowPicture& pic, const char* name)
{
    std::ofstream out(name, std::ios::binary);
    out << "P6\n" << pic.width << " " << pic.height << "\n255\n";
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const std::uint8_t* p = pic.at(x, y);
            const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            out.write(rgb, 3);
        }
}

bool near(unsigned a, unsigned b)
{
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 24 || d < -24)
            return false;
    }
    return true;
}

TEST(ScreenCaptureHost, CapturesAWindowOfTheDisplay)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display";
    const int screen = DefaultScreen(display);
    // A 200 x 150 window in a known orange at (40, 30) of the screen.
    constexpr unsigned kOrange = 0xE07010;
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 40, 30, 200, 150, 0, 0, kOrange);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True; // placed exactly where asked
    XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    XMapRaised(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify)
            break;
    }
    XClearWindow(display, window);
    XSync(display, False);

    QuietHost host;
    IVideoPlayerCOM* p = GetVideoPlayerInstance();
    ASSERT_NE(p, nullptr);
    IVideoPlayerEx* ex = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex)), S_OK);
    ex->SetCallback(&host);
    ex->Release();
    ASSERT_EQ(p->SetFPS(25), S_OK);
    ASSERT_EQ(p->SetAdapter(0), S_OK);

    HWND out = PellumarCreateOffscreenWindow(320, 240);
    IOstrevaneRenderTarget* target = nullptr;
    ASSERT_EQ(p->CreateRenderTarget(&target), S_OK);
    target->BindWindow(out);
    target->SetBackColor(0xFF000000);
    IOstrevaneFile* file = nullptr;
    ASSERT_EQ(p->CreateFileW(&file), S_OK);
    // The region holds the window and, on its left, 40 pixels of the black screen.
    ASSERT_EQ(file->OpenScreenCapture(u"screen", 0, RECT{0, 30, 160, 150}, 25), S_OK);
    IOstrevaneRenderItem* item = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&item), S_OK);
    item->SetPlacement(file, rect(0, 0, 160, 120), target, rect(0, 0, 160, 240));
    ASSERT_EQ(file->Play(0), S_OK);
    // A part of the window alone, by its handle: offsets count from the window's corner.
    IOstrevaneFile* part = nullptr;
    ASSERT_EQ(p->CreateFileW(&part), S_OK);
    ASSERT_EQ(part->OpenScreenCapture(u"window", window, RECT{10, 10, 110, 90}, 25), S_OK);
    IOstrevaneRenderItem* partItem = nullptr;
    ASSERT_EQ(p->CreateRenderItem(&partItem), S_OK);
    partItem->SetPlacement(part, rect(0, 0, 100, 80), target, rect(160, 0, 320, 240));
    ASSERT_EQ(part->Play(0), S_OK);

    mediatest::WindowPicture pic;
    bool seen = false;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until && !seen) {
        pic = mediatest::readWindow(out);
        seen = pic.width == 320 && near(rgbAt(pic, 120, 120), kOrange) && near(rgbAt(pic, 240, 120), kOrange);
        std::this_thread::sleep_for(20ms);
    }
    savePicture(pic, "screen-capture.ppm");
    ASSERT_TRUE(seen) << "the captured window's colour reaches the output: 0x" << std::hex
                      << (pic.width == 320 ? rgbAt(pic, 120, 120) : 0u) << " and 0x"
                      << (pic.width == 320 ? rgbAt(pic, 240, 120) : 0u);
    EXPECT_FALSE(near(rgbAt(pic, 20, 120), kOrange)) << "the screen beside the window is captured too";
    std::int32_t width = 0, height = 0, third = 0;
    file->GetVideoInfo(&width, &height, &third);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);

    // A region without width does not open; the engine goes on.
    IOstrevaneFile* empty = nullptr;
    ASSERT_EQ(p->CreateFileW(&empty), S_OK);
    ASSERT_EQ(empty->OpenScreenCapture(u"screen", 0, RECT{100, 50, 100, 530}, 25), S_OK);
    ASSERT_EQ(empty->SetKeepOpen(1), S_OK); // opened by the engine without an item
    std::int32_t status = 0;
    for (int i = 0; i < 250 && status != kStatusOpenFailed; ++i) {
        std::this_thread::sleep_for(20ms);
        empty->GetPlayStatus(&status);
    }
    EXPECT_EQ(status, kStatusOpenFailed);
    p->RemoveFile(empty);
    empty->Release();

    part->GetVideoInfo(&width, &height, &third);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);

    p->RemoveRenderItem(partItem);
    p->RemoveFile(part);
    partItem->Release();
    part->Release();
    p->RemoveRenderItem(item);
    p->RemoveFile(file);
    p->RemoveRenderTarget(target);
    item->Release();
    file->Release();
    target->Release();
    p->Close();
    p->Release();
    PellumarDestroyOffscreenWindow(out);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
