// The office server against a stand-in runner started as a real child process,
// over the real user-only local socket: the Open it sends, one answer per
// request, the queue beyond the four places, start failures and time-outs, the
// token check, heartbeats and the end of runners that outstay their request.
#include "media/office/officeserver.h"
#include "officerunner/protocol/officeprotocol.h"
#include "platform/machineload.h"
#include "tests/officewaitfor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

using OfficeTest::waitFor;

// The answers one client received.
struct Answers
{
    QMutex mutex;
    QList<QPair<bool, QString>> list;
    int disconnects = 0;

    int count()
    {
        QMutexLocker lock(&mutex);
        return list.size();
    }
    QPair<bool, QString> first()
    {
        QMutexLocker lock(&mutex);
        return list.value(0);
    }
};

class OfficeServerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<VOfficeServer> server;
    QList<std::shared_ptr<Answers>> answers;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qunsetenv("OST_FAKE_RUNNER");
    }
    void TearDown() override
    {
        server.reset();
        qunsetenv("OST_FAKE_RUNNER");
    }

    // Runners get a generous connect wait unless a case is about that wait:
    // under load a process can take seconds to start.
    // The machine counts as idle (load factor 1) unless a case says otherwise.
    void start(int answerMs = 30000, int connectMs = 10000, int heartbeatMs = 10000, int graceMs = 300,
               QString program = QStringLiteral(OST_FAKE_RUNNER), double load = 1.0)
    {
        VOfficeServer::Settings settings = VOfficeServer::Settings::defaults();
        EXPECT_EQ(settings.connectWaitMs, 3000);
        EXPECT_EQ(settings.heartbeatPeriodMs, 10000);
        EXPECT_EQ(settings.answerTimeoutMs, 60000);
        EXPECT_EQ(settings.places, 4);
        EXPECT_TRUE(settings.runnerProgram.endsWith(QLatin1String("/dovrelan")));
        EXPECT_TRUE(settings.logFolder.endsWith(QLatin1String("/Log/Office")));
        EXPECT_TRUE(settings.loadFactor);
        settings.loadFactor = [load] { return load; };
        settings.runnerProgram = program;
        settings.logFolder = dir.filePath(QStringLiteral("Log dir/Office"));
        settings.connectWaitMs = connectMs;
        settings.heartbeatPeriodMs = heartbeatMs;
        settings.answerTimeoutMs = answerMs;
        settings.killGraceMs = graceMs;
        server = std::make_unique<VOfficeServer>(settings);
    }

    QSharedPointer<VOfficeClient> client()
    {
        auto got = std::make_shared<Answers>();
        answers.append(got);
        return QSharedPointer<VOfficeClient>::create(
            [got](bool success, const QString& reason) {
                QMutexLocker lock(&got->mutex);
                got->list.append({success, reason});
                return true;
            },
            [got] {
                QMutexLocker lock(&got->mutex);
                ++got->disconnects;
            });
    }

    QSharedPointer<VOfficeClient> convert(const QString& name, int kind = 0)
    {
        auto c = client();
        server->requestConversion(c, kind, dir.filePath(name), dir.filePath(QStringLiteral("cache ") + name));
        return c;
    }

    // Every line the stand-in runners recorded, each as its fields, with the
    // runner's pid first.
    QList<QStringList> records()
    {
        QList<QStringList> lines;
        const QDir logs(dir.filePath(QStringLiteral("Log dir/Office")));
        for (const QString& name : logs.entryList({QStringLiteral("runner-*.txt")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString pid = name.mid(7).chopped(4);
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.append(QStringList{pid} + QString::fromUtf8(line).split(QLatin1Char('\t')));
        }
        return lines;
    }
    QList<QStringList> recordsOf(const QString& what)
    {
        QList<QStringList> found;
        for (const auto& line : records())
            if (line.value(1) == what)
                found.append(line);
        return found;
    }
};

bool processAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

TEST_F(OfficeServerTest, RunnerGetsItsArgumentsAndTheOpen)
{
    start();
    convert(QStringLiteral("ok.docx"), 2);
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; }));
    EXPECT_EQ(answers[0]->first(), qMakePair(true, QString()));

    const auto args = recordsOf(QStringLiteral("args"));
    ASSERT_EQ(args.size(), 1);
    EXPECT_EQ(args[0][2], server->serverName());
    EXPECT_EQ(server->serverName().size(), 38);
    EXPECT_EQ(args[0][3], dir.filePath(QStringLiteral("Log dir/Office"))); // blanks arrive whole
    EXPECT_EQ(args[0][4].size(), 32);                                    // the one-time token
    EXPECT_EQ(args[0][5], QStringLiteral("<none>"));                      // nothing is shown anywhere
    const auto opens = recordsOf(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0].mid(2), (QStringList{QStringLiteral("2"), dir.filePath(QStringLiteral("ok.docx")),
                                            dir.filePath(QStringLiteral("cache ok.docx")), QStringLiteral("<null>")}));
}

TEST_F(OfficeServerTest, EachRequestIsAnsweredOnce)
{
    start();
    struct Case {
        QString name;
        bool success;
        QString reason;
    } cases[] = {
        {QStringLiteral("ok.docx"), true, QString()},
        {QStringLiteral("fail.xlsx"), false, QStringLiteral("坏文档:") + dir.filePath(QStringLiteral("fail.xlsx"))},
        {QStringLiteral("twice.pptx"), true, QString()},
        {QStringLiteral("garbage.docx"), true, QStringLiteral("after garbage")},
    };
    for (const auto& c : cases)
        convert(c.name);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(waitFor([&] { return answers[i]->count() >= 1; })) << cases[i].name.toStdString();
        EXPECT_EQ(answers[i]->first(), qMakePair(cases[i].success, cases[i].reason)) << cases[i].name.toStdString();
    }
    // The runner that answered twice has quit: its place is back, its second
    // answer reached nobody.
    ASSERT_TRUE(waitFor([&] { return !recordsOf(QStringLiteral("quit")).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return server->freePlaceCount() == 1; }));
    for (const auto& a : answers)
        EXPECT_EQ(a->count(), 1);
}

TEST_F(OfficeServerTest, FifthConversionWaitsForAPlace)
{
    start();
    QList<QSharedPointer<VOfficeClient>> clients;
    for (int i = 0; i < 4; ++i)
        clients.append(convert(QStringLiteral("ok%1.docx").arg(i)));
    ASSERT_TRUE(waitFor([&] {
        return answers[0]->count() + answers[1]->count() + answers[2]->count() + answers[3]->count() == 4;
    }));
    EXPECT_EQ(server->freePlaceCount(), 0);
    clients.append(convert(QStringLiteral("ok-fifth.docx")));
    clients.append(convert(QStringLiteral("ok-sixth.docx")));
    ASSERT_TRUE(waitFor([&] { return server->queuedConversionCount() == 2; }));
    EXPECT_EQ(answers[4]->count(), 0);
    EXPECT_EQ(recordsOf(QStringLiteral("args")).size(), 4);

    // Closing a client gives its place to the oldest waiting conversion.
    server->closeClient(clients[1]);
    ASSERT_TRUE(waitFor([&] { return answers[4]->count() == 1; }));
    EXPECT_EQ(answers[5]->count(), 0);
    EXPECT_EQ(server->queuedConversionCount(), 1);
    server->closeClient(clients[2]);
    ASSERT_TRUE(waitFor([&] { return answers[5]->count() == 1; }));
    // The closed runners got Close and quit.
    ASSERT_TRUE(waitFor([&] { return recordsOf(QStringLiteral("quit")).size() == 2; }));
    EXPECT_EQ(server->freePlaceCount(), 0);
}

TEST_F(OfficeServerTest, ClosedWhileQueuedStartsNoRunner)
{
    start();
    QList<QSharedPointer<VOfficeClient>> clients;
    for (int i = 0; i < 5; ++i)
        clients.append(convert(QStringLiteral("ok%1.docx").arg(i)));
    ASSERT_TRUE(waitFor([&] {
        return answers[0]->count() + answers[1]->count() + answers[2]->count() + answers[3]->count() == 4
               && server->queuedConversionCount() == 1;
    }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(answers[i]->first(), qMakePair(true, QString())) << i;
    server->closeClient(clients[4]);
    server->closeClient(clients[0]);
    ASSERT_TRUE(waitFor([&] { return server->freePlaceCount() == 1; }));
    EXPECT_EQ(server->queuedConversionCount(), 0);
    EXPECT_EQ(recordsOf(QStringLiteral("args")).size(), 4);
    EXPECT_EQ(answers[4]->count(), 0);
}

// Start failures and time-outs: the Part's texts, once, and the place back.
TEST_F(OfficeServerTest, StartFailuresAndTimeOuts)
{
    struct Case {
        const char* name;
        const char* mode;
        int connectMs;
        QString program;
        QString document;
        QString text;
    } cases[] = {
        {"runner missing", "", 500, dir.filePath(QStringLiteral("no such runner")), QStringLiteral("ok.docx"),
         VOfficeServer::StartFailedText},
        {"runner connects too late", "late", 500, QStringLiteral(OST_FAKE_RUNNER), QStringLiteral("ok.docx"),
         VOfficeServer::StartFailedText},
        {"runner with a wrong token", "badtoken", 1000, QStringLiteral(OST_FAKE_RUNNER), QStringLiteral("ok.docx"),
         VOfficeServer::StartFailedText},
        {"runner never answers", "", 10000, QStringLiteral(OST_FAKE_RUNNER), QStringLiteral("silent.docx"),
         VOfficeServer::TimedOutText},
    };
    for (const auto& c : cases) {
        answers.clear();
        qputenv("OST_FAKE_RUNNER", c.mode);
        start(400, c.connectMs, 10000, 300, c.program);
        EXPECT_EQ(VOfficeServer::StartFailedText, QStringLiteral("启动转换器失败!!"));
        EXPECT_EQ(VOfficeServer::TimedOutText, QStringLiteral("转换失败，超时!"));
        convert(c.document);
        ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; })) << c.name;
        EXPECT_EQ(answers[0]->first(), qMakePair(false, c.text)) << c.name;
        EXPECT_TRUE(waitFor([&] { return server->freePlaceCount() == 4; })) << c.name;
        // Every runner started for it has ended.
        for (const auto& args : recordsOf(QStringLiteral("args")))
            EXPECT_TRUE(waitFor([&] { return !processAlive(args[0].toLongLong()); })) << c.name;
        QThread::msleep(100);
        EXPECT_EQ(answers[0]->count(), 1) << c.name;
        server.reset();
        QDir(dir.filePath(QStringLiteral("Log dir/Office"))).removeRecursively();
    }
}

// A busy machine starts a runner slowly: the wait for its hello is the idle
// machine's times the load, so the same late runner that fails on an idle
// machine is taken on a busy one.
TEST_F(OfficeServerTest, BusyMachineWaitsLongerForTheRunnersHello)
{
    qputenv("OST_FAKE_RUNNER", "late");  // says hello 1500 ms after it starts
    struct Case {
        double load;
        QPair<bool, QString> answer;
    } cases[] = {{1.0, {false, VOfficeServer::StartFailedText}}, {8.0, {true, QString()}}};
    for (const Case& c : cases) {
        answers.clear();
        start(30000, 500, 10000, 300, QStringLiteral(OST_FAKE_RUNNER), c.load);
        convert(QStringLiteral("ok.docx"));
        ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; })) << c.load;
        EXPECT_EQ(answers[0]->first(), c.answer) << c.load;
        server.reset();
    }
}

// The wait for an answer grows with the document: a silent runner of a large
// document is still waited for when a small one's time is long gone.
TEST_F(OfficeServerTest, TheAnswerWaitGrowsWithTheDocument)
{
    start(300);
    QFile big(dir.filePath(QStringLiteral("silent-big.docx")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(2 * 1024 * 1024, 'x'));  // 2 MiB: 8 s more on an idle machine
    big.close();
    convert(QStringLiteral("silent.docx"));  // nothing there: the bare 300 ms
    convert(QStringLiteral("silent-big.docx"));
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; }));
    EXPECT_EQ(answers[0]->first(), qMakePair(false, VOfficeServer::TimedOutText));
    EXPECT_FALSE(OfficeTest::waitForWithin([&] { return answers[1]->count() == 1; }, 3000)) << "still within its own wait";
    ASSERT_TRUE(waitFor([&] { return answers[1]->count() == 1; }, 60000));
    EXPECT_EQ(answers[1]->first(), qMakePair(false, VOfficeServer::TimedOutText));
}

TEST_F(OfficeServerTest, RunnerThatOutstaysItsTimeOutIsKilled)
{
    start(300, 10000, 10000, 300);
    convert(QStringLiteral("stubborn.docx"));
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; }));
    EXPECT_EQ(answers[0]->first(), qMakePair(false, VOfficeServer::TimedOutText));
    const auto args = recordsOf(QStringLiteral("args"));
    ASSERT_EQ(args.size(), 1);
    // It saw its connection end, ignored it and was killed after the grace period.
    ASSERT_TRUE(waitFor([&] { return !recordsOf(QStringLiteral("disconnected")).isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return !processAlive(args[0][0].toLongLong()); }));
    EXPECT_TRUE(recordsOf(QStringLiteral("quit")).isEmpty());
    EXPECT_EQ(server->freePlaceCount(), 4);
    // The place serves the next conversion.
    convert(QStringLiteral("ok.docx"));
    ASSERT_TRUE(waitFor([&] { return answers[1]->count() == 1; }));
    EXPECT_TRUE(answers[1]->first().first);
}

// A runner that dies without answering gives its place back at once; the
// client is answered by the time-out, which gives nothing back a second time.
TEST_F(OfficeServerTest, RunnerDyingUnansweredFreesItsPlaceOnce)
{
    start(3000);
    convert(QStringLiteral("die.docx"));
    ASSERT_TRUE(waitFor([&] { return !recordsOf(QStringLiteral("quit")).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return server->freePlaceCount() == 4; }));
    EXPECT_EQ(answers[0]->count(), 0);
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; }));
    EXPECT_EQ(answers[0]->first(), qMakePair(false, VOfficeServer::TimedOutText));
    EXPECT_EQ(server->freePlaceCount(), 4);
    EXPECT_EQ(server->queuedConversionCount(), 0);
}

TEST_F(OfficeServerTest, ShutdownEndsEveryRunner)
{
    start(30000, 10000, 10000, 200);
    convert(QStringLiteral("stubborn.docx"));
    convert(QStringLiteral("ok.docx"));
    ASSERT_TRUE(waitFor([&] { return recordsOf(QStringLiteral("open")).size() == 2; }));
    server.reset();
    for (const auto& args : recordsOf(QStringLiteral("args")))
        EXPECT_TRUE(waitFor([&] { return !processAlive(args[0].toLongLong()); }));
    EXPECT_EQ(answers[0]->count(), 0); // clients without an answer get none
}

TEST_F(OfficeServerTest, ForeignConnectionsAreRefused)
{
    start(30000, 3000);
    // The server listens once its worker thread has set it up.
    QLocalSocket forged;
    ASSERT_TRUE(waitFor([&] {
        forged.connectToServer(server->serverName());
        return forged.waitForConnected(1000);
    }));
    // Only this user may connect at all.
    const QFileInfo socketFile(QDir::tempPath() + QLatin1Char('/') + server->serverName());
    ASSERT_TRUE(socketFile.exists());
    EXPECT_EQ(socketFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    forged.write(OfficeProtocol::frame(OfficeHello{QStringLiteral("forged"), 1}.encode()));
    forged.flush();
    EXPECT_TRUE(forged.state() == QLocalSocket::UnconnectedState || forged.waitForDisconnected(5000));

    QLocalSocket mute;
    mute.connectToServer(server->serverName());
    ASSERT_TRUE(mute.waitForConnected(5000));
    EXPECT_TRUE(mute.waitForDisconnected(10000)); // says nothing within the connect wait

    // The real runner is still served.
    convert(QStringLiteral("ok.docx"));
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; }));
    EXPECT_TRUE(answers[0]->first().first);
}

// The door the runners come through, flooded: hundreds of connections that
// are no runner of this server (wrong tokens, broken frames, replies instead
// of a hello, frames never ended), a runner that sends thousands of broken
// frames before its answer and a shared capture runner that answers thousands
// of keys nobody holds. Every stranger is sent away, and the requests made in
// the middle of it all are answered, once each.
TEST_F(OfficeServerTest, AFloodAtTheRunnersDoorLeavesRequestsAnswered)
{
    start(60000, 10000);
    // The server listens once its worker thread has set it up.
    QLocalSocket probe;
    ASSERT_TRUE(waitFor([&] {
        probe.connectToServer(server->serverName());
        return probe.waitForConnected(1000);
    }));
    probe.abort();

    std::vector<std::unique_ptr<QLocalSocket>> strangers;
    int frames = 0;
    const auto flood = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(server->serverName());
            if (!socket->waitForConnected(5000))
                continue;
            QByteArray bytes;
            const int n = int(strangers.size());
            switch (n % 4) {
            case 0:
                bytes = OfficeProtocol::frame(OfficeHello{QStringLiteral("token-%1").arg(n), n}.encode());
                break;
            case 1:
                bytes = "!!garbage!!<<";
                break;
            case 2:
                bytes = OfficeProtocol::frame(OfficeReply{QString(), 0, QString()}.encode());
                break;
            default:
                bytes = QByteArray(1000, 'A');  // a frame that never ends
                break;
            }
            for (int k = 0; k < 9; ++k)
                bytes += OfficeProtocol::frame(OfficeReply{QStringLiteral("k%1").arg(k), 0, QString()}.encode());
            frames += 10;
            socket->write(bytes);
            socket->flush();
            strangers.push_back(std::move(socket));
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
    };
    flood(200);
    convert(QStringLiteral("floodok.docx"));
    auto capture = client();
    server->requestCapture(capture, dir.filePath(QStringLiteral("floodcapture.pptx")), QStringLiteral("idF,640,360"));
    flood(200);
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1 && answers[1]->count() == 1; }, 90000));
    EXPECT_EQ(answers[0]->first(), qMakePair(true, QString()));
    EXPECT_EQ(answers[1]->first(), qMakePair(true, QStringLiteral("3X640X360")));
    EXPECT_GE(frames, 4000);
    EXPECT_EQ(recordsOf(QStringLiteral("args")).size(), 2) << "no runner started for a stranger";

    // Every stranger is sent away: at once, or when it said nothing whole in time.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& socket : strangers)
                if (socket->state() != QLocalSocket::UnconnectedState)
                    return false;
            return true;
        },
        90000));
    // The door still serves; each answer came once.
    convert(QStringLiteral("ok-after.docx"));
    ASSERT_TRUE(waitFor([&] { return answers[2]->count() == 1; }, 60000));
    EXPECT_TRUE(answers[2]->first().first);
    for (const auto& a : answers)
        EXPECT_EQ(a->count(), 1);
    server->closeClient(capture);
}

TEST_F(OfficeServerTest, HeartbeatsReachTheRunner)
{
    start(30000, 10000, 50);
    convert(QStringLiteral("ok.docx"));
    ASSERT_TRUE(waitFor([&] { return recordsOf(QStringLiteral("heartbeat")).size() >= 3; }));
}

TEST_F(OfficeServerTest, CapturesShareOneRunner)
{
    start();
    auto a = client();
    auto b = client();
    server->requestCapture(a, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idA,640,360"));
    server->requestCapture(b, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idB"));
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1 && answers[1]->count() == 1; }));
    EXPECT_EQ(answers[0]->first(), qMakePair(true, QStringLiteral("3X640X360")));
    EXPECT_EQ(answers[1]->first(), qMakePair(true, QStringLiteral("3X640X360")));
    const auto opens = recordsOf(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 2);
    EXPECT_EQ(opens[0][0], opens[1][0]); // one runner
    EXPECT_EQ(opens[0].mid(2), (QStringList{QStringLiteral("4"), dir.filePath(QStringLiteral("capture.pptx")),
                                            QStringLiteral("idA,640,360"), QStringLiteral("idA")}));
    EXPECT_EQ(opens[1].value(5), QStringLiteral("idB"));

    server->nextPage(a);
    server->gotoPage(b, 3);
    ASSERT_TRUE(waitFor([&] { return recordsOf(QStringLiteral("message")).size() == 2; }));
    const auto messages = recordsOf(QStringLiteral("message"));
    EXPECT_EQ(messages[0].mid(2), (QStringList{QStringLiteral("3"), QStringLiteral("idA"), QStringLiteral("0")}));
    EXPECT_EQ(messages[1].mid(2), (QStringList{QStringLiteral("4"), QStringLiteral("idB"), QStringLiteral("3")}));

    // Closing the last capture ends the shared runner; the next capture starts a new one.
    server->closeClient(a);
    server->closeClient(b);
    ASSERT_TRUE(waitFor([&] { return !recordsOf(QStringLiteral("quit")).isEmpty(); }));
    EXPECT_EQ(answers[0]->disconnects + answers[1]->disconnects, 0); // closed clients hear nothing
    auto c = client();
    server->requestCapture(c, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idC,1,1"));
    ASSERT_TRUE(waitFor([&] { return answers[2]->count() == 1; }));
    EXPECT_EQ(recordsOf(QStringLiteral("args")).size(), 2);
}

// Captures wait for each other: the next Open goes out after the capture in
// flight timed out, which sends that capture's Close. A first capture keeps the
// shared runner open throughout.
TEST_F(OfficeServerTest, SharedCaptureTimeOutStartsTheNext)
{
    start(3000, 10000, 10000, 300, QStringLiteral(OST_FAKE_RUNNER), OstPlatform::MachineLoad::factor());
    auto kept = client();
    auto a = client();
    auto b = client();
    server->requestCapture(kept, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idK,640,360"));
    server->requestCapture(a, dir.filePath(QStringLiteral("silent.pptx")), QStringLiteral("idA,640,360"));
    server->requestCapture(b, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idB,640,360"));
    ASSERT_TRUE(waitFor([&] { return answers[1]->count() == 1 && answers[2]->count() == 1; }));
    EXPECT_EQ(answers[0]->first(), qMakePair(true, QStringLiteral("3X640X360")));
    EXPECT_EQ(answers[1]->first(), qMakePair(false, VOfficeServer::TimedOutText));
    EXPECT_EQ(answers[2]->first(), qMakePair(true, QStringLiteral("3X640X360")));
    QStringList order;
    for (const auto& line : records())
        if (line.value(1) == QLatin1String("open") || line.value(1) == QLatin1String("message"))
            order.append(line.value(1) + QLatin1Char(' ') + line.value(line.value(1) == QLatin1String("open") ? 5 : 3));
    EXPECT_EQ(order, (QStringList{QStringLiteral("open idK"), QStringLiteral("open idA"), QStringLiteral("message idA"),
                                  QStringLiteral("open idB")}));
}

// Live shows wait for each other on the shared runner; whatever ends the one
// in flight (its failure, its runner's end, its close, its time-out), it is
// answered with its own reason at once (long before the answer wait, unless
// the wait is what ended it) and the one queued behind it still plays: a
// runner that ends because its last show went is not sent the next one.
TEST_F(OfficeServerTest, WhateverEndsTheLiveShowInFlightTheQueuedOnePlays)
{
    const struct
    {
        const char* what;
        int answerMs;
        const char* first;
        bool closeFirst;
        QPair<bool, QString> firstAnswer;  // %1: the document's path
    } cases[] = {
        {"fails", 600000, "capfail.pptx", false, {false, QStringLiteral("坏演示文稿:%1")}},
        {"its runner ends", 600000, "die.pptx", false, {false, VOfficeServer::RunnerLostText}},
        {"closed while it opens", 600000, "silent.pptx", true, {}},
        {"times out", 2000, "silent.pptx", false, {false, VOfficeServer::TimedOutText}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        // The server's waits follow the machine's load, as the program's do:
        // a loaded machine must not time out the show queued behind.
        start(c.answerMs, 10000, 10000, 300, QStringLiteral(OST_FAKE_RUNNER), OstPlatform::MachineLoad::factor());
        auto first = client();
        auto second = client();
        const QString firstPath = dir.filePath(QString::fromLatin1(c.first));
        server->requestCapture(first, firstPath, QStringLiteral("idA,640,360"));
        server->requestCapture(second, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idB,640,360"));
        if (c.closeFirst) {
            ASSERT_TRUE(waitFor([&] { return recordsOf(QStringLiteral("open")).size() == 1; }));
            server->closeClient(first);
        }
        ASSERT_TRUE(waitFor([&] { return answers[1]->count() == 1; })) << "the queued show had no answer";
        EXPECT_EQ(answers[1]->first(), qMakePair(true, QStringLiteral("3X640X360")));
        if (c.closeFirst) {
            EXPECT_EQ(answers[0]->count(), 0);
        } else {
            ASSERT_EQ(answers[0]->count(), 1);
            EXPECT_EQ(answers[0]->first(), qMakePair(c.firstAnswer.first, c.firstAnswer.second.contains(QLatin1String("%1"))
                                                                             ? c.firstAnswer.second.arg(firstPath)
                                                                             : c.firstAnswer.second));
        }
        // The first show's runner held nothing else: it was let go, and the
        // second show went to a runner of its own. Two runners write their
        // records each in its own time: a slow first one may write its open
        // after the second's.
        ASSERT_TRUE(waitFor([&] { return recordsOf(QStringLiteral("open")).size() == 2; }));
        const auto opens = recordsOf(QStringLiteral("open"));
        const auto openOf = [&opens](const char* id) {
            for (const QStringList& open : opens)
                if (open.value(5) == QLatin1String(id))
                    return open;
            return QStringList();
        };
        const QStringList openA = openOf("idA");
        const QStringList openB = openOf("idB");
        ASSERT_FALSE(openA.isEmpty());
        ASSERT_FALSE(openB.isEmpty());
        EXPECT_NE(openA[0], openB[0]);
        EXPECT_EQ(answers[0]->disconnects + answers[1]->disconnects, 0);
        server->closeClient(second);
        server.reset();
        for (const QString& name : QDir(dir.filePath(QStringLiteral("Log dir/Office"))).entryList(QDir::Files))
            QFile::remove(dir.filePath(QStringLiteral("Log dir/Office/")) + name);
    }
}

// A show that fails lets the runner go on with the others it plays: the
// failed one is closed on the runner, the next one joins the runner.
TEST_F(OfficeServerTest, AFailedLiveShowLeavesTheRunnerToTheShowsItPlays)
{
    start(600000);
    auto kept = client();
    auto failed = client();
    auto next = client();
    server->requestCapture(kept, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idK,640,360"));
    server->requestCapture(failed, dir.filePath(QStringLiteral("capfail.pptx")), QStringLiteral("idF,640,360"));
    server->requestCapture(next, dir.filePath(QStringLiteral("capture.pptx")), QStringLiteral("idN,640,360"));
    ASSERT_TRUE(waitFor([&] { return answers[2]->count() == 1; }));
    EXPECT_TRUE(answers[0]->first().first);
    EXPECT_FALSE(answers[1]->first().first);
    EXPECT_TRUE(answers[2]->first().first);
    QStringList order;
    QSet<QString> runners;
    for (const auto& line : records()) {
        if (line.value(1) == QLatin1String("open")) {
            order.append(QStringLiteral("open ") + line.value(5));
            runners.insert(line.value(0));
        } else if (line.value(1) == QLatin1String("message")) {
            order.append(QStringLiteral("message %1 %2").arg(line.value(2), line.value(3)));
        }
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("open idK"), QStringLiteral("open idF"), QStringLiteral("message 5 idF"),
                                  QStringLiteral("open idN")}));
    EXPECT_EQ(runners.size(), 1);
    server->closeClient(kept);
    server->closeClient(next);
    ASSERT_TRUE(waitFor([&] { return !recordsOf(QStringLiteral("quit")).isEmpty(); }));
}

#ifdef OST_DOVRELAN
// The real runner: it presents its token, takes the Open and answers once; a
// document it cannot convert is a failure with its reason, after which it
// quits and the place comes back.
TEST_F(OfficeServerTest, RealRunnerAnswersOnce)
{
    start(30000, 10000, 10000, 2000, QStringLiteral(OST_DOVRELAN));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache);
    auto c = client();
    server->requestConversion(c, 0, dir.filePath(QStringLiteral("missing.docx")), cache);
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; }, 30000));
    EXPECT_FALSE(answers[0]->first().first);
    EXPECT_FALSE(answers[0]->first().second.isEmpty());
    EXPECT_NE(answers[0]->first().second, VOfficeServer::StartFailedText);
    EXPECT_NE(answers[0]->first().second, VOfficeServer::TimedOutText);
    EXPECT_TRUE(waitFor([&] { return server->freePlaceCount() == 4; }, 30000));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("/done.txt")));
    EXPECT_EQ(answers[0]->count(), 1);
    // It wrote its log into the folder it was given.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("Log dir/Office"))).entryList({QStringLiteral("log_*")}).isEmpty());
}

#ifdef OST_HAVE_OFFICE_CONVERTERS
// A text document made now goes through the server and the real runner into
// page images: one success answer, sent once "1.png" exists, then the done
// marker, and the place back when the runner quits.
TEST_F(OfficeServerTest, RealRunnerConvertsATextDocument)
{
    start(60000, 10000, 10000, 5000, QStringLiteral(OST_DOVRELAN));
    const QString document = dir.filePath(QStringLiteral("letter.txt"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Office server page one\n\nA text document made by the test.\n");
    file.close();
    const QString cache = dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(cache);
    auto c = client();
    server->requestConversion(c, 0, document, cache);
    ASSERT_TRUE(waitFor([&] { return answers[0]->count() == 1; }, 60000));
    EXPECT_EQ(answers[0]->first(), qMakePair(true, QString()));
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("/1.png")));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(cache + QStringLiteral("/done.txt")); }, 60000));
    EXPECT_TRUE(waitFor([&] { return server->freePlaceCount() == 4; }, 30000));
    EXPECT_EQ(answers[0]->count(), 1);
}
#endif
#endif

} // namespace
