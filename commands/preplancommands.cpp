#include "commands/preplancommands.h"

#include "commands/playsync.h"
#include "commands/preplangroupcommands.h"
#include "commands/preplaninvoker.h"
#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/fileswitchdetector.h"
#include "model/preplanprograms.h"
#include "model/programitem.h"

#include <QVector>

namespace CmdImpl::Preplan {

namespace {

bool setting(const char* key)
{
    return VConfiger::instance()->getBool(QString::fromLatin1(key));
}

QString storedGuid(const VDataPack& stored)
{
    return stored.attribute(QStringLiteral("guid")).toString();
}

// The issuer's side: every stored program under a fresh guid and its use flag.
// The guid map also pairs each stored program's guid with its new one, so that
// a peer gives every new guid to the same stored program.
void prepareFresh(VPrePlanMediaItem* preplan, bool output, ProgramFlags& flags, QMap<QString, QString>& guidMap,
                  QList<VDataPack>& prepared)
{
    for (const VDataPack& stored : storedPrePlanPrograms(preplan)) {
        const QString guid = VSafeObjectRegistry::createGuid();
        const int useFlag = prePlanUseFlag(stored.attribute(QStringLiteral("useFlag")).toInt(), output);
        flags.append({guid, useFlag});
        if (const QString old = storedGuid(stored); !old.isEmpty())
            guidMap.insert(old, guid);
        prepared.append(preparePrePlanProgram(stored, guid, useFlag, guidMap));
    }
}

// A peer's side: each stored program under the new guid and flag the issuer
// paired with it (through the guid map); a program the map does not pair (a
// copy of the library under other ids) takes the entry at its own position
// when that one is still free. Programs without an entry and surplus entries
// are left out.
void prepareReceived(VPrePlanMediaItem* preplan, const ProgramFlags& flags, QMap<QString, QString>& guidMap,
                     QList<VDataPack>& prepared)
{
    const QList<VDataPack> stored = storedPrePlanPrograms(preplan);
    if (stored.size() != flags.size())
        qCWarning(lcCmdImpl) << "preplan" << preplan->name() << "holds" << stored.size()
                             << "programs; the command names" << flags.size();
    QVector<bool> taken(flags.size(), false);
    auto entryFor = [&](int position) {
        const QString paired = guidMap.value(storedGuid(stored[position]));
        for (int e = 0; !paired.isEmpty() && e < flags.size(); ++e)
            if (!taken[e] && flags[e].first == paired)
                return e;
        return position < flags.size() && !taken[position] ? position : -1;
    };
    for (int i = 0; i < stored.size(); ++i) {
        const int e = entryFor(i);
        if (e < 0) {
            qCWarning(lcCmdImpl) << "preplan" << preplan->name() << ": stored program" << storedGuid(stored[i])
                                 << "has no program of the command; it is left out";
            continue;
        }
        taken[e] = true;
        prepared.append(preparePrePlanProgram(stored[i], flags[e].first, flags[e].second, guidMap));
    }
}

VPrePlanMediaItem* prePlanByGuid(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<VPrePlanMediaItem>(guid);
}

// The preplan by guid when the command runs; null (the refusal logged) when it has gone.
VPrePlanMediaItem* prePlanAtRun(int typeId, const QString& guid)
{
    if (guid == kNullObjectGuid)
        return nullptr;
    VPrePlanMediaItem* preplan = prePlanByGuid(guid);
    if (!preplan)
        qCWarning(lcCmdImpl) << "command" << typeId << "refused: preplan" << guid << "is not here (any more)";
    return preplan;
}

// Whether every new id of a recall is free: the programs' and those the map gives.
bool newIdsAreFree(int typeId, const ProgramFlags& flags, const QMap<QString, QString>& guidMap)
{
    QStringList guids;
    for (const auto& entry : flags)
        guids << entry.first;
    return guidsAreFree(typeId, guids) && guidsAreFree(typeId, guidMap.values());
}

// The preplan the preplan-group list holds as pre-opened on that side, when
// it is another one, is pre-opened no longer: the one being opened takes the mark.
void releasePreOpenedMark(VPrePlanMediaItem* preplan, bool output)
{
    const VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
    const auto& held = output ? hooks.currentOutputPrePlan : hooks.currentEditPrePlan;
    if (!held)
        return;
    VPrePlanMediaItem* previous = held();
    if (!previous || previous == preplan || !VSafeObjectRegistry::instance().isAlive(previous))
        return;
    output ? previous->setPreOpened(false) : previous->setEditPreOpened(false);
}

QString noPrePlan(const QString& guid)
{
    return QStringLiteral("preplan %1 is not here (any more), or it stores no program the command pairs").arg(guid);
}

}  // namespace

// ---- Insert ----------------------------------------------------------------------------

Insert::Insert(VPrePlanMediaItem* preplan) : m_prePlanGuid(preplan ? preplan->guid() : kNullObjectGuid)
{
    prepareFresh(preplan, setting("RealMode"), m_programFlags, m_guidMap, m_prepared);
    VDataPack::packArgs(m_arguments, preplan, m_programFlags, m_guidMap);
    addCheck([this] { return prePlanByGuid(m_prePlanGuid) && !m_prepared.isEmpty(); }, noPrePlan(m_prePlanGuid));
}

Insert::Insert(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_prePlanGuid, m_programFlags, m_guidMap);
    if (VPrePlanMediaItem* preplan = prePlanByGuid(m_prePlanGuid))
        prepareReceived(preplan, m_programFlags, m_guidMap, m_prepared);
    addCheck([this] { return prePlanByGuid(m_prePlanGuid) && !m_prepared.isEmpty(); }, noPrePlan(m_prePlanGuid));
}

void Insert::redo()
{
    m_created.clear();
    VPrePlanMediaItem* preplan = prePlanAtRun(Type, m_prePlanGuid);
    if (!preplan || !newIdsAreFree(Type, m_programFlags, m_guidMap))
        return;
    m_created = insertPreparedPrograms(preplan, m_prepared, setting("RealMode"));
}

Any Insert::result() const
{
    return Any(m_created);
}

// ---- PreOpen ---------------------------------------------------------------------------

PreOpen::PreOpen(VPrePlanMediaItem* preplan, bool toOutput)
    : m_prePlanGuid(preplan ? preplan->guid() : kNullObjectGuid), m_toOutput(toOutput)
{
    prepareFresh(preplan, toOutput || setting("RealMode"), m_programList, m_guidMap, m_prepared);
    if (preplan) {
        VMediaManager* media = VMediaManager::instance();
        m_prePlanName = preplan->name();
        m_groupRow = media->prePlanGroupNames().indexOf(preplan->planGroup());
        m_indexInGroup = preplan->planGroup().isEmpty()
                             ? 0
                             : int(media->prePlansByGroup().value(preplan->planGroup()).indexOf(preplan));
    }
    VDataPack::packArgs(m_arguments, preplan, m_programList, m_guidMap, m_prePlanName, m_groupRow, m_indexInGroup,
                        toOutput);
    addCheck([this] { return prePlan() && !m_prepared.isEmpty(); }, noPrePlan(m_prePlanGuid));
}

PreOpen::PreOpen(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    VDataPack::unpackArgs(m_arguments, guid, m_programList, m_guidMap, m_prePlanName, m_groupRow, m_indexInGroup,
                          m_toOutput);
    VMediaManager* media = VMediaManager::instance();
    VPrePlanMediaItem* preplan = nullptr;
    if (hostDeviceRole() == OstrevaneRole_Slave) {
        // A backup finds the preplan by its place or its name: its copy of the
        // library may carry other ids.
        const int mode = VConfiger::instance()->getInt(QStringLiteral("PrePlanSysnMode"));
        if (mode == 0) {
            const QString group = media->prePlanGroupNames().value(m_groupRow);
            preplan = media->prePlansByGroup().value(group).value(m_indexInGroup);
        } else if (mode == 1) {
            for (const auto& entry : media->orderedPrePlans())
                if (entry.second && entry.second->name() == m_prePlanName) {
                    preplan = entry.second;
                    break;
                }
        }
    } else {
        preplan = prePlanByGuid(guid);
    }
    m_prePlanGuid = preplan ? preplan->guid() : kNullObjectGuid;
    if (preplan)
        prepareReceived(preplan, m_programList, m_guidMap, m_prepared);
    addCheck([this] { return prePlan() && !m_prepared.isEmpty(); }, noPrePlan(guid));
}

VPrePlanMediaItem* PreOpen::prePlan() const
{
    return prePlanByGuid(m_prePlanGuid);
}

void PreOpen::redo()
{
    m_created.clear();
    VPrePlanMediaItem* preplan = prePlanAtRun(Type, m_prePlanGuid);
    if (!preplan || !VFileSwitchDetector::instance()->canSwitch())
        return;
    if (setting("RT_VideoRecording") && m_toOutput)
        return;
    if (!newIdsAreFree(Type, m_programList, m_guidMap))
        return;
    VMsgEngine::instance()->postAny(MsgId::PreplanPreOpen, std::make_pair(preplan, m_toOutput), false);
    const bool output = m_toOutput || setting("RealMode");
    releasePreOpenedMark(preplan, output);
    m_created = preOpenPreparedPrograms(preplan, m_prepared, output);
}

Any PreOpen::result() const
{
    return Any(m_created);
}

// ---- PushOut ---------------------------------------------------------------------------

PushOut::PushOut(const QList<VProgramItem*>& programs, const QList<VCanvasItem*>& canvases)
{
    for (VProgramItem* program : programs)
        m_programGuids << (program ? program->guid() : QStringLiteral("invalid"));
    m_canvasGuids = guidsOf(canvases);
    VDataPack::packArgs(m_arguments, QList<QString>(m_programGuids), canvases);
    addCheck([this] { return !m_programGuids.isEmpty(); }, QStringLiteral("it names no program to show"));
}

PushOut::PushOut(VDataPack pack) : VCommand(std::move(pack))
{
    QList<QString> guids;
    QList<QString> canvasGuids;
    VDataPack::unpackArgs(m_arguments, guids, canvasGuids);
    m_programGuids = guids;
    m_canvasGuids = canvasGuids;
    addCheck([this] { return !m_programGuids.isEmpty(); }, QStringLiteral("it names no program to show"));
}

void PushOut::redo()
{
    QList<VCanvasItem*> canvases;
    for (const QString& guid : m_canvasGuids)
        canvases << findTarget<VCanvasItem>(guid);
    const bool firstMadeHere = !m_programGuids.isEmpty() && findTarget<VProgramItem>(m_programGuids.first());
    QList<VProgramItem*> shown;
    for (int i = 0; i < m_programGuids.size(); ++i) {
        if (VProgramItem* program = findTarget<VProgramItem>(m_programGuids[i])) {
            shown << program;
            continue;
        }
        // A program this host did not make: the canvas's first program stands
        // for it, so that later commands naming it reach it here. A guid that
        // another live object bears (or none) is not given.
        VCanvasItem* canvas = canvases.value(i);
        if (canvas && !canvas->programs().isEmpty() && guidIsFree(Type, m_programGuids.value(i)))
            canvas->programs().first()->setGuid(m_programGuids.value(i));
    }
    if (!firstMadeHere)
        return;
    pushOutPrograms(shown, canvases);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPreplanCommands()
{
    registerCommand<Insert>();
    registerCommand<PreOpen>();
    registerCommand<PushOut>();
}

namespace {

template <class C>
QList<VProgramItem*> createdBy(const std::shared_ptr<C>& command)
{
    VCMD::runCommand(command);
    const Any result = command->result();
    if (result.type() != typeid(QList<VProgramItem*>))
        return {};
    return result.cast<QList<VProgramItem*>>();
}

}  // namespace

void installPreplanCommands()
{
    VPreplanInvokerServices s = preplanInvokerServices();
    s.insert = [](VPrePlanMediaItem* preplan) { return createdBy(std::make_shared<Insert>(preplan)); };
    s.preOpen = [](VPrePlanMediaItem* preplan, bool toOutput) {
        return createdBy(std::make_shared<PreOpen>(preplan, toOutput));
    };
    s.pushOut = [](const QList<VProgramItem*>& created, const QList<VCanvasItem*>& canvases) {
        VCMD::runCommand(std::make_shared<PushOut>(created, canvases));
    };
    setPreplanInvokerServices(s);
}

}  // namespace CmdImpl::Preplan
