// The LAN pages, run by the main window's commands: the connection settings
// (settings menu, 2086) and the slave management (settings menu, 2087, the
// status strip's request 2405, and after the connection settings' Ok on the
// master/slave tab).
#include "network/pages/connectsettings.h"
#include "network/pages/landevicepages.h"
#include "shell/mainwindow.h"
#include "shell/shellinstall.h"

void connectLanPages()
{
    OstrevaneWindow::MenuServices& menus = OstrevaneWindow::menuServices();
    menus.connectionSettingsPage = []() -> QWidget* { return new VIPadConnectSetting; };
    menus.lanDevicesPage = []() -> QWidget* { return new VCustomDeviceWidget; };
}
