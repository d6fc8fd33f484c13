// The global settings dialog run as the program runs it (the project
// manager's settings operation with the program's hooks and settings
// command): its five rows and pages, one change on each page going out as one
// settings command with exactly the changed keys and the always-saved backup
// interval, stored in the settings file, and Cancel changing nothing.
#include "commands/globalcommands.h"
#include "core/busrecorder.h"
#include "core/msgids.h"
#include "settingsdialog/backupsettingpage.h"
#include "settingsdialog/comsettingpage.h"
#include "settingsdialog/connectsettingpage.h"
#include "settingsdialog/decodesettingpage.h"
#include "settingsdialog/generalsettingpage.h"
#include "settingsdialog/globalsettingdlg.h"
#include "settingsdialog/renderchoices.h"
#include "settingsdialog/settingsdialogservices.h"
#include "dialogtestkit.h"
#include "keepservices.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "serialcontrol/serialcontrolmanager.h"
#include "settingspagetest.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace SettingsPageTest;

namespace {

// These are the names KeepSettings saves and puts back around each case. A case that changes any
// other VConfiger setting must add it here, or the change reaches the cases after it. The serial
// port keys are not listed, so the case that writes them restores them itself.
const QStringList kTouched{"OutputSlogan", "FPS", "AntiAliasingLevel", "Adapter", "OstrevaneName",
                           "AutoBackup", "AutoBackupInterval", "AutoBackupPath", "LastOpenDir"};

// The members are constructed before SetUp runs, so they take in the settings and services as they
// stood before the case overwrites them. They are destroyed in reverse order once the case is
// over, which makes keep the last to act.
class SettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no case runs with paths
        // into a folder that was never made.
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("backups"));
        VConfiger* c = VConfiger::instance();
        // Fixed starting values that the cases measure against: an edit counts as a change only
        // when it differs from these, such as 30 against the 60 for FPS.
        c->setValue("OutputSlogan", QString());
        c->setValue("FPS", 60);
        c->setValue("AntiAliasingLevel", 1);
        // Taken from the adapter choices instead of a fixed number, because the cases that leave
        // the adapter alone expect its key to be absent from the announced list.
        c->setValue("Adapter", engineAdapterChoices().current);
        c->setValue("OstrevaneName", QStringLiteral("stage-left"));
        c->setValue("AutoBackup", true);
        c->setValue("AutoBackupInterval", 5);
        c->setValue("AutoBackupPath", dir.filePath("backups"));
        c->setValue("LastOpenDir", dir.path());
        installSettingsDialogServices();
        CmdImpl::GlobalCtrl::installGlobalCtrlCommands();
    }

    // Opens the dialog through the project manager on the row; the step works
    // the running dialog and returns the button that ends it.
    void runDialog(int row, const std::function<int(VGlobalSettingNewDlg*)>& step)
    {
        // The step is registered before the dialog opens, because openSettingsDialog runs the
        // dialog and the code after it comes too late to work it.
        UiTest::whenShown([step](QDialog*, VFrameDialog* frame) {
            EXPECT_EQ(frame->windowTitle(), QStringLiteral("系统设置"));
            auto* dialog = qobject_cast<VGlobalSettingNewDlg*>(frame->contentWidget());
            EXPECT_NE(dialog, nullptr);
            // With no dialog to work on, the frame is still ended through Cancel. The checks here
            // are EXPECT and not ASSERT because an early return would leave the dialog open and
            // the case waiting.
            const int end = dialog ? step(dialog) : int(VFrameDialog::Cancel);
            if (QAbstractButton* b = UiTest::buttonWithCode(frame, end))
                QTest::mouseClick(b, Qt::LeftButton);
        });
        VProjectManager::instance()->openSettingsDialog(row);
    }

    // The key lists the settings command announced (bus message 1102).
    QList<QStringList> announced()
    {
        bus.drain();
        QList<QStringList> lists;
        for (const BusRecorder::Post& post : bus.posts)
            lists << post.value.cast<QStringList>();
        return lists;
    }

    KeepSettings keep{kTouched};
    KeepServices<VProjectBackupServices> hooks{projectBackupServices(), setProjectBackupServices};
    // setServices is a member function, so a lambda wraps it to give KeepServices a plain callable
    // for putting the services back.
    KeepServices<VProjectManagerServices> commands{VProjectManager::instance()->services(),
                                                   [](VProjectManagerServices s) {
                                                       VProjectManager::instance()->setServices(std::move(s));
                                                   }};
    CommandsRun running;
    QTemporaryDir dir;
    BusRecorder bus{MsgId::SettingsApplied};
};

}  // namespace

TEST_F(SettingsDialog, ShowsFiveRowsEachWithItsPageAndScreenshotsOfEach)
{
    // The titles, the screenshot names and the pages array below are matched by row number, so a
    // row added to or moved in the dialog needs the same change in all three.
    const QStringList titles{"常规设置", "编/解码", "连接设置", "自动备份", "COM设置"};
    const char* const shots[] = {"settings_dialog_general.png", "settings_dialog_decode.png",
                                 "settings_dialog_connect.png", "settings_dialog_backup.png",
                                 "settings_dialog_com.png"};
    // Row 2 is asked for instead of 0, so a dialog that ignored the requested row and opened on
    // its first one would fail. Capturing by reference works because the step runs while runDialog
    // is still on the stack.
    runDialog(2, [&](VGlobalSettingNewDlg* dialog) {
        QListWidget* list = dialog->pageList();
        EXPECT_EQ(list->count(), 5);
        for (int row = 0; row < list->count(); ++row) {
            auto* title = qobject_cast<VGlobalSettingTitle*>(list->itemWidget(list->item(row)));
            // The step returns int, so ASSERT macros do not compile in it; the null check below
            // guards the use of the title instead.
            EXPECT_NE(title, nullptr) << row;
            if (title)
                EXPECT_EQ(title->title(), titles.at(row)) << row;
            EXPECT_TRUE(list->item(row)->text().isEmpty()) << "the item itself carries no text";
        }
        // Opened on row 2: the connection page.
        EXPECT_EQ(list->currentRow(), 2);
        EXPECT_EQ(dialog->pageStack()->currentWidget(), dialog->connectPage());
        const QWidget* pages[] = {dialog->generalPage(), dialog->decodePage(), dialog->connectPage(),
                                  dialog->backupPage(), dialog->comPage()};
        // The list stands on row 2, so the clicks go 2 to 0, 1, 2, 3 and 4, and each one is a real
        // change of row.
        for (int row = 0; row < 5; ++row) {
            // Chosen as the operator does: a click on the row.
            const QRect rect = list->visualItemRect(list->item(row));
            // visualItemRect gives viewport coordinates, so the click must go to the viewport and
            // not to the list itself.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            EXPECT_EQ(dialog->pageStack()->currentIndex(), row);
            EXPECT_EQ(dialog->pageStack()->currentWidget(), pages[row]) << row;
            EXPECT_EQ(list->selectedItems().size(), 1);
            // Lets pending layout and paint work finish before the picture is taken. The active
            // modal widget is grabbed so that the picture shows the whole dialog with its frame,
            // not just the content.
            QApplication::processEvents();
            QWidget* wrapper = QApplication::activeModalWidget();
            EXPECT_TRUE(wrapper && wrapper->grab().save(UiTest::screenshotPath(shots[row]))) << shots[row];
        }
        return int(VFrameDialog::Cancel);
    });
    EXPECT_TRUE(announced().isEmpty());
}

TEST_F(SettingsDialog, EveryChangeOfRowDropsTheSerialPagesConflictingChoice)
{
    // Two stored ports the machine does not have: the boxes keep them as entries.
    const char* const keys[] = {VSerialPortControlManger::kPortSettings[0], VSerialPortControlManger::kPortSettings[1]};
    QVariant saved[2];
    for (int role = 0; role < 2; ++role) {
        // The empty default makes a missing key come back as an invalid QVariant, which the
        // restoring loop tells apart from a stored value.
        saved[role] = readRegistryValue(QLatin1String(keys[role]), {});
        // The two names differ (ttyOstTest0 and ttyOstTest1), so the page starts without a
        // conflict. They are written before the dialog opens so that its boxes can show them.
        writeRegistryValue(QLatin1String(keys[role]), QStringLiteral("/dev/ttyOstTest%1").arg(role));
    }
    runDialog(VGlobalSettingNewDlg::ComRow, [](VGlobalSettingNewDlg* dialog) {
        VGlobalSetComSet* com = dialog->comPage();
        // Entry 0 means no port, so a stored port has to sit above it.
        const int first = com->box(0)->currentIndex();
        EXPECT_GT(first, 0);
        // Starting from the serial row, 4, this leaves the page (to 0), returns to it (to 4) and
        // leaves again (to 2). The conflict is made anew each time because the previous change of
        // row reset box 1 to entry 0.
        for (int row : {0, 4, 2}) {
            com->box(1)->setCurrentIndex(first);
            EXPECT_TRUE(com->isMarked(1)) << "one port chosen for two roles";
            dialog->setCurrentPage(row);
            EXPECT_FALSE(com->isMarked(1)) << row;
            EXPECT_EQ(com->box(1)->currentIndex(), 0) << "the flagged choice falls back to no port";
        }
        return int(VFrameDialog::Cancel);
    });
    // Box 1 ended on no port, yet both stored names must still be there, which shows that the
    // reset stays within the dialog.
    for (int role = 0; role < 2; ++role) {
        EXPECT_EQ(readRegistryValue(QLatin1String(keys[role]), {}).toString(),
                  QStringLiteral("/dev/ttyOstTest%1").arg(role))
            << "Cancel writes no port";
        if (saved[role].isValid())
            writeRegistryValue(QLatin1String(keys[role]), saved[role]);
        else
            writeRegistryValue(QLatin1String(keys[role]), QStringLiteral("none"));
    }
}

TEST_F(SettingsDialog, OkSendsOneCommandWithExactlyTheChangedKeysAndTheBackupInterval)
{
    runDialog(0, [&](VGlobalSettingNewDlg* dialog) {
        // Each edit is made on a page that is then left, so the values must survive the changes of
        // row until Ok collects them.
        typeInto(dialog->generalPage()->sloganField(), QStringLiteral("Doors 19:00"));
        dialog->setCurrentPage(VGlobalSettingNewDlg::DecodeRow);
        dialog->decodePage()->fpsBox()->setValue(30);
        dialog->setCurrentPage(VGlobalSettingNewDlg::ConnectRow);
        typeInto(dialog->connectPage()->nameField(), QStringLiteral("stage-right"));
        dialog->setCurrentPage(VGlobalSettingNewDlg::BackupRow);
        typeInto(dialog->backupPage()->intervalField(), QStringLiteral("9"));
        dialog->setCurrentPage(VGlobalSettingNewDlg::ComRow);
        return int(VFrameDialog::Ok);
    });
    const QList<QStringList> lists = announced();
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(lists.size(), 1) << "one settings command";
    // The comparison includes order: the keys are expected alphabetically, not in the order of
    // editing, which began with the slogan and ended with the interval.
    EXPECT_EQ(lists.first(), (QStringList{"AutoBackupInterval", "FPS", "OstrevaneName", "OutputSlogan"}));

    VConfiger* c = VConfiger::instance();
    EXPECT_EQ(c->getString("OutputSlogan"), "Doors 19:00");
    EXPECT_EQ(c->getInt("FPS"), 30);
    EXPECT_EQ(c->getString("OstrevaneName"), "stage-right");
    EXPECT_EQ(c->getInt("AutoBackupInterval"), 9);
    // Held in the settings file, as a fresh read of it shows.
    EXPECT_EQ(readRegistryValue("OutputSlogan", {}).toString(), "Doors 19:00");
    EXPECT_EQ(readRegistryValue("FPS", {}).toInt(), 30);
    EXPECT_EQ(readRegistryValue("OstrevaneName", {}).toString(), "stage-right");
    EXPECT_EQ(readRegistryValue("AutoBackupInterval", {}).toInt(), 9);
}

TEST_F(SettingsDialog, OkWithoutEditsStillSavesTheBackupInterval)
{
    runDialog(0, [](VGlobalSettingNewDlg*) { return int(VFrameDialog::Ok); });
    // The interval still holds its starting 5 and is announced all the same, while no other key
    // may join it.
    EXPECT_EQ(announced(), (QList<QStringList>{{"AutoBackupInterval"}}));
}

TEST_F(SettingsDialog, CancelAfterEditingEveryPageChangesNothing)
{
    // Read after SetUp has written its values, straight from the settings file. A key the file
    // lacks gives an invalid value both times and so still compares equal.
    const QVariantMap before{{"OutputSlogan", readRegistryValue("OutputSlogan", {})},
                             {"FPS", readRegistryValue("FPS", {})},
                             {"OstrevaneName", readRegistryValue("OstrevaneName", {})},
                             {"AutoBackupInterval", readRegistryValue("AutoBackupInterval", {})}};
    // The pages are edited without switching rows, since all of them exist as soon as the dialog
    // does. Every value differs from its starting one, so anything saved by mistake would show.
    runDialog(0, [&](VGlobalSettingNewDlg* dialog) {
        typeInto(dialog->generalPage()->sloganField(), QStringLiteral("not saved"));
        dialog->decodePage()->fpsBox()->setValue(24);
        typeInto(dialog->connectPage()->nameField(), QStringLiteral("not-saved"));
        typeInto(dialog->backupPage()->intervalField(), QStringLiteral("30"));
        return int(VFrameDialog::Cancel);
    });
    EXPECT_TRUE(announced().isEmpty()) << "no settings command";
    VConfiger* c = VConfiger::instance();
    EXPECT_EQ(c->getString("OutputSlogan"), QString());
    EXPECT_EQ(c->getInt("FPS"), 60);
    EXPECT_EQ(c->getString("OstrevaneName"), "stage-left");
    EXPECT_EQ(c->getInt("AutoBackupInterval"), 5);
    // The checks above cover the values VConfiger holds; this loop covers the file, where a stray
    // write could otherwise go unnoticed.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(readRegistryValue(it.key(), {}), it.value()) << it.key().toStdString();
}
