/*
 * Hands each post to a single observer under a lock, with an empty value for the payload the post
 * does not carry; while no observer is set, a post has no effect.
 */
#include "core/busseam.h"

#include <QMutex>
#include <QMutexLocker>

namespace BusSeam {

namespace {
QMutex observerLock;
Observer& observer()
{
    static Observer o;
    return o;
}
void notify(int id, const Any& value, const QByteArray& text)
{
    // The lock is not recursive and stays held while the observer runs, so an observer must
    // neither post nor call setObserver.
    QMutexLocker locker(&observerLock);
    if (observer())
        observer()(id, value, text);
}
}  // namespace

void setObserver(Observer o)
{
    QMutexLocker locker(&observerLock);
    observer() = std::move(o);
}

void postMessage(int id) { notify(id, Any(), QByteArray()); }
void postAny(int id, const Any& value) { notify(id, value, QByteArray()); }
void postString(int id, const QByteArray& text) { notify(id, Any(), text); }
void subscribe(QObject*, int) {}
void unsubscribeAll(QObject*) {}
bool intPayload(QEvent*, int&) { return false; }

}  // namespace BusSeam
