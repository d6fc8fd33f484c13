#pragma once
// CNetworkControl: central control over UDP. It takes datagrams on its port
// (5000 in the program) of every local IPv4 address, only from the addresses
// the settings allow, and only whole frames whose length and checksum hold
// (CentralFrame::checkDatagram); each reply goes to the address and port the
// frame it answers came from, and a frame gets one reply at most.
//
// The socket is a door that may be flooded (VDatagramDoor): every wake reads
// it until it is empty and it stays watched whatever arrives. Frames that
// hold wait in a bounded queue and are interpreted a slice at a time on the
// main thread; what the queue cannot take, and what the system dropped for a
// full receive queue, is shed and written to the log once a second.
//
// The ready notice goes to the allowed peers that have been heard: one port
// each (the one their latest frame came from), forgotten once a peer has
// been silent for kPeerSilenceMs, and no more than kMaxNoticesPerSecond in all.
//
// Dropped datagrams are written to the log file "NetworkControl_<date>.log"
// in the log folder, as are the open-project commands. The socket lives on
// the main thread.

#include "control/basecontrol.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

class LogFile;
class QTimer;
class VDatagramDoor;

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
    // Frames waiting for their interpretation, at most; more are shed.
    static constexpr int kMaxPending = 256;
    // Frames interpreted in one turn of the event loop.
    static constexpr int kFramesPerTurn = 32;
    // Drop lines written to the log at most in a second.
    static constexpr int kDropLinesPerSecond = 10;
    // A peer not heard for this long gets no more notices.
    static constexpr qint64 kPeerSilenceMs = 30000;
    // Ready notices sent in a second at most, to all peers together.
    static constexpr int kMaxNoticesPerSecond = 50;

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

    // The peers the ready notice goes to now (one per allowed address heard lately).
    QList<VUdpPeer> noticePeers() const;
    // Whether the socket is watched (always while bound, whatever came).
    bool isWatched() const;
    // Counts since the start: frames shed (queue full, or dropped by the
    // system), notices sent.
    quint64 framesShed() const { return m_shedTotal; }
    quint64 noticesSent() const { return m_noticesSent; }
    // Nothing waits: neither in the socket nor in the queue.
    bool isDrained() const;

    bool openProject(int n) override;
    // The UDP controller has no preplan panel or status reports of its own.
    bool switchPrePlanGroup(int index) override;
    bool sendStatus() override;
    bool sendStatusEx() override;

protected:
    bool transmit(const QByteArray& frame) override;
    void logLine(const QString& text) override;

private:
    struct Pending
    {
        QByteArray frame;
        VUdpPeer from;
    };
    struct NoticePeer
    {
        VUdpPeer peer;
        qint64 lastHeard = 0;  // on m_clock
    };

    void take(const QByteArray& bytes, qint64 size, const VUdpPeer& from);
    void scheduleProcessing();
    void processPending();
    void heard(const VUdpPeer& from);
    void dropped(const QByteArray& datagram, const VUdpPeer& from, const QString& why);
    // Frames shed (kernel: by the system, else by the queue); the summary
    // goes to the log once a second.
    void noteShed(quint64 count, bool kernel);
    void writeShedSummary();
    bool isAllowed(const QHostAddress& address) const;

    VDatagramDoor* m_door = nullptr;
    bool m_started = false;
    QList<QHostAddress> m_allowed;
    QList<NoticePeer> m_noticePeers;
    QList<Pending> m_pending;
    bool m_processing = false;
    bool m_processingScheduled = false;
    int m_repliesToFrame = 0;  // replies sent to the frame being interpreted
    std::unique_ptr<LogFile> m_log;
    QElapsedTimer m_clock;
    // Drop lines of the current second.
    qint64 m_dropSecond = -1000;
    int m_dropLines = 0;
    int m_unloggedDrops = 0;
    // Notices of the current second.
    qint64 m_noticeSecond = -1000;
    int m_noticesInSecond = 0;
    quint64 m_noticesSent = 0;
    // Shed frames not yet in the log.
    quint64 m_shedByQueue = 0;
    quint64 m_shedBySystem = 0;
    quint64 m_shedTotal = 0;
    QTimer* m_shedTimer = nullptr;
};
