/*
 * Assigns each port's output window to a detected display. relayout runs the passes, and each pass
 * hands runPass a finder that looks for a display by one criterion, such as EDID, stored index,
 * geometry or simply being free. The window pool and the placed list are shared state: a port in
 * placed is skipped by later passes, and isDisplayTaken reads window geometry back from the pool,
 * so one placement can affect what later finders may pick. relayout clears placed before its first
 * pass, since runPass skips ports left there from an earlier layout.
 */
#include "display/outputassignment.h"

#include <cmath>

QRect displayRect(const SystemDisplayInfo& display)
{
    const IntRect& r = display.monitorRect;
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ---- pool operations -----------------------------------------------------------------------

int VOutputAssignment::windowOf(const VMonitorItem* port) const
{
    for (int i = 0; i < pool.windowCount(); ++i)
        if (pool.windowPort(i) == port)
            return i;
    return -1;
}

void VOutputAssignment::releaseWindow(VMonitorItem* port)
{
    // The index holds only until the pool changes, so the window is hidden first and removed last.
    // The port's flag is cleared too, and runPass then treats the port as having no window.
    const int i = windowOf(port);
    if (i < 0)
        return;
    pool.hideWindow(i);
    port->setHasOutputWindow(false);
    pool.removeWindow(i);
}

void VOutputAssignment::hideWindowOf(VMonitorItem* port)
{
    const int i = windowOf(port);
    if (i >= 0)
        pool.hideWindow(i);
}

void VOutputAssignment::hideUnusedWindows()
{
    for (int i = 0; i < pool.windowCount(); ++i)
        if (!pool.windowPort(i))
            pool.hideWindow(i);
}

void VOutputAssignment::moveWindowOf(VMonitorItem* port, const QRect& rect)
{
    const int i = windowOf(port);
    if (i < 0)
        return;
    pool.placeWindow(i, rect);
    pool.showWindow(i);
}

// ---- display rules -------------------------------------------------------------------------

bool VOutputAssignment::isDisplayTaken(const QRect& display, const VMonitorItem* port) const
{
    for (int i = 0; i < pool.windowCount(); ++i) {
        if (pool.windowGeometry(i) != display)
            continue;
        // The port's own window does not count, nor does a window without a port, so a port can be
        // given the display it already occupies.
        const VMonitorItem* bound = pool.windowPort(i);
        return bound && bound != port;
    }
    return false;
}

QRect VOutputAssignment::scaledDisplayRect(const QRect& rect, int index) const
{
    double ratio = pixelRatio ? pixelRatio(index) : 1.0;
    // Written as a negated test so that NaN is caught along with zero and negative ratios; all of
    // them fall back to 1.
    if (!(ratio > 0))
        ratio = 1.0;
    // Only the size is divided; the top left corner stays as detected. A 3840x2160 display at
    // ratio 1.5 gives 2560x1440, and a width of 1366 at 1.25 (1092.8) is cut to 1092.
    return QRect(rect.topLeft(), QSize(int(std::trunc(rect.width() / ratio)), int(std::trunc(rect.height() / ratio))));
}

// Mode 2 asks for the same EDID and the exact original rectangle, mode 1 for the same EDID and
// size, and mode 0 for the EDID alone. The first free match in list order wins, which settles the
// choice between displays with equal EDIDs.
VFoundDisplay VOutputAssignment::findDisplayByEdid(const VMonitorItem* port, int mode) const
{
    const st_MonitorInfoStru& info = port->getInfo();
    const QList<SystemDisplayInfo> displays = listSystemDisplaysWithEdid();
    for (int i = 0; i < displays.size(); ++i) {
        // The primary display is offered only to a port already bound to index 0.
        if (i == 0 && info.iBindPort != 0)
            continue;
        const SystemDisplayInfo& d = displays.at(i);
        const QRect rect = displayRect(d);
        if (d.edid != info.edid || isDisplayTaken(rect, port))
            continue;
        if (mode == 2 && rect != info.originalrect)
            continue;
        if (mode == 1 && rect.size() != info.originalrect.size())
            continue;
        return {scaledDisplayRect(rect, i), i};
    }
    return {};
}

VFoundDisplay VOutputAssignment::findBoundDisplay(const VMonitorItem* port) const
{
    const st_MonitorInfoStru& info = port->getInfo();
    const QList<SystemDisplayInfo> displays = listSystemDisplays();
    // The stored index may come from a time with more displays, so it is checked against the
    // current list before use.
    if (info.iBindPort < 0 || info.iBindPort >= displays.size())
        return {};
    const QRect rect = displayRect(displays.at(info.iBindPort));
    if (rect != info.originalrect || isDisplayTaken(rect, port))
        return {};
    return {rect, info.iBindPort};
}

VFoundDisplay VOutputAssignment::firstFreeSecondary(const VMonitorItem* port,
                                                    const std::function<bool(const QRect&)>& accept) const
{
    const QList<SystemDisplayInfo> displays = listSystemDisplays();
    // Starts at 1 because index 0 is the primary display, which these finders never hand out.
    for (int i = 1; i < displays.size(); ++i) {
        const QRect rect = displayRect(displays.at(i));
        if (accept(rect) && !isDisplayTaken(rect, port))
            return {scaledDisplayRect(rect, i), i};
    }
    return {};
}

VFoundDisplay VOutputAssignment::findDisplayByRect(const VMonitorItem* port) const
{
    const QRect original = port->getInfo().originalrect;
    return firstFreeSecondary(port, [&](const QRect& r) { return r == original; });
}

VFoundDisplay VOutputAssignment::findDisplayBySize(const VMonitorItem* port) const
{
    const QSize size = port->getInfo().originalrect.size();
    return firstFreeSecondary(port, [&](const QRect& r) { return r.size() == size; });
}

VFoundDisplay VOutputAssignment::findFreeDisplay(const VMonitorItem* port) const
{
    return firstFreeSecondary(port, [](const QRect&) { return true; });
}

// ---- passes --------------------------------------------------------------------------------

void VOutputAssignment::markPlaced(const VMonitorItem* port)
{
    const QString guid = port->guid();
    if (!placed.contains(guid))
        placed.append(guid);
}

// Tries the finder on each port not placed yet. A port that finds nothing has its window hidden
// but stays out of placed, so a later pass can still place it and show the window again.
void VOutputAssignment::runPass(const Finder& find, bool writeIndex)
{
    const QList<VMonitorItem*> list = ports();
    for (VMonitorItem* port : list) {
        if (placed.contains(port->guid()))
            continue;
        st_MonitorInfoStru& info = port->getInfo();
        if (info.bClosed) {
            hideWindowOf(port);
            continue;
        }
        // An index of -1 means the port wants no display, so its window leaves the pool; a closed
        // port above only has its window hidden and keeps the binding.
        if (info.iBindPort == -1) {
            if (port->hasOutputWindow())
                releaseWindow(port);
            continue;
        }
        const VFoundDisplay found = find(port);
        if (found.rect.isEmpty()) {
            hideWindowOf(port);
            continue;
        }
        if (port->hasOutputWindow()) {
            if (writeIndex)
                info.iBindPort = found.index;
            markPlaced(port);
            moveWindowOf(port, found.rect);
        } else if (countSystemDisplays() > 0) {
            // The window gets its rectangle and port before it is shown, so it does not appear at
            // its previous place.
            const int i = pool.acquireWindow();
            pool.placeWindow(i, found.rect);
            pool.bindWindow(i, port);
            pool.showWindow(i);
            if (writeIndex)
                info.iBindPort = found.index;
            markPlaced(port);
            port->setHasOutputWindow(true);
        }
    }
}

void VOutputAssignment::edidPass(int mode)
{
    runPass([this, mode](const VMonitorItem* p) { return findDisplayByEdid(p, mode); }, true);
}

void VOutputAssignment::boundIndexPass()
{
    // The finder returns the index the port already carries, so there is nothing to write back.
    runPass([this](const VMonitorItem* p) { return findBoundDisplay(p); }, false);
}

void VOutputAssignment::geometryPass(bool bySize)
{
    runPass([this, bySize](const VMonitorItem* p) { return bySize ? findDisplayBySize(p) : findDisplayByRect(p); },
            true);
}

void VOutputAssignment::freeDisplayPass()
{
    runPass([this](const VMonitorItem* p) { return findFreeDisplay(p); }, true);
}

void VOutputAssignment::relayout(bool lockEdid)
{
    placed.clear();
    // With the EDID locked the windows are not parked, so their present positions still count when
    // displays are checked for being taken.
    if (lockEdid) {
        edidPass(0);
        return;
    }
    // Old positions would otherwise make displays look taken: two ports due to swap displays would
    // block each other.
    for (int i = 0; i < pool.windowCount(); ++i)
        pool.moveWindow(i, kParkedWindowPosition);
    // Strict matches run before loose ones, so a port with an exact match claims its display
    // before a port that would accept any free one.
    edidPass(2);
    edidPass(1);
    edidPass(0);
    boundIndexPass();
    geometryPass(false);
    geometryPass(true);
    freeDisplayPass();
}

// ---- a screen inside a port ----------------------------------------------------------------

namespace {

// The signed distance of q from the line through a and e.
double signedDistance(QPointF q, QPointF a, QPointF e)
{
    const double length = std::hypot(e.x() - a.x(), e.y() - a.y());
    // Coinciding corners define no line; returning 0 avoids a division by zero.
    if (length == 0)
        return 0;
    return ((e.y() - a.y()) * (q.x() - a.x()) - (e.x() - a.x()) * (q.y() - a.y())) / length;
}

}  // namespace

PointRect screenInPort(const PointRect& screen, const PointRect& port)
{
    const QPointF a(port.ltx, port.lty), b(port.rtx, port.rty), c(port.lbx, port.lby);
    auto local = [&](double x, double y, double& outX, double& outY) {
        const QPointF q(x, y);
        // The left edge gives x and the top edge gives y, negated so that points inside an
        // unmirrored port come out positive. For a port turned a quarter clockwise, with corners
        // lt (100,0), rt (100,200) and lb (0,0), the point (90,20) becomes (20,10).
        outX = signedDistance(q, a, c);
        outY = -signedDistance(q, a, b);
    };
    PointRect out;
    local(screen.ltx, screen.lty, out.ltx, out.lty);
    local(screen.rtx, screen.rty, out.rtx, out.rty);
    local(screen.lbx, screen.lby, out.lbx, out.lby);
    local(screen.rbx, screen.rby, out.rbx, out.rby);
    return out;
}
