#pragma once
// A fault that comes again and again (a network screen that does not answer,
// retried every second) told to the operator without flooding the operation
// log: the first line of a run is written as it comes, while the same line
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

class VLogMsgManage;

class VRepeatedFaults : public QObject
{
public:
    static constexpr int kQuietMs = 10000;
    static constexpr int kCountIntervalMs = 60000;

    // The program's one, writing to the program's operation log, a child of
    // the application object.
    static VRepeatedFaults* instance();

    // Writes to log (null: the program's operation log).
    explicit VRepeatedFaults(VLogMsgManage* log = nullptr, QObject* parent = nullptr, int quietMs = kQuietMs,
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

    VLogMsgManage* m_log;
    int m_quietMs;
    int m_countIntervalMs;
    QHash<QString, Run> m_runs;
    QTimer m_timer;
};
