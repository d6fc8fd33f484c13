/*
 * Packs the arguments of preplan commands for the LAN, rebuilds the commands from received packs
 * and carries them out. redo works through the media manager, the preplan itself or a hook of the
 * preplan-group panel or list, and operationNote words the result for the operation log. A command
 * on an existing preplan or group ties it to argument 0 as a required target, while list entries
 * and a named program are looked up by guid when redo runs. packArgs, unpackArgs and layout() have
 * to keep the same argument order.
 */
#include "commands/preplanlibrarycommands.h"

#include "commands/operationnotes.h"
#include "commands/preplangroupcommands.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPixmap>

namespace CmdImpl::Preplan {

namespace {

// The word travels in the packs, so all hosts have to agree on it: UpdatePrePlan::redo compares
// with it to tell "no program" from a guid it must find.
const QString kNoProgram = QStringLiteral("invalid");
// The operation log's module of preplans ("预案").
constexpr int kPreplanLogModule = 8;

// A line of the operation log for what the operator did with a preplan here
// (a peer's replay is told by the LAN link's own line).
VCMD::VOperationNote preplanNote(const char* text, const QString& name)
{
    // The text is the untranslated source string and has to contain %1, where the name goes.
    return {kPreplanLogModule, QCoreApplication::translate("CmdImpl::Preplan", text).arg(name), {}};
}

// A program as the commands write it: its guid, or "invalid" for none.
QString programText(VProgramItem* program)
{
    return program ? program->guid() : kNoProgram;
}

// The records at position index: a child whose children are the records.
void packRecords(VDataPack& pack, int index, const QList<st_ProgramFileStru>& records)
{
    // The count before the append is the index the new child is about to get: with no child yet
    // the attribute holds 0 and the list becomes child 0. Set after the append, it would point one
    // past the list.
    pack.setAttribute(PackArgs::key(index), pack.childCount());
    VDataPack list;
    for (const st_ProgramFileStru& record : records) {
        VDataPack node;
        packRecord(record, node);
        list.appendChild(node);
    }
    pack.appendChild(list);
}

// The reverse of packRecords. A pack without the child gives an empty list, which
// ModifyPrePlanAttr::redo takes as no records to update.
QList<st_ProgramFileStru> unpackRecords(const VDataPack& pack, int index)
{
    QList<st_ProgramFileStru> records;
    const VDataPack list = PackArgs::childFor(pack, pack.attribute(PackArgs::key(index)), true);
    if (!list.isValid())
        return records;
    for (const VDataPack& node : list.children()) {
        st_ProgramFileStru record;
        unpackRecord(record, node);
        records.append(record);
    }
    return records;
}

}  // namespace

// ---- AddPreplan and AddMainKV --------------------------------------------------------------

QImage SavePrePlanBase::takeSnapshot()
{
    // An empty path is passed on quietly, an unreadable file is logged; both end as a null image,
    // which create() does not set as a thumbnail.
    const QString file = VPrePlanMediaItem::savePrePlanSnapshot();
    if (file.isEmpty())
        return QImage();
    QImage image(file);
    if (image.isNull())
        qCWarning(lcCmdImpl) << "preplan snapshot" << file << "could not be read";
    return image;
}

// The shared redo of both commands. When the guid is not free or no program is current, m_created
// stays null, so result() carries null and no log line is written.
void SavePrePlanBase::create(int kind)
{
    // Cleared first, so that a run that ends early does not report the preplan of an earlier one.
    m_created = nullptr;
    m_savedKind = kind;
    if (!guidIsFree(typeId(), m_prePlanGuid))
        return;
    VProgramItem* current = VProgramManager::instance()->currentProgram();
    if (!current) {
        qCInfo(lcCmdImpl) << "preplan" << m_name << "not saved: no program is current";
        return;
    }
    // Filed before addPrePlan, so that the map has an entry for the guid while the preplan is
    // being made. The second insert below is skipped for a null image, which leaves what
    // addPrePlan stored.
    VProjectManager::instance()->thumbnailMap().insert(m_prePlanGuid, m_snapshot);
    m_created = VMediaManager::instance()->addPrePlan(m_prePlanGuid, {current}, m_name, m_groupRow, kind, true);
    // Storing the program may take a snapshot of this host's canvas; the one
    // the command carries is kept, so that every host shows the same thumbnail.
    if (m_created && !m_snapshot.isNull()) {
        VProjectManager::instance()->thumbnailMap().insert(m_prePlanGuid, m_snapshot);
        m_created->setThumbnail(QPixmap::fromImage(m_snapshot), true);
    }
}

Any SavePrePlanBase::result() const
{
    // The cast fixes the type held by the Any; without it the stored type would be
    // VPrePlanMediaItem*.
    return Any(static_cast<VMediaItemBase*>(m_created));
}

VCMD::VOperationNote SavePrePlanBase::operationNote() const
{
    if (!m_created)
        return {};
    return preplanNote(m_savedKind == 0 ? "保存预案：%1" : "保存主KV：%1", m_created->name());
}

// The shared fields belong to the base class and are therefore set in the body. The snapshot has
// to be taken before packing, since the pack carries it to the other hosts.
AddPreplan::AddPreplan(const QString& name, const QString& prePlanGuid, int groupRow, bool startTimeFlag,
                       VProgramItem* program)
{
    m_name = name;
    m_prePlanGuid = prePlanGuid;
    m_groupRow = groupRow;
    m_startTimeFlag = startTimeFlag;
    m_programText = programText(program);
    m_snapshot = takeSnapshot();
    VDataPack::packArgs(m_arguments, m_name, m_prePlanGuid, m_groupRow, m_snapshot, m_startTimeFlag, m_programText);
}

AddPreplan::AddPreplan(VDataPack pack) : SavePrePlanBase(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_name, m_prePlanGuid, m_groupRow, m_snapshot, m_startTimeFlag,
                          m_programText);
}

AddMainKV::AddMainKV(const QString& name, const QString& prePlanGuid, int groupRow, bool pictureKv,
                     bool startTimeFlag, VProgramItem* program)
    : m_pictureKv(pictureKv)
{
    m_name = name;
    m_prePlanGuid = prePlanGuid;
    m_groupRow = groupRow;
    m_startTimeFlag = startTimeFlag;
    m_programText = programText(program);
    m_snapshot = takeSnapshot();
    // The picture flag is argument 3 and pushes the snapshot to 4, where AddPreplan has it at 3,
    // so the two packs are not interchangeable.
    VDataPack::packArgs(m_arguments, m_name, m_prePlanGuid, m_groupRow, m_pictureKv, m_snapshot, m_startTimeFlag,
                        m_programText);
}

AddMainKV::AddMainKV(VDataPack pack) : SavePrePlanBase(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_name, m_prePlanGuid, m_groupRow, m_pictureKv, m_snapshot, m_startTimeFlag,
                          m_programText);
}

// ---- UpdatePrePlan ---------------------------------------------------------------------------

UpdatePrePlan::UpdatePrePlan(VPrePlanMediaItem* preplan, int kind, bool storeFlag, VProgramItem* program)
    : m_prePlan(preplan), m_kind(kind), m_storeFlag(storeFlag), m_programText(programText(program))
{
    VDataPack::packArgs(m_arguments, preplan, m_kind, m_storeFlag, m_programText);
    // redo and operationNote use m_prePlan without a null test and rely on this target being
    // required.
    addRequiredTarget(m_prePlan, 0);
}

UpdatePrePlan::UpdatePrePlan(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    VDataPack::unpackArgs(m_arguments, guid, m_kind, m_storeFlag, m_programText);
    addRequiredTarget(m_prePlan, 0);
}

// The media manager gets a null program only if the command was issued without one. A guid that
// finds nothing ends the update, because passing null instead would be a different request.
void UpdatePrePlan::redo()
{
    VProgramItem* program = nullptr;
    if (m_programText != kNoProgram) {
        program = findTarget<VProgramItem>(m_programText);
        if (!program) {
            qCWarning(lcCmdImpl) << "preplan" << m_prePlan->name() << "not updated: no program" << m_programText;
            return;
        }
    }
    VMediaManager::instance()->setPrePlanKvType(m_prePlan, m_kind, m_storeFlag, program);
}

VCMD::VOperationNote UpdatePrePlan::operationNote() const
{
    return preplanNote("更新预案：%1", m_prePlan->name());
}

// ---- ModifyPrePlanAttr -----------------------------------------------------------------------

ModifyPrePlanAttr::ModifyPrePlanAttr(VPrePlanMediaItem* preplan, const QString& newName,
                                     const QList<st_ProgramFileStru>& records)
    : m_prePlan(preplan), m_newName(newName), m_records(records)
{
    // packArgs covers arguments 0 and 1 only; the records are added by hand as argument 2, the
    // index the other constructor reads.
    VDataPack::packArgs(m_arguments, preplan, m_newName);
    packRecords(m_arguments, 2, m_records);
    addRequiredTarget(m_prePlan, 0);
}

ModifyPrePlanAttr::ModifyPrePlanAttr(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    VDataPack::unpackArgs(m_arguments, guid, m_newName);
    m_records = unpackRecords(m_arguments, 2);
    addRequiredTarget(m_prePlan, 0);
}

void ModifyPrePlanAttr::redo()
{
    // Read before the rename, because operationNote compares both names: A to B is logged as a
    // rename, A to A as a modification.
    m_oldName = m_prePlan->name();
    m_prePlan->rename(m_newName, true);
    // Records are applied only to a preplan that has stored files, each by its own guid. The
    // message comes last, so listeners find the name and the records in place.
    if (!m_records.isEmpty() && m_prePlan->storedFileCount() > 0)
        for (const st_ProgramFileStru& record : m_records)
            m_prePlan->updateStoredFile(record.guid, record);
    VMsgEngine::instance()->postData(MsgId::PreplanSnapshotTaken, m_prePlan, false);
}

VCMD::VOperationNote ModifyPrePlanAttr::operationNote() const
{
    // One arg call with both names fills %1 and %2 in a single pass, so an old name containing
    // "%2" stays as it is.
    if (m_oldName != m_newName)
        return {kPreplanLogModule, noteText("预案重命名：%1 → %2").arg(m_oldName, m_newName), {}};
    return preplanNote("修改预案：%1", m_newName);
}

// ---- MovePrePlan -----------------------------------------------------------------------------

MovePrePlan::MovePrePlan(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    QList<QString> items;
    VDataPack::unpackArgs(m_arguments, guid, items, m_start, m_end);
    m_itemGuids = items;
    addRequiredTarget(m_group, 0);
}

void MovePrePlan::redo()
{
    const VPrePlanServices s = prePlanServices();
    // An item not here (any more) stays in the list as a null entry, so that
    // the others keep their places.
    QList<VMediaItemBase*> items;
    // With guids a, b and c where b is gone, the list is a, null, c, and c keeps index 2;
    // moveItems has to cope with the null.
    for (const QString& guid : m_itemGuids)
        items << findTarget<VMediaItemBase>(guid);
    if (s.moveItems)
        s.moveItems(m_group, items, m_start, m_end);
    else
        qCWarning(lcCmdImpl) << "preplan tiles of" << m_group->name() << "not moved: no preplan-group panel";
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryChanged, true);
}

VCMD::VOperationNote MovePrePlan::operationNote() const
{
    return preplanNote("调整预案顺序：%1", m_group->name());
}

// ---- MovePrePlanToOtherGroup -----------------------------------------------------------------

MovePrePlanToOtherGroup::MovePrePlanToOtherGroup(VPrePlanMediaItem* preplan, const QList<VPrePlanMediaItem*>& moved,
                                                 const QString& groupName)
    : m_prePlan(preplan), m_movedGuids(guidsOf(moved)), m_groupName(groupName)
{
    VDataPack::packArgs(m_arguments, preplan, moved, m_groupName);
    addRequiredTarget(m_prePlan, 0);
}

MovePrePlanToOtherGroup::MovePrePlanToOtherGroup(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    QList<QString> moved;
    VDataPack::unpackArgs(m_arguments, guid, moved, m_groupName);
    m_movedGuids = moved;
    addRequiredTarget(m_prePlan, 0);
}

void MovePrePlanToOtherGroup::redo()
{
    // Unlike in MovePrePlan no places have to be kept: a, b and c without b give a and c.
    const QList<VPrePlanMediaItem*> moved = findTargets<VPrePlanMediaItem>(m_movedGuids);
    // The preplan-group list moves them through the media manager and shows
    // its current group again.
    if (const auto move = prePlanGroupListHooks().movePrePlanToGroup)
        move(m_prePlan, moved, m_groupName);
    else
        qWarning() << "MovePrePlanToOtherGroup: no preplan-group list installed; the preplans stay in their group";
}

VCMD::VOperationNote MovePrePlanToOtherGroup::operationNote() const
{
    return preplanNote("预案移到分组 %1", m_groupName);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPreplanLibraryCommands()
{
    // A command class added to this area needs a line here, or a peer's pack of its type has no
    // factory.
    registerCommand<AddPreplan>();
    registerCommand<AddMainKV>();
    registerCommand<UpdatePrePlan>();
    registerCommand<ModifyPrePlanAttr>();
    registerCommand<MovePrePlan>();
    registerCommand<MovePrePlanToOtherGroup>();
}

}  // namespace CmdImpl::Preplan
