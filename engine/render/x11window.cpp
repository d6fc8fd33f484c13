#include "engine/render/x11window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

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
    return XOpenDisplay(nullptr);
}

void closeDisplay(void* display)
{
    if (display)
        XCloseDisplay(static_cast<Display*>(display));
}

State windowState(void* display, std::uint64_t window)
{
    State s;
    auto* d = static_cast<Display*>(display);
    if (!d || !window)
        return s;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a))
        return s;
    s.exists = true;
    s.visible = a.map_state == IsViewable;
    s.width = a.width;
    s.height = a.height;

    // Top-level ancestor minimised (iconic state set by the window manager).
    Window top = window;
    for (Window p = parentOf(d, top); p; p = parentOf(d, p))
        top = p;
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
    Window p1 = parentOf(d, window);
    Window p2 = p1 ? parentOf(d, p1) : 0;
    Window p3 = p2 ? parentOf(d, p2) : 0;
    if (p3) {
        int wx, wy, ww, wh, ax, ay, aw, ah;
        if (rootRect(d, window, &wx, &wy, &ww, &wh) && rootRect(d, p3, &ax, &ay, &aw, &ah))
            s.outsideAncestor = wy + wh <= ay || wy >= ay + ah;
    }
    return s;
}

bool putPicture(void* display, std::uint64_t window, const std::uint8_t* bgra, int width, int height)
{
    auto* d = static_cast<Display*>(display);
    if (!d || !window || !bgra || width <= 0 || height <= 0)
        return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a))
        return false;
    if (a.depth != 24 && a.depth != 32)
        return false;
    // A 32-bit TrueColor pixel on a little-endian client is B, G, R, X, and
    // X images count rows from the top as the renderer does: the rows go as they are.
    const std::size_t stride = std::size_t(width) * 4;
    XImage* image = XCreateImage(d, a.visual, unsigned(a.depth), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(bgra)), unsigned(width),
                                 unsigned(height), 32, int(stride));
    if (!image)
        return false;
    GC gc = XCreateGC(d, window, 0, nullptr);
    XPutImage(d, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(d, gc);
    image->data = nullptr;  // the rows stay the caller's
    XDestroyImage(image);
    XFlush(d);
    return true;
}

} // namespace pellumar::gpu::x11
