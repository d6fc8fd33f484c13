/*
 * Adds, removes, renames and moves preplan groups by changing the media library and, through the
 * hooks, the list widget that shows the same rows. Each command packs its arguments when it is
 * built locally, or unpacks them when a peer sent it, and both constructors register the same
 * check or target. redo() then finds the group again by row, so no group pointer is kept between
 * building and running except the parent of an addition. Add and remove tell the list on each
 * host, while rename and move tell it only for commands that are not local. What redo() stores
 * feeds operationNote(), which therefore has to be read afterwards.
 */
#include "commands/preplangroupcommands.h"

#include "commands/mediacommands.h"
#include "commands/operationnotes.h"
#include "core/hookledger.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"

#include <QSet>

// Hands out one shared struct by reference, so the list widget fills and empties the very hooks
// the commands call. A function-local static is built at first use, whichever caller comes first.
VPrePlanGroupListHooks& prePlanGroupListHooks()
{
    static VPrePlanGroupListHooks hooks;
    return hooks;
}

namespace CmdImpl::Preplan {

namespace {

// Says once per operation that the preplan-group list is not there.
void noteNoList(const char* operation)
{
    // The set lasts as long as the process and is keyed by the operation text: a list that goes
    // missing a second time is not reported again for the same operation.
    static QSet<QString> said;
    const QString key = QString::fromLatin1(operation);
    if (said.contains(key))
        return;
    said.insert(key);
    qCWarning(lcCmdImpl) << "preplan groups: no preplan-group list to" << operation;
}

VMediaGroup* prePlanGroup()
{
    return VMediaManager::instance()->getMediaGroup(8);
}

// The sub-group at row of the preplan group; null when the row holds none.
VMediaGroup* subGroupAt(int row)
{
    // With three nodes, rows 0 to 2 go on to the kind test, while -1 and 3 give null.
    VMediaGroup* parent = prePlanGroup();
    if (!parent || row < 0 || row >= parent->nodeCount())
        return nullptr;
    VMediaListNodeItem* node = parent->nodes().at(row);
    // The kind is tested before the cast because static_cast checks nothing at run time; a media
    // item at this row would otherwise be treated as a group.
    if (node->nodeKind() != VMediaListNodeItem::GroupNode)
        return nullptr;
    return static_cast<VMediaGroup*>(node);
}

// Whether an item of the group, or of a group below it, is in use: the media
// manager would keep such an item and delete the group around it.
bool holdsItemsInUse(VMediaGroup* group)
{
    // Searches depth first and stops at the first item that has users or observers. An empty
    // group, or one holding only empty groups, gives false and may be deleted.
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            if (holdsItemsInUse(static_cast<VMediaGroup*>(node)))
                return true;
            continue;
        }
        auto* item = static_cast<VMediaItemBase*>(node);
        if (item->hasUsers() || item->hasObservers())
            return true;
    }
    return false;
}

QString noGroupAt(int row)
{
    return QStringLiteral("row %1 holds no preplan group").arg(row);
}

}  // namespace

// ---- AddPrePlanGroup -------------------------------------------------------------------

AddPrePlanGroup::AddPrePlanGroup(const QString& groupGuid, const QString& newName, VMediaGroup* parent,
                                 bool selectFlag)
    : m_groupGuid(groupGuid), m_newName(newName), m_parent(parent), m_selectFlag(selectFlag)
{
    // The order here must match layout() and the unpacking constructor: guid 0, name 1, parent 2,
    // flag 3. The 2 given to addRequiredTarget is the parent's place in that order.
    VDataPack::packArgs(m_arguments, m_groupGuid, m_newName, parent, m_selectFlag);
    addRequiredTarget(m_parent, 2);
}

AddPrePlanGroup::AddPrePlanGroup(VDataPack pack) : VCommand(std::move(pack))
{
    // The parent travels as text, so parentGuid only takes argument 2 out in its turn; m_parent is
    // tied to the same argument by addRequiredTarget.
    QString parentGuid;
    VDataPack::unpackArgs(m_arguments, m_groupGuid, m_newName, parentGuid, m_selectFlag);
    addRequiredTarget(m_parent, 2);
}

void AddPrePlanGroup::redo()
{
    // Cleared first, so that a redo refused below leaves no group from an earlier run and
    // operationNote() stays empty.
    m_createdGroup = nullptr;
    if (m_groupGuid.isEmpty()) {
        qCWarning(lcCmdImpl) << "AddPrePlanGroup:" << m_newName << "not added: no guid";
        return;
    }
    // The parent's own level counts: a parent already at kMaxGroupLevels is refused, one level
    // above it still takes a sub-group.
    if (Media::groupLevel(m_parent) >= Media::kMaxGroupLevels) {
        qCWarning(lcCmdImpl) << "AddPrePlanGroup refused:" << m_groupGuid << "would nest groups deeper than"
                             << Media::kMaxGroupLevels << "levels";
        return;
    }
    // A guid that is known already (a replayed command, for one) makes no
    // second group; nor does the list get a row that no sub-group stands for.
    const bool known = VSafeObjectRegistry::instance().contains(m_groupGuid);
    // The guid had to be looked up before this call, since afterwards a new group could not be
    // told from an old one. Passing the sub-group count puts the group last, where the list
    // appends its row: with three sub-groups the new one gets index 3.
    m_createdGroup = VMediaManager::instance()->addGroup(m_groupGuid, m_newName, m_parent->type(), m_parent,
                                                         m_parent->subGroupCount(), true, true);
    if (known || !m_createdGroup) {
        qCInfo(lcCmdImpl) << "AddPrePlanGroup:" << m_groupGuid << "exists already; no row added";
        return;
    }
    const VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
    if (hooks.addGroup)
        hooks.addGroup(m_newName, m_selectFlag);
    else
        noteNoList("add a row");
}

// ---- RemovePrePlanGroup ----------------------------------------------------------------

RemovePrePlanGroup::RemovePrePlanGroup(int row) : m_row(row)
{
    VDataPack::packArgs(m_arguments, m_row);
    // The lambda looks the row up when the check runs, not now, so it sees the groups as they are
    // then. The message is built at once.
    addCheck([this] { return subGroupAt(m_row) != nullptr; }, noGroupAt(m_row));
}

RemovePrePlanGroup::RemovePrePlanGroup(VDataPack pack) : VCommand(std::move(pack))
{
    // Unpacking has to come before addCheck: noGroupAt(m_row) is evaluated on the spot and would
    // otherwise name row -1.
    VDataPack::unpackArgs(m_arguments, m_row);
    addCheck([this] { return subGroupAt(m_row) != nullptr; }, noGroupAt(m_row));
}

void RemovePrePlanGroup::redo()
{
    // There is no null test here because the check from the constructors makes the same lookup;
    // redo() depends on it having passed.
    VMediaGroup* group = subGroupAt(m_row);
    m_removedName.clear();
    // The media manager keeps an item in use and would delete the group
    // around it: the group, its preplans and its row all stay instead.
    if (holdsItemsInUse(group)) {
        qCWarning(lcCmdImpl) << "RemovePrePlanGroup refused: a preplan of" << group->name() << "is in use";
        return;
    }
    // Copied before the deletion, after which group must not be touched. A refused removal leaves
    // the name empty, and so writes no operation note.
    m_removedName = group->name();
    VMediaManager::instance()->deleteGroup(group);
    const VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
    if (hooks.removeGroup)
        hooks.removeGroup(m_row);
    else
        noteNoList("remove a row");
}

// ---- RenamePrePlanGroup ----------------------------------------------------------------

RenamePrePlanGroup::RenamePrePlanGroup(const QString& newName, int row) : m_newName(newName), m_row(row)
{
    VDataPack::packArgs(m_arguments, m_newName, m_row);
    addCheck([this] { return subGroupAt(m_row) != nullptr; }, noGroupAt(m_row));
}

RenamePrePlanGroup::RenamePrePlanGroup(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_newName, m_row);
    addCheck([this] { return subGroupAt(m_row) != nullptr; }, noGroupAt(m_row));
}

void RenamePrePlanGroup::redo()
{
    VMediaGroup* group = subGroupAt(m_row);
    if (!isLocal()) {
        const VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
        if (hooks.renameGroup)
            hooks.renameGroup(m_newName, m_row);
        else
            noteNoList("rename a row");
    }
    // Read before setName overwrites it, because the operation note shows both names.
    m_oldName = group->name();
    group->setName(m_newName);
}

// ---- MovePrePlanGroup ------------------------------------------------------------------

MovePrePlanGroup::MovePrePlanGroup(int fromRow, int toRow) : m_fromRow(fromRow), m_toRow(toRow)
{
    VDataPack::packArgs(m_arguments, m_fromRow, m_toRow);
    addRowsCheck();
}

MovePrePlanGroup::MovePrePlanGroup(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_fromRow, m_toRow);
    addRowsCheck();
}

void MovePrePlanGroup::addRowsCheck()
{
    addCheck(
        [this] {
            VMediaGroup* parent = prePlanGroup();
            // Both rows must exist already, so the target cannot be one past the end: with three
            // nodes, 0 to 2 passes and 0 to 3 fails.
            return parent && m_fromRow >= 0 && m_toRow >= 0 && m_fromRow < parent->nodeCount() &&
                   m_toRow < parent->nodeCount();
        },
        QStringLiteral("rows %1 and %2 are not both rows of the preplan groups").arg(m_fromRow).arg(m_toRow));
}

void MovePrePlanGroup::redo()
{
    VMediaGroup* parent = prePlanGroup();
    if (!isLocal()) {
        const VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
        if (hooks.moveGroup)
            hooks.moveGroup(m_fromRow, m_toRow);
        else
            noteNoList("move a row");
    }
    // The node is fetched by its old row before insertNode changes the order, after which
    // m_fromRow may stand for another group.
    VMediaListNodeItem* node = parent->nodes().at(m_fromRow);
    parent->insertNode(node, m_toRow);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote AddPrePlanGroup::operationNote() const
{
    if (!m_createdGroup)
        return {};
    return note(NotePreplan, noteText("添加预案分组：%1").arg(m_newName));
}

VCMD::VOperationNote RemovePrePlanGroup::operationNote() const
{
    if (m_removedName.isEmpty())
        return {};
    return note(NotePreplan, noteText("删除预案分组：%1").arg(m_removedName));
}

VCMD::VOperationNote RenamePrePlanGroup::operationNote() const
{
    return note(NotePreplan, noteText("预案分组重命名：%1 → %2").arg(m_oldName, m_newName));
}

VCMD::VOperationNote MovePrePlanGroup::operationNote() const
{
    return note(NotePreplan, noteText("调整预案分组顺序"));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPreplanGroupCommands()
{
    registerCommand<AddPrePlanGroup>();
    registerCommand<RemovePrePlanGroup>();
    registerCommand<RenamePrePlanGroup>();
    registerCommand<MovePrePlanGroup>();
}

}  // namespace CmdImpl::Preplan


// The hooks above, in the hook ledger.
namespace CmdImpl::Preplan {
namespace {

// decltype(auto) keeps the reference that prePlanGroupListHooks() returns; a plain lambda would
// return a copy of the struct. A hook added to the struct needs its own entry in this list.
const VHookGroup kCommandsPrePlanGroupListHooks(
    "commands.prePlanGroupList",
    []() -> decltype(auto) { return prePlanGroupListHooks(); },
    OST_HOOK(VPrePlanGroupListHooks, addGroup),
    OST_HOOK(VPrePlanGroupListHooks, removeGroup),
    OST_HOOK(VPrePlanGroupListHooks, renameGroup),
    OST_HOOK(VPrePlanGroupListHooks, moveGroup),
    OST_HOOK(VPrePlanGroupListHooks, movePrePlanToGroup),
    OST_HOOK(VPrePlanGroupListHooks, updatePrePlanTile),
    OST_HOOK(VPrePlanGroupListHooks, currentOutputPrePlan),
    OST_HOOK(VPrePlanGroupListHooks, currentEditPrePlan),
    OST_HOOK(VPrePlanGroupListHooks, currentOutputMainKv),
    OST_HOOK(VPrePlanGroupListHooks, currentEditMainKv),
    OST_HOOK(VPrePlanGroupListHooks, currentGroupRow));

}  // namespace
}  // namespace CmdImpl::Preplan
