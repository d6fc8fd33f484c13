// Engine notifications: records handed to the host's OnNotify, either at once
// on the posting thread or, in posting order, on the queue's worker thread.
#pragma once

#include "engine/base/callback.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pellumar {

enum NotifyCategory : std::uint32_t {
    kNotifyPlaylist = 0,
    kNotifyFile = 1,
    kNotifyProgram = 2,
    kNotifyTimeSync = 3,
    kNotifyScene = 4,
    kNotifyEncoding = 5,
};

enum NotifyCode : std::uint32_t {
    kNotifyBaseTimeTick = 16,
    kNotifyBaseOffsetAdopted = 17,
    kNotifyBaseAlignFailed = 18,
    kNotifyTimeDeviceFailed = 19,
    kNotifyEncodeProgress = 20,
    kNotifyEncodeFinished = 21,
    kNotifyRenderItemRemoved = 22,
};

// 24 bytes, read by the host field by field.
struct EngineNotification {
    std::uint32_t code = 0;
    std::uint32_t category = 0;
    union {
        void* object;        // categories 0, 1, 2 and 4
        std::int64_t number; // categories 3 and 5
    };
    std::int64_t value = 0;

    EngineNotification()
        : number(0)
    {
    }
};
static_assert(sizeof(EngineNotification) == 24);
static_assert(offsetof(EngineNotification, value) == 16);

// What the object field of a play list notification points to.
struct PlaylistNotification {
    std::uint32_t code = 0;
    std::uint32_t zero1 = 0;
    void* playlist = nullptr;
    std::int32_t entryId = 0;
    std::uint32_t zero2 = 0;
};
static_assert(sizeof(PlaylistNotification) == 24);

class NotifyQueue {
public:
    // The process-wide queue, made on first use.
    static NotifyQueue& instance();
    // Discards what is pending, waits for a delivery in progress and frees the
    // process-wide queue; the next instance() makes a new one.
    static void shutdown();

    NotifyQueue() = default;
    ~NotifyQueue();
    NotifyQueue(const NotifyQueue&) = delete;
    NotifyQueue& operator=(const NotifyQueue&) = delete;

    void setCallback(IVideoPlayerCallback* callback);
    // -1: no callback, dropped; 0: queued for the worker; 1: delivered at once.
    int post(const EngineNotification& record, bool async);

    // Empties the pending list, clears the callback and waits for the worker to end.
    void stop();

    bool workerRunning() const;
    // True while stop() runs.
    bool stopping() const { return stopping_.load(); }

private:
    void worker();

    mutable std::recursive_mutex lock_;
    std::deque<EngineNotification> pending_;
    IVideoPlayerCallback* callback_ = nullptr;
    bool workerRunning_ = false;
    std::atomic<bool> stopping_{false}; // set before stop() waits for the lock: nothing more is delivered
    std::thread worker_;
};

} // namespace pellumar
