// The sender program itself on the nested X server: Ctrl+C ends it as
// closing its window does, with exit status 0.
#include "twoscreens.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kWait = 30000;

// Waits until a visible window of that title is on the display.
bool windowAppears(const QString& title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
    return search.waitForFinished(kWait) && search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0;
}

TEST(SenderProgram, CtrlCEndsTheProgramCleanly)
{
    if (!TwoScreens::running)
        GTEST_SKIP() << "needs Xephyr and an X display to nest it in";
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(OST_SKELNARO_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(kWait));
    ASSERT_TRUE(windowAppears(QStringLiteral("Skelnaro"))) << program.readAll().toStdString();
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGINT), 0);
    ASSERT_TRUE(program.waitForFinished(kWait));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
}

TEST(SenderProgram, UnknownOptionIsRefused)
{
    if (!TwoScreens::running)
        GTEST_SKIP() << "needs Xephyr and an X display to nest it in";
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(OST_SKELNARO_PROGRAM), {"--no-such-option"});
    ASSERT_TRUE(program.waitForFinished(kWait));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAll().contains("no-such-option"));
}

}  // namespace
