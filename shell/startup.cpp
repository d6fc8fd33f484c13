#include "shell/startup.h"

#include "core/configer.h"
#include "core/configloader.h"
#include "core/hookledger.h"
#include "core/registrations/startuptables.h"
#include "core/version.h"
#include "core/webengineenv.h"
#include "commands/commandsinstall.h"
#include "display/displayinstall.h"
#include "display/monitormanager.h"
#include "display/processor/r6programitem.h"
#include "effects/effectsinstall.h"
#include "media/mediainstall.h"
#include "media/thumbnails.h"
#include "model/engineapi.h"
#include "model/modelinstall.h"
#include "model/projectmanager.h"
#include "model/timeeffects/timeeffectsinstall.h"
#include "network/hostaddress.h"
#include "network/networkinstall.h"
#include "network/networkservices.h"
#include "platform/allocator.h"
#include "platform/descriptors.h"
#include "platform/fontaliases.h"
#include "panels/effects/effectpanelsinstall.h"
#include "panels/panelsinstall.h"
#include "panels/programeditwidget.h"
#include "panels/monitoredit/monitoreditwidget.h"
#include "panels/medialib/preplangroupwidget.h"
#include "panels/outputdebuginfo.h"
#include "panels/properties/progfilequicksettingdlg.h"
#include "panels/properties/r6inputsrcargpage.h"
#include "panels/videoproduction/makevideopage.h"
#include "shell/captionwidget.h"
#include "shell/crashhandler.h"
#include "shell/mainwindow.h"
#include "shell/ostrevaneapplication.h"
#include "shell/playpage.h"
#include "shell/scheduler/scheduledmanager.h"
#include "shell/splash.h"
#include "shell/update/updatemanager.h"
#include "renderedit/rendereditservices.h"
#include "settingsdialog/settingsdialogservices.h"
#include "ui/shortcutmanager.h"
#include "ui/uiinstall.h"

#include <QApplication>
#include <QDebug>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <glog/logging.h>

#include <atomic>
#include <memory>

namespace {

// Null once the window is gone, however it went.
QPointer<OstrevaneWindow> g_heldWindow;

// What the players of every preplan switch freed stays with the allocator
// (see platform/allocator.h); it is given back to the system this often, on
// a pool thread, so neither the window nor a picture waits for it.
constexpr int kGiveFreedMemoryBackMs = 10000;

void startGivingFreedMemoryBack(QObject* owner)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(kGiveFreedMemoryBackMs);
    QObject::connect(timer, &QTimer::timeout, owner, [] {
        static std::atomic<bool> running{false};
        if (running.exchange(true))
            return;
        QThreadPool::globalInstance()->start([] {
            OstPlatform::giveFreedMemoryBack();
            running.store(false);
        });
    });
    timer->start();
}

}  // namespace

void createCoreSingletons()
{
    VConfiger::instance();
    VConfigLoader::instance();
    VUpdateManager::instance();
    VScheduledManager::instance();
    VShortCutManager::instance();
    VThumbnailGetter::instance();
}

void connectScheduledTasks()
{
    VProjectManager* projects = VProjectManager::instance();
    VProjectManagerServices services = projects->services();
    services.saveScheduledTasks = [](VDataPack out) {
        const VDataPack tasks = VScheduledManager::instance()->saveTasks();
        out.setName(tasks.name());
        for (const VDataPack& task : tasks.children())
            out.appendChild(task);
    };
    services.loadScheduledTasks = [](const VDataPack& tasks) { VScheduledManager::instance()->loadTasks(tasks); };
    projects->setServices(services);
    // The main window's "定时设置" menu command opens the task window.
    OstrevaneWindow::menuServices().showScheduledTasks = [] {
        VScheduledManager::instance()->showTaskWindow(OstrevaneWindow::existingInstance());
    };
}

void connectOutputDebugInfo()
{
    // The window is a widget: only a widget application shows it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    OstrevaneWindow::MenuServices& menus = OstrevaneWindow::menuServices();
    menus.createOutputDebugInfo = [](QWidget* parent) -> QWidget* { return new VOutPutDebugInfo(parent); };
    menus.showOutputDebugInfo = [](QWidget* window) {
        if (auto* debugInfo = qobject_cast<VOutPutDebugInfo*>(window))
            debugInfo->showRefreshed();
        else if (window)
            window->show();
    };
}

void connectDisplayManager()
{
    VPlayPageServices& page = PlayPageWidget::services();
    page.monitorContains = [](VMonitorItem* item) { return VMonitorManager::instance()->contains(item); };
    page.isScreenItem = [](VMonitorItem* item) { return isScreenItem(item); };
    page.updateAllAnalogMonitor = [](const std::function<bool(VMonitorItem*)>& filter, bool flag) {
        VMonitorManager::instance()->updateAllAnalogMonitor(filter, flag ? 1 : 0);
    };
    page.relayoutAnalogMonitors = [] { VMonitorManager::instance()->relayoutAnalogMonitors(); };
    page.releaseAnalogMonitor = [](VMonitorItem* item) { VMonitorManager::instance()->releaseAnalogMonitor(item); };
    page.hideUnusedAnalogMonitors = [] { VMonitorManager::instance()->hideUnusedAnalogMonitors(); };
    page.clearAnalogMonitors = [] { VMonitorManager::instance()->clearAnalogMonitors(); };
}

void connectProgramEditor()
{
    // The play page's central panel: the output canvas, in canvas mode 0.
    PlayPageWidget::services().createProgramEditor = [](QWidget* parent, VCanvasItem* output) -> QWidget* {
        auto* panel = new VProgramEditWidget(parent);
        panel->setCanvasMode(0);
        panel->setCanvas(output);
        return panel;
    };
    // Region alignment on the editing surfaces centres on the screens.
    renderEditServices().screensRegion = [](const PointRect& reference, PointRect& region) {
        return VMonitorManager::instance()->screensRegion(reference, region);
    };
    // The panel's screen-manager button opens the display mapping editor, or
    // the processor port editor in processor mode.
    installMonitorEditServices();
}

void connectQuickSettings()
{
    // The right-hand panel: property pages of the picked item and play progress.
    PlayPageWidget::services().createQuickSettings = [](QWidget* parent) -> QWidget* {
        return new VProgFileQuickSettingDlg(parent);
    };
    // Its video production tab, which the program editor and the project's
    // "VideoRecord" node reach too.
    installVideoProductionServices();
    // Its page of the processor's input sources, brought up for items on the
    // processor canvases.
    installInputSourcePageServices();
}

void connectPrePlanGroupList()
{
    PlayPageWidget::services().createPrePlanGroupList = [](QWidget* parent) -> QWidget* {
        return new VPrePlanGroupWidget(parent);
    };
    OstrevaneWindow::services().isMainKvGroupCurrent = [] {
        const VPrePlanGroupWidget* list = VPrePlanGroupWidget::instance();
        return list && list->isMainKvGroupCurrent();
    };
}

void connectEngineRedraw()
{
    OstrevaneWindow::hooks().requestEngineRedraw = [] {
        if (VEngineApi* api = VEngineApi::current())
            api->requestRedraw();
    };
}

void connectLanLink()
{
    // This machine's address, looked up in the background; the window's end
    // stops the lookup and waits for it.
    static std::unique_ptr<VLookUpAddressThread> lookup;
    lookup = std::make_unique<VLookUpAddressThread>();
    lookup->start();
    OstrevaneWindow::services().stopAddressLookup = [] { lookup.reset(); };
    installNetworkServices();
}

void connectCaptionMenuCommands()
{
    VCaptionWidget::sources().execMenuCommand = [](int id) { return OstrevaneWindow::instance()->execMenuCommand(id); };
}

extern "C" QApplication* CreateOstApp(int libraryVersion, int* argc, char** argv)
{
    auto* app = new OstrevaneApplication(*argc, argv);
    if (!app->localServer()) {
        // Another instance runs and has been told of this start.
        delete app;
        return nullptr;
    }
    if (libraryVersion == kOstLibraryVersion)
        return app;
    QMessageBox::information(nullptr, QString::fromLatin1(kProductNameAndEdition),
                             QObject::tr("库版本不匹配，无法启动程序!"), QMessageBox::Ok);
    delete app;
    return nullptr;
}

extern "C" QWidget* CreateOstrevane(int libraryVersion)
{
    if (libraryVersion != kOstLibraryVersion)
        return nullptr;
    if (!g_heldWindow)
        g_heldWindow = OstrevaneWindow::instance();
    return g_heldWindow;
}

extern "C" void ReleaseOstrevane()
{
    if (!g_heldWindow)
        return;
    delete g_heldWindow.data();
    g_heldWindow = nullptr;
}

bool startOstrevane(int& argc, char** argv, VStartedProgram& started)
{
    OstrevaneWindow::routeProgramMessages();
    // Before anything is opened: the soft limit of open files raised towards
    // the hard one (connections from outside are held below it with a
    // reserve to spare, core/doorserver.h).
    const OstPlatform::DescriptorLimit descriptors = OstPlatform::raiseDescriptorLimit();
    // Before the threads that would each take an arena of their own.
    if (!OstPlatform::limitAllocationArenas())
        qWarning() << "The allocation arenas could not be limited; memory may grow through a long show";
    if (!OstPlatform::mapPictureSizedBlocksOnTheirOwn())
        qWarning() << "Pictures could not be given mappings of their own; memory may grow through a long show";
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProductNameAndEdition));
    prepareWebEngineProcess();
    createCoreSingletons();
    installFontAliases();
    installCrashHandlers(VConfiger::instance()->getInt(QStringLiteral("DumpLevel")));

    QApplication* app = CreateOstApp(kOstLibraryVersion, &argc, argv);
    if (!app)
        return false;
    started.app = app;
    qInfo().noquote() << QStringLiteral("Open files: soft limit %1 (was %2), hard limit %3; %4 kept free of connections "
                                        "from outside")
                             .arg(descriptors.now)
                             .arg(descriptors.before)
                             .arg(descriptors.hard)
                             .arg(OstPlatform::descriptorReserve(descriptors.now));
    startGivingFreedMemoryBack(app);

    // Each floor registers its providers, lowest floor first, before the
    // engine starts behind the splash: the engine binding takes some of its
    // routes (the clock type) from the commands as it is made.
    installEffects();
    installMedia();
    installModel();
    installTimeEffects();
    installUi();
    installDisplays();
    installCommands();
    installNetwork();
    installPanels();
    installEffectPanels();

    {
        OstrevaneSplash splash;
        splash.setMinimumShowTime(1000);
        // The engine starts once the splash is up: its render thread builds the graphics
        // device during the splash's second instead of beside the main window's construction.
        // Nothing here waits for that device; calls that need it wait on the render thread.
        QTimer::singleShot(0, app, [] { VEngineApi::current(); });
        splash.showAndWait();

        const QIcon icon = QFileIconProvider().icon(QFileInfo(QCoreApplication::applicationFilePath()));
        connectCaptionMenuCommands();
        connectEngineRedraw();
        connectScheduledTasks();
        connectDisplayManager();
        installProcessorProgramServices();
        connectProgramEditor();
        connectMediaLibrary();
        connectPlayLists();
        connectSplitInputs();
        connectOutputDebugInfo();
        connectPrePlanGroupList();
        connectQuickSettings();
        connectNameDialogs();
        connectLogViewer();
        connectLoadingOverlay();
        connectHelpPages();
        connectUpdateCheck();
        connectExportPages();
        connectLanPages();
        connectDevelopmentTools();
        connectProjectMenus();
        connectGlobalLock();
        connectWorkModes();
        connectSystemVolume();
        connectProcessorLink();
        connectLanLink();
        installSettingsDialogServices();
        connectCentralControl();
        connectSerialControllers();
        connectTabletControl();
        connectLotteryDraws();
        connectOfficePages();
        connectWebBrowser();
        for (Qt::UIEffect effect : {Qt::UI_AnimateMenu, Qt::UI_FadeMenu, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                                    Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
            QApplication::setEffectEnabled(effect, false);

        QWidget* window = CreateOstrevane(kOstLibraryVersion);
        started.window = window;
        createLoadingOverlay();
        window->setWindowIcon(icon);
        window->show();
        window->move(0, 0);
        splash.finish(window);
        startCentralControlOfWindow();
        startSerialControllers(OstrevaneWindow::instance());
        qInfo() << "Main window shown";
    }
    // The same line in the program's log file (the main window started it).
    const QString unsetHooks = VHookLedger::unsetSummary();
    qInfo().noquote() << unsetHooks;
    LOG(INFO) << unsetHooks.toStdString();
    return true;
}

void stopOstrevane(VStartedProgram& started)
{
    if (started.app) {
        ReleaseOstrevane();
        delete started.app;
    }
    started = VStartedProgram();
    removeCrashHandlers();
}

int runOstrevane(int argc, char** argv)
{
    VStartedProgram started;
    if (startOstrevane(argc, argv, started))
        QApplication::exec();
    stopOstrevane(started);
    return 0;
}
