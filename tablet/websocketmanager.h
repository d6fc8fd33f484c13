#pragma once
// VWebSocketManager: the tablet link. One WebSocket server (port 1702,
// plain ws) accepts tablets; the last one to authenticate, or the one that
// seized control from it, is the controlling tablet: it alone receives the
// pushes that follow the show, the pings, and a live preview stream. Every
// request of a connected socket is queued for the request handlers and
// answered to that socket; only Authentication and HeartBeat are answered
// before the socket has given the password. Lives on the main thread,
// created on first use.
//
// The link is closed to strangers: the server does not start without a
// password and a message is at most 1 MiB. Sockets that have not given the
// password yet are few and short-lived, so that squatters cannot keep the
// tablet out: at most 4 of them (2 from one address), each given 10 s, less
// the more of them wait. A newcomer is taken in, and once they have had a
// second to speak, the ones over the limit are closed: from the address that
// holds the most, one that has said nothing first (a tablet asks at once),
// then the oldest. Five wrong passwords close the socket and
// lock its address out for a while; wrong passwords from strangers' addresses
// together are limited as well. Before any of that, the port itself
// (core/doorserver.h) takes at most kDoorPerAddress TCP connections from one
// address and kDoorTotal in all, refused before their upgrade.
//
// A tablet known to the link is never kept out by strangers: an address that
// gave the right password before (kept in the settings file as
// "TabletKnownAddresses") or one the operator names ("TabletAddresses" in the
// settings file, separated by commas or blanks) is let in ahead of
// strangers at the port, is never closed to make room, and is not held by
// the limit on strangers' wrong passwords. A device id travels in clear, so a
// claimed one carries no stranger's failures onto the tablet: a device id
// that gave the right password before ("TabletKnownDevices") is not held by
// that limit from a new address either, only by that address's own count,
// which only the wrong passwords given from there feed. While strangers'
// wrong passwords are at their limit, a new address claiming a known device
// id is locked out at its first wrong password, so claiming one is no way
// round the limit.
// The operation log says, at most every ten seconds, how many logins were
// refused and from where.

#include "core/websocketcodes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>

class QHostAddress;
class QWebSocket;
class VDoorServer;
class VMediaGroup;
class VProgramEditWidget;
class VProgramItem;
class VRefusalTally;
class VWebSocketMessageHandler;

class VWebSocketServer : public QWebSocketServer
{
    Q_OBJECT

public:
    explicit VWebSocketServer(QObject* parent);
};

// Owns the request queue; turns frames into queued messages.
class VWebSocketClient : public QObject
{
    Q_OBJECT

public:
    explicit VWebSocketClient(QObject* parent);
    void onTextMessage(QWebSocket* socket, const QString& text);
    void onBinaryMessage(QWebSocket* socket, const QByteArray& bytes);
    void stopProcessing();
    VWebSocketMessageHandler* handler() const { return m_handler; }

private:
    VWebSocketMessageHandler* m_handler = nullptr;
};

class VWebSocketManager : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 1702;
    static constexpr int kPingIntervalMs = 2000;
    // Sockets that gave the password, at most; with them at most
    // kMaxUnauthenticated more wait, and one more is closed on arrival.
    static constexpr int kMaxConnections = 8;
    // Sockets that have not given the password yet, at most at once, and
    // from one address; a new one takes the place of an old one.
    static constexpr int kMaxUnauthenticated = 4;
    static constexpr int kMaxUnauthenticatedPerAddress = 2;
    // Newcomers are taken in beyond kMaxUnauthenticated, and the waiting
    // check (every 100 ms) closes the ones over that have had
    // kWaitingGraceMs to give the password; never more than this at once.
    static constexpr int kMaxUnauthenticatedAtOnce = 16;
    static constexpr qint64 kWaitingGraceMs = 1000;
    // The largest message (and frame) a socket may send; a larger one closes it.
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;
    // A socket that has not given the password by then is closed; with n
    // such sockets waiting, each has at most this divided by n (but
    // kMinAuthenticationWindowMs at least) from when the n-th came.
    static constexpr int kAuthenticationTimeoutMs = 10000;
    static constexpr int kMinAuthenticationWindowMs = 1000;
    // Wrong passwords from all addresses together in kGlobalFailureWindowMs;
    // past them every password is refused unread until the window has moved on.
    static constexpr int kMaxGlobalFailures = 20;
    static constexpr qint64 kGlobalFailureWindowMs = 60000;
    // Reply text waiting to go out to one socket, at most (to one without
    // the password yet: kMaxWaitingBacklogBytes); a socket that reads
    // nothing while it asks is closed.
    static constexpr qint64 kMaxSendBacklogBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxWaitingBacklogBytes = 1024 * 1024;
    // TCP connections the port takes from one address and in all, and the
    // time a connection has for its WebSocket upgrade.
    static constexpr int kDoorPerAddress = 8;
    static constexpr int kDoorTotal = 64;
    static constexpr int kHandshakeTimeoutMs = 5000;
    // Addresses and device ids of tablets that gave the right password, kept at most.
    static constexpr int kMaxKnown = 16;
    // Wrong passwords that close a socket, and that lock its address out.
    static constexpr int kFailuresBeforeClose = 5;
    // The first lock-out of an address; each further one lasts twice as long, at most kMaxLockOutMs.
    static constexpr qint64 kLockOutMs = 30000;
    static constexpr qint64 kMaxLockOutMs = 15 * 60000;

    static VWebSocketManager* instance();
    // The manager if it was made, else null (for code that must not make it).
    static VWebSocketManager* existingInstance();
    // Ends the manager (program shutdown): the server and every socket close;
    // what was already sent to them still goes out.
    static void destroyInstance();

    // Listens when the settings allow it (remote control on, device role 0),
    // a password is set and no server exists. Without a password nothing
    // listens and the operation log says why.
    void start();
    // Closes the server; the connected sockets stay.
    void stop();
    // The operator switched the tablet off (or this machine left role 0):
    // the server closes and every socket goes, the controlling tablet told
    // with "discode" 1.
    void shutDown();
    bool isListening() const;
    // The port the server listens on (the one set, or the one taken when 0 was set).
    quint16 serverPort() const;
    // The port start() listens on; 0 takes any free port.
    void setPort(quint16 port) { m_port = port; }

    void setActiveClient(QWebSocket* socket);
    void restartHeartbeat();
    void sendDisconnect(WebSocketDisconnectCode code);

    QWebSocket* controlling() const { return m_controlling; }
    const QList<QWebSocket*>& connections() const { return m_connections; }
    QString deviceId() const { return m_deviceId; }
    VWebSocketClient* client() const { return m_client; }
    int unansweredPings() const { return m_unansweredPings; }

    // Authentication. The socket has given the right password (the
    // controlling tablet always has).
    bool isAuthenticated(QWebSocket* socket) const;
    // Compares with the configured password in constant time; false while
    // none is configured.
    static bool passwordMatches(const QString& password);
    // The socket's address is locked out after too many wrong passwords:
    // its Authentication is refused without looking at the password.
    bool isLockedOut(QWebSocket* socket) const;
    // A wrong password from the socket (claiming that device id): the fifth
    // closes it (after the reply has gone) and locks its address out; a new
    // address claiming a known device id is locked out at the first while
    // strangers' wrong passwords are at their limit.
    void noteAuthenticationFailure(QWebSocket* socket, const QString& deviceId = QString());
    // The right password from the socket: it may send requests, its
    // address's count of wrong passwords starts again, and its address and
    // device id are known from now on.
    void noteAuthenticated(QWebSocket* socket, const QString& deviceId = QString());
    // An Authentication of the socket was refused (a wrong password, or
    // not looked at): counted for the operation log's line.
    void noteRefusedLogin(QWebSocket* socket);
    // The time after which a socket without authentication is closed (when it waits alone).
    void setAuthenticationTimeout(int ms) { m_authenticationTimeoutMs = ms; }
    // The limit on strangers' wrong passwords together holds the socket
    // (claiming that device id): no password of theirs is looked at until
    // the window moves on. Neither a known address nor a known device id is
    // held by it.
    bool isGloballyLockedOut(QWebSocket* socket, const QString& deviceId = QString()) const;
    // A tablet at that address gave the right password before, or the operator names it.
    bool isKnownAddress(const QHostAddress& address) const;
    // The port's door while the server listens, else null.
    VDoorServer* door() const { return m_door; }
    // Sends a reply to the socket unless too much waits to go out to it
    // already (then the socket is closed); false when it was not sent.
    bool sendReply(QWebSocket* socket, const QString& text);

    // The live preview stream of the controlling tablet, opened by the
    // engine at the host given (which must be a literal address of one of
    // this machine's interfaces) and served to the tablet's address alone;
    // the stream this tablet had before is closed. Returns the address the
    // tablet's player connects to ("tcp://host:port"), empty when there is none.
    QString openPreviewStream(const QString& host, QWebSocket* tablet);
    // The engine's URL of that stream (where it listens).
    QString previewUrl() const { return m_previewUrl; }

    // The program edit panel, handed over by the play page when it makes it.
    void setProgramEditPanel(VProgramEditWidget* panel);
    // Null once the panel is gone.
    VProgramEditWidget* programEditPanel() const { return m_panelGuard ? m_programEditPanel : nullptr; }

    // Sends an object as one text frame to the controlling tablet; false when
    // there is none.
    bool sendToControlling(const QJsonObject& object);

    // Pushes (see customEvent).
    void pushProgFileList(VProgramItem* program);
    void pushLotteryState();
    // The media tree of a group, nested at every depth (the library push).
    static void appendMediaTree(QJsonArray& array, const VMediaGroup* group);

protected:
    void customEvent(QEvent* event) override;
    // The bus messages that act on the server and the controlling tablet
    // (1012, 1013, 1102, 1153, 1157, and the stop of 1158); true when the
    // event needs nothing more. customEvent asks it first.
    bool handleLinkMessage(QEvent* event);

private slots:
    void onNewConnection();
    void processTextMessage(const QString& text);
    void processBinaryMessage(const QByteArray& bytes);
    void socketDisconnected();
    void pong(quint64 elapsed, const QByteArray& payload);
    void onHeartBeatCheck();

private:
    struct AddressRecord
    {
        int failures = 0;      // wrong passwords since the last lock-out or success
        int lockOuts = 0;      // lock-outs so far
        qint64 lockedUntil = 0;  // on m_clock
    };

    VWebSocketManager();
    ~VWebSocketManager() override;
    // Takes the socket out of the link (connections, controlling, its
    // preview stream) and schedules its deletion.
    void release(QWebSocket* socket);
    // The controlling tablet is gone (closed, or no pong for six ticks).
    void dropControlling();
    void closePreviewStream();
    // The settings changed (1102): the server follows remote control, the
    // device role and the password.
    void onSettingsApplied(const QStringList& names);
    static QString addressKey(QWebSocket* socket);
    bool isKnownKey(const QString& address) const;
    bool isKnownDevice(const QString& deviceId) const;
    // Whether strangers' wrong passwords within the window have reached their limit.
    bool strangersAtLimit() const;
    // The tablets known from the settings file (read at start).
    void readKnownTablets();
    // Remembers a value at the front of a list kept in the settings file.
    static void remember(QStringList& list, const QString& value, const char* key);
    // The times of failures within the window, oldest first, after adding now when asked.
    static int recentFailures(QList<qint64>& times, qint64 now, qint64 window);
    // Makes room for a socket from that address among those without the
    // password, closing the one whose place it takes.
    void makeRoomForWaiting(const QString& address);
    // Closes the sockets without the password whose time is up, and those
    // beyond kMaxUnauthenticated.
    void closeExpiredWaiting();
    // The socket without the password to close first (from that address
    // only, when given), of those waiting minAgeMs at least; null when none.
    QWebSocket* waitingToClose(const QString& onlyFrom, qint64 minAgeMs = 0) const;
    void closeWaiting(QWebSocket* socket, const QString& why);
    // A socket no longer waits for its password (it gave it, or it left).
    void stopWaiting(QWebSocket* socket);

    VDoorServer* m_door = nullptr;
    VWebSocketServer* m_server = nullptr;
    QList<VWebSocketServer*> m_closedServers;  // stopped, kept while their sockets live
    VWebSocketClient* m_client = nullptr;
    QWebSocket* m_controlling = nullptr;
    QList<QWebSocket*> m_connections;
    QHash<QWebSocket*, int> m_failures;  // wrong passwords per connected socket
    QList<QWebSocket*> m_authenticated;
    QHash<QString, AddressRecord> m_addresses;
    // The sockets without the password, oldest first, with their address and deadline.
    struct Waiting
    {
        QWebSocket* socket = nullptr;
        QString address;
        qint64 since = 0;     // on m_clock
        qint64 deadline = 0;  // on m_clock
        bool spoke = false;   // it has sent a frame
    };
    QList<Waiting> m_waiting;
    QTimer m_waitingTimer;
    // Times of the wrong passwords from strangers' addresses, whatever device
    // id they claimed, oldest first (at most kMaxGlobalFailures).
    QList<qint64> m_globalFailures;
    qint64 m_globalLockLogged = -1;  // when the limit's line was written last, on m_clock
    // Known tablets: by address (normalised as addressKey makes it) and by
    // device id, most recent first; and the addresses the operator names.
    QStringList m_knownAddresses;
    QStringList m_knownDevices;
    QStringList m_operatorAddresses;
    VRefusalTally* m_refusals = nullptr;
    qint64 m_globalFailureWindowMs = kGlobalFailureWindowMs;
    QElapsedTimer m_clock;
    quint16 m_port = kPort;
    int m_unansweredPings = 0;
    int m_authenticationTimeoutMs = kAuthenticationTimeoutMs;
    QTimer m_pingTimer;
    QString m_deviceId;
    QString m_previewUrl;
    VProgramEditWidget* m_programEditPanel = nullptr;
    QPointer<QObject> m_panelGuard;
};
