/*
 * Keeps the list of outgoing clients and one link server, and reshapes both when the device's role
 * changes. Settings messages reach customEvent; applyRoleFromSettings reads the role, and
 * applyRole drops the old links before it makes new ones. On a master, commands then pass through
 * forwardCommand, where messagesForPeer cuts them down to what the peer's link kind may receive.
 * Kind 1 marks the backup and kind 2 a chosen slave; the number is held by the client and also
 * decides which peers waitPeersReady asks.
 */
#include "network/lannetworkmanager.h"

#include "commands/globalcommands.h"
#include "core/any.h"
#include "core/datapack.h"
#include "core/lanrole.h"
#include "core/packargs.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "network/customdevicemanager.h"
#include "network/lanclient.h"
#include "network/lanserver.h"

#include <QEvent>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

namespace {

// The pattern is anchored, so the whole text must be one address: a trailing port or space fails,
// and so does a part above 255.
bool isDottedIpv4(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
                       "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\b")));
    return pattern.match(text).hasMatch();
}

// A new link secret links anew too: both ends prove the secret they hold when
// a connection opens.
const QStringList kRoleSettings = {QStringLiteral("OstrevaneDeviceRole"), QStringLiteral("OstrevaneServerIp"),
                                   QStringLiteral("SlaveControlEnable"), QStringLiteral("LanLinkSecret")};

}  // namespace

VLanNetWorkManager* VLanNetWorkManager::instance()
{
    static std::once_flag once;
    static VLanNetWorkManager* manager = nullptr;
    std::call_once(once, [] { manager = new VLanNetWorkManager; });
    return manager;
}

VLanNetWorkManager::VLanNetWorkManager()
{
    VMsgEngine::instance()->subscribe(this, MsgId::SettingsApplied);
    VMsgEngine::instance()->subscribe(this, MsgId::ChosenDevicesChanged);
}

VLanNetWorkManager::~VLanNetWorkManager()
{
    disconnectAll();
    VMsgEngine::instance()->unsubscribeAll(this);
}

// A changed device list only adds or restarts links. The role path is kept for messages that name
// a role setting, because applyRole drops the existing links first.
void VLanNetWorkManager::customEvent(QEvent* event)
{
    if (int(event->type()) == MsgId::ChosenDevicesChanged) {
        connectChosenDevices();
        return;
    }
    if (namesAnySetting(event, kRoleSettings))
        applyRoleFromSettings();
}

// Accepts an event of whatever type: another message, or a payload that does not hold a string
// list, counts as naming none of the settings.
bool namesAnySetting(QEvent* event, const QStringList& settings)
{
    if (int(event->type()) != MsgId::SettingsApplied)
        return false;
    QStringList names;
    try {
        names = VMsgEngine::anyData(MsgId::SettingsApplied, event);
    } catch (const Any::bad_cast_exception&) {
        return false;
    }
    for (const QString& name : settings)
        if (names.contains(name))
            return true;
    return false;
}

void VLanNetWorkManager::applyRoleFromSettings()
{
    VConfiger* settings = VConfiger::instance();
    const int role = settings->getInt(QStringLiteral("OstrevaneDeviceRole"));
    QString backupIp = settings->getString(QStringLiteral("OstrevaneServerIp"));
    // With slave control off the address is blanked, which applyRole takes as no backup link; the
    // role itself is still applied.
    if (settings->getInt(QStringLiteral("SlaveControlEnable")) == 0)
        backupIp.clear();
    applyRole(role, backupIp);
}

VLanClient* VLanNetWorkManager::clientAt(int index) const
{
    return index >= 0 && index < m_clients.size() ? m_clients.at(index) : nullptr;
}

VLanClient* VLanNetWorkManager::clientByIp(const QString& ip) const
{
    for (VLanClient* client : m_clients)
        if (client->peerIp() == ip)
            return client;
    return nullptr;
}

VLanClient* VLanNetWorkManager::backupClient() const
{
    for (VLanClient* client : m_clients)
        if (client->linkKind() == 1)
            return client;
    return nullptr;
}

// Keeps one client per address. A valid link is left running and only takes the new kind; a lost
// one is suspended before it is started again.
VLanClient* VLanNetWorkManager::connectClient(const QString& ip, int linkKind)
{
    const int port = m_linkPort;
    if (VLanClient* client = clientByIp(ip)) {
        client->setLinkKind(linkKind);
        if (!client->isReplicaValid()) {
            client->suspend();
            client->start(ip, port);
        }
        return client;
    }
    auto* client = new VLanClient;
    client->setLinkKind(linkKind);
    client->start(ip, port);
    m_clients.append(client);
    return client;
}

void VLanNetWorkManager::disconnectAll()
{
    // The member list is emptied before the first stop, so a lookup made while the clients shut
    // down cannot return one that is about to be deleted.
    const QList<VLanClient*> clients = m_clients;
    m_clients.clear();
    for (VLanClient* client : clients) {
        client->stop();
        delete client;
    }
}

// Three states lead to a served object: no server or a closed listener needs a full start, a
// server that is already published needs nothing, and one that listens after suspend only needs
// its object published again.
bool VLanNetWorkManager::startServer(int port)
{
    m_serverPort = port;
    if (!m_server) {
        m_server = new VLanServer;
        return m_server->start(QString(), port);
    }
    if (!m_server->isListening())
        return m_server->start(QString(), port);
    if (m_server->isRemotingEnabled())
        return true;
    return m_server->resume();
}

// The role is stored and announced before links change. Both branches first drop the clients and
// withdraw the server's object, so nothing from the former role stays linked. A value outside the
// three roles is stored and announced but leaves the links alone.
void VLanNetWorkManager::applyRole(int role, const QString& backupIp)
{
    m_role = role;
    VMsgEngine::instance()->postAny(MsgId::LanRoleApplied, role, false);
    if (role == OstrevaneRole_Master) {
        disconnectAll();
        if (m_server)
            m_server->suspend();
        if (!backupIp.isEmpty() && isDottedIpv4(backupIp))
            connectClient(backupIp, 1);
        // The chosen slaves are this master's too, from the start and after
        // every change of the role settings, not only after the next change
        // of the list.
        connectChosenDevices();
    } else if (role == OstrevaneRole_Backup || role == OstrevaneRole_Slave) {
        disconnectAll();
        if (m_server)
            m_server->suspend();
        startServer(m_linkPort);
    }
}

void VLanNetWorkManager::connectChosenDevices()
{
    // Only a master drives slaves; an address that is not a plain IPv4
    // address (a damaged settings file) is not tried.
    if (m_role != OstrevaneRole_Master)
        return;
    // A device that is also the backup keeps kind 1. Giving it kind 2 would make messagesForPeer
    // filter its commands as a slave's.
    for (const st_LanDeviceStru& device : VCustomDeviceManager::instance()->customDevices()) {
        const VLanClient* existing = clientByIp(device.ip);
        if (isDottedIpv4(device.ip) && !(existing && existing->linkKind() == 1))
            connectClient(device.ip, 2);
    }
}

bool VLanNetWorkManager::isMasterConnected() const
{
    return m_server && m_server->isMasterConnected();
}

bool VLanNetWorkManager::sentToSlaves(int id)
{
    static const QSet<int> ids = {404, 408, 1, 2, 3, 4, 10, 12, 304, 305, 603, 604, 51, 52};
    return ids.contains(id);
}

// Unlike forwardCommand, this neither checks the role nor filters by link kind, so the caller must
// make sure that the text suits every peer.
void VLanNetWorkManager::broadcastCommand(int id, const QString& text)
{
    for (VLanClient* client : m_clients)
        if (client->isReplicaValid())
            client->sendCommand(id, text);
}

QList<VCMD::VPeerMessage> VLanNetWorkManager::messagesForPeer(const VCMD::CommandPtr& command, int linkKind)
{
    QList<VCMD::VPeerMessage> out;
    for (VCMD::VPeerMessage message : VCMD::peerMessages(command)) {
        const int id = message.typeId;
        // Group markers pass the slave filter whatever their id, because a group's opening and
        // closing must travel together around what is left inside.
        const bool marker = id == -1 || id == VCMD::VCommandArray::Type;
        if (linkKind == 2 && !marker && !sentToSlaves(id))
            continue;
        // A closing marker right after an opening one means that the contents were filtered out,
        // so both go. For a slave, -1, 101, close becomes -1, close and then nothing. Nested
        // groups collapse the same way from the inside out.
        if (id == VCMD::VCommandArray::Type && !out.isEmpty() && out.last().typeId == -1) {
            // A group that kept nothing for this peer is not sent at all.
            out.removeLast();
            continue;
        }
        // Settings are filtered one by one for both link kinds, and the message is packed again
        // from what remains. If nothing remains it is skipped, which can in turn empty the group
        // around it.
        if (id == CmdImpl::GlobalCtrl::SysSetting::Type) {
            QVariantMap settings;
            VDataPack::unpackArg<0>(VDataPack::fromBase64(message.packText), settings);
            for (auto it = settings.begin(); it != settings.end();) {
                if (CmdImpl::GlobalCtrl::peerMayChangeSetting(it.key()))
                    ++it;
                else
                    it = settings.erase(it);
            }
            if (settings.isEmpty())
                continue;
            message.packText = CmdImpl::GlobalCtrl::SysSetting(settings).arguments().toBase64();
        }
        out.append(message);
    }
    return out;
}

void VLanNetWorkManager::forwardCommand(VCMD::CommandPtr command)
{
    if (m_role != OstrevaneRole_Master || !command)
        return;
    // The messages are worked out per client, since the backup and a slave get different parts of
    // the same command.
    for (VLanClient* client : m_clients) {
        if (!client->isReplicaValid())
            continue;
        for (const VCMD::VPeerMessage& message : messagesForPeer(command, client->linkKind()))
            client->sendCommand(message.typeId, message.packText);
    }
}

bool VLanNetWorkManager::waitPeersReady(int kind, const QStringList* names, int timeoutMs, bool checkLocal)
{
    if (!names || names->isEmpty())
        return false;
    VLanNetWorkManager* manager = instance();
    bool localReady = !checkLocal;
    // Guarded pointers are held because a client may be deleted by disconnectAll while the wait is
    // still going on.
    QList<QPointer<VLanClient>> pending;
    for (VLanClient* client : manager->m_clients) {
        if (!client->isReplicaValid())
            continue;
        // Peers of link kind 2 are not asked requests 3 and 6, so they cannot hold up a wait for
        // those.
        if (client->linkKind() == 2 && (kind == 3 || kind == 6))
            continue;
        pending.append(client);
    }
    const QStringList list = *names;
    // Run repeatedly until it returns true. This machine must be ready before the peers are asked,
    // and whoever has answered true once is not asked again.
    auto ready = [&] {
        if (!localReady) {
            localReady = VLanServer::answerRequest(kind, QVariant(list)).toBool();
            if (!localReady)
                return false;
        }
        // Walking backwards keeps the indexes still to be visited valid after a removal. A client
        // that was deleted or lost its link counts as done, so a dropped peer does not use up the
        // whole timeout.
        for (int i = pending.size() - 1; i >= 0; --i) {
            VLanClient* client = pending.at(i);
            if (!client || !client->isReplicaValid() || client->sendRequest(kind, QVariant(list)).toBool())
                pending.removeAt(i);
        }
        return pending.isEmpty();
    };
    return InvokerHelper::waitUntil(timeoutMs, ready);
}
