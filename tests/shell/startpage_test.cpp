// The start page: the recent projects from the list as rows or tiles, the
// page without any, opening an entry through the project manager, and the
// deletion that asks first (Enter answers nothing) and removes only the
// project's own files, and the save time shown as last modified.
// Screenshots of the page go into the build folder.
#include "core/configloader.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/projectmanager.h"
#include "shell/startpage.h"
#include "tests/ui/guitestkit.h"
#include "ui/uilib/toolbutton.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a real StartPageWidget against the process-wide recent list and project manager. A case
// creates its files in a temporary folder, enters them in the list, and only then makes the page,
// because it expects the rows to be there on first show. It then clicks or calls slots and
// compares rows, tiles, list and disk. The delete question blocks its caller, so the answer has to
// be registered before the action that raises it. The list and the commands outlive a case, so
// they are emptied around it.
class StartPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes gtest skip the test body, while TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        clearList();
    }
    void TearDown() override
    {
        clearList();
        // A case may have set an open command that captures its local variables by reference.
        // Empty commands drop it before anything can call it after those variables are gone.
        VProjectManager::instance()->setCommands(VProjectCommands());
    }

    static void clearList()
    {
        VConfigLoader* list = VConfigLoader::instance();
        // Removal is by path and the entry at index 0 is read afresh each round, so the loop ends
        // only if removeProject really takes that path out.
        while (list->count() > 0) {
            QString name, path, cover, time;
            list->project(0, name, path, cover, time);
            list->removeProject(path);
        }
    }

    QString touch(const QString& name)
    {
        const QString path = dir.filePath(name);
        // The name may carry folders, as in "shows/keep/show.orv". QFile creates the file but not
        // missing folders, so they are made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }

    // Recent entries for the files, the first the newest.
    void addRecent(const QStringList& paths)
    {
        // Walks backwards so that the first path is added last, and also gives it the latest time.
        // With three paths the order is i = 2, 1, 0 with the times 10:57, 10:58 and 10:59. The
        // minute is valid for up to 60 paths.
        for (int i = paths.size() - 1; i >= 0; --i) {
            const QString time = QStringLiteral("2024-01-01 10:%1:00").arg(59 - i, 2, 10, QLatin1Char('0'));
            VConfigLoader::instance()->addProject({QFileInfo(paths[i]).fileName(), paths[i], QString(), time});
        }
    }

    std::unique_ptr<StartPageWidget> shownPage(QSize size = QSize(1400, 800))
    {
        auto page = std::make_unique<StartPageWidget>();
        page->resize(size);
        page->show();
        // Waiting runs the event loop, so the window is really on screen before a case clicks or
        // grabs it. The short wait after it handles events still pending.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QTest::qWait(20);
        return page;
    }

    template <class T = QWidget>
    static T* child(QWidget* page, const char* name)
    {
        // The search goes through nested children too. It gives null when the name or the type
        // does not match, and the callers use the result unchecked, so T must be a base of the
        // real widget class.
        return page->findChild<T*>(QLatin1String(name));
    }

    // Removes the folder with its files when the fixture is destroyed, which is after TearDown.
    QTemporaryDir dir;
};

// Answers the running question with the button of that code.
void answerQuestion(int code, QString* text = nullptr)
{
    // The click that opens the question returns only after it is answered, so this must be called
    // before that click. The text pointer is kept in the handler, so the string has to outlive the
    // question. The label texts are joined without a separator, so look for a part of them, not
    // for equality.
    UiTest::whenShown([code, text](QDialog*, VFrameDialog* frame) {
        if (text)
            for (QLabel* l : frame->findChildren<QLabel*>())
                *text += l->text();
        if (QAbstractButton* b = UiTest::buttonWithCode(frame, code))
            b->click();
    });
}

}  // namespace

TEST_F(StartPage, WithoutRecentProjectsShowsTheDefaultPicture)
{
    auto page = shownPage();
    EXPECT_EQ(page->objectName(), "uiStartPage");
    auto* stack = child<QStackedWidget>(page.get(), "stackedWidget");
    // The stack's pages are told apart by index: 0 holds the rows, 1 the tiles, and 2 is shown
    // when the list is empty.
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_FALSE(child(page.get(), "pushButton_Thumbnail")->isEnabled());
    EXPECT_FALSE(child(page.get(), "pushButton_listMode")->isEnabled());
    auto* picture = child<QLabel>(page.get(), "label_defaultImage");
    // ReturnByValue picks the overload that returns a pixmap instead of a pointer. An unset
    // picture is then a null pixmap rather than a null pointer.
    ASSERT_FALSE(picture->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(page->defaultThumbnail().isNull());
    EXPECT_TRUE(child<QPushButton>(page.get(), "pushButton_newProject")->text().endsWith(QStringLiteral("新建")));
    EXPECT_TRUE(child<QPushButton>(page.get(), "pushButton_openProject")->text().startsWith(QStringLiteral("     ")));
    // The mode buttons cannot switch a page without entries.
    QTest::mouseClick(child(page.get(), "pushButton_Thumbnail"), Qt::LeftButton);
    EXPECT_EQ(stack->currentIndex(), 2);
    page->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/startpage_empty.png"));
}

TEST_F(StartPage, ListsTheRecentProjectsAsRowsAndTiles)
{
    QStringList paths;
    // Six files are one more than the five columns checked below, so the last tile has to wrap.
    for (int i = 0; i < 6; ++i)
        paths << touch(QStringLiteral("show%1.orv").arg(i));
    addRecent(paths);
    auto page = shownPage();
    auto* stack = child<QStackedWidget>(page.get(), "stackedWidget");
    EXPECT_EQ(stack->currentIndex(), 0) << "rows first";
    ASSERT_EQ(page->rows().size(), 6u);
    // The first path is the newest and so comes first. The tool tip shows the name without its
    // .orv ending.
    EXPECT_EQ(page->rows()[0]->label_name->toolTip(), "show0");

    // Hovering a row: no cached picture, the preview keeps the default.
    page->onEnterFileWidget(StartInfo{"show3.orv", paths[3], QString(), QString()});
    // The slot was called directly, with no real mouse movement, so the result does not depend on
    // where the pointer is.
    EXPECT_EQ(page->hoveredEntry().path, paths[3]);
    EXPECT_FALSE(child<QLabel>(page.get(), "label")->pixmap(Qt::ReturnByValue).isNull());
    page->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/startpage_rows.png"));

    QTest::mouseClick(child(page.get(), "pushButton_Thumbnail"), Qt::LeftButton);
    EXPECT_EQ(page->viewMode(), 1);
    EXPECT_EQ(stack->currentIndex(), 1);
    ASSERT_EQ(page->tiles().size(), 6);
    // Switching the mode drops the widgets of the other one, so row pointers taken earlier must
    // not be used after it.
    EXPECT_TRUE(page->rows().empty());

    // 200-pixel tiles with spacing 15 in a 1100-pixel frame: five a row.
    auto* frame = child<QFrame>(page.get(), "frame_thumb");
    // Five tiles and the four gaps between them take 5 * 200 + 4 * 15 = 1060 pixels, which fits. A
    // sixth would need 1275.
    frame->resize(1100, frame->height());
    EXPECT_EQ(page->tileColumns(200), 5);
    // Lays the tiles out again for the new width. The tiles are fetched anew after it instead of
    // being kept from before.
    page->onThumbnailClicked();
    ASSERT_EQ(page->tiles().size(), 6);
    auto* grid = page->tiles()[0]->parentWidget()->findChild<QGridLayout*>();
    ASSERT_TRUE(grid);
    // The -1 values cannot pass for a position, so a lookup that fills in nothing fails the
    // checks.
    int row = -1, column = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(page->tiles()[5]), &row, &column, &rs, &cs);
    // With five columns, tile 5 goes to row 5 / 5 = 1 and column 5 % 5 = 0, while tile 4 closes
    // row 0 in column 4.
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
    grid->getItemPosition(grid->indexOf(page->tiles()[4]), &row, &column, &rs, &cs);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 4);
    // The tiles may become visible some time after the switch, so the case waits for the last one
    // before the screenshot.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->tiles()[5]->isVisible(); }, 10000));
    page->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/startpage_tiles.png"));

    // Narrower than one tile: one column.
    frame->resize(100, frame->height());
    // A plain division would give zero columns here, and a grid cannot be filled with none.
    EXPECT_EQ(page->tileColumns(200), 1);

    // A change of the list elsewhere rebuilds the page at once.
    VConfigLoader::instance()->removeProject(paths[0]);
    VMsgEngine::instance()->postMessage(MsgId::RecentProjectsChanged, false);
    // No event loop runs between the message and this check, so the page must have rebuilt itself
    // by the time postMessage returns.
    EXPECT_EQ(page->tiles().size(), 5);
    QTest::mouseClick(child(page.get(), "pushButton_listMode"), Qt::LeftButton);
    EXPECT_EQ(page->rows().size(), 5u);
}

TEST_F(StartPage, ClickingAnEntryOpensItsProject)
{
    VProjectManager* projects = VProjectManager::instance();
    const QString path = dir.filePath("open me.orv");
    QString error;
    // The project manager writes the file itself, so it holds a pack that can be read back, unlike
    // the single byte that touch writes.
    ASSERT_TRUE(projects->writeProjectFile(path, projects->buildProjectPack(false), &error)) << error.toStdString();
    QStringList opened;
    VProjectCommands commands;
    // Takes the place of the real opening and notes the path and who asked for it. It captures
    // opened by reference, and TearDown removes it.
    commands.open = [&](const QString& file, const VDataPack&, const QMap<QString, QImage>&, bool autoOpen) {
        opened << file << (autoOpen ? "startup" : "operator");
    };
    projects->setCommands(commands);
    addRecent({path});
    auto page = shownPage();
    ASSERT_EQ(page->rows().size(), 1u);
    // The point is relative to the row. Without it the click would go to the row's centre.
    QTest::mouseClick(page->rows()[0], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Comparing the whole list also shows that the project was opened once, since a second call
    // would add two more strings.
    EXPECT_EQ(opened, QStringList({path, "operator"}));
}

TEST_F(StartPage, DeletingAsksAndRemovesOnlyTheProjectsOwnFiles)
{
    // The companion shares folder and base name with the project and must go with it. The outsider
    // shares only the base name and must stay.
    const QString project = touch("shows/keep/show.orv");
    const QString companion = touch("shows/keep/show.vdat");
    const QString outsider = touch("shows/elsewhere/show.vdat");
    addRecent({project});
    auto page = shownPage();
    ASSERT_EQ(page->rows().size(), 1u);

    QString asked;
    answerQuestion(VFrameDialog::No, &asked);
    // Returns after the question was answered with No, so the checks below see the final state.
    QTest::mouseClick(page->rows()[0]->btnDelete, Qt::LeftButton);
    EXPECT_TRUE(asked.contains(QStringLiteral("此操作会删除本地工程文件，是否确定删除?"))) << asked.toStdString();
    EXPECT_TRUE(QFileInfo::exists(project));
    EXPECT_EQ(VConfigLoader::instance()->count(), 1);

    answerQuestion(VFrameDialog::Yes);
    page->onDeleteFileWidget(0);
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_FALSE(QFileInfo::exists(companion));
    EXPECT_TRUE(QFileInfo::exists(outsider));
    EXPECT_EQ(VConfigLoader::instance()->count(), 0);
    EXPECT_TRUE(page->rows().empty());

    // An entry that steps into another folder deletes nothing there.
    const QString target = touch("shows/elsewhere/show.orv");
    // QDir::filePath keeps the ".." as it is, so the entry seems to start in shows/keep but leads
    // to shows/elsewhere.
    addRecent({dir.filePath("shows/keep/../elsewhere/show.orv")});
    // The entry was added after the page had read the list, so the page is shown again before its
    // index 0 is used.
    page->show();
    answerQuestion(VFrameDialog::Yes);
    page->onDeleteFileWidget(0);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(outsider));
    // The entry leaves the list although its file stays on disk.
    EXPECT_EQ(VConfigLoader::instance()->count(), 0);
}

TEST_F(StartPage, EnterOnTheDeleteQuestionDeletesNothing)
{
    const QString project = touch("shows/show.orv");
    const QString companion = touch("shows/show.vdat");
    addRecent({project});
    auto page = shownPage();
    ASSERT_EQ(page->rows().size(), 1u);

    // Return, Enter and Space where the box puts the focus (the operator's
    // Space for play and pause must not answer either), then Return and Enter
    // on each of its buttons.
    bool stayedOpen = true;
    // Starts as true so that the check fails if the handler below never runs.
    bool buttonFocused = true;
    int presses = 0;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        QTest::qWait(50);
        // Without a focused child the keys go to the dialog itself, where a default button could
        // still react to Enter.
        QWidget* first = wrapper->focusWidget() ? wrapper->focusWidget() : wrapper;
        buttonFocused = qobject_cast<QAbstractButton*>(first) != nullptr;
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(first, key);
            ++presses;
            // Once false it stays false, so a key that closed the box is not hidden by later ones.
            stayedOpen = stayedOpen && wrapper->isVisible();
        }
        for (int code : {VFrameDialog::Yes, VFrameDialog::No}) {
            QAbstractButton* target = UiTest::buttonWithCode(frame, code);
            // A missing button is skipped here, but then the number of presses falls short of 7
            // and the case fails.
            if (!target)
                continue;
            target->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(target, key);
                ++presses;
                stayedOpen = stayedOpen && wrapper->isVisible();
            }
        }
        wrapper->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/startpage_delete_question.png"));
        // The box has to be closed by a click, or the mouse click that opened it would not return.
        if (QAbstractButton* no = UiTest::buttonWithCode(frame, VFrameDialog::No))
            no->click();
    });
    QTest::mouseClick(page->rows()[0]->btnDelete, Qt::LeftButton);
    // Three keys at the first focus and two on each of the two buttons: 3 + 2 * 2 = 7.
    EXPECT_EQ(presses, 7);
    EXPECT_FALSE(buttonFocused) << "a button has the focus as the box opens";
    EXPECT_TRUE(stayedOpen) << "the keyboard answered the question";
    EXPECT_TRUE(QFileInfo::exists(project));
    EXPECT_TRUE(QFileInfo::exists(companion));
    EXPECT_EQ(VConfigLoader::instance()->count(), 1);
}

TEST_F(StartPage, LastModifiedIsTheProjectFilesSaveTime)
{
    const QString saved = touch("saved.orv");
    const QDateTime savedAt(QDate(2023, 3, 14), QTime(15, 9, 26));
    {
        // The time is set on an open file, after touch has written it, since writing would change
        // the time again. The block closes the file before the page looks at it.
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(savedAt, QFileDevice::FileModificationTime));
    }
    // The list's own time says when the project was last opened.
    VConfigLoader::instance()->addProject({"saved.orv", saved, QString(), "2024-06-02 09:00:00"});
    auto page = shownPage();

    const QString savedText = QStringLiteral("2023-03-14 15:09:26");
    ASSERT_EQ(page->rows().size(), 1u);
    // The list entry says June 2024, so the label can only pass by showing the time of the file.
    EXPECT_EQ(page->rows()[0]->label_time->text(), QStringLiteral("最近修改时间: ") + savedText);

    QTest::mouseClick(child(page.get(), "pushButton_Thumbnail"), Qt::LeftButton);
    ASSERT_EQ(page->tiles().size(), 1);
    // Tiles put three spaces between date and time where the rows have one.
    EXPECT_EQ(page->tiles()[0]->label_time->text(), QString(savedText).replace(' ', "   "));

    // A later save shows at once when the page is shown again.
    {
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(savedAt.addDays(1), QFileDevice::FileModificationTime));
    }
    // The page keeps its tile mode here, and the time one day later must appear without a change
    // to the list.
    page->show();
    ASSERT_EQ(page->tiles().size(), 1);
    EXPECT_EQ(page->tiles()[0]->label_time->text(), QStringLiteral("2023-03-15   15:09:26"));
}
