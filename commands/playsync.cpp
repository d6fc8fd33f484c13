/*
 * Keeps the play synchronisation hooks in one struct guarded by a mutex and passes play, pause and
 * stop to them on a host. Readers take a copy under the lock, so hooks may be replaced from
 * another thread meanwhile.
 */
#include "commands/playsync.h"

#include "commands/commandpattern.h"
#include "core/hookledger.h"
#include "core/lanrole.h"

#include <QMutex>

namespace CmdImpl {

namespace {
QMutex g_syncMutex;
VPlaySync g_sync;
}  // namespace

void setPlaySync(VPlaySync sync)
{
    QMutexLocker locker(&g_syncMutex);
    g_sync = std::move(sync);
}

VPlaySync playSync()
{
    QMutexLocker locker(&g_syncMutex);
    return g_sync;
}

int hostDeviceRole()
{
    return VCMD::VCommandManager::instance()->lanLink()->deviceRole();
}

void syncPlayOperation(E_PlayCommand command, qint64 time)
{
    if (!isHostRole(hostDeviceRole()))
        return;
    // The hook is copied under the lock and called after its release: the mutex is not recursive,
    // so a hook calling setPlaySync() would otherwise deadlock.
    std::function<int(qint64)> send;
    {
        QMutexLocker locker(&g_syncMutex);
        // Any command other than play or pause is sent as a stop.
        send = command == PlayCommandPlay    ? g_sync.sendPlayCommand
               : command == PlayCommandPause ? g_sync.sendPauseCommand
                                             : g_sync.sendStopCommand;
    }
    if (!send) {
        qCDebug(lcCmdImpl) << "no UDP play synchronisation installed; operation" << int(command) << "at" << time
                           << "not sent";
        return;
    }
    send(time);
}

}  // namespace CmdImpl


// The hooks above, in the hook ledger.
namespace CmdImpl {
namespace {

const VHookGroup kCommandsPlaySyncHooks(
    "commands.playSync",
    [] {
        QMutexLocker locker(&g_syncMutex);
        return g_sync;
    },
    OST_HOOK(VPlaySync, sendPlayCommand),
    OST_HOOK(VPlaySync, sendPauseCommand),
    OST_HOOK(VPlaySync, sendStopCommand));

}  // namespace
}  // namespace CmdImpl
