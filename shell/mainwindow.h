#pragma once
// The program's one main window: a frameless window holding the caption bar,
// the page area with the start page and the play page, and the status bar
// with the version, the connection indicators and the load labels. There is
// at most one at a time, reached through OstrevaneWindow::instance().

#include "dialogs/exportcopy.h"
#include "dialogs/namedialogs.h"
#include "shell/basewindow.h"

#include <QDate>
#include <QPointer>
#include <QStringList>

#include <functional>

class QEventLoop;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;
class QScreen;
class StartPageWidget;
class PlayPageWidget;
class VUdisk;
class VCaptionWidget;
class VGlobalLockFrame;
class VRcConsumptionDetector;
class VHibernate;
class VMediaItemBase;
struct ConsumptionSample;

// Device pixel ratio of the screen that shows the main window; 1.0 until the window sets it.
extern float screenPixelRatio;

class OstrevaneWindow : public OstrevanBaseWindow
{
    Q_OBJECT

public:
    // The one window, created on the first call and again on the first call
    // after it was deleted.
    static OstrevaneWindow* instance();
    // The window when it exists, else null; creates nothing.
    static OstrevaneWindow* existingInstance();

    // Services that later parts of the program plug in. Each unset hook that
    // is called is logged.
    struct Hooks
    {
        std::function<void()> requestEngineRedraw;
        // The global lock command; the lock message (1106) then shows or hides the sheet.
        std::function<void(bool locked)> runLockCommand;
    };
    static Hooks& hooks();

    ~OstrevaneWindow() override;

    VCaptionWidget* caption() const { return m_caption; }
    StartPageWidget* startPage() const { return m_startPage; }
    PlayPageWidget* playPage() const { return m_playPage; }
    VRcConsumptionDetector* consumptionDetector() const { return m_detector; }
    // Created on the first lock; null before.
    VGlobalLockFrame* lockFrame() const { return m_lockFrame; }

    // Covers the window with the lock sheet, or takes it away.
    void showLockFrame(bool locked);

    void onConsumptionSample(const ConsumptionSample& sample);

public slots:
    void onPageChanged();
    void onMaxSize();
    void onMiniSize();
    void onClose();
    void onLoadingSlot();
    void onGlobalBtnToggled(bool checked);

protected:
    void customEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend OstrevaneWindow* createMainWindow();
    OstrevaneWindow();

    void buildLayout();
    void initPages();
    void requestRedraw();
    void setScreenRatio(QScreen* screen);
    void watchScreen(QScreen* screen);
    void showStartPage();
    // Runs the lock command (true locks, false unlocks).
    void runLock(bool locked);

    VCaptionWidget* m_caption = nullptr;
    QFrame* m_pageFrame = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QLabel* m_labelVersion = nullptr;
    QLabel* m_labelR6 = nullptr;
    QWidget* m_masterClientManage = nullptr;
    QLabel* m_labelCenter = nullptr;
    QLabel* m_labelLinkpage = nullptr;
    QLabel* m_labelDispPanel = nullptr;
    QLabel* m_labelCpu = nullptr;
    QLabel* m_labelMemory = nullptr;
    QLabel* m_labelGm = nullptr;
    QLabel* m_labelDisk = nullptr;
    StartPageWidget* m_startPage = nullptr;
    PlayPageWidget* m_playPage = nullptr;
    VUdisk* m_udisk = nullptr;
    VRcConsumptionDetector* m_detector = nullptr;
    VGlobalLockFrame* m_lockFrame = nullptr;
    QEventLoop* m_localLoop = nullptr;
    QMetaObject::Connection m_dpiConnection;

    // ---- menu commands, project dialogs and keyboard shortcuts (mainwindowmenus.cpp) ----
public:
    // The record of the new-project page.
    using ProjectNameRecord = NameDialogResult;
    // The record of the pack and USB-export pages, handed on to their copy pages.
    using ProjectExportRecord = st_ExportParam;
    // The pages, windows and actions that other parts of the program provide
    // to the menu commands and shortcuts. A page factory returns a new content
    // page (a VDialogContentBase) that the window runs in its dialog frame. An
    // entry left unset is logged when it is needed and its command does nothing.
    struct MenuServices
    {
        std::function<QWidget*()> projectNamePage;       // fills a ProjectNameRecord (folder, name, filePath)
        std::function<QWidget*()> exportProjectPage;     // fills a ProjectExportRecord
        std::function<QWidget*()> exportCopyPage;        // takes a ProjectExportRecord
        std::function<QWidget*()> exportUsbPage;         // fills a ProjectExportRecord
        std::function<QWidget*()> exportUsbCopyPage;     // takes a ProjectExportRecord
        std::function<QWidget*()> contactPage;
        std::function<QWidget*()> aboutPage;
        std::function<QWidget*()> feedbackPage;
        std::function<QWidget*()> linkageDevicePage;
        std::function<QWidget*()> logMessagesPage;
        std::function<QWidget*()> connectionSettingsPage;  // fills an int: its current tab (1: master/slave)
        std::function<QWidget*()> lanDevicesPage;
        // The output debug window, made once with the main window as parent,
        // and its refresh-and-show.
        std::function<QWidget*(QWidget* parent)> createOutputDebugInfo;
        std::function<void(QWidget* debugInfo)> showOutputDebugInfo;
        // The developer tools window, made once without parent.
        std::function<QWidget*()> createDevelopmentTools;
        // The scheduled-task window.
        std::function<void()> showScheduledTasks;
        // Starts a lottery draw when idle, stops it while rolling.
        std::function<void(VMediaItemBase* lottery)> toggleLotteryDraw;
        // Turns the pages of the office documents of the list.
        std::function<void(const QList<VMediaItemBase*>& items, bool next)> turnOfficePages;
    };
    static MenuServices& menuServices();

    // Performs the action of a menu id. The action's result for 257, 259, 260
    // and 261; true for every other id.
    bool execMenuCommand(int id);
    bool openProjectDialog();
    bool newProjectDialog();
    bool saveProjectAs();
    void packProject();
    void exportProjectToUsb();
    void openUserManual();
    void openHotkeyManual();
    void showLogPanel();
    void openConnectionSettings();
    void openSlaveManagement();
    void showDevelopmentTools();
    void togglePlayPause();
    void officeNextPage();
    void officePreviousPage();
    // Where a manual of the language setting lies: the program's folder,
    // "Language/en" for English, else "Language/zh_cn", and the file name.
    static QString manualPath(const QString& fileName);

public slots:
    bool onMenuExec(int id);
    void showDebugInfo();

private:
    void registerShortcuts();
    // Runs a content page modally in a frame with the main window as parent;
    // the code of the button that closed it, or 0 when the page is not provided.
    // The record is read from the page unless Cancel or Close ended the run.
    int runPage(QWidget* page, const QString& title, int buttons, void* record = nullptr, bool noMargins = false);
    void runExport(QWidget* page, QWidget* copyPage, const QString& title);
    void openManual(const QString& fileName, const QString& title);
    bool versionLabelUnderMouse() const;

    // Made on first use; a window deleted elsewhere is made again.
    QPointer<QWidget> m_logPanel;
    QPointer<QWidget> m_debugInfo;
    QPointer<QWidget> m_developmentTools;
    // ---- end of menu commands block ----

    // ==== Messages, indicators, log files and close (shell/mainwindowmessages.cpp) ====
public:
    // What other parts of the program provide to the message handlers and to
    // the close. Each unset one is logged when it is needed.
    struct Services
    {
        // The busy overlay over the whole window: set its text and show it; hide it.
        std::function<void(const QString& text)> startLoading;
        std::function<void()> finishLoading;
        // Global controls run as commands: processor mode, work mode (real time).
        std::function<void(bool processorMode, bool force)> setR6Mode;
        std::function<void(bool realMode, bool force)> setWorkMode;
        // Whether the preplan library's current group is the main key visual group.
        std::function<bool()> isMainKvGroupCurrent;
        // Makes sure the processor-device manager exists.
        std::function<void()> ensureProcessorManager;
        // The serial controllers (0 central control, 1 linkage device):
        // close them all; a controller's port name (empty while closed); send
        // a user mode through the linkage device (true when it accepted it).
        std::function<void()> closeSerialControllers;
        std::function<QString(int controller)> serialPortName;
        std::function<bool(int mode)> sendUserMode;
        // Takes down what the window's neighbours own for the window's
        // lifetime: the output debug window, the loading overlay and the
        // central-control UDP controller.
        std::function<void()> releaseWindowServices;
        // Tells the address-lookup thread to end (it is not waited for).
        std::function<void()> stopAddressLookup;
        // Has the media library check again the files it remembers under a
        // removable disk's root that arrived or went away.
        std::function<void(const QString& rootPath, bool arrived)> recheckMediaFolder;
    };
    static Services& services();

    // The open project's file path.
    QString projectPath() const;
    // Saves the open project under its own path; writes nothing when it is unchanged.
    bool saveProject();
    // saveProject(), then opens path (flag 1: the most recent project opened by
    // itself); false without opening when the save of the open project failed.
    bool saveAndOpenProject(const QString& path, int flag);
    // Stores and announces the mode only when the linkage device accepted it.
    void setUserMode(int mode);

    // The keep-awake service, started at the end of the construction.
    VHibernate* hibernate() const { return m_hibernate; }
    // Whether the busy overlay is up (between its start and its finish).
    bool isLoading() const { return m_loading; }
    // Whether the close sequence has run (it runs once per window).
    bool closeSequenceDone() const;

    // Deletes the window's own log files ("ostrevaneAllInfo*", "ostrevaneErrorInfo*")
    // of folder made more than 20 days before today; createdOn gives a file's
    // creation date (empty: the file system's). Returns the deleted names.
    static QStringList removeOldLogFiles(const QString& folder, const QDate& today,
                                         const std::function<QDate(const QString& path)>& createdOn = {});
    // What the exit watchdog does when its time is up: end the process with
    // exit code 0. Tests put their own in place before a close.
    static std::function<void()>& exitWatchdogAction();

public slots:
    void serialPortCenterCtrlStatus(int status);
    void serialPortLinkageStatus(int status);
    void serialPortDispPanelStatus(int status);

private:
    void initGlog();
    void endGlog();

public:
    // The program's messages for the rest of the process: on the terminal
    // and, once they are open, in the log files, the developers' debug lines
    // only at verbose level (GLOG_v=1). Called first at
    // start-up, and by the window's glog set-up.
    static void routeProgramMessages();

private:
    // Runs the window's bus table; false for ids it does not handle.
    bool handleBusMessage(QEvent* event);
    void applyLock();
    void startLoading(const QString& text);
    void finishLoading();
    void showPlayPage();
    void showSerialStatus(QLabel* label, int controller, int status, bool centre);
    // True when the project may be left (saved, discarded or unchanged).
    bool approveClose();
    void runCloseSequence();
    // SIGTERM or SIGINT: the close of the close button, asking nothing;
    // unsaved changes are kept at the automatic backup for the next open.
    void closeOnSignal(int signalNumber);
    // Goes on with that close once the dialogs, menus and local event loops
    // open when the signal came have ended.
    void finishCloseOnSignal();
    void startExitWatchdog();
    void releaseOnDestruction();

    VHibernate* m_hibernate = nullptr;
    bool m_loading = false;
    bool m_closeApproved = false;
    bool m_closeSequenceDone = false;
    // Set by the first close signal; the time it came (ms since the epoch).
    qint64 m_signalCloseSince = 0;
};
