/*
 * Sends and receives IPv4 datagrams on one non-blocking socket watched by the Qt event loop.
 * bind() opens the socket and its notifier; when something arrives, the notifier calls wake(), and
 * readNow() takes datagrams in batches, hands them to m_reader and emits shed() with the number
 * the system dropped. The reader may close the door in the middle of a batch, so the loops compare
 * m_fd with the descriptor they began with. bind() closes an earlier socket first, so a door holds
 * one at most.
 */
#include "network/datagramdoor.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Datagrams taken by one system call.
constexpr int kBatch = 64;

// Port and address go from host to network byte order; an address without an IPv4 form becomes
// INADDR_ANY.
sockaddr_in toSockaddr(const QHostAddress& address, quint16 port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    out.sin_addr.s_addr = htonl(ok ? v4 : INADDR_ANY);
    return out;
}

// Errors a UDP socket reports for something that happened to an earlier
// datagram (an ICMP answer to one sent): they say nothing about reading.
bool isReportedEarlierError(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case ECONNRESET:
    case ETIMEDOUT:
    case EPROTO:
    case EMSGSIZE:
    case ENOPROTOOPT:
        return true;
    default:
        return false;
    }
}

// Reads errno, so it has to run before another system call can change it.
QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

VDatagramDoor::VDatagramDoor(QObject* parent) : QObject(parent) {}

VDatagramDoor::~VDatagramDoor()
{
    close();
}

bool VDatagramDoor::bind(const QHostAddress& address, quint16 port, bool shareAddress)
{
    close();
    m_error.clear();
    bool ipv4 = false;
    address.toIPv4Address(&ipv4);
    if (!ipv4 && address != QHostAddress(QHostAddress::AnyIPv4)) {
        m_error = QStringLiteral("not an IPv4 address: %1").arg(address.toString());
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = systemError("socket");
        return false;
    }
    const int on = 1;
    if (shareAddress)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The system counts what it drops for a full queue; every read carries the count.
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    const sockaddr_in local = toSockaddr(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The text is made before the descriptor is closed, since close() may set errno itself.
        m_error = systemError("bind");
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // The counts start over with each socket, because the system's drop counter belongs to the
    // socket and starts at 0 too.
    m_read = 0;
    m_shed = 0;
    m_lastDropCounter = 0;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VDatagramDoor::wake);
    return true;
}

void VDatagramDoor::close()
{
    // The notifier goes before the descriptor; otherwise it would watch a closed number, or one
    // already given to something else.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

quint16 VDatagramDoor::localPort() const
{
    if (m_fd < 0)
        return 0;
    // Asked of the system rather than remembered: after bind() with port 0 this is the port the
    // system picked.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

bool VDatagramDoor::isWatched() const
{
    return m_notifier && m_notifier->isEnabled();
}

bool VDatagramDoor::hasPendingDatagram() const
{
    if (m_fd < 0)
        return false;
    // The size of the first datagram waiting, 0 for none.
    int size = 0;
    return ::ioctl(m_fd, SIOCINQ, &size) == 0 && size > 0;
}

bool VDatagramDoor::joinMulticastGroup(const QHostAddress& group, int interfaceIndex)
{
    if (m_fd < 0)
        return false;
    ip_mreqn request{};
    request.imr_multiaddr = toSockaddr(group, 0).sin_addr;
    request.imr_address.s_addr = htonl(INADDR_ANY);
    // A nonzero index decides the interface, whatever imr_address says; 0 leaves the choice to the
    // system.
    request.imr_ifindex = interfaceIndex;
    if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        m_error = systemError("join");
        return false;
    }
    return true;
}

bool VDatagramDoor::setMulticastInterface(int interfaceIndex)
{
    if (m_fd < 0)
        return false;
    ip_mreqn request{};
    request.imr_address.s_addr = htonl(INADDR_ANY);
    request.imr_ifindex = interfaceIndex;
    if (::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request) != 0) {
        m_error = systemError("multicast interface");
        return false;
    }
    return true;
}

qint64 VDatagramDoor::writeDatagram(const QByteArray& data, const QHostAddress& address, quint16 port)
{
    if (m_fd < 0)
        return -1;
    const sockaddr_in to = toSockaddr(address, port);
    // An error left on the socket by an earlier datagram comes back from the
    // next call instead of its own outcome: once more then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t sent = ::sendto(m_fd, data.constData(), size_t(data.size()), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent >= 0)
            return sent == data.size() ? sent : -1;
        if (errno == EINTR || isReportedEarlierError(errno))
            continue;
        // Other errors are final. A full send queue, for one, gives -1 at once instead of holding
        // up the caller.
        break;
    }
    return -1;
}

void VDatagramDoor::wake()
{
    readNow();
}

void VDatagramDoor::readNow()
{
    // The reader may come back here, directly or through an event loop of its own. The inner call
    // returns at once, so datagrams are handed out in the order they were read.
    if (m_fd < 0 || m_reading)
        return;
    m_reading = true;
    // One byte more than the limit shows when a datagram is too long: with m_maxSize 1500, one of
    // 2000 bytes arrives with 1501 bytes of data and a size of 2000.
    const int slot = m_maxSize + 1;
    std::vector<char> buffers(size_t(kBatch) * size_t(slot));
    std::vector<iovec> vectors(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    std::vector<sockaddr_in> senders(kBatch);
    // Room for the drop counter's control message in each.
    constexpr size_t kControl = CMSG_SPACE(sizeof(quint32));
    std::vector<char> controls(kBatch * kControl);
    quint64 taken = 0;
    quint64 shedNow = 0;
    const int fd = m_fd;
    // The limit is looked at between batches, so one wake may take up to kBatch - 1 datagrams
    // more. What is left keeps the socket readable, and the notifier fires again.
    while (taken < quint64(kMaxPerWake) && m_fd == fd) {
        // recvmmsg() overwrites the name and control lengths and the flags, so the headers are
        // filled in afresh for each batch.
        for (int i = 0; i < kBatch; ++i) {
            vectors[i].iov_base = buffers.data() + size_t(i) * size_t(slot);
            vectors[i].iov_len = size_t(slot);
            std::memset(&messages[i], 0, sizeof(mmsghdr));
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            messages[i].msg_hdr.msg_control = controls.data() + size_t(i) * kControl;
            messages[i].msg_hdr.msg_controllen = kControl;
        }
        // MSG_TRUNC makes msg_len the datagram's real length, even where the slot was too short
        // for it.
        const int count = ::recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // Reporting such an error clears it from the socket, so the loop can go straight on to
            // the datagrams behind it.
            if (errno == EINTR || isReportedEarlierError(errno))
                continue;
            // Nothing else is expected of a bound socket; the notifier stays
            // on, so the next wake tries again.
            m_error = systemError("receive");
            break;
        }
        if (count == 0)
            break;
        for (int i = 0; i < count && m_fd == fd; ++i) {
            const msghdr& header = messages[i].msg_hdr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                    quint32 counter = 0;
                    std::memcpy(&counter, CMSG_DATA(c), sizeof counter);
                    // The counter is a running total of 32 bits, and the unsigned difference
                    // survives its wrap: from 4294967290 to 4 makes 10.
                    shedNow += quint32(counter - m_lastDropCounter);
                    m_lastDropCounter = counter;
                }
            }
            const qint64 real = qint64(messages[i].msg_len);
            Datagram datagram;
            datagram.size = real;
            // The bytes are copied, so the reader may keep them although the next batch reuses the
            // slot. The copy stops at the slot's end when the real size is larger.
            datagram.data = QByteArray(static_cast<const char*>(vectors[i].iov_base), int(qMin<qint64>(real, slot)));
            datagram.sender = QHostAddress(ntohl(senders[i].sin_addr.s_addr));
            datagram.senderPort = ntohs(senders[i].sin_port);
            ++m_read;
            ++taken;
            if (m_reader)
                m_reader(datagram);
        }
    }
    // Cleared before the signal, so a slot connected to shed() may call readNow() itself. The
    // drops of all batches go out as one sum.
    m_reading = false;
    if (shedNow > 0) {
        m_shed += shedNow;
        emit shed(shedNow);
    }
}
