#pragma once
// The sending end of the media file transfer, on the master. It keeps the
// command connection to the backup's receiving end (which must prove the LAN
// link secret, as the link itself does), writes its owner's packages, turns
// each reply into a signal, and copies one file at a time over a data
// connection of its own, on a thread of its own.

#include "network/transferpackage.h"

#include <QHash>
#include <QHostAddress>
#include <QThread>

#include <atomic>

class VSender;

class VSenderThread : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;
    void setSender(VSender* sender) { m_sender = sender; }
    // Asks the run to leave and waits up to 500 ms for it.
    void stopSending();

protected:
    void run() override;

private:
    VSender* m_sender = nullptr;
};

class VSender : public VTcpSocketBase
{
    Q_OBJECT

public:
    // Codes of onError besides socket errors.
    enum { FileNotOpened = -2, ReceiverFailed = -3, ReceiverRefused = -4 };
    static constexpr qint64 kChunkSize = 0x400000;

    VSender(const QHostAddress& address, int port, QObject* parent = nullptr);
    ~VSender() override;

    bool start() override { return connectCommandSocket(); }
    bool stop() override
    {
        m_cancel = 1;
        return true;
    }

    // Connects to the peer's command port and proves the link secret; false
    // when either fails within its time.
    bool connectCommandSocket();
    void closeCommandSocket();
    bool reConnection();
    void setAddress(const QHostAddress& address) { m_address = address; }
    void setPort(int port) { m_port = port; }
    QHostAddress address() const { return m_address; }
    // What the last start reply handed out: the data connection's ticket and port.
    QByteArray ticket() const { return m_ticket; }
    int dataPort() const { return m_dataPort; }
    bool isCommandConnected() const;
    bool writeCommand(const QByteArray& frame);

    // How many replies of the code arrived so far (90 and 94 are waited for).
    int replyCount(int code) const { return m_replyCounts.value(code); }
    st_TransferPackageStru lastReply() const { return m_lastReply; }

    void sendFile(const st_TransferFileStru& item);
    void stopTransfer();
    void shutdown();
    bool isTransferring() const { return m_transferring.load() != 0; }

    void parseCommandPackage(const st_TransferPackageStru& package);
    // The sending thread's run for the current item.
    void send();

signals:
    void receivedMediaLibsResponeCommand();
    void receivedCancelResponeCommand();
    void startTransfer();
    void onProgress(QString file, int progress);
    void transferNext();
    void socketError();
    void onError(QString file, int code);

private slots:
    void receivedCommand();
    void onCommandError(QAbstractSocket::SocketError error);
    void onFileError(QAbstractSocket::SocketError error);

private:
    QHostAddress m_address;
    int m_port;
    st_TransferPackageStru m_lastReply;
    QHash<int, int> m_replyCounts;
    // The item in hand (forgotten by the replies 93, 94, 96), and the one the
    // sending thread works on (set before each start, read by the thread).
    st_TransferFileStru m_current;
    bool m_hasCurrent = false;
    st_TransferFileStru m_sending;
    // The ticket and data port the receiving end handed out for the file.
    QByteArray m_ticket;
    int m_dataPort = 0;
    VSenderThread* m_thread = nullptr;
    std::atomic<int> m_cancel{0};
    std::atomic<int> m_receivedCompleted{0};
    std::atomic<int> m_transferring{0};
    std::atomic<int> m_hostError{0};
    std::atomic<int> m_forceExit{0};
    TransferWire::Reader m_reader{TransferWire::Reader::Raw};
    bool m_authenticated = false;
};
