/*
 * Implements the Runtime interface on SourceSender and SourceFinder objects. Creating one releases
 * it from its unique_ptr and registers its address as the handle; later calls look the handle up
 * before casting it back, and destroying removes it from the set and deletes the object. The sets
 * are guarded by g_handlesMutex. The create calls and initialize() pass their result through
 * outcome(), which keeps the error text for lastError().
 */
#include "netvideo/realruntime.h"

#include "netvideo/encoder.h"
#include "netvideo/finder.h"
#include "netvideo/sender.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace netvideo {

namespace {

// The handles are opaque: they point at this runtime's own senders and
// finders. The live ones are kept, so a handle of another runtime (or one
// already destroyed) is told apart and left alone.
std::mutex g_handlesMutex;
std::set<const void*> g_senders;
std::set<const void*> g_finders;

std::atomic<int> g_firstPort{kFirstPort};
std::atomic<int> g_portTries{kPortTries};

// One text per thread, so a failure on one thread does not replace the reason another is about to
// read.
thread_local std::string t_lastError;

// Compares the address without following it, so a stale pointer can be asked about. It locks
// g_handlesMutex itself and must not be called with that mutex held, as std::mutex is not
// recursive.
bool live(const std::set<const void*>& handles, const void* handle)
{
    std::lock_guard lock(g_handlesMutex);
    return handle && handles.count(handle);
}

SourceFinder* realFinder(Finder* handle)
{
    return live(g_finders, handle) ? reinterpret_cast<SourceFinder*>(handle) : nullptr;
}

// Clears the last error or sets it, and passes the result on.
template <class T> T outcome(T result, const std::string& error)
{
    t_lastError = result ? std::string() : error;
    return result;
}

class RealRuntime final : public Runtime
{
public:
    bool initialize() override
    {
        std::string error;
        return outcome(Encoder::available(false, error), error);
    }

    Sender* sendCreate(const SendSettings& settings) override
    {
        std::string error;
        const PortRange ports = portRange();
        std::unique_ptr<SourceSender> sender = SourceSender::create(settings, ports.first, ports.tries, error);
        if (!sender)
            return outcome<Sender*>(nullptr, error);
        // From here the handle owns the sender, until sendDestroy() deletes it.
        auto* handle = reinterpret_cast<Sender*>(sender.release());
        std::lock_guard lock(g_handlesMutex);
        g_senders.insert(handle);
        return outcome(handle, {});
    }

    void sendVideo(Sender* handle, const VideoFrame& frame) override
    {
        if (SourceSender* sender = realSender(handle))
            sender->send(frame);
    }

    void sendDestroy(Sender* handle) override
    {
        SourceSender* sender = realSender(handle);
        if (!sender)
            return;
        {
            std::lock_guard lock(g_handlesMutex);
            g_senders.erase(handle);
        }
        // Deleted after the lock is released, so a slow teardown does not hold up calls on other
        // handles.
        delete sender;
    }

    Finder* findCreate() override
    {
        std::string error;
        std::unique_ptr<SourceFinder> finder = SourceFinder::create(error);
        if (!finder)
            return outcome<Finder*>(nullptr, error);
        auto* handle = reinterpret_cast<Finder*>(finder.release());
        std::lock_guard lock(g_handlesMutex);
        g_finders.insert(handle);
        return outcome(handle, {});
    }

    bool findWaitForSources(Finder* handle, int timeoutMs) override
    {
        SourceFinder* finder = realFinder(handle);
        // An unknown handle gives false at once, without waiting out the timeout.
        return finder && finder->waitForChange(timeoutMs);
    }

    std::vector<Source> findCurrentSources(Finder* handle) override
    {
        SourceFinder* finder = realFinder(handle);
        return finder ? finder->sources() : std::vector<Source>{};
    }

    void findDestroy(Finder* handle) override
    {
        SourceFinder* finder = realFinder(handle);
        if (!finder)
            return;
        {
            std::lock_guard lock(g_handlesMutex);
            g_finders.erase(handle);
        }
        // The destructor waits for Avahi's thread to stop, so this too runs outside the lock.
        delete finder;
    }
};

}  // namespace

SourceSender* realSender(Sender* handle)
{
    return live(g_senders, handle) ? reinterpret_cast<SourceSender*>(handle) : nullptr;
}

PortRange portRange()
{
    return {g_firstPort.load(), g_portTries.load()};
}

// sendCreate() reads the range on each call, so a new one applies to senders created afterwards.
void setPortRange(PortRange range)
{
    g_firstPort = range.first;
    g_portTries = range.tries;
}

Runtime& realRuntime()
{
    static RealRuntime runtime;
    return runtime;
}

int listeningPort(Sender* handle)
{
    SourceSender* sender = realSender(handle);
    return sender ? sender->port() : 0;
}

std::string lastError()
{
    return t_lastError;
}

// Runs a finder of its own for the length of the call. A name that is not found leaves lastError()
// empty, because findCreate() succeeded.
std::string resolveSource(const std::string& name, int timeoutMs)
{
    Runtime& real = realRuntime();
    Finder* finder = real.findCreate();
    if (!finder)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string url;
    for (;;) {
        for (const Source& s : real.findCurrentSources(finder))
            if (s.name == name)
                url = s.url;
        // Worked out after the list is read, so even a timeout of 0 looks once. With 500 ms asked
        // and a wake after 200 ms for some other source, the next wait gets about 300 ms rather
        // than a fresh 500.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!url.empty() || left.count() <= 0)
            break;
        // The result is not needed: after a change or a timeout the loop reads the list again.
        real.findWaitForSources(finder, int(left.count()));
    }
    real.findDestroy(finder);
    return url;
}

}  // namespace netvideo
