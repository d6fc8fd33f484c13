// The window manager's interactive move and resize of a top-level window
// (EWMH _NET_WM_MOVERESIZE), asked for with the point where the drag began,
// so that the window keeps that point under the pointer from the first
// motion on, whichever of the program's windows the pointer was over.
#pragma once

namespace OstPlatform {

// What the window manager does with the pointer until the button goes up.
enum class WindowDrag : int {
    ResizeTopLeft = 0,
    ResizeTop = 1,
    ResizeTopRight = 2,
    ResizeRight = 3,
    ResizeBottomRight = 4,
    ResizeBottom = 5,
    ResizeBottomLeft = 6,
    ResizeLeft = 7,
    Move = 8,
};

// Whether the window manager of $DISPLAY offers the interactive move and
// resize: false without a window manager or an X server.
bool windowManagerDragsWindows();

// Asks the window manager to drag the top-level window (its X id) with the
// first mouse button from the root point where the drag began. The program
// has given up its own pointer grab first. False when the request could not
// be sent.
bool askWindowManagerToDrag(unsigned long window, int rootX, int rootY, WindowDrag drag);

}  // namespace OstPlatform
