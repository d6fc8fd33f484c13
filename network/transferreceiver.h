#pragma once
// The receiving end of the media file transfer, on a backup or slave machine
// that hosts the LAN link. It listens for the master's command connection
// (port 8888) and data connection (port 8848), lists the media files this
// machine lacks, and writes each file the master sends under its target.
//
// Only the master linked to this machine's LAN server may use it: the command
// connection must come from a linked master's address (anyone else is closed
// before the handshake) and prove the link secret, and a data connection must
// come from that address and open with the one-time ticket handed out in the
// reply to the file's start request. Both ports are doors (core/doorserver.h)
// that take at most kDoorPerAddress connections from one address and
// kDoorTotal in all.
// A file is written only under a target this machine listed itself in its
// last answer, inside the media folders, with no symbolic link on the way; it
// is written to a temporary name beside its target and renamed over it once
// complete on disk.

#include "core/doorserver.h"
#include "network/transferpackage.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class QFile;
class VMediaGroup;
class VRefusalTally;

struct st_ReceiveFileStru
{
    std::unique_ptr<QFile> file;
    QString targetPath;
    qint64 size = 0;
    std::atomic<qint64> received{0};
    // The ticket the data connection must open with; empty once used.
    QByteArray ticket;
};

class VReceiver : public VTcpSocketBase
{
    Q_OBJECT

public:
    enum State { Ready = 0, Saving = 1, Stopped = 2, Completed = 3 };
    // The saving task reads the data connection in pieces of this size into
    // one buffer, so what is held in memory is bounded by it.
    static constexpr qint64 kPiece = 4 * 1024 * 1024;
    static constexpr int kTicketSize = 32;
    // Free space a copy must leave on the target volume.
    static constexpr qint64 kSpareSpace = 104857600;
    // Connections each port takes from one address and in all.
    static constexpr int kDoorPerAddress = 2;
    static constexpr int kDoorTotal = 8;

    explicit VReceiver(QObject* parent = nullptr);
    ~VReceiver() override;

    // Ports to listen on (0: any free one); takes effect at the next start.
    void setPorts(int commandPort, int dataPort);
    quint16 commandPort() const;
    quint16 dataPort() const;
    // The ports' doors while they listen, else null.
    VDoorServer* commandDoor() const { return dynamic_cast<VDoorServer*>(m_commandServer.get()); }
    VDoorServer* dataDoor() const { return dynamic_cast<VDoorServer*>(m_dataServer.get()); }

    bool start() override;
    // Closes both servers and the connections they accepted; a file not yet
    // complete is removed.
    bool stop() override;
    bool startCommandServer();
    bool startFileServer();

    // Who may open a command connection (and then prove the link secret):
    // by default a master linked to this machine's LAN server.
    using PeerCheck = std::function<bool(const QHostAddress&)>;
    void setPeerCheck(PeerCheck check) { m_peerCheck = std::move(check); }
    static bool isLinkedMaster(const QHostAddress& address);

    // The folders files may be written into: the folder for media received
    // from the master (the setting OstrevaneRemotePath, where the project
    // synchronisation points the media this machine lacks) and the folder of
    // the open project.
    static QStringList mediaFolders();
    // Whether target may be written: an absolute path without "." or ".."
    // parts, inside one of folders (compared canonically), no existing part
    // of it a symbolic link, the target itself no link and no folder. The
    // reason is set when not.
    static bool checkTarget(const QString& target, const QStringList& folders, QString* reason);

    // The missing media of a group, depth first.
    static void collectMissingMedia(VMediaGroup* group, QList<st_TransferFileStru>& list);
    static qint64 getDiskSpace(const QString& root);

    void queuePackage(st_TransferPackageStru package);
    void sendProgress(int percent);
    int state() const { return m_state.load(); }

    void parseCommandPackage(const st_TransferPackageStru& package);

private slots:
    void newConnection_c();
    void newConnection_f();
    void onSendCommand();
    void onReceivedCommand();
    void onCommandError(QAbstractSocket::SocketError error);
    void onProgress();

private:
    std::shared_ptr<QTcpServer> listenOn(const QString& name, VDoorServer::Limits limits, int port);
    void acceptCommandSocket(QTcpSocket* socket);
    void acceptDataSocket(QTcpSocket* socket);
    void dropDataSocket();
    void answerQuery();
    void startFile(const st_TransferPackageStru& package);
    void stopSaving();
    void closeAllFiles();
    // The saving task: start (what came behind the ticket), then the data
    // connection's descriptor until the announced size, into the file.
    void save(std::shared_ptr<st_ReceiveFileStru> record, int descriptor, const QByteArray& start);
    // Runs on the saving task: closes, syncs and renames; false when any step failed.
    static bool finishFile(st_ReceiveFileStru& record, QString* error);
    static void abortFile(st_ReceiveFileStru& record);
    // On the main thread, once per file: kept (ok), not kept, or lost with its connection.
    void onSaved(std::shared_ptr<st_ReceiveFileStru> record, bool ok, bool lost, const QString& error);

    int m_commandPortWanted = kTransferCommandPort;
    int m_dataPortWanted = kTransferDataPort;
    PeerCheck m_peerCheck;
    TransferWire::Reader m_commandReader{TransferWire::Reader::Lines};
    QList<QByteArray> m_sendQueue;
    QMutex m_sendLock;
    // The data connection the saving task reads; -1 when none.
    int m_dataDescriptor = -1;
    std::shared_ptr<st_ReceiveFileStru> m_current;
    QString m_currentKey;
    // The targets of the last missing-media answer, cleaned.
    QHash<QString, qint64> m_listed;
    QThreadPool m_pool;
    std::atomic<int> m_state{Ready};
    bool m_sendBusy = false;
    VRefusalTally* m_refusals = nullptr;
};
