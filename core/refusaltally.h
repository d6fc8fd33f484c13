#pragma once
// What a door refused, told to the operator without flooding the operation
// log: refusals are counted by the address they came from, and one line
// names them at most once an interval (the first refusal at once, then a
// line for what came since, while refusals go on).

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class VRefusalTally : public QObject
{
public:
    static constexpr int kIntervalMs = 10000;
    // The addresses a line names; the others are counted after them.
    static constexpr int kNamedAddresses = 5;

    // line(count, from) makes the log line: count refusals, from the
    // addresses named as "a（3次）、b（1次）" (with how many more when there
    // are more). The line goes to the operation log as a warning of module.
    VRefusalTally(int module, std::function<QString(int count, const QString& from)> line, QObject* parent = nullptr,
                  int intervalMs = kIntervalMs);
    // What was noted and not yet told is told now.
    ~VRefusalTally() override;

    void note(const QString& address);
    // The refusals noted and not yet told.
    int pending() const { return m_pending; }

private:
    void tell();

    int m_module;
    std::function<QString(int, const QString&)> m_line;
    int m_intervalMs;
    QHash<QString, int> m_counts;
    int m_pending = 0;
    QElapsedTimer m_sinceTold;
    QTimer m_timer;
};
