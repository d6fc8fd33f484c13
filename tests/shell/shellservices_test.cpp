// The shell's services without a display: the keep-awake thread and its
// layer, the load monitor's readers on files laid out as the kernel's, and
// the removal of old log files.
#include "shell/consumptiondetector.h"
#include "shell/hibernate.h"
#include "shell/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Counts the calls a VHibernate makes into its layer. They come from the keep-awake thread while
// the test thread polls, hence the atomics. The lambdas capture this, so a LayerCalls must be
// declared before the VHibernate that uses it and outlive it.
struct LayerCalls
{
    std::atomic<int> acquired{0};
    std::atomic<int> released{0};
    std::atomic<bool> releasedOnOtherThread{false};
    std::thread::id acquireThread;

    // The grants argument is what acquire reports back: false plays a desktop that refuses the
    // request.
    VHibernateLayer layer(bool grants)
    {
        VHibernateLayer l;
        l.acquire = [this, grants] {
            // The plain thread id is stored before the atomic counter goes up, so a test that has
            // seen acquired at 1 may read it without a race.
            acquireThread = std::this_thread::get_id();
            ++acquired;
            return grants;
        };
        l.release = [this] {
            if (std::this_thread::get_id() != acquireThread)
                releasedOnOtherThread = true;
            ++released;
        };
        return l;
    }
};

// Polls the condition until it holds or a deadline that a busy machine keeps passes.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked once more after the loop, so a condition that came true during the last sleep still
    // counts.
    return condition();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Truncating lets the table tests reuse one path for case after case. The file is flushed and
    // closed when f goes out of scope, before a reader opens it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

}  // namespace

// ---- keep-awake ------------------------------------------------------------------------------

TEST(Hibernate, HoldsFromStartUntilStopOnItsOwnThreadAndStartsOnce)
{
    LayerCalls calls;
    VHibernate awake(calls.layer(true));
    EXPECT_FALSE(awake.isRunning());
    awake.start();
    awake.start();
    // The thread starts on its own time, so the test waits for holding() before looking at the
    // counters.
    ASSERT_TRUE(waitFor([&] { return awake.thread()->holding(); }));
    EXPECT_TRUE(awake.isRunning());
    EXPECT_EQ(calls.acquired, 1) << "a second start makes no second thread";
    EXPECT_NE(calls.acquireThread, std::this_thread::get_id());
    EXPECT_EQ(calls.released, 0);

    // stop() returns with the requirement gone, well before the thread's one-second look at its flag.
    const auto before = std::chrono::steady_clock::now();
    awake.stop();
    // A thread that only looked at its flag once a second could take up to a second to end;
    // staying under 900 ms needs stop() to wake it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    EXPECT_EQ(calls.released, 1);
    EXPECT_FALSE(calls.releasedOnOtherThread);
    EXPECT_FALSE(awake.isRunning());
    EXPECT_FALSE(awake.thread()->isRunning());
    awake.stop();
    EXPECT_EQ(calls.released, 1) << "stop while stopped changes nothing";

    // It can be held again, and destruction ends it like stop.
    awake.start();
    ASSERT_TRUE(waitFor([&] { return awake.thread()->holding(); }));
    EXPECT_EQ(calls.acquired, 2);
}

TEST(Hibernate, DestructionReleasesAndARefusingDesktopStillRunsAndReleases)
{
    LayerCalls held;
    {
        VHibernate awake(held.layer(true));
        awake.start();
        // Waiting for the acquire makes sure there is something to release when the scope ends;
        // the count is read after the destructor has run.
        ASSERT_TRUE(waitFor([&] { return held.acquired == 1; }));
    }
    EXPECT_EQ(held.released, 1);

    LayerCalls refused;
    VHibernate awake(refused.layer(false));
    awake.start();
    // With a refusal holding() stays false, so the wait has to be on the number of acquire calls.
    ASSERT_TRUE(waitFor([&] { return refused.acquired == 1; }));
    EXPECT_FALSE(awake.thread()->holding());
    EXPECT_TRUE(awake.isRunning());
    awake.stop();
    // Release is called once for the acquire even though that returned false, so a layer's release
    // must cope with a refused request.
    EXPECT_EQ(refused.released, 1);
}

// ---- load monitor readers ----------------------------------------------------------------------

TEST(ConsumptionReaders, ReadProcessorTimesAndMemoryLoadFromKernelLayoutFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stat = dir.filePath(QStringLiteral("stat"));
    const QString meminfo = dir.filePath(QStringLiteral("meminfo"));

    struct StatCase
    {
        const char* text;
        bool ok;
        std::uint64_t idle;
        std::uint64_t total;
    };
    // In the first case idle is 400 + 50 = 450, with iowait counted as idle, and the total is the
    // first eight fields, 610. Adding the guest fields would give 688. Four fields are enough; two
    // fields, a field that is no number, or a line for a single core are refused.
    const StatCase stats[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice: guests are in user and nice already.
        {"cpu  100 20 30 400 50 6 4 0 70 8\ncpu0 50 10 15 200 25 3 2 0 35 4\nintr 1 2 3\n", true, 450, 610},
        {"cpu 1 2 3 4\n", true, 4, 10},
        {"cpu0 1 2 3 4 5\n", false, 0, 0},
        {"cpu 1 2 x 4 5\n", false, 0, 0},
        {"cpu 1 2\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const StatCase& c : stats) {
        SCOPED_TRACE(c.text);
        writeFile(stat, c.text);
        VRcConsumptionDetector::CpuTimes times;
        EXPECT_EQ(VRcConsumptionDetector::readCpuTimes(stat, times), c.ok);
        // After a refusal the contents of times are left unspecified, so they are not compared.
        if (c.ok) {
            EXPECT_EQ(times.idle, c.idle);
            EXPECT_EQ(times.total, c.total);
        }
    }
    VRcConsumptionDetector::CpuTimes times;
    EXPECT_FALSE(VRcConsumptionDetector::readCpuTimes(dir.filePath(QStringLiteral("missing")), times));

    struct MemCase
    {
        const char* text;
        int load;
    };
    // The load is the share of memory not available, in whole percent: (16000000 - 4000000) /
    // 16000000 gives 75, and MemFree plays no part. 99.9 is cut to 99, and more available than the
    // total gives 0. The value -1 means unreadable, as with a missing MemAvailable or a total of
    // 0, and is distinct from a real load of 0.
    const MemCase memories[] = {
        {"MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n", 75},
        {"MemTotal: 1000 kB\nMemAvailable: 1000 kB\n", 0},
        {"MemTotal: 1000 kB\nMemAvailable: 1 kB\n", 99},
        {"MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", 0},
        {"MemTotal: 1000 kB\nMemFree: 10 kB\n", -1},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", -1},
        {"MemTotal: lots\nMemAvailable: 10 kB\n", -1},
        {"garbage\n\n", -1},
    };
    for (const MemCase& c : memories) {
        SCOPED_TRACE(c.text);
        writeFile(meminfo, c.text);
        EXPECT_EQ(VRcConsumptionDetector::readMemoryLoad(meminfo), c.load);
    }
    EXPECT_EQ(VRcConsumptionDetector::readMemoryLoad(dir.filePath(QStringLiteral("missing"))), -1);
}

TEST(ConsumptionReaders, CountersThatRunBackwardsGiveNoLoadOutsideZeroToHundred)
{
    std::int64_t now = 0;
    VRcConsumptionDetector::CpuTimes times{1000, 2000};
    VRcConsumptionDetector detector;
    VRcConsumptionDetector::Probes probes;
    // The probes capture by reference, so the test moves the clock and the counters simply by
    // assigning to now and times between two ticks.
    probes.cpuTimes = [&](VRcConsumptionDetector::CpuTimes& t) {
        t = times;
        return true;
    };
    probes.memoryLoad = [] { return 10; };
    probes.tickMs = [&] { return now; };
    detector.setProbes(probes);
    // The first tick only supplies the values the next one is compared with, as a load needs two
    // readings.
    detector.onTimerSlot();
    // Idle grew more than the total: the measurement is 0, not negative.
    now += 1000;
    // Idle rises by 600 while the total rises by 500, which would work out as (500 - 600) / 500,
    // or -20 percent, without the lower bound.
    times = {1600, 2500};
    detector.onTimerSlot();
    EXPECT_EQ(detector.cpuUsage(), 0);
}

// ---- log files ------------------------------------------------------------------------------

TEST(LogFiles, OnlyTheWindowsOwnLogFilesOlderThanTwentyDaysAreRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fixed day keeps the ages in the table independent of when the test runs.
    const QDate today(2026, 12, 13);
    struct Case
    {
        const char* name;
        int ageDays;
        bool removed;
    };
    // The limit is strict: 21 days is removed, 20 is kept. The age comes from the date lookup and
    // not from the name, as "ostrevaneAllInfo.old" shows. The name must begin with one of the two
    // prefixes, so "xostrevaneAllInfo20261001" stays at 73 days.
    const Case cases[] = {
        {"ostrevaneAllInfo20261122-101010.1234", 21, true},
        {"ostrevaneErrorInfo20261122-101010.1234", 21, true},
        {"ostrevaneAllInfo20261123-101010.1234", 20, false},
        {"ostrevaneErrorInfo20261210-101010.1234", 3, false},
        {"ostrevaneAllInfo.old", 400, true},
        {"other20261001.log", 73, false},
        {"2026-10-01_log", 73, false},
        {"xostrevaneAllInfo20261001", 73, false},
    };
    // Creation dates by full path, standing in for the file system's, which a test cannot set
    // back. A path spelled differently from dir.filePath() would find only an invalid date.
    QMap<QString, QDate> created;
    for (const Case& c : cases) {
        writeFile(dir.filePath(QLatin1String(c.name)), "x");
        created.insert(dir.filePath(QLatin1String(c.name)), today.addDays(-c.ageDays));
    }
    // A folder of a matching name is no log file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ostrevaneAllInfoFolder")));
    // At 100 days it is well past the limit, so being a folder is all that keeps it.
    created.insert(dir.filePath(QStringLiteral("ostrevaneAllInfoFolder")), today.addDays(-100));

    // The folder is passed with a trailing slash here and without one in the last call; both forms
    // have to work. The result lists bare file names, not paths.
    const QStringList removed = OstrevaneWindow::removeOldLogFiles(
        dir.path() + QLatin1Char('/'), today, [&](const QString& path) { return created.value(path); });
    for (const Case& c : cases) {
        EXPECT_EQ(removed.contains(QLatin1String(c.name)), c.removed) << c.name;
        EXPECT_EQ(QFile::exists(dir.filePath(QLatin1String(c.name))), !c.removed) << c.name;
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("ostrevaneAllInfoFolder"))).isDir());

    // With the file system's own dates nothing just written is old.
    writeFile(dir.filePath(QStringLiteral("ostrevaneAllInfoNew")), "x");
    EXPECT_TRUE(OstrevaneWindow::removeOldLogFiles(dir.path(), QDate::currentDate()).isEmpty());
}
