// The tablet's remote control in the running program: the play page hands
// it the program edit panel (which makes the tablet link), and the link ends
// with the main window.
#include "shell/startup.h"

#include "shell/mainwindow.h"
#include "shell/playpage.h"
#include "tablet/tabletservices.h"

void connectTabletControl()
{
    installTabletServices();
    PlayPageWidget::services().setRemoteControlEditor = [](QWidget* editor) { setTabletProgramEditPanel(editor); };
    OstrevaneWindow::Services& window = OstrevaneWindow::services();
    window.releaseWindowServices = [previous = window.releaseWindowServices] {
        releaseTabletServices();
        if (previous)
            previous();
    };
}
