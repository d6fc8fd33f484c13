// A TCP door with real client sockets from loopback addresses (127.0.x.y):
// what it lets in from one address and in all, whose place a newcomer takes,
// a proved connection never closed for another, the descriptor reserve, a
// door that stays awake after the system ran out of descriptors, and a
// flood of 3,000 connections from 60 addresses after which a known peer is
// still served. Refusals reach the operation log in a line now and then.
#include "core/doorserver.h"

#include "core/logmsgmanage.h"
#include "platform/descriptors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kLogModule = 1;

template <typename F>
bool eventually(F condition, int ms = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QHostAddress loopback(int a, int b)
{
    return QHostAddress(QStringLiteral("127.0.%1.%2").arg(a).arg(b));
}

// A client from a chosen loopback address; keeps whether the door closed it.
struct Client
{
    explicit Client(const QHostAddress& from) { socket.bind(from, 0); }
    void open(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    QTcpSocket socket;
};

// A door and the server-side sockets its owner took, echoing what they read.
class Door
{
public:
    Door(VDoorServer::Limits limits) : server(QStringLiteral("测试端口"), kLogModule, limits)
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                taken << s;
                QObject::connect(s, &QTcpSocket::readyRead, [s] { s->write(s->readAll()); });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    // The server side of a client.
    QTcpSocket* sideOf(const Client& client) const
    {
        for (QTcpSocket* s : taken)
            if (s && s->peerPort() == client.socket.localPort())
                return s;
        return nullptr;
    }
    VDoorServer server;
    QList<QPointer<QTcpSocket>> taken;
};

// Opens the clients one by one, each once the door has decided on it.
void openAll(Door& door, std::vector<std::unique_ptr<Client>>& clients)
{
    for (auto& c : clients) {
        const int before = int(door.server.refusedCount()) + door.taken.size();
        c->open(door.port());
        ASSERT_TRUE(eventually([&] { return int(door.server.refusedCount()) + door.taken.size() > before; }))
            << "the door did not decide on a connection";
    }
}

bool echoes(Client& client)
{
    client.socket.write("ping");
    return eventually([&] { return client.socket.bytesAvailable() >= 4 || client.closed(); }) &&
           client.socket.readAll() == "ping";
}

int logLinesWith(const QString& part)
{
    int n = 0;
    for (const VLogMsgInfoPtr& r : VLogMsgManage::instance()->records())
        n += r->text.contains(part) ? 1 : 0;
    return n;
}

}  // namespace

TEST(DoorServer, OneAddressHoldsItsShareAndANewcomerTakesTheOldestUnprovedPlace)
{
    Door door({3, 64});
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(std::make_unique<Client>(loopback(11, 1)));
    // The first proves itself before the others come.
    clients[0]->open(door.port());
    ASSERT_TRUE(eventually([&] { return door.sideOf(*clients[0]) != nullptr; }));
    door.server.settle(door.sideOf(*clients[0]));
    std::vector<std::unique_ptr<Client>> rest;
    for (int i = 1; i < 5; ++i)
        rest.push_back(std::move(clients[i]));
    openAll(door, rest);
    ASSERT_TRUE(eventually([&] { return door.server.connectionsFrom(loopback(11, 1)) == 3; }));
    // Of the four that came after, the two oldest made room for the newest two.
    EXPECT_TRUE(eventually([&] { return rest[0]->closed() && rest[1]->closed(); }));
    EXPECT_TRUE(echoes(*clients[0])) << "the proved connection is never closed to make room";
    EXPECT_TRUE(echoes(*rest[2]));
    EXPECT_TRUE(echoes(*rest[3]));
    EXPECT_EQ(door.server.refusedCount(), 2);

    // Another address is counted on its own.
    Client other(loopback(11, 2));
    other.open(door.port());
    EXPECT_TRUE(echoes(other));
    EXPECT_EQ(door.server.connectionCount(), 4);
}

// An owner that cuts a socket's signals off before closing it (as the media
// transfer does) leaves no count behind: the address's share is free again.
TEST(DoorServer, AConnectionClosedByItsOwnerWithItsSignalsCutOffIsNoLongerCounted)
{
    Door door({2, 64});
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 2; ++i)
        clients.push_back(std::make_unique<Client>(loopback(17, 1)));
    openAll(door, clients);
    for (auto& c : clients) {
        QTcpSocket* side = door.sideOf(*c);
        ASSERT_NE(side, nullptr);
        door.server.settle(side);
        side->disconnect();
        side->abort();
    }
    EXPECT_EQ(door.server.connectionsFrom(loopback(17, 1)), 0);
    Client again(loopback(17, 1));
    again.open(door.port());
    EXPECT_TRUE(echoes(again)) << "the address's share was still taken by closed connections";
}

TEST(DoorServer, PastTheTotalAStrangerTakesOnlyTheMostHeldPlaceAndAKnownPeerAlwaysGetsIn)
{
    Door door({4, 6});
    door.server.setPreferred([](const QHostAddress& a) { return a == loopback(12, 99); });
    // No connection outlasts its grace here (that rule has a case of its own).
    door.server.setGraceMs(3600000);
    struct Step
    {
        QHostAddress from;
        bool admitted;  // the newcomer is let in
    };
    // Three addresses with two each fill the door; a newcomer from a fourth
    // takes a place of one that holds two, a second one from the same fourth
    // address does not (its address would hold as many); when every address
    // holds one or two and the newcomer's holds one already, it is refused.
    const Step steps[] = {
        {loopback(12, 1), true}, {loopback(12, 1), true}, {loopback(12, 2), true},
        {loopback(12, 2), true}, {loopback(12, 3), true}, {loopback(12, 3), true},
        {loopback(12, 4), true}, {loopback(12, 4), false}, {loopback(12, 5), true},
        {loopback(12, 6), true}, {loopback(12, 7), false},
    };
    std::vector<std::unique_ptr<Client>> clients;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        clients.push_back(std::make_unique<Client>(s.from));
        Client& c = *clients.back();
        const qint64 refusedBefore = door.server.refusedCount();
        const int takenBefore = door.taken.size();
        c.open(door.port());
        ASSERT_TRUE(eventually([&] { return door.taken.size() > takenBefore || door.server.refusedCount() > refusedBefore; }));
        if (s.admitted)
            EXPECT_TRUE(echoes(c));
        else
            EXPECT_TRUE(eventually([&] { return c.closed(); }));
        EXPECT_LE(door.server.connectionCount(), 6);
    }
    // Full of strangers holding one each: a known peer takes a stranger's place.
    Client known(loopback(12, 99));
    known.open(door.port());
    EXPECT_TRUE(echoes(known));
    EXPECT_EQ(door.server.connectionCount(), 6);
    EXPECT_EQ(door.server.connectionsFrom(loopback(12, 99)), 1);
}

TEST(DoorServer, PastTheTotalANewcomerTakesThePlaceOfOneThatProvedNothingInItsGrace)
{
    Door door({4, 3});
    door.server.setGraceMs(3600000);
    std::vector<std::unique_ptr<Client>> squatters;
    for (int i = 1; i <= 3; ++i)
        squatters.push_back(std::make_unique<Client>(loopback(16, i)));
    openAll(door, squatters);
    ASSERT_EQ(door.server.connectionCount(), 3);
    // The first proves itself; the second and third say nothing.
    door.server.settle(door.sideOf(*squatters[0]));
    // Within their grace they keep their places against a newcomer whose
    // address holds none.
    std::vector<std::unique_ptr<Client>> newcomers;
    newcomers.push_back(std::make_unique<Client>(loopback(16, 10)));
    openAll(door, newcomers);
    EXPECT_TRUE(eventually([&] { return newcomers.back()->closed(); }));
    // Past it, the oldest that proved nothing makes room (never the proved one).
    door.server.setGraceMs(300);
    QElapsedTimer since;
    since.start();
    bool admitted = false;
    for (int i = 11; !admitted && since.elapsed() < kWaitMs; ++i) {
        newcomers.push_back(std::make_unique<Client>(loopback(16, i)));
        const int taken = door.taken.size();
        std::vector<std::unique_ptr<Client>> one;
        one.push_back(std::move(newcomers.back()));
        openAll(door, one);
        newcomers.back() = std::move(one.front());
        admitted = door.taken.size() > taken;
    }
    ASSERT_TRUE(admitted);
    EXPECT_TRUE(echoes(*newcomers.back()));
    EXPECT_TRUE(eventually([&] { return squatters[1]->closed(); }));
    EXPECT_TRUE(echoes(*squatters[0]));
    EXPECT_TRUE(echoes(*squatters[2]));
    EXPECT_EQ(door.server.connectionCount(), 3);
}

TEST(DoorServer, AReserveOfDescriptorsIsLeftToTheRestOfTheProgram)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    Door door({64, 64});
    door.server.setPreferred([](const QHostAddress& a) { return a == loopback(13, 99); });
    // The clients' own descriptors are made first (bound sockets).
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 20; ++i)
        clients.push_back(std::make_unique<Client>(loopback(13, 1 + i)));
    Client known(loopback(13, 99));
    // A soft limit that leaves room for ten more descriptors before the reserve.
    const int open = OstPlatform::openDescriptorCount();
    ASSERT_GT(open, 0);
    long long limit = open;
    while (limit - OstPlatform::descriptorReserve(limit) < open + 10)
        ++limit;
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(limit);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    openAll(door, clients);
    // About ten (more where descriptors of earlier work were closed meanwhile).
    const int admitted = door.server.connectionCount();
    EXPECT_GE(admitted, 5);
    EXPECT_LT(admitted, 20);
    EXPECT_EQ(door.server.refusedCount(), 20 - admitted);
    EXPECT_LE(OstPlatform::openDescriptorCount(), limit - OstPlatform::descriptorReserve(limit))
        << "the door took descriptors from the reserve";
    // With no room left at all, a known peer still gets in, in a stranger's place.
    const int now = OstPlatform::openDescriptorCount();
    limit = now;
    while (limit - OstPlatform::descriptorReserve(limit) < now)
        ++limit;
    lowered.rlim_cur = rlim_t(limit);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int held = door.server.connectionCount();
    known.open(door.port());
    EXPECT_TRUE(echoes(known));
    EXPECT_EQ(door.server.connectionCount(), held);
    EXPECT_EQ(door.server.connectionsFrom(loopback(13, 99)), 1);
}

TEST(DoorServer, ADoorLeftWithoutDescriptorsAcceptsAgainOnceThereAreSome)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    Door door({8, 64});
    int failedAccepts = 0;
    QObject::connect(&door.server, &QTcpServer::acceptError, [&failedAccepts] { ++failedAccepts; });
    // The client's descriptor is made first; then none is left for the
    // accept: the limit just above the descriptors open, and every free
    // number below it taken.
    Client first(loopback(14, 1));
    int highest = 0;
    for (int fd = 0; fd < 65536; ++fd)
        highest = ::fcntl(fd, F_GETFD) != -1 ? fd : highest;
    rlimit none = saved;
    none.rlim_cur = rlim_t(highest + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    auto closeFillers = [&fillers] {
        for (int fd : fillers)
            ::close(fd);
        fillers.clear();
    };
    auto closeFillersAtEnd = qScopeGuard(closeFillers);
    first.open(door.port());
    // The system refuses the accept, more than once: the door tries again.
    ASSERT_TRUE(eventually([&] { return failedAccepts >= 2; }));
    EXPECT_TRUE(door.taken.isEmpty());
    closeFillers();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(echoes(first)) << "the door stayed deaf after the accept failed";
    Client second(loopback(14, 2));
    second.open(door.port());
    EXPECT_TRUE(echoes(second));
}

// The door of every TCP port: 3,000 connections from 60 addresses come and
// are held; the door holds no more than its total, each address no more
// than its share, the process's descriptors stay bounded, and afterwards a
// known peer and a newcomer are served. The operation log says so in a few
// lines, not one per connection.
TEST(DoorServer, AFloodOfHeldConnectionsFromManyAddressesLeavesTheDoorUsable)
{
    // The clients' 3,000 descriptors are this process's too.
    ASSERT_GE(OstPlatform::raiseDescriptorLimit().now, 3300) << "the hard limit of open files is too low for the flood";
    const int linesBefore = logLinesWith(QStringLiteral("测试端口"));
    Door door({8, 64});
    door.server.setPreferred([](const QHostAddress& a) { return a == loopback(15, 200); });
    const int before = OstPlatform::openDescriptorCount();
    std::vector<std::unique_ptr<Client>> clients;
    clients.reserve(3000);
    int worst = 0;
    for (int i = 0; i < 3000; ++i) {
        clients.push_back(std::make_unique<Client>(loopback(15, 1 + i % 60)));
        clients.back()->open(door.port());
        if (i % 20 == 19) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            worst = std::max(worst, door.server.connectionCount());
        }
    }
    // Every connection is decided: held by the door, or refused (the ones
    // closed to make room were held first).
    ASSERT_TRUE(eventually([&] { return door.server.refusedCount() + door.server.connectionCount() == 3000; }, 120000))
        << door.server.refusedCount() << " refused, " << door.server.connectionCount() << " held";
    EXPECT_LE(std::max(worst, door.server.connectionCount()), 64);
    for (int a = 1; a <= 60; ++a)
        EXPECT_LE(door.server.connectionsFrom(loopback(15, a)), 8);
    auto held = [&] {
        int n = 0;
        for (auto& c : clients)
            n += c->connected() ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(eventually([&] { return held() <= 64; })) << held() << " connections still open";
    EXPECT_LE(OstPlatform::openDescriptorCount() - before, 3000 + 64 + 16)
        << "the door's side holds more than its total";

    Client known(loopback(15, 200));
    known.open(door.port());
    EXPECT_TRUE(echoes(known));
    clients.clear();
    ASSERT_TRUE(eventually([&] { return door.server.connectionCount() <= 1; }));
    Client newcomer(loopback(15, 201));
    newcomer.open(door.port());
    EXPECT_TRUE(echoes(newcomer));
    const int lines = logLinesWith(QStringLiteral("测试端口")) - linesBefore;
    EXPECT_GE(lines, 1) << "the operation log says connections were refused";
    EXPECT_LE(lines, 20) << "one line now and then, not one per connection";
}

TEST(DoorServer, AFullBacklogIsTakenInTurnsThatLeaveTheEventLoopItsOwn)
{
    // Strangers who connect again as fast as they are refused keep the
    // backlog full: taking it whole in one go would hold the window, a save
    // and the other doors for as long as they keep at it.
    Door door({100, 100});
    constexpr int kQueued = 48;  // within the listen backlog the toolkit asks for
    std::vector<int> raw;
    const auto closeRaw = qScopeGuard([&] {
        for (int fd : raw)
            ::close(fd);
    });
    for (int i = 0; i < kQueued; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        raw.push_back(fd);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(door.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A blocking connect ends once the system queued the connection for accept.
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << "connection " << i;
    }
    // A turn of the event loop that comes once the door has taken some: it
    // sees how many the door took before giving the loop back.
    int takenBeforeTheLoopsTurn = -1;
    QObject::connect(&door.server, &QTcpServer::newConnection, &door.server, [&] {
        if (takenBeforeTheLoopsTurn == -1) {
            takenBeforeTheLoopsTurn = -2;
            QTimer::singleShot(0, &door.server, [&] { takenBeforeTheLoopsTurn = door.taken.size(); });
        }
    });
    ASSERT_TRUE(eventually([&] { return door.taken.size() == kQueued; }))
        << door.taken.size() << " of " << kQueued << " taken";
    EXPECT_GE(takenBeforeTheLoopsTurn, 1);
    EXPECT_LE(takenBeforeTheLoopsTurn, VDoorServer::kAcceptsPerTurn);
    // Every one of them is served as it is taken.
    for (int fd : raw)
        ASSERT_EQ(::write(fd, "ping", 4), 4);
    for (int fd : raw) {
        char reply[4];
        ASSERT_TRUE(eventually([&] { return ::recv(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_PEEK) == 4; }));
        ASSERT_EQ(::recv(fd, reply, sizeof reply, 0), 4);
        EXPECT_EQ(QByteArray(reply, 4), "ping");
    }
}
