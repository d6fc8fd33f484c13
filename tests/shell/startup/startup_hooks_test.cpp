// The program's own start-up, as main runs it up to the event loop, on the
// test X server: every hook in the hook ledger is filled, or waits on the
// waiting list for the work that will fill it. The test supplies no hooks.
#include "core/hookledger.h"
#include "privatehome.h"
#include "tests/logcapture.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <sys/stat.h>

#include <memory>

namespace {

// The name of the unbuilt work: a title that starts with a capital letter.
const QRegularExpression kWorkForm(QStringLiteral("^[A-Z]\\S*( \\S+)*$"));

TEST(StartUp, EveryHookIsFilledOrWaitsForTheWorkThatFillsIt)
{
    // The single-instance socket goes to a runtime folder of the test's own.
    const QString runtime = QString::fromStdString(TestEnv::privateHome()) + QStringLiteral("/run-startup");
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    static char program[] = "ostrevane";
    static char* argv[] = {program, nullptr};
    static int argc = 1;
    // The program's threads log during the start-up as well.
    auto log = std::make_unique<LogCapture>();
    VStartedProgram started;
    const bool running = startOstrevane(argc, argv, started);
    const QStringList logged = log->lines();
    log.reset();
    ASSERT_TRUE(running) << "the start-up ended the process";
    ASSERT_NE(started.window, nullptr);
    EXPECT_TRUE(started.window->isVisible());
#ifdef OST_SCREENSHOT_DIR
    started.window->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/startup_window.png"));
#endif

    const QList<VHookState> states = VHookLedger::states();
    QSet<QString> unset;
    for (const VHookState& state : states)
        if (!state.set)
            unset.insert(state.name);
    EXPECT_GT(states.size(), 200) << "the ledger lost whole groups of hooks";

    QSet<QString> waiting;
    for (const VHookWaiting& entry : hookWaitingList()) {
        const QString hook = QString::fromLatin1(entry.hook);
        EXPECT_FALSE(waiting.contains(hook)) << "waiting twice: " << entry.hook;
        waiting.insert(hook);
        EXPECT_TRUE(VHookLedger::knows(hook)) << "the waiting list names a hook the ledger does not know: " << entry.hook;
        EXPECT_TRUE(kWorkForm.match(QString::fromUtf8(entry.work)).hasMatch())
            << entry.hook << " waits for \"" << entry.work << "\", which names no work";
        if (VHookLedger::knows(hook)) {
            EXPECT_TRUE(unset.contains(hook)) << entry.hook << " is set now: take it off the waiting list";
        }
    }
    QStringList missing;
    for (const QString& hook : unset)
        if (!waiting.contains(hook))
            missing << hook;
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "unset after start-up and not on the waiting list: "
                                   << missing.join(QStringLiteral(", ")).toStdString();

    // The unset hooks went to the log in one line.
    const QStringList lines = logged.filter(QStringLiteral("Unset hooks"));
    ASSERT_EQ(lines.size(), 1);
    for (const QString& hook : unset)
        EXPECT_TRUE(lines.first().contains(hook)) << hook.toStdString();

    stopOstrevane(started);
    EXPECT_EQ(started.app, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
