/*
 * Connects the UDP manager with the rest of the program in both directions. The service table
 * gives the manager its MAC address, the chosen devices and a way to warn, while the command hooks
 * let global controls, playback and program output reach the manager's send methods.
 * installUdpServices fills the table first and creates the manager last, because the manager's
 * constructor already reads the chosen devices through it.
 */
#include "network/udpservices.h"

#include "network/hostaddress.h"

#include "commands/globalcommands.h"
#include "commands/playsync.h"
#include "core/hookledger.h"
#include "model/programmanager.h"
#include "network/customdevicemanager.h"
#include "network/hostaddress.h"
#include "network/udpmanager.h"
#include "ui/tipdlg.h"

#include <QApplication>
#include <QThread>

// A function-local static is built at first use, so the table can be reached whatever the order of
// static initialisation. Callers share the one object.
VUdpServices& udpServices()
{
    static VUdpServices services;
    return services;
}

namespace {

// The host operations run on the main thread, where the manager lives.
VUDPManager* manager()
{
    // On another thread the caller gets null and its hook does nothing or reports 0. The
    // application object must exist by then.
    if (QThread::currentThread() != qApp->thread())
        return nullptr;
    return VUDPManager::instance();
}

void installCommandSenders()
{
    using namespace CmdImpl;
    // The current set is copied, changed and stored back, so hooks placed elsewhere keep their
    // values. The two sets below are handled the same way.
    GlobalCtrl::VGlobalCtrlServices ctrl = GlobalCtrl::globalCtrlServices();
    ctrl.sendMute = [](bool mute) {
        if (VUDPManager* m = manager())
            m->sendMuteCommand(mute);
    };
    ctrl.sendVolume = [](int volume) {
        if (VUDPManager* m = manager())
            m->sendVolumeCommand(volume);
    };
    ctrl.sendBlackScreen = [](bool black) {
        if (VUDPManager* m = manager())
            m->sendBlackScreenCommand(black);
    };
    ctrl.sendLock = [](bool locked) {
        if (VUDPManager* m = manager())
            m->sendLockCommand(locked);
    };
    ctrl.sendEditMode = [](bool realMode) {
        if (VUDPManager* m = manager())
            m->sendEditModeCommand(realMode);
    };
    GlobalCtrl::setGlobalCtrlServices(ctrl);

    VPlaySync sync = playSync();
    sync.sendPlayCommand = [](qint64 time) {
        VUDPManager* m = manager();
        // The number of devices tried, failures included: three chosen slaves give 3 even if each
        // send returned -1.
        return m ? int(m->sendPlayCommand(time).size()) : 0;
    };
    sync.sendPauseCommand = [](qint64 time) {
        VUDPManager* m = manager();
        return m ? int(m->sendPauseCommand(time).size()) : 0;
    };
    sync.sendStopCommand = [](qint64 time) {
        VUDPManager* m = manager();
        return m ? int(m->sendStopCommand(time).size()) : 0;
    };
    setPlaySync(sync);

    VProgramOutputCommands output = programOutputCommands();
    output.sendProgramOutput = [] {
        if (VUDPManager* m = manager())
            m->sendProgramOutputCommand();
    };
    setProgramOutputCommands(output);
}

}  // namespace

void installUdpServices()
{
    VUdpServices& services = udpServices();
    services.localMacAddress = &getLocalMacAddress;
    services.chosenDevices = [] { return VCustomDeviceManager::instance()->customDevices(); };
    services.clearChosenDevices = [] { VCustomDeviceManager::instance()->clearCustomDevices(); };
    services.bindFailedWarning = [](const QString& title, const QString& text) {
        qWarning().noquote() << title << text;
        // Widgets need a QApplication, so with a plain QCoreApplication the warning stays in the
        // log.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            VTipDlg::warning(nullptr, title, text, VTipDlg::Ok);
    };
    installCommandSenders();
    VUDPManager::instance();
}

// The program's start-up runs it with the other init functions.

// The hooks above, in the hook ledger.
namespace {

// The table is reached through a function, not copied, so hooks installed later are seen.
const VHookGroup kNetworkUdpHooks("network.udp",
                                  []() -> const VUdpServices& { return udpServices(); },
                                  OST_HOOK(VUdpServices, localMacAddress),
                                  OST_HOOK(VUdpServices, chosenDevices),
                                  OST_HOOK(VUdpServices, clearChosenDevices),
                                  OST_HOOK(VUdpServices, bindFailedWarning));

}  // namespace
