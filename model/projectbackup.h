#pragma once
// What the project manager's automatic backup, crash recovery, save question,
// LAN backup synchronisation and settings dialog need of other parts of the
// program, and the helpers they share.

#include <QString>
#include <QVariantMap>

#include <functional>

struct VProjectBackupServices
{
    // The LAN client connected to the master: true when there is one and its
    // replica is valid.
    std::function<bool()> masterReplicaValid;
    // Cancels the master client's running file transfer.
    std::function<void()> cancelMasterTransfer;

    // Shows the global settings dialog on that page over the main window;
    // true, with the settings changed on it, when the operator confirms.
    std::function<bool(int row, QVariantMap& changed)> showSettingsDialog;
};

void setProjectBackupServices(VProjectBackupServices services);
VProjectBackupServices projectBackupServices();

// The folder automatic backups go to: the configured one when it is (or can be
// made) a folder that takes files; otherwise the application's backup folder,
// which the log names together with the reason.
QString usableBackupFolder(const QString& configured);

// Copies source over target through a temporary file beside target, which is
// renamed over it once the copy is complete on disk. False with error set, and
// target untouched, when source cannot be read or the copy cannot be written.
bool copyFileAtomically(const QString& source, const QString& target, QString* error);
