// Host-to-slave messages through real loopback sockets: a master's host
// information reaches its chosen slaves only with preplan linkage on, a slave
// reports each master it hears (2402 "address;1") and each that falls silent
// once ("address;0"), a spoofed master is refused, and the global changes
// composed for the slaves are refused by the gate and logged per device.
#include "tests/logcapture.h"
#include "udptest.h"

#include <QNetworkDatagram>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace udptest;

// Each case starts as a slave (role 2) with a manager of its own on free ports. Datagrams go
// through real sockets, while the age of a master is measured on a tick the case moves by hand, so
// expiry can be tested to the millisecond without sleeping.
class UdpHostMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setHostIpAddress(QStringLiteral("127.0.0.1"));
        // The lambda reads the fixture's list when it is called, so a case can change the chosen
        // devices after the manager exists.
        udpServices().chosenDevices = [this] { return chosen; };
        udpServices().clearChosenDevices = [this] { chosen.clear(); };
        udpServices().bindFailedWarning = [](const QString&, const QString&) {};
        setRole(2);
        manager = std::make_unique<VUDPManager>(testEndpoints());
        manager->setTickSource(tick.source());
    }
    // The manager's tick source points into the fixture's tick, and the services point at its
    // list, so the manager goes while both still exist.
    void TearDown() override { manager.reset(); }

    static st_LanDeviceStru device(const QString& ip)
    {
        st_LanDeviceStru d;
        d.ip = ip;
        d.role = 2;
        return d;
    }
    // Runs the silence check directly instead of waiting for a timer, then lets the queued reports
    // reach the recorder.
    void expireCheck()
    {
        manager->onConnectStatusCheckTimeOut();
        QCoreApplication::processEvents();  // 2402 is posted queued
    }

    // Declared first so that it saves the settings before SetUp changes them and is destroyed
    // last, putting them back once nothing else in the fixture is left.
    Restore restore;
    QList<st_LanDeviceStru> chosen;
    ManualTick tick;
    std::unique_ptr<VUDPManager> manager;
};

TEST_F(UdpHostMessages, ASlaveReportsEachMasterAndItsSilenceOnce)
{
    LogCapture log;
    MasterSeenRecorder bus;
    const quint16 port = manager->endpoints().commandPort;
    ASSERT_TRUE(sendFrom("127.0.0.2", port, hostInfo("127.0.0.2")));
    ASSERT_TRUE(waitFor([&] { return bus.texts.size() == 1; }));
    EXPECT_EQ(bus.texts, QStringList{"127.0.0.2;1"});
    EXPECT_EQ(log.matching({"从机接收主机发送信息成功: IP地址:127.0.0.2, 勾选状态为:1"}).size(), 1);

    // A second master choosing the same slave, a second later.
    tick.now += 1000;
    ASSERT_TRUE(sendFrom("127.0.0.3", port, hostInfo("127.0.0.3")));
    ASSERT_TRUE(sendFrom("127.0.0.2", port, hostInfo("127.0.0.2")));
    ASSERT_TRUE(waitFor([&] { return bus.texts.size() == 3; }));
    EXPECT_EQ(bus.texts.mid(1), QStringList({"127.0.0.3;1", "127.0.0.2;1"}));

    // Spoofed (another sender's address, the any address), unchecked, and
    // types this port does not act on: no report.
    ASSERT_TRUE(sendFrom("127.0.0.9", port, hostInfo("127.0.0.4")));
    ASSERT_TRUE(sendFrom("127.0.0.9", port, hostInfo("0.0.0.0")));
    ASSERT_TRUE(sendFrom("127.0.0.5", port, hostInfo("127.0.0.5", false)));
    ASSERT_TRUE(sendFrom("127.0.0.6", port, UdpWire::envelope(10001, selfInfo("127.0.0.6"))));
    ASSERT_TRUE(sendFrom("127.0.0.7", port, UdpWire::envelope(10003, R"({"expected":5})")));
    ASSERT_TRUE(sendFrom("127.0.0.8", port, QByteArray(9000, '{')));
    // A missing report cannot be waited for, so the case waits for log lines that show the
    // unchecked and the oversized datagrams were handled; the short wait after it gives a stray
    // queued report time to arrive.
    ASSERT_TRUE(waitFor([&] { return !log.matching({"勾选状态为:0"}).isEmpty() && !log.matching({"127.0.0.8"}).isEmpty(); }));
    QTest::qWait(100);
    EXPECT_EQ(bus.texts.size(), 3);
    EXPECT_EQ(manager->hostTable().keys(), QStringList({"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(log.matching({"拒绝UDP数据报", "127.0.0.9", "names 127.0.0.4 but came from another address"}).size(), 1);
    EXPECT_EQ(log.matching({"从机接收主机发送信息成功: IP地址:127.0.0.5, 勾选状态为:0"}).size(), 1);
    EXPECT_EQ(log.matching({"拒绝UDP数据报", "127.0.0.8", "oversized"}).size(), 1);

    // 127.0.0.3 was heard 3000 ms before the check and stays; 127.0.0.2 too.
    tick.now += 3000;
    expireCheck();
    EXPECT_EQ(bus.texts.size(), 3);
    // The limit is strict: both masters were last heard at 101000, so at 104000 their age is 3000
    // and they stay, and at 104001 it is 3001 and they expire.
    tick.now += 1;
    expireCheck();
    EXPECT_EQ(bus.texts.mid(3), QStringList({"127.0.0.2;0", "127.0.0.3;0"}));
    // Expired masters have left the table, so a later check finds nothing to report again.
    tick.now += 5000;
    expireCheck();
    EXPECT_EQ(bus.texts.size(), 5) << "a master's silence is reported once";
    EXPECT_TRUE(manager->hostTable().isEmpty());
}

TEST_F(UdpHostMessages, OnlyASlaveHandlesHostInformation)
{
    LogCapture log;
    MasterSeenRecorder bus;
    for (int role : {0, 1}) {
        setRole(role);
        ASSERT_TRUE(sendFrom("127.0.0.2", manager->endpoints().commandPort, hostInfo("127.0.0.2")));
    }
    ASSERT_TRUE(waitFor([&] { return log.matching({"从机接收主机发送信息失败: IP地址:, 勾选状态为:0"}).size() == 2; }));
    // Back to a slave, so that the refusal below can only come from the message, which carries no
    // host address.
    setRole(2);
    EXPECT_FALSE(manager->onHostInfo(QJsonObject{{"OstrevaneDeviceMsg", 10002}}, QHostAddress("127.0.0.2")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(bus.texts.isEmpty());
    EXPECT_TRUE(manager->hostTable().isEmpty());
}

TEST_F(UdpHostMessages, AMasterTellsItsChosenSlavesOnlyWithLinkage)
{
    // Two slaves listening on the command port at addresses of their own.
    const quint16 port = manager->endpoints().commandPort;
    QUdpSocket slaveA, slaveB;
    // Binding to a specific address keeps the two slaves' datagrams apart on one port number, and
    // ShareAddress lets the binds succeed beside another socket on that port.
    ASSERT_TRUE(slaveA.bind(QHostAddress("127.0.0.21"), port, QAbstractSocket::ShareAddress));
    ASSERT_TRUE(slaveB.bind(QHostAddress("127.0.0.22"), port, QAbstractSocket::ShareAddress));
    chosen = {device("127.0.0.22"), device("127.0.0.21"), device("127.0.0.22")};

    LogCapture log;
    setRole(0, false);
    manager->onSendHostInfoTimeOut();
    // Without linkage a master still returns one result per target, here a single -1 for not sent.
    EXPECT_EQ(manager->sendHostInfo({{"127.0.0.21", true}}), QList<qint64>{-1});
    QTest::qWait(300);
    EXPECT_FALSE(slaveA.hasPendingDatagrams());
    EXPECT_FALSE(slaveB.hasPendingDatagrams());
    EXPECT_TRUE(log.lines().filter("127.0.0.2").isEmpty()) << "no line without linkage";

    setRole(0, true);
    manager->onSendHostInfoTimeOut();
    for (QUdpSocket* slave : {&slaveA, &slaveB}) {
        ASSERT_TRUE(waitFor([&] { return slave->hasPendingDatagrams(); }));
        const QNetworkDatagram got = slave->receiveDatagram();
        // The sender address must equal the hostIP inside the message, since a slave refuses host
        // information that names another address.
        EXPECT_EQ(got.senderAddress(), QHostAddress("127.0.0.1"));
        const UdpWire::Message m = UdpWire::parse(got.data());
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.type, 10002);
        EXPECT_EQ(m.params.value("hostIP").toString(), "127.0.0.1");
        EXPECT_TRUE(m.params.value("checkStatus").toBool());
    }
    // A backup with chosen devices sends no host information: once what the
    // master's timer sent is read, a backup's timer sends nothing more.
    setRole(1, true);
    // An empty list, unlike the -1 above, means the backup did not even try the target.
    EXPECT_TRUE(manager->sendHostInfo({{"127.0.0.21", true}}).isEmpty());
    QTest::qWait(100);
    // Empties the socket of datagrams left from the master's turn, which would otherwise look like
    // the backup's.
    while (slaveA.hasPendingDatagrams())
        slaveA.receiveDatagram();
    manager->onSendHostInfoTimeOut();
    QTest::qWait(1500);
    EXPECT_FALSE(slaveA.hasPendingDatagrams());
}

TEST_F(UdpHostMessages, GlobalChangesForTheSlavesAreRefusedAndLoggedPerDevice)
{
    setRole(0, true);
    chosen = {device("127.0.0.21"), device("127.0.0.22")};
    {
        LogCapture log;
        // One -1 per chosen device, for the black screen command alone; the edit mode switch
        // logged ahead of it adds two lines but no results.
        EXPECT_EQ(manager->sendBlackScreenCommand(true), QList<qint64>({-1, -1}));
        const QStringList lines = log.lines().filter("主机发送");
        EXPECT_EQ(lines, QStringList({"主机发送切换编辑模式命令至127.0.0.21，数据失败。",
                                      "主机发送切换编辑模式命令至127.0.0.22，数据失败。",
                                      "主机发送黑屏命令至127.0.0.21，数据失败。黑屏状态值为:1",
                                      "主机发送黑屏命令至127.0.0.22，数据失败。黑屏状态值为:1"}));
    }
    const struct
    {
        std::function<QList<qint64>()> call;
        const char* line;
    } ops[] = {
        {[&] { return manager->sendPlayCommand(1200); }, "主机发送播放命令至127.0.0.22，数据失败"},
        {[&] { return manager->sendPauseCommand(1200); }, "主机发送暂停命令至127.0.0.22，数据失败"},
        {[&] { return manager->sendStopCommand(0); }, "主机发送停止命令至127.0.0.22，数据失败"},
        {[&] { return manager->sendVolumeCommand(35); }, "主机发送声音改变命令至127.0.0.22，数据失败。声音值为:35"},
        {[&] { return manager->sendMuteCommand(false); }, "主机发送静音命令至127.0.0.22，数据失败。静音状态值为:0"},
        {[&] { return manager->sendLockCommand(true); }, "主机发送锁定命令至127.0.0.22，数据失败。锁定状态值为:1"},
        {[&] { return manager->sendProgramOutputCommand(); }, "主机发送节目输出命令至127.0.0.22，数据失败"},
    };
    for (const auto& op : ops) {
        LogCapture log;
        EXPECT_EQ(op.call(), QList<qint64>({-1, -1})) << op.line;
        // Four lines are two messages for two devices: the command itself accounts for one line
        // per device, and the other two come from a further message, as with the edit mode switch
        // above.
        EXPECT_EQ(log.lines().filter("主机发送").size(), 4) << op.line;
        EXPECT_EQ(log.lines().filter(QString::fromUtf8(op.line)).size(), 1) << op.line;
    }

    // No chosen device, or a slave: nothing composed, nothing logged.
    for (auto setUp : std::initializer_list<std::function<void()>>{[&] { chosen.clear(); }, [&] {
             // The list is filled again so that the slave role is the only reason nothing is sent;
             // in the step before, the role was still master and the empty list was the reason.
             chosen = {device("127.0.0.21")};
             setRole(2);
         }}) {
        setUp();
        LogCapture log;
        EXPECT_TRUE(manager->sendBlackScreenCommand(true).isEmpty());
        EXPECT_TRUE(log.lines().filter("主机发送").isEmpty());
    }
    EXPECT_FALSE(isHostDeviceRole());
    setRole(-1);
    EXPECT_FALSE(isHostDeviceRole());
    // A backup counts as a host device here, even though it sends no host information.
    setRole(1);
    EXPECT_TRUE(isHostDeviceRole());
}

}  // namespace
