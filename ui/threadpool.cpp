/*
 * Each worker is one runnable on the global thread pool that keeps taking jobs until the queue is
 * empty. The queue and the count of running workers share one mutex, and jobs run outside it.
 */
#include "ui/threadpool.h"

#include <QMap>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QWeakPointer>

class VThreadPool::Worker : public QRunnable
{
public:
    explicit Worker(VThreadPool* pool) : m_pool(pool) { setAutoDelete(true); }

    void run() override
    {
        Job job;
        while (m_pool->takeJobOrEnd(job)) {
            job();
            // Frees what the job captured before the worker can be counted as ended, so
            // waitForDone does not return while captures are still alive.
            job = nullptr;
        }
    }

private:
    VThreadPool* m_pool;
};

VThreadPool::VThreadPool(int maxWorkers, QObject* parent) : QObject(parent), m_maxWorkers(maxWorkers)
{
}

VThreadPool::~VThreadPool()
{
    clear();
    waitForDone();
}

void VThreadPool::addJob(const Job& job)
{
    bool start = false;
    {
        QMutexLocker lock(&m_mutex);
        m_queue.append(job);
        if (m_running < m_maxWorkers && !m_queue.isEmpty()) {
            // Counted under the lock before the start, so concurrent callers cannot exceed the
            // limit.
            ++m_running;
            start = true;
        }
    }
    if (start)
        QThreadPool::globalInstance()->start(new Worker(this));
}

bool VThreadPool::takeJob(Job& job)
{
    QMutexLocker lock(&m_mutex);
    if (m_queue.isEmpty())
        return false;
    job = m_queue.takeFirst();
    return true;
}

bool VThreadPool::takeJobOrEnd(Job& job)
{
    QMutexLocker lock(&m_mutex);
    if (m_queue.isEmpty()) {
        // Shares the lock with the empty check; otherwise a job added in between could find no
        // worker.
        --m_running;
        return false;
    }
    job = m_queue.takeFirst();
    return true;
}

void VThreadPool::clear()
{
    QMutexLocker lock(&m_mutex);
    m_queue.clear();
}

void VThreadPool::waitForDone()
{
    while (runningWorkers() > 0)
        QThread::msleep(1);
}

int VThreadPool::runningWorkers() const
{
    QMutexLocker lock(&m_mutex);
    return m_running;
}

int VThreadPool::queuedJobs() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}
