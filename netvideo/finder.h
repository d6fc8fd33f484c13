#pragma once
// Finds the senders announced on the LAN: a DNS-SD browse of kServiceType
// through the Avahi daemon, each service resolved to its IPv4 address and
// port. Avahi's calls run on a thread of their own; a caller waiting for a
// change sleeps on a condition variable until the list changes.

#include "netvideo/netvideo.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/thread-watch.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace netvideo {

class SourceFinder
{
public:
    ~SourceFinder();
    SourceFinder(const SourceFinder&) = delete;
    SourceFinder& operator=(const SourceFinder&) = delete;

    // Starts looking; null with the reason in error when the Avahi daemon cannot be reached.
    static std::unique_ptr<SourceFinder> create(std::string& error);

    // True when the list changed since the last wait, or changes within timeoutMs.
    bool waitForChange(int timeoutMs);
    // The sources seen now, one per name.
    std::vector<Source> sources() const;

private:
    // A service as the browse reports it: interface, protocol, name, type, domain.
    using Key = std::tuple<int, int, std::string, std::string, std::string>;

    SourceFinder() = default;
    static void onClient(AvahiClient* client, AvahiClientState state, void* self);
    static void onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags flags, void* self);
    static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                          AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                          const char* hostName, const AvahiAddress* address, std::uint16_t port,
                          AvahiStringList* txt, AvahiLookupResultFlags flags, void* self);
    void forgetResolver(const Key& key);
    // Makes the list callers see from the resolved services; wakes waiters when it changed.
    void update();

    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiServiceBrowser* m_browser = nullptr;
    // Touched on Avahi's thread only.
    std::map<Key, AvahiServiceResolver*> m_resolving;
    std::map<Key, Source> m_resolved;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Source> m_sources;
    std::uint64_t m_version = 0;
    std::uint64_t m_seenVersion = 0;
};

}  // namespace netvideo
