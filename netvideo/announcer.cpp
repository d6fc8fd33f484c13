/*
 * Announces a service on the local network over DNS-SD through the Avahi daemon and keeps the
 * announcement alive. Starting connects a client and runs Avahi's poll thread, whose callbacks do
 * the rest: they publish once the daemon runs, choose another name on a collision and reconnect
 * after the daemon has gone. The working name belongs to those callbacks, while the established
 * name is shared with callers under the mutex.
 */
#include "netvideo/announcer.h"

#include "netvideo/netvideo.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <unistd.h>

namespace netvideo {

namespace {

// The longest label DNS allows, in bytes.
constexpr std::size_t kMaxServiceName = 63;

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    // Keeps the first label: "studio.lan" becomes "studio", and a name without a dot stays whole.
    std::string host(name);
    return host.substr(0, host.find('.'));
}

// Cuts text to at most size bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, std::size_t size)
{
    if (text.size() <= size)
        return text;
    std::size_t end = size;
    // text[end] is the first byte dropped. While it is a continuation byte the cut moves back:
    // "aé" is 61 C3 A9, and cut to 2 bytes it becomes "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

std::string serviceName(const std::string& name)
{
    const std::string host = cutUtf8(hostName(), kMaxServiceName / 2);
    // The 3 is for the space and the two brackets. A host cut to 31 bytes leaves 29 for the name;
    // the host "studio" leaves 54.
    const std::size_t room = kMaxServiceName - host.size() - 3;
    return host + " (" + cutUtf8(name, room) + ")";
}

// Success means the thread runs, not that the service is visible yet; announcedName stays empty
// until the daemon confirms. On failure the destructor frees what was already made.
std::unique_ptr<Announcer> Announcer::start(const std::string& name, int port, std::string& error)
{
    std::unique_ptr<Announcer> a(new Announcer);
    a->m_name = serviceName(name);
    a->m_port = port;
    a->m_poll = avahi_threaded_poll_new();
    if (!a->m_poll) {
        error = "out of memory";
        return nullptr;
    }
    // Connecting before the thread starts means no callback runs on another thread while m_client
    // is being set.
    if (!a->connect(error))
        return nullptr;
    if (avahi_threaded_poll_start(a->m_poll) < 0) {
        error = "the DNS-SD thread did not start";
        return nullptr;
    }
    return a;
}

Announcer::~Announcer()
{
    if (!m_poll)
        return;
    // The thread stops first, so no callback can run while the client is freed. Freeing the client
    // also frees its entry group.
    avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client);
    avahi_threaded_poll_free(m_poll);
}

std::string Announcer::announcedName() const
{
    std::lock_guard lock(m_mutex);
    return m_established;
}

bool Announcer::connect(std::string& error)
{
    int code = 0;
    // Without a daemon yet the client waits for one to appear.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL, &Announcer::onClient, this,
                                &code);
    if (!m_client) {
        error = std::string("DNS-SD is not reachable: ") + avahi_strerror(code);
        return false;
    }
    return true;
}

void Announcer::onClient(AvahiClient* client, AvahiClientState state, void* self)
{
    auto* a = static_cast<Announcer*>(self);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // The client is passed along because this callback can run inside avahi_client_new, before
        // m_client is set.
        a->publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host's name is being (re)registered: the service comes back once it runs.
        if (a->m_group)
            avahi_entry_group_reset(a->m_group);
        {
            std::lock_guard lock(a->m_mutex);
            a->m_established.clear();
        }
        break;
    case AVAHI_CLIENT_FAILURE:
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            // The daemon went away: a new client waits for it to come back. The
            // old one is freed from the poll loop, outside its own call.
            {
                std::lock_guard lock(a->m_mutex);
                a->m_established.clear();
            }
            const AvahiPoll* api = avahi_threaded_poll_get(a->m_poll);
            timeval now{};
            // The zero time is long past, so the timeout fires on the loop's next round.
            api->timeout_new(api, &now, &Announcer::onReconnect, a);
        }
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

void Announcer::onReconnect(AvahiTimeout* timeout, void* self)
{
    auto* a = static_cast<Announcer*>(self);
    const AvahiPoll* api = avahi_threaded_poll_get(a->m_poll);
    api->timeout_free(timeout);
    // Cleared so that publish makes a new group on the new client.
    a->m_group = nullptr;  // freed with its client
    avahi_client_free(a->m_client);
    std::string error;
    a->connect(error);
}

void Announcer::onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self)
{
    auto* a = static_cast<Announcer*>(self);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED: {
        std::lock_guard lock(a->m_mutex);
        a->m_established = a->m_name;
        break;
    }
    case AVAHI_ENTRY_GROUP_COLLISION:
        a->rename();
        // Emptied first, because publish does nothing on a group that still has entries.
        avahi_entry_group_reset(group);
        a->publish(avahi_entry_group_get_client(group));
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

// Avahi derives the next name, such as "studio (NDI) #2" from "studio (NDI)". The established name
// is cleared because it no longer holds.
void Announcer::rename()
{
    char* next = avahi_alternative_service_name(m_name.c_str());
    if (next) {
        m_name = next;
        avahi_free(next);
    }
    std::lock_guard lock(m_mutex);
    m_established.clear();
}

void Announcer::publish(AvahiClient* client)
{
    if (!m_group)
        m_group = avahi_entry_group_new(client, &Announcer::onGroup, this);
    // A group with entries is already published or on its way, so a repeated running state adds
    // nothing twice.
    if (!m_group || !avahi_entry_group_is_empty(m_group))
        return;
    // A name another service holds on this host is refused at once: take the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Announced over IPv4 on all interfaces, with the default domain and this machine's host
        // name.
        const int added = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                                        m_name.c_str(), kServiceType, nullptr, nullptr,
                                                        std::uint16_t(m_port), nullptr);
        if (added == AVAHI_ERR_COLLISION) {
            rename();
            continue;
        }
        // The commit only begins the registration; onGroup records the name once it is
        // established. After any other error the group stays empty, and the next running state
        // tries again.
        if (added == AVAHI_OK)
            avahi_entry_group_commit(m_group);
        return;
    }
}

}  // namespace netvideo
