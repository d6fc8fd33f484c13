// The LAN page run by the main window's commands: the slave management
// (settings menu, 2087, and the status strip's request 2405).
#include "network/pages/landevicepages.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"

void connectLanPages()
{
    OstrevaneWindow::menuServices().lanDevicesPage = []() -> QWidget* { return new VCustomDeviceWidget; };
}
