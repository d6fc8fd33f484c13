/*
 * Brings a preplan onto a canvas, either beside the running programs or in their place, as a
 * sequence of commands and waits for the peers. The steps themselves are installed services, which
 * each activation copies once at its start. Since a wait can run the event loop, objects may
 * vanish during it; guids are therefore saved before each wait and resolved again after it, and
 * the activation stops when something essential has gone. Shortcuts, main-KV keys and clips that
 * reach their end enter through the hooks installed here, and end in switchPrePlan.
 */
#include "commands/preplaninvoker.h"

#include "commands/commandsinstall.h"
#include "commands/programcommands.h"
#include "core/command.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/questionservice.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QTimer>

namespace {

// Guards the services struct only while it is copied in or out. No service is called under this
// lock.
QMutex g_servicesMutex;

VPreplanInvokerServices& servicesRef()
{
    static VPreplanInvokerServices services;
    return services;
}

// Asks the registry about the address, so a pointer to an object deleted meanwhile can be tested
// without reading the object. Null counts as not alive.
bool isAlive(const VSafeObject* object)
{
    return object && VSafeObjectRegistry::instance().isAlive(object);
}

bool readSetting(const char* key)
{
    return VConfiger::instance()->getBool(QString::fromLatin1(key));
}

// Without the hook this returns at once, and the caller carries on as if the peers had answered.
void waitPeers(const VPreplanInvokerServices& s, int kind, const QString& guid, int timeoutMs, bool includeSelf)
{
    if (s.waitPeersReady)
        s.waitPeersReady(kind, {guid}, timeoutMs, includeSelf);
    else
        qDebug() << "VPreplanInvoker: no LAN peer wait installed; kind" << kind << "not asked";
}

qint64 alignedTime(int framesAhead)
{
    // Gives 0 when no engine is present, so commands can still be built without one.
    VEngineApi* api = VEngineApi::current();
    return api ? api->alignedTime(framesAhead) : 0;
}

// The first created program starts (or is paused) at the same frame everywhere.
// What a wait for the peers may have removed is found again by guid after it.
template <class T>
T* foundAfterWait(const QString& guid)
{
    // The typed lookup by guid replaces a pointer held across the wait, which might dangle by now.
    // Callers must stop on null; the reason is already logged here.
    T* object = VSafeObjectRegistry::instance().findAs<T>(guid);
    if (!object)
        qWarning() << "VPreplanInvoker:" << guid << "went while the peers were waited for; the switch stops";
    return object;
}

// Unlike foundAfterWait, this drops vanished programs silently and keeps the order of the rest: of
// three guids whose second has gone, the first and third come back.
QList<VProgramItem*> programsAfterWait(const QStringList& guids)
{
    QList<VProgramItem*> programs;
    for (const QString& guid : guids)
        if (auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(guid))
            programs << program;
    return programs;
}

QStringList guidsOfPrograms(const QList<VProgramItem*>& programs)
{
    QStringList guids;
    for (const VProgramItem* program : programs)
        if (program)
            guids << program->guid();
    return guids;
}

void startFirst(VProgramItem* program, bool play)
{
    // The time, two frames ahead, is worked out once on this host and travels inside the command,
    // so the peers get the same moment instead of computing their own.
    VCMD::runCommand(std::make_shared<CmdImpl::Program::PlayPause>(program, play, alignedTime(2)));
}

// The operation log's line of a preplan shown (module "预案").
void logRecalled(const QString& name)
{
    constexpr int kPreplanLogModule = 8;
    VLogMsgManage::instance()->logInfo(kPreplanLogModule, VPreplanInvoker::tr("调用预案：%1").arg(name));
}

void postSwitchRefused()
{
    VMsgEngine::instance()->postMessage(MsgId::PreplanSwitchRefused, false);
}

// The end of play of a clip whose end mode is "next preplan" or "chosen
// preplan" switches the output canvas to that preplan. It runs once the end
// of play has been handled: the switch waits for the peers, which runs the
// event loop. A backup or slave its master drives does not switch on its
// own; the master's switch reaches it as commands.
void switchAtEnd(bool next, const QString& chosenGuid)
{
    // The guid is captured by value because the caller's string may be gone when the timer fires.
    // With the application object as context, the call is dropped if that object no longer exists.
    QTimer::singleShot(0, QCoreApplication::instance(), [next, chosenGuid] {
        if (!VCMD::VCommandManager::instance()->isLocal()) {
            qInfo() << "VPreplanInvoker: the end of play switches no preplan here; the master's switch comes over the link";
            return;
        }
        VMediaManager* media = VMediaManager::instance();
        // The next preplan is determined now, when the timer fires, not when the clip ended.
        VPrePlanMediaItem* preplan =
            next ? media->nextMainKv() : VSafeObjectRegistry::instance().findAs<VPrePlanMediaItem>(chosenGuid);
        // Being in the registry is not enough: a preplan that the media library does not contain
        // is not switched to either.
        if (!preplan || !media->contains(preplan)) {
            qInfo().noquote() << "VPreplanInvoker: the end of play names no preplan to switch to"
                              << (next ? QStringLiteral("(no next preplan in its group)") : chosenGuid);
            return;
        }
        // Not forced: whether the new programs play depends on the output canvas as switchPrePlan
        // finds it.
        VPreplanInvoker::switchPrePlan(preplan, true, false);
    });
}

}  // namespace

void installPreplanSwitchHooks()
{
    // Preplan shortcuts and main-KV keys switch through here.
    VPrePlanServices s = prePlanServices();
    // The services are read, changed in one entry and written back, so entries set by others are
    // kept.
    s.switchPrePlan = &VPreplanInvoker::switchPrePlan;
    setPrePlanServices(s);
    updateFileItemServices([](VFileItemServices& s) {
        s.switchNextPreplan = [] { switchAtEnd(true, QString()); };
        s.switchPreplan = [](const QString& preplanGuid) { switchAtEnd(false, preplanGuid); };
    });
}

void setPreplanInvokerServices(VPreplanInvokerServices services)
{
    QMutexLocker locker(&g_servicesMutex);
    servicesRef() = std::move(services);
}

// Returns a copy, so an activation under way keeps the same hooks even if they are replaced during
// one of its waits.
VPreplanInvokerServices preplanInvokerServices()
{
    QMutexLocker locker(&g_servicesMutex);
    return servicesRef();
}

QString VPreplanInvoker::tr(const char* text)
{
    return QCoreApplication::translate("VPreplanInvoker", text);
}

void VPreplanInvoker::invoke(VPrePlanMediaItem* preplan)
{
    if (!preplan)
        return;
    const VPreplanInvokerServices s = preplanInvokerServices();
    if (!s.insert) {
        qWarning() << "VPreplanInvoker: no insert command installed; the preplan is not inserted";
        return;
    }
    const bool real = readSetting("RealMode");
    VCanvasItem* canvas =
        VCanvasManager::instance()->canvasByName(real ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas"));
    if (canvas) {
        // The match is by name, not by guid: any program on the canvas named like the preplan
        // stops the insertion. Without a canvas the test is skipped and the insertion goes on.
        for (VProgramItem* program : canvas->programs()) {
            if (program->name() != preplan->name())
                continue;
            tellOperator(VQuestion::Warning, tr("提示"), tr("该预案正在播放中！"));
            return;
        }
    }
    if (!VFileSwitchDetector::instance()->canSwitch() || !isAlive(preplan))
        return;
    const QString preplanGuid = preplan->guid();
    waitPeers(s, 5, preplanGuid, 5000, false);
    preplan = foundAfterWait<VPrePlanMediaItem>(preplanGuid);
    if (!preplan)
        return;
    // Copied now because the log line is written after two more waits, when the preplan may no
    // longer exist.
    const QString name = preplan->name();
    const QList<VProgramItem*> created = s.insert(preplan);
    // An empty result gives null here, which isAlive turns down, so it ends in the else branch
    // below.
    VProgramItem* first = created.isEmpty() ? nullptr : created.first();
    if (isAlive(first)) {
        const QString firstGuid = first->guid();
        // First all hosts including this one get up to 10 seconds, then the peers alone 2 more.
        // With the 5 seconds before the insertion, the time limits add up to 17 seconds.
        waitPeers(s, 0, firstGuid, 10000, true);
        waitPeers(s, 0, firstGuid, 2000, false);
        first = foundAfterWait<VProgramItem>(firstGuid);
        if (!first)
            return;
        // Plays only when the program is flagged for the output; on the edit side it is set to
        // paused.
        startFirst(first, first->useFlag() == UseFlagOutput);
        logRecalled(name);
        postSwitchRefused();
    } else if (!VFileSwitchDetector::instance()->canSwitch()) {
        postSwitchRefused();
    }
}

void VPreplanInvoker::switchPrePlan(VPrePlanMediaItem* preplan, bool toOutput, bool force)
{
    const VPreplanInvokerServices s = preplanInvokerServices();
    // Both steps are required before anything starts, since programs pre-opened without a push-out
    // would never be shown.
    if (!s.preOpen || !s.pushOut) {
        qWarning() << "VPreplanInvoker: no pre-open or push-out command installed; the preplan is not switched to";
        return;
    }
    if (!VFileSwitchDetector::instance()->canSwitch()) {
        if (s.showSwitchBusyTip)
            s.showSwitchBusyTip();
        else
            qWarning() << "VPreplanInvoker: a switch is running; the preplan waits for the next request";
        return;
    }
    if (!isAlive(preplan))
        return;
    const QString preplanGuid = preplan->guid();
    waitPeers(s, 5, preplanGuid, 5000, false);
    preplan = foundAfterWait<VPrePlanMediaItem>(preplanGuid);
    if (!preplan)
        return;
    const QString name = preplan->name();
    const bool output = toOutput || readSetting("RealMode");
    VCanvasItem* canvas =
        VCanvasManager::instance()->canvasByName(output ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas"));
    // A switch needs something to replace: a missing canvas, or one without a current program,
    // ends it here without a message.
    VProgramItem* current = canvas ? canvas->currentProgram() : nullptr;
    if (!current)
        return;
    const bool onOutput = current->useFlag() == UseFlagOutput;
    // The new program takes over the state of the old one unless told otherwise. If the output is
    // paused, it starts paused; with force, or with both black-output settings on, it plays all
    // the same. For a current program not on the output, only force makes this true.
    const bool playNow = force || (onOutput && readSetting("RT_BlackOutput") && readSetting("RT_PlayProgQuitBlack")) ||
                         (onOutput && current->isPlaying());
    if (!isAlive(current))
        return;
    // The canvas is noted before the clear below, because current is not to be used once that
    // command has run.
    VCanvasItem* noted = current->canvas();
    if (readSetting("RT_BlackOutput") && onOutput) {
        VCMD::runCommand(std::make_shared<CmdImpl::Program::ClearProgram>(QStringList{current->guid()}, false));
        const VProgramOutputCommands c = programOutputCommands();
        if (c.endBlackOutput)
            c.endBlackOutput(10);
        else
            qWarning() << "VPreplanInvoker: no black output control installed; black output stays on";
    }
    QList<VProgramItem*> created = s.preOpen(preplan, toOutput);
    VProgramItem* first = created.isEmpty() ? nullptr : created.first();
    if (isAlive(first)) {
        const QString firstGuid = first->guid();
        // Everything needed after the waits is reduced to guids here, while the pointers still
        // hold.
        const QStringList createdGuids = guidsOfPrograms(created);
        const QString notedGuid = noted ? noted->guid() : QString();
        waitPeers(s, 0, firstGuid, 10000, true);
        waitPeers(s, 0, firstGuid, 2000, false);
        first = foundAfterWait<VProgramItem>(firstGuid);
        if (!first)
            return;
        created = programsAfterWait(createdGuids);
        // An empty guid means no canvas was noted, which is no failure; a noted canvas that has
        // since gone stops the switch before anything is started.
        noted = notedGuid.isEmpty() ? nullptr : foundAfterWait<VCanvasItem>(notedGuid);
        if (!notedGuid.isEmpty() && !noted)
            return;
        // The start command goes out before the push-out, so the program already has its play
        // state and start time when the effect brings it in.
        startFirst(first, first->useFlag() == UseFlagOutput && playNow);
        s.pushOut(created, {noted});
        logRecalled(name);
    } else if (!VFileSwitchDetector::instance()->canSwitch()) {
        // Reached when pre-open gave no usable program. The refusal is posted only if the detector
        // disallows a switch now; otherwise the attempt ends silently.
        postSwitchRefused();
    }
}

// The hooks above, in the hook ledger.
namespace {

// Here the getter returns a copy taken under the lock, so the ledger sees the hooks as they were
// at the moment it asked.
const VHookGroup kCommandsPreplanInvokerHooks(
    "commands.preplanInvoker",
    [] { return preplanInvokerServices(); },
    OST_HOOK(VPreplanInvokerServices, waitPeersReady),
    OST_HOOK(VPreplanInvokerServices, insert),
    OST_HOOK(VPreplanInvokerServices, preOpen),
    OST_HOOK(VPreplanInvokerServices, pushOut),
    OST_HOOK(VPreplanInvokerServices, showSwitchBusyTip));

}  // namespace
