#pragma once
// VDatagramDoor: a UDP socket that the network reaches the program through
// (central control, LAN discovery). It is a plain IPv4 socket of our own
// watched by a socket notifier on the thread that made it, and it reads the
// way a door that may be flooded must:
//   - every wake reads until the socket is empty (or a wake's budget of
//     datagrams is spent; the notifier stays enabled, so the next turn of
//     the event loop wakes it again at once);
//   - the notifier is never switched off, whatever was read or failed:
//     errors the system reports on the socket (a peer's port unreachable,
//     after a datagram sent to it) are taken and reading goes on;
//   - what the system dropped because the receive queue was full is counted
//     (SO_RXQ_OVFL) and reported through shed().
// Each datagram goes to the reader set with setReader, synchronously, while
// the wake reads: a reader queues what needs the event loop.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

class VDatagramDoor : public QObject
{
    Q_OBJECT

public:
    struct Datagram
    {
        QByteArray data;       // at most maxDatagramSize() bytes
        qint64 size = 0;       // the datagram's real size (larger than data when it was cut)
        QHostAddress sender;   // IPv4
        quint16 senderPort = 0;
    };
    using Reader = std::function<void(const Datagram&)>;

    // Datagrams read in one wake at most, so a flood faster than the reading
    // never holds the thread for good.
    static constexpr int kMaxPerWake = 20000;

    explicit VDatagramDoor(QObject* parent = nullptr);
    ~VDatagramDoor() override;

    // Binds to an IPv4 address and port (0: any free one); shareAddress lets
    // other sockets bind the same port (SO_REUSEADDR), as a multicast group's
    // receivers do. Closes what was bound before. False with errorString().
    bool bind(const QHostAddress& address, quint16 port, bool shareAddress = false);
    void close();
    bool isBound() const { return m_fd >= 0; }
    quint16 localPort() const;
    QString errorString() const { return m_error; }

    // Multicast: joins the group on the adapter with that index (0: the one
    // the system picks), and sends multicast through that adapter.
    bool joinMulticastGroup(const QHostAddress& group, int interfaceIndex = 0);
    bool setMulticastInterface(int interfaceIndex);

    // Sends one datagram; its size when all of it went, -1 otherwise.
    qint64 writeDatagram(const QByteArray& data, const QHostAddress& address, quint16 port);

    // Where read datagrams go; longer ones than maxSize arrive cut to
    // maxSize + 1 bytes with their real size, so the reader sees them as oversized.
    void setReader(Reader reader) { m_reader = std::move(reader); }
    void setMaxDatagramSize(int maxSize) { m_maxSize = maxSize; }
    int maxDatagramSize() const { return m_maxSize; }

    // Counts since the bind. The system tells what it dropped with the
    // datagrams read after it, so drops after the last one read are not in yet.
    quint64 datagramsRead() const { return m_read; }
    quint64 datagramsShed() const { return m_shed; }
    // Whether the socket is watched now (always while it is bound).
    bool isWatched() const;
    // Whether a datagram waits in the socket now.
    bool hasPendingDatagram() const;

    // Reads what is waiting now, as a wake does (also for callers that want
    // the socket emptied before they go on).
    void readNow();

signals:
    // The system dropped datagrams for a full receive queue: how many since
    // the last report.
    void shed(quint64 count);

private:
    void wake();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    Reader m_reader;
    int m_maxSize = 1024;
    QString m_error;
    quint64 m_read = 0;
    quint64 m_shed = 0;
    quint32 m_lastDropCounter = 0;
    bool m_reading = false;
};
