/*
 * Runs operations on programs, such as play, pause, stop, seek, clear and swap, as commands that
 * can be packed for LAN peers. A constructor packs or unpacks the arguments, redo finds the
 * program and acts on it, and operationNote reports afterwards what redo did. Play, pause and stop
 * find their program through ProgramTarget, which may let the current program stand in on a peer;
 * the others act only on the programs named. redo therefore has to run before the notes that
 * depend on texts it stores. The hooks installed at the end let the program model issue the same
 * commands.
 */
#include "commands/programcommands.h"

#include "commands/commandsinstall.h"
#include "commands/operationnotes.h"
#include "commands/playsync.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <QTime>

#include <utility>

namespace CmdImpl::Program {

// ---- ProgramTarget ---------------------------------------------------------------

void ProgramTarget::setLocal(const VProgramItem* program)
{
    // A null program is kept as the null guid, and a local command never falls back to the current
    // program: it acts on what the operator named or on nothing.
    m_guid = program ? program->guid() : kNullObjectGuid;
    m_standsForCurrent = false;
}

// The fallback is decided once, when the command is rebuilt: a guid that finds no program here
// makes the current program stand in. The null guid does so without a warning, since it names no
// program that could be missing.
void ProgramTarget::setReplayed(const VDataPack& pack, int typeId)
{
    m_guid = pack.arg(0).toString();
    m_standsForCurrent = !findTarget<VProgramItem>(m_guid);
    if (m_standsForCurrent && m_guid != kNullObjectGuid)
        qCWarning(lcCmdImpl) << "command" << typeId << "names no program here:" << m_guid
                             << "; it acts on the current program when it runs";
}

// The guid is looked up anew at each run, so a program that has appeared since the command was
// built is preferred to the current one. A program that was known at first and has gone since
// gives null with a warning, because acting on another program would not be what was asked. A
// local command built without a program gives null silently.
VProgramItem* ProgramTarget::resolve(int typeId) const
{
    if (VProgramItem* program = findTarget<VProgramItem>(m_guid))
        return program;
    if (m_standsForCurrent) {
        VProgramItem* current = VProgramManager::instance()->currentProgram();
        if (!current)
            qCInfo(lcCmdImpl) << "command" << typeId << "finds no current program; nothing happens";
        return current;
    }
    if (m_guid != kNullObjectGuid)
        qCWarning(lcCmdImpl) << "command" << typeId << "refused: program" << m_guid << "has gone since it was issued";
    return nullptr;
}

// The pack stays in the base class's arguments; nothing is unpacked here.
AddProgram::AddProgram(VDataPack pack) : VCommand(std::move(pack)) {}

// ---- RemoveProgram ---------------------------------------------------------------

RemoveProgram::RemoveProgram(VProgramItem* program) : m_program(program)
{
    VDataPack::packArgs(m_arguments, program);
    addTarget(m_program, 0);
}

RemoveProgram::RemoveProgram(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_program, 0);
}

void RemoveProgram::redo()
{
    // The text is taken while the program still exists, because operationNote is answered after
    // the removal.
    m_removedText = programText(m_program);
    if (m_program)
        VProgramManager::instance()->removeProgram(m_program);
}

// ---- ClearProgram ----------------------------------------------------------------

ClearProgram::ClearProgram(const QStringList& programGuids, bool dropLayers)
    : m_programGuids(programGuids), m_dropLayers(dropLayers)
{
    VDataPack::packArgs(m_arguments, QList<QString>(programGuids), dropLayers);
}

ClearProgram::ClearProgram(VDataPack pack) : VCommand(std::move(pack))
{
    QList<QString> guids;
    VDataPack::unpackArgs(m_arguments, guids, m_dropLayers);
    m_programGuids = guids;
}

void ClearProgram::redo()
{
    // Emptied first, so that a second run does not list programs twice. A guid without a program
    // is skipped and the others are still cleared; the text is taken before clear() changes the
    // program.
    m_clearedTexts.clear();
    for (const QString& guid : m_programGuids) {
        if (auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(guid)) {
            m_clearedTexts << programText(program);
            program->clear(m_dropLayers);
        }
    }
}

// ---- PlayPause -------------------------------------------------------------------

PlayPause::PlayPause(VProgramItem* program, bool play, qint64 time) : m_play(play), m_time(time)
{
    VDataPack::packArgs(m_arguments, program, play, time);
    m_target.setLocal(program);
}

PlayPause::PlayPause(VDataPack pack) : VCommand(std::move(pack))
{
    // Reads m_arguments and not pack, which has been moved into the base class. setReplayed takes
    // argument 0, so the unpacking goes on at 1.
    m_target.setReplayed(m_arguments, Type);
    VDataPack::unpackArg<1>(m_arguments, m_play);
    VDataPack::unpackArg<2>(m_arguments, m_time);
}

void PlayPause::redo()
{
    VProgramItem* program = m_target.resolve(Type);
    m_programText.clear();
    if (!program)
        return;
    // Compared before play or pause changes the state. Play on a program that is already playing
    // leaves the text empty, so nothing is logged, but the call below still runs with the new
    // time.
    if (program->isPlaying() != m_play)
        m_programText = programText(program);
    syncPlayOperation(m_play ? PlayCommandPlay : PlayCommandPause, m_time);
    if (m_play)
        program->play(m_time);
    else
        program->pause(m_time);
}

// ---- PlayPauseEx -----------------------------------------------------------------

PlayPauseEx::PlayPauseEx(VProgramItem* program, bool play, bool programToo, const QList<VProgramFileItemBase*>& files,
                         qint64 time)
    : PlayPauseEx(program, play, programToo, guidsOf(files), time)
{
}

// Both local constructors end here, so items and guids give the same pack. The pack order differs
// from the parameters: play comes second in the call but is argument 3, after the program flag and
// the guids.
PlayPauseEx::PlayPauseEx(VProgramItem* program, bool play, bool programToo, const QStringList& fileGuids, qint64 time)
    : m_programToo(programToo), m_fileGuids(fileGuids), m_play(play), m_time(time)
{
    // The items travel as a list of guids, as the typed form of a list of items writes them.
    VDataPack::packArgs(m_arguments, program, programToo, QList<QString>(fileGuids), play, time);
    m_target.setLocal(program);
}

PlayPauseEx::PlayPauseEx(VDataPack pack) : VCommand(std::move(pack))
{
    m_target.setReplayed(m_arguments, Type);
    VDataPack::unpackArg<1>(m_arguments, m_programToo);
    QList<QString> guids;
    VDataPack::unpackArg<2>(m_arguments, guids);
    m_fileGuids = guids;
    VDataPack::unpackArg<3>(m_arguments, m_play);
    VDataPack::unpackArg<4>(m_arguments, m_time);
}

void PlayPauseEx::redo()
{
    VProgramItem* program = m_target.resolve(Type);
    m_programText.clear();
    if (!program)
        return;
    m_programText = programText(program);
    QList<VProgramFileItemBase*> files;
    // Items are looked up at run time, and missing ones do not stop the rest. The log counts those
    // found: three guids with one unknown give 2. The null guid is dropped without a message.
    for (const QString& guid : m_fileGuids) {
        if (auto* item = findTarget<VProgramFileItemBase>(guid))
            files << item;
        else if (guid != kNullObjectGuid)
            qCInfo(lcCmdImpl) << "command" << int(Type) << "leaves out file item" << guid << ": none here";
    }
    m_fileCount = int(files.size());
    syncPlayOperation(m_play ? PlayCommandPlay : PlayCommandPause, m_time);
    if (m_play)
        program->playFiles(m_programToo ? 1 : 0, files, m_time);
    else
        program->pauseFiles(m_programToo ? 1 : 0, files, m_time);
}

// ---- Stop ------------------------------------------------------------------------

Stop::Stop(VProgramItem* program, qint64 time) : m_time(time)
{
    VDataPack::packArgs(m_arguments, program, time);
    m_target.setLocal(program);
}

Stop::Stop(VDataPack pack) : VCommand(std::move(pack))
{
    m_target.setReplayed(m_arguments, Type);
    VDataPack::unpackArg<1>(m_arguments, m_time);
}

void Stop::redo()
{
    VProgramItem* program = m_target.resolve(Type);
    m_programText.clear();
    // An R6 program is left alone before the sync call, so neither a sync nor a log line results.
    if (!program || program->isR6Program())
        return;
    m_programText = programText(program);
    syncPlayOperation(PlayCommandStop, m_time);
    program->stop(m_time);
}

// ---- Seek ------------------------------------------------------------------------

Seek::Seek(VProgramItem* program, qint64 position, qint64 time)
    : m_program(program), m_position(position), m_time(time)
{
    VDataPack::packArgs(m_arguments, program, position, time);
    // The target is optional here, so redo and operationNote test the pointer. No current program
    // stands in: a seek without its program does nothing.
    addTarget(m_program, 0);
}

Seek::Seek(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_program, 0);
    VDataPack::unpackArg<1>(m_arguments, m_position);
    VDataPack::unpackArg<2>(m_arguments, m_time);
}

void Seek::redo()
{
    if (m_program)
        m_program->seek(m_position, m_time);
}

// ---- SwapProgram -----------------------------------------------------------------

SwapProgram::SwapProgram(VProgramItem* first, VProgramItem* second) : m_first(first), m_second(second)
{
    VDataPack::packArgs(m_arguments, first, second);
    addTarget(m_first, 0);
    addTarget(m_second, 1);
}

SwapProgram::SwapProgram(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_first, 0);
    addTarget(m_second, 1);
}

void SwapProgram::redo()
{
    // A swap needs both programs; with one missing the order stays and no message is posted.
    if (!m_first || !m_second)
        return;
    VProgramManager::instance()->swapPrograms(m_first, m_second);
    // Posted after the swap, so that listeners see the new order. A listener has to read the value
    // as exactly this pair type.
    VMsgEngine::instance()->postAny(MsgId::ProgramsSwapped,
                                    std::pair<VProgramItem*, VProgramItem*>(m_first, m_second), false);
}

// ---- SetPointTime ----------------------------------------------------------------

SetPointTime::SetPointTime(VProgramItem* program, int pointTime) : m_program(program), m_pointTime(pointTime)
{
    VDataPack::packArgs(m_arguments, program, pointTime);
    addTarget(m_program, 0);
}

SetPointTime::SetPointTime(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_program, 0);
    VDataPack::unpackArg<1>(m_arguments, m_pointTime);
}

void SetPointTime::redo()
{
    // Pauses a playing program and seeks through nested commands (not forwarded).
    if (m_program)
        m_program->setPosition(m_pointTime);
}

// ---- the operation log's lines -----------------------------------------------------

namespace {

// Clamped to one day, from 0 to 86399999 ms, because QTime wraps at midnight and the cast to int
// needs a small value. 3725000 gives 01:02:05, -5 gives 00:00:00 and 90000000 gives 23:59:59
// instead of 01:00:00. Milliseconds are cut off, not rounded.
QString positionText(qint64 ms)
{
    return QTime(0, 0).addMSecs(int(qBound<qint64>(0, ms, 86399999))).toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace

// Answered from the stored text and not from m_program, which may no longer be usable after the
// removal.
VCMD::VOperationNote RemoveProgram::operationNote() const
{
    if (m_removedText.isEmpty())
        return {};
    return note(NoteProgram, noteText("删除节目：%1").arg(m_removedText));
}

VCMD::VOperationNote ClearProgram::operationNote() const
{
    if (m_clearedTexts.isEmpty())
        return {};
    return note(NoteProgram, noteText("清空节目：%1").arg(namesText(m_clearedTexts)));
}

VCMD::VOperationNote PlayPause::operationNote() const
{
    // Empty when no program was found or when it was already in the requested state.
    if (m_programText.isEmpty())
        return {};
    return note(NoteProgram, m_play ? noteText("播放：%1").arg(m_programText) : noteText("暂停：%1").arg(m_programText));
}

VCMD::VOperationNote PlayPauseEx::operationNote() const
{
    if (m_programText.isEmpty())
        return {};
    // Written whenever a program was found, without comparing play states as PlayPause does.
    return note(NoteProgram, m_play ? noteText("播放：%1的%2个文件").arg(m_programText).arg(m_fileCount)
                                    : noteText("暂停：%1的%2个文件").arg(m_programText).arg(m_fileCount));
}

VCMD::VOperationNote Stop::operationNote() const
{
    if (m_programText.isEmpty())
        return {};
    return note(NoteProgram, noteText("停止：%1").arg(m_programText));
}

VCMD::VOperationNote Seek::operationNote() const
{
    // Seeking leaves the program in place, so its text can be read now instead of being stored by
    // redo. The guid goes along as a third part, as in SetPointTime's note.
    if (!m_program)
        return {};
    return note(NoteProgram, noteText("定位：%1 到 %2").arg(programText(m_program), positionText(m_position)),
                m_program->guid());
}

VCMD::VOperationNote SwapProgram::operationNote() const
{
    if (!m_first || !m_second)
        return {};
    return note(NoteProgram, noteText("交换节目顺序：%1 与 %2").arg(programText(m_first), programText(m_second)));
}

VCMD::VOperationNote SetPointTime::operationNote() const
{
    if (!m_program)
        return {};
    return note(NoteProgram, noteText("定位：%1 到 %2").arg(programText(m_program), positionText(m_pointTime)),
                m_program->guid());
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerProgramCommands()
{
    // A type without a line here cannot be rebuilt from a peer's pack.
    registerCommand<AddProgram>();
    registerCommand<RemoveProgram>();
    registerCommand<PlayPause>();
    registerCommand<PlayPauseEx>();
    registerCommand<Stop>();
    registerCommand<Seek>();
    registerCommand<ClearProgram>();
    registerCommand<SwapProgram>();
    registerCommand<SetPointTime>();
}

namespace {

// The program model runs its nested play, pause and seek as these commands.
}  // namespace

void installProgramCommandHooks()
{
    // Starts from the hooks already installed and replaces two of them; storing a fresh set would
    // lose the others. The lambdas capture nothing, so they stay valid for as long as they are
    // installed.
    VProgramCommands hooks = programCommandHooks();
    hooks.playPause = [](VProgramItem* program, bool play, qint64 time) {
        VCMD::runCommand(std::make_shared<PlayPause>(program, play, time));
    };
    hooks.seek = [](VProgramItem* program, qint64 position, qint64 time) {
        VCMD::runCommand(std::make_shared<Seek>(program, position, time));
    };
    setProgramCommands(hooks);
    // The same read, change and store for the detach commands. Items arrive as guids, which
    // selects the guid constructor of PlayPauseEx, and redo leaves out those that no longer exist
    // when it runs.
    VFileItemDetachCommands detach = fileItemDetachCommands();
    detach.playPauseFiles = [](VProgramItem* program, bool play, bool programToo, const QStringList& guids,
                               qint64 time) {
        VCMD::runCommand(std::make_shared<PlayPauseEx>(program, play, programToo, guids, time));
    };
    setFileItemDetachCommands(detach);
}

}  // namespace CmdImpl::Program
