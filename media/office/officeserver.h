#pragma once
// The main program's single broker for office documents. Office media items
// hand it a request; it starts the runner dovrelan (an argument vector, never
// a shell) for it, accepts the runner's connection on a user-only local socket
// only with the one-time token that start was given, sends `Open`, keeps the
// connection alive with heartbeats and passes the runner's one answer (or a
// start failure, or a time-out) back to the client.
//
// Conversions (document kinds 0 to 2) run one runner per request on a pool of
// four isolated places; requests beyond the free places wait in a queue, oldest
// first, without a time limit while they wait. The waits for a runner's hello
// and for its answer follow the machine's load and the document's size and
// pages (officelimits.h), so a busy machine gets more time, not failures. Slide-show captures run one request at a time on the shared capture
// runner. The pool never grows: every runner's place comes back exactly once,
// when its runner disconnects, times out or its client is closed.
//
// Every socket, timer and process lives on the server's own worker thread; the
// public operations may be called from any thread and return at once.

#include "media/office/officeclient.h"

#include <QDataStream>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <memory>

class InvokerHelper;
class QThread;

class VOfficeServer : public QObject
{
    Q_OBJECT

public:
    // The idle machine's values; tests shorten the periods and point at a
    // stand-in runner.
    struct Settings
    {
        QString runnerProgram;   // empty: "dovrelan" beside the main program
        QString logFolder;       // empty: the data folder + "/Log/Office"
        // A started runner says who it is (its hello) within this, times the
        // machine's load factor when it starts.
        int connectWaitMs;
        int heartbeatPeriodMs;
        // From Open to the answer: this and the document's allowance for its
        // size and pages, times the machine's load factor at the Open.
        int answerTimeoutMs;
        int killGraceMs;         // a runner ended by the server is killed after this
        int places;
        // How many times slower than idle the machine runs now.
        std::function<double()> loadFactor;

        static Settings defaults();
    };

    using PayloadWriter = std::function<void(QDataStream&)>;

    static inline const QString StartFailedText = QStringLiteral("启动转换器失败!!");
    static inline const QString TimedOutText = QStringLiteral("转换失败，超时!");
    // A live show's runner ended before it answered.
    static inline const QString RunnerLostText = QStringLiteral("转换器意外退出!");

    // The process-wide server, created on first use; its runners are ended
    // when the application quits.
    static VOfficeServer* instance();

    explicit VOfficeServer(Settings settings = Settings::defaults());
    ~VOfficeServer() override;

    void requestConversion(const QSharedPointer<VOfficeClient>& client, int kind, const QString& path,
                           const QString& argument);
    void requestCapture(const QSharedPointer<VOfficeClient>& client, const QString& path, const QString& argument);
    void previousPage(const QSharedPointer<VOfficeClient>& client);
    void nextPage(const QSharedPointer<VOfficeClient>& client);
    void gotoPage(const QSharedPointer<VOfficeClient>& client, int page);
    void postMessage(const QSharedPointer<VOfficeClient>& client, int type, PayloadWriter payload = {});
    // Ends the client's business: no callback of it runs after this returns;
    // its runner gets `Close`, is disconnected and its place comes back.
    void closeClient(const QSharedPointer<VOfficeClient>& client);

    QString serverName() const { return m_serverName; }
    // Free conversion places and queued conversions, read on the worker thread.
    int freePlaceCount() const;
    int queuedConversionCount() const;

    // Ends every runner and the worker thread; the destructor does it too.
    void shutdown();

private:
    struct Worker;
    Settings m_settings;
    QString m_serverName;
    QThread* m_thread = nullptr;
    // Lives on m_thread; every action runs through it, handed over under a
    // standard mutex that ThreadSanitizer sees.
    InvokerHelper* m_context = nullptr;
    std::unique_ptr<Worker> m_worker;

    void post(std::function<void()> action) const;
    void invokeAndWait(std::function<void()> action) const;
};
