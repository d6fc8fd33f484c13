// The device table through real loopback sockets: announcements are kept
// under the address they came from, spoofed, malformed, oversized and
// overlong ones are refused with a log line and never stop the manager; the
// table expires silent machines, survives the tick counter's wrap, is capped,
// and follows the role.
#include "tests/logcapture.h"
#include "udptest.h"

#include "network/udpsockets.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace udptest;

class UdpDiscovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setHostIpAddress(QStringLiteral("127.0.0.1"));
        udpServices().localMacAddress = [] { return QStringLiteral("02:00:00:00:00:01"); };
        udpServices().chosenDevices = [this] { return chosen; };
        udpServices().clearChosenDevices = [this] {
            chosen.clear();
            ++clears;
        };
        udpServices().bindFailedWarning = [this](const QString&, const QString& text) { warnings << text; };
        setRole(0);
        manager = std::make_unique<VUDPManager>(testEndpoints());
        manager->setTickSource(tick.source());
        port = manager->endpoints().groupPort;
    }
    void TearDown() override { manager.reset(); }

    bool announced(const QString& ip)
    {
        return waitFor([&] { return !manager->deviceNameByIp(ip).isEmpty(); });
    }

    Restore restore;
    QList<st_LanDeviceStru> chosen;
    int clears = 0;
    QStringList warnings;
    ManualTick tick;
    std::unique_ptr<VUDPManager> manager;
    quint16 port = 0;
};

TEST_F(UdpDiscovery, KeepsAnnouncementsUnderTheAddressTheyCameFrom)
{
    ASSERT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
    LogCapture log;
    ASSERT_TRUE(sendFrom("127.0.0.5", port, selfInfo("127.0.0.5", "wall-left", 1)));
    ASSERT_TRUE(announced("127.0.0.5"));
    const QList<st_LanDeviceStru> devices = manager->getDevices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].name, "wall-left");
    EXPECT_EQ(devices[0].role, 1);
    EXPECT_EQ(devices[0].version, "2.2.0.12412");
    EXPECT_EQ(devices[0].mac, "02:00:00:00:00:05");
    EXPECT_EQ(devices[0].lastTick, tick.now);
    EXPECT_TRUE(manager->isDeviceOnline("127.0.0.5", 1));
    EXPECT_FALSE(manager->isDeviceOnline("127.0.0.5", 2));

    // Spoofed: an address other than the sender's, the sender of another
    // machine's record, a form of the address that is not the plain one, a
    // group address. Then an announcement that is this machine's own.
    const struct
    {
        const char* from;
        QByteArray datagram;
        const char* claimed;
    } refused[] = {
        {"127.0.0.6", selfInfo("127.0.0.7"), "127.0.0.7"},
        {"127.0.0.6", selfInfo("127.0.0.5", "impostor"), "127.0.0.5"},
        {"127.0.0.8", selfInfo("127.000.000.008"), "127.000.000.008"},
        {"127.0.0.9", selfInfo("238.255.43.21"), "238.255.43.21"},
        {"127.0.0.10", selfInfo("127.0.0.10", "bad role", 7), "127.0.0.10"},
        {"127.0.0.11", selfInfo("127.0.0.11", QString(65, QChar(0x5899))), "127.0.0.11"},
        {"127.0.0.12", selfInfo("127.0.0.12", "two\nlines"), "127.0.0.12"},
        {"127.0.0.13", selfInfo("127.0.0.13", "x", 1, QString(40, '9')), "127.0.0.13"},
    };
    for (const auto& r : refused)
        ASSERT_TRUE(sendFrom(r.from, port, r.datagram));
    ASSERT_TRUE(sendFrom("127.0.0.1", port, selfInfo("127.0.0.1", "this machine")));
    // A machine announcing after them is still heard: nothing stopped reading.
    ASSERT_TRUE(sendFrom("127.0.0.20", port, selfInfo("127.0.0.20", "wall-right", 2)));
    ASSERT_TRUE(announced("127.0.0.20"));
    EXPECT_EQ(manager->deviceNameByIp("127.0.0.5"), "wall-left");
    QStringList ips;
    for (const st_LanDeviceStru& d : manager->getDevices())
        ips << d.ip;
    EXPECT_EQ(ips, QStringList({"127.0.0.20", "127.0.0.5"}));
    for (const auto& r : refused)
        EXPECT_EQ(log.matching({"拒绝UDP数据报", QString("from %1:").arg(r.from)}).size() > 0, true) << r.from;
    EXPECT_TRUE(log.matching({"127.0.0.6", "announces 127.0.0.7 but came from another address"}).size() == 1);

    // The role filter of the pages.
    const QList<st_LanDeviceStru> slaves = manager->getDevices([](const st_LanDeviceStru& d) { return d.role == 2; });
    ASSERT_EQ(slaves.size(), 1);
    EXPECT_EQ(slaves[0].ip, "127.0.0.20");
}

TEST_F(UdpDiscovery, RefusesMalformedDatagramsWithALogLineAndGoesOn)
{
    LogCapture log;
    const QByteArray whole = selfInfo("127.0.0.5");
    const QByteArray oversized =
        UdpWire::envelope(10001, "{\"name\":\"" + QByteArray(60000, 'x') + "\",\"ip\":\"127.0.0.31\"}");
    ASSERT_TRUE(sendFrom("127.0.0.31", port, whole.left(whole.size() - 9)));
    ASSERT_TRUE(sendFrom("127.0.0.32", port, oversized));
    ASSERT_TRUE(sendFrom("127.0.0.33", port, QByteArray("\0\0\0\0", 4)));
    ASSERT_TRUE(sendFrom("127.0.0.34", port, QByteArray("[]")));
    // Host information on the announcement port is not an announcement.
    ASSERT_TRUE(sendFrom("127.0.0.35", port, hostInfo("127.0.0.35")));
    ASSERT_TRUE(sendFrom("127.0.0.5", port, whole));
    ASSERT_TRUE(announced("127.0.0.5"));
    EXPECT_EQ(manager->getDevices().size(), 1);
    EXPECT_EQ(log.matching({"拒绝UDP数据报", "127.0.0.31", "unreadable"}).size(), 1);
    EXPECT_EQ(log.matching({"拒绝UDP数据报", "127.0.0.32", "oversized"}).size(), 1);
    EXPECT_EQ(log.matching({"拒绝UDP数据报", "127.0.0.33", "unreadable"}).size(), 1);
    EXPECT_EQ(log.matching({"拒绝UDP数据报", "127.0.0.34", "not a JSON object"}).size(), 1);
    EXPECT_TRUE(log.matching({"127.0.0.35"}).isEmpty());

    // A flood from one sender is read to the end but logged once.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(sendFrom("127.0.0.36", port, QByteArray("{")));
    ASSERT_TRUE(sendFrom("127.0.0.37", port, selfInfo("127.0.0.37")));
    ASSERT_TRUE(announced("127.0.0.37"));
    EXPECT_EQ(log.matching({"拒绝UDP数据报", "127.0.0.36"}).size(), 1);
}

TEST_F(UdpDiscovery, ExpiresSilentMachinesAcrossTheTickWrap)
{
    const QHostAddress a("127.0.0.5"), b("127.0.0.6");
    const auto announce = [&](const QHostAddress& from) {
        QJsonObject object{{"params", QJsonDocument::fromJson(selfInfo(from.toString())).object().value("params")}};
        return manager->updateDevice(object, from);
    };
    ASSERT_TRUE(announce(a));
    tick.now += 1;
    ASSERT_TRUE(announce(b));
    tick.now += 3000;  // a is 3001 ms old, b 3000 ms
    manager->onConnectStatusCheckTimeOut();
    EXPECT_TRUE(manager->deviceNameByIp("127.0.0.5").isEmpty());
    EXPECT_FALSE(manager->deviceNameByIp("127.0.0.6").isEmpty());
    EXPECT_TRUE(manager->isDeviceOnline("127.0.0.6", 1));

    // The counter passes 2^32 between two announcements and a check.
    tick.now = 0xFFFFFC00u;
    ASSERT_TRUE(announce(a));
    tick.now = 0x00000200u;  // 1536 ms later
    manager->onConnectStatusCheckTimeOut();
    EXPECT_TRUE(manager->isDeviceOnline("127.0.0.5", 1));
    tick.now += 1465;  // 3001 ms after the announcement
    EXPECT_FALSE(manager->isDeviceOnline("127.0.0.5", 1));
    manager->onConnectStatusCheckTimeOut();
    EXPECT_TRUE(manager->getDevices().isEmpty());
}

TEST_F(UdpDiscovery, TheTableIsCapped)
{
    LogCapture log;
    const auto announce = [&](const QString& ip) {
        QJsonObject object{{"params", QJsonDocument::fromJson(selfInfo(ip)).object().value("params")}};
        return manager->updateDevice(object, QHostAddress(ip));
    };
    for (int i = 0; i < VUDPManager::kMaxDevices; ++i)
        ASSERT_TRUE(announce(QString("10.1.%1.%2").arg(i / 200).arg(i % 200 + 1)));
    EXPECT_FALSE(announce("10.9.9.9"));
    EXPECT_EQ(manager->getDevices().size(), VUDPManager::kMaxDevices);
    EXPECT_EQ(log.matching({"10.9.9.9", "table is full"}).size(), 1);
    // A machine already kept is still refreshed.
    tick.now += 10;
    EXPECT_TRUE(announce("10.1.0.1"));
    EXPECT_EQ(manager->getDevices().first().lastTick, tick.now);
}

TEST_F(UdpDiscovery, RefusalsFromManyForgedSendersLogABoundedNumberOfLines)
{
    LogCapture log;
    for (int i = 1; i <= 200; ++i) {
        const QString from = QString("10.3.%1.%2").arg(i / 250).arg(i % 250 + 1);
        QJsonObject object{{"params", QJsonDocument::fromJson(selfInfo("10.4.0.1")).object().value("params")}};
        EXPECT_FALSE(manager->updateDevice(object, QHostAddress(from)));
    }
    const int lines = log.matching({"拒绝UDP数据报"}).size();
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, VUDPManager::kRefusalLinesPerInterval);
    EXPECT_TRUE(manager->getDevices().isEmpty());
}

// Sends datagrams from many sockets on a thread of its own, as fast as the
// system takes them, while the test's thread runs the manager; keeps the
// sockets open and counts what comes back to them.
class Flood
{
public:
    struct Piece
    {
        int socket;  // index into the sockets
        quint16 port;
        QByteArray datagram;
    };
    // count sockets, socket i bound to 127.0.1.(i % addresses + 1).
    Flood(int count, int addresses)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl((127u << 24) | (1u << 8) | quint32(i % addresses + 1));
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            m_fds.push_back(fd);
        }
    }
    ~Flood()
    {
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_fds)
            ::close(fd);
    }
    int sockets() const { return int(m_fds.size()); }
    static QString addressOf(int index, int addresses) { return QStringLiteral("127.0.1.%1").arg(index % addresses + 1); }

    void start(std::vector<Piece> pieces)
    {
        m_thread = std::thread([this, pieces = std::move(pieces)] {
            for (const Piece& piece : pieces) {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(piece.port);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const int fd = m_fds.at(size_t(piece.socket));
                while (::sendto(fd, piece.datagram.constData(), size_t(piece.datagram.size()), 0,
                                reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 &&
                       (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                    pollfd out{fd, POLLOUT, 0};
                    ::poll(&out, 1, 100);
                }
                ++m_sent;
            }
        });
    }
    bool done() const { return m_sent.load() >= m_total; }
    void setTotal(int total) { m_total = total; }
    // Datagrams waiting on the sockets (what was sent back to them).
    int received()
    {
        int got = 0;
        char buffer[70000];
        for (int fd : m_fds)
            while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
                ++got;
        return got;
    }

private:
    std::vector<int> m_fds;
    std::thread m_thread;
    std::atomic<int> m_sent{0};
    int m_total = 0;
};

// Both receivers under a flood: 10,000 datagrams from 2,000 source ports on
// 20 addresses, announcements each from its own address, announcements
// that claim another address, host information, broken and oversized ones,
// on the group port and on the command port. Both sockets stay watched,
// only the honest machines enter the table, nothing is sent back to any
// sender, the log keeps its pace, and afterwards a new machine's
// announcement and a datagram on the command port are taken.
TEST_F(UdpDiscovery, AFloodFromManyPortsLeavesBothReceiversReading)
{
    constexpr int kSockets = 2000;
    constexpr int kAddresses = 20;
    constexpr int kDatagrams = 10000;
    Flood flood(kSockets, kAddresses);
    ASSERT_EQ(flood.sockets(), kSockets);
    const quint16 commandPort = manager->endpoints().commandPort;
    std::vector<Flood::Piece> pieces;
    for (int n = 0; n < kDatagrams; ++n) {
        const int index = n % kSockets;
        const QString own = Flood::addressOf(index, kAddresses);
        switch (n % 8) {
        case 0: pieces.push_back({index, port, selfInfo(own, QStringLiteral("wall %1").arg(index % kAddresses))}); break;
        case 1: pieces.push_back({index, port, selfInfo(QStringLiteral("127.0.9.9"))}); break;
        case 2: pieces.push_back({index, port, QByteArray("{\"OstrevaneDeviceMsg\":")}); break;
        case 3: pieces.push_back({index, port, QByteArray(5000, 'x')}); break;
        case 4: pieces.push_back({index, commandPort, hostInfo(own)}); break;
        case 5: pieces.push_back({index, commandPort, QByteArray("\0\0\0", 3)}); break;
        case 6: pieces.push_back({index, port, selfInfo(own, QStringLiteral("bad\u202Eside"))}); break;
        default: pieces.push_back({index, port, hostInfo(own)}); break;
        }
    }
    int commandSeen = 0;
    QStringList commandSenders;
    QObject::connect(manager->receivers(), &VUDPRecvCollection::receviceCmdData,
                     [&](const QByteArray&, const QHostAddress& sender) {
                         ++commandSeen;
                         if (sender == QHostAddress("127.0.2.2"))
                             commandSenders << sender.toString();
                     });
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    flood.setTotal(kDatagrams);
    flood.start(std::move(pieces));
    ASSERT_TRUE(waitFor([&] { return flood.done(); }, 300000));
    VUdpReceiver* group = manager->receivers()->groupReceiver();
    VUdpReceiver* command = manager->receivers()->commandReceiver();
    EXPECT_TRUE(group->isWatched());
    EXPECT_TRUE(command->isWatched());

    // What the flood left waiting is read before the questions, which would
    // otherwise find the sockets' queues full.
    ASSERT_TRUE(waitFor([&] { return !group->hasPendingDatagrams() && !command->hasPendingDatagrams(); }, 120000));
    ASSERT_TRUE(sendFrom("127.0.2.1", port, selfInfo("127.0.2.1", "after the flood")));
    ASSERT_TRUE(waitFor([&] { return !manager->deviceNameByIp("127.0.2.1").isEmpty(); }, 120000));
    ASSERT_TRUE(sendFrom("127.0.2.2", commandPort, hostInfo("127.0.2.2")));
    ASSERT_TRUE(waitFor([&] { return !commandSenders.isEmpty(); }, 120000));
    EXPECT_GT(commandSeen, 0);
    qInfo() << "group port: read" << group->datagramsRead() << "dropped by the system" << group->datagramsShed()
            << "; command port: read" << command->datagramsRead() << "dropped by the system" << command->datagramsShed();

    // Only the honest machines came in (those whose announcements got through).
    for (const st_LanDeviceStru& device : manager->getDevices()) {
        EXPECT_TRUE(device.ip.startsWith("127.0.1.") || device.ip == "127.0.2.1") << device.ip.toStdString();
        EXPECT_TRUE(device.name.startsWith("wall ") || device.name == "after the flood") << device.name.toStdString();
    }
    EXPECT_LE(manager->getDevices().size(), kAddresses + 1);
    EXPECT_EQ(flood.received(), 0) << "a receiver answered a sender";
    // The refusal lines and the lines about host information not taken keep
    // their pace: at most twice twenty per ten seconds (and their summaries).
    const qint64 intervals = clock.elapsed() / VUDPManager::kRefusalLogIntervalMs + 1;
    EXPECT_LE(log.matching({"拒绝UDP数据报"}).size(), intervals * (VUDPManager::kRefusalLinesPerInterval + 1));
    EXPECT_LE(log.matching({"从机接收主机发送信息失败"}).size(), intervals * (VUDPManager::kRefusalLinesPerInterval + 1));
}

TEST_F(UdpDiscovery, TheRoleSeedsOrEmptiesTheChosenDevices)
{
    st_LanDeviceStru off;
    off.ip = "10.2.0.7";
    off.name = "slave seven";
    off.role = 2;
    chosen = {off};
    manager->setDeviceRole(0);
    ASSERT_EQ(manager->getDevices().size(), 1);
    EXPECT_EQ(manager->getDevices().first().lastTick, 0u);
    EXPECT_EQ(manager->deviceNameByIp("10.2.0.7"), "slave seven");
    manager->onConnectStatusCheckTimeOut();
    EXPECT_TRUE(manager->getDevices().isEmpty());

    // The settings applied with the role among them (1102); without it,
    // nothing changes.
    manager->setDeviceRole(0);
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, QStringList{"RealMode"}, false);
    EXPECT_EQ(manager->getDevices().size(), 1);
    EXPECT_EQ(clears, 0);
    setRole(1);
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, QStringList{"RealMode", "OstrevaneDeviceRole"}, false);
    EXPECT_TRUE(manager->getDevices().isEmpty());
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(UdpDiscovery, TheGateLetsOnlyTheSelfAndHostInformationPass)
{
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress("127.0.0.40"), 0));
    const quint16 to = listener.localPort();
    struct Case
    {
        int role;
        bool linkage;
        int type;
        bool passes;
    };
    const Case cases[] = {
        {0, false, 10001, true}, {0, false, 10002, false}, {0, true, 10002, true},  {1, false, 10002, true},
        {2, false, 10002, true}, {0, true, 10003, false},  {1, true, 10008, false}, {2, true, 10012, false},
        {0, true, 9999, false},
    };
    for (const Case& c : cases) {
        setRole(c.role, c.linkage);
        const qint64 written = manager->Send(c.type, R"({"hostIP":"127.0.0.1","checkStatus":true})", "127.0.0.40", to);
        if (!c.passes) {
            EXPECT_EQ(written, -1) << c.role << " " << c.linkage << " " << c.type;
            continue;
        }
        EXPECT_GT(written, 0) << c.role << " " << c.linkage << " " << c.type;
        ASSERT_TRUE(waitFor([&] { return listener.hasPendingDatagrams(); })) << c.type;
        const QNetworkDatagram got = listener.receiveDatagram();
        // It leaves from the host address, where receivers look for it.
        EXPECT_EQ(got.senderAddress(), QHostAddress("127.0.0.1"));
        const UdpWire::Message m = UdpWire::parse(got.data());
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.params.value("hostIP").toString(), "127.0.0.1");
    }
    EXPECT_FALSE(listener.hasPendingDatagrams());
    // No address, no datagram.
    setRole(0);
    EXPECT_EQ(manager->Send(10001, "{}", "not an address", to), -1);
}

TEST_F(UdpDiscovery, BindsAgainWithoutDeliveringTwiceAndSaysWhenAPortIsTaken)
{
    int seen = 0;
    QObject::connect(manager->receivers(), &VUDPRecvCollection::receviceCmdData, [&seen] { ++seen; });
    manager->receivers()->bindReceivers();
    manager->receivers()->bindReceivers();
    ASSERT_TRUE(sendFrom("127.0.0.5", manager->endpoints().commandPort, hostInfo("127.0.0.5")));
    ASSERT_TRUE(waitFor([&] { return seen > 0; }));
    QTest::qWait(200);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(warnings.isEmpty());

    // A socket holding the port without sharing makes both binds of a second
    // manager on those ports say so once; it keeps running and announcing.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
    VUDPManager::Endpoints e = testEndpoints();
    e.commandPort = holder.localPort();
    VUDPManager second(e);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(second.receivers()->lastCommandResult() & VUdpReceiver::BindFailed, VUdpReceiver::BindFailed);
    EXPECT_EQ(second.receivers()->lastGroupResult() & VUdpReceiver::BindFailed, 0);
    EXPECT_GT(second.sendSelfInfo(), 0);
}

}  // namespace
