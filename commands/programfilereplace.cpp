#include "commands/programfilereplace.h"

#include "commands/commandsinstall.h"
#include "commands/operationnotes.h"
#include "commands/programfileplayback.h"
#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/programrecords.h"
#include "core/registrations/fixedids.h"
#include "engine/playrecords.h"
#include "media/entrancemediaitem.h"
#include "media/mediaengine.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/programreplace.h"
#include "model/rendereffectcontroller.h"
#include "model/renderrect.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <utility>

namespace CmdImpl::ProgramFile {

namespace {

// The change mask of bus 1270 that tells a file item was replaced.
constexpr int kReplacedChangeMask = 0x8000;
// The key of a render rect's fade effector.
constexpr int kFadeEffectorKey = 2;
// Kinds with sound: video, audio, capture card, network stream, sub-program.
constexpr int kSoundKinds = 0x4a3;
// Kinds without a play length of their own: picture, screen capture, subtitle,
// capture card, PowerPoint, network stream, digital clock, web page, Word,
// Excel, count-down, table, weather, analogue clock, count-up, lottery.
constexpr int kStillKinds = 0x17cb8fc;
// How long a new engine media may take to report that it opened before the
// renewal goes on without waiting further.
constexpr int kOpenWaitMs = 5000;

VProgramFileItemBase* findFileItem(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
}

bool alive(const VSafeObject* object)
{
    return object && VSafeObjectRegistry::instance().isAlive(object);
}

VConfiger* settings()
{
    return VConfiger::instance();
}

VProgramItem* currentEditProgram()
{
    VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
    return edit ? edit->currentProgram() : nullptr;
}

void postCurrentProgram(VProgramItem* program, bool async)
{
    VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, program, async);
}

// Shows core in the item's first render rect.
void pointFirstRectAt(VProgramFileItemBase* item, VEngineObject* core)
{
    if (VRenderRectBase* rect = item->renderRect()) {
        rect->setEngineObject(core);
        rect->applyToEngine(true);
    }
}

// Drops the item's engine media and takes a new one from its media item;
// null when the media item gives none.
VEngineObject* renewCore(VProgramFileItemBase* item)
{
    item->releaseAllCores();
    if (item->mediaType() != MediaType::PlayList)
        item->setState(pellumar::kStatusReady);
    VMediaItemBase* media = item->media();
    return media ? item->acquireCore(media) : nullptr;
}

// Video on, sound off for a file or play-list engine media; the item's clones
// that still show another engine media take the new one.
void settleRenewedCore(VProgramFileItemBase* item, VEngineObject* core)
{
    if (VMediaEngine* engine = VMediaEngine::current();
        engine && (engine->isFile(core) || item->mediaType() == MediaType::PlayList))
        engine->enableStream(core, true, false);
    VMediaItemBase* media = item->media();
    if (item->cloneId() == kNullGuid || !media)
        return;
    for (VCoreMediaUser* user : media->allUsers()) {
        auto* clone = dynamic_cast<VProgramFileItemBase*>(user);
        if (!clone || clone == item || clone->cloneId() != item->cloneId() || clone->engineMedia() == core)
            continue;
        clone->releaseAllCores();
        clone->attachCore(media, core);
        pointFirstRectAt(clone, core);
    }
}

// The replacement plays as the item it replaces did: sound, look (a page
// keeps its aspect) and the play and end modes. Its time range stays its
// own, as its medium differs.
void takeOverPlaySettings(VProgramFileItemBase* from, VProgramFileItemBase* to)
{
    if (!alive(from) || !alive(to))
        return;
    const st_ProgramFileStru& r = from->fileInfo();
    to->setNotifyEnabled(false);
    if ((from->mediaType() & kSoundKinds) && (to->mediaType() & kSoundKinds)) {
        to->setVolume(from->volume(), false);
        to->fileInfo().enableaudio = r.enableaudio;
    }
    to->setTransparent(r.transparent, false);
    // A page that takes the place of another kind's item keeps its aspect
    // in that place; between pages the operator's choice passes on.
    const bool pageIntoOtherKind =
        (to->mediaType() & MediaType::OfficeKinds) && !(from->mediaType() & MediaType::OfficeKinds);
    to->setKeepAspect(r.keepAspect || pageIntoOtherKind, false);
    to->setStartAlpha(r.startAlpha, false);
    to->setYCStretch(r.enableYCStretch, false);
    to->setLoop(r.loop);
    // The play and end modes pass on only where the operator asked for it
    // (替换素材时继承播放模式和结束模式), and not where the new kind cannot
    // keep them: a play list does not play for a fixed length, a still kind
    // has no play count, and a clone that ended by switching would switch
    // again from its new medium.
    if (VConfiger::instance()->getBool(QStringLiteral("ReplaceCopyPlayModeEndMode"))) {
        const int kind = to->mediaType();
        const bool reset = (r.playMode == PlayModeFixedLength && kind == MediaType::PlayList) ||
                           (r.playMode == PlayModeCount && (kind & kStillKinds)) ||
                           (from->cloneId() != kNullGuid && r.playMode != PlayModeLoop &&
                            (r.endMode == EndModeNextPreplan || r.endMode == EndModeGivenPreplan));
        if (reset) {
            to->setPlayMode(PlayModeLoop, true, false);
            to->setEndMode(EndModeStop, true, false, false);
            if (!to->fileInfo().nextPlayResourceId.isEmpty())
                to->setNextPlayResourceId(QString(), true, false);
        } else {
            to->setPlayMode(r.playMode, true, false);
            to->setEndMode(r.endMode, true, false, false);
            if (r.endMode == EndModeGivenPreplan)
                to->setNextPlayResourceId(r.nextPlayResourceId, true, false);
            // A fixed play length goes with its mode.
            if (r.playMode == PlayModeFixedLength) {
                VProgramFileItemBase::PlayProperty block = to->timeInfo();
                block.llPlayTime = from->timeInfo().llPlayTime;
                to->setTimeInfo(block, true);
            }
        }
        if ((kind & (kStillKinds | MediaType::Ndi)) && r.endMode == EndModeFreeze)
            to->setEndMode(EndModeStop, true, false, false);
    }
    if (to->fileInfo().playMode == PlayModeCount)
        to->setPlayCount(r.playCount, false);
    to->setContinueProgress(r.continueProgress, false);
    to->setNotifyEnabled(true);
}

}  // namespace

void installFileReplaceServices()
{
    VProgramManager* programs = VProgramManager::instance();
    VProgramManagerServices s = programs->services();
    s.takeOverPlaySettings = takeOverPlaySettings;
    programs->setServices(s);
}

// ---- ReplaceBegin ----------------------------------------------------------------

ReplaceBegin::ReplaceBegin(const QString& newGuid, const QString& oldGuid, VProgramLayerItem* layer,
                           VMediaItemBase* media, const QString& programGuid, const PointRect& placement, bool flag)
    : m_newGuid(newGuid),
      m_oldGuid(oldGuid),
      m_media(media),
      m_layer(layer),
      m_programGuid(programGuid),
      m_flag(flag),
      m_placement(placement)
{
    VDataPack::packArgs(m_arguments, newGuid, oldGuid, media, layer, programGuid, flag, quadToString(placement));
    addTarget(m_media, 2);
    addTarget(m_layer, 3);
}

ReplaceBegin::ReplaceBegin(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_media, 2);
    addTarget(m_layer, 3);
    QString placement;
    VDataPack::unpackArg<0>(m_arguments, m_newGuid);
    VDataPack::unpackArg<1>(m_arguments, m_oldGuid);
    VDataPack::unpackArg<4>(m_arguments, m_programGuid);
    VDataPack::unpackArg<5>(m_arguments, m_flag);
    VDataPack::unpackArg<6>(m_arguments, placement);
    m_placement = quadFromString(placement);
}

void ReplaceBegin::redo()
{
    m_created = nullptr;
    if (!m_media || !m_layer || !VSafeObjectRegistry::instance().findAs<VProgramItem>(m_programGuid)
        || !VFileSwitchDetector::instance()->canSwitch() || !guidIsFree(Type, m_newGuid))
        return;
    VProgramFileItemBase* old = findFileItem(m_oldGuid);
    m_oldText = fileItemText(old);
    VMsgEngine::instance()->postData(MsgId::ReplaceBegin, old, false);

    VMediaItemBase* media = m_media;
    if (media->type() == VEntranceMeidaItem::kMediaType) {
        VMediaManager* library = VMediaManager::instance();
        media = library->createFromEntrance(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), media);
    }
    if (media) {
        VProgramManager* programs = VProgramManager::instance();
        if (old) {
            const PointRect where = old->renderRect() ? old->renderRect()->destRect() : old->placement();
            m_created = programs->addReplacementFileItem(m_newGuid, old, media, m_layer, where, false);
        } else {
            m_created = programs->addFileItem(m_newGuid, media, nullptr, m_layer, m_placement, true, true, 0);
        }
    }
    if (!m_created)
        VMsgEngine::instance()->postData(MsgId::ReplaceEnd, nullptr, false);
}

Any ReplaceBegin::result() const
{
    return Any(m_created);
}

// A replacement is one act: its first step writes the line.
VCMD::VOperationNote ReplaceBegin::operationNote() const
{
    if (!m_created)
        return {};
    if (m_oldText.isEmpty())
        return note(NoteProgramFile, noteText("放置：%1").arg(fileItemText(m_created)));
    return note(NoteProgramFile, noteText("替换：%1 → %2").arg(m_oldText, fileItemText(m_created)));
}

// ---- ReplaceEnd ------------------------------------------------------------------

ReplaceEnd::ReplaceEnd(const QString& oldGuid, VProgramFileItemBase* created) : m_oldGuid(oldGuid), m_created(created)
{
    VDataPack::packArgs(m_arguments, oldGuid, created);
    addTarget(m_created, 1);
}

ReplaceEnd::ReplaceEnd(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_oldGuid);
    addTarget(m_created, 1);
}

void ReplaceEnd::redo()
{
    qDebug() << "CmdImpl::ProgramFile::ReplaceEnd::redo";
    VMsgEngine* bus = VMsgEngine::instance();
    VProgramFileItemBase* created = m_created;
    if (!created) {
        bus->postData(MsgId::ReplaceEnd, nullptr, false);
        return;
    }
    const bool realMode = settings()->getBool(QStringLiteral("RealMode"));
    VProgramFileItemBase* old = findFileItem(m_oldGuid);
    VRenderRectBase* oldRect = old ? old->renderRect() : nullptr;
    if (oldRect)
        oldRect->setEnabled(realMode);

    if (!realMode || settings()->getBool(QStringLiteral("RT_BatchReplacing"))) {
        if (old)
            old->setEnabled(true);
        created->setEnabled(true);
        if (old && old->layer())
            old->layer()->removeFileItem(old);
        bus->postData(MsgId::ReplaceEnd, nullptr, false);
    } else {
        VRenderEffectController* controller = VRenderEffectController::instance();
        if (VRenderRectBase* rect = created->renderRect()) {
            rect->setSwitchRole(SwitchEnters);
            if (oldRect)
                if (auto fade = oldRect->effector(kFadeEffectorKey))
                    fade->setVolumeEnabled(true);
            const QString guid = created->guid();
            controller->addPendingAction(rect, [guid] {
                if (VProgramFileItemBase* item = findFileItem(guid))
                    if (VRenderRectBase* entering = item->renderRect())
                        entering->setSwitchRole(SwitchNone);
            });
        }
        if (oldRect) {
            oldRect->setSwitchRole(SwitchLeaves);
            VMediaItemBase* oldMedia = old->media();
            if (oldMedia && oldMedia->usersOfCore(old->engineMedia()).size() > 1)
                if (auto fade = oldRect->effector(kFadeEffectorKey))
                    fade->setVolumeEnabled(false);
            const QString oldGuid = old->guid();
            controller->addPendingAction(oldRect, [oldGuid] {
                if (VProgramFileItemBase* leaving = findFileItem(oldGuid))
                    VMsgEngine::instance()->postData(MsgId::RemoveFileItemLater, leaving, true);
            });
        }
        const QString newGuid = created->guid();
        controller->startSwitch([newGuid] {
            VProgramFileItemBase* item = findFileItem(newGuid);
            VMsgEngine::instance()->postData(MsgId::ReplaceEnd, item, false);
            if (item && alive(item))
                postCurrentProgram(item->program(), true);
        });
    }
    if (!alive(created))
        return;
    bus->postAnyFiltered(created, MsgId::FileItemPropertyChanged, kReplacedChangeMask, false);
    postCurrentProgram(created->program(), true);
}

// ---- ReplaceNewCore --------------------------------------------------------------

ReplaceNewCore::ReplaceNewCore(const QString& guid) : m_guid(guid)
{
    VDataPack::packArgs(m_arguments, guid);
}

ReplaceNewCore::ReplaceNewCore(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
}

void ReplaceNewCore::redo()
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    if (!item)
        return;
    const int status = item->state();
    VEngineObject* core = renewCore(item);
    qDebug() << "state1 = " << item->state();
    if (!core)
        return;
    item->pause(0);
    pointFirstRectAt(item, core);
    qDebug() << "state2 = " << item->state();
    // The engine reports the open through the event loop; a media that never
    // reports does not hold the main thread for good.
    QElapsedTimer waited;
    waited.start();
    while (item->state() < pellumar::kStatusOpened) {
        if (waited.elapsed() > kOpenWaitMs) {
            qWarning() << "ReplaceNewCore: the new engine media of" << m_guid << "did not report its open in"
                       << kOpenWaitMs << "ms";
            break;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (findFileItem(m_guid) != item)
            return;
    }
    // The wait ran the event loop: an item that holds other media by now (a
    // renewal or a release ran meanwhile) hands nothing on to its clones.
    if (item->engineMedia() != core)
        return;
    settleRenewedCore(item, core);
    if (status == pellumar::kStatusPlayComplete)
        item->setState(status);
}

// ---- BatchReplaceNewCore ---------------------------------------------------------

BatchReplaceNewCore::BatchReplaceNewCore(const QList<QString>& guids) : m_guids(guids)
{
    VDataPack::packArgs(m_arguments, m_guids);
    setFlag(1, true);
}

BatchReplaceNewCore::BatchReplaceNewCore(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guids);
    setFlag(1, true);
}

void BatchReplaceNewCore::redo()
{
    if (!isLocal() && settings()->getInt(QStringLiteral("OstrevaneDeviceRole")) == OstrevaneRole_Slave) {
        if (VProgramItem* program = currentEditProgram())
            VProgramFileItemBase::detachSharedMediaBatch(program->fileItems(-1));
        return;
    }
    struct Renewed
    {
        QString guid;
        VEngineObject* core;
        int status;
    };
    QList<Renewed> renewed;
    for (const QString& guid : m_guids) {
        VProgramFileItemBase* item = findFileItem(guid);
        if (!item)
            return;
        const int status = item->state();
        VEngineObject* core = renewCore(item);
        if (!core)
            continue;
        renewed.append({guid, core, status});
        item->pause(0);
        pointFirstRectAt(item, core);
    }
    VProgramItem* edit = currentEditProgram();
    const VProgramManagerServices s = VProgramManager::instance()->services();
    if (s.waitPeersReady)
        s.waitPeersReady(0, {edit ? edit->guid() : QString()}, 5000, true);
    // The wait runs the event loop: an item may be gone since.
    for (const Renewed& r : renewed) {
        VProgramFileItemBase* item = findFileItem(r.guid);
        if (!item || item->engineMedia() != r.core)
            continue;
        settleRenewedCore(item, r.core);
        if (r.status == pellumar::kStatusPlayComplete)
            item->setState(r.status);
    }
}

// ---- DeviceRefreshCore -----------------------------------------------------------

DeviceRefreshCore::DeviceRefreshCore(const QString& guid) : m_guid(guid)
{
    VDataPack::packArgs(m_arguments, guid);
}

DeviceRefreshCore::DeviceRefreshCore(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_guid);
}

void DeviceRefreshCore::redo()
{
    VProgramFileItemBase* item = findFileItem(m_guid);
    if (!item || item->mediaType() != MediaType::CaptureCard)
        return;
    item->setFirstOpenHandled(false);
    for (VProgramFileItemBase* other : item->usersOfSameCore())
        other->setFirstOpenHandled(false);
    item->reloadMedia();
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerReplaceCommands()
{
    registerCommand<ReplaceBegin>();
    registerCommand<ReplaceEnd>();
    registerCommand<ReplaceNewCore>();
    registerCommand<BatchReplaceNewCore>();
    registerCommand<DeviceRefreshCore>();
}

namespace {

// Giving file items engine media of their own runs through these commands,
// so peers repeat it.
}  // namespace

void installRenewCommandHooks()
{
    VFileItemDetachCommands detach = fileItemDetachCommands();
    detach.replaceNewCore = [](const QString& guid) { VCMD::runCommand(std::make_shared<ReplaceNewCore>(guid)); };
    detach.batchReplaceNewCore = [](const QStringList& guids) {
        VCMD::runCommand(std::make_shared<BatchReplaceNewCore>(guids));
    };
    setFileItemDetachCommands(detach);
    // A program's step seek gives a shared item engine media of its own at
    // the position it shows.
    VProgramCommands hooks = programCommandHooks();
    hooks.detachSharedMedia = [](VProgramFileItemBase* item) {
        if (!alive(item) || !item->hasOtherUser(true))
            return;
        qint64 position = 0;
        item->currentPosition(position);
        const QString guid = item->guid();
        VCMD::runCommand(std::make_shared<ReplaceNewCore>(guid));
        const VFileItemDetachCommands c = fileItemDetachCommands();
        if (c.seek && findFileItem(guid))
            c.seek(guid, position);
    };
    setProgramCommands(hooks);
    // The program manager's replacement of a file item's media.
    updateFileReplaceServices([](VFileReplaceServices& s) {
        s.replaceBegin = [](const QString& newGuid, const QString& oldGuid, VProgramLayerItem* layer,
                            VMediaItemBase* media, const QString& programGuid, const PointRect& placement,
                            bool flag) -> VProgramFileItemBase* {
            auto command = std::make_shared<ReplaceBegin>(newGuid, oldGuid, layer, media, programGuid, placement, flag);
            VCMD::runCommand(command);
            return command->result().cast<VProgramFileItemBase*>();
        };
        s.replaceEnd = [](const QString& oldGuid, VProgramFileItemBase* created) {
            VCMD::runCommand(std::make_shared<ReplaceEnd>(oldGuid, created));
        };
        s.playPause = [](const QString& guid, bool play, qint64 time) {
            VCMD::runCommand(std::make_shared<PlayPause>(guid, play, time));
        };
    });
}

}  // namespace CmdImpl::ProgramFile
