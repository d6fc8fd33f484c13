// The runner log: file name and line form, nothing written for an empty
// folder or a run without lines, lines whole from two threads, and the
// clean-up at start that removes only the runner's own old log files.
#include "officerunner/runner/runnerlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks the runner log by its files: a case sets up a RunnerLog with initRunnerLog, writes
// through the free function writeRunnerLog and reads the text back. writeRunnerLog is given no log
// object, so the two calls meet in shared state, and the log must stay alive while lines are
// written. The old-file clean-up happens inside initRunnerLog, so its case lays out the aged files
// first.
QString readAll(const QString& path)
{
    QFile f(path);
    // A missing file reads as empty text, so a log that was not written shows up as a wrong line
    // count.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A failed ASSERT here returns from this helper only; the calling case is marked failed but goes
// on.
void touch(const QString& path, int daysOld)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();  // a later flush would set the time again
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
}

TEST(RunnerLog, LinesGoToOneFileNamedByTheStartTimeInACreatedFolder)
{
    QTemporaryDir dir;
    // Neither level exists yet, so the set-up has to create the nested path, blanks included.
    const QString folder = dir.filePath("Log with blanks/Office");
    RunnerLog log;
    initRunnerLog(log, folder);
    EXPECT_TRUE(QDir(folder).exists());
    const QString path = log.filePath();
    EXPECT_TRUE(isRunnerLogFileName(QFileInfo(path).fileName())) << path.toStdString();
    EXPECT_FALSE(QFile::exists(path)) << "no line, no file";

    writeRunnerLog(QStringLiteral("检测不到心跳，终止程序!"));
    writeRunnerLog(QStringLiteral("msgType:5"));
    const QStringList lines = readAll(path).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Without a match captured(1) is empty, so the comparisons below check the time stamp's form
    // as well as the text.
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}   (.*)$"));
    EXPECT_EQ(form.match(lines.at(0)).captured(1), QStringLiteral("检测不到心跳，终止程序!"));
    EXPECT_EQ(form.match(lines.at(1)).captured(1), QStringLiteral("msgType:5"));
}

TEST(RunnerLog, AnEmptyFolderLogsNothingAndAGoneLogDropsLines)
{
    {
        RunnerLog log;
        initRunnerLog(log, QString());
        EXPECT_TRUE(log.filePath().isEmpty());
        writeRunnerLog(QStringLiteral("dropped"));
    }
    writeRunnerLog(QStringLiteral("no log at all"));  // after the log went: nothing, no crash
}

TEST(RunnerLog, LinesFromTwoThreadsStayWhole)
{
    QTemporaryDir dir;
    RunnerLog log;
    initRunnerLog(log, dir.path());
    auto writer = [](QChar c) {
        for (int i = 0; i < 200; ++i)
            writeRunnerLog(QString(300, c));
    };
    std::thread a(writer, QChar('a')), b(writer, QChar('b'));
    a.join();
    b.join();
    const QStringList lines = readAll(log.filePath()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 400);
    for (const QString& line : lines) {
        // The time stamp takes 19 characters and the blanks after it 3, so the text starts at 22.
        const QString text = line.mid(22);
        EXPECT_TRUE(text == QString(300, 'a') || text == QString(300, 'b')) << line.left(40).toStdString();
    }
}

TEST(RunnerLog, CleanUpRemovesOnlyTheRunnersOwnOldFiles)
{
    QTemporaryDir dir;
    const QString own_old = dir.filePath("log_01_02_03_04_005.txt");
    const QString own_recent = dir.filePath("log_02_02_03_04_005.txt");
    // Each name misses the log file form in its own way, and all get an age of 30 days, so only
    // the name can save them.
    const QStringList foreign_old = {dir.filePath("notes.txt"), dir.filePath("log_old.txt"),
                                     dir.filePath("log_01_02_03_04_005.txt.bak"), dir.filePath("mylog_01_02_03_04_005.txt")};
    touch(own_old, 10);
    touch(own_recent, 2);
    for (const QString& f : foreign_old)
        touch(f, 30);
    QDir(dir.path()).mkdir("log_03_02_03_04_005.txt");  // a folder, not a file
    // Old and rightly named, this file would go if the clean-up went down into subfolders.
    touch(dir.filePath("log_03_02_03_04_005.txt/log_04_02_03_04_005.txt"), 30);

    RunnerLog log;
    initRunnerLog(log, dir.path());
    EXPECT_FALSE(QFile::exists(own_old));
    EXPECT_TRUE(QFile::exists(own_recent));
    for (const QString& f : foreign_old)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("log_03_02_03_04_005.txt/log_04_02_03_04_005.txt")));
}

TEST(RunnerLog, OwnFileNames)
{
    for (const char* name : {"log_16_08_41_55_123.txt", "log_01_00_00_00_000.txt"})
        EXPECT_TRUE(isRunnerLogFileName(name)) << name;
    // The last name shows that a bare file name is expected, not a path, which is why the first
    // case passes QFileInfo::fileName().
    for (const char* name : {"log_16_08_41_55_12.txt", "log_16_08_41_55_123.txt~", "Log_16_08_41_55_123.txt",
                             "log_aa_08_41_55_123.txt", "log_.txt", "x/log_16_08_41_55_123.txt"})
        EXPECT_FALSE(isRunnerLogFileName(name)) << name;
}

}  // namespace
