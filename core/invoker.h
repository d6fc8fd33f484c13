#pragma once
// Invokers carry work from one thread to another. An InvokerHelper runs
// Actions in the thread that constructed it: at once when the caller is
// already there, otherwise through that thread's event loop, optionally
// coalesced by a key or with the caller waiting.
//
// InvokerHelper::instance() is the main-thread invoker (the main thread must
// request it first); VThreadHelper::instance() is the worker thread, which has
// its own invoker while its event loop runs.

#include "core/instance.h"

#include <QMetaType>
#include <QObject>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

using Action = std::function<void()>;
// Address of the object whose work is coalesced.
using UniqueKey = void*;

Q_DECLARE_METATYPE(Action)

class InvokerHelper : public QObject, public Instance<InvokerHelper>
{
    Q_OBJECT

public:
    // No time limit for invokeAndWait.
    static constexpr std::uint32_t NoLimit = 0xFFFFFFFFu;

    // Belongs to the constructing thread; disabled until enable().
    InvokerHelper();
    // Belongs to owner (moved there from the constructing thread), whose
    // event loop runs the queued actions; disabled until enable().
    explicit InvokerHelper(QThread* owner);
    ~InvokerHelper() override;

    void enable() { m_enabled.store(true, std::memory_order_relaxed); }
    void disable() { m_enabled.store(false, std::memory_order_relaxed); }
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }

    // Runs the action now in the owner thread, queues it from any other thread.
    bool invoke(Action action);
    // Always queued, also from the owner thread.
    void invokeQueued(Action action);
    // At most one queued call per key: later requests are dropped until it starts.
    void invokeUnique(UniqueKey key, Action action);
    // Runs the action in the owner thread and waits until it ran, or the time
    // limit (ms) passed. Returns at once when the invoker is disabled, or is
    // destroyed or disabled before the action runs.
    void invokeAndWait(Action action, std::uint32_t timeLimitMs = NoLimit);

    // Runs the calling thread's events (no user input) until the condition
    // holds or the time runs out; true means the time ran out without the
    // condition holding.
    static bool waitUntil(int timeLimitMs, const std::function<bool()>& condition);

public slots:
    void slot_executeAction(Action action);

private slots:
    // Runs the oldest queued action (one per wake-up, so in the order queued).
    void slot_runQueued();

private:
    friend class VThreadHelper;
    struct WaitState;
    struct Releaser;
    struct Queued
    {
        Action action;
        bool unique = false;
        UniqueKey key = nullptr;
    };
    // Queues the action wrapped so that the returned state is released when it
    // has run or when the wrapper is dropped unrun.
    std::shared_ptr<WaitState> queueForWait(Action action);
    static void wait(const std::shared_ptr<WaitState>& state, std::uint32_t timeLimitMs);
    // Hands the action over in m_queue and posts its wake-up to the owner
    // thread's event loop. The action itself never travels in the toolkit's
    // event: the hand-over is made under a standard mutex, which
    // ThreadSanitizer sees (the toolkit is not built with it), so it checks
    // what queued actions read against what their callers wrote.
    void enqueue(Queued queued);

    QThread* m_ownerThread;
    std::atomic<bool> m_enabled{false};
    QSet<UniqueKey> m_pendingKeys;
    std::mutex m_pendingKeysMutex;
    std::deque<Queued> m_queue;  // dropped unrun with the invoker
    std::mutex m_queueMutex;
};

// The worker thread with its own event loop and invoker.
class VThreadHelper : public QThread, public Instance<VThreadHelper>
{
    Q_OBJECT

public:
    VThreadHelper();
    // Quits the loop and waits for the thread, so that the object can go at exit.
    ~VThreadHelper() override;

    // Starts the thread and returns once its invoker exists, so that work
    // posted right after the start is not lost.
    void start(QThread::Priority priority = QThread::InheritPriority);

    // Queued to the worker (at once on the worker itself); nothing when its loop is not running.
    void post(Action action);
    // Waits for the action on the worker; returns at once when its loop is not running.
    void invokeAndWait(Action action, std::uint32_t timeLimitMs = InvokerHelper::NoLimit);

protected:
    void run() override;

private:
    InvokerHelper* m_invoker = nullptr;
    std::mutex m_invokerMutex;  // guards m_invoker against the end of the loop
    QSemaphore m_invokerReady;
};
