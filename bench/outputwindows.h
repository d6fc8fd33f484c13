// Output windows on an X server of the benchmark's own, as the program shows
// a canvas on its output displays: a canvas of columns x rows windows, each
// presenting the part of the canvas that lies under it 1:1.
//
// Include after every other header: the X headers define short macro names.
#pragma once

#include "childprocess.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace benchsupport {

// An X server of the benchmark's own with one screen of width x height,
// DISPLAY set to it while it lives and put back afterwards.
class OwnXServer {
public:
    OwnXServer(int width, int height)
    {
        const char* before = std::getenv("DISPLAY");
        if (before)
            saved_ = before;
        server_ = startXServer(std::to_string(width) + "x" + std::to_string(height) + "x24");
    }
    ~OwnXServer()
    {
        server_.reset();
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    bool ok() const { return server_ != nullptr; }
    // The server's CPU seconds so far.
    double cpuSeconds() const { return server_ ? server_->cpuSeconds() : 0; }

private:
    std::optional<std::string> saved_;
    std::unique_ptr<Process> server_;
};

// columns x rows windows of width x height on the X server DISPLAY names,
// each placed where its part of the canvas lies on the screen.
class OutputWindows {
public:
    OutputWindows() = default;
    OutputWindows(const OutputWindows&) = delete;
    OutputWindows& operator=(const OutputWindows&) = delete;
    ~OutputWindows()
    {
        if (!display_)
            return;
        for (Window w : windows_)
            XDestroyWindow(display_, w);
        XCloseDisplay(display_);
    }
    bool open(int columns, int rows, int width, int height)
    {
        for (int attempt = 0; attempt < 50 && !(display_ = XOpenDisplay(nullptr)); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!display_)
            return false;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                XSetWindowAttributes a{};
                a.override_redirect = True;
                a.background_pixel = 0;
                const Window w =
                    XCreateWindow(display_, DefaultRootWindow(display_), c * width, r * height, width, height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
                XMapWindow(display_, w);
                windows_.push_back(w);
            }
        XSync(display_, False);
        return true;
    }
    const std::vector<Window>& windows() const { return windows_; }
    Display* display() const { return display_; }

private:
    Display* display_ = nullptr;
    std::vector<Window> windows_;
};

} // namespace benchsupport
