#pragma once
// The sockets of the LAN's UDP side: a listening socket (VUdpReceiver), the
// pair of them with their binding (VUDPRecvCollection: the group receiver on
// the self-information port, joined to the group, and the command receiver
// on the host-information port), and the socket every datagram leaves
// through (VUDPSender). All live on the main thread.
//
// The receivers are doors of the LAN (VDatagramDoor): each wake reads the
// socket until it is empty, and it stays watched whatever arrives; what the
// system drops for a full receive queue is counted and logged.

#include "network/udpwire.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <functional>

class VDatagramDoor;

class VUdpReceiver : public QObject
{
    Q_OBJECT

public:
    enum BindResult
    {
        BindFailed = 1,
        JoinFailed = 16,
    };

    explicit VUdpReceiver(const QString& group, QObject* parent = nullptr);

    // Closes and binds the socket again (sharing the port with other
    // sockets when asked), joins the group when asked; the flags of
    // BindResult that went wrong (0: all went well).
    int bindPort(bool joinGroup, const QHostAddress& address, quint16 port, bool shareAddress);
    // The adapter carrying this machine's host address becomes the socket's
    // multicast interface; false when there is none.
    bool setMulticastInterface();

    bool isBound() const;
    quint16 localPort() const;
    // Whether the socket is watched (always while bound).
    bool isWatched() const;
    // Whether a datagram waits in the socket now.
    bool hasPendingDatagrams() const;
    // Datagrams read, and dropped by the system for a full queue, since the bind.
    quint64 datagramsRead() const;
    quint64 datagramsShed() const;

signals:
    // One datagram as read, at most UdpWire::kMaxDatagramSize + 1 bytes (a
    // longer one is cut there and so is seen as oversized), with its sender.
    void receviceData(const QByteArray& datagram, const QHostAddress& sender);

public slots:
    // Reads what waits now, until the socket is empty.
    void processPendingDatagrams();

private:
    QHostAddress m_group;
    VDatagramDoor* m_door;
};

class VUDPRecvCollection : public QObject
{
    Q_OBJECT

public:
    // Creates the group receiver and then the command receiver, and binds both.
    VUDPRecvCollection(const QString& group, quint16 groupPort, quint16 commandPort, QObject* parent = nullptr);

    // Binds both receivers (again); a failed bind shows one warning for both,
    // a failed join writes an operation-log error. The flags of each receiver.
    void bindReceivers();
    int lastGroupResult() const { return m_groupResult; }
    int lastCommandResult() const { return m_commandResult; }

    VUdpReceiver* groupReceiver() const { return m_group; }
    VUdpReceiver* commandReceiver() const { return m_command; }

signals:
    void receviceBoardCastData(const QByteArray& datagram, const QHostAddress& sender);
    void receviceCmdData(const QByteArray& datagram, const QHostAddress& sender);

private:
    VUdpReceiver* m_group;
    VUdpReceiver* m_command;
    quint16 m_groupPort;
    quint16 m_commandPort;
    int m_groupResult = 0;
    int m_commandResult = 0;
};

class VUDPSender : public QUdpSocket
{
    Q_OBJECT

public:
    explicit VUDPSender(QObject* parent = nullptr);

    // Datagrams leave from this machine's host address, so that receivers,
    // which hold an announcement to the address it came from, accept it: the
    // socket is bound to that address (on the adapter carrying it) and bound
    // again when the address changes. With no host address it stays unbound
    // and the system picks the source.
    void followHostAddress(const QString& hostAddress);

private:
    QString m_boundTo;
    QString m_failedFor;  // the host address the last bind failed for
};
