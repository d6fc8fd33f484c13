#pragma once
// What the UDP tests share: the settings, host address and UDP services a case changes,
// restored when it ends; free ports; datagrams sent from a chosen loopback
// address through a real socket; and the bus messages 2402 a case saw.

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/startupconstants.h"
#include "network/udpmanager.h"
#include "network/udpservices.h"
#include "network/udpwire.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTest>
#include <QUdpSocket>

#include <functional>

namespace udptest {

// Keeps the settings and services a case touches and puts them back.
class Restore
{
public:
    Restore()
        : m_services(udpServices()),
          m_hostAddress(getHostIpAddress()),
          m_role(config()->getInt(QStringLiteral("OstrevaneDeviceRole"))),
          m_linkage(config()->getBool(QStringLiteral("PrePlanLinkAgeEnable"))),
          m_realMode(config()->getBool(QStringLiteral("RealMode"))),
          m_name(config()->getString(QStringLiteral("OstrevaneName")))
    {
    }
    ~Restore()
    {
        udpServices() = m_services;
        setHostIpAddress(m_hostAddress);
        config()->setValue(QStringLiteral("OstrevaneDeviceRole"), m_role);
        config()->setValue(QStringLiteral("PrePlanLinkAgeEnable"), m_linkage);
        config()->setValue(QStringLiteral("RealMode"), m_realMode);
        config()->setValue(QStringLiteral("OstrevaneName"), m_name);
    }
    static VConfiger* config() { return VConfiger::instance(); }

private:
    VUdpServices m_services;
    QString m_hostAddress;
    int m_role;
    bool m_linkage;
    bool m_realMode;
    QString m_name;
};

inline void setRole(int role, bool linkage = false)
{
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneDeviceRole"), role);
    VConfiger::instance()->setValue(QStringLiteral("PrePlanLinkAgeEnable"), linkage);
}

// A port no socket of this machine holds right now.
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.localPort();
}

// Endpoints of a manager of the test's own: free ports, a group of its own.
inline VUDPManager::Endpoints testEndpoints()
{
    VUDPManager::Endpoints e;
    e.group = QStringLiteral("239.255.71.9");
    e.groupPort = freeUdpPort();
    e.commandPort = freeUdpPort();
    while (e.commandPort == e.groupPort)
        e.commandPort = freeUdpPort();
    return e;
}

inline QByteArray selfInfo(const QString& ip, const QString& name = QStringLiteral("wall-left"), int role = 1,
                           const QString& version = QStringLiteral("2.2.0.12412"))
{
    QJsonObject params{{QStringLiteral("ip"), ip},
                       {QStringLiteral("mac"), QStringLiteral("02:00:00:00:00:05")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("version"), version}};
    return UdpWire::envelope(UdpWire::SelfInfo, QJsonDocument(params).toJson());
}

inline QByteArray hostInfo(const QString& hostIP, bool checkStatus = true)
{
    QJsonObject params{{QStringLiteral("hostIP"), hostIP}, {QStringLiteral("checkStatus"), checkStatus}};
    return UdpWire::envelope(UdpWire::HostInfo, QJsonDocument(params).toJson());
}

// Sends one datagram from a loopback address of the test's choice (the whole
// 127/8 is this machine's) to 127.0.0.1.
inline bool sendFrom(const QString& from, quint16 port, const QByteArray& datagram)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(from), 0))
        return false;
    return socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port) == datagram.size();
}

inline bool waitFor(const std::function<bool()>& condition, int ms = 15000)
{
    return QTest::qWaitFor(condition, ms);
}

// The 2402 texts posted while it lives.
class MasterSeenRecorder : public QObject
{
public:
    MasterSeenRecorder() { VMsgEngine::instance()->subscribe(this, MsgId::LanMasterSeen); }
    ~MasterSeenRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QStringList texts;

protected:
    void customEvent(QEvent* event) override
    {
        if (auto* e = dynamic_cast<VStringDataEvent*>(event))
            texts << QString::fromStdString(e->text());
    }
};

// A tick source the case moves by hand.
struct ManualTick
{
    quint32 now = 100000;
    std::function<quint32()> source()
    {
        return [this] { return now; };
    }
};

}  // namespace udptest
