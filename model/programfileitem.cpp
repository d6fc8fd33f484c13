/*
 * Links one media file placed in a program to its engine core, its render rectangles, its saved
 * record and its linked copies. Core events enter at onCoreEvent and go through setState, which
 * runs the first-open work, fires end-of-play actions and emits the signal. Setters write m_info
 * and m_playProperty, push to the engine or the rectangle, post a notice to listeners and, when
 * asked, call notifyChanged to carry the change to clones. Time and mode setters meet in
 * setTimeInfo, which keeps the play property and the record alike. Application behaviour comes
 * from hooks in a mutex-guarded store.
 */
#include "model/programfileitem.h"

#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaengine.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/fileswitchdetector.h"
#include "model/programengine.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/renderrectmanager.h"
#include "model/timeeffectservices.h"

#include <QDebug>
#include <QMutex>
#include <QPointer>

#include <cstring>

namespace {

// Function statics: other files' start-up code fills these before this
// file's own statics would be made.
QMutex& servicesMutex()
{
    static QMutex mutex;
    return mutex;
}

VFileItemServices& servicesStore()
{
    static VFileItemServices services;
    return services;
}

// Hands out a copy, so the hooks run after the mutex is released and a hook may itself change the
// store without deadlocking.
VFileItemServices services()
{
    QMutexLocker locker(&servicesMutex());
    return servicesStore();
}

bool isNullClone(const QString& id) { return id == kNullGuid; }

// Type bit of the volume kind among the key-framed effects.
constexpr int kVolumeTimeEffect = 0x8;

// Gives a linked copy the volume effect saved in node, or takes its volume
// effect away when node is empty; the copy passes nothing further on.
void copyVolumeEffect(const VTimeEffectServices& effects, const VDataPack& node, VProgramFileItemBase* copy)
{
    // The three hooks are needed together; if one is unset the copy is left as it was and the
    // warning is given once per run.
    if (!effects.addEffect || !effects.removeEffect || !effects.loadEffect) {
        static bool said = false;
        if (!said)
            qWarning() << "no key-framed effects to pass the volume effect on to linked copies";
        said = true;
        return;
    }
    if (node.isEmpty()) {
        effects.removeEffect(copy, kVolumeTimeEffect, false);
        return;
    }
    effects.addEffect(copy, kVolumeTimeEffect, false);
    effects.loadEffect(copy, kVolumeTimeEffect, node);
}

} // namespace

void setFileItemServices(VFileItemServices s)
{
    QMutexLocker locker(&servicesMutex());
    servicesStore() = std::move(s);
}

void updateFileItemServices(const std::function<void(VFileItemServices&)>& change)
{
    // change runs with the store locked, and the mutex isn't recursive, so it must not call
    // setFileItemServices or updateFileItemServices itself.
    QMutexLocker locker(&servicesMutex());
    change(servicesStore());
}

// ---- expired objects -------------------------------------------------------------

void VExpiredObjContainer::add(VExpiredObject* object)
{
    // Objects are keyed by guid and the first one added under a guid stays, so an object needs its
    // guid before it expires.
    if (object && !m_objects.contains(object->guid()))
        m_objects.insert(object->guid(), object);
}

void VExpiredObjContainer::remove(VExpiredObject*) {}

void VExpiredObject::setExpired(bool expired)
{
    m_expired = expired;
    if (!m_container)
        return;
    if (expired)
        m_container->add(this);
    else
        m_container->remove(this);
}

// ---- file item ---------------------------------------------------------------------

VProgramFileItemBase::VProgramFileItemBase(const QString& guid, VMediaItemBase* media,
                                           VExpiredObjContainer* container)
    : VExpiredObject(container), m_info(std::make_shared<st_ProgramFileStru>()), m_media(media)
{
    setGuid(guid);
    st_ProgramFileStru& r = *m_info;
    // Without media the record keeps its own defaults for type, size and duration, and the play
    // time set below comes from those.
    if (media) {
        const st_MediaInfoStru& mi = media->info();
        r.type = mi.type;
        r.name = mi.name;
        r.resourceid = mi.resourceid;
        r.width = mi.width;
        r.height = mi.height;
        r.fAspect = mi.aspect;
        r.playtime = mi.duration;
        m_playProperty = media->defaultPlayProperty();
        m_renderBlock = media->renderBlock();
    }
    r.guid = guid;
    r.enableaudio = true;
    r.loop = true;
    r.playCount = 1;
    // These lines replace parts of the media's default play property. The media's own start point
    // is therefore not in m_playProperty; onMediaOpened reads it from the media again and seeks
    // there.
    m_playProperty.llIn = 0;
    m_playProperty.llOut = r.enableTimeCut ? r.playtime : 0;
    m_playProperty.llPlayTime = r.playtime;
    m_playProperty.iLoop = r.loop;
    m_playProperty.iPlayMode = r.playMode;
    m_playProperty.llLoopCount = r.playCount;
    m_renderBlock.alpha = 1.0f;
    m_volume = 100;
}

VProgramFileItemBase::~VProgramFileItemBase()
{
    // Events and signals check the registry; leave it before anything goes.
    invalidate();
    if (m_media)
        releaseAllCores();
    m_stateActions.clear();
}

st_ProgramFileStru& VProgramFileItemBase::fileInfo()
{
    // Position and angle live in the render rectangle and are copied into the record here, so a
    // direct read of m_info can lag behind a move. Without a rectangle the last copied values
    // stay.
    if (VRenderRectBase* rect = renderRect()) {
        m_info->position = rect->destRect();
        m_info->angle = rect->rotation();
    }
    return *m_info;
}

VEngineRenderItem* VProgramFileItemBase::engineRenderItem() const
{
    VRenderRectBase* rect = renderRect();
    return rect ? rect->engineItem() : nullptr;
}

VProgramItem* VProgramFileItemBase::program() const { return m_layer ? m_layer->program() : nullptr; }

PointRect VProgramFileItemBase::placement() const
{
    VRenderRectBase* rect = renderRect();
    return rect ? rect->destRect() : PointRect();
}

int VProgramFileItemBase::engineLayerIndex() const
{
    VProgramItem* p = program();
    return p ? p->engineIndexOf(const_cast<VProgramFileItemBase*>(this)) : 0;
}

void VProgramFileItemBase::setSize(int width, int height)
{
    m_info->width = width;
    m_info->height = height;
}

void VProgramFileItemBase::setLayer(VProgramLayerItem* layer)
{
    m_layer = layer;
    // An index of -1 stands for an item without a layer; saveToPack falls back on this stored
    // value when m_layer is null.
    m_info->layerIndex = layer ? layer->index() : -1;
}

void VProgramFileItemBase::postNotice(int code)
{
    // Notice codes are a numbering of their own, apart from the notifyChanged masks: setLocked
    // posts 1024 here but passes 0x2 to clones.
    VMsgEngine::instance()->postAnyFiltered(this, MsgId::FileItemPropertyChanged, code, false);
}

qint64 VProgramFileItemBase::mediaDuration() const { return m_media ? m_media->info().duration : 0; }

bool VProgramFileItemBase::isSingleCoreMedia() const
{
    // Kinds whose users all share one core; the single-core bases answer with
    // an always-open switch of their own.
    return m_media && m_media->isSingleCore();
}

// -- media sharing --

VEngineObject* VProgramFileItemBase::attachCore(VCoreMediaCreator* creator, VEngineObject* core)
{
    VEngineObject* held = VCoreMediaUser::attachCore(creator, core);
    // m_engineMedia mirrors the core that the base class holds. Playback calls, onCoreEvent and
    // usersOfSameCore work from this pointer, so the overrides for attaching, acquiring and
    // releasing have to keep it current.
    m_engineMedia = held;
    return held;
}

VEngineObject* VProgramFileItemBase::acquireCore(VCoreMediaCreator* creator)
{
    VEngineObject* held = VCoreMediaUser::acquireCore(creator);
    m_engineMedia = held;
    return held;
}

bool VProgramFileItemBase::releaseCore(VCoreMediaCreator* creator, VEngineObject* core)
{
    VCoreMediaUser::releaseCore(creator, core);
    m_engineMedia = nullptr;
    return true;
}

bool VProgramFileItemBase::releaseAllCores()
{
    VCoreMediaUser::releaseAllCores();
    m_engineMedia = nullptr;
    return true;
}

void VProgramFileItemBase::onCoreEvent(VEngineObject* core, int code)
{
    // Drops events that arrive once the destructor has called invalidate, and events of a core
    // this item no longer holds, which would otherwise overwrite the state of the present one.
    if (VSafeObjectRegistry::instance().isAlive(this) && core && core == m_engineMedia)
        setState(code);
}

void VProgramFileItemBase::onMediaSizeChanged(VCoreMediaCreator*, bool first)
{
    if (!m_media)
        return;
    const st_MediaInfoStru& mi = m_media->info();
    for (VRenderRectBase* rect : rectsMatching()) {
        rect->setContentSize(mi.width, mi.height);
        // A split child shows one part of a larger picture, so its source starts at the region's
        // corner: with a region at (1920, 0) the source rectangle begins at x 1920, not 0. Other
        // media keep the source origin they had.
        const QPointF origin = m_media->isSplitChild() ? mi.region.topLeft() : rect->sourceRect().topLeft();
        rect->sourceRect() = PointRect::fromOrigin(origin, 0, float(mi.width), float(mi.height));
        // The destination box takes the media's size only on a first size report and while
        // m_sizeFromMedia is set. reloadMedia clears that flag and this loop sets it again. The
        // top-left corner and rotation are kept.
        if (first && m_sizeFromMedia)
            rect->destRect() =
                PointRect::fromOrigin(rect->destRect().topLeft(), rect->rotation(), float(mi.width), float(mi.height));
        rect->applyToEngine(true);
        m_sizeFromMedia = true;
    }
    m_info->width = mi.width;
    m_info->height = mi.height;
}

void VProgramFileItemBase::onMediaAreaChanged(VCoreMediaCreator*, int width, int height)
{
    if (!m_media || width <= 0 || height <= 0)
        return;
    for (VRenderRectBase* rect : rectsMatching()) {
        rect->setContentSize(width, height);
        rect->sourceRect() = PointRect::fromOrigin(rect->sourceRect().topLeft(), 0, float(width), float(height));
        float boxWidth = 0, boxHeight = 0;
        rect->destRect().size(boxWidth, boxHeight);
        // One side exceeding the box is enough to replace both: a box of 800 by 600 with an area
        // of 1000 by 300 becomes 1000 by 300, while an area of 400 by 300 leaves the box alone.
        if (width > boxWidth || height > boxHeight)
            rect->destRect() =
                PointRect::fromOrigin(rect->destRect().topLeft(), rect->rotation(), float(width), float(height));
        rect->applyToEngine(true);
    }
    m_info->width = width;
    m_info->height = height;
}

void VProgramFileItemBase::onMediaRenamed(VCoreMediaCreator*, const QString& name)
{
    if (m_info->type == MediaType::PlayList)
        if (VRenderRectBase* rect = renderRect())
            rect->setFrameText(name.left(8));
    // The item keeps the full name; rectangles get its first eight characters.
    setName(name);
    for (VRenderRectBase* rect : rectsMatching())
        rect->setName(name.left(8));
}

QList<VProgramFileItemBase*> VProgramFileItemBase::usersOfSameCore() const
{
    QList<VProgramFileItemBase*> result;
    // Without a held core there is nothing to share. The result leaves out this item, users that
    // aren't file items and repeats, so callers can change each entry once without checking for
    // themselves.
    if (!m_media || !m_engineMedia)
        return result;
    for (VCoreMediaUser* user : m_media->usersOfCore(m_engineMedia)) {
        auto* item = dynamic_cast<VProgramFileItemBase*>(user);
        if (item && item != this && !result.contains(item))
            result << item;
    }
    return result;
}

bool VProgramFileItemBase::isCloneOf(const VProgramFileItemBase* other) const
{
    // Unlinked items carry kNullGuid, so two of them don't count as clones of each other though
    // their IDs are equal. A linked item does count as a clone of itself; callers have to exclude
    // this where it matters.
    return other && !isNullClone(m_info->cloneID) && other->m_info->cloneID == m_info->cloneID;
}

// -- engine media --

void VProgramFileItemBase::mediaInfoChanged()
{
    auto* engine = VMediaEngine::current();
    // Goes through onCoreEvent to get the same checks as a real engine event. With no core or no
    // engine the item is reported as failed, which also ends the first-open phase in setState.
    if (m_engineMedia && engine)
        onCoreEvent(m_engineMedia, engine->playStatus(m_engineMedia));
    else
        setState(pellumar::kStatusOpenFailed);
}

bool VProgramFileItemBase::play(qint64 time)
{
    auto* engine = VMediaEngine::current();
    if (engine && engine->isFile(m_engineMedia))
        engine->play(m_engineMedia, time);
    return true;
}

bool VProgramFileItemBase::pause(qint64 time)
{
    auto* engine = VMediaEngine::current();
    if (engine && engine->isFile(m_engineMedia))
        engine->pause(m_engineMedia, time);
    return true;
}

bool VProgramFileItemBase::seek(qint64 position, qint64 time)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(m_engineMedia))
        return true;
    // A refused seek shows up in m_seekFailed and not in the return value, which is true on each
    // path.
    m_seekFailed = false;
    if (engine->seek(m_engineMedia, position, time) < 0)
        m_seekFailed = true;
    return true;
}

bool VProgramFileItemBase::isLoaded()
{
    // A failed open counts as loaded, so code waiting for the item to finish loading isn't held up
    // by a file that won't open.
    if (m_state == pellumar::kStatusOpenFailed)
        return true;
    auto* engine = VMediaEngine::current();
    int loaded = 0;
    return engine && engine->isFile(m_engineMedia) && engine->isLoaded(m_engineMedia, loaded) >= 0 && loaded != 0;
}

bool VProgramFileItemBase::currentPosition(qint64& position)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(m_engineMedia))
        return true;
    return engine->currentPosition(m_engineMedia, position) < 0;
}

qint64 VProgramFileItemBase::position()
{
    // Stays 0 when there is no engine file to ask, since currentPosition then leaves its argument
    // untouched.
    qint64 p = 0;
    currentPosition(p);
    return p;
}

bool VProgramFileItemBase::reloadMedia()
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(m_engineMedia) || !m_media)
        return false;
    // Closing and reopening the core can send statuses to the items that share it. Their actions
    // are held back so that none of these is taken for a real end of play and switches the
    // preplan; setState lifts the hold on opened or open failed.
    m_actionsSuspended = true;
    for (VProgramFileItemBase* other : usersOfSameCore())
        other->m_actionsSuspended = true;
    m_sizeFromMedia = false;
    engine->closeFile(m_engineMedia);
    // The same core object is opened again, so the other users' pointers stay valid. A result of 0
    // means success; otherwise the core is put back to playing or paused to match the program.
    if (m_media->openCore(m_engineMedia) == 0) {
        m_media->setInitState(InitReady);
        return true;
    }
    VProgramItem* p = program();
    if (p && p->isPlaying())
        play(0);
    else
        pause(0);
    return false;
}

// -- status --

void VProgramFileItemBase::setState(int status)
{
    // A repeated status does nothing: no action runs and no signal is emitted.
    if (status == m_state)
        return;
    if (status == pellumar::kStatusOpened || status == pellumar::kStatusOpenFailed)
        m_actionsSuspended = false;
    if (status == pellumar::kStatusSeekComplete)
        m_seekFailed = true;

    auto* engine = VMediaEngine::current();
    if (!m_firstOpenDone) {
        const bool isFile = engine && engine->isFile(m_engineMedia);
        // The first-open work waits for an engine file that is opened or has reached buffering or
        // a later status. Until then m_firstOpenDone stays false and the next status tries again.
        if (isFile && (status == pellumar::kStatusOpened || status >= pellumar::kStatusBuffering)) {
            const VFileItemServices s = services();
            const int kind = s.switchKind ? s.switchKind() : 0;
            if (kind != VFileSwitchDetector::OutputSwitch && isSingleCoreMedia()) {
                const QList<VProgramFileItemBase*> others = usersOfSameCore();
                bool cloneSeen = false;
                for (VProgramFileItemBase* other : others)
                    cloneSeen = cloneSeen || isCloneOf(other);
                // Single-core media may already be running for other items, so it starts from 0
                // only when no linked clone is using the core; a seek would make that clone jump
                // as well. Output switches skip this altogether.
                if (others.isEmpty() || !cloneSeen)
                    seek(0, 0);
            }
            // onMediaOpened can be overridden and calls hooks, and it may end with this item
            // deleted. The guarded pointer turns null in that case, and no member may be touched
            // afterwards.
            QPointer<VProgramFileItemBase> self(this);
            onMediaOpened();
            if (!self)
                return;
            m_firstOpenDone = true;
        } else if (status == pellumar::kStatusOpenFailed || !isFile) {
            // A failed open, or a status without an engine file, also closes the phase:
            // onMediaOpened won't run for a later status of this item.
            m_firstOpenDone = true;
        }
    }

    // Actions such as the preplan switch fire only for the two play modes that come to an end, not
    // for looping. The item must also belong to the program now on the output canvas and take no
    // part in a running switch, so that preview copies and outgoing items don't trigger anything.
    if (!m_actionsSuspended && m_stateActions.contains(status) &&
        (m_info->playMode == PlayModeFixedLength || m_info->playMode == PlayModeCount)) {
        VProgramItem* p = program();
        VCanvasItem* output = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));
        VRenderRectBase* rect = renderRect();
        if (p && output && output->currentProgram() == p && rect && rect->switchRole() == SwitchNone) {
            // The action may replace itself; run a copy.
            auto action = m_stateActions.value(status);
            if (action)
                action();
        }
    }
    // Stored after the action, so an action that looks at the item's state still sees the former
    // status, while receivers of the signal find the new one.
    m_state = status;
    if (VSafeObjectRegistry::instance().isAlive(this))
        emit playStateChanged(status);
}

void VProgramFileItemBase::onMediaOpened()
{
    auto* engine = VMediaEngine::current();
    VProgramItem* p = program();
    if (p && p->isPreeditProgram() && engine && engine->isFile(m_engineMedia)) {
        // The stream setting belongs to the shared core. If an output item with audio on uses the
        // same core, changing it for the pre-edit program would be heard on the output, so it is
        // left alone then.
        bool heardElsewhere = false;
        for (VProgramFileItemBase* other : usersOfSameCore()) {
            VProgramItem* op = other->program();
            heardElsewhere = heardElsewhere || (op && op->isOutputProgram() && other->isAudioEnabled());
        }
        if (!heardElsewhere)
            engine->enableStream(m_engineMedia, true, false);
    }
    const VFileItemServices s = services();
    // When a file is replaced in place, the audio rule and the start seek below are skipped.
    if (s.switchKind && s.switchKind() == VFileSwitchDetector::FileReplaceSwitch)
        return;
    const int audioMode = s.audioMode ? s.audioMode() : 0;
    // Audio mode 0, also assumed when the hook is unset, keeps one audible source in a program: if
    // another item is already heard, this one is turned off and its clones are told. Clones of the
    // audible item are exempt, as they play the same core.
    if (p && audioMode == 0 && (m_info->type & 0x4a3)) {
        VProgramFileItemBase* audible = p->findAudibleFileItem(this);
        if (audible && audible != this && !isCloneOf(audible))
            setAudioEnabled(false, true);
    }
    if (m_media && (m_info->type & (MediaType::Video | MediaType::Audio)) && !isSingleCoreMedia()) {
        // Applies the media's own start point, which the constructor left out of m_playProperty:
        // an llIn of 5000 gives seek(5000, 0). Single-core media is excluded because the seek
        // would move its other users too.
        const PlayProperty& range = m_media->defaultPlayProperty();
        if (range.llIn > 0)
            seek(range.llIn, 0);
    }
}

// -- play times and modes --

qint64 VProgramFileItemBase::playDuration() const
{
    // With media of 10000 and a cut from 2000 to 5000 the length is 3000. Mode 0 gives 3000, mode
    // 1 gives the stored playtime whatever the cut, and mode 2 with a count of 3 gives 9000.
    qint64 length = mediaDuration();
    if (m_info->enableTimeCut)
        length = m_info->endtime - m_info->starttime;
    switch (m_info->playMode) {
    case 0:
        return length;
    case 1:
        return m_info->playtime;
    case 2:
        return m_info->playCount * length;
    default:
        return length;
    }
}

bool VProgramFileItemBase::setTimeInfo(const PlayProperty& block, bool notify)
{
    // The block is kept even without a rectangle, but then the record isn't updated, nothing is
    // posted and the result is false.
    m_playProperty = block;
    VRenderRectBase* rect = renderRect();
    if (!rect)
        return false;
    st_ProgramFileStru& r = *m_info;
    r.loop = block.iLoop != 0;
    r.enableTimeCut = block.iUseRange != 0;
    r.starttime = block.llIn;
    r.endtime = block.llOut;
    r.offsettime = block.llStart;
    r.playMode = block.iPlayMode;
    r.playCount = int(block.llLoopCount);
    // setPlayMode and setTimeCut pass -1 for media that isn't single-core; the record then keeps
    // its last positive play time.
    if (block.llPlayTime > 0)
        r.playtime = block.llPlayTime;
    const bool ok = rect->setPlayProperty(block);
    postNotice(2048);
    if (notify)
        notifyChanged(0x20);
    return ok;
}

void VProgramFileItemBase::setEndMode(int mode, bool force, bool exclusive, bool notify)
{
    if (!force && mode == m_info->endMode)
        return;
    m_info->endMode = mode;
    PlayProperty block = m_playProperty;
    switch (mode) {
    case EndModeStop:
    case EndModeFreeze:
        // Stop writes 0 and freeze writes 1. Both drop the stored actions, so an earlier preplan
        // switch can't fire any more.
        block.iStopAtEnd = mode != EndModeStop;
        setTimeInfo(block, true);
        clearStateActions();
        break;
    case EndModeNextPreplan:
    case EndModeGivenPreplan: {
        block.iStopAtEnd = 1;
        setTimeInfo(block, true);
        // The action runs much later, when playback completes, and the item may be gone by then;
        // the guarded pointer lets it notice that.
        QPointer<VProgramFileItemBase> self(this);
        if (mode == EndModeNextPreplan) {
            addStateAction(pellumar::kStatusPlayComplete, [self] {
                if (!self)
                    return;
                // The first item to finish takes the actions away from the others in the program,
                // which would otherwise ask for a second switch when they finish too.
                if (VProgramItem* p = self->program())
                    for (VProgramFileItemBase* other : p->fileItems(-1))
                        if (other != self)
                            other->clearStateActions();
                const VFileItemServices s = services();
                if (s.switchNextPreplan)
                    s.switchNextPreplan();
            });
        } else {
            addStateAction(pellumar::kStatusPlayComplete, [self] {
                if (!self)
                    return;
                if (VProgramItem* p = self->program())
                    for (VProgramFileItemBase* other : p->fileItems(-1))
                        if (other != self && other->renderRect() && other->renderRect()->isEnabled())
                            other->clearStateActions();
                // Hooks and the target ID are read when the action fires, not when it is stored,
                // so a hook installed or an ID changed in between is honoured.
                const VFileItemServices s = services();
                if (s.switchPreplan)
                    s.switchPreplan(self->nextPlayResourceId());
            });
        }
        // With exclusive set, this item becomes the one that switches the preplan: others with
        // such an end mode lose their action and target and go back to looping. Clones keep
        // theirs, since they stand for the same item.
        if (exclusive) {
            if (VProgramItem* p = program()) {
                for (VProgramFileItemBase* other : p->fileItems(-1)) {
                    const bool switchesPreplan =
                        other->endMode() == EndModeNextPreplan || other->endMode() == EndModeGivenPreplan;
                    if (other == this || isCloneOf(other) || !switchesPreplan)
                        continue;
                    other->clearStateActions();
                    other->m_info->nextPlayResourceId.clear();
                    other->setPlayMode(PlayModeLoop, false, true);
                    other->setEndMode(EndModeStop, false, false, true);
                }
            }
        }
        break;
    }
    default:
        break;
    }
    if (notify)
        notifyChanged(0x40);
    postNotice(4);
}

void VProgramFileItemBase::setNextPlayResourceId(const QString& id, bool force, bool notify)
{
    if (!force && id == m_info->nextPlayResourceId)
        return;
    m_info->nextPlayResourceId = id;
    if (notify)
        notifyChanged(0x100);
    // Forced because the end mode itself hasn't changed; without that, setEndMode would return
    // early and the end action would not be set up again.
    setEndMode(m_info->endMode, true, false, true);
    postNotice(4);
}

void VProgramFileItemBase::setPlayMode(int mode, bool force, bool notify)
{
    if (!force && mode == m_info->playMode)
        return;
    // The stored mode depends on the type: request 4 on a play list sets the given-preplan end
    // mode and stores the count mode, while on other media it stores the fixed length.
    const bool playList = m_info->type == MediaType::PlayList;
    // Requests 3 to 6 set an end mode first and store one of the play modes.
    switch (mode) {
    case 3:
        setEndMode(EndModeNextPreplan, false, false, true);
        mode = playList ? PlayModeCount : PlayModeFixedLength;
        break;
    case 4:
        setEndMode(EndModeGivenPreplan, false, false, true);
        mode = playList ? PlayModeCount : PlayModeFixedLength;
        break;
    case 5:
        setEndMode(EndModeStop, false, false, true);
        mode = PlayModeFixedLength;
        break;
    case 6:
        setEndMode(EndModeStop, false, false, true);
        mode = PlayModeCount;
        break;
    default:
        break;
    }
    m_info->playMode = mode;
    // Must come before the copy of m_playProperty below. When the loop flag changes, setLoop runs
    // setTimeInfo with the former iPlayMode, which puts the old mode back into the record; the
    // setTimeInfo at the end writes the new one again.
    setLoop(mode == PlayModeLoop);
    PlayProperty block = m_playProperty;
    block.iPlayMode = mode;
    if (mode == PlayModeLoop) {
        block.llPlayTime = isSingleCoreMedia() ? mediaDuration() : -1;
    } else if (mode == PlayModeFixedLength) {
        // A forced call keeps the play time already in the block. setFileInfo relies on this: a
        // saved play time of 8000 on media of 20000 stays 8000, whereas an unforced change to this
        // mode sets 20000.
        if (!force)
            block.llPlayTime = mediaDuration();
    } else if (mode == PlayModeCount) {
        // An unforced change to counting with a cut starts over with one pass of the cut: from
        // 2000 to 5000 gives a play time of 3000 and a count of 1.
        if (m_info->enableTimeCut && !force) {
            block.llPlayTime = m_info->endtime - m_info->starttime;
            block.llLoopCount = 1;
        }
    }
    setTimeInfo(block, notify);
    postNotice(2);
}

void VProgramFileItemBase::setPlayCount(int count, bool notify)
{
    // The count has a meaning only in count mode; in other modes the request is dropped without a
    // notice.
    if (m_info->playMode != PlayModeCount || count == m_info->playCount)
        return;
    m_info->playCount = count;
    PlayProperty block = m_playProperty;
    block.llLoopCount = count;
    setTimeInfo(block, notify);
}

bool VProgramFileItemBase::setTimeCut(bool on, bool force)
{
    PlayProperty block = m_playProperty;
    // In and out both 0 mean that no range was chosen yet, so turning the cut on takes the whole
    // media: with a length of 30000 the range becomes 0 to 30000.
    if (block.llIn == 0 && block.llOut == 0 && on)
        block.llOut = mediaDuration();
    if (!force && on == m_info->enableTimeCut)
        return false;
    block.iUseRange = on;
    m_info->enableTimeCut = on;
    if (m_info->playMode == PlayModeCount)
        block.llPlayTime = on ? block.llOut - block.llIn : (isSingleCoreMedia() ? mediaDuration() : -1);
    return setTimeInfo(block, true);
}

bool VProgramFileItemBase::setLoop(bool on)
{
    // False here means that nothing changed, not that the engine refused.
    if (on == m_info->loop)
        return false;
    m_info->loop = on;
    PlayProperty block = m_playProperty;
    block.iLoop = on;
    return setTimeInfo(block, true);
}

// -- attributes --

void VProgramFileItemBase::setTransparent(bool on, bool notify)
{
    m_info->transparent = on;
    if (auto* engine = VProgramEngine::current(); engine && engineRenderItem()) {
        engine->setVideoRatioInfo(engineRenderItem(), 0.0f, 0xFF000000u);
        // The engine takes aspect and transparency in one call, so this setter and setKeepAspect
        // each pass along the other's stored value; leaving it out would undo the other setting.
        engine->setVideoRatio(engineRenderItem(), m_info->keepAspect, on);
    }
    if (notify)
        notifyChanged(0x40000);
}

void VProgramFileItemBase::setKeepAspect(bool on, bool notify)
{
    m_info->keepAspect = on;
    if (auto* engine = VProgramEngine::current(); engine && engineRenderItem()) {
        engine->setVideoRatioInfo(engineRenderItem(), 0.0f, 0xFF000000u);
        engine->setVideoRatio(engineRenderItem(), on, m_info->transparent);
    }
    if (notify)
        notifyChanged(0x8);
}

void VProgramFileItemBase::setLocked(bool on, bool notify)
{
    m_info->locked = on;
    if (VRenderRectBase* rect = renderRect())
        rect->setLocked(on, true);
    postNotice(1024);
    if (notify)
        notifyChanged(0x2);
}

void VProgramFileItemBase::setStartAlpha(bool on, bool notify)
{
    m_info->startAlpha = on;
    if (auto* engine = VProgramEngine::current(); engine && engineRenderItem())
        engine->setFileAlpha(engineRenderItem(), on);
    if (notify)
        notifyChanged(0x200);
    postNotice(16);
}

void VProgramFileItemBase::setYCStretch(bool on, bool notify)
{
    m_info->enableYCStretch = on;
    if (VRenderRectBase* rect = renderRect())
        rect->setYCStretch(on);
    if (notify)
        notifyChanged(0x8000);
    postNotice(8);
}

void VProgramFileItemBase::setContinueProgress(bool on, bool notify)
{
    m_info->continueProgress = on;
    if (notify)
        notifyChanged(0x4000);
    postNotice(64);
}

void VProgramFileItemBase::setLostSignalState(int value, bool notify)
{
    m_info->lostSigSrcState = value;
    if (notify)
        notifyChanged(0x10000);
    postNotice(256);
}

bool VProgramFileItemBase::setVolume(int volume, bool notify)
{
    auto* engine = VMediaEngine::current();
    if (volume == m_volume || !engine || !engine->isFile(m_engineMedia))
        return true;
    // The volume changes only when there is an engine file to take it, and stays stored even if
    // the engine then reports a failure.
    m_volume = volume;
    const bool ok = engine->setVolume(m_engineMedia, volume) >= 0;
    m_info->iVolume = float(volume);
    postNotice(4096);
    if (notify)
        notifyChanged(0x10);
    return ok;
}

bool VProgramFileItemBase::applyRenderBlock(const VRenderParamBlock& block)
{
    auto* engine = VProgramEngine::current();
    if (!engineRenderItem() || !engine)
        return false;
    // The engine gets the address and size of the member, so the block is stored before the call.
    // setFileInfo passes m_renderBlock itself to send the current values again.
    m_renderBlock = block;
    return engine->setRenderParams(engineRenderItem(), &m_renderBlock, int(sizeof(m_renderBlock))) >= 0;
}

bool VProgramFileItemBase::setEnabled(bool on)
{
    VRenderRectBase* rect = renderRect();
    if (!rect)
        return false;
    rect->setEnabled(on);
    return true;
}

void VProgramFileItemBase::updateFrameVisible()
{
    // The frame is hidden while the item leaves in a switch or its layer is hidden; an item
    // without a layer counts as visible.
    if (VRenderRectBase* rect = renderRect())
        rect->setFrameVisible(rect->switchRole() != SwitchLeaves && (!m_layer || m_layer->isVisible()), false);
}

// -- clones --

void VProgramFileItemBase::notifyChanged(int mask)
{
    if (!m_notifyEnabled || !m_media || isNullClone(m_info->cloneID))
        return;
    // Works from a snapshot. Setters called on a clone without notification can still notify
    // through setTimeInfo, as setEndMode and setLoop do, and so reach back into this item. The
    // comparisons below keep copies that are already equal from answering again.
    const st_ProgramFileStru r = *m_info;
    const PlayProperty block = m_playProperty;
    // The item's volume key points go to every linked copy; a copy loses its
    // volume effect when the item has none.
    const VTimeEffectServices timeEffects = (mask & 0x20000) ? timeEffectServices() : VTimeEffectServices();
    VDataPack volumeEffect;
    const bool hasVolumeEffect =
        (mask & 0x20000) && timeEffects.saveEffect && timeEffects.saveEffect(this, kVolumeTimeEffect, volumeEffect);
    for (VCoreMediaUser* user : m_media->allUsers()) {
        auto* clone = dynamic_cast<VProgramFileItemBase*>(user);
        // A clone has to share both the core and the clone ID; an item that is linked but plays
        // another core isn't touched.
        if (!clone || clone == this || clone->m_engineMedia != m_engineMedia || clone->m_info->cloneID != r.cloneID)
            continue;
        st_ProgramFileStru& c = *clone->m_info;
        if ((mask & 0x2) && c.locked != r.locked)
            clone->setLocked(r.locked, false);
        if ((mask & 0x4) && c.enableaudio != r.enableaudio)
            clone->setAudioEnabled(r.enableaudio, false);
        if ((mask & 0x8) && c.keepAspect != r.keepAspect)
            clone->setKeepAspect(r.keepAspect, false);
        if ((mask & 0x10) && clone->m_volume != m_volume)
            clone->setVolume(m_volume, false);
        if ((mask & 0x20) && std::memcmp(&clone->m_playProperty, &block, sizeof(block)) != 0)
            clone->setTimeInfo(block, false);
        if ((mask & 0x40) && c.endMode != r.endMode)
            clone->setEndMode(r.endMode, false, false, false);
        if ((mask & 0x80) && c.playMode != r.playMode)
            clone->setPlayMode(r.playMode, false, false);
        if ((mask & 0x100) && c.nextPlayResourceId != r.nextPlayResourceId) {
            // The ID is written first and the end mode is then forced, so the clone sets up its
            // end action again although its mode is the same.
            c.nextPlayResourceId = r.nextPlayResourceId;
            clone->setEndMode(c.endMode, true, false, true);
            clone->postNotice(4);
        }
        if ((mask & 0x200) && c.startAlpha != r.startAlpha)
            clone->setStartAlpha(r.startAlpha, false);
        // The play mode step above has already run, so a mode change in the same mask counts here.
        if ((mask & 0x400) && c.playCount != r.playCount && c.playMode == PlayModeCount) {
            c.playCount = r.playCount;
            PlayProperty b = clone->m_playProperty;
            b.llLoopCount = r.playCount;
            clone->setTimeInfo(b, false);
        }
        if ((mask & 0x4000) && c.continueProgress != r.continueProgress) {
            c.continueProgress = r.continueProgress;
            clone->postNotice(64);
        }
        if ((mask & 0x8000) && c.enableYCStretch != r.enableYCStretch)
            clone->setYCStretch(r.enableYCStretch, false);
        if ((mask & 0x10000) && c.lostSigSrcState != r.lostSigSrcState) {
            c.lostSigSrcState = r.lostSigSrcState;
            clone->postNotice(256);
        }
        if ((mask & 0x40000) && c.transparent != r.transparent)
            clone->setTransparent(r.transparent, false);
        if (mask & 0x20000)
            copyVolumeEffect(timeEffects, hasVolumeEffect ? volumeEffect : VDataPack(), clone);
    }
}

// -- records --

void VProgramFileItemBase::saveToPack(VDataPack node, bool withPosition)
{
    node.setName(QStringLiteral("file"));
    if (withPosition) {
        // Autoplay is saved as true only if the item is playing at this moment, along with the
        // position it has reached.
        m_info->autoPlay = m_state == pellumar::kStatusPlaying;
        qint64 p = 0;
        currentPosition(p);
        m_info->llCurPos = p;
        node.setAttribute(QStringLiteral("llCurPos"), m_info->llCurPos);
        node.setAttribute(QStringLiteral("autoPlay"), m_info->autoPlay);
    }
    m_info->effectList = effectsText();
    // fileInfo brings position and angle up to date from the rectangle; packing m_info directly
    // could save an old placement.
    packFileItemRecord(fileInfo(), node);
    node.setAttribute(QStringLiteral("layerIndex"), m_layer ? m_layer->index() : m_info->layerIndex);
}

void VProgramFileItemBase::setFileInfo(const st_ProgramFileStru& record, bool applyTimes)
{
    if (m_info->type == MediaType::PlayList && m_media)
        m_info->name = m_media->name();
    if (VRenderRectBase* rect = renderRect()) {
        if (m_media)
            rect->sourceRect() = m_media->region();
        rect->destRect() = record.position;
        rect->applyToEngine(true);
        m_info->coverShape = record.coverShape;
        setEffectsText(record.effectList);
        rect->setYCStretch(record.enableYCStretch);
    }
    PlayProperty block = m_playProperty;
    block.llIn = record.starttime;
    block.llOut = record.endtime;
    block.llStart = record.offsettime;
    block.llPlayTime = record.playtime;
    block.iLoop = record.loop;
    block.iUseRange = record.enableTimeCut;
    block.iPlayMode = record.playMode;
    block.llLoopCount = record.playCount;
    // Without applyTimes the values are just stored at this point, with no engine call or notice.
    // The setTimeInfo near the end still sends the final block in either case.
    if (applyTimes) {
        setTimeInfo(block, true);
    } else {
        m_playProperty = block;
        m_info->starttime = record.starttime;
        m_info->endtime = record.endtime;
        m_info->offsettime = record.offsettime;
        m_info->playtime = record.playtime;
        m_info->loop = record.loop;
        m_info->enableTimeCut = record.enableTimeCut;
        m_info->playMode = record.playMode;
        m_info->playCount = record.playCount;
    }
    setVolume(int(record.iVolume), true);
    applyRenderBlock(m_renderBlock);
    setAudioEnabled(record.enableaudio, true);
    setLocked(record.locked, true);
    setStartAlpha(record.startAlpha, true);
    setKeepAspect(record.keepAspect, true);
    setContinueProgress(record.continueProgress, true);
    // The end and play modes read these fields of the record as given.
    m_info->nextPlayResourceId = record.nextPlayResourceId;
    // Forced, like the two calls after it, because the stored values may already equal the
    // record's, and an unforced call would return before setting up actions and play times.
    setEndMode(record.endMode, true, false, true);
    setPlayMode(record.playMode, true, true);
    setNextPlayResourceId(record.nextPlayResourceId, true, true);

    // Read again because the setters above have replaced m_playProperty, for instance with a new
    // iStopAtEnd; using the earlier block would undo them.
    block = m_playProperty;
    if (block.llIn == 0 && block.llOut == 0 && record.enableTimeCut)
        block.llOut = mediaDuration();
    block.iUseRange = record.enableTimeCut;
    if (m_info->playMode == PlayModeCount)
        block.llPlayTime = record.enableTimeCut ? block.llOut - block.llIn
                                                : (isSingleCoreMedia() ? mediaDuration() : -1);
    setTimeInfo(block, true);
    setPlayCount(record.playCount, true);

    // Size and guid belong to this item and survive the record that overwrites the rest, clone ID
    // included. The setters above ran before that, so their changes went to the clones linked
    // under the former ID.
    const int width = m_info->width, height = m_info->height;
    const QString guid = m_info->guid;
    *m_info = record;
    m_info->width = width;
    m_info->height = height;
    m_info->guid = guid;
    postNotice(0x8000);
}


// The hooks above, in the hook ledger.
namespace {

// The lambda takes a fresh copy of the hooks when it is called, so the ledger reports what is
// installed at that time and not at start-up.
const VHookGroup kModelFileItemsHooks(
    "model.fileItems",
    [] { return services(); },
    OST_HOOK(VFileItemServices, switchKind),
    OST_HOOK(VFileItemServices, switchNextPreplan),
    OST_HOOK(VFileItemServices, switchPreplan),
    OST_HOOK(VFileItemServices, audioMode));

}  // namespace
