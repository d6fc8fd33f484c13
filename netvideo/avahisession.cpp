/*
 * Holds an Avahi poll and its client. The calls go create(), connect(), start(): the client is
 * built on the poll's API, and the poll's thread starts last.
 */
#include "netvideo/avahisession.h"

#include <avahi-common/error.h>

namespace netvideo {

AvahiSession::~AvahiSession()
{
    // Stopping waits for the thread to end, so no callback runs while the client is freed.
    if (m_running)
        avahi_threaded_poll_stop(m_poll);
    // The client takes what was made through it (entry groups, browsers, resolvers).
    dropClient();
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
}

bool AvahiSession::create(std::string& error)
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        error = "out of memory";
    return m_poll != nullptr;
}

bool AvahiSession::connect(AvahiClientFlags flags, AvahiClientCallback callback, void* userdata, std::string& error)
{
    int code = 0;
    m_client = avahi_client_new(api(), flags, callback, userdata, &code);
    if (!m_client)
        error = std::string("the DNS-SD daemon is not reachable: ") + avahi_strerror(code);
    return m_client != nullptr;
}

bool AvahiSession::start(std::string& error)
{
    m_running = avahi_threaded_poll_start(m_poll) >= 0;
    if (!m_running)
        error = "the DNS-SD thread did not start";
    return m_running;
}

void AvahiSession::dropClient()
{
    if (m_client)
        avahi_client_free(m_client);
    // Cleared because the destructor calls this again, and a second free must not happen.
    m_client = nullptr;
}

}  // namespace netvideo
