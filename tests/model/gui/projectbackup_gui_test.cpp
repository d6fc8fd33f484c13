// The operator's side of the project's recovery and settings: the crash
// recovery question comes up in the program's own message box, and the global
// settings page is framed in the "系统设置" dialog whose Ok hands the changed
// settings on.
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using FD = VFrameDialog;
using namespace UiTest;

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ProjectBackupBoxes, RecoveryIsAskedInTheProgramsMessageBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(projectBackupServices().ask) << "the program asks through its message box";
    const QString project = dir.filePath(QStringLiteral("show.orv"));
    const QString backup = dir.filePath(QStringLiteral("backup.orv"));
    writeAll(project, "project");
    writeAll(backup, "backup");
    VProjectManager::instance()->backupList().insert(project, backup);

    QString title;
    QString text;
    whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        auto* box = qobject_cast<VTipDlg*>(frame);
        if (!box)
            return;
        QTest::qWait(50);
        wrapper->grab().toImage().save(screenshotPath("project_crash_recovery.png"));
        title = frame->windowTitle();
        text = box->textLabel()->text();
        QTest::mouseClick(buttonWithCode(frame, FD::Yes), Qt::LeftButton);
    });
    VProjectManager::instance()->checkCrashRecovery(project);

    EXPECT_EQ(title, QStringLiteral("自动恢复"));
    EXPECT_EQ(text, QStringLiteral("该工程上次未正常关闭，是否自动恢复?"));
    EXPECT_EQ(readAll(project), "backup");
    EXPECT_FALSE(VProjectManager::instance()->backupList().contains(project));
}

TEST(ProjectBackupBoxes, SettingsDialogFramesThePageAndHandsOnItsChangesOnOk)
{
    const VProjectBackupServices savedBackup = projectBackupServices();
    const VProjectManagerServices saved = VProjectManager::instance()->services();
    int madeRow = -1;
    VProjectBackupServices b = savedBackup;
    b.makeSettingsPage = [&](int row) {
        madeRow = row;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* box = new QCheckBox(QStringLiteral("AutoBackup"), page);
        box->setObjectName(QStringLiteral("autoBackup"));
        layout->addWidget(box);
        return page;
    };
    b.changedSettings = [](QWidget* page) {
        QVariantMap map;
        map.insert(QStringLiteral("AutoBackup"), page->findChild<QCheckBox*>(QStringLiteral("autoBackup"))->isChecked());
        return map;
    };
    setProjectBackupServices(b);
    QList<QVariantMap> applied;
    VProjectManagerServices s = saved;
    s.sysSetting = [&](const QVariantMap& map) { applied << map; };
    VProjectManager::instance()->setServices(s);

    for (int code : {int(FD::Cancel), int(FD::Ok)}) {
        QString title;
        whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
            QTest::qWait(50);
            title = frame->windowTitle();
            auto* box = frame->findChild<QCheckBox*>(QStringLiteral("autoBackup"));
            ASSERT_NE(box, nullptr);
            box->setChecked(true);
            if (code == FD::Ok)
                wrapper->grab().toImage().save(screenshotPath("project_settings_dialog.png"));
            QTest::mouseClick(buttonWithCode(frame, code), Qt::LeftButton);
        });
        VProjectManager::instance()->openSettingsDialog(2);
        EXPECT_EQ(title, QStringLiteral("系统设置"));
        EXPECT_EQ(madeRow, 2);
    }
    ASSERT_EQ(applied.size(), 1) << "only Ok applies";
    EXPECT_EQ(applied[0].value(QStringLiteral("AutoBackup")), QVariant(true));

    VProjectManager::instance()->setServices(saved);
    setProjectBackupServices(savedBackup);
}

}  // namespace
