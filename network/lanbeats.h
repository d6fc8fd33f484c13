#pragma once
// The heart beats of the LAN link on a path of their own: the master sends
// them from a thread of their own as UDP datagrams to the host's beat port,
// and the host reads them on a thread of its own. Nothing else runs there,
// so neither a media transfer nor a slow handler on either main thread holds
// them back; the host's watchdog reads when each master was last heard.
//
// A beat: "OSTBEAT1", the 16-byte session id of the link's handshake, a
// 64-bit sequence number, the sender's name and address (UTF-8, each after
// a 16-bit length), then HMAC-SHA256 with the session key over all of that.
// A beat of no open session, with a bad signature or with a sequence number
// not above the last one taken is dropped (and counted).
//
// The master stops beating when its main thread has not come round for
// kMainStallMs: a program that hangs is a lost master.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;
class QTimer;
class QUdpSocket;

namespace LanBeats {
constexpr int kBeatMs = 500;
constexpr int kMainStallMs = 30000;
constexpr int kMaxDatagram = 512;
extern const QByteArray kMagic;
// A beat for the session, signed with its key; empty when the name or
// address do not fit one datagram.
QByteArray encode(const QByteArray& sessionId, const QByteArray& sessionKey, quint64 sequence, const QString& name,
                  const QString& ip);
// The millisecond tick beats and the link's watchdog are timed by (wraps
// after 2^32 ms).
quint32 tick();
}  // namespace LanBeats

// The sending end, one per program: one beat every kBeatMs to each linked host.
class VLanBeatSender : public QObject
{
    Q_OBJECT

public:
    static VLanBeatSender* instance();
    // The sender when one has been made, else null.
    static VLanBeatSender* existing();
    ~VLanBeatSender() override;

    // A linked host (key: the client's own name for it) and its session.
    void addPeer(const QString& key, const QHostAddress& address, quint16 port, const QByteArray& sessionId,
                 const QByteArray& sessionKey);
    void removePeer(const QString& key);
    // The name and address the beats carry.
    void setIdentity(const QString& name, const QString& ip);
    // The main thread's turn: called from it; the beats stop when it has not
    // come for kMainStallMs.
    void noteMainTurn();

private:
    VLanBeatSender();
    void beat();

    struct Peer
    {
        QHostAddress address;
        quint16 port = 0;
        QByteArray sessionId;
        QByteArray sessionKey;
        quint64 sequence = 0;
    };

    mutable QMutex m_mutex;
    QHash<QString, Peer> m_peers;
    QString m_name;
    QString m_ip;
    std::atomic<qint64> m_mainTurn;
    QThread* m_thread = nullptr;
    // Lives on the thread, with what is made, used and deleted there.
    QObject* m_context = nullptr;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
};

// The receiving end, one per link server: reads every beat on its own thread.
class VLanBeatReceiver : public QObject
{
    Q_OBJECT

public:
    VLanBeatReceiver();
    ~VLanBeatReceiver() override;

    // Binds the UDP port (any free one for 0) on every IPv4 interface; the
    // port bound, 0 when none could be.
    quint16 start(quint16 port);
    void stop();
    quint16 port() const { return m_port.load(); }

    // The session of a linked master, from its handshake.
    void addSession(const QByteArray& sessionId, const QByteArray& sessionKey);
    void removeSession(const QByteArray& sessionId);

    struct Heard
    {
        bool known = false;
        QString name;
        quint32 tick = 0;  // the server's millisecond tick of the last beat
    };
    // The last beat of the master announcing that address.
    Heard lastBeat(const QString& ip) const;
    quint64 acceptedCount() const { return m_accepted.load(); }
    quint64 droppedCount() const { return m_dropped.load(); }

signals:
    // A beat was taken (delivered to the receiver's owner thread).
    void heard(const QString& name, const QString& ip);

private:
    void openSocket(quint16 port);
    void closeSocket();
    void readAll();
    bool take(const QByteArray& datagram);

    struct Session
    {
        QByteArray key;
        quint64 sequence = 0;
    };

    mutable QMutex m_mutex;
    QHash<QByteArray, Session> m_sessions;
    QHash<QString, Heard> m_heard;
    std::atomic<quint16> m_port{0};
    std::atomic<quint64> m_accepted{0};
    std::atomic<quint64> m_dropped{0};
    quint64 m_droppedLogged = 0;
    qint64 m_lastDropLog = 0;
    QThread* m_thread = nullptr;
    // Lives on the thread, with the socket made, used and deleted there.
    QObject* m_worker = nullptr;
    QUdpSocket* m_socket = nullptr;
};
