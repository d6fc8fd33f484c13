#pragma once
// The connecting end of the LAN link on the master: one per peer (the backup
// machine, or a chosen slave). It proves the link secret on a TCP connection
// to the peer's server, acquires the remote object over it, sends heartbeats
// every 500 ms while the object is valid, and sends commands and requests.
// A lost or refused connection is tried again every few seconds until stop.

#include "network/lanserver.h"

#include <QPointer>
#include <QRemoteObjectReplica>
#include <QVariant>

#include <memory>

class OstrevaneReplica;
class QRemoteObjectNode;
class QTcpSocket;
class QTimer;
class VLanHandshake;

class VLanClient : public VLanNewWorkBase
{
    Q_OBJECT

public:
    static constexpr int kHeartbeatMs = 500;
    static constexpr int kRequestTimeoutMs = 5000;
    static constexpr int kRetryMs = 3000;
    // A host that refused this machine is asked again less often, so that a
    // wrong secret does not get this address blocked there at once.
    static constexpr int kRefusedRetryMs = 30000;

    explicit VLanClient(QObject* parent = nullptr);
    ~VLanClient() override;

    // Connects to ip:port (and keeps trying); false at once for an empty ip
    // or when no link secret is set (logged).
    bool start(const QString& ip, int port) override;
    void stop() override;
    void suspend() override { stop(); }

    bool isReplicaValid() const;
    // Why the last connection failed: the host's own reason when it refused
    // this machine (refused() true), else what went wrong on the way; empty
    // once linked.
    QString failureReason() const { return m_linkedOnce && isReplicaValid() ? QString() : m_lastFailure; }
    bool refused() const { return m_refused; }
    int linkKind() const { return m_linkKind; }
    void setLinkKind(int kind) { m_linkKind = kind; }
    QString peerIp() const { return m_ip; }
    int peerPort() const { return m_port; }

    // Sends a command (type id, Base64 text of its data pack) to the peer.
    void sendCommand(int id, const QString& text);
    // Asks the peer a request and waits (events other than user input go on)
    // up to 5 s for the answer of the same kind; invalid when none came.
    QVariant sendRequest(int kind, const QVariant& arg);

    // The media transfer to the backup (the client of link kind 1 only):
    // asks the peer which media it lacks and queues those this machine holds;
    // the peer's status (0 ready, 1 no room, 2 nothing missing), 3 when the
    // command channel is not connected, 4 when no answer came in time.
    int queryMediasInfo();
    QStringList queuedFiles() const { return m_files; }
    bool startTransfer();
    void cancelTransfer();

signals:
    void sendCommandS(int iCommand, QString sCommand);
    void sendRequestS(int iRequest, QVariant var);
    void recvRequest();
    void vconnect();
    void vdisconnect();
    // The peer acknowledged a command it received.
    void commandAcknowledged(int iCommand);
    void progressValueChanged(QString sFile, int progress);
    void onTransferFileError(QString file, int code);

public slots:
    void stateChanged(QRemoteObjectReplica::State state, QRemoteObjectReplica::State oldState);
    void onReplyCommand(int iCommand);
    void recvCommandFromServer(int id, const QString& text);
    void recvRequestFromServer(int kind, const QVariant& answer);
    void heatBeatTimeOut();

protected:
    void customEvent(QEvent* event) override;

private:
    void connectNow();
    void onLinked(const QByteArray& sessionId, const QByteArray& sessionKey, quint16 beatPort);
    void dropLink();
    void scheduleRetry();
    void onConnected();
    void connectTransferChannel();
    bool carriesTransfer() const { return m_linkKind == 1; }

    QPointer<QRemoteObjectNode> m_node;
    std::shared_ptr<OstrevaneReplica> m_replica;
    QPointer<QTcpSocket> m_socket;
    QPointer<VLanHandshake> m_handshake;
    QString m_ip;
    int m_port = 0;
    QByteArray m_secret;
    QTimer* m_heartbeat;
    QTimer* m_retry;
    int m_linkKind = 1;
    bool m_running = false;
    QString m_lastFailure;
    bool m_refused = false;
    bool m_linkedOnce = false;
    // The request waiting for its answer, and the answer.
    int m_pendingKind = -1;
    bool m_answered = false;
    QVariant m_answer;
    // Local paths of the media queued by the last query.
    QStringList m_files;
};
