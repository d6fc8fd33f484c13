// The runner's ending, in process: a close message while a conversion runs on
// the worker thread. A conversion that waits in an event loop (as the office
// converter does) is stopped by its finish action within the bounded wait;
// one that blocks outright is left alone, and the ending still returns within
// its bounds, without deleting the converter the worker is inside. And
// replies from several threads at once reach the server whole.
#include "core/invoker.h"
#include "officerunner/protocol/officeprotocol.h"
#include "officerunner/runner/dovrelan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int WaitingKind = 4801;
constexpr int BlockingKind = 4802;

struct Shared
{
    std::atomic<bool> converting{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> convertReturned{false};
    QSemaphore release;  // lets a blocking conversion go
};
Shared* shared = nullptr;

// Waits in a local event loop until its finish action ends the wait, as a
// conversion waiting for the office process does.
class WaitingConverter : public VOfficeConverterBase
{
public:
    WaitingConverter(const VOfficeOpenRequest& r, QObject* parent) : VOfficeConverterBase(r.path, r.target, parent) {}
    bool convert() override
    {
        QEventLoop loop;
        addFinishAction([&loop] {
            shared->finished = true;
            loop.quit();
        });
        shared->converting = true;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        shared->convertReturned = true;
        return false;
    }
};

// Blocks its thread outright until the test lets it go.
class BlockingConverter : public VOfficeConverterBase
{
public:
    BlockingConverter(const VOfficeOpenRequest& r, QObject* parent) : VOfficeConverterBase(r.path, r.target, parent) {}
    bool convert() override
    {
        addFinishAction([] { shared->finished = true; });
        shared->converting = true;
        shared->release.tryAcquire(1, 20000);
        shared->convertReturned = true;
        return false;
    }
};

class RunnerEnding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared = &state;
        // A quit an earlier runner queued must not end this case's loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        VOfficeConverterRegistry::registerKind(WaitingKind, [](const VOfficeOpenRequest& r, QObject* p) {
            return new WaitingConverter(r, p);
        });
        VOfficeConverterRegistry::registerKind(BlockingKind, [](const VOfficeOpenRequest& r, QObject* p) {
            return new BlockingConverter(r, p);
        });
        ASSERT_TRUE(server.listen(dir.filePath("office.sock")));
    }

    void TearDown() override
    {
        state.release.release();
        // The worker thread ends once its conversion has returned.
        EXPECT_TRUE(VThreadHelper::instance()->wait(20000));
        VOfficeConverterRegistry::registerKind(WaitingKind, {});
        VOfficeConverterRegistry::registerKind(BlockingKind, {});
        shared = nullptr;
    }

    // Runs a runner until it quits after open + close; returns how long its
    // ending took.
    qint64 runOpenThenClose(int kind, Dovrelan** leftRunner = nullptr)
    {
        DovrelanOptions options;
        options.serverName = server.fullServerName();
        options.token = QStringLiteral("t");
        options.finishWaitMs = 500;
        auto* runner = new Dovrelan(options);
        QLocalSocket* peer = nullptr;
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            peer = server.nextPendingConnection();
            peer->write(OfficeProtocol::frame(OfficeMessage::open(static_cast<OfficeDocumentKind>(kind), "/doc", "/out").encode()));
            peer->flush();
        });
        // Close once the conversion is under way on the worker.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (peer && state.converting) {
                poll.stop();
                peer->write(OfficeProtocol::frame(OfficeMessage::simple(OfficeMessageType::Close).encode()));
                peer->flush();
            }
        });
        poll.start(10);
        bool timedOut = false;
        QTimer::singleShot(20000, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        QCoreApplication::exec();
        EXPECT_FALSE(timedOut);
        server.disconnect();
        QElapsedTimer ending;
        ending.start();
        delete runner;
        return ending.elapsed();
    }

    QTemporaryDir dir;
    QLocalServer server;
    Shared state;
};

TEST_F(RunnerEnding, AWaitingConversionIsStoppedByItsFinishAction)
{
    const qint64 ms = runOpenThenClose(WaitingKind);
    EXPECT_TRUE(state.finished);
    EXPECT_LT(ms, 2000);
    EXPECT_TRUE(VThreadHelper::instance()->wait(5000)) << "the worker stopped by quit";
    EXPECT_TRUE(state.convertReturned);
}

TEST_F(RunnerEnding, ABlockedWorkerDoesNotHoldTheEndingBeyondItsBounds)
{
    const qint64 ms = runOpenThenClose(BlockingKind);
    EXPECT_LT(ms, 4000) << "two bounded waits of 500 ms and a moment for the socket";
    EXPECT_FALSE(state.finished) << "the worker never got to the finish step";
    EXPECT_FALSE(state.convertReturned);
    EXPECT_TRUE(VThreadHelper::instance()->isRunning());
    state.release.release();
    EXPECT_TRUE(VThreadHelper::instance()->wait(20000));
    EXPECT_TRUE(state.convertReturned);
}

}  // namespace

namespace {

// Replies from the main thread and from other threads at the same time
// arrive as whole frames, each one once.
TEST(RunnerReplies, RepliesFromSeveralThreadsArriveWhole)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    QLocalServer server;
    ASSERT_TRUE(server.listen(dir.filePath("office.sock")));
    DovrelanOptions options;
    options.serverName = server.fullServerName();
    options.token = QStringLiteral("t");
    auto* runner = new Dovrelan(options);
    ASSERT_TRUE(server.waitForNewConnection(10000));
    QLocalSocket* peer = server.nextPendingConnection();

    constexpr int perThread = 50;
    auto replyMany = [runner](const QString& key) {
        for (int i = 0; i < perThread; ++i)
            runner->sendReply(i % 2, key, QStringLiteral("理由 %1 ").arg(i).repeated(20));
    };
    std::thread a(replyMany, QStringLiteral("a")), b(replyMany, QStringLiteral("b"));
    replyMany(QStringLiteral("main"));
    a.join();
    b.join();

    OfficeFrameReader reader;
    QStringList keys;
    bool hello = false;
    QElapsedTimer waited;
    waited.start();
    while (keys.size() < 3 * perThread && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        peer->waitForReadyRead(50);
        ASSERT_TRUE(reader.append(peer->readAll()));
        while (std::optional<QByteArray> text = reader.takeFrameText()) {
            const std::optional<QByteArray> blob = OfficeProtocol::decodeFrameText(*text);
            ASSERT_TRUE(blob.has_value());
            if (!hello) {
                ASSERT_TRUE(OfficeHello::decode(*blob).has_value());
                hello = true;
                continue;
            }
            const std::optional<OfficeReply> reply = OfficeReply::decode(*blob);
            ASSERT_TRUE(reply.has_value());
            keys << reply->key;
        }
    }
    EXPECT_EQ(keys.count("a"), perThread);
    EXPECT_EQ(keys.count("b"), perThread);
    EXPECT_EQ(keys.count("main"), perThread);
    delete runner;
    EXPECT_TRUE(VThreadHelper::instance()->wait(10000));
}

}  // namespace
