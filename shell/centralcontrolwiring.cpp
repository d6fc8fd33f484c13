// Central control in the running program: the key relay's window, the
// power-off request, and the UDP controller, started when the settings
// enable it and ended with the main window.
#include "shell/shellinstall.h"

#include "control/centralcontrol.h"
#include "control/networkcontrol.h"
#include "shell/consumptiondetector.h"
#include "shell/mainwindow.h"

void connectCentralControl()
{
    installCentralControlServices([]() -> QWidget* { return OstrevaneWindow::existingInstance(); });
    OstrevaneWindow::Services& window = OstrevaneWindow::services();
    window.releaseWindowServices = [previous = window.releaseWindowServices] {
        releaseCentralControl();
        if (previous)
            previous();
    };
}

VMachineLoad windowMachineLoad()
{
    VMachineLoad load;
    const OstrevaneWindow* window = OstrevaneWindow::existingInstance();
    if (const VRcConsumptionDetector* detector = window ? window->consumptionDetector() : nullptr) {
        load.cpu = detector->cpuUsage();
        load.gpu = detector->gpuUsage();
        load.memory = detector->memoryUsage();
        load.disk = detector->diskUsage();
    }
    return load;
}

void startCentralControlOfWindow()
{
    startCentralControl(windowMachineLoad);
}
