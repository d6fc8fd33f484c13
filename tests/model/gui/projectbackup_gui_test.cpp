// The operator's side of the project's recovery: the crash recovery question
// comes up in the program's own message box. (The settings dialog the
// project manager opens is the settings dialog library's: its tests show it.)
#include "core/questionservice.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using FD = VFrameDialog;
using namespace UiTest;

// Returns nothing because ASSERT_TRUE needs a void function; a failure leaves this helper but does
// not stop the calling test. The file is closed on return, so the bytes are written out before
// anyone reads them.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, which then fails the comparison with "backup".
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ProjectBackupBoxes, RecoveryIsAskedInTheProgramsMessageBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(questionServices().ask) << "the program asks through its message box";
    const QString project = dir.filePath(QStringLiteral("show.orv"));
    const QString backup = dir.filePath(QStringLiteral("backup.orv"));
    writeAll(project, "project");
    writeAll(backup, "backup");
    // The pair of project and backup path in this list is what makes the recovery check ask about
    // the project.
    VProjectManager::instance()->backupList().insert(project, backup);

    QString title;
    QString text;
    // Set up before the check starts, since the box waits for its answer inside that call.
    whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        auto* box = qobject_cast<VTipDlg*>(frame);
        if (!box)
            return;
        QTest::qWait(50);
        wrapper->grab().toImage().save(screenshotPath("project_crash_recovery.png"));
        // Title and text are copied out before the click, which closes the box.
        title = frame->windowTitle();
        text = box->textLabel()->text();
        QTest::mouseClick(buttonWithCode(frame, FD::Yes), Qt::LeftButton);
    });
    VProjectManager::instance()->checkCrashRecovery(project);

    EXPECT_EQ(title, QStringLiteral("自动恢复"));
    EXPECT_EQ(text, QStringLiteral("该工程上次未正常关闭，是否自动恢复?"));
    // Yes puts the backup's bytes in place of the project's, and the entry goes, so the question
    // is not due again.
    EXPECT_EQ(readAll(project), "backup");
    EXPECT_FALSE(VProjectManager::instance()->backupList().contains(project));
}

}  // namespace
