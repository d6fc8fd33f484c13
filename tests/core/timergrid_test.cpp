// Repeating timers on one grid of the monotonic clock: timers whose
// intervals divide one another wake the thread together, and a timer on the
// grid behaves towards its receivers as a repeating timer does.
#include "core/timergrid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the event loop until the condition holds; false after a 30 s guard.
bool until(const std::function<bool()>& condition)
{
    QElapsedTimer guard;
    guard.start();
    while (!condition()) {
        if (guard.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Times this thread waited and was woken (its voluntary context switches).
long waitsOfThisThread()
{
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return -1;
}

} // namespace

// Four timers of 100 ms started 25 ms apart (as rows of a page come one
// after the other) wake the thread together: about once each 100 ms, where
// on their own they would wake it four times.
TEST(TimerGrid, TimersStartedApartTickTogether)
{
    std::vector<std::unique_ptr<QTimer>> timers;
    int ticks = 0;
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(until([&] { return since.elapsed() >= 25 * i; }));
        timers.push_back(std::make_unique<QTimer>());
        VTimerGrid::attach(timers.back().get());
        QObject::connect(timers.back().get(), &QTimer::timeout, [&ticks] { ++ticks; });
        VTimerGrid::start(timers.back().get(), 100);
    }
    ASSERT_TRUE(until([&] { return ticks >= 4; }));
    const int from = ticks;
    const long before = waitsOfThisThread();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(until([&] { return ticks >= from + 40; }));
    const long waits = waitsOfThisThread() - before;
    // Ten ticks of the grid, and a few of the guard's 50 ms looks while late.
    EXPECT_LE(waits, 20) << "the four timers woke the thread " << waits << " times for " << ticks - from << " ticks";
}

// A receiver may stop the timer in its timeout (it ticks no more), and a new
// interval leaves a stopped timer stopped and moves a running one onto it.
TEST(TimerGrid, ReceiversStopAndChangeItAsARepeatingTimer)
{
    QTimer stopped, clock;
    VTimerGrid::attach(&stopped);
    VTimerGrid::attach(&clock);
    int stoppedTicks = 0, clockTicks = 0;
    QObject::connect(&stopped, &QTimer::timeout, [&] {
        if (++stoppedTicks == 3)
            stopped.stop();
    });
    QObject::connect(&clock, &QTimer::timeout, [&] { ++clockTicks; });
    VTimerGrid::start(&stopped, 20);
    VTimerGrid::start(&clock, 20);
    ASSERT_TRUE(until([&] { return stoppedTicks == 3; }));
    // The clock ticks with it on the grid: had it gone on, it would have ticked again.
    const int at = clockTicks;
    ASSERT_TRUE(until([&] { return clockTicks >= at + 5; }));
    EXPECT_EQ(stoppedTicks, 3);
    EXPECT_FALSE(stopped.isActive());

    VTimerGrid::setInterval(&stopped, 40);
    EXPECT_FALSE(stopped.isActive());
    EXPECT_EQ(VTimerGrid::interval(&stopped), 40);
    VTimerGrid::setInterval(&clock, 40);
    EXPECT_TRUE(clock.isActive());
    const int now = clockTicks;
    ASSERT_TRUE(until([&] { return clockTicks >= now + 2; }));
    EXPECT_EQ(VTimerGrid::interval(&clock), 40);
}
