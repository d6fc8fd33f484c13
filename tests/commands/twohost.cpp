/*
 * Starts a child process as the second host and talks to it over a loopback TCP socket in
 * length-prefixed frames. Commands go out one way as "command" frames, while call() sends a
 * numbered "call" frame and blocks until the matching reply, the deadline or a lost connection.
 * Both use the same socket, which keeps them in order. start() must succeed before anything is
 * sent; without a socket, sends are dropped and calls return an empty map.
 */
#include "twohost.h"

#include "platform/machineload.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <QtEndian>

namespace TwoHostFrames {

QByteArray encode(const QString& kind, const QVariantMap& body)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_12);
        out << kind << body;
    }
    QByteArray frame(4, '\0');
    // The length counts the payload alone: 300 bytes give 00 00 01 2C and a frame of 304 bytes.
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

bool take(QByteArray& buffer, QString& kind, QVariantMap& body)
{
    if (buffer.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // The size is at least 4 here, so the unsigned subtraction cannot wrap. An incomplete frame
    // leaves the buffer untouched, and the caller appends more and tries again.
    if (quint32(buffer.size()) - 4 < length)
        return false;
    QDataStream in(buffer.mid(4, int(length)));
    // Must equal the version in encode(), or the two ends could read the same bytes differently.
    in.setVersion(QDataStream::Qt_5_12);
    in >> kind >> body;
    buffer.remove(0, 4 + int(length));
    return true;
}

}  // namespace TwoHostFrames

TwoHostLink::TwoHostLink() = default;

TwoHostLink::~TwoHostLink()
{
    stop();
}

bool TwoHostLink::start()
{
    m_server = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port, which the child gets as its argument.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_error = "listen: " + m_server->errorString();
        return false;
    }
    m_peer.setProcessChannelMode(QProcess::ForwardedChannels);
    m_peer.start(QStringLiteral(OST_PEER_HOST_PATH), {QString::number(m_server->serverPort())});
    // A loaded machine may take its time to start host B.
    if (!m_peer.waitForStarted(OstPlatform::MachineLoad::stretchedMs(60000))) {
        m_error = "peer host did not start: " + m_peer.errorString();
        return false;
    }
    if (!m_server->waitForNewConnection(OstPlatform::MachineLoad::stretchedMs(120000))) {
        m_error = "peer host did not connect";
        return false;
    }
    m_socket = m_server->nextPendingConnection();
    if (call(QStringLiteral("ping")).value(QStringLiteral("pong")).toBool() != true) {
        m_error = "peer host does not answer";
        return false;
    }
    // Installed last, so no command is forwarded before B has answered a ping.
    VCMD::VCommandManager::instance()->setLanLink(this);
    return true;
}

void TwoHostLink::stop()
{
    // Removes the link only if it is still this one; another installed since then stays.
    if (VCMD::VCommandManager::instance()->lanLink() == this)
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
    if (m_socket) {
        m_socket->disconnectFromHost();
        // The server owns the socket and deletes it in reset() below, so the pointer is only
        // cleared.
        m_socket = nullptr;
    }
    if (m_peer.state() != QProcess::NotRunning) {
        if (m_peer.waitForFinished(20000)) {
            m_peerEndedCleanly = m_peer.exitStatus() == QProcess::NormalExit && m_peer.exitCode() == 0;
        } else {
            m_peer.kill();
            m_peer.waitForFinished(2000);
        }
    }
    m_server.reset();
}

void TwoHostLink::forwardCommand(VCMD::CommandPtr command)
{
    // One command can give several messages, and each is recorded and sent by itself.
    for (const VCMD::VPeerMessage& message : VCMD::peerMessages(command)) {
        m_forwarded << message.typeId;
        sendPeerMessage(message.typeId, message.packText);
    }
}

void TwoHostLink::sendPeerMessage(int typeId, const QString& packText)
{
    send(QStringLiteral("command"), {{QStringLiteral("typeId"), typeId}, {QStringLiteral("pack"), packText}});
}

void TwoHostLink::send(const QString& kind, const QVariantMap& body)
{
    if (!m_socket)
        return;
    m_socket->write(TwoHostFrames::encode(kind, body));
    // Pushes the bytes out now, as a test may not return to the event loop.
    m_socket->flush();
}

QVariantMap TwoHostLink::call(const QString& op, const QVariantMap& args, int timeoutMs)
{
    if (!m_socket)
        return {};
    // Each call carries a number its reply repeats: the late reply of a call
    // that timed out is passed over instead of answering the next one.
    const int seq = ++m_lastCall;
    send(QStringLiteral("call"),
         {{QStringLiteral("op"), op}, {QStringLiteral("args"), args}, {QStringLiteral("seq"), seq}});
    QDeadlineTimer deadline(OstPlatform::MachineLoad::stretchedMs(timeoutMs));
    for (;;) {
        QString kind;
        QVariantMap body;
        // Buffered frames are looked through before the deadline is checked, so a reply already
        // received still counts.
        while (TwoHostFrames::take(m_buffer, kind, body))
            if (kind == QLatin1String("reply") && body.value(QStringLiteral("seq")).toInt() == seq)
                return body.value(QStringLiteral("body")).toMap();
        if (deadline.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState)
            return {};
        // Short waits let the loop look at the deadline and the connection again.
        if (m_socket->waitForReadyRead(50))
            m_buffer += m_socket->readAll();
    }
}
