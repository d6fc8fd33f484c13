/*
 * Talks to the window manager through the root window: one function reads from its property list
 * whether interactive dragging is offered, the other sends the request for a drag. The request
 * does not check for the offer itself, so a caller that needs to know asks
 * windowManagerDragsWindows() first. Each call uses a connection of its own.
 */
#include "platform/windowdrag.h"

#include "platform/xconnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace OstPlatform {

namespace {

// The root window's _NET_SUPPORTED list names the atom.
bool rootSupports(Display* display, Atom wanted)
{
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    if (supported == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                                          &type, &format, &count, &after, &data);
    bool found = false;
    // Items of format 32 arrive as longs, the size of an Atom, so the data can be read as an array
    // of atoms.
    if (status == Success && data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == wanted;
    }
    // Data can be set even when the type or format did not match, so it is freed apart from the
    // check.
    if (data)
        XFree(data);
    return found;
}

}  // namespace

bool windowManagerDragsWindows()
{
    Display* display = openXConnection();
    if (!display)
        return false;
    const Atom moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    const bool offered = moveResize != None && rootSupports(display, moveResize);
    XCloseDisplay(display);
    return offered;
}

bool askWindowManagerToDrag(unsigned long window, int rootX, int rootY, WindowDrag drag)
{
    Display* display = openXConnection();
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.display = display;
    event.xclient.window = Window(window);
    event.xclient.format = 32;
    event.xclient.data.l[0] = rootX;
    event.xclient.data.l[1] = rootY;
    // The enum's numbers go out unchanged as the protocol's direction, so they must keep their
    // values; Move sends 8.
    event.xclient.data.l[2] = long(drag);
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // a normal application asks
    // A window manager listens on the root window with these masks. A nonzero result means that
    // the event was sent, not that a drag began.
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}

}  // namespace OstPlatform
