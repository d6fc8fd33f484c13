/*
 * Exercises a queue through which other threads hand calls to one owner thread. Callers post a
 * named task, optionally with a due time, and the owner drains them in posting order with
 * RunPending, stopping at a task that has to be held. runOnRenderThread posts and then blocks
 * until the task's result is there, or fails if the owner is not running, stops, takes too long to
 * begin, or the queue is destroyed. Most time rules are tested with a clock set by hand; the
 * waiting tests use real threads and real time.
 */
#include "engine/base/performfunction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace pellumar;

namespace {

struct Queue {
    // A clock the test moves by hand. It starts well above zero because a due time of 0 means
    // none, and it is declared before the queue that reads it.
    std::atomic<std::int64_t> now{10000};
    CPerformFunction queue{[this] { return now.load(); }};
    std::vector<std::string> ran;

    void post(const char* name, std::int64_t due)
    {
        // Only the pointer to the name is captured, so callers pass literals that still exist when
        // the task runs.
        queue.Post([this, name] { ran.push_back(name); }, name, due, false);
    }
};

} // namespace

// A task is held only if it is due 1 to 1999 ms ahead. From 2000 ms on it runs at once, as do
// tasks that are overdue or have no due time.
TEST(CallQueue, DueTimesDecideWhatRuns)
{
    struct Case {
        const char* what;
        std::int64_t due; // relative to now; INT64_MIN: no due time
        bool runsNow;
    } cases[] = {
        {"no due time", INT64_MIN, true},
        {"overdue", -500, true},
        {"due now", 0, true},
        {"1 ms ahead is held", 1, false},
        {"1500 ms ahead is held", 1500, false},
        {"1999 ms ahead is held", 1999, false},
        {"2000 ms ahead runs at once", 2000, true},
        {"2500 ms ahead runs at once", 2500, true},
    };
    for (const auto& c : cases) {
        Queue q;
        q.post("head", c.due == INT64_MIN ? 0 : q.now + c.due);
        // This task has no due time, so the count is 2 or 0 and never 1: a held head also stops
        // what is behind it.
        q.post("behind", 0);
        q.queue.RunPending();
        EXPECT_EQ(q.ran.size(), c.runsNow ? 2u : 0u) << c.what;
    }
}

TEST(CallQueue, HeldHeadHoldsEverythingBehindItUntilDue)
{
    Queue q;
    q.post("play", q.now + 1500);
    q.post("a", 0);
    q.post("b", 0);
    q.queue.RunPending();
    EXPECT_TRUE(q.ran.empty());
    // Due at 11500: the clock goes to 11499, where the task is still held, and then to 11500,
    // where it runs.
    q.now += 1499;
    q.queue.RunPending();
    EXPECT_TRUE(q.ran.empty());
    q.now += 1;
    q.queue.RunPending();
    EXPECT_EQ(q.ran, (std::vector<std::string>{"play", "a", "b"}));
    q.queue.RunPending(); // empty queue returns at once
    EXPECT_EQ(q.ran.size(), 3u);
}

TEST(CallQueue, OwnerHoldsByNameUntilReleased)
{
    struct Holding : CPerformFunction {
        using CPerformFunction::CPerformFunction;
        bool ready = false;
        // Only "Play" is held by name. "Load" was posted before it and runs, while "Stop" has to
        // wait although its own name is not held, because order is kept.
        bool ShouldHold(const std::string& name) override { return !ready && name == "CProgramRender::Play"; }
    };
    Holding queue([] { return std::int64_t(0); });
    std::vector<std::string> ran;
    queue.Post([&] { ran.push_back("load"); }, "CProgramRender::Load");
    queue.Post([&] { ran.push_back("play"); }, "CProgramRender::Play");
    queue.Post([&] { ran.push_back("stop"); }, "CProgramRender::Stop");
    queue.RunPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"load"}));
    queue.ready = true;
    queue.RunPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"load", "play", "stop"}));
}

TEST(CallQueue, ACallMayPostToItsOwnQueueAndRunsInTheSamePass)
{
    Queue q;
    // The inner task is added while the queue is being drained, and the same RunPending call has
    // to pick it up.
    q.queue.Post([&] {
        q.ran.push_back("outer");
        q.post("inner", 0);
    }, "outer");
    q.queue.RunPending();
    EXPECT_EQ(q.ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST(CallQueue, WaitingPostsReturnAfterTheirOwnTaskInPostingOrder)
{
    CPerformFunction queue([] { return std::int64_t(0); });
    std::vector<int> order;
    std::atomic<int> returned{0};
    std::vector<std::thread> posters;
    std::atomic<bool> stop{false};
    std::thread owner([&] {
        while (!stop.load()) {
            queue.RunPending();
            std::this_thread::yield();
        }
        queue.RunPending();
    });
    for (int i = 0; i < 3; ++i)
        posters.emplace_back([&, i] {
            const HRESULT hr = runOnRenderThread(queue, [&, i] {
                // The vector needs no lock: only the owner's thread appends, and the test reads it
                // after that thread has been joined.
                order.push_back(i); // owner's thread only
                return HRESULT(i);
            }, "CProgramListRender::Close");
            EXPECT_EQ(hr, i);
            returned.fetch_add(1);
        });
    for (auto& t : posters)
        t.join();
    // Set only after all posters have returned. Stopping the owner earlier could leave a poster
    // waiting for a task that nobody runs.
    stop = true;
    owner.join();
    EXPECT_EQ(returned.load(), 3);
    // Only the count is checked, since the order in which the three threads get to post is not
    // fixed.
    EXPECT_EQ(order.size(), 3u);
}

TEST(CallQueue, WaitingCallWithoutRunningOwnerFailsAtOnce)
{
    CPerformFunction queue([] { return std::int64_t(0); }, false);
    bool ran = false;
    EXPECT_EQ(runOnRenderThread(queue, [&] { ran = true; return S_OK; }, "CProgramListRender::Close"), E_FAIL);
    EXPECT_FALSE(ran);
    // The refused call must not stay queued, or it would run later although its caller was told
    // that it failed.
    EXPECT_EQ(queue.pendingCount(), 0u);
    // Calls that do not wait are still queued for when the owner runs.
    EXPECT_TRUE(queue.Post([&] { ran = true; }, "CProgramListRender::CreateProgram"));
    queue.setOwnerRunning(true);
    queue.RunPending();
    EXPECT_TRUE(ran);
}

// An owner that runs but never takes the call up (held, stalled): the caller gives up at the wait
// limit, the call is withdrawn and never runs later; a call the owner has begun is waited for.
TEST(CallQueue, WaitingCallsEndAtTheWaitLimit)
{
    using namespace std::chrono;
    CPerformFunction queue([] { return std::int64_t(0); });
    queue.setWaitLimit(milliseconds(200));
    bool ran = false;
    const auto start = steady_clock::now();
    // The task refers to locals of its caller, who goes on after the limit. Withdrawing it keeps a
    // later run from using variables that may be gone.
    EXPECT_EQ(runOnRenderThread(queue, [&] { ran = true; return S_OK; }, "CFileRender::IsLoaded"), E_FAIL);
    EXPECT_GE(steady_clock::now() - start, milliseconds(200));
    EXPECT_EQ(queue.pendingCount(), 0u) << "the call was not withdrawn";
    queue.RunPending();
    EXPECT_FALSE(ran);

    // Begun before the limit, finished after it: the caller gets its result.
    std::atomic<bool> begun{false};
    std::atomic<bool> release{false};
    std::atomic<HRESULT> result{E_FAIL};
    std::thread poster([&] {
        result = runOnRenderThread(queue, [&] {
            begun = true;
            while (!release.load())
                std::this_thread::yield();
            return S_OK;
        }, "CFileRender::GetFullInfo");
    });
    std::thread owner([&] {
        // Waits until the call is queued, because this thread drains the queue only once and would
        // miss a later post.
        while (queue.pendingCount() == 0)
            std::this_thread::yield();
        queue.RunPending();
    });
    while (!begun.load())
        std::this_thread::yield();
    // 400 ms against a limit of 200: the limit passes while the task is running, so S_OK shows
    // that it only applies until a call has begun.
    std::this_thread::sleep_for(milliseconds(400)); // past the limit while the call runs
    release = true;
    owner.join();
    poster.join();
    EXPECT_EQ(result.load(), S_OK);
}

TEST(CallQueue, OwnerStoppingFailsQueuedWaitingCalls)
{
    CPerformFunction queue([] { return std::int64_t(0); });
    // Starts as success, so E_FAIL can only come from the call itself.
    std::atomic<HRESULT> result{S_OK};
    std::thread poster([&] { result = runOnRenderThread(queue, [] { return S_OK; }, "CProgramListRender::Capture"); });
    // Stopping before the post would test the immediate refusal instead of a call that is already
    // waiting.
    while (queue.pendingCount() == 0)
        std::this_thread::yield();
    queue.setOwnerRunning(false);
    poster.join();
    EXPECT_EQ(result.load(), E_FAIL);
}

TEST(CallQueue, DestroyingTheQueueCompletesWaitersWithFailureAndRunsNothing)
{
    auto queue = std::make_unique<CPerformFunction>([] { return std::int64_t(0); });
    std::atomic<bool> ran{false};
    std::atomic<HRESULT> result{S_OK};
    queue->Post([&] { ran = true; }, "not waiting");
    std::thread poster([&] {
        result = runOnRenderThread(*queue, [&] { ran = true; return S_OK; }, "CProgramListRender::RemoveFile");
    });
    // Two entries: the plain post and the blocked caller's. Both have to be queued before the
    // queue is destroyed.
    while (queue->pendingCount() < 2)
        std::this_thread::yield();
    queue.reset();
    poster.join();
    EXPECT_EQ(result.load(), E_FAIL);
    EXPECT_FALSE(ran.load());
}

TEST(CallQueue, CallsPostedWithoutWaitingAreFreedOnce)
{
    // Each call owns a counted token: every token must be released exactly once.
    auto token = std::make_shared<int>(0);
    {
        Queue q;
        // Each task holds a copy of the token, so use_count() is 1 plus the tasks not yet freed. A
        // count of 1 means that all 40 are gone.
        for (int i = 0; i < 20; ++i)
            q.queue.Post([token] {}, "fire and forget");
        std::thread other([&] {
            for (int i = 0; i < 20; ++i)
                q.queue.Post([token] {}, "from another thread");
        });
        q.queue.RunPending();
        other.join();
        q.queue.RunPending();
        q.queue.RunPending();
        EXPECT_EQ(token.use_count(), 1);
        // Never run, so the queue's destructor has to free this one.
        q.queue.Post([token] {}, "left pending");
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(CallQueue, OwnerWaitsForPostsInsteadOfPolling)
{
    using namespace std::chrono;
    Queue q;
    // Nothing posted since the last run: the wait lasts its limit.
    q.queue.RunPending();
    auto start = steady_clock::now();
    q.queue.WaitForPost(40);
    EXPECT_GE(steady_clock::now() - start, milliseconds(40));

    // A post made after the last run (even before the wait) ends it at once.
    q.post("early", 0);
    start = steady_clock::now();
    // A limit of 30 seconds with a check at 10 tells a wake-up from a timeout even on a slow
    // machine.
    q.queue.WaitForPost(30000);
    EXPECT_LT(steady_clock::now() - start, seconds(10));
    q.queue.RunPending();
    EXPECT_EQ(q.ran, std::vector<std::string>{"early"});

    // A post from another thread wakes the waiting owner.
    std::thread poster([&] {
        std::this_thread::sleep_for(milliseconds(20));
        q.post("late", 0);
    });
    start = steady_clock::now();
    q.queue.WaitForPost(30000);
    EXPECT_LT(steady_clock::now() - start, seconds(10));
    // Joined before draining, so the post is complete and the task is sure to be in the queue.
    poster.join();
    q.queue.RunPending();
    EXPECT_EQ(q.ran.back(), "late");

    // Without a limit (a worker whose calls are never held): the same, a
    // post made before the wait or during it ends it (a hang is the failure).
    q.post("before", 0);
    q.queue.WaitForPost();
    q.queue.RunPending();
    std::thread later([&] {
        std::this_thread::sleep_for(milliseconds(20));
        q.post("during", 0);
    });
    q.queue.WaitForPost();
    later.join();
    q.queue.RunPending();
    EXPECT_EQ(q.ran.back(), "during");
}
