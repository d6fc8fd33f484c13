#pragma once
// VThreadPool runs queued jobs, oldest first, on at most maxWorkers threads
// taken from the toolkit's process-wide thread pool. Jobs are added, cleared
// and waited for on the owner's thread; they run on pool threads. A job made
// with addJobFor computes its result on a worker and hands it to a delivery
// function on the main thread, but only while the receiver still exists.

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <functional>
#include <utility>

class VThreadPool : public QObject
{
public:
    using Job = std::function<void()>;

    explicit VThreadPool(int maxWorkers, QObject* parent = nullptr);
    // Drops the queued jobs and waits for the running ones, so that no worker
    // outlives the pool.
    ~VThreadPool() override;

    void addJob(const Job& job);
    // Runs work() on a worker; deliver(result) then runs on the main thread
    // unless receiver was destroyed in the meantime.
    template <typename Work, typename Deliver>
    void addJobFor(QObject* receiver, Work work, Deliver deliver);

    // Moves the oldest queued job into job; false when the queue is empty.
    bool takeJob(Job& job);
    // Drops every queued job; running jobs are not stopped.
    void clear();
    // Sleeps in 1 ms steps until no worker runs.
    void waitForDone();

    int runningWorkers() const;
    int queuedJobs() const;

private:
    class Worker;
    // Under the mutex: takes the next job, or counts the worker as ended.
    bool takeJobOrEnd(Job& job);

    int m_running = 0;
    int m_maxWorkers;
    QList<Job> m_queue;
    mutable QMutex m_mutex;
};

template <typename Work, typename Deliver>
void VThreadPool::addJobFor(QObject* receiver, Work work, Deliver deliver)
{
    QPointer<QObject> guard(receiver);
    addJob([guard, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = work();
        // The receiver is looked at on the main thread only, where it is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, deliver, result = std::move(result)]() mutable {
                if (guard)
                    deliver(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

