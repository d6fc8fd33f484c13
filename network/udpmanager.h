#pragma once
// The UDP side of the LAN feature, one object on the main thread: every
// machine announces itself once a second on the multicast group and collects
// the others' announcements into the device table; a master tells the slaves
// it has chosen that it is their master, and a slave keeps the masters it
// hears (the host table) and reports them on the bus (2402). Every datagram
// leaves through Send, whose gate lets only the self-information and, on a
// master with preplan linkage or on a backup or slave, the host information
// pass.
//
// An announcement is held to where it came from: the address it names must
// be a plain IPv4 address and the datagram's source address, the same holds
// for a master's host information, and both tables are capped. Refused
// datagrams are logged, at most once per sender every ten seconds and at most
// twenty lines in ten seconds in all.

#include "network/landevice.h"
#include "network/udpsockets.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>

class QTimer;

// The group and ports a manager uses: the standard ones in the program.
struct VUdpEndpoints
{
    QString group = QString::fromLatin1(UdpWire::kGroupAddress);
    quint16 groupPort = UdpWire::kGroupPort;
    quint16 commandPort = UdpWire::kCommandPort;
};

class VUDPManager : public QObject
{
    Q_OBJECT

public:
    using Endpoints = VUdpEndpoints;
    static constexpr quint32 kExpiryMs = 3000;
    static constexpr int kMaxDevices = 256;  // announced machines kept at once
    static constexpr int kMaxHosts = 32;     // masters a slave keeps at once
    static constexpr int kMaxNameLength = 64;
    static constexpr int kMaxFieldLength = 32;  // mac and version
    static constexpr qint64 kRefusalLogIntervalMs = 10000;
    static constexpr int kRefusalLinesPerInterval = 20;

    // The program's manager on the standard group and ports, created on first
    // use on the main thread; it lasts as long as the application object.
    static VUDPManager* instance();
    // The program's manager when it has been created, else null.
    static VUDPManager* existing();

    // A manager of its own, on other ports for tests; it binds at once, applies
    // the configured role and starts its timers.
    explicit VUDPManager(Endpoints endpoints = Endpoints(), QObject* parent = nullptr);
    ~VUDPManager() override;

    // Copies of the records the filter accepts (all for an empty one), in
    // ascending order of their address text.
    QList<st_LanDeviceStru> getDevices(const std::function<bool(const st_LanDeviceStru&)>& filter = {}) const;
    QString deviceNameByIp(const QString& ip) const;
    // Stored under ip with that role and heard at most kExpiryMs ago.
    bool isDeviceOnline(const QString& ip, int role) const;
    // Masters heard by this slave, by address text, with the tick they were last heard.
    QMap<QString, quint32> hostTable() const { return m_hostTable; }

    qint64 sendSelfInfo();
    // Stores one announcement that came from source; false when it was this
    // machine's own or was refused.
    bool updateDevice(const QJsonObject& object, const QHostAddress& source);

    // Host information to each slave address (ascending), on a master only.
    QList<qint64> sendHostInfo(const QMap<QString, bool>& slaves);
    // A slave's handling of one host-information message from source.
    bool onHostInfo(const QJsonObject& object, const QHostAddress& source);

    // The global changes announced towards the chosen slaves. The gate refuses
    // these types in every role; each refusal is logged and returned as -1.
    QList<qint64> sendPlayCommand(qint64 expected);
    QList<qint64> sendPauseCommand(qint64 expected);
    QList<qint64> sendStopCommand(qint64 expected);
    QList<qint64> sendVolumeCommand(int vol);
    QList<qint64> sendMuteCommand(bool mute);
    QList<qint64> sendBlackScreenCommand(bool black);
    QList<qint64> sendLockCommand(bool lock);
    QList<qint64> sendEditModeCommand(bool realMode);
    QList<qint64> sendProgramOutputCommand();
    QList<qint64> sendCurrentWorkMode();

    // The millisecond tick count the tables are stamped with (wrapping at
    // 2^32); tests replace it to place records in time.
    void setTickSource(std::function<quint32()> tick);
    quint32 tick() const { return m_tick(); }

    VUDPRecvCollection* receivers() const { return m_receivers; }
    VUDPSender* sender() const { return m_sender; }
    const Endpoints& endpoints() const { return m_endpoints; }

public slots:
    void onReceviceCmdData(const QByteArray& datagram, const QHostAddress& sender);
    void onReceviceBoardCastData(const QByteArray& datagram, const QHostAddress& sender);
    void onSendHostSelfInfoTimeOut();
    void onSendHostInfoTimeOut();
    void onConnectStatusCheckTimeOut();
    void setDeviceRole(int role);
    qint64 Send(int type, QByteArray data, QString ip, quint16 port = UdpWire::kCommandPort);

protected:
    void customEvent(QEvent* event) override;

private:
    void expireHosts();
    QList<qint64> sendToChosen(int type, const QJsonObject& params, const QString& failureText, int value,
                               bool withValue);
    // Logs why a datagram from source was refused, at most once per source
    // every kRefusalLogIntervalMs (with the number left unsaid meanwhile).
    void refuse(const QHostAddress& source, const QString& why);
    // Host information not taken (this machine is no slave, or it was
    // refused): a warning line, at most kRefusalLinesPerInterval in an interval.
    void sayHostInfoNotTaken(const QString& address);
    QString hostAddress() const;

    struct RefusalLog
    {
        qint64 loggedAt = 0;
        int unsaid = 0;
    };

    Endpoints m_endpoints;
    VUDPSender* m_sender = nullptr;
    VUDPRecvCollection* m_receivers = nullptr;
    bool m_online = false;  // an adapter other than the loopback was up at the last check
    QMap<QString, st_LanDeviceStru> m_devices;
    QMap<QString, quint32> m_hostTable;
    QTimer* m_announceTimer = nullptr;
    QTimer* m_statusCheckTimer = nullptr;
    std::function<quint32()> m_tick;
    QHash<QString, RefusalLog> m_refusals;
    qint64 m_refusalWindowStart = 0;
    int m_refusalLines = 0;     // refusal lines logged in the current interval
    int m_refusalsUnsaid = 0;   // refusals past the interval's lines
    qint64 m_notTakenWindowStart = 0;
    int m_notTakenLines = 0;    // lines about host information not taken in the current interval
    int m_notTakenUnsaid = 0;
    QElapsedTimer m_clock;
};

// Whether this machine is a host (master or backup): "OstrevaneDeviceRole"
// below 2 in an unsigned comparison, so false for a slave and for any
// negative value.
bool isHostDeviceRole();

// This machine's millisecond tick count since boot, wrapping at 2^32.
quint32 lanTickCount();
