/*
 * Folds repeated log lines into runs keyed by their text. note() writes the first line and later
 * the counts, end() closes a run at once, and a timer sweep closes those that have gone quiet. The
 * timer runs only while runs are open: note() starts it and sweep() stops it.
 */
#include "core/repeatedfaults.h"

#include "core/logmsgmanage.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VRepeatedFaults", text);
}

// Runs kept at once; a flood of ever new lines past it is written as it comes.
constexpr int kMaxRuns = 256;

}  // namespace

VRepeatedFaults::Writer VRepeatedFaults::toLog(VLogMsgManage* log)
{
    // A null log is resolved here, not at each write, and the writer keeps a bare pointer, so the
    // log must outlive it.
    VLogMsgManage* target = log ? log : VLogMsgManage::instance();
    return [target](int level, int module, const QString& text) { target->addLog(level, module, text); };
}

VRepeatedFaults::VRepeatedFaults(Writer writer, QObject* parent, int quietMs, int countIntervalMs)
    : QObject(parent), m_write(std::move(writer)), m_quietMs(quietMs), m_countIntervalMs(countIntervalMs)
{
    // With the default times this is min(10000, 60000) / 4 = 2500 ms, so a quiet run is closed
    // roughly 10 to 12.5 seconds after its last line.
    m_timer.setInterval(std::max(20, std::min(quietMs, countIntervalMs) / 4));
    connect(&m_timer, &QTimer::timeout, this, &VRepeatedFaults::sweep);
}

VRepeatedFaults::~VRepeatedFaults()
{
    const QList<QString> texts = m_runs.keys();
    for (const QString& text : texts)
        finish(text, m_runs.value(text));
    m_runs.clear();
}

void VRepeatedFaults::note(int level, int module, const QString& text)
{
    auto it = m_runs.find(text);
    if (it == m_runs.end()) {
        m_write(level, module, text);
        // With the table full the line is written but not remembered, so its repeats are written
        // in full too until a run closes.
        if (m_runs.size() >= kMaxRuns)
            return;
        Run run;
        run.level = level;
        run.module = module;
        run.count = 1;
        run.lastSeen.start();
        run.lastTold.start();
        m_runs.insert(text, run);
        if (!m_timer.isActive())
            m_timer.start();
        return;
    }
    Run& run = it.value();
    ++run.count;
    run.lastSeen.restart();
    if (run.lastTold.elapsed() >= m_countIntervalMs) {
        // A fault noted every second gets its first count line after a minute, at about 61. The
        // text is filled in last so that a %1 inside it is not replaced.
        m_write(run.level, run.module,
                                          tr("仍在重复（已%1次）：%2").arg(run.count).arg(text));
        run.toldCount = run.count;
        run.lastTold.restart();
    }
}

void VRepeatedFaults::end(const QString& text)
{
    const auto it = m_runs.constFind(text);
    if (it == m_runs.constEnd())
        return;
    const Run run = it.value();
    m_runs.erase(it);
    finish(text, run);
}

void VRepeatedFaults::sweep()
{
    // Texts are collected first because end() erases from m_runs, which would invalidate the
    // loop's iterator.
    QStringList quiet;
    for (auto it = m_runs.cbegin(); it != m_runs.cend(); ++it)
        if (it.value().lastSeen.elapsed() >= m_quietMs)
            quiet << it.key();
    for (const QString& text : quiet)
        end(text);
    if (m_runs.isEmpty())
        m_timer.stop();
}

void VRepeatedFaults::finish(const QString& text, const Run& run)
{
    if (run.count <= 1)
        return;
    m_write(1, run.module, tr("已不再重复（共%1次）：%2").arg(run.count).arg(text));
}
