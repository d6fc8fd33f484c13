#pragma once
// The one object through which the program uses the media file transfer: on
// a backup or slave the LAN server starts and stops the receiving end here;
// on the master the LAN client connects the command channel to the backup,
// asks for the missing files, queues them here and starts the copy. Files go
// one at a time; a watchdog moves on when a file reached 100 percent but its
// completion notice does not come within 5 s.

#include "network/transferpackage.h"

#include <QHostAddress>
#include <QMutex>
#include <QTimer>
#include <QVector>

#include <functional>
#include <optional>

class VReceiver;
class VSender;

class VTransferBase : public QObject
{
    Q_OBJECT

public:
    // How long a caller waits for the reply to 90 or 92.
    static constexpr int kReplyTimeoutMs = 5000;

    VTransferBase();
    ~VTransferBase() override;

    // The receiving end's ports (8888 and 8848; 0 takes any free one) and
    // the command port the sending end connects to.
    void setReceiverPorts(int commandPort, int dataPort);
    int peerCommandPort() const { return m_peerCommandPort; }
    void setPeerCommandPort(int port) { m_peerCommandPort = port; }

    void connectCommandChannel(const QHostAddress& address, int port, std::function<void()> onConnected,
                               std::function<void(int)> onFailed);
    void startServer(const QHostAddress& address, int port, std::function<void()> onStarted,
                     std::function<void(int)> onFailed);
    void stopServer();
    void sendPackage(const st_TransferPackageStru& package);
    // The reply (90 to 90, 94 to 92), or none when it did not come in time.
    std::optional<st_TransferPackageStru> sendPackageAndWait(const st_TransferPackageStru& package);

    VSender* sender() const { return m_sender; }
    VReceiver* receiver() const { return m_receiver; }

signals:
    void onProgressValueChanged(QString file, int progress);
    void onTransferFileError(QString file, int code);

protected:
    VSender* m_sender = nullptr;
    VReceiver* m_receiver = nullptr;
    int m_receiverCommandPort = kTransferCommandPort;
    int m_receiverDataPort = kTransferDataPort;
    int m_peerCommandPort = kTransferCommandPort;
};

class VTransferManager : public VTransferBase
{
public:
    static constexpr int kWatchdogMs = 5000;

    static VTransferManager* instance();

    void append(const st_TransferFileStru& item);
    void clear();
    std::optional<st_TransferFileStru> getTransferItem();
    int queueSize();
    bool isTransferring() const;
    void stop();
    void closeSender();
    bool reConnection();
    bool start();
    // The running number the next start request carries.
    int nextSequence() const { return m_sequence; }

private:
    VTransferManager();
    void initConnect();
    void requestStart();
    void startTransfer();
    void onProgress(const QString& file, int progress);
    void onError(const QString& file, int code);
    void transferNext();
    void onTimerOut();

    QVector<st_TransferFileStru> m_queue;
    std::optional<st_TransferFileStru> m_current;
    int m_sequence = 100;
    QTimer m_watchdog;
    QMutex m_queueMutex;
    QList<QMetaObject::Connection> m_connections;
};
