#pragma once
// Waiting in the office tests: the event loop turns until a condition holds,
// with a generous deadline (conversions through the office suite take seconds
// on a loaded machine).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace OfficeTest {

// False when ms passed before condition() held.
inline bool waitFor(const std::function<bool()>& condition, int ms = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() >= ms)
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace OfficeTest
