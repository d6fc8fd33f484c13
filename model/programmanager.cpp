/*
 * Owns the list of programs; builds, loads, saves and removes them, and makes the file items that
 * go into their layers. A saved pack runs through createProgram to the layers, and saved files
 * come in through the addFileItemFromRecord hook installed here, which leads to createFileItem for
 * the engine media and then to placement in a layer. Replaceable parts sit in a services struct
 * that is copied out before use. One mutex guards the program list and another the services;
 * removals and engine calls are done outside the list lock. The selection is one file item or one
 * control item, not both.
 */
#include "model/programmanager.h"

#include "core/hookledger.h"
#include "model/projectmanager.h"

#include "model/programfileitemkinds.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/controlitem.h"
#include "model/engineapi.h"
#include "model/fileswitchdetector.h"
#include "model/programengine.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/rendereffectcontroller.h"
#include "model/renderrectmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <optional>

namespace {

std::atomic<VProgramManager*> g_manager{nullptr};

// Media kinds with a file-item class of their own.
constexpr int kScreenKind = 0x4000000;
constexpr int kCountDownKind = 0x40000;
constexpr int kCountUpKind = 0x400000;
constexpr int kLotteryKind = 0x1000000;

// Compares the whole value, while createProgram tests bits. A value that combines flags falls to
// the default and gives an empty name, which selectCanvasOfProgram takes as nothing to select.
QString canvasNameOfUseFlag(int useFlag)
{
    switch (useFlag) {
    case UseFlagOutput: return kOutputCanvasName;
    case UseFlagPreedit: return kEditCanvasName;
    case UseFlagProcessorOutput: return kOutputCanvasR6Name;
    case UseFlagProcessorPreedit: return kEditCanvasR6Name;
    default: return {};
    }
}

QList<VProgramItem*> programsOfCanvas(const QString& name)
{
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(name);
    return canvas ? canvas->programs() : QList<VProgramItem*>{};
}

qint64 alignedEngineTime()
{
    VEngineApi* api = VEngineApi::current();
    return api ? api->alignedTime(0) : 0;
}

bool alive(const VSafeObject* object)
{
    return object && VSafeObjectRegistry::instance().isAlive(object);
}

// Puts a new item into the layer; an item that could not be placed never
// reached a layer, so nothing else holds it and it goes.
bool placeOrDiscard(VProgramItem* program, VProgramLayerItem* layer, VProgramFileItemBase* item,
                    const PointRect& placement, bool insert)
{
    if (program->insertFileItem(layer, item, placement, insert))
        return true;
    // The render rects go first, while the item they belong to still exists. An item that some
    // shared_ptr already owns is left to that owner; deleting it here as well would free it twice.
    VRenderRectManager::instance()->destroyRenderRectsOf(item);
    if (!item->weak_from_this().lock())
        delete item;
    return false;
}

} // namespace

E_FileItemClass fileItemClassOf(int mediaType)
{
    switch (mediaType) {
    case MediaType::CaptureCard: return E_FileItemClass::Device;
    case MediaType::PowerPoint:
    case MediaType::Word:
    case MediaType::Excel: return E_FileItemClass::Office;
    case MediaType::PlayList: return E_FileItemClass::PlayList;
    case kCountDownKind:
    case kCountUpKind: return E_FileItemClass::CountDown;
    case kLotteryKind: return E_FileItemClass::Lottery;
    case kScreenKind: return E_FileItemClass::Virtual;
    default: return E_FileItemClass::Single;
    }
}

VProgramManager* VProgramManager::instance()
{
    // The static is initialised once even when several threads call. The pointer is published
    // after the constructor returns, so exists() stays false while it runs. Nothing in the
    // constructor may call instance() again; the hooks installed there look the manager up only
    // when they are invoked.
    static VProgramManager* manager = [] {
        auto* m = new VProgramManager;
        g_manager.store(m, std::memory_order_release);
        return m;
    }();
    return manager;
}

bool VProgramManager::exists()
{
    return g_manager.load(std::memory_order_acquire) != nullptr;
}

VProgramManager::VProgramManager()
{
    // The first call of instance() may come from another thread. Moving the object before it
    // subscribes lets its events be handled on the application's thread; with no application
    // object yet, it stays on the thread that made it.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
    VMsgEngine::instance()->subscribe(this, MsgId::RemoveFileItemLater);
    installItemServices();
}

VProgramManager::~VProgramManager()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VProgramManager::installItemServices()
{
    {
        // File items are made by the file-item kinds unless a replacement is set.
        QMutexLocker locker(&m_servicesMutex);
        if (!m_services.makeFileItem)
            m_services.makeFileItem = makeFileItemOfClass;
    }
    updateLayerServices([](VLayerServices& s) {
        s.findMedia = [](const QString& resourceId) -> VMediaItemBase* {
            return VMediaManager::instance()->getMediaItem(resourceId);
        };
        // The null shareMedia means that a file read from a record gets engine media of its own,
        // unless the record is a clone whose source is already in the program.
        s.addFileItemFromRecord = [](const st_ProgramFileStru& record, VProgramItem* program, int insertFlag) {
            return VProgramManager::instance()->addFileItemFromRecord(record, nullptr, program, insertFlag != 0);
        };
        // A project counts as ready once it has opened and loaded.
        s.projectReady = [] { return VProjectManager::exists() && VProjectManager::instance()->isProjectOpen(); };
    });
    updateFileItemServices([](VFileItemServices& s) {
        s.switchKind = [] { return VFileSwitchDetector::instance()->switchKind(); };
        s.audioMode = [] { return VConfiger::instance()->getInt(QStringLiteral("AudioMode")); };
    });
    // A program's step seek gives the edit canvas's files engine media of
    // their own again first.
    VProgramCommands commands = programCommandHooks();
    commands.refreshEditCanvasFiles = [] { VProgramManager::instance()->refreshEditCanvasFiles(); };
    setProgramCommands(commands);
}

void VProgramManager::setServices(VProgramManagerServices services)
{
    QMutexLocker locker(&m_servicesMutex);
    // Replaces the whole set, the default file-item maker included. A set without makeFileItem
    // still works, as createFileItem then calls makeFileItemOfClass itself.
    m_services = std::move(services);
}

VProgramManagerServices VProgramManager::services() const
{
    // A copy is returned so that callers run a hook with the lock released; the hook may then call
    // back into services() or setServices().
    QMutexLocker locker(&m_servicesMutex);
    return m_services;
}

void VProgramManager::setProcessorControl(VProgramItem* program, bool on) const
{
    if (!program || !program->isR6Program())
        return;
    const VProgramManagerServices s = services();
    if (s.setProcessorControl)
        s.setProcessorControl(program, on);
    else
        qWarning() << "VProgramManager: no processor program kind is registered; the processor commands of"
                   << program->name() << "stay as they are";
}

// ---- programs ----------------------------------------------------------------------

VProgramItem* VProgramManager::createProgram(const VDataPack& node, bool insert)
{
    st_ProgramInfoStru record;
    unpackProgramRecord(record, node);
    std::shared_ptr<VProgramItem> program;
    // The flags are tested as bits and the plain kinds come first, so a record with both an output
    // and a processor bit becomes a plain VProgramItem. A record with neither gives null, and
    // nothing is listed or announced.
    if (record.useFlag & (UseFlagOutput | UseFlagPreedit)) {
        program = std::make_shared<VProgramItem>(record.guid, record.name);
    } else if (record.useFlag & (UseFlagProcessorOutput | UseFlagProcessorPreedit)) {
        const VProgramManagerServices s = services();
        if (s.makeProcessorProgram)
            program.reset(s.makeProcessorProgram(record.guid, record.name));
        else
            qWarning() << "VProgramManager: no processor program kind is registered;" << record.name << "is not made";
    }
    if (!program)
        return nullptr;
    program->ensureEngineProgram();
    program->setProgramInfo(record);
    // The engine works the length out as it plays (it only grows); until then
    // it has the saved one, so that a save before the first frame writes
    // what was read.
    program->setDuration(record.duration);
    program->setUseFlag(record.useFlag);
    {
        QMutexLocker locker(&m_mutex);
        m_programs.append(program);
    }
    // The program is in the list before it is announced, so a subscriber can find it in
    // programList(). Its layers are added only afterwards; ProgramAdded does not promise them.
    VMsgEngine::instance()->postData(MsgId::ProgramAdded, program.get(), false);
    for (const VDataPack& child : node.children()) {
        if (child.name() != QLatin1String("LayerList"))
            continue;
        for (const VDataPack& layer : child.children())
            if (layer.name() == QLatin1String("layer"))
                program->addLayerFromPack(layer, insert ? 1 : 0);
    }
    return program.get();
}

void VProgramManager::createPrograms(const VDataPack& node)
{
    for (const VDataPack& child : node.children())
        if (child.name() == QLatin1String("Program"))
            createProgram(child, true);
}

// Builds a pack of the shape createProgram reads, so that default programs take the same path as
// loaded ones. The names LayerList and layer have to match what is looked for there. Layer names
// count from 1 in the order of the guids: two guids end in 1 and 2.
VDataPack VProgramManager::buildProgramPack(const QString& guid, int useFlag, const QString& name,
                                            const QStringList& layerGuids)
{
    st_ProgramInfoStru record;
    record.guid = guid;
    record.name = name;
    record.useFlag = useFlag;
    VDataPack node;
    packProgramRecord(record, node);
    VDataPack list;
    list.setName(QStringLiteral("LayerList"));
    int n = 1;
    for (const QString& layerGuid : layerGuids) {
        st_LayerInfoStru layer;
        layer.enable = true;
        layer.select = false;
        layer.mute = false;
        layer.lock = false;
        layer.visible = true;
        layer.guid = layerGuid;
        layer.name = QCoreApplication::translate("VProgramManager", "图层") + QString::number(n++);
        VDataPack layerNode;
        layerNode.setName(QStringLiteral("layer"));
        packLayerRecord(layer, layerNode);
        list.appendChild(layerNode);
    }
    node.appendChild(list);
    return node;
}

// Fills only canvases that exist and hold no program, so a load must create the saved programs
// first; in the other order the defaults would be added beside them.
void VProgramManager::ensureDefaultPrograms()
{
    auto missing = [](const QString& canvasName) {
        VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(canvasName);
        if (!canvas)
            qWarning() << "VProgramManager: no canvas" << canvasName << "for its default program";
        return canvas && canvas->programs().isEmpty();
    };
    if (missing(kOutputCanvasName)) {
        VProgramItem* output = createProgram(
            buildProgramPack(kOutputProgramGuid, UseFlagOutput, QStringLiteral("OutputProgram"), {kOutputLayerGuid}),
            false);
        if (output)
            output->play(alignedEngineTime());
    }
    if (missing(kEditCanvasName))
        createProgram(
            buildProgramPack(kPreeditProgramGuid, UseFlagPreedit, QStringLiteral("PreeditProgram"), {kPreeditLayerGuid}),
            false);
}

// A program that is already gone counts as removed, so a repeated call does nothing and returns
// true. The message is posted while the program is still whole; then its content and engine
// program are released. The list's reference goes last, which keeps a listed program alive through
// these steps.
bool VProgramManager::removeProgram(VProgramItem* program)
{
    if (!alive(program))
        return true;
    VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, program, false);
    program->invalidate();
    program->clear(true);
    program->releaseEngineProgram();
    std::shared_ptr<VProgramItem> last;
    {
        QMutexLocker locker(&m_mutex);
        for (int i = 0; i < m_programs.size(); ++i) {
            if (m_programs.at(i).get() == program) {
                last = m_programs.takeAt(i);
                break;
            }
        }
    }
    // Deleted here, outside the lock, when the list held the last reference.
    last.reset();
    return true;
}

bool VProgramManager::removeProgramByGuid(const QString& guid)
{
    return removeProgram(VSafeObjectRegistry::instance().findAs<VProgramItem>(guid));
}

bool VProgramManager::clearCanvasPrograms(VCanvasItem* canvas)
{
    if (!canvas)
        return true;
    for (VProgramItem* program : canvas->programs())
        removeProgram(program);
    return true;
}

void VProgramManager::clearAll()
{
    // A switch still fading ends now: its completion must not reach the
    // canvases of whatever is opened next.
    VRenderEffectController::instance()->finishNow();
    // Guids are collected under the lock and the programs removed after it, as removeProgram takes
    // the same lock and changes the list. Each guid is looked up anew, so a program that has gone
    // in the meantime is skipped.
    QStringList guids;
    {
        QMutexLocker locker(&m_mutex);
        for (const auto& program : m_programs)
            guids << program->guid();
    }
    for (const QString& guid : guids)
        if (auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(guid))
            removeProgram(program);
}

// Both programs have to be in the list; null or an unlisted program leaves its index at -1 and
// nothing changes. With a at 0 and b at 2, the swap puts a at 2, and the engine then gets layer ib
// = 2 for a and ia = 0 for b. The engine is called after the lock is released.
void VProgramManager::swapPrograms(VProgramItem* a, VProgramItem* b)
{
    int ia = -1, ib = -1;
    {
        QMutexLocker locker(&m_mutex);
        for (int i = 0; i < m_programs.size(); ++i) {
            if (m_programs.at(i).get() == a)
                ia = i;
            if (m_programs.at(i).get() == b)
                ib = i;
        }
        if (ia < 0 || ib < 0)
            return;
        m_programs.swapItemsAt(ia, ib);
    }
    if (VProgramEngine* engine = VProgramEngine::current()) {
        if (a->engineProgram())
            engine->setProgramLayer(a->engineProgram(), ib);
        if (b->engineProgram())
            engine->setProgramLayer(b->engineProgram(), ia);
    }
}

void VProgramManager::selectCanvasOfProgram(VProgramItem* program)
{
    if (!program)
        return;
    const QString name = canvasNameOfUseFlag(program->useFlag());
    if (name.isEmpty())
        return;
    if (VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(name))
        canvas->setCurrentProgram(program);
}

// A snapshot that can be walked while the list itself changes. Its bare pointers do not keep the
// programs alive, so it must not be used across a removal without checking them.
QList<VProgramItem*> VProgramManager::programList() const
{
    QMutexLocker locker(&m_mutex);
    QList<VProgramItem*> list;
    for (const auto& program : m_programs)
        list << program.get();
    return list;
}

VProgramItem* VProgramManager::programAt(int index) const
{
    QMutexLocker locker(&m_mutex);
    return index >= 0 && index < m_programs.size() ? m_programs.at(index).get() : nullptr;
}

int VProgramManager::programCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_programs.size());
}

VProgramItem* VProgramManager::programByEngineProgram(const void* engineProgram) const
{
    // The program registry answers on any thread; the list only confirms the
    // program is one of ours (pointers are compared, nothing is read from it).
    VProgramItem* program = VProgramItem::byEngineProgram(engineProgram);
    if (!program)
        return nullptr;
    QMutexLocker locker(&m_mutex);
    for (const auto& p : m_programs)
        if (p.get() == program)
            return program;
    return nullptr;
}

VProgramItem* VProgramManager::currentProgram() const
{
    VCanvasItem* canvas = VCanvasManager::instance()->currentCanvas();
    return canvas ? canvas->currentProgram() : nullptr;
}

QList<VProgramItem*> VProgramManager::outputCanvasPrograms() const
{
    return programsOfCanvas(kOutputCanvasName);
}

QList<VProgramItem*> VProgramManager::editCanvasPrograms() const
{
    return programsOfCanvas(kEditCanvasName);
}

// ---- persistence ---------------------------------------------------------------------

void VProgramManager::saveToPack(VDataPack node, bool fullSave)
{
    node.setName(QStringLiteral("Programs"));
    for (VProgramItem* program : programList()) {
        // A partial save writes just the programs whose flag equals one of the two output values;
        // the edit programs are written only by a full save.
        if (!fullSave && program->useFlag() != UseFlagOutput && program->useFlag() != UseFlagProcessorOutput)
            continue;
        VDataPack child;
        program->saveToPack(child, fullSave);
        node.appendChild(child);
    }
}

void VProgramManager::playAllAligned()
{
    for (VProgramItem* program : programList())
        program->play(alignedEngineTime());
}

// Creates the saved programs, adds defaults for canvases still empty and then starts playback in
// one of two ways. An ordinary load plays every program from here; the start-up load restores the
// play or pause state saved for each program and file, and the position of each file.
void VProgramManager::loadFromPack(const VDataPack& node, bool startup)
{
    // Started before anything is loaded, so the time spent creating the programs and in
    // waitPeersReady is part of the offset each file gets below.
    QElapsedTimer since;
    since.start();
    VFileSwitchDetector::instance();
    VMsgEngine::instance()->postMessage(MsgId::ProgramLoadStarted, false);
    QStringList guids;
    for (const VDataPack& child : node.children()) {
        st_ProgramInfoStru record;
        unpackProgramRecord(record, child);
        guids << record.guid;
    }
    createPrograms(node);
    ensureDefaultPrograms();
    if (!startup) {
        playAllAligned();
        return;
    }
    // The programs and files take up the running state stored in the file.
    const QList<VProgramItem*> programs = programList();
    for (VProgramItem* program : programs) {
        if (program->programInfo().bAutoPlay)
            program->playFiles(1, {}, 0);
        else
            program->pauseFiles(1, {}, 0);
    }
    const VProgramManagerServices s = services();
    if (s.waitPeersReady)
        s.waitPeersReady(0, guids, 20000, true);
    else
        qWarning() << "VProgramManager: no LAN link waits for the peers after the start-up load";
    for (VProgramItem* program : programs) {
        for (VProgramFileItemBase* item : program->fileItems(-1)) {
            // A file saved at 5000 ms whose turn comes 2300 ms after the load began is sent to
            // 5000 + 2300 + 1000 = 8300. The elapsed time is read again for each file, so one
            // handled later is moved on further. Paused files are moved in the same way.
            const st_ProgramFileStru& record = item->record();
            if (record.autoPlay)
                item->play(0);
            else
                item->pause(0);
            // Each file continues where it was, moved on by the time the load took and one second.
            item->seek(record.llCurPos + since.elapsed() + 1000, 0);
        }
    }
}

// ---- file items ------------------------------------------------------------------------

VProgramFileItemBase* VProgramManager::createFileItem(const QString& guid, VMediaItemBase* media,
                                                      VProgramItem* program, VEngineObject* shareMedia)
{
    if (!media)
        return nullptr;
    const QString id = guid.isEmpty() ? VSafeObjectRegistry::createGuid() : guid;
    const VProgramManagerServices s = services();
    VProgramFileItemBase* item = s.makeFileItem
        ? s.makeFileItem(fileItemClassOf(media->type()), id, media, program, this)
        : makeFileItemOfClass(fileItemClassOf(media->type()), id, media, program, this);
    if (!item)
        return nullptr;
    // A maker may return an item that already has engine media; then none is taken. Otherwise the
    // caller's shareMedia is attached, as for clones, or the item acquires its own.
    if (!item->engineMedia()) {
        if (shareMedia)
            item->attachCore(media, shareMedia);
        else
            item->acquireCore(media);
    }
    if (!item->engineMedia()) {
        qDebug() << "VProgramManager: no engine media for" << media->name();
        delete item;
        return nullptr;
    }
    return item;
}

// Makes an item and places it in the layer's program. With a null layer there is no program: the
// item comes back with its start offset set, but placed nowhere and not announced, and the caller
// has to take it over. After a failed placement null is returned.
VProgramFileItemBase* VProgramManager::addFileItem(const QString& guid, VMediaItemBase* media,
                                                   VEngineObject* shareMedia, VProgramLayerItem* layer,
                                                   const PointRect& placement, bool insert, bool post,
                                                   qint64 startOffset)
{
    VProgramItem* program = layer ? layer->program() : nullptr;
    VProgramFileItemBase* item = createFileItem(guid, media, program, shareMedia);
    if (!item)
        return nullptr;
    VProgramFileItemBase::PlayProperty block = item->timeInfo();
    block.llStart = startOffset;
    item->setTimeInfo(block, false);
    if (!program)
        return item;
    if (!placeOrDiscard(program, layer, item, placement, insert))
        return nullptr;
    item->mediaInfoChanged();
    if (item->mediaType() == kScreenKind)
        item->setYCStretch(false, false);
    // Callers that still have settings to apply pass post as false and announce the item
    // themselves afterwards.
    if (post)
        VMsgEngine::instance()->postData(MsgId::FileItemAdded, item, false);
    program->refreshDuration();
    if (VProgramEngine* engine = VProgramEngine::current(); engine && item->engineRenderItem())
        engine->setVideoRatio(item->engineRenderItem(), item->keepAspect(), item->record().transparent);
    return item;
}

// The clone is attached to the source's engine media instead of acquiring its own, so the source
// must still be alive here. A layer index that the program does not have falls back to the
// source's layer.
VProgramFileItemBase* VProgramManager::cloneFromRecord(VProgramFileItemBase* source,
                                                       const st_ProgramFileStru& record, VProgramItem* program,
                                                       bool insert)
{
    VProgramLayerItem* layer = program->layerAt(record.layerIndex);
    if (!layer)
        layer = source->layer();
    VProgramFileItemBase* item = createFileItem(record.guid, source->media(), program, source->engineMedia());
    if (!item)
        return nullptr;
    if (!placeOrDiscard(program, layer, item, record.position, insert))
        return nullptr;
    item->setCloneId(source->cloneId());
    item->setState(source->state());
    // Notifications are off only while the record is applied, so its field changes are not
    // reported one by one; FileItemAdded follows when the values are in place.
    item->setNotifyEnabled(false);
    item->setFileInfo(record, true);
    item->setNotifyEnabled(true);
    VMsgEngine::instance()->postData(MsgId::FileItemAdded, item, false);
    return item;
}

// Brings back one saved file; a null program means the current one. The result is null when the
// program is on no canvas, the media manager has no item for the resource id, the layer index does
// not exist or the item cannot be made or placed.
VProgramFileItemBase* VProgramManager::addFileItemFromRecord(const st_ProgramFileStru& record,
                                                             VEngineObject* shareMedia, VProgramItem* program,
                                                             bool insert)
{
    if (!program)
        program = currentProgram();
    if (!program || !program->canvas())
        return nullptr;
    VMediaItemBase* media = VMediaManager::instance()->getMediaItem(record.resourceid);
    if (!media)
        return nullptr;
    // kNullGuid marks a file that is no clone. The first record of a clone group finds no source,
    // so it is built in the ordinary way below and given the clone id; the next record with that
    // id finds it here and shares its engine media.
    if (record.cloneID != kNullGuid) {
        if (VProgramFileItemBase* source = program->fileItemByCloneId(record.cloneID))
            return cloneFromRecord(source, record, program, insert);
    }
    VProgramLayerItem* layer = program->layerAt(record.layerIndex);
    if (!layer) {
        qWarning() << "VProgramManager: program" << program->name() << "has no layer" << record.layerIndex
                   << "for the file" << record.name;
        return nullptr;
    }
    VProgramFileItemBase* item =
        addFileItem(record.guid, media, shareMedia, layer, record.position, insert, false, record.offsettime);
    if (!item)
        return nullptr;
    item->setFileInfo(record, true);
    item->setSizeFromMedia(false);
    item->setVolume(int(record.iVolume), true);
    if (record.cloneID != kNullGuid)
        item->setCloneId(record.cloneID);
    // addFileItem has already set the ratio, but from the values the item had before the record
    // was applied. It is set again now that the aspect and transparency settings come from the
    // record.
    if (VProgramEngine* engine = VProgramEngine::current(); engine && item->engineRenderItem()) {
        if (item->keepAspect())
            engine->setVideoRatioInfo(item->engineRenderItem(), 0, 0xFF000000u);
        engine->setVideoRatio(item->engineRenderItem(), item->keepAspect(), record.transparent);
    }
    VMsgEngine::instance()->postData(MsgId::FileItemAdded, item, false);
    return item;
}

// The new item is built and placed while the old one still stands, because its position and play
// settings are read from it. Taking the old item out is not done here.
VProgramFileItemBase* VProgramManager::addReplacementFileItem(const QString& guid, VProgramFileItemBase* oldItem,
                                                              VMediaItemBase* media, VProgramLayerItem* layer,
                                                              const PointRect& placement, bool insert)
{
    VProgramFileItemBase* item = addFileItem(guid, media, nullptr, layer, placement, insert, false, 0);
    if (!item || !alive(oldItem))
        return item;
    item->setSizeFromMedia(false);
    if (VProgramLayerItem* itemLayer = item->layer()) {
        // The new item goes just after the old one in the stacking order, but only when both are
        // in the same layer: an old index of 2 asks for 3. With different layers the index is -1
        // and the item stays where it was inserted.
        const int oldIndex = oldItem->layer() == itemLayer ? itemLayer->indexOf(oldItem) : -1;
        if (oldIndex >= 0)
            itemLayer->moveFileItemTo(item, oldIndex + 1);
    }
    const VProgramManagerServices s = services();
    if (s.takeOverPlaySettings)
        s.takeOverPlaySettings(oldItem, item);
    else
        qWarning() << "VProgramManager: nothing copies the play settings of a replaced item";
    VMsgEngine::instance()->postData(MsgId::FileItemAdded, item, false);
    VMsgEngine::instance()->postDataFiltered(item, MsgId::ReplacementPlaced, item, true);
    return item;
}

VProgramFileItemBase* VProgramManager::fileItemByGuid(const QString& guid) const
{
    return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
}

// Here n counts through the programs in list order. With 3 items in the first program and 2 in the
// second, n = 4 becomes 4 - 3 = 1, the second item of the second program. An n past the end, or a
// negative one, gives null.
VProgramFileItemBase* VProgramManager::fileItemAt(int n) const
{
    if (n < 0)
        return nullptr;
    for (VProgramItem* program : programList()) {
        const QList<VProgramFileItemBase*> items = program->fileItems(-1);
        if (n < items.size())
            return items.at(n);
        n -= int(items.size());
    }
    return nullptr;
}

int VProgramManager::fileItemCount() const
{
    int count = 0;
    for (VProgramItem* program : programList())
        count += program->fileItemCount(-1);
    return count;
}

// ---- selection ------------------------------------------------------------------------

VProgramFileItemBase* VProgramManager::selectedFileItem() const
{
    // The selection does not own the item, which may be deleted while selected; a dead one is
    // reported as no selection.
    return alive(m_selectedFile) ? m_selectedFile : nullptr;
}

VControlItem* VProgramManager::selectedControlItem() const
{
    return alive(m_selectedControl) ? m_selectedControl : nullptr;
}

// Keeps file and control selection exclusive: a selected control is dropped and announced before
// the file is set. Null while no file is selected returns early and leaves a selected control
// alone, so setSelectedControlItem can go from one control to another with a single message.
void VProgramManager::setSelectedFileItem(VProgramFileItemBase* item)
{
    if (item == m_selectedFile)
        return;
    auto* bus = VMsgEngine::instance();
    if (m_selectedControl) {
        m_selectedControl = nullptr;
        bus->postData(MsgId::ControlItemSelectionChanged, nullptr, false);
    }
    m_selectedFile = item;
    bus->postData(MsgId::FileItemSelectionChanged, item, false);
}

void VProgramManager::setSelectedControlItem(VControlItem* item)
{
    if (item == m_selectedControl)
        return;
    setSelectedFileItem(nullptr);
    m_selectedControl = item;
    VMsgEngine::instance()->postData(MsgId::ControlItemSelectionChanged, item, false);
}

// Carries out a removal that was posted instead of done on the spot. The item may have been
// deleted between posting and delivery, so it is checked before use; one that is in no layer by
// then is left as it is.
void VProgramManager::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::RemoveFileItemLater)
        return QObject::customEvent(event);
    VProgramFileItemBase* item = VMsgEngine::dataOf(MsgId::RemoveFileItemLater, event);
    if (!alive(item))
        return;
    if (VProgramLayerItem* layer = item->layer())
        layer->removeFileItem(item);
}


// The hooks above, in the hook ledger.
namespace {

// Asking exists() first keeps a read of the ledger from creating the manager, which would
// subscribe it and install its hooks as a side effect.
const VHookGroup kModelProgramManagerHooks(
    "model.programManager",
    []() -> std::optional<VProgramManagerServices> {
        if (!VProgramManager::exists())
            return std::nullopt;
        return VProgramManager::instance()->services();
    },
    OST_HOOK(VProgramManagerServices, makeFileItem),
    OST_HOOK(VProgramManagerServices, makeProcessorProgram),
    OST_HOOK(VProgramManagerServices, setProcessorControl),
    OST_HOOK(VProgramManagerServices, takeOverPlaySettings),
    OST_HOOK(VProgramManagerServices, waitPeersReady));

}  // namespace
