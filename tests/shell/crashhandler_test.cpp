// The crash handler in forked children: a fatal signal writes one dump file
// with the fixed name form into the dump folder and the child still dies of
// its signal.
#include "core/appfolders.h"
#include "core/version.h"
#include "shell/crashhandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Filled by copying raw bytes from the start of a dump, so the order, widths and padding of the
// fields must match what the handler writes.
struct DumpHead
{
    char magic[8];
    char tag[4];
    std::uint32_t reserved;
    std::uint64_t address;
    std::uint64_t size;
    std::uint32_t formatVersion;
    std::int32_t signal;
    std::int32_t code;
    std::int32_t pid;
    std::int64_t threadId;
    std::uint64_t faultAddress;
    std::int64_t unixTime;
    std::int32_t level;
};

// The children below die of their signals on purpose: the system must not
// write its own core file of them (tens of megabytes in the working folder).
void withoutCoreFile()
{
    // Soft and hard limit are both zero. The limit belongs to the calling process, so it is set
    // inside each child and the test process keeps its own.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// Files in the working folder whose name starts with "core".
QStringList coreFiles()
{
    return QDir::current().entryList({QStringLiteral("core*")}, QDir::Files);
}

// Parent and child share only the file system: the child writes into dumpDir() and dies, then the
// parent examines what is left there. Each test therefore starts with an emptied folder and a list
// of the core files that were already present.
class CrashHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearDumps();
        coresBefore_ = coreFiles();
    }

    static void clearDumps()
    {
        QDir dir(dumpDir());
        for (const QString& name : dir.entryList(QDir::Files))
            dir.remove(name);
    }

    void TearDown() override
    {
        EXPECT_EQ(coreFiles(), coresBefore_) << "a crashing child left a core file in " << QDir::currentPath().toStdString();
    }

    static QStringList dumps() { return QDir(dumpDir()).entryList({QStringLiteral("*.dmp")}, QDir::Files); }

    static DumpHead readHead(const QString& name)
    {
        DumpHead head{};
        QFile file(QDir(dumpDir()).filePath(name));
        // A non-fatal check, since the fatal ones cannot be used in a function that returns a
        // value. After a failed read the head keeps its zeros.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(reinterpret_cast<char*>(&head), sizeof head), qint64(sizeof head));
        return head;
    }

private:
    QStringList coresBefore_;
};

// The volatile access keeps the compiler from dropping the store. Should the write not trap,
// abort() ends the child with SIGABRT and the expected SIGSEGV is missed.
[[noreturn]] void writeThroughNull()
{
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    std::abort();
}

}  // namespace

TEST(CrashDumpName, FollowsTheFixedForm)
{
    std::tm t{};
    // Years count from 1900 and months from 0, so month 2 appears as 03 in the name; single digits
    // are padded to two.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    EXPECT_EQ(crashDumpFileName(t), QStringLiteral("OstrevaneM7_2.2.0.12412_20240305140709.dmp"));
}

TEST_F(CrashHandler, SignalsWriteOneNamedDumpAndTheProcessStillDiesOfThem)
{
    struct Case
    {
        const char* what;
        int signal;
        void (*crash)();
    };
    // The row order matters: the fault address check below picks out the null write as cases[1].
    const Case cases[] = {
        {"a signal sent to the process", SIGSEGV, [] { ::raise(SIGSEGV); }},
        {"a write through a null pointer", SIGSEGV, [] { writeThroughNull(); }},
        {"an abort", SIGABRT, [] { std::abort(); }},
        {"a bus error", SIGBUS, [] { ::raise(SIGBUS); }},
    };
    const QRegularExpression form(QStringLiteral("^OstrevaneM7_2\\.2\\.0\\.12412_(\\d{14})\\.dmp$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the dump of the previous case would still be there and the count of one
        // would fail.
        clearDumps();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // The statement runs in a child, so the handlers are never installed in the test process.
        // KilledBySignal rejects a handler that ends the child with an exit code instead of the
        // signal.
        EXPECT_EXIT(
            {
                withoutCoreFile();
                installCrashHandlers(1);
                c.crash();
            },
            ::testing::KilledBySignal(c.signal), "");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        const QStringList files = dumps();
        ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
        const auto match = form.match(files.first());
        ASSERT_TRUE(match.hasMatch()) << files.first().toStdString();
        const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddhhmmss"));
        // The name holds whole seconds in local time, so the lower bound also loses its
        // milliseconds: 12:00:04.600 becomes 12:00:04.000.
        EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after) << match.captured(1).toStdString();

        const DumpHead head = readHead(files.first());
        EXPECT_EQ(std::memcmp(head.magic, kCrashDumpMagic, 8), 0);
        EXPECT_EQ(std::memcmp(head.tag, "SIGN", 4), 0);
        EXPECT_EQ(head.signal, c.signal);
        EXPECT_EQ(head.level, 1);
        // Only the real bad write has a known fault address; signals sent by raise() or abort()
        // have none to compare.
        if (c.crash == cases[1].crash)
            EXPECT_EQ(head.faultAddress, 0u);
        // Registers, stack and memory map follow the fault record.
        EXPECT_GT(QFileInfo(QDir(dumpDir()).filePath(files.first())).size(), qint64(sizeof head + 4096));
    }
}

TEST_F(CrashHandler, TwoThreadsCrashingTogetherWriteOneDump)
{
    // Both signals are aimed at their own threads, so two handlers may run at once; one dump must
    // come out whichever thread is first.
    EXPECT_EXIT(
        {
            withoutCoreFile();
            installCrashHandlers(1);
            std::thread other([] { ::raise(SIGSEGV); });
            ::pthread_kill(::pthread_self(), SIGSEGV);
            other.join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(dumps().size(), 1);
}

TEST_F(CrashHandler, LevelTwoAlsoTellsOfTheCrash)
{
    // The last argument is matched against the child's error output, so the message has to be
    // written there before the process dies.
    EXPECT_EXIT(
        {
            withoutCoreFile();
            installCrashHandlers(2);
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "Ostrevane Crashed!");
    ASSERT_EQ(dumps().size(), 1);
    EXPECT_EQ(readHead(dumps().first()).level, 2);
}

TEST_F(CrashHandler, OtherLevelsAndAMissingFolderLeaveTheCrashToTheSystem)
{
    EXPECT_EXIT(
        {
            withoutCoreFile();
            installCrashHandlers(0);
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(dumps().isEmpty());

    // The dump folder is replaced by a plain file after the handlers were installed.
    const QString folder = dumpDir();
    // The child's changes to the folder outlive it, which lets the parent look at the blocking
    // file afterwards.
    EXPECT_EXIT(
        {
            withoutCoreFile();
            installCrashHandlers(1);
            QDir(folder).removeRecursively();
            QFile blocker(folder);
            blocker.open(QIODevice::WriteOnly);
            blocker.close();
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(QFileInfo(folder).isFile());
    // Still empty, so the handler did not write its dump into the file that took the folder's
    // place.
    EXPECT_EQ(QFileInfo(folder).size(), 0);
    // The blocking file has to go, or the dump path would stay a plain file for the tests that
    // follow.
    QFile::remove(folder);
    EXPECT_TRUE(dumps().isEmpty());
}

TEST_F(CrashHandler, TerminateEndsWithExitCodeOneAndRemovalRestoresTheSignals)
{
    // An uncaught terminate would normally abort with SIGABRT; with the handlers installed the
    // child must exit with code 1 instead.
    EXPECT_EXIT(
        {
            withoutCoreFile();
            installCrashHandlers(1);
            std::terminate();
        },
        ::testing::ExitedWithCode(1), "terminate");

    EXPECT_EXIT(
        {
            withoutCoreFile();
            installCrashHandlers(1);
            removeCrashHandlers();
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Covers both children, since nothing clears the folder between them: neither terminate nor a
    // signal after removal may leave a dump.
    EXPECT_TRUE(dumps().isEmpty());
}
