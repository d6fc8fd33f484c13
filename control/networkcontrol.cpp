#include "control/networkcontrol.h"

#include "control/centralframe.h"
#include "control/controllogfile.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

QString describe(const VUdpPeer& peer)
{
    return QStringLiteral("%1:%2").arg(peer.address.toString()).arg(peer.port);
}

QString hexBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.left(16).toHex(' ')) + (bytes.size() > 16 ? QStringLiteral(" ...") : QString());
}

}  // namespace

CNetworkControl::CNetworkControl(quint16 port, QObject* parent) : CBaseControl(parent)
{
    m_log = std::make_unique<LogFile>(LogFile::makeLogPath(LogFile::NetworkControl));
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, port)) {
        const QString text = QStringLiteral("ERROR: UDP port %1 could not be bound: %2\n").arg(port).arg(m_socket->errorString());
        m_log->write(text);
        qWarning().noquote() << "central control:" << text.trimmed();
        m_socket->close();
    }
}

CNetworkControl::~CNetworkControl()
{
    if (m_started)
        m_log->write(QStringLiteral("INFO: Network Control Thread Exit \n"));
    m_socket->close();
}

void CNetworkControl::start()
{
    if (m_started || !isBound())
        return;
    m_started = true;
    connect(m_socket, &QUdpSocket::readyRead, this, &CNetworkControl::readDatagrams);
    m_log->write(QStringLiteral("INFO: central control listens on UDP port %1\n").arg(boundPort()));
    if (m_socket->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &CNetworkControl::readDatagrams, Qt::QueuedConnection);
}

bool CNetworkControl::isBound() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

quint16 CNetworkControl::boundPort() const
{
    return isBound() ? m_socket->localPort() : 0;
}

QString CNetworkControl::logPath() const
{
    return m_log->path();
}

void CNetworkControl::setAllowedPeers(const QStringList& addresses)
{
    m_allowed.clear();
    for (const QString& text : addresses) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        QHostAddress address;
        if (!address.setAddress(trimmed)) {
            logLine(QStringLiteral("allowed peer \"%1\" is not an address; left out").arg(trimmed));
            continue;
        }
        m_allowed << address;
    }
}

bool CNetworkControl::isAllowed(const QHostAddress& address) const
{
    for (const QHostAddress& allowed : m_allowed)
        if (allowed.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    return false;
}

void CNetworkControl::readDatagrams()
{
    for (int n = 0; n < kDatagramsPerRead && m_socket->hasPendingDatagrams(); ++n) {
        const qint64 size = m_socket->pendingDatagramSize();
        // One byte more than a frame may have, so a longer datagram shows as such.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(CentralFrame::kMaxLength + 1);
        const VUdpPeer from{datagram.senderAddress(), quint16(datagram.senderPort())};
        QByteArray bytes = datagram.data();
        if (!isAllowed(from.address)) {
            dropped(bytes, from, QStringLiteral("sender not on the allowed list (CentralControlUdpPeers)"));
            continue;
        }
        if (size > CentralFrame::kMaxLength) {
            dropped(bytes, from, QStringLiteral("%1 (%2 bytes)").arg(CentralFrame::faultText(CentralFrame::Fault::TooLong)).arg(size));
            continue;
        }
        QByteArray frame;
        const CentralFrame::Fault fault = CentralFrame::checkDatagram(bytes, &frame);
        if (fault != CentralFrame::Fault::None) {
            dropped(bytes, from, CentralFrame::faultText(fault));
            continue;
        }
        if (!m_knownPeers.contains(from))
            m_knownPeers << from;
        dispatchFrame(frame, QVariant::fromValue(from));
    }
    if (m_socket->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &CNetworkControl::readDatagrams, Qt::QueuedConnection);
}

void CNetworkControl::dropped(const QByteArray& datagram, const VUdpPeer& from, const QString& why)
{
    // A flood cannot fill the disk: at most kDropLinesPerSecond lines a
    // second; the drops beyond them are counted into the next line.
    if (!m_dropSecond.isValid() || m_dropSecond.elapsed() >= 1000) {
        m_dropSecond.start();
        m_dropLines = 0;
    }
    if (m_dropLines >= kDropLinesPerSecond) {
        ++m_unloggedDrops;
        return;
    }
    ++m_dropLines;
    QString text = QStringLiteral("WARN: datagram of %1 bytes from %2 dropped: %3 [%4]")
                       .arg(datagram.size())
                       .arg(describe(from), why, hexBytes(datagram));
    if (m_unloggedDrops > 0)
        text += QStringLiteral(" (%1 more dropped before it)").arg(m_unloggedDrops);
    m_unloggedDrops = 0;
    m_log->write(text + QLatin1Char('\n'));
    qWarning().noquote() << "central control:" << text;
}

bool CNetworkControl::transmit(const QByteArray& frame)
{
    if (!isBound())
        return false;
    const QVariant target = replyTarget();
    if (target.canConvert<VUdpPeer>()) {
        const VUdpPeer peer = target.value<VUdpPeer>();
        return m_socket->writeDatagram(frame, peer.address, peer.port) == frame.size();
    }
    // Not a reply (the ready notice): every allowed peer that has sent a frame.
    bool all = !m_knownPeers.isEmpty();
    for (const VUdpPeer& peer : m_knownPeers)
        if (isAllowed(peer.address))
            all = m_socket->writeDatagram(frame, peer.address, peer.port) == frame.size() && all;
    return all;
}

void CNetworkControl::logLine(const QString& text)
{
    m_log->write(QStringLiteral("INFO: %1\n").arg(text));
    CBaseControl::logLine(text);
}

bool CNetworkControl::openProject(int n)
{
    m_log->write(QStringLiteral("SendStartProjectCmd start project : "), QStringLiteral("%1\n").arg(n));
    return CBaseControl::openProject(n);
}

bool CNetworkControl::switchPrePlanGroup(int)
{
    return true;
}

bool CNetworkControl::sendStatus()
{
    return true;
}

bool CNetworkControl::sendStatusEx()
{
    return true;
}
