/*
 * Keeps one shared set of hooks behind a mutex, changed in place under the lock and handed out as
 * a copy, so a hook itself runs without the lock held. The same mutex guards the names already
 * logged as not installed.
 */
#include "commands/programfileservices.h"

#include "commands/commandpattern.h"
#include "core/hookledger.h"

#include <QMutex>
#include <QSet>

namespace {
QMutex g_mutex;
VProgramFileCommandServices g_services;
QSet<QByteArray> g_logged;
}  // namespace

void updateProgramFileCommandServices(const std::function<void(VProgramFileCommandServices&)>& change)
{
    QMutexLocker locker(&g_mutex);
    // Runs while the mutex is held, so a change that calls back into these functions would
    // deadlock.
    change(g_services);
}

VProgramFileCommandServices programFileCommandServices()
{
    QMutexLocker locker(&g_mutex);
    return g_services;
}

void logMissingProgramFileService(const char* name)
{
    {
        QMutexLocker locker(&g_mutex);
        if (g_logged.contains(name))
            return;
        g_logged.insert(name);
    }
    qCWarning(lcCmdImpl) << "file item commands: no" << name << "installed; skipped";
}


// The hooks above, in the hook ledger.
namespace {

const VHookGroup kCommandsProgramFileHooks(
    "commands.programFile",
    [] { return programFileCommandServices(); },
    OST_HOOK(VProgramFileCommandServices, tabletServer),
    OST_HOOK(VProgramFileCommandServices, switchPlayListEntry));

}  // namespace
