#include "engine/render/offscreenwindows.h"

#include "engine/render/x11window.h"
#include "engine/base/immortal.h"
#include "engine/base/renderwake.h"

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace pellumar::gpu {

namespace {

struct OffscreenWindow {
    int width = 0, height = 0;
    bool visible = true, minimised = false, outside = false;
    std::vector<std::uint8_t> pixels;
    // The picture before the last one, whose memory the next read-back fills.
    std::vector<std::uint8_t> spare;
    int pixelWidth = 0, pixelHeight = 0;
    // Presents read the picture back only while somebody reads the window:
    // until this time, renewed by every read.
    std::chrono::steady_clock::time_point readUntil{};
    // A present happened that was not read back: pixels are older than it.
    // Its picture stays in the chain's framebuffer until the next frame is
    // drawn; the presenting thread can still read it from there.
    bool behind = false;
    EGLContext behindContext = EGL_NO_CONTEXT;
    GLuint behindFramebuffer = 0;
    int behindWidth = 0, behindHeight = 0;
    // A reader waits for the picture of a present that was not read back.
    bool requested = false;
    std::uint64_t readBacks = 0;
};

void readBgra(GLuint framebuffer, int width, int height, std::vector<std::uint8_t>* out)
{
    out->resize(static_cast<std::size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out->data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// How long a read keeps presents reading back, and how long at most a read
// waits for the render thread when the window's pixels are behind (a device
// that goes away ends the wait at once).
constexpr std::chrono::seconds kReadLease{2};
constexpr std::chrono::seconds kReadWait{10};

// The tables below are never destroyed (see immortal()).
std::mutex& g_windowsMutex = immortal<std::mutex>();
std::map<WindowId, OffscreenWindow>& g_windows = immortal<std::map<WindowId, OffscreenWindow>>();
std::condition_variable& g_windowRead = immortal<std::condition_variable>();
WindowId g_nextWindow = 0x40000001;
// State changes of off-screen windows so far.
std::atomic<std::uint64_t> g_offscreenNotices{0};

} // namespace

namespace offscreen {

bool present(WindowId window, EGLContext context, GLuint fbo, int width, int height)
{
    {
        std::lock_guard lock(g_windowsMutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end())
            return false;
        if (std::chrono::steady_clock::now() >= it->second.readUntil) {
            OffscreenWindow& w = it->second;
            w.behind = true;
            w.behindContext = context;
            w.behindFramebuffer = fbo;
            w.behindWidth = width;
            w.behindHeight = height;
            return true;
        }
    }
    // The window's last picture lends its memory to this one: a buffer of the same size is
    // filled as it is read back, without clearing it first.
    std::vector<std::uint8_t> pixels;
    {
        std::lock_guard lock(g_windowsMutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end())
            return false;
        pixels.swap(it->second.spare);
    }
    readBgra(fbo, width, height, &pixels);
    {
        std::lock_guard lock(g_windowsMutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end())
            return false;
        it->second.pixels.swap(pixels);
        it->second.spare.swap(pixels);
        it->second.pixelWidth = width;
        it->second.pixelHeight = height;
        it->second.behind = false;
        it->second.requested = false;
        ++it->second.readBacks;
    }
    g_windowRead.notify_all();
    return true;
}

bool isWindow(WindowId window)
{
    std::lock_guard lock(g_windowsMutex);
    return g_windows.count(window) != 0;
}

void forgetChainPicture(WindowId window, GLuint framebuffer)
{
    std::lock_guard lock(g_windowsMutex);
    auto it = g_windows.find(window);
    if (it != g_windows.end() && it->second.behindFramebuffer == framebuffer)
        it->second.behindFramebuffer = 0;
}

void forgetDevicePictures(EGLContext context)
{
    {
        std::lock_guard lock(g_windowsMutex);
        for (auto& [id, w] : g_windows)
            if (w.behind && w.behindContext == context) {
                w.behind = false;
                w.behindContext = EGL_NO_CONTEXT;
                w.behindFramebuffer = 0;
            }
    }
    g_windowRead.notify_all();
}

} // namespace offscreen

WindowId Device::createOffscreenWindow(int width, int height)
{
    std::lock_guard lock(g_windowsMutex);
    WindowId id = g_nextWindow++;
    g_windows[id] = OffscreenWindow{width, height, true, false, false, {}, {}, 0, 0};
    return id;
}

void Device::destroyOffscreenWindow(WindowId window)
{
    std::lock_guard lock(g_windowsMutex);
    g_windows.erase(window);
}

void Device::setOffscreenWindowState(WindowId window, bool visible, bool minimised, bool outsideAncestor)
{
    std::lock_guard lock(g_windowsMutex);
    auto it = g_windows.find(window);
    if (it != g_windows.end()) {
        it->second.visible = visible;
        it->second.minimised = minimised;
        it->second.outside = outsideAncestor;
        g_offscreenNotices.fetch_add(1);
        wakeRenderLoops();
    }
}

void Device::serveOffscreenReads()
{
    bool served = false;
    {
        std::lock_guard lock(g_windowsMutex);
        for (auto& [id, w] : g_windows) {
            if (!w.requested || !w.behind || w.behindContext != context_ || !w.behindFramebuffer)
                continue;
            readBgra(w.behindFramebuffer, w.behindWidth, w.behindHeight, &w.pixels);
            w.pixelWidth = w.behindWidth;
            w.pixelHeight = w.behindHeight;
            w.behind = false;
            w.requested = false;
            ++w.readBacks;
            served = true;
        }
    }
    if (served) {
        rebindTarget();
        g_windowRead.notify_all();
    }
}

std::vector<std::uint8_t> Device::offscreenWindowPixels(WindowId window, int* width, int* height)
{
    std::unique_lock lock(g_windowsMutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return {};
    it->second.readUntil = std::chrono::steady_clock::now() + kReadLease;
    OffscreenWindow& w = it->second;
    if (w.behind && w.behindFramebuffer && w.behindContext != EGL_NO_CONTEXT &&
        eglGetCurrentContext() == w.behindContext) {
        // Asked on the presenting thread: the picture is read where it was presented.
        readBgra(w.behindFramebuffer, w.behindWidth, w.behindHeight, &w.pixels);
        w.pixelWidth = w.behindWidth;
        w.pixelHeight = w.behindHeight;
        w.behind = false;
        ++w.readBacks;
    }
    if (it->second.behind) {
        // The last present was not read back: the presenting thread reads it
        // at the end of its frame, or the next present is read back.
        it->second.requested = true;
        // A render loop resting with nothing moving reads it at once.
        wakeRenderLoops();
        const std::uint64_t before = it->second.readBacks;
        g_windowRead.wait_for(lock, kReadWait, [&] {
            auto w = g_windows.find(window);
            return w == g_windows.end() || w->second.readBacks != before || !w->second.behind;
        });
        it = g_windows.find(window);
        if (it == g_windows.end())
            return {};
    }
    if (width)
        *width = it->second.pixelWidth;
    if (height)
        *height = it->second.pixelHeight;
    return it->second.pixels;
}

std::uint64_t Device::windowNotices(int* fd)
{
    // The host display is asked only once a window of the host was used.
    void* display = isX11() ? xdisplay_ : (hostDisplayTried_.load() ? hostDisplay() : nullptr);
    if (fd)
        *fd = x11::connectionFd(display);
    return x11::drainNotices(display) + g_offscreenNotices.load();
}

WindowState Device::windowState(WindowId window) const
{
    WindowState s;
    if (void* host = isX11() ? xdisplay_ : (offscreen::isWindow(window) ? nullptr : hostDisplay())) {
        x11::State x = x11::watchedWindowState(host, window);
        s.exists = x.exists;
        s.visible = x.visible;
        s.minimised = x.minimised;
        s.outsideAncestor = x.outsideAncestor;
        s.width = x.width;
        s.height = x.height;
        return s;
    }
    std::lock_guard lock(g_windowsMutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return s;
    s.exists = true;
    s.visible = it->second.visible;
    s.minimised = it->second.minimised;
    s.outsideAncestor = it->second.outside;
    s.width = it->second.width;
    s.height = it->second.height;
    return s;
}

} // namespace pellumar::gpu
