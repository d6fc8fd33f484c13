// One of each clock kind added and set up by commands on host A exists on
// host B with equal settings and names; the library saved on A reopens on
// both hosts with the same clocks.

#include "clockdump.h"
#include "twohostfixture.h"

#include "commands/mediaaddcommands.h"
#include "commands/clockcommands.h"
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/simulateclockmediaitem.h"

#include <QCoreApplication>

#include <limits>

using namespace CmdImpl;

namespace {

// Adds clocks by command on this host and compares both libraries through the text of ClockDump.
// The media library is shared by the whole process, so SetUp makes sure that default groups exist
// on both hosts and TearDown empties the local one. added runs a command and hands back the new
// item by its kind, and peerDump fetches the other host's text for comparison.
class ClockKindsTwoHosts : public TwoHostCommandTest
{
protected:
    void SetUp() override
    {
        TwoHostCommandTest::SetUp();
        // Groups left by an earlier test are kept; new ones are made only when group 1 is missing.
        if (!library()->getMediaGroup(1))
            library()->createDefaultGroups();
        m_link.call("media.defaultGroups");
    }
    void TearDown() override
    {
        // Initialisation tasks still in the pool are let finish before their items are cleared
        // away.
        library()->initPool()->waitForDone();
        library()->clear();
        TwoHostCommandTest::TearDown();
    }
    static VMediaManager* library() { return VMediaManager::instance(); }

    template <class T>
    T* added(const std::shared_ptr<VCMD::VCommandAction>& command)
    {
        // Gives null when the item made is of another kind, which the test's assertion on the four
        // pointers catches.
        return dynamic_cast<T*>(VCMD::runCommand(command).cast<VMediaItemBase*>());
    }

    QString peerDump()
    {
        // The peer is asked to settle first, so that the dump is not taken in the middle of its
        // media work.
        m_link.call("media.settle");
        return m_link.call("clocks.dump").value("dump").toString();
    }
};

}  // namespace

TEST_F(ClockKindsTwoHosts, EachKindWithItsSettingsAndNameIsTheSameOnThePeerAndAfterReopening)
{
    VMediaGroup* group = library()->getMediaGroup(1);
    ASSERT_NE(group, nullptr);
    auto* clock = added<VNumClockMediaItem>(std::make_shared<Media::AddNumClock>(VSafeObjectRegistry::createGuid(), group));
    // Both timers share one class; the flag picks the kind, true giving type 0x40000 and false
    // 0x400000.
    auto* down = added<VCountDownMediaItem>(std::make_shared<Media::AddTimer>(VSafeObjectRegistry::createGuid(), group, true));
    auto* up = added<VCountDownMediaItem>(std::make_shared<Media::AddTimer>(VSafeObjectRegistry::createGuid(), group, false));
    auto* face = added<VSimulateClockMediaItem>(std::make_shared<Media::AddSimClock>(VSafeObjectRegistry::createGuid(), group));
    ASSERT_TRUE(clock && down && up && face);
    EXPECT_EQ(down->type(), 0x40000);
    EXPECT_EQ(up->type(), 0x400000);

    // Starts from a copy of the item's current settings, so that fields not set below keep their
    // values through the command.
    auto clockSettings = clock->clockInfo();
    clockSettings._prefixStr = "Tokyo ";
    clockSettings._bWeek = true;
    clockSettings._iDayDiff = 1;
    clockSettings._timeDiff = QTime(8, 0, 0);
    clockSettings.font = QFont("Liberation Sans", 24);
    clockSettings._color = QColor(200, 100, 50, 255);
    VCMD::runCommand(std::make_shared<Media::NumClockSetting>(clock, clockSettings));

    auto countSettings = down->countInfo();
    countSettings._timingLength = 600;
    countSettings._iNum = 10;
    countSettings._iUnit = 1;
    countSettings._bMinuteShow = true;
    countSettings._prefixStr = "Break ";
    countSettings.name = "Coffee break";
    // The new name travels inside the settings; the last argument is the name held before the
    // change.
    VCMD::runCommand(std::make_shared<Media::TimerSetting>(down, countSettings, down->name()));
    EXPECT_EQ(down->name(), "Coffee break");
    // A name of blanks keeps the one before.
    auto blank = up->countInfo();
    blank.name = "   ";
    VCMD::runCommand(std::make_shared<Media::TimerSetting>(up, blank, up->name()));
    // This is the name the timer was given when it was added.
    EXPECT_EQ(up->name(), QString::fromUtf8("正计时1"));

    auto faceSettings = face->clockInfo();
    faceSettings.fixedText = "Lisbon";
    faceSettings.state = 5;
    faceSettings.hourHandColor = VColorRecord{255, 10, 20, 30};
    VCMD::runCommand(std::make_shared<Media::SimClockSetting>(face, faceSettings));
    EXPECT_EQ(face->clockInfo().fixedText, "Lisbon");

    const QString here = ClockDump::dump();
    int itemLines = 0;
    // Key lines in the dump are indented and item lines are not, so lines without a leading blank
    // count the items. An empty dump would give 1, since split still returns one empty line.
    for (const QString& line : here.split('\n'))
        itemLines += line.startsWith(' ') ? 0 : 1;
    ASSERT_EQ(itemLines, 4) << here.toStdString();
    EXPECT_TRUE(here.contains("Coffee break"));
    EXPECT_TRUE(here.contains("_prefixStr=Tokyo "));
    EXPECT_TRUE(here.contains("s_fixedText=Lisbon"));
    // Guids are part of the text, so the peer must have made its clocks under the same ones.
    EXPECT_EQ(peerDump(), here);

    // The library as the project keeps it, reopened here and on the peer.
    VDataPack saved;
    library()->saveMedialibs(saved);
    // One text serves both reloads, so each host reads identical data.
    const QString text = saved.toBase64();
    // The item pointers from above are not used beyond this point; the checks that follow rely on
    // the dump alone.
    library()->clear();
    ASSERT_TRUE(library()->loadMedialibs(VDataPack::fromBase64(text), false, nullptr));
    library()->initPool()->waitForDone();
    // Reloading can leave posted events for this thread, and they are delivered before the dump is
    // read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ClockDump::dump(), here);
    EXPECT_TRUE(m_link.call("clocks.loadLibrary", {{"medialibs", text}}).value("ok").toBool());
    EXPECT_EQ(peerDump(), here);
}

// Needs no peer: the commands are built only for their arguments, which go straight to the factory
// that would rebuild them on a receiving host.
TEST(ClockKindCommands, APeersSettingsWithAGiantFontOrAnEndlessCountAreRefused)
{
    auto factory = [](int type) { return VCMD::VCommandManager::instance()->commandFactories.value(type); };
    VNumClockMediaItem clock(VSafeObjectRegistry::createGuid());
    auto settings = clock.clockInfo();
    // Unchanged settings must be accepted first, so that the refusal below can only come from the
    // one value altered.
    EXPECT_TRUE(factory(Media::NumClockSetting::Type)(Media::NumClockSetting(&clock, settings).arguments()));
    settings.font.setPointSize(50000);
    EXPECT_FALSE(factory(Media::NumClockSetting::Type)(Media::NumClockSetting(&clock, settings).arguments()));

    VCountDownMediaItem count(VSafeObjectRegistry::createGuid(), 1);
    auto timing = count.countInfo();
    EXPECT_TRUE(factory(Media::TimerSetting::Type)(Media::TimerSetting(&count, timing, count.name()).arguments()));
    // Only the length differs from the accepted settings, set to the largest value a qint64 can
    // hold.
    timing._timingLength = std::numeric_limits<qint64>::max();
    EXPECT_FALSE(factory(Media::TimerSetting::Type)(Media::TimerSetting(&count, timing, count.name()).arguments()));

    VSimulateClockMediaItem face(VSafeObjectRegistry::createGuid());
    auto faceSettings = face.clockInfo();
    // Sized in pixels here and in points above, so both ways of giving a font size are covered.
    faceSettings.font.setPixelSize(100000);
    EXPECT_FALSE(factory(Media::SimClockSetting::Type)(Media::SimClockSetting(&face, faceSettings).arguments()));
}
