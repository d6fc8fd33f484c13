#pragma once
// The page bases of the project export and the USB export. The first page of
// each asks for the folder (VExportFormPage: the folder field, its chooser
// remembered as exportPath, the checks shared by both); the run page copies
// the media into the export folder (VExportRunPage: the progress bar and
// label, the copy on a pool thread polled every 100 ms, cancel, and the
// report of what could not be done).

#include "dialogs/exportcopy.h"
#include "ui/dialogcontentbase.h"

#include <QFutureWatcher>
#include <QTimer>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class VMediaGroup;
class VMediaItemBase;

// Calls fn for every media item of the group and its sub-groups, depth first
// in library order.
void forEachGroupItem(VMediaGroup* group, const std::function<void(VMediaItemBase*)>& fn);
// An item placed in a program or observed by another item (a preplan, a play list).
bool isMediaInUse(const VMediaItemBase* item);

class VExportFormPage : public VDialogContentBase
{
    Q_OBJECT

public:
    // The folder the chooser starts in, in native separators.
    QString chosenFolder() const { return m_chosenFolder; }
    // The folder the export goes below: what the folder field says (picked
    // or typed), trimmed and with "/" separators; empty for an empty field.
    QString folderPath() const;
    QLineEdit* folderEdit() const { return m_folder; }
    QPushButton* chooseButton() const { return m_choose; }
    // The bytes the export was estimated to need at the last Ok.
    qint64 estimate() const { return m_estimate; }
    // The folder a new page starts from: the remembered one when it exists,
    // else the desktop folder when it exists, else the home folder.
    static QString startFolder(const QString& remembered);

public slots:
    // Lets the operator pick the folder; a pick is remembered as exportPath.
    void openPath();

protected:
    // title: the title of the page's messages.
    VExportFormPage(const QString& title, QWidget* parent);

    // A row of the form: the label and the field beside it.
    QHBoxLayout* formRow(const QString& label, QWidget* field);
    // The folder row: its label, the folder field (picked with the button or typed) and the chooser button.
    QHBoxLayout* folderRow(const QString& label);
    // A choice box of the form.
    QComboBox* choiceBox(const char* objectName, const QStringList& items);
    void showFolder(const QString& folder);

    // The shared checks of an Ok, each showing its message and giving false
    // when it refuses: the folder field names an existing folder by its whole
    // path; more than 100 MiB would stay free after estimate bytes; the export
    // folder can be made.
    bool checkFolder();
    bool checkSpace(qint64 estimate);
    bool createExportFolder(const QString& folder);
    // Remembers the folder an export went below (exportPath), for the next page.
    static void rememberFolder(const QString& folder);
    // Shows the message with the page's title and the single button 是.
    void tell(const QString& text);

    QString m_title;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_choose = nullptr;
    QString m_chosenFolder;
    qint64 m_estimate = 0;
};

class VExportRunPage : public VDialogContentBase
{
    Q_OBJECT

public:
    // A run still going is cancelled and waited for; its export folder is removed.
    ~VExportRunPage() override;

    QProgressBar* progressBar() const { return m_bar; }
    QLabel* stateLabel() const { return m_label; }
    QString exportFolder() const { return m_exportFolder; }
    qint64 total() const { return m_total; }
    qint64 copied() const { return m_progress.copied.load(); }
    bool isRunning() const { return m_state == Running; }
    bool isFinished() const { return m_state == Finished; }
    // What could not be done, one line each; empty for a complete export.
    QStringList problems() const { return m_problems; }

public slots:
    void getDialogSize(int& width, int& height) override;
    void onCancel() override;
    void onClose() override;
    void onProgress();
    void onCopyFinished();
    // Stops a running copy at its next block, waits for it, removes the export
    // folder and says so; an export that has ended stays as it is.
    void cancel();

protected:
    // title: the frame's and the messages' title; doneText: the label of a complete export.
    VExportRunPage(const QString& title, const QString& doneText, QWidget* parent);

    // Starts the copy of the files into exportFolder (made by the first page).
    void startCopy(const QString& exportFolder, const QStringList& files);
    // Ends the run before any copy, with the problem shown.
    void failBeforeCopy(const QString& problem);
    // Run on the GUI thread once every file was copied or tried; the page adds
    // its own step (the project file) and notes what went wrong there.
    virtual void completeExport(QStringList& problems);

    void showEvent(QShowEvent* event) override;

private:
    enum State { Idle, Running, Finished, Cancelled };
    void endRun(const QStringList& problems);
    void stopRun();

    QString m_title;
    QString m_doneText;
    QProgressBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
    QTimer m_timer;
    QFutureWatcher<QStringList> m_watcher;
    VExportCopyProgress m_progress;
    QString m_exportFolder;
    QStringList m_files;
    qint64 m_total = 0;
    State m_state = Idle;
    QStringList m_problems;
    bool m_watchingFrame = false;
};
