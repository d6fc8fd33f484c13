// The project export and the USB export of the dialogs library, run by the
// main window's File menu.
#include "dialogs/projectexport.h"
#include "dialogs/usbexport.h"
#include "shell/mainwindow.h"
#include "shell/shellinstall.h"

void connectExportPages()
{
    OstrevaneWindow::MenuServices& menus = OstrevaneWindow::menuServices();
    menus.exportProjectPage = []() -> QWidget* { return new VExportProject; };
    menus.exportCopyPage = []() -> QWidget* { return new VExportWidget; };
    menus.exportUsbPage = []() -> QWidget* { return new VExportProject2USB; };
    menus.exportUsbCopyPage = []() -> QWidget* { return new VExportWidget2USB; };
}
