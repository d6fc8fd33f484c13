/*
 * Lets the two ends of a TCP connection prove that they hold the same secret, and derives a shared
 * session from it. begin starts the timer and, on the host, sends the greeting; then onReadyRead
 * moves m_step on as whole messages arrive, the client from WaitGreeting to WaitHostProof, the
 * host through WaitClientProof alone. finish and fail both set Done, cut the socket's signals and
 * emit the one result. Connect to succeeded and failed before calling begin, since begin itself
 * may already emit.
 */
#include "network/lanhandshake.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

namespace LanHandshake {

// All three marks must stay equally long (8 bytes): onReadyRead waits for the length of one and
// then peeks for another.
const QByteArray kMagic = QByteArrayLiteral("OSTLNK02");
const QByteArray kAccepted = QByteArrayLiteral("OSTLNKOK");
const QByteArray kRefused = QByteArrayLiteral("OSTLNKNO");

QString refusalText(int code)
{
    switch (code) {
    case RefusedWrongSecret:
        return QStringLiteral("连接密钥错误");
    case RefusedBlocked:
        return QStringLiteral("验证失败次数过多，暂时拒绝连接");
    case RefusedBadNonce:
        return QStringLiteral("验证数据无效");
    case RefusedNotServing:
        return QStringLiteral("对方未提供链接服务");
    default:
        return QStringLiteral("对方拒绝连接（代码%1）").arg(code);
    }
}

QByteArray freshNonce()
{
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    // Filled as 32-bit words, 32 / 4 = 8 of them, so kNonceSize must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), kNonceSize / 4);
    return nonce;
}

// The parts are joined without separators, which stays unambiguous because the nonces have a fixed
// length. The label keeps the uses apart: a client's proof cannot be sent back as the host's, and
// neither gives away the beat key.
QByteArray proof(const QByteArray& secret, const char* label, const QByteArray& hostNonce, const QByteArray& clientNonce,
                 const QByteArray& extra)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, secret);
    mac.addData(label);
    mac.addData(hostNonce);
    mac.addData(clientNonce);
    mac.addData(extra);
    return mac.result();
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // No early exit: differences are gathered by OR, so 0x41 against 0x43 leaves 0x02 set to the
    // end.
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// Made from the nonces without the secret, so it names a session but proves nothing. The 32-byte
// hash is cut to 16.
QByteArray sessionId(const QByteArray& hostNonce, const QByteArray& clientNonce)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("beat session");
    hash.addData(hostNonce);
    hash.addData(clientNonce);
    return hash.result().left(kSessionIdSize);
}

QByteArray sessionKey(const QByteArray& secret, const QByteArray& hostNonce, const QByteArray& clientNonce)
{
    return proof(secret, "beat", hostNonce, clientNonce);
}

}  // namespace LanHandshake

using namespace LanHandshake;

namespace {

// Port 8080 is 0x1F90 and gives the bytes 1F 90 on any machine.
QByteArray portBytes(quint16 port)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToBigEndian(port, bytes.data());
    return bytes;
}

}  // namespace

VLanHandshake::VLanHandshake(QTcpSocket* socket, Side side, const QByteArray& secret, QObject* parent)
    : QObject(parent), m_socket(socket), m_side(side), m_secret(secret),
      m_step(side == HostSide ? WaitClientProof : WaitGreeting)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { fail(QStringLiteral("%1秒内未完成验证").arg(kTimeoutMs / 1000)); });
    connect(m_socket, &QTcpSocket::readyRead, this, &VLanHandshake::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        // A refusal sent just before the close is still in the buffer.
        if (m_step != Done && m_side == ClientSide)
            onReadyRead();
        // Does nothing if the read above has already ended the handshake, so the host's own reason
        // is not replaced by this one.
        fail(QStringLiteral("连接已关闭"));
    });
}

VLanHandshake::~VLanHandshake() = default;

QByteArray VLanHandshake::sessionId() const
{
    return LanHandshake::sessionId(m_hostNonce, m_clientNonce);
}

QByteArray VLanHandshake::sessionKey() const
{
    return LanHandshake::sessionKey(m_secret, m_hostNonce, m_clientNonce);
}

void VLanHandshake::refuse(QTcpSocket* socket, Refusal code)
{
    if (!socket)
        return;
    socket->write(kRefused + QByteArray(1, char(code)));
    // The refusal is written before the close; a peer that reads nothing
    // does not keep the socket open.
    socket->disconnectFromHost();
    // The socket is the timer's context: if it is deleted within the 5 s, the abort is dropped
    // with it.
    QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
}

void VLanHandshake::begin()
{
    m_timeout.start(kTimeoutMs);
    if (m_secret.isEmpty()) {
        fail(QStringLiteral("没有设置连接密钥"));
        return;
    }
    if (m_side == HostSide) {
        m_hostNonce = freshNonce();
        m_socket->write(kMagic + m_hostNonce);
    }
    // Bytes that arrived before this object listened raise no new readyRead, so they are looked
    // for once here.
    onReadyRead();
}

bool VLanHandshake::takeRefusal()
{
    // The mark and the code make 9 bytes. Until the code is there nothing is read, and the next
    // readyRead tries again.
    if (m_socket->bytesAvailable() < kRefused.size() + 1)
        return false;
    const QByteArray refusal = m_socket->read(kRefused.size() + 1);
    m_peerRefusal = quint8(refusal.at(kRefused.size()));
    // Callers take 0 to mean that the host gave no refusal, and VLanClient would then retry after
    // 3 s instead of 30. A code byte of 0 is therefore turned into 255.
    if (m_peerRefusal == 0)
        m_peerRefusal = 255;
    fail(refusalText(m_peerRefusal));
    return true;
}

void VLanHandshake::onReadyRead()
{
    if (m_step == Done)
        return;
    if (m_step == WaitGreeting) {
        if (m_socket->bytesAvailable() < kMagic.size())
            return;
        // Looked for before the full length is awaited: a refusal has 9 bytes, a greeting 40, so
        // waiting for 40 would leave the refusal unread.
        if (m_socket->peek(kRefused.size()) == kRefused) {
            takeRefusal();
            return;
        }
        if (m_socket->bytesAvailable() < kMagic.size() + kNonceSize)
            return;
        const QByteArray greeting = m_socket->read(kMagic.size() + kNonceSize);
        if (!greeting.startsWith(kMagic)) {
            fail(QStringLiteral("对方不是局域网链接协议"));
            return;
        }
        m_hostNonce = greeting.mid(kMagic.size());
        m_clientNonce = freshNonce();
        m_socket->write(kMagic + m_clientNonce + proof(m_secret, "client", m_hostNonce, m_clientNonce));
        m_step = WaitHostProof;
    }
    if (m_step == WaitClientProof) {
        // Reads nothing until all 8 + 32 + 32 = 72 bytes are there, so a message split over
        // several packets is taken whole.
        if (m_socket->bytesAvailable() < kMagic.size() + kNonceSize + kProofSize)
            return;
        const QByteArray answer = m_socket->read(kMagic.size() + kNonceSize + kProofSize);
        if (!answer.startsWith(kMagic)) {
            fail(QStringLiteral("对方不是局域网链接协议"));
            return;
        }
        // Not looked at while the host's limits hold this connection.
        if (!m_proofGate()) {
            refuseAndFail(RefusedBlocked);
            return;
        }
        m_clientNonce = answer.mid(kMagic.size(), kNonceSize);
        // A client that echoes the host's nonce has made no fresh one; it is refused before its
        // proof is compared.
        if (sameBytes(m_clientNonce, m_hostNonce)) {
            refuseAndFail(RefusedBadNonce);
            return;
        }
        if (!sameBytes(answer.mid(kMagic.size() + kNonceSize), proof(m_secret, "client", m_hostNonce, m_clientNonce))) {
            refuseAndFail(RefusedWrongSecret);
            return;
        }
        const QByteArray port = portBytes(m_beatPort);
        // The port goes out in clear behind the proof that covers it. The client computes the
        // proof over the port it received, so a changed port fails there.
        m_socket->write(kAccepted + proof(m_secret, "host", m_hostNonce, m_clientNonce, port) + port);
        finish();
        return;
    }
    if (m_step == WaitHostProof) {
        if (m_socket->bytesAvailable() < kAccepted.size())
            return;
        if (m_socket->peek(kRefused.size()) == kRefused) {
            takeRefusal();
            return;
        }
        if (m_socket->bytesAvailable() < kAccepted.size() + kProofSize + 2)
            return;
        const QByteArray answer = m_socket->read(kAccepted.size() + kProofSize + 2);
        const QByteArray port = answer.right(2);
        if (!answer.startsWith(kAccepted) ||
            !sameBytes(answer.mid(kAccepted.size(), kProofSize),
                       proof(m_secret, "host", m_hostNonce, m_clientNonce, port))) {
            fail(QStringLiteral("对方不知道连接密钥"));
            return;
        }
        m_beatPort = qFromBigEndian<quint16>(port.constData());
        finish();
    }
}

void VLanHandshake::finish()
{
    m_step = Done;
    m_timeout.stop();
    // Cut before the signal, so that bytes behind the proof stay in the socket for its next user;
    // VLanClient::onLinked has them read from there.
    disconnect(m_socket, nullptr, this, nullptr);
    emit succeeded();
}

void VLanHandshake::refuseAndFail(Refusal code)
{
    // Set before fail emits, so that a slot on failed can already ask refusalSent().
    m_refusalSent = code;
    // The close the refusal starts is none of this handshake's business.
    disconnect(m_socket, nullptr, this, nullptr);
    refuse(m_socket, code);
    fail(refusalText(code));
}

void VLanHandshake::fail(const QString& reason)
{
    // The first outcome stands: a disconnect that follows a timeout, for instance, emits nothing
    // more.
    if (m_step == Done)
        return;
    m_step = Done;
    m_timeout.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    emit failed(reason);
}
