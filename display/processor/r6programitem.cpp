/*
 * Keeps a video processor's windows in step with the file items of one program. Placing an item
 * adds its window to the library's window group and subscribes the program to that item's bus
 * messages. Those messages come back through customEvent, which finds the item again by its
 * recorded address and guid and then removes, moves or replaces its window. Changes made there are
 * followed by SetValue2 with the table count, which sends the window tables. At start-up the
 * program manager is given the factory for these programs and the switch that turns their commands
 * on or off.
 */
#include "display/processor/r6programitem.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/processor/r6manager.h"
#include "effects/effectcatalogue.h"
#include "effects/rendereffectobj.h"
#include "media/mediaitembase.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"

#include <QDebug>
#include <QtGlobal>

#include <algorithm>
#include <tuple>

namespace {

// Media kind of a screen item, which shows a display port or screen.
constexpr int kScreenKind = 0x4000000;
// The applied effects the windows follow.
constexpr int kHslaEffectId = 25;
constexpr int kClipEffectId = 26;
// The file item notice of a changed lost-signal state.
constexpr int kLostSignalNotice = 256;
// The window tables of the library's configuration set.
constexpr int kWindowTables = 8;

// The bus messages each placed item is followed on, filtered by the item.
constexpr int kItemMessages[] = {MsgId::FileItemLeavingLayer, MsgId::FileItemPropertyChanged, MsgId::EffectChanged,
                                 MsgId::FileItemLevelChanged, MsgId::ReplacementPlaced};

// While this setting is true, effect and geometry notices send nothing to the processor.
// Lost-signal, level and leaving notices do not ask it and are still acted on.
bool mousePressedInProcessorCanvas()
{
    return VConfiger::instance()->getBool(QStringLiteral("RT_MousePressInR6Canvas"));
}

// The display port or screen a screen item shows: the one whose guid its
// media record holds as path.
VMonitorItem* monitorShownBy(VProgramFileItemBase* item)
{
    VMediaItemBase* media = item->media();
    if (!media)
        return nullptr;
    return VSafeObjectRegistry::instance().findAs<VMonitorItem>(media->info().path);
}

// The parameters of an effect the item's picture shows; false when the item
// has no such effect or it is switched off (the engine then ignores it too).
bool shownEffectParams(VProgramFileItemBase* item, int id, EffectParams& params)
{
    VRenderRectBase* rect = item->renderRect();
    const std::shared_ptr<VRenderEffectObj> effect = rect ? rect->effectInstance(id) : nullptr;
    // An item without a render rect ends here too, because its effect pointer is null.
    if (!effect || !effect->isEnabled())
        return false;
    params = effect->params();
    return true;
}

// The opacity of the item's colour effect as 0..255 (whole percent of the
// effect's alpha scaled to 255, rounded down); 255 without the effect.
int effectAlpha(VProgramFileItemBase* item)
{
    EffectParams params;
    if (!shownEffectParams(item, kHslaEffectId, params))
        return 255;
    // Rounding to whole percent comes first: an alpha of 0.5 gives 50, and 50 * 255 / 100 gives
    // 127 in integer arithmetic; 1.0 gives 255. The clamp keeps an alpha outside 0 to 1 within the
    // range that updateWindow casts to eight bits.
    const int percent = qRound(getEffectParamFloat(params, QStringLiteral("alpha")) * 100.0f);
    return std::clamp(percent * 255 / 100, 0, 255);
}

}  // namespace

R6ProgramItem::R6ProgramItem(const QString& guid, const QString& name, QObject* parent)
    : VProgramItem(guid, name, parent)
{
    // The busy detector learns of switches from the bus: it follows them from
    // before the program's first item is placed.
    VFileSwitchDetector::instance();
}

R6ProgramItem::~R6ProgramItem()
{
    // Drops the subscriptions of all items still followed in one call, so m_watched need not be
    // walked.
    VMsgEngine::instance()->unsubscribeAll(this);
}

// Asked anew for each command and not kept, because the manager gives up the command object when
// the application object goes. Callers must test for null.
R6Func* R6ProgramItem::processor()
{
    return R6Manager::instance()->getR6Func();
}

// ---- play control ----------------------------------------------------------------------

int R6ProgramItem::play(qint64 time)
{
    if (m_processorControl)
        if (R6Func* f = processor())
            f->SetState9();
    // The result is the engine's alone; whether a processor command was sent does not show in it.
    return VProgramItem::play(time);
}

int R6ProgramItem::pause(qint64 time)
{
    if (m_processorControl)
        if (R6Func* f = processor())
            f->SetState9b();
    return VProgramItem::pause(time);
}

int R6ProgramItem::stop(qint64 time)
{
    // The qualified call skips virtual dispatch: a further subclass that overrides pause would not
    // have its version run by this stop.
    return R6ProgramItem::pause(time);
}

// ---- file items and windows --------------------------------------------------------------

bool R6ProgramItem::insertFileItem(VProgramLayerItem* layer, VProgramFileItemBase* item, const PointRect& placement,
                                   bool enabled)
{
    // Read before the item is placed, so both decisions below rest on the kind of switch in force
    // when the call began.
    const int switchKind = VFileSwitchDetector::instance()->switchKind();
    // An item that could not be placed is discarded by the caller: nothing of
    // it may stay here.
    if (!VProgramItem::insertFileItem(layer, item, placement, enabled))
        return false;
    if (switchKind == VFileSwitchDetector::FileReplaceSwitch)
        m_heldBack << item->guid();
    if (m_processorControl && switchKind != VFileSwitchDetector::OutputSwitch)
        addWindow(item);
    // Followed even when no window was added. The handlers test m_processorControl as each message
    // arrives, so commands switched on later also reach items placed while they were off.
    watch(item);
    return true;
}

bool R6ProgramItem::buildWindow(VProgramFileItemBase* item, R6Window& window) const
{
    VRenderRectBase* rect = item->renderRect();
    VMediaItemBase* media = item->media();
    if (!rect || !media)
        return false;
    // Starting at -1 means that a range splitRange leaves unset counts as no processor input, just
    // like a negative one.
    int first = -1;
    int second = -1;
    media->splitRange(first, second);
    if (first < 0 || second < 0)
        return false;
    const IntRect place = rect->destRect().toIntRect();
    window.left = place.left;
    window.top = place.top;
    window.right = place.right;
    window.bottom = place.bottom;
    window.sourceCard = first;
    window.sourcePort = second;
    window.layer = item->engineLayerIndex();
    const R6Crop crop = cropMargins(item);
    window.sourceArea[0] = crop.left;
    window.sourceArea[1] = crop.top;
    window.sourceArea[2] = crop.right;
    window.sourceArea[3] = crop.bottom;
    // Values for a newly added window; updateWindow overwrites both with the item's real state
    // before it replaces the window.
    window.flag = false;
    window.tag = 255;
    return true;
}

// Changes only the library's group and does not send the window tables. That lets sendAllWindows
// add many windows and send the tables once at the end.
bool R6ProgramItem::addWindow(VProgramFileItemBase* item)
{
    R6Func* f = processor();
    R6Window window;
    if (!f || !item || !buildWindow(item, window))
        return false;
    return f->AddWindow(processorScreen(), window);
}

void R6ProgramItem::updateWindow(VProgramFileItemBase* item)
{
    if (!item || isHeldBack(item->guid()))
        return;
    R6Func* f = processor();
    if (!f)
        return;
    R6Window window;
    // When no window can be built, nothing is replaced and the tables are sent with the group as
    // it stands.
    if (buildWindow(item, window)) {
        window.tag = std::uint8_t(effectAlpha(item));
        window.flag = item->record().lostSigSrcState != 0;
        f->ReplaceWindow(processorScreen(), window);
    }
    f->SetValue2(kWindowTables);
}

// Works in one of two ways. A screen item's crop is the distance between its monitor's edges and
// those of the port it lies on; another item's crop comes from its clip effect. Without a monitor,
// an overlapping port or an enabled clip effect, all four margins stay 0.
R6Crop R6ProgramItem::cropMargins(VProgramFileItemBase* item)
{
    R6Crop crop;
    if (!item)
        return crop;
    if (item->mediaType() == kScreenKind) {
        VMonitorItem* monitor = monitorShownBy(item);
        if (!monitor || !VMonitorManager::exists())
            return crop;
        PointRect shown = monitor->getInfo().position;
        // Shrunk by one on each side so that a neighbour sharing only an edge does not match: a
        // monitor spanning 1920 to 3840 becomes 1921 to 3839 and misses a port that ends at 1920.
        shown.adjust(1, 1, -1, -1);
        for (const std::shared_ptr<VMonitorItem>& port : VMonitorManager::instance()->getMonitors()) {
            if (!port)
                continue;
            const PointRect area = port->getInfo().position;
            if (!shown.intersects(area))
                continue;
            // The position is read afresh because the shrunk copy would make each margin one too
            // large. For a port from 0,0 to 3840,1080 and a monitor from 1920,0 to 3840,1080, left
            // is 1920 and the other three are 0.
            const PointRect& m = monitor->getInfo().position;
            crop.left = int(m.topLeft().x() - area.topLeft().x());
            crop.top = int(m.topLeft().y() - area.topLeft().y());
            crop.right = int(area.bottomRight().x() - m.bottomRight().x());
            crop.bottom = int(area.bottomRight().y() - m.bottomRight().y());
            // The first overlapping port decides, so the order of the monitor list matters when
            // several overlap.
            break;
        }
        return crop;
    }
    EffectParams params;
    if (!shownEffectParams(item, kClipEffectId, params))
        return crop;
    const st_ProgramFileStru& record = item->record();
    // The effect holds fractions of the record's size: "up" of 0.1 with a height of 1080 gives
    // 108.
    crop.top = qRound(getEffectParamFloat(params, QStringLiteral("up")) * record.height);
    crop.bottom = qRound(getEffectParamFloat(params, QStringLiteral("down")) * record.height);
    crop.left = qRound(getEffectParamFloat(params, QStringLiteral("left")) * record.width);
    crop.right = qRound(getEffectParamFloat(params, QStringLiteral("right")) * record.width);
    return crop;
}

void R6ProgramItem::sendAllWindows()
{
    R6Func* f = processor();
    if (!f)
        return;
    // The group is rebuilt, so a second connection does not double the windows.
    f->ClearWindows(processorScreen());
    for (VProgramFileItemBase* item : fileItems(-1))
        addWindow(item);
    f->SetValue2(kWindowTables);
}

// ---- following the items on the bus ------------------------------------------------------

void R6ProgramItem::watch(VProgramFileItemBase* item)
{
    void* address = item;
    // The address may already have an entry. Its old subscriptions are dropped first, since
    // overwriting the entry would lose the rect filter needed to cancel them.
    if (m_watched.contains(address))
        unwatch(address);
    VRenderRectBase* rect = item->renderRect();
    Watched watched;
    watched.guid = item->guid();
    watched.rect = rect;
    // Both pointers are kept because converting to the QObject base can change the address: rect
    // is compared with the address a message carries, rectFilter is used to subscribe and
    // unsubscribe.
    watched.rectFilter = rect ? static_cast<QObject*>(rect) : nullptr;
    m_watched.insert(address, watched);
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : kItemMessages)
        bus->subscribe(this, id, address);
    if (watched.rectFilter)
        bus->subscribe(this, MsgId::RenderRectApplied, watched.rectFilter);
}

void R6ProgramItem::unwatch(const void* address)
{
    const auto it = m_watched.constFind(address);
    if (it == m_watched.constEnd())
        return;
    // Copied before the erase, which invalidates the iterator, because the rect filter is still
    // needed below. The recorded filter is used rather than the item's current rect, so this works
    // when the item is gone.
    const Watched watched = it.value();
    m_watched.erase(it);
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : kItemMessages)
        bus->unsubscribeFiltered(this, id, const_cast<void*>(address));
    if (watched.rectFilter)
        bus->unsubscribeFiltered(this, MsgId::RenderRectApplied, watched.rectFilter);
}

VProgramFileItemBase* R6ProgramItem::watchedItem(const void* address) const
{
    const auto it = m_watched.constFind(address);
    if (it == m_watched.constEnd())
        return nullptr;
    auto* item = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(it->guid);
    // Another object may have come to live at a removed item's address.
    return static_cast<const void*>(item) == address ? item : nullptr;
}

VProgramFileItemBase* R6ProgramItem::itemOfRect(const void* rect) const
{
    if (!rect)
        return nullptr;
    // The table is keyed by item address, so a rect has to be searched for entry by entry.
    for (auto it = m_watched.constBegin(); it != m_watched.constEnd(); ++it) {
        if (it->rect != rect)
            continue;
        VProgramFileItemBase* item = watchedItem(it.key());
        // The item may have been given another render rect since it was recorded; a notice from
        // the old one must not update its window.
        if (!item || static_cast<const void*>(item->renderRect()) != rect)
            return nullptr;
        return VRenderRectManager::instance()->contains(item->renderRect()) && ownsLive(item) ? item : nullptr;
    }
    return nullptr;
}

// Accepts null, so handlers can pass on the result of watchedItem unchecked.
bool R6ProgramItem::ownsLive(VProgramFileItemBase* item) const
{
    return item && item->program() == this;
}

void R6ProgramItem::customEvent(QEvent* event)
{
    const int id = int(event->type());
    switch (id) {
    case MsgId::ReplacementPlaced: {
        // The address serves only as a lookup key and is not dereferenced. Releasing the guid
        // sends no window by itself; the item's next notice does.
        const auto it = m_watched.constFind(VMsgEngine::dataOf(MsgId::ReplacementPlaced, event));
        if (it != m_watched.constEnd())
            m_heldBack.removeAll(it->guid);
        return;
    }
    case MsgId::FileItemLeavingLayer: {
        auto* e = dynamic_cast<VAnyDataEvent*>(event);
        if (!e)
            return;
        if (m_processorControl) {
            // This must come before unwatch, which erases the entry watchedItem needs.
            VProgramFileItemBase* item = watchedItem(e->filter());
            R6Func* f = processor();
            if (item && f) {
                f->RemoveWindow(processorScreen(), item->engineLayerIndex());
                f->SetValue2(kWindowTables);
            }
        }
        // Runs with the processor commands off as well, so an item that has left is no longer
        // followed.
        unwatch(e->filter());
        return;
    }
    case MsgId::FileItemPropertyChanged: {
        auto* e = dynamic_cast<VAnyDataEvent*>(event);
        if (!e || !m_processorControl)
            return;
        if (VMsgEngine::anyData(MsgId::FileItemPropertyChanged, event) != kLostSignalNotice)
            return;
        VProgramFileItemBase* item = watchedItem(e->filter());
        if (ownsLive(item))
            updateWindow(item);
        return;
    }
    case MsgId::FileItemLevelChanged: {
        auto* e = dynamic_cast<VAnyDataEvent*>(event);
        if (!e || !m_processorControl)
            return;
        // The item comes from the message's own data here, not from its filter, together with the
        // two layer numbers handed to the library.
        const std::tuple<VProgramFileItemBase*, int, int> level = VMsgEngine::anyData(MsgId::FileItemLevelChanged, event);
        VProgramFileItemBase* item = watchedItem(std::get<0>(level));
        R6Func* f = processor();
        if (!ownsLive(item) || !f)
            return;
        f->MoveWindowLayer(processorScreen(), std::get<1>(level), std::get<2>(level));
        f->SetValue2(kWindowTables);
        return;
    }
    case MsgId::EffectChanged: {
        auto* e = dynamic_cast<VAnyDataEvent*>(event);
        if (!e || !m_processorControl || mousePressedInProcessorCanvas())
            return;
        VProgramFileItemBase* item = watchedItem(e->filter());
        if (ownsLive(item))
            updateWindow(item);
        return;
    }
    case MsgId::RenderRectApplied: {
        if (!m_processorControl || mousePressedInProcessorCanvas())
            return;
        if (VProgramFileItemBase* item = itemOfRect(VMsgEngine::dataOf(MsgId::RenderRectApplied, event)))
            updateWindow(item);
        return;
    }
    default:
        // Only messages not handled above reach the base class; each case returns without passing
        // its event on.
        VProgramItem::customEvent(event);
    }
}

// ---- start-up wiring -----------------------------------------------------------------------

void installProcessorProgramServices()
{
    // The current services are copied, two of them replaced and the whole set written back, so the
    // other entries keep what they held.
    VProgramManager* programs = VProgramManager::instance();
    VProgramManagerServices s = programs->services();
    s.makeProcessorProgram = [](const QString& guid, const QString& name) -> VProgramItem* {
        return new R6ProgramItem(guid, name);
    };
    s.setProcessorControl = [](VProgramItem* program, bool on) {
        // Programs of another kind fail the cast and are left alone.
        if (auto* processorProgram = qobject_cast<R6ProgramItem*>(program))
            processorProgram->setProcessorControl(on);
    };
    programs->setServices(s);
}
