#pragma once
// Avahi's threaded poll and the client on it, as the announcer and the
// finder each hold one: made, started, and taken down in the right order
// (the thread stopped before the client and what it made are freed).

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

#include <string>

namespace netvideo {

class AvahiSession
{
public:
    AvahiSession() = default;
    ~AvahiSession();
    AvahiSession(const AvahiSession&) = delete;
    AvahiSession& operator=(const AvahiSession&) = delete;

    // Makes the poll; false with the reason in error.
    bool create(std::string& error);
    // Makes a client on the poll (waiting for a daemon to appear when
    // flags ask for it); false with the reason in error.
    bool connect(AvahiClientFlags flags, AvahiClientCallback callback, void* userdata, std::string& error);
    // Runs the poll's thread; false with the reason in error.
    bool start(std::string& error);

    const AvahiPoll* api() const { return avahi_threaded_poll_get(m_poll); }
    AvahiClient* client() const { return m_client; }
    // Frees the client (on the poll's thread, outside the client's own calls).
    void dropClient();

private:
    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    bool m_running = false;
};

}  // namespace netvideo
