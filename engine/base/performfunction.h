// Call queue: calls from foreign threads, run in order by the owner's thread
// at a fixed point of its loop. Calls may carry a due time (held while it lies
// less than 2000 ms ahead) and may be held back by the owner by name.
#pragma once

#include "engine/base/com.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pellumar {

class CPerformFunction {
public:
    using Call = std::function<void()>;
    using NowFn = std::function<std::int64_t()>;

    // now gives the time that due times are compared with (by default the
    // engine's current frame time). ownerRunning: whether the owner's thread
    // runs the queue from the start (see setOwnerRunning).
    explicit CPerformFunction(NowFn now = {}, bool ownerRunning = true);
    virtual ~CPerformFunction();
    CPerformFunction(const CPerformFunction&) = delete;
    CPerformFunction& operator=(const CPerformFunction&) = delete;

    // Asked for the head task before it runs; true holds it and everything behind it.
    virtual bool ShouldHold(const std::string& name) { return false; }
    // Runs the due tasks; owner's thread only.
    virtual void RunPending();
    // Queues a call. Without wait it returns true at once. With wait it blocks
    // until the owner ran the call and returns true, or returns false when the
    // call was not run: the owner's thread is not running, the queue discarded
    // the call, or the owner did not take it up within the wait limit (the call
    // is then withdrawn and the expiry logged; a call the owner has begun is
    // waited for to its end).
    virtual bool Post(Call call, const char* name, std::int64_t due = 0, bool wait = false);
    // How long a waiting post waits for the owner to take its call up.
    void setWaitLimit(std::chrono::milliseconds limit) { waitLimitMs_.store(limit.count()); }
    std::chrono::milliseconds waitLimit() const { return std::chrono::milliseconds(waitLimitMs_.load()); }
    // The wait limit of new queues: generous, for a loaded machine (the render
    // thread then may take seconds per tick).
    static constexpr std::chrono::milliseconds kDefaultWaitLimit{60000};
    // Owner's thread, between two RunPending: blocks until a call was posted
    // since the last RunPending returned, at most limitMs. Calls held back or
    // not yet due do not end the wait early; the limit bounds how late they run.
    void WaitForPost(int limitMs);
    // The same without a limit, for a queue whose calls are never held back
    // nor timed: its owner sleeps until there is a call to run.
    void WaitForPost();

    // The owner says whether its thread runs this queue. While it does not,
    // waiting posts fail at once; switching it off fails the waiting posts
    // that are still queued (their calls are not run).
    void setOwnerRunning(bool running);
    bool ownerRunning() const { return ownerRunning_.load(); }

    std::size_t pendingCount() const;

private:
    struct Task {
        Call call;
        std::string name;
        std::int64_t due = 0;
        bool wait = false;
        std::atomic<bool> released{false};
        bool done = false; // guarded by mutex
        bool ran = false;  // guarded by mutex
        std::mutex mutex;
        std::condition_variable cv;
    };

    static void complete(Task* task, bool ran);
    std::int64_t now() const;

    NowFn now_;
    std::atomic<bool> ownerRunning_;
    std::atomic<std::int64_t> waitLimitMs_{kDefaultWaitLimit.count()};
    mutable std::mutex lock_;
    std::vector<Task*> pending_;
    std::vector<Task*> finished_;
    // Posts counted under lock_; the count when RunPending last returned.
    std::uint64_t posts_ = 0;
    std::uint64_t seenPosts_ = 0;
    std::condition_variable posted_;
};

// Posts a call with an HRESULT result, waits for it and returns its result;
// E_FAIL when the call could not run (owner not running, queue destroyed).
HRESULT runOnRenderThread(CPerformFunction& queue, std::function<HRESULT()> call, const char* name,
                          std::int64_t due = 0);

// Whether the calling thread is the owner thread with the id (0: no owner yet).
bool isOwnerThread(const std::atomic<unsigned>& ownerId);

// Runs the call at once on the owner's thread. Elsewhere it is queued: with
// wait the caller gets its result (E_FAIL when the owner could not run it),
// without wait S_OK at once.
HRESULT routeToOwner(CPerformFunction& queue, bool onOwnerThread, const char* name, std::function<HRESULT()> call,
                     bool wait);

} // namespace pellumar
