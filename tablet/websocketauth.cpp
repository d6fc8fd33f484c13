// The tablet link's password gate: who has given the password, who is
// locked out, the limit on wrong passwords, and the tablets known to the link.
#include "tablet/websocketmanager.h"

#include "core/configer.h"
#include "core/doorserver.h"
#include "core/logmsgmanage.h"
#include "core/refusaltally.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QWebSocket>

namespace {

// The operation log's module of the tablet link's records ("全局").
constexpr int kGateLogModule = 1;

const char* const kKnownAddressesKey = "TabletKnownAddresses";
const char* const kKnownDevicesKey = "TabletKnownDevices";
const char* const kOperatorAddressesKey = "TabletAddresses";

QStringList knownTabletList(const char* key)
{
    const QVariant value = readRegistryValue(QLatin1String(key), QString());
    // A list may come back as a list (an INI value with commas) or as one text.
    const QString text = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                              : value.toString();
    return text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
}

}  // namespace

bool VWebSocketManager::isAuthenticated(QWebSocket* socket) const
{
    return socket && m_authenticated.contains(socket);
}

bool VWebSocketManager::passwordMatches(const QString& password)
{
    const QString configured = VConfiger::instance()->getString(QStringLiteral("OstrevanePassword"));
    if (configured.isEmpty())
        return false;
    // Both sides are hashed first, so the comparison takes the same time
    // whatever the lengths and wherever the first difference lies.
    const QByteArray a = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(configured.toUtf8(), QCryptographicHash::Sha256);
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QString VWebSocketManager::addressKey(QWebSocket* socket)
{
    return VDoorServer::addressKey(socket ? socket->peerAddress() : QHostAddress());
}

// ---- known tablets -------------------------------------------------------------------

void VWebSocketManager::readKnownTablets()
{
    m_knownAddresses.clear();
    for (const QString& text : knownTabletList(kKnownAddressesKey))
        if (QHostAddress address(text); !address.isNull() && m_knownAddresses.size() < kMaxKnown)
            m_knownAddresses << VDoorServer::addressKey(address);
    m_knownDevices = knownTabletList(kKnownDevicesKey).mid(0, kMaxKnown);
    m_operatorAddresses.clear();
    for (const QString& text : knownTabletList(kOperatorAddressesKey))
        if (QHostAddress address(text); !address.isNull())
            m_operatorAddresses << VDoorServer::addressKey(address);
}

bool VWebSocketManager::isKnownKey(const QString& address) const
{
    return !address.isEmpty() && (m_knownAddresses.contains(address) || m_operatorAddresses.contains(address));
}

bool VWebSocketManager::isKnownAddress(const QHostAddress& address) const
{
    return isKnownKey(VDoorServer::addressKey(address));
}

bool VWebSocketManager::isKnownDevice(const QString& deviceId) const
{
    return !deviceId.isEmpty() && m_knownDevices.contains(deviceId);
}

void VWebSocketManager::remember(QStringList& list, const QString& value, const char* key)
{
    if (value.isEmpty() || (!list.isEmpty() && list.first() == value))
        return;
    list.removeAll(value);
    list.prepend(value);
    while (list.size() > kMaxKnown)
        list.removeLast();
    // Kept for the next start: a tablet that got in before is known then too.
    writeRegistryValue(QLatin1String(key), list.join(QLatin1Char(',')));
}

// ---- the limits on wrong passwords ---------------------------------------------------

int VWebSocketManager::recentFailures(QList<qint64>& times, qint64 now, qint64 window)
{
    while (!times.isEmpty() && times.first() <= now - window)
        times.removeFirst();
    return int(times.size());
}

bool VWebSocketManager::isLockedOut(QWebSocket* socket) const
{
    const auto it = m_addresses.constFind(addressKey(socket));
    return it != m_addresses.cend() && it->lockedUntil > m_clock.elapsed();
}

bool VWebSocketManager::strangersAtLimit() const
{
    const qint64 since = m_clock.elapsed() - m_globalFailureWindowMs;
    int recent = 0;
    for (qint64 at : m_globalFailures)
        recent += at > since ? 1 : 0;
    return recent >= kMaxGlobalFailures;
}

bool VWebSocketManager::isGloballyLockedOut(QWebSocket* socket, const QString& deviceId) const
{
    // A claimed device id is judged by its address's own count alone: a
    // limit shared by every claim of it would let strangers keep the tablet
    // out, so only wrong passwords from where it speaks can hold it.
    if (isKnownKey(addressKey(socket)) || isKnownDevice(deviceId))
        return false;
    return strangersAtLimit();
}

void VWebSocketManager::noteRefusedLogin(QWebSocket* socket)
{
    m_refusals->note(addressKey(socket));
}

void VWebSocketManager::noteAuthenticationFailure(QWebSocket* socket, const QString& deviceId)
{
    if (!socket)
        return;
    noteRefusedLogin(socket);
    const QString key = addressKey(socket);
    const qint64 now = m_clock.elapsed();
    // Wrong passwords from strangers' addresses count together as well,
    // whatever device id they claim: guessing from many addresses is no
    // faster than the limit. A known tablet's address is held by its own
    // count alone, so strangers cannot keep it out.
    AddressRecord& address = m_addresses[key];
    bool atOnce = false;
    if (!isKnownKey(key)) {
        // A new address claiming a known device id is not held by the limit
        // (the id is no proof of who speaks), so while strangers are at it,
        // one wrong password locks that address out.
        atOnce = isKnownDevice(deviceId) && strangersAtLimit();
        recentFailures(m_globalFailures, now, m_globalFailureWindowMs);
        if (m_globalFailures.size() >= kMaxGlobalFailures)
            m_globalFailures.removeFirst();
        m_globalFailures.append(now);
        const bool logged = m_globalLockLogged >= 0 && now - m_globalLockLogged < m_globalFailureWindowMs;
        if (strangersAtLimit() && !logged) {
            m_globalLockLogged = now;
            VLogMsgManage::instance()->logWarning(
                kGateLogModule, tr("平板远程控制：%1秒内陌生地址共有%2次密码错误，暂不受理陌生地址的登录"
                               "（登录过的平板和设置中指定的地址不受影响）。")
                                .arg(m_globalFailureWindowMs / 1000)
                                .arg(kMaxGlobalFailures));
        }
    }
    if (++address.failures >= kFailuresBeforeClose || atOnce) {
        address.failures = 0;
        const qint64 lockOut = std::min(kMaxLockOutMs, kLockOutMs << std::min(address.lockOuts, 10));
        ++address.lockOuts;
        address.lockedUntil = now + lockOut;
        // The strangers' lock-outs at once are told with the refused logins,
        // a line now and then.
        if (!atOnce)
            VLogMsgManage::instance()->logWarning(
                kGateLogModule,
                tr("平板远程控制：来自%1的密码多次错误，%2秒内不再受理其登录。").arg(key).arg(lockOut / 1000));
    }
    if (++m_failures[socket] < kFailuresBeforeClose)
        return;
    // Closed once the reply to this attempt has gone out.
    QTimer::singleShot(0, socket, [this, socket] {
        if (m_connections.contains(socket))
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many wrong passwords"));
    });
}

void VWebSocketManager::noteAuthenticated(QWebSocket* socket, const QString& deviceId)
{
    if (!socket || !m_connections.contains(socket))
        return;
    if (!m_authenticated.contains(socket))
        m_authenticated.append(socket);
    stopWaiting(socket);
    m_failures.remove(socket);
    const QString key = addressKey(socket);
    m_addresses[key].failures = 0;
    if (m_door)
        m_door->settle(socket->peerAddress(), socket->peerPort());
    remember(m_knownAddresses, key, kKnownAddressesKey);
    remember(m_knownDevices, deviceId, kKnownDevicesKey);
}
