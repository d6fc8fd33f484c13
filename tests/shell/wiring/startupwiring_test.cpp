// What the program's start-up connects, used as the operator uses it: the
// file menu follows the open project, the lock button, "Ctrl+L" and the lock
// sheet lock and unlock through the global lock command, a new or opened
// project starts in real-time mode with the processor mode off, in processor
// mode the screen-manager button opens the processor port editor, and a cue on
// the output program acts while the program plays. The window is the
// program's own (its real panels), connected by the same functions the
// program's start-up calls.
#include "commands/controlcommands.h"
#include "commands/globalcommands.h"
#include "dialogs/loadingdlg.h"
#include "dialogs/logmsgdisplaydlg.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/questionservice.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/controlitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "panels/porteditor/porteditwidget.h"
#include "shell/captionwidget.h"
#include "shell/globallockframe.h"
#include "shell/pages.h"
#include "tests/panels/editordialog.h"
#include "tests/shell/app/apptest.h"
#include "ui/dynamicmenu.h"
#include "ui/formathelpers.h"
#include "ui/uilib/toolbutton.h"

#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace enginetest;

// The program's window with its panels, wired as the program's start-up wires it.
OstrevaneWindow* program()
{
    OstrevaneWindow* w = apptest::startedWindow();
    connectProjectMenus();
    connectGlobalLock();
    connectWorkModes();
    return w;
}

void screenshot(const char* name)
{
    drain();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

// Opens the caption's file menu with a click and reads whether each item is
// enabled; the menu is photographed and closed again.
QMap<int, bool> fileMenuStates(OstrevaneWindow* w, const char* shot)
{
    QMap<int, bool> states;
    auto* button = w->caption()->findChild<QPushButton*>(QStringLiteral("btnFileMenu"));
    if (!button)
        return states;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<VDynamicMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        for (auto it = menu->items().cbegin(); it != menu->items().cend(); ++it)
            if (it.value()->action)
                states.insert(it.key(), it.value()->action->isEnabled());
        screenshot(shot);
        menu->close();
    });
    poll.start(20);
    // The menu runs modally inside the click.
    QTest::mouseClick(button, Qt::LeftButton);
    return states;
}

class ModeRecorder : public QObject
{
public:
    ModeRecorder()
    {
        VMsgEngine::instance()->subscribe(this, MsgId::WorkModeChanged);
        VMsgEngine::instance()->subscribe(this, MsgId::ProcessorModeChanged);
    }
    ~ModeRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }
    // "work:1" for real-time mode, "processor:0" for the processor mode off, in arrival order.
    QStringList seen;

protected:
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        if (id == MsgId::WorkModeChanged)
            seen << QStringLiteral("work:%1").arg(VMsgEngine::anyData(MsgId::WorkModeChanged, event));
        else if (id == MsgId::ProcessorModeChanged)
            seen << QStringLiteral("processor:%1").arg(VMsgEngine::anyData(MsgId::ProcessorModeChanged, event));
    }
};

QString currentCanvasName()
{
    VCanvasItem* canvas = VCanvasManager::instance()->currentCanvas();
    return canvas ? canvas->name() : QString();
}

class StartupWiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = program();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), false);
        VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
        VProjectManager* projects = VProjectManager::instance();
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
        drain();
    }

    OstrevaneWindow* w = nullptr;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(StartupWiring, TheFileMenuOffersSaveSaveAsPackAndCloseOnlyWhileAProjectIsOpen)
{
    VProjectManager* projects = VProjectManager::instance();
    ASSERT_FALSE(projects->isProjectOpen());
    // 261 save, 262 save as, 263 pack, 260 close; 259 new and 257 open are always there.
    const int projectItems[] = {260, 261, 262, 263};

    QMap<int, bool> states = fileMenuStates(w, "filemenu_noproject.png");
    ASSERT_FALSE(states.isEmpty()) << "the file menu did not open";
    for (int id : projectItems)
        EXPECT_FALSE(states.value(id, true)) << id << " without a project";
    EXPECT_TRUE(states.value(259));
    EXPECT_TRUE(states.value(257));

    ASSERT_TRUE(projects->createProjectCommand(dir.filePath(QStringLiteral("menus.orv"))));
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 5000));
    states = fileMenuStates(w, "filemenu_project.png");
    for (int id : projectItems)
        EXPECT_TRUE(states.value(id, false)) << id << " with a project open";

    projects->closeProjectCommand();
    ASSERT_TRUE(waitFor([&] { return w->startPage()->isVisible(); }, 5000));
    states = fileMenuStates(w, "filemenu_closed.png");
    for (int id : projectItems)
        EXPECT_FALSE(states.value(id, true)) << id << " after the close";
}

TEST_F(StartupWiring, TheLockButtonAndCtrlLLockTheWindowAndTheSheetsButtonUnlocksIt)
{
    VConfiger* settings = VConfiger::instance();
    ASSERT_TRUE(VProjectManager::instance()->createProjectCommand(dir.filePath(QStringLiteral("lock.orv"))));
    VUILIB::VToolButton* lockButton = w->caption()->lockButton();
    ASSERT_TRUE(waitFor([&] { return lockButton->isVisible(); }, 5000));
    ASSERT_FALSE(settings->getBool(QStringLiteral("RT_Locked")));
    auto locked = [&](bool on) {
        return waitFor(
            [&] {
                VGlobalLockFrame* sheet = w->lockFrame();
                return settings->getBool(QStringLiteral("RT_Locked")) == on && lockButton->isChecked() == on
                       && (on ? sheet && sheet->isVisible() : !sheet || !sheet->isVisible());
            },
            5000);
    };

    // The caption's lock button.
    QTest::mouseClick(lockButton, Qt::LeftButton);
    ASSERT_TRUE(locked(true)) << "the lock button locks";
    EXPECT_EQ(w->lockFrame()->geometry(), w->geometry()) << "the sheet covers the window";
    screenshot("lock_sheet.png");

    // The sheet's button unlocks.
    QTest::mouseClick(w->lockFrame()->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(locked(false)) << "the sheet's button unlocks";

    // Ctrl+L locks, and again unlocks from under the sheet.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(locked(true)) << "Ctrl+L locks";
    QWidget* active = QApplication::activeWindow();
    QTest::keyClick(active ? active : w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(locked(false)) << "Ctrl+L unlocks";
}

TEST_F(StartupWiring, ANewOrOpenedProjectStartsInRealTimeModeWithTheProcessorModeOff)
{
    VConfiger* settings = VConfiger::instance();
    VProjectManager* projects = VProjectManager::instance();
    auto* editor = w->playPage()->findChild<QWidget*>(QStringLiteral("realModeButton"));
    ASSERT_NE(editor, nullptr) << "the program editor is on the play page";
    auto* realButton = qobject_cast<QAbstractButton*>(editor);
    auto* preButton = w->playPage()->findChild<QAbstractButton*>(QStringLiteral("preModeButton"));
    ASSERT_TRUE(realButton && preButton);
    auto inRealMode = [&] {
        return settings->getBool(QStringLiteral("RealMode")) && !settings->getBool(QStringLiteral("R6Mode"))
               && currentCanvasName() == QStringLiteral("OutputCanvas") && realButton->isChecked()
               && !preButton->isChecked();
    };

    // A new project, made while the processor mode was on.
    settings->setValue(QStringLiteral("R6Mode"), true);
    ModeRecorder recorder;
    const QString path = dir.filePath(QStringLiteral("modes.orv"));
    ASSERT_TRUE(projects->createProjectCommand(path));
    EXPECT_TRUE(waitFor(inRealMode, 5000)) << "real-time mode, processor mode off, on the output canvas";
    EXPECT_TRUE(recorder.seen.contains(QStringLiteral("processor:0")));
    ASSERT_TRUE(recorder.seen.size() >= 2);
    EXPECT_EQ(recorder.seen.mid(recorder.seen.size() - 2), (QStringList{"processor:0", "work:1"}))
        << recorder.seen.join(' ').toStdString();

    // The operator turns to pre-edit mode; the editor and the canvas follow.
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetWorkMode>(false, false));
    ASSERT_TRUE(waitFor([&] { return preButton->isChecked() && currentCanvasName() == QStringLiteral("EditCanvas"); },
                        5000));
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/modes_preedit.png"));
    projects->closeProjectCommand();
    ASSERT_TRUE(QFileInfo::exists(path));

    // Opening the project starts it in real-time mode again.
    recorder.seen.clear();
    ASSERT_TRUE(projects->openProject(path, false));
    EXPECT_TRUE(waitFor(inRealMode, 10000)) << "an opened project starts in real-time mode";
    EXPECT_EQ(recorder.seen, (QStringList{"processor:0", "work:1"})) << recorder.seen.join(' ').toStdString();
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/modes_opened.png"));
}

TEST_F(StartupWiring, ACueOnTheOutputProgramPausesItWhenThePlaybackReachesIt)
{
    VProjectManager* projects = VProjectManager::instance();
    const QString video = dir.filePath(QStringLiteral("moving.mp4"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x32:rate=25", "-t", "20", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", video}));
    ASSERT_TRUE(projects->createProjectCommand(dir.filePath(QStringLiteral("cue.orv"))));
    VMediaItemBase* clip = addLibraryFile(video);
    ASSERT_NE(clip, nullptr);
    VProgramManager* programs = VProgramManager::instance();
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    VProgramLayerItem* layer = onAir->layerAt(0);
    ASSERT_NE(programs->addFileItem(VSafeObjectRegistry::createGuid(), clip, nullptr, layer, axisRect(0, 0, 64, 32),
                                    true, false, 0),
              nullptr);
    // A pause cue 1.5 s into the program, made by the command the editor runs.
    VCMD::runCommand(std::make_shared<CmdImpl::Control::Add>(layer, int(ControlPause), 1500));
    ASSERT_EQ(layer->controlItems().size(), 1);
    ASSERT_TRUE(VConfiger::instance()->getBool(QStringLiteral("RealMode")));

    // Put on air the program plays at once: back to its start, paused.
    onAir->setPosition(0);
    ASSERT_TRUE(waitFor([&] { return !onAir->isPlaying() && onAir->currentPosition() < 100; }, 5000));

    // Space plays the output; the cue pauses it once the playback passes 1.5 s.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == w ? focus : w, Qt::Key_Space);
    ASSERT_TRUE(onAir->isPlaying()) << "Space plays the output program";
    ASSERT_TRUE(waitFor([&] { return !onAir->isPlaying(); }, 15000))
        << "the cue pauses the program; it stands at " << onAir->currentPosition() << " ms";
    const qint64 at = onAir->currentPosition();
    EXPECT_GE(at, 1500);
    // A loaded machine sees the cue's position late by a second or two; the
    // program is 20 s long, so a pause in its first half is the cue's.
    EXPECT_LT(at, 10000) << "paused near the cue, not at the end";
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/cue_paused.png"));
}

namespace {

// What the busy overlay shows at the moment a project load begins (the
// window, subscribed before, has handled the message by then).
class LoadStartWatch : public QObject
{
public:
    explicit LoadStartWatch(VLoadingDlg* overlay) : overlay(overlay)
    {
        VMsgEngine::instance()->subscribe(this, MsgId::ProjectLoadStarted);
    }
    ~LoadStartWatch() override { VMsgEngine::instance()->unsubscribeAll(this); }
    VLoadingDlg* overlay;
    QStringList seen;

protected:
    void customEvent(QEvent*) override
    {
        seen << (overlay->isVisible() ? overlay->text() : QStringLiteral("hidden"));
    }
};

VLogMsgDisPlayDlg* shownLogViewer()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* page = top->findChild<VLogMsgDisPlayDlg*>(); page && top->isVisible())
            return page;
    return nullptr;
}

bool viewerShows(VLogMsgDisPlayDlg* page, const QString& text)
{
    for (int row = 0; row < page->table()->rowCount(); ++row)
        if (page->table()->item(row, 1)->text() == text && !page->table()->isRowHidden(row))
            return true;
    return false;
}

}  // namespace

TEST_F(StartupWiring, TheOverlayCoversLongWorkAndTheLogPanelMirrorsTheLog)
{
    const OstrevaneWindow::Services savedServices = OstrevaneWindow::services();
    const OstrevaneWindow::MenuServices savedMenus = OstrevaneWindow::menuServices();
    connectLogViewer();
    connectLoadingOverlay();
    createLoadingOverlay();
    auto* overlay = w->findChild<VLoadingDlg*>();
    ASSERT_NE(overlay, nullptr) << "the window owns the overlay";
    EXPECT_FALSE(overlay->isVisible());

    // A project load: up when the load begins, gone once the project is open.
    VProjectManager* projects = VProjectManager::instance();
    const QString path = dir.filePath(QStringLiteral("overlay.orv"));
    ASSERT_TRUE(projects->createProjectCommand(path));
    projects->closeProjectCommand();
    {
        LoadStartWatch watch(overlay);
        ASSERT_TRUE(projects->openProject(path, false));
        EXPECT_EQ(watch.seen, QStringList{QStringLiteral("工程文件加载中...")});
    }
    EXPECT_TRUE(waitFor([&] { return projects->isProjectOpen() && !overlay->isVisible(); }, 10000));

    // A synchronisation from the master covers the whole window until it ends.
    VMsgEngine::instance()->postMessage(MsgId::ProjectSyncStarted, false);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->text(), QStringLiteral("工程文件同步中..."));
    EXPECT_EQ(overlay->geometry(), w->geometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay));
    screenshot("overlay_sync.png");
    VMsgEngine::instance()->postMessage(MsgId::ProjectSyncFinished, false);
    EXPECT_FALSE(overlay->isVisible());

    // The log panel: the records made before it opened, then each new one.
    const QString before = QStringLiteral("wiring: before the panel %1").arg(QCoreApplication::applicationPid());
    const QString after = QStringLiteral("wiring: after the panel %1").arg(QCoreApplication::applicationPid());
    VLogMsgManage::instance()->logWarning(2, before);
    ASSERT_TRUE(waitFor(
        [&] {
            for (const VLogMsgInfoPtr& r : VLogMsgManage::instance()->records())
                if (r->text == before)
                    return true;
            return false;
        },
        30000));
    EXPECT_TRUE(w->execMenuCommand(2054));
    VLogMsgDisPlayDlg* viewer = nullptr;
    ASSERT_TRUE(waitFor([&] { return (viewer = shownLogViewer()) != nullptr; }, 30000)) << "the log panel opens";
    EXPECT_TRUE(viewerShows(viewer, before));
    VLogMsgManage::instance()->logError(2048, after);
    EXPECT_TRUE(waitFor([&] { return viewerShows(viewer, after); }, 30000)) << "a new record shows in the open panel";
    screenshot("log_panel.png");
    viewer->window()->hide();

    projects->closeProjectCommand();
    OstrevaneWindow::services() = savedServices;
    OstrevaneWindow::menuServices() = savedMenus;
    delete overlay;
}

TEST_F(StartupWiring, TheRecoveryQuestionIsAskedBeforeTheOverlayAndARefusedLoadTakesTheOverlayDown)
{
    const OstrevaneWindow::Services savedServices = OstrevaneWindow::services();
    connectLoadingOverlay();
    createLoadingOverlay();
    auto* overlay = w->findChild<VLoadingDlg*>();
    ASSERT_NE(overlay, nullptr);

    // A project left by a crash: its recovery question comes first, with
    // nothing over it; the overlay only once the answer is given and the
    // load begins.
    VProjectManager* projects = VProjectManager::instance();
    const QString path = dir.filePath(QStringLiteral("recovered.orv"));
    ASSERT_TRUE(projects->createProjectCommand(path));
    projects->closeProjectCommand();
    const QString backup = dir.filePath(QStringLiteral("recovered-backup.orv"));
    ASSERT_TRUE(QFile::copy(path, backup));
    projects->backupList().insert(path, backup);
    const VQuestionServices savedQuestions = questionServices();
    QStringList asked;
    questionServices().ask = [&](const VQuestion& question) {
        asked << question.title + (overlay->isVisible() ? QStringLiteral(" under the overlay") : QString());
        return int(VQuestion::Yes);
    };
    {
        LoadStartWatch watch(overlay);
        const bool opened = projects->openProject(path, false);
        questionServices() = savedQuestions;
        ASSERT_TRUE(opened);
        EXPECT_EQ(watch.seen, QStringList{QStringLiteral("工程文件加载中...")});
    }
    EXPECT_EQ(asked, QStringList{QStringLiteral("自动恢复")});
    EXPECT_TRUE(waitFor([&] { return projects->isProjectOpen() && !overlay->isVisible(); }, 10000));
    projects->closeProjectCommand();

    // A load refused after it began ends without an opened project (the
    // open command's way out): the overlay goes with it.
    VMsgEngine::instance()->postMessage(MsgId::ProjectLoadStarted, false);
    EXPECT_TRUE(overlay->isVisible());
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    EXPECT_FALSE(overlay->isVisible());

    OstrevaneWindow::services() = savedServices;
    delete overlay;
}

TEST_F(StartupWiring, InProcessorModeTheScreenManagerButtonOpensThePortEditor)
{
    ASSERT_TRUE(VProjectManager::instance()->createProjectCommand(dir.filePath(QStringLiteral("processor.orv"))));
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 5000));
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(true, false));
    auto* button = w->playPage()->findChild<VUILIB::VToolButton*>(QStringLiteral("btnMonitorEdit"));
    ASSERT_NE(button, nullptr);
    // The picture in the program's look.
    const QString savedSheet = qApp->styleSheet();
    qApp->setStyleSheet(loadAppStyleSheet());
    editordialog::runPage<VMonitorEditWidgetR6>(button, [&](VMonitorEditWidgetR6* page) {
        EXPECT_EQ(page->frameDialog()->windowTitle(), QStringLiteral("R6屏幕管理"));
        EXPECT_TRUE(page->isVisible());
        screenshot("porteditor_window.png");
        editordialog::press(page, VFrameDialog::Cancel);
    });
    qApp->setStyleSheet(savedSheet);
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(false, false));
}
