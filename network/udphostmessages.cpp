// The host-to-slave side of the UDP manager: a master's host information to
// its chosen slaves, a slave's table of the masters it hears, and the global
// changes announced towards the slaves.
#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "network/udpmanager.h"
#include "network/udpservices.h"

#include <QJsonDocument>

namespace {

// Read from the settings on every call, so the next datagram or timer tick already follows a
// changed role.
int configuredRole()
{
    return VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole"));
}

// The hook may be unset; the list is then empty and the senders below have nobody to send to.
QList<st_LanDeviceStru> chosenDevices()
{
    const auto& chosen = udpServices().chosenDevices;
    return chosen ? chosen() : QList<st_LanDeviceStru>();
}

}  // namespace

// Runs on the announcement timer. The role test lets a master and a backup through, but
// sendHostInfo sends for a master only, so a backup's tick ends there with an empty result.
void VUDPManager::onSendHostInfoTimeOut()
{
    if (!isHostDeviceRole())
        return;
    // Keyed by address, so a device listed twice gets one datagram per tick. The value true
    // travels as checkStatus and makes the slave enter or renew this master.
    QMap<QString, bool> slaves;
    for (const st_LanDeviceStru& device : chosenDevices())
        slaves.insert(device.ip, true);
    if (!slaves.isEmpty())
        sendHostInfo(slaves);
}

// The results stand in the order of the map's keys, one per slave, with -1 where Send refused or
// could not write. A machine that is not a master gets an empty list, which is different from a
// list of failures.
QList<qint64> VUDPManager::sendHostInfo(const QMap<QString, bool>& slaves)
{
    QList<qint64> results;
    if (configuredRole() != OstrevaneRole_Master)
        return results;
    // Taken once before the loop, so one round names the same address to every slave. The receiver
    // compares it with the datagram's source address.
    const QString host = hostAddress();
    for (auto it = slaves.constBegin(); it != slaves.constEnd(); ++it) {
        QJsonObject params;
        params.insert(QStringLiteral("hostIP"), host);
        params.insert(QStringLiteral("checkStatus"), it.value());
        results << Send(UdpWire::HostInfo, QJsonDocument(params).toJson(), it.key(), m_endpoints.commandPort);
    }
    return results;
}

// Takes host information and nothing else: a well-formed message of another type is dropped
// without a log line, while one that does not parse is logged through refuse.
void VUDPManager::onReceviceCmdData(const QByteArray& datagram, const QHostAddress& sender)
{
    const UdpWire::Message message = UdpWire::parse(datagram);
    if (!message.ok) {
        refuse(sender, message.refusal);
        return;
    }
    if (message.type != UdpWire::HostInfo)
        return;
    QJsonObject object;
    object.insert(QStringLiteral("OstrevaneDeviceMsg"), message.type);
    object.insert(QStringLiteral("params"), message.params);
    onHostInfo(object, sender);
}

bool VUDPManager::onHostInfo(const QJsonObject& object, const QHostAddress& source)
{
    QString address;
    // The lambda holds address by reference, so the log line shows its value at the moment of
    // failure: empty until the source check has passed, the master's address after it.
    const auto failed = [this, &address] {
        sayHostInfoNotTaken(address);
        return false;
    };
    if (object.isEmpty() || configuredRole() != OstrevaneRole_Slave)
        return failed();
    const QJsonObject params = object.value(QStringLiteral("params")).toObject();
    if (params.isEmpty())
        return failed();
    const QString hostIP = params.value(QStringLiteral("hostIP")).toString();
    const bool checkStatus = params.value(QStringLiteral("checkStatus")).toBool();
    // A master is known by the address its datagrams come from: one naming
    // another address, or none, is refused before it reaches the table.
    if (!UdpWire::cameFrom(source, hostIP)) {
        refuse(source, QStringLiteral("host information names %1 but came from another address").arg(hostIP));
        return failed();
    }
    address = hostIP;
    // With checkStatus false the message still counts as received, but the table is left alone: no
    // stamp is renewed and no entry is removed. A master leaves the table through expireHosts.
    if (checkStatus) {
        // The cap holds back new addresses only. With 32 masters stored, a known one still renews
        // its stamp and a 33rd is refused until an entry expires.
        if (!m_hostTable.contains(address) && m_hostTable.size() >= kMaxHosts) {
            refuse(source, QStringLiteral("the host table is full (%1 masters)").arg(kMaxHosts));
            return failed();
        }
        m_hostTable.insert(address, m_tick());
        // Posted for each accepted message, not just the first, so subscribers hear a steadily
        // announcing master again and again. The text is the address followed by ;1 here and by ;0
        // on expiry.
        VMsgEngine::instance()->postString(MsgId::LanMasterSeen, nullptr, (address + QStringLiteral(";1")).toStdString(),
                                           true);
    }
    qInfo().noquote() << QStringLiteral("从机接收主机发送信息成功: IP地址:%1, 勾选状态为:%2").arg(address).arg(checkStatus ? 1 : 0);
    return true;
}

// Counts in windows of kRefusalLogIntervalMs. Of 25 failures in one window, 20 are written and 5
// counted; the first failure after the window has run out writes "5 more" and then its own line.
void VUDPManager::sayHostInfoNotTaken(const QString& address)
{
    // A flood of host information must not flood the log.
    const qint64 now = m_clock.elapsed();
    if (now - m_notTakenWindowStart >= kRefusalLogIntervalMs) {
        if (m_notTakenUnsaid > 0)
            qWarning().noquote() << QStringLiteral("从机接收主机发送信息失败: %1 more were not logged").arg(m_notTakenUnsaid);
        m_notTakenWindowStart = now;
        m_notTakenLines = 0;
        m_notTakenUnsaid = 0;
    }
    if (m_notTakenLines >= kRefusalLinesPerInterval) {
        ++m_notTakenUnsaid;
        return;
    }
    ++m_notTakenLines;
    qWarning().noquote() << QStringLiteral("从机接收主机发送信息失败: IP地址:%1, 勾选状态为:%2").arg(address).arg(0);
}

// Called from the periodic status check. In any other role the table is left as it stands.
void VUDPManager::expireHosts()
{
    if (configuredRole() != OstrevaneRole_Slave)
        return;
    const quint32 now = m_tick();
    // Addresses are collected first and removed afterwards, because removing from the map inside
    // the loop would invalidate its iterator.
    QStringList silent;
    // The unsigned difference stays right when the tick count wraps. A stamp of 4294967000 read at
    // tick 2000 gives an age of 296 + 2000 = 2296 ms and is kept; at tick 3000 the age is 3296 and
    // the master goes.
    for (auto it = m_hostTable.constBegin(); it != m_hostTable.constEnd(); ++it)
        if (quint32(now - it.value()) > kExpiryMs)
            silent << it.key();
    for (const QString& address : silent) {
        m_hostTable.remove(address);
        VMsgEngine::instance()->postString(MsgId::LanMasterSeen, nullptr, (address + QStringLiteral(";0")).toStdString(),
                                           true);
    }
}

// ---- the global changes towards the slaves ---------------------------------------------

QList<qint64> VUDPManager::sendToChosen(int type, const QJsonObject& params, const QString& failureText, int value,
                                        bool withValue)
{
    // Results follow the order of the chosen list, one entry per device.
    QList<qint64> results;
    if (!isHostDeviceRole())
        return results;
    // A command without parameters carries an empty body, not an empty JSON object.
    const QByteArray text = params.isEmpty() ? QByteArray() : QJsonDocument(params).toJson();
    for (const st_LanDeviceStru& device : chosenDevices()) {
        const qint64 written = Send(type, text, device.ip, m_endpoints.commandPort);
        // withValue has to agree with failureText: the two-argument arg fills %1 and %2 in one
        // pass, while the single one would leave %2 standing in the log.
        if (written < 0) {
            qWarning().noquote() << (withValue ? failureText.arg(device.ip, QString::number(value))
                                               : failureText.arg(device.ip));
        }
        // Failures are kept too, so the size of the list tells how many devices were tried, not
        // how many were reached.
        results << written;
    }
    return results;
}

QList<qint64> VUDPManager::sendCurrentWorkMode()
{
    return sendEditModeCommand(VConfiger::instance()->getBool(QStringLiteral("RealMode")));
}

// The work mode is announced before the command itself. Its results are dropped, so the returned
// list covers the play command alone. The time travels as a double, which is exact for whole
// numbers up to 2^53.
QList<qint64> VUDPManager::sendPlayCommand(qint64 expected)
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::PlayCommand, {{QStringLiteral("expected"), double(expected)}},
                        QStringLiteral("主机发送播放命令至%1，数据失败"), 0, false);
}

QList<qint64> VUDPManager::sendPauseCommand(qint64 expected)
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::PauseCommand, {{QStringLiteral("expected"), double(expected)}},
                        QStringLiteral("主机发送暂停命令至%1，数据失败"), 0, false);
}

QList<qint64> VUDPManager::sendStopCommand(qint64 expected)
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::StopCommand, {{QStringLiteral("expected"), double(expected)}},
                        QStringLiteral("主机发送停止命令至%1，数据失败"), 0, false);
}

QList<qint64> VUDPManager::sendVolumeCommand(int vol)
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::VolumeCommand, {{QStringLiteral("vol"), vol}},
                        QStringLiteral("主机发送声音改变命令至%1，数据失败。声音值为:%2"), vol, true);
}

// The state travels as a JSON boolean, but the failure line shows it as 1 or 0.
QList<qint64> VUDPManager::sendMuteCommand(bool mute)
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::MuteCommand, {{QStringLiteral("bMute"), mute}},
                        QStringLiteral("主机发送静音命令至%1，数据失败。静音状态值为:%2"), mute ? 1 : 0, true);
}

QList<qint64> VUDPManager::sendBlackScreenCommand(bool black)
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::BlackScreenCommand, {{QStringLiteral("bBlackScrn"), black}},
                        QStringLiteral("主机发送黑屏命令至%1，数据失败。黑屏状态值为:%2"), black ? 1 : 0, true);
}

QList<qint64> VUDPManager::sendLockCommand(bool lock)
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::LockCommand, {{QStringLiteral("bLock"), lock}},
                        QStringLiteral("主机发送锁定命令至%1，数据失败。锁定状态值为:%2"), lock ? 1 : 0, true);
}

// Does not announce the work mode first as the other commands do: sendCurrentWorkMode calls this
// method, so the two would recurse without end.
QList<qint64> VUDPManager::sendEditModeCommand(bool realMode)
{
    return sendToChosen(UdpWire::EditModeCommand, {{QStringLiteral("bRealMode"), realMode}},
                        QStringLiteral("主机发送切换编辑模式命令至%1，数据失败。"), 0, false);
}

QList<qint64> VUDPManager::sendProgramOutputCommand()
{
    sendCurrentWorkMode();
    return sendToChosen(UdpWire::ProgramOutputCommand, {}, QStringLiteral("主机发送节目输出命令至%1，数据失败"), 0,
                        false);
}
