// The automatic-backup page: what it shows and enables, what typing does to
// the interval, what it enters into the change map and what the settings
// command then does with the backups; the real folder dialog, a folder that
// cannot take backups, and "打开" reaching the desktop through the platform's
// file-manager helper (a stand-in xdg-open records its arguments).
#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "settingsdialog/backupsettingpage.h"
#include "settingspagetest.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include "tests/desktopopenerstub.h"
#include "tests/filedialogchoice.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace SettingsPageTest;

namespace {

QVariantMap changesOf(VBackupSetting* page)
{
    QVariantMap changes;
    page->getParam(&changes);
    return changes;
}

// Picks the folder in the running folder dialog and accepts it, once the
// dialog's model has taken the choice (it lists folders in the background).
void choose(QFileDialog* chooser, const QString& folder)
{
    chooser->setDirectory(QFileInfo(folder).absolutePath());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            chooseInFileDialog(chooser, folder);
            return chooser->selectedFiles().value(0) == folder;
        },
        kWaitMs))
        << chooser->selectedFiles().value(0).toStdString();
    static_cast<QDialog*>(chooser)->accept();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

class BackupPage : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void SetUp() override
    {
        // Commands run on the main thread through the invoker.
        InvokerHelper::instance()->enable();
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath("backups");
        QDir().mkpath(folder);
        VConfiger* c = VConfiger::instance();
        c->setValue("AutoBackup", true);
        c->setValue("AutoBackupInterval", 7);
        c->setValue("AutoBackupPath", folder);
        c->setValue("LastOpenDir", dir.path());
    }

    KeepSettings keep{{"AutoBackup", "AutoBackupInterval", "AutoBackupPath", "LastOpenDir"}};
    QTemporaryDir dir;
    QString folder;
};

}  // namespace

TEST_F(BackupPage, ShowsTheStoredSettingsAndTheBoxEnablesTheRest)
{
    auto* page = new VBackupSetting;
    EXPECT_TRUE(page->enableBox()->isChecked());
    EXPECT_EQ(page->intervalField()->text(), "7");
    EXPECT_EQ(page->pathField()->text(), folder);
    EXPECT_TRUE(page->pathField()->isReadOnly());
    EXPECT_EQ(page->pathField()->cursorPosition(), 0) << "the start of a long path shows";
    EXPECT_EQ(page->chooseButton()->text(), "选择路径");
    EXPECT_EQ(page->openButton()->text(), "打开");

    const int code = runFramed(
        page,
        [page] {
            QWidget* parts[] = {page->intervalField(), page->pathField(), page->chooseButton(), page->openButton()};
            for (QWidget* w : parts)
                EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
            QTest::mouseClick(page->enableBox(), Qt::LeftButton);
            EXPECT_FALSE(page->enableBox()->isChecked());
            for (QWidget* w : parts)
                EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
            QTest::mouseClick(page->enableBox(), Qt::LeftButton);
            for (QWidget* w : parts)
                EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
            // Off again, as the picture shows it.
            QTest::mouseClick(page->enableBox(), Qt::LeftButton);
            return int(VFrameDialog::Ok);
        },
        "settings_backup_page.png");
    ASSERT_EQ(code, VFrameDialog::Ok);
}

TEST_F(BackupPage, OkEntersTheIntervalAlwaysAndTheRestOnlyWhenChanged)
{
    // Untouched: the stored interval alone, so every Ok restarts the countdown.
    {
        VBackupSetting page;
        EXPECT_EQ(changesOf(&page), (QVariantMap{{"AutoBackupInterval", 7}}));
        page.enableBox()->click();
        EXPECT_EQ(changesOf(&page), (QVariantMap{{"AutoBackup", false}, {"AutoBackupInterval", 7}}));
    }

    // What typing leaves in the interval field and what Ok enters for it.
    struct Case
    {
        const char* typed;
        const char* shown;
        int entered;
    };
    const Case cases[] = {
        {"0", "", 5},      // 0 clears the field; empty becomes the default
        {"00", "", 5},
        {"07", "7", 7},    // the 0 typed first is cleared
        {"100", "10", 10},  // a third digit is refused
        {"99", "99", 99},
        {"-3", "3", 3},     // no sign
        {"12", "12", 12},
    };
    for (const Case& c : cases) {
        VBackupSetting page;
        page.show();
        page.intervalField()->setFocus();
        page.intervalField()->selectAll();
        QTest::keyClick(page.intervalField(), Qt::Key_Backspace);
        QTest::keyClicks(page.intervalField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(page.intervalField()->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(changesOf(&page).value("AutoBackupInterval"), QVariant(c.entered)) << c.typed;
    }

    // A stored 0 (written by hand) is not kept: a backup every 0 minutes never stops.
    VConfiger::instance()->setValue("AutoBackupInterval", 0);
    VBackupSetting zero;
    EXPECT_EQ(changesOf(&zero).value("AutoBackupInterval"), QVariant(5));
}

TEST_F(BackupPage, TheButtonsStaySilentWhileTheIntervalIsBeingTyped)
{
    VBackupSetting page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy opened(page.openButton(), &QAbstractButton::clicked);
    page.activateWindow();
    page.intervalField()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.intervalField()->hasFocus(); }, kWaitMs));
    page.openButton()->click();
    EXPECT_EQ(opened.count(), 0);
    page.pathField()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.intervalField()->hasFocus(); }, kWaitMs));
    // Focus elsewhere: the button speaks again. The field names no folder, so
    // the operator is told that it cannot be opened.
    QSignalSpy openedLater(page.openButton(), &QAbstractButton::clicked);
    page.pathField()->setText(dir.filePath("<b>missing</b>"));
    QString told;
    whenRunning<VTipDlg>([&told](VTipDlg* tip) {
        told = tip->textLabel()->text();
        UiTest::buttonWithCode(tip, VFrameDialog::Ok)->click();
    });
    page.openButton()->click();
    EXPECT_EQ(openedLater.count(), 1);
    EXPECT_TRUE(told.contains("无法打开文件夹")) << told.toStdString();
    // The name shows as the text it is, not as markup.
    EXPECT_TRUE(told.contains("&lt;b&gt;missing&lt;/b&gt;")) << told.toStdString();
}

TEST_F(BackupPage, TheChosenFolderIsEnteredAndTheCommandMovesTheBackupsWhole)
{
    const QString target = dir.filePath("new backups");
    QDir().mkpath(target);
    writeFile(folder + "/show.orv", QByteArray(100000, 'a'));
    writeFile(folder + "/rehearsal.orv", "rehearsal");
    writeFile(target + "/rehearsal.orv", "older rehearsal, kept");
    writeFile(folder + "/notes.txt", "not a backup");

    auto* page = new VBackupSetting;
    QVariantMap changes;
    const int code = runFramed(page, [&] {
        whenRunning<QFileDialog>([&](QFileDialog* chooser) {
            EXPECT_EQ(chooser->windowTitle(), "选择文件夹");
            EXPECT_EQ(QDir(chooser->directory()).absolutePath(), QDir(dir.path()).absolutePath())
                << "the dialog starts in the last opened folder";
            EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
            EXPECT_TRUE(chooser->testOption(QFileDialog::DontResolveSymlinks));
            choose(chooser, target);
        });
        page->chooseButton()->click();
        EXPECT_EQ(page->pathField()->text(), target);
        return int(VFrameDialog::Ok);
    });
    ASSERT_EQ(code, VFrameDialog::Ok);
    EXPECT_EQ(VConfiger::instance()->getString("LastOpenDir"), dir.path()) << "the folder dialog changes it not";

    // Ok: the dialog hands the map to the settings command.
    VBackupSetting again;
    again.pathField()->setText(target);
    again.getParam(&changes);
    EXPECT_EQ(changes, (QVariantMap{{"AutoBackupInterval", 7}, {"AutoBackupPath", target}}));
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SysSetting>(changes));
    EXPECT_EQ(VConfiger::instance()->getString("AutoBackupPath"), target);
    QFile moved(target + "/show.orv");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray(100000, 'a'));
    EXPECT_FALSE(QFile::exists(folder + "/show.orv"));
    // A backup of the same name already there: both stay as they were.
    QFile kept(target + "/rehearsal.orv");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "older rehearsal, kept");
    EXPECT_TRUE(QFile::exists(folder + "/rehearsal.orv"));
    EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));
    EXPECT_FALSE(QFile::exists(target + "/notes.txt"));
}

TEST_F(BackupPage, AFolderThatCannotTakeBackupsIsRefusedWhenChosen)
{
    EXPECT_EQ(VBackupSetting::folderProblem(folder), QString());
    EXPECT_EQ(VBackupSetting::folderProblem(dir.filePath("missing")), "文件夹不存在");
    writeFile(dir.filePath("plain"), "x");
    EXPECT_EQ(VBackupSetting::folderProblem(dir.filePath("plain")), "所选路径不是文件夹");
    // A folder no one can make files in, the superuser included.
    const QString locked = QStringLiteral("/proc");
    EXPECT_EQ(VBackupSetting::folderProblem(locked), "文件夹不可写入");

    // Chosen in the folder dialog (typed into its name field, as an operator
    // may): refused with a warning, and the field keeps the folder it had.
    auto* page = new VBackupSetting;
    QString warning;
    const int code = runFramed(page, [&] {
        whenRunning<QFileDialog>([&](QFileDialog* chooser) {
            whenRunning<VTipDlg>([&](VTipDlg* tip) {
                warning = tip->textLabel()->text();
                tip->grab().save(UiTest::screenshotPath("settings_backup_locked_folder.png"));
                UiTest::buttonWithCode(tip, VFrameDialog::Ok)->click();
            });
            auto* typed = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(typed, nullptr);
            typed->setText(locked);
            static_cast<QDialog*>(chooser)->accept();
        });
        page->chooseButton()->click();
        EXPECT_EQ(page->pathField()->text(), folder);
        return int(VFrameDialog::Cancel);
    });
    EXPECT_EQ(code, VFrameDialog::Cancel);
    EXPECT_TRUE(warning.contains("文件夹不可写入")) << warning.toStdString();
    EXPECT_EQ(VConfiger::instance()->getString("AutoBackupPath"), folder);
}

TEST_F(BackupPage, OpenShowsTheFolderThroughTheDesktopWithThePathAsOneArgument)
{
    // A stand-in for the desktop's opener; the session bus has no file
    // manager here, so the platform helper falls back to it.
    DesktopOpenerStub opener;
    ASSERT_TRUE(opener.isReady());

    const QString odd = dir.filePath("show; touch pwned $(id)");
    QDir().mkpath(odd);
    VConfiger::instance()->setValue("AutoBackupPath", odd);
    VBackupSetting page;
    page.openButton()->click();
    EXPECT_EQ(opener.opened(kWaitMs), QStringList{odd});
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}
