// The about page's update check button runs the update manager's check.
#include "dialogs/helppages.h"
#include "shell/shellinstall.h"
#include "shell/update/updatemanager.h"

void connectUpdateCheck()
{
    VAboutDialog::services().checkForUpdate = [] { VUpdateManager::instance()->checkUpdate(); };
}
