#pragma once
// Waits on the web engine from the test's main thread.

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace BrowserTest {

// Waits for the condition in short rounds of events. QTest::qWaitFor sleeps
// between its rounds, and the web engine's work on this thread then waits too:
// every page load took seconds.
inline bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

}  // namespace BrowserTest
