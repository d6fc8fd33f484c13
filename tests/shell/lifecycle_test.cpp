// The whole start-up and shut-down in a forked child on the offscreen
// platform: the program starts, its window is closed, the entry returns 0,
// the single-instance socket is gone and the command line was stored.
#include "core/configer.h"
#include "privatehome.h"
#include "shell/mainwindow.h"
#include "shell/ostrevaneapplication.h"
#include "shell/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Closes the main window once it is shown; runs in every application object
// of this test program (only the forked child makes one).
void closeWindowWhenShown()
{
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [] {
        OstrevaneWindow* window = OstrevaneWindow::existingInstance();
        if (window && window->isVisible())
            window->close();
    });
    poll->start(1500);
}
Q_COREAPP_STARTUP_FUNCTION(closeWindowWhenShown)

QString runtimeFolder()
{
    return QString::fromStdString(TestEnv::privateHome()) + QStringLiteral("/run-lifecycle");
}

[[noreturn]] void runProgram()
{
    char program[] = "ostrevane";
    char option[] = "--no-such-project";
    char* argv[] = {program, option, nullptr};
    const int code = runOstrevane(2, argv);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

TEST(Lifecycle, StartsClosesAndEndsWithZero)
{
    QDir().mkpath(runtimeFolder());
    ::chmod(runtimeFolder().toLocal8Bit().constData(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtimeFolder().toLocal8Bit().constData(), 1);

    EXPECT_EXIT(runProgram(), ::testing::ExitedWithCode(0), "Main window shown");

    EXPECT_FALSE(QFileInfo::exists(runtimeFolder() + QLatin1Char('/') + OstrevaneApplication::singleInstanceName()))
        << "the closed server removed its socket";
    EXPECT_EQ(readRegistryValue(QStringLiteral("VCommandLine"), QString()).toString(),
              QStringLiteral("ostrevane*--no-such-project"));
}
