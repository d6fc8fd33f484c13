#pragma once
// The proof of the shared link secret that both ends give on a new TCP
// connection before the remote-objects link may use it.
//
// host -> client: "OSTLNK01" + 32-byte host nonce
// client -> host: "OSTLNK01" + 32-byte client nonce
//                 + HMAC-SHA256(secret, "client" + host nonce + client nonce)
// host -> client: HMAC-SHA256(secret, "host" + host nonce + client nonce)
//
// Both nonces are fresh for every connection, so a recorded exchange proves
// nothing on a later one. Proofs are compared in constant time. A connection
// that has not finished within kTimeoutMs fails.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace LanHandshake {
constexpr int kTimeoutMs = 10000;
constexpr int kNonceSize = 32;
constexpr int kProofSize = 32;
extern const QByteArray kMagic;
QByteArray freshNonce();
// The proof one side gives: label is "client" or "host".
QByteArray proof(const QByteArray& secret, const char* label, const QByteArray& hostNonce, const QByteArray& clientNonce);
// Equal lengths and bytes, in a time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b);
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

    // Starts it: the host side sends its greeting at once.
    void begin();
    QTcpSocket* socket() const { return m_socket; }

signals:
    void succeeded();
    void failed(const QString& reason);

private:
    void onReadyRead();
    void fail(const QString& reason);
    void finish();

    QTcpSocket* m_socket;
    Side m_side;
    QByteArray m_secret;
    QByteArray m_hostNonce;
    QByteArray m_clientNonce;
    QTimer m_timeout;
    enum Step { WaitGreeting, WaitClientProof, WaitHostProof, Done } m_step;
};
