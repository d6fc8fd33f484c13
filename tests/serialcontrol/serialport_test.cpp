// The serial controllers on real ptys (a socat pair) with a Python peer on the
// far end: ports open at the line settings and bad ports are logged and left
// closed; central-control frames from a table are answered and acted on;
// hostile bytes are dropped and the reader finds the next frame; the linkage
// device's user mode, from the controller and from the tablet's bus message;
// the manager made from the settings.
#include "serialpeer.h"

#include "commands/globalcommands.h"
#include "control/centralframe.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "logcapture.h"
#include "keepservices.h"
#include "serialcontrol/disppanelcontrol.h"
#include "serialcontrol/serialcontrolmanager.h"
#include "serialcontrol/serialportcontrol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace CmdImpl::GlobalCtrl;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

VMachineLoad fixedLoad()
{
    VMachineLoad load;
    load.cpu = 12;
    load.gpu = 34;
    load.memory = 56;
    load.disk = 78;
    return load;
}

class SerialControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        ASSERT_TRUE(pair.ready()) << "socat made no pty pair";
        peer = std::make_unique<SerialPeer>(pair.peerEnd());
        ASSERT_TRUE(peer->ready()) << "the Python peer did not start";
    }
    void TearDown() override { peer.reset(); }

    std::unique_ptr<CSerialPortControl> openController(int kind = CSerialPortControl::CentralControl)
    {
        auto controller = std::make_unique<CSerialPortControl>(pair.programEnd(), kind);
        controller->setLoadSource(fixedLoad);
        return controller;
    }

    PtyPair pair;
    std::unique_ptr<SerialPeer> peer;
};

}  // namespace

TEST_F(SerialControl, APortOpensAtTheLineSettingsAndIsNamedWhileOpen)
{
    auto controller = openController();
    EXPECT_EQ(controller->status(), CSerialPortControl::Open);
    EXPECT_EQ(controller->portName(), pair.programEnd());
    // What the port was set to, read back from the line itself.
    const int fd = ::open(QFile::encodeName(pair.programEnd()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios line{};
    ASSERT_EQ(::tcgetattr(fd, &line), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetispeed(&line), speed_t(B115200));
    EXPECT_EQ(::cfgetospeed(&line), speed_t(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, tcflag_t(0));
    EXPECT_EQ(line.c_cflag & CSTOPB, tcflag_t(0));
    EXPECT_EQ(line.c_cflag & CRTSCTS, tcflag_t(0));

    // Closing forgets the name and reports status 0.
    QList<int> statuses;
    QObject::connect(controller.get(), &CSerialPortControl::serialPortStatus, [&](int s) { statuses << s; });
    EXPECT_TRUE(controller->reopenPort(QStringLiteral("none")));
    EXPECT_EQ(controller->status(), CSerialPortControl::NotSet);
    EXPECT_TRUE(controller->portName().isEmpty());
    EXPECT_EQ(statuses.value(statuses.size() - 1, -1), 0);
}

TEST(SerialPorts, APortThatCannotBeOpenedIsLoggedAndLeftClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath(QStringLiteral("not-a-tty"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct
    {
        QString port;
        int status;
        bool logged;
    } cases[] = {
        {QStringLiteral("/dev/ttyNoSuchPort9"), CSerialPortControl::OpenFailed, true},
        {QStringLiteral("ttyNoSuchPort9"), CSerialPortControl::OpenFailed, true},
        {plainFile, CSerialPortControl::OpenFailed, true},
        {QStringLiteral("none"), CSerialPortControl::NotSet, false},
        {QStringLiteral("com-1"), CSerialPortControl::NotSet, false},
        {QString(), CSerialPortControl::NotSet, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        LogCapture log;
        CSerialPortControl controller(c.port, CSerialPortControl::Linkage);
        EXPECT_EQ(controller.status(), c.status);
        EXPECT_FALSE(controller.hasPortObject());
        EXPECT_TRUE(controller.portName().isEmpty());
        EXPECT_EQ(!log.matching({QStringLiteral("could not be opened"), c.port}).isEmpty(), c.logged)
            << log.lines().join('\n').toStdString();
        // Nothing can be sent, and nothing breaks.
        EXPECT_FALSE(controller.sendUserMode(0));
        EXPECT_FALSE(controller.sendFrame());
    }
}

TEST_F(SerialControl, TheLinkageDeviceGetsItsUserModeFrame)
{
    auto linkage = openController(CSerialPortControl::Linkage);
    const struct
    {
        int index;
        bool sent;
        const char* frame;
    } cases[] = {
        {0, true, "e901110100fc0d0a"},
        {31, true, "e901112000" "1b0d0a"},
        {7, true, "e901110800" "030d0a"},
        {32, false, ""},
        {-1, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(linkage->sendUserMode(c.index), c.sent);
        if (c.sent) {
            EXPECT_EQ(peer->read(8).toHex(), QByteArray(c.frame));
        }
    }
    EXPECT_TRUE(peer->drain(0.3).isEmpty()) << "an invalid mode wrote nothing";
}

TEST_F(SerialControl, OnlyTheLinkageControllerFollowsTheTabletsUserMode)
{
    PtyPair second;
    ASSERT_TRUE(second.ready());
    SerialPeer centralPeer(second.peerEnd());
    ASSERT_TRUE(centralPeer.ready());
    auto linkage = openController(CSerialPortControl::Linkage);
    CSerialPortControl central(second.programEnd(), CSerialPortControl::CentralControl);
    ASSERT_EQ(central.status(), CSerialPortControl::Open);

    auto post = [](const QString& text) {
        VMsgEngine::instance()->postString(MsgId::TabletUserMode, nullptr, text.toLocal8Bit().toStdString(), false);
    };
    const QString own = pair.programEnd();
    const struct
    {
        QString text;
        const char* frame;  // what the linkage device gets; empty for nothing
    } cases[] = {
        {"4*3", "e90111050000" "0d0a"},
        // The same mode again for another port is sent again ...
        {"4*3", "e90111050000" "0d0a"},
        // ... for this port it is not.
        {"4*" + own, ""},
        {"6*" + own, "e90111070002" "0d0a"},
        // Texts that do not split into mode and port are ignored.
        {"9", ""},
        {"9*1*2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        post(c.text);
        if (*c.frame) {
            EXPECT_EQ(peer->read(8).toHex(), QByteArray(c.frame));
        } else {
            EXPECT_TRUE(peer->drain(0.3).isEmpty());
        }
    }
    EXPECT_TRUE(centralPeer.drain(0.3).isEmpty()) << "the central-control port got a user mode";
}

namespace {

// The central control's frames, each with the reply it gets; the settings and
// black output they act on are checked after the table.
class CentralFrames : public SerialControl
{
protected:
    void SetUp() override
    {
        SerialControl::SetUp();
        auto* settings = VConfiger::instance();
        saved.append({"Volume", settings->getInt(QStringLiteral("Volume"))});
        for (const char* name : {"Mute", "RT_BlackOutput", "RT_MuteQuitBlack", "BlackNoAudio"})
            saved.append({name, settings->getBool(QLatin1String(name))});
        settings->setValue(QStringLiteral("Volume"), 50);
        settings->setValue(QStringLiteral("Mute"), false);
        settings->setValue(QStringLiteral("RT_BlackOutput"), false);
        settings->setValue(QStringLiteral("BlackNoAudio"), false);
        VGlobalCtrlServices services = keep.saved();
        services.blackScreen = [](bool black) { VConfiger::instance()->setValue(QStringLiteral("RT_BlackOutput"), black); };
        services.setSystemVolume = [](int) { return true; };
        setGlobalCtrlServices(services);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            VConfiger::instance()->setValue(QLatin1String(name), value);
        SerialControl::TearDown();
    }

    KeepServices<VGlobalCtrlServices> keep{globalCtrlServices(), setGlobalCtrlServices};
    QList<QPair<const char*, QVariant>> saved;
};

bool setting(const char* name)
{
    return VConfiger::instance()->getBool(QLatin1String(name));
}
int number(const char* name)
{
    return VConfiger::instance()->getInt(QLatin1String(name));
}

}  // namespace

TEST_F(CentralFrames, EachGroupsFramesAreAnsweredAndActedOn)
{
    using CentralFrame::build;
    auto controller = openController();
    // A project is open: the show may be driven.
    VMsgEngine::instance()->postMessage(MsgId::ProjectClosing, false);
    ASSERT_TRUE(controller->isEnabled());

    const QByteArray play = build(0, 21, hex("03"));
    QByteArray playEcho = play;
    playEcho[5] = char(0x11);
    ASSERT_TRUE(CentralFrame::complete(playEcho));
    const struct
    {
        const char* what;
        QByteArray request;
        QByteArray reply;  // empty: none
        std::function<bool()> acted;
    } cases[] = {
        {"system detect", build(0, 0, hex("55")), build(0, 0, hex("11111111")),
         [&] { return controller->controlMode() == 1; }},
        {"machine status", build(0, 11, {}), build(0, 11, hex("0c22384e")), nullptr},
        {"black on", build(0, 10, hex("aa")), build(0, 10, hex("1100")), [] { return setting("RT_BlackOutput"); }},
        {"black off", build(0, 10, hex("55")), build(0, 10, hex("1100")), [] { return !setting("RT_BlackOutput"); }},
        {"black toggle", build(0, 15, {}), build(0, 15, hex("1100")), [] { return setting("RT_BlackOutput"); }},
        {"volume up", build(0, 26, {}), {}, [] { return number("Volume") == 60; }},
        {"volume down", build(0, 27, {}), {}, [] { return number("Volume") == 50; }},
        {"mute", build(0, 28, hex("aa")), {}, [] { return setting("Mute"); }},
        {"unmute", build(0, 28, hex("55")), {}, [] { return !setting("Mute"); }},
        {"version", build(0, 14, {}), build(0, 14, hex("2600")), nullptr},
        {"play on no canvas", play, playEcho, nullptr},
        {"volume set", build(2, 6, hex("010021")), {}, [] { return number("Volume") == 33; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(peer->send(c.request));
        if (!c.reply.isEmpty()) {
            EXPECT_EQ(peer->read(c.reply.size()).toHex(), c.reply.toHex());
        }
        if (c.acted) {
            EXPECT_TRUE(QTest::qWaitFor(c.acted, 30000));
        }
    }
    EXPECT_TRUE(peer->drain(0.3).isEmpty()) << "a frame was answered twice or out of turn";
}

TEST_F(SerialControl, FramesAreFoundAcrossReadsAndTogetherInOne)
{
    auto controller = openController();
    const QByteArray status = CentralFrame::build(0, 11, {});
    const QByteArray reply = CentralFrame::build(0, 11, hex("0c22384e"));
    // Split over two writes.
    ASSERT_TRUE(peer->send(status.left(4)));
    EXPECT_TRUE(peer->drain(0.3).isEmpty());
    ASSERT_TRUE(peer->send(status.mid(4)));
    EXPECT_EQ(peer->read(reply.size()).toHex(), reply.toHex());
    // Two in one write; a CR LF inside a payload does not end its frame.
    const QByteArray version = CentralFrame::build(0, 14, {});
    const QByteArray crlfInside = CentralFrame::build(0, 11, hex("0d0a0d0a"));
    ASSERT_TRUE(peer->send(status + version + crlfInside));
    const QByteArray expected = reply + CentralFrame::build(0, 14, hex("2600")) + reply;
    EXPECT_EQ(peer->read(expected.size()).toHex(), expected.toHex());
}

TEST_F(SerialControl, HostileBytesAreDroppedAndTheNextFrameIsFound)
{
    auto controller = openController();
    const QByteArray status = CentralFrame::build(0, 11, {});
    const QByteArray reply = CentralFrame::build(0, 11, hex("0c22384e"));
    QByteArray badSum = status;
    badSum[status.size() - 3] = char(badSum[status.size() - 3] + 1);
    QByteArray garbage;
    quint32 seed = 20261215;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage.append(char(seed >> 16));
    }
    const struct
    {
        const char* what;
        QByteArray hostile;
        const char* logged;
    } cases[] = {
        {"long garbage", garbage, "dropped"},
        {"a wrong checksum", badSum, "lwc bad str222:"},
        {"a length below 8", hex("1400 0b05 00 24 0d0a"), "dropped"},
        {"a length beyond 1024", hex("1400 0b01 05 00 0d0a"), "dropped"},
        {"a frame cut short by the next", status.left(7), "dropped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // The hostile bytes get no answer; the frame after them does.
        ASSERT_TRUE(peer->send(c.hostile + status));
        EXPECT_EQ(peer->read(reply.size()).toHex(), reply.toHex());
        EXPECT_TRUE(peer->drain(0.3).isEmpty());
        EXPECT_FALSE(log.matching({QLatin1String(c.logged)}).isEmpty()) << log.lines().join('\n').toStdString();
    }
}

// The door under a flood: thousands of whole frames among broken ones and
// garbage, once from a device that reads the answers as they come and once
// from one that reads nothing until it has written everything. Every whole
// frame that asks is answered once, or its answer is shed when nobody reads
// (the replies waiting stay bounded); broken bytes are dropped and the log
// keeps its pace; afterwards the next question is answered.
TEST_F(SerialControl, AFloodOfFramesAndGarbageLeavesThePortAnswering)
{
    auto controller = openController();
    const QByteArray status = CentralFrame::build(0, 11, {});
    const QByteArray reply = CentralFrame::build(0, 11, hex("0c22384e"));
    const struct
    {
        const char* what;
        int pieces;
        bool peerReads;
    } cases[] = {
        {"a device that reads", 5000, true},
        {"a device that reads nothing meanwhile", 60000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 shedBefore = controller->repliesShed();
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        const QByteArray flooded =
            peer->command("flood " + QByteArray::number(c.pieces) + (c.peerReads ? " 1" : " 0"), 600000);
        ASSERT_TRUE(flooded.startsWith("flooded ")) << flooded.toStdString();
        const int answerable = flooded.mid(8).toInt();
        ASSERT_GT(answerable, c.pieces / 4);
        const QList<QByteArray> counted = peer->command("count 2", 600000).split(' ');
        ASSERT_EQ(counted.value(0), "counted");
        const int answers = counted.value(1).toInt();
        EXPECT_EQ(counted.value(3).toInt(), 0) << "every byte sent back belongs to a whole frame";
        const quint64 shed = controller->repliesShed() - shedBefore;
        EXPECT_EQ(quint64(answers) + shed, quint64(answerable)) << "answered " << answers << ", shed " << shed;
        if (c.peerReads)
            EXPECT_EQ(shed, 0u);
        else
            EXPECT_GT(shed, 0u) << "nobody read: replies beyond the backlog are shed";
        // At most ten lines a second about what was dropped or shed.
        const qint64 seconds = clock.elapsed() / 1000 + 1;
        EXPECT_LE(log.matching({QStringLiteral("Serial port \"")}).size(), 10 * seconds) << "the log kept its pace";
        EXPECT_EQ(controller->status(), CSerialPortControl::Open);
        // The next question is answered.
        ASSERT_TRUE(peer->send(status));
        EXPECT_EQ(peer->read(reply.size(), 30).toHex(), reply.toHex());
    }
    EXPECT_GT(controller->framesDropped(), 0u);
}

TEST_F(SerialControl, APartialFrameIsDroppedAt1024BytesAndTheReaderResyncs)
{
    auto controller = openController();
    const QByteArray status = CentralFrame::build(0, 11, {});
    const QByteArray reply = CentralFrame::build(0, 11, hex("0c22384e"));
    // A start that claims 1024 bytes and never ends: it is held ...
    const QByteArray claim = hex("1400 0b 0004");
    ASSERT_TRUE(peer->send(claim + QByteArray(200, '\x01')));
    EXPECT_TRUE(peer->drain(0.3).isEmpty());
    // ... until 1024 bytes are in, then dropped; the frame after it is answered.
    LogCapture log;
    ASSERT_TRUE(peer->send(QByteArray(1024, '\x01') + status));
    EXPECT_EQ(peer->read(reply.size()).toHex(), reply.toHex());
    EXPECT_FALSE(log.matching({QStringLiteral("dropped")}).isEmpty());
}

TEST_F(SerialControl, TheManagerMakesTheThreeControllersFromTheSettings)
{
    QVariant saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i] = readRegistryValue(QLatin1String(VSerialPortControlManger::kPortSettings[i]), QStringLiteral("none"));
    writeRegistryValue(QStringLiteral("comportCenterCtrl"), pair.programEnd());
    writeRegistryValue(QStringLiteral("comportLinkage"), QStringLiteral("none"));
    writeRegistryValue(QStringLiteral("comportDispPanel"), QStringLiteral("/dev/ttyNoSuchPort9"));
    {
        VSerialPortControlManger manager;
        ASSERT_NE(manager.controllerAt(2), nullptr);
        EXPECT_EQ(manager.controllerAt(3), nullptr);
        EXPECT_EQ(manager.controllerAt(0)->status(), CSerialPortControl::Open);
        EXPECT_EQ(manager.controllerAt(0)->kind(), CSerialPortControl::CentralControl);
        EXPECT_EQ(manager.controllerAt(1)->status(), CSerialPortControl::NotSet);
        EXPECT_EQ(manager.controllerAt(1)->kind(), CSerialPortControl::Linkage);
        EXPECT_EQ(manager.controllerAt(2)->status(), CSerialPortControl::OpenFailed);
        EXPECT_NE(qobject_cast<CSerialPortDispPanelControl*>(manager.controllerAt(2)), nullptr);
        manager.setLoadSource(fixedLoad);
        // The central control answers on its port.
        const QByteArray reply = CentralFrame::build(0, 11, hex("0c22384e"));
        ASSERT_TRUE(peer->send(CentralFrame::build(0, 11, {})));
        EXPECT_EQ(peer->read(reply.size()).toHex(), reply.toHex());
        // Closing all leaves every port closed and hands out no controller.
        CSerialPortControl* central = manager.controllerAt(0);
        manager.closeAll();
        EXPECT_EQ(central->status(), CSerialPortControl::NotSet);
        EXPECT_FALSE(central->hasPortObject());
        EXPECT_EQ(manager.controllerAt(0), nullptr);
    }
    for (int i = 0; i < 3; ++i)
        writeRegistryValue(QLatin1String(VSerialPortControlManger::kPortSettings[i]), saved[i]);
}

// The ready notice goes out every 100 ms from a project opened until the
// central control acknowledges it, but only while the port is open: without
// one the controller keeps no timer waking the program, and the notice starts
// as soon as the port opens.
TEST_F(SerialControl, TheReadyNoticeGoesOutWhileThePortIsOpen)
{
    CSerialPortControl controller(QStringLiteral("none"), CSerialPortControl::CentralControl);
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
    ASSERT_TRUE(controller.isEnabled());
    EXPECT_FALSE(controller.isReadyTimerActive()) << "no port: nothing could carry the notice";

    const QByteArray notice = CentralFrame::build(2, 8, hex("01aaaa"));
    EXPECT_FALSE(controller.reopenPort(pair.programEnd()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status() == CSerialPortControl::Open; }, 30000));
    EXPECT_TRUE(controller.isReadyTimerActive());
    EXPECT_EQ(peer->read(2 * notice.size(), 30).toHex(), (notice + notice).toHex());

    // Closed, the notice rests; open again it resumes until acknowledged.
    EXPECT_TRUE(controller.reopenPort(QStringLiteral("none")));
    EXPECT_FALSE(controller.isReadyTimerActive());
    EXPECT_FALSE(controller.reopenPort(pair.programEnd()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isReadyTimerActive(); }, 30000));
    ASSERT_TRUE(peer->send(CentralFrame::build(2, 8, hex("00aa"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isReadyTimerActive(); }, 30000));
    EXPECT_TRUE(controller.readyAcknowledged());
}
