#pragma once
// What the project manager's automatic backup, crash recovery, save question,
// LAN backup synchronisation and settings dialog need of other parts of the
// program, and the helpers they share.

#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

struct VProjectBackupServices
{
    // Box kinds of the operator's message boxes (the message box's icon kinds).
    enum BoxKind { QuestionBox = 1, WarningBox = 3 };
    // Shows one message box and returns the button chosen (the dialog frame's
    // button codes). The program's asker shows it over the active window;
    // tests install their own answers. Unset: logged, and the answer is No.
    std::function<int(int kind, const QString& title, const QString& text, int buttons, int defaultButton)> ask;

    // The LAN client connected to the master: true when there is one and its
    // replica is valid.
    std::function<bool()> masterReplicaValid;
    // Cancels the master client's running file transfer.
    std::function<void()> cancelMasterTransfer;

    // The global settings page showing that row, made for the settings dialog
    // (the dialog frame takes it over), and the settings changed on it.
    std::function<QWidget*(int row)> makeSettingsPage;
    std::function<QVariantMap(QWidget* page)> changedSettings;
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
