#include "shell/startup.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/hookledger.h"
#include "core/registrations/startuptables.h"
#include "core/timergrid.h"
#include "core/version.h"
#include "core/webengineenv.h"
#include "commands/commandsinstall.h"
#include "display/displayinstall.h"
#include "effects/effectsinstall.h"
#include "media/mediainstall.h"
#include "media/thumbnails.h"
#include "model/engineapi.h"
#include "model/modelinstall.h"
#include "model/timeeffects/timeeffectsinstall.h"
#include "network/networkinstall.h"
#include "platform/allocator.h"
#include "platform/descriptors.h"
#include "platform/filemodes.h"
#include "platform/fontaliases.h"
#include "panels/effects/effectpanelsinstall.h"
#include "panels/panelsinstall.h"
#include "shell/crashhandler.h"
#include "shell/mainwindow.h"
#include "shell/ostrevaneapplication.h"
#include "shell/shellinstall.h"
#include "shell/scheduler/scheduledmanager.h"
#include "shell/splash.h"
#include "shell/update/updatemanager.h"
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

namespace {

// Null once the window is gone, however it went.
QPointer<OstrevaneWindow> g_heldWindow;

// What the players of every preplan switch freed stays with the allocator
// (see platform/allocator.h); it is given back to the system this often, on
// a pool thread, so neither the window nor a picture waits for it. While the
// arenas hold what they held at the last turn (nothing played, opened or
// closed since) there is nothing new to give back and no thread is woken.
constexpr int kGiveFreedMemoryBackMs = 10000;
constexpr std::size_t kArenaChangeWorthGivingBack = std::size_t(1) << 20;

void startGivingFreedMemoryBack(QObject* owner)
{
    auto* timer = new QTimer(owner);
    // On the grid of the main thread's once-a-second timers: no wake of its own.
    VTimerGrid::attach(timer);
    auto last = std::make_shared<OstPlatform::ArenaFigures>();
    QObject::connect(timer, &QTimer::timeout, owner, [last] {
        static std::atomic<bool> running{false};
        const OstPlatform::ArenaFigures now = OstPlatform::arenaFigures();
        if (!OstPlatform::arenasMoved(*last, now, kArenaChangeWorthGivingBack) || running.exchange(true))
            return;
        *last = now;
        QThreadPool::globalInstance()->start([] {
            OstPlatform::giveFreedMemoryBack();
            running.store(false);
        });
    });
    VTimerGrid::start(timer, kGiveFreedMemoryBackMs);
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
    // Before the first file is made: what the program writes is the user's
    // alone unless it is saved for the operator (platform/filemodes.h).
    OstPlatform::keepNewFilesPrivate();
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
    // An earlier run may have left the data folder readable by others.
    if (!makeAppDataPrivate())
        qWarning().noquote() << "Some of the program's files in" << appDataPath() << "could not be made private to the user";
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
    // routes (the clock type) from the commands as it is made. The shell's
    // own install follows once the splash is up.
    installEffects();
    installMedia();
    installModel();
    installTimeEffects();
    installUi();
    installDisplays();
    installCommands();
    installNetwork();
    installSettingsDialogServices();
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
        // The top floor last, once the engine has started behind the splash.
        installShell();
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
