#pragma once
// Recalling a preplan as commands, so that every host of the LAN builds the
// same programs, layers and file items under the same ids: Insert adds the
// stored programs beside what plays, PreOpen readies them for a switch, and
// PushOut shows them through the switch effect and retires what showed
// before. The ids are fixed when the command is built; redo only creates what
// was prepared, and refuses (logged) when one of the new ids is in use or the
// preplan has gone. Preplans, programs and canvases are found by guid when
// the command runs.

#include "commands/commandpattern.h"

#include <QList>
#include <QMap>
#include <QString>

#include <utility>

class VCanvasItem;
class VPrePlanMediaItem;
class VProgramItem;

namespace CmdImpl::Preplan {

// A new program guid with its use flag, in the order of the stored programs.
using ProgramFlags = QList<std::pair<QString, int>>;

class Insert : public VCommand
{
public:
    enum { Type = 317 };
    explicit Insert(VPrePlanMediaItem* preplan);
    explicit Insert(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}, {ArgKind::Child}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }
    // The created programs, a QList<VProgramItem*>.
    Any result() const override;

    ProgramFlags programFlags() const { return m_programFlags; }
    QMap<QString, QString> guidMap() const { return m_guidMap; }

private:
    QString m_prePlanGuid = kNullObjectGuid;
    ProgramFlags m_programFlags;
    QMap<QString, QString> m_guidMap;
    QList<VDataPack> m_prepared;
    QList<VProgramItem*> m_created;
};

class PreOpen : public VCommand
{
public:
    enum { Type = 304 };
    PreOpen(VPrePlanMediaItem* preplan, bool toOutput);
    explicit PreOpen(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text},         {ArgKind::Child},     {ArgKind::Child},     {ArgKind::Text, false},
                {ArgKind::Int, false}, {ArgKind::Int, false}, {ArgKind::Bool, false}};
    }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override;

    ProgramFlags programList() const { return m_programList; }
    QMap<QString, QString> guidMap() const { return m_guidMap; }
    // The preplan it opens, found by guid now; null when there is none (any more).
    VPrePlanMediaItem* prePlan() const;

private:
    QString m_prePlanGuid = kNullObjectGuid;
    ProgramFlags m_programList;
    QMap<QString, QString> m_guidMap;
    QString m_prePlanName;
    int m_groupRow = -1;
    int m_indexInGroup = 0;
    bool m_toOutput = true;
    QList<VDataPack> m_prepared;
    QList<VProgramItem*> m_created;
};

class PushOut : public VCommand
{
public:
    enum { Type = 305 };
    PushOut(const QList<VProgramItem*>& programs, const QList<VCanvasItem*>& canvases);
    explicit PushOut(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Child}, {ArgKind::Child}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QStringList m_programGuids;
    QStringList m_canvasGuids;
};

// Installs the three as the preplan activation's steps (done at start-up).
void installPreplanCommands();

}  // namespace CmdImpl::Preplan
