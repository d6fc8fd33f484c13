// A whole prize draw on the real engine: nine participants, prizes of 1, 3
// and 5 places, a lottery file item showing the draw view and one (switched
// to it by the mode command a peer sends) showing all winners. The draw runs
// to the end, the prize changing whenever one is full; the canvas is read
// back while the participants roll and once all winners are listed.

#include "commands/lotterycommands.h"
#include "commands/programfileplacement.h"
#include "commands/programfilesettingcommands.h"
#include "core/globalinitializer.h"
#include "media/lottery/lotterymediaitem.h"
#include "model/programlayeritem.h"
#include "model/programlotteryitem.h"
#include "tests/commands/enginehelpers.h"
#include "tests/media/lottery/lotteryfixture.h"
#include "floorregistrations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace enginetest;
using namespace lotterytest;

namespace {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
const QRect kDrawView(0, 0, 960, 600);
const QRect kAllWinners(960, 0, 960, 1080);

PointRect quadOf(const QRect& r)
{
    return axisRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// Bands of rows in a region that hold bright pixels (text on the black
// canvas), bands closer than gap merged; with the mean blue of their pixels.
struct Band
{
    int top, bottom;
    double blue;
};
QVector<Band> brightBands(const QImage& canvas, const QRect& region, int gap)
{
    QVector<Band> bands;
    qint64 blueSum = 0, count = 0;
    int lastRow = -1000;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        bool hit = false;
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = canvas.pixel(x, y);
            if (qGray(p) > 150) {
                hit = true;
                blueSum += qBlue(p);
                ++count;
            }
        }
        if (!hit)
            continue;
        if (y - lastRow > gap) {
            if (!bands.isEmpty())
                bands.last().blue = count ? double(blueSum) / count : 0;
            bands.append({y, y, 0});
            blueSum = count = 0;
        }
        bands.last().bottom = y;
        lastRow = y;
    }
    if (!bands.isEmpty())
        bands.last().blue = count ? double(blueSum) / count : 0;
    return bands;
}

// The start-up wiring of the program, once per process.
class StartUp final : public ::testing::Environment
{
public:
    void SetUp() override { installLinkedFloors(); }
};
const auto* const g_startUp = ::testing::AddGlobalTestEnvironment(new StartUp);

}  // namespace

TEST(LotteryDrawOnTheEngine, NineParticipantsAreDrawnForThreePrizesAndAllWinnersAreListed)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);

    Participants people;
    const QStringList nine{"Ann.Lee.png", "Bob.png", "Cai.png", "Dan.png", "Eve.png",
                           "Fay.png",     "Gus.png", "Hal.png", "Ivy.png"};
    const QVector<st_LotteryPrizeStru> prizes{{"Prize 1", 1, 0}, {"Prize 2", 3, 0}, {"Prize 3", 5, 0}};
    auto* draw = new VLotteryMediaItem(VSafeObjectRegistry::createGuid(), people.settings(nine, prizes, {240, 180}));

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto* view = dynamic_cast<VProgramLotteryItem*>(VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
        draw, program->layerAt(0), quadOf(kDrawView), 0)).cast<VProgramFileItemBase*>());
    auto* list = dynamic_cast<VProgramLotteryItem*>(VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
        draw, program->layerAt(0), quadOf(kAllWinners), 0)).cast<VProgramFileItemBase*>());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(view->engineMedia(), list->engineMedia());
    // A peer switched the second one to the winners of all prizes.
    VDataPack pack;
    VDataPack::packArgs(pack, list->guid(), 2);
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::LotteryModeChange>(pack));
    EXPECT_EQ(list->lotteryDisplayMode(), 2);
    ASSERT_NE(list->engineMedia(), nullptr);
    EXPECT_NE(list->engineMedia(), view->engineMedia());
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    // The layers follow their rects: the list is drawn 1:1 into 960 x 1080.
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker locker(&draw->drawData().mutex);
        return draw->drawData().layers[2].image.size() == kAllWinners.size() &&
               draw->drawData().layers[0].image.size() == kDrawView.size();
    }));

    // Before the first draw the draw view shows the title picture: its red gift
    // box in the upper middle, nothing below the picture.
    const bool titled = waitFor(
        [&] {
            const QImage& canvas = shown.read();
            return !canvas.isNull() && near(canvas.pixel(430, 170), qRgb(200, 53, 43)) &&
                   qGray(canvas.pixel(480, 560)) < 30;
        },
        30000);
    shown.saveLast("lottery_engine_title.png");
    EXPECT_TRUE(titled);

    bool rollingSeen = false;
    int drawn = 0;
    for (const st_LotteryPrizeStru& prize : prizes) {
        VCMD::runCommand(std::make_shared<CmdImpl::Media::LotteryChangeAward>(draw, prize.name));
        for (int place = 0; place < prize.count; ++place) {
            ASSERT_EQ(draw->toggleDraw(), -2);
            ASSERT_TRUE(waitFor([&] { return draw->drawState() == 2; }, 10000));
            if (!rollingSeen) {
                // Participants roll by in the draw view: a photo upright, red above blue.
                rollingSeen = waitFor(
                    [&] {
                        const QImage& canvas = shown.read();
                        if (canvas.isNull())
                            return false;
                        const QImage left = canvas.copy(kDrawView);
                        const QRect red = boundsOf(left, QColor(220, 30, 30), 50);
                        const QRect blue = boundsOf(left, QColor(30, 40, 220), 50);
                        return !red.isNull() && !blue.isNull() && red.top() < blue.top() && red.width() > 200;
                    },
                    30000);
                shown.saveLast("lottery_engine_rolling.png");
                EXPECT_TRUE(rollingSeen);
            }
            ASSERT_EQ(draw->toggleDraw(), -2);
            ASSERT_TRUE(waitFor([&] { return draw->drawState() == 0 && draw->winners().size() == drawn + 1; }, 10000));
            ++drawn;
        }
        EXPECT_EQ(draw->toggleDraw(), prize.name == "Prize 3" ? 4 : 5) << prize.name.toStdString();
    }
    EXPECT_FALSE(draw->hasCandidates());
    EXPECT_EQ(draw->toggleDraw(), 4);

    // All winners on the right: each prize's name, then its names in rows of three
    // (1, 1 and 2 rows), yellow titles above paler names.
    QVector<Band> bands;
    const bool listed = waitFor(
        [&] {
            const QImage& canvas = shown.read();
            if (canvas.isNull())
                return false;
            bands = brightBands(canvas, kAllWinners, 12);
            return bands.size() == 7;
        },
        30000);
    shown.saveLast("lottery_engine_all_winners.png");
    ASSERT_TRUE(listed) << bands.size() << " bands";
    const bool titles[] = {true, false, true, false, true, false, false};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(bands[i].blue < 162, titles[i]) << "band " << i << " blue " << bands[i].blue;

    shown.close();
    ASSERT_TRUE(clearCase());
    delete draw;
}

TEST(LotteryDrawOnTheEngine, ClonesAndLoadedRecordsKeepTheirModeAndStrangeModesAreRefused)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    blackCurrentCanvas("OutputCanvas", 640, 480);
    Participants people;
    auto* draw = new VLotteryMediaItem(VSafeObjectRegistry::createGuid(),
                                       people.settings({"a.png", "b.png"}, {{"Prize 1", 1, 0}}));
    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto* item = dynamic_cast<VProgramLotteryItem*>(VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
        draw, program->layerAt(0), axisRect(0, 0, 320, 240), 0)).cast<VProgramFileItemBase*>());
    ASSERT_NE(item, nullptr);
    auto coreOf = [&](int mode) {
        QMutexLocker locker(&draw->drawData().mutex);
        const auto& map = draw->drawData().coreByMode;
        const auto it = map.find(mode);
        return it == map.end() ? nullptr : it->second;
    };
    auto peerMode = [&](VProgramFileItemBase* target, int mode) {
        VDataPack pack;
        VDataPack::packArgs(pack, target->guid(), mode);
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::LotteryModeChange>(pack));
    };
    peerMode(item, 2);
    VEngineObject* allWinners = item->engineMedia();
    EXPECT_EQ(allWinners, coreOf(2));
    EXPECT_EQ(coreOf(0), nullptr);  // its only user left mode 0

    // A clone shows the same picture of the draw.
    auto* clone = dynamic_cast<VProgramLotteryItem*>(
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Clone>(VSafeObjectRegistry::createGuid(), item,
                                                                        program->layerAt(0), 1))
            .cast<VProgramFileItemBase*>());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->lotteryDisplayMode(), 2);
    EXPECT_EQ(clone->engineMedia(), allWinners);
    EXPECT_EQ(draw->usersOfCore(allWinners).size(), 2);

    // A mode no layer has is refused; the item keeps showing what it showed.
    peerMode(item, 7);
    EXPECT_EQ(item->lotteryDisplayMode(), 2);
    EXPECT_EQ(item->engineMedia(), allWinners);
    item->setLotteryDisplayMode(-1);
    EXPECT_EQ(item->lotteryDisplayMode(), 2);

    // A record read back (a loaded project) brings its mode with it.
    st_ProgramFileStru record = item->record();
    record.lotteryDisplayMode = 1;
    item->setFileInfo(record, false);
    EXPECT_EQ(item->lotteryDisplayMode(), 1);
    EXPECT_EQ(item->engineMedia(), coreOf(1));
    EXPECT_NE(coreOf(1), nullptr);
    EXPECT_EQ(draw->usersOfCore(allWinners).size(), 1);  // the clone's

    ASSERT_TRUE(clearCase());
    EXPECT_TRUE(draw->cores().isEmpty());
    delete draw;
}
