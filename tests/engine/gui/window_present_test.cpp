// Presenting into a real X11 window (runs under a private X server).
#include "engine/render/d3drender.h"
#include "orientation.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace pellumar::test {
namespace {

constexpr ShapeStyle kRed{0xFFFF0000, 1, 3};
constexpr ShapeStyle kWhite{0xFFFFFFFF, 1, 3};

// Both devices present the picture the right way up: the one that draws on the
// X display and the headless one that copies its picture into the window.
TEST(WindowPresent, SwapChainPresentsIntoAnX11WindowTheRightWayUp)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display";
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 320, 180, 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify)
            break;
    }

    // A device made for the window draws on the X display; a headless one
    // (the render loop's) copies the picture into the window.
    for (const Window initWindow : {window, Window(0)}) {
        SCOPED_TRACE(initWindow ? "X11 device" : "headless device");
        XMapWindow(display, window);
        XClearWindow(display, window);  // black: no picture left from the last round
        XSync(display, False);
        CD3DRenderEx render;
        ASSERT_TRUE(render.Init(initWindow, 0));
        ASSERT_EQ(render.GetDevice()->isX11(), initWindow != 0);
        gpu::SwapChain* chain = nullptr;
        ASSERT_TRUE(render.CreateSwapChain(window, &chain, 320, 180));
        ASSERT_TRUE(render.SetRenderTarget(3, chain, nullptr));
        // The orientation picture: red over blue, a white block near the top-left corner.
        render.Clear(0xFF0000FF);
        PointRect top{{0, 0}, {320, 0}, {0, 90}, {320, 90}};
        ASSERT_TRUE(render.DrawShape(&top, &kRed, true));
        PointRect block{{16, 16}, {96, 16}, {16, 56}, {96, 56}};
        ASSERT_TRUE(render.DrawShape(&block, &kWhite, true));
        ASSERT_TRUE(render.PresentSwapChain(chain));
        XSync(display, False);

        // Read from the X server, where a person sees it.
        XImage* image = nullptr;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (image)
                XDestroyImage(image);
            image = XGetImage(display, window, 0, 0, 320, 180, AllPlanes, ZPixmap);
            if (image && (XGetPixel(image, 56, 36) & 0xFFFFFF) != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(orientation::upright([&](int x, int y) { return std::uint32_t(XGetPixel(image, x, y)); }, 320, 180,
                                         8));
        XDestroyImage(image);

        // An unmapped window is skipped without failing.
        XUnmapWindow(display, window);
        XSync(display, False);
        EXPECT_TRUE(render.PresentSwapChain(chain));
        render.SetRenderTarget(2, nullptr, nullptr);
        render.ReleaseSwapChain(chain);
        render.Uninit();
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
} // namespace pellumar::test
