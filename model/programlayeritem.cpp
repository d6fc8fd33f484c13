/*
 * Keeps one layer of a program: an ordered list of file items it shares ownership of, and a list
 * of cues it deletes with itself. File items come in through takeFileItem and go out through
 * removeFileItem, which also undoes their engine and canvas side; an item between layers can be
 * parked in a global list until the event loop next runs. Changes to order, name, mute and
 * visibility go out through installed service hooks rather than being made on the spot. Playback
 * reaches the layer as progress messages, and each advancing one runs the cues whose offset it
 * passed.
 */
#include "model/programlayeritem.h"

#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaengine.h"
#include "media/mediaitembase.h"
#include "media/mediakind.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/controlitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/renderrectmanager.h"

#include <QDebug>
#include <QMutex>
#include <QCoreApplication>
#include <QPointer>

#include <tuple>

namespace {

// Held in function statics: the command layer installs its entries from
// start-up initialisers of other files, whatever their order.
QMutex& servicesMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out the shared set without locking, so the caller must hold servicesMutex for as long as
// it uses the reference.
VLayerServices& installedServices()
{
    static VLayerServices services;
    return services;
}

// Returns a copy made under the lock. Hooks are then called with the mutex free, so a hook may
// itself ask for or install services without deadlocking.
VLayerServices services()
{
    QMutexLocker locker(&servicesMutex());
    return installedServices();
}

QMutex g_detachedMutex;
// Holds the owning reference of items that are on no layer for the moment; g_detachedMutex guards
// it.
QList<std::shared_ptr<VProgramFileItemBase>> g_detached;

} // namespace

// Hands the parked reference to the caller, or an empty pointer when the item is not parked. The
// argument is only compared, never dereferenced, so an address that is no longer valid does no
// harm here.
std::shared_ptr<VProgramFileItemBase> unparkDetachedFileItem(VProgramFileItemBase* item)
{
    QMutexLocker locker(&g_detachedMutex);
    for (int i = 0; i < g_detached.size(); ++i)
        if (g_detached.at(i).get() == item)
            return g_detached.takeAt(i);
    return {};
}

// Unparking first means the release below runs without g_detachedMutex, while the local reference
// keeps the item alive until its rects and media are gone. Returns false and touches nothing if
// someone has already taken the item.
bool dropDetachedFileItem(VProgramFileItemBase* item)
{
    std::shared_ptr<VProgramFileItemBase> held = unparkDetachedFileItem(item);
    if (!held)
        return false;
    // Nothing placed it again: it lets its rects and engine media go with it.
    VRenderRectManager::instance()->destroyRenderRectsOf(item);
    item->releaseAllCores();
    held.reset();
    return true;
}

void parkDetachedFileItem(std::shared_ptr<VProgramFileItemBase> item)
{
    if (!item)
        return;
    // Taken before the reference is moved into the list. It turns null if the item is claimed and
    // destroyed before the queued call runs; if the item was claimed and still lives, the drop
    // finds nothing parked and does nothing.
    QPointer<VProgramFileItemBase> guard(item.get());
    {
        QMutexLocker locker(&g_detachedMutex);
        g_detached.append(std::move(item));
    }
    // Whoever takes the item again does so before the event loop comes back;
    // an item still parked then is released.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [guard] {
                if (guard)
                    dropDetachedFileItem(guard.data());
            },
            Qt::QueuedConnection);
}

void setLayerServices(VLayerServices s)
{
    QMutexLocker locker(&servicesMutex());
    installedServices() = std::move(s);
}

// Runs the change on the live set while holding the lock, so two callers adding different hooks
// cannot lose each other's entry. The mutex is not recursive: the callback must not call
// setLayerServices or anything that reads the services.
void updateLayerServices(const std::function<void(VLayerServices&)>& change)
{
    QMutexLocker locker(&servicesMutex());
    change(installedServices());
}

VProgramLayerItem::VProgramLayerItem(const st_LayerInfoStru& record, VProgramItem* program)
    : QObject(program), m_record(record), m_program(program)
{
    setGuid(record.guid);
    VMsgEngine::instance()->subscribe(this, MsgId::ProgramProgress);
}

VProgramLayerItem::VProgramLayerItem(const QString& guid, const QString& name, VProgramItem* program)
    : QObject(program), m_program(program)
{
    m_record.guid = guid;
    m_record.name = name;
    setGuid(guid);
    VMsgEngine::instance()->subscribe(this, MsgId::ProgramProgress);
}

VProgramLayerItem::~VProgramLayerItem()
{
    removeAllFileItems();
    // Cues still here go with their layer (announced as any removed cue is);
    // each takes itself off the layer's list and its program's label list.
    while (!m_controls.isEmpty()) {
        VControlItem* item = m_controls.first();
        // A listener may delete the cue while handling this message, hence the check that it is
        // still first before deleting. The loop ends only because a deleted cue takes itself off
        // m_controls.
        VMsgEngine::instance()->postAny(MsgId::ControlItemRemoving, item, false);
        if (!m_controls.isEmpty() && m_controls.first() == item)
            delete item;
    }
    invalidate();
    VMsgEngine::instance()->unsubscribeAll(this);
}

// The copied references keep the items alive for the caller even if the layer drops them
// meanwhile; fileItems() gives plain pointers without that protection.
QList<std::shared_ptr<VProgramFileItemBase>> VProgramLayerItem::fileItemList() const
{
    QMutexLocker locker(&m_mutex);
    return m_items;
}

QList<VProgramFileItemBase*> VProgramLayerItem::fileItems() const
{
    QMutexLocker locker(&m_mutex);
    QList<VProgramFileItemBase*> items;
    for (const auto& item : m_items)
        items << item.get();
    return items;
}

int VProgramLayerItem::index() const { return m_program ? m_program->layerIndex(const_cast<VProgramLayerItem*>(this)) : -1; }

int VProgramLayerItem::indexOf(const VProgramFileItemBase* item) const
{
    QMutexLocker locker(&m_mutex);
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).get() == item)
            return i;
    return -1;
}

bool VProgramLayerItem::isEmpty() const
{
    QMutexLocker locker(&m_mutex);
    return m_items.isEmpty() && m_controls.isEmpty();
}

// Builds an item from its saved node, first giving its medium up to kMediaOpenWaitMs to leave the
// opening state. The outcome of the wait is not checked, so the item is added either way. Returns
// null when no add command is installed.
VProgramFileItemBase* VProgramLayerItem::addFileItem(const VDataPack& node, int insertFlag)
{
    st_ProgramFileStru record;
    unpackFileItemRecord(record, node);
    const VLayerServices s = services();
    if (s.findMedia) {
        if (VMediaItemBase* media = s.findMedia(record.resourceid)) {
            // The medium may be removed while we wait: watch it, and give up in time.
            QPointer<VCoreMediaCreator> guard(media);
            waitForCreator(guard, [&guard] { return guard->initState() != InitOpening; }, kMediaOpenWaitMs);
        }
    }
    // Replaces whatever layer index the node carried, so the item lands on this layer even if
    // layers were reordered since it was saved.
    record.layerIndex = index();
    return s.addFileItemFromRecord ? s.addFileItemFromRecord(record, m_program, insertFlag) : nullptr;
}

// Removes the item from the list only; its layer pointer, rects and engine media stay as they are.
// The caller must keep the result, since it may be the last owner.
std::shared_ptr<VProgramFileItemBase> VProgramLayerItem::takeOut(VProgramFileItemBase* item)
{
    QMutexLocker locker(&m_mutex);
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).get() == item)
            return m_items.takeAt(i);
    return {};
}

// Appends the item, taking its ownership from wherever it is now: another layer, this one (it then
// moves to the end), the parked list, or an owner elsewhere. A null item counts as success.
bool VProgramLayerItem::takeFileItem(VProgramFileItemBase* item)
{
    if (!item)
        return true;
    std::shared_ptr<VProgramFileItemBase> held;
    if (VProgramLayerItem* previous = item->layer(); previous && previous != this) {
        held = previous->takeOut(item);
        item->setLayer(nullptr);
    } else if (previous == this) {
        held = takeOut(item);
    } else {
        held = unparkDetachedFileItem(item);
    }
    if (!held) {
        // An item that something already owns keeps that one owner; only a new
        // item gets its first owner here.
        held = item->weak_from_this().lock();
        if (!held)
            held = std::shared_ptr<VProgramFileItemBase>(item);
    }
    bool lastWasGenerated = false;
    {
        QMutexLocker locker(&m_mutex);
        lastWasGenerated = !m_items.isEmpty() && isGeneratedKind(m_items.last()->mediaType());
        item->setLayer(this);
        m_items.append(held);
    }
    // Once a project is open, generated pictures stay at the end of the layer.
    const VLayerServices s = services();
    if (s.projectReady && s.projectReady() && lastWasGenerated && !isGeneratedKind(item->mediaType())) {
        // The scan starts at size - 2 to skip the item just appended. With A, B, G1, G2 (G
        // generated) and a new video V at index 4, it passes G2 and G1, stops at B (index 1) and
        // gives target 2: A, B, V, G1, G2. If all the others are generated, the target stays 0.
        int target = 0;
        const QList<VProgramFileItemBase*> items = fileItems();
        for (int i = items.size() - 2; i >= 0; --i) {
            if (!isGeneratedKind(items.at(i)->mediaType())) {
                target = i + 1;
                break;
            }
        }
        runMove(item, target);
    }
    return true;
}

// Refuses null, dead and foreign items with false. The registry is asked before item->layer(), so
// a dangling pointer is turned away without being read.
bool VProgramLayerItem::removeFileItem(VProgramFileItemBase* item)
{
    if (!item || !VSafeObjectRegistry::instance().isAlive(item) || item->layer() != this)
        return false;
    VMsgEngine::instance()->postAnyFiltered(item, MsgId::FileItemLeavingLayer, item, false);
    // From here this local reference keeps the item alive for the steps below, which still need
    // its engine media and render item. The leaving message goes out before this, while the item
    // is still in the list.
    std::shared_ptr<VProgramFileItemBase> held = takeOut(item);
    item->invalidate();
    {
        QMutexLocker locker(&m_mutex);
        if (m_program) {
            auto* engine = VMediaEngine::current();
            VCanvasItem* output = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));
            const QList<VProgramFileItemBase*> sharing = item->usersOfSameCore();
            // The stream call is made only for a file medium of the program now on the output
            // canvas, and only if no other item of this program uses the same core; otherwise that
            // item would be affected too.
            if (output && output->currentProgram() == m_program && engine && engine->isFile(item->engineMedia())) {
                bool sameProgram = false;
                for (VProgramFileItemBase* other : sharing)
                    sameProgram = sameProgram || other->program() == m_program;
                if (!sameProgram)
                    engine->enableStream(item->engineMedia(), true, false);
            }
            m_program->deleteRenderItem(item->engineRenderItem());
            // Audio is turned off only when nobody shares the core, because a sharing item may
            // still be playing through it. Notifications are off just for this change.
            if (sharing.isEmpty()) {
                item->setNotifyEnabled(false);
                item->setAudioEnabled(false, true);
                item->setNotifyEnabled(true);
            }
            m_program->refreshDuration();
        }
    }
    VRenderRectManager::instance()->destroyRenderRectsOf(item);
    item->releaseAllCores();
    item->setLayer(nullptr);
    held.reset();
    return true;
}

void VProgramLayerItem::removeAllFileItems()
{
    // Walks a copy, since removeFileItem shrinks m_items. The clear afterwards drops entries that
    // removeFileItem refused.
    for (VProgramFileItemBase* item : fileItems())
        removeFileItem(item);
    QMutexLocker locker(&m_mutex);
    m_items.clear();
}

bool VProgramLayerItem::setRenderLevel(VProgramFileItemBase* item, int index)
{
    // indexOf locks m_mutex again on this thread, so the mutex has to be recursive.
    QMutexLocker locker(&m_mutex);
    const int from = indexOf(item);
    if (from < 0 || index < 0 || index >= m_items.size())
        return false;
    // Changes the list order only, not the engine's. Moving A to 2 in A, B, C gives B, C, A.
    m_items.move(from, index);
    return true;
}

// Asks the installed command to reorder the item instead of editing m_items here. An item without
// a render rect is left where it is.
void VProgramLayerItem::runMove(VProgramFileItemBase* item, int index)
{
    if (!m_program || !item || !item->renderRect())
        return;
    const VLayerServices s = services();
    if (s.setRenderLevel)
        s.setRenderLevel(item, index);
    else
        qWarning() << "VProgramLayerItem: no render-level command installed;" << name() << "keeps its order";
}

void VProgramLayerItem::moveFileItemTo(VProgramFileItemBase* item, int index) { runMove(item, index); }
void VProgramLayerItem::moveFileItemToFirst(VProgramFileItemBase* item) { runMove(item, 0); }
void VProgramLayerItem::moveFileItemToLast(VProgramFileItemBase* item) { runMove(item, fileItems().size() - 1); }
// The index is not limited here: the first item sends -1, and moving the last one forward sends
// the list size. setRenderLevel refuses both.
void VProgramLayerItem::moveFileItemBackward(VProgramFileItemBase* item) { runMove(item, indexOf(item) - 1); }
void VProgramLayerItem::moveFileItemForward(VProgramFileItemBase* item) { runMove(item, indexOf(item) + 1); }

void VProgramLayerItem::addControlItem(VControlItem* item)
{
    if (item)
        m_controls.append(item);
}

// Takes the cue off the list without deleting it; a cue not on the list is ignored.
void VProgramLayerItem::removeControlItem(VControlItem* item)
{
    m_controls.removeOne(item);
}

void VProgramLayerItem::removeAllControlItems()
{
    const VLayerServices s = services();
    // Walks a copy because removing one cue can remove others; the contains checks compare
    // addresses, so a cue already deleted is skipped without being touched.
    for (VControlItem* item : QList<VControlItem*>(m_controls)) {
        if (!m_controls.contains(item))
            continue;
        if (s.removeControlItem)
            s.removeControlItem(item);
        // A cue the remove command cannot find (one loaded without a guid) goes
        // all the same: no cue stays alive off its layer's list.
        if (m_controls.contains(item)) {
            VMsgEngine::instance()->postAny(MsgId::ControlItemRemoving, item, false);
            if (m_controls.contains(item))
                delete item;
        }
    }
}

void VProgramLayerItem::customEvent(QEvent* event)
{
    // Other events go on to QObject. A progress event whose payload has another type is dropped
    // below.
    if (int(event->type()) != MsgId::ProgramProgress)
        return QObject::customEvent(event);
    std::tuple<VProgramItem*, bool, int, int> progress;
    try {
        progress = VMsgEngine::anyData(MsgId::ProgramProgress, event);
    } catch (const Any::bad_cast_exception&) {
        return;
    }
    const auto [program, advancing, previous, position] = progress;
    // A seek reports without advancing: cues passed over by it do not run.
    if (program != m_program || !advancing)
        return;
    // A cue's action may remove later cues, or the layer itself.
    const QPointer<VProgramLayerItem> self(this);
    for (VControlItem* item : QList<VControlItem*>(m_controls)) {
        if (!self)
            return;
        if (!m_controls.contains(item))
            continue;  // an earlier cue's action removed it
        const int t = item->offsetTime();
        // The span includes its start and excludes its end, so back-to-back reports run a cue
        // once. A cue at 1025 is left by the report 1000 to 1025 and run by 1025 to 1050.
        if (previous <= t && t < position)
            item->execute(m_program);
    }
}

// Makes a change take effect on the layer. Rects are touched only when visibility differs, and the
// message is posted after m_record is replaced, so listeners read the new values.
void VProgramLayerItem::setLayerInfo(const st_LayerInfoStru& record)
{
    if (record.visible != m_record.visible)
        for (VProgramFileItemBase* item : fileItems())
            if (VRenderRectBase* rect = item->renderRect())
                rect->setFrameVisible(record.visible, false);
    m_record = record;
    VMsgEngine::instance()->postData(MsgId::LayerChanged, this, false);
}

// Passes a full edited record to the change command. The setters below edit a copy, so without a
// command m_record keeps its old values.
void VProgramLayerItem::runLayerChange(const st_LayerInfoStru& record)
{
    const VLayerServices s = services();
    if (s.changeLayer)
        s.changeLayer(this, record);
    else
        qWarning() << "VProgramLayerItem: no layer-change command installed;" << name() << "stays as it is";
}

void VProgramLayerItem::setMuted(bool on)
{
    st_LayerInfoStru record = m_record;
    record.mute = on;
    runLayerChange(record);
}

void VProgramLayerItem::rename(const QString& name)
{
    st_LayerInfoStru record = m_record;
    record.name = name;
    runLayerChange(record);
}

void VProgramLayerItem::setVisible(bool on)
{
    st_LayerInfoStru record = m_record;
    record.visible = on;
    runLayerChange(record);
}

void VProgramLayerItem::saveToPack(VDataPack node, bool full)
{
    node.setName(QStringLiteral("layer"));
    packLayerRecord(m_record, node);
    for (VProgramFileItemBase* item : fileItems()) {
        VRenderRectBase* rect = item->renderRect();
        // An item on its way out in a switch is not saved; an item with no rect still is. Files
        // are written in list order, ahead of the cues.
        if (rect && rect->switchRole() == SwitchLeaves)
            continue;
        VDataPack child;
        item->saveToPack(child, full);
        node.appendChild(child);
    }
    for (VControlItem* item : m_controls)
        node.appendChild(item->toPackage());
}


// The hooks above, in the hook ledger.
namespace {

// The ledger receives a function rather than a copy, so it can read the hooks installed at the
// time it asks. A hook added to VLayerServices needs its own entry here to be listed.
const VHookGroup kModelLayersHooks(
    "model.layers",
    [] { return services(); },
    OST_HOOK(VLayerServices, findMedia),
    OST_HOOK(VLayerServices, addFileItemFromRecord),
    OST_HOOK(VLayerServices, setRenderLevel),
    OST_HOOK(VLayerServices, changeLayer),
    OST_HOOK(VLayerServices, removeControlItem),
    OST_HOOK(VLayerServices, projectReady));

}  // namespace
