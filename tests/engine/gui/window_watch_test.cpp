// A window's state as the renderer keeps it: read once, read again when the X
// server reports a change, a window target of the running engine that follows
// its window's size, and an idle engine that draws nothing until something
// changes or its window is exposed (real X windows under a private X server).
#include "engine/core/programlistrender.h"
#include "engine/include/pellumar.h"
#include "engine/render/x11window.h"
#include "tests/engine/exports/exportskit.h"

#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace pellumar::test {
namespace {

bool eventually(const std::function<bool()>& condition, std::chrono::seconds guard = 30s)
{
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A connection to the test's X server, tried again until the deadline: in a
// loaded whole run a first attempt has come back empty.
Display* openTestDisplay()
{
    Display* d = nullptr;
    eventually([&] { return (d = XOpenDisplay(nullptr)) != nullptr; });
    return d;
}

bool same(const gpu::x11::State& a, const gpu::x11::State& b)
{
    return a.exists == b.exists && a.visible == b.visible && a.minimised == b.minimised
           && a.outsideAncestor == b.outsideAncestor && a.width == b.width && a.height == b.height;
}

std::string text(const gpu::x11::State& s)
{
    return "exists " + std::to_string(s.exists) + " visible " + std::to_string(s.visible) + " minimised "
           + std::to_string(s.minimised) + " outside " + std::to_string(s.outsideAncestor) + " "
           + std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Waits for the server to have mapped (or unmapped) a window.
void waitMapState(Display* d, Window w, bool viewable)
{
    XSync(d, False);
    ASSERT_TRUE(eventually([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && (a.map_state == IsViewable) == viewable;
    }));
}

// A window three levels below a top-level one, as a toolkit's embedded view
// lies in its main window: every change another client makes to the window or
// to one of its ancestors shows in the watched state, which otherwise asks the
// server nothing.
TEST(WindowWatch, WatchedStateFollowsEveryChangeAndAsksNothingMeanwhile)
{
    Display* d = openTestDisplay();
    ASSERT_NE(d, nullptr) << "needs an X display";
    void* watcherDisplay = gpu::x11::openDisplay();
    ASSERT_NE(watcherDisplay, nullptr);
    auto* watcher = static_cast<Display*>(watcherDisplay);

    const Window root = DefaultRootWindow(d);
    const Window top = XCreateSimpleWindow(d, root, 0, 0, 400, 300, 0, 0, 0);
    const Window a = XCreateSimpleWindow(d, top, 0, 0, 400, 300, 0, 0, 0);
    const Window b = XCreateSimpleWindow(d, a, 0, 0, 400, 300, 0, 0, 0);
    const Window window = XCreateSimpleWindow(d, b, 10, 10, 100, 50, 0, 0, 0);
    const Window other = XCreateSimpleWindow(d, root, 500, 0, 200, 200, 0, 0, 0);
    XMapSubwindows(d, top);
    XMapSubwindows(d, a);
    XMapSubwindows(d, b);
    XMapWindow(d, top);
    XMapWindow(d, other);
    waitMapState(d, window, true);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    auto setWmState = [&](long value) {
        long data[2] = {value, 0};
        XChangeProperty(d, top, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
    };

    auto fresh = [&] { return gpu::x11::windowState(watcher, window); };
    auto kept = [&] { return gpu::x11::watchedWindowState(watcher, window); };
    ASSERT_TRUE(same(kept(), fresh())) << text(kept()) << " / " << text(fresh());
    EXPECT_TRUE(kept().visible);
    EXPECT_EQ(kept().width, 100);

    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(const gpu::x11::State&)> shows;
    };
    const Change changes[] = {
        {"the window resized", [&] { XResizeWindow(d, window, 240, 130); },
         [](const gpu::x11::State& s) { return s.width == 240 && s.height == 130; }},
        {"a property of no interest", [&] { XStoreName(d, top, "renamed"); },
         [](const gpu::x11::State& s) { return s.width == 240; }},
        {"an ancestor moved the window below the top-level window", [&] { XMoveWindow(d, b, 0, 300); },
         [](const gpu::x11::State& s) { return s.outsideAncestor; }},
        {"the ancestor moved back", [&] { XMoveWindow(d, b, 0, 0); },
         [](const gpu::x11::State& s) { return !s.outsideAncestor; }},
        {"an ancestor unmapped", [&] { XUnmapWindow(d, a); }, [](const gpu::x11::State& s) { return !s.visible; }},
        {"the window resized while hidden", [&] { XResizeWindow(d, window, 64, 32); },
         [](const gpu::x11::State& s) { return !s.visible && s.width == 64; }},
        {"the ancestor mapped again", [&] { XMapWindow(d, a); }, [](const gpu::x11::State& s) { return s.visible; }},
        {"the top-level window minimised", [&] { setWmState(IconicState); },
         [](const gpu::x11::State& s) { return s.minimised; }},
        {"the top-level window restored", [&] { setWmState(NormalState); },
         [](const gpu::x11::State& s) { return !s.minimised; }},
        {"the window moved to another parent", [&] { XReparentWindow(d, window, other, 5, 5); },
         [](const gpu::x11::State& s) { return s.exists && !s.outsideAncestor; }},
        {"its new parent resized it", [&] { XResizeWindow(d, window, 150, 90); },
         [](const gpu::x11::State& s) { return s.width == 150 && s.height == 90; }},
        {"the window destroyed", [&] { XDestroyWindow(d, window); },
         [](const gpu::x11::State& s) { return !s.exists; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        XSync(d, False);
        EXPECT_TRUE(eventually([&] { return c.shows(kept()); })) << text(kept());
        EXPECT_TRUE(same(kept(), fresh())) << text(kept()) << " / " << text(fresh());
        if (!kept().exists)
            continue;
        // Nothing changed since: asking again sends the server no request.
        const unsigned long before = XNextRequest(watcher);
        for (int i = 0; i < 50; ++i)
            kept();
        EXPECT_EQ(XNextRequest(watcher), before);
    }

    gpu::x11::closeDisplay(watcherDisplay);
    XDestroyWindow(d, other);
    XDestroyWindow(d, top);
    XCloseDisplay(d);
}

// The pixel of an X window, 0xRRGGBB.
std::uint32_t pixelAt(Display* d, Window w, int x, int y)
{
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFF;
    const std::uint32_t p = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

// A running engine at 25 frames a second with one window target, red, bound
// to a mapped 200 x 120 window of its own.
class EngineOnWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        d = openTestDisplay();
        ASSERT_NE(d, nullptr) << "needs an X display";
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 120, 0, 0, 0);
        XMapWindow(d, window);
        waitMapState(d, window, true);

        engine = GetVideoPlayerInstance();
        ASSERT_NE(engine, nullptr);
        engine->SetFPS(25);
        ASSERT_EQ(engine->SetAdapter(0), S_OK);
        ASSERT_EQ(engine->CreateRenderTarget(&target), S_OK);
        ASSERT_EQ(target->BindWindow(HWND(window)), S_OK);
        ASSERT_EQ(target->SetBackColor(0xFFFF0000), S_OK);
    }

    void TearDown() override
    {
        if (engine) {
            if (target) {
                engine->RemoveRenderTarget(target);
                release(target);
            }
            engine->Close();
            engine->Release();
        }
        if (d) {
            if (window)
                XDestroyWindow(d, window);
            XCloseDisplay(d);
        }
    }

    Display* d = nullptr;
    Window window = 0;
    IVideoPlayerCOM* engine = nullptr;
    IOstrevaneRenderTarget* target = nullptr;
};

// The running engine draws a window target at its window's size: resized,
// hidden, resized while hidden and shown again, the window is filled with the
// target's colour to its new bottom-right corner.
TEST_F(EngineOnWindow, TargetFollowsItsWindowsSize)
{

    auto filledTo = [&](int w, int h) {
        return eventually([&] {
            return pixelAt(d, window, 2, 2) == 0xFF0000 && pixelAt(d, window, w - 2, h - 2) == 0xFF0000;
        });
    };
    EXPECT_TRUE(filledTo(200, 120)) << "the target fills its window";

    XResizeWindow(d, window, 360, 250);
    XClearArea(d, window, 0, 0, 0, 0, True);
    XSync(d, False);
    EXPECT_TRUE(filledTo(360, 250)) << "the target follows its window to the larger size";

    XUnmapWindow(d, window);
    waitMapState(d, window, false);
    XResizeWindow(d, window, 300, 200);
    XMapWindow(d, window);
    waitMapState(d, window, true);
    XClearArea(d, window, 0, 0, 0, 0, True);
    XSync(d, False);
    EXPECT_TRUE(filledTo(300, 200)) << "resized while hidden, the target has the new size when shown";
    XResizeWindow(d, window, 420, 260);
    XClearArea(d, window, 0, 0, 0, 0, True);
    XSync(d, False);
    EXPECT_TRUE(filledTo(420, 260));
}

// Voluntary context switches of the engine's render thread so far: it makes
// them each time it waits, between ticks, for the window system and while it
// rests. The threads it starts inherit its name: it is the first of them.
long renderThreadWaits()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    long first = -1, found = -1;
    while (dirent* e = readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        const long tid = std::atol(e->d_name);
        if (name != "MainLoopRender" || (first != -1 && tid > first))
            continue;
        first = tid;
        std::ifstream status(dir + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                found = std::stol(line.substr(line.find(':') + 1));
    }
    closedir(tasks);
    return found;
}

// An engine with a window target and nothing moving draws nothing and does
// not tick at its frame rate; a change of the target, an exposure, a resize
// and a hide and show of its window each bring the right picture back (no
// periodic redraw would), after which it rests again.
TEST_F(EngineOnWindow, IdleEngineRestsUntilAChangeOrAnExposure)
{

    auto filled = [&](std::uint32_t rgb, int w, int h) {
        return eventually([&] { return pixelAt(d, window, 2, 2) == rgb && pixelAt(d, window, w - 2, h - 2) == rgb; });
    };
    // Over three seconds of nothing changing: no picture (one at most, from a
    // straggling notice of the window) and a few waits (ticking at 25 a second
    // makes 75).
    auto rests = [&](const char* after) {
        // The frames a change brings are over well within a second.
        std::this_thread::sleep_for(1s);
        const std::uint32_t presents = renderStatistics().presentedFrames.load();
        const long waits = renderThreadWaits();
        std::this_thread::sleep_for(3s);
        const long waited = renderThreadWaits() - waits;
        EXPECT_LE(renderStatistics().presentedFrames.load() - presents, 1u) << "drawn while idle, after " << after;
        EXPECT_LT(waited, 25) << "ticks while idle (" << waited << " waits), after " << after;
    };
    ASSERT_TRUE(filled(0xFF0000, 200, 120));
    ASSERT_GE(renderThreadWaits(), 0) << "the render thread is found by its name";
    rests("the first picture");

    ASSERT_EQ(target->SetBackColor(0xFF00FF00), S_OK);
    EXPECT_TRUE(filled(0x00FF00, 200, 120)) << "a change made while idle shows";
    rests("a change of the target");

    XClearArea(d, window, 0, 0, 0, 0, True);
    XSync(d, False);
    EXPECT_TRUE(filled(0x00FF00, 200, 120)) << "an exposed window gets its picture back";
    rests("an exposure");

    XResizeWindow(d, window, 320, 200);
    XSync(d, False);
    EXPECT_TRUE(filled(0x00FF00, 320, 200)) << "a resized window is drawn at its new size";
    rests("a resize");

    XUnmapWindow(d, window);
    waitMapState(d, window, false);
    XMapWindow(d, window);
    waitMapState(d, window, true);
    EXPECT_TRUE(filled(0x00FF00, 320, 200)) << "a window shown again gets its picture back";
    rests("a hide and show");
}

} // namespace
} // namespace pellumar::test
