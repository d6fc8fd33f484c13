#pragma once
// The proof of the shared link secret that both ends give on a new TCP
// connection before the remote-objects link may use it.
//
// host -> client: "OSTLNK02" + 32-byte host nonce
// client -> host: "OSTLNK02" + 32-byte client nonce
//                 + HMAC-SHA256(secret, "client" + host nonce + client nonce)
// host -> client: "OSTLNKOK" + HMAC-SHA256(secret, "host" + host nonce
//                 + client nonce + beat port) + beat port (2 bytes, big-endian)
//
// In place of its greeting or of its proof the host may send "OSTLNKNO" and
// one byte giving why it refuses the connection (LanHandshake::Refusal), and
// then closes it; the client reports the host's reason.
//
// Both nonces are fresh for every connection, so a recorded exchange proves
// nothing on a later one. Proofs are compared in constant time. A connection
// that has not finished within kTimeoutMs fails.
//
// Both ends then share a session: an id and a key made from the nonces and
// the secret, with which the master signs the heart beats it sends to the
// host's beat port (network/lanbeats.h). The beat port is 0 when the host
// takes no beats but those on the link.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace LanHandshake {
constexpr int kTimeoutMs = 10000;
constexpr int kNonceSize = 32;
constexpr int kProofSize = 32;
constexpr int kSessionIdSize = 16;
extern const QByteArray kMagic;
extern const QByteArray kAccepted;
extern const QByteArray kRefused;

// Why a host refuses a connection; the byte after "OSTLNKNO".
enum Refusal : quint8 {
    RefusedWrongSecret = 1,
    RefusedBlocked = 2,
    RefusedBadNonce = 3,
    RefusedNotServing = 4,
};
// The operator's words for a refusal (unknown codes included).
QString refusalText(int code);

QByteArray freshNonce();
// The proof one side gives: label is "client" or "host"; the host's proof
// covers its beat port too.
QByteArray proof(const QByteArray& secret, const char* label, const QByteArray& hostNonce, const QByteArray& clientNonce,
                 const QByteArray& extra = QByteArray());
// Equal lengths and bytes, in a time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b);
// The session a finished handshake gives both ends.
QByteArray sessionId(const QByteArray& hostNonce, const QByteArray& clientNonce);
QByteArray sessionKey(const QByteArray& secret, const QByteArray& hostNonce, const QByteArray& clientNonce);
}  // namespace LanHandshake

// Runs the handshake on one connected socket. The socket stays the caller's;
// the handshake object ends with exactly one of its two signals.
class VLanHandshake : public QObject
{
    Q_OBJECT

public:
    enum Side { HostSide, ClientSide };

    VLanHandshake(QTcpSocket* socket, Side side, const QByteArray& secret, QObject* parent = nullptr);
    ~VLanHandshake() override;

    // The host's beat port, told to the client with the host's proof.
    void setBeatPort(quint16 port) { m_beatPort = port; }
    // Host side: asked when the client's proof has arrived, before it is
    // looked at; when it answers false the proof is not checked and the
    // connection is refused as blocked (refusalSent() then says
    // RefusedBlocked). A limit on guesses thus holds for the proofs checked,
    // whenever the connection was taken. Every proof is checked unless set.
    void setProofGate(std::function<bool()> gate) { m_proofGate = std::move(gate); }
    // Starts it: the host side sends its greeting at once.
    void begin();
    QTcpSocket* socket() const { return m_socket; }

    // After success: the session both ends share, and (client side) the
    // host's beat port.
    QByteArray sessionId() const;
    QByteArray sessionKey() const;
    quint16 beatPort() const { return m_beatPort; }
    // After failure on the client side: the host's refusal code, 0 when the
    // host gave none (the connection failed otherwise).
    int peerRefusal() const { return m_peerRefusal; }
    // After failure on the host side: the refusal this end sent (a wrong
    // proof: RefusedWrongSecret or RefusedBadNonce; a proof the gate kept
    // unread: RefusedBlocked), 0 when the peer gave no proof at all (it fell
    // silent, closed, or spoke another protocol).
    int refusalSent() const { return m_refusalSent; }

    // Host side: refuses the connection with a reason the client is told,
    // then closes it.
    static void refuse(QTcpSocket* socket, LanHandshake::Refusal code);

signals:
    void succeeded();
    void failed(const QString& reason);

private:
    void onReadyRead();
    bool takeRefusal();
    void fail(const QString& reason);
    void refuseAndFail(LanHandshake::Refusal code);
    void finish();

    QTcpSocket* m_socket;
    Side m_side;
    QByteArray m_secret;
    QByteArray m_hostNonce;
    QByteArray m_clientNonce;
    QTimer m_timeout;
    quint16 m_beatPort = 0;
    std::function<bool()> m_proofGate = [] { return true; };
    int m_peerRefusal = 0;
    int m_refusalSent = 0;
    enum Step { WaitGreeting, WaitClientProof, WaitHostProof, Done } m_step;
};
