/*
 * Keeps a list of announced services up to date from Avahi's callbacks. onBrowse() starts a
 * resolver for each new service, onResolve() stores its address in m_resolved, and update() turns
 * that map into the list callers read. The maps belong to the Avahi side and need no lock; the
 * list and its version numbers cross threads under m_mutex. A raised version is what
 * waitForChange() waits for.
 */
#include "netvideo/finder.h"

#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <chrono>
#include <set>

namespace netvideo {

// Client and browser are made before the thread starts, so nothing else touches them meanwhile.
// The callbacks keep the raw pointer f.get(), which stays valid when the unique_ptr is returned.
// An early return runs the destructor on whatever exists so far.
std::unique_ptr<SourceFinder> SourceFinder::create(std::string& error)
{
    std::unique_ptr<SourceFinder> f(new SourceFinder);
    f->m_poll = avahi_threaded_poll_new();
    if (!f->m_poll) {
        error = "out of memory";
        return nullptr;
    }
    int code = 0;
    // No waiting for a daemon: without one there is nothing to find.
    f->m_client = avahi_client_new(avahi_threaded_poll_get(f->m_poll), AvahiClientFlags(0), &SourceFinder::onClient,
                                   f.get(), &code);
    if (!f->m_client) {
        error = std::string("the DNS-SD daemon is not reachable: ") + avahi_strerror(code);
        return nullptr;
    }
    f->m_browser = avahi_service_browser_new(f->m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, kServiceType, nullptr,
                                             AvahiLookupFlags(0), &SourceFinder::onBrowse, f.get());
    if (!f->m_browser) {
        error = std::string("DNS-SD browsing did not start: ") + avahi_strerror(avahi_client_errno(f->m_client));
        return nullptr;
    }
    if (avahi_threaded_poll_start(f->m_poll) < 0) {
        error = "the DNS-SD thread did not start";
        return nullptr;
    }
    return f;
}

SourceFinder::~SourceFinder()
{
    if (!m_poll)
        return;
    // The thread must end first: its callbacks use the client and the maps.
    avahi_threaded_poll_stop(m_poll);
    // The client takes its browser and resolvers with it.
    if (m_client)
        avahi_client_free(m_client);
    avahi_threaded_poll_free(m_poll);
}

// Compares versions, so a change made between two calls is not lost. If version 3 was seen last
// and the list has reached 5, the call returns true at once and marks 5 as seen; the next one
// waits. The seen version is shared by all callers, so a change is reported to one of them. A
// negative timeout counts as 0.
bool SourceFinder::waitForChange(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const bool changed = m_changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                            [this] { return m_version != m_seenVersion; });
    m_seenVersion = m_version;
    return changed;
}

std::vector<Source> SourceFinder::sources() const
{
    std::lock_guard lock(m_mutex);
    return m_sources;
}

void SourceFinder::onClient(AvahiClient*, AvahiClientState state, void* self)
{
    // The daemon went away: nothing seen through it can be vouched for any more.
    if (state == AVAHI_CLIENT_FAILURE) {
        auto* f = static_cast<SourceFinder*>(self);
        f->m_resolved.clear();
        f->update();
    }
}

void SourceFinder::onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                            AvahiLookupResultFlags, void* self)
{
    auto* f = static_cast<SourceFinder*>(self);
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        const Key key{interface, protocol, name, type, domain};
        // A resolver still running under this key is freed first; the assignment below would
        // otherwise overwrite the only pointer to it.
        f->forgetResolver(key);
        if (AvahiServiceResolver* r = avahi_service_resolver_new(f->m_client, interface, protocol, name, type, domain,
                                                                 AVAHI_PROTO_INET, AvahiLookupFlags(0),
                                                                 &SourceFinder::onResolve, f))
            f->m_resolving[key] = r;
        break;
    }
    case AVAHI_BROWSER_REMOVE: {
        const Key key{interface, protocol, name, type, domain};
        // Freeing the resolver first keeps a late answer from putting the removed service back.
        f->forgetResolver(key);
        f->m_resolved.erase(key);
        f->update();
        break;
    }
    case AVAHI_BROWSER_FAILURE:
        f->m_resolved.clear();
        f->update();
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
}

void SourceFinder::onResolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                             const char*, const AvahiAddress* address, std::uint16_t port, AvahiStringList*,
                             AvahiLookupResultFlags, void* self)
{
    auto* f = static_cast<SourceFinder*>(self);
    const Key key{interface, protocol, name, type, domain};
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        f->m_resolved[key] = Source{name, std::string(text) + ":" + std::to_string(port)};
        f->update();
    }
    // Found or failed, this resolver is done.
    f->forgetResolver(key);
}

// Does nothing when no resolver is stored under the key, so callers need not check.
void SourceFinder::forgetResolver(const Key& key)
{
    const auto it = m_resolving.find(key);
    if (it == m_resolving.end())
        return;
    avahi_service_resolver_free(it->second);
    m_resolving.erase(it);
}

void SourceFinder::update()
{
    // A service seen on several interfaces is one source: the first one seen by key order.
    std::vector<Source> list;
    // Keys sort by interface first: a name resolved on interfaces 2 and 3 is listed with the
    // address from 2, and the insert for 3 fails.
    std::set<std::string> names;
    for (const auto& [key, source] : m_resolved)
        if (names.insert(source.name).second)
            list.push_back(source);
    {
        std::lock_guard lock(m_mutex);
        // An equal list leaves the version alone, so a repeated answer does not end anyone's wait.
        if (list == m_sources)
            return;
        m_sources = std::move(list);
        ++m_version;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex straight away.
    m_changed.notify_all();
}

}  // namespace netvideo
