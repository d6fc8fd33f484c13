// The main window's operation-log viewer (its log panel) and its busy overlay.
#include "shell/shellinstall.h"

#include "dialogs/loadingdlg.h"
#include "dialogs/logmsgdisplaydlg.h"
#include "shell/mainwindow.h"

#include <QPointer>

namespace {

// The window's one overlay; null once the window (its parent) is gone.
QPointer<VLoadingDlg> g_overlay;

VLoadingDlg* overlay()
{
    if (!g_overlay) {
        if (OstrevaneWindow* window = OstrevaneWindow::existingInstance())
            g_overlay = new VLoadingDlg(window);
    }
    return g_overlay;
}

}  // namespace

void connectLogViewer()
{
    // The window makes the page once, on the first opening of its log panel.
    OstrevaneWindow::menuServices().logMessagesPage = []() -> QWidget* { return new VLogMsgDisPlayDlg; };
}

void connectLoadingOverlay()
{
    OstrevaneWindow::Services& window = OstrevaneWindow::services();
    window.startLoading = [](const QString& text) {
        if (VLoadingDlg* shown = overlay()) {
            shown->setText(text);
            shown->start();
        }
    };
    window.finishLoading = [] {
        if (g_overlay)
            g_overlay->finish();
    };
    // The overlay is a window of its own: the window's close takes it down.
    window.releaseWindowServices = [previous = window.releaseWindowServices] {
        delete g_overlay.data();
        if (previous)
            previous();
    };
}

void createLoadingOverlay()
{
    overlay();
}
