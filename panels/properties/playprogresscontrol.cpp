/*
 * Steers file items and programs by running command objects and then waiting for the LAN peers.
 * Both seeks take the same path: note what is playing, pause, seek, wait, and restart two frames
 * ahead if something was playing. Some of these steps turn the event loop, so guids are kept and
 * objects are looked up again afterwards. The media detach and the peer wait are hooks; while one
 * is not connected, its step is logged and skipped.
 */
#include "panels/properties/playprogresscontrol.h"

#include "commands/programcommands.h"
#include "commands/programfileplayback.h"
#include "core/commandmanager.h"
#include "core/safeobject.h"
#include "engine/playrecords.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <QDebug>

#include <memory>

namespace PlayProgressControl {

namespace {

constexpr int kPlaying = pellumar::kStatusPlaying;

VProgramFileItemBase* fileByGuid(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
}

}  // namespace

qint64 alignedTime(int framesAhead)
{
    VEngineApi* api = VEngineApi::current();
    return api ? api->alignedTime(framesAhead) : 0;
}

VProgramItem* canvasProgram(const QString& canvasName)
{
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(canvasName);
    return canvas ? canvas->currentProgram() : nullptr;
}

void detachFromEditCanvas(VProgramFileItemBase* item)
{
    if (!item || !VSafeObjectRegistry::instance().isAlive(item))
        return;
    VProgramItem* edit = canvasProgram(QStringLiteral("EditCanvas"));
    if (!edit)
        return;
    VProgramFileItemBase* user = item->program() == edit ? item : nullptr;
    if (!user) {
        for (VProgramFileItemBase* other : item->usersOfSameCore())
            if (other->program() == edit) {
                user = other;
                break;
            }
    }
    if (!user)
        return;
    const auto detach = programCommandHooks().detachSharedMedia;
    if (!detach) {
        qWarning() << "play progress: no media detach is connected;" << user->guid() << "keeps sharing its engine media";
        return;
    }
    detach(user);
}

void playPauseFile(const QString& guid, bool play, qint64 time)
{
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::PlayPause>(guid, play, time));
}

void waitPeers(int kind, const QStringList& guids)
{
    const auto wait = VProgramManager::instance()->services().waitPeersReady;
    if (!wait) {
        qDebug().noquote() << "play progress: no LAN peer wait is connected; kind" << kind << "for"
                           << guids.join(QLatin1Char(' ')) << "not waited for";
        return;
    }
    // The waits run one after the other, so with both limits used up the caller is held for about
    // 5000 + 2000 = 7000 ms.
    wait(kind, guids, 5000, true);
    wait(kind, guids, 2000, false);
}

void seekFile(VProgramFileItemBase* item, qint64 position)
{
    if (!item || !VSafeObjectRegistry::instance().isAlive(item))
        return;
    const QString guid = item->guid();
    detachFromEditCanvas(item);
    // The detach may run the event loop (it waits for the new media).
    item = fileByGuid(guid);
    if (!item)
        return;
    // Read before the pause below, which would hide that the file was playing.
    const int status = item->state();
    playPauseFile(guid, false, 0);
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Seek>(guid, position));
    // The peers report the seek finished per file item: the wait names the file.
    waitPeers(FileSeekWait, {guid});
    // The peer wait turns the event loop too, so the file is looked up once more. The start time
    // is computed only now, because a value taken before the wait could already have passed.
    if (status == kPlaying && fileByGuid(guid))
        playPauseFile(guid, true, alignedTime(2));
}

void seekProgram(VProgramItem* program, qint64 position)
{
    if (!program || !VSafeObjectRegistry::instance().isAlive(program))
        return;
    const QString programGuid = program->guid();
    // Collected before the refresh and the pause can change the states, and as guids, which stay
    // valid when an item goes away.
    QStringList playing;
    for (VProgramFileItemBase* item :
         program->fileItemsMatching([](VProgramFileItemBase* f) { return f->state() == kPlaying; }))
        playing << item->guid();
    program->setPendingOperation(PendingStepSeek);
    VProgramManager::instance()->refreshEditCanvasFiles();
    // The refresh waits for peers and so runs the event loop: the program may be gone.
    program = VSafeObjectRegistry::instance().findAs<VProgramItem>(programGuid);
    if (!program)
        return;
    program->setPendingOperation(PendingNone);
    const bool wasPlaying = program->isPlaying();
    const int useFlag = program->useFlag();
    VCMD::runCommand(std::make_shared<CmdImpl::Program::PlayPause>(program, false, alignedTime(0)));
    // The pause is a step of the seek: the program keeps counting as playing.
    program->setPlaying(wasPlaying);
    VCMD::runCommand(std::make_shared<CmdImpl::Program::Seek>(program, position, alignedTime(0)));
    waitPeers(ProgramSeekWait, {programGuid});
    // What restarts is the program that is current on the canvas after the wait, not necessarily
    // the one that was sought. Any other use flag gives null, and the seek ends without a restart.
    VProgramItem* again = useFlag == UseFlagOutput    ? canvasProgram(QStringLiteral("OutputCanvas"))
                          : useFlag == UseFlagPreedit ? canvasProgram(QStringLiteral("EditCanvas"))
                                                      : nullptr;
    // One playing file is enough: with wasPlaying false and one guid in the list the restart still
    // runs, and the command receives both values.
    if (!again || (!wasPlaying && playing.isEmpty()))
        return;
    VCMD::runCommand(
        std::make_shared<CmdImpl::Program::PlayPauseEx>(again, true, wasPlaying, playing, alignedTime(2)));
}

}  // namespace PlayProgressControl
