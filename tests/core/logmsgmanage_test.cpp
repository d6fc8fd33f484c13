/*
 * Drives a VLogMsgManage on a temporary folder and checks what its background tasks leave in
 * memory, on disk and on the message bus. Records go in through addLog and the log functions and
 * are looked for in three places: records(), the files ending in _log, and the bus posts that
 * Posts collects. As the tasks run behind the caller, results are mostly polled with eventually,
 * which also turns the main thread's event loop so that queued posts arrive. The clock is
 * injected, which makes time stamps, file names and file ages predictable.
 */
#include "core/logmsgmanage.h"

#include "busrecorder.h"
#include "core/msgids.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Waits for a condition the log's tasks bring about; fails after a generous limit.
template <typename F>
bool eventually(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000)
            return false;
        // Posts gets its events through the main thread's loop. With a bare sleep here its count
        // would stay at 0 and the wait would run into the limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
    return true;
}

// A clock that starts at a fixed time and moves on 1 ms at every reading.
struct SteppingClock
{
    QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120));
    // Copies of the function share this counter, so reading n gives start plus n ms: 14:07:09.120,
    // then .121, and so on. It is atomic because one test adds records from several threads.
    std::shared_ptr<std::atomic<qint64>> ticks = std::make_shared<std::atomic<qint64>>(0);
    std::function<QDateTime()> fn() const
    {
        // Captures copies, not this, so the function stays valid after a temporary SteppingClock()
        // is gone, as several tests use it.
        return [s = start, t = ticks] { return s.addMSecs(t->fetch_add(1)); };
    }
};

// The log's posts as the bus delivers them to a receiver in the main thread.
struct Posts : BusRecorder
{
    QMutex lock;  // the main thread alone fills `seen`; kept so callers read it as before
    QList<QPair<int, VLogMsgInfoPtr>> seen;
    Posts() : BusRecorder({MsgId::LogRecordAdded, MsgId::LogRecordsRemoved}) {}
    int count()
    {
        QMutexLocker locker(&lock);
        return seen.size();
    }

protected:
    void customEvent(QEvent* event) override
    {
        QMutexLocker locker(&lock);
        const int id = int(event->type());
        // The event type picks the typed id by which anyData reads the payload. Only two ids are
        // subscribed, so whatever is not an added record is a removed one.
        seen.append({id, id == MsgId::LogRecordAdded ? VMsgEngine::anyData(MsgId::LogRecordAdded, event)
                                                     : VMsgEngine::anyData(MsgId::LogRecordsRemoved, event)});
    }
};

QStringList logFiles(const QString& folder)
{
    // The pattern has to match the whole name, so a name ending in _log.bak is left out, and
    // QDir::Files leaves out folders. The log's names are 17 digits of time, so sorting by name
    // gives the order of opening.
    return QDir(folder).entryList({"*_log"}, QDir::Files, QDir::Name);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a polling caller counts 0 lines and tries
    // again.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(OperationLog, LevelAndModuleNames)
{
    struct Case
    {
        int level;
        int module;
        const char* levelName;
        const char* moduleName;
    };
    // Level and module are looked up independently. Level 3 and module 3 stand for no single entry
    // and give 全部, as level 0 does, while module 1024 keeps its own name beside level 3.
    const Case cases[] = {{1, 1, "信息", "全局"},    {2, 2, "警告", "工程"},     {4, 4, "错误", "媒体"},
                          {1, 8, "信息", "预案"},    {1, 16, "信息", "节目"},    {1, 32, "信息", "节目文件"},
                          {1, 64, "信息", "画布"},   {1, 128, "信息", "屏幕管理"}, {1, 256, "信息", "主从"},
                          {1, 512, "信息", "主备"},  {1, 2048, "信息", "内核"},  {4, 4096, "错误", "R6协控"},
                          {3, 1024, "全部", "文件传输"}, {0, 3, "全部", "全部"}};
    for (const Case& c : cases) {
        EXPECT_EQ(VLogMsgManage::levelName(c.level), QString::fromUtf8(c.levelName)) << c.level;
        EXPECT_EQ(VLogMsgManage::moduleName(c.module), QString::fromUtf8(c.moduleName)) << c.module;
    }
}

TEST(OperationLog, FileNameAndLineFormat)
{
    QTemporaryDir dir;
    SteppingClock clock;
    Posts posts;
    {
        // The inner block ends the log before the file is read for the detailed checks, so nothing
        // can be writing to it by then.
        VLogMsgManage log({dir.path(), clock.fn()});
        log.logError(4096, "link lost");
        log.logInfo(512, QString::fromUtf8("备机已连接"));
        ASSERT_TRUE(eventually([&] { return posts.count() == 2; }));
        ASSERT_TRUE(eventually([&] {
            const QStringList files = logFiles(dir.path());
            return files.size() == 1 && readAll(dir.filePath(files[0])).count("\r\n") == 2;
        }));
    }
    const QStringList files = logFiles(dir.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{17}_log$").match(files[0]).hasMatch()) << files[0].toStdString();
    // Named by the time it was opened: after the two records were stamped.
    EXPECT_GT(files[0], clock.start.toString("yyyyMMddhhmmsszzz") + "_log");

    const QList<QByteArray> lines = readAll(dir.filePath(files[0])).split('\n');
    // Two lines, each ended by \r\n, split at \n into three parts: two that still carry their \r,
    // which the pattern below expects, and an empty one.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    const QRegularExpression line(
        "^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3})\\t([^\\t]+)\\t([^\\t]+)\\t([^\\t]*)\\t\\r$");
    // The time is compared only up to "09:12", leaving the last digit open. The clock starts at
    // .120 and moves at each reading, so a stamp from .120 to .129 passes and the test does not
    // depend on the exact number of readings.
    const auto first = line.match(QString::fromLocal8Bit(lines[0]));
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    // The record's own time, from the injected clock.
    EXPECT_TRUE(first.captured(1).startsWith("2024-03-05 14:07:09:12")) << first.captured(1).toStdString();
    EXPECT_EQ(first.captured(2), QString::fromUtf8("错误"));
    EXPECT_EQ(first.captured(3), QString::fromUtf8("R6协控"));
    EXPECT_EQ(first.captured(4), "link lost");
    const auto second = line.match(QString::fromLocal8Bit(lines[1]));
    ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(second.captured(4), QString::fromUtf8("备机已连接"));
}

TEST(OperationLog, NewFileAtTheSizeLimit)
{
    QTemporaryDir dir;
    SteppingClock clock;
    // Small enough to force several files. A line here is 83 characters with its \r\n, 91 bytes in
    // UTF-8, so three lines give 273 and the fourth passes 300 with 364. Twelve records then fill
    // three files.
    const qint64 limit = 300;
    const int total = 12;
    {
        VLogMsgManage log({dir.path(), clock.fn(), limit});
        for (int i = 0; i < total; ++i)
            log.logInfo(1, QString("record %1 %2").arg(i, 2, 10, QChar('0')).arg(QString(40, 'x')));
        ASSERT_TRUE(eventually([&] {
            int lines = 0;
            for (const QString& f : logFiles(dir.path()))
                lines += readAll(dir.filePath(f)).count("\r\n");
            return lines == total;
        }));
    }
    const QStringList files = logFiles(dir.path());
    ASSERT_GE(files.size(), 3);
    // Runs on across the files, so the numbers 00 to 11 must appear once each and in order, with
    // none lost or repeated at a change of file.
    int next = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray text = readAll(dir.filePath(files[i]));
        const QList<QByteArray> lines = text.split('\n');
        if (i + 1 < files.size()) {
            // Closed after the line that reached the limit, not before.
            EXPECT_GE(text.size(), limit);
            // Takes the last line off again: the final part of the split is empty, so the last
            // real line is the one before it, and the extra 1 is its \n. Without that line the
            // file must still be under the limit.
            EXPECT_LT(text.size() - lines[lines.size() - 2].size() - 1, limit);
        }
        for (const QByteArray& l : lines) {
            if (l.isEmpty())
                continue;
            EXPECT_TRUE(l.contains(QString("record %1").arg(next++, 2, 10, QChar('0')).toLatin1()));
        }
    }
    EXPECT_EQ(next, total);
}

TEST(OperationLog, OldFilesArePurgedByDate)
{
    struct Case
    {
        int days;
        QTime at;
        bool kept;
    };
    // Age counts in calendar dates, not in spans of 24 hours. Day 7 is kept up to its last second,
    // and two seconds later, on day 8, the file goes.
    const Case cases[] = {{7, QTime(23, 59, 59), true}, {8, QTime(0, 0, 1), false}, {30, QTime(12, 0), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        QTemporaryDir dir;
        for (const char* name : {"20240101000000000_log", "notes.txt", "20240101000000000_log.bak"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The test's "now" is counted from the creation time the log itself reports, so the result
        // does not depend on the day the test runs.
        const QDateTime created = VLogMsgManage::creationTimeOf(dir.filePath("20240101000000000_log"));
        ASSERT_TRUE(created.isValid());
        const QDateTime now(created.date().addDays(c.days), c.at);
        VLogMsgManage log({dir.path(), [now] { return now; }});
        // Checked without waiting, so the purge has to be finished when the constructor returns.
        // The other two names must survive at every age because they do not end in _log.
        EXPECT_EQ(QFile::exists(dir.filePath("20240101000000000_log")), c.kept);
        EXPECT_TRUE(QFile::exists(dir.filePath("notes.txt")));
        EXPECT_TRUE(QFile::exists(dir.filePath("20240101000000000_log.bak")));
    }
}

TEST(OperationLog, MemoryLogIsCutBackToTheNewest)
{
    QTemporaryDir dir;
    Posts posts;
    VLogMsgManage log({dir.path(), SteppingClock().fn()});
    // One record more than the memory log holds, which is what sets off a single cut.
    const int total = VLogMsgManage::kMaxRecords + 1;
    for (int i = 0; i < total; ++i)
        log.logInfo(1, QString::number(i));
    // One post for each record added and one for each removed: 20001 + (20000 - 10000) = 30001.
    const int expectedPosts = total + (VLogMsgManage::kMaxRecords - VLogMsgManage::kKeptRecords);
    ASSERT_TRUE(eventually([&] { return posts.count() == expectedPosts; }));

    const QList<VLogMsgInfoPtr> kept = log.records();
    ASSERT_EQ(kept.size(), VLogMsgManage::kKeptRecords + 1);
    EXPECT_EQ(kept.first()->text, QString::number(VLogMsgManage::kKeptRecords));
    EXPECT_EQ(kept.last()->text, QString::number(VLogMsgManage::kMaxRecords));
    // An index is the length of the list when the record was added, and a cut does not renumber.
    // The last record found 10000 left and got 10000, while kept[5], added as number 10005 before
    // the cut, still has 10005. After a cut an index is therefore not unique.
    EXPECT_EQ(kept.last()->index, VLogMsgManage::kKeptRecords);
    EXPECT_EQ(kept[5]->index, 10005);

    QMutexLocker locker(&posts.lock);
    // 20000 added, then 10000 removals of the oldest, then the new record.
    for (int i = 0; i < VLogMsgManage::kMaxRecords; ++i)
        ASSERT_EQ(posts.seen[i].first, int(MsgId::LogRecordAdded));
    for (int i = 0; i < VLogMsgManage::kKeptRecords; ++i) {
        const auto& p = posts.seen[VLogMsgManage::kMaxRecords + i];
        ASSERT_EQ(p.first, int(MsgId::LogRecordsRemoved));
        ASSERT_EQ(p.second->text, QString::number(i));
    }
    EXPECT_EQ(posts.seen.last().first, int(MsgId::LogRecordAdded));
    // Compares pointers: the post carries the same record object that the list holds, not a copy.
    EXPECT_EQ(posts.seen.last().second, kept.last());
}

TEST(OperationLog, RecordsAndRemoval)
{
    QTemporaryDir dir;
    Posts posts;
    VLogMsgManage log({dir.path(), SteppingClock().fn()});
    for (int i = 0; i < 6; ++i)
        log.addLog(i % 2 ? 4 : 1, 512, QString::number(i));
    ASSERT_TRUE(eventually([&] { return log.records().size() == 6; }));
    QStringList texts;
    for (const auto& r : log.records())
        texts << r->text;
    EXPECT_EQ(texts, QStringList({"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(log.records([](const VLogMsgInfoPtr& r) { return r->level == 4; }).size(), 3);

    // Removal is already visible in records() when the call returns, so no wait is needed here;
    // only the posts about it arrive later.
    log.removeRecords([](const VLogMsgInfoPtr& r) { return r->level == 4; });
    EXPECT_EQ(log.records().size(), 3);
    // An empty function matches all records and so clears the log.
    log.removeRecords({});
    EXPECT_TRUE(log.records().isEmpty());
    ASSERT_TRUE(eventually([&] { return posts.count() == 12; }));  // 6 added, 6 removed
    QMutexLocker locker(&posts.lock);
    QStringList removed;
    for (const auto& p : posts.seen) {
        if (p.first == MsgId::LogRecordsRemoved)
            removed << p.second->text;
    }
    // Within one call the posts follow the order of the list: first the odd records of level 4,
    // then what was left.
    EXPECT_EQ(removed, QStringList({"1", "3", "5", "0", "2", "4"}));
}

// The tasks sleep until a record comes. Records added one at a time from
// several threads, each after the tasks have gone back to sleep, must all wake
// them: a wake-up lost between a task's look at its queue and its sleep would
// leave a record unkept and unwritten.
TEST(OperationLog, EveryRecordWakesTheSleepingTasks)
{
    QTemporaryDir dir;
    VLogMsgManage log({dir.path(), SteppingClock().fn()});
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    // Failures are counted here and asserted in the main thread, since a fatal assertion inside a
    // producer would only leave that producer's function.
    std::atomic<int> stuck{0};
    QList<QThread*> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers << QThread::create([&log, &stuck, t] {
            for (int i = 0; i < kEach; ++i) {
                const QString text = QStringLiteral("t%1-%2").arg(t).arg(i);
                log.logInfo(2, text);
                QElapsedTimer waited;
                waited.start();
                // Each producer looks for its own text, as four of them fill the same list, and
                // adds no further record until this one is kept.
                while (log.records([&](const VLogMsgInfoPtr& r) { return r->text == text; }).isEmpty()) {
                    if (waited.elapsed() > 20000) {
                        ++stuck;
                        return;
                    }
                    QThread::usleep(200);
                }
            }
        });
        producers.last()->start();
    }
    for (QThread* producer : producers) {
        // A QThread must have finished before it is deleted; destroying a running one aborts the
        // program.
        producer->wait();
        delete producer;
    }
    ASSERT_EQ(stuck.load(), 0) << "a record was never kept";
    ASSERT_EQ(log.records().size(), kThreads * kEach);
    const auto written = [&] {
        const QStringList files = logFiles(dir.path());
        // Gives 0 while there is no file yet, so the polling goes on. The default size limit has
        // to hold all 101 lines in one file, or this would stay 0.
        return files.size() == 1 ? readAll(dir.filePath(files.first())).count("\r\n") : 0;
    };
    ASSERT_TRUE(eventually([&] { return written() == kThreads * kEach; })) << written() << " lines written";
    // One more after the writer has gone to sleep reaches the file too.
    log.logError(2, QStringLiteral("last"));
    EXPECT_TRUE(eventually([&] { return written() == kThreads * kEach + 1; }));
}

TEST(OperationLog, UnopenableFileKeepsTheMemoryLog)
{
    QTemporaryDir dir;
    const QDateTime fixed(QDate(2024, 1, 2), QTime(3, 4, 5, 6));
    // A folder where the file would go: it cannot be opened.
    ASSERT_TRUE(QDir(dir.path()).mkdir(fixed.toString("yyyyMMddhhmmsszzz") + "_log"));
    // The clock stands still, so a file name made from it is the name of the folder already there,
    // however often the log tries.
    VLogMsgManage log({dir.path(), [fixed] { return fixed; }});
    for (int i = 0; i < 50; ++i)
        log.logWarning(2, "kept in memory");
    ASSERT_TRUE(eventually([&] { return log.records().size() == 50; }));
    EXPECT_TRUE(logFiles(dir.path()).isEmpty() || QFileInfo(dir.filePath(logFiles(dir.path())[0])).isDir());
}

}  // namespace
