/*
 * Builds the program's one frameless main window: a caption bar, a frame holding the start and
 * play pages, and a status strip. The constructor works in a fixed order: widgets, signal
 * connections and bus subscriptions, the first show, and last a project or the start page. Work
 * that belongs to other modules goes through the function objects in hooks(), menuServices() and
 * services(); those used here are tested before the call, so an unfilled one leaves a log line.
 * Resizes and window state changes end in requestRedraw(), screen changes in setScreenRatio().
 */
#include "shell/mainwindow.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/version.h"
#include "network/pages/hoststatuswidget.h"
#include "shell/captionwidget.h"
#include "shell/closesignals.h"
#include "shell/consumptiondetector.h"
#include "shell/globallockframe.h"
#include "shell/hibernate.h"
#include "shell/ostrevaneapplication.h"
#include "shell/pages.h"
#include "shell/processorlinklabel.h"
#include "shell/udisk.h"
#include "ui/shortcutmanager.h"
#include "ui/uilib/toolbutton.h"
#include "ui/windowplacement.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

float screenPixelRatio = 1.0f;

namespace {

// Set at the start of the constructor and cleared by the destructor; null means there is no
// window.
OstrevaneWindow* g_window = nullptr;

QLabel* statusLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The width starts fixed at 70 pixels whatever the text is; onConsumptionSample() later replaces
// it for the memory label.
QLabel* loadLabel(const char* name, const char* style, const QString& text, QWidget* parent)
{
    QLabel* label = statusLabel(name, parent);
    label->setStyleSheet(QLatin1String(style));
    label->setFixedWidth(70);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    return label;
}

void logUnset(const char* what)
{
    qInfo() << "OstrevaneWindow:" << what;
}

}  // namespace

// A call made while the constructor is still running, for instance from its local event loop, gets
// the half-built window back and makes no second one, because the pointer is set before anything
// else.
OstrevaneWindow* createMainWindow()
{
    // The constructor registers the window as the one window.
    if (!g_window)
        new OstrevaneWindow;
    return g_window;
}

// Makes the window on the first call. Code that must not bring one into being takes
// existingInstance() and checks for null.
OstrevaneWindow* OstrevaneWindow::instance()
{
    return createMainWindow();
}

OstrevaneWindow* OstrevaneWindow::existingInstance()
{
    return g_window;
}

// The local static is built on first use, so wiring code and the hook groups at the end can reach
// it before there is a window, whatever the order of static initialisation.
OstrevaneWindow::Hooks& OstrevaneWindow::hooks()
{
    static Hooks h;
    return h;
}

// buildLayout() must come before whatever touches m_caption, the labels or centralWidget(), and
// initPages() needs the page layout it makes. The bus subscriptions wait until these exist, since
// their handlers may work on them.
OstrevaneWindow::OstrevaneWindow() : OstrevanBaseWindow(nullptr)
{
    g_window = this;
    // Only made here; the keep-awake thread is started after the first show below.
    m_hibernate = new VHibernate;
    initGlog();
    m_udisk = new VUdisk(this);
    connect(m_udisk, &VUdisk::sigUDiskStateChanged, this, [](const QString& root, bool arrived) {
        qInfo().noquote() << "OstrevaneWindow: removable disk" << root << (arrived ? "arrived" : "went away");
        // Looked up at each disk event, not when the window is made, so a re-check connected later
        // still takes effect.
        if (services().recheckMediaFolder)
            services().recheckMediaFolder(root, arrived);
        else
            qInfo() << "OstrevaneWindow: no media library re-check is connected; its files under the disk are not checked";
    });
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    buildLayout();
    VShortCutManager::instance()->setMainWidget(centralWidget());
    // The cast gives null if the application object is not a QApplication; the placement handling
    // is then left out.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        VWindowPlacement::install(app, this);
    // onConsumptionSample() writes a constant 0 for both of these, so they are kept out of the
    // strip.
    m_labelGm->hide();
    m_labelDisk->hide();
    m_localLoop = new QEventLoop(this);
    setMouseTracking(true);
    VUILIB::init();
    initPages();
    registerShortcuts();

    connect(m_caption, &VCaptionWidget::windowMaxSizeSignal, this, &OstrevaneWindow::onMaxSize);
    connect(m_caption, &VCaptionWidget::windowMiniSizeSignal, this, &OstrevaneWindow::onMiniSize);
    connect(m_caption, &VCaptionWidget::windowCloseSignal, this, &OstrevaneWindow::onClose);
    connect(m_caption, &VCaptionWidget::onMenuFunc, this, &OstrevaneWindow::onMenuExec);
    connect(m_caption->lockButton(), &QPushButton::toggled, this, &OstrevaneWindow::onGlobalBtnToggled);

    m_detector = new VRcConsumptionDetector(this);
    // The lambda captures nothing and gets the window back as an untyped pointer. What is passed
    // as target must therefore be an OstrevaneWindow pointer, not one to a base class, for the
    // cast to hold.
    m_detector->setCallback(
        [](void* target, const ConsumptionSample& sample) {
            static_cast<OstrevaneWindow*>(target)->onConsumptionSample(sample);
        },
        this);
    m_detector->start(1000);

    m_labelR6->hide();
    m_labelDispPanel->hide();
    // Shown again while processor mode is on, with the processor's link state.
    new VProcessorLinkLabel(m_labelR6);

    auto* bus = VMsgEngine::instance();
    for (int id : {1151, 1158, 1159, 1004, 1153, 1157, 1160, 1154, 1155, 1106, 2404, 2405, 2502, 2503, 1711, 1712,
                   1102, 2504, 2505})
        bus->subscribe(this, id);

    if (isMaximized())
        showNormal();
    else
        showMaximized();
    // Runs the event loop for about 200 ms, so that the show and its resizing can be handled
    // before the native window is used below. Other events are handled here too, inside the
    // constructor, so what their handlers touch must exist by now.
    QTimer::singleShot(200, m_localLoop, &QEventLoop::quit);
    m_localLoop->exec();
    m_hibernate->start();

    if (QWindow* native = windowHandle()) {
        connect(native, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            requestRedraw();
            m_caption->slotWindowStateChanged(int(state));
        });
    }
    // Asking for the id makes Qt create the native window if there is none yet, so windowHandle()
    // can be relied on for the screen set-up.
    winId();
    if (QWindow* native = windowHandle()) {
        // screenChanged tells of later moves only, so the present screen is applied and watched
        // once by hand.
        setScreenRatio(native->screen());
        watchScreen(native->screen());
        connect(native, &QWindow::screenChanged, this, [this](QScreen* screen) {
            setScreenRatio(screen);
            watchScreen(screen);
        });
    }

    // The first show came before the windowStateChanged connection above, so the caption missed
    // that change and is told the maximised state explicitly.
    InvokerHelper::instance()->invokeQueued([this] {
        m_caption->slotWindowStateChanged(int(Qt::WindowMaximized));
        showMaximized();
    });

    // From here on SIGTERM and SIGINT close the window as its close button
    // does (before, they end the process: nothing is open yet to lose).
    if (VCloseSignals* closeSignals = VCloseSignals::install())
        connect(closeSignals, &VCloseSignals::closeRequested, this, &OstrevaneWindow::closeOnSignal);

    // The arguments get the first chance. If they open nothing, the AutoLoadProject setting
    // chooses between posting a request for the last project and showing the start page; with the
    // request posted, neither page is shown here.
    if (!openProjectFromArguments({})) {
        if (VConfiger::instance()->getBool(QStringLiteral("AutoLoadProject")))
            VMsgEngine::instance()->postMessage(MsgId::OpenLastProject, true);
        else
            showStartPage();
    }
}

// The release runs while g_window is still set, so services called from it can still find the
// window through existingInstance(). The pointer is cleared afterwards, and only if it still names
// this window.
OstrevaneWindow::~OstrevaneWindow()
{
    releaseOnDestruction();
    if (g_window == this)
        g_window = nullptr;
}

// Stacks three rows without gaps: the caption at 40 pixels, the page frame that takes all spare
// height, and the status strip at 28. The pages themselves are added by initPages().
void OstrevaneWindow::buildLayout()
{
    setObjectName(QStringLiteral("OstrevaneClass"));
    resize(1309, 699);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TabletTracking, true);
    setWindowTitle(QString());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setMouseTracking(true);
    auto* verticalLayout2 = new QVBoxLayout(central);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(0);
    verticalLayout2->setContentsMargins(0, 0, 0, 0);

    auto* mainFrame = new QFrame(central);
    mainFrame->setObjectName(QStringLiteral("ostrevaneFrame"));
    mainFrame->setFrameShape(QFrame::StyledPanel);
    mainFrame->setFrameShadow(QFrame::Raised);
    mainFrame->setMidLineWidth(0);
    // The selector names this one frame, so the colour does not pass down to the widgets inside
    // it; the object name set above must stay the same for the rule to match.
    mainFrame->setStyleSheet(QStringLiteral("QFrame#ostrevaneFrame{background:#2B2A2A;}"));
    mainFrame->setMouseTracking(true);
    mainFrame->setAttribute(Qt::WA_TabletTracking, true);
    verticalLayout2->addWidget(mainFrame);

    auto* verticalLayout = new QVBoxLayout(mainFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_caption = new VCaptionWidget(mainFrame);
    m_caption->setObjectName(QStringLiteral("captionWidget"));
    m_caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_caption->setFixedHeight(40);
    m_caption->setMouseTracking(true);
    verticalLayout->addWidget(m_caption);

    m_pageFrame = new QFrame(mainFrame);
    m_pageFrame->setObjectName(QStringLiteral("frame"));
    m_pageFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pageFrame->setFrameShape(QFrame::NoFrame);
    m_pageFrame->setFrameShadow(QFrame::Plain);
    m_pageFrame->setLineWidth(0);
    m_pageFrame->setStyleSheet(QStringLiteral("QFrame#frame{background:#1d1d1d;}"));
    auto* horizontalLayout = new QHBoxLayout(m_pageFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; addLayout() below hands it to the horizontal layout, which then owns
    // it.
    m_pageLayout = new QVBoxLayout();
    m_pageLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    m_pageLayout->setSpacing(0);
    horizontalLayout->addLayout(m_pageLayout);
    verticalLayout->addWidget(m_pageFrame);

    auto* statusBar = new QFrame(mainFrame);
    statusBar->setObjectName(QStringLiteral("frame_3"));
    statusBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    statusBar->setFixedHeight(28);
    statusBar->setFrameShape(QFrame::StyledPanel);
    statusBar->setFrameShadow(QFrame::Raised);
    // There is no selector here, so the background also applies to the child widgets of the strip.
    statusBar->setStyleSheet(QStringLiteral("background:#2B2A2A;"));
    auto* horizontalLayout2 = new QHBoxLayout(statusBar);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setSpacing(6);
    horizontalLayout2->setContentsMargins(5, 0, 5, 0);

    m_labelVersion = statusLabel("label_Version", statusBar);
    m_labelVersion->setFixedHeight(28);
    m_labelVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labelVersion->setIndent(10);
    horizontalLayout2->addWidget(m_labelVersion);
    // The expanding spacer keeps the version text at the left and pushes what is added after it to
    // the right.
    horizontalLayout2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_labelR6 = statusLabel("label_R6ConntStat", statusBar);
    m_labelR6->setMinimumWidth(100);
    m_labelR6->setStyleSheet(QStringLiteral("color:red;"));
    m_labelR6->setAlignment(Qt::AlignCenter);
    m_labelR6->setText(tr("未连接到R6设备"));
    horizontalLayout2->addWidget(m_labelR6);

    // The LAN strip: role, links and this machine's name and address.
    auto* lanStatus = new VHostCustomStatusWidget(statusBar);
    lanStatus->setObjectName(QStringLiteral("widget_masterClientManage"));
    lanStatus->setFixedHeight(28);
    lanStatus->setStyleSheet(QString());
    lanStatus->hideManageItems();
    m_masterClientManage = lanStatus;
    horizontalLayout2->addWidget(m_masterClientManage);

    m_labelCenter = statusLabel("labelCenter", statusBar);
    m_labelLinkpage = statusLabel("labelLinkpage", statusBar);
    m_labelDispPanel = statusLabel("labelDispPanel", statusBar);
    horizontalLayout2->addWidget(m_labelCenter);
    horizontalLayout2->addWidget(m_labelLinkpage);
    horizontalLayout2->addWidget(m_labelDispPanel);

    auto* loadFrame = new QFrame(statusBar);
    loadFrame->setObjectName(QStringLiteral("frame_2"));
    loadFrame->setMinimumWidth(100);
    loadFrame->setFrameShape(QFrame::StyledPanel);
    loadFrame->setFrameShadow(QFrame::Raised);
    loadFrame->setStyleSheet(QStringLiteral("background:#2B2A2A"));
    auto* horizontalLayout3 = new QHBoxLayout(loadFrame);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout3->setSpacing(0);
    horizontalLayout3->setContentsMargins(0, 0, 0, 0);
    // The figures given here are only starting texts, shown until the first sample arrives.
    m_labelCpu = loadLabel("label_CPU", "color:rgba(255, 246, 114, 150);", QStringLiteral("CPU:10%"), loadFrame);
    m_labelMemory = loadLabel("label_Memory", "color:rgba(239, 112, 255, 150);", tr("内存:0%"), loadFrame);
    m_labelGm = loadLabel("label_GM", "color:rgba(35, 255, 193, 150);", tr("显存:0%"), loadFrame);
    m_labelDisk = loadLabel("label_Disk", "color:rgba(255, 155, 148, 150);", tr("磁盘:0%"), loadFrame);
    for (QLabel* l : {m_labelCpu, m_labelMemory, m_labelGm, m_labelDisk})
        horizontalLayout3->addWidget(l);
    horizontalLayout2->addWidget(loadFrame);
    verticalLayout->addWidget(statusBar);

    setCentralWidget(central);

    auto* menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("menuBar"));
    menu->setGeometry(0, 0, 100, 10);
    menu->setMaximumSize(100, 10);
    setMenuBar(menu);
}

// Both pages share one layout and start hidden. Whoever shows one must hide the other, as
// showStartPage() does, or they would split the frame between them.
void OstrevaneWindow::initPages()
{
    m_startPage = new StartPageWidget(m_pageFrame);
    m_pageLayout->addWidget(m_startPage);
    m_startPage->hide();
    m_playPage = new PlayPageWidget(m_pageFrame);
    m_pageLayout->addWidget(m_playPage);
    m_playPage->hide();
    // mkpath() also makes missing parent folders and accepts a folder that is already there, so
    // this can run at each start.
    QDir().mkpath(appDirPath() + QStringLiteral("/tmp"));
    m_labelVersion->setText(tr("版本：") + QLatin1String(kProgramVersion));
}

// Needs the start page from initPages(); only the play page is checked for null.
void OstrevaneWindow::showStartPage()
{
    m_caption->setPageMode(0);
    if (m_playPage)
        m_playPage->hide();
    m_startPage->show();
}

// Writes one sample into the status strip. In the texts only %1 is replaced and the last percent
// sign stays, so a load of 45 reads "CPU:45%".
void OstrevaneWindow::onConsumptionSample(const ConsumptionSample& sample)
{
    m_labelCpu->setText(QStringLiteral("CPU:%1%").arg(sample.cpuLoad));
    m_labelMemory->setText(tr("内存:%1%").arg(sample.memoryLoad));
    // The label has a fixed width, which is set anew to fit the text just written; otherwise a
    // longer text could be cut off.
    m_labelMemory->setFixedWidth(m_labelMemory->fontMetrics().horizontalAdvance(m_labelMemory->text()));
    m_labelGm->setText(tr("显存:%1%").arg(0));
    m_labelDisk->setText(tr("磁盘:%1%").arg(0));
}

// Makes the sheet on the first lock and keeps it for later ones. An unlock before any lock finds
// no sheet and does nothing.
void OstrevaneWindow::showLockFrame(bool locked)
{
    if (!locked) {
        if (m_lockFrame)
            m_lockFrame->hide();
        return;
    }
    if (!m_lockFrame) {
        m_lockFrame = new VGlobalLockFrame(this);
        // The button does not hide the sheet itself: it asks for the unlock through runLock(), and
        // the sheet goes when showLockFrame(false) is called.
        connect(m_lockFrame->unlockButton(), &QPushButton::clicked, this, [this] { runLock(false); });
    }
    // The sheet has the Qt::Tool flag and so is a window of its own, placed in screen coordinates.
    // This window's geometry() is in the same coordinates; rect() would put the sheet at the
    // screen's corner.
    m_lockFrame->setGeometry(geometry());
    m_lockFrame->raise();
    m_lockFrame->activateWindow();
    m_lockFrame->setVisible(true);
}

void OstrevaneWindow::onPageChanged() {}

void OstrevaneWindow::onMaxSize()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void OstrevaneWindow::onMiniSize()
{
    showMinimized();
}

void OstrevaneWindow::onLoadingSlot()
{
    logUnset("no loading overlay is connected; project file loading");
}

// The argument is ignored. With RT_Locked false this asks for a lock, with true for an unlock,
// whichever way the button now stands.
void OstrevaneWindow::onGlobalBtnToggled(bool)
{
    // The button's own state may lag behind a lock from elsewhere: the setting decides.
    runLock(!VConfiger::instance()->getBool(QStringLiteral("RT_Locked")));
}

// Passes the wish on and changes no state here, neither the setting nor the sheet. Without a
// command there is only a log line.
void OstrevaneWindow::runLock(bool locked)
{
    if (hooks().runLockCommand) {
        hooks().runLockCommand(locked);
        return;
    }
    logUnset("no lock command is connected; the user interface stays as it is");
}

void OstrevaneWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The caption's geometry is relative to its parent frame while the event's position is
    // relative to this window, so the point is mapped before the test. Double clicks elsewhere do
    // nothing.
    if (!m_caption->geometry().contains(m_caption->parentWidget()->mapFrom(this, event->pos())))
        return;
    // Only the maximised and full screen bits are changed, and other state bits are kept. From
    // full screen a double click therefore leads to the normal state, not to the maximised one.
    const Qt::WindowStates state = windowState();
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    else
        setWindowState(state | Qt::WindowMaximized);
}

void OstrevaneWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    requestRedraw();
    // A hidden sheet needs no update, because showLockFrame() sets its geometry each time it is
    // shown.
    if (m_lockFrame && m_lockFrame->isVisible())
        m_lockFrame->setGeometry(geometry());
}

void OstrevaneWindow::showEvent(QShowEvent* event)
{
    // Set before the redraw request, so that a hook called from it already finds the window marked
    // as mapped; the base class handles the event last.
    setAttribute(Qt::WA_Mapped, true);
    requestRedraw();
    QMainWindow::showEvent(event);
}

void OstrevaneWindow::requestRedraw()
{
    if (hooks().requestEngineRedraw) {
        hooks().requestEngineRedraw();
        return;
    }
    // Redraws are asked for at each resize, show and state change, so the missing hook is logged
    // once per run and not every time.
    static bool logged = false;
    if (!logged) {
        logged = true;
        logUnset("no engine is connected; redraw requests are dropped");
    }
}

// Stores the ratio for code that reads the global and also posts it on the bus. A null screen
// leaves the last ratio in force.
void OstrevaneWindow::setScreenRatio(QScreen* screen)
{
    if (!screen)
        return;
    screenPixelRatio = float(screen->devicePixelRatio());
    // The message carries a whole number: a ratio of 1.5 is kept as 1.5 in the global but posted
    // as 1.
    VMsgEngine::instance()->postAny(MsgId::ScreenPixelRatio, int(screenPixelRatio), true);
}

// Keeps at most one screen connection. The old one is dropped first, even when the new screen is
// null, so changes on a screen the window has left no longer count.
void OstrevaneWindow::watchScreen(QScreen* screen)
{
    if (m_dpiConnection)
        disconnect(m_dpiConnection);
    if (!screen)
        return;
    m_dpiConnection = connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this, screen](qreal) {
        // Checked again at the time of the signal, as the window may be on another screen by then.
        if (windowHandle() && windowHandle()->screen() == screen)
            setScreenRatio(screen);
    });
}


// The hooks above, in the hook ledger.
namespace {

// decltype(auto) keeps the reference that hooks() returns, so the ledger is given the live object;
// with plain auto it would get a copy that misses functions connected later.
const VHookGroup kShellWindowHooks(
    "shell.window",
    []() -> decltype(auto) { return OstrevaneWindow::hooks(); },
    OST_HOOK(OstrevaneWindow::Hooks, requestEngineRedraw),
    OST_HOOK(OstrevaneWindow::Hooks, runLockCommand));

// The members are listed by hand, so a function added to MenuServices needs its own line here to
// be in the ledger.
const VHookGroup kShellWindowMenusHooks(
    "shell.windowMenus",
    []() -> decltype(auto) { return OstrevaneWindow::menuServices(); },
    OST_HOOK(OstrevaneWindow::MenuServices, projectNamePage),
    OST_HOOK(OstrevaneWindow::MenuServices, exportProjectPage),
    OST_HOOK(OstrevaneWindow::MenuServices, exportCopyPage),
    OST_HOOK(OstrevaneWindow::MenuServices, exportUsbPage),
    OST_HOOK(OstrevaneWindow::MenuServices, exportUsbCopyPage),
    OST_HOOK(OstrevaneWindow::MenuServices, contactPage),
    OST_HOOK(OstrevaneWindow::MenuServices, aboutPage),
    OST_HOOK(OstrevaneWindow::MenuServices, feedbackPage),
    OST_HOOK(OstrevaneWindow::MenuServices, linkageDevicePage),
    OST_HOOK(OstrevaneWindow::MenuServices, logMessagesPage),
    OST_HOOK(OstrevaneWindow::MenuServices, connectionSettingsPage),
    OST_HOOK(OstrevaneWindow::MenuServices, lanDevicesPage),
    OST_HOOK(OstrevaneWindow::MenuServices, createOutputDebugInfo),
    OST_HOOK(OstrevaneWindow::MenuServices, showOutputDebugInfo),
    OST_HOOK(OstrevaneWindow::MenuServices, createDevelopmentTools),
    OST_HOOK(OstrevaneWindow::MenuServices, showScheduledTasks),
    OST_HOOK(OstrevaneWindow::MenuServices, toggleLotteryDraw),
    OST_HOOK(OstrevaneWindow::MenuServices, turnOfficePages));

const VHookGroup kShellWindowServicesHooks(
    "shell.windowServices",
    []() -> decltype(auto) { return OstrevaneWindow::services(); },
    OST_HOOK(OstrevaneWindow::Services, startLoading),
    OST_HOOK(OstrevaneWindow::Services, finishLoading),
    OST_HOOK(OstrevaneWindow::Services, setR6Mode),
    OST_HOOK(OstrevaneWindow::Services, setWorkMode),
    OST_HOOK(OstrevaneWindow::Services, isMainKvGroupCurrent),
    OST_HOOK(OstrevaneWindow::Services, ensureProcessorManager),
    OST_HOOK(OstrevaneWindow::Services, closeSerialControllers),
    OST_HOOK(OstrevaneWindow::Services, serialPortName),
    OST_HOOK(OstrevaneWindow::Services, sendUserMode),
    OST_HOOK(OstrevaneWindow::Services, releaseWindowServices),
    OST_HOOK(OstrevaneWindow::Services, stopAddressLookup),
    OST_HOOK(OstrevaneWindow::Services, recheckMediaFolder));

}  // namespace
