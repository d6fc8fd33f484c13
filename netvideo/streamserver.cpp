/*
 * Serves one stream over TCP from two threads. The caller's thread muxes each packet in send() and
 * writes what the sockets take; the thread in run() accepts connections, notices their end and
 * writes what was left over. Both work on the receiver list under m_mutex. An eventfd breaks the
 * poll() in run() when a backlog needs watching or the server stops. Until setStream() has been
 * called, send() returns without doing anything.
 */
#include "netvideo/streamserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace netvideo {

namespace {

// How long a sender going away keeps writing what its receivers still wait for.
constexpr auto kFinalFlushTime = std::chrono::milliseconds(1000);

// Gives a listening socket, or -1 with nothing left open. It must not block, because acceptAll()
// calls accept4() until that fails.
int listenOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A port left in TIME_WAIT by an earlier sender is free again; one another
    // socket listens on is not.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(std::uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<StreamServer> StreamServer::listen(int firstPort, int tries, std::string& error)
{
    std::unique_ptr<StreamServer> s(new StreamServer);
    // Stops at the first port that opens, or where the port numbers end: from 65534 with 5 tries,
    // only 65534 and 65535 are tried.
    for (int i = 0; i < tries && s->m_listenFd < 0; ++i) {
        const int port = firstPort + i;
        if (port <= 0 || port > 65535)
            break;
        s->m_listenFd = listenOn(port);
        if (s->m_listenFd >= 0)
            s->m_port = port;
    }
    if (s->m_listenFd < 0) {
        error = "no free TCP port from " + std::to_string(firstPort) + " to " + std::to_string(firstPort + tries - 1);
        return nullptr;
    }
    s->m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s->m_wakeFd < 0) {
        error = "no event descriptor for the server thread";
        return nullptr;
    }
    // Started last, so the thread finds both descriptors set. The plain pointer stays good because
    // the destructor joins the thread before the members go.
    s->m_thread = std::thread([server = s.get()] { server->run(); });
    return s;
}

StreamServer::~StreamServer()
{
    // There is no thread to join when listen() gave up early. The flag is set before the wake, so
    // the loop sees it as poll() returns. After the join nothing else touches the receivers, and
    // finalFlush() can do without the lock.
    if (m_thread.joinable()) {
        m_stopping = true;
        wake();
        m_thread.join();
    }
    finalFlush();
    for (Receiver& r : m_receivers)
        ::close(r.fd);
    m_receivers.clear();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void StreamServer::setStream(const AVCodecContext* stream, std::size_t maxBacklogPackets)
{
    std::lock_guard lock(m_mutex);
    m_stream = stream;
    // The new packet is counted before it is flushed, so a bound of 1 would close a receiver with
    // a single packet still waiting; 2 allows that one.
    m_maxBacklogPackets = std::max<std::size_t>(2, maxBacklogPackets);
}

bool StreamServer::takeKeyFrameRequest()
{
    std::lock_guard lock(m_mutex);
    // Reading also clears the request, so receivers that join between two pictures share one key
    // frame.
    return std::exchange(m_keyFrameRequested, false);
}

int StreamServer::receivers() const
{
    std::lock_guard lock(m_mutex);
    return int(m_receivers.size());
}

void StreamServer::send(const AVPacket* packet)
{
    bool waiting = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_stream)
            return;
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        for (auto it = m_receivers.begin(); it != m_receivers.end();) {
            Receiver& r = *it;
            if (!r.muxer) {
                // A receiver's stream starts at a key frame, after its own PAT and PMT.
                std::string error;
                // The sink keeps a reference to r, which holds because a std::list does not move
                // its elements. Whatever open() writes lands in r.muxed ahead of the packet.
                if (key)
                    r.muxer = TsMuxer::open(
                        m_stream, [&r](const std::uint8_t* data, int size) { r.muxed.insert(r.muxed.end(), data, data + size); },
                        error);
                // Either this is no key frame or open() failed. The receiver stays connected,
                // skips the packet and gets another try at the next key frame.
                if (!r.muxer) {
                    ++it;
                    continue;
                }
            }
            const bool written = r.muxer->write(packet);
            if (!r.muxed.empty()) {
                r.backlogBytes += r.muxed.size();
                r.backlog.push_back(std::move(r.muxed));
                // The sink appends, and a moved-from vector has no promised content, so it is
                // emptied explicitly.
                r.muxed = {};
            }
            // Measured with the new packet included: at a bound of 30, 30 entries pass and 31
            // close the receiver.
            const bool behind = r.backlog.size() > m_maxBacklogPackets || r.backlogBytes > kMaxBacklogBytes;
            if (!written || behind || !flush(r)) {
                it = drop(it);
                continue;
            }
            waiting = waiting || !r.backlog.empty();
            ++it;
        }
    }
    // The thread may be asleep in a poll() that was set up before this backlog existed and does
    // not watch for POLLOUT; waking it makes it build its list again.
    if (waiting)
        wake();
}

// Called with m_mutex held, or after the thread has been joined. If a socket takes 600 bytes of a
// 1000-byte front, sentOfFront becomes 600 and the next call goes on from there; backlogBytes
// falls by 1000 only once the whole front is gone.
bool StreamServer::flush(Receiver& r)
{
    while (!r.backlog.empty()) {
        const std::vector<std::uint8_t>& front = r.backlog.front();
        const ssize_t n = ::send(r.fd, front.data() + r.sentOfFront, front.size() - r.sentOfFront,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full socket or an interrupted call is no loss: the bytes stay queued for a later
        // flush. Other errors mean the receiver is gone.
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        r.sentOfFront += std::size_t(n);
        if (r.sentOfFront == front.size()) {
            r.backlogBytes -= front.size();
            r.backlog.pop_front();
            r.sentOfFront = 0;
        }
    }
    return true;
}

std::list<StreamServer::Receiver>::iterator StreamServer::drop(std::list<Receiver>::iterator it)
{
    ::close(it->fd);
    return m_receivers.erase(it);
}

void StreamServer::wake()
{
    const std::uint64_t one = 1;
    // The eventfd adds up, so several wakes before a read count as one. A write refused for a full
    // counter loses nothing, since the descriptor is readable then.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void StreamServer::acceptAll()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // A connection over the limit is accepted and then closed. Left in the queue, it would
        // keep the listening socket readable and poll() would return again and again.
        if (int(m_receivers.size()) >= kMaxReceivers) {
            ::close(fd);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Receiver& r = m_receivers.emplace_back();
        r.id = m_nextId++;
        r.fd = fd;
        m_keyFrameRequested = true;
    }
}

void StreamServer::run()
{
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    std::vector<std::uint8_t> discard(4096);
    while (!m_stopping) {
        fds.assign({{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}});
        // ids runs parallel to fds, so ids[5] names the receiver polled in fds[5]. The two zeros
        // stand for the listener and the eventfd and match no receiver, as ids start at 1.
        ids.assign(2, 0);
        {
            std::lock_guard lock(m_mutex);
            for (const Receiver& r : m_receivers) {
                // POLLOUT is asked for only with a backlog; an idle socket is writable nearly all
                // the time and would keep the thread spinning.
                fds.push_back({r.fd, short(POLLIN | (r.backlog.empty() ? 0 : POLLOUT)), 0});
                ids.push_back(r.id);
            }
        }
        // The lock is not held here, so send() can work while the thread sleeps.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            // Reading sets the counter back to 0; otherwise the next poll() would return at once.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        std::lock_guard lock(m_mutex);
        if (fds[0].revents & POLLIN)
            acceptAll();
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // send() may have dropped the receiver since the list was built, and its descriptor
            // number may be in use again. The id is not reused, so the search finds the right
            // receiver or none.
            auto it = m_receivers.begin();
            while (it != m_receivers.end() && it->id != ids[i])
                ++it;
            if (it == m_receivers.end())
                continue;
            bool alive = !(fds[i].revents & (POLLERR | POLLNVAL));
            if (alive && (fds[i].revents & (POLLIN | POLLHUP))) {
                // Receivers have nothing to say: what they send is dropped; an end closes them.
                const ssize_t n = ::recv(it->fd, discard.data(), discard.size(), MSG_DONTWAIT);
                alive = n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
            }
            if (alive && (fds[i].revents & POLLOUT))
                alive = flush(*it);
            if (!alive)
                drop(it);
        }
    }
}

void StreamServer::finalFlush()
{
    // One deadline covers all receivers together. Each round polls only those that still have
    // bytes after a good flush; one whose socket failed is left out, and the destructor closes it.
    const auto deadline = std::chrono::steady_clock::now() + kFinalFlushTime;
    for (;;) {
        std::vector<pollfd> fds;
        for (Receiver& r : m_receivers)
            if (!r.backlog.empty() && flush(r) && !r.backlog.empty())
                fds.push_back({r.fd, POLLOUT, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fds.empty() || left.count() <= 0)
            return;
        ::poll(fds.data(), fds.size(), int(left.count()));
    }
}

}  // namespace netvideo
