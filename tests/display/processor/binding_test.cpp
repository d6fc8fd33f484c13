// The processor binding with the real device library and the stand-in
// processor, over loopback UDP and a socat pty pair: the link follows
// processor mode and the link settings, a connection with an empty card model
// reads the whole device once, every full read sends the switch length and
// the empty window groups, a lost processor is logged and found again, and
// the library's callbacks reach the main thread.
#include "linkfixture.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "devicelib/simulator.h"
#include "display/processor/r6cardsmanager.h"
#include "display/processor/r6manager.h"
#include "tests/logcapture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace processortest;
using devicesim::Simulator;

namespace {

// The window block with both groups empty: tag, marker, length 6, two counts of 0.
const devicesim::Bytes kNoWindows{0xF3, 0xAA, 0, 6, 0, 0};

// Counts the processor's bus messages and notes the thread each arrived on.
class BusCounter : public QObject
{
public:
    BusCounter()
    {
        for (int id : {int(MsgId::ProcessorReadStarted), int(MsgId::ProcessorDataRefreshed)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    // A counter lives only as long as its test, so it leaves the bus before it is destroyed.
    ~BusCounter() override { VMsgEngine::instance()->unsubscribeAll(this); }

    int readStarted = 0;
    int refreshed = 0;
    bool offMainThread = false;

protected:
    // Bus messages arrive as Qt events whose type is the message id. The thread flag is never
    // reset, so a single delivery on a wrong thread stays visible to the end.
    void customEvent(QEvent* event) override
    {
        offMainThread = offMainThread || QThread::currentThread() != qApp->thread();
        if (int(event->type()) == MsgId::ProcessorReadStarted)
            ++readStarted;
        else if (int(event->type()) == MsgId::ProcessorDataRefreshed)
            ++refreshed;
    }
};

// The binding's link reports, as a receiver on the main thread sees them.
class ConnectionRecorder : public QObject
{
public:
    ConnectionRecorder()
    {
        // With this object as context Qt runs the lambda on the recorder's thread. A signal
        // emitted on another thread is queued, so reports fill only while the event loop runs,
        // which is why tests wait for them.
        connect(R6Manager::instance(), &R6Manager::Signal_R6Connected, this, [this](bool connected) {
            offMainThread = offMainThread || QThread::currentThread() != qApp->thread();
            reports.append(connected);
        });
    }
    QList<bool> reports;
    bool offMainThread = false;
};

class ProcessorBinding : public ::testing::Test
{
protected:
    // The binding exists before any mode switch, as the program's start-up makes it.
    void SetUp() override { manager(); }

    void TearDown() override
    {
        // Processor mode ends first, while the simulators still run, so the link is closed by the
        // binding and not lost. Only then are they stopped and the folder of the serial line
        // removed.
        setProcessorMode(false);
        EXPECT_FALSE(manager()->isConnected()) << "processor mode off leaves the connected state";
        EXPECT_EQ(manager()->heldLink().kind, R6LinkTarget::Kind::None);
        m_sim.stop();
        m_otherSim.stop();
        if (!m_serialFolder.empty()) {
            unsetenv("OST_SERIAL_DIR");
            std::filesystem::remove_all(m_serialFolder);
        }
        // Gives late events time to arrive here instead of in the next test.
        settle(50);
    }

    static R6Manager* manager() { return R6Manager::instance(); }

    // The port is known only once the simulator runs, and the settings must be in place before the
    // mode goes on, since that opens the link. A failed ASSERT ends this helper only, not the test
    // that called it.
    void connectOverNetwork()
    {
        const int port = m_sim.startUdp();
        ASSERT_GT(port, 0);
        useNetwork(port);
        setProcessorMode(true);
        ASSERT_TRUE(waitFor([] { return manager()->isConnected(); })) << "no connection over UDP";
    }

    void connectOverSerial()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/ost-r6-serial-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        // Stored before anything else can fail, so TearDown removes the folder even when the pty
        // pair does not start.
        m_serialFolder = pattern;
        setenv("OST_SERIAL_DIR", pattern, 1);
        ASSERT_TRUE(m_sim.startSerial(m_serialFolder, 5)) << "socat pty pair";
        useSerial(5);
        setProcessorMode(true);
        ASSERT_TRUE(waitFor([] { return manager()->isConnected(); })) << "no connection over the serial line";
    }

    // The first full read after a connection has ended.
    void waitForFirstRead(BusCounter& bus)
    {
        // The end of the read is seen on the bus, the window groups at the device. Waiting for
        // both keeps frames still under way out of a test's later counts.
        ASSERT_TRUE(waitFor([&] { return bus.refreshed >= 1; })) << "the full read did not end";
        ASSERT_TRUE(m_sim.waitFor(0xAA, 2, 5000)) << "the window groups were not sent after the read";
    }

    KeepLinkSettings m_keep;
    Simulator m_sim;
    // A second processor for the test that moves the link; stopping it in the other tests has no
    // effect.
    Simulator m_otherSim;
    std::string m_serialFolder;
};

}  // namespace

TEST_F(ProcessorBinding, ProcessorModeOpensTheNetworkLinkAndAnEmptyCardModelReadsTheDeviceOnce)
{
    // An empty card model is what makes the binding read the device, so a model left by another
    // test would change the whole course.
    ASSERT_TRUE(R6CardsManager::instance()->isEmpty());
    ASSERT_NE(manager()->getR6Func(), nullptr);
    // Both recorders exist before the link opens, so the first message and the first report can't
    // be missed.
    BusCounter bus;
    ConnectionRecorder connection;
    connectOverNetwork();
    EXPECT_EQ(manager()->heldLink().kind, R6LinkTarget::Kind::Network);
    waitForFirstRead(bus);

    EXPECT_EQ(bus.readStarted, 1) << "one busy notice for the full read";
    EXPECT_EQ(bus.refreshed, 1);
    EXPECT_FALSE(bus.offMainThread) << "the bus messages reach their receivers on the main thread";
    EXPECT_TRUE(waitFor([&] { return connection.reports == QList<bool>{true}; }, 5000));
    EXPECT_FALSE(connection.offMainThread);
    // One full read: each status query once; then the switch length and the
    // window groups alone, never the stored model's whole set.
    for (int query : {5, 2, 3, 9, 8})
        EXPECT_EQ(m_sim.countOf(0xA5, std::uint8_t(query)), 1) << "query " << query;
    // This query may be sent more than once, so only a lower bound is checked.
    EXPECT_GE(m_sim.countOf(0xA5, 6), 1);
    EXPECT_EQ(m_sim.countOf(0xAA, 3), 1);
    for (const devicesim::ReceivedFrame& f : m_sim.received()) {
        // The frames of a stored model use the same command and sub number, so the block count and
        // the first tag tell them apart: one block, tagged 0xF3.
        if (f.command == 0xAA && f.sub == 2) {
            EXPECT_EQ(f.blocks, 1) << "only the window groups";
            ASSERT_FALSE(f.payload.empty());
            EXPECT_EQ(f.payload[0], 0xF3);
        }
    }
    // The device's card slots reached the binding's copy.
    EXPECT_EQ(manager()->deviceInfo(), [] {
        R6HardwareInfo info;
        R6Manager::instance()->getR6Func()->GetDeviceInfo(info);
        return info;
    }());
    // Two default records would be equal too, so the check above means something only together
    // with this one.
    EXPECT_NE(manager()->deviceInfo(), R6HardwareInfo{});
    EXPECT_TRUE(waitFor([] {
        return processorLog().contains(QStringLiteral("R6连接成功。"));
    }, 5000));
}

TEST_F(ProcessorBinding, ProcessorModeOpensTheSerialLinkAndClosesItWhenItEnds)
{
    BusCounter bus;
    ConnectionRecorder connection;
    connectOverSerial();
    EXPECT_EQ(manager()->heldLink().kind, R6LinkTarget::Kind::Serial);
    EXPECT_EQ(manager()->heldLink().serialPort, 5);
    waitForFirstRead(bus);
    EXPECT_EQ(bus.readStarted, 1);
    ASSERT_TRUE(waitFor([&] { return connection.reports == QList<bool>{true}; }, 5000));

    connection.reports.clear();
    setProcessorMode(false);
    EXPECT_FALSE(manager()->isConnected());
    // Checked without waiting: the report is there once setProcessorMode has returned.
    EXPECT_EQ(connection.reports, QList<bool>{false});
    // The link is closed: the heartbeat that an open link sends every second stops.
    m_sim.clearReceived();
    // Two and a half seconds cover at least two beats of an open link, so silence here shows that
    // it is closed.
    settle(2500);
    EXPECT_EQ(m_sim.received().size(), 0u);
}

TEST_F(ProcessorBinding, AConnectionWithStoredCardsSendsThemAgainInsteadOfReadingTheDevice)
{
    BusCounter bus;
    connectOverNetwork();
    waitForFirstRead(bus);
    // Clears the shared card model on every way out, also after a failed ASSERT; otherwise later
    // tests would find stored cards and never see a full read.
    struct ClearCards
    {
        ~ClearCards() { R6CardsManager::instance()->clear(); }
    } clearCards;
    // Filled from what the first connection read, so this has to come after waitForFirstRead.
    R6CardsManager::instance()->buildFromDevice();
    ASSERT_FALSE(R6CardsManager::instance()->isEmpty());

    // The processor is connected again with the card model stored.
    setProcessorMode(false);
    m_sim.clearReceived();
    setProcessorMode(true);
    ASSERT_TRUE(waitFor([] { return manager()->isConnected(); }));
    // The whole set is a frame with five blocks; the window groups alone make a frame with one.
    auto wholeSetSent = [&] {
        for (const devicesim::ReceivedFrame& f : m_sim.received())
            if (f.command == 0xAA && f.sub == 2 && f.blocks == 5)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(wholeSetSent)) << "the stored model's whole set did not go out";
    // The one notice stems from the first connection, as the counter was not reset in between. The
    // received frames were cleared, so there the expected count is zero.
    EXPECT_EQ(bus.readStarted, 1) << "no busy notice: the device is not read";
    EXPECT_EQ(m_sim.countOf(0xA5, 5), 0) << "no full read";
}

TEST_F(ProcessorBinding, EveryFullReadSendsTheSwitchLengthInFramesAndEmptiesTheWindowGroups)
{
    BusCounter bus;
    connectOverNetwork();
    waitForFirstRead(bus);
    R6Func* func = manager()->getR6Func();
    // The length is turned into frames at 60 per second and cut off, not rounded: 1010 ms is 60.6
    // and gives 60, 10 ms is 0.6 and gives 0. A negative length gives 0.
    const struct
    {
        int lengthMs;
        int frames;
    } cases[] = {{1000, 60}, {10, 0}, {1010, 60}, {500, 30}, {-200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengthMs);
        settings()->setValue(QStringLiteral("SwitchEffLen"), c.lengthMs);
        // The device shows a window in each group; the read brings them back.
        R6Window window;
        window.right = 640;
        window.bottom = 360;
        ASSERT_TRUE(func->AddWindow(0, window));
        ASSERT_TRUE(func->AddWindow(1, window));
        // Cleared first, so that the wait below can end only with the frame that carries the new
        // windows.
        m_sim.clearReceived();
        func->SetValue2(8);
        ASSERT_TRUE(m_sim.waitFor(0xAA, 2, 5000));
        // Confirms that the device really holds windows before the read; otherwise finding the
        // groups empty afterwards would prove nothing.
        ASSERT_NE(m_sim.state().configBlocks[0xF3], kNoWindows);

        // The counter runs on through all cases, so the end of this read is recognised by growth
        // and not by a fixed number.
        const int refreshed = bus.refreshed;
        m_sim.clearReceived();
        func->RequestAll();
        ASSERT_TRUE(waitFor([&] { return bus.refreshed > refreshed; })) << "the read did not end";
        ASSERT_TRUE(m_sim.waitFor(0xAA, 2, 5000));
        EXPECT_EQ(m_sim.countOf(0xAA, 3), 1);
        const Simulator::State device = m_sim.state();
        EXPECT_EQ(device.switchMode, 0);
        EXPECT_EQ(device.switchLength, c.frames);
        // The groups must be empty on both sides, in the library and in the device's own block.
        EXPECT_EQ(func->GetWindowCount(0), 0);
        EXPECT_EQ(func->GetWindowCount(1), 0);
        EXPECT_EQ(device.configBlocks.at(0xF3), kNoWindows);
    }
}

TEST_F(ProcessorBinding, ALostProcessorIsLoggedAndLookedForUntilItAnswersAgain)
{
    BusCounter bus;
    ConnectionRecorder connection;
    connectOverNetwork();
    waitForFirstRead(bus);
    ASSERT_TRUE(waitFor([&] { return connection.reports == QList<bool>{true}; }, 5000));
    connection.reports.clear();
    const QString lost = QStringLiteral("R6连接失败。");
    // The log may already hold this line from earlier tests, so only the increase is checked.
    const int lostBefore = processorLog().count(lost);

    // The simulator keeps running but stops answering, so the loss can be noticed only by missing
    // answers. That takes time, hence the long limit.
    m_sim.setSilent(true);
    ASSERT_TRUE(waitFor([] { return !manager()->isConnected(); }, 20000)) << "the silence was not noticed";
    EXPECT_TRUE(waitFor([&] { return processorLog().count(lost) == lostBefore + 1; }, 5000));
    EXPECT_EQ(manager()->heldLink().kind, R6LinkTarget::Kind::Network) << "the binding keeps looking";

    m_sim.setSilent(false);
    ASSERT_TRUE(waitFor([] { return manager()->isConnected(); }, 20000)) << "the returning processor was not found";
    // The reports were cleared after the first connection, so they hold just the loss and the
    // return, in that order.
    EXPECT_TRUE(waitFor([&] { return connection.reports == QList<bool>{false, true}; }, 5000));
    // Back again with the card model still empty: the device is read again.
    EXPECT_TRUE(waitFor([&] { return bus.readStarted == 2 && bus.refreshed >= 2; }));
}

TEST_F(ProcessorBinding, ChangedLinkSettingsMoveTheLinkWhileProcessorModeIsOn)
{
    ConnectionRecorder connection;
    connectOverNetwork();
    ASSERT_TRUE(waitFor([&] { return connection.reports == QList<bool>{true}; }, 5000));
    connection.reports.clear();
    // The settings unchanged: the link stays as it is.
    manager()->followLinkSettings();
    // Leaves time for a needless reconnect to show up in the reports before they are checked.
    settle(200);
    EXPECT_TRUE(manager()->isConnected());
    EXPECT_TRUE(connection.reports.isEmpty());

    // The first processor keeps running and answering, so only the changed port can be the reason
    // for the move.
    const int otherPort = m_otherSim.startUdp();
    ASSERT_GT(otherPort, 0);
    useNetwork(otherPort);
    manager()->followLinkSettings();
    // The held target changes within the call; the connection itself follows later and has to be
    // waited for.
    EXPECT_EQ(manager()->heldLink().port, otherPort);
    ASSERT_TRUE(waitFor([] { return manager()->isConnected(); }));
    EXPECT_GE(m_otherSim.countOf(0xA5, 1), 1) << "the other processor got the handshake";
    // The old link was left first.
    EXPECT_TRUE(waitFor([&] { return connection.reports == (QList<bool>{false, true}); }, 5000));
}

TEST_F(ProcessorBinding, SettingsThatDescribeNoLinkOpenNothingAndAreLoggedOnce)
{
    // Mode 1 takes the serial fields and mode 0 the address. The fields not under test hold usable
    // values, so the expected log line can come only from the one that is wrong. A missing port,
    // port 0 and text after the port all count as a bad address.
    const struct
    {
        int mode;
        QString address;
        QString com;
        int baud;
        const char* logged;
    } cases[] = {
        {1, QStringLiteral("127.0.0.1:5000"), QObject::tr("无"), 7, "no serial port is chosen"},
        {1, QStringLiteral("127.0.0.1:5000"), QStringLiteral("/dev/ttyUSB0"), 7, "is not one the processor link can open"},
        {1, QStringLiteral("127.0.0.1:5000"), QStringLiteral("COM3"), 8, "baud index 8"},
        {0, QStringLiteral("300.1.1.1:5000"), QStringLiteral("COM3"), 7, "is not an IPv4 address"},
        {0, QStringLiteral("127.0.0.1:0"), QStringLiteral("COM3"), 7, "is not an IPv4 address"},
        {0, QStringLiteral("127.0.0.1"), QStringLiteral("COM3"), 7, "is not an IPv4 address"},
        {0, QStringLiteral("127.0.0.1:5000; rm -rf /"), QStringLiteral("COM3"), 7, "is not an IPv4 address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        settings()->setValue(QStringLiteral("N2ConnectModeWithR6"), c.mode);
        settings()->setValue(QStringLiteral("R6OfIpAddressSplitPort"), c.address);
        settings()->setValue(QStringLiteral("N2COMNameWithR6"), c.com);
        settings()->setValue(QStringLiteral("N2BaudRateWithR6"), c.baud);
        LogCapture log;
        setProcessorMode(true);
        // Together with the mode switch this makes three attempts with the same settings, yet only
        // one line may be logged.
        manager()->followLinkSettings();
        manager()->followLinkSettings();
        EXPECT_EQ(manager()->heldLink().kind, R6LinkTarget::Kind::None);
        EXPECT_FALSE(manager()->isConnected());
        EXPECT_EQ(log.lines().filter(QLatin1String(c.logged)).size(), 1) << log.lines().join('\n').toStdString();
        // Ends the mode so that the next case starts with a real switch and its own message.
        setProcessorMode(false);
    }
}
