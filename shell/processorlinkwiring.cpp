// The processor binding from the start of the program: processor mode opens
// the link the settings describe, and the window's settings message opens it
// again when they describe another link.
#include "shell/shellinstall.h"

#include "display/processor/r6manager.h"
#include "shell/mainwindow.h"

void connectProcessorLink()
{
    R6Manager::instance();
    OstrevaneWindow::services().ensureProcessorManager = [] { R6Manager::instance()->followLinkSettings(); };
}
