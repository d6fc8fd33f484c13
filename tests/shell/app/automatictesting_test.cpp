// The automatic test tool in the running program: the developer tools'
// "测试工具" button brings it up while a project is open; a start asks first
// and moves the test onto a test copy of the project, the test steps run on
// the copy through the real commands and panels, project switches cycle
// through test copies, and the operator's project files keep their bytes.
// Also the random index in 64-bit arithmetic, whatever the accumulator.
// Screenshot of the window in the build folder.
#include "core/configloader.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediamanager.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "shell/devtools/automatictestingdlg.h"
#include "shell/devtools/developmenttooldlg.h"
#include "shell/playpage.h"
#include "tests/shell/app/apptest.h"

#include <QCheckBox>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace enginetest;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <class T>
T* part(QWidget* window, const char* name)
{
    auto* found = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The program with its projects: each made by the test with one clip made by
// ffmpeg on its output program, saved and closed; the recent list holds only them.
class AutomaticTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = apptest::startedWindow();
        projects = VProjectManager::instance();
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
        ASSERT_TRUE(dir.isValid());
        clearRecent();
        clip = dir.filePath("moving.mp4");
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x32:rate=25", "-t", "4", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", clip}));
        still = dir.filePath("still.png");
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=64x32", "-frames:v", "1", still}));
    }
    void TearDown() override
    {
        if (VAutomaticTestingDlg* t = tool()) {
            t->on_btnStop_clicked();
            t->close();
        }
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
        clearRecent();
        // The developer tools window goes with the case; the next request makes a new one.
        // Its debug window, a window of its own, goes with it: the list is taken first.
        QList<QPointer<VDevelopmentToolDlg>> made;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* tools = qobject_cast<VDevelopmentToolDlg*>(top))
                made << tools;
        qDeleteAll(made);
    }

    static void clearRecent()
    {
        VConfigLoader* recent = VConfigLoader::instance();
        while (recent->count() > 0) {
            QString name, path, cover, time;
            recent->project(0, name, path, cover, time);
            recent->removeProject(path);
        }
    }

    // A saved project; left open when asked.
    QString makeProject(const QString& name, bool leaveOpen)
    {
        const QString path = dir.filePath(name + ".orv");
        EXPECT_TRUE(projects->createProjectCommand(path));
        VMediaManager* media = VMediaManager::instance();
        VMediaItemBase* video = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), clip,
                                               QFileInfo(clip).size(), false);
        VMediaItemBase* picture = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), still,
                                                 QFileInfo(still).size(), false);
        EXPECT_TRUE(video && picture);
        media->initPool()->waitForDone();
        drain();
        VProgramManager* programs = VProgramManager::instance();
        EXPECT_EQ(programs->outputCanvasPrograms().size(), 1);
        if (video && !programs->outputCanvasPrograms().isEmpty()) {
            EXPECT_NE(programs->addFileItem(VSafeObjectRegistry::createGuid(), video, nullptr,
                                            programs->outputCanvasPrograms().first()->layerAt(0),
                                            axisRect(0, 0, 64, 32), true, false, 0),
                      nullptr);
        }
        EXPECT_TRUE(projects->saveProject());
        if (!leaveOpen)
            projects->closeProjectCommand();
        return path;
    }

    static VAutomaticTestingDlg* tool()
    {
        return qobject_cast<VAutomaticTestingDlg*>(PlayPageWidget::automaticTestTool());
    }

    // The test window as the operator brings it up: the developer tools' "测试工具".
    VAutomaticTestingDlg* openFromDeveloperTools()
    {
        w->showDevelopmentTools();
        VDevelopmentToolDlg* tools = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<VDevelopmentToolDlg*>(top))
                tools = t;
        EXPECT_NE(tools, nullptr);
        if (!tools)
            return nullptr;
        QTest::mouseClick(part<QAbstractButton>(tools, "btn_TestTool"), Qt::LeftButton);
        tools->close();
        VAutomaticTestingDlg* t = tool();
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(t));
        }
        return t;
    }

    // The window brought up with an empty log, the interval and only the boxes ticked.
    VAutomaticTestingDlg* readyTool(int interval, std::initializer_list<const char*> boxes)
    {
        VAutomaticTestingDlg* t = openFromDeveloperTools();
        if (!t)
            return nullptr;
        t->clearLog();
        part<QSpinBox>(t, "timeSet")->setValue(interval);
        EXPECT_EQ(t->interval(), interval);
        for (QCheckBox* box : t->findChildren<QCheckBox*>())
            box->setChecked(false);
        for (const char* name : boxes)
            part<QCheckBox>(t, name)->setChecked(true);
        return t;
    }

    // Start answered with the button; whether the question came and what it said.
    static bool start(VAutomaticTestingDlg* t, int answer, QString* question = nullptr)
    {
        QString text;
        QTimer* answering = apptest::answerNextQuestion(answer, &text);
        QTest::mouseClick(part<QPushButton>(t, "btnStart"), Qt::LeftButton);
        if (text.isEmpty())
            delete answering;
        if (question)
            *question = text;
        return !text.isEmpty();
    }

    OstrevaneWindow* w = nullptr;
    VProjectManager* projects = nullptr;
    apptest::ProjectFolder dir;
    QString clip;
    QString still;
};

}  // namespace

TEST(AutomaticTestIndex, StaysInRangeForAnyAccumulator)
{
    const qint64 kMin = std::numeric_limits<qint64>::min();
    const qint64 kMax = std::numeric_limits<qint64>::max();
    const int kDraw = std::numeric_limits<int>::max();
    struct Case
    {
        qint64 accumulator;
        int r;
        int n;
        int index;  // -1: any in range
        qint64 next;
    } cases[] = {
        {0, 10, 3, 1, 10},
        {-7, 0, 5, 2, -3},            // (5 x -1) / 3 + -7 / 3 = -1 - 2
        {5, 7, 4, 1, 7 + 4 / 3 + 1},  // 7 + (4 x 1) / 3 + 5 / 3 = 9
        {0, 0, 0, 0, 0},              // no choice: the accumulator stays
        {-3, 5, -2, 0, -3},
        {kMin, kDraw, 3840, -1, qint64(kDraw) + kMin / 3},
        {kMax, kDraw, 2160, -1, qint64(kDraw) + 2160 / 3 + kMax / 3},
        {kMin + 1, 0, 7, -1, (7 * -1) / 3 + (kMin + 1) / 3},
        {-1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accumulator << " " << c.r << " " << c.n);
        qint64 a = c.accumulator;
        const int index = VAutomaticTestingDlg::nextRandomIndex(a, c.r, c.n);
        EXPECT_EQ(a, c.next);
        if (c.index >= 0) {
            EXPECT_EQ(index, c.index);
        }
        EXPECT_GE(index, 0);
        EXPECT_LT(index, qMax(1, c.n));
    }

    // The largest draws, again and again: a 32-bit sum would turn negative here.
    qint64 a = 0;
    for (int i = 0; i < 1000; ++i) {
        const int index = VAutomaticTestingDlg::nextRandomIndex(a, kDraw, 3840);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 3840);
        ASSERT_GT(a, 0);
    }
    for (int n : {1, 2, 3, 10, 3840, kDraw}) {
        const int index = VAutomaticTestingDlg::randomIndex(n);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, n);
    }
    EXPECT_EQ(VAutomaticTestingDlg::randomIndex(0), 0);
    EXPECT_EQ(VAutomaticTestingDlg::randomIndex(-5), 0);
}

TEST(AutomaticTestCopies, CopiesAreNamedBesideTheProjectAndTheSwitchCyclesThroughThem)
{
    EXPECT_EQ(VAutomaticTestingDlg::testCopyPath("/shows/gala.orv"), "/shows/gala_自动测试副本.orv");
    EXPECT_EQ(VAutomaticTestingDlg::testCopyPath("/shows/gala_自动测试副本.orv"), "/shows/gala_自动测试副本.orv");
    EXPECT_TRUE(VAutomaticTestingDlg::isTestCopy("/shows/gala_自动测试副本.orv"));
    EXPECT_FALSE(VAutomaticTestingDlg::isTestCopy("/shows/gala.orv"));
    EXPECT_FALSE(VAutomaticTestingDlg::isTestCopy(QString()));

    const QString a = "/shows/a.orv";
    const QString b = "/shows/b.orv";
    const QString a1 = "/shows/a_自动测试副本.orv";
    const QString b1 = "/shows/b_自动测试副本.orv";
    struct Case
    {
        QStringList recent;
        QString next;
    } cases[] = {
        {{}, QString()},
        {{a}, a},
        {{a1, a}, a1},          // one project: its copy again
        {{a1, a, b}, b},        // b stands for its copy, last in the list
        {{b1, a1, a, b}, a1},   // the originals behind the copies count once
        {{a1, b1, a, b}, b1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recent.join(" ").toStdString());
        EXPECT_EQ(VAutomaticTestingDlg::nextProjectOf(c.recent), c.next);
    }
}

TEST_F(AutomaticTest, TheWindowLogsItsIntervalOnceAndStartsOnlyAfterTheQuestion)
{
    // A window of its own: the constructor's interval shows once.
    {
        VAutomaticTestingDlg fresh;
        EXPECT_EQ(fresh.logText().count(QStringLiteral("time changed ... 1000ms")), 1);
        EXPECT_EQ(fresh.logText().count(QStringLiteral("time changed")), 1);
        EXPECT_EQ(fresh.interval(), 1000);
        EXPECT_TRUE(part<QPushButton>(&fresh, "btnStart")->isEnabled());
        EXPECT_FALSE(part<QPushButton>(&fresh, "btnStop")->isEnabled());
        // Without a project nothing starts.
        QString said;
        EXPECT_TRUE(start(&fresh, VFrameDialog::Ok, &said));
        EXPECT_FALSE(fresh.isRunning());
        fresh.on_btnStop_clicked();  // stopped already: nothing
        EXPECT_FALSE(fresh.logText().contains(QStringLiteral("停止测试...")));
        // The view never holds more than 101 lines: the next one starts on an empty view.
        int most = 0;
        for (int i = 2; i < 260; ++i) {
            fresh.on_timeSet_valueChanged(i);
            most = qMax(most, fresh.logView()->document()->blockCount());
        }
        EXPECT_EQ(most, 101);
        EXPECT_EQ(fresh.interval(), 259);
    }

    // No window while no project is open.
    w->showDevelopmentTools();
    VMsgEngine::instance()->postMessage(MsgId::OpenAutomaticTestTool, false);
    EXPECT_FALSE(tool() && tool()->isVisible());

    const QString path = makeProject("show", true);
    const QByteArray original = bytesOf(path);
    VAutomaticTestingDlg* t = openFromDeveloperTools();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->parentWidget(), nullptr);

    // "否" leaves the test stopped and the project where it was.
    QString question;
    EXPECT_TRUE(start(t, VFrameDialog::No, &question));
    EXPECT_TRUE(question.contains(QStringLiteral("show_自动测试副本.orv"))) << question.toStdString();
    EXPECT_FALSE(t->isRunning());
    EXPECT_EQ(projects->projectPath(), path);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("show_自动测试副本.orv")));
    EXPECT_EQ(bytesOf(path), original);
}

TEST_F(AutomaticTest, StepsRunOnATestCopyAndTheProjectFileKeepsItsBytes)
{
    const QString path = makeProject("show", true);
    const QByteArray original = bytesOf(path);
    const QByteArray originalSidecar = bytesOf(VConfigLoader::sidecarPath(path));
    VAutomaticTestingDlg* t =
        readyTool(60, {"checkBoxDelAdd", "checkBoxReplace", "checkBoxSeek", "checkBoxPrePlan", "checkBoxDelPreplan"});
    ASSERT_NE(t, nullptr);

    ASSERT_TRUE(start(t, VFrameDialog::Yes));
    const QString copy = dir.filePath("show_自动测试副本.orv");
    ASSERT_TRUE(t->isRunning());
    EXPECT_TRUE(t->isTimerActive());
    EXPECT_EQ(projects->projectPath(), copy);
    EXPECT_TRUE(QFileInfo(copy).isFile());
    EXPECT_FALSE(part<QPushButton>(t, "btnStart")->isEnabled());
    EXPECT_TRUE(part<QPushButton>(t, "btnStop")->isEnabled());

    // A second start while running asks nothing and changes nothing.
    EXPECT_FALSE(start(t, VFrameDialog::Yes));

    ASSERT_TRUE(waitFor([&] { return t->tickCount() >= 8; }, 60000)) << t->logText().toStdString();
    const QString log = t->logText();
    EXPECT_TRUE(log.contains(QString(44, '*') + "0" + QString(37, '*'))) << "the first tick is tick 0";
    int steps = 0;
    for (const char* line : {"节目文件增删...", "节目文件替换...", "节目seek...", "预案切换...", "删除预案or主KV..."})
        steps += log.contains(QString::fromUtf8(line)) ? 1 : 0;
    EXPECT_GE(steps, 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("没有发现预案!")) || !log.contains(QStringLiteral("预案切换...")));

    QTest::mouseClick(part<QPushButton>(t, "btnStop"), Qt::LeftButton);
    EXPECT_FALSE(t->isRunning());
    EXPECT_FALSE(t->isTimerActive());
    const qint64 stoppedAt = t->tickCount();
    QTest::qWait(300);
    EXPECT_EQ(t->tickCount(), stoppedAt) << "no tick after the stop";
    t->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/automatictest_window.png"));

    // The operator's save goes to the copy as well.
    projects->saveProject();
    EXPECT_EQ(bytesOf(path), original);
    EXPECT_EQ(bytesOf(VConfigLoader::sidecarPath(path)), originalSidecar);
}

TEST_F(AutomaticTest, ProjectSwitchesCycleThroughTestCopiesOnly)
{
    const QString second = makeProject("second", false);
    const QString first = makeProject("first", true);
    const QByteArray firstBytes = bytesOf(first);
    const QByteArray secondBytes = bytesOf(second);
    VAutomaticTestingDlg* t = readyTool(50, {"checkBoxProject"});
    ASSERT_NE(t, nullptr);

    ASSERT_TRUE(start(t, VFrameDialog::Yes));
    const QString firstCopy = dir.filePath("first_自动测试副本.orv");
    const QString secondCopy = dir.filePath("second_自动测试副本.orv");
    EXPECT_EQ(projects->projectPath(), firstCopy);

    // Every tick switches: to the second project's copy, then back to the first's.
    // (A run of the whole program has seen the first tick reopen the first
    // copy; the cycle still shows a switch to the second copy and one back.)
    ASSERT_TRUE(waitFor([&] { return t->logText().count(QStringLiteral("切换到工程:")) >= 3; }, 90000))
        << t->logText().toStdString();
    QTest::mouseClick(part<QPushButton>(t, "btnStop"), Qt::LeftButton);
    EXPECT_FALSE(t->isRunning());
    const QString log = t->logText();
    const int toSecond = log.indexOf(QStringLiteral("切换到工程:") + secondCopy);
    const int backToFirst = log.indexOf(QStringLiteral("切换到工程:") + firstCopy, toSecond);
    EXPECT_GE(toSecond, 0) << log.toStdString();
    EXPECT_GT(backToFirst, toSecond) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("工程关闭...")));
    EXPECT_TRUE(log.contains(QStringLiteral("开始打开工程...")));
    EXPECT_TRUE(log.contains(QStringLiteral("工程加载完毕...")));
    EXPECT_FALSE(log.contains(QStringLiteral("未保存工程"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo(secondCopy).isFile());
    // A stop that lands between a tick's close and its open leaves no project
    // open; whatever is open is a test copy.
    EXPECT_TRUE(!projects->isProjectOpen() || VAutomaticTestingDlg::isTestCopy(projects->projectPath()))
        << projects->projectPath().toStdString();

    // The originals were never written.
    EXPECT_EQ(bytesOf(first), firstBytes);
    EXPECT_EQ(bytesOf(second), secondBytes);
}

TEST_F(AutomaticTest, ASwitchToAMissingProjectPausesUntilTheIntervalChanges)
{
    const QString path = makeProject("alone", true);
    const QByteArray original = bytesOf(path);
    VAutomaticTestingDlg* t = readyTool(50, {"checkBoxProject"});
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(start(t, VFrameDialog::Yes));
    // Before the first tick: the only recent project is one whose file is gone.
    clearRecent();
    const QString gone = dir.filePath("gone.orv");
    VConfigLoader::instance()->addProject({QStringLiteral("gone.orv"), gone, QString(), QString()});
    ASSERT_TRUE(waitFor([&] { return !projects->isProjectOpen(); }, 30000));
    drain();
    EXPECT_TRUE(t->isRunning());
    EXPECT_FALSE(t->isTimerActive());
    EXPECT_TRUE(t->logText().contains(QStringLiteral("无法复制工程：") + gone)) << t->logText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_FALSE(QFileInfo::exists(VAutomaticTestingDlg::testCopyPath(gone)));

    // A new interval restarts the ticks.
    part<QSpinBox>(t, "timeSet")->setValue(40);
    EXPECT_TRUE(t->isTimerActive());
    EXPECT_TRUE(t->logText().contains(QStringLiteral("restart ... 40ms")));
    QTest::mouseClick(part<QPushButton>(t, "btnStop"), Qt::LeftButton);
    EXPECT_FALSE(t->isTimerActive());
    EXPECT_EQ(bytesOf(path), original);
}
