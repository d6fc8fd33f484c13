#include "network/udpsockets.h"

#include "core/logmsgmanage.h"
#include "core/registrations/startupconstants.h"
#include "network/udpservices.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace {

// The adapter one of whose addresses is the host address; invalid when none.
QNetworkInterface adapterOf(const QString& hostAddress)
{
    if (hostAddress.isEmpty())
        return {};
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : adapter.addressEntries())
            if (entry.ip().toString() == hostAddress)
                return adapter;
    return {};
}

}  // namespace

// ---- VUdpReceiver ----------------------------------------------------------------

VUdpReceiver::VUdpReceiver(const QString& group, QObject* parent) : QUdpSocket(parent), m_group(group)
{
    // Connected once here, so binding again never delivers a datagram twice.
    connect(this, &QUdpSocket::readyRead, this, &VUdpReceiver::processPendingDatagrams);
}

int VUdpReceiver::bindPort(bool joinGroup, const QHostAddress& address, quint16 port,
                           QAbstractSocket::BindMode mode)
{
    close();
    int result = 0;
    const QString addressText = address == QHostAddress(QHostAddress::AnyIPv4) ? QStringLiteral("0.0.0.0")
                                                                                : address.toString();
    if (bind(address, port, mode)) {
        qInfo().noquote() << QStringLiteral("监听绑定成功,监听IP地址为:%1(0.0.0.0表示任何机器都可以连接), 端口为:%2")
                                 .arg(addressText)
                                 .arg(port);
    } else {
        qWarning().noquote() << QStringLiteral("监听绑定失败,监听IP地址为:%1(0.0.0.0表示任何机器都可以连接), 端口为:%2")
                                    .arg(addressText)
                                    .arg(port)
                             << errorString();
        result |= BindFailed;
    }
    setMulticastInterface();
    if (joinGroup && !joinMulticastGroup(m_group))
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
    QUdpSocket::setMulticastInterface(adapter);
    qInfo().noquote() << QStringLiteral("绑定的网卡名称为:%1").arg(adapter.name());
    return true;
}

void VUdpReceiver::processPendingDatagrams()
{
    for (int i = 0; i < kDatagramsPerRead && hasPendingDatagrams(); ++i) {
        // Read at most one byte past the limit: the rest of a longer datagram
        // is dropped by the socket, and the parser refuses what it got.
        const QNetworkDatagram datagram = receiveDatagram(UdpWire::kMaxDatagramSize + 1);
        if (!datagram.isValid())
            break;
        emit receviceData(datagram.data(), datagram.senderAddress());
    }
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
    bindReceivers();
}

void VUDPRecvCollection::bindReceivers()
{
    const QHostAddress any(QHostAddress::AnyIPv4);
    m_groupResult = m_group->bindPort(true, any, m_groupPort, QAbstractSocket::ShareAddress);
    m_commandResult = m_command->bindPort(false, any, m_commandPort, QAbstractSocket::ShareAddress);
    if ((m_groupResult | m_commandResult) & VUdpReceiver::BindFailed) {
        const QString title = tr("绑定端口失败");
        const QString text = tr("端口被其他软件占用，可能引起本软件网络服务异常。\n该占用可能是Ostrevane系列其它软件或任何第三方程序引起。");
        if (const auto& warn = udpServices().bindFailedWarning)
            warn(title, text);
        else
            qWarning().noquote() << title << text;
    }
    if (m_groupResult & VUdpReceiver::JoinFailed)
        VLogMsgManage::instance()->logError(256, QStringLiteral("添加组播地址失败，将导致无法接受及发送广播消息。"));
}

// ---- VUDPSender ------------------------------------------------------------------

VUDPSender::VUDPSender(QObject* parent) : QUdpSocket(parent) {}

void VUDPSender::followHostAddress(const QString& hostAddress)
{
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
    m_failedFor.clear();
    const QNetworkInterface adapter = adapterOf(hostAddress);
    if (adapter.isValid())
        QUdpSocket::setMulticastInterface(adapter);
    m_boundTo = hostAddress;
}
