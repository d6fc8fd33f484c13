#include "core/invoker.h"

#include "core/commandmanager.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

void registerInvokerTypes()
{
    // A second registration of a name changes nothing.
    qRegisterMetaType<Action>("Action");
    qRegisterMetaType<UniqueKey>("UniqueKey");  // an alias of void*
}

}  // namespace

// Completion of one waited-for action. Released when the action has run, or
// when the last copy of its wrapper is destroyed unrun (dropped by a disabled
// invoker, or discarded with an invoker whose loop has ended).
struct InvokerHelper::WaitState
{
    std::mutex mutex;
    std::condition_variable done;
    bool released = false;

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        done.notify_all();
    }
};

struct InvokerHelper::Releaser
{
    std::shared_ptr<WaitState> state;
    ~Releaser() { state->release(); }
};

InvokerHelper::InvokerHelper() : m_ownerThread(QThread::currentThread())
{
    registerInvokerTypes();
}

InvokerHelper::InvokerHelper(QThread* owner) : m_ownerThread(owner)
{
    registerInvokerTypes();
    if (owner != QThread::currentThread())
        moveToThread(owner);
}

InvokerHelper::~InvokerHelper() = default;

bool InvokerHelper::invoke(Action action)
{
    if (QThread::currentThread() == thread()) {
        slot_executeAction(std::move(action));
        return true;
    }
    enqueue({std::move(action)});
    return true;
}

void InvokerHelper::invokeQueued(Action action)
{
    enqueue({std::move(action)});
}

void InvokerHelper::enqueue(Queued queued)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(queued));
    }
    QMetaObject::invokeMethod(this, "slot_runQueued", Qt::QueuedConnection);
}

void InvokerHelper::slot_runQueued()
{
    Queued next;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty())
            return;
        next = std::move(m_queue.front());
        m_queue.pop_front();
    }
    if (next.unique) {
        // From here a new request of the key is queued anew.
        std::lock_guard<std::mutex> lock(m_pendingKeysMutex);
        m_pendingKeys.remove(next.key);
    }
    if (isEnabled() && next.action)
        next.action();
}

void InvokerHelper::invokeUnique(UniqueKey key, Action action)
{
    if (QThread::currentThread() == m_ownerThread) {
        // Runs even when disabled, unlike invoke().
        if (action)
            action();
        return;
    }
    if (!isEnabled())
        return;
    {
        std::lock_guard<std::mutex> lock(m_pendingKeysMutex);
        if (m_pendingKeys.contains(key))
            return;  // the call already queued for this key runs later
        m_pendingKeys.insert(key);
    }
    enqueue({std::move(action), true, key});
}

std::shared_ptr<InvokerHelper::WaitState> InvokerHelper::queueForWait(Action action)
{
    auto state = std::make_shared<WaitState>();
    auto releaser = std::shared_ptr<Releaser>(new Releaser{state});
    Action wrapper = [action = std::move(action), releaser]() {
        if (action)
            action();
        releaser->state->release();
    };
    releaser.reset();  // from here only the wrapper's copies hold it
    enqueue({std::move(wrapper)});
    return state;
}

void InvokerHelper::wait(const std::shared_ptr<WaitState>& state, std::uint32_t timeLimitMs)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    if (timeLimitMs == NoLimit)
        state->done.wait(lock, [&] { return state->released; });
    else
        state->done.wait_for(lock, std::chrono::milliseconds(timeLimitMs), [&] { return state->released; });
}

void InvokerHelper::invokeAndWait(Action action, std::uint32_t timeLimitMs)
{
    if (QThread::currentThread() == m_ownerThread) {
        if (isEnabled() && action)
            action();
        return;
    }
    // A disabled invoker drops the action: waiting for it would only hang.
    if (!isEnabled())
        return;
    wait(queueForWait(std::move(action)), timeLimitMs);
}

bool InvokerHelper::waitUntil(int timeLimitMs, const std::function<bool()>& condition)
{
    // Commands arriving while a running command waits here run after it.
    VCMD::VCommandWait commandWait;
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
    timer.start(timeLimitMs);
    bool holds = false;
    for (;;) {
        holds = condition();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (timedOut || holds)
            break;
        QThread::usleep(200);  // let other threads work instead of spinning
    }
    timer.stop();
    // A condition that held at its last try is no time-out, even when that
    // try itself (a request to a peer) outlasted the time.
    return !holds;
}

void InvokerHelper::slot_executeAction(Action action)
{
    if (isEnabled() && action)
        action();
}

VThreadHelper::VThreadHelper()
{
    registerInvokerTypes();
}

VThreadHelper::~VThreadHelper()
{
    quit();
    wait();
}

void VThreadHelper::start(QThread::Priority priority)
{
    if (isRunning())
        return;
    QThread::start(priority);
    m_invokerReady.acquire();
}

void VThreadHelper::run()
{
    auto* invoker = new InvokerHelper;
    invoker->enable();
    {
        std::unique_lock<std::mutex> lock(m_invokerMutex);
        m_invoker = invoker;
    }
    m_invokerReady.release();
    exec();
    {
        std::unique_lock<std::mutex> lock(m_invokerMutex);
        m_invoker = nullptr;
    }
    // Calls still queued are discarded with the invoker; their waiters are released.
    delete invoker;
}

void VThreadHelper::post(Action action)
{
    std::unique_lock<std::mutex> lock(m_invokerMutex);
    if (!m_invoker || !isRunning())
        return;
    if (QThread::currentThread() == this) {
        // On the worker itself the action runs now; it may post again.
        InvokerHelper* invoker = m_invoker;
        lock.unlock();
        invoker->invoke(std::move(action));
        return;
    }
    m_invoker->invoke(std::move(action));
}

void VThreadHelper::invokeAndWait(Action action, std::uint32_t timeLimitMs)
{
    std::shared_ptr<InvokerHelper::WaitState> state;
    {
        std::unique_lock<std::mutex> lock(m_invokerMutex);
        if (!m_invoker || !isRunning())
            return;
        if (QThread::currentThread() == this) {
            lock.unlock();
            if (action)
                action();
            return;
        }
        state = m_invoker->queueForWait(std::move(action));
    }
    InvokerHelper::wait(state, timeLimitMs);
}
