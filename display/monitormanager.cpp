/*
 * Keeps the display ports and screens as two lists of shared items and posts messages as items are
 * added or removed. The mutex m_lock is taken to change the lists and is not recursive, so
 * messages whose receivers may run at once are sent after it is released. What the system reports
 * comes through a replaceable display source, from which the lists of detected displays and the
 * default ports are laid out on a grid. Work on the output windows goes through a table of
 * services, and default ports are made by a command hook. A step whose hook is unset is logged
 * once and skipped.
 */
#include "display/monitormanager.h"

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/instance.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/desktopdetector.h"
#include "model/renderrectmanager.h"

#include <atomic>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// Says once per missing step that the part providing it is not there.
void noteUnset(const char* what)
{
    // Keyed by the text, so two steps that pass the same words share one warning.
    static QSet<QByteArray> noted;
    if (noted.contains(what))
        return;
    noted.insert(what);
    qWarning() << "VMonitorManager: nothing provides" << what << "- the step is skipped";
}

QString portBaseName() { return QCoreApplication::translate("VMonitorManager", "显示口"); }
QString screenBaseName() { return QCoreApplication::translate("VMonitorManager", "屏幕"); }

// The first "<base><k>", k = 1 .. 1000, that no name of the list takes; the
// last candidate when all are taken.
template <class List>
QString firstFreeName(const QString& base, const List& items)
{
    // Collected once up front, so each candidate costs one lookup. With base1 and base3 taken, the
    // loop stops at base2; an empty list gives base1.
    QSet<QString> taken;
    for (const auto& item : items)
        taken.insert(item->getInfo().name);
    QString candidate;
    for (int k = 1; k <= 1000; ++k) {
        candidate = base + QString::number(k);
        if (!taken.contains(candidate))
            break;
    }
    return candidate;
}

// right and bottom are exclusive here, so the size is a plain difference: left 1920 and right 3840
// give a width of 1920. QRect's two-corner constructor would count one pixel more.
QRect toQRect(const IntRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The running grid of the builders of detected-display items.
struct GridPlacer
{
    // Divides the index in place(), so it must be at least 1; the callers clamp it with std::max.
    int perRow = 1;
    int column = 0;
    int xOffset = 0;
    // Starting at row 0 makes the first call take the same-row branch, which moves column from 0
    // to 1.
    int previousRow = 0;

    // Places a display with grid index i (from 1) and its size; the gap lies
    // left of every column and above every row.
    PointRect place(int i, int w, int h, int gap)
    {
        // Calls must come in rising order of i, since column and xOffset carry over from the call
        // before. With perRow 2, gap 50 and displays of 1920 x 1080, the left-top corners are (50,
        // 50), (2020, 50) and, for i = 3, (50, 1180).
        const int row = (i - 1) / perRow;
        if (row == previousRow) {
            ++column;
        } else {
            column = 1;
            xOffset = 0;
        }
        const int left = gap * column + xOffset;
        const int top = (h + gap) * row + gap;
        // Adds up the real widths instead of multiplying one width by the column, so displays of
        // different widths in a row do not overlap.
        xOffset += w;
        previousRow = row;
        PointRect quad;
        quad.ltx = quad.lbx = left;
        quad.rtx = quad.rbx = left + w;
        quad.lty = quad.rty = top;
        quad.lby = quad.rby = top + h;
        return quad;
    }
};

}  // namespace

// ---- display sources ---------------------------------------------------------------------

VDisplaySource VDisplaySource::system(std::shared_ptr<VDisplayEnumerator> enumerator)
{
    // The callbacks share the enumerator, which therefore lives as long as any copy of this
    // source.
    VDisplaySource source;
    source.countSystemDisplays = [enumerator] { return enumerator->countSystemDisplays(); };
    source.listSystemDisplays = [enumerator] { return enumerator->listSystemDisplays(); };
    source.listSystemDisplaysWithEdid = [enumerator] { return enumerator->listSystemDisplaysWithEdid(); };
    source.listSecondaryDisplaysWithEdid = [enumerator] { return enumerator->listSecondaryDisplaysWithEdid(); };
    source.desktopScreens = [] {
        QList<QRect> rects;
        // The screen list needs a GUI application. In a process without one the result is an empty
        // list, which callers take as "no desktop".
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return rects;
        for (QScreen* screen : QGuiApplication::screens())
            rects << screen->geometry();
        return rects;
    };
    return source;
}

VDisplaySource VDisplaySource::fixed(const QList<SystemDisplayInfo>& displays)
{
    // Each callback captures its own copy of the list, so the source does not depend on the
    // caller's list afterwards.
    VDisplaySource source;
    source.countSystemDisplays = [displays] { return int(displays.size()); };
    source.listSystemDisplays = [displays] {
        // Names and EDIDs are blanked on a copy, so this plain listing differs from the one with
        // EDIDs just as its name says, while the captured list stays whole.
        QList<SystemDisplayInfo> plain = displays;
        for (SystemDisplayInfo& d : plain) {
            d.name.clear();
            d.edid.clear();
        }
        return plain;
    };
    source.listSystemDisplaysWithEdid = [displays] { return displays; };
    // The first display counts as the primary one and is left out. For an empty list mid(1) is
    // empty too.
    source.listSecondaryDisplaysWithEdid = [displays] { return displays.mid(1); };
    source.desktopScreens = [displays] {
        QList<QRect> rects;
        for (const SystemDisplayInfo& d : displays)
            rects << toQRect(d.monitorRect);
        return rects;
    };
    return source;
}

// ---- construction ------------------------------------------------------------------------

namespace {
// Lets exists() answer without calling instance(), which would create the manager.
std::atomic<bool> g_monitorManagerMade{false};
}  // namespace

VMonitorManager* VMonitorManager::instance()
{
    return onceOnlyInstance<VMonitorManager>([] {
        auto* made = new VMonitorManager;
        // Set only after the constructor has returned. The release store pairs with the acquire
        // load in exists(), so a thread that reads true also sees the finished construction.
        g_monitorManagerMade.store(true, std::memory_order_release);
        return made;
    });
}

R6MonitorManager* R6MonitorManager::instance()
{
    return onceOnlyInstance<R6MonitorManager>([] { return new R6MonitorManager; });
}

VMonitorManager::VMonitorManager(QWidget* parent)
    : QWidget(parent), m_displaySource(VDisplaySource::system(std::make_shared<VDisplayEnumerator>()))
{
    connect(VDesktopDetector::instance(), &VDesktopDetector::screenCountChanged, this,
            &VMonitorManager::screenCountChanged);
    // The bus delivers these messages as events, which customEvent() sorts out by id. An id
    // handled there but not subscribed here would not arrive.
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : {int(MsgId::ProjectClosing), int(MsgId::ProjectLoadStarted), int(MsgId::ProjectLoadFinished),
                   int(MsgId::ProjectCloseStarted), int(MsgId::QuvModeToggled)})
        bus->subscribe(this, id);
    // Read once; afterwards the value is kept in step by QuvModeToggled messages.
    m_enableQuvMode = VConfiger::instance()->getBool(QStringLiteral("enableQuvMode"));
}

VMonitorManager::~VMonitorManager()
{
    // Unsubscribing comes first, so no project message is delivered to the manager while clear()
    // takes it apart.
    VMsgEngine::instance()->unsubscribeAll(this);
    clear();
}

VMonitorOutputServices& VMonitorManager::outputServices()
{
    // A function-local static returned by reference: it is built on first use, and assigning to
    // its members replaces a service for the whole process.
    static VMonitorOutputServices services = VMonitorOutputServices::standard();
    return services;
}

VMonitorCommandHooks& VMonitorManager::commandHooks()
{
    static VMonitorCommandHooks hooks;
    return hooks;
}

void VMonitorManager::setDisplaySource(VDisplaySource source) { m_displaySource = std::move(source); }

// ---- adding and removing -----------------------------------------------------------------

VMonitorItem* VMonitorManager::addMonitor(const st_MonitorInfoStru& info)
{
    // The item is filled in before it enters the list, so whoever finds it there sees complete
    // data.
    auto port = std::make_shared<VMonitorItem>(info.guid);
    port->setInfo(info);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ports.append(port);
    }
    VMsgEngine::instance()->postData(MsgId::MonitorAdded, port.get(), true);
    // The list keeps ownership; the pointer holds only as long as the port stays in the manager.
    return port.get();
}

VScreenItem* VMonitorManager::addScreen(const st_MonitorInfoStru& info)
{
    auto screen = std::make_shared<VScreenItem>(info.guid);
    screen->setInfo(info);
    std::lock_guard<std::mutex> lock(m_lock);
    m_screens.append(screen);
    // Queued: no receiver runs before the lock is let go.
    VMsgEngine::instance()->postData(MsgId::ScreenAdded, screen.get(), true);
    return screen.get();
}

R6MonitorItem* VMonitorManager::addProcessorScreen(const st_R6MonitorInfoStru& info)
{
    // Copies just the common part of the record. The card and port ids are not in it and are set
    // on the item separately below.
    st_MonitorInfoStru record = info;
    // The incoming name is always replaced by a free one. This is done before the lock is taken,
    // because the name search reads m_screens without locking.
    record.name = getUniqueScreenName();
    auto screen = std::make_shared<R6MonitorItem>(info.guid);
    screen->setInfo(record);
    screen->setCardPort(info.cardID, info.portID);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_screens.append(screen);
    }
    VMsgEngine::instance()->postData(MsgId::ScreenAdded, screen.get(), false);
    return screen.get();
}

void VMonitorManager::retire(VMonitorItem* item)
{
    // The caller must hold a shared pointer across this call, since the item may already be out of
    // its list. It is marked invalid before its render rects are destroyed.
    item->invalidate();
    VRenderRectManager::instance()->destroyRenderRectsOf(item);
}

bool VMonitorManager::removeMonitor(VMonitorItem* port)
{
    std::shared_ptr<VMonitorItem> held;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Compares addresses and does not dereference the argument, so a pointer to a port that is
        // already gone just gives false.
        auto it = std::find_if(m_ports.begin(), m_ports.end(), [port](const auto& p) { return p.get() == port; });
        if (it == m_ports.end())
            return false;
        // This share keeps the port alive after the erase, through the message and retire();
        // without it the object could die right here.
        held = *it;
        m_ports.erase(it);
    }
    VMsgEngine::instance()->postData(MsgId::MonitorRemoved, held.get(), false);
    retire(held.get());
    return true;
}

bool VMonitorManager::removeScreen(VScreenItem* screen)
{
    std::shared_ptr<VScreenItem> held;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it =
            std::find_if(m_screens.begin(), m_screens.end(), [screen](const auto& s) { return s.get() == screen; });
        if (it == m_screens.end())
            return false;
        held = *it;
        m_screens.erase(it);
    }
    // Sent after the erase, so a receiver that asks the manager no longer finds the screen,
    // although the object still exists.
    VMsgEngine::instance()->postDataFiltered(held.get(), MsgId::ScreenRemoved, held.get(), false);
    retire(held.get());
    return true;
}

void VMonitorManager::clear()
{
    // Receivers of the messages may ask the manager, so nothing holds the lock
    // while they run; the lists are copied first.
    const VMonitorItemList ports = m_ports;
    for (const auto& port : ports) {
        VMsgEngine::instance()->postData(MsgId::MonitorRemoved, port.get(), false);
        retire(port.get());
    }
    {
        // The ports leave the list only after all of them have been announced. Unlike in
        // removeMonitor(), a receiver still finds the port in the manager while its message runs.
        std::lock_guard<std::mutex> lock(m_lock);
        m_ports.clear();
    }
    const VScreenItemList screens = m_screens;
    for (const auto& screen : screens) {
        VMsgEngine::instance()->postData(MsgId::ScreenRemoved, screen.get(), false);
        retire(screen.get());
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_screens.clear();
    }
    clearAnalogMonitors();
}

// ---- queries -----------------------------------------------------------------------------

void VMonitorManager::refreshLocalFlags()
{
    if (!m_displaySource.countSystemDisplays) {
        noteUnset("the display count");
        return;
    }
    const int displays = m_displaySource.countSystemDisplays();
    // With fewer ports than displays the flags stay as they are. With 2 displays, 4 ports are
    // marked again but 1 port is not.
    if (countDisplayPorts() >= displays)
        markAttachedPorts(displays);
}

const VMonitorItemList& VMonitorManager::getMonitors()
{
    // countDisplayPorts() locks, so this must not be called with m_lock held. The result refers to
    // the live list, not to a copy, and changes with it.
    refreshLocalFlags();
    return m_ports;
}

void VMonitorManager::markAttachedPorts(int n)
{
    const int ports = countDisplayPorts();
    // Goes by position in the list: with n = 2 and four plain ports, the first two become local
    // and the last two do not.
    for (int i = 0; i < m_ports.size(); ++i) {
        VMonitorItem* item = m_ports.at(i).get();
        if (i < n) {
            if (!isScreenItem(item))
                item->getInfo().isLocal = true;
        } else if (i < ports) {
            item->getInfo().isLocal = false;
        }
    }
}

int VMonitorManager::countDisplayPorts() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(std::count_if(m_ports.begin(), m_ports.end(), [](const auto& p) { return !isScreenItem(p.get()); }));
}

QRect VMonitorManager::primaryScreenRect() const
{
    const QList<QRect> screens = m_displaySource.desktopScreens ? m_displaySource.desktopScreens() : QList<QRect>();
    // The first entry of the desktop list is taken as the primary screen; without a source or a
    // screen the rect is empty.
    return screens.isEmpty() ? QRect(0, 0, 0, 0) : screens.first();
}

bool VMonitorManager::contains(const void* item) const
{
    // Only addresses are compared, so a pointer kept from earlier can be checked here before it is
    // used.
    std::lock_guard<std::mutex> lock(m_lock);
    auto same = [item](const auto& p) { return p.get() == item; };
    return std::any_of(m_ports.begin(), m_ports.end(), same) || std::any_of(m_screens.begin(), m_screens.end(), same);
}

bool VMonitorManager::hasMonitor(const void* item) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_ports.begin(), m_ports.end(), [item](const auto& p) { return p.get() == item; });
}

bool VMonitorManager::hasScreen(const void* item) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_screens.begin(), m_screens.end(), [item](const auto& s) { return s.get() == item; });
}

VScreenItem* VMonitorManager::screenAt(QPointF point, bool skipClosed) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Walks from the last screen to the first, so where screens overlap the one added later wins.
    for (auto it = m_screens.crbegin(); it != m_screens.crend(); ++it) {
        VScreenItem* screen = it->get();
        if (skipClosed && screen->getInfo().bClosed)
            continue;
        VRenderRectBase* rect = screen->rectAt(0);
        // A screen that has no rect yet is passed over rather than treated as a hit.
        if (rect && PointRect::contains(point, rect->destRect()))
            return screen;
    }
    return nullptr;
}

PointRect VMonitorManager::filterScreens(const VMonitorPredicate& predicate) const
{
    // Stays locked while the predicate runs, so a predicate must not call a member that locks,
    // such as contains() or screenAt(). An empty predicate accepts every screen.
    std::lock_guard<std::mutex> lock(m_lock);
    QList<PointRect> quads;
    for (const auto& screen : m_screens) {
        if (!predicate || predicate(screen.get()))
            quads << screen->getInfo().posInSrceenMangeDlg;
    }
    return PointRect::boundingOf(quads);
}

bool VMonitorManager::screensRegion(const PointRect& reference, PointRect& region) const
{
    // Counted separately, because the bounding quad alone does not tell "nothing accepted" from a
    // real region.
    int accepted = 0;
    region = filterScreens([&](VMonitorItem* item) {
        VRenderRectBase* first = item->rectAt(0);
        // Screens are chosen by where their first rect is shown, but the region is built from
        // their places in the dialog, posInSrceenMangeDlg.
        if (item->getInfo().bClosed || !first || !first->destRect().intersects(reference))
            return false;
        ++accepted;
        return true;
    });
    return accepted > 0;
}

QString VMonitorManager::monitorNameAt(int i) const
{
    // An index outside the list gives an empty name, which the builders below take as the sign to
    // make up a new one.
    return i >= 0 && i < m_ports.size() ? m_ports.at(i)->getInfo().name : QString();
}

int VMonitorManager::boundIndexInUse(int i) const
{
    // Turns a display index into a binding: i itself if some port is bound to it, else -1.
    for (const auto& port : m_ports) {
        if (port->getInfo().iBindPort == i)
            return i;
    }
    return -1;
}

// Takes no lock, because getRealMonitorList() and getRealMonitors() call it while holding m_lock.
QString VMonitorManager::getUniqueMonitorName() const { return firstFreeName(portBaseName(), m_ports); }

QString VMonitorManager::getUniqueScreenName() const { return firstFreeName(screenBaseName(), m_screens); }

void VMonitorManager::screenInfoFromMonitor(const st_MonitorInfoStru& port, st_MonitorInfoStru& screen)
{
    // Only geometry and the name's visibility are set; guid, name and binding of the screen stay
    // as the caller left them. The port's position serves as both places of the screen.
    screen.width = port.width;
    screen.height = port.height;
    screen.angle = port.angle;
    screen.bNameHidden = false;
    screen.position = port.position;
    screen.posInSrceenMangeDlg = port.position;
}

// ---- detected displays -------------------------------------------------------------------

QList<int> VMonitorManager::desktopWidths(QDesktopWidget* desktop) const
{
    // Screen 0 stays in the list, so an index here equals the screen number that
    // displaysPerRowOf() expects.
    QList<int> widths;
    if (desktop) {
        // The desktop widget spans the toolkit's screens, screen 0 first.
        for (QScreen* screen : QGuiApplication::screens())
            widths << screen->geometry().width();
    } else if (m_displaySource.desktopScreens) {
        for (const QRect& r : m_displaySource.desktopScreens())
            widths << r.width();
    }
    return widths;
}

int VMonitorManager::displaysPerRow(QDesktopWidget* desktop) const { return displaysPerRowOf(desktopWidths(desktop)); }

int VMonitorManager::displaysPerRowOf(const QList<int>& widths)
{
    const int n = widths.size();
    // Screens 1 to 4 are measured; a desktop of exactly four screens has no
    // screen 4, which counts as width 0.
    auto w = [&widths](int i) { return i < widths.size() ? widths.at(i) : 0; };
    // Up to three screens fit in one row without measuring; zero screens give 0, which is why
    // callers clamp the result.
    if (n <= 3)
        return n;
    int maxWidth = 0;
    int maxHeight = 0;
    VConfiger::getCanvasMaxSize(maxWidth, maxHeight);
    // The limits grow step by step. For six screens of width 1920 they are 4800, 6720 and 7680: a
    // canvas width of 4096 gives 2 per row, 6000 gives 3, 7680 gives 4, and 8192 puts all 6 in one
    // row.
    if (maxWidth <= (w(1) + w(2) + w(3) + w(1) + w(2)) / 2)
        return 2;
    if (maxWidth <= (w(1) + w(2) + w(3) + w(4) + w(1) + w(2) + w(3)) / 2)
        return 3;
    if (maxWidth <= w(1) + w(2) + w(3) + w(4))
        return 4;
    return n;
}

const VMonitorItemList& VMonitorManager::getRealMonitorList()
{
    const QList<SystemDisplayInfo> displays =
        m_displaySource.listSystemDisplaysWithEdid ? m_displaySource.listSystemDisplaysWithEdid()
                                                   : QList<SystemDisplayInfo>();
    // Worked out before locking, as the display listing above is, so the calls to the display
    // source do not run under the mutex.
    const int perRow = displaysPerRow();
    std::lock_guard<std::mutex> lock(m_lock);
    // Each call builds new items with new guids, so items and the reference from an earlier call
    // should not be kept.
    m_realMonitorList.clear();
    // With no desktop screen the grid still needs a row width.
    GridPlacer grid{std::max(1, perRow)};
    for (int i = 0; i < displays.size(); ++i) {
        const SystemDisplayInfo& display = displays.at(i);
        const QRect rect = toQRect(display.monitorRect);
        st_MonitorInfoStru record;
        record.name = monitorNameAt(i);
        if (record.name.isEmpty())
            record.name = getUniqueMonitorName();
        record.edid = display.edid;
        // The loop counts displays from 0 and the grid from 1, hence i + 1; the first display is
        // included here.
        record.position = record.posInSrceenMangeDlg = grid.place(i + 1, rect.width(), rect.height(), 50);
        record.width = float(rect.width());
        record.height = float(rect.height());
        record.originalrect = rect;
        record.iBindPort = boundIndexInUse(i);
        auto item = std::make_shared<VMonitorItem>(VSafeObjectRegistry::createGuid());
        item->setInfo(record);
        m_realMonitorList.append(item);
    }
    return m_realMonitorList;
}

const VMonitorItemList& VMonitorManager::getRealMonitors()
{
    const QList<QRect> screens = m_displaySource.desktopScreens ? m_displaySource.desktopScreens() : QList<QRect>();
    const int perRow = displaysPerRow();
    std::lock_guard<std::mutex> lock(m_lock);
    m_realMonitors.clear();
    if (screens.isEmpty())
        return m_realMonitors;
    GridPlacer grid{std::max(1, perRow)};
    // Screen 0, the primary one, is left out. Since the loop starts at 1, the same number serves
    // as screen index and as grid index.
    for (int i = 1; i < screens.size(); ++i) {
        const QRect& rect = screens.at(i);
        st_MonitorInfoStru record;
        record.name = monitorNameAt(i);
        if (record.name.isEmpty())
            record.name = getUniqueMonitorName();
        record.position = record.posInSrceenMangeDlg = grid.place(i, rect.width(), rect.height(), 50);
        record.width = float(rect.width());
        record.height = float(rect.height());
        record.originalrect = rect;
        record.iBindPort = boundIndexInUse(i);
        auto item = std::make_shared<VMonitorItem>(VSafeObjectRegistry::createGuid());
        item->setInfo(record);
        m_realMonitors.append(item);
    }
    return m_realMonitors;
}

void VMonitorManager::createDefaultMonitors(bool addScreens)
{
    // The old ports are moved out under the lock and destroyed after it, so a port's destructor
    // cannot block on the mutex.
    VMonitorItemList dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        dropped.swap(m_ports);
    }
    dropped.clear();
    const QList<SystemDisplayInfo> displays =
        m_displaySource.listSystemDisplaysWithEdid ? m_displaySource.listSystemDisplaysWithEdid()
                                                   : QList<SystemDisplayInfo>();
    // One display alone is the primary and gets no port. The old ports are gone by this point in
    // any case.
    if (displays.size() < 2)
        return;
    const auto& makeAddMonitor = commandHooks().makeAddMonitor;
    if (!makeAddMonitor) {
        noteUnset("the display-port add command");
        return;
    }
    // A slave runs the commands directly. In the other roles they are marked host-only and go
    // through the command manager.
    const bool direct = VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole")) == OstrevaneRole_Slave;
    GridPlacer grid{std::max(1, displaysPerRow())};
    for (int k = 1; k < displays.size(); ++k) {
        const SystemDisplayInfo& display = displays.at(k);
        const QRect rect = toQRect(display.monitorRect);
        st_MonitorInfoStru record;
        record.name = portBaseName() + QString::number(k);
        record.edid = display.edid;
        record.width = float(rect.width());
        record.height = float(rect.height());
        record.originalrect = rect;
        record.isLocal = true;
        // Only the first port starts open. Three displays give port 1, open and bound to display
        // 1, and port 2, closed and bound to display 2.
        record.bClosed = k > 1;
        record.iBindPort = k;
        // No gap: the ports lie side by side from the origin.
        const PointRect placed = grid.place(k, rect.width(), rect.height(), 0);
        record.position = record.posInSrceenMangeDlg = placed;
        // The ports are not appended here: the command made by the hook is what adds them. A null
        // command skips that display and the loop goes on.
        VCMD::CommandPtr command = makeAddMonitor(VSafeObjectRegistry::createGuid(), record, addScreens ? 1 : 0);
        if (!command)
            continue;
        if (direct) {
            VCMD::runCommand(command);
        } else {
            command->setHostOnly(true);
            VCMD::VCommandManager::instance()->execute(command);
        }
    }
}

// ---- display count and project messages --------------------------------------------------

void VMonitorManager::screenCountChanged(int)
{
    // Folds a burst of signals into one relayout: the first starts the timer, and further ones are
    // dropped until it has fired.
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    if (!m_projectOpen) {
        m_relayoutPending = false;
        return;
    }
    // Passing this as context ties the timer to the manager, so the callback does not run once the
    // manager is destroyed. The flag falls only after the relayout, so changes signalled during it
    // start no second one.
    QTimer::singleShot(100, this, [this] {
        relayoutAnalogMonitors();
        m_relayoutPending = false;
    });
}

void VMonitorManager::endBlackOnClose()
{
    VConfiger* settings = VConfiger::instance();
    // The stored setting decides, not m_black; when it is off, nothing is sent or changed.
    if (!settings->getBool(QStringLiteral("RT_BlackOutput")))
        return;
    // Cleared before the message goes out, so a receiver that reads the setting already finds it
    // off.
    settings->setValue(QStringLiteral("RT_BlackOutput"), false);
    VMsgEngine::instance()->postData(MsgId::BlackSwitchEnd, false, false);
    m_black = false;
    applyBlackToOutputRects(false);
}

void VMonitorManager::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::ProjectLoadStarted:
        m_projectOpen = true;
        // Empties the manager before the new layout arrives, because load() only appends.
        clear();
        break;
    case MsgId::ProjectClosing:
        m_projectOpen = true;
        m_lockEdid = false;
        break;
    case MsgId::ProjectCloseStarted:
        endBlackOnClose();
        break;
    case MsgId::ProjectLoadFinished:
        m_projectOpen = false;
        m_lockEdid = false;
        break;
    case MsgId::QuvModeToggled:
        // The message is handled as a bare toggle, so each one must arrive exactly once or the
        // flag drifts from the setting. It flips before the time stamps are updated, so that step
        // sees the new mode.
        m_enableQuvMode = !m_enableQuvMode;
        updateSyncTimeStamp();
        break;
    default:
        // Event types not listed above go on to the widget base class.
        QWidget::customEvent(event);
    }
}

// ---- the output side ---------------------------------------------------------------------

void VMonitorManager::relayoutAnalogMonitors()
{
    // The pattern of all output calls here: the service gets the manager as its first argument,
    // and an unset one only leaves a note in the log.
    if (outputServices().relayoutAnalogMonitors)
        outputServices().relayoutAnalogMonitors(this);
    else
        noteUnset("the output-window relayout");
}

void VMonitorManager::updateAllAnalogMonitor(const VMonitorPredicate& filter, int testOutput)
{
    if (outputServices().updateAllAnalogMonitor)
        outputServices().updateAllAnalogMonitor(this, filter, testOutput);
    else
        noteUnset("the output rects of the screens");
}

void VMonitorManager::applyBlackToOutputRects(bool black)
{
    if (outputServices().applyBlackToOutputRects)
        outputServices().applyBlackToOutputRects(this, black);
    else
        noteUnset("the black state of the output rects");
}

void VMonitorManager::updateSyncTimeStamp()
{
    if (outputServices().updateSyncTimeStamp)
        outputServices().updateSyncTimeStamp(this);
    else
        noteUnset("the output windows' sync time stamp");
}

void VMonitorManager::blackScreenOn()
{
    if (outputServices().blackScreenOn)
        outputServices().blackScreenOn(this);
    else
        noteUnset("the black output switch");
}

void VMonitorManager::blackScreenOff()
{
    if (outputServices().blackScreenOff)
        outputServices().blackScreenOff(this);
    else
        noteUnset("the black output switch");
}

void VMonitorManager::releaseAnalogMonitor(VMonitorItem* port)
{
    if (outputServices().releaseAnalogMonitor)
        outputServices().releaseAnalogMonitor(this, port);
    else
        noteUnset("the output-window release");
}

void VMonitorManager::hideUnusedAnalogMonitors()
{
    if (outputServices().hideUnusedAnalogMonitors)
        outputServices().hideUnusedAnalogMonitors(this);
    else
        noteUnset("hiding the unused output windows");
}

void VMonitorManager::clearAnalogMonitors()
{
    QList<std::shared_ptr<VAnalogMonitor>> windows;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Swapped out under the lock so that the pool is empty at once for other threads. The
        // local list lets go of its windows when the function returns, and a window goes then
        // unless someone else shares it.
        windows.swap(m_windowPool);
    }
    // The windows go here, outside the lock.
}

bool VMonitorManager::exists()
{
    return g_monitorManagerMade.load(std::memory_order_acquire);
}


// The hooks above, in the hook ledger.
namespace {

// The table is handed over as a function rather than a reference, so it is built when first asked
// for, whatever the order in which static objects are set up. A service missing from this list
// would not show in the ledger.
const VHookGroup kDisplayMonitorOutputHooks(
    "display.monitorOutput",
    []() -> decltype(auto) { return VMonitorManager::outputServices(); },
    OST_HOOK(VMonitorOutputServices, relayoutAnalogMonitors),
    OST_HOOK(VMonitorOutputServices, updateAllAnalogMonitor),
    OST_HOOK(VMonitorOutputServices, applyBlackToOutputRects),
    OST_HOOK(VMonitorOutputServices, updateSyncTimeStamp),
    OST_HOOK(VMonitorOutputServices, blackScreenOn),
    OST_HOOK(VMonitorOutputServices, blackScreenOff),
    OST_HOOK(VMonitorOutputServices, releaseAnalogMonitor),
    OST_HOOK(VMonitorOutputServices, hideUnusedAnalogMonitors));

const VHookGroup kDisplayMonitorCommandsHooks(
    "display.monitorCommands",
    []() -> decltype(auto) { return VMonitorManager::commandHooks(); },
    OST_HOOK(VMonitorCommandHooks, makeAddMonitor));

}  // namespace
