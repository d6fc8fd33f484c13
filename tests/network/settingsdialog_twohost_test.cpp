// The settings dialog on a master linked to a backup in another process: the
// operator changes one value on each page and presses Ok; the backup takes
// the show settings of the one settings command and keeps its own engine
// set-up, LAN identity and backup folder, since those never travel.

#include "lanlinkfixture.h"
#include "settingsdialog/dialogtestkit.h"

#include "commands/globalcommands.h"
#include "settingsdialog/backupsettingpage.h"
#include "settingsdialog/connectsettingpage.h"
#include "settingsdialog/decodesettingpage.h"
#include "settingsdialog/generalsettingpage.h"
#include "settingsdialog/globalsettingdlg.h"
#include "settingsdialog/settingsdialogservices.h"
#include "keepservices.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "tests/ui/guitestkit.h"
#include "ui/widgetsubclasses.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

using SettingsPageTest::typeInto;

namespace {

// The names asked of the backup in each settings.get. A setting checked on the backup must be
// listed here: a name left out reads as an invalid value both before and after, so the "keeps its
// own" comparison would pass without testing anything.
const QStringList kWatched{"OutputSlogan", "SwitchEffLen", "FPS", "PushStreamAddress", "OstrevaneName",
                           "AutoBackupInterval", "AutoBackupPath"};

// Both hosts start from the same values except the backup folder, so a difference seen later comes
// from the dialog's Ok.
class SettingsTwoHosts : public LanLinkTwoHostTest
{
protected:
    void SetUp() override
    {
        LanLinkTwoHostTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the set-up would go on with no working link.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        for (const char* host : {"master", "backup"})
            QDir().mkpath(dir.filePath(host));
        // Each value the test edits starts different from what it types (500 against 1500, 60
        // against 30, 5 against 9), so an edit that is lost cannot pass.
        const QVariantMap common{{"OutputSlogan", ""},
                                 {"SwitchEffLen", 500},
                                 {"FPS", 60},
                                 {"PushStreamAddress", "rtmp://192.168.1.100/live/test"},
                                 {"AutoBackup", true},
                                 {"AutoBackupInterval", 5}};
        for (auto it = common.cbegin(); it != common.cend(); ++it) {
            // The old value must be read before the next line overwrites it.
            m_kept.insert(it.key(), VConfiger::instance()->getString(it.key()));
            VConfiger::instance()->setValue(it.key(), it.value());
        }
        // Kept apart from the common values because each host gets a folder of its own; a path
        // that travelled would show up on the backup.
        m_kept.insert("AutoBackupPath", VConfiger::instance()->getString("AutoBackupPath"));
        VConfiger::instance()->setValue("AutoBackupPath", dir.filePath("master"));
        QVariantMap backup = common;
        backup.insert("AutoBackupPath", dir.filePath("backup"));
        ASSERT_TRUE(m_link.call("settings.set", {{"values", backup}}).value("ok").toBool());
        installSettingsDialogServices();
        CmdImpl::GlobalCtrl::installGlobalCtrlCommands();
    }
    void TearDown() override
    {
        // googletest runs TearDown even after a fatal failure in SetUp; m_kept then holds only
        // what was already overwritten, or nothing.
        for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it)
            VConfiger::instance()->setValue(it.key(), it.value());
        LanLinkTwoHostTest::TearDown();
    }

    QVariantMap backupSettings() { return m_link.call("settings.get", {{"names", kWatched}}); }

    QTemporaryDir dir;
    QVariantMap m_kept;
    // Member initializers run before SetUp, so the services are read here before
    // installSettingsDialogServices is called.
    KeepServices<VProjectBackupServices> hooks{projectBackupServices(), setProjectBackupServices};
    KeepServices<VProjectManagerServices> commands{VProjectManager::instance()->services(),
                                                   [](VProjectManagerServices s) {
                                                       VProjectManager::instance()->setServices(std::move(s));
                                                   }};
};

}  // namespace

TEST_F(SettingsTwoHosts, TheBackupTakesOnlyTheShowSettingsOfTheDialogsOk)
{
    ASSERT_TRUE(linkToBackup()->isReplicaValid());
    const QVariantMap before = backupSettings();

    // Registered before the dialog opens, since the checks right after openSettingsDialog already
    // expect Ok to have been pressed.
    UiTest::whenShown([](QDialog*, VFrameDialog* frame) {
        auto* dialog = qobject_cast<VGlobalSettingNewDlg*>(frame->contentWidget());
        ASSERT_NE(dialog, nullptr);
        typeInto(dialog->generalPage()->sloganField(), QStringLiteral("Doors 19:00"));
        // The box counts in seconds and the setting in milliseconds: 1.5 here is read back as
        // 1500.
        dialog->generalPage()->effectTimeBox()->setValue(1.5);
        dialog->setCurrentPage(VGlobalSettingNewDlg::DecodeRow);
        dialog->decodePage()->fpsBox()->setValue(30);
        typeInto(dialog->decodePage()->streamAddressField(), QStringLiteral("rtmp://10.0.0.8/live/show"));
        dialog->setCurrentPage(VGlobalSettingNewDlg::ConnectRow);
        typeInto(dialog->connectPage()->nameField(), QStringLiteral("master-renamed"));
        dialog->setCurrentPage(VGlobalSettingNewDlg::BackupRow);
        typeInto(dialog->backupPage()->intervalField(), QStringLiteral("9"));
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    VProjectManager::instance()->openSettingsDialog(0);

    // The master holds every change.
    VConfiger* c = VConfiger::instance();
    EXPECT_EQ(c->getString("OutputSlogan"), "Doors 19:00");
    EXPECT_EQ(c->getInt("SwitchEffLen"), 1500);
    EXPECT_EQ(c->getInt("FPS"), 30);
    EXPECT_EQ(c->getString("PushStreamAddress"), "rtmp://10.0.0.8/live/show");
    EXPECT_EQ(c->getString("OstrevaneName"), "master-renamed");
    EXPECT_EQ(c->getInt("AutoBackupInterval"), 9);

    // The backup takes the show settings ...
    QVariantMap after;
    // The backup applies the command in its own process, so it is polled for up to 60 seconds. On
    // a timeout the last answer stays in after, and the checks below fail showing it.
    InvokerHelper::waitUntil(60000, [&] {
        after = backupSettings();
        return after.value("OutputSlogan").toString() == QStringLiteral("Doors 19:00");
    });
    EXPECT_EQ(after.value("OutputSlogan").toString(), "Doors 19:00");
    EXPECT_EQ(after.value("SwitchEffLen").toInt(), 1500);
    EXPECT_EQ(after.value("AutoBackupInterval").toInt(), 9);
    // ... and keeps its own engine set-up, stream address, name and backup folder.
    for (const char* own : {"FPS", "PushStreamAddress", "OstrevaneName", "AutoBackupPath"})
        EXPECT_EQ(after.value(own), before.value(own)) << own;
}
