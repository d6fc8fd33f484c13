#include "engine/render/x11window.h"

#include "engine/base/log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xge.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace pellumar::gpu::x11 {

namespace {
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool rootRect(Display* d, Window w, int* x, int* y, int* width, int* height)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return false;
    Window child;
    XTranslateCoordinates(d, w, a.root, 0, 0, x, y, &child);
    *width = a.width;
    *height = a.height;
    return true;
}

Window parentOf(Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent == root ? 0 : parent;
}
} // namespace

void* openDisplay()
{
    XSetErrorHandler(ignoreErrors);
    // The X extension library keeps one table of the connections its
    // extensions were used on and frees it when the last of them closes; a
    // thread that is at that moment using an extension (shared memory, RandR)
    // on a connection of its own writes into the freed table. One connection,
    // with an extension used on it, stays open for the rest of the process, so
    // the table lives as long as the library is used.
    static std::once_flag held;
    std::call_once(held, [] {
        if (Display* keeper = XOpenDisplay(nullptr)) {
            int event = 0, error = 0;
            XGEQueryExtension(keeper, &event, &error);
        }
    });
    return XOpenDisplay(nullptr);
}

namespace {

// The window and its ancestors below the root, nearest first.
std::vector<Window> ancestry(Display* d, Window window)
{
    std::vector<Window> chain{window};
    for (Window p = parentOf(d, window); p; p = parentOf(d, p))
        chain.push_back(p);
    return chain;
}

// Reads the state of a window whose ancestry is known; the attributes come back too.
State readState(Display* d, const std::vector<Window>& chain, XWindowAttributes* a)
{
    State s;
    const Window window = chain.front();
    if (!XGetWindowAttributes(d, window, a))
        return s;
    s.exists = true;
    s.visible = a->map_state == IsViewable;
    s.width = a->width;
    s.height = a->height;

    // Top-level ancestor minimised (iconic state set by the window manager).
    const Window top = chain.back();
    Atom wmState = XInternAtom(d, "WM_STATE", True);
    if (wmState) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, top, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data) == Success
            && data) {
            if (items >= 1 && reinterpret_cast<long*>(data)[0] == IconicState)
                s.minimised = true;
            XFree(data);
        }
    }

    // Third-level ancestor: the window lies entirely above or below it.
    if (chain.size() > 3) {
        int wx, wy, ww, wh, ax, ay, aw, ah;
        if (rootRect(d, window, &wx, &wy, &ww, &wh) && rootRect(d, chain[3], &ax, &ay, &aw, &ah))
            s.outsideAncestor = wy + wh <= ay || wy >= ay + ah;
    }
    return s;
}

// A window asked about every frame. The display reports every change of the
// window and its ancestors (StructureNotify: configure, map, unmap, reparent,
// gravity, destroy) and of the top-level's WM_STATE; any of them makes the
// state stale and the next question reads it again.
struct Watched {
    State state;
    bool stale = true;
    std::vector<Window> chain;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // Rows shared with the server for the window's pictures, and whether the
    // server may still be reading the last picture shown from them.
    XShmSegmentInfo shm{};
    XImage* shared = nullptr;
    bool sharedShown = false;
};

std::mutex g_watchMutex;
std::map<std::pair<Display*, Window>, Watched> g_watched;
// Whether each display's server shares memory with this process: known after the first try.
std::map<Display*, bool> g_sharing;
std::atomic<bool> g_sharingOn{true};

// Errors of one display counted while a segment is attached to its server.
Display* g_countedDisplay = nullptr;
unsigned long g_countedErrors = 0;
int countErrors(Display* d, XErrorEvent*)
{
    if (d == g_countedDisplay)
        ++g_countedErrors;
    return 0;
}

void freeShared(Display* d, Watched& w)
{
    if (!w.shared)
        return;
    XShmDetach(d, &w.shm);
    XSync(d, False); // the server has let go of the segment before it goes
    XDestroyImage(w.shared); // frees the description only: the rows are the segment's
    shmdt(w.shm.shmaddr);
    w.shared = nullptr;
    w.shm = XShmSegmentInfo{};
    w.sharedShown = false;
}

// Makes rows of width x height shared with the server for the window; false
// when the server cannot share memory with this process.
bool attachShared(Display* d, Watched& w, int width, int height)
{
    auto known = g_sharing.find(d);
    if (known != g_sharing.end() && !known->second)
        return false;
    if (known == g_sharing.end()) {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        const bool offered = XShmQueryVersion(d, &major, &minor, &pixmaps);
        g_sharing[d] = offered;
        if (!offered)
            return false;
    }
    XShmSegmentInfo info{};
    XImage* image = XShmCreateImage(d, w.visual, unsigned(w.depth), ZPixmap, nullptr, &info, unsigned(width),
                                    unsigned(height));
    if (!image)
        return false;
    if (image->bits_per_pixel != 32 || image->bytes_per_line != width * 4) {
        XDestroyImage(image);
        return false;
    }
    // Readable and writable by this user only.
    info.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
    if (info.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    // The segment goes when both sides have let go of it, also when this process ends abruptly.
    if (info.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(info.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    image->data = info.shmaddr;
    info.readOnly = True;
    g_countedDisplay = d;
    g_countedErrors = 0;
    auto previous = XSetErrorHandler(countErrors);
    const bool attached = XShmAttach(d, &info);
    XSync(d, False);
    XSetErrorHandler(previous);
    g_countedDisplay = nullptr;
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (!attached || g_countedErrors != 0) {
        // A server elsewhere cannot reach our memory: pictures are sent from now on.
        writeLog("X11 present: the X server shares no memory with this process; pictures are sent to it");
        g_sharing[d] = false;
        XDestroyImage(image);
        shmdt(info.shmaddr);
        return false;
    }
    w.shm = info;
    // The image names its segment through this pointer when it is put: the
    // window's entry, which stays where it is, and not the local copy.
    image->obdata = reinterpret_cast<char*>(&w.shm);
    w.shared = image;
    w.sharedShown = false;
    return true;
}
// Notifications about watched windows so far (changes and exposures).
std::atomic<std::uint64_t> g_notices{0};

void drainNotifications(Display* d)
{
    Atom wmState = 0;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == PropertyNotify) {
            if (!wmState)
                wmState = XInternAtom(d, "WM_STATE", True);
            if (e.xproperty.atom != wmState)
                continue;
        }
        // The window the notification was selected on (the event window).
        const Window about = e.xany.window;
        if (e.type == Expose || e.type == GraphicsExpose) {
            // Part of the window lost its picture: its state stays as it is.
            if (g_watched.count({d, about}))
                g_notices.fetch_add(1);
            continue;
        }
        bool known = false;
        for (auto& [key, w] : g_watched) {
            if (key.first != d || std::find(w.chain.begin(), w.chain.end(), about) == w.chain.end())
                continue;
            known = true;
            w.stale = true;
        }
        if (known)
            g_notices.fetch_add(1);
    }
}

Watched& watched(Display* d, Window window)
{
    drainNotifications(d);
    Watched& w = g_watched[{d, window}];
    if (!w.stale)
        return w;
    // Notifications are asked for before reading, so that no change between
    // the read and the request goes unnoticed.
    XSelectInput(d, window, StructureNotifyMask | PropertyChangeMask | ExposureMask);
    w.chain = ancestry(d, window);
    for (std::size_t i = 1; i < w.chain.size(); ++i)
        XSelectInput(d, w.chain[i], StructureNotifyMask | (i + 1 == w.chain.size() ? PropertyChangeMask : 0));
    XWindowAttributes a;
    w.state = readState(d, w.chain, &a);
    // A window that does not exist (or no more) is asked again next time.
    w.stale = !w.state.exists;
    if (w.state.exists) {
        w.visual = a.visual;
        w.depth = a.depth;
        if (!w.gc)
            w.gc = XCreateGC(d, window, 0, nullptr);
    }
    return w;
}

} // namespace

void closeDisplay(void* display)
{
    auto* d = static_cast<Display*>(display);
    if (!d)
        return;
    {
        std::lock_guard lock(g_watchMutex);
        for (auto it = g_watched.begin(); it != g_watched.end();) {
            if (it->first.first != d) {
                ++it;
                continue;
            }
            freeShared(d, it->second);
            if (it->second.gc)
                XFreeGC(d, it->second.gc);
            it = g_watched.erase(it);
        }
        g_sharing.erase(d);
    }
    XCloseDisplay(d);
}

State windowState(void* display, std::uint64_t window)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window)
        return {};
    XWindowAttributes a;
    return readState(d, ancestry(d, window), &a);
}

State watchedWindowState(void* display, std::uint64_t window)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window)
        return {};
    std::lock_guard lock(g_watchMutex);
    return watched(d, window).state;
}

std::uint64_t drainNotices(void* display)
{
    if (auto* d = static_cast<Display*>(display)) {
        std::lock_guard lock(g_watchMutex);
        drainNotifications(d);
    }
    return g_notices.load();
}

int connectionFd(void* display)
{
    auto* d = static_cast<Display*>(display);
    return d ? ConnectionNumber(d) : -1;
}

bool putPicture(void* display, std::uint64_t window, const std::uint8_t* bgra, int width, int height)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window || !bgra || width <= 0 || height <= 0)
        return false;
    std::lock_guard lock(g_watchMutex);
    const Watched& w = watched(d, window);
    if (!w.state.exists || !w.gc)
        return false;
    if (w.depth != 24 && w.depth != 32)
        return false;
    // A 32-bit TrueColor pixel on a little-endian client is B, G, R, X, and
    // X images count rows from the top as the renderer does: the rows go as they are.
    const std::size_t stride = std::size_t(width) * 4;
    XImage* image = XCreateImage(d, w.visual, unsigned(w.depth), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(bgra)), unsigned(width),
                                 unsigned(height), 32, int(stride));
    if (!image)
        return false;
    XPutImage(d, window, w.gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    image->data = nullptr;  // the rows stay the caller's
    XDestroyImage(image);
    XFlush(d);
    return true;
}

std::uint8_t* sharedPicture(void* display, std::uint64_t window, int width, int height)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window || width <= 0 || height <= 0 || !g_sharingOn.load())
        return nullptr;
    std::lock_guard lock(g_watchMutex);
    Watched& w = watched(d, window);
    if (!w.state.exists || !w.gc || (w.depth != 24 && w.depth != 32)) {
        freeShared(d, w);
        return nullptr;
    }
    if (w.shared && (w.shared->width != width || w.shared->height != height))
        freeShared(d, w);
    if (!w.shared && !attachShared(d, w, width, height))
        return nullptr;
    if (w.sharedShown) {
        // The server reads the rows when it carries the request out: it has
        // finished with the last picture once it answered.
        XSync(d, False);
        w.sharedShown = false;
    }
    return reinterpret_cast<std::uint8_t*>(w.shared->data);
}

bool showSharedPicture(void* display, std::uint64_t window)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window)
        return false;
    std::lock_guard lock(g_watchMutex);
    Watched& w = watched(d, window);
    if (!w.state.exists || !w.gc || !w.shared)
        return false;
    XShmPutImage(d, window, w.gc, w.shared, 0, 0, 0, 0, unsigned(w.shared->width), unsigned(w.shared->height),
                 False);
    XFlush(d);
    w.sharedShown = true;
    return true;
}

void releaseSharedPicture(void* display, std::uint64_t window)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window)
        return;
    std::lock_guard lock(g_watchMutex);
    auto it = g_watched.find({d, Window(window)});
    if (it != g_watched.end())
        freeShared(d, it->second);
}

void setSharingPictures(bool on) { g_sharingOn.store(on); }

} // namespace pellumar::gpu::x11
