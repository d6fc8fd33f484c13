#pragma once
// Waiting in the office tests: the event loop turns until a condition holds,
// with a generous deadline (conversions through the office suite take seconds
// on a loaded machine) that stretches with the machine's load.

#include "platform/machineload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace OfficeTest {

// False when ms passed before condition() held, however busy the machine:
// for a case that looks into a window of time the code under test keeps
// itself (a time-out of a server told the machine is idle).
inline bool waitForWithin(const std::function<bool()>& condition, int ms)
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

// False when ms of a quiet machine (times the load factor) passed before
// condition() held.
inline bool waitFor(const std::function<bool()>& condition, int ms = 30000)
{
    const int limit = OstPlatform::MachineLoad::stretchedMs(ms);
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() >= limit)
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace OfficeTest
