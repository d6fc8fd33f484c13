// The new-project and program-name pages in the real dialog frame: the
// defaults, what the answer record holds for the entered texts, the refusals
// of an empty name or folder, the name field's character rules and the real
// folder chooser with the remembered folder. Screenshots go into the build folder.
#include "core/configer.h"
#include "core/registrations/startuptables.h"
#include "dialogs/namedialogs.h"
#include "platform/registry.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDateTime>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The registry value that the project page reads its starting folder from and stores a chosen
// folder in; the tests write it to seed a page and read it back to see what was remembered.
const QString kFolderKey = QStringLiteral("ProjectPath");

// Removes the stored folder, so that a page made afterwards has nothing to start from but the
// desktop folder.
void forgetProjectFolder()
{
    // When the key cannot be opened there is nothing to remove, and the function returns without
    // failing the test.
    if (auto key = OstPlatform::openRegistryKey(settingsRegistryPath())) {
        key->remove(kFolderKey);
        // Writes the removal out at once instead of leaving it pending in this settings object.
        key->sync();
    }
}

using UiTest::whenRunning;

// Answers the next message box with its Ok button and keeps its text.
void answerWarning(QString* text)
{
    // This has to be set up before the click that opens the box: that click does not return until
    // the box is closed, so nothing after it could answer. The caller's string is filled in later
    // through the pointer and must still exist then. Title and text are joined with '|', so one
    // comparison checks both.
    whenRunning<VTipDlg>([text](VTipDlg* tip) {
        *text = tip->windowTitle() + QLatin1Char('|') + tip->textLabel()->text();
        if (QAbstractButton* ok = UiTest::buttonWithCode(tip, VFrameDialog::Ok))
            ok->click();
    });
}

// Keeps the tests independent of each other: the stored folder is removed before and after every
// test, and each test gets its own temporary folder. The run() template takes a page through the
// frame's modal loop.
class NameDialogs : public ::testing::Test
{
protected:
    // The folder chooser has to be Qt's own widget dialog: a native one could not be driven
    // through its child widgets, as the chooser test does with its name field.
    static void SetUpTestSuite() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test goes on with a folder
        // that does not exist.
        ASSERT_TRUE(dir.isValid());
        forgetProjectFolder();
    }
    void TearDown() override { forgetProjectFolder(); }

    // Runs the page in a frame titled as the main window runs it; the step
    // gets the page once the frame is up and must end the run.
    template <class Page>
    int run(Page* page, std::function<void(Page*, VFrameDialog*)> step, NameDialogResult* result = nullptr,
            const char* screenshot = nullptr)
    {
        VFrameDialog frame(QStringLiteral("新建工程"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
        // Registered before exec(), which blocks until the frame closes. The lambda copies its
        // captures, and the screenshot is taken before the step, so it shows the page as it
        // opened.
        UiTest::whenShown([page, step, screenshot](QDialog* wrapper, VFrameDialog* running) {
            if (screenshot)
                wrapper->grab().save(UiTest::screenshotPath(screenshot));
            step(page, running);
        });
        const int code = frame.exec();
        // The answer is collected after Ok only; on Cancel the caller's record keeps whatever it
        // held before.
        if (result && code == VFrameDialog::Ok)
            frame.getContentData(result);
        return code;
    }

    // The failed assertion returns from this helper alone, not from the step that called it, so a
    // missing button is reported and the step goes on to its next statement.
    static void click(VFrameDialog* frame, int code)
    {
        QAbstractButton* b = UiTest::buttonWithCode(frame, code);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(NameDialogs, NewProjectPageStartsWithATimedNameAndTheDesktopFolder)
{
    // The two times around the constructor bracket the moment the page put into its default name.
    const QDateTime before = QDateTime::currentDateTime();
    auto* page = new VProjectNameDialog;
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(page->size(), QSize(334, 101));

    // 工程-yyyy-MM-dd-hh-mm-ss of the moment the page was made.
    // Making the page may take seconds on a busy machine: any second from
    // before to after will do.
    const QString name = page->nameEdit()->text();
    const QString prefix = QStringLiteral("工程-");
    ASSERT_TRUE(name.startsWith(prefix)) << name.toStdString();
    // Parsing what follows the prefix checks the pattern as well: a missing field or another
    // separator gives an invalid date.
    const QDateTime stamp =
        QDateTime::fromString(name.mid(prefix.size()), QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    ASSERT_TRUE(stamp.isValid()) << name.toStdString();
    QDateTime firstSecond = before;
    // The name carries whole seconds, so the lower bound has to lose its milliseconds. A page made
    // at 10:15:30.700 is named 10-15-30, which reads back as 10:15:30.000 and would count as
    // earlier than an uncut bound of 10:15:30.650. The upper bound needs no cut, because dropping
    // milliseconds never makes the stamp later.
    firstSecond.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
    EXPECT_GE(stamp, firstSecond) << name.toStdString();
    EXPECT_LE(stamp, after) << name.toStdString();
    EXPECT_EQ(page->nameEdit()->maxLength(), 32);
    EXPECT_EQ(page->nameEdit()->width(), 200);
    EXPECT_EQ(page->nameEdit()->toolTip(), QStringLiteral("文件名称不能包含特殊字符\\/:*?\"<>|"));

    // SetUp removed the stored folder, so the page must fall back to the desktop, shown with the
    // platform's separators.
    const QString desktop =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    EXPECT_EQ(page->folderEdit()->text(), desktop);
    // With the cursor at the start, a path longer than the field shows its beginning rather than
    // its end.
    EXPECT_EQ(page->folderEdit()->cursorPosition(), 0);
    EXPECT_EQ(page->currentFolder(), desktop);
    EXPECT_EQ(page->chooseButton()->text(), QStringLiteral("选择路径"));

    NameDialogResult result;
    EXPECT_EQ(run<VProjectNameDialog>(page, [](VProjectNameDialog*, VFrameDialog* frame) {
        click(frame, VFrameDialog::Ok);
    }, &result, "newproject_page.png"), VFrameDialog::Ok);
    EXPECT_EQ(result.folder, desktop);
    EXPECT_EQ(result.name, name + QStringLiteral(".orv"));
    // The file path is joined with a forward slash, even where the folder itself is shown with
    // native separators.
    EXPECT_EQ(result.filePath, desktop + QLatin1Char('/') + name + QStringLiteral(".orv"));

    // A stored folder comes first.
    writeRegistryValue(kFolderKey, dir.path());
    // This page needs no frame: the stored folder is already in the field after construction.
    VProjectNameDialog stored;
    EXPECT_EQ(stored.folderEdit()->text(), QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(stored.currentFolder(), QDir::toNativeSeparators(dir.path()));
}

TEST_F(NameDialogs, TheAnswerFollowsTheEnteredTexts)
{
    // The name is trimmed, the folder is not: "  演示  " becomes "演示.orv", while "/srv/show  " keeps
    // its spaces. A folder that already ends in a slash gets no second one, and the suffix is
    // appended rather than replaced, so "a.b" becomes "a.b.orv".
    const struct
    {
        QString name;
        QString folder;
        QString fileName;
        QString filePath;
    } cases[] = {
        {QStringLiteral("  演示  "), QStringLiteral("/srv/show"), QStringLiteral("演示.orv"),
         QStringLiteral("/srv/show/演示.orv")},
        // The folder is used as entered, trailing spaces and all.
        {QStringLiteral("night"), QStringLiteral("/srv/show  "), QStringLiteral("night.orv"),
         QStringLiteral("/srv/show  /night.orv")},
        {QStringLiteral("night"), QStringLiteral("/srv/show/"), QStringLiteral("night.orv"),
         QStringLiteral("/srv/show/night.orv")},
        {QStringLiteral("a.b"), QStringLiteral("/srv"), QStringLiteral("a.b.orv"), QStringLiteral("/srv/a.b.orv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " in " + c.folder.toStdString());
        auto* page = new VProjectNameDialog;
        NameDialogResult result;
        const int code = run<VProjectNameDialog>(page, [&c](VProjectNameDialog* p, VFrameDialog* frame) {
            p->nameEdit()->setText(c.name);
            p->folderEdit()->setText(c.folder);
            click(frame, VFrameDialog::Ok);
        }, &result);
        EXPECT_EQ(code, VFrameDialog::Ok);
        // The folder in the record is the entered text itself; for "/srv/show/" it keeps the slash
        // that the joined path does not double.
        EXPECT_EQ(result.folder, c.folder);
        EXPECT_EQ(result.name, c.fileName);
        EXPECT_EQ(result.filePath, c.filePath);
    }

    // Without a name the file is still named (the Ok check keeps such a page open).
    VProjectNameDialog empty;
    empty.nameEdit()->setText(QStringLiteral("   "));
    // Three spaces trim to nothing, which brings in the fallback name.
    EXPECT_EQ(empty.fileName(), QStringLiteral("Vprogram.orv"));
    // A null record must be accepted without a crash; there is no result to compare.
    empty.getParam(nullptr);
}

TEST_F(NameDialogs, OkRefusesAnEmptyNameOrFolderAndFocusesIt)
{
    // In the last row both fields are empty and the warning is about the name, which fixes the
    // order of the checks. A folder of spaces counts as empty here, although a folder with other
    // text is used untrimmed.
    const struct
    {
        QString name;
        QString folder;
        QString warning;
        bool nameFocused;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("/srv"), QStringLiteral("新建工程|工程名不能为空."), true},
        {QString(), QStringLiteral("/srv"), QStringLiteral("新建工程|工程名不能为空."), true},
        {QStringLiteral("show"), QStringLiteral("   "), QStringLiteral("新建工程|工程路径不能为空."), false},
        {QStringLiteral(" "), QString(), QStringLiteral("新建工程|工程名不能为空."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        QString warning;
        bool stayedOpen = false;
        QWidget* focused = nullptr;
        auto* page = new VProjectNameDialog;
        const int code = run<VProjectNameDialog>(page, [&](VProjectNameDialog* p, VFrameDialog* frame) {
            p->nameEdit()->setText(c.name);
            p->folderEdit()->setText(c.folder);
            // The answer is prepared first, because the click on Ok returns only after the warning
            // has been closed.
            answerWarning(&warning);
            click(frame, VFrameDialog::Ok);
            // Read straight after the refused Ok and before Cancel, the one moment that tells
            // whether the frame survived the refusal.
            stayedOpen = frame->isVisible();
            // The window's own focus widget is asked for, not the application's, so the result
            // does not depend on the window being the active one.
            focused = p->window()->focusWidget();
            click(frame, VFrameDialog::Cancel);
        });
        EXPECT_EQ(code, VFrameDialog::Cancel);
        EXPECT_EQ(warning, c.warning);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(focused, c.nameFocused ? static_cast<QWidget*>(page->nameEdit()) : page->folderEdit());
    }
}

// The characters are typed one by one, because setText() would bypass the field's validator. Each
// refused character is dropped and the rest goes on: "a/b:c?d" leaves "abcd". Spaces and dots
// pass, and of 33 letters the last finds the field full at 32.
TEST_F(NameDialogs, TheNameFieldRefusesFileNameCharactersAndA33rdCharacter)
{
    VProjectNameDialog page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QLineEdit* name = page.nameEdit();
    const struct
    {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("a/b:c?d"), QStringLiteral("abcd")},
        {QStringLiteral("\\*\"<>|x"), QStringLiteral("x")},
        {QStringLiteral("show 1.final"), QStringLiteral("show 1.final")},
        {QString(33, QLatin1Char('n')), QString(32, QLatin1Char('n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        name->clear();
        QTest::keyClicks(name, c.typed);
        EXPECT_EQ(name->text(), c.kept);
    }
}

// Takes three choosers through one run of the page: the first is cancelled, the second picks a
// folder and the third shows where the next one starts. Each is prepared before its click, since
// the click blocks while the chooser is open.
TEST_F(NameDialogs, TheChosenFolderIsShownAndRemembered)
{
    QDir(dir.path()).mkpath(QStringLiteral("shows/night"));
    const QString chosen = dir.filePath(QStringLiteral("shows/night"));
    writeRegistryValue(kFolderKey, dir.path());
    auto* page = new VProjectNameDialog;
    QString title;
    QString startedIn;
    QString secondStart;
    NameDialogResult result;
    run<VProjectNameDialog>(page, [&](VProjectNameDialog* p, VFrameDialog* frame) {
        // Cancelled: nothing changes.
        whenRunning<QFileDialog>([](QFileDialog* d) { d->reject(); });
        QTest::mouseClick(p->chooseButton(), Qt::LeftButton);
        EXPECT_EQ(p->folderEdit()->text(), QDir::toNativeSeparators(dir.path()));
        // The registry must still hold the seeded path, so a cancelled chooser has stored nothing.
        EXPECT_EQ(readRegistryValue(kFolderKey, QVariant()).toString(), dir.path());

        whenRunning<QFileDialog>([&](QFileDialog* d) {
            title = d->windowTitle();
            startedIn = d->directory().absolutePath();
            // Both the directory and the name field are set to the wanted folder, so that
            // accepting the dialog picks that folder itself.
            d->setDirectory(chosen);
            if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(chosen);
            // QFileDialog::accept() is protected, so it is called by name through the meta-object.
            // The queued call runs from the dialog's event loop after this callback has returned.
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        QTest::mouseClick(p->chooseButton(), Qt::LeftButton);
        EXPECT_EQ(p->folderEdit()->text(), QDir::toNativeSeparators(chosen));
        EXPECT_EQ(p->folderEdit()->cursorPosition(), 0);

        // The next chooser starts in the chosen folder.
        whenRunning<QFileDialog>([&](QFileDialog* d) {
            secondStart = d->directory().absolutePath();
            d->reject();
        });
        QTest::mouseClick(p->chooseButton(), Qt::LeftButton);
        p->nameEdit()->setText(QStringLiteral("gala"));
        click(frame, VFrameDialog::Ok);
    }, &result);
    EXPECT_EQ(title, QStringLiteral(" 请选择文件夹"));
    // Compared as absolute paths, the form that the dialog's directory was recorded in.
    EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
    EXPECT_EQ(secondStart, QDir(chosen).absolutePath());
    // The registry keeps the path with forward slashes, while the field shows it with native
    // separators.
    EXPECT_EQ(readRegistryValue(kFolderKey, QVariant()).toString(), chosen);
    EXPECT_EQ(result.filePath, QDir::toNativeSeparators(chosen) + QStringLiteral("/gala.orv"));

    // A new page starts in the remembered folder.
    VProjectNameDialog next;
    EXPECT_EQ(next.folderEdit()->text(), QDir::toNativeSeparators(chosen));
}

TEST_F(NameDialogs, ProgramNamePageHandsOnTheTrimmedName)
{
    // With edit false the page's default name is left in place and must come back; a name of
    // spaces comes back empty, with no fallback, and no suffix is added to any of them.
    const struct
    {
        bool edit;
        QString typed;
        QString name;
    } cases[] = {
        {false, QString(), QStringLiteral("节目")},
        {true, QStringLiteral("   "), QString()},
        {true, QStringLiteral("  晚会 1 "), QStringLiteral("晚会 1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto* page = new VProgramNameDialog;
        EXPECT_EQ(page->size(), QSize(267, 53));
        EXPECT_EQ(page->nameEdit()->maxLength(), 32);
        NameDialogResult result;
        // A marker put in beforehand: it must survive, which shows that this page fills in the
        // name and leaves the folder of the record alone.
        result.folder = QStringLiteral("untouched");
        const int code = run<VProgramNameDialog>(page, [&c](VProgramNameDialog* p, VFrameDialog* frame) {
            if (c.edit)
                p->nameEdit()->setText(c.typed);
            // No check of its own: an empty name closes the frame too.
            click(frame, VFrameDialog::Ok);
        }, &result, c.edit ? nullptr : "programname_page.png");
        EXPECT_EQ(code, VFrameDialog::Ok);
        EXPECT_EQ(result.name, c.name);
        EXPECT_EQ(result.folder, QStringLiteral("untouched"));
        EXPECT_TRUE(result.filePath.isEmpty());
    }
    VProgramNameDialog page;
    page.getParam(nullptr);
}
