// The serial controllers in the program: the main window's services that
// close them, name their ports and send the linkage device's user mode, the
// linkage-device page of the settings menu, and the start of the controllers
// once the main window is up (its loads, its status bar, the panel's mode).
#include "shell/shellinstall.h"

#include "dialogs/linkagedevicewidget.h"
#include "serialcontrol/serialcontrolmanager.h"
#include "serialcontrol/serialportcontrol.h"
#include "shell/mainwindow.h"


void connectSerialControllers()
{
    OstrevaneWindow::Services& window = OstrevaneWindow::services();
    window.closeSerialControllers = [] { VSerialPortControlManger::instance()->closeAll(); };
    window.serialPortName = [](int controller) {
        const CSerialPortControl* port = VSerialPortControlManger::instance()->controllerAt(controller);
        return port ? port->portName() : QString();
    };
    window.sendUserMode = [](int mode) {
        CSerialPortControl* linkage =
            VSerialPortControlManger::instance()->controllerAt(VSerialPortControlManger::Linkage);
        return linkage && linkage->hasPortObject() && linkage->sendUserMode(mode);
    };
    OstrevaneWindow::menuServices().linkageDevicePage = []() -> QWidget* {
        return new VLinkageDeviceWidget([](int mode) { OstrevaneWindow::instance()->setUserMode(mode); });
    };
}

void startSerialControllers(OstrevaneWindow* window)
{
    VSerialPortControlManger* manager = VSerialPortControlManger::instance();
    manager->setLoadSource(windowMachineLoad);
    using Slot = void (OstrevaneWindow::*)(int);
    const Slot statusSlots[] = {&OstrevaneWindow::serialPortCenterCtrlStatus, &OstrevaneWindow::serialPortLinkageStatus,
                          &OstrevaneWindow::serialPortDispPanelStatus};
    for (int i = 0; i < 3; ++i) {
        CSerialPortControl* controller = manager->controllerAt(i);
        if (!controller)
            continue;
        QObject::connect(controller, &CSerialPortControl::serialPortStatus, window, statusSlots[i]);
        (window->*statusSlots[i])(controller->status());
    }
    // The panel speaks its own drawing protocol, not central-control frames.
    if (CSerialPortControl* panel = manager->controllerAt(VSerialPortControlManger::DisplayPanel))
        panel->setControlMode(2);
}
