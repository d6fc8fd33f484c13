#pragma once
// The display manager: the single owner of the open project's display model
// (the ordered display ports and screens, the output-window pool) and of its
// layout in the project file. Commands add, change and remove ports and
// screens through it; the editors read its lists and ask it for the detected
// displays as ready-made port items. It follows the project's open and close
// messages on the bus and the number of displays of the desktop.
//
// R6MonitorManager is a second, separate instance of the same design that
// holds the screens of the video processor.
//
// Everything runs on the main thread. One non-recursive mutex guards the
// lists against readers holding a manager pointer; nothing that holds it
// calls an operation that takes it, and no message is sent synchronously
// while it is held.
//
// Bus messages: 1201 port added (queued), 1202 port removed (sent), 1204 ports
// loaded (queued), 1205 screen added (queued; sent for a processor screen),
// 1206 screens loaded (queued), 1207 screen removed (sent, filtered by the
// screen when removed alone).

#include "core/command.h"
#include "core/pointrect.h"
#include "display/displayenumerator.h"
#include "display/monitoritem.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class QDesktopWidget;
class VAnalogMonitor;
struct VOutputAssignment;
class VMonitorManager;

using VMonitorPredicate = std::function<bool(VMonitorItem*)>;
using VMonitorItemList = QList<std::shared_ptr<VMonitorItem>>;
using VScreenItemList = QList<std::shared_ptr<VScreenItem>>;

// Where the manager learns about the computer's displays: the display
// enumerator and the desktop's screens by default; tests feed their own.
struct VDisplaySource
{
    std::function<int()> countSystemDisplays;
    std::function<QList<SystemDisplayInfo>()> listSystemDisplays;
    std::function<QList<SystemDisplayInfo>()> listSystemDisplaysWithEdid;
    std::function<QList<SystemDisplayInfo>()> listSecondaryDisplaysWithEdid;
    // The geometry of every screen of the application's desktop, screen 0 first.
    std::function<QList<QRect>()> desktopScreens;

    // The enumerator's lists and the toolkit's screens.
    static VDisplaySource system(std::shared_ptr<VDisplayEnumerator> enumerator);
    // Fixed lists: displays (the primary one first) stand also for the desktop's screens.
    static VDisplaySource fixed(const QList<SystemDisplayInfo>& displays);
};

// The output side of the manager (window pool placement, output rects, black
// output). Each gets the manager it acts for; standard() holds the manager's
// own implementations, which is what outputServices() starts with. An entry
// cleared is logged when it is needed.
struct VMonitorOutputServices
{
    static VMonitorOutputServices standard();

    std::function<void(VMonitorManager*)> relayoutAnalogMonitors;
    std::function<void(VMonitorManager*, const VMonitorPredicate& filter, int testOutput)> updateAllAnalogMonitor;
    std::function<void(VMonitorManager*, bool black)> applyBlackToOutputRects;
    std::function<void(VMonitorManager*)> updateSyncTimeStamp;
    std::function<void(VMonitorManager*)> blackScreenOn;
    std::function<void(VMonitorManager*)> blackScreenOff;
    std::function<void(VMonitorManager*, VMonitorItem* port)> releaseAnalogMonitor;
    std::function<void(VMonitorManager*)> hideUnusedAnalogMonitors;
};

// The monitor commands the manager runs itself, installed by the commands.
struct VMonitorCommandHooks
{
    // Builds the display-port add command (guid, record, addScreen non-zero:
    // a screen over the new port as well).
    std::function<VCMD::CommandPtr(const QString& guid, const st_MonitorInfoStru& info, int addScreen)>
        makeAddMonitor;
};

class VMonitorManager : public QWidget
{
    Q_OBJECT
public:
    // The display manager, made on first use and living until exit.
    static VMonitorManager* instance();
    // Whether instance() has made the object (never makes it).
    static bool exists();
    // Subscribes to the project messages and follows the desktop watcher.
    // Public for tests, which make managers of their own.
    explicit VMonitorManager(QWidget* parent = nullptr);
    ~VMonitorManager() override;

    static VMonitorOutputServices& outputServices();
    static VMonitorCommandHooks& commandHooks();
    // Replaces where displays are learnt from (the system's by default).
    void setDisplaySource(VDisplaySource source);
    const VDisplaySource& displaySource() const { return m_displaySource; }

    // ---- adding and removing ----
    VMonitorItem* addMonitor(const st_MonitorInfoStru& info);
    VScreenItem* addScreen(const st_MonitorInfoStru& info);
    // Named by getUniqueScreenName, placed on the record's card and port.
    R6MonitorItem* addProcessorScreen(const st_R6MonitorInfoStru& info);
    // False (and nothing sent) when the item is not in the list.
    bool removeMonitor(VMonitorItem* port);
    bool removeScreen(VScreenItem* screen);
    // Removes every port and screen (each announced) and empties the window pool.
    void clear();

    // ---- queries ----
    // The ports, after refreshing their local flags.
    const VMonitorItemList& getMonitors();
    // Ports 0 .. n-1 that are no screens become local, the rest not.
    void markAttachedPorts(int n);
    int countDisplayPorts() const;
    const VScreenItemList& screens() const { return m_screens; }
    int screenCount() const { return m_screens.size(); }
    QRect primaryScreenRect() const;
    bool contains(const void* item) const;
    bool hasMonitor(const void* item) const;
    bool hasScreen(const void* item) const;
    // The topmost screen whose first rect's destination holds the point.
    VScreenItem* screenAt(QPointF point, bool skipClosed) const;
    // Bounding quad of the editor placements of the matching screens (all
    // without a predicate); 100 x 100 when none matches. The predicate runs
    // under the lock and must not call the manager.
    PointRect filterScreens(const VMonitorPredicate& predicate = {}) const;
    // The region that region alignment centres on: the bounding quad of the
    // editor placements of the open screens whose first rect meets the
    // reference quad. False when no screen does.
    bool screensRegion(const PointRect& reference, PointRect& region) const;
    QString monitorNameAt(int i) const;
    int boundIndexInUse(int i) const;
    QString getUniqueMonitorName() const;
    QString getUniqueScreenName() const;
    // The record of a screen that covers the port.
    static void screenInfoFromMonitor(const st_MonitorInfoStru& port, st_MonitorInfoStru& screen);

    // ---- detected displays ----
    // Displays per row of the grid placement; the desktop's screens when
    // desktop is null (then those of the display source).
    int displaysPerRow(QDesktopWidget* desktop = nullptr) const;
    // The same over a list of screen widths (screen 0 first).
    static int displaysPerRowOf(const QList<int>& widths);
    // One new port item per detected display; valid until the next call.
    const VMonitorItemList& getRealMonitorList();
    // One new port item per desktop screen but the first; valid until the next call.
    const VMonitorItemList& getRealMonitors();
    // The ports of a new project: one per detected display but the primary,
    // through the display-port add command.
    void createDefaultMonitors(bool addScreens);

    // ---- layout in the project (the flag is passed on, not used) ----
    virtual VDataPack save(bool all);
    virtual void load(const VDataPack& layout, bool flag);
    virtual VDataPack saveMonitors(bool all);
    virtual VDataPack saveScreens(bool all);
    virtual void loadMonitors(const VDataPack& node, bool flag);
    virtual void loadScreens(const VDataPack& node, bool flag);

    // ---- the output side (through outputServices()) ----
    void relayoutAnalogMonitors();
    void updateAllAnalogMonitor(const VMonitorPredicate& filter, int testOutput);
    void applyBlackToOutputRects(bool black);
    void updateSyncTimeStamp();
    void blackScreenOn();
    void blackScreenOff();
    void releaseAnalogMonitor(VMonitorItem* port);
    void hideUnusedAnalogMonitors();
    // Empties the window pool.
    void clearAnalogMonitors();

    // ---- the output windows (display/monitoroutput.cpp) ----
    // The first window bound to no port, or a new one appended to the pool.
    VAnalogMonitor* acquireAnalogMonitor();
    // Hides the window bound to the port; the binding stays.
    void hideAnalogMonitor(VMonitorItem* port);
    // Places the port's window on the rectangle and shows it.
    void moveAnalogMonitor(VMonitorItem* port, const QRect& rect);
    // Enables or disables every window's first own render rect.
    void setOutputRectsFlag(bool enabled);
    // Re-applies the item's canvas area to its echo and output rects.
    void updateItemRects(VMonitorItem* item);
    // Whether the secondary display at pool position n is one of the maker's own.
    bool isMakerDisplay(int n) const;
    // The assignment over this manager's pool, ports and detected displays.
    void runAssignment(const std::function<void(VOutputAssignment&)>& run);

    // The implementations behind outputServices().
    void relayoutOutputWindows();
    void layOutputRects(const VMonitorPredicate& filter, int testOutput);
    void setOutputRectsBlack(bool black);
    void applyPreventCrash();
    void startBlackOn();
    void startBlackOff();
    void releaseOutputWindow(VMonitorItem* port);
    void hideUnusedOutputWindows();

    // ---- state ----
    bool isProjectOpen() const { return m_projectOpen; }
    bool isBlack() const { return m_black; }
    void setBlack(bool black) { m_black = black; }
    bool isRelayoutPending() const { return m_relayoutPending; }
    bool enableQuvMode() const { return m_enableQuvMode; }
    bool lockEdid() const { return m_lockEdid; }
    QList<std::shared_ptr<VAnalogMonitor>>& windowPool() { return m_windowPool; }
    std::mutex& mutex() const { return m_lock; }

public slots:
    // The number of displays changed: one relayout 100 ms later while a project is open.
    void screenCountChanged(int count);

protected:
    void customEvent(QEvent* event) override;

private:
    // Unregisters and unrects an item taken out of its list, once its removal was posted.
    void retire(VMonitorItem* item);
    void refreshLocalFlags();
    QList<int> desktopWidths(QDesktopWidget* desktop) const;
    void endBlackOnClose();

    mutable std::mutex m_lock;
    VScreenItemList m_screens;
    VMonitorItemList m_ports;
    VMonitorItemList m_realMonitors;
    VMonitorItemList m_realMonitorList;
    QStringList m_placedGuids;
    VDisplaySource m_displaySource;
    QList<std::shared_ptr<VAnalogMonitor>> m_windowPool;
    bool m_projectOpen = false;
    bool m_black = false;
    bool m_relayoutPending = false;
    bool m_enableQuvMode = false;
    bool m_lockEdid = false;
};

// The video processor's screens.
class R6MonitorManager : public VMonitorManager
{
    Q_OBJECT
public:
    static R6MonitorManager* instance();
    explicit R6MonitorManager(QWidget* parent = nullptr) : VMonitorManager(parent) {}
};

// Hands the display managers to the project document: its layout node, the
// clear on close and the default ports of a new project. Run at start-up.
void installDisplayProjectServices();
