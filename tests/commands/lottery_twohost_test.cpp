// A prize draw added and run on host A is followed step by step by host B,
// which plays the same draw as a backup machine: each roll starts and stops
// there too, the winners A draws are B's winners (B's own roll picks none),
// and the pictures B reads come from its own participants folder.

#include "lotterystate.h"
#include "twohostfixture.h"

#include "commands/lotterycommands.h"
#include "commands/mediaaddcommands.h"
#include "media/lottery/lotterymediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace CmdImpl;

namespace {

class LotteryTwoHosts : public TwoHostCommandTest
{
protected:
    void SetUp() override
    {
        TwoHostCommandTest::SetUp();
        if (!library()->getMediaGroup(1))
            library()->createDefaultGroups();
        m_link.call("media.defaultGroups");
        ASSERT_FALSE(m_link.call("commands.followMaster").value("local").toBool());
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        library()->clear();
        TwoHostCommandTest::TearDown();
    }
    static VMediaManager* library() { return VMediaManager::instance(); }

    // B's view of the draw once its own roll has come to rest.
    QVariantMap peerState(const QString& guid)
    {
        QVariantMap state;
        LotteryState::waitUntil(
            [&] {
                state = m_link.call("lottery.dump").value("draws").toMap().value(guid).toMap();
                return state.value("drawState").toInt() == 0;
            },
            30000);
        return state;
    }

    // One roll on A through the draw's own toggle, as F7 and the tablet run it.
    static void roll(VLotteryMediaItem* draw)
    {
        const int winners = draw->winners().size();
        ASSERT_EQ(draw->toggleDraw(), -2);
        EXPECT_TRUE(LotteryState::waitUntil([&] { return draw->drawState() == 2; }, 20000));
        ASSERT_EQ(draw->toggleDraw(), -2);
        EXPECT_TRUE(LotteryState::waitUntil([&] { return draw->winners().size() == winners + 1; }, 20000));
        EXPECT_TRUE(LotteryState::waitUntil([&] { return draw->drawState() == 0; }, 20000));
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(LotteryTwoHosts, ThePeerFollowsEveryStepAndEndsWithTheSameWinners)
{
    QStringList people;
    for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay", "Gus"}) {
        people << QString("%1.png").arg(name);
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::darkMagenta);
        ASSERT_TRUE(image.save(m_dir.path() + "/" + people.last()));
    }
    auto* draw = dynamic_cast<VLotteryMediaItem*>(Media::runAddCommand(
        std::make_shared<Media::AddLottery>(VSafeObjectRegistry::createGuid(), library()->getMediaGroup(1))));
    ASSERT_NE(draw, nullptr);
    const QString guid = draw->guid();
    ASSERT_TRUE(peerState(guid).contains("name"));

    st_LotterySettingStru settings;
    settings.name = "Annual draw";
    settings.personFolder = m_dir.path();
    settings.prizes = {{"Gold", 1, 0}, {"Silver", 2, 0}, {"Bronze", 2, 0}};
    settings.loadPersons(people);
    VCMD::runCommand(std::make_shared<Media::LotterySetting>(draw, settings));
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(draw, "Gold"));

    roll(draw);
    EXPECT_EQ(draw->toggleDraw(), 5);  // Gold has its one winner
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(draw, "Silver"));
    roll(draw);
    roll(draw);
    // One Silver winner gives up, and Silver gets one place more.
    VCMD::runCommand(std::make_shared<Media::LotteryGiveup>(draw, draw->prizeWinners("Silver").first()));
    VCMD::runCommand(std::make_shared<Media::LotteryAddOne>(draw));
    roll(draw);
    roll(draw);
    EXPECT_EQ(draw->toggleDraw(), 5);

    const QVariantMap here = LotteryState::state(draw);
    EXPECT_EQ(draw->winners().size(), 5);
    EXPECT_EQ(draw->prizeWinners("Silver").size(), 3);
    QVariantMap there = peerState(guid);
    EXPECT_EQ(there.value("winners").toString(), here.value("winners").toString());
    EXPECT_EQ(there.value("prizeWinners"), here.value("prizeWinners"));
    EXPECT_EQ(there.value("pool").toString(), here.value("pool").toString());
    EXPECT_EQ(there.value("prizes").toString(), "Gold:1,Silver:3,Bronze:2");
    // A's folder is none B allows: B reads its pictures from its own folder.
    EXPECT_EQ(there.value("folder").toString(), m_link.call("lottery.dump").value("personsFolder").toString());
    // Everything else is the same: name, participants, current prize, state.
    QVariantMap mine = here;
    for (const char* key : {"folder", "winners", "prizeWinners", "pool"}) {
        there.remove(key);
        mine.remove(key);
    }
    EXPECT_EQ(there, mine);

    // A reset is followed too.
    VCMD::runCommand(std::make_shared<Media::LotteryReset>(draw));
    EXPECT_EQ(peerState(guid).value("winners").toString(), QString());
    EXPECT_EQ(peerState(guid).value("pool").toString(), "Ann.png,Bob.png,Cid.png,Dee.png,Eve.png,Fay.png,Gus.png");
}
