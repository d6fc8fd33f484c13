#pragma once
// The automatic (soak) test window for developers. While a test runs, a
// repeating timer fires every interval; each tick runs one step chosen at
// random among the ticked kinds (switch to a preplan, add or delete a program
// file, replace a program file's media, seek program files, save or delete a
// preplan, master/backup synchronisation) and can switch to another project of
// the recent-project list. Every step writes a time-stamped line into the log
// view. The steps act through the same commands, bus messages and model calls
// as the ordinary user interface.
//
// The test changes and saves the project it runs on, so it never runs on the
// operator's own file: before it starts it asks, saves the open project as a
// test copy beside it ("<name>_自动测试副本.orv") and opens that copy. A
// project switch saves only test copies and opens the test copy of the next
// project (copying that project's file first when it has none yet).
//
// The play page makes the one window, without parent, and destroys it with
// itself.

#include "ui/dialogcontentbase.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class QTimer;
class VMediaItemBase;

class VAutomaticTestingDlg : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VAutomaticTestingDlg(QWidget* parent = nullptr);
    ~VAutomaticTestingDlg() override;

    // One step of the index generator: the accumulator a is replaced by
    // r + (n x (a mod 2)) / 3 + a / 3 (64-bit, truncating) and the result
    // reduced to [0, n); 0 for n of 0 or less (a then stays).
    static int nextRandomIndex(qint64& accumulator, int r, int n);
    // The same on the process-wide accumulator with a draw seeded from the
    // millisecond of the current time.
    static int randomIndex(int n);

    // The file name mark of test copies, and the test copy of a project file.
    static QString testCopyMark();
    static bool isTestCopy(const QString& projectPath);
    static QString testCopyPath(const QString& projectPath);
    // The project a switch opens next: the last of the recent projects, each
    // original taken as its test copy; empty for an empty list.
    static QString nextProjectOf(const QStringList& recentPaths);

    bool isRunning() const { return m_running; }
    bool isTimerActive() const;
    qint64 tickCount() const { return m_tickCount; }
    int interval() const { return m_interval; }
    QTextBrowser* logView() const { return m_outText; }
    QString logText() const;

public slots:
    void slotTimeOut();
    void on_btnStart_clicked();
    void on_btnStop_clicked();
    void on_timeSet_valueChanged(int value);
    void clearLog();

protected:
    void customEvent(QEvent* event) override;

private:
    enum class Stage { Close, OpenNext };

    void buildForm();
    void updateButtons();
    void appendLog(const QString& text);
    // Asks before a start and puts the test on a test copy; false leaves it stopped.
    bool prepareStart();
    // Saves the open project as its test copy and opens the copy.
    bool openTestCopyOfCurrent();
    // The test copy of a project file, made from the file when missing; empty
    // (and logged) when it cannot be made.
    QString ensureTestCopy(const QString& original);
    void runStep(int code);
    void switchToPrePlan();
    void addOrDeleteProgramFile();
    void addProgramFile();
    void deleteProgramFile(int index);
    void replaceProgramFile();
    void seekProgramFiles();
    void savePrePlan();
    void deletePrePlan();
    void synchronizeBackup();
    void switchProject(Stage stage);
    QList<VMediaItemBase*> placeableMedia(bool withTools) const;

    int m_interval = 1000;
    bool m_running = false;
    qint64 m_tickCount = 0;
    QTimer* m_timer = nullptr;

    QTextBrowser* m_outText = nullptr;
    QCheckBox* m_checkProject = nullptr;
    QCheckBox* m_checkPrePlan = nullptr;
    QCheckBox* m_checkSavePreplan = nullptr;
    QCheckBox* m_checkDelPreplan = nullptr;
    QCheckBox* m_checkReplace = nullptr;
    QCheckBox* m_checkDelAdd = nullptr;
    QCheckBox* m_checkTools = nullptr;
    QCheckBox* m_checkSeek = nullptr;
    QCheckBox* m_checkUpdate = nullptr;
    QLabel* m_timeLabel = nullptr;
    QSpinBox* m_timeSet = nullptr;
    QPushButton* m_btnStart = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnClearLog = nullptr;
};
