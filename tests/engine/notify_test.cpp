/*
 * Tests NotifyQueue, which passes engine notifications to a host callback either at once on the
 * posting thread or later on a worker thread. Recorder plays the host: it notes code and thread of
 * each record, can hold a delivery until it is released, and can run a hook that posts again from
 * within a delivery. The second argument of post chooses asynchronous delivery, and the tests
 * expect 0 for a queued record, 1 for a delivered one and -1 for a refused one. A queue refuses
 * records until it has a callback, and again once it is stopped.
 */
#include "engine/base/notify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace pellumar;

namespace {

class Recorder : public IVideoPlayerCallback {
public:
    struct Seen {
        std::uint32_t code;
        std::thread::id thread;
    };
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return false; }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}
    void OnNotify(EngineNotification* n) override
    {
        // The hook runs before the mutex is taken, because it may post synchronously and so enter
        // OnNotify again on the same thread, which would deadlock on a held std::mutex. A record
        // delivered from within the hook is therefore noted before the outer one.
        if (onDeliver)
            onDeliver(n->code);
        std::unique_lock lock(mutex);
        if (blockCode && n->code == blockCode) {
            blocked = true;
            changed.notify_all();
            // The wait gives up the mutex while it sleeps, so unblock can take it and clear
            // blockCode. The record is noted after that.
            changed.wait(lock, [this] { return !blockCode; });
        }
        seen.push_back({n->code, std::this_thread::get_id()});
        if (n->category == kNotifyPlaylist) {
            auto* p = static_cast<PlaylistNotification*>(n->object);
            // The id is copied during the call, since the poster may delete the object as soon as
            // post returns.
            playlistEntries.push_back(p->entryId);
        }
        changed.notify_all();
    }
    // Has no time limit, so a record that never arrives shows as a hanging test.
    void waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return seen.size() >= count; });
    }
    // blocked is not reset, so this also returns when the delivery was held before the call.
    void waitBlocked()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return blocked; });
    }
    void unblock()
    {
        std::lock_guard lock(mutex);
        blockCode = 0;
        changed.notify_all();
    }
    std::vector<std::uint32_t> codes()
    {
        std::lock_guard lock(mutex);
        std::vector<std::uint32_t> out;
        for (auto& s : seen)
            out.push_back(s.code);
        return out;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Seen> seen;
    std::vector<std::int32_t> playlistEntries;
    std::uint32_t blockCode = 0;
    bool blocked = false;
    std::function<void(std::uint32_t)> onDeliver;
};

EngineNotification note(std::uint32_t code, std::uint32_t category = kNotifyFile)
{
    EngineNotification n;
    n.code = code;
    n.category = category;
    return n;
}

} // namespace

TEST(Notifications, RecordLayoutIsFixed)
{
    EngineNotification n;
    n.number = -5;
    EXPECT_EQ(sizeof n, 24u);
    EXPECT_EQ(offsetof(EngineNotification, category), 4u);
    EXPECT_EQ(offsetof(EngineNotification, number), 8u);
    EXPECT_EQ(offsetof(PlaylistNotification, entryId), 16u);
}

TEST(Notifications, WithoutCallbackNothingIsQueued)
{
    NotifyQueue queue;
    EXPECT_EQ(queue.post(note(9), true), -1);
    EXPECT_EQ(queue.post(note(9), false), -1);
    EXPECT_FALSE(queue.workerRunning());
}

TEST(Notifications, AsynchronousRecordsArriveInPostingOrderOnTheWorker)
{
    Recorder host;
    NotifyQueue queue;
    queue.setCallback(&host);
    // Each thread is joined before the next one starts, which fixes the posting order although
    // three different threads post.
    for (std::uint32_t code : {1u, 2u, 3u})
        std::thread([&, code] { EXPECT_EQ(queue.post(note(code), true), 0); }).join();
    host.waitFor(3);
    EXPECT_EQ(host.codes(), (std::vector<std::uint32_t>{1, 2, 3}));
    for (auto& s : host.seen)
        EXPECT_NE(s.thread, std::this_thread::get_id());
}

TEST(Notifications, SynchronousRecordOvertakesPendingOnes)
{
    // While record 1 is being delivered, 2 and 3 are queued behind it; the
    // synchronous 13 posted then is delivered at once, before them.
    Recorder host;
    NotifyQueue queue;
    queue.setCallback(&host);
    host.onDeliver = [&](std::uint32_t code) {
        if (code != 1)
            return;
        EXPECT_EQ(queue.post(note(2), true), 0);
        EXPECT_EQ(queue.post(note(3), true), 0);
        EXPECT_EQ(queue.post(note(13), false), 1);
    };
    queue.post(note(1), true);
    host.waitFor(4);
    // 13 stands before 1 because it was delivered inside the hook, before Recorder noted record 1
    // itself.
    EXPECT_EQ(host.codes(), (std::vector<std::uint32_t>{13, 1, 2, 3}));
}

TEST(Notifications, SynchronousRecordIsDeliveredOnThePostingThread)
{
    Recorder host;
    NotifyQueue queue;
    queue.setCallback(&host);
    auto* entry = new PlaylistNotification;
    entry->code = 9;
    entry->entryId = 42;
    EngineNotification n = note(9, kNotifyPlaylist);
    n.object = entry;
    EXPECT_EQ(queue.post(n, false), 1);
    delete entry; // the host copied what it needed during the call
    // No waitFor is needed: a synchronous post returns after the delivery.
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(host.seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(host.playlistEntries, std::vector<std::int32_t>{42});
}

TEST(Notifications, WorkerEndsWhenIdleAndANewOneStartsLater)
{
    Recorder host;
    NotifyQueue queue;
    queue.setCallback(&host);
    queue.post(note(2), true);
    host.waitFor(1);
    // The worker ends by itself some time after its last record. Waiting for that makes sure the
    // next post has to start a new one.
    while (queue.workerRunning())
        std::this_thread::yield();
    EXPECT_EQ(queue.post(note(9), true), 0);
    host.waitFor(2);
    EXPECT_EQ(host.codes(), (std::vector<std::uint32_t>{2, 9}));
}

TEST(Notifications, StopDiscardsPendingAndWaitsForTheDeliveryInProgress)
{
    Recorder host;
    NotifyQueue queue;
    queue.setCallback(&host);
    host.blockCode = 1;
    // Records 2 and 3 are posted from within the delivery of 1, so they are certain to be pending
    // when stop is called.
    host.onDeliver = [&](std::uint32_t code) {
        if (code == 1) {
            queue.post(note(2), true);
            queue.post(note(3), true);
        }
    };
    queue.post(note(1), true);
    host.waitBlocked();
    std::thread stopper([&] { queue.stop(); });
    // Record 1 is released just after the stop has begun. Released earlier, the worker could go on
    // to deliver 2 and 3.
    while (!queue.stopping())
        std::this_thread::yield();
    host.unblock();
    stopper.join();
    EXPECT_EQ(host.codes(), std::vector<std::uint32_t>{1});
    EXPECT_FALSE(queue.workerRunning());
    EXPECT_EQ(queue.post(note(4), true), -1);
}

TEST(Notifications, ProcessWideQueueIsMadeAgainAfterShutdown)
{
    Recorder host;
    NotifyQueue::instance().setCallback(&host);
    EXPECT_EQ(NotifyQueue::instance().post(note(9), false), 1);
    NotifyQueue::shutdown();
    // The queue made after shutdown has no callback, so it refuses the record until a host
    // registers again.
    EXPECT_EQ(NotifyQueue::instance().post(note(9), false), -1);
    NotifyQueue::shutdown();
}
