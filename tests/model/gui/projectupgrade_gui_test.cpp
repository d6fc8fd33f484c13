// The operator's side of opening a project: the program's own message box
// comes up over the active window, and the answer given there decides.
#include "core/questionservice.h"
#include "model/projectupgrade.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using FD = VFrameDialog;
using namespace UiTest;

// Writes a project with seven empty sections, so that product and version are what differs between
// the cases. The file is closed on return, before the loader opens the path.
QString writeProject(const QTemporaryDir& dir, const char* name, const QString& product, const QString& version)
{
    QString parts;
    for (const char* child : {"MonitorLayout", "Programs", "Medialibs", "PrePlanGroups", "ScheduledTasks",
                              "VideoRecord", "Serialization"})
        parts += QStringLiteral("<%1/>").arg(QLatin1String(child));
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Project product=\"%1\" project_version=\"%2\">%3</Project>\n")
                   .arg(product, version, parts)
                   .toUtf8());
    return path;
}

// Filled from the box while it is open and read after the load returns; it is captured by
// reference, so it has to outlive the box.
struct Shown
{
    QString text;
};

// Answers the next message box with the button of code, after a screenshot.
void answerNextBox(Shown& shown, int code, const char* screenshot)
{
    // Has to be set up before the load that raises the box, because the load waits for the answer.
    // A dialog of another type is left unanswered.
    whenShown([&shown, code, screenshot](QDialog* wrapper, VFrameDialog* frame) {
        auto* box = qobject_cast<VTipDlg*>(frame);
        if (!box)
            return;
        QTest::qWait(50);
        wrapper->grab().toImage().save(screenshotPath(screenshot));
        // Read before the click closes the box.
        shown.text = box->textLabel()->text();
        QTest::mouseClick(buttonWithCode(frame, code), Qt::LeftButton);
    });
}

TEST(ProjectUpgradeBoxes, TheProgramsMessageBoxAsksAndTheAnswerDecides)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VProjectUpgrade* upgrade = VProjectUpgrade::instance();
    ASSERT_TRUE(questionServices().ask) << "the program asks through its message box";

    Shown refusal;
    answerNextBox(refusal, FD::Ok, "project_open_foreign.png");
    // A foreign product leaves no choice: Ok only acknowledges the refusal, and nothing is loaded.
    // The text names the product taken from the file.
    EXPECT_FALSE(upgrade->loadAndUpgrade(writeProject(dir, "foreign.orv", "Stage Deck", "2.9")));
    EXPECT_EQ(refusal.text, QStringLiteral("该文件通过 Stage Deck 创建,不支持当前程序打开。"));

    Shown tooNew;
    answerNextBox(tooNew, FD::Yes, "project_open_newer.png");
    // The product matches and only version 3.1 is too new, so this box is a real question and Yes
    // lets the load go on.
    const auto data = upgrade->loadAndUpgrade(writeProject(dir, "newer.orv", "Ostrevane M7", "3.1"));
    EXPECT_EQ(tooNew.text, QStringLiteral("工程文件版本过新, 强行打开可能会出现异常，是否继续?"));
    ASSERT_TRUE(data) << "opened anyway";
    // The seven sections from writeProject, with none lost or added on the way.
    EXPECT_EQ(data->project.childCount(), 7);

    Shown declined;
    answerNextBox(declined, FD::No, "project_open_newer_declined.png");
    // The same content as the file before, so the different result comes from the answer No alone.
    EXPECT_FALSE(upgrade->loadAndUpgrade(writeProject(dir, "newer2.orv", "Ostrevane M7", "3.1")));
    // Shows that the box did come up, so the empty result was not a failure ahead of the question.
    EXPECT_FALSE(declined.text.isEmpty());
}

}  // namespace
