/*
 * Hooks the global settings dialog into the project backup services through two callbacks that
 * pass it as a plain QWidget, one making it at a given row, one reading its changes.
 */
#include "dialogs/settings/settingsdialogservices.h"

#include "dialogs/settings/globalsettingdlg.h"
#include "model/projectbackup.h"

void installSettingsDialogServices()
{
    // Starts from the installed set, so that its other services stay as they are.
    VProjectBackupServices backup = projectBackupServices();
    backup.makeSettingsPage = [](int row) -> QWidget* {
        auto* dialog = new VGlobalSettingNewDlg;
        dialog->setCurrentPage(row);
        return dialog;
    };
    backup.changedSettings = [](QWidget* page) {
        QVariantMap changes;
        if (auto* dialog = qobject_cast<VGlobalSettingNewDlg*>(page))
            dialog->getParam(&changes);
        return changes;
    };
    setProjectBackupServices(backup);
}
