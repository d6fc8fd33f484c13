#pragma once
// The runner process: connects back to the office server's local socket,
// presents the one-time token of its command line, reads the server's frames
// (bounded buffer), builds a converter for each open message and runs its work
// on the worker thread (a further slide show for the shared capture runner
// joins the converter of its first one), and ends on a close message, a lost
// connection, a finished conversion or a missing heartbeat. Replies are
// written whole, one after the other, on the main thread.

#include "officerunner/protocol/officeprotocol.h"
#include "officerunner/runner/officeconverterbase.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalSocket;
class QTimer;

struct DovrelanOptions
{
    QString serverName;
    QString token;
    // Without a heartbeat for this long the runner ends.
    int watchdogMs = OfficeProtocol::WatchdogMs;
    // How long the ending waits for the finish actions on the worker thread,
    // and again for the worker thread to stop.
    int finishWaitMs = OfficeProtocol::FinalStepMs;
};

class Dovrelan : public QObject, public VOfficeReplySink
{
    Q_OBJECT

public:
    explicit Dovrelan(const DovrelanOptions& options, QObject* parent = nullptr);
    // The ending: finish actions on the worker (bounded wait), converters
    // deleted, worker stopped (quit and bounded wait), last log line.
    ~Dovrelan() override;

    // Any thread: the reply is written on the main thread, whole.
    bool sendReply(qint32 code, const QString& key, const QString& reason) override;
    void restartWatchdog();

public slots:
    void onReadyRead();

private:
    void onConnected();
    void dispatch(const OfficeMessage& message);
    void open(const OfficeMessage& message);
    void writeFrame(const QByteArray& blob);
    static void quitLater();

    DovrelanOptions m_options;
    QLocalSocket* m_socket = nullptr;
    QTimer* m_watchdog = nullptr;
    QMutex m_lock;  // the receive buffer and every write to the socket
    OfficeFrameReader m_reader;
    // The converter of the latest open message; earlier ones stay children
    // until the ending.
    QPointer<VOfficeConverterBase> m_converter;
    QList<QPointer<VOfficeConverterBase>> m_converters;
};

// The process's main function: "dovrelan <server name> <log folder> <token>".
int runnerMain(int argc, char** argv);
