#pragma once
// The hosting end of the LAN link, on a backup or slave machine: one
// remote object ("Ostrevane") served over TCP to masters that proved the
// shared link secret. It replays the commands they send, answers their
// requests about this machine's playback state and watches their heartbeats.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRemoteObjectNode>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QHostAddress;
class QRemoteObjectHost;
class QTcpSocket;
class QTimer;
class OstrevaneRemoteSource;
class VDoorServer;
class VLanBeatReceiver;
class VRefusalTally;

// The request kinds of the link.
enum E_RemoteQuery {
    RemoteQuery_ProgramsLoaded = 0,
    RemoteQuery_ProgramsSeeked = 1,
    RemoteQuery_ProgramNotPlaying = 2,
    RemoteQuery_FilesLoaded = 3,
    RemoteQuery_FilesSeeked = 4,
    RemoteQuery_CanSwitch = 5,
    RemoteQuery_ProjectIsLoadCompled = 6,
};

// The TCP port of the link.
constexpr int kLanLinkPort = 6666;
// The operation-log module of the master/backup link.
constexpr int kLanLogModule = 512;

// The link secret from the settings (LanLinkSecret) as the handshake uses it.
QByteArray lanLinkSecret();

// One master heard by the server.
struct st_LanHeartBeatStru
{
    QString name;
    QString ip;
    QString extra;
    quint32 tick = 0;
    int state = 1;
};

// The common face of the hosting and the connecting end.
class VLanNewWorkBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool start(const QString& ip, int port) = 0;
    virtual void stop() = 0;
    virtual void suspend() = 0;
};

class VLanServer : public VLanNewWorkBase
{
    Q_OBJECT

public:
    // A master silent this long is dropped by the watchdog.
    static constexpr quint32 kPeerTimeoutMs = 5000;
    // Failed handshakes from one address before it is refused for a while.
    static constexpr int kMaxFailures = 5;
    static constexpr int kBackOffMs = 60000;
    // Wrong proofs of the secret from addresses no master linked from,
    // together, within kGuessWindowMs: past them such addresses are refused
    // at once until the window has moved on, and so are the proofs of
    // connections taken before (no more proofs are checked than the limit). A master that linked before is
    // never held by them (only by its own address's count). Connections that
    // give no proof (silent, closed) are no guesses: the door bounds them.
    static constexpr int kMaxGuesses = 20;
    static constexpr qint64 kGuessWindowMs = 60000;
    // TCP connections the port takes from one address and in all (core/doorserver.h).
    static constexpr int kDoorPerAddress = 4;
    static constexpr int kDoorTotal = 32;
    // Addresses of masters that linked, kept at most (in the settings file
    // as "LanKnownMasters", so that they are known after a restart too).
    static constexpr int kMaxKnownMasters = 16;
    // Master records kept at most.
    static constexpr int kMaxPeers = 64;

    explicit VLanServer(QObject* parent = nullptr);
    ~VLanServer() override;

    // Listens on ip (every IPv4 interface when empty) and port (any free one
    // when 0) and serves the remote object. False, with the reason in the
    // log, when no link secret is set, the port cannot be taken or the object
    // cannot be served.
    bool start(const QString& ip, int port) override;
    void stop() override;
    // Stops serving the object; masters already linked lose it.
    void suspend() override;
    // Serves the object again after suspend (and says so in
    // isRemotingEnabled); false when never started.
    bool resume();

    bool isMasterConnected() const { return m_connected; }
    bool isRemotingEnabled() const { return m_remotingEnabled; }
    bool isListening() const;
    quint16 serverPort() const;
    QString masterName() const;
    QString masterIp() const;
    // The masters whose proof was accepted and whose connection is open.
    int linkedCount() const;
    // The UDP port the masters' heart beats come to (0 when none is open).
    quint16 beatPort() const;
    VLanBeatReceiver* beatReceiver() const { return m_beats; }
    // Whether a master at the address proved the secret and is still linked.
    bool isLinkedPeer(const QHostAddress& address) const;
    // Whether a master linked from the address before (this run or an earlier one).
    bool isKnownMaster(const QHostAddress& address) const;
    // Strangers' failed handshakes have reached their limit: strangers are refused at once.
    bool isGuessingLimited() const;
    // The port's door while listening, else null.
    VDoorServer* door() const { return m_listener; }
    // The window of the limit on strangers' failed handshakes (tests shorten it).
    void setGuessWindow(qint64 ms) { m_guessWindowMs = ms; }

    // Pushes a command to every linked master.
    void sendCommand(int id, const QString& text);
    // The master a replayed host-information command announced: {name, ip}.
    void onMasterConnect(const QStringList& info);

    // This machine's answer to a request of the link.
    static QVariant answerRequest(int kind, const QVariant& arg);

    // The watchdog's step, normally run every second by its timer; now is a
    // millisecond tick (defaults to the system's). A master is kept while its
    // heart beats come, on the link or on their own path.
    void checkPeers(quint32 now);
    static quint32 currentTick();
    // Writes a master's record as a heartbeat does, at the given tick.
    void notePeer(const QString& name, const QString& ip, quint32 tick);

public slots:
    void recvCommand(int id, const QString& text);
    void recvRequest(int kind, const QVariant& arg);
    void onHeatBeat(const QStringList& list);
    void onMonitorState();
    void remoteObjectAdded(const QRemoteObjectSourceLocation&) {}
    void error(QRemoteObjectNode::ErrorCode) {}

private:
    void onNewConnection();
    void authenticate(QTcpSocket* socket);
    // A handshake from the address failed; a guess when it gave a wrong proof.
    void noteFailure(const QString& address, const QString& reason, bool guess);
    bool isBlocked(const QString& address);
    // Whether a proof from the address is looked at now: it is not blocked,
    // and it linked before or strangers' guesses are below their limit.
    bool mayBeHeard(const QString& address);
    // Refuses the connection before its handshake, telling it why.
    void refuseAtOnce(QTcpSocket* socket);
    void rememberMaster(const QString& address);
    void markConnected();
    bool enableRemoting();

    struct Failures
    {
        int count = 0;
        qint64 blockedUntil = 0;
        bool refusalLogged = false;
        bool guessed = false;  // a wrong proof came from the address
    };

    VDoorServer* m_listener = nullptr;
    VLanBeatReceiver* m_beats = nullptr;
    QRemoteObjectHost* m_host = nullptr;
    OstrevaneRemoteSource* m_source = nullptr;
    QTimer* m_monitor;
    QList<st_LanHeartBeatStru> m_peers;
    QList<QPointer<QTcpSocket>> m_linked;
    // The beat session of each linked connection.
    QHash<QTcpSocket*, QByteArray> m_sessions;
    QHash<QString, Failures> m_failures;
    // Times of strangers' failed handshakes, oldest first.
    QList<qint64> m_guesses;
    qint64 m_guessWindowMs = kGuessWindowMs;
    qint64 m_guessLimitLogged = 0;
    QStringList m_knownMasters;
    VRefusalTally* m_refusals = nullptr;
    QByteArray m_secret;
    bool m_connected = false;
    bool m_remotingEnabled = false;
};
