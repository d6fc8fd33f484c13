/*
 * Binds the two listening ports, passes on what arrives as signals, and keeps the sending socket
 * on the host address. A datagram goes from a receiver's door through receviceData to the
 * collection, which re-emits it as receviceBoardCastData or receviceCmdData, so the port it came
 * in on, not its content, picks the signal. Receivers and sender find their adapter by the same
 * lookup of the host address. The receivers repeat it when they bind, while the sender has to be
 * told of a change through followHostAddress.
 */
#include "network/udpsockets.h"

#include "core/logmsgmanage.h"
#include "core/registrations/startupconstants.h"
#include "network/datagramdoor.h"
#include "network/udpservices.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace {

// The adapter one of whose addresses is the host address; invalid when none.
QNetworkInterface adapterOf(const QString& hostAddress)
{
    if (hostAddress.isEmpty())
        return {};
    // Addresses are compared as text, so the host address must be written as
    // QHostAddress::toString writes it; a form with leading zeros finds no adapter.
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : adapter.addressEntries())
            if (entry.ip().toString() == hostAddress)
                return adapter;
    return {};
}

}  // namespace

// ---- VUdpReceiver ----------------------------------------------------------------

VUdpReceiver::VUdpReceiver(const QString& group, QObject* parent)
    : QObject(parent), m_group(group), m_door(new VDatagramDoor(this))
{
    m_door->setMaxDatagramSize(UdpWire::kMaxDatagramSize);
    // Set once here, so binding again never delivers a datagram twice.
    m_door->setReader([this](const VDatagramDoor::Datagram& datagram) {
        emit receviceData(datagram.data, datagram.sender);
    });
    connect(m_door, &VDatagramDoor::shed, this, [this](quint64 count) {
        // At most once a second: the door reports after a wake.
        static QElapsedTimer said;
        static quint64 unsaid = 0;
        // Drops inside the second add up for the next line: 5 at 0 ms are logged at once, 3 at 400
        // ms are held, and 2 at 1200 ms give a line with 5.
        unsaid += count;
        if (said.isValid() && said.elapsed() < 1000)
            return;
        said.start();
        qWarning().noquote() << QStringLiteral("UDP端口%1：接收队列已满，系统丢弃了%2个数据报").arg(m_door->localPort()).arg(unsaid);
        unsaid = 0;
    });
}

int VUdpReceiver::bindPort(bool joinGroup, const QHostAddress& address, quint16 port, bool shareAddress)
{
    m_door->close();
    int result = 0;
    const QString addressText = address == QHostAddress(QHostAddress::AnyIPv4) ? QStringLiteral("0.0.0.0")
                                                                                : address.toString();
    if (m_door->bind(address, port, shareAddress)) {
        qInfo().noquote() << QStringLiteral("监听绑定成功,监听IP地址为:%1(0.0.0.0表示任何机器都可以连接), 端口为:%2")
                                 .arg(addressText)
                                 .arg(port);
    } else {
        qWarning().noquote() << QStringLiteral("监听绑定失败,监听IP地址为:%1(0.0.0.0表示任何机器都可以连接), 端口为:%2")
                                    .arg(addressText)
                                    .arg(port)
                             << m_door->errorString();
        result |= BindFailed;
        // A socket that is not bound cannot join, so a group receiver gets 1 | 16 = 17 here and
        // the command receiver 1.
        return joinGroup ? result | JoinFailed : result;
    }
    // The answer is not used: without an adapter the receiver stays bound and the join is still
    // tried, so this adds no flag to the result.
    setMulticastInterface();
    if (joinGroup && !m_door->joinMulticastGroup(m_group))
        result |= JoinFailed;
    return result;
}

bool VUdpReceiver::setMulticastInterface()
{
    const QNetworkInterface adapter = adapterOf(getHostIpAddress());
    if (!adapter.isValid()) {
        qWarning().noquote() << QStringLiteral("setMulticastInterface() 网卡失败");
        return false;
    }
    m_door->setMulticastInterface(adapter.index());
    qInfo().noquote() << QStringLiteral("绑定的网卡名称为:%1").arg(adapter.name());
    return true;
}

bool VUdpReceiver::isBound() const
{
    return m_door->isBound();
}

quint16 VUdpReceiver::localPort() const
{
    return m_door->localPort();
}

bool VUdpReceiver::isWatched() const
{
    return m_door->isWatched();
}

bool VUdpReceiver::hasPendingDatagrams() const
{
    return m_door->hasPendingDatagram();
}

quint64 VUdpReceiver::datagramsRead() const
{
    return m_door->datagramsRead();
}

quint64 VUdpReceiver::datagramsShed() const
{
    return m_door->datagramsShed();
}

void VUdpReceiver::processPendingDatagrams()
{
    m_door->readNow();
}

// ---- VUDPRecvCollection ----------------------------------------------------------

VUDPRecvCollection::VUDPRecvCollection(const QString& group, quint16 groupPort, quint16 commandPort, QObject* parent)
    : QObject(parent),
      m_group(new VUdpReceiver(group, this)),
      m_command(new VUdpReceiver(group, this)),
      m_groupPort(groupPort),
      m_commandPort(commandPort)
{
    connect(m_group, &VUdpReceiver::receviceData, this, &VUDPRecvCollection::receviceBoardCastData);
    connect(m_command, &VUdpReceiver::receviceData, this, &VUDPRecvCollection::receviceCmdData);
    // A failed bind calls bindFailedWarning, when it is set, from inside this constructor, which
    // then returns only once the message has been seen.
    bindReceivers();
}

void VUDPRecvCollection::bindReceivers()
{
    // On Unix systems a socket bound to one host address does not get datagrams sent to the group,
    // hence the any address.
    const QHostAddress any(QHostAddress::AnyIPv4);
    m_groupResult = m_group->bindPort(true, any, m_groupPort, true);
    m_commandResult = m_command->bindPort(false, any, m_commandPort, true);
    if ((m_groupResult | m_commandResult) & VUdpReceiver::BindFailed) {
        const QString title = tr("绑定端口失败");
        const QString text = tr("端口被其他软件占用，可能引起本软件网络服务异常。\n该占用可能是Ostrevane系列其它软件或任何第三方程序引起。");
        if (const auto& warn = udpServices().bindFailedWarning)
            warn(title, text);
        else
            qWarning().noquote() << title << text;
    }
    // Only the group receiver asks to join. When its bind failed this flag is set as well, so the
    // warning above is followed by this log entry.
    if (m_groupResult & VUdpReceiver::JoinFailed)
        VLogMsgManage::instance()->logError(256, QStringLiteral("添加组播地址失败，将导致无法接受及发送广播消息。"));
}

// ---- VUDPSender ------------------------------------------------------------------

VUDPSender::VUDPSender(QObject* parent) : QUdpSocket(parent) {}

void VUDPSender::followHostAddress(const QString& hostAddress)
{
    // A repeated call does nothing while the binding stands. After a failed bind m_boundTo is
    // empty, so the same address is tried again on the next call.
    if (hostAddress == m_boundTo && (hostAddress.isEmpty() || state() == QAbstractSocket::BoundState))
        return;
    const QHostAddress address(hostAddress);
    if (hostAddress.isEmpty() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        if (!m_boundTo.isEmpty())
            close();
        m_boundTo.clear();
        return;
    }
    close();
    if (!bind(address, 0)) {
        // Said once per address; the system picks the source meanwhile.
        if (m_failedFor != hostAddress)
            qWarning().noquote() << "UDP sender: cannot send from the host address" << hostAddress << ":" << errorString();
        m_failedFor = hostAddress;
        m_boundTo.clear();
        return;
    }
    // Forgetting the failure lets a later one for the same address be logged again.
    m_failedFor.clear();
    const QNetworkInterface adapter = adapterOf(hostAddress);
    if (adapter.isValid())
        QUdpSocket::setMulticastInterface(adapter);
    m_boundTo = hostAddress;
}
