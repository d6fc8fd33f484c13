#pragma once
// Two hosts joined by a loopback link standing for the LAN: host A is this
// test process (its command manager forwards through the link), host B a
// child process (tests/commands/peerhost.cpp) with a command manager, guid
// registry and program model of its own, which replays what A forwards
// (type id + Base64 pack) through its onPeerCommand. Tests also ask B to set
// up model objects and to report on them ("calls", answered in order after
// every command sent before).

#include "core/commandmanager.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QTcpServer;
class QTcpSocket;

class TwoHostLink : public VCMD::VLanLink
{
public:
    TwoHostLink();
    ~TwoHostLink() override;

    // Starts host B and installs this link on host A's command manager; false
    // (with the reason in error()) when B did not come up.
    bool start();
    // Uninstalls the link and ends host B.
    void stop();
    // After stop: whether host B ended by itself with exit code 0 (no crash, no kill).
    bool peerEndedCleanly() const { return m_peerEndedCleanly; }
    QString error() const { return m_error; }

    // Host A's side of the LAN link.
    int deviceRole() const override { return m_role; }
    bool hasServer() const override { return false; }
    void forwardCommand(VCMD::CommandPtr command) override;
    void setDeviceRole(int role) { m_role = role; }

    // The type ids forwarded so far, in order (groups as -1 ... -2).
    QList<int> forwardedTypes() const { return m_forwarded; }
    // Sends one raw peer message to B, as the LAN would carry it.
    void sendPeerMessage(int typeId, const QString& packText);
    // Runs op on host B; an empty map when B did not answer in time (a loaded
    // machine may keep B busy for a while).
    QVariantMap call(const QString& op, const QVariantMap& args = {}, int timeoutMs = 60000);

private:
    void send(const QString& kind, const QVariantMap& body);

    std::unique_ptr<QTcpServer> m_server;
    QTcpSocket* m_socket = nullptr;
    QProcess m_peer;
    QByteArray m_buffer;
    QList<int> m_forwarded;
    int m_lastCall = 0;
    int m_role = 0;
    bool m_peerEndedCleanly = false;
    QString m_error;
};

// Frames on the link: quint32 length, then a QDataStream of (kind, body).
namespace TwoHostFrames {
QByteArray encode(const QString& kind, const QVariantMap& body);
// Takes one complete frame off the front of buffer; false when none is complete.
bool take(QByteArray& buffer, QString& kind, QVariantMap& body);
}  // namespace TwoHostFrames
