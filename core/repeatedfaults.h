#pragma once
// A fault that comes again and again (a network screen that does not answer,
// retried every second) told without flooding a log (the operation log, the
// log files): the first line of a run is written as it comes, while the same line
// keeps coming its count is written once an interval, and when it has not
// come for a quiet while (or its cause is known to be gone) one line says it
// has ended and how often it came. A line that came once has no end line.
//
// Main thread: the timers run there.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class VLogMsgManage;

class VRepeatedFaults : public QObject
{
public:
    static constexpr int kQuietMs = 10000;
    static constexpr int kCountIntervalMs = 60000;

    // Writes one line of the level (1 information, 2 warning, 4 error) and module.
    using Writer = std::function<void(int level, int module, const QString& text)>;
    // The writer of the operation log (null: the program's).
    static Writer toLog(VLogMsgManage* log = nullptr);

    explicit VRepeatedFaults(Writer writer, QObject* parent = nullptr, int quietMs = kQuietMs,
                             int countIntervalMs = kCountIntervalMs);
    // The runs still open are ended (their counts told).
    ~VRepeatedFaults() override;

    // A fault line of the operation log's level and module; the text is what
    // makes two lines the same fault.
    void note(int level, int module, const QString& text);
    // The run of that text has ended (its cause went away).
    void end(const QString& text);
    // Runs of faults still open.
    int openRuns() const { return int(m_runs.size()); }

private:
    struct Run
    {
        int level = 4;
        int module = 0;
        int count = 0;       // how often it came
        int toldCount = 1;   // the count the last line said
        QElapsedTimer lastSeen;
        QElapsedTimer lastTold;
    };
    void sweep();
    void finish(const QString& text, const Run& run);

    Writer m_write;
    int m_quietMs;
    int m_countIntervalMs;
    QHash<QString, Run> m_runs;
    QTimer m_timer;
};
