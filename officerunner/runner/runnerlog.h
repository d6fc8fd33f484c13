#pragma once
// The runner's log: one plain-text file per run in the folder the office
// server names on the command line, "log_<dd_hh_mm_ss_zzz>.txt". Every part of
// the runner, on the main thread and on the worker thread, writes through
// writeRunnerLog; each line is opened, appended and closed under one lock, so
// lines never interleave and a line is on disk when the call returns.

#include <QMutex>
#include <QString>

class RunnerLog
{
public:
    RunnerLog() = default;
    // Stops the process-wide log from using this object.
    ~RunnerLog();
    RunnerLog(const RunnerLog&) = delete;
    RunnerLog& operator=(const RunnerLog&) = delete;

    QString filePath() const;

private:
    friend void initRunnerLog(RunnerLog& log, const QString& folder);
    friend void writeRunnerLog(const QString& text);

    mutable QMutex m_lock;
    QString m_filePath;  // empty: lines are dropped
};

// Makes log the process-wide log and prepares its file in folder (created
// when missing). The runner's own log files there older than
// runnerLogKeepDays days are deleted; no other file is touched. An empty
// folder means the run is not logged. Never fails: a folder that cannot be
// made only shows as lines that are not written.
void initRunnerLog(RunnerLog& log, const QString& folder);

// Appends "yyyy-MM-dd hh:mm:ss   text" to the process-wide log. Any thread.
void writeRunnerLog(const QString& text);

// Whether fileName has the form of the runner's own log files.
bool isRunnerLogFileName(const QString& fileName);

constexpr int runnerLogKeepDays = 7;
