// What the preview player's tests share: a real X11 window for the player to
// draw into (its pixels read back from the X server), waits on conditions and
// a player released at the end of a case.
#pragma once

#include "engine/include/pellumar.h"
#include "engine/preview/previewplayer.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pellumar::test {

using namespace std::chrono_literals;

inline void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A hang guard for waits on things that happen in play time: generous, as a
// loaded machine decodes and draws late.
inline constexpr int kGuardMs = 30000;

// Waits until done() holds, at most ms; whether it held.
inline bool waitFor(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        sleepMs(10);
    }
    return done();
}

class HostWindow {
public:
    HostWindow(int width, int height) : width_(width), height_(height)
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0, 0,
                                      WhitePixel(display_, screen));
        // The window keeps its own pixels off screen: tests running side by
        // side on one X server read back their own window, not one above it.
        int event = 0, error = 0;
        if (XCompositeQueryExtension(display_, &event, &error))
            XCompositeRedirectWindow(display_, window_, CompositeRedirectManual);
        XSelectInput(display_, window_, StructureNotifyMask);
        XMapWindow(display_, window_);
        for (XEvent e;;) {
            XNextEvent(display_, &e);
            if (e.type == MapNotify)
                break;
        }
        XSync(display_, False);
    }
    ~HostWindow()
    {
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    bool ok() const { return display_ != nullptr; }
    HWND handle() const { return window_; }

    // The window's pixels as 0xRRGGBB, top row first.
    std::vector<std::uint32_t> pixels() const
    {
        std::vector<std::uint32_t> pixels;
        XImage* image = XGetImage(display_, window_, 0, 0, width_, height_, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(static_cast<std::size_t>(width_) * height_);
        if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
            // The usual 24-bit visual: words read straight from the rows.
            for (int y = 0; y < height_; ++y) {
                const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) +
                                  static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
                for (int x = 0; x < width_; ++x)
                    pixels.push_back(static_cast<std::uint32_t>(row[x * 4]) |
                                     static_cast<std::uint32_t>(row[x * 4 + 1]) << 8 |
                                     static_cast<std::uint32_t>(row[x * 4 + 2]) << 16);
            }
        } else {
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x)
                    pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        }
        XDestroyImage(image);
        return pixels;
    }

    // Saves pixels of the window's size as a PPM picture in the build folder.
    void save(const std::vector<std::uint32_t>& pixels, const std::string& name) const
    {
        if (pixels.size() != static_cast<std::size_t>(width_) * height_)
            return;
        if (FILE* f = std::fopen((std::string(OST_TEST_OUTPUT_DIR) + "/" + name + ".ppm").c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
            for (std::uint32_t p : pixels) {
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
    }

    // The window's pixels, also saved as a PPM picture.
    std::vector<std::uint32_t> screenshot(const std::string& name) const
    {
        const std::vector<std::uint32_t> shot = pixels();
        save(shot, name);
        return shot;
    }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    int width_, height_;
};

inline int differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    int n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n;
}

struct Player {
    IBasePlayer* p = CreatePlayer();
    ~Player()
    {
        if (p)
            p->Release();
    }
    IBasePlayer* operator->() const { return p; }
};

} // namespace pellumar::test
