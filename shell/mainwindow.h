#pragma once
// The program's one main window: a frameless window holding the caption bar,
// the page area with the start page and the play page, and the status bar
// with the version, the connection indicators and the load labels. Created
// once per process and reached through OstrevaneWindow::instance().

#include "shell/basewindow.h"

#include <functional>

class QEventLoop;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;
class QScreen;
class StartPageWidget;
class PlayPageWidget;
class VCaptionWidget;
class VGlobalLockFrame;
class VRcConsumptionDetector;
struct ConsumptionSample;

// Device pixel ratio of the screen that shows the main window; 1.0 until the window sets it.
extern float screenPixelRatio;

class OstrevaneWindow : public OstrevanBaseWindow
{
    Q_OBJECT

public:
    // The one window, created on the first call.
    static OstrevaneWindow* instance();
    // The window when it exists, else null; creates nothing.
    static OstrevaneWindow* existingInstance();

    // Services that later parts of the program plug in. Each unset hook that
    // is called is logged.
    struct Hooks
    {
        std::function<void()> requestEngineRedraw;
        std::function<bool(int id)> execMenuCommand;
        std::function<void(int id, QEvent* event)> busMessage;
        std::function<void()> showDevelopmentTools;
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

    bool execMenuCommand(int id);
    void showDevelopmentTools();
    // Covers the window with the lock sheet, or takes it away.
    void showLockFrame(bool locked);

    void onConsumptionSample(const ConsumptionSample& sample);

public slots:
    void onPageChanged();
    void onMaxSize();
    void onMiniSize();
    void onClose();
    void onMenuExec(int id);
    void onLoadingSlot();
    void onGlobalBtnToggled(bool checked);

protected:
    void customEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend OstrevaneWindow* createMainWindowOnce();
    OstrevaneWindow();

    void buildLayout();
    void initPages();
    void requestRedraw();
    void setScreenRatio(QScreen* screen);
    void watchScreen(QScreen* screen);
    void showStartPage();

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
    VRcConsumptionDetector* m_detector = nullptr;
    VGlobalLockFrame* m_lockFrame = nullptr;
    QEventLoop* m_localLoop = nullptr;
    QMetaObject::Connection m_dpiConnection;
};
