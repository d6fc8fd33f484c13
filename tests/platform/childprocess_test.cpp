// Helper programs that must end with their starter: a shell that starts a
// grandchild in its own session is ended whole by kill(); a child whose
// starting thread ends is killed by the kernel; its output is read by lines
// with a bound on each line's length and on the wait; no descriptor of ours
// leaks into it.
#include "platform/childprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using OstPlatform::ChildProcess;

namespace {

bool processExists(qint64 pid)
{
    if (pid <= 0)
        return false;
    // A zombie that nobody reaped yet counts as gone.
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = status.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

bool waitGone(qint64 pid, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (processExists(pid)) {
        if (timer.elapsed() > ms)
            return false;
        ::usleep(20000);
    }
    return true;
}

ChildProcess::Options piped(bool newSession)
{
    ChildProcess::Options options;
    options.newSession = newSession;
    options.pipeInput = true;
    options.pipeOutput = true;
    return options;
}

}  // namespace

TEST(ChildProcess, KillEndsTheWholeSessionItLeads)
{
    ChildProcess shell;
    QString error;
    ASSERT_TRUE(shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; wait")},
                            piped(true), &error))
        << error.toStdString();
    const std::optional<QByteArray> line = shell.readLine(20000);
    ASSERT_TRUE(line.has_value());
    const qint64 grandchild = line->toLongLong();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processExists(grandchild));
    EXPECT_TRUE(shell.isRunning());
    shell.kill();
    EXPECT_FALSE(shell.isRunning());
    EXPECT_EQ(shell.pid(), 0);
    EXPECT_TRUE(waitGone(grandchild)) << "the sleep the shell started outlived it";
}

TEST(ChildProcess, EndsWithTheThreadThatStartedIt)
{
    qint64 pid = 0;
    // The object outlives the thread: only the kernel ends the child here.
    auto child = std::make_unique<ChildProcess>();
    std::thread starter([&] {
        ChildProcess::Options options;
        if (!child->start(QStringLiteral("sleep"), {QStringLiteral("300")}, options))
            return;
        pid = child->pid();
    });
    starter.join();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitGone(pid)) << "the child outlived the thread that started it";
    child.reset();
}

TEST(ChildProcess, LinesAreBoundedInLengthAndWaitAndTheOutputsEndIsSeen)
{
    ChildProcess echo;
    ASSERT_TRUE(echo.start(QStringLiteral("sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("read a; printf '%s\\r\\n' \"$a\"; head -c 5000 /dev/zero | tr '\\0' x; "
                                           "echo; echo after; read b || true")},
                           piped(false)));
    // Nothing yet: the script waits for its first line.
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(echo.readLine(200).has_value());
    EXPECT_GE(timer.elapsed(), 150);
    ASSERT_TRUE(echo.write("hello\n"));
    EXPECT_EQ(echo.readLine(20000), QByteArray("hello"));
    // A line past the bound: its first bytes, then the next whole line.
    EXPECT_EQ(echo.readLine(20000, 100), QByteArray(100, 'x'));
    EXPECT_EQ(echo.readLine(20000, 100), QByteArray("after"));
    echo.closeInput();
    EXPECT_FALSE(echo.readLine(20000).has_value());
    EXPECT_EQ(echo.outputDescriptor(), -1);
    EXPECT_TRUE(echo.waitForExit(20000));
    EXPECT_EQ(echo.exitCode(), 0);
}

TEST(ChildProcess, InheritsNoDescriptorButItsStandardStreams)
{
    // A descriptor of ours left open for exec on purpose.
    const int ours = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(ours, 0);
    ChildProcess lister;
    ASSERT_TRUE(lister.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ls /proc/self/fd | wc -l")},
                             piped(false)));
    // 0, 1, 2 and the one ls opens to read the folder.
    EXPECT_EQ(lister.readLine(20000).value_or("?").trimmed(), QByteArray("4"));
    EXPECT_TRUE(lister.waitForExit(20000));
    ::close(ours);

    QString error;
    ChildProcess missing;
    EXPECT_FALSE(missing.start(QStringLiteral("no-such-program-of-ours"), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // Found, but not a program: the start says so instead of a child that
    // ends at once.
    error.clear();
    ChildProcess notProgram;
    EXPECT_FALSE(notProgram.start(QStringLiteral("/etc/hostname"), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(notProgram.pid(), 0);
}
