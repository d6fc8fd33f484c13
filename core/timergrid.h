// Repeating timers of the main thread that tick side by side (the play
// progress rows, the load monitor, the network announcements and checks)
// fall on one grid of the monotonic clock: each tick comes at the next whole
// multiple of the timer's interval, so that timers whose intervals divide one
// another wake the program together instead of each at a moment of its own
// (four rows and two once-a-second timers woke a paused show six times a
// second; on the grid they wake it twice).
#pragma once

class QTimer;

namespace VTimerGrid {

// Milliseconds from now to the next tick of an interval of intervalMs on the grid (1 to intervalMs).
int untilNextTick(int intervalMs);

// Puts a timer on the grid: from now on it runs single-shot and starts
// itself again for its next tick at each timeout, before the timeout's other
// receivers run (so that one of them may stop it, or start it anew, as with
// any repeating timer). Called before anything is connected to its timeout.
void attach(QTimer* timer);

// Starts an attached timer ticking every intervalMs on the grid, or changes
// its interval (the next tick is the new interval's next one); stop() stops
// it as ever.
void start(QTimer* timer, int intervalMs);

// Sets an attached timer's interval as QTimer::setInterval does: a running
// timer goes on at the new interval's next tick, a stopped one stays stopped.
void setInterval(QTimer* timer, int intervalMs);

// The interval an attached timer ticks at.
int interval(const QTimer* timer);

} // namespace VTimerGrid
