/*
 * Plugs the global settings dialog into the project backup services as a callback. Each request
 * builds a new dialog, runs it modally and reports true only after Ok.
 */
#include "settingsdialog/settingsdialogservices.h"

#include "settingsdialog/globalsettingdlg.h"
#include "model/projectbackup.h"
#include "ui/framedialog.h"

#include <QApplication>
#include <QDebug>

void installSettingsDialogServices()
{
    // Starting from the services already installed keeps their other entries when the set is
    // written back.
    VProjectBackupServices backup = projectBackupServices();
    backup.showSettingsDialog = [](int row, QVariantMap& changed) {
        // Widgets need a QApplication; a plain QCoreApplication is turned down here.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            qWarning() << "Settings: no window to show the settings dialog in";
            return false;
        }
        auto* dialog = new VGlobalSettingNewDlg;
        dialog->setCurrentPage(row);
        // The frame takes the page over.
        VFrameDialog frame(QStringLiteral("系统设置"), dialog, QApplication::activeWindow(),
                           VFrameDialog::Ok | VFrameDialog::Cancel, VFrameDialog::Ok, 0, false,
                           QMargins(20, 20, 18, 15));
        // Any other answer leaves the caller's change map untouched.
        if (frame.exec() != VFrameDialog::Ok)
            return false;
        dialog->getParam(&changed);
        return true;
    };
    setProjectBackupServices(backup);
}
