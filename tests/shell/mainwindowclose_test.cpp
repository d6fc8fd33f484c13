// The main window's bus messages, indicators and close in the test process:
// a project saved by the test opened through the command-line message, the
// busy overlay's state, the save question with its answers before the one
// close sequence, the exit watchdog, and glog's files in the log folder.
#include "commands/projectcommands.h"
#include "core/logmsgmanage.h"
#include "core/appfolders.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/websocketcodes.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "shell/captionwidget.h"
#include "shell/globallockframe.h"
#include "shell/hibernate.h"
#include "shell/mainwindow.h"
#include "shell/pages.h"
#include "ui/framedialog.h"
#include "ui/uilib/toolbutton.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "model/projectupgrade.h"
#include "tests/keepservices.h"
#include "tests/questionanswers.h"
#include "floorregistrations.h"

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

VProjectManager* manager() { return VProjectManager::instance(); }

class Recorder : public QObject
{
public:
    QList<int> ids;
    QList<int> disconnectCodes;
    QList<int> userModes;

protected:
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        ids.append(id);
        if (id == MsgId::TabletDisconnect)
            disconnectCodes.append(int(VMsgEngine::anyData(MsgId::TabletDisconnect, event)));
        if (id == MsgId::UserModeChanged)
            userModes.append(VMsgEngine::anyData(MsgId::UserModeChanged, event));
    }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Question
{
    int kind;
    QString title;
    QString text;
};

class MainWindowClose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InvokerHelper::instance()->enable();
        static bool installed = false;
        if (!installed) {
            installed = true;
            installLinkedFloors();
        }
        savedBackupServices = projectBackupServices();
        setProjectBackupServices(VProjectBackupServices());
        operatorAnswers.emplace();
        operatorAnswers->reply = [this](const VQuestion& q) {
            questions.push_back({int(q.kind), q.title, q.text});
            return answer;
        };
        for (int id : {int(MsgId::TabletDisconnect), int(MsgId::UserModeChanged)})
            VMsgEngine::instance()->subscribe(&recorder, id);
        // The watchdog's thread keeps its own copy of the action and may run
        // after this case: the flag it sets outlives the fixture.
        OstrevaneWindow::exitWatchdogAction() = [fired = watchdogFired] { *fired = true; };
        w = OstrevaneWindow::instance();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }

    void TearDown() override
    {
        VMsgEngine::instance()->unsubscribeAll(&recorder);
        setProjectBackupServices(savedBackupServices);
        operatorAnswers.reset();
        // A window whose close sequence ran is done; the next case gets a new one.
        if (OstrevaneWindow* window = OstrevaneWindow::existingInstance(); window && window->closeSequenceDone()) {
            delete window;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QString path(const char* name = "show.orv") const { return dir.filePath(QLatin1String(name)); }

    // A project made and saved by the real project commands, then closed.
    QString savedProject()
    {
        const QString file = path();
        EXPECT_TRUE(manager()->createProjectCommand(file));
        EXPECT_TRUE(QFile::exists(file));
        manager()->closeProjectCommand();
        EXPECT_FALSE(manager()->isProjectOpen());
        return file;
    }

    void openFromCommandLine(const QString& file)
    {
        VMsgEngine::instance()->postString(MsgId::OpenProjectFromCommandLine, nullptr,
                                           file.toLocal8Bit().toStdString(), false);
    }

    QTemporaryDir dir;
    std::vector<Question> questions;
    int answer = VFrameDialog::No;
    Recorder recorder;
    std::shared_ptr<std::atomic_bool> watchdogFired = std::make_shared<std::atomic_bool>(false);
    OstrevaneWindow* w = nullptr;
    VProjectBackupServices savedBackupServices;
    std::optional<QuestionAnswers> operatorAnswers;
    KeepServices<std::function<void()>> savedWatchdog{OstrevaneWindow::exitWatchdogAction()};
    KeepServices<OstrevaneWindow::Services> savedServices{OstrevaneWindow::services()};
    KeepServices<OstrevaneWindow::Hooks> savedHooks{OstrevaneWindow::hooks()};
};

}  // namespace

TEST_F(MainWindowClose, ACommandLineProjectOpensOnThePlayPageUnlessTheWindowIsBusy)
{
    const QString file = savedProject();
    EXPECT_TRUE(w->startPage()->isVisible());

    // While the busy overlay is up, a project named by a second start is ignored.
    VMsgEngine::instance()->postMessage(MsgId::ProjectSyncStarted, false);
    EXPECT_TRUE(w->isLoading());
    openFromCommandLine(file);
    EXPECT_FALSE(manager()->isProjectOpen());
    VMsgEngine::instance()->postMessage(MsgId::ProjectSyncFinished, false);
    EXPECT_FALSE(w->isLoading());

    openFromCommandLine(file);
    ASSERT_TRUE(manager()->isProjectOpen());
    EXPECT_TRUE(VProjectManager::sameProjectPath(w->projectPath(), file));
    EXPECT_TRUE(w->playPage()->isVisible());
    EXPECT_FALSE(w->startPage()->isVisible());
    EXPECT_FALSE(w->isLoading()) << "the opened project finished the overlay";
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->caption()->findChild<QWidget*>(QStringLiteral("btnCanvarsMenu"))->isEnabled());
    w->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/mainwindow-project.png"));

    // A recent-project request with an index outside the list opens nothing and keeps the project.
    VMsgEngine::instance()->postAny(MsgId::OpenRecentProject, 99, false);
    EXPECT_TRUE(VProjectManager::sameProjectPath(w->projectPath(), file));
    EXPECT_TRUE(manager()->isProjectOpen());

    // Closing the project brings the start page back.
    manager()->closeProjectCommand();
    EXPECT_TRUE(w->startPage()->isVisible());
    EXPECT_FALSE(w->playPage()->isVisible());
    EXPECT_TRUE(w->isEnabled());

    // The most recent project opens by itself; a missing one leaves the start page.
    VMsgEngine::instance()->postMessage(MsgId::OpenLastProject, false);
    EXPECT_TRUE(VProjectManager::sameProjectPath(w->projectPath(), file));
    manager()->closeProjectCommand();
    ASSERT_TRUE(QFile::remove(file));
    VMsgEngine::instance()->postMessage(MsgId::OpenLastProject, false);
    EXPECT_FALSE(manager()->isProjectOpen());
    EXPECT_TRUE(w->startPage()->isVisible());
}

TEST_F(MainWindowClose, ARefusedProjectLeavesTheStartPage)
{
    const QString file = savedProject();
    // Cut short: the project's parts are not all there.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.resize(damaged.size() / 2));
    damaged.close();
    QStringList refusals;
    QuestionAnswers told;
    told.reply = [&](const VQuestion& q) {
        refusals << q.text;
        return int(VFrameDialog::Ok);
    };

    // Named on the command line, or the most recent project opened by itself.
    for (int byLastProject = 0; byLastProject < 2; ++byLastProject) {
        SCOPED_TRACE(byLastProject ? "the most recent project" : "the command line");
        if (byLastProject)
            VMsgEngine::instance()->postMessage(MsgId::OpenLastProject, false);
        else
            openFromCommandLine(file);
        EXPECT_FALSE(manager()->isProjectOpen());
        EXPECT_EQ(refusals.size(), 1) << "the operator is told once, when the command line names it";
        EXPECT_TRUE(w->startPage()->isVisible()) << "the operator can make or open another project";
        EXPECT_FALSE(w->playPage()->isVisible());
        EXPECT_FALSE(w->isLoading());
        EXPECT_TRUE(w->isEnabled());
    }
}

TEST_F(MainWindowClose, TheSaveQuestionDecidesAndTheCloseSequenceRunsOnce)
{
    int serialCloses = 0;
    OstrevaneWindow::services().closeSerialControllers = [&] { ++serialCloses; };
    VConfiger::instance()->setValue(QStringLiteral("WindowLayout"), QString());
    ASSERT_TRUE(w->hibernate()->isRunning());

    openFromCommandLine(savedProject());
    ASSERT_TRUE(manager()->isProjectOpen());
    const QByteArray saved = readAll(path());
    const int volume = VConfiger::instance()->getInt(QStringLiteral("Volume"));
    VConfiger::instance()->setValue(QStringLiteral("Volume"), volume == 37 ? 38 : 37);

    // Answers that keep the program running, through the caption's close and the window system's.
    // Yes with a save that cannot write: a folder stands where the temporary file goes.
    ASSERT_TRUE(QDir().mkpath(VProjectManager::temporaryPath(path())));
    struct Case
    {
        const char* what;
        int answer;
        bool fromCaption;
        int questions;
    };
    const Case keepOpen[] = {{"Cancel on the close button", VFrameDialog::Cancel, true, 1},
                             {"Cancel on a window-system close", VFrameDialog::Cancel, false, 1},
                             {"Yes with a failing save", VFrameDialog::Yes, true, 2},
                             {"Yes with a failing save, window system", VFrameDialog::Yes, false, 2}};
    for (const Case& c : keepOpen) {
        SCOPED_TRACE(c.what);
        questions.clear();
        answer = c.answer;
        if (c.fromCaption)
            w->onClose();
        else
            w->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->closeSequenceDone());
        EXPECT_TRUE(manager()->isProjectOpen());
        EXPECT_EQ(serialCloses, 0);
        ASSERT_EQ(int(questions.size()), c.questions);
        EXPECT_EQ(questions[0].text, QStringLiteral("是否保存工程?"));
        if (c.questions == 2) {
            EXPECT_EQ(questions[1].kind, int(VQuestion::Warning));
            // The reason in the operator's words (here: a folder in the way).
            EXPECT_TRUE(questions[1].text.contains(VProjectManager::saveFailureReason(manager()->lastSaveError())))
                << questions[1].text.toStdString();
            EXPECT_TRUE(questions[1].text.contains(QStringLiteral("保存位置被同名文件夹占用")))
                << questions[1].text.toStdString();
        }
        EXPECT_EQ(readAll(path()), saved);
    }
    EXPECT_TRUE(w->hibernate()->isRunning());

    // No: the program closes without saving, and the close sequence runs.
    questions.clear();
    answer = VFrameDialog::No;
    w->onClose();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(w->closeSequenceDone());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(serialCloses, 1);
    // The play page's splitters are stored as the window layout.
    EXPECT_TRUE(VConfiger::instance()->getString(QStringLiteral("WindowLayout")).startsWith(QStringLiteral("M7:")));
    VConfiger::instance()->setValue(QStringLiteral("WindowLayout"), QStringLiteral("untouched"));
    EXPECT_FALSE(w->hibernate()->isRunning());
    EXPECT_FALSE(manager()->isProjectOpen());
    EXPECT_EQ(w->playPage(), nullptr);
    EXPECT_EQ(readAll(path()), saved);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.disconnectCodes.isEmpty(); }, 10000));
    EXPECT_EQ(recorder.disconnectCodes, QList<int>{int(WebSocketDisconnectCode::ProgramClosing)});

    // A later close asks nothing and runs nothing again.
    w->close();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(VConfiger::instance()->getString(QStringLiteral("WindowLayout")), QStringLiteral("untouched"));

    // The watchdog ends the process about five seconds after the close began.
    EXPECT_FALSE(*watchdogFired);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(*watchdogFired); }, 30000));
    VConfiger::instance()->setValue(QStringLiteral("Volume"), volume);
}

TEST_F(MainWindowClose, AnUnchangedProjectClosesWithoutAQuestionAndTheLogFilesHoldTheRun)
{
    openFromCommandLine(savedProject());
    ASSERT_TRUE(manager()->isProjectOpen());
    w->onClose();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(w->closeSequenceDone());
    EXPECT_FALSE(manager()->isProjectOpen());

    // glog writes its two files into the log folder under the window's names.
    google::FlushLogFiles(google::GLOG_INFO);
    const QDir logs(logDir());
    const QStringList all = logs.entryList({QStringLiteral("ostrevaneAllInfo*")}, QDir::Files);
    const QStringList errors = logs.entryList({QStringLiteral("ostrevaneErrorInfo*")}, QDir::Files);
    ASSERT_FALSE(all.isEmpty()) << logs.entryList().join(QLatin1Char(' ')).toStdString();
    bool started = false;
    for (const QString& name : all)
        started = started || readAll(logs.filePath(name)).contains("start log info...");
    EXPECT_TRUE(started);
    LOG(ERROR) << "an error record of the test";
    google::FlushLogFiles(google::GLOG_INFO);
    const QStringList errorsNow = logs.entryList({QStringLiteral("ostrevaneErrorInfo*")}, QDir::Files);
    ASSERT_FALSE(errorsNow.isEmpty());
    EXPECT_TRUE(readAll(logs.filePath(errorsNow.first())).contains("an error record of the test"));
    EXPECT_TRUE(errors.size() <= errorsNow.size());

    // The program's own traces (qInfo and worse) go into the files too, its
    // debugging lines do not; the operator's log never holds either. The
    // terminal shows no debugging line either.
    const int verbosity = FLAGS_v;
    FLAGS_v = 0;
    testing::internal::CaptureStderr();
    qInfo() << "a developer trace of the test";
    qDebug() << "a debugging line of the test";
    qWarning() << "a warning of the test";
    const std::string terminal = testing::internal::GetCapturedStderr();
    FLAGS_v = verbosity;
    EXPECT_NE(terminal.find("developer trace of the test"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("debugging line of the test"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("a warning of the test"), std::string::npos) << terminal;
    google::FlushLogFiles(google::GLOG_INFO);
    QByteArray files;
    for (const QString& name : logs.entryList({QStringLiteral("ostrevaneAllInfo*")}, QDir::Files))
        files += readAll(logs.filePath(name));
    EXPECT_TRUE(files.contains("a developer trace of the test"));
    EXPECT_FALSE(files.contains("a debugging line of the test"));
    for (const VLogMsgInfoPtr& record : VLogMsgManage::instance()->records())
        EXPECT_FALSE(record->text.contains(QStringLiteral("trace of the test")));
}

TEST_F(MainWindowClose, IndicatorsUserModeAndLockButtonFollowTheirSources)
{
    OstrevaneWindow::services().serialPortName = [](int controller) {
        return controller == 0 ? QStringLiteral("COM3") : QStringLiteral("COM7");
    };
    auto* centre = w->findChild<QLabel*>(QStringLiteral("labelCenter"));
    auto* linkage = w->findChild<QLabel*>(QStringLiteral("labelLinkpage"));
    struct Case
    {
        int status;
        bool shown;
        const char* centreTip;
        const char* linkageTip;
    };
    const Case cases[] = {{0, false, "中控台未设置", "设备联动未设置"},
                          {1, true, "中控台COM3已断开", "设备联动COM7已断开"},
                          {2, true, "中控台COM3", "设备联动COM7"},
                          {3, true, "中控台COM3打开失败", "设备联动COM7打开失败"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        w->serialPortCenterCtrlStatus(c.status);
        w->serialPortLinkageStatus(c.status);
        EXPECT_EQ(centre->isVisible(), c.shown);
        EXPECT_EQ(linkage->isVisible(), c.shown);
        EXPECT_EQ(centre->toolTip(), QString::fromUtf8(c.centreTip));
        EXPECT_EQ(linkage->toolTip(), QString::fromUtf8(c.linkageTip));
        EXPECT_FALSE(centre->pixmap(Qt::ReturnByValue).isNull());
    }
    w->serialPortCenterCtrlStatus(2);
    w->serialPortCenterCtrlStatus(9);
    EXPECT_FALSE(centre->isVisible());
    EXPECT_EQ(centre->toolTip(), QStringLiteral("中控台COM3")) << "another status leaves the tip";

    // The user mode is stored and announced only when the linkage device took it.
    bool accepts = false;
    OstrevaneWindow::services().sendUserMode = [&](int) { return accepts; };
    writeRegistryValue(QStringLiteral("usermode"), 1);
    w->setUserMode(4);
    EXPECT_EQ(readRegistryValue(QStringLiteral("usermode"), 0).toInt(), 1);
    accepts = true;
    w->setUserMode(5);
    EXPECT_EQ(readRegistryValue(QStringLiteral("usermode"), 0).toInt(), 5);
    EXPECT_EQ(recorder.userModes, QList<int>{5});

    // A lock from elsewhere checks the caption's button without a second lock command.
    int lockCommands = 0;
    OstrevaneWindow::hooks().runLockCommand = [&](bool) { ++lockCommands; };
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), true);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    EXPECT_TRUE(w->caption()->lockButton()->isChecked());
    EXPECT_TRUE(w->lockFrame()->isVisible());
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), false);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    EXPECT_FALSE(w->caption()->lockButton()->isChecked());
    EXPECT_EQ(lockCommands, 0);
}
