// What the caption bar and the main window ask of the project manager and of
// the global commands: whether a project is open, the lock, and the work and
// processor modes a project starts in.
#include "shell/shellinstall.h"

#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "model/projectmanager.h"
#include "platform/volumecontrol.h"
#include "shell/captionwidget.h"
#include "shell/mainwindow.h"

#include <memory>

void connectProjectMenus()
{
    // Save, Save As, Pack and Close of the file menu follow the open project.
    VCaptionWidget::sources().isProjectOpen = [] { return VProjectManager::instance()->isProjectOpen(); };
}

void connectGlobalLock()
{
    // The command sets "RT_Locked", tells the LAN slaves and announces the
    // change (1106), on which the window shows or hides the lock sheet.
    OstrevaneWindow::hooks().runLockCommand = [](bool locked) {
        VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::Lock>(locked));
    };
}

void connectSystemVolume()
{
    // The global volume and mute set the speakers' volume through the
    // system's mixer, made once on first use, on the 0..100 scale.
    CmdImpl::GlobalCtrl::VGlobalCtrlServices s = CmdImpl::GlobalCtrl::globalCtrlServices();
    s.setSystemVolume = [](int volume) {
        static VGlobalVolumeControl control(100);
        return control.setVolume(0, volume);
    };
    CmdImpl::GlobalCtrl::setGlobalCtrlServices(s);
}

void connectWorkModes()
{
    OstrevaneWindow::Services& window = OstrevaneWindow::services();
    window.setR6Mode = [](bool processorMode, bool force) {
        VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(processorMode, force));
    };
    window.setWorkMode = [](bool realMode, bool force) {
        VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetWorkMode>(realMode, force));
    };
}
