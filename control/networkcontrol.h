#pragma once
// CNetworkControl: central control over UDP. It takes datagrams on its port
// (5000 in the program) of every local IPv4 address, only from the addresses
// the settings allow, and only whole frames whose length and checksum hold
// (CentralFrame::checkDatagram); each reply goes to the address and port the
// frame it answers came from. The ready notice goes to every allowed peer
// that has sent a frame. Dropped datagrams are written to the log file
// "NetworkControl_<date>.log" in the log folder, as are the open-project
// commands. The socket lives on the main thread.

#include "control/basecontrol.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

class LogFile;
class QUdpSocket;

struct VUdpPeer
{
    QHostAddress address;
    quint16 port = 0;
    friend bool operator==(const VUdpPeer& a, const VUdpPeer& b)
    {
        return a.address == b.address && a.port == b.port;
    }
};
Q_DECLARE_METATYPE(VUdpPeer)

class CNetworkControl : public CBaseControl
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 5000;
    // At most this many datagrams are read in one notification, so a flood
    // cannot hold the main thread.
    static constexpr int kDatagramsPerRead = 64;
    // Drop lines written to the log at most in a second.
    static constexpr int kDropLinesPerSecond = 10;

    // Binds the socket (port 0: any free port) and opens the log file; no
    // address is allowed until setAllowedPeers.
    explicit CNetworkControl(quint16 port = kPort, QObject* parent = nullptr);
    ~CNetworkControl() override;

    // Begins reception; again does nothing.
    void start() override;
    bool isBound() const;
    quint16 boundPort() const;
    // The addresses frames are taken from (IPv4 or IPv6 text; an IPv4 address
    // also matches its IPv6-mapped form). Unparsable entries are logged and left out.
    void setAllowedPeers(const QStringList& addresses);
    QList<QHostAddress> allowedPeers() const { return m_allowed; }
    QString logPath() const;

    bool openProject(int n) override;
    // The UDP controller has no preplan panel or status reports of its own.
    bool switchPrePlanGroup(int index) override;
    bool sendStatus() override;
    bool sendStatusEx() override;

protected:
    bool transmit(const QByteArray& frame) override;
    void logLine(const QString& text) override;

private:
    void readDatagrams();
    void dropped(const QByteArray& datagram, const VUdpPeer& from, const QString& why);
    bool isAllowed(const QHostAddress& address) const;

    QUdpSocket* m_socket = nullptr;
    bool m_started = false;
    QList<QHostAddress> m_allowed;
    QList<VUdpPeer> m_knownPeers;
    std::unique_ptr<LogFile> m_log;
    QElapsedTimer m_dropSecond;
    int m_dropLines = 0;
    int m_unloggedDrops = 0;
};
