/*
 * Appends timestamped lines to one log file per run and clears out old ones. initRunnerLog
 * publishes a RunnerLog as the process-wide log and then sets its file name; writeRunnerLog looks
 * that object up and opens the file anew for each line. Where both locks are held, currentLogLock
 * is taken before m_lock; the reverse order anywhere could deadlock.
 */
#include "officerunner/runner/runnerlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <atomic>

namespace {

std::atomic<RunnerLog*> currentLog{nullptr};
// Guards currentLog against a RunnerLog going away while a line is written.
QMutex currentLogLock;

// Deletes the runner's own log files older than the kept days. A file's age is
// its last modification (its last line): creation dates are not kept by every
// file system.
void removeOldLogFiles(const QString& folder)
{
    // The limit is midnight at the start of the day seven days back: on the 20th, a file last
    // written on the 12th goes and one written on the 13th stays.
    const QDateTime limit = QDateTime(QDate::currentDate().addDays(-runnerLogKeepDays), QTime(0, 0));
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (!isRunnerLogFileName(file.fileName()))
            continue;
        if (file.lastModified() < limit)
            QFile::remove(file.absoluteFilePath());
    }
}

}  // namespace

RunnerLog::~RunnerLog()
{
    QMutexLocker guard(&currentLogLock);
    if (currentLog.load() == this)
        currentLog.store(nullptr);
}

QString RunnerLog::filePath() const
{
    QMutexLocker guard(&m_lock);
    return m_filePath;
}

bool isRunnerLogFileName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^log_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{3}\\.txt$"));
    return pattern.match(fileName).hasMatch();
}

void initRunnerLog(RunnerLog& log, const QString& folder)
{
    {
        QMutexLocker guard(&currentLogLock);
        currentLog.store(&log);
    }
    QMutexLocker guard(&log.m_lock);
    // Cleared first, so each early return below leaves an empty name, which drops lines.
    log.m_filePath.clear();
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return;
    removeOldLogFiles(folder);
    const QString name =
        QStringLiteral("log_%1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd_hh_mm_ss_zzz")));
    log.m_filePath = dir.absoluteFilePath(name);
}

void writeRunnerLog(const QString& text)
{
    // Held until the line is written, so ~RunnerLog waits and log cannot be destroyed meanwhile.
    QMutexLocker outer(&currentLogLock);
    RunnerLog* log = currentLog.load();
    if (!log)
        return;
    QMutexLocker guard(&log->m_lock);
    if (log->m_filePath.isEmpty())
        return;
    QFile file(log->m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << "   " << text << '\n';
}
