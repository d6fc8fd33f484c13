#include "network/lanhandshake.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace LanHandshake {

const QByteArray kMagic = QByteArrayLiteral("OSTLNK01");

QByteArray freshNonce()
{
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), kNonceSize / 4);
    return nonce;
}

QByteArray proof(const QByteArray& secret, const char* label, const QByteArray& hostNonce, const QByteArray& clientNonce)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, secret);
    mac.addData(label);
    mac.addData(hostNonce);
    mac.addData(clientNonce);
    return mac.result();
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

}  // namespace LanHandshake

using namespace LanHandshake;

VLanHandshake::VLanHandshake(QTcpSocket* socket, Side side, const QByteArray& secret, QObject* parent)
    : QObject(parent), m_socket(socket), m_side(side), m_secret(secret),
      m_step(side == HostSide ? WaitClientProof : WaitGreeting)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { fail(QStringLiteral("%1秒内未完成验证").arg(kTimeoutMs / 1000)); });
    connect(m_socket, &QTcpSocket::readyRead, this, &VLanHandshake::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { fail(QStringLiteral("连接已关闭")); });
}

VLanHandshake::~VLanHandshake() = default;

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
    onReadyRead();
}

void VLanHandshake::onReadyRead()
{
    if (m_step == Done)
        return;
    if (m_step == WaitGreeting) {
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
        if (m_socket->bytesAvailable() < kMagic.size() + kNonceSize + kProofSize)
            return;
        const QByteArray answer = m_socket->read(kMagic.size() + kNonceSize + kProofSize);
        if (!answer.startsWith(kMagic)) {
            fail(QStringLiteral("对方不是局域网链接协议"));
            return;
        }
        m_clientNonce = answer.mid(kMagic.size(), kNonceSize);
        if (sameBytes(m_clientNonce, m_hostNonce)) {
            fail(QStringLiteral("对方重复了本端的随机数"));
            return;
        }
        if (!sameBytes(answer.mid(kMagic.size() + kNonceSize), proof(m_secret, "client", m_hostNonce, m_clientNonce))) {
            fail(QStringLiteral("连接密钥错误"));
            return;
        }
        m_socket->write(proof(m_secret, "host", m_hostNonce, m_clientNonce));
        finish();
        return;
    }
    if (m_step == WaitHostProof) {
        if (m_socket->bytesAvailable() < kProofSize)
            return;
        if (!sameBytes(m_socket->read(kProofSize), proof(m_secret, "host", m_hostNonce, m_clientNonce))) {
            fail(QStringLiteral("对方不知道连接密钥"));
            return;
        }
        finish();
    }
}

void VLanHandshake::finish()
{
    m_step = Done;
    m_timeout.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    emit succeeded();
}

void VLanHandshake::fail(const QString& reason)
{
    if (m_step == Done)
        return;
    m_step = Done;
    m_timeout.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    emit failed(reason);
}
