#include "core/timergrid.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace {

// The timer's interval on the grid, kept with it.
constexpr const char* kIntervalProperty = "ostGridInterval";

} // namespace

int VTimerGrid::untilNextTick(int intervalMs)
{
    if (intervalMs <= 0)
        return 0;
    // Qt's timers count on the same monotonic clock.
    const qint64 now = QDeadlineTimer::current(Qt::PreciseTimer).deadline();
    return int(intervalMs - now % intervalMs);
}

void VTimerGrid::attach(QTimer* timer)
{
    // Precise: timers due at the same millisecond go off in one wake-up.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        const int interval = timer->property(kIntervalProperty).toInt();
        if (interval > 0)
            timer->start(untilNextTick(interval));
    });
}

void VTimerGrid::start(QTimer* timer, int intervalMs)
{
    timer->setProperty(kIntervalProperty, intervalMs);
    timer->start(untilNextTick(std::max(intervalMs, 1)));
}

void VTimerGrid::setInterval(QTimer* timer, int intervalMs)
{
    timer->setProperty(kIntervalProperty, intervalMs);
    if (timer->isActive())
        timer->start(untilNextTick(std::max(intervalMs, 1)));
}

int VTimerGrid::interval(const QTimer* timer)
{
    return timer->property(kIntervalProperty).toInt();
}
