/*
 * Asks the X server's RandR extension for its monitors and works out a refresh rate for each from
 * mode timings. readDisplayModes opens its own display connection, takes names and rectangles from
 * the monitor list, and looks for the rate through the monitor's first output, then by overlap
 * with the active CRTCs. Both ways end in crtcRate and modeRefreshRate, where 0 means that no rate
 * is known. Nothing is cached, so a later call sees a changed layout.
 */
#include "engine/render/displaymodes.h"

#include "engine/render/x11window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>

namespace pellumar {

namespace {

struct Area {
    long x = 0, y = 0, width = 0, height = 0;
};

long overlap(const Area& a, const Area& b)
{
    const long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    // Both lengths are tested before multiplying: rectangles apart in both directions would give
    // two negative lengths and a positive product. Two areas 1920 wide at x 0 and x 1280 share
    // 1920 - 1280 = 640 columns.
    return w > 0 && h > 0 ? w * h : 0;
}

// A CRTC carries just the id of its mode; the timing is in the mode table of the screen resources,
// hence the search. An idle CRTC or an id missing from the table gives 0.
int crtcRate(const XRRScreenResources* resources, const XRRCrtcInfo* crtc)
{
    if (!crtc || crtc->mode == None)
        return 0;
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& m = resources->modes[i];
        if (m.id == crtc->mode)
            return modeRefreshRate(m.dotClock, m.hTotal, m.vTotal, m.modeFlags);
    }
    return 0;
}

// The rate of the mode scanning out the monitor's first output.
int outputRate(Display* display, XRRScreenResources* resources, RROutput output)
{
    int rate = 0;
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    if (!info)
        return 0;
    // An output that is connected but switched off has no CRTC, and the rate stays 0.
    if (info->crtc != None) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
            rate = crtcRate(resources, crtc);
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeOutputInfo(info);
    return rate;
}

// A monitor without an output of its own is a part of the desktop that an
// output shows: the rate of the active output that covers most of it.
int coveringRate(Display* display, XRRScreenResources* resources, const Area& monitor)
{
    int rate = 0;
    long best = 0;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!crtc)
            continue;
        const long shared = crtc->mode != None
                                ? overlap(monitor, {crtc->x, crtc->y, static_cast<long>(crtc->width),
                                                    static_cast<long>(crtc->height)})
                                : 0;
        // Strictly greater, so an output sharing no area is never chosen and the first one wins a
        // tie.
        if (shared > best) {
            best = shared;
            rate = crtcRate(resources, crtc);
        }
        XRRFreeCrtcInfo(crtc);
    }
    return rate;
}

std::string atomText(Display* display, Atom atom)
{
    if (atom == None)
        return {};
    char* name = XGetAtomName(display, atom);
    if (!name)
        return {};
    std::string text = name;
    XFree(name);
    return text;
}

} // namespace

int modeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal, unsigned long modeFlags)
{
    // Kept as a double because an interlaced frame can have an odd line count: 1125 lines become
    // 562.5 per field.
    double lines = vTotal;
    if (modeFlags & RR_DoubleScan)
        lines *= 2;
    if (modeFlags & RR_Interlace)
        lines /= 2;
    if (dotClock == 0 || hTotal == 0 || lines <= 0)
        return 0;
    // For example 148500000 / (2200 * 1125) = 60, and an interlaced 74250000 / (2200 * 562.5) = 60
    // as well.
    return static_cast<int>(std::lround(static_cast<double>(dotClock) / (static_cast<double>(hTotal) * lines)));
}

std::vector<DisplayMode> readDisplayModes()
{
    std::vector<DisplayMode> modes;
    auto* display = static_cast<Display*>(gpu::x11::openDisplay());
    if (!display)
        return modes;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The monitor calls exist from RandR 1.5 on; with an older server the list stays empty.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        const Window root = DefaultRootWindow(display);
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        XRRScreenResources* resources = monitors ? XRRGetScreenResourcesCurrent(display, root) : nullptr;
        for (int i = 0; monitors && i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            DisplayMode mode;
            mode.name = atomText(display, m.name);
            mode.primary = m.primary != 0;
            mode.x = m.x;
            mode.y = m.y;
            mode.width = m.width;
            mode.height = m.height;
            if (resources) {
                mode.refreshRate = m.noutput > 0 && m.outputs ? outputRate(display, resources, m.outputs[0]) : 0;
                // Reached for a monitor without outputs, and also when its first output gave no
                // rate.
                if (mode.refreshRate == 0)
                    mode.refreshRate = coveringRate(display, resources, {m.x, m.y, m.width, m.height});
            }
            modes.push_back(mode);
        }
        if (resources)
            XRRFreeScreenResources(resources);
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    gpu::x11::closeDisplay(display);
    // Stable, so that the screens behind the primary one keep the server's order. The entries are
    // copies and need no open display.
    std::stable_partition(modes.begin(), modes.end(), [](const DisplayMode& m) { return m.primary; });
    return modes;
}

} // namespace pellumar
