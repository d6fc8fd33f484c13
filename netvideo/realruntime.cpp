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

thread_local std::string t_lastError;

// The object behind a live handle of this runtime; null for any other.
template <class Object, class Handle> Object* lookUp(const std::set<const void*>& handles, Handle* handle)
{
    std::lock_guard lock(g_handlesMutex);
    return handle && handles.count(handle) ? reinterpret_cast<Object*>(handle) : nullptr;
}

// Hands a new object out as a handle, or sets the last error when there is none.
template <class Handle, class Object>
Handle* handOut(std::unique_ptr<Object> object, std::set<const void*>& handles, const std::string& error)
{
    t_lastError = object ? std::string() : error;
    if (!object)
        return nullptr;
    auto* handle = reinterpret_cast<Handle*>(object.release());
    std::lock_guard lock(g_handlesMutex);
    handles.insert(handle);
    return handle;
}

// Takes a handle back and destroys its object; other handles are left alone.
template <class Object, class Handle> void takeBack(std::set<const void*>& handles, Handle* handle)
{
    Object* object = lookUp<Object>(handles, handle);
    if (!object)
        return;
    {
        std::lock_guard lock(g_handlesMutex);
        handles.erase(handle);
    }
    delete object;
}

SourceFinder* realFinder(Finder* handle)
{
    return lookUp<SourceFinder>(g_finders, handle);
}

class RealRuntime final : public Runtime
{
public:
    bool initialize() override
    {
        std::string error;
        const bool available = Encoder::available(false, error);
        t_lastError = available ? std::string() : error;
        return available;
    }

    Sender* sendCreate(const SendSettings& settings) override
    {
        std::string error;
        const PortRange ports = portRange();
        return handOut<Sender>(SourceSender::create(settings, ports.first, ports.tries, error), g_senders, error);
    }

    void sendVideo(Sender* handle, const VideoFrame& frame) override
    {
        if (SourceSender* sender = realSender(handle))
            sender->send(frame);
    }

    void sendDestroy(Sender* handle) override { takeBack<SourceSender>(g_senders, handle); }

    Finder* findCreate() override
    {
        std::string error;
        return handOut<Finder>(SourceFinder::create(error), g_finders, error);
    }

    bool findWaitForSources(Finder* handle, int timeoutMs) override
    {
        SourceFinder* finder = realFinder(handle);
        return finder && finder->waitForChange(timeoutMs);
    }

    std::vector<Source> findCurrentSources(Finder* handle) override
    {
        SourceFinder* finder = realFinder(handle);
        return finder ? finder->sources() : std::vector<Source>{};
    }

    void findDestroy(Finder* handle) override { takeBack<SourceFinder>(g_finders, handle); }
};

}  // namespace

SourceSender* realSender(Sender* handle)
{
    return lookUp<SourceSender>(g_senders, handle);
}

PortRange portRange()
{
    return {g_firstPort.load(), g_portTries.load()};
}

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
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!url.empty() || left.count() <= 0)
            break;
        real.findWaitForSources(finder, int(left.count()));
    }
    real.findDestroy(finder);
    return url;
}

}  // namespace netvideo
