/*
 * Hands notification records to the host's callback, either within post() or through a worker
 * thread that post() starts when none is running and that ends once the list is empty. Both
 * deliver while holding lock_, so setCallback() from another thread returns only after a delivery
 * in progress. The lock is recursive, which lets a callback post again from within a delivery.
 */
#include "engine/base/notify.h"

#include "engine/base/threadname.h"

#include <memory>

namespace pellumar {

namespace {
std::mutex g_instanceLock;
NotifyQueue* g_instance = nullptr;
} // namespace

NotifyQueue& NotifyQueue::instance()
{
    std::lock_guard lock(g_instanceLock);
    if (!g_instance)
        g_instance = new NotifyQueue;
    return *g_instance;
}

void NotifyQueue::shutdown()
{
    NotifyQueue* queue = nullptr;
    {
        std::lock_guard lock(g_instanceLock);
        queue = g_instance;
        g_instance = nullptr;
    }
    // Deleted after the instance lock is released, since the delete waits for a running delivery
    // whose callback may itself call instance().
    delete queue;
}

NotifyQueue::~NotifyQueue()
{
    stop();
}

void NotifyQueue::setCallback(IVideoPlayerCallback* callback)
{
    std::lock_guard lock(lock_);
    callback_ = callback;
}

int NotifyQueue::post(const EngineNotification& record, bool async)
{
    std::lock_guard lock(lock_);
    if (!callback_)
        return -1;
    if (!async) {
        EngineNotification copy = record;
        callback_->OnNotify(&copy);
        return 1;
    }
    pending_.push_back(record);
    if (!workerRunning_) {
        // A worker that ended earlier no longer needs the lock: joining it here cannot block for long.
        if (worker_.joinable())
            worker_.join();
        workerRunning_ = true;
        worker_ = std::thread([this] {
            setCurrentThreadName("NotifyQueue");
            worker();
        });
    }
    return 0;
}

void NotifyQueue::worker()
{
    for (;;) {
        std::lock_guard lock(lock_);
        if (pending_.empty()) {
            // Cleared under the same lock that found the list empty, so a later post() starts a
            // new worker and its record is not stranded.
            workerRunning_ = false;
            return;
        }
        EngineNotification record = pending_.front();
        pending_.pop_front();
        // Delivered under the lock, like a synchronous post: deliveries never overlap.
        if (callback_ && !stopping_.load())
            callback_->OnNotify(&record);
    }
}

void NotifyQueue::stop()
{
    std::thread current;
    stopping_.store(true);
    {
        std::lock_guard lock(lock_);
        pending_.clear();
        callback_ = nullptr;
        // Moved out so that the join below runs without lock_, which the worker needs to see the
        // empty list and end.
        current = std::move(worker_);
    }
    if (current.joinable()) {
        if (current.get_id() == std::this_thread::get_id())
            current.detach(); // stopped from inside a delivery: the worker ends on its own
        else
            current.join();
    }
    stopping_.store(false);
}

bool NotifyQueue::workerRunning() const
{
    std::lock_guard lock(lock_);
    return workerRunning_;
}

} // namespace pellumar
