// Play control and program output of the program manager: play, pause and
// stop of every program of a canvas at aligned engine times, and the output
// switch that replaces the output canvas's programs by copies of the edit
// canvas's programs with a switch effect.

#include "model/programmanager.h"

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/fileswitchdetector.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/rendereffectcontroller.h"
#include "model/rendereffector.h"
#include "model/renderrect.h"

#include <QDebug>
#include <QMutex>

namespace {

// A function-local static exists from the first call on, so it can be used even while other files'
// static objects are being built.
QMutex& outputCommandsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hold outputCommandsMutex() around every use of this reference; the setter and the getter below
// both do.
VProgramOutputCommands& installedOutputCommands()
{
    static VProgramOutputCommands commands;
    return commands;
}

// Gives 0 when there is no engine, so callers still get a value to pass on.
qint64 alignedTimeAhead(int framesAhead)
{
    VEngineApi* api = VEngineApi::current();
    return api ? api->alignedTime(framesAhead) : 0;
}

// A missing canvas gives an empty list, and the loops of the callers then do nothing.
QList<VProgramItem*> canvasPrograms(bool output)
{
    VCanvasItem* canvas =
        VCanvasManager::instance()->canvasByName(output ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas"));
    return canvas ? canvas->programs() : QList<VProgramItem*>{};
}

// Rewrites a saved edit program as the node of its output copy.
void rewriteAsOutputNode(VDataPack node, VProgramItem* edit, const std::function<QString(const QString&)>& mapped)
{
    // The copy exists beside the edit program until the next change, so program, layers and
    // control items each need a guid of their own. The caller goes on using its own node after
    // this call, so the code relies on VDataPack copies referring to one tree.
    node.setAttribute(QStringLiteral("guid"), mapped(edit->guid()));
    node.setAttribute(QStringLiteral("name"), edit->name());
    node.setAttribute(QStringLiteral("useFlag"), int(edit->isR6Program() ? UseFlagProcessorOutput : UseFlagOutput));
    for (VDataPack list : node.children()) {
        if (list.name() != QLatin1String("LayerList"))
            continue;
        // File nodes are taken out because preeditOutput makes the file items itself later,
        // sharing engine media; control items stay in the node and are created with the program.
        for (VDataPack layer : list.children()) {
            if (layer.name() != QLatin1String("layer"))
                continue;
            layer.setAttribute(QStringLiteral("guid"), mapped(layer.attribute(QStringLiteral("guid")).toString()));
            for (VDataPack child : layer.children()) {
                if (child.name() == QLatin1String("file"))
                    child.detach();
                else if (child.name() == QLatin1String("ctrl"))
                    child.setAttribute(QStringLiteral("guid"),
                                       mapped(child.attribute(QStringLiteral("guid")).toString()));
            }
        }
    }
}

// The share action of the output switch: the edit item takes its partner's
// engine media and play settings, and the partner is copied into the first
// layer of the new program (so the media goes on without a restart).
VProgramFileItemBase* shareOutputItem(VProgramFileItemBase* from, const QString& partnerGuid, VProgramItem* program,
                                      const QString& guid, int index)
{
    // Null tells the caller that nothing was shared and that it has to make an ordinary copy from
    // the edit item instead. This is the normal result for a source without a partner.
    auto* partner = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(partnerGuid);
    if (!partner || !partner->engineMedia())
        return nullptr;
    // The record starts as the edit item's and takes just the play settings from the partner: end
    // mode, play mode and count, play time, the time cut with its limits, and the next resource.
    // Everything else stays as edited.
    st_ProgramFileStru shared = from->record();
    const st_ProgramFileStru& p = partner->record();
    shared.endMode = p.endMode;
    shared.playMode = p.playMode;
    shared.playCount = p.playCount;
    shared.playtime = p.playtime;
    shared.enableTimeCut = p.enableTimeCut;
    shared.starttime = p.starttime;
    shared.endtime = p.endtime;
    shared.nextPlayResourceId = p.nextPlayResourceId;
    // This changes the edit item itself, not just the copy: from here on it uses the partner's
    // engine media, and below it also takes the partner's play time, so edit and output stand at
    // the same position.
    from->switchToCore(partner->engineMedia());
    from->setFileInfo(shared, false);
    VProgramFileItemBase::PlayProperty block = from->timeInfo();
    block.llPlayTime = partner->timeInfo().llPlayTime;
    from->setTimeInfo(block, false);
    // The partner is the one copied, but with the combined record, so the copy has the partner's
    // media and the edit item's other settings.
    VProgramFileItemBase* copy = partner->copyToLayer(guid, program->layerAt(0), shared);
    if (!copy)
        return nullptr;
    copy->setEffectsText(partner->effectsText());
    if (VProgramLayerItem* layer = copy->layer())
        layer->moveFileItemTo(copy, index);
    return copy;
}

void postRemoveLater(VProgramFileItemBase* item)
{
    // Removal goes through a message, so neither the loop over the old items nor the action at the
    // end of an effect deletes the item directly.
    VMsgEngine::instance()->postData(MsgId::RemoveFileItemLater, item, true);
}

}  // namespace

void setProgramOutputCommands(VProgramOutputCommands commands)
{
    // The whole set is replaced; an entry left empty in the new set becomes unset even if it was
    // installed before.
    QMutexLocker locker(&outputCommandsMutex());
    installedOutputCommands() = std::move(commands);
}

VProgramOutputCommands programOutputCommands()
{
    // The caller gets a copy and runs the commands after the lock is released. Since QMutex is not
    // recursive, a command that asked for the set again while the lock was held would block
    // itself.
    QMutexLocker locker(&outputCommandsMutex());
    return installedOutputCommands();
}

void VProgramManager::playControl(bool output, E_PlayCommand command, int framesAhead, bool detach, bool commandFlag,
                                  bool hostOnly)
{
    // One list serves the marking, the clearing and the commands, so each program that was marked
    // is also cleared.
    const QList<VProgramItem*> programs = canvasPrograms(output);
    // The mark stands on the programs only while the edit items are detached, and is cleared
    // before any command is issued. A value that names no command gives PendingNone, which is
    // tested further down.
    const E_PendingOperation pending = pendingOperationOf(command);
    for (VProgramItem* program : programs)
        program->setPendingOperation(pending);
    if (detach)
        refreshEditCanvasFiles();
    for (VProgramItem* program : programs)
        program->setPendingOperation(PendingNone);
    // A value that names no command still detached above, and issues nothing.
    if (pending == PendingNone)
        return;
    const VProgramOutputCommands c = programOutputCommands();
    if (!c.stop || !c.playPause) {
        qWarning() << "VProgramManager: no play and stop commands installed; the programs keep their state";
        return;
    }
    for (VProgramItem* program : programs) {
        // The time is asked for again for each program, so the programs of one canvas need not get
        // the same value.
        const qint64 time = alignedTimeAhead(framesAhead);
        if (command == PlayCommandStop)
            c.stop(program, time, commandFlag, hostOnly);
        else
            c.playPause(program, command == PlayCommandPlay, time, commandFlag, hostOnly);
    }
}

void VProgramManager::refreshEditCanvasFiles()
{
    // The items of all edit programs are gathered first and detached in one batch, not program by
    // program. Programs with UseFlagProcessorPreedit are left out and keep their media.
    QList<VProgramFileItemBase*> items;
    for (VProgramItem* program : canvasPrograms(false))
        if (program->useFlag() != UseFlagProcessorPreedit)
            items << program->fileItems(-1);
    VProgramFileItemBase::detachSharedMediaBatch(items);
}

void VProgramManager::outputProgram(int effectLength, int effectType)
{
    // Both this test and the one for the commands come before anything is sent or cleared, so a
    // refused switch leaves the output and the slaves as they were.
    if (!VFileSwitchDetector::instance()->canSwitch())
        return;
    const VProgramOutputCommands c = programOutputCommands();
    if (!c.clearProgram || !c.preeditOutput) {
        qWarning() << "VProgramManager: no clear and output commands installed; the output is not switched";
        return;
    }
    // Only a host tells the slaves, and a missing datagram hook does not stop the local switch.
    if (isHostRole(VCMD::VCommandManager::instance()->lanLink()->deviceRole())) {
        if (c.sendProgramOutput)
            c.sendProgramOutput();
        else
            qDebug() << "VProgramManager: no UDP synchronisation installed; the slaves get no program output";
    }
    // With black output on, each output program is cleared by its own command, with its processor
    // commands held back, and then the black output is ended with a 10 ms switch, all before the
    // real switch begins.
    if (VConfiger::instance()->getBool(QStringLiteral("RT_BlackOutput"))) {
        for (VProgramItem* program : outputCanvasPrograms()) {
            setProcessorControl(program, false);
            c.clearProgram({program->guid()}, false);
        }
        if (c.endBlackOutput)
            c.endBlackOutput(10);
        else
            qWarning() << "VProgramManager: no black output control installed; black output stays on";
    }
    // Pairs with OutputSwitchEnd, which preeditOutput posts when its switch has ended.
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchBegin, false);
    c.preeditOutput(effectLength, effectType);
    // playControl reads the output canvas's programs at this moment, so it has to follow the
    // output command. The edit items are not detached here.
    playControl(true, PlayCommandPlay, 2, false, false, false);
}

void VProgramManager::preeditOutput(const QMap<QString, QString>& guidMap)
{
    // An unmapped guid gives a different fresh one on every call, so the result must be asked for
    // once per object and then kept.
    auto mapped = [&guidMap](const QString& guid) {
        const QString to = guidMap.value(guid);
        return to.isEmpty() ? VSafeObjectRegistry::createGuid() : to;
    };
    auto* controller = VRenderEffectController::instance();

    // 1. The old output.
    QStringList oldPrograms;
    // The old programs and items have to be collected before step 2 adds new output programs, or
    // step 3 would retire the new ones as well.
    QList<VProgramFileItemBase*> oldItems;
    for (VProgramItem* program : outputCanvasPrograms()) {
        // The leaving programs send the processor nothing more.
        setProcessorControl(program, false);
        oldPrograms << program->guid();
        oldItems << program->fileItems(-1);
    }

    // 2. New output programs from the edit programs; their items as actions.
    QList<std::function<void()>> itemActions;
    QList<VProgramItem*> newPrograms;
    for (VProgramItem* edit : editCanvasPrograms()) {
        VDataPack node;
        node.setName(QStringLiteral("Program"));
        edit->saveToPack(node, false);
        rewriteAsOutputNode(node, edit, mapped);
        // The result is null for a use flag of no canvas kind; that edit program is then skipped
        // together with its items.
        VProgramItem* created = createProgram(node, true);
        if (!created)
            continue;
        // A processor copy takes up its processor commands when the switch ends.
        setProcessorControl(created, false);
        newPrograms << created;
        // The copy takes over the running state of the edit program: it plays if that one plays,
        // and is paused otherwise.
        const qint64 start = alignedTimeAhead(0);
        edit->isPlaying() ? created->play(start) : created->pause(start);

        // Items that continue their progress follow an output item already
        // showing the same media (their partner).
        QMap<QString, QString> partners;
        // The new programs hold no file items yet, because their file nodes were removed and the
        // item actions have not run. A partner found here therefore belongs to the old output. The
        // first fitting user of the media wins.
        for (VProgramFileItemBase* source : edit->fileItems(-1)) {
            if (!source->continueProgress() || !source->media())
                continue;
            for (VCoreMediaUser* user : source->media()->allUsers()) {
                auto* other = dynamic_cast<VProgramFileItemBase*>(user);
                VProgramItem* otherProgram = other && other != source ? other->program() : nullptr;
                if (otherProgram && otherProgram->isOutputProgram()) {
                    partners.insert(source->guid(), other->guid());
                    break;
                }
            }
        }

        // One new clone id for every old one.
        QMap<QString, QString> cloneIds;
        // Counts on across the layers and is not reset for each one: layers with two and three
        // items give positions 0 to 4. Items skipped below use up no position.
        int index = 0;
        for (VProgramLayerItem* layer : edit->layerList()) {
            for (VProgramFileItemBase* source : layer->fileItems()) {
                // Items still leaving from an earlier switch are not carried into the new output.
                VRenderRectBase* sourceRect = source->renderRect();
                if (sourceRect && sourceRect->switchRole() == SwitchLeaves)
                    continue;
                st_ProgramFileStru record = source->record();
                // Items linked to each other stay linked in the copy but lose the link to the edit
                // side: two items with id A both get the same new id B. Items with kNullGuid stay
                // unlinked.
                if (record.cloneID != kNullGuid) {
                    if (!cloneIds.contains(record.cloneID))
                        cloneIds.insert(record.cloneID, VSafeObjectRegistry::createGuid());
                    record.cloneID = cloneIds.value(record.cloneID);
                }
                // The effects are handed over as text once the item exists, from the partner for a
                // shared item and from the edit item otherwise.
                record.effectList.clear();
                record.guid = mapped(source->guid());
                const QString sourceGuid = source->guid();
                const QString programGuid = created->guid();
                const int at = index++;
                const QString partnerGuid = partners.value(sourceGuid);
                // The action captures guids, not pointers to items or programs, and looks them up
                // when it runs. If the source or the new program is gone by then, it does nothing.
                itemActions << [this, record, sourceGuid, programGuid, partnerGuid, at, controller] {
                    auto* from = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(sourceGuid);
                    auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(programGuid);
                    if (!from || !program)
                        return;
                    // Sharing with a partner comes first; when it succeeds, the ordinary copy
                    // below is not made, so one source gives one new item.
                    if (shareOutputItem(from, partnerGuid, program, record.guid, at))
                        return;
                    VProgramFileItemBase* item =
                        addFileItemFromRecord(record, from->engineMedia(), program, record.type == 2);
                    if (!item) {
                        qWarning() << "VProgramManager: output copy of" << record.name << "could not be made";
                        return;
                    }
                    // An item that is only a placement enters with the effect and gets its normal
                    // role back through the pending action of its rect. Any other item is enabled
                    // at once.
                    if (VRenderRectBase* rect = item->renderRect()) {
                        if (item->isOnlyPlacement()) {
                            rect->setSwitchRole(SwitchEnters);
                            const QString guid = item->guid();
                            controller->addPendingAction(rect, [guid] {
                                if (auto* entered = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid))
                                    if (VRenderRectBase* r = entered->renderRect())
                                        r->setSwitchRole(SwitchNone);
                            });
                        } else {
                            rect->setEnabled(true);
                        }
                    }
                    item->setEffectsText(from->effectsText());
                    if (VProgramLayerItem* layer = item->layer())
                        layer->moveFileItemTo(item, at);
                };
            }
        }
    }

    // 3. Retire the old items.
    for (VProgramFileItemBase* old : oldItems) {
        // An item already marked as leaving has been through this step in an earlier switch; a
        // second pass would register its removal again.
        VRenderRectBase* rect = old->renderRect();
        if (!rect || rect->switchRole() == SwitchLeaves)
            continue;
        // An item that has played to its end with EndModeStop takes no part in the effect: it is
        // switched off and sent for removal right away.
        if (old->state() == pellumar::kStatusPlayComplete && old->endMode() == EndModeStop) {
            old->setEnabled(false);
            old->setAudioEnabled(false, false);
            postRemoveLater(old);
            continue;
        }
        // The item stays visible without its frame while the effect runs, and its volume effector,
        // if it has one, is switched off.
        rect->setFrameVisible(false, false);
        rect->setSwitchRole(SwitchLeaves);
        if (auto fade = rect->effector(2))
            fade->setVolumeEnabled(false);
        const QString guid = old->guid();
        // Disabling and removal wait for the effect. The guid is looked up again because the item
        // may have gone in the meantime.
        controller->addPendingAction(rect, [guid] {
            auto* leaving = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
            if (!leaving)
                return;
            if (VRenderRectBase* r = leaving->renderRect())
                r->setEnabled(false);
            postRemoveLater(leaving);
        });
    }

    // 4. The new items.
    for (const auto& action : itemActions)
        action();

    // 5. The switch; the old programs go when it ends.
    QStringList newProgramGuids;
    // Guids are kept for the end of the switch, since a program may be removed before then.
    for (VProgramItem* program : newPrograms)
        newProgramGuids << program->guid();
    // Started last, when the pending actions of the old and new items are registered. At its end
    // the old programs are removed first, and after that the new ones get their processor commands
    // back; a guid that is no longer found gives null, which setProcessorControl ignores.
    controller->startSwitch([this, oldPrograms, newProgramGuids] {
        VMsgEngine::instance()->postMessage(MsgId::OutputSwitchEnd, false);
        for (const QString& guid : oldPrograms)
            removeProgramByGuid(guid);
        for (const QString& guid : newProgramGuids)
            setProcessorControl(VSafeObjectRegistry::instance().findAs<VProgramItem>(guid), true);
        // Asked after the removals rather than captured at the start. The message goes out only if
        // the manager's current program is also the one the output canvas shows.
        VCanvasItem* output = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));
        VProgramItem* current = currentProgram();
        if (current && output && output->currentProgram() == current)
            VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, current, true);
    });
}


// The hooks above, in the hook ledger.
namespace {

// The ledger gets a function instead of a fixed set, so each call reads the commands installed at
// that time. A new field in VProgramOutputCommands needs a line here to be listed.
const VHookGroup kModelProgramOutputHooks(
    "model.programOutput",
    [] { return programOutputCommands(); },
    OST_HOOK(VProgramOutputCommands, playPause),
    OST_HOOK(VProgramOutputCommands, stop),
    OST_HOOK(VProgramOutputCommands, clearProgram),
    OST_HOOK(VProgramOutputCommands, preeditOutput),
    OST_HOOK(VProgramOutputCommands, sendProgramOutput),
    OST_HOOK(VProgramOutputCommands, endBlackOutput));

}  // namespace
