/*
 * Carries calls from other threads to the owner's thread: Post() queues a task, wakes resting
 * render loops and, if asked, blocks until RunPending() has run it. lock_ guards both task lists
 * and the post counts, while each task's own mutex guards its result. A waited task is deleted by
 * its poster, any other by the queue once the poster has let go of it.
 */
#include "engine/base/performfunction.h"

#include "engine/base/log.h"
#include "engine/base/renderwake.h"
#include "engine/base/threadname.h"
#include "engine/clock/masterclock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pellumar {

namespace {
constexpr std::int64_t kHoldWindowMs = 2000;
}

CPerformFunction::CPerformFunction(NowFn now, bool ownerRunning)
    : now_(std::move(now))
    , ownerRunning_(ownerRunning)
{
}

CPerformFunction::~CPerformFunction()
{
    {
        std::lock_guard lock(lock_);
        // Calls still queued are dropped unrun: a waiting poster gets false and deletes its task,
        // while the others go to finished_, where the loop below waits for Post() to set released
        // before freeing them.
        for (Task* task : pending_) {
            task->call = nullptr;
            if (task->wait)
                complete(task, false);
            else
                finished_.push_back(task);
        }
        pending_.clear();
    }
    for (Task* task : finished_) {
        while (!task->released.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        delete task;
    }
    finished_.clear();
}

std::int64_t CPerformFunction::now() const
{
    return now_ ? now_() : currentFrameTime();
}

// Notifies while holding the mutex, since the waiter deletes the task once it sees done; the task
// must not be touched after this call.
void CPerformFunction::complete(Task* task, bool ran)
{
    std::lock_guard lock(task->mutex);
    task->ran = ran;
    task->done = true;
    task->cv.notify_all();
}

bool CPerformFunction::Post(Call call, const char* name, std::int64_t due, bool wait)
{
    auto* task = new Task;
    task->call = std::move(call);
    task->name = name ? name : "";
    task->due = due;
    task->wait = wait;
    // Read while the queue surely lives: once the call is queued, its owner
    // may take it up and destroy the queue before this call waits.
    const std::chrono::milliseconds limit = waitLimit();
    {
        std::lock_guard lock(lock_);
        // Checked under the lock setOwnerRunning() takes, so a waiting call cannot slip in behind
        // its sweep and sit there until the limit.
        if (wait && !ownerRunning_.load()) {
            delete task;
            return false;
        }
        pending_.push_back(task);
        ++posts_;
        // Notified under the lock: once it is released, the queue may be
        // destroyed by its owner while this call still waits for its task.
        posted_.notify_all();
    }
    // A render loop resting between ticks takes the call up at once.
    wakeRenderLoops();
    if (!wait) {
        // The last access to the task here; until then the owner must not delete it, though it may
        // already have run the call.
        task->released.store(true);
        return true;
    }
    bool ran = false;
    bool finished = false;
    {
        std::unique_lock lock(task->mutex);
        finished = task->cv.wait_for(lock, limit, [task] { return task->done; });
    }
    if (!finished) {
        // Withdrawn unless the owner has taken it up: a call it has begun may use the caller's data.
        bool withdrawn = false;
        {
            std::lock_guard lock(lock_);
            auto it = std::find(pending_.begin(), pending_.end(), task);
            if (it != pending_.end()) {
                pending_.erase(it);
                withdrawn = true;
            }
        }
        writeLog("%s waited %lld ms for its owner thread: %s", task->name.c_str(),
                 static_cast<long long>(limit.count()),
                 withdrawn ? "withdrawn" : "the call has begun and is waited for");
        if (withdrawn) {
            delete task;
            return false;
        }
    }
    {
        std::unique_lock lock(task->mutex);
        task->cv.wait(lock, [task] { return task->done; });
        ran = task->ran;
    }
    delete task;
    return ran;
}

void CPerformFunction::setOwnerRunning(bool running)
{
    std::lock_guard lock(lock_);
    ownerRunning_.store(running);
    if (running)
        return;
    // Stable, so calls posted without wait stay queued in their order.
    auto waiting = std::stable_partition(pending_.begin(), pending_.end(), [](Task* t) { return !t->wait; });
    for (auto it = waiting; it != pending_.end(); ++it) {
        (*it)->call = nullptr;
        complete(*it, false);
    }
    pending_.erase(waiting, pending_.end());
}

void CPerformFunction::WaitForPost(int limitMs)
{
    std::unique_lock lock(lock_);
    posted_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return posts_ != seenPosts_; });
}

void CPerformFunction::WaitForPost()
{
    std::unique_lock lock(lock_);
    posted_.wait(lock, [this] { return posts_ != seenPosts_; });
}

std::size_t CPerformFunction::pendingCount() const
{
    std::lock_guard lock(lock_);
    return pending_.size();
}

void CPerformFunction::RunPending()
{
    {
        std::lock_guard lock(lock_);
        auto keep = std::partition(finished_.begin(), finished_.end(), [](Task* t) { return !t->released.load(); });
        for (auto it = keep; it != finished_.end(); ++it)
            delete *it;
        finished_.erase(keep, finished_.end());
    }
    for (;;) {
        Task* task = nullptr;
        {
            std::lock_guard lock(lock_);
            // Recorded under the lock that sees the list, so a post arriving after the return
            // makes the counts differ and WaitForPost() returns at once.
            seenPosts_ = posts_;
            if (pending_.empty())
                return;
            Task* head = pending_.front();
            if (head->due != 0) {
                const std::int64_t t = now();
                // With t at 10000, a due time of 11000 holds the queue, while 9000 and 12000 pass:
                // a call 2000 ms or more ahead is not held.
                if (t < head->due && head->due < t + kHoldWindowMs)
                    return;
            }
            // Asked under lock_, which is not recursive, so an override must not call Post() or
            // pendingCount() on this queue.
            if (ShouldHold(head->name))
                return;
            pending_.erase(pending_.begin());
            task = head;
        }
        if (task->call)
            task->call();
        // Frees the captured values on the owner's thread before a waiter learns that its call is
        // done.
        task->call = nullptr;
        if (!task->wait) {
            std::lock_guard lock(lock_);
            finished_.push_back(task);
            continue;
        }
        complete(task, true);
    }
}

HRESULT runOnRenderThread(CPerformFunction& queue, std::function<HRESULT()> call, const char* name, std::int64_t due)
{
    HRESULT result = E_FAIL;
    // Capturing locals by reference works because a waiting Post() returns only once the call has
    // ended or can no longer run.
    const bool ran = queue.Post([&result, &call] { result = call(); }, name, due, true);
    return ran ? result : E_FAIL;
}

bool isOwnerThread(const std::atomic<unsigned>& ownerId)
{
    const unsigned id = ownerId.load();
    return id != 0 && id == currentThreadId();
}

HRESULT routeToOwner(CPerformFunction& queue, bool onOwnerThread, const char* name, std::function<HRESULT()> call,
                     bool wait)
{
    // Queued with wait, the owner's own call would block the very thread that has to run it.
    if (onOwnerThread)
        return call();
    if (!wait) {
        queue.Post([call = std::move(call)] { call(); }, name);
        return S_OK;
    }
    return runOnRenderThread(queue, std::move(call), name);
}

} // namespace pellumar
