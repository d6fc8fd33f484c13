// The tablet's project, display, prize-draw and log requests on a real
// project: the project's file name, the display ports with their local flags
// and rounded placements, the screens' corners, the prize-draw state while no
// prize-draw item is connected, and the log line a tablet writes.
#include "tests/tablet/tabletrequestfixture.h"

#include "commands/lotterycommands.h"
#include "commands/monitorcommands.h"
#include "display/monitormanager.h"
#include "media/lottery/lotterymediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "tablet/tabletlog.h"
#include "tablet/tabletlottery.h"
#include "tablet/tabletservices.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using namespace tablettest;

// Displays stand side by side from the origin, each 1920 by 1080, and only index 0 is primary:
// index 1 gives HDMI-2 covering x 1920 to 3840. The work area equals the whole rectangle, as if no
// task bar took space.
SystemDisplayInfo display(int index)
{
    SystemDisplayInfo d;
    d.deviceName = QStringLiteral("HDMI-%1").arg(index + 1);
    d.monitorRect = IntRect{index * 1920, 0, index * 1920 + 1920, 1080};
    d.workRect = d.monitorRect;
    d.primary = index == 0;
    return d;
}

// Each call creates a new guid, and the add commands pass it both as the key and inside the
// record, so the two agree. Both position fields get the same corners.
st_MonitorInfoStru record(const QString& name, const PointRect& position)
{
    st_MonitorInfoStru info;
    info.guid = VSafeObjectRegistry::createGuid();
    info.name = name;
    info.position = position;
    info.posInSrceenMangeDlg = position;
    return info;
}

// The monitor manager is a singleton that outlives a case, so a display source replaced in one
// test would leak into the next. The fixture keeps the source it found and puts it back, also when
// an assertion ends the case early.
class ProjectRequests : public TabletRequestTest
{
protected:
    void SetUp() override
    {
        TabletRequestTest::SetUp();
        m_savedSource = VMonitorManager::instance()->displaySource();
    }
    void TearDown() override
    {
        VMonitorManager::instance()->setDisplaySource(m_savedSource);
        TabletRequestTest::TearDown();
    }

private:
    VDisplaySource m_savedSource;
};

// Having no open project is not an error to the tablet: the code stays 1 and only the missing data
// tells the two replies apart.
TEST_F(ProjectRequests, ProjectInfoNamesTheOpenProjectsFile)
{
    QJsonObject reply = ask(&VWebSocketResponeHandler::onProjectInfo, request("ProjectInfo"));
    EXPECT_EQ(reply.value("code").toInt(), 1);
    EXPECT_EQ(reply.value("data").toObject(), (QJsonObject{{"projectName", "show.orv"}}));
    VProjectManager::instance()->closeProjectCommand();
    drain();
    reply = ask(&VWebSocketResponeHandler::onProjectInfo, request("ProjectInfo"));
    EXPECT_EQ(reply.value("code").toInt(), 1);
    EXPECT_FALSE(reply.contains("data")) << "no project is open";
}

TEST_F(ProjectRequests, MonitorsAndScreensReportTheOutputLayout)
{
    VMonitorManager* monitors = VMonitorManager::instance();
    // Two displays on this machine, three ports in the project.
    monitors->setDisplaySource(VDisplaySource::fixed({display(0), display(1)}));
    // Starting from no monitors at all shows that an empty layout is answered without a data key,
    // not with an empty array. It also makes the three ports added below the whole list.
    monitors->clear();
    drain();
    EXPECT_FALSE(ask(&VWebSocketResponeHandler::onMonitors, request("Monitors")).contains("data"));
    EXPECT_FALSE(ask(&VWebSocketResponeHandler::onUpdateScreenList, request("UpdateScreenList")).contains("data"));

    // The corners run left top, right top, left bottom, right bottom, each as x then y. The 1920.6
    // must come out as 1921, which truncation would turn into 1920.
    const PointRect first{0, 0, 1920, 0, 0, 1080, 1920.6, 1080};
    // Six values lie exactly on a half, so they tell the rounding modes apart: 0.5 gives 0, 1.5
    // and 2.5 both give 2, -1.5 gives -2 and 3840.5 gives 3840. Rounding halves away from zero
    // would give 1, 2, 3, -2 and 3841. The -0.5 must also print as 0, without a sign.
    const PointRect halves{0.5, 1.5, 2.5, -0.5, -1.5, 1080.49, 3840.5, 1081.5};
    const PointRect third{3840, 0, 5760, 0, 3840, 1080, 5760, 1080};
    int n = 0;
    for (const PointRect& position : {first, halves, third}) {
        st_MonitorInfoStru port = record(QStringLiteral("port %1").arg(++n), position);
        VCMD::runCommand(std::make_shared<CmdImpl::Monitor::AddMonitor>(port.guid, port, false));
    }
    // The flag is set on the live record. This third port is thus both closed and beyond the two
    // displays of the fixed source, and it is the one expected with type false.
    monitors->getMonitors().at(2)->getInfo().bClosed = true;
    // Screens keep their fractions where ports are rounded. Quarters and halves are exact in
    // binary, so the reply can be compared for equality.
    const PointRect screenQuad{10.25, 20, 970.5, 20, 10.25, 560, 970.5, 560};
    st_MonitorInfoStru screen = record(QStringLiteral("LED wall"), screenQuad);
    VCMD::runCommand(std::make_shared<CmdImpl::Monitor::AddScreen>(screen.guid, screen));
    drain();

    const QJsonObject ports = ask(&VWebSocketResponeHandler::onMonitors, request("Monitors"));
    EXPECT_EQ(ports.value("code").toInt(), 1);
    // Comparing whole arrays also fixes the order of the ports and rules out extra keys.
    const QJsonArray expectedPorts{
        QJsonObject{{"name", "port 1"}, {"type", true}, {"isclose", false}, {"position", "0,0,1920,0,0,1080,1921,1080"}},
        // Halves round to the even neighbour.
        QJsonObject{{"name", "port 2"}, {"type", true}, {"isclose", false}, {"position", "0,2,2,0,-2,1080,3840,1082"}},
        QJsonObject{{"name", "port 3"}, {"type", false}, {"isclose", true}, {"position", "3840,0,5760,0,3840,1080,5760,1080"}},
    };
    EXPECT_EQ(ports.value("data").toArray(), expectedPorts);

    const QJsonObject screens = ask(&VWebSocketResponeHandler::onUpdateScreenList, request("UpdateScreenList"));
    EXPECT_EQ(screens.value("code").toInt(), 1);
    const QJsonArray list = screens.value("data").toArray();
    // The length is checked against the manager and not a constant, and the wall is looked up as
    // the last entry because it was added last.
    ASSERT_EQ(list.size(), monitors->screenCount());
    const QJsonObject wall = list.last().toObject();
    EXPECT_EQ(wall.value("name").toString(), "LED wall");
    EXPECT_EQ(wall.value("dstRect").toObject(),
              (QJsonObject{{"leftTop.x", 10.25}, {"leftTop.y", 20}, {"rightTop.x", 970.5}, {"rightTop.y", 20},
                           {"leftBottom.x", 10.25}, {"leftBottom.y", 560}, {"rightBottom.x", 970.5},
                           {"rightBottom.y", 560}}));
}

// Both requests are tried with an ordinary clip on the output, so the output is not empty but
// holds no draw. The absence is told by state -1 while the code remains 1, and the params sent
// along change nothing.
TEST_F(ProjectRequests, PrizeDrawStatesAreMinusOneWhileNoPrizeDrawIsConnected)
{
    ASSERT_NE(placeOn(output->currentProgram(), clip), nullptr);
    drain();
    for (auto [name, handler] : {std::pair{"GetLotteryState", &VWebSocketResponeHandler::onGetLotteryState},
                                 std::pair{"UpdateLotteryState", &VWebSocketResponeHandler::onUpdateLotteryState}}) {
        SCOPED_TRACE(name);
        const QJsonObject reply = ask(handler, request(name, QJsonObject{{"ignored", 1}}));
        EXPECT_EQ(reply.value("OstrevaneMsg").toString(), "OstrevaneMsg_" + QString::fromLatin1(name));
        EXPECT_EQ(reply.value("code").toInt(), 1);
        EXPECT_EQ(reply.value("data").toObject(), (QJsonObject{{"state", -1}}));
    }
    EXPECT_EQ(tabletPrizeDrawState(clip), -1) << "a clip is no prize draw";
    EXPECT_EQ(tabletPrizeDrawState(nullptr), -1);
}

// With the prize-draw hooks the program's start-up fills: a draw shown only
// on the edit canvas gives -1; once it is on the output too its state is
// the tablet's, and the button starts and stops every draw in use through
// the pick command (which the LAN peers follow), answering for the output
// one.
TEST_F(ProjectRequests, PrizeDrawStatesFollowTheOutputDrawAndTheButtonTogglesEveryDrawInUse)
{
    // The hooks are global. The copy is taken when this object is made, so it must stand before
    // the services are installed, and the destructor writes it back on every way out, including a
    // failed ASSERT.
    struct Restore
    {
        VTabletPrizeDrawHooks hooks = tabletPrizeDrawHooks();
        ~Restore() { tabletPrizeDrawHooks() = hooks; }
    } restore;
    installTabletPrizeDrawServices();
    VMediaManager* library = VMediaManager::instance();
    auto* onAir = dynamic_cast<VLotteryMediaItem*>(
        library->addLottery(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1)));
    auto* edited = dynamic_cast<VLotteryMediaItem*>(
        library->addLottery(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1)));
    ASSERT_TRUE(onAir && edited);
    st_LotterySettingStru settings;
    settings.name = "Draw";
    // Gold has two places and there are three candidates. After two rounds one candidate is left,
    // so the final state 5 comes from the filled prize and not from running out of people.
    settings.prizes = {{"Gold", 2, 0}};
    settings.loadPersons({"Ann.png", "Bob.png", "Cid.png"});
    for (VLotteryMediaItem* draw : {onAir, edited}) {
        VCMD::runCommand(std::make_shared<CmdImpl::Media::LotterySetting>(draw, settings));
        VCMD::runCommand(std::make_shared<CmdImpl::Media::LotteryChangeAward>(draw, "Gold"));
    }
    // Both draws are now in use on the edit canvas while the output has none, which is the
    // situation that must still read -1.
    ASSERT_NE(placeOn(edit->currentProgram(), edited), nullptr);
    ASSERT_NE(placeOn(edit->currentProgram(), onAir), nullptr);
    drain();
    // The default of -100 is none of the states expected here, so a reply without a state cannot
    // pass for -1 or -2.
    auto state = [](const char* name) {
        return ask(name == QLatin1String("GetLotteryState") ? &VWebSocketResponeHandler::onGetLotteryState
                                                             : &VWebSocketResponeHandler::onUpdateLotteryState,
                   request(name))
            .value("data")
            .toObject()
            .value("state")
            .toInt(-100);
    };
    EXPECT_EQ(state("GetLotteryState"), -1) << "no draw on the output";

    ASSERT_NE(placeOn(output->currentProgram(), onAir), nullptr);
    drain();
    EXPECT_EQ(state("GetLotteryState"), 0);
    // Reading the list here discards the commands run so far, so that the next reading holds only
    // what the button caused.
    newCommands();
    EXPECT_EQ(state("UpdateLotteryState"), -2);
    // One pick per draw: onAir lies on both canvases by now but is picked only once.
    EXPECT_EQ(newCommands(), (QList<int>{CmdImpl::Media::LotteryPick::Type, CmdImpl::Media::LotteryPick::Type}));
    // The draws reach state 2 some time after the command. Both must be there before the second
    // press, which is meant to stop them and not to start one of them.
    for (VLotteryMediaItem* draw : {onAir, edited})
        EXPECT_TRUE(waitFor([draw] { return draw->drawState() == 2; }, kWaitMs));
    EXPECT_EQ(state("GetLotteryState"), 2);
    EXPECT_EQ(state("UpdateLotteryState"), -2);
    // Stopping ends the round with one winner in each draw, leaving one of the two places of Gold
    // open.
    for (VLotteryMediaItem* draw : {onAir, edited})
        EXPECT_TRUE(waitFor([draw] { return draw->drawState() == 0 && draw->winners().size() == 1; }, kWaitMs));

    // The last place of Gold: the button then answers that the prize is complete.
    EXPECT_EQ(state("UpdateLotteryState"), -2);
    EXPECT_TRUE(waitFor([onAir] { return onAir->drawState() == 2; }, kWaitMs));
    EXPECT_EQ(state("UpdateLotteryState"), -2);
    EXPECT_TRUE(waitFor([onAir] { return onAir->drawState() == 0 && onAir->winners().size() == 2; }, kWaitMs));
    // The draw itself is back at 0, yet the tablet is told 5, because two winners fill the two
    // places.
    EXPECT_EQ(state("GetLotteryState"), 5);
    // A press on a complete prize returns 5 in place of the -2 that an accepted press gives.
    EXPECT_EQ(state("UpdateLotteryState"), 5);
}

// Checks the mapping from a draw's status to the tablet's number without any project. With
// candidates and an open prize the draw's own state passes through; no candidates gives 4, and a
// closed prize gives 5 whatever the rest says.
TEST(TabletPrizeDraw, StatusGivesTheTabletsState)
{
    using Status = VTabletPrizeDrawHooks::Status;
    const struct
    {
        Status status;
        int state;
    } cases[] = {
        {{0, true, true}, 0},
        {{2, true, true}, 2},
        {{1, true, true}, 1},
        {{2, false, true}, 4},
        {{0, true, false}, 5},
        {{2, false, false}, 5},  // 5 wins over 4
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabletPrizeDrawState(c.status), c.state) << c.status.drawState << c.status.hasCandidates
                                                           << c.status.currentPrizeOpen;
}

TEST_F(ProjectRequests, WriteLogAppendsOneLineOrNothing)
{
    // The file may be left from earlier cases, and both the check that it does not exist and the
    // exact line count below need a clean start.
    QFile::remove(TabletLog::path());
    const QJsonObject reply = ask(&VWebSocketResponeHandler::onWriteLog, request("WriteLog"));
    EXPECT_EQ(reply.value("code").toInt(), 1);
    EXPECT_FALSE(reply.contains("data"));
    EXPECT_FALSE(QFile::exists(TabletLog::path())) << "a request without params writes nothing";

    ask(&VWebSocketResponeHandler::onWriteLog, request("WriteLog", QJsonObject{{"msg", "cue 12 done"}}));
    ask(&VWebSocketResponeHandler::onWriteLog, request("WriteLog", QJsonObject{{"other", 1}}));
    QFile file(TabletLog::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting after a final line end leaves an empty last part, so two complete lines give three
    // parts.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3) << "two lines, each ended";
    EXPECT_TRUE(lines.at(0).endsWith("] cue 12 done")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith("] ")) << "params without msg write an empty text";
    EXPECT_TRUE(lines.at(2).isEmpty());
}

TEST(TabletLogLine, ControlCharactersAreReplacedAndTheTextIsCut)
{
    // Only the start is anchored: date, time with milliseconds, a space and the bracket that opens
    // the device id.
    const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)"));
    // Seven characters of the second text become question marks, among them U+0085 and U+2028,
    // which some readers take as line ends. In the last row each character takes three bytes: 1365
    // of them make 4095, and one more would make 4098, over the 4096 limit.
    const struct
    {
        const char* name;
        QString device;
        QString text;
        QString endsWith;
        // Zero means that the length is not checked for that row.
        int textBytes;
    } cases[] = {
        {"plain", "pad-1", "hello", "[pad-1] hello", 5},
        {"line ends and controls", "pad\n2", QStringLiteral("a\nb\rc\td\x1b[31m\x7f\u0085\u2028e"), "[pad?2] a?b?c?d?[31m???e", 0},
        {"cut to 4 KiB", "p", QString(5000, QLatin1Char('x')), "[p] " + QString(4096, QLatin1Char('x')), 4096},
        // 4096 is not a multiple of three: the cut falls before a whole character.
        {"cut between characters", "p", QString(2000, QChar(0x4E2D)), "[p] " + QString(1365, QChar(0x4E2D)), 4095},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = TabletLog::line(c.device, c.text);
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.left(40).toStdString();
        EXPECT_TRUE(line.endsWith(c.endsWith)) << line.right(60).toStdString();
        if (c.textBytes) {
            // The stamp has no closing bracket, so the first one found ends the device id and the
            // text starts two characters later. The size is counted in UTF-8 bytes, since the
            // limit is on bytes and not on characters.
            EXPECT_EQ(line.mid(line.indexOf(QStringLiteral("] ")) + 2).toUtf8().size(), c.textBytes);
        }
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    }
    // Neither the stamp nor the text contains the letter d, so the count is exactly the length of
    // the id that was kept.
    EXPECT_EQ(TabletLog::line(QString(500, QLatin1Char('d')), "t").count(QLatin1Char('d')), TabletLog::kMaxDeviceIdChars);
}

}  // namespace
