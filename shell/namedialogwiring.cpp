// The name pages of the dialogs library, run by the main window's commands.
#include "dialogs/namedialogs.h"
#include "shell/mainwindow.h"
#include "shell/shellinstall.h"

void connectNameDialogs()
{
    // New project: the start page's button, the File menu and Ctrl+N.
    OstrevaneWindow::menuServices().projectNamePage = []() -> QWidget* { return new VProjectNameDialog; };
}
