// Presenting into a real X11 window (runs under a private X server).
#include "engine/render/d3drender.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace pellumar::test {
namespace {

TEST(WindowPresent, SwapChainPresentsIntoAnX11Window)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X display";
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 64, 48, 0, 0, 0);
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
        ASSERT_TRUE(render.CreateSwapChain(window, &chain, 64, 48));
        ASSERT_TRUE(render.SetRenderTarget(3, chain, nullptr));
        render.Clear(0xFF0000FF); // blue
        PointRect left{{0, 0}, {32, 0}, {0, 48}, {32, 48}};
        const ShapeStyle fill{0xFFFF0000, 1, 3};
        ASSERT_TRUE(render.DrawShape(&left, &fill, true));
        ASSERT_TRUE(render.PresentSwapChain(chain));
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        XImage* image = XGetImage(display, window, 0, 0, 64, 48, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        const unsigned long topLeft = XGetPixel(image, 4, 4);
        const unsigned long bottomRight = XGetPixel(image, 60, 44);
        XDestroyImage(image);
        EXPECT_EQ(topLeft & 0xFFFFFF, 0xFF0000u);     // red on the left, top row first
        EXPECT_EQ(bottomRight & 0xFFFFFF, 0x0000FFu); // blue on the right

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
