#include "core/invoker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The main-thread invoker is enabled as the application object does at start-up.
class Invoker : public ::testing::Test
{
protected:
    void SetUp() override { main()->enable(); }
    void TearDown() override { main()->enable(); }
    static InvokerHelper* main() { return InvokerHelper::instance(); }
    static void drain() { QCoreApplication::sendPostedEvents(); }
};

TEST_F(Invoker, InvokeRunsAtOnceInItsThreadInvokeQueuedLater)
{
    int ran = 0;
    main()->invoke([&] { ran = 1; });
    EXPECT_EQ(ran, 1);
    main()->invokeQueued([&] { ran = 2; });
    EXPECT_EQ(ran, 1);
    drain();
    EXPECT_EQ(ran, 2);
}

TEST_F(Invoker, InvokeFromAnotherThreadRunsInTheOwnerThread)
{
    std::atomic<bool> ran{false};
    Qt::HANDLE runThread = nullptr;
    std::thread([&] {
        main()->invoke([&] {
            runThread = QThread::currentThreadId();
            ran = true;
        });
    }).join();
    EXPECT_FALSE(ran);
    drain();
    EXPECT_TRUE(ran);
    EXPECT_EQ(runThread, QThread::currentThreadId());
}

TEST_F(Invoker, DisabledInvokerDropsActionsExceptAUniqueCallInItsOwnThread)
{
    main()->disable();
    int invoked = 0, queued = 0, unique = 0, waited = 0, fromOther = 0;
    main()->invoke([&] { ++invoked; });
    main()->invokeQueued([&] { ++queued; });
    main()->invokeUnique(&unique, [&] { ++unique; });
    main()->invokeAndWait([&] { ++waited; });
    std::thread([&] { main()->invoke([&] { ++fromOther; }); }).join();
    drain();
    EXPECT_EQ(invoked, 0);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(unique, 1);
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(fromOther, 0);
}

TEST_F(Invoker, UniqueCallsWithOneKeyAreCoalescedUntilTheFirstStarts)
{
    int key = 0;
    std::vector<int> ran;
    std::thread([&] {
        main()->invokeUnique(&key, [&] { ran.push_back(1); });
        main()->invokeUnique(&key, [&] { ran.push_back(2); });
        main()->invokeUnique(&ran, [&] { ran.push_back(3); });  // another key
    }).join();
    drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));

    // A request made while the action runs is queued anew and runs afterwards.
    ran.clear();
    QSemaphore actionStarted, requestMade;
    std::thread requester([&] {
        actionStarted.acquire();
        main()->invokeUnique(&key, [&] { ran.push_back(5); });
        requestMade.release();
    });
    std::thread([&] {
        main()->invokeUnique(&key, [&] {
            ran.push_back(4);
            actionStarted.release();
            requestMade.acquire();
        });
    }).join();
    drain();
    requester.join();
    EXPECT_EQ(ran, (std::vector<int>{4}));
    drain();
    EXPECT_EQ(ran, (std::vector<int>{4, 5}));
}

TEST_F(Invoker, InvokeAndWaitBlocksTheCallerUntilTheActionRan)
{
    int inline_ = 0;
    main()->invokeAndWait([&] { ++inline_; });  // own thread: inline, never blocks
    EXPECT_EQ(inline_, 1);

    std::atomic<bool> ranInMain{false}, callerReturned{false};
    bool ranBeforeReturn = false;
    std::thread caller([&] {
        main()->invokeAndWait([&] { ranInMain = QThread::currentThread() == qApp->thread(); });
        ranBeforeReturn = ranInMain;
        callerReturned = true;
    });
    EXPECT_FALSE(InvokerHelper::waitUntil(30000, [&] { return callerReturned.load(); }));
    caller.join();
    EXPECT_TRUE(ranBeforeReturn);
}

TEST_F(Invoker, InvokeAndWaitGivesUpAtItsLimitButTheActionStillRuns)
{
    std::atomic<bool> ran{false};
    // The main thread runs no events until the caller has given up.
    std::thread([&] { main()->invokeAndWait([&] { ran = true; }, 20); }).join();
    EXPECT_FALSE(ran);
    drain();
    EXPECT_TRUE(ran);
}

TEST_F(Invoker, InvokeAndWaitWithoutLimitReturnsWhenTheActionIsDropped)
{
    // Disabled when called: returns at once.
    main()->disable();
    bool ran = false;
    std::thread([&] { main()->invokeAndWait([&] { ran = true; }); }).join();
    drain();
    EXPECT_FALSE(ran);

    // Disabled after the call was queued: the dropped action releases the caller.
    main()->enable();
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        main()->invokeAndWait([&] { ran = true; });
        returned = true;
    });
    QThread::msleep(20);
    main()->disable();
    // The caller may queue its action only now (a slow machine): keep turning
    // the loop until the dropped action has released it.
    QElapsedTimer waited;
    waited.start();
    while (!returned && waited.elapsed() < 20000) {
        drain();
        QThread::msleep(1);
    }
    caller.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
}

TEST_F(Invoker, WaitUntilRunsEventsUntilTheConditionOrTheLimit)
{
    int passes = 0;
    EXPECT_FALSE(InvokerHelper::waitUntil(1000, [&] { return ++passes > 0; }));
    EXPECT_EQ(passes, 1);

    bool ready = false;
    main()->invokeQueued([&] { ready = true; });  // only event processing makes it true
    EXPECT_FALSE(InvokerHelper::waitUntil(30000, [&] { return ready; }));

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(InvokerHelper::waitUntil(100, [] { return false; }));
    EXPECT_GE(clock.elapsed(), 90);
}

TEST(ThreadHelper, WorkerRunsActionsOnlyWhileItsLoopRuns)
{
    VThreadHelper* worker = VThreadHelper::instance();
    std::atomic<int> ran{0};
    worker->post([&] { ++ran; });
    worker->invokeAndWait([&] { ++ran; });  // not started: returns at once
    EXPECT_EQ(ran, 0);

    worker->start();
    Qt::HANDLE workerThread = nullptr;
    worker->invokeAndWait([&] { workerThread = QThread::currentThreadId(); });
    EXPECT_NE(workerThread, nullptr);
    EXPECT_NE(workerThread, QThread::currentThreadId());

    // On the worker itself post runs at once, also from inside a posted action.
    std::vector<int> order;
    worker->invokeAndWait([&] {
        worker->post([&] { order.push_back(1); });
        order.push_back(2);
        worker->invokeAndWait([&] { order.push_back(3); });
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    QSemaphore done;
    worker->post([&] {
        ++ran;
        done.release();
    });
    done.acquire();
    EXPECT_EQ(ran, 1);

    worker->quit();
    worker->wait();
    worker->post([&] { ++ran; });
    worker->invokeAndWait([&] { ++ran; });  // ended: returns at once
    EXPECT_EQ(ran, 1);
}

}  // namespace
