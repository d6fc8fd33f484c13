// File item placement checks used when content is copied to another canvas,
// and the giving of engine media of their own to items that share one.

#include "model/programfileitem.h"

#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programlotteryitem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"

#include <QDebug>
#include <QMutex>
#include <QUuid>

namespace {

// Picture, screen capture, subtitle, capture card, PowerPoint, network stream,
// digital clock, web page, Word, Excel, table, weather, analogue clock, NDI
// source, lottery.
constexpr int kOnePicturePerPlaceKinds = 0x1b8b8fc;

// Compares the first render rect of self with those of the other file items on the same media, and
// gives up at the first match. ignoreKind2 is the only difference between the two public forms.
bool placementIsOwn(const VProgramFileItemBase* self, bool ignoreKind2)
{
    VRenderRectBase* rect = self->renderRect();
    if (!rect)
        return false;
    // mediaType() is tested as bits, so a kind outside the mask counts as having its own placement
    // without looking at other items, even when one lies exactly on top.
    if (!(self->mediaType() & kOnePicturePerPlaceKinds))
        return true;
    VMediaItemBase* media = self->media();
    if (!media)
        return true;
    const PointRect destination = rect->destRect();
    for (VCoreMediaUser* user : media->allUsers()) {
        auto* other = dynamic_cast<VProgramFileItemBase*>(user);
        if (!other || other == self)
            continue;
        VRenderRectBase* otherRect = other->renderRect();
        if (!otherRect || (ignoreKind2 && otherRect->objectKind() == int(VEngineObjectKind::Frame)))
            continue;
        // Both must match: the same destination on another target is no clash, nor is a rect on
        // the same target that differs in any part of its destination.
        if (otherRect->targetObject() == rect->targetObject() && otherRect->destRect() == destination)
            return false;
    }
    return true;
}

}  // namespace

bool VProgramFileItemBase::isOnlyPlacement() const
{
    return placementIsOwn(this, false);
}

bool VProgramFileItemBase::isOnlyShownPlacement() const
{
    return placementIsOwn(this, true);
}

// ---- engine media of one's own ---------------------------------------------------


namespace {

constexpr int kLotteryKind = 0x1000000;

QMutex& detachMutex()
{
    static QMutex mutex;
    return mutex;
}

// Returns a reference to the one shared set, so callers hold detachMutex() for as long as they use
// it.
VFileItemDetachCommands& installedDetachCommands()
{
    static VFileItemDetachCommands commands;
    return commands;
}

}  // namespace

void setFileItemDetachCommands(VFileItemDetachCommands commands)
{
    QMutexLocker locker(&detachMutex());
    installedDetachCommands() = std::move(commands);
}

// Hands out a copy made under the lock. Callers run the commands from their copy with the mutex
// released, so a command may itself install or read commands without deadlocking.
VFileItemDetachCommands fileItemDetachCommands()
{
    QMutexLocker locker(&detachMutex());
    return installedDetachCommands();
}

bool VProgramFileItemBase::hasOtherUser(bool ignoreClones) const
{
    if (!m_media || !m_engineMedia)
        return false;
    for (VCoreMediaUser* user : m_media->usersOfCore(m_engineMedia)) {
        if (user == this)
            continue;
        auto* item = dynamic_cast<VProgramFileItemBase*>(user);
        if (!item || !ignoreClones)
            return true;
        // The null guid means "in no group", so two items that both carry it are not clones and
        // count as sharing. Two items that both carry the same real id are skipped.
        if (cloneId() == kNullGuid || cloneId() != item->cloneId())
            return true;
    }
    return false;
}

// The order matters: the new object is attached first, then the render rects are moved to it, and
// only then is the old one released, so no rect still points at an object this item has given up.
bool VProgramFileItemBase::switchToCore(VEngineObject* core)
{
    VEngineObject* previous = m_engineMedia;
    if (m_media)
        m_engineMedia = VCoreMediaUser::attachCore(m_media, core);
    for (VRenderRectBase* rect : rectsMatching()) {
        rect->setEngineObject(m_engineMedia);
        rect->applyToEngine(false);
    }
    // When attaching returns the object already held, nothing is released, since the item still
    // uses it.
    if (previous && previous != m_engineMedia && m_media)
        VCoreMediaUser::releaseCore(m_media, previous);
    return true;
}

// Records the state of the items concerned, has their media replaced in one command, waits for the
// peers, then restores positions and finally playback. The command runs the event loop through the
// waits, so call it only where items and programs may change underneath.
void VProgramFileItemBase::detachSharedMediaBatch(const QList<VProgramFileItemBase*>& items)
{
    // Guids are kept instead of item pointers because an item may be gone by the time the waits
    // return; the commands take guids anyway.
    struct Taken
    {
        QString guid;
        int status;
        qint64 position;
    };
    QList<Taken> taken;
    for (VProgramFileItemBase* item : items) {
        // The check runs for the whole list before anything is replaced. If A and B share one
        // object and are not clones, both are recorded and both are replaced, though replacing one
        // would have been enough to separate them.
        if (!item || item->isSingleCoreMedia() || (item->mediaType() & kLotteryKind) || !item->hasOtherUser(true))
            continue;
        qint64 position = 0;
        item->currentPosition(position);
        taken.append({item->guid(), item->state(), position});
    }
    if (taken.isEmpty())
        return;
    const VFileItemDetachCommands c = fileItemDetachCommands();
    if (!c.batchReplaceNewCore) {
        qWarning() << "VProgramFileItemBase: no media detach command installed;" << taken.size()
                   << "edit items keep sharing their engine media";
        return;
    }
    QStringList guids;
    for (const Taken& t : taken)
        guids << t.guid;
    c.batchReplaceNewCore(guids);

    VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
    VProgramItem* program = edit ? edit->currentProgram() : nullptr;
    // Only the guid is carried across the waits; the pointer is looked up again afterwards.
    const QString programGuid = program ? program->guid() : QString();
    const VProgramManagerServices s = VProgramManager::instance()->services();
    if (s.waitPeersReady) {
        s.waitPeersReady(0, {programGuid}, 5000, true);
        s.waitPeersReady(0, {programGuid}, 2000, false);
    }
    // The waits run the event loop: the program may be gone since.
    program = VSafeObjectRegistry::instance().findAs<VProgramItem>(programGuid);
    const E_PendingOperation pending = program ? program->pendingOperation() : PendingNone;
    // A pending stop ends the work before the seeks, so neither position nor playback is restored.
    if (pending == PendingStop)
        return;
    for (const Taken& t : taken)
        if (c.seek)
            c.seek(t.guid, t.position);
    // With another operation pending, or with the program gone, the items have had their seek but
    // are not started here.
    if (pending != PendingNone || !program)
        return;
    QStringList playing;
    // Uses the status recorded before the replacement, as the item's present state may reflect the
    // new media. Items that were not playing get only the seek.
    for (const Taken& t : taken)
        if (t.status == pellumar::kStatusPlaying)
            playing << t.guid;
    if (playing.isEmpty() || !c.playPauseFiles)
        return;
    VEngineApi* api = VEngineApi::current();
    // One call with one time covers all the items, so they are not started one by one at different
    // times. Without an engine API the time is 0.
    c.playPauseFiles(program, true, program->isPlaying(), playing, api ? api->alignedTime(2) : 0);
}

VProgramFileItemBase* VProgramFileItemBase::copyToLayer(const QString& guid, VProgramLayerItem* layer,
                                                        const st_ProgramFileStru& record)
{
    if (!layer)
        return nullptr;
    VProgramFileItemBase* item = VProgramManager::instance()->addFileItem(guid, m_media, m_engineMedia, layer,
                                                                         record.position, true, true, 0);
    if (!item)
        return nullptr;
    // Settings not overwritten below, such as the placement, come from the caller's record; the
    // guid must be the new item's own.
    st_ProgramFileStru r = record;
    r.guid = item->guid();
    r.endMode = m_info->endMode;
    r.playCount = m_info->playCount;
    r.playMode = m_info->playMode;
    r.enableTimeCut = m_info->enableTimeCut;
    r.starttime = m_info->starttime;
    r.endtime = m_info->endtime;
    item->setFileInfo(r, false);
    PlayProperty block = item->timeInfo();
    block.llPlayTime = m_playProperty.llPlayTime;
    item->setTimeInfo(block, true);
    VProgramItem* program = item->program();
    // When only one item may be audible, the newcomer is silenced and the one already audible is
    // left alone. A clone of the audible item keeps its sound.
    if (program && VConfiger::instance()->getInt(QStringLiteral("AudioMode")) == 0 && (item->mediaType() & 0x4a3)) {
        VProgramFileItemBase* audible = program->findAudibleFileItem(item);
        if (audible && audible != item && !item->isCloneOf(audible))
            item->setAudioEnabled(false, false);
    }
    return item;
}

VProgramFileItemBase* VProgramFileItemBase::clone(const QString& guid, const PointRect& destination,
                                                  VProgramLayerItem* targetLayer, int index)
{
    VProgramLayerItem* layer = targetLayer ? targetLayer : m_layer;
    // The program follows from the layer, so a targetLayer in another program places the clone
    // there.
    VProgramItem* target = layer ? layer->program() : program();
    if (!target || !layer)
        return nullptr;
    VProgramFileItemBase* item = VProgramManager::instance()->createFileItem(guid, m_media, target, m_engineMedia);
    if (!item)
        return nullptr;
    if (!target->insertFileItem(layer, item, destination, true)) {
        VRenderRectManager::instance()->destroyRenderRectsOf(item);
        // An item that no shared pointer owns would leak here, so it is deleted; otherwise its
        // owner frees it. Its render rects are destroyed first, while the item still exists.
        if (!item->weak_from_this().lock())
            delete item;
        return nullptr;
    }
    if (index >= 0)
        layer->moveFileItemTo(item, index);

    // Notices stay off until all settings are copied. A return added before they are switched on
    // again would leave the clone silent for good.
    item->setNotifyEnabled(false);
    // This is a reference to the clone's own record, so the assignments below change it directly,
    // without going through the setters.
    st_ProgramFileStru& r = item->fileInfo();
    if (mediaType() & 0x4a3) {
        item->setVolume(m_volume, false);
        r.enableaudio = m_info->enableaudio;
    }
    r.startPage = m_info->startPage;
    r.enableSpecifyStartPage = m_info->enableSpecifyStartPage;
    r.transparent = m_info->transparent;
    r.keepAspect = m_info->keepAspect;
    item->applyRenderBlock(item->renderBlock());
    // Starts from the clone's own block and replaces only the fields listed, leaving its other
    // values as they are.
    PlayProperty block = item->timeInfo();
    block.llStart = m_playProperty.llStart;
    block.llIn = m_playProperty.llIn;
    block.llOut = m_playProperty.llOut;
    block.llPlayTime = m_playProperty.llPlayTime;
    block.iLoop = m_playProperty.iLoop;
    block.iUseRange = m_playProperty.iUseRange;
    block.iPlayMode = m_playProperty.iPlayMode;
    item->setTimeInfo(block, false);
    item->setLoop(m_info->loop);
    item->setLocked(m_info->locked, false);
    item->setStartAlpha(m_info->startAlpha, false);
    item->setKeepAspect(m_info->keepAspect, false);
    item->setPlayMode(m_info->playMode, true, false);
    item->setEndMode(m_info->endMode, true, false, false);
    // The preplan id and, below, the play count are copied only when the mode uses them; otherwise
    // the clone keeps its own values.
    if (m_info->endMode == EndModeGivenPreplan)
        item->setNextPlayResourceId(m_info->nextPlayResourceId, true, true);
    if (m_info->playMode == PlayModeCount)
        item->setPlayCount(m_info->playCount, false);
    item->setContinueProgress(m_info->continueProgress, true);
    item->setYCStretch(m_info->enableYCStretch, false);
    item->setLostSignalState(m_info->lostSigSrcState, true);
    item->setNotifyEnabled(true);

    // A first clone founds the group. Its id comes from the clone's guid, so
    // that a peer repeating the clone under that guid founds the same group.
    if (m_info->cloneID == kNullGuid)
        m_info->cloneID =
            QUuid::createUuidV5(QUuid(item->guid()), QStringLiteral("clone group")).toString(QUuid::WithBraces);
    // By now this item has a group id, old or just founded, so a second clone joins the same group
    // as the first. From here hasOtherUser(true) no longer counts the two against each other.
    item->setCloneId(m_info->cloneID);
    item->setState(m_state);
    // A lottery clone shows the same picture of the draw.
    if (auto* lottery = qobject_cast<VProgramLotteryItem*>(item))
        lottery->setLotteryDisplayMode(m_info->lotteryDisplayMode);
    // Posted last, so that receivers find the clone placed, configured and in its group.
    VMsgEngine::instance()->postData(MsgId::FileItemAdded, item, false);
    return item;
}


// The hooks above, in the hook ledger.
namespace {

// A command added to VFileItemDetachCommands needs its own entry here to appear in the ledger.
const VHookGroup kModelFileItemDetachHooks(
    "model.fileItemDetach",
    [] { return fileItemDetachCommands(); },
    OST_HOOK(VFileItemDetachCommands, replaceNewCore),
    OST_HOOK(VFileItemDetachCommands, batchReplaceNewCore),
    OST_HOOK(VFileItemDetachCommands, seek),
    OST_HOOK(VFileItemDetachCommands, playPause),
    OST_HOOK(VFileItemDetachCommands, playPauseFiles));

}  // namespace
