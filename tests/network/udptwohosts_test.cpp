// Discovery and the host-to-slave messages between two processes over real
// multicast, each in a network namespace of its own (made by the test, so the
// machine needs no multicast route), joined by a virtual Ethernet pair that
// carries the group. This process is a slave at 10.77.0.3 with the program's
// own UDP start-up; the peer process is a master at 10.77.0.2 that chose it.
// A third party beside the slave spoofs and sends garbage; the master ends and
// the slave notices.
#include "tests/privatenetwork.h"
#include "commands/globalcommands.h"
#include "commands/playsync.h"
#include "model/programmanager.h"
#include "tests/logcapture.h"
#include "udptest.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace udptest;

const char kInNamespace[] = "OST_UDP_NETNS";
const char kPeerNamespace[] = "OST_UDP_PEER_NETNS";

// Runs this case again inside a new user and network namespace (the slave's,
// 10.77.0.3 with the third party's 10.77.0.9 to .11), which holds a second
// network namespace for the master (10.77.0.2); a veth pair joins the two and
// routes the multicast range. The process that holds the master's namespace
// is named to the case, which ends it.
void runInPrivateNetwork()
{
    const privatenetwork::Layout layout{{QStringLiteral("10.77.0.3"), QStringLiteral("10.77.0.9"),
                                         QStringLiteral("10.77.0.10"), QStringLiteral("10.77.0.11")},
                                        {QStringLiteral("10.77.0.2")},
                                        true};
    privatenetwork::runCase(kInNamespace, kPeerNamespace, layout, QStringLiteral("UdpTwoHosts.*"), 240000);
}

class Peer
{
public:
    // The peer in the master's network namespace.
    explicit Peer(const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString nsenter = QStandardPaths::findExecutable(QStringLiteral("nsenter"), {"/usr/bin", "/bin"});
        m_process.start(nsenter, QStringList{"-t", QString::fromLatin1(qgetenv(kPeerNamespace)), "-n",
                                             QStringLiteral(OST_UDP_PEER_PATH)} +
                                     args);
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Every line the peer printed so far.
    QStringList lines()
    {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool printed(const QString& text, int ms = 15000)
    {
        return waitFor([&] { return !lines().filter(text).isEmpty(); }, OstPlatform::MachineLoad::stretchedMs(ms));
    }
    bool quit()
    {
        m_process.write("quit\n");
        return m_process.waitForFinished(OstPlatform::MachineLoad::stretchedMs(15000)) && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QString m_out;
};

bool multicastFrom(const QString& from, quint16 port, const QByteArray& datagram)
{
    QUdpSocket socket;
    return socket.bind(QHostAddress(from), 0) &&
           socket.writeDatagram(datagram, QHostAddress(QString::fromLatin1(UdpWire::kGroupAddress)), port) ==
               datagram.size();
}

TEST(UdpTwoHosts, DiscoveryAndHostMessagesBetweenTwoProcesses)
{
    if (qgetenv(kInNamespace) != "1") {
        runInPrivateNetwork();
        return;
    }
    // The process holding the master's namespace ends with the case.
    struct EndPeerNamespace
    {
        ~EndPeerNamespace() { ::kill(qgetenv(kPeerNamespace).toInt(), SIGTERM); }
    } endPeerNamespace;
    Restore restore;
    LogCapture log;
    MasterSeenRecorder bus;
    setHostIpAddress(QStringLiteral("10.77.0.3"));
    udpServices().localMacAddress = [] { return QStringLiteral("02:00:00:00:00:03"); };
    udpServices().chosenDevices = [] { return QList<st_LanDeviceStru>(); };
    udpServices().clearChosenDevices = [] {};
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneName"), QStringLiteral("从机一"));
    setRole(2);
    // The program's own start-up of the UDP side, on the standard group and ports.
    installUdpServices();
    VUDPManager* slave = VUDPManager::instance();
    ASSERT_EQ(slave->receivers()->lastGroupResult(), 0) << "bind or join failed in the private network";
    ASSERT_EQ(slave->receivers()->lastCommandResult() & VUdpReceiver::BindFailed, 0);

    Peer master({"10.77.0.2", "0", "1", "主机-left wall", "10.77.0.3"});
    ASSERT_TRUE(master.printed("ready")) << master.lines().join('\n').toStdString();

    // The master's host information reaches the slave once a second.
    ASSERT_TRUE(waitFor([&] { return bus.texts.count("10.77.0.2;1") >= 2; }))
        << bus.texts.join(' ').toStdString() << log.lines().join('\n').toStdString();
    // Each machine found the other through the group.
    ASSERT_TRUE(waitFor([&] { return slave->isDeviceOnline("10.77.0.2", 0); }));
    EXPECT_EQ(slave->deviceNameByIp("10.77.0.2"), "主机-left wall");
    EXPECT_TRUE(master.printed("10.77.0.3=从机一/2")) << master.lines().join('\n').toStdString();
    // This machine's own announcement, which the group brings back, is not a device.
    EXPECT_TRUE(slave->deviceNameByIp("10.77.0.3").isEmpty());

    // A third party spoofs the master, announces someone else, claims to be a
    // master from another address and sends broken and oversized datagrams.
    const QByteArray whole = selfInfo("10.77.0.9");
    ASSERT_TRUE(multicastFrom("10.77.0.9", UdpWire::kGroupPort, selfInfo("10.77.0.2", "impostor", 0)));
    ASSERT_TRUE(multicastFrom("10.77.0.9", UdpWire::kGroupPort, selfInfo("10.77.0.50", "elsewhere", 1)));
    ASSERT_TRUE(multicastFrom("10.77.0.9", UdpWire::kGroupPort, whole.left(whole.size() - 3)));
    ASSERT_TRUE(multicastFrom("10.77.0.10", UdpWire::kGroupPort, QByteArray(20000, ' ') + whole));
    ASSERT_TRUE(sendFrom("10.77.0.11", UdpWire::kCommandPort, hostInfo("10.77.0.60")));
    ASSERT_TRUE(waitFor([&] {
        return !log.matching({"拒绝UDP数据报", "10.77.0.9"}).isEmpty() &&
               !log.matching({"拒绝UDP数据报", "10.77.0.10", "oversized"}).isEmpty() &&
               !log.matching({"拒绝UDP数据报", "10.77.0.11", "10.77.0.60"}).isEmpty();
    })) << log.lines().join('\n').toStdString();
    QTest::qWait(1500);
    EXPECT_EQ(slave->deviceNameByIp("10.77.0.2"), "主机-left wall");
    EXPECT_TRUE(slave->deviceNameByIp("10.77.0.50").isEmpty());
    EXPECT_TRUE(bus.texts.filter("10.77.0.60").isEmpty());
    EXPECT_EQ(slave->hostTable().keys(), QStringList{"10.77.0.2"});
    EXPECT_FALSE(master.printed("impostor", 100));
    EXPECT_FALSE(master.printed("10.77.0.50", 100));

    // The commands' and the program output's hooks reach this manager: as a
    // master with a chosen slave, each change is composed, refused and logged.
    {
        setRole(0, true);
        st_LanDeviceStru chosen;
        chosen.ip = QStringLiteral("10.77.0.2");
        udpServices().chosenDevices = [chosen] { return QList<st_LanDeviceStru>{chosen}; };
        const int before = log.lines().size();
        const auto opsLines = [&] { return log.lines().mid(before).filter("主机发送"); };
        CmdImpl::GlobalCtrl::globalCtrlServices().sendBlackScreen(true);
        CmdImpl::GlobalCtrl::globalCtrlServices().sendVolume(40);
        CmdImpl::playSync().sendPlayCommand(2500);
        programOutputCommands().sendProgramOutput();
        EXPECT_EQ(opsLines().size(), 8) << opsLines().join('\n').toStdString();
        EXPECT_EQ(opsLines().filter("主机发送黑屏命令至10.77.0.2，数据失败。黑屏状态值为:1").size(), 1);
        EXPECT_EQ(opsLines().filter("主机发送声音改变命令至10.77.0.2，数据失败。声音值为:40").size(), 1);
        EXPECT_EQ(opsLines().filter("主机发送播放命令至10.77.0.2，数据失败").size(), 1);
        EXPECT_EQ(opsLines().filter("主机发送节目输出命令至10.77.0.2，数据失败").size(), 1);
        udpServices().chosenDevices = [] { return QList<st_LanDeviceStru>(); };
        setRole(2);
    }

    // The master ends: the slave reports its silence once and forgets it.
    // What the master sent before it ended may still be read after (a loaded
    // machine leaves several of its once-a-second datagrams queued), but
    // nothing reports it seen once its silence was reported.
    ASSERT_TRUE(master.quit());
    ASSERT_TRUE(waitFor([&] { return bus.texts.contains("10.77.0.2;0"); }, 20000)) << bus.texts.join(' ').toStdString();
    ASSERT_TRUE(waitFor([&] { return slave->deviceNameByIp("10.77.0.2").isEmpty(); }, 20000));
    QTest::qWait(3500);
    EXPECT_EQ(bus.texts.count("10.77.0.2;0"), 1);
    EXPECT_EQ(bus.texts.mid(bus.texts.indexOf("10.77.0.2;0")).count("10.77.0.2;1"), 0) << bus.texts.join(' ').toStdString();
    EXPECT_TRUE(slave->hostTable().isEmpty());
}

}  // namespace
