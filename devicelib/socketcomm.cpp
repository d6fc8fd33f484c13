/*
 * Keeps one UDP socket connected to the device and passes what arrives to the inbox. open()
 * prepares the socket in a local variable and publishes it in socket_ once bind and connect have
 * succeeded, then starts the thread running receiveLoop(). send() and localPort() read the atomic
 * descriptor without a lock. close() takes the descriptor back out, stops and joins the thread,
 * and releases the socket last.
 */
#include "devicelib/transport.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvexa {

namespace {

constexpr quint16 LocalPort = 1001;

// Tries the text as a dotted address first, which needs no lookup; other text goes to the
// resolver, which can block, and the first IPv4 result is used.
bool resolveIpv4(const QString& text, in_addr& out)
{
    const QByteArray bytes = text.toLatin1();
    if (inet_pton(AF_INET, bytes.constData(), &out) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(bytes.constData(), nullptr, &hints, &found) != 0 || !found) return false;
    out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Gives 0 for an unusable port: "1001" yields 1001, "0" and "70000" yield 0, and text that is not
// a number is looked up as a UDP service name.
int resolvePort(const QString& text)
{
    bool number = false;
    const int port = text.toInt(&number);
    if (number) return port > 0 && port < 65536 ? port : 0;
    const servent* service = getservbyname(text.toLatin1().constData(), "udp");
    return service ? ntohs(quint16(service->s_port)) : 0;
}

} // namespace

CSocketComm::CSocketComm(Inbox& inbox) : inbox_(inbox) {}

CSocketComm::~CSocketComm() { close(); }

bool CSocketComm::open(const QString& deviceAddress, const QString& localAddress, const QString& portText)
{
    if (socket_.load() >= 0) return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        qWarning("corvexa: no UDP socket: %s", std::strerror(errno));
        return false;
    }
    auto fail = [s](const char* what) {
        // The message is built before the socket is closed, since closing may overwrite errno.
        qWarning("corvexa: UDP open failed (%s): %s", what, std::strerror(errno));
        ::close(s);
        return false;
    };
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int bufferBytes = int(MaxTransferBytes);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);

    // The zeroed address stands for any interface, which is what an empty local address binds.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(LocalPort);
    if (!localAddress.isEmpty() && !resolveIpv4(localAddress, local.sin_addr)) return fail("local address");
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // The device port is a privileged one; without the right to bind it
        // the link still works with any port, the device answering its sender.
        if (errno != EACCES) return fail("bind");
        qWarning("corvexa: local UDP port %d needs privileges; using a free port", LocalPort);
        // Port 0 lets the kernel choose; localPort() tells which one it took.
        local.sin_port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return fail("bind");
    }
    sockaddr_in device{};
    device.sin_family = AF_INET;
    if (!deviceAddress.isEmpty() && !resolveIpv4(deviceAddress, device.sin_addr)) return fail("device address");
    const int port = resolvePort(portText);
    if (port == 0) {
        // resolvePort() signals failure by its result, so errno is set here for the message in
        // fail().
        errno = EINVAL;
        return fail("device port");
    }
    device.sin_port = htons(quint16(port));
    // Connecting a datagram socket sends nothing. It fixes the peer, so send() needs no address
    // and datagrams from other senders are not delivered.
    if (::connect(s, reinterpret_cast<sockaddr*>(&device), sizeof device) != 0) return fail("connect");

    socket_ = s;
    // Set before the thread starts, or receiveLoop() could find it false and end at once.
    running_ = true;
    receiver_ = std::thread([this, s] { receiveLoop(s); });
    return true;
}

void CSocketComm::close()
{
    // The exchange gives the descriptor to a single caller, so a repeated close(), or the
    // destructor after one, returns at the next line.
    const int s = socket_.exchange(-1);
    if (s < 0) return;
    running_ = false;
    ::shutdown(s, SHUT_RDWR);
    // Joined before the descriptor is released, so the thread cannot poll a number the system has
    // already given to another file.
    if (receiver_.joinable()) receiver_.join();
    ::close(s);
}

int CSocketComm::localPort() const
{
    const int s = socket_.load();
    if (s < 0) return 0;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

bool CSocketComm::send(const Bytes& bytes)
{
    const int s = socket_.load();
    if (s < 0) return false;
    const std::size_t n = std::min(bytes.size(), MaxTransferBytes);
    if (::send(s, bytes.data(), n, MSG_NOSIGNAL) != ssize_t(n)) {
        qWarning("corvexa: UDP send failed: %s", std::strerror(errno));
        return false;
    }
    return true;
}

void CSocketComm::receiveLoop(int s)
{
    std::vector<std::uint8_t> datagram(MaxTransferBytes);
    while (running_) {
        pollfd p{s, POLLIN, 0};
        // The 100 ms limit makes the loop look at running_ again even when nothing arrives.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0 || !running_) continue;
        const ssize_t n = ::recv(s, datagram.data(), datagram.size(), 0);
        if (n > 0) {
            inbox_.put(datagram.data(), std::size_t(n), true);
        } else if (n < 0) {
            // A device that is not up yet answers with port-unreachable; that
            // must not end reception before it comes up.
            if (errno == ECONNREFUSED || errno == EINTR || errno == EAGAIN) continue;
            if (running_) qWarning("corvexa: UDP receive ended: %s", std::strerror(errno));
            break;
        }
        // An empty datagram carries nothing and ends nothing.
        std::this_thread::yield();
    }
}

} // namespace corvexa
