// The developer tools in the running program: the main window's developer
// request makes the one tools window, the play page makes the one automatic
// test window on bus 1005, and both end with the main window.
#include "shell/devtools/automatictestingdlg.h"
#include "shell/devtools/developmenttooldlg.h"
#include "shell/mainwindow.h"
#include "shell/playpage.h"
#include "shell/shellinstall.h"

#include <QPointer>

namespace {

// Null before they are made and once they are gone.
QPointer<VDevelopmentToolDlg> g_tools;
QPointer<VAutomaticTestingDlg> g_testTool;

}  // namespace

void connectDevelopmentTools()
{
    OstrevaneWindow::menuServices().createDevelopmentTools = []() -> QWidget* {
        g_tools = new VDevelopmentToolDlg;
        return g_tools;
    };
    PlayPageWidget::services().createAutomaticTestTool = []() -> QWidget* {
        g_testTool = new VAutomaticTestingDlg;
        return g_testTool;
    };
    // A running test stops before the window closes its project; the play
    // page takes the test window with it, the tools window goes here.
    OstrevaneWindow::Services& window = OstrevaneWindow::services();
    window.releaseWindowServices = [previous = window.releaseWindowServices] {
        if (g_testTool)
            g_testTool->on_btnStop_clicked();
        delete g_tools.data();
        if (previous)
            previous();
    };
}
