// Prize draws in the running program: a draw shown on the output program, a second shown only on the edit canvas and a
// third in the library alone. The main window's F7 starts and stops every
// draw in use and leaves the unused one alone; a tablet asks for the output
// draw's state and starts and stops the draws with its button.
#include "apptest.h"

#include "commands/lotterycommands.h"
#include "commands/projectcommands.h"
#include "commands/mediaaddcommands.h"
#include "media/lottery/lotterymediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "tablet/websocketmanager.h"
#include "tests/tablet/linktestkit.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

using namespace linktest;

namespace {

// A draw as the library adds one: through AddLottery.
VLotteryMediaItem* addedDraw()
{
    VMediaManager* library = VMediaManager::instance();
    return dynamic_cast<VLotteryMediaItem*>(CmdImpl::Media::runAddCommand(
        std::make_shared<CmdImpl::Media::AddLottery>(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1))));
}

bool placed(VLotteryMediaItem* draw, VProgramItem* program)
{
    return program
        && VProgramManager::instance()->addFileItem(VSafeObjectRegistry::createGuid(), draw, nullptr,
                                                    program->layerAt(0), enginetest::axisRect(0, 0, 64, 32), true,
                                                    false, 0);
}

int tabletState(Tablet& tablet, const char* request)
{
    static int ids = 0;
    const QString id = QStringLiteral("lottery-%1").arg(++ids);
    tablet.send(TabletWire::name(request), id);
    const QJsonObject reply = tablet.reply(id);
    EXPECT_EQ(reply.value(QStringLiteral("code")).toInt(), 1) << request;
    return reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("state")).toInt(-100);
}

}  // namespace

TEST(PrizeDrawInTheProgram, F7AndTheTabletStartAndStopEveryDrawInUse)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VWebSocketManager* manager = VWebSocketManager::existingInstance();
    ASSERT_NE(manager, nullptr);
    LinkSettings link;
    manager->setPort(0);

    apptest::ProjectFolder dir;
    ASSERT_TRUE(dir.isValid());
    CmdImpl::Project::installProjectCommands();
    VProjectManager* projects = VProjectManager::instance();
    ASSERT_TRUE(projects->createProjectCommand(dir.filePath(QStringLiteral("draw.orv"))));
    ASSERT_TRUE(enginetest::waitFor([&] { return projects->isProjectOpen() && manager->isListening(); }, kWaitMs));

    // Participants with pictures in the project's folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("people")));
    QStringList people;
    for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"}) {
        QImage picture(60, 80, QImage::Format_ARGB32);
        picture.fill(QColor(40, 120, 200));
        people << QStringLiteral("%1.png").arg(QLatin1String(name));
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("people/") + people.last())));
    }
    st_LotterySettingStru settings;
    settings.name = QStringLiteral("Gala");
    settings.personFolder = dir.filePath(QStringLiteral("people"));
    settings.prizes = {{QStringLiteral("Gold"), 3, 0}, {QStringLiteral("Silver"), 3, 0}};
    settings.loadPersons(people);

    VLotteryMediaItem* onAir = addedDraw();
    VLotteryMediaItem* edited = addedDraw();
    VLotteryMediaItem* unused = addedDraw();
    ASSERT_TRUE(onAir && edited && unused);
    for (VLotteryMediaItem* draw : {onAir, edited, unused}) {
        VCMD::runCommand(std::make_shared<CmdImpl::Media::LotterySetting>(draw, settings));
        VCMD::runCommand(std::make_shared<CmdImpl::Media::LotteryChangeAward>(draw, QStringLiteral("Gold")));
    }
    VProgramManager* programs = VProgramManager::instance();
    ASSERT_TRUE(placed(onAir, programs->outputCanvasPrograms().value(0)));
    ASSERT_TRUE(placed(edited, programs->editCanvasPrograms().value(0)));
    ASSERT_TRUE(onAir->hasUsers() && edited->hasUsers());
    ASSERT_FALSE(unused->hasUsers());
    auto rolling = [&](VLotteryMediaItem* draw) {
        return enginetest::waitFor([draw] { return draw->drawState() == 2; }, kWaitMs);
    };
    auto stoppedWith = [&](VLotteryMediaItem* draw, int winners) {
        return enginetest::waitFor(
            [=] { return draw->drawState() == 0 && draw->prizeWinners(QStringLiteral("Gold")).size() == winners; },
            kWaitMs);
    };

    // F7 in the main window starts both draws in use, and F7 again stops them on a winner each.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_F7);
    EXPECT_TRUE(rolling(onAir));
    EXPECT_TRUE(rolling(edited));
    EXPECT_EQ(unused->drawState(), 0);
    enginetest::drain();
    QGuiApplication::primaryScreen()->grabWindow(0).save(UiTest::screenshotPath("lottery_f7_rolling.png"));
    QTest::keyClick(w, Qt::Key_F7);
    EXPECT_TRUE(stoppedWith(onAir, 1));
    EXPECT_TRUE(stoppedWith(edited, 1));
    EXPECT_TRUE(unused->winners().isEmpty());
    EXPECT_EQ(unused->drawState(), 0);
    enginetest::drain();
    QGuiApplication::primaryScreen()->grabWindow(0).save(UiTest::screenshotPath("lottery_f7_winner.png"));

    // The tablet sees the output draw idle, starts both with its button,
    // sees the output one rolling, and stops both.
    Tablet tablet;
    ASSERT_TRUE(tablet.open(manager->serverPort()));
    ASSERT_EQ(tablet.authenticate(QStringLiteral("iPad-Draw")).value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(tabletState(tablet, "GetLotteryState"), 0);
    EXPECT_EQ(tabletState(tablet, "UpdateLotteryState"), -2);
    EXPECT_TRUE(rolling(onAir));
    EXPECT_TRUE(rolling(edited));
    EXPECT_EQ(tabletState(tablet, "GetLotteryState"), 2);
    EXPECT_EQ(tabletState(tablet, "UpdateLotteryState"), -2);
    EXPECT_TRUE(stoppedWith(onAir, 2));
    EXPECT_TRUE(stoppedWith(edited, 2));
    EXPECT_EQ(unused->drawState(), 0);

    // One more draw fills Gold: the tablet then hears that the prize is complete.
    QTest::keyClick(w, Qt::Key_F7);
    EXPECT_TRUE(rolling(onAir));
    QTest::keyClick(w, Qt::Key_F7);
    EXPECT_TRUE(stoppedWith(onAir, 3));
    EXPECT_EQ(tabletState(tablet, "GetLotteryState"), 5);
    EXPECT_EQ(tabletState(tablet, "UpdateLotteryState"), 5);
    EXPECT_EQ(onAir->drawState(), 0);

    tablet.socket.close();
    projects->closeProjectCommand();
    enginetest::drain();
}
