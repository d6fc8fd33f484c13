/*
 * Replaces the media of a program's file item by way of commands that other parts install in one
 * mutex-guarded store. A replacement works on a copy of that store: it waits for the LAN peers,
 * has a new item made beside the old one, waits for that item, gives it the old play state and
 * only then has the old one taken away. The begin and end commands must be installed beforehand,
 * or nothing is replaced. Because the waits run the event loop, item pointers are checked again
 * after them.
 */
#include "model/programreplace.h"

#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "engine/playrecords.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex& servicesMutex()
{
    static QMutex mutex;
    return mutex;
}

VFileReplaceServices& servicesStore()
{
    // A function-local static is built on first use, so a provider may fill the store during
    // static initialisation, whatever the order of the source files.
    static VFileReplaceServices services;
    return services;
}

// Whether the wait for the peers ran out of time (the wait's own answer:
// true on a time-out); without a wait installed there are no peers to wait for.
bool peersTimedOut(const VFileReplaceServices& s, int kind, const QStringList& guids, int timeoutMs, bool firstPhase)
{
    if (!s.waitPeersReady) {
        static bool logged = false;
        if (!logged)
            qInfo() << "VProgramManager: no LAN peer wait installed; a file replacement does not wait for peers";
        logged = true;
        return false;
    }
    return s.waitPeersReady(kind, guids, timeoutMs, firstPhase);
}

bool alive(const VSafeObject* object)
{
    return object && VSafeObjectRegistry::instance().isAlive(object);
}

qint64 alignedTime(int framesAhead)
{
    VEngineApi* api = VEngineApi::current();
    return api ? api->alignedTime(framesAhead) : 0;
}

}  // namespace

void setFileReplaceServices(VFileReplaceServices services)
{
    QMutexLocker locker(&servicesMutex());
    servicesStore() = std::move(services);
}

void updateFileReplaceServices(const std::function<void(VFileReplaceServices&)>& change)
{
    QMutexLocker locker(&servicesMutex());
    // The callback runs with the non-recursive mutex held: calling any of the three store
    // functions from inside it would deadlock.
    change(servicesStore());
}

VFileReplaceServices fileReplaceServices()
{
    QMutexLocker locker(&servicesMutex());
    return servicesStore();
}

bool VProgramManager::replaceFileItem(VProgramFileItemBase* oldItem, VMediaItemBase* media, bool option)
{
    // One copy serves the whole replacement, so hooks changed during the waits cannot mix two
    // sets.
    const VFileReplaceServices s = fileReplaceServices();
    if (!s.replaceBegin || !s.replaceEnd) {
        qWarning() << "VProgramManager: no file replacement commands installed; nothing replaced";
        return false;
    }
    const QStringList anyPeer{QString()};
    // The second phase starts only if the first did not time out, so the time limits add up to 7
    // seconds at most.
    if (peersTimedOut(s, 5, anyPeer, 5000, true) || peersTimedOut(s, 5, anyPeer, 2000, false)) {
        qWarning() << "VProgramManager: the LAN peers are not ready; the file is not replaced";
        return false;
    }
    // The waits run the event loop: the old item may be gone since.
    if (!alive(oldItem))
        return false;
    // All that is needed of the old item is read before replaceBegin; afterwards it is known only
    // by its guid.
    const int status = oldItem->state();
    const int resumeStatus = oldItem->resumeStatus();
    VProgramItem* program = oldItem->program();
    const QString programGuid = program ? program->guid() : QString();
    const QString oldGuid = oldItem->guid();

    VProgramFileItemBase* created = s.replaceBegin(VSafeObjectRegistry::createGuid(), oldGuid, oldItem->layer(),
                                                   media, programGuid, oldItem->record().position, option);
    if (!created)
        return false;
    const QString newGuid = created->guid();
    // The new item's load on the peers is waited for, not required.
    peersTimedOut(s, 3, {newGuid}, 5000, true);
    peersTimedOut(s, 3, {newGuid}, 2000, false);
    if (alive(created)) {
        // An item that failed to open hands on its resume status: failed with resume status
        // playing carries playing, while a paused item carries paused.
        const int carried = status == pellumar::kStatusOpenFailed ? resumeStatus : status;
        if (created->state() == pellumar::kStatusOpenFailed)
            created->setResumeStatus(carried);
        VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
        // The program is only compared by address here, not read, as the waits may have outlasted
        // it.
        const bool editCurrent = edit && program && edit->currentProgram() == program;
        const bool play = carried == pellumar::kStatusPlaying && !editCurrent;
        if (s.playPause)
            s.playPause(newGuid, play, alignedTime(2));
        else
            qWarning() << "VProgramManager: no file play command installed; the replacing item keeps its state";
    } else {
        created = nullptr;
    }
    // This runs even when the new item died during the waits; the old one is then ended with null
    // as its successor.
    s.replaceEnd(oldGuid, created);

    VCanvasItem* canvas = VCanvasManager::instance()->currentCanvas();
    VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, canvas ? canvas->currentProgram() : nullptr,
                                     false);
    return true;
}


// The hooks above, in the hook ledger.
namespace {

const VHookGroup kModelFileReplaceHooks(
    "model.fileReplace",
    [] { return fileReplaceServices(); },
    OST_HOOK(VFileReplaceServices, replaceBegin),
    OST_HOOK(VFileReplaceServices, replaceEnd),
    OST_HOOK(VFileReplaceServices, playPause),
    OST_HOOK(VFileReplaceServices, waitPeersReady));

}  // namespace
