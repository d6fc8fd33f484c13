#pragma once
// The preplan groups as commands. A preplan group is a sub-group of the
// library's preplan group and a row of the preplan-group list; both stand in
// the same order, and these commands address a group by that common row.
// The list is a widget the commands cannot see: it fills the hooks of
// VPrePlanGroupListHooks while it lives. Unset, the group list part of a
// command is said in the log and the library part still runs; a move of
// preplans to another group, which the list makes through the media manager,
// does not happen.

#include "commands/commandpattern.h"

#include <QList>
#include <QString>

#include <functional>

class VMediaGroup;
class VPrePlanMediaItem;

struct VPrePlanGroupListHooks
{
    // Appends a row for the name and makes it current.
    std::function<void(const QString& name, bool keepTitleBar)> addGroup;
    // Removes the row; the row before it becomes current.
    std::function<void(int row)> removeGroup;
    // Renames the row and gives its preplans the new group name.
    std::function<void(const QString& name, int row)> renameGroup;
    std::function<void(int from, int to)> moveGroup;
    // Moves the preplans out of the group holding preplan into the preplan
    // group named groupName and shows the current group again; false when
    // nothing was moved.
    std::function<bool(VPrePlanMediaItem* preplan, const QList<VPrePlanMediaItem*>& moved, const QString& groupName)>
        movePrePlanToGroup;
    // Toggles the preplan's key-visual shortcut slot when the list's tile view
    // shows its tile (taken, or released when the preplan holds that slot).
    std::function<void(VPrePlanMediaItem* preplan, int slot)> updatePrePlanTile;
    // The preplan the list holds as pre-opened for the output, and on the edit side.
    std::function<VPrePlanMediaItem*()> currentOutputPrePlan;
    std::function<VPrePlanMediaItem*()> currentEditPrePlan;
    // The main key visual the list holds current for the output, and on the edit side.
    std::function<VPrePlanMediaItem*()> currentOutputMainKv;
    std::function<VPrePlanMediaItem*()> currentEditMainKv;
    // The list's current row; -1 when none is current.
    std::function<int()> currentGroupRow;
};

VPrePlanGroupListHooks& prePlanGroupListHooks();

namespace CmdImpl::Preplan {

class AddPrePlanGroup : public VCommand
{
public:
    enum { Type = 311 };
    AddPrePlanGroup(const QString& groupGuid, const QString& newName, VMediaGroup* parent, bool selectFlag);
    explicit AddPrePlanGroup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_groupGuid;
    QString m_newName;
    VMediaGroup* m_parent = nullptr;
    bool m_selectFlag = true;
    VMediaGroup* m_createdGroup = nullptr;
};

class RemovePrePlanGroup : public VCommand
{
public:
    enum { Type = 312 };
    explicit RemovePrePlanGroup(int row);
    explicit RemovePrePlanGroup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_removedName;
    int m_row = -1;
};

// Run by the list after it renamed its row: the row changes here only when
// the command comes from a LAN peer.
class RenamePrePlanGroup : public VCommand
{
public:
    enum { Type = 313 };
    RenamePrePlanGroup(const QString& newName, int row);
    explicit RenamePrePlanGroup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_oldName;
    QString m_newName;
    int m_row = -1;
};

// Run by the list after it moved its row: the row moves here only when the
// command comes from a LAN peer.
class MovePrePlanGroup : public VCommand
{
public:
    enum { Type = 314 };
    MovePrePlanGroup(int fromRow, int toRow);
    explicit MovePrePlanGroup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Int}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    void addRowsCheck();

    int m_fromRow = -1;
    int m_toRow = -1;
};

}  // namespace CmdImpl::Preplan
