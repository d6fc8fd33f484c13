// The UDP controller on a real project: a Python peer (udppeer.py) on
// loopback sends frames of every group from a table, and each case checks
// the replies the peer got and what the show did (black output, volume, mute,
// play and pause, a preplan recalled, an effect switched and set, the lists).
// Hostile datagrams are dropped, logged, and change nothing; replies go to
// the sender of the frame they answer; the shutdown frame does nothing until
// its own setting is on.
#include "tests/panels/properties/preplanpagefixture.h"

#include "commands/preplangroupcommands.h"
#include "control/centralcontrol.h"
#include "control/centralframe.h"
#include "control/controllogfile.h"
#include "control/networkcontrol.h"
#include "model/fileswitchdetector.h"
#include "core/appfolders.h"
#include "core/configloader.h"
#include "effects/effectcatalogue.h"
#include "effects/rendereffectobj.h"
#include "model/renderrect.h"
#include "ui/uilib/orderlist.h"

#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

using namespace preplanpagetest;

constexpr int kWaitMs = 30000;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The central-control system: the Python peer bound to one loopback address.
class PythonPeer
{
public:
    bool start(const QString& bindAddress, quint16 port)
    {
        const QString python = QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
        const QString script = QString::fromLocal8Bit(qgetenv("OST_SOURCE_DIR")) + "/tests/control/udppeer.py";
        m_process.setProgram(python.isEmpty() ? QStringLiteral("python3") : python);
        m_process.setArguments({script, bindAddress, QString::number(port)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        m_process.start();
        return QTest::qWaitFor([this] { return !address.isEmpty(); }, kWaitMs);
    }
    ~PythonPeer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(kWaitMs))
            m_process.kill();
    }

    void send(const QByteArray& bytes) { command("send " + bytes.toHex()); }
    void frame(int group, int command, const QByteArray& payload = {})
    {
        this->command(QByteArray("frame ") + QByteArray::number(group) + ' ' + QByteArray::number(command) + ' ' +
                      payload.toHex());
    }
    // Waits for the reply after those already taken; empty when none came.
    QByteArray nextReply(int waitMs = kWaitMs)
    {
        if (!QTest::qWaitFor([this] { return !replies.isEmpty(); }, waitMs))
            return {};
        return replies.takeFirst();
    }

    QString address;
    QList<QByteArray> replies;  // whole frames, in order (ready notices apart)
    QList<QByteArray> notices;  // ready notices
    QList<QByteArray> bad;      // datagrams whose frame did not hold

private:
    void command(const QByteArray& line)
    {
        const int before = m_sent;
        m_process.write(line + '\n');
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_sent > before; }, kWaitMs)) << line.toStdString();
    }
    void readLines()
    {
        m_buffer += m_process.readAllStandardOutput();
        int end;
        while ((end = int(m_buffer.indexOf('\n'))) >= 0) {
            const QList<QByteArray> words = m_buffer.left(end).trimmed().split(' ');
            m_buffer.remove(0, end + 1);
            if (words.value(0) == "ready") {
                address = QString::fromLatin1(words.value(1));
            } else if (words.value(0) == "sent") {
                ++m_sent;
            } else if (words.value(0) == "reply") {
                const QByteArray bytes = QByteArray::fromHex(words.value(1));
                (bytes.startsWith(hex("140208")) ? notices : replies) << bytes;
            } else if (words.value(0) == "bad") {
                bad << QByteArray::fromHex(words.value(1));
            }
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    int m_sent = 0;
};

// The flood of udpflood.py: one line asked, one line answered.
class FloodPeer
{
public:
    bool start(quint16 port)
    {
        const QString python = QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
        const QString script = QString::fromLocal8Bit(qgetenv("OST_SOURCE_DIR")) + "/tests/control/udpflood.py";
        m_process.setProgram(python.isEmpty() ? QStringLiteral("python3") : python);
        m_process.setArguments({script, QString::number(port), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(kWaitMs) && answer(kWaitMs) == "ready";
    }
    ~FloodPeer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(kWaitMs))
            m_process.kill();
    }
    // Writes the line and waits for the peer's answer; empty when none came.
    QByteArray ask(const QByteArray& line, int waitMs = 300000)
    {
        m_process.write(line + '\n');
        return answer(waitMs);
    }
    // The number after "name=" in a report line.
    static double field(const QByteArray& report, const char* name)
    {
        const QRegularExpression pattern(QStringLiteral("\\b%1=([0-9.]+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(report));
        return match.hasMatch() ? match.captured(1).toDouble() : -1;
    }

private:
    QByteArray answer(int waitMs)
    {
        if (!QTest::qWaitFor([this] { return m_process.canReadLine(); }, waitMs))
            return {};
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
};

// The main window's stand-in for the key relay: records the keys it gets.
class KeyWindow : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

class UdpControlTest : public PrePlanPageTest
{
protected:
    void SetUp() override
    {
        CBaseControl::resetRememberedKeys();
        // The catalogue the program builds at start-up (read-only afterwards).
        if (effectCatalogue.isEmpty())
            initEffectCatalogue();
        m_savedServices = centralControlServices();
        // As in the program, the controller is there before a project opens.
        control = std::make_unique<CNetworkControl>(0);
        ASSERT_TRUE(control->isBound());
        control->setAllowedPeers({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.3"), QStringLiteral("nonsense")});
        control->setLoadSource([] { return VMachineLoad{12, 0, 34, 56}; });
        control->setOpenWaitLimit(5000);
        QObject::connect(control.get(), &CBaseControl::frameExecuted, [this](int, int) { ++executed; });
        control->start();
        PrePlanPageTest::SetUp();
        VConfiger::instance()->setValue("RealMode", true);
        ASSERT_TRUE(control->isEnabled()) << "the project's creation enables the controller";
        ASSERT_TRUE(peer.start(QStringLiteral("127.0.0.1"), control->boundPort()));
    }

    void TearDown() override
    {
        control.reset();
        centralControlServices() = m_savedServices;
        writeRegistryValue(QStringLiteral("CentralControlShutdownEnable"), 0);
        VConfiger::instance()->setValue("RT_BlackOutput", false);
        VConfiger::instance()->setValue("Mute", false);
        VConfiger::instance()->setValue("Volume", 100);
        CBaseControl::resetRememberedKeys();
        PrePlanPageTest::TearDown();
    }

    // Sends a frame and waits until the controller has interpreted it.
    void act(int group, int command, const QByteArray& payload = {})
    {
        const int before = executed;
        peer.frame(group, command, payload);
        ASSERT_TRUE(QTest::qWaitFor([&] { return executed > before; }, kWaitMs))
            << "frame " << group << "/" << command << " was not interpreted";
    }

    // The preplan groups "主KV", "A" and "B", each with a preplan of the clip.
    void makePrePlanGroups()
    {
        VMediaGroup* preplans = VMediaManager::instance()->getMediaGroup(8);
        for (const char* name : {"主KV", "A", "B"}) {
            if (groups->groupNames().contains(QString::fromUtf8(name)))
                continue;
            VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPrePlanGroup>(
                VSafeObjectRegistry::createGuid(), QString::fromUtf8(name), preplans, true));
            drain();
        }
        for (const char* name : {"主KV", "A", "B"}) {
            groups->listWidget()->setCurrentRow(groups->groupNames().indexOf(QString::fromUtf8(name)));
            drain();
            VPrePlanMediaItem* preplan = savePrePlan(QStringLiteral("%1-first").arg(QString::fromUtf8(name)), {clip});
            ASSERT_NE(preplan, nullptr) << name;
            prePlans[QString::fromUtf8(name)] = preplan;
        }
    }

    // A recall waits until the switch before it has ended, as an operator's would.
    void waitSwitchEnded()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return VFileSwitchDetector::instance()->canSwitch(); }, kWaitMs));
    }

    bool outputShows(VPrePlanMediaItem* preplan) const
    {
        VProgramItem* program = output->currentProgram();
        return program && program->prePlanId() == preplan->guid();
    }

    std::unique_ptr<CNetworkControl> control;
    PythonPeer peer;
    int executed = 0;
    QMap<QString, VPrePlanMediaItem*> prePlans;

private:
    VCentralControlServices m_savedServices;
};

TEST_F(UdpControlTest, FrameGroupsActOnTheShowAndAnswer)
{
    VProgramFileItemBase* item = place(clip, 0);
    ASSERT_NE(item, nullptr);
    drain();
    VConfiger* config = VConfiger::instance();
    VProgramItem* program = output->currentProgram();
    ASSERT_NE(program, nullptr);

    struct Step
    {
        const char* name;
        int group;
        int command;
        QByteArray payload;
        QByteArray reply;  // whole reply expected; empty: none
        std::function<bool()> done;
    };
    const int hslaNumber = [] {
        for (int j = 0; j < effectCatalogue.size(); ++j)
            if (effectCatalogue.at(j).id == 25)
                return j + 1;
        return 0;
    }();
    ASSERT_GT(hslaNumber, 0);
    auto hsla = [item] { return item->renderRect() ? item->renderRect()->effectInstance(25) : nullptr; };
    const std::vector<Step> steps = {
        {"system detect", 0, 0, hex("00"), CentralFrame::build(0, 0, hex("11111111")), [] { return true; }},
        {"machine status from the load source", 0, 11, {}, CentralFrame::build(0, 11, hex("0c002238")),
         [] { return true; }},
        {"command 14", 0, 14, {}, CentralFrame::build(0, 14, hex("2600")), [] { return true; }},
        {"black output on", 0, 10, hex("aa"), CentralFrame::build(0, 10, hex("1100")),
         [config] { return config->getBool("RT_BlackOutput"); }},
        {"black output off", 0, 10, hex("55"), CentralFrame::build(0, 10, hex("1100")),
         [config] { return !config->getBool("RT_BlackOutput"); }},
        {"black output toggled", 0, 15, {}, CentralFrame::build(0, 15, hex("1100")),
         [config] { return config->getBool("RT_BlackOutput"); }},
        {"black output toggled back", 0, 10, hex("01"), CentralFrame::build(0, 10, hex("1100")),
         [config] { return !config->getBool("RT_BlackOutput"); }},
        {"volume set to 30", 2, 6, hex("01001e"), {}, [config] { return config->getInt("Volume") == 30; }},
        {"volume up", 0, 26, {}, {}, [config] { return config->getInt("Volume") == 40; }},
        {"volume down", 0, 27, {}, {}, [config] { return config->getInt("Volume") == 30; }},
        {"volume past 100 is held at 100", 2, 6, hex("0101f4"), {}, [config] { return config->getInt("Volume") == 100; }},
        {"volume up at 100 stays 100", 0, 26, {}, {}, [config] { return config->getInt("Volume") == 100; }},
        {"mute", 0, 28, hex("aa"), {}, [config] { return config->getBool("Mute"); }},
        {"unmute", 0, 28, hex("55"), {}, [config] { return !config->getBool("Mute"); }},
        {"play the output canvas", 0, 21, hex("01"), CentralFrame::build(0, 21, hex("11")),
         [program] { return program->isPlaying(); }},
        {"pause the output canvas", 0, 22, hex("01"), {}, [program] { return !program->isPlaying(); }},
        {"play with an unknown canvas still echoes", 0, 21, hex("03"), CentralFrame::build(0, 21, hex("11")),
         [program] { return !program->isPlaying(); }},
        {"effect on", 2, 4, QByteArray(1, char(hslaNumber)) + hex("01"), {}, [hsla] { return hsla() != nullptr; }},
        {"effect parameter at its top value", 2, 5, hex("01") + QByteArray(1, char(hslaNumber)) + hex("0fd2"), {},
         [hsla] { return hsla() && getEffectParamFloat(hsla()->params(), "alpha") == 0.0f; }},
        {"effect parameter past its range is held in it", 2, 5, hex("01") + QByteArray(1, char(hslaNumber)) + hex("ffff"),
         {}, [hsla] { return hsla() && getEffectParamFloat(hsla()->params(), "alpha") == 0.0f; }},
        {"effect parameter at half", 2, 5, hex("01") + QByteArray(1, char(hslaNumber)) + hex("07e9"), {},
         [hsla] { return hsla() && qAbs(getEffectParamFloat(hsla()->params(), "alpha") - 0.5f) < 0.001f; }},
        {"effect off", 2, 4, QByteArray(1, char(hslaNumber)) + hex("00"), {}, [hsla] { return hsla() == nullptr; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        act(step.group, step.command, step.payload);
        EXPECT_TRUE(QTest::qWaitFor(step.done, kWaitMs)) << step.name;
        if (!step.reply.isEmpty()) {
            EXPECT_EQ(peer.nextReply().toHex(' '), step.reply.toHex(' ')) << step.name;
        }
    }
    // Frames without a reply sent none.
    drain();
    EXPECT_TRUE(peer.replies.isEmpty()) << peer.replies.value(0).toHex(' ').toStdString();
    EXPECT_TRUE(peer.bad.isEmpty()) << "every reply is a whole frame";
}

// Values a frame sets are held to what the settings dialog allows, and the
// black output's answer says whether it switched: while another switch runs
// it does not, and the answer says so (0x10) instead of 0x11.
TEST_F(UdpControlTest, ValuesAreHeldToTheirRangesAndBlackOutputSaysWhetherItSwitched)
{
    VConfiger* config = VConfiger::instance();
    const int savedLength = config->getInt("SwitchEffLen");
    const QVariant savedSeekStep = readRegistryValue(QStringLiteral("seekStep"), 200);
    const auto restore = qScopeGuard([&] {
        config->setValue("SwitchEffLen", savedLength);
        writeRegistryValue(QStringLiteral("seekStep"), savedSeekStep);
    });
    const struct
    {
        const char* what;
        QByteArray payload;
        std::function<bool()> held;
    } values[] = {
        {"switch length 0xFFFF tenths held at 10 s", hex("05ffff"), [config] { return config->getInt("SwitchEffLen") == 10000; }},
        {"switch length 2 s taken as it is", hex("050014"), [config] { return config->getInt("SwitchEffLen") == 2000; }},
        {"switch length 0 held at 0.2 s", hex("050000"), [config] { return config->getInt("SwitchEffLen") == 200; }},
        {"switch length 1 tenth held at 0.2 s", hex("050001"), [config] { return config->getInt("SwitchEffLen") == 200; }},
        {"seek step past what the status carries", hex("03ffff"),
         [] { return readRegistryValue(QStringLiteral("seekStep"), 0).toInt() == 255 * 255 + 254; }},
        {"volume 0xFFFF held at 100", hex("01ffff"), [config] { return config->getInt("Volume") == 100; }},
    };
    for (const auto& c : values) {
        SCOPED_TRACE(c.what);
        act(2, 6, c.payload);
        EXPECT_TRUE(QTest::qWaitFor(c.held, kWaitMs)) << c.what;
    }

    // Another switch runs (an output switch has begun): black is not switched, and the answer says so.
    ASSERT_FALSE(config->getBool("RT_BlackOutput"));
    waitSwitchEnded();
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchBegin, false);
    ASSERT_FALSE(VFileSwitchDetector::instance()->canSwitch());
    for (int command : {15, 10}) {
        act(0, command, hex("aa"));
        EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, command, hex("1000")).toHex(' ')) << command;
    }
    drain();
    EXPECT_FALSE(config->getBool("RT_BlackOutput"));
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchEnd, false);
    // Between switches the toggle acts and says so.
    waitSwitchEnded();
    act(0, 15);
    EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, 15, hex("1100")).toHex(' '));
    EXPECT_TRUE(QTest::qWaitFor([config] { return config->getBool("RT_BlackOutput"); }, kWaitMs));
    // Asked for the state it is in already, it is done.
    waitSwitchEnded();
    act(0, 10, hex("aa"));
    EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, 10, hex("1100")).toHex(' '));
    waitSwitchEnded();
    act(0, 10, hex("55"));
    EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, 10, hex("1100")).toHex(' '));
    EXPECT_TRUE(QTest::qWaitFor([config] { return !config->getBool("RT_BlackOutput"); }, kWaitMs));
}

TEST_F(UdpControlTest, PrePlansAreRecalledByNumberAndByGroup)
{
    makePrePlanGroups();
    ASSERT_EQ(prePlans.size(), 3);
    // Group 1: preplan 0x11 - 17 = 0 over every group, the main key visuals left out.
    act(1, 0x11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outputShows(prePlans.value("A")); }, kWaitMs));
    // Group 2 commands 16 ..: preplan 0 of group "B", counted without "主KV".
    QStringList names = groups->groupNames();
    names.removeAll(QStringLiteral("主KV"));
    const int b = int(names.indexOf(QStringLiteral("B")));
    ASSERT_GE(b, 1);
    waitSwitchEnded();
    act(2, 0x11, QByteArray(1, char(b)) + hex("00"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return outputShows(prePlans.value("B")); }, kWaitMs));
    // Group 2 command 0: main key visual 1.
    waitSwitchEnded();
    act(2, 0, hex("01"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return outputShows(prePlans.value("主KV")); }, kWaitMs));
    // A number beyond the last preplan does nothing.
    waitSwitchEnded();
    act(1, 0x11 + 9);
    drain();
    EXPECT_TRUE(outputShows(prePlans.value("主KV")));

    // Group 3 lists: the groups without "主KV", then the preplans of "B".
    auto entry = [](int index, const QString& name) {
        const QByteArray bytes = name.toLocal8Bit();
        return QByteArray(1, char(index)) + hex("80") + QByteArray(1, char(bytes.size())) + bytes;
    };
    act(3, 0, hex("000000ff"));
    QByteArray expected = hex("0000") + QByteArray(1, char(names.size()));
    for (int i = 0; i < names.size(); ++i)
        expected += entry(i, names.at(i));
    EXPECT_EQ(peer.nextReply().toHex(' ').toStdString(), CentralFrame::build(3, 0, expected).toHex(' ').toStdString());
    act(3, 0, hex("01") + QByteArray(1, char(b)) + hex("00ff"));
    expected = hex("01") + QByteArray(1, char(b)) + hex("01") + entry(0, QStringLiteral("B-first"));
    EXPECT_EQ(peer.nextReply().toHex(' ').toStdString(), CentralFrame::build(3, 0, expected).toHex(' ').toStdString());
    // A first index past the last one sends nothing.
    act(3, 0, hex("00000201"));
    // The effect catalogue: every entry, in catalogue order.
    act(3, 0, hex("020000ff"));
    const QByteArray catalogue = peer.nextReply();
    ASSERT_GT(catalogue.size(), 8);
    EXPECT_EQ(int(quint8(catalogue.at(7))), effectCatalogue.size());
    EXPECT_EQ(CentralFrame::checkDatagram(catalogue), CentralFrame::Fault::None);
    drain();
    EXPECT_TRUE(peer.replies.isEmpty());
}

TEST_F(UdpControlTest, ProjectListAndOpenAnswerWithinTheirBounds)
{
    // The recent list holds the fixture's project "show.orv": listed as "show".
    ASSERT_GE(VConfigLoader::instance()->count(), 1);
    act(0, 16);
    const QByteArray list = peer.nextReply();
    ASSERT_GE(list.size(), 17);
    EXPECT_EQ(CentralFrame::checkDatagram(list), CentralFrame::Fault::None);
    EXPECT_EQ(int(quint8(list.at(5))), 4);
    EXPECT_EQ(list.mid(14, 4), QByteArray("show"));
    // A recent project beyond the list answers 0x10 without opening anything.
    act(0, 9);
    EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, 9, hex("1000")).toHex(' '));
    // Without a main window nobody opens the project: the bounded wait ends
    // with the failure code and the controller takes frames again.
    act(0, 1);
    EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, 1, hex("1000")).toHex(' '));
    EXPECT_TRUE(control->isEnabled());
    act(0, 14);
    EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, 14, hex("2600")).toHex(' '));

    // The log file: its name and the line of each open command.
    const QString path = logDir() + "/NetworkControl_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    EXPECT_EQ(control->logPath(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    EXPECT_TRUE(text.contains(QRegularExpression(
        "T: \\d{4}/\\d{1,2}/\\d{1,2} \\d\\d:\\d\\d:\\d\\d:\\d{3} SendStartProjectCmd start project : 9\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("SendStartProjectCmd start project : 1\n")) << text.toStdString();
}

TEST_F(UdpControlTest, HostileDatagramsAreDroppedAndLogged)
{
    VConfiger* config = VConfiger::instance();
    bool powerOffAsked = false;
    centralControlServices().powerOff = [&] { return powerOffAsked = true; };
    const QByteArray blackOn = CentralFrame::build(0, 10, hex("aa"));
    QByteArray wrongChecksum = blackOn;
    wrongChecksum[blackOn.size() - 3] = char(quint8(blackOn.at(blackOn.size() - 3)) + 1);
    QByteArray lengthBeyond = blackOn;
    lengthBeyond[3] = char(blackOn.size() + 1);
    QByteArray longDatagram = blackOn;
    longDatagram.append(QByteArray(1100, '\0'));
    PythonPeer stranger;
    ASSERT_TRUE(stranger.start(QStringLiteral("127.0.0.2"), control->boundPort()));
    const struct
    {
        const char* name;
        PythonPeer* from;
        QByteArray datagram;
    } cases[] = {
        {"short", &peer, blackOn.left(7)},
        {"long", &peer, longDatagram},
        {"wrong checksum", &peer, wrongChecksum},
        {"length beyond the datagram", &peer, lengthBeyond},
        {"peer not on the list", &stranger, blackOn},
        {"shutdown while it is off", &peer, CentralFrame::build(0, 25, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = executed;
        c.from->send(c.datagram);
        // A whole frame from the allowed peer after it shows the hostile one was passed.
        act(0, 14);
        EXPECT_EQ(peer.nextReply().toHex(' '), CentralFrame::build(0, 14, hex("2600")).toHex(' '));
        const bool shutdown = QByteArray(c.name).startsWith("shutdown");
        EXPECT_EQ(executed, before + (shutdown ? 2 : 1)) << "only the shutdown frame is interpreted (and refused)";
        EXPECT_FALSE(config->getBool("RT_BlackOutput"));
    }
    EXPECT_FALSE(powerOffAsked);
    EXPECT_TRUE(VProjectManager::instance()->isProjectOpen());
    drain();
    EXPECT_TRUE(stranger.replies.isEmpty() && stranger.notices.isEmpty()) << "nothing goes to a stranger";

    QFile file(control->logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    EXPECT_TRUE(text.contains("\"nonsense\" is not an address")) << text.toStdString();
    EXPECT_TRUE(text.contains("shutdown frame refused")) << text.toStdString();
    // One line for each dropped datagram (fewer than ten a second came).
    for (const char* line : {"WARN: datagram of 7 bytes from 127.0.0.1", "longer than 1024 bytes", "checksum differs",
                             "length field outside 8 .. bytes received", "from 127.0.0.2:"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
}

TEST_F(UdpControlTest, RepliesGoToTheSenderOfTheFrameTheyAnswer)
{
    PythonPeer second;
    ASSERT_TRUE(second.start(QStringLiteral("127.0.0.3"), control->boundPort()));
    peer.frame(0, 11);
    second.frame(0, 14);
    peer.frame(0, 14);
    second.frame(0, 11);
    const QByteArray status = CentralFrame::build(0, 11, hex("0c002238"));
    const QByteArray fourteen = CentralFrame::build(0, 14, hex("2600"));
    EXPECT_EQ(peer.nextReply(), status);
    EXPECT_EQ(peer.nextReply(), fourteen);
    EXPECT_EQ(second.nextReply(), fourteen);
    EXPECT_EQ(second.nextReply(), status);
    drain();
    EXPECT_TRUE(peer.replies.isEmpty() && second.replies.isEmpty());
}

TEST_F(UdpControlTest, ReadyNoticeRepeatsUntilAcknowledged)
{
    // The project's creation started the notice; it reaches a peer once it has sent a frame.
    act(0, 14);
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.notices.size() >= 2; }, kWaitMs));
    EXPECT_EQ(peer.notices.value(0), CentralFrame::build(2, 8, hex("01aaaa")));
    act(2, 8, hex("00aa"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !control->isReadyTimerActive(); }, kWaitMs));
    EXPECT_TRUE(control->readyAcknowledged());
}

// The door under a flood: 10,000 datagrams from 2,000 source ports, whole
// frames and broken ones from the allowed address, whole frames from a
// stranger, a fifth of the allowed ports gone before anything comes back.
// Afterwards the socket is still watched, the next question is answered,
// nothing answered more than it was asked, the stranger heard nothing, the
// ready notice went out no faster than its tick, and what was shed is in the log.
TEST_F(UdpControlTest, AFloodFromManyPortsLeavesTheDoorOpenAndTheNoticesBounded)
{
    FloodPeer flood;
    ASSERT_TRUE(flood.start(control->boundPort()));
    const QByteArray flooded = flood.ask("flood 2000 10000");
    ASSERT_TRUE(flooded.startsWith("flooded ")) << flooded.toStdString();
    const int answerable = flooded.split(' ').value(1).toInt();
    ASSERT_GT(answerable, 1000);
    // Whatever the flood left waiting is read and interpreted before the
    // question, which would otherwise find the socket's queue full.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->isDrained(); }, 120000));
    EXPECT_TRUE(control->isWatched());

    const QByteArray answer = flood.ask("ask 0 14", 90000);
    EXPECT_EQ(answer, "answer " + CentralFrame::build(0, 14, hex("2600")).toHex()) << "the door stayed shut";
    EXPECT_TRUE(control->isWatched());

    // Notices that were on their way when the report is asked still count.
    drain();
    const QByteArray report = flood.ask("report");
    ASSERT_TRUE(report.startsWith("report ")) << report.toStdString();
    qInfo().noquote() << report << "shed" << control->framesShed() << "notices sent" << control->noticesSent();
    const double replies = FloodPeer::field(report, "replies");
    EXPECT_GT(replies, 0) << report.toStdString();
    EXPECT_LE(replies, answerable) << report.toStdString();
    EXPECT_EQ(FloodPeer::field(report, "over"), 0) << "a port got more answers than it asked";
    // Counted from the controller's port only: the peer names any other
    // sender's datagram (a port the flood took may have been another
    // program's a moment before) and each bad one.
    EXPECT_EQ(FloodPeer::field(report, "bad"), 0) << "every datagram sent is a whole frame: " << report.toStdString();
    EXPECT_EQ(FloodPeer::field(report, "stranger"), 0) << "nothing goes to a stranger: " << report.toStdString();
    // One allowed address: one notice each tick of 100 ms at most, whichever
    // of its ports it went to.
    const double seconds = FloodPeer::field(report, "seconds");
    EXPECT_LE(FloodPeer::field(report, "notices"), 10 * (seconds + 1)) << report.toStdString();
    EXPECT_LE(control->noticePeers().size(), 1);

    if (control->framesShed() > 0) {
        const QString path = control->logPath();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(file.readAll()).contains("frame(s) shed");
            },
            kWaitMs))
            << "shedding is logged";
    }
}

TEST_F(UdpControlTest, KeyRelayReachesOnlyTheProgramsWindow)
{
    KeyWindow window;
    window.resize(200, 100);
    window.show();
    installCentralControlServices([&window]() -> QWidget* { return &window; });
    // The first sequence byte only starts the count; a repeated one is dropped.
    act(2, 7, hex("050a55"));
    act(2, 7, hex("050a55"));
    drain();
    EXPECT_TRUE(window.keys.isEmpty());
    act(2, 7, hex("060a55"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.keys == QList<int>{Qt::Key_Up}; }, kWaitMs));
    // A new sequence byte with an unknown flag is taken but does nothing.
    act(2, 7, hex("070b12"));
    act(2, 7, hex("080e55"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.keys == (QList<int>{Qt::Key_Up, Qt::Key_Enter}); }, kWaitMs));
    // Key 7 locks the program with 0xAA.
    act(2, 7, hex("0907aa"));
    EXPECT_TRUE(QTest::qWaitFor([] { return VConfiger::instance()->getBool("RT_Locked"); }, kWaitMs));
    act(2, 7, hex("0a0755"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !VConfiger::instance()->getBool("RT_Locked"); }, kWaitMs));
}

TEST_F(UdpControlTest, ShutdownClosesTheProjectFirstWhenItsSettingIsOn)
{
    writeRegistryValue(QStringLiteral("CentralControlShutdownEnable"), 1);
    bool projectOpenAtPowerOff = true;
    int asked = 0;
    centralControlServices().powerOff = [&] {
        ++asked;
        projectOpenAtPowerOff = VProjectManager::instance()->isProjectOpen();
        return true;
    };
    act(0, 25);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, kWaitMs));
    EXPECT_FALSE(projectOpenAtPowerOff) << "the project is closed before the system is asked";
}

}  // namespace
