// The help menu's information pages of the dialogs library.
#include "dialogs/helppages.h"
#include "shell/mainwindow.h"
#include "shell/shellinstall.h"

void connectHelpPages()
{
    OstrevaneWindow::MenuServices& menus = OstrevaneWindow::menuServices();
    menus.aboutPage = []() -> QWidget* { return new VAboutDialog; };
    menus.contactPage = []() -> QWidget* { return new VContactDialog; };
    menus.feedbackPage = []() -> QWidget* { return new VFeedback; };
}
