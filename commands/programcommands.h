#pragma once
// Commands on whole programs: play or pause at an engine time (the whole
// program or a chosen set of its file items), stop, seek, jump to a point in
// time, empty, remove, and swap the order of two programs.

#include "commands/commandpattern.h"

#include <QList>
#include <QString>
#include <QStringList>

class VProgramItem;
class VProgramFileItemBase;

namespace CmdImpl::Program {

// Exists so that its type id has a creator; changes nothing.
class AddProgram : public VCommand
{
public:
    enum { Type = 401 };
    explicit AddProgram(VDataPack pack);
    static PackLayout layout() { return {}; }
    void redo() override {}
    void undo() override {}
    int typeId() const override { return Type; }
};

class RemoveProgram : public VCommand
{
public:
    enum { Type = 402 };
    explicit RemoveProgram(VProgramItem* program);
    explicit RemoveProgram(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_removedText;
    VProgramItem* m_program = nullptr;
};

// Empties every listed program that still exists; the guids are resolved when it runs.
class ClearProgram : public VCommand
{
public:
    enum { Type = 403 };
    ClearProgram(const QStringList& programGuids, bool dropLayers);
    explicit ClearProgram(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Child}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QStringList m_clearedTexts;
    QStringList m_programGuids;
    bool m_dropLayers = false;
};

// The program a play, pause or stop acts on, found by guid when the command
// runs. Rebuilt from a pack, a guid that named no program here when the
// command was built stands for the current program of the current canvas at
// the time it runs; a program that was there when it was built but has gone
// by then refuses the command (logged).
class ProgramTarget
{
public:
    void setLocal(const VProgramItem* program);
    void setReplayed(const VDataPack& pack, int typeId);
    // Null when nothing is to be done (no program, or refused).
    VProgramItem* resolve(int typeId) const;
    QString guid() const { return m_guid; }

private:
    QString m_guid = kNullObjectGuid;
    bool m_standsForCurrent = false;
};

// Plays or pauses a program at an engine time.
class PlayPause : public VCommand
{
public:
    enum { Type = 404 };
    PlayPause(VProgramItem* program, bool play, qint64 time);
    explicit PlayPause(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Time}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    QString programGuid() const { return m_target.guid(); }
    qint64 time() const { return m_time; }

private:
    QString m_programText;  // set when the program changed its state
    ProgramTarget m_target;
    bool m_play = false;
    qint64 m_time = 0;
};

// Plays or pauses the listed file items of a program (with programToo the
// program's own clock too) at an engine time. The items are found by guid
// when the command runs; one that has gone by then is left out (logged).
class PlayPauseEx : public VCommand
{
public:
    enum { Type = 405 };
    PlayPauseEx(VProgramItem* program, bool play, bool programToo, const QList<VProgramFileItemBase*>& files,
                qint64 time);
    PlayPauseEx(VProgramItem* program, bool play, bool programToo, const QStringList& fileGuids, qint64 time);
    explicit PlayPauseEx(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Child}, {ArgKind::Bool}, {ArgKind::Time}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    QStringList fileGuids() const { return m_fileGuids; }

private:
    QString m_programText;
    int m_fileCount = 0;
    ProgramTarget m_target;
    bool m_programToo = false;
    QStringList m_fileGuids;
    bool m_play = false;
    qint64 m_time = 0;
};

class Stop : public VCommand
{
public:
    enum { Type = 408 };
    Stop(VProgramItem* program, qint64 time);
    explicit Stop(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Time}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_programText;
    ProgramTarget m_target;
    qint64 m_time = 0;
};

class Seek : public VCommand
{
public:
    enum { Type = 409 };
    Seek(VProgramItem* program, qint64 position, qint64 time);
    explicit Seek(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Time}, {ArgKind::Time}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramItem* m_program = nullptr;
    qint64 m_position = 0;
    qint64 m_time = 0;
};

// Swaps the order of two programs and announces it (1297, synchronously).
class SwapProgram : public VCommand
{
public:
    enum { Type = 412 };
    SwapProgram(VProgramItem* first, VProgramItem* second);
    explicit SwapProgram(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramItem* m_first = nullptr;
    VProgramItem* m_second = nullptr;
};

// Moves a program to a point in time (paused first when playing).
class SetPointTime : public VCommand
{
public:
    enum { Type = 413 };
    SetPointTime(VProgramItem* program, int pointTime);
    explicit SetPointTime(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VProgramItem* m_program = nullptr;
    int m_pointTime = 0;
};

}  // namespace CmdImpl::Program
