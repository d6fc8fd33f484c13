// The pushes that follow the show, on a real project and engine, received by
// a real WebSocket client: each change is made the way the program makes it
// (its command, or its poster's own post) and the tablet's frames are read
// back up to a heart-beat answer sent afterwards, so "nothing else came" is
// checked, not assumed. A socket that is connected but not controlling gets
// nothing.
#include "tests/tablet/pushesfixture.h"

#include "commands/globalcommands.h"
#include "commands/medialibrarycommands.h"
#include "model/fileswitchdetector.h"

#include <QJsonArray>

namespace {

using namespace tabletpushtest;
using namespace CmdImpl::GlobalCtrl;

// A missing "data" and one that is not an object both come out as an empty object, so a case that
// expects {} also passes for a push without data.
QJsonObject dataOf(const QJsonObject& message)
{
    return message.value(QStringLiteral("data")).toObject();
}

// Adds a file item to a program when a black-screen switch begins, as a drop
// made while the switch runs would.
class AddOnBlackSwitch : public QObject
{
public:
    explicit AddOnBlackSwitch(std::function<VProgramFileItemBase*()> add) : m_add(std::move(add))
    {
        // After the switch detector and the tablet server, which subscribed first.
        (void)VFileSwitchDetector::instance();
        VMsgEngine::instance()->subscribe(this, MsgId::BlackSwitchBegin);
    }
    // The bus is a singleton that outlives this object, so the subscription has to end with it.
    ~AddOnBlackSwitch() override { VMsgEngine::instance()->unsubscribeAll(this); }

    // Stays null until the message arrives, which lets the test tell that the add really ran.
    VProgramFileItemBase* added = nullptr;
    bool switchRunning = false;

protected:
    // The event is not examined because BlackSwitchBegin is the one message subscribed to. Every
    // such message adds another item for as long as this object lives.
    void customEvent(QEvent*) override
    {
        // Read before the add, so it records whether the switch was already running at the moment
        // the item came in.
        switchRunning = !VFileSwitchDetector::instance()->canSwitch();
        added = m_add();
    }

private:
    std::function<VProgramFileItemBase*()> m_add;
};

// Runs a table of changes one after another on the same project. Each row is checked on the
// controlling tablet for names, order and data, and on the bystander for silence.
TEST_F(TabletPushesTest, GlobalChangesArePushedToTheControllingTabletAlone)
{
    TabletClient& other = connectBystander();
    // One file on the output canvas, none on the edit canvas.
    ASSERT_NE(addItem(output->currentProgram(), clip, 0), nullptr);
    // Delivers the message of the item just added; the marker below then throws its push away, so
    // the first case starts with nothing pending.
    drain();
    tablet->untilMarker();
    VConfiger* config = VConfiger::instance();
    VMsgEngine* bus = VMsgEngine::instance();
    struct Case
    {
        const char* what;
        std::function<void()> change;
        // Names without their prefix, in arrival order with one blank between, so a single
        // comparison fixes which pushes came, how many and in what order.
        const char* names;
        QJsonObject data;  // of the first push
        // The work-mode cases use it: pre-edit expects 0 because the edit canvas has no file, live
        // expects 1 for the clip on the output canvas. With 0 the push must have no "data" field
        // at all.
        int listed = -1;   // entries of the file list that follows it (-1: none follows)
    };
    // The rows depend on their order: each starts from the state the one before left. The fixture
    // begins with volume 60 and mute off, so 35 and true are real changes, and the last row brings
    // the project back to live.
    const Case cases[] = {
        {"volume", [] { VCMD::runCommand(std::make_shared<SetVolume>(35)); }, "Volume", {{"volume", 35}}},
        {"mute", [] { VCMD::runCommand(std::make_shared<SetMute>(true)); }, "Mute", {{"mute", true}}},
        {"unmute", [] { VCMD::runCommand(std::make_shared<SetMute>(false)); }, "Mute", {{"mute", false}}},
        {"mute held as an integer other than 1",
         [&] {
             // Written straight to the configuration, past the command, so the message is posted
             // by hand. The push must still hold the JSON boolean true, since a number 7 would not
             // compare equal to it.
             config->setValue(QStringLiteral("Mute"), 7);
             bus->postData(MsgId::TabletMuteChanged, true, true);
         },
         "Mute",
         {{"mute", true}}},
        {"linkage user mode",
         [&] {
             // As the main window does once the devices took the mode.
             writeRegistryValue(QStringLiteral("usermode"), 2);
             // The mode set here is 2 and the push is expected to say 3, one higher.
             bus->postAny(MsgId::UserModeChanged, 2, false);
         },
         "UpdateUserMode",
         {{"userMode", 3}}},
        {"media item renamed",
         [this] { VCMD::runCommand(std::make_shared<CmdImpl::Media::Rename>(clip->guid(), QStringLiteral("renamed"))); },
         "MediaLibsChanged",
         {}},
        {"pre-edit work mode",
         [] { VCMD::runCommand(std::make_shared<SetWorkMode>(false, false)); },
         "SetPretidingMode UpdateProgFileList",
         {{"realMode", false}},
         0},
        {"live work mode",
         [] { VCMD::runCommand(std::make_shared<SetWorkMode>(true, false)); },
         "SetPretidingMode UpdateProgFileList",
         {{"realMode", true}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Queued messages must be delivered before the heart beat goes out, or their pushes could
        // arrive behind the marker and be counted for the next case.
        drain();
        const QList<QJsonObject> got = tablet->untilMarker();
        // Has to stop the test on a mismatch: first() and last() below need a list that is not
        // empty.
        ASSERT_EQ(TabletClient::names(got), c.names);
        EXPECT_EQ(got.first().value(QStringLiteral("code")).toInt(), 1);
        // A push answers no request, so it has no identification to return.
        EXPECT_FALSE(got.first().contains(QStringLiteral("identificationID")));
        EXPECT_EQ(dataOf(got.first()), c.data);
        if (c.listed == 0)
            EXPECT_FALSE(got.last().contains(QStringLiteral("data")));
        else if (c.listed > 0)
            EXPECT_EQ(got.last().value(QStringLiteral("data")).toArray().size(), c.listed);
        // Asked in every round, so a stray push is tied to the case that caused it. The
        // bystander's heart beat is answered although it never authenticated, which is what gives
        // the empty result its meaning.
        EXPECT_EQ(TabletClient::names(other.untilMarker()), "") << "a tablet not in control gets nothing";
    }
}

TEST_F(TabletPushesTest, ABlackScreenSwitchIsPushedAsItBeginsAndEndsAndFilesAddedMeanwhileSendNoList)
{
    TabletClient& other = connectBystander();
    VProgramItem* program = output->currentProgram();
    // Must exist before the command runs. Its lambda refers to the local program, which is
    // declared earlier and so outlives it.
    auto during = std::make_unique<AddOnBlackSwitch>([&] { return addItem(program, clip, 0); });

    VCMD::runCommand(std::make_shared<BlackScreen>(true));
    drain();
    // Without this check and the next, the missing file list below would prove nothing: the item
    // might never have been added, or only after the switch.
    ASSERT_NE(during->added, nullptr);
    EXPECT_TRUE(during->switchRunning);
    EXPECT_TRUE(VConfiger::instance()->getBool(QStringLiteral("RT_BlackOutput")));
    QList<QJsonObject> got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "UpdateBlackScreen UpdateBlackScreen")
        << "no file list while the switch runs";
    // The first push still has the old state next to the running flag, and the second has the new
    // state with the flag cleared: false then true here, true then false when the black screen is
    // lifted.
    EXPECT_EQ(dataOf(got[0]), (QJsonObject{{"blackscreenSwitching", true}, {"blackscreen", false}}));
    EXPECT_EQ(dataOf(got[1]), (QJsonObject{{"blackscreenSwitching", false}, {"blackscreen", true}}));
    EXPECT_EQ(TabletClient::names(other.untilMarker()), "");

    // Once the switch is over an added file sends the list again.
    ASSERT_NE(addItem(program, clip, 400), nullptr);
    drain();
    EXPECT_EQ(TabletClient::names(tablet->untilMarker()), "UpdateProgFileList");

    // Gone before the second switch, which would otherwise add one more item.
    during.reset();
    VCMD::runCommand(std::make_shared<BlackScreen>(false));
    drain();
    got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "UpdateBlackScreen UpdateBlackScreen");
    EXPECT_EQ(dataOf(got[0]), (QJsonObject{{"blackscreenSwitching", true}, {"blackscreen", true}}));
    EXPECT_EQ(dataOf(got[1]), (QJsonObject{{"blackscreenSwitching", false}, {"blackscreen", false}}));
    EXPECT_EQ(TabletClient::names(other.untilMarker()), "");
}

TEST_F(TabletPushesTest, AddedAndRemovedFilesArePushedWithTheProgramsList)
{
    VProgramItem* program = output->currentProgram();
    VProgramFileItemBase* first = addItem(program, clip, 0);
    ASSERT_NE(first, nullptr);
    drain();
    QList<QJsonObject> got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "UpdateProgFileList");
    const QJsonArray list = got[0].value(QStringLiteral("data")).toArray();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject entry = list[0].toObject();
    EXPECT_EQ(entry.value(QStringLiteral("id")).toString(), first->guid());
    EXPECT_EQ(entry.value(QStringLiteral("media")).toObject().value(QStringLiteral("id")).toString(), clip->guid());
    const QJsonObject corners = entry.value(QStringLiteral("dstRect")).toObject();
    // addItem places the item from (left, 20) to (left + 320, 200), so left 0 gives the corner
    // 320, 200. The dot is part of the key, not a path into a nested object.
    EXPECT_DOUBLE_EQ(corners.value(QStringLiteral("rightBottom.x")).toDouble(), 320.0);
    EXPECT_DOUBLE_EQ(corners.value(QStringLiteral("rightBottom.y")).toDouble(), 200.0);

    VProgramFileItemBase* second = addItem(program, clip, 400);
    ASSERT_NE(second, nullptr);
    drain();
    got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "UpdateProgFileList");
    // The push has the whole list of the program, not just the item that was added.
    EXPECT_EQ(got[0].value(QStringLiteral("data")).toArray().size(), 2);

    // The removal is pushed while the item is still there: its id comes
    // first, then the prize-draw state (no draw on the output: -1).
    const QString guid = first->guid();
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(guid));
    drain();
    got = tablet->untilMarker();
    // A removal sends the id alone; no file list follows it.
    ASSERT_EQ(TabletClient::names(got), "DeleteProgFile UpdateLotteryState");
    EXPECT_EQ(dataOf(got[0]), (QJsonObject{{"id", guid}}));
    EXPECT_EQ(dataOf(got[1]), (QJsonObject{{"state", -1}}));
}

TEST_F(TabletPushesTest, TheProgramShownOnACanvasIsPushedOnlyWhileItLives)
{
    VProgramItem* program = output->currentProgram();
    ASSERT_NE(addItem(program, clip, 0), nullptr);
    drain();
    tablet->untilMarker();

    // As the output switch announces the program now shown.
    VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, program, true);
    drain();
    QList<QJsonObject> got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "UpdateProgFileList UpdateLotteryState");
    EXPECT_EQ(got[0].value(QStringLiteral("data")).toArray().size(), 1);
    EXPECT_EQ(dataOf(got[1]), (QJsonObject{{"state", -1}}));

    // A program that went before its queued message arrived sends nothing.
    auto* programs = VProgramManager::instance();
    VProgramItem* gone = programs->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 2, QStringLiteral("Gone"),
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(gone, nullptr);
    // Nothing may drain between this post and the removal below: the message has to be still
    // waiting when its program goes.
    VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, gone, true);
    ASSERT_TRUE(programs->removeProgram(gone));
    drain();
    // Also shows that creating and removing a program that is not on the canvas pushes nothing by
    // itself.
    EXPECT_EQ(TabletClient::names(tablet->untilMarker()), "");
}

TEST_F(TabletPushesTest, MovedFilesArePushedOnlyFromAListOfLiveFileItems)
{
    VProgramItem* program = output->currentProgram();
    VProgramFileItemBase* kept = addItem(program, clip, 0);
    VProgramFileItemBase* removed = addItem(program, clip, 400);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(removed, nullptr);
    drain();
    tablet->untilMarker();
    VMsgEngine* bus = VMsgEngine::instance();
    // Taken while the item exists, because the second case removes it by this id.
    const QString removedGuid = removed->guid();
    struct Case
    {
        const char* what;
        std::function<void()> send;
        const char* names;
        QStringList ids;  // of the last push's entries
    };
    const Case cases[] = {
        {"a list of file items, as the placement command sends it",
         [&] { bus->sendAnyTo(MsgId::FileItemsDragged, QList<VProgramFileItemBase*>{kept}, manager, true); },
         "filePositionChanged",
         {kept->guid()}},
        {"an item removed before the message arrived",
         [&] {
             // The removed item stands first in the list, so the live one behind it must still be
             // reported. The message is sent before the removal, yet its push comes last because
             // it waits for the drain.
             bus->sendAnyTo(MsgId::FileItemsDragged, QList<VProgramFileItemBase*>{removed, kept}, manager, true);
             VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(removedGuid));
         },
         "DeleteProgFile UpdateLotteryState filePositionChanged",
         {kept->guid()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        drain();
        const QList<QJsonObject> got = tablet->untilMarker();
        ASSERT_EQ(TabletClient::names(got), c.names);
        if (!*c.names)
            continue;
        QStringList ids;
        for (const QJsonValue& entry : got.last().value(QStringLiteral("data")).toArray())
            ids << entry.toObject().value(QStringLiteral("id")).toString();
        // Compares order and number as well, so a leftover entry for the removed item would fail
        // here.
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(TabletPushesTest, ClosingTheProjectTellsTheTabletFirst)
{
    VProjectManager::instance()->closeProjectCommand();
    drain();
    const QList<QJsonObject> got = tablet->untilMarker();
    // rfind from position 0 matches only at the start of the text, so CloseProject must come first
    // while other pushes may follow it.
    ASSERT_EQ(TabletClient::names(got).rfind("CloseProject", 0), 0u) << TabletClient::names(got);
    EXPECT_EQ(got[0].value(QStringLiteral("code")).toInt(), 1);
    EXPECT_FALSE(got[0].contains(QStringLiteral("data")));
    // Only new connections are refused by then: the heart beat above was still answered on the
    // open socket.
    EXPECT_FALSE(manager->isListening()) << "the server stops until a project is opened again";
}

}  // namespace
