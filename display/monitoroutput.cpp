// The output side of the display manager: the pool of output windows, the
// assignment of ports to displays, the output rects laid into the windows and
// the black output switch.

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/analogmonitor.h"
#include "display/monitormanager.h"
#include "display/outputassignment.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/fileswitchdetector.h"
#include "model/programitem.h"
#include "model/rendereffectcontroller.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSet>

namespace {

constexpr int kOutputRectKind = 4;
constexpr int kEchoRectKind = 3;
const QString kOutputCanvas = QStringLiteral("OutputCanvas");


VConfiger* settings() { return VConfiger::instance(); }

VEngineApi* engine() { return VEngineApi::current(); }

// An index without a toolkit screen gets ratio 1.0, since the system's display list and the
// toolkit's screen list can differ in length.
double screenPixelRatio(int index)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return 1.0;
    return screens.at(index)->devicePixelRatio();
}

// The manager's window pool seen by the assignment; every operation takes
// the manager's lock, none calls back into the manager.
class ManagerWindowPool final : public VOutputWindowPool
{
public:
    explicit ManagerWindowPool(VMonitorManager& manager) : m_manager(manager) {}

    int windowCount() const override
    {
        std::lock_guard<std::mutex> lock(m_manager.mutex());
        return m_manager.windowPool().size();
    }
    QRect windowGeometry(int i) const override
    {
        VAnalogMonitor* w = at(i);
        return w ? w->geometry() : QRect();
    }
    VMonitorItem* windowPort(int i) const override
    {
        VAnalogMonitor* w = at(i);
        return w ? w->monitorItem() : nullptr;
    }
    int acquireWindow() override
    {
        // acquireAnalogMonitor takes the same non-recursive mutex, so the lock here may only start
        // after it returns. The window is then found again by pointer, because the assignment
        // works with pool positions; -1 means it is not in the pool.
        VAnalogMonitor* w = m_manager.acquireAnalogMonitor();
        std::lock_guard<std::mutex> lock(m_manager.mutex());
        const auto& pool = m_manager.windowPool();
        for (int i = 0; i < pool.size(); ++i)
            if (pool.at(i).get() == w)
                return i;
        return -1;
    }
    void placeWindow(int i, const QRect& rect) override
    {
        if (VAnalogMonitor* w = at(i))
            w->placeOnDisplay(rect);
    }
    void moveWindow(int i, const QPoint& topLeft) override
    {
        if (VAnalogMonitor* w = at(i))
            w->move(topLeft);
    }
    void bindWindow(int i, VMonitorItem* port) override
    {
        if (VAnalogMonitor* w = at(i))
            w->setMonitorItem(port);
    }
    void showWindow(int i) override
    {
        if (VAnalogMonitor* w = at(i))
            w->show();
    }
    void hideWindow(int i) override
    {
        if (VAnalogMonitor* w = at(i))
            w->hide();
    }
    void removeWindow(int i) override
    {
        std::shared_ptr<VAnalogMonitor> gone;
        {
            std::lock_guard<std::mutex> lock(m_manager.mutex());
            auto& pool = m_manager.windowPool();
            if (i < 0 || i >= pool.size())
                return;
            // Every window behind position i moves down by one, so positions a caller remembered
            // from before are no longer valid above i.
            gone = pool.takeAt(i);
        }
        // The window goes here, outside the lock.
    }

private:
    // The lock covers the lookup only, so the callers show, move or bind the window without
    // holding it. A position outside the pool gives null, which the callers skip or answer with an
    // empty value.
    VAnalogMonitor* at(int i) const
    {
        std::lock_guard<std::mutex> lock(m_manager.mutex());
        const auto& pool = m_manager.windowPool();
        return i >= 0 && i < pool.size() ? pool.at(i).get() : nullptr;
    }

    VMonitorManager& m_manager;
};

// Puts every rect of the kind into a black-switch phase (1 leaving black,
// 2 entering black) that ends when the switch effect completes.
void enterBlackPhase(int kind, int phase)
{
    for (VRenderRectBase* rect : VRenderRectManager::instance()->renderRectsOfKind(kind)) {
        // A rect already in this phase had its closing action queued when it entered, so it is
        // skipped rather than given a second one.
        if (rect->switchRole() == phase)
            continue;
        rect->setSwitchRole(phase);
        VRenderEffectController::instance()->addPendingAction(rect, [rect] {
            // The action runs later, when the rect may have been destroyed, for instance by a new
            // layout. The pointer is therefore looked up in the rect manager before it is used.
            if (VRenderRectManager::instance()->contains(rect))
                rect->setSwitchRole(SwitchNone);
        });
    }
}

// Null when the output canvas is missing or has no current program; both black switches then leave
// playback alone.
VProgramItem* outputProgram()
{
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(kOutputCanvas);
    return canvas ? canvas->currentProgram() : nullptr;
}

qint64 nextFrameTime() { return VVideoPlayerLoader::instance()->alignedTime(0); }

}  // namespace

VMonitorOutputServices VMonitorOutputServices::standard()
{
    // Each entry forwards to the implementation method, not to the public operation of the same
    // name as the entry: that one goes through this table and would end up here again.
    VMonitorOutputServices s;
    s.relayoutAnalogMonitors = [](VMonitorManager* m) { m->relayoutOutputWindows(); };
    s.updateAllAnalogMonitor = [](VMonitorManager* m, const VMonitorPredicate& filter, int testOutput) {
        m->layOutputRects(filter, testOutput);
    };
    s.applyBlackToOutputRects = [](VMonitorManager* m, bool black) { m->setOutputRectsBlack(black); };
    s.updateSyncTimeStamp = [](VMonitorManager* m) { m->applyPreventCrash(); };
    s.blackScreenOn = [](VMonitorManager* m) { m->startBlackOn(); };
    s.blackScreenOff = [](VMonitorManager* m) { m->startBlackOff(); };
    s.releaseAnalogMonitor = [](VMonitorManager* m, VMonitorItem* port) { m->releaseOutputWindow(port); };
    s.hideUnusedAnalogMonitors = [](VMonitorManager* m) { m->hideUnusedOutputWindows(); };
    return s;
}

// ---- the pool --------------------------------------------------------------------------------

VAnalogMonitor* VMonitorManager::acquireAnalogMonitor()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Taking a window does not reserve it. It counts as free until a port is bound to it, so a
    // second call before that returns the same window.
    for (const auto& window : m_windowPool)
        if (!window->monitorItem())
            return window.get();
    m_windowPool.append(std::make_shared<VAnalogMonitor>());
    return m_windowPool.last().get();
}

// Builds the assignment afresh for each call and runs the callback at once. The pool adapter and
// the assignment live on this stack frame, so the callback must not keep a reference to them. The
// caller must not hold the manager's lock, because the adapter takes it for each operation.
void VMonitorManager::runAssignment(const std::function<void(VOutputAssignment&)>& run)
{
    ManagerWindowPool pool(*this);
    VOutputAssignment assignment{
        pool,
        [this] {
            QList<VMonitorItem*> ports;
            for (const auto& port : getMonitors())
                ports << port.get();
            return ports;
        },
        m_displaySource.countSystemDisplays,
        m_displaySource.listSystemDisplays,
        m_displaySource.listSystemDisplaysWithEdid,
        screenPixelRatio,
        m_placedGuids,
    };
    run(assignment);
}

void VMonitorManager::releaseOutputWindow(VMonitorItem* port)
{
    runAssignment([port](VOutputAssignment& a) { a.releaseWindow(port); });
}

void VMonitorManager::hideAnalogMonitor(VMonitorItem* port)
{
    runAssignment([port](VOutputAssignment& a) { a.hideWindowOf(port); });
}

void VMonitorManager::hideUnusedOutputWindows()
{
    runAssignment([](VOutputAssignment& a) { a.hideUnusedWindows(); });
}

void VMonitorManager::moveAnalogMonitor(VMonitorItem* port, const QRect& rect)
{
    runAssignment([port, rect](VOutputAssignment& a) { a.moveWindowOf(port, rect); });
}

void VMonitorManager::setOutputRectsFlag(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& window : m_windowPool)
        if (VRenderRectBase* rect = window->rectAt(0))
            rect->setEnabled(enabled);
}

// ---- the assignment --------------------------------------------------------------------------

void VMonitorManager::relayoutOutputWindows()
{
    // Calling an empty std::function throws, and the assignment is handed all three of these.
    // Without them neither the windows nor their output rects are touched.
    if (!m_displaySource.countSystemDisplays || !m_displaySource.listSystemDisplays
        || !m_displaySource.listSystemDisplaysWithEdid) {
        qWarning() << "VMonitorManager: no display source; the output windows stay where they are";
        return;
    }
    runAssignment([this](VOutputAssignment& a) { a.relayout(m_lockEdid); });
    // The rects come after the assignment because they are built from the port each window is
    // bound to and from the window's render target. The 0 is also written to each target as its
    // test output.
    updateAllAnalogMonitor(isScreenItem, 0);
}

// ---- output rects ----------------------------------------------------------------------------

bool VMonitorManager::isMakerDisplay(int n) const
{
    // Position n counts the secondary displays from 0. The list is fetched again on every call,
    // and a position past its end is simply not a match. The name is upper-cased first, so the
    // prefix matches in any case.
    if (n < 0 || !m_displaySource.listSecondaryDisplaysWithEdid)
        return false;
    const QList<SystemDisplayInfo> displays = m_displaySource.listSecondaryDisplaysWithEdid();
    return n < displays.size() && displays.at(n).name.toUpper().startsWith(QLatin1String("HQZ"));
}

void VMonitorManager::applyPreventCrash()
{
    // The copy holds shared pointers, so the windows stay alive while they are asked for their
    // targets and the engine is called without the lock.
    QList<std::shared_ptr<VAnalogMonitor>> windows;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        windows = m_windowPool;
    }
    VEngineApi* api = engine();
    int n = 0;
    for (const auto& window : windows) {
        VEngineObject* target = nullptr;
        PointRect area;
        window->renderTarget(target, area);
        // Window k of the pool is paired with secondary display k, and n advances even for a
        // window that has no target. With three windows and a match on the second display only,
        // the targets get 0, 1, 0. With the mode off each target gets 0, which also clears an
        // earlier 1.
        const int on = m_enableQuvMode ? (isMakerDisplay(n++) ? 1 : 0) : 0;
        if (api && target)
            api->targetSetPreventCrash(target, on);
    }
}

// Rebuilds the output rects of the selected screens: their old ones are destroyed, then each
// window bound to a port gets one rect for every selected screen that overlaps this port. An empty
// filter selects all screens.
void VMonitorManager::layOutputRects(const VMonitorPredicate& filter, int testOutput)
{
    const VMonitorPredicate select = filter ? filter : VMonitorPredicate(isScreenItem);
    QSet<const VRenderRectOwner*> chosen;
    for (const auto& screen : m_screens)
        if (select(screen.get()))
            chosen.insert(screen.get());
    VRenderRectManager* rects = VRenderRectManager::instance();
    // Only output rects of the chosen screens go; echo rects and the output rects of other screens
    // stay. Without this step each further call would add a second set over the first.
    rects->destroyRenderRectsMatching([&chosen](VRenderRectBase* rect) {
        return rect->ownerKind() == kOutputRectKind && chosen.contains(rect->owner());
    });

    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(kOutputCanvas);
    VEngineObject* source = canvas ? canvas->renderTarget() : nullptr;
    VEngineApi* api = engine();
    QList<std::shared_ptr<VAnalogMonitor>> windows;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        windows = m_windowPool;
    }
    int n = 0;
    for (const auto& window : windows) {
        VEngineObject* target = nullptr;
        PointRect area;
        window->renderTarget(target, area);
        const int preventCrash = m_enableQuvMode ? (isMakerDisplay(n++) ? 1 : 0) : 0;
        if (api && target)
            api->targetSetPreventCrash(target, preventCrash);

        if (VMonitorItem* port = window->monitorItem()) {
            QList<std::shared_ptr<VScreenItem>> over;
            st_MonitorInfoStru portInfo;
            {
                // The overlapping screens are collected under the lock as shared pointers, so they
                // stay alive while their rects are created after it is released.
                std::lock_guard<std::mutex> lock(m_lock);
                portInfo = port->getInfo();
                for (const auto& screen : m_screens)
                    if (screen->getInfo().posInSrceenMangeDlg.intersects(portInfo.posInSrceenMangeDlg))
                        over << screen;
            }
            for (const auto& screen : over) {
                if (!chosen.contains(screen.get()))
                    continue;
                const st_MonitorInfoStru& s = screen->getInfo();
                st_RenderRectInfoStru info;
                info.name = s.name + QStringLiteral("[DISPLAY]");
                info.owner = screen.get();
                info.engineObject = source;
                info.objectKind = int(VEngineObjectKind::RenderTarget);
                info.targetObject = target;
                // The source is the screen's area on the canvas, the destination its editor
                // placement worked out against this port. A screen lying across two ports with
                // windows thus gets two rects, with the same source and a destination for each
                // port.
                info.sourceRect = s.position;
                info.destRect = screenInPort(s.posInSrceenMangeDlg, portInfo.posInSrceenMangeDlg);
                info.ownerKind = kOutputRectKind;
                info.frameStyle.outlineColor = 0xFF00FFFFu;
                info.surfaceSpace = true;
                VRenderRectBase* rect = rects->createRenderRect(info);
                if (!rect)
                    continue;
                // A rect made while the output is black starts disabled, so a new layout does not
                // light up the displays. The same holds for a rect on a closed port.
                rect->setEnabled(!portInfo.bClosed && !m_black);
                rect->setEngineItemFlag(true);
            }
        }
        // Done for windows without a port too, so a test output is switched on or off on every
        // window that has a target.
        if (api && target)
            api->targetSetTestOutput(target, testOutput);
    }
}

void VMonitorManager::updateItemRects(VMonitorItem* item)
{
    if (!item)
        return;
    const PointRect position = item->getInfo().position;
    for (VRenderRectBase* rect : VRenderRectManager::instance()->renderRectsMatching([item](VRenderRectBase* r) {
             return r->owner() == item && (r->ownerKind() == kEchoRectKind || r->ownerKind() == kOutputRectKind);
         })) {
        // sourceRect() is written in place and then passed to the engine. Only the source changes
        // here; after a screen is moved over other ports the rects must be laid out anew by
        // layOutputRects.
        rect->sourceRect() = position;
        rect->applyToEngine(false);
    }
}

void VMonitorManager::setOutputRectsBlack(bool black)
{
    refreshLocalFlags();
    // The rects of all owners share one rect manager, so each owner is checked against the display
    // manager's own screens. Rects owned by the processor's screens, or by something that is no
    // monitor item, keep their state.
    VMonitorManager* display = VMonitorManager::instance();
    for (VRenderRectBase* rect : VRenderRectManager::instance()->renderRectsOfKind(kOutputRectKind)) {
        auto* owner = dynamic_cast<VMonitorItem*>(rect->owner());
        if (owner && isScreenItem(owner) && display->hasScreen(owner))
            rect->setEnabled(!black);
    }
}

// ---- black output ----------------------------------------------------------------------------

void VMonitorManager::startBlackOn()
{
    // When switching is refused nothing is posted and no flag changes, so a caller cannot take the
    // output to be black after this returns.
    if (!VFileSwitchDetector::instance()->canSwitch())
        return;
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postData(MsgId::BlackSwitchBegin, true, false);
    if (settings()->getBool(QStringLiteral("RealMode")))
        bus->postData(MsgId::BlackCoverChanged, settings()->getBool(QStringLiteral("BlackForbidEdit")),
                      false);
    enterBlackPhase(kOutputRectKind, SwitchLeaves);
    if (settings()->getBool(QStringLiteral("EnableEchoRender")))
        enterBlackPhase(kEchoRectKind, SwitchLeaves);
    // The callback may outlive the manager. The settings and the end message are still written
    // then, and only the part that needs the manager is left out.
    QPointer<VMonitorManager> self(this);
    VRenderEffectController::instance()->startEffect([self] {
        if (VProgramItem* program = outputProgram()) {
            // The playing state must be stored before the pause, which would otherwise be what is
            // recorded. startBlackOff reads it to choose between playing and pausing.
            settings()->setValue(QStringLiteral("RT_PlayProgQuitBlack"), program->isPlaying());
            program->pause(nextFrameTime());
        }
        settings()->setValue(QStringLiteral("RT_BlackOutput"), true);
        VMsgEngine::instance()->postData(MsgId::BlackSwitchEnd, true, false);
        if (!self)
            return;
        // The flag is set in the callback, not when the switch begins. From here on layOutputRects
        // creates its rects disabled, and the existing ones are disabled by the next call.
        self->setBlack(true);
        self->applyBlackToOutputRects(true);
    });
}

void VMonitorManager::startBlackOff()
{
    if (!VFileSwitchDetector::instance()->canSwitch())
        return;
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postData(MsgId::BlackSwitchBegin, false, false);
    // The program is set going before the effect starts, whereas startBlackOn pauses it only in
    // the callback. A program that was playing when the output went black plays on from the next
    // frame time; one that was paused is paused again.
    if (VProgramItem* program = outputProgram()) {
        if (settings()->getBool(QStringLiteral("RT_PlayProgQuitBlack")))
            program->play(nextFrameTime());
        else
            program->pause(nextFrameTime());
    }
    if (settings()->getBool(QStringLiteral("RealMode")))
        bus->postData(MsgId::BlackCoverChanged, false, false);
    enterBlackPhase(kOutputRectKind, SwitchEnters);
    if (settings()->getBool(QStringLiteral("EnableEchoRender")))
        enterBlackPhase(kEchoRectKind, SwitchEnters);
    QPointer<VMonitorManager> self(this);
    VRenderEffectController::instance()->startEffect([self] {
        settings()->setValue(QStringLiteral("RT_BlackOutput"), false);
        VMsgEngine::instance()->postData(MsgId::BlackSwitchEnd, false, false);
        if (!self)
            return;
        // Until this runs the manager still counts as black, so rects laid out during the switch
        // start disabled and are enabled by the call below.
        self->setBlack(false);
        self->applyBlackToOutputRects(false);
    });
}
