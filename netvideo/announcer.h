#pragma once
// Announces a sender on the LAN with DNS-SD through the Avahi daemon: the
// service "<host> (<name>)" of type kServiceType on the sender's port, IPv4.
// Avahi's calls run on a thread of their own (its threaded poll). When the
// daemon is not running yet, or restarts, the announcement is made as soon as
// it is there; when another service already has the name, the name Avahi
// proposes instead is taken.

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/thread-watch.h>

#include <memory>
#include <mutex>
#include <string>

namespace netvideo {

// "<host> (<name>)", cut to the 63 bytes a DNS-SD name may have.
std::string serviceName(const std::string& name);

class Announcer
{
public:
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Starts announcing; null with the reason in error when Avahi cannot be
    // reached at all (no D-Bus system bus).
    static std::unique_ptr<Announcer> start(const std::string& name, int port, std::string& error);

    // The name the service is established under now; empty until the daemon has taken it.
    std::string announcedName() const;

private:
    Announcer() = default;
    static void onClient(AvahiClient* client, AvahiClientState state, void* self);
    static void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
    static void onReconnect(AvahiTimeout* timeout, void* self);
    void publish(AvahiClient* client);
    void rename();
    bool connect(std::string& error);

    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;  // touched on the poll thread once it runs
    AvahiEntryGroup* m_group = nullptr;
    std::string m_name;               // the name asked for now
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::string m_established;
};

}  // namespace netvideo
