/*
 * Runs Office documents in separate runner processes and passes their answers back to the waiting
 * clients. Public methods post their work to one worker thread, which alone touches the Worker's
 * queues, sockets and timers once it runs, so these need no locks. A conversion waits for a free
 * place, starts its own runner, and sends its Open once that runner has connected and presented
 * its token. Captures share one runner and are opened one after another, matched to their replies
 * by key. Shutdown stops the worker first, then deletes its context, then ends the thread.
 */
#include "media/office/officeserver.h"

#include "core/appfolders.h"
#include "core/instance.h"
#include "core/invoker.h"
#include "officerunner/protocol/officelimits.h"
#include "platform/machineload.h"
#include "officerunner/protocol/officeprotocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtDebug>

namespace {

// Bytes taken from a socket at a time, so that a flood of whole frames never
// needs more than the reader's capped buffer.
constexpr qint64 ReadChunkBytes = 64 * 1024;
// Connections that have not said who they are, at most; beyond that the
// oldest is dropped (a runner just started says hello at once). Each holds
// at most a hello's worth of bytes.
constexpr int MaxUnidentified = 256;
// With 256 strangers at 4096 bytes each, their readers hold 1 MiB together at the most. The limit
// is raised once a runner has presented its token.
constexpr int MaxHelloBytes = 4096;

// Joins four 32-bit random numbers in hex. Each is padded to 8 digits, so 0xab becomes 000000ab
// and the token has 32 characters whatever the numbers are.
QString newToken()
{
    QString token;
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return token;
}

// The flush hands the bytes to the system now instead of waiting for the thread's next turn of the
// event loop.
void writeFrame(QLocalSocket* socket, const QByteArray& blob)
{
    socket->write(OfficeProtocol::frame(blob));
    socket->flush();
}

// Lays a message out as type, key, then whatever the payload writer adds. An empty writer, as for
// Close or Previous, leaves nothing after the key.
QByteArray messageBlob(int type, const QString& key, const VOfficeServer::PayloadWriter& payload)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    OfficeProtocol::prepareStream(stream);
    stream << qint32(type);
    OfficeProtocol::writeString(stream, key);
    if (payload)
        payload(stream);
    return blob;
}

// The returned writer holds its own copies of the strings, so it stays usable after the caller's
// arguments are gone. The order kind, path, argument is part of the message format.
VOfficeServer::PayloadWriter openPayload(int kind, const QString& path, const QString& argument)
{
    return [kind, path, argument](QDataStream& stream) {
        stream << qint32(kind);
        OfficeProtocol::writeString(stream, path);
        OfficeProtocol::writeString(stream, argument);
    };
}

} // namespace

// Needs the QCoreApplication to exist already, because the runner's path is taken from the
// application's folder. The four places allow four conversions to hold a runner at the same time.
VOfficeServer::Settings VOfficeServer::Settings::defaults()
{
    Settings settings;
    settings.runnerProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/dovrelan");
    settings.logFolder = appDataPath() + QStringLiteral("/Log/Office");
    settings.connectWaitMs = OfficeProtocol::ConnectWaitMs;
    settings.heartbeatPeriodMs = OfficeProtocol::HeartbeatPeriodMs;
    settings.answerTimeoutMs = OfficeProtocol::AnswerTimeoutMs;
    settings.killGraceMs = OfficeProtocol::FinalStepMs;
    settings.places = 4;
    // Kept as a function, not a value: it is asked again for each wait, so a wait follows the load
    // at the moment it begins.
    settings.loadFactor = &OstPlatform::MachineLoad::factor;
    return settings;
}

// One started runner process and, once it presented its token, its connection.
struct OfficeRunner
{
    QString token;
    // Turns null by itself when forgetProcess has the process deleted, so later calls to killNow
    // and endRunner find nothing to kill.
    QPointer<QProcess> process;
    QLocalSocket* socket = nullptr;
    QTimer* connectTimer = nullptr;
    QTimer* answerTimer = nullptr;
    OfficeFrameReader reader;
    QSharedPointer<VOfficeClient> client; // the conversion's client; null for the shared runner
    // Stays -1 for the shared runner, which takes no place from the conversions.
    int place = -1;                       // the conversion place it holds
    // Guards against giving the place back twice when endRunner runs again; a second return would
    // let two conversions use the same place.
    bool placeReturned = false;
    bool shared = false;
    bool ended = false;
    int brokenFrames = 0;  // broken frames it sent (the first is logged, the count at its end)
    // A callback that needs its own runner must capture it weakly; a shared pointer stored here
    // would make the runner keep itself alive.
    std::function<void()> onConnected;
    std::function<void()> onStartFailed;
};
using RunnerPtr = std::shared_ptr<OfficeRunner>;

// Everything below runs on the worker thread only.
struct VOfficeServer::Worker
{
    VOfficeServer::Settings settings;
    QString serverName;
    QObject* context = nullptr;
    QLocalServer* localServer = nullptr;

    QHash<QString, RunnerPtr> starting; // by token, until the runner connects or the wait ends
    QHash<QLocalSocket*, std::shared_ptr<OfficeFrameReader>> unidentified;
    QList<QLocalSocket*> unidentifiedOrder;  // oldest first
    qint64 refusedConnections = 0;
    // The raw pointer is a valid key while its entry exists, since the runner stored under it
    // shares ownership of the client.
    QHash<VOfficeClient*, RunnerPtr> runnerOfClient;
    // Processes that have not been seen to finish or fail to start; stop() waits for these.
    QSet<QProcess*> processes;

    // Jobs that take the number of the place they get. Jobs are left waiting here only while
    // freePlaces is empty.
    QList<std::function<void(int)>> conversionQueue;
    QList<int> freePlaces;

    QList<std::function<void()>> sharedQueue;
    // True from the start of a capture until nextSharedCapture finds the queue empty. A path that
    // finishes a capture has to call nextSharedCapture, or the captures behind it never start.
    bool sharedBusy = false;
    RunnerPtr sharedRunner;
    // Holds waiting captures as well as running shows. A newer client with the same key replaces
    // the older entry, which is why other methods compare the client and not just the key.
    QMap<QString, QSharedPointer<VOfficeClient>> sharedClients;
    // The client whose Open was sent and not yet answered; null while the runner for it is still
    // starting.
    QSharedPointer<VOfficeClient> sharedInFlight;
    QTimer* sharedAnswerTimer = nullptr;

    // Runs on the worker thread, so the server and its sockets belong to that thread. If listening
    // fails no runner can connect, and each start then ends in startFailed.
    void listen()
    {
        localServer = new QLocalServer;
        // Has to be set before listen(); it limits access to the socket to the user running the
        // program.
        localServer->setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(localServer, &QLocalServer::newConnection, context, [this] { acceptPending(); });
        if (!localServer->listen(serverName))
            qWarning() << "VOfficeServer: cannot listen:" << localServer->errorString();
    }

    // --- runner start and the token hand-shake ---------------------------------

    void startRunner(const RunnerPtr& runner)
    {
        runner->token = newToken();
        QDir().mkpath(settings.logFolder);
        auto* process = new QProcess(context);
        runner->process = process;
        processes.insert(process);
        process->setProgram(settings.runnerProgram);
        process->setArguments(OfficeRunnerArguments{serverName, settings.logFolder, runner->token}.toList());
        // Nothing a runner does is ever shown on the operator's screen.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        // The runner's error output passes through to the program's own, and its standard output
        // is discarded, so unread output does not collect in QProcess.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        // A process that could not be started emits no finished signal, so this case needs its own
        // way to forgetProcess.
        QObject::connect(process, &QProcess::errorOccurred, context, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                forgetProcess(process);
        });
        QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), context,
                         [this, process] { forgetProcess(process); });
        // A runner that ends before connecting has failed at once.
        QObject::connect(process, &QObject::destroyed, context, [this, runner] { startFailed(runner); });

        // The entry ends with whichever comes first: a hello with this token, the time-out, the
        // end of the process, or the closing of the client. Later events no longer find the runner
        // here and do nothing.
        starting.insert(runner->token, runner);
        runner->connectTimer = new QTimer(context);
        runner->connectTimer->setSingleShot(true);
        QObject::connect(runner->connectTimer, &QTimer::timeout, context, [this, runner] { startFailed(runner); });
        runner->connectTimer->start(connectWait());
        process->start();
    }

    // Settings without a load function count as a factor of 1.0.
    double loadFactor() const { return settings.loadFactor ? settings.loadFactor() : 1.0; }

    // The wait for a runner's hello on the machine as it is now.
    int connectWait() const { return OstPlatform::MachineLoad::scaledMs(settings.connectWaitMs, loadFactor()); }

    // The wait for the answer to an Open of the document.
    int answerWait(const QString& path) const
    {
        // The limit depends on the document as well as the load, so it is worked out afresh for
        // each Open.
        return OfficeLimits::answerLimitMs(settings.answerTimeoutMs, OfficeDocument::inspect(path), loadFactor());
    }

    // The set decides who comes first, so a second signal does nothing. Deletion is deferred
    // because the process is still emitting; its destroyed signal then reports a runner that ended
    // before it connected.
    void forgetProcess(QProcess* process)
    {
        if (!processes.remove(process))
            return;
        process->deleteLater();
    }

    void startFailed(const RunnerPtr& runner)
    {
        // Both the time-out and the end of the process lead here. The start is cancelled before
        // the callback runs, so when the callback calls endRunner it finds no start left to
        // cancel.
        if (starting.value(runner->token) != runner)
            return; // connected, or already failed
        cancelStart(runner);
        if (runner->onStartFailed)
            runner->onStartFailed();
    }

    // The start no longer waits: its token is void and its process goes.
    void cancelStart(const RunnerPtr& runner)
    {
        // From here on a hello with this token is refused as unknown, even if the process managed
        // to connect just before it was killed.
        starting.remove(runner->token);
        delete runner->connectTimer;
        runner->connectTimer = nullptr;
        runner->ended = true;
        killNow(runner->process);
    }

    void killNow(QProcess* process)
    {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    }

    void acceptPending()
    {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        while (QLocalSocket* socket = localServer->nextPendingConnection()) {
            auto reader = std::make_shared<OfficeFrameReader>(MaxHelloBytes);
            unidentified.insert(socket, reader);
            unidentifiedOrder.append(socket);
            // The new socket is already at the end of the list, so the 257th connection pushes out
            // the oldest one and not itself.
            if (unidentifiedOrder.size() > MaxUnidentified)
                refuse(unidentifiedOrder.first(), "too many connections that have not said who they are");
            QObject::connect(socket, &QLocalSocket::readyRead, context, [this, socket] { readHello(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, context, [this, socket] { refuse(socket, nullptr); });
            // A connection that does not say who it is in time is dropped.
            QTimer::singleShot(connectWait(), socket, [this, socket] {
                if (unidentified.contains(socket))
                    refuse(socket, "no hello in time");
            });
            // Bytes that arrived before readyRead was connected may bring no further signal, so
            // they are read here.
            if (socket->bytesAvailable() > 0)
                readHello(socket);
        }
    }

    // A null reason means the other side left by itself: nothing is logged or counted. With
    // reasons, refusals 1 to 5 are logged, then 1000, 2000 and so on.
    void refuse(QLocalSocket* socket, const char* why)
    {
        if (!unidentified.remove(socket))
            return;
        unidentifiedOrder.removeOne(socket);
        // A flood of strangers is logged by its first few and then by thousands.
        if (why && (++refusedConnections <= 5 || refusedConnections % 1000 == 0))
            qWarning() << "VOfficeServer: refused a runner connection:" << why << "(" << refusedConnections
                       << "so far)";
        // The handlers go before abort(), which may itself emit disconnected. The socket is
        // deleted later because this can run inside one of its own signals.
        QObject::disconnect(socket, nullptr, context, nullptr);
        socket->abort();
        socket->deleteLater();
    }

    // Takes one chunk per call and queues another call for the rest, so one busy connection cannot
    // hold up the others. The queued call looks the socket up again and does nothing if it was
    // refused in between.
    void readHello(QLocalSocket* socket)
    {
        const auto reader = unidentified.value(socket);
        if (!reader)
            return;
        if (!reader->append(socket->read(ReadChunkBytes)))
            return refuse(socket, "oversized hello");
        const auto text = reader->takeFrameText();
        if (!text) {
            if (socket->bytesAvailable() > 0)
                QMetaObject::invokeMethod(context, [this, socket] { readHello(socket); }, Qt::QueuedConnection);
            return;
        }
        const auto blob = OfficeProtocol::decodeFrameText(*text);
        const auto hello = blob ? OfficeHello::decode(*blob) : std::nullopt;
        if (!hello)
            return refuse(socket, "not a hello");
        // Only runners still starting are found here, and the entry is removed below, so a token
        // admits one connection.
        const RunnerPtr runner = starting.value(hello->token);
        if (!runner)
            return refuse(socket, "unknown token");
        unidentified.remove(socket);
        unidentifiedOrder.removeOne(socket);
        QObject::disconnect(socket, nullptr, context, nullptr);
        starting.remove(runner->token);
        delete runner->connectTimer;
        runner->connectTimer = nullptr;
        // The reader is copied with its contents, so bytes that followed the hello in the same
        // chunk are kept. Its limit is then raised from hello size to that of replies.
        runner->reader = *reader;
        runner->reader.setCapacity(OfficeProtocol::MaxBufferBytes);
        attach(runner, socket);
    }

    void attach(const RunnerPtr& runner, QLocalSocket* socket)
    {
        runner->socket = socket;
        // As a child of the socket the timer goes when the socket does; endRunner stops it
        // earlier, because the socket itself is deleted later.
        auto* heartbeat = new QTimer(socket);
        QObject::connect(heartbeat, &QTimer::timeout, socket, [socket] {
            socket->write(OfficeProtocol::heartbeat());
            socket->flush();
        });
        heartbeat->start(settings.heartbeatPeriodMs);
        QObject::connect(socket, &QLocalSocket::readyRead, context, [this, runner] { readReplies(runner); });
        QObject::connect(socket, &QLocalSocket::disconnected, context, [this, runner] { runnerDisconnected(runner); });
        // The callback sends the Open. The socket is checked again after it, in case the runner
        // was ended meanwhile, and bytes already waiting are read without relying on a new signal.
        if (runner->onConnected)
            runner->onConnected();
        if (runner->socket && runner->socket->bytesAvailable() > 0)
            readReplies(runner);
    }

    // Ends a runner: no more frames from it, its socket and timers go, the
    // process it is gets a grace period to quit by itself and is then killed,
    // its place comes back. Safe to call more than once.
    void endRunner(const RunnerPtr& runner, bool sendClose)
    {
        if (starting.value(runner->token) == runner)
            cancelStart(runner);
        // With 7 broken frames, the first was logged when it came and this line reports 7. A
        // single one is not reported twice.
        if (!runner->ended && runner->brokenFrames > 1)
            qWarning() << "VOfficeServer: a runner sent" << runner->brokenFrames << "broken reply frames";
        runner->ended = true;
        if (QLocalSocket* socket = runner->socket) {
            // Cleared first, because readReplies checks it before each chunk and so stops reading
            // from a runner that was ended by one of its own replies.
            runner->socket = nullptr;
            if (sendClose && socket->state() == QLocalSocket::ConnectedState)
                writeFrame(socket, messageBlob(int(OfficeMessageType::Close), runner->client ? runner->client->key : QString(), {}));
            // Without this, closing the socket below would call runnerDisconnected for a runner
            // that is already being ended.
            QObject::disconnect(socket, nullptr, context, nullptr);
            for (QTimer* timer : socket->findChildren<QTimer*>())
                timer->stop();
            if (runner->client && runner->client->socket == socket)
                runner->client->socket = nullptr;
            for (const auto& client : sharedClients)
                if (client->socket == socket)
                    client->socket = nullptr;
            // Unlike abort(), this lets bytes still waiting to be written go out first, so a Close
            // written just above can reach the runner.
            socket->disconnectFromServer();
            socket->deleteLater();
        }
        if (QProcess* process = runner->process) {
            // The timer belongs to the process object: if the runner quits in time and the object
            // is deleted, the kill is dropped with it.
            if (process->state() != QProcess::NotRunning)
                QTimer::singleShot(settings.killGraceMs, process, [process] {
                    if (process->state() != QProcess::NotRunning) {
                        qWarning() << "VOfficeServer: runner" << process->processId() << "did not quit; killed";
                        process->kill();
                    }
                });
        }
        if (runner->client)
            runnerOfClient.remove(runner->client.data());
        // Comes last because it may start the next waiting conversion at once. It does not wait
        // for the old process to quit.
        returnPlace(runner);
    }

    // --- conversions ------------------------------------------------------------

    void enqueueConversion(const QSharedPointer<VOfficeClient>& client, int kind, const QString& path,
                           const QString& argument)
    {
        // Goes through the queue even when a place is free, which keeps the order of requests.
        // With four places taken, a fifth conversion waits here until releasePlace hands it one.
        conversionQueue.append([this, client, kind, path, argument](int place) {
            startConversion(place, client, kind, path, argument);
        });
        if (!freePlaces.isEmpty())
            conversionQueue.takeFirst()(freePlaces.takeFirst());
    }

    // Passes the place straight to the oldest waiting job. If that job's client was closed
    // meanwhile, startConversion releases the same place again, and so on until a live job or an
    // empty queue.
    void releasePlace(int place)
    {
        if (conversionQueue.isEmpty())
            freePlaces.append(place);
        else
            conversionQueue.takeFirst()(place);
    }

    void returnPlace(const RunnerPtr& runner)
    {
        if (runner->place < 0 || runner->placeReturned)
            return;
        runner->placeReturned = true;
        releasePlace(runner->place);
    }

    void startConversion(int place, const QSharedPointer<VOfficeClient>& client, int kind, const QString& path,
                         const QString& argument)
    {
        if (!client->waiting()) { // closed or answered while it waited
            releasePlace(place);
            return;
        }
        auto runner = std::make_shared<OfficeRunner>();
        runner->place = place;
        runner->client = client;
        runnerOfClient.insert(client.data(), runner);
        std::weak_ptr<OfficeRunner> weak = runner;
        runner->onStartFailed = [this, weak] {
            if (const auto runner = weak.lock()) {
                runner->client->reply(false, VOfficeServer::StartFailedText);
                endRunner(runner, false);
            }
        };
        runner->onConnected = [this, weak, kind, path, argument] {
            const auto runner = weak.lock();
            if (!runner)
                return;
            // From now on page and close messages for the client reach this runner; sendMessage
            // drops those that come earlier.
            runner->client->socket = runner->socket;
            runner->answerTimer = new QTimer(context);
            runner->answerTimer->setSingleShot(true);
            // The timer holds the runner itself, not a weak pointer. If the connection is lost
            // before an answer, endRunner lets go of the runner, yet this time-out must still be
            // able to answer the client.
            QObject::connect(runner->answerTimer, &QTimer::timeout, context, [this, runner] {
                runner->answerTimer->deleteLater();
                runner->answerTimer = nullptr;
                if (runner->client->reply(false, VOfficeServer::TimedOutText)) {
                    runner->client->timedOut = true;
                    endRunner(runner, true);
                }
            });
            runner->answerTimer->start(answerWait(path));
            writeFrame(runner->socket, messageBlob(int(OfficeMessageType::Open), QString(),
                                                   openPayload(kind, path, argument)));
        };
        startRunner(runner);
    }

    void readReplies(const RunnerPtr& runner)
    {
        // The socket is tested on each round because handling a reply can end the runner and clear
        // it.
        while (runner->socket && runner->socket->bytesAvailable() > 0) {
            if (!runner->reader.append(runner->socket->read(ReadChunkBytes))) {
                qWarning() << "VOfficeServer: a runner overflowed its receive buffer; disconnected";
                runnerDisconnected(runner);
                return;
            }
            for (const QByteArray& text : runner->reader.takeAllFrameTexts()) {
                const auto blob = OfficeProtocol::decodeFrameText(text);
                const auto reply = blob ? OfficeReply::decode(*blob) : std::nullopt;
                if (!reply) {
                    // A broken frame is skipped and counted, and the frames after it are still
                    // handled; the connection stays.
                    if (++runner->brokenFrames == 1)
                        qWarning() << "VOfficeServer: ignored a broken reply frame of" << text.size() << "bytes";
                    continue;
                }
                if (runner->shared)
                    sharedReply(*reply);
                else
                    conversionReply(runner, *reply);
            }
        }
    }

    // Stops the time-out and answers the client, but leaves the runner connected and its place
    // taken. The place comes back when the runner disconnects or the client is closed.
    void conversionReply(const RunnerPtr& runner, const OfficeReply& reply)
    {
        if (runner->answerTimer) {
            runner->answerTimer->deleteLater();
            runner->answerTimer = nullptr;
        }
        runner->client->reply(reply.success(), reply.reason);
    }

    void runnerDisconnected(const RunnerPtr& runner)
    {
        if (runner->shared && runner->socket) {
            // No further show goes to it; replies that came before its end
            // are answers all the same.
            if (sharedRunner == runner)
                sharedRunner.reset();
            QLocalSocket* socket = runner->socket;
            if (socket->bytesAvailable() > 0)
                readReplies(runner);
            // The capture still waiting for its answer fails now, with its
            // reason; the next one starts a new runner.
            const QSharedPointer<VOfficeClient> waiting = sharedInFlight;
            // Reading the last replies may have answered the capture, or moved on to another one,
            // so the socket decides whether this runner still owes the answer.
            const bool lost = waiting && waiting->socket == socket;
            if (lost) {
                stopSharedAnswerTimer();
                waiting->reply(false, VOfficeServer::RunnerLostText);
                // Takes the client out of sharedClients, so it gets the failed reply and not the
                // disconnect notice below as well.
                detachSharedClient(waiting, false);
            }
            // The shows that ran on it learn that it is gone.
            for (const auto& client : sharedClients)
                if (client->socket == socket)
                    client->notifyDisconnected();
            endRunner(runner, false);
            // Runs after the old runner has been ended, since it may start a new one immediately.
            if (lost)
                nextSharedCapture();
            return;
        }
        // A conversion that had no answer yet is answered by its time-out.
        endRunner(runner, false);
    }

    // --- captures on the shared capture runner ----------------------------------

    void queueSharedCapture(const QSharedPointer<VOfficeClient>& client, const QString& path, const QString& argument)
    {
        // Entered while still queued, so that closeClient recognises the client as a capture
        // before its turn comes.
        sharedClients.insert(client->key, client);
        auto job = [this, client, path, argument] { startSharedCapture(client, path, argument); };
        if (sharedBusy) {
            sharedQueue.append(job);
            return;
        }
        sharedBusy = true;
        job();
    }

    // Leaves sharedBusy true when it starts another job, so a capture requested meanwhile joins
    // the end of the queue.
    void nextSharedCapture()
    {
        if (sharedQueue.isEmpty())
            sharedBusy = false;
        else
            sharedQueue.takeFirst()();
    }

    void startSharedCapture(const QSharedPointer<VOfficeClient>& client, const QString& path, const QString& argument)
    {
        if (!client->waiting()) { // closed while it waited
            nextSharedCapture();
            return;
        }
        if (sharedRunner && sharedRunner->socket) {
            sendSharedOpen(client, path, argument);
            return;
        }
        auto runner = std::make_shared<OfficeRunner>();
        runner->shared = true;
        std::weak_ptr<OfficeRunner> weak = runner;
        runner->onStartFailed = [this, client] {
            client->reply(false, VOfficeServer::StartFailedText);
            nextSharedCapture();
        };
        runner->onConnected = [this, weak, client, path, argument] {
            // Set on connection and not at the start, so sharedRunner does not point to a runner
            // that may yet fail to start.
            sharedRunner = weak.lock();
            sendSharedOpen(client, path, argument);
        };
        startRunner(runner);
    }

    // Also forgets the client in flight, so a caller that still needs it must copy or compare
    // sharedInFlight first.
    void stopSharedAnswerTimer()
    {
        if (sharedAnswerTimer) {
            sharedAnswerTimer->deleteLater();
            sharedAnswerTimer = nullptr;
        }
        sharedInFlight.reset();
    }

    void sendSharedOpen(const QSharedPointer<VOfficeClient>& client, const QString& path, const QString& argument)
    {
        // Needs a connected sharedRunner. The time-out starts here, so the time the runner took to
        // start does not count against the answer.
        client->socket = sharedRunner->socket;
        sharedInFlight = client;
        sharedAnswerTimer = new QTimer(context);
        sharedAnswerTimer->setSingleShot(true);
        QObject::connect(sharedAnswerTimer, &QTimer::timeout, context, [this, client] {
            stopSharedAnswerTimer();
            // The runner is told to let the show go; its place on the runner
            // is given up, so the next show goes to a runner that stays.
            if (client->reply(false, VOfficeServer::TimedOutText))
                detachSharedClient(client, true);
            nextSharedCapture();
        });
        sharedAnswerTimer->start(answerWait(path));
        writeFrame(client->socket, messageBlob(int(OfficeMessageType::Open), client->key,
                                               openPayload(int(OfficeDocumentKind::PowerPointSharedShow), path,
                                                           argument)));
    }

    // The client no longer has a show on the shared runner: with sendClose
    // the runner is told so (it lets the show go). The runner ends by itself
    // on the close of the last show it holds: it is forgotten then (and
    // killed should it linger), so that no later show is sent to it.
    void detachSharedClient(const QSharedPointer<VOfficeClient>& client, bool sendClose)
    {
        // Kept in a local because the client's own pointer is cleared next, while the Close and
        // the search for other shows still need it.
        QLocalSocket* socket = client->socket;
        client->clearDisconnectCallback();
        client->socket = nullptr;
        if (sharedClients.value(client->key) == client)
            sharedClients.remove(client->key);
        if (!socket)
            return;
        if (sendClose && socket->state() == QLocalSocket::ConnectedState)
            writeFrame(socket, messageBlob(int(OfficeMessageType::Close), client->key, {}));
        if (!sharedRunner || sharedRunner->socket != socket)
            return;
        // With shows A and B on one runner, closing A stops here because B has the same socket;
        // closing B then finds no other and ends the runner.
        for (const auto& other : sharedClients)
            if (other->socket == socket)
                return;
        const RunnerPtr runner = sharedRunner;
        sharedRunner.reset();
        endRunner(runner, false);
    }

    void sharedReply(const OfficeReply& reply)
    {
        // A late reply to a show that timed out finds no client, and its key does not match a
        // different capture in flight, so the queue does not move on too early.
        const QSharedPointer<VOfficeClient> client = sharedClients.value(reply.key);
        if (client) {
            client->reply(reply.success(), reply.reason);
            // A show that did not start is let go on the runner at once.
            if (!reply.success())
                detachSharedClient(client, true);
        }
        // One request is in flight at a time: the next starts when it is answered.
        if (sharedInFlight && sharedInFlight->key == reply.key) {
            stopSharedAnswerTimer();
            nextSharedCapture();
        }
    }

    // --- messages and closing ---------------------------------------------------

    void sendMessage(const QSharedPointer<VOfficeClient>& client, int type, const VOfficeServer::PayloadWriter& payload)
    {
        if (client->socket)
            writeFrame(client->socket, messageBlob(type, client->key, payload));
    }

    // A capture is recognised by its entry in sharedClients; anything else is taken as a
    // conversion. A conversion still in the queue has no runner yet, and startConversion skips it
    // when its turn comes.
    void closeClient(const QSharedPointer<VOfficeClient>& client)
    {
        if (sharedClients.value(client->key) == client) {
            const bool inFlight = sharedInFlight == client;
            if (inFlight)
                stopSharedAnswerTimer();
            // The runner is let go first when this was its last show: the
            // next capture then starts a runner of its own.
            detachSharedClient(client, true);
            if (inFlight)
                nextSharedCapture();
            return;
        }
        sendMessage(client, int(OfficeMessageType::Close), {});
        if (const RunnerPtr runner = runnerOfClient.value(client.data())) {
            // The pending timer holds the runner and would otherwise fire later for a client that
            // was closed.
            if (runner->answerTimer) {
                runner->answerTimer->deleteLater();
                runner->answerTimer = nullptr;
            }
            endRunner(runner, false);
        }
    }

    void stop()
    {
        starting.clear();
        sharedRunner.reset();
        stopSharedAnswerTimer();
        // Deleting the server closes every runner connection; the runners quit
        // on that, and those that do not within the grace period are killed.
        delete localServer;
        localServer = nullptr;
        QElapsedTimer clock;
        clock.start();
        // One allowance for all processes together, 3000 ms at most. If the first takes 2000 ms of
        // it to quit, the second has 1000 ms left; once it is used up, a process still running is
        // killed.
        const int grace = qMin(settings.killGraceMs, 3000);
        for (QProcess* process : std::as_const(processes)) {
            // Keeps the end of a process from running forgetProcess or startFailed while
            // everything is being taken down.
            QObject::disconnect(process, nullptr, context, nullptr);
            if (process->state() != QProcess::NotRunning
                && !process->waitForFinished(int(qMax<qint64>(0, grace - clock.elapsed())))) {
                process->kill();
                process->waitForFinished(1000);
            }
            delete process;
        }
        processes.clear();
        conversionQueue.clear();
        sharedQueue.clear();
        sharedClients.clear();
        runnerOfClient.clear();
    }
};

VOfficeServer* VOfficeServer::instance()
{
    return onceOnlyInstance<VOfficeServer>([] {
        auto* server = new VOfficeServer;
        // Ends the runners and the thread while the application object still exists. The
        // destructor calls shutdown again, which then finds no thread and returns.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, server, &VOfficeServer::shutdown);
        return server;
    });
}

// Fills the Worker before the thread starts; afterwards its state is reached through post and
// invokeAndWait. The random name gives each server its own socket, and listening is queued before
// a caller can make a request.
VOfficeServer::VOfficeServer(Settings settings)
    : m_settings(std::move(settings)), m_serverName(QUuid::createUuid().toString()),
      m_worker(std::make_unique<Worker>())
{
    m_worker->settings = m_settings;
    m_worker->serverName = m_serverName;
    for (int i = 0; i < m_settings.places; ++i)
        m_worker->freePlaces.append(i);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("office server"));
    m_context = new InvokerHelper(m_thread);
    m_context->enable();
    m_worker->context = m_context;
    m_thread->start();
    post([worker = m_worker.get()] { worker->listen(); });
}

VOfficeServer::~VOfficeServer()
{
    shutdown();
}

// Can be called again, as the thread pointer is cleared at the end. The order matters: the
// worker's stop and the context's deletion both need the thread's event loop, so quit() comes
// after them.
void VOfficeServer::shutdown()
{
    if (!m_thread)
        return;
    invokeAndWait([worker = m_worker.get()] { worker->stop(); });
    // The context and its timers go on their own thread, before it ends.
    InvokerHelper* context = m_context;
    invokeAndWait([context] { delete context; });
    m_context = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

// After shutdown there is no context and the action is dropped, so a request made then gets no
// reply.
void VOfficeServer::post(std::function<void()> action) const
{
    if (m_context)
        m_context->invokeQueued(std::move(action));
}

void VOfficeServer::invokeAndWait(std::function<void()> action) const
{
    if (m_context)
        m_context->invokeAndWait(std::move(action));
}

// The queued action shares ownership of the client, so it lives at least until the worker has
// taken the request.
void VOfficeServer::requestConversion(const QSharedPointer<VOfficeClient>& client, int kind, const QString& path,
                                      const QString& argument)
{
    post([worker = m_worker.get(), client, kind, path, argument] {
        worker->enqueueConversion(client, kind, path, argument);
    });
}

void VOfficeServer::requestCapture(const QSharedPointer<VOfficeClient>& client, const QString& path,
                                   const QString& argument)
{
    // Takes the text before the first comma: "12,3,x" gives "12", and an argument without a comma
    // is used whole. It is set before posting, since the worker files the client under this key.
    client->key = argument.section(QLatin1Char(','), 0, 0);
    post([worker = m_worker.get(), client, path, argument] { worker->queueSharedCapture(client, path, argument); });
}

void VOfficeServer::previousPage(const QSharedPointer<VOfficeClient>& client)
{
    postMessage(client, int(OfficeMessageType::Previous));
}

void VOfficeServer::nextPage(const QSharedPointer<VOfficeClient>& client)
{
    postMessage(client, int(OfficeMessageType::Next));
}

void VOfficeServer::gotoPage(const QSharedPointer<VOfficeClient>& client, int page)
{
    postMessage(client, int(OfficeMessageType::GotoPage), [page](QDataStream& stream) { stream << qint32(page); });
}

void VOfficeServer::postMessage(const QSharedPointer<VOfficeClient>& client, int type, PayloadWriter payload)
{
    post([worker = m_worker.get(), client, type, payload = std::move(payload)] {
        worker->sendMessage(client, type, payload);
    });
}

// The callbacks are cleared in the caller's thread, without waiting for the worker to get to the
// queued close.
void VOfficeServer::closeClient(const QSharedPointer<VOfficeClient>& client)
{
    client->clearCallbacks();
    post([worker = m_worker.get(), client] { worker->closeClient(client); });
}

int VOfficeServer::freePlaceCount() const
{
    int count = 0;
    // Capturing the local by reference works because the call returns after the action has run.
    // After shutdown nothing runs and the count stays 0.
    invokeAndWait([this, &count] { count = m_worker->freePlaces.size(); });
    return count;
}

// Counts conversions only, not captures. Clients closed while waiting are included until a place
// reaches their job.
int VOfficeServer::queuedConversionCount() const
{
    int count = 0;
    invokeAndWait([this, &count] { count = m_worker->conversionQueue.size(); });
    return count;
}
