// A new project through the running program's own new-project page: the
// start page's "新建" button, the File menu and Ctrl+N open it; a typed name
// and folder create the project file and bring up the play page, and the
// main window's questions about missing folders and existing files follow.
// The screen is photographed with the page up and after the project shows.
#include "core/configer.h"
#include "core/registrations/startuptables.h"
#include "dialogs/namedialogs.h"
#include "model/projectmanager.h"
#include "platform/registry.h"
#include "shell/playpage.h"
#include "shell/startpage.h"
#include "shell/shellinstall.h"
#include "tests/shell/app/apptest.h"
#include "ui/shortcutmanager.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace enginetest;

// Answers every message box with Yes (or Ok when it has no Yes) and keeps
// their texts, until destroyed.
class AnswerEveryBox
{
public:
    // The timer ticks every 20 ms, also inside the nested event loop of a modal box, so a box can
    // be answered while the click that raised it has not yet returned. Destroying the object
    // destroys the timer and ends the answering.
    AnswerEveryBox()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* tip = qobject_cast<VTipDlg*>(UiTest::runningFrame());
            if (!tip || !tip->isVisible())
                return;
            QAbstractButton* b = UiTest::buttonWithCode(tip, VFrameDialog::Yes);
            if (!b)
                b = UiTest::buttonWithCode(tip, VFrameDialog::Ok);
            // A box can still be the running frame on the next tick; without this check its text
            // would be listed twice and the comparison with the expected questions would fail.
            if (!b || m_answered.contains(tip))
                return;
            // The box is noted and its text copied before the click, because the click ends the
            // box and may destroy it.
            m_answered << tip;
            texts << tip->textLabel()->text();
            b->click();
        });
        m_timer.start(20);
    }

    QStringList texts;

private:
    QTimer m_timer;
    // A QPointer turns null when its box is deleted, so a later box that happens to get the same
    // address is not taken for an answered one.
    QList<QPointer<VTipDlg>> m_answered;
};

// Runs the step on the new-project page once its frame is up.
void whenNewProjectPageRuns(std::function<void(VProjectNameDialog*, VFrameDialog*)> step)
{
    // Call this before the action that opens the page, since that action may return only after the
    // page has closed. Locals the step captures by reference must still exist when it runs.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        VFrameDialog* frame = UiTest::runningFrame();
        // Any other frame, such as a message box, gives null here and the timer goes on waiting.
        auto* page = frame ? qobject_cast<VProjectNameDialog*>(frame->contentWidget()) : nullptr;
        if (!page || !page->isVisible())
            return;
        // Stopped before the step runs: the step may turn the event loop, and another tick would
        // then run it a second time on the same page.
        timer->stop();
        timer->deleteLater();
        step(page, frame);
    });
    timer->start(20);
}

void saveScreen(const char* name)
{
    drain();
    // Window id 0 grabs the whole screen, so the picture holds the page together with whatever
    // stands around it.
    QGuiApplication::primaryScreen()->grabWindow(0).save(UiTest::screenshotPath(name));
}

class NewProject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        w = apptest::startedWindow();
        // The services are shared by the whole program, so they are copied before
        // connectNameDialogs() and TearDown can put them back as they were.
        saved = OstrevaneWindow::menuServices();
        // The page the program itself connects at start-up.
        connectNameDialogs();
        writeRegistryValue(QStringLiteral("ProjectPath"), dir.path());
        closeProject();
    }
    void TearDown() override
    {
        closeProject();
        OstrevaneWindow::menuServices() = saved;
        // The value names this fixture's own folder, so it must not remain for later tests.
        if (auto key = OstPlatform::openRegistryKey(settingsRegistryPath()))
            key->remove(QStringLiteral("ProjectPath"));
    }

    void closeProject()
    {
        VProjectManager* projects = VProjectManager::instance();
        if (projects->isProjectOpen())
            projects->closeProjectCommand();
        // The tests press a button on the start page, so closing counts as done only when that
        // page is visible again.
        EXPECT_TRUE(waitFor([&] { return w->startPage()->isVisible(); }, 5000)) << "the start page shows";
    }

    QPushButton* newButton() const
    {
        return w->startPage()->findChild<QPushButton*>(QStringLiteral("pushButton_newProject"));
    }

    OstrevaneWindow* w = nullptr;
    OstrevaneWindow::MenuServices saved;
    apptest::ProjectFolder dir;
};

}  // namespace

TEST_F(NewProject, TheStartPageButtonCreatesTheTypedProjectAndShowsThePlayPage)
{
    VProjectManager* projects = VProjectManager::instance();
    QPushButton* button = newButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());

    QString title;
    QString folderShown;
    whenNewProjectPageRuns([&](VProjectNameDialog* page, VFrameDialog* frame) {
        title = frame->windowTitle();
        folderShown = page->folderEdit()->text();
        page->nameEdit()->selectAll();
        // The slash is typed on purpose: the page must drop it, so "gala/night" ends up as
        // galanight.orv directly in the folder, not as night.orv in a subfolder gala.
        QTest::keyClicks(page->nameEdit(), QStringLiteral("gala/night"));
        saveScreen("newproject_1_page.png");
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);

    const QString path = dir.path() + QStringLiteral("/galanight.orv");
    EXPECT_EQ(title, QStringLiteral("新建工程"));
    EXPECT_EQ(folderShown, dir.path()) << "the page starts in the remembered project folder";
    ASSERT_TRUE(projects->isProjectOpen());
    EXPECT_EQ(projects->projectPath(), path);
    EXPECT_TRUE(QFileInfo(path).isFile());
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible() && !w->startPage()->isVisible(); }, 5000))
        << "the play page shows the new project";
    saveScreen("newproject_2_play.png");
}

TEST_F(NewProject, TheFileMenuAndCtrlNOpenTheSamePage)
{
    const struct
    {
        const char* what;
        std::function<void()> trigger;
    } triggers[] = {
        {"File menu", [this] { w->execMenuCommand(259); }},
        {"Ctrl+N", [] { VShortCutManager::instance()->activate(QStringLiteral("Ctrl+N")); }},
        {"start page", [this] { QTest::mouseClick(newButton(), Qt::LeftButton); }},
    };
    for (const auto& t : triggers) {
        SCOPED_TRACE(t.what);
        bool ran = false;
        whenNewProjectPageRuns([&](VProjectNameDialog*, VFrameDialog* frame) {
            // The flag stays false both when no page came up and when a frame with another title
            // did, so the wait below covers both.
            ran = frame->windowTitle() == QStringLiteral("新建工程");
            QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Cancel), Qt::LeftButton);
        });
        t.trigger();
        EXPECT_TRUE(waitFor([&] { return ran; }, 5000));
        EXPECT_FALSE(VProjectManager::instance()->isProjectOpen()) << "Cancel creates nothing";
        EXPECT_TRUE(w->startPage()->isVisible());
    }
}

TEST_F(NewProject, MissingFoldersAndExistingFilesAreAskedAbout)
{
    QFile existing(dir.filePath(QStringLiteral("again.orv")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The text has no "<", which lets the overwrite case tell a newly written project file from
    // this one.
    existing.write("old");
    existing.close();

    // The asked list holds the expected boxes in order. One missing level ("new") is created after
    // a Yes; two missing levels ("two/levels") get the same question, then the failure notice, and
    // no project.
    const struct
    {
        QString folder;
        QString name;
        QStringList asked;
        bool created;
    } cases[] = {
        {dir.path(), QStringLiteral("plain"), {}, true},
        {dir.filePath(QStringLiteral("new")), QStringLiteral("inside"),
         {QStringLiteral("保存路径不存在，是否要新建?")}, true},
        {dir.filePath(QStringLiteral("two/levels")), QStringLiteral("deep"),
         {QStringLiteral("保存路径不存在，是否要新建?"), QStringLiteral("创建保存路径失败，请重新选择路径")}, false},
        {dir.path(), QStringLiteral("again"), {QStringLiteral("文件已存在，是否覆盖?")}, true},
    };
    VProjectManager* projects = VProjectManager::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto answers = std::make_unique<AnswerEveryBox>();
        whenNewProjectPageRuns([&c](VProjectNameDialog* page, VFrameDialog* frame) {
            page->nameEdit()->clear();
            QTest::keyClicks(page->nameEdit(), c.name);
            page->folderEdit()->clear();
            QTest::keyClicks(page->folderEdit(), c.folder);
            QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(newButton(), Qt::LeftButton);
        const QString path = c.folder + QLatin1Char('/') + c.name + QStringLiteral(".orv");
        // Whole lists are compared, so a missing, extra or reordered box fails; for "plain" no box
        // at all may appear.
        EXPECT_EQ(answers->texts, c.asked);
        EXPECT_EQ(projects->isProjectOpen(), c.created);
        EXPECT_EQ(QFileInfo(path).isFile(), c.created);
        if (c.created) {
            EXPECT_EQ(projects->projectPath(), path);
            QFile written(path);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.readAll().contains("<")) << "a project file, not the old contents";
            EXPECT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 5000));
        }
        // The answering ends before the project is closed, so a box raised by closing is not
        // silently answered here.
        answers.reset();
        closeProject();
    }
    // The refused two-level folder must not leave its first level behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("two"))));
}
