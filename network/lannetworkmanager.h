#pragma once
// The LAN network manager: applies this machine's role (a backup or slave
// hosts the link server, the master connects a client to the backup and to
// each chosen device), hands out the server and clients, sends the commands
// the command manager forwards to the linked peers, and waits for peers to
// reach a shared state.

#include "core/commandmanager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QEvent;
class VLanClient;
class VLanServer;

// Whether the event is a settings-applied message (1102) naming any of the settings.
bool namesAnySetting(QEvent* event, const QStringList& settings);

class VLanNetWorkManager : public QObject, public VCMD::VLanLink
{
    Q_OBJECT

public:
    static VLanNetWorkManager* instance();
    ~VLanNetWorkManager() override;

    int role() const { return m_role; }
    VLanServer* server() const { return m_server; }
    QList<VLanClient*> clients() const { return m_clients; }
    VLanClient* clientAt(int index) const;
    VLanClient* clientByIp(const QString& ip) const;
    VLanClient* backupClient() const;

    // The client for ip (made and started when there is none, restarted when
    // it is not linked), on the link port.
    VLanClient* connectClient(const QString& ip, int linkKind);
    // The port servers host on and clients connect to: 6666, or another
    // where several links share one machine.
    int linkPort() const { return m_linkPort; }
    void setLinkPort(int port) { m_linkPort = port; }
    void disconnectAll();
    bool startServer(int port);
    // Applies a role: 0 links to backupIp (a dotted IPv4 address, else no
    // link), 1 and 2 host the server on the link port.
    void applyRole(int role, const QString& backupIp);
    // Applies the role the settings hold, as a settings change naming it does.
    void applyRoleFromSettings();
    // On a master, a client (link kind 2) to each device of the chosen-device
    // list, in its order; clients of devices that left the list stay.
    void connectChosenDevices();

    // Sends (id, text) to every linked client.
    void broadcastCommand(int id, const QString& text);

    // The command manager's side of the link.
    int deviceRole() const override { return m_role; }
    bool hasServer() const override { return m_server != nullptr; }
    bool isMasterConnected() const override;
    void forwardCommand(VCMD::CommandPtr command) override;

    // Waits until this machine (checkLocal) and every linked peer answer the
    // request true; true when the time ran out first.
    static bool waitPeersReady(int kind, const QStringList* names, int timeoutMs, bool checkLocal);

    // The ids a slave is sent; the backup is sent every command.
    static bool sentToSlaves(int id);
    // What travels to a peer of the link kind for the command: a slave gets
    // the play controls and global switches only; no peer gets a setting it
    // may not take (the link secret, the password, addresses, roles).
    static QList<VCMD::VPeerMessage> messagesForPeer(const VCMD::CommandPtr& command, int linkKind);

protected:
    void customEvent(QEvent* event) override;

private:
    VLanNetWorkManager();

    QList<VLanClient*> m_clients;
    VLanServer* m_server = nullptr;
    int m_role = 0;
    int m_serverPort = 6666;
    int m_linkPort = 6666;
};
