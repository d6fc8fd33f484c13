/*
 * Runs the system-wide switches as commands whose lasting state is kept in VConfiger, not in the
 * command objects. A typical redo writes the setting, hands the value to the slaves when this
 * machine is a LAN host, and posts a message for listeners. The switches are coupled: a volume
 * change or a black output can run a mute command, and RT_MuteQuitBlack holds the mute state to
 * return to after black. Functions from other parts come through one shared set of services, which
 * installGlobalCtrlCommands fills in part.
 */
#include "commands/globalcommands.h"

#include "commands/commandsinstall.h"
#include "commands/enginecommands.h"
#include "commands/operationnotes.h"
#include "commands/playsync.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitormanager.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/videoplayerloader.h"

#include <QMutex>
#include <QSet>

#include <cstdint>

namespace CmdImpl::GlobalCtrl {

namespace {

// Guards g_services. The set is copied in and out under the lock, so a service function is called
// on a copy with the lock released and may itself use the accessors.
QMutex g_servicesMutex;
VGlobalCtrlServices g_services;

// These keys are how the commands see each other's state. RT_BlackOutput is only read in the
// commands below; it is the displays' black switch that sets it.
const QString kMute = QStringLiteral("Mute");
const QString kVolume = QStringLiteral("Volume");
const QString kBlackOutput = QStringLiteral("RT_BlackOutput");
const QString kMuteQuitBlack = QStringLiteral("RT_MuteQuitBlack");
const QString kRealMode = QStringLiteral("RealMode");
const QString kR6Mode = QStringLiteral("R6Mode");

// Says once per entry that a part is missing.
void noteMissing(const char* what)
{
    static QMutex mutex;
    static QSet<QString> said;
    QMutexLocker locker(&mutex);
    const QString name = QString::fromLatin1(what);
    if (said.contains(name))
        return;
    said.insert(name);
    qCInfo(lcCmdImpl) << "global controls:" << name << "is not installed; left out";
}

bool isLanHost()
{
    return isHostRole(hostDeviceRole());
}

// T is deduced from both the function and the value, so the two types must match exactly: a bool
// for a mute sender, an int for the volume sender. The role is tested first, so a machine that is
// no host never reports a missing sender.
template <class T>
void sendToSlaves(const std::function<void(T)>& send, T value, const char* what)
{
    if (!isLanHost())
        return;
    if (send)
        send(value);
    else
        noteMissing(what);
}

void setSystemVolume(int volume)
{
    const VGlobalCtrlServices s = globalCtrlServices();
    // Shared by both warnings below, so at most one of them is logged per run of the program,
    // whichever comes first.
    static bool warned = false;
    if (!s.setSystemVolume) {
        if (!warned)
            qCWarning(lcCmdImpl) << "no system volume control is connected; the setting keeps the volume";
        warned = true;
        return;
    }
    // The call has to stay on the left of the &&. With warned tested first, the volume would no
    // longer be set at all once a single attempt had failed.
    if (!s.setSystemVolume(volume) && !warned) {
        warned = true;
        qCWarning(lcCmdImpl) << "the system volume could not be set (no mixer with a speaker volume); the"
                             << "setting keeps the volume";
    }
}

VConfiger* settings()
{
    return VConfiger::instance();
}

// The canvas of a work mode and processor mode.
QString canvasName(bool realMode, bool r6Mode)
{
    if (realMode)
        return r6Mode ? QStringLiteral("OutputCanvas_R6") : QStringLiteral("OutputCanvas");
    return r6Mode ? QStringLiteral("EditCanvas_R6") : QStringLiteral("EditCanvas");
}

// Returns null and leaves the current canvas alone when the name is unknown. Callers have stored
// the new mode by then, so the setting and the shown canvas can differ in that case.
VCanvasItem* makeCurrentCanvas(const QString& name)
{
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(name);
    if (!canvas) {
        qCWarning(lcCmdImpl) << "there is no canvas" << name << "; the current canvas stays";
        return nullptr;
    }
    VCanvasManager::instance()->setCurrentCanvas(canvas);
    return canvas;
}

}  // namespace

// Replaces the whole set. To change one entry, take a copy from globalCtrlServices, alter it and
// hand it back, as installGlobalCtrlCommands does.
void setGlobalCtrlServices(VGlobalCtrlServices services)
{
    QMutexLocker locker(&g_servicesMutex);
    g_services = std::move(services);
}

VGlobalCtrlServices globalCtrlServices()
{
    QMutexLocker locker(&g_servicesMutex);
    return g_services;
}

// ---- SetMute ---------------------------------------------------------------------

SetMute::SetMute(bool mute) : m_mute(mute)
{
    VDataPack::packArgs(m_arguments, mute);
}

SetMute::SetMute(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_mute);
}

void SetMute::redo()
{
    VConfiger* config = settings();
    // Muting sends 0 to the mixer but leaves the Volume setting untouched, which is what makes
    // unmuting possible: with Volume at 60, mute sets 0 and unmute reads 60 again.
    setSystemVolume(m_mute ? 0 : config->getInt(kVolume));
    config->setValue(kMute, m_mute);
    // The state to return to after the black output follows the latest choice.
    if (config->getBool(kBlackOutput))
        config->setValue(kMuteQuitBlack, m_mute);
    sendToSlaves(globalCtrlServices().sendMute, m_mute, "the UDP mute sender");
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postMessage(MsgId::GlobalMuteChanged, true);
    bus->postData(MsgId::TabletMuteChanged, bool(m_mute), true);
}

// ---- SetVolume -------------------------------------------------------------------

SetVolume::SetVolume(int volume) : m_volume(qBound(0, volume, 100))
{
    // Packs the bounded member and not the parameter, so a request for 130 reaches peers as 100.
    VDataPack::packArgs(m_arguments, m_volume);
}

SetVolume::SetVolume(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_volume);
    // A peer's value has not passed through the other constructor, so it is bounded again here.
    m_volume = qBound(0, m_volume, 100);
}

void SetVolume::redo()
{
    VConfiger* config = settings();
    // While muted, the new volume is stored but not yet heard.
    setSystemVolume(config->getBool(kMute) ? 0 : m_volume);
    // Has to come before the SetMute below, which reads Volume when it unmutes. Example: muted
    // with Volume 40, a change to 70 first sends 0 to the mixer, stores 70, and then
    // SetMute(false) sends 70.
    config->setValue(kVolume, m_volume);
    const bool muted = config->getBool(kMute);
    // Keeps mute and volume in step: a volume above 0 lifts the mute, and 0 sets it. When they
    // already agree, as with 0 while muted, no second command runs. SetMute never runs SetVolume,
    // so the two cannot call each other in a circle.
    if (m_volume != 0 && muted)
        VCMD::runCommand(std::make_shared<SetMute>(false));
    else if (m_volume == 0 && !muted)
        VCMD::runCommand(std::make_shared<SetMute>(true));
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postMessage(MsgId::GlobalVolumeChanged, true);
    bus->postMessage(MsgId::TabletVolumeChanged, true);
    sendToSlaves(globalCtrlServices().sendVolume, m_volume, "the UDP volume sender");
}

// ---- BlackScreen -----------------------------------------------------------------

BlackScreen::BlackScreen(bool black) : m_black(black)
{
    VDataPack::packArgs(m_arguments, black);
}

BlackScreen::BlackScreen(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_black);
}

void BlackScreen::redo()
{
    VConfiger* config = settings();
    // Kept in a member because operationNote reads it later. The comparison is with
    // RT_BlackOutput, which this command does not write itself; without a blackScreen service the
    // setting stays, and a repeated request counts as a change again.
    m_changed = config->getBool(kBlackOutput) != m_black;
    if (!m_changed)
        return;
    // Has to be saved before the SetMute below changes Mute, or leaving black would always return
    // to a muted state.
    if (m_black)
        config->setValue(kMuteQuitBlack, config->getBool(kMute));
    VProgramManager::instance()->refreshEditCanvasFiles();
    // Runs before the displays are switched, while RT_BlackOutput still has its old value. Going
    // black, SetMute therefore sees it unset and leaves the saved state alone; after the switch it
    // would overwrite that state with true. Example: unmuted, going black saves false and mutes,
    // and leaving black runs SetMute(false).
    if (config->getBool(QStringLiteral("BlackNoAudio")))
        VCMD::runCommand(std::make_shared<SetMute>(m_black ? true : config->getBool(kMuteQuitBlack)));
    const VGlobalCtrlServices s = globalCtrlServices();
    sendToSlaves(s.sendBlackScreen, m_black, "the UDP black-output sender");
    if (s.blackScreen)
        s.blackScreen(m_black);
    else
        noteMissing("the displays' black output");
}

// ---- Lock ------------------------------------------------------------------------

Lock::Lock(bool locked) : m_locked(locked)
{
    VDataPack::packArgs(m_arguments, locked);
}

Lock::Lock(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_locked);
}

void Lock::redo()
{
    // There is no test for a change, so repeating the same lock state writes, sends and announces
    // it again.
    settings()->setValue(QStringLiteral("RT_Locked"), m_locked);
    sendToSlaves(globalCtrlServices().sendLock, m_locked, "the UDP lock sender");
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, true);
}

// ---- SetWindowLayout -------------------------------------------------------------

SetWindowLayout::SetWindowLayout(const QString& layout) : m_layout(layout)
{
    VDataPack::packArgs(m_arguments, layout);
}

SetWindowLayout::SetWindowLayout(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_layout);
}

void SetWindowLayout::redo()
{
    // Writes nothing itself: the nested SysSetting stores the value under "WindowLayout" and
    // announces the name.
    VCMD::runCommand(std::make_shared<SysSetting>(QVariantMap{{QStringLiteral("WindowLayout"), m_layout}}));
}

// ---- Quit ------------------------------------------------------------------------

Quit::Quit(VDataPack pack) : VCommand(std::move(pack)) {}

// ---- SetWorkMode -----------------------------------------------------------------

SetWorkMode::SetWorkMode(bool realMode, bool force) : m_realMode(realMode), m_force(force)
{
    VDataPack::packArgs(m_arguments, realMode, force);
}

SetWorkMode::SetWorkMode(VDataPack pack) : VCommand(std::move(pack))
{
    // The order must be that of packArgs in the other constructor. Both values are bool, so a swap
    // would go through without any type error.
    VDataPack::unpackArgs(m_arguments, m_realMode, m_force);
}

void SetWorkMode::redo()
{
    VConfiger* config = settings();
    // Compared before the setting is overwritten, and kept for operationNote. A forced run with an
    // unchanged mode therefore does all the steps below but leaves no line in the operation log.
    m_changed = config->getBool(kRealMode) != m_realMode;
    if (!m_changed && !m_force)
        return;
    config->setValue(kRealMode, m_realMode);
    sendToSlaves(globalCtrlServices().sendEditMode, m_realMode, "the UDP work-mode sender");
    // Combines the new work mode with the stored processor mode, so switching to real mode while
    // R6Mode is set picks "OutputCanvas_R6". The result is not used: the mode change is announced
    // even when that canvas does not exist.
    makeCurrentCanvas(canvasName(m_realMode, config->getBool(kR6Mode)));
    VMsgEngine::instance()->postAny(MsgId::WorkModeChanged, m_realMode, false);
}

// ---- SetR6Mode -------------------------------------------------------------------

SetR6Mode::SetR6Mode(bool r6Mode, bool force) : m_r6Mode(r6Mode), m_force(force)
{
    VDataPack::packArgs(m_arguments, r6Mode, force);
}

SetR6Mode::SetR6Mode(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_r6Mode, m_force);
}

void SetR6Mode::redo()
{
    VConfiger* config = settings();
    m_changed = config->getBool(kR6Mode) != m_r6Mode;
    if (!m_changed && !m_force)
        return;
    config->setValue(kR6Mode, m_r6Mode);
    // The counterpart of SetWorkMode: here the work mode comes from the settings and the processor
    // mode from the command. Nothing is handed to the slaves for this mode.
    if (VCanvasItem* canvas = makeCurrentCanvas(canvasName(config->getBool(kRealMode), m_r6Mode))) {
        const QList<VProgramItem*> programs = canvas->programs();
        // last() must not be called on an empty list, so a canvas without programs becomes current
        // with no program selected.
        if (!programs.isEmpty())
            VProgramManager::instance()->selectCanvasOfProgram(programs.last());
    }
    VMsgEngine::instance()->postAny(MsgId::ProcessorModeChanged, m_r6Mode, false);
}

// ---- SendHostInfo ----------------------------------------------------------------

SendHostInfo::SendHostInfo(const QStringList& hostInfo) : m_hostInfo(hostInfo)
{
    VDataPack::packArgs(m_arguments, hostInfo);
}

SendHostInfo::SendHostInfo(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_hostInfo);
}

void SendHostInfo::redo()
{
    // Only the host running the LAN server records the master.
    if (!VCMD::VCommandManager::instance()->lanLink()->hasServer())
        return;
    // Holds its own copy of the function, so it is called without the services lock.
    if (const auto record = globalCtrlServices().masterConnected)
        record(m_hostInfo);
    else
        noteMissing("the LAN server's master record");
}

// ---- the operation log's lines ---------------------------------------------------

VCMD::VOperationNote SetMute::operationNote() const
{
    return note(NoteGlobal, m_mute ? noteText("全局静音") : noteText("取消全局静音"));
}

VCMD::VOperationNote SetVolume::operationNote() const
{
    // The third argument is the same for every volume change, whatever the value, whereas the text
    // carries the number.
    return note(NoteGlobal, noteText("全局音量：%1").arg(m_volume), QStringLiteral("volume"));
}

VCMD::VOperationNote BlackScreen::operationNote() const
{
    // m_changed is set by redo, so the note is meaningful only afterwards; before that, or when
    // the output already had this state, it is empty.
    if (!m_changed)
        return {};
    return note(NoteGlobal, m_black ? noteText("输出黑屏") : noteText("取消黑屏"));
}

VCMD::VOperationNote Lock::operationNote() const
{
    return note(NoteGlobal, m_locked ? noteText("锁定编辑区") : noteText("解除锁定"));
}

VCMD::VOperationNote SysSetting::operationNote() const
{
    // Looks at m_applied and not at m_settings, so settings that were passed in but not applied
    // are not counted; with none applied there is no line.
    if (m_applied.isEmpty())
        return {};
    return note(NoteGlobal, noteText("修改系统设置（%1项）").arg(m_applied.size()));
}

VCMD::VOperationNote SetWindowLayout::operationNote() const
{
    return note(NoteGlobal, noteText("改变窗口布局"));
}

VCMD::VOperationNote SetWorkMode::operationNote() const
{
    // A mode applied again (as a project opens) is no change of the operator's.
    if (!m_changed)
        return {};
    return note(NoteGlobal, m_realMode ? noteText("切换到实时模式") : noteText("切换到预编模式"));
}

VCMD::VOperationNote SetR6Mode::operationNote() const
{
    if (!m_changed)
        return {};
    return note(NoteGlobal, m_r6Mode ? noteText("进入R6模式") : noteText("回到N2模式"));
}

// ---- installation ----------------------------------------------------------------

void installGlobalCtrlCommands()
{
    VProjectManager* projects = VProjectManager::instance();
    // Starts from the current services and replaces only the entries below, so entries set by
    // others, such as loadDemoMedia, survive in either order of installation.
    VProjectManagerServices s = projects->services();
    s.setVolume = [](int volume) { VCMD::runCommand(std::make_shared<SetVolume>(volume)); };
    s.setMute = [](bool mute) { VCMD::runCommand(std::make_shared<SetMute>(mute)); };
    s.blackScreen = [](bool black) { VCMD::runCommand(std::make_shared<BlackScreen>(black)); };
    s.setWorkMode = [](bool realMode, bool force) {
        VCMD::runCommand(std::make_shared<SetWorkMode>(realMode, force));
    };
    s.sysSetting = [](const QVariantMap& changed) { VCMD::runCommand(std::make_shared<SysSetting>(changed)); };
    projects->setServices(s);

    // Only the displays' switch is filled in here. The copy keeps the senders, the master record
    // and the system volume as they were set before.
    VGlobalCtrlServices ctrl = globalCtrlServices();
    ctrl.blackScreen = [](bool black) {
        if (black)
            VMonitorManager::instance()->blackScreenOn();
        else
            VMonitorManager::instance()->blackScreenOff();
    };
    setGlobalCtrlServices(ctrl);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerGlobalCommands()
{
    registerCommand<SetMute>();
    registerCommand<SetVolume>();
    registerCommand<BlackScreen>();
    registerCommand<Lock>();
    registerCommand<SysSetting>();
    registerCommand<SetWindowLayout>();
    registerCommand<Quit>();
    registerCommand<SetWorkMode>();
    registerCommand<SetR6Mode>();
    registerCommand<SendHostInfo>();
}

// Separate from installGlobalCtrlCommands and has to be called on its own for the clock switch to
// work.
void installClockTypeCommand()
{
    // The engine binding switches to the network clock through the command.
    setClockTypeCommand([](int type) { VCMD::runCommand(std::make_shared<Core::SetClockType>(type)); });
}

}  // namespace CmdImpl::GlobalCtrl

// The hooks above, in the hook ledger.
namespace CmdImpl::GlobalCtrl {
namespace {

// Lists every entry of VGlobalCtrlServices; one added to the struct needs a line here too. The
// ledger is given a function and not a copy of the set, because this object is built during static
// initialisation, before the install functions have run.
const VHookGroup kCommandsGlobalCtrlHooks(
    "commands.globalCtrl",
    [] { return globalCtrlServices(); },
    OST_HOOK(VGlobalCtrlServices, sendMute),
    OST_HOOK(VGlobalCtrlServices, sendVolume),
    OST_HOOK(VGlobalCtrlServices, sendBlackScreen),
    OST_HOOK(VGlobalCtrlServices, sendLock),
    OST_HOOK(VGlobalCtrlServices, sendEditMode),
    OST_HOOK(VGlobalCtrlServices, blackScreen),
    OST_HOOK(VGlobalCtrlServices, masterConnected),
    OST_HOOK(VGlobalCtrlServices, setSystemVolume));

}  // namespace
}  // namespace CmdImpl::GlobalCtrl
