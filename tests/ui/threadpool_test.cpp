/*
 * Checks that a thread pool keeps to its worker limit, starts jobs in order, drops queued jobs on
 * request and hands results back to the main thread, and that images loaded from one path are
 * shared. Jobs write to locals of the test, through atomics or a mutex where several run at once.
 * waitForDone() covers the jobs only; a result reaches its receiver when the main thread processes
 * events.
 */
#include "ui/threadpool.h"

#include "core/sharedimage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

namespace {

// Processes posted events until done() holds or two seconds pass.
template <typename Done>
bool spinUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    // Asks once more, so a condition that became true in the last round before the timeout still
    // counts.
    return done();
}

}  // namespace

TEST(ThreadPool, RunsEveryJobWithAtMostTheLimitAtOnce)
{
    // The global pool's default limit follows the number of cores. Raising it to at least 12 keeps
    // it above the limit of 10 tested here.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(12, QThreadPool::globalInstance()->maxThreadCount()));
    VThreadPool pool(10);
    std::atomic<int> active{0}, peak{0}, done{0};
    std::mutex threadsMutex;
    std::set<QThread*> threads;
    for (int i = 0; i < 25; ++i) {
        pool.addJob([&] {
            const int now = ++active;
            int seen = peak.load();
            // Raises peak without ever lowering it. If now is 4 and seen is 3 but another job
            // stores 5 first, the exchange fails, loads 5 into seen and the loop ends.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard<std::mutex> lock(threadsMutex);
                threads.insert(QThread::currentThread());
            }
            // The sleep comes after the lock is released, so jobs overlap and peak can rise above
            // 1.
            QThread::msleep(20);
            --active;
            ++done;
        });
        EXPECT_LE(pool.runningWorkers(), 10);
    }
    // The jobs hold references to locals declared after the pool, which are destroyed before it,
    // so they must all finish while those locals exist.
    pool.waitForDone();
    EXPECT_EQ(done.load(), 25);
    EXPECT_LE(peak.load(), 10);
    EXPECT_GT(peak.load(), 1) << "jobs run side by side";
    EXPECT_EQ(threads.count(QThread::currentThread()), 0u) << "jobs run on workers, not the caller";
    EXPECT_EQ(pool.runningWorkers(), 0);
}

TEST(ThreadPool, JobsStartInOrderAndAnIdlePoolStartsAWorkerAgain)
{
    // With one worker the jobs run one after another, so the plain list needs no lock and shows
    // the order of the addJob calls.
    VThreadPool pool(1);
    QList<int> order;
    for (int i = 0; i < 5; ++i)
        pool.addJob([&order, i] { order << i; });
    pool.waitForDone();
    EXPECT_EQ(order, QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.runningWorkers(), 0);
    pool.addJob([&order] { order << 5; });
    pool.waitForDone();
    EXPECT_EQ(order.size(), 6);
}

TEST(ThreadPool, ClearDropsQueuedJobsButLetsRunningOnesFinish)
{
    VThreadPool pool(1);
    std::atomic<bool> started{false}, release{false};
    std::atomic<int> ran{0};
    pool.addJob([&] {
        started = true;
        while (!release)
            QThread::msleep(1);
        ++ran;
    });
    for (int i = 0; i < 5; ++i)
        pool.addJob([&] { ran += 100; });
    // Clearing before the first job has started could drop that job as well. While it blocks the
    // only worker, the other five must stay queued; a single one that escaped would make the count
    // 101.
    while (!started)
        QThread::msleep(1);
    pool.clear();
    EXPECT_EQ(pool.queuedJobs(), 0);
    release = true;
    pool.waitForDone();
    EXPECT_EQ(ran.load(), 1);
}

TEST(ThreadPool, DeliversOnTheMainThreadOnlyToLivingReceivers)
{
    VThreadPool pool(4);
    auto* alive = new QObject;
    auto* gone = new QObject;
    std::atomic<bool> releaseGone{false};
    QThread* workerThread = nullptr;
    QThread* deliveryThread = nullptr;
    int delivered = 0;
    bool goneDelivered = false;

    pool.addJobFor(
        alive, [&workerThread] { workerThread = QThread::currentThread(); return 42; },
        [&](int result) {
            deliveryThread = QThread::currentThread();
            delivered = result;
        });
    pool.addJobFor(
        gone, [&releaseGone] {
            while (!releaseGone)
                QThread::msleep(1);
            return QString("late");
        },
        [&](const QString&) { goneDelivered = true; });

    EXPECT_TRUE(spinUntil([&] { return delivered == 42; }));
    EXPECT_EQ(deliveryThread, QThread::currentThread());
    EXPECT_NE(workerThread, QThread::currentThread());

    delete gone;  // destroyed while its job still runs
    releaseGone = true;
    pool.waitForDone();
    // A wrong delivery would arrive through the event loop after the job has ended, so events are
    // processed for a while before checking that none came.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_FALSE(goneDelivered);
    delete alive;
}

TEST(ThreadPool, DestroyingThePoolWaitsForRunningJobs)
{
    std::atomic<int> ran{0};
    {
        VThreadPool pool(2);
        for (int i = 0; i < 6; ++i)
            pool.addJob([&] {
                QThread::msleep(10);
                ++ran;
            });
        while (ran == 0)
            QThread::msleep(1);
    }
    const int afterDestruction = ran;
    // Three times the length of a job, enough for a job still running to raise the count.
    QThread::msleep(30);
    EXPECT_EQ(ran.load(), afterDestruction) << "no job runs after the pool is gone";
    EXPECT_GE(afterDestruction, 1);
}

TEST(SharedImage, OneImagePerPathWhileHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));

    std::shared_ptr<const QImage> first = loadSharedImage(path);
    std::shared_ptr<const QImage> second = loadSharedImage(path);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->size(), QSize(8, 4));

    // After every holder let go, the file is read again.
    first.reset();
    second.reset();
    QImage changed(3, 3, QImage::Format_ARGB32);
    changed.fill(Qt::blue);
    ASSERT_TRUE(changed.save(path));
    std::shared_ptr<const QImage> third = loadSharedImage(path);
    EXPECT_EQ(third->size(), QSize(3, 3));

    // A file that can't be read gives a valid pointer to a null image, and that result is shared
    // while held, too.
    std::shared_ptr<const QImage> missing = loadSharedImage(dir.filePath("none.png"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isNull());
    EXPECT_EQ(loadSharedImage(dir.filePath("none.png")).get(), missing.get());
}
