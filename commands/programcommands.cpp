#include "commands/programcommands.h"

#include "commands/playsync.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <utility>

namespace CmdImpl::Program {

namespace {

// The program a replayed play, pause or stop acts on: the one its guid names,
// else the current program of the current canvas.
VProgramItem* replayedProgram(const VDataPack& pack, int typeId)
{
    const QString guid = pack.arg(0).toString();
    if (auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(guid))
        return program;
    VProgramItem* current = VProgramManager::instance()->currentProgram();
    if (guid != kNullObjectGuid)
        qCWarning(lcCmdImpl) << "command" << typeId << "names no program here:" << guid << "; acting on"
                             << (current ? current->guid() : QStringLiteral("no program (nothing happens)"));
    return current;
}

}  // namespace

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
    for (const QString& guid : m_programGuids) {
        if (auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(guid))
            program->clear(m_dropLayers);
    }
}

// ---- PlayPause -------------------------------------------------------------------

PlayPause::PlayPause(VProgramItem* program, bool play, qint64 time) : m_program(program), m_play(play), m_time(time)
{
    VDataPack::packArgs(m_arguments, program, play, time);
    addTarget(m_program, 0);
}

PlayPause::PlayPause(VDataPack pack) : VCommand(std::move(pack))
{
    m_program = replayedProgram(m_arguments, Type);
    VDataPack::unpackArg<1>(m_arguments, m_play);
    VDataPack::unpackArg<2>(m_arguments, m_time);
}

void PlayPause::redo()
{
    if (!m_program)
        return;
    syncPlayOperation(m_play ? 0 : 1, m_time);
    if (m_play)
        m_program->play(m_time);
    else
        m_program->pause(m_time);
}

// ---- PlayPauseEx -----------------------------------------------------------------

PlayPauseEx::PlayPauseEx(VProgramItem* program, bool play, bool programToo, const QList<VProgramFileItemBase*>& files,
                         qint64 time)
    : m_program(program), m_programToo(programToo), m_files(files), m_play(play), m_time(time)
{
    VDataPack::packArgs(m_arguments, program, programToo, files, play, time);
    addTarget(m_program, 0);
}

PlayPauseEx::PlayPauseEx(VDataPack pack) : VCommand(std::move(pack))
{
    m_program = replayedProgram(m_arguments, Type);
    VDataPack::unpackArg<1>(m_arguments, m_programToo);
    // An unregistered file item comes back as a null entry.
    VDataPack::unpackArg<2>(m_arguments, m_files);
    VDataPack::unpackArg<3>(m_arguments, m_play);
    VDataPack::unpackArg<4>(m_arguments, m_time);
}

void PlayPauseEx::redo()
{
    if (!m_program)
        return;
    syncPlayOperation(m_play ? 0 : 1, m_time);
    QList<VProgramFileItemBase*> files;
    for (VProgramFileItemBase* item : m_files)
        if (item)
            files << item;
    if (m_play)
        m_program->playFiles(m_programToo ? 1 : 0, files, m_time);
    else
        m_program->pauseFiles(m_programToo ? 1 : 0, files, m_time);
}

// ---- Stop ------------------------------------------------------------------------

Stop::Stop(VProgramItem* program, qint64 time) : m_program(program), m_time(time)
{
    VDataPack::packArgs(m_arguments, program, time);
    addTarget(m_program, 0);
}

Stop::Stop(VDataPack pack) : VCommand(std::move(pack))
{
    m_program = replayedProgram(m_arguments, Type);
    VDataPack::unpackArg<1>(m_arguments, m_time);
}

void Stop::redo()
{
    if (!m_program || m_program->isR6Program())
        return;
    syncPlayOperation(2, m_time);
    m_program->stop(m_time);
}

// ---- Seek ------------------------------------------------------------------------

Seek::Seek(VProgramItem* program, qint64 position, qint64 time)
    : m_program(program), m_position(position), m_time(time)
{
    VDataPack::packArgs(m_arguments, program, position, time);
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
    if (!m_first || !m_second)
        return;
    VProgramManager::instance()->swapPrograms(m_first, m_second);
    VMsgEngine::instance()->postAny(MsgId::ProgramsSwapped,
                                    Any(std::pair<VProgramItem*, VProgramItem*>(m_first, m_second)), false);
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

namespace {

CMDIMPL_REGISTER(AddProgram);
CMDIMPL_REGISTER(RemoveProgram);
CMDIMPL_REGISTER(PlayPause);
CMDIMPL_REGISTER(PlayPauseEx);
CMDIMPL_REGISTER(Stop);
CMDIMPL_REGISTER(Seek);
CMDIMPL_REGISTER(ClearProgram);
CMDIMPL_REGISTER(SwapProgram);
CMDIMPL_REGISTER(SetPointTime);

// The program model runs its nested play, pause and seek as these commands.
[[maybe_unused]] const bool programHooksInstalled = [] {
    VProgramCommands hooks = programCommandHooks();
    hooks.playPause = [](VProgramItem* program, bool play, qint64 time) {
        VCMD::runCommand(std::make_shared<PlayPause>(program, play, time));
    };
    hooks.seek = [](VProgramItem* program, qint64 position, qint64 time) {
        VCMD::runCommand(std::make_shared<Seek>(program, position, time));
    };
    setProgramCommands(hooks);
    VFileItemDetachCommands detach = fileItemDetachCommands();
    detach.playPauseFiles = [](VProgramItem* program, bool play, bool programToo, const QStringList& guids,
                               qint64 time) {
        QList<VProgramFileItemBase*> files;
        for (const QString& guid : guids)
            files << VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
        VCMD::runCommand(std::make_shared<PlayPauseEx>(program, play, programToo, files, time));
    };
    setFileItemDetachCommands(detach);
    return true;
}();

}  // namespace

}  // namespace CmdImpl::Program
