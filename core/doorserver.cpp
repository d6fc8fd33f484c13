#include "core/doorserver.h"

#include "core/refusaltally.h"
#include "platform/descriptors.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a door whose accept failed for want of descriptors waits before it accepts again.
constexpr int kResumeAfterMs = 200;

}  // namespace

VDoorServer::VDoorServer(const QString& name, int logModule, Limits limits, QObject* parent)
    : QTcpServer(parent), m_name(name), m_limits(limits)
{
    m_clock.start();
    m_tally = new VRefusalTally(
        logModule,
        [this](int count, const QString& from) {
            return QCoreApplication::translate("VDoorServer", "%1%2：连接过多，拒绝或关闭了%3个连接，来自%4")
                .arg(m_name)
                .arg(serverPort())
                .arg(count)
                .arg(from);
        },
        this);
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::SocketResourceError)
            return;
        m_tally->note(QCoreApplication::translate("VDoorServer", "（本机文件描述符已用尽）"));
        // The toolkit stops accepting after such an error; the door does not stay deaf.
        QTimer::singleShot(kResumeAfterMs, this, [this] {
            if (isListening())
                resumeAccepting();
        });
    });
}

VDoorServer::~VDoorServer()
{
    // Its last line names the door's port: told while the door is whole.
    delete m_tally;
    m_tally = nullptr;
    for (const Connection& c : qAsConst(m_connections))
        if (c.socket)
            c.socket->disconnect(this);
}

QString VDoorServer::addressKey(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

int VDoorServer::connectionCount() const
{
    prune();
    return int(m_connections.size());
}

int VDoorServer::connectionsFrom(const QHostAddress& address) const
{
    prune();
    return m_perAddress.value(addressKey(address));
}

void VDoorServer::prune() const
{
    // An owner may cut a socket's signals off before it closes it (or
    // delete it later): what is gone or closed is no longer counted.
    for (int i = m_connections.size() - 1; i >= 0; --i) {
        const Connection& c = m_connections.at(i);
        if (c.socket && c.socket->state() != QAbstractSocket::UnconnectedState)
            continue;
        if (--m_perAddress[c.address] <= 0)
            m_perAddress.remove(c.address);
        m_connections.removeAt(i);
    }
}

void VDoorServer::settle(const QHostAddress& peer, quint16 port)
{
    const QString key = addressKey(peer);
    for (Connection& c : m_connections)
        if (c.address == key && c.port == port)
            c.settled = true;
}

void VDoorServer::settle(QTcpSocket* socket)
{
    for (Connection& c : m_connections)
        if (c.socket == socket)
            c.settled = true;
}

int VDoorServer::oldestUnsettledFrom(const QString& address) const
{
    for (int i = 0; i < m_connections.size(); ++i)
        if (!m_connections.at(i).settled && m_connections.at(i).address == address)
            return i;
    return -1;
}

int VDoorServer::roomFor(const QString& address, bool preferred) const
{
    // From the address that holds the most, its oldest connection that has
    // not proved itself; never one of a preferred address.
    int victim = -1;
    int most = 0;
    int oldest = -1;
    for (int i = 0; i < m_connections.size(); ++i) {
        const Connection& c = m_connections.at(i);
        if (c.settled || (m_preferred && c.socket && m_preferred(c.socket->peerAddress())))
            continue;
        if (oldest < 0)
            oldest = i;
        const int held = m_perAddress.value(c.address);
        if (held > most) {
            most = held;
            victim = i;
        }
    }
    if (victim < 0 || preferred)
        return victim;
    // A stranger takes another stranger's place when that one's address
    // holds more than the newcomer's would, or, coming from an address that
    // holds none, the place of one that has had its grace and proved nothing.
    const int newcomerHolds = m_perAddress.value(address);
    if (most > newcomerHolds + 1)
        return victim;
    if (newcomerHolds == 0 && m_clock.elapsed() - m_connections.at(oldest).since >= m_graceMs)
        return oldest;
    return -1;
}

void VDoorServer::evict(int index)
{
    const Connection c = m_connections.takeAt(index);
    if (--m_perAddress[c.address] <= 0)
        m_perAddress.remove(c.address);
    ++m_refused;
    m_tally->note(c.address);
    if (c.socket) {
        c.socket->disconnect(this);
        c.socket->abort();
    }
}

void VDoorServer::refuse(qintptr descriptor, const QString& address)
{
    ::close(int(descriptor));
    ++m_refused;
    m_tally->note(address);
}

void VDoorServer::forget(QTcpSocket* socket)
{
    for (int i = 0; i < m_connections.size(); ++i) {
        if (m_connections.at(i).raw != socket)
            continue;
        const Connection c = m_connections.takeAt(i);
        if (--m_perAddress[c.address] <= 0)
            m_perAddress.remove(c.address);
        return;
    }
}

void VDoorServer::countAccepted()
{
    if (m_acceptedThisTurn++ == 0) {
        QTimer::singleShot(0, this, [this] {
            m_acceptedThisTurn = 0;
            if (m_maxPending > 0) {
                setMaxPendingConnections(std::exchange(m_maxPending, 0));
                if (isListening())
                    resumeAccepting();
            }
        });
    }
    // The toolkit's accepting loop stops as soon as its pending connections
    // reach their bound: a bound of none stops it before the next accept.
    if (m_acceptedThisTurn >= kAcceptsPerTurn && m_maxPending == 0) {
        m_maxPending = maxPendingConnections();
        setMaxPendingConnections(0);
    }
}

void VDoorServer::incomingConnection(qintptr descriptor)
{
    countAccepted();
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    QHostAddress address;
    quint16 port = 0;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        address = QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
        port = ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(peer).sin6_port
                                                : reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    }
    prune();
    const QString key = addressKey(address);
    const bool preferred = m_preferred && m_preferred(address);
    int victim = -1;
    if (m_perAddress.value(key) >= m_limits.perAddress) {
        victim = oldestUnsettledFrom(key);
    } else if (m_connections.size() >= m_limits.total) {
        victim = roomFor(key, preferred);
    } else if (!OstPlatform::roomForOutsideConnection()) {
        // The descriptors left are the rest of the program's: a known peer
        // may still take a stranger's place, nobody adds one.
        victim = preferred ? roomFor(key, true) : -1;
    } else {
        victim = -2;  // room without closing anyone
    }
    if (victim == -1) {
        refuse(descriptor, key);
        return;
    }
    if (victim >= 0)
        evict(victim);

    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    Connection c;
    c.socket = socket;
    c.raw = socket;
    c.address = key;
    c.port = port;
    c.since = m_clock.elapsed();
    m_connections.append(c);
    ++m_perAddress[key];
    connect(socket, &QAbstractSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            forget(socket);
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    addPendingConnection(socket);
}
