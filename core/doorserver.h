#pragma once
// A TCP door of the program (the tablet's port, the LAN link, the media
// transfer): a listener that counts the connections it let in, from each
// address and in all, and refuses the ones past its limits at accept, before
// a byte of theirs is read, so that no upgrade or handshake starts for them
// and connections held open by strangers cannot use up the descriptors a
// save, a medium or the event loop need.
//
// - From one address at most perAddress connections: a newcomer past it
//   takes the place of that address's oldest connection that has not proved
//   itself yet (settle), or is refused when all have.
// - In all at most total: a newcomer past it takes the place of the oldest
//   unproved connection of the address that holds the most, when that
//   address holds more than the newcomer's would; else, when the newcomer's
//   address holds none, of the oldest unproved connection that has had its
//   grace (kGraceMs, long enough for a peer to prove itself) without proving
//   anything; else it is refused. A preferred address (a tablet or a master
//   known to the door's owner) takes a stranger's place whatever the
//   stranger's address holds.
// - Whatever the counts, a connection is refused while the process's open
//   descriptors would leave less than the reserve free
//   (platform/descriptors.h).
// - When the system refuses an accept for want of descriptors, the door
//   tries again a moment later instead of staying deaf.
// - It takes at most kAcceptsPerTurn connections before the event loop has
//   its turn: strangers who connect again as fast as they are refused keep
//   the backlog full, and the toolkit accepts until it is empty, which on a
//   loaded machine is never; the window, a save and the other doors would
//   wait for them.
//
// Refusals reach the operation log in a line at most every ten seconds.
// Connections are counted until their socket is closed or deleted (also when
// its owner cut its signals off first); the owner takes them with
// nextPendingConnection and may give them another parent.

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;
class VRefusalTally;

class VDoorServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Limits
    {
        int perAddress = 8;
        int total = 64;
    };
    // The time an unproved connection keeps its place against newcomers
    // from addresses that hold none.
    static constexpr int kGraceMs = 3000;
    static constexpr int kAcceptsPerTurn = 32;

    // name is the door's name in the operation log's lines ("平板远程控制端口"),
    // module the log's module.
    VDoorServer(const QString& name, int logModule, Limits limits, QObject* parent = nullptr);
    ~VDoorServer() override;

    // Addresses let in ahead of strangers.
    void setPreferred(std::function<bool(const QHostAddress&)> preferred) { m_preferred = std::move(preferred); }
    // The connection of that peer has proved itself (given the password,
    // linked): it is never closed to make room.
    void settle(const QHostAddress& peer, quint16 port);
    void settle(QTcpSocket* socket);
    // The grace of unproved connections (tests lengthen or shorten it).
    void setGraceMs(int ms) { m_graceMs = ms; }

    Limits limits() const { return m_limits; }
    int connectionCount() const;
    int connectionsFrom(const QHostAddress& address) const;
    // Connections refused at accept or closed to make room, since the start.
    qint64 refusedCount() const { return m_refused; }

    // The address as the doors count it: an IPv4 peer reached through IPv6 is that IPv4 address.
    static QString addressKey(const QHostAddress& address);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        const QTcpSocket* raw = nullptr;  // the socket's address, to forget it as it is deleted
        QString address;
        quint16 port = 0;
        qint64 since = 0;  // on m_clock
        bool settled = false;
    };

    // The connection to close for a newcomer from that address (past the
    // total), or -1. Connections are kept oldest first.
    int roomFor(const QString& address, bool preferred) const;
    int oldestUnsettledFrom(const QString& address) const;
    void forget(QTcpSocket* socket);
    // Forgets the connections whose socket is closed or gone.
    void prune() const;
    void evict(int index);
    void refuse(qintptr descriptor, const QString& address);
    // Counts a connection taken in this turn of the event loop; past the
    // bound, the toolkit's accepting stops until the next turn.
    void countAccepted();

    QString m_name;
    Limits m_limits;
    std::function<bool(const QHostAddress&)> m_preferred;
    // Kept oldest first; pruned also where only a count is asked for.
    mutable QList<Connection> m_connections;
    mutable QHash<QString, int> m_perAddress;
    qint64 m_refused = 0;
    int m_graceMs = kGraceMs;
    QElapsedTimer m_clock;
    VRefusalTally* m_tally = nullptr;
    int m_acceptedThisTurn = 0;
    int m_maxPending = 0;  // the pending connections' bound while accepting stands still
};
