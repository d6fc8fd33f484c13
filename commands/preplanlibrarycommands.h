#pragma once
// The preplans of the media library as commands: saving the current program as
// a preplan or a main key visual, overwriting a preplan's stored content,
// renaming it and moving preplans between and within preplan groups. The new
// preplan's guid and the canvas snapshot are fixed when the command is built,
// so every host of the LAN makes the same preplan under the same guid with the
// same thumbnail.

#include "commands/commandpattern.h"
#include "core/programrecords.h"
#include "media/preplanmediaitem.h"

#include <QImage>
#include <QList>
#include <QString>

class VMediaGroup;
class VMediaItemBase;
class VPrePlanMediaItem;
class VProgramItem;

namespace CmdImpl::Preplan {

// What AddPreplan and AddMainKV share: the new preplan made from the current
// program at the moment redo runs.
class SavePrePlanBase : public VCommand
{
public:
    // The created preplan as a VMediaItemBase* (null until redo made one).
    Any result() const override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    VPrePlanMediaItem* created() const { return m_created; }
    QImage snapshot() const { return m_snapshot; }

protected:
    SavePrePlanBase() = default;
    explicit SavePrePlanBase(VDataPack pack) : VCommand(std::move(pack)) {}
    // The canvas as the snapshot file shows it; a null image when none was taken.
    static QImage takeSnapshot();
    void create(int kind);

    QString m_name;
    QString m_prePlanGuid;
    int m_groupRow = 0;
    QImage m_snapshot;
    bool m_startTimeFlag = true;
    QString m_programText;
    VPrePlanMediaItem* m_created = nullptr;
    int m_savedKind = 0;
};

class AddPreplan : public SavePrePlanBase
{
public:
    enum { Type = 301 };
    AddPreplan(const QString& name, const QString& prePlanGuid, int groupRow, bool startTimeFlag,
               VProgramItem* program);
    explicit AddPreplan(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Int}, {ArgKind::Child}, {ArgKind::Bool}, {ArgKind::Text}};
    }
    void redo() override { create(VPrePlanMediaItem::KvOrdinary); }
    int typeId() const override { return Type; }
};

class AddMainKV : public SavePrePlanBase
{
public:
    enum { Type = 302 };
    AddMainKV(const QString& name, const QString& prePlanGuid, int groupRow, bool pictureKv, bool startTimeFlag,
              VProgramItem* program);
    explicit AddMainKV(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Text},  {ArgKind::Int}, {ArgKind::Bool},
                {ArgKind::Child}, {ArgKind::Bool}, {ArgKind::Text}};
    }
    void redo() override { create(m_pictureKv ? VPrePlanMediaItem::KvMainStill : VPrePlanMediaItem::KvMain); }
    int typeId() const override { return Type; }

private:
    bool m_pictureKv = false;
};

class UpdatePrePlan : public VCommand
{
public:
    enum { Type = 307 };
    UpdatePrePlan(VPrePlanMediaItem* preplan, int kind, bool storeFlag, VProgramItem* program);
    explicit UpdatePrePlan(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}, {ArgKind::Bool}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VPrePlanMediaItem* m_prePlan = nullptr;
    int m_kind = 0;
    bool m_storeFlag = true;
    QString m_programText;
};

class ModifyPrePlanAttr : public VCommand
{
public:
    enum { Type = 306 };
    ModifyPrePlanAttr(VPrePlanMediaItem* preplan, const QString& newName, const QList<st_ProgramFileStru>& records);
    explicit ModifyPrePlanAttr(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Child}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_oldName;
    VPrePlanMediaItem* m_prePlan = nullptr;
    QString m_newName;
    QList<st_ProgramFileStru> m_records;
};

// Sent by LAN peers only: built from their pack.
class MovePrePlan : public VCommand
{
public:
    enum { Type = 315 };
    explicit MovePrePlan(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}, {ArgKind::Int}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VMediaGroup* m_group = nullptr;
    // Found by guid when the command runs.
    QStringList m_itemGuids;
    int m_start = 0;
    int m_end = 0;
};

class MovePrePlanToOtherGroup : public VCommand
{
public:
    enum { Type = 310 };
    MovePrePlanToOtherGroup(VPrePlanMediaItem* preplan, const QList<VPrePlanMediaItem*>& moved,
                            const QString& groupName);
    explicit MovePrePlanToOtherGroup(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VPrePlanMediaItem* m_prePlan = nullptr;
    // Found by guid when the command runs; a preplan that has gone is left out.
    QStringList m_movedGuids;
    QString m_groupName;
};

}  // namespace CmdImpl::Preplan
