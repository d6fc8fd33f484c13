/*
 * Builds the manager with its sockets and timers, keeps the table of announced machines and passes
 * or holds back what is sent. A group datagram is parsed, checked step by step in updateDevice and
 * stored under its address with a local tick; the periodic check later drops entries by comparing
 * that stamp with the same tick source. A role change arrives as a settings event and rebuilds the
 * table through setDeviceRole. Refusals from both receiving paths meet in refuse, which limits the
 * log. The tables and counters have no lock, so calls belong on the manager's thread.
 */
#include "network/udpmanager.h"

#include "network/interfacewatch.h"

#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/timergrid.h"
#include "core/registrations/startupconstants.h"
#include "core/version.h"
#include "network/udpservices.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkInterface>
#include <QTimer>

#include <chrono>

namespace {

// Guards the pointer below, not the members of the manager it points to.
QMutex g_instanceMutex;
VUDPManager* g_instance = nullptr;

// The pointer is taken and cleared under the lock, but the object is deleted outside it: the mutex
// is not recursive, so a call to existing() during destruction would otherwise deadlock. Such a
// call finds null instead.
void releaseInstance()
{
    VUDPManager* manager = nullptr;
    {
        QMutexLocker locker(&g_instanceMutex);
        manager = g_instance;
        g_instance = nullptr;
    }
    delete manager;
}

int configuredRole()
{
    return VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole"));
}

// Text for a label: no control characters, at most maxLength characters.
bool isPlainField(const QString& text, int maxLength)
{
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    // Empty text passes.
    if (text.size() > maxLength)
        return false;
    for (const QChar c : text) {
        // Other_Control covers line feeds and tabs; Other_Format covers invisible marks such as
        // direction overrides, which could reorder the text around them.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

// Whether any adapter other than the loopback is up with an IPv4 address.
bool systemOnline()
{
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        // An adapter has to be both enabled (IsUp) and operational (IsRunning); an enabled one
        // without a connection may have only the first flag.
        const auto flags = adapter.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : adapter.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return true;
    }
    return false;
}

}  // namespace

quint32 lanTickCount()
{
    // A steady clock does not follow corrections of the wall clock, so setting the time cannot
    // expire entries. The cast keeps the low 32 bits, which wrap after about 49.7 days.
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

bool isHostDeviceRole()
{
    return isHostRole(configuredRole());
}

// The constructor runs while the lock is held, so nothing it reaches, the service hooks included,
// may call instance() or existing(): the second lock would never be granted.
VUDPManager* VUDPManager::instance()
{
    QMutexLocker locker(&g_instanceMutex);
    if (!g_instance) {
        g_instance = new VUDPManager();
        // Its sockets need the application's event dispatcher: the manager
        // goes when the application object does.
        qAddPostRoutine(&releaseInstance);
    }
    return g_instance;
}

VUDPManager* VUDPManager::existing()
{
    QMutexLocker locker(&g_instanceMutex);
    return g_instance;
}

VUDPManager::VUDPManager(Endpoints endpoints, QObject* parent)
    : QObject(parent), m_endpoints(std::move(endpoints)), m_tick(&lanTickCount)
{
    // Started before the receivers exist, because refuse and sayHostInfoNotTaken measure their
    // windows with this clock.
    m_clock.start();
    VMsgEngine::instance()->subscribe(this, MsgId::SettingsApplied);

    m_sender = new VUDPSender(this);
    m_receivers = new VUDPRecvCollection(m_endpoints.group, m_endpoints.groupPort, m_endpoints.commandPort, this);
    // Each slot accepts one message type: host information through the first signal,
    // self-information through the second. A message arriving by the wrong path is dropped.
    connect(m_receivers, &VUDPRecvCollection::receviceCmdData, this, &VUDPManager::onReceviceCmdData);
    connect(m_receivers, &VUDPRecvCollection::receviceBoardCastData, this, &VUDPManager::onReceviceBoardCastData);

    // Applied before the timers start, so a master's table already holds its chosen devices at the
    // first check.
    setDeviceRole(configuredRole());

    // The host information and the self-announcement share one once-a-second
    // timer: one wake-up of the program a second for both, on the grid of the
    // program's other repeating timers (which it shares with the check).
    m_announceTimer = new QTimer(this);
    VTimerGrid::attach(m_announceTimer);
    connect(m_announceTimer, &QTimer::timeout, this, &VUDPManager::onSendHostInfoTimeOut);
    connect(m_announceTimer, &QTimer::timeout, this, &VUDPManager::onSendHostSelfInfoTimeOut);
    VTimerGrid::start(m_announceTimer, 1000);
    m_statusCheckTimer = new QTimer(this);
    VTimerGrid::attach(m_statusCheckTimer);
    connect(m_statusCheckTimer, &QTimer::timeout, this, &VUDPManager::onConnectStatusCheckTimeOut);
    // The check period equals the expiry time, so a silent machine can stay listed for almost
    // twice that long: heard at 100 ms, it is 2900 ms old at the 3000 ms check and kept, then 5900
    // ms old at the next and removed.
    VTimerGrid::start(m_statusCheckTimer, int(kExpiryMs));

    // The receivers are bound again when the system comes online: an adapter
    // other than the loopback up with an IPv4 address. The adapters are looked
    // at when the kernel tells of a change (where it cannot, with each expiry check).
    m_adapters = new VInterfaceWatch(this);
    connect(m_adapters, &VInterfaceWatch::changed, this, &VUDPManager::followAdapters);
    // The starting state for followAdapters, which would otherwise take an adapter that was up all
    // along for one that has just come online.
    m_online = systemOnline();
}

VUDPManager::~VUDPManager()
{
    // The engine was given this object's pointer in the constructor and must drop it before the
    // object is gone.
    VMsgEngine::instance()->unsubscribeAll(this);
}

QString VUDPManager::hostAddress() const
{
    return getHostIpAddress();
}

// An empty function brings back lanTickCount, since calling an empty std::function throws. Stamps
// already stored are not converted, so their ages are then measured against the new source.
void VUDPManager::setTickSource(std::function<quint32()> tick)
{
    m_tick = tick ? std::move(tick) : std::function<quint32()>(&lanTickCount);
}

// ---- the device table ---------------------------------------------------------------

QList<st_LanDeviceStru> VUDPManager::getDevices(const std::function<bool(const st_LanDeviceStru&)>& filter) const
{
    QList<st_LanDeviceStru> devices;
    for (const st_LanDeviceStru& device : m_devices)
        if (!filter || filter(device))
            devices << device;
    return devices;
}

// An unknown address gives an empty string, the same as a stored machine without a name.
QString VUDPManager::deviceNameByIp(const QString& ip) const
{
    const auto it = m_devices.constFind(ip);
    return it == m_devices.constEnd() ? QString() : it->name;
}

// A record can fail this test while still in the table, because expired entries stay until the
// next check. An age of exactly kExpiryMs counts as online here and is kept there.
bool VUDPManager::isDeviceOnline(const QString& ip, int role) const
{
    const auto it = m_devices.constFind(ip);
    return it != m_devices.constEnd() && it->role == role && quint32(m_tick() - it->lastTick) <= kExpiryMs;
}

// The table is emptied for every role, even when the role is unchanged. Any role but master,
// backup included, also drops the chosen devices; a master starts from them.
void VUDPManager::setDeviceRole(int role)
{
    m_devices.clear();
    const VUdpServices& services = udpServices();
    if (role != OstrevaneRole_Master) {
        if (services.clearChosenDevices)
            services.clearChosenDevices();
        return;
    }
    if (!services.chosenDevices)
        return;
    // The records keep the lastTick they carry, so a chosen machine that is not heard again is
    // removed by the expiry check like any other.
    for (const st_LanDeviceStru& device : services.chosenDevices())
        m_devices.insert(device.ip, device);
}

// Missing values are sent as empty text: without the hook the mac is empty, which receivers
// accept, while they ignore an announcement with an empty ip.
qint64 VUDPManager::sendSelfInfo()
{
    const auto& mac = udpServices().localMacAddress;
    QJsonObject params;
    params.insert(QStringLiteral("mac"), mac ? mac() : QString());
    params.insert(QStringLiteral("ip"), hostAddress());
    // The settings store keeps the name in memory (loaded at start, updated
    // when set): nothing is read from disk for the announcement.
    params.insert(QStringLiteral("name"), VConfiger::instance()->getString(QStringLiteral("OstrevaneName")));
    params.insert(QStringLiteral("version"), QString::fromLatin1(kProgramVersion));
    params.insert(QStringLiteral("role"), configuredRole());
    return Send(UdpWire::SelfInfo, QJsonDocument(params).toJson(), m_endpoints.group, m_endpoints.groupPort);
}

void VUDPManager::onSendHostSelfInfoTimeOut()
{
    sendSelfInfo();
}

void VUDPManager::onReceviceBoardCastData(const QByteArray& datagram, const QHostAddress& sender)
{
    const UdpWire::Message message = UdpWire::parse(datagram);
    if (!message.ok) {
        refuse(sender, message.refusal);
        return;
    }
    if (message.type == UdpWire::SelfInfo) {
        QJsonObject object;
        object.insert(QStringLiteral("params"), message.params);
        updateDevice(object, sender);
    }
}

// Nothing is stored until every check has passed, so a refused announcement leaves an earlier
// record for that address untouched. That record then ages normally.
bool VUDPManager::updateDevice(const QJsonObject& object, const QHostAddress& source)
{
    const QJsonObject params = object.value(QStringLiteral("params")).toObject();
    if (params.isEmpty())
        return false;
    st_LanDeviceStru device;
    // A missing or wrongly typed field reads as empty text or 0 and goes through the same checks
    // as a sent value.
    device.mac = params.value(QStringLiteral("mac")).toString();
    device.ip = params.value(QStringLiteral("ip")).toString();
    device.name = params.value(QStringLiteral("name")).toString();
    device.version = params.value(QStringLiteral("version")).toString();
    device.role = params.value(QStringLiteral("role")).toInt();
    // This machine's own announcement comes back through the group; one from
    // a machine that has no address yet says nothing.
    if (device.ip.isEmpty() || device.ip == hostAddress())
        return false;
    // The reason leaves out the announced text, which has passed no check at this point; the next
    // refusal can quote it.
    if (!UdpWire::isMachineIPv4(device.ip)) {
        refuse(source, QStringLiteral("announced address is not an IPv4 address of a machine"));
        return false;
    }
    if (!UdpWire::cameFrom(source, device.ip)) {
        refuse(source, QStringLiteral("announces %1 but came from another address").arg(device.ip));
        return false;
    }
    if (!isOstrevaneRole(device.role)) {
        refuse(source, QStringLiteral("announced role %1 is not a LAN role").arg(device.role));
        return false;
    }
    if (!isPlainField(device.name, kMaxNameLength) || !isPlainField(device.mac, kMaxFieldLength) ||
        !isPlainField(device.version, kMaxFieldLength)) {
        refuse(source, QStringLiteral("announced name, mac or version is too long or holds control characters"));
        return false;
    }
    // Only a new address is held back by the cap. With 256 machines stored, known ones still
    // refresh, and room comes from expiry, not from pushing out older entries.
    if (!m_devices.contains(device.ip) && m_devices.size() >= kMaxDevices) {
        refuse(source, QStringLiteral("the device table is full (%1 machines)").arg(kMaxDevices));
        return false;
    }
    // Stamped with this machine's own ticks, so the sender's clock plays no part. The insert
    // replaces the whole record, which brings in a changed name, version or role.
    device.lastTick = m_tick();
    m_devices.insert(device.ip, device);
    return true;
}

void VUDPManager::onConnectStatusCheckTimeOut()
{
    const quint32 now = m_tick();
    // erase returns the following entry, so the iterator is advanced by hand only when an entry is
    // kept.
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (quint32(now - it->lastTick) > kExpiryMs)
            it = m_devices.erase(it);
        else
            ++it;
    }
    expireHosts();
    if (!m_adapters->isWatching())
        followAdapters();
}

void VUDPManager::followAdapters()
{
    const bool online = systemOnline();
    // Binds again on the step from offline to online, or when the last attempt to join the group
    // failed. A further adapter change while online and joined does nothing.
    if (online && (!m_online || (m_receivers->lastGroupResult() & VUdpReceiver::JoinFailed)))
        m_receivers->bindReceivers();
    m_online = online;
}

void VUDPManager::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::SettingsApplied)
        return;
    QStringList names;
    // The payload is taken out by type and throws when it holds something else. Such an event is
    // ignored, as an exception must not leave a Qt event handler.
    try {
        names = VMsgEngine::anyData(MsgId::SettingsApplied, event);
    } catch (const Any::bad_cast_exception&) {
        return;
    }
    // Other settings must not get through here, because setDeviceRole empties the device table.
    if (names.contains(QStringLiteral("OstrevaneDeviceRole")))
        setDeviceRole(configuredRole());
}

// ---- sending ------------------------------------------------------------------------

qint64 VUDPManager::Send(int type, QByteArray data, QString ip, quint16 port)
{
    const int role = configuredRole();
    const bool linkage = VConfiger::instance()->getBool(QStringLiteral("PrePlanLinkAgeEnable"));
    // On a master with linkage off both halves are false, so its host information returns -1 while
    // its self-information still goes out.
    const bool hostInfoPasses = role != OstrevaneRole_Master || linkage;
    if (type != UdpWire::SelfInfo && !(type == UdpWire::HostInfo && hostInfoPasses))
        return -1;
    // Host names are not looked up: a name, an empty text or an IPv6 address fails the protocol
    // test and gives -1.
    const QHostAddress destination(ip);
    if (destination.protocol() != QAbstractSocket::IPv4Protocol)
        return -1;
    // Told before each write, so the sender can keep up with a changed address; receivers refuse a
    // message whose named address differs from its source.
    m_sender->followHostAddress(hostAddress());
    return m_sender->writeDatagram(UdpWire::envelope(type, data), destination, port);
}

// Two limits apply in turn. A sender logged less than an interval ago only raises its own count;
// any other then needs a free line in the shared window, or is added to the shared count without
// changing its own record.
void VUDPManager::refuse(const QHostAddress& source, const QString& why)
{
    const QString key = source.toString();
    const qint64 now = m_clock.elapsed();
    // However many senders there are (a source address is easily forged), at
    // most kRefusalLinesPerInterval lines go to the log in one interval.
    if (now - m_refusalWindowStart >= kRefusalLogIntervalMs) {
        if (m_refusalsUnsaid > 0)
            qWarning().noquote() << QStringLiteral("拒绝UDP数据报: %1 more refused datagrams were not logged")
                                        .arg(m_refusalsUnsaid);
        m_refusalWindowStart = now;
        m_refusalLines = 0;
        m_refusalsUnsaid = 0;
    }
    // Bounds the memory when many sources appear. Clearing loses the counts per sender and lets
    // each be logged anew, still within the shared limit. It has to come before find, whose
    // iterator it would invalidate.
    if (m_refusals.size() > 1024)
        m_refusals.clear();
    auto it = m_refusals.find(key);
    if (it != m_refusals.end() && now - it->loggedAt < kRefusalLogIntervalMs) {
        ++it->unsaid;
        return;
    }
    if (m_refusalLines >= kRefusalLinesPerInterval) {
        ++m_refusalsUnsaid;
        return;
    }
    ++m_refusalLines;
    // Read before the insert below resets the record. A sender logged at 1000 ms and refused four
    // more times before 11000 ms gets "4 more" on its next line.
    const int unsaid = it == m_refusals.end() ? 0 : it->unsaid;
    m_refusals.insert(key, RefusalLog{now, 0});
    QString line = QStringLiteral("拒绝UDP数据报: from %1: %2").arg(key, why);
    if (unsaid > 0)
        line += QStringLiteral(" (%1 more refused since the last line)").arg(unsaid);
    qWarning().noquote() << line;
}
