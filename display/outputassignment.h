#pragma once
// The assignment of display ports to detected displays: which output window
// shows which port, and on which display it lies. The passes work on any
// window pool through VOutputWindowPool, so the display manager runs them over
// its output windows and tests over plain records.
//
// Everything runs on the main thread.

#include "display/displayenumerator.h"
#include "display/monitoritem.h"

#include <QList>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

// The pool of output windows the passes place. Positions are pool order.
class VOutputWindowPool
{
public:
    virtual ~VOutputWindowPool() = default;
    virtual int windowCount() const = 0;
    virtual QRect windowGeometry(int i) const = 0;
    virtual VMonitorItem* windowPort(int i) const = 0;
    // The first window bound to no port; a new one appended when there is none.
    virtual int acquireWindow() = 0;
    // Places the window on a display rectangle (kept on top off the primary screen).
    virtual void placeWindow(int i, const QRect& rect) = 0;
    // Moves the window without resizing it.
    virtual void moveWindow(int i, const QPoint& topLeft) = 0;
    virtual void bindWindow(int i, VMonitorItem* port) = 0;
    virtual void showWindow(int i) = 0;
    virtual void hideWindow(int i) = 0;
    // Takes the window out of the pool.
    virtual void removeWindow(int i) = 0;
};

// A display found for a port: its rectangle (empty when none) and its index
// in the list with the primary display first.
struct VFoundDisplay
{
    QRect rect;
    int index = -1;
};

// What the passes read and write besides the pool.
struct VOutputAssignment
{
    VOutputWindowPool& pool;
    // The ports in order, their local flags refreshed.
    std::function<QList<VMonitorItem*>()> ports;
    std::function<int()> countSystemDisplays;
    std::function<QList<SystemDisplayInfo>()> listSystemDisplays;
    std::function<QList<SystemDisplayInfo>()> listSystemDisplaysWithEdid;
    // The device pixel ratio of the toolkit screen at an index; 1 outside the list.
    std::function<double(int index)> pixelRatio;
    QStringList& placed;

    // ---- pool operations ----
    int windowOf(const VMonitorItem* port) const;
    void releaseWindow(VMonitorItem* port);
    void hideWindowOf(VMonitorItem* port);
    void hideUnusedWindows();
    void moveWindowOf(VMonitorItem* port, const QRect& rect);

    // ---- display rules ----
    bool isDisplayTaken(const QRect& display, const VMonitorItem* port) const;
    QRect scaledDisplayRect(const QRect& rect, int index) const;
    VFoundDisplay findDisplayByEdid(const VMonitorItem* port, int mode) const;
    VFoundDisplay findBoundDisplay(const VMonitorItem* port) const;
    VFoundDisplay findDisplayByRect(const VMonitorItem* port) const;
    VFoundDisplay findDisplayBySize(const VMonitorItem* port) const;
    VFoundDisplay findFreeDisplay(const VMonitorItem* port) const;

    // ---- passes ----
    void markPlaced(const VMonitorItem* port);
    void edidPass(int mode);
    void boundIndexPass();
    void geometryPass(bool bySize);
    void freeDisplayPass();
    // Every pass in order (only the EDID pass by EDID alone when lockEdid is set).
    void relayout(bool lockEdid);

private:
    using Finder = std::function<VFoundDisplay(const VMonitorItem*)>;
    void runPass(const Finder& find, bool writeIndex);
    VFoundDisplay firstFreeSecondary(const VMonitorItem* port, const std::function<bool(const QRect&)>& accept) const;
};

// Where the windows go before a full assignment: far outside every display.
inline constexpr QPoint kParkedWindowPosition{100000, 100000};

// The rectangle of a detected display (right and bottom lie just outside).
QRect displayRect(const SystemDisplayInfo& display);

// A screen's quad in a port's own coordinates: each corner's distances from
// the port's left and top edges, so a screen on a rotated port lands in the
// port's window as it lies on the port.
PointRect screenInPort(const PointRect& screen, const PointRect& port);
