// The LAN link on one machine through real loopback sockets: the proof of
// the shared secret, what the server refuses, the client's link and
// requests, the manager's roles, and the command names of the log.

#include "commands/globalcommands.h"
#include "core/configer.h"
#include "core/datapack.h"
#include "core/packargs.h"
#include "core/doorserver.h"
#include "core/invoker.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "network/hostaddress.h"
#include "network/lanbeats.h"
#include "network/lanclient.h"
#include "network/lancommandnames.h"
#include "network/lanhandshake.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"
#include "network/networkservices.h"
#include "model/projectmanager.h"
#include "platform/descriptors.h"
#include "tests/model/peerwaitdouble.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The link's log lines while it lives.
class LinkLog
{
public:
    LinkLog()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LinkLog::handle);
    }
    ~LinkLog()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& part) const { return !lines().filter(part).isEmpty(); }

private:
    static LinkLog*& current()
    {
        static LinkLog* log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        LinkLog* log = current();
        if (log && context.category && QByteArray(context.category).startsWith("ostrevane.lan")) {
            QMutexLocker lock(&log->m_mutex);
            log->m_lines << text;
        }
        if (log && log->m_previous)
            log->m_previous(type, context, text);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

void setSecret(const QString& secret)
{
    VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), secret);
}

bool waitFor(int ms, const std::function<bool()>& condition)
{
    return !InvokerHelper::waitUntil(ms, condition);
}

// A raw TCP peer of the server that speaks as much of the handshake as a case needs.
class RawPeer
{
public:
    // From a loopback address of its own when given.
    explicit RawPeer(quint16 port, const QHostAddress& from = QHostAddress())
    {
        if (!from.isNull())
            m_socket.bind(from, 0);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        waitFor(20000, [this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // The host's greeting: magic and nonce; empty when none came.
    QByteArray greeting()
    {
        const int size = LanHandshake::kMagic.size() + LanHandshake::kNonceSize;
        waitFor(20000, [&] { return m_socket.bytesAvailable() >= size || !connected(); });
        return m_socket.bytesAvailable() >= size ? m_socket.read(size) : QByteArray();
    }
    void write(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    QByteArray readAvailable(int waitMs)
    {
        waitFor(waitMs, [&] { return m_socket.bytesAvailable() > 0 || !connected(); });
        return m_socket.readAll();
    }
    // Whether the host closed the connection within ms.
    bool closedWithin(int ms)
    {
        return waitFor(ms, [&] { return !connected(); });
    }

private:
    QTcpSocket m_socket;
};

class LanServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        setSecret(kSecret);
        // No master is known from an earlier case.
        writeRegistryValue(QStringLiteral("LanKnownMasters"), QString());
        m_server = std::make_unique<VLanServer>();
        ASSERT_TRUE(m_server->start(QStringLiteral("127.0.0.1"), 0));
        ASSERT_NE(m_server->serverPort(), 0);
    }
    void TearDown() override
    {
        m_server.reset();
        setSecret(QString());
    }

    static QByteArray clientAnswer(const QByteArray& greeting, const QByteArray& secret, QByteArray* clientNonce = nullptr)
    {
        const QByteArray hostNonce = greeting.mid(LanHandshake::kMagic.size());
        const QByteArray nonce = LanHandshake::freshNonce();
        if (clientNonce)
            *clientNonce = nonce;
        return LanHandshake::kMagic + nonce + LanHandshake::proof(secret, "client", hostNonce, nonce);
    }

    static inline const QString kSecret = QStringLiteral("stage-left 7f3a");
    std::unique_ptr<VLanServer> m_server;
};

}  // namespace

TEST(LanCommandNames, NamesTheTableAndFallsBackForOthers)
{
    const struct
    {
        int id;
        QString name;
    } cases[] = {
        {3, QStringLiteral("黑屏命令")},
        {11, QStringLiteral("未知命令代号11")},
        {-1, QStringLiteral("未知命令代号-1")},
        {-2, QStringLiteral("未知命令代号-2")},
        {104, QStringLiteral("保存工程命令")},
        {227, QStringLiteral("/Word设置")},
        {704, QStringLiteral("修改显示口/屏")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lanCommandName(c.id), c.name) << c.id;
    EXPECT_EQ(lanCommandName(406), lanCommandName(451));
    EXPECT_TRUE(lanCommandName(514).contains(QStringLiteral("延续进度\\保持比例")));
}

TEST(LanHandshakeProof, DependsOnTheSecretAndBothNonces)
{
    const QByteArray a = LanHandshake::freshNonce();
    const QByteArray b = LanHandshake::freshNonce();
    ASSERT_EQ(a.size(), LanHandshake::kNonceSize);
    EXPECT_NE(a, b);
    const QByteArray proof = LanHandshake::proof("secret", "client", a, b);
    EXPECT_EQ(proof.size(), LanHandshake::kProofSize);
    EXPECT_TRUE(LanHandshake::sameBytes(proof, LanHandshake::proof("secret", "client", a, b)));
    EXPECT_FALSE(LanHandshake::sameBytes(proof, LanHandshake::proof("Secret", "client", a, b)));
    EXPECT_FALSE(LanHandshake::sameBytes(proof, LanHandshake::proof("secret", "host", a, b)));
    EXPECT_FALSE(LanHandshake::sameBytes(proof, LanHandshake::proof("secret", "client", b, a)));
    EXPECT_FALSE(LanHandshake::sameBytes(proof, proof.left(31)));
}

TEST(LanServerStart, WithoutASecretTheServerDoesNotStartAndSaysWhy)
{
    setSecret(QString());
    LinkLog log;
    VLanServer server;
    EXPECT_FALSE(server.start(QStringLiteral("127.0.0.1"), 0));
    EXPECT_FALSE(server.isListening());
    EXPECT_FALSE(server.isRemotingEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("LanLinkSecret"))) << log.lines().join('\n').toStdString();
}

TEST_F(LanServerTest, AClientWithTheSecretLinksUpAndItsHeartbeatsKeepTheMasterConnected)
{
    LinkLog log;
    // The name is shown to the operator: direction and control characters do not get there.
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneName"),
                                    QString(QChar(0x202E)) + QStringLiteral("master-one") + QChar(0x200F) + QChar(0x1B));
    setHostIpAddress(QStringLiteral("127.0.0.1"));
    VLanClient client;
    ASSERT_TRUE(client.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
    ASSERT_TRUE(waitFor(60000, [&] { return client.isReplicaValid(); })) << log.lines().join('\n').toStdString();
    ASSERT_TRUE(waitFor(20000, [&] { return m_server->isMasterConnected(); }));
    EXPECT_EQ(m_server->masterName(), "master-one");
    EXPECT_EQ(m_server->masterIp(), "127.0.0.1");
    EXPECT_EQ(m_server->linkedCount(), 1);
    // The request kinds are answered by the server's machine: no project is open here.
    EXPECT_EQ(client.sendRequest(RemoteQuery_ProjectIsLoadCompled, QStringList()), QVariant(false));
    EXPECT_EQ(client.sendRequest(RemoteQuery_ProgramsLoaded, QStringList()), QVariant(false));
    EXPECT_EQ(client.sendRequest(RemoteQuery_ProgramsLoaded, QStringList{"{no-such-program}"}), QVariant(true));
    // A kind the link does not know is answered with nothing, read as false.
    EXPECT_FALSE(client.sendRequest(7, QStringList{"x"}).toBool());
    // Commands are acknowledged by their id, even when dropped (no project is open).
    int acknowledged = 0;
    QObject::connect(&client, &VLanClient::commandAcknowledged, [&](int id) { acknowledged = id; });
    client.sendCommand(104, QString());
    EXPECT_TRUE(waitFor(20000, [&] { return acknowledged == 104; }));
    EXPECT_FALSE(log.contains(kSecret));
}

TEST_F(LanServerTest, TheMasterIsLostOnceItsHeartbeatsStopAndTheServerSaysSo)
{
    int silent = 0;
    struct Listener : QObject
    {
        int* count;
        void customEvent(QEvent* e) override
        {
            if (int(e->type()) == MsgId::LanPeersSilent)
                ++*count;
        }
    } listener;
    listener.count = &silent;
    VMsgEngine::instance()->subscribe(&listener, MsgId::LanPeersSilent);
    auto unsubscribe = qScopeGuard([&] { VMsgEngine::instance()->unsubscribeAll(&listener); });

    auto client = std::make_unique<VLanClient>();
    ASSERT_TRUE(client->start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
    ASSERT_TRUE(waitFor(60000, [&] { return m_server->isMasterConnected(); }));
    client.reset();
    QElapsedTimer sinceStop;
    sinceStop.start();
    ASSERT_TRUE(waitFor(30000, [&] { return !m_server->isMasterConnected(); }));
    EXPECT_GE(sinceStop.elapsed(), 4000) << "a master is kept for 5 s after its last heartbeat";
    EXPECT_EQ(silent, 1);

    // The watchdog's own arithmetic: 5000 ms is too old, 4999 ms is not, across a wrap.
    m_server->notePeer("m", "10.0.0.1", 0xFFFFFF00u);
    m_server->checkPeers(0xFFFFFF00u + 4999u);
    EXPECT_EQ(m_server->masterIp(), "10.0.0.1");
    m_server->checkPeers(0xFFFFFF00u + 5000u);
    EXPECT_EQ(m_server->masterIp(), QString());
}

TEST_F(LanServerTest, WrongSecretsAReplayedHandshakeAndRawCommandsAreRefusedAndLogged)
{
    LinkLog log;
    // A client that knows another secret never gets the object.
    setSecret(QStringLiteral("another secret"));
    VLanClient wrong;
    ASSERT_TRUE(wrong.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
    EXPECT_TRUE(waitFor(20000, [&] { return log.contains(QStringLiteral("连接密钥错误")); }))
        << log.lines().join('\n').toStdString();
    // The master is told why, and says so in its own log.
    EXPECT_TRUE(waitFor(20000, [&] { return wrong.refused(); }));
    EXPECT_EQ(wrong.failureReason(), QStringLiteral("连接密钥错误"));
    EXPECT_TRUE(log.contains(QStringLiteral("127.0.0.1拒绝了本机的连接（连接密钥错误）")))
        << log.lines().join('\n').toStdString();
    wrong.stop();
    EXPECT_FALSE(wrong.isReplicaValid());

    // A recorded, once valid exchange proves nothing on a fresh connection.
    QByteArray recorded;
    {
        RawPeer first(m_server->serverPort());
        recorded = clientAnswer(first.greeting(), kSecret.toUtf8());
        first.write(recorded);
        EXPECT_GE(first.readAvailable(20000).size(), LanHandshake::kProofSize) << "the genuine answer is accepted";
        EXPECT_TRUE(waitFor(20000, [this] { return m_server->linkedCount() == 1; }));
    }
    {
        RawPeer replay(m_server->serverPort());
        ASSERT_FALSE(replay.greeting().isEmpty());
        replay.write(recorded);
        EXPECT_TRUE(replay.closedWithin(20000));
    }
    // Bytes of the remote-objects protocol without a proof: closed unread.
    {
        RawPeer raw(m_server->serverPort());
        ASSERT_FALSE(raw.greeting().isEmpty());
        QByteArray invoke(128, '\0');
        invoke.replace(8, 11, "recvCommand");
        raw.write(invoke);
        EXPECT_TRUE(raw.closedWithin(20000));
    }
    EXPECT_FALSE(m_server->isMasterConnected());
    EXPECT_TRUE(waitFor(20000, [this] { return m_server->linkedCount() == 0; })) << "only the genuine raw peer was linked";
    EXPECT_GE(log.lines().filter(QStringLiteral("拒绝来自127.0.0.1")).size(), 3) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(log.contains(kSecret));
    EXPECT_FALSE(log.contains(QStringLiteral("another secret")));
}

TEST_F(LanServerTest, ASilentConnectionIsClosedAfterTenSeconds)
{
    RawPeer silent(m_server->serverPort());
    ASSERT_FALSE(silent.greeting().isEmpty());
    QElapsedTimer open;
    open.start();
    ASSERT_TRUE(silent.closedWithin(40000));
    EXPECT_GE(open.elapsed(), LanHandshake::kTimeoutMs - 1500);
}

TEST_F(LanServerTest, FiveFailuresFromOneAddressBackOff)
{
    LinkLog log;
    for (int i = 0; i < VLanServer::kMaxFailures; ++i) {
        RawPeer peer(m_server->serverPort());
        const QByteArray greeting = peer.greeting();
        ASSERT_FALSE(greeting.isEmpty()) << i;
        peer.write(clientAnswer(greeting, "guess " + QByteArray::number(i)));
        ASSERT_TRUE(peer.closedWithin(20000)) << i;
    }
    // Even the right secret is not heard for a while; the peer is told why.
    RawPeer next(m_server->serverPort());
    EXPECT_EQ(next.readAvailable(20000), LanHandshake::kRefused + QByteArray(1, char(LanHandshake::RefusedBlocked)));
    EXPECT_TRUE(next.closedWithin(20000));
    EXPECT_TRUE(log.contains(QStringLiteral("连续5次验证失败"))) << log.lines().join('\n').toStdString();
}

namespace {

// What a stranger's connection met: the host's greeting, or a refusal at once.
enum class Met { Greeting, RefusedAtOnce, Nothing };

Met guessFrom(quint16 port, const QHostAddress& from, const QByteArray& secret)
{
    RawPeer peer(port, from);
    const QByteArray first = peer.readAvailable(20000);
    if (first == LanHandshake::kRefused + QByteArray(1, char(LanHandshake::RefusedBlocked)))
        return Met::RefusedAtOnce;
    if (!first.startsWith(LanHandshake::kMagic))
        return Met::Nothing;
    const QByteArray hostNonce = first.mid(LanHandshake::kMagic.size(), LanHandshake::kNonceSize);
    const QByteArray nonce = LanHandshake::freshNonce();
    peer.write(LanHandshake::kMagic + nonce + LanHandshake::proof(secret, "client", hostNonce, nonce));
    peer.closedWithin(20000);
    return Met::Greeting;
}

int operationLogLinesWith(const QString& part)
{
    int n = 0;
    for (const VLogMsgInfoPtr& r : VLogMsgManage::instance()->records())
        n += r->text.contains(part) ? 1 : 0;
    return n;
}

}  // namespace

// Guessing the secret from many addresses is no faster than the limit for
// all of them together, and a master that linked before is not held by it,
// not even after the backup was started again.
TEST_F(LanServerTest, GuessesFromManyAddressesAreLimitedTogetherButAMasterThatLinkedBeforeLinks)
{
    LinkLog log;
    const int refusalLinesBefore = operationLogLinesWith(QStringLiteral("局域网链接：拒绝了"));
    {
        VLanClient master;
        ASSERT_TRUE(master.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
        ASSERT_TRUE(waitFor(60000, [&] { return master.isReplicaValid(); }));
    }
    ASSERT_TRUE(waitFor(20000, [this] { return m_server->linkedCount() == 0; }));
    EXPECT_TRUE(m_server->isKnownMaster(QHostAddress::LocalHost));

    // Connections that give no proof at all (closed after the greeting) are no guesses.
    for (int i = 1; i <= VLanServer::kMaxGuesses + 5; ++i) {
        RawPeer silent(m_server->serverPort(), QHostAddress(QStringLiteral("127.0.9.%1").arg(150 + i)));
        ASSERT_FALSE(silent.greeting().isEmpty()) << i;
    }
    // Each has been let go once the door holds none of them.
    ASSERT_TRUE(waitFor(20000, [&] { return m_server->door()->connectionCount() == 0; }));
    EXPECT_FALSE(m_server->isGuessingLimited());

    // One wrong guess from each of 40 addresses: each address is far from
    // its own limit, yet only the first kMaxGuesses are looked at.
    int guessed = 0;
    int refusedAtOnce = 0;
    for (int i = 1; i <= 40; ++i) {
        const Met met = guessFrom(m_server->serverPort(), QHostAddress(QStringLiteral("127.0.9.%1").arg(i)),
                                  "guess " + QByteArray::number(i));
        guessed += met == Met::Greeting ? 1 : 0;
        refusedAtOnce += met == Met::RefusedAtOnce ? 1 : 0;
    }
    EXPECT_EQ(guessed, VLanServer::kMaxGuesses);
    EXPECT_EQ(refusedAtOnce, 40 - VLanServer::kMaxGuesses);
    EXPECT_TRUE(m_server->isGuessingLimited());
    // A stranger with the right secret waits for the limit as well.
    EXPECT_EQ(guessFrom(m_server->serverPort(), QHostAddress(QStringLiteral("127.0.9.99")), kSecret.toUtf8()),
              Met::RefusedAtOnce);

    // The master that linked before links, and so it does with a backup started again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        VLanClient master;
        ASSERT_TRUE(master.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
        EXPECT_TRUE(waitFor(60000, [&] { return master.isReplicaValid(); })) << log.lines().join('\n').toStdString();
        master.stop();
        ASSERT_TRUE(waitFor(20000, [this] { return m_server->linkedCount() == 0; }));
        if (run == 0) {
            // Past the limit for strangers still: the new server learns it anew,
            // the master it knows from the settings file.
            m_server = std::make_unique<VLanServer>();
            ASSERT_TRUE(m_server->start(QStringLiteral("127.0.0.1"), 0));
            for (int i = 41; i <= 40 + VLanServer::kMaxGuesses; ++i)
                guessFrom(m_server->serverPort(), QHostAddress(QStringLiteral("127.0.9.%1").arg(i)), "guess");
            ASSERT_TRUE(m_server->isGuessingLimited());
        }
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("未连接过的地址共有")).size(), 2) << "once per server and window";
    const int refusalLines = operationLogLinesWith(QStringLiteral("局域网链接：拒绝了")) - refusalLinesBefore;
    EXPECT_GE(refusalLines, 1) << "the refusals at once reach the operation log";
    EXPECT_LE(refusalLines, 4) << "a line now and then, not one per connection";

    // Once the window has moved on, strangers are heard again.
    m_server->setGuessWindow(500);
    ASSERT_TRUE(waitFor(20000, [this] { return !m_server->isGuessingLimited(); }));
    EXPECT_EQ(guessFrom(m_server->serverPort(), QHostAddress(QStringLiteral("127.0.9.100")), "late guess"), Met::Greeting);
}

// Connections taken while strangers' guesses were few, whose proofs come
// once the limit is reached: only as many proofs are looked at as the limit
// allows; the rest are refused unread, and a master that linked before is
// still heard among them.
TEST_F(LanServerTest, ProofsOfHandshakesUnderWayAreHeldByTheLimitToo)
{
    {
        VLanClient master;
        ASSERT_TRUE(master.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
        ASSERT_TRUE(waitFor(60000, [&] { return master.isReplicaValid(); }));
    }
    ASSERT_TRUE(waitFor(20000, [this] { return m_server->linkedCount() == 0; }));
    // Every stranger's connection is taken and greeted before any proof is given.
    constexpr int kStrangers = VLanServer::kDoorTotal - 4;
    std::vector<std::unique_ptr<RawPeer>> strangers;
    std::vector<QByteArray> greetings;
    for (int i = 1; i <= kStrangers; ++i) {
        strangers.push_back(std::make_unique<RawPeer>(m_server->serverPort(),
                                                      QHostAddress(QStringLiteral("127.0.11.%1").arg(i))));
        greetings.push_back(strangers.back()->greeting());
        ASSERT_TRUE(greetings.back().startsWith(LanHandshake::kMagic)) << i;
    }
    RawPeer known(m_server->serverPort());
    const QByteArray knownGreeting = known.greeting();
    ASSERT_FALSE(knownGreeting.isEmpty());
    EXPECT_FALSE(m_server->isGuessingLimited());

    for (int i = 0; i < kStrangers; ++i)
        strangers[size_t(i)]->write(clientAnswer(greetings[size_t(i)], "guess " + QByteArray::number(i)));
    const QByteArray wrong = LanHandshake::kRefused + QByteArray(1, char(LanHandshake::RefusedWrongSecret));
    const QByteArray blocked = LanHandshake::kRefused + QByteArray(1, char(LanHandshake::RefusedBlocked));
    int checked = 0;
    int unread = 0;
    for (int i = 0; i < kStrangers; ++i) {
        const QByteArray answer = strangers[size_t(i)]->readAvailable(20000);
        checked += answer == wrong ? 1 : 0;
        unread += answer == blocked ? 1 : 0;
    }
    EXPECT_EQ(checked, VLanServer::kMaxGuesses);
    EXPECT_EQ(unread, kStrangers - VLanServer::kMaxGuesses);
    EXPECT_TRUE(m_server->isGuessingLimited());

    // The master's proof, given after all of theirs, is looked at and taken.
    known.write(clientAnswer(knownGreeting, kSecret.toUtf8()));
    EXPECT_TRUE(known.readAvailable(20000).startsWith(LanHandshake::kAccepted));
    EXPECT_TRUE(waitFor(20000, [this] { return m_server->linkedCount() == 1; }));
}

// The door of the link's port: 3,000 connections from 60 addresses are held
// without a byte (each stays in its handshake until refused); the backup
// holds no more of them than the door's total, and the master that linked
// before links meanwhile.
TEST_F(LanServerTest, HeldConnectionsFromManyAddressesKeepNoMasterOut)
{
    ASSERT_GE(OstPlatform::raiseDescriptorLimit().now, 3400) << "the hard limit of open files is too low for the flood";
    {
        VLanClient master;
        ASSERT_TRUE(master.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
        ASSERT_TRUE(waitFor(60000, [&] { return master.isReplicaValid(); }));
    }
    ASSERT_TRUE(waitFor(20000, [this] { return m_server->linkedCount() == 0; }));
    VDoorServer* door = m_server->door();
    ASSERT_NE(door, nullptr);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    held.reserve(3000);
    int worst = 0;
    for (int i = 0; i < 3000; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->bind(QHostAddress(QStringLiteral("127.0.10.%1").arg(1 + i % 60)), 0);
        held.back()->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        if (i % 20 == 19) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            worst = std::max(worst, door->connectionCount());
        }
    }
    VLanClient master;
    ASSERT_TRUE(master.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
    EXPECT_TRUE(waitFor(60000, [&] {
        worst = std::max(worst, door->connectionCount());
        return master.isReplicaValid();
    }));
    EXPECT_LE(worst, VLanServer::kDoorTotal);
    EXPECT_GT(door->refusedCount(), 0);
    master.stop();
    held.clear();
}

TEST(LanNetWorkManager, RolesMakeTheServerOrTheBackupClient)
{
    InvokerHelper::instance()->enable();
    setSecret(QStringLiteral("roles"));
    VLanNetWorkManager* manager = VLanNetWorkManager::instance();
    manager->setLinkPort(0);
    auto restore = qScopeGuard([&] {
        manager->applyRole(0, QString());
        manager->setLinkPort(6666);
        setSecret(QString());
    });
    manager->applyRole(0, QStringLiteral("192.168.1.300"));
    EXPECT_TRUE(manager->clients().isEmpty());
    EXPECT_EQ(manager->clientAt(-1), nullptr);
    EXPECT_EQ(manager->clientAt(0), nullptr);

    manager->applyRole(0, QStringLiteral("127.0.0.1"));
    ASSERT_EQ(manager->clients().size(), 1);
    EXPECT_EQ(manager->backupClient(), manager->clientAt(0));
    EXPECT_EQ(manager->backupClient()->linkKind(), 1);
    EXPECT_EQ(manager->clientByIp(QStringLiteral("127.0.0.1")), manager->backupClient());
    EXPECT_EQ(manager->clientAt(1), nullptr);

    manager->applyRole(1, QString());
    EXPECT_TRUE(manager->clients().isEmpty());
    ASSERT_NE(manager->server(), nullptr);
    EXPECT_TRUE(manager->server()->isRemotingEnabled());
    EXPECT_FALSE(manager->isMasterConnected());
    // Applied again, the one server is suspended and served again: start says so.
    VLanServer* server = manager->server();
    manager->applyRole(1, QString());
    EXPECT_EQ(manager->server(), server);
    EXPECT_TRUE(server->isRemotingEnabled()) << "served again, and the server says so";
    EXPECT_TRUE(manager->startServer(0));

    // The wait: nothing to wait for is ready at once; a local answer that stays
    // false runs out the time.
    const QStringList none;
    EXPECT_FALSE(VLanNetWorkManager::waitPeersReady(0, &none, 5000, true));
    const QStringList unloaded{QStringLiteral("{no-such-item}")};
    EXPECT_FALSE(VLanNetWorkManager::waitPeersReady(RemoteQuery_ProgramsLoaded, &unloaded, 200, true));
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(VLanNetWorkManager::waitPeersReady(RemoteQuery_ProjectIsLoadCompled, &unloaded, 300, true));
    EXPECT_GE(waited.elapsed(), 250);
    manager->server()->stop();
}

TEST(LanHostAddress, TheLookupThreadStopsAndIsJoinedOnDestruction)
{
    auto lookup = std::make_unique<VLookUpAddressThread>(600000);
    lookup->start();
    ASSERT_TRUE(waitFor(10000, [&] { return lookup->isRunning(); }));
    QElapsedTimer ending;
    ending.start();
    QThread* thread = lookup.get();
    QObject::connect(thread, &QThread::finished, [] {});
    lookup.reset();
    EXPECT_LT(ending.elapsed(), 10000) << "the pause of the lookup is cut short";
    // A lookup without an IPv4 answer keeps the last good address.
    setHostIpAddress(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(getHostIpAddress(), "10.1.2.3");
}

// The address a machine is known by on the LAN is never a loopback address:
// a Debian host name resolves to 127.0.1.1, and a backup announcing that
// cannot be found or linked from another machine.
TEST(LanHostAddress, TheHostAddressIsTheNamesFirstLanAddressElseAnAdapters)
{
    using A = QHostAddress;
    const struct
    {
        const char* what;
        QList<QHostAddress> named;
        QList<QHostAddress> adapters;
        QString chosen;
    } cases[] = {
        {"the name's own", {A("10.77.0.2")}, {A("192.168.5.9")}, "10.77.0.2"},
        {"the name's loopback passed over", {A("127.0.1.1"), A("10.0.0.8")}, {}, "10.0.0.8"},
        {"only loopback named: an adapter's", {A("127.0.1.1")}, {A("127.0.0.1"), A("10.77.0.1")}, "10.77.0.1"},
        {"IPv6 and zero passed over", {A("::1"), A("fe80::1"), A("0.0.0.0")}, {A("172.16.3.4")}, "172.16.3.4"},
        {"IPv4 in IPv6 taken", {A("::ffff:10.9.8.7")}, {}, "10.9.8.7"},
        {"nothing on the LAN", {A("127.0.0.1")}, {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseHostIpv4(c.named, c.adapters), c.chosen) << c.what;
    for (const QHostAddress& address : runningAdapterAddresses()) {
        EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(address.isLoopback());
    }
}

// The self-announcement asks for the hardware address every second; the
// adapters are read again only when the host address changes, or after the
// refresh period (an adapter swapped under the same address).
TEST(LanHostAddress, TheMacIsLookedUpAgainWhenTheHostAddressChangesOrGrowsOld)
{
    QStringList lookups;
    QString adapterMac = QStringLiteral("02:00:00:00:00:01");
    VMacAddressCache cache([&](const QString& host) {
        lookups << host;
        return host == QStringLiteral("10.0.0.2") ? QStringLiteral("02:00:00:00:00:02") : adapterMac;
    });
    constexpr qint64 kRefresh = VMacAddressCache::kRefreshMs;
    EXPECT_EQ(cache.macFor(QStringLiteral("10.0.0.1"), 5), "02:00:00:00:00:01");
    adapterMac = QStringLiteral("02:00:00:00:00:09");  // swapped: seen at the refresh, not before
    EXPECT_EQ(cache.macFor(QStringLiteral("10.0.0.1"), 1000), "02:00:00:00:00:01");
    EXPECT_EQ(cache.macFor(QStringLiteral("10.0.0.1"), 5 + kRefresh - 1), "02:00:00:00:00:01");
    EXPECT_EQ(lookups.size(), 1);
    EXPECT_EQ(cache.macFor(QStringLiteral("10.0.0.2"), 5 + kRefresh - 1), "02:00:00:00:00:02");
    EXPECT_EQ(cache.macFor(QStringLiteral("10.0.0.1"), 5 + kRefresh), "02:00:00:00:00:09");
    EXPECT_EQ(cache.macFor(QStringLiteral("10.0.0.1"), 4 + 2 * kRefresh), "02:00:00:00:00:09");
    adapterMac = QStringLiteral("02:00:00:00:00:0a");
    EXPECT_EQ(cache.macFor(QStringLiteral("10.0.0.1"), 5 + 2 * kRefresh), "02:00:00:00:00:0a");
    EXPECT_EQ(lookups, QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.1"}));
    // No host address yet is a host address of its own; an empty answer is kept too.
    adapterMac.clear();
    EXPECT_EQ(cache.macFor(QString(), 5 + 2 * kRefresh), QString());
    EXPECT_EQ(cache.macFor(QString(), 6 + 2 * kRefresh), QString());
    EXPECT_EQ(lookups.size(), 5);
}

TEST(LanHostAddress, TheMacIsTheHostAddressAdaptersAndLoopbackIsNoAdapterOfTheList)
{
    const QString before = getHostIpAddress();
    auto restore = qScopeGuard([&] { setHostIpAddress(before); });
    QString loopbackMac;
    QString lastMac;
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        lastMac = adapter.hardwareAddress();
        if (adapter.flags() & QNetworkInterface::IsLoopBack)
            loopbackMac = adapter.hardwareAddress();
    }
    setHostIpAddress(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(getLocalMacAddress(), loopbackMac);
    setHostIpAddress(QStringLiteral("203.0.113.77"));
    EXPECT_EQ(getLocalMacAddress(), lastMac) << "no adapter carries it: the last adapter's";

    const QMap<QString, QString> macs = collectAdapterMacAddresses();
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces())
        if (adapter.flags() & QNetworkInterface::IsLoopBack)
            EXPECT_FALSE(macs.contains(adapter.humanReadableName()));
}

TEST(LanNetWorkManagerMessages, NoPeerIsSentASettingItMayNotTakeAndSlavesOnlyTheirCommands)
{
    using CmdImpl::GlobalCtrl::SysSetting;
    const auto setting = std::make_shared<SysSetting>(QVariantMap{
        {"LanLinkSecret", "s3cr3t-link"}, {"OstrevanePassword", "pw-4711"}, {"SwitchEffLen", 800}});
    const QList<VCMD::VPeerMessage> toBackup = VLanNetWorkManager::messagesForPeer(setting, 1);
    ASSERT_EQ(toBackup.size(), 1);
    EXPECT_EQ(toBackup.first().typeId, SysSetting::Type);
    const QByteArray wire = QByteArray::fromBase64(toBackup.first().packText.toLocal8Bit());
    EXPECT_FALSE(wire.contains("s3cr3t-link"));
    EXPECT_FALSE(wire.contains("pw-4711"));
    QVariantMap sent;
    VDataPack::unpackArg<0>(VDataPack::fromBase64(toBackup.first().packText), sent);
    EXPECT_EQ(sent, (QVariantMap{{"SwitchEffLen", 800}}));
    // Nothing of it left: nothing is sent.
    EXPECT_TRUE(VLanNetWorkManager::messagesForPeer(
                    std::make_shared<SysSetting>(QVariantMap{{"LanLinkSecret", "s3cr3t-link"}}), 1)
                    .isEmpty());

    // A slave gets the global switches, and a group only for what it holds.
    auto group = std::make_shared<VCMD::VCommandArray>();
    group->append(setting);
    group->append(std::make_shared<CmdImpl::GlobalCtrl::SetMute>(true));
    QList<int> toSlave;
    for (const VCMD::VPeerMessage& m : VLanNetWorkManager::messagesForPeer(group, 2))
        toSlave << m.typeId;
    EXPECT_EQ(toSlave, (QList<int>{-1, CmdImpl::GlobalCtrl::SetMute::Type, -2}));
    EXPECT_TRUE(VLanNetWorkManager::messagesForPeer(setting, 2).isEmpty());
    auto settingsOnly = std::make_shared<VCMD::VCommandArray>();
    settingsOnly->append(setting);
    EXPECT_TRUE(VLanNetWorkManager::messagesForPeer(settingsOnly, 2).isEmpty());
}

// The heart beats on their own path: while the main thread is held by a slow
// handler (no event of it runs, neither the link's heartbeat timer nor its
// reading) the beats of the threads keep the master, and the watchdog that
// runs after the handler does not drop it.
TEST_F(LanServerTest, BeatsOnTheirOwnPathKeepTheMasterThroughABusyMainThread)
{
    LinkLog log;
    setHostIpAddress(QStringLiteral("127.0.0.1"));
    VLanClient client;
    ASSERT_TRUE(client.start(QStringLiteral("127.0.0.1"), m_server->serverPort()));
    ASSERT_TRUE(waitFor(60000, [&] { return client.isReplicaValid() && m_server->isMasterConnected(); }));
    ASSERT_NE(m_server->beatPort(), 0);
    ASSERT_TRUE(waitFor(20000, [&] { return m_server->beatReceiver()->acceptedCount() >= 2; }))
        << "the beats arrive on their own path";

    // A handler that holds the main thread longer than the watchdog's 5 s.
    const quint64 before = m_server->beatReceiver()->acceptedCount();
    QThread::msleep(VLanServer::kPeerTimeoutMs + 2000);
    m_server->checkPeers(VLanServer::currentTick());
    EXPECT_TRUE(m_server->isMasterConnected()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(m_server->masterIp(), "127.0.0.1");
    EXPECT_GE(m_server->beatReceiver()->acceptedCount(), before + 8) << "beats were read while the main thread was held";
    EXPECT_FALSE(log.contains(QStringLiteral("主端已断开")));

    // The master gone, its beats stop with it and the watchdog drops it.
    client.stop();
    ASSERT_TRUE(waitFor(30000, [&] { return !m_server->isMasterConnected(); }));
}

// The beat door under a flood: thousands of datagrams from many source ports,
// none of them a beat it may take (noise, a stranger's session, a forged
// signature, a replay), then the master's next beat, which is taken; the door
// reads until empty, stays open and keeps no more than it knows.
TEST(LanBeatReceiver, AFloodOfBadDatagramsFromManyPortsLeavesTheNextBeatTaken)
{
    InvokerHelper::instance()->enable();
    VLanBeatReceiver receiver;
    const quint16 port = receiver.start(0);
    ASSERT_NE(port, 0);
    const QByteArray id = LanHandshake::sessionId(LanHandshake::freshNonce(), LanHandshake::freshNonce());
    const QByteArray key = LanHandshake::freshNonce();
    receiver.addSession(id, key);

    const QByteArray first = LanBeats::encode(id, key, 1, "master", "10.9.0.1");
    QUdpSocket master;
    ASSERT_EQ(master.writeDatagram(first, QHostAddress::LocalHost, port), first.size());
    ASSERT_TRUE(waitFor(20000, [&] { return receiver.acceptedCount() == 1; }));

    const QByteArray strangerId = LanHandshake::sessionId(LanHandshake::freshNonce(), LanHandshake::freshNonce());
    QByteArray forged = LanBeats::encode(id, key, 2, "master", "10.9.0.1");
    forged[forged.size() - 1] = char(forged.at(forged.size() - 1) ^ 1);
    const QList<QByteArray> kinds{
        QByteArray(40, 'x'),
        LanBeats::kMagic + QByteArray(600, '\0'),
        LanBeats::encode(strangerId, key, 5, "stranger", "10.9.0.66"),
        forged,
        first,  // replayed
    };
    const int ports = 200;
    const int perPort = 50;
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    int sent = 0;
    for (int p = 0; p < ports; ++p) {
        senders.push_back(std::make_unique<QUdpSocket>());
        for (int i = 0; i < perPort; ++i) {
            const QByteArray& datagram = kinds.at((p + i) % kinds.size());
            if (senders.back()->writeDatagram(datagram, QHostAddress::LocalHost, port) == datagram.size())
                ++sent;
        }
    }
    ASSERT_GT(sent, ports * perPort / 2);

    // The master beats on as it does every half second, until one is taken.
    quint64 sequence = 2;
    const bool taken = waitFor(30000, [&] {
        const QByteArray beat = LanBeats::encode(id, key, ++sequence, "master", "10.9.0.1");
        master.writeDatagram(beat, QHostAddress::LocalHost, port);
        return receiver.acceptedCount() >= 2;
    });
    EXPECT_TRUE(taken) << "dropped " << receiver.droppedCount() << " of " << sent;
    EXPECT_LE(receiver.droppedCount(), quint64(sent));
    EXPECT_GT(receiver.droppedCount(), 0u);
    const VLanBeatReceiver::Heard master1 = receiver.lastBeat("10.9.0.1");
    EXPECT_TRUE(master1.known);
    EXPECT_EQ(master1.name, "master");
    EXPECT_FALSE(receiver.lastBeat("10.9.0.66").known) << "a stranger's session is never heard";

    // A session that ended takes nothing more.
    receiver.removeSession(id);
    const quint64 accepted = receiver.acceptedCount();
    const QByteArray late = LanBeats::encode(id, key, ++sequence + 100, "master", "10.9.0.1");
    const quint64 droppedBefore = receiver.droppedCount();
    master.writeDatagram(late, QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitFor(20000, [&] { return receiver.droppedCount() > droppedBefore; }));
    EXPECT_EQ(receiver.acceptedCount(), accepted);
}

namespace {

// The model tests' stand-in for the LAN peer wait answers as the installed
// wait does, call for call, with no peer linked: true only when the time ran
// out. The machine's own readiness is the one thing the stand-in does not
// look at: a test scripts that answer, as the second part shows.
TEST(LanPeerWait, TheModelTestsStandInAnswersAsTheInstalledWait)
{
    ASSERT_TRUE(VLanNetWorkManager::instance()->clients().isEmpty()) << "the calls below are made with no peer";
    ASSERT_FALSE(VProjectManager::instance()->isProjectOpen());
    struct Call
    {
        const char* what;
        int kind;
        QStringList guids;
        int timeoutMs;
        bool checkLocal;
    };
    const QString guid = QStringLiteral("{5b000000-0000-4000-8000-00000000aa01}");
    const Call ready[] = {
        {"a replacement's switch, this machine too", 5, {}, 5000, true},
        {"a replacement's item loaded, this machine too (no such item here)", 3, {guid}, 5000, true},
        {"a placed item's peers", 3, {guid}, 2000, false},
        {"a switch on the peers", 5, {guid}, 2000, false},
        {"the project loaded on the peers", 6, {guid}, 120000, false},
        {"no name to ask about, this machine too", 6, {}, 120000, true},
    };
    for (const Call& c : ready) {
        SCOPED_TRACE(c.what);
        PeerWaitDouble standIn;
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(lanPeerWait(c.kind, c.guids, c.timeoutMs, c.checkLocal)) << "the installed wait";
        EXPECT_LT(took.elapsed(), c.timeoutMs / 2) << "ready at once, not at the time limit";
        EXPECT_FALSE(standIn(c.kind, c.guids, c.timeoutMs, c.checkLocal)) << "the stand-in";
    }
    // This machine has no project open: asked to be ready itself, the wait
    // runs out, which the stand-in says when the test scripts it.
    PeerWaitDouble standIn;
    standIn.timedOut = {true};
    EXPECT_TRUE(lanPeerWait(6, {guid}, 300, true)) << "the installed wait";
    EXPECT_TRUE(standIn(6, {guid}, 300, true)) << "the stand-in";
    EXPECT_FALSE(standIn(6, {guid}, 300, true)) << "ready once the script is used up";
}

}  // namespace
