// The prize-draw commands on host A: each travels as a peer receives it and
// does its one step on the draw it names; the steps' edge cases; a peer's
// settings read pictures only from folders this host allows and stay within
// bounds; a draw added from its tool tile and run a few steps keeps its state
// through a saved and reopened project.

#include "commandfixture.h"
#include "lotterystate.h"

#include "commands/lotterycommands.h"
#include "commands/mediaaddcommands.h"
#include "commands/projectcommands.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/packargs.h"
#include "core/registrations/mediatables.h"
#include "media/entrancemediaitem.h"
#include "media/lottery/lotterymediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"
#include "tests/logcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <map>

using namespace CmdImpl;

namespace {

// Counts the prize-draw bus messages one draw sends.
class DrawMessages : public QObject
{
public:
    // The draw is kept only as an address to compare with and is never dereferenced, so a message
    // that arrives after the draw has gone does no harm here.
    explicit DrawMessages(VLotteryMediaItem* draw) : m_draw(draw)
    {
        // Only these three ids are subscribed, so count() of another id stays 0 whatever the draw
        // sends.
        for (int id : std::initializer_list<int>{MsgId::LotteryDrawStateChanged, MsgId::LotteryChanged, MsgId::LotteryWinnersChanged})
            VMsgEngine::instance()->subscribe(this, id);
    }
    // The subscriptions name this object as receiver, so they have to end before it does.
    ~DrawMessages() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count(int id) const { return m_counts.value(id); }
    void reset() { m_counts.clear(); }

protected:
    // The event's type is the message id and its data the sender. The cast is unchecked, so this
    // object must get no custom events other than VDataEvent. Messages about other draws are left
    // uncounted.
    void customEvent(QEvent* event) override
    {
        if (static_cast<VDataEvent*>(event)->data() == m_draw)
            ++m_counts[int(event->type())];
    }

private:
    VLotteryMediaItem* m_draw;
    QMap<int, int> m_counts;
};

// Kept in alphabetical order, because the folder test compares personKeys() with this list as it
// stands.
const QStringList kPeople{"Ann.png", "Bob.png", "Cid.png", "Dee.png", "Eve.png"};

class LotteryCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // Backups are switched off and their path is put in the temporary folder, so that a case
        // leaves nothing in the operator's own backup place.
        VConfiger::instance()->setValue("AutoBackup", false);
        VConfiger::instance()->setValue("AutoBackupPath", m_dir.path() + "/backups");
        Project::installProjectCommands();
        // The library is one instance for the whole process, so the default groups are made only
        // when group 1 is not there yet.
        if (!library()->getMediaGroup(1))
            library()->createDefaultGroups();
        ASSERT_TRUE(QDir().mkpath(path("project/people")));
        ASSERT_TRUE(QDir().mkpath(path("outside")));
        // Both folders hold the same file names in different colours: darkCyan in the project, red
        // outside. One pixel then tells which folder a participant's picture was read from.
        for (const QString& person : kPeople) {
            ASSERT_TRUE(picture(Qt::darkCyan).save(path("project/people/") + person));
            ASSERT_TRUE(picture(Qt::red).save(path("outside/") + person));
        }
    }
    void TearDown() override
    {
        // The order matters: the project is closed, the pool's work is waited for, and the events
        // posted by then are delivered while the library still has its items. Only after that is
        // the library emptied and the base fixture taken down.
        projects()->closeProjectCommand();
        library()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        library()->clear();
        CommandTest::TearDown();
    }

    static VMediaManager* library() { return VMediaManager::instance(); }
    static VProjectManager* projects() { return VProjectManager::instance(); }
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }

    static QImage picture(Qt::GlobalColor colour)
    {
        QImage image(24, 32, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

    // A draw added as the program adds one: through AddLottery.
    VLotteryMediaItem* addDraw()
    {
        VMediaItemBase* item = Media::runAddCommand(
            std::make_shared<Media::AddLottery>(VSafeObjectRegistry::createGuid(), library()->getMediaGroup(1)));
        // The cast gives null both when no item was made and when it is of another type, so
        // callers check the result before using it.
        return dynamic_cast<VLotteryMediaItem*>(item);
    }

    static st_LotterySettingStru settings(const QString& name, const QString& folder,
                                          const QVector<st_LotteryPrizeStru>& prizes, QStringList people = kPeople)
    {
        st_LotterySettingStru s;
        s.name = name;
        s.personFolder = folder;
        s.prizes = prizes;
        s.loadPersons(people);
        return s;
    }
    st_LotterySettingStru gala() const
    {
        // Six places (1 + 2 + 3) for five participants. Several tests start from these numbers, so
        // changing them changes the expected texts further down.
        return settings("Gala", path("project/people"), {{"Gold", 1, 0}, {"Silver", 2, 0}, {"Bronze", 3, 0}});
    }

    // Runs the command's pack as a LAN peer receives it, aimed at target.
    static void replayOn(const VCMD::CommandPtr& command, const QString& target)
    {
        // The target is written into a clone, so the command keeps the guid it was built with and
        // can be replayed at another target, as the unknown-draw test does twice per command.
        VDataPack pack = command->arguments().clone();
        pack.setAttribute(PackArgs::key(0), target);
        VCMD::VCommandManager::instance()->onPeerCommand(command->typeId(), pack);
    }

    static QRgb pictureOf(VLotteryMediaItem* draw, const QString& person)
    {
        const st_LotteryPersonStru* entry = draw->prizeSummary(false).persons.find(person);
        // 0 stands for an unknown participant, a missing picture or a null image. It is a fully
        // transparent pixel, so it cannot equal the opaque red or cyan the tests compare with.
        return entry && entry->picture && !entry->picture->isNull() ? entry->picture->pixel(1, 1) : 0;
    }

    // The folder is deleted with the fixture object, which is after TearDown, so the project is
    // closed before its files go.
    QTemporaryDir m_dir;
};

}  // namespace

// Each step built here, sent as a peer receives it and rebuilt by its
// factory, carries the same arguments and does its step on the draw the pack
// names; the draw it was built for is left as it was.
TEST_F(LotteryCommands, EachStepTravelsAsAPeerReceivesItAndDoesItsStepOnTheNamedDraw)
{
    VLotteryMediaItem* a = addDraw();
    VLotteryMediaItem* b = addDraw();
    ASSERT_TRUE(a && b);
    for (VLotteryMediaItem* draw : {a, b})
        VCMD::runCommand(std::make_shared<Media::LotterySetting>(draw, gala()));
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(b, "Gold"));
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(a, "Gold"));
    // Taken after a's own set-up, so any later difference in a would come from a step that was
    // meant for b.
    const QVariantMap aBefore = LotteryState::state(a);

    // The commands are made by functions and not in advance, so each is built only when its turn
    // comes, after the steps before it have run.
    struct Step
    {
        const char* what;
        int type;
        std::function<VCMD::CommandPtr()> make;
        std::function<void()> check;
    };
    // The steps build on one another and cannot be reordered: Silver goes from 2 places to 3, Bob
    // wins one and gives it up, a roll fills one, and the reset clears the winners. The type ids
    // are written as plain numbers, so a changed id fails here even when sender and receiver still
    // agree.
    const std::vector<Step> steps{
        {"settings", 235,
         [&] {
             // This leaves three participants and no Bronze, which the later counts rest on: after
             // the reset the pool is 3 again.
             return std::make_shared<Media::LotterySetting>(
                 a, settings("Spring party", path("project/people"), {{"Gold", 1, 0}, {"Silver", 2, 0}},
                             {"Ann.png", "Bob.png", "Cid.png"}));
         },
         [&] {
             EXPECT_EQ(b->name(), "Spring party");
             EXPECT_EQ(LotteryState::state(b).value("prizes"), "Gold:1,Silver:2");
             EXPECT_EQ(LotteryState::state(b).value("persons"), "Ann.png,Bob.png,Cid.png");
         }},
        {"prize change", 238, [&] { return std::make_shared<Media::LotteryChangeAward>(a, "Silver"); },
         [&] { EXPECT_EQ(b->currentPrize(), "Silver"); }},
        {"one more place", 237, [&] { return std::make_shared<Media::LotteryAddOne>(a); },
         [&] { EXPECT_EQ(LotteryState::state(b).value("prizes"), "Gold:1,Silver:3"); }},
        {"winner", 241, [&] { return std::make_shared<Media::LotteryFinishOnce>(a, "Bob.png"); },
         [&] {
             // The sending draw a still stands at Gold, so a win under Silver shows that the
             // receiving draw's own current prize counts. The added place above went to Silver in
             // the same way.
             EXPECT_EQ(LotteryState::state(b).value("winners"), "Bob.png@Silver");
             EXPECT_FALSE(b->pool().contains("Bob.png"));
         }},
        {"give-up", 240, [&] { return std::make_shared<Media::LotteryGiveup>(a, "Bob.png"); },
         [&] {
             // A given-up win stays in winners(), marked, but no longer counts among the prize's
             // present winners.
             EXPECT_EQ(LotteryState::state(b).value("winners"), "Bob.png@Silver(gave up)");
             EXPECT_TRUE(b->prizeWinners("Silver").isEmpty());
         }},
        {"roll start", 239, [&] { return std::make_shared<Media::LotteryPick>(a, true); },
         [&] { EXPECT_TRUE(LotteryState::waitUntil([&] { return b->drawState() == 2; }, 20000)); }},
        {"roll stop", 239, [&] { return std::make_shared<Media::LotteryPick>(a, false); },
         [&] {
             // The draw stops on a winner of the current prize.
             EXPECT_TRUE(LotteryState::waitUntil([&] { return b->drawState() == 0; }, 20000));
             // The winner has a wait of its own, so the test does not depend on the state reaching
             // 0 only after the winner has been entered.
             EXPECT_TRUE(LotteryState::waitUntil([&] { return b->prizeWinners("Silver").size() == 1; }, 20000));
             // Two entries: Bob's given-up one and the one just drawn.
             EXPECT_EQ(b->winners().size(), 2);
         }},
        {"reset", 236, [&] { return std::make_shared<Media::LotteryReset>(a); },
         [&] {
             EXPECT_TRUE(b->winners().isEmpty());
             // The reset puts everyone back, Bob included: Ann, Bob and Cid.
             EXPECT_EQ(b->pool().size(), 3);
             // Places added stay.
             EXPECT_EQ(LotteryState::state(b).value("prizes"), "Gold:1,Silver:3");
         }},
    };
    // An ASSERT that fails ends the whole test, which fits here, since later steps would start
    // from a state that was never reached.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const VCMD::CommandPtr command = step.make();
        ASSERT_EQ(command->typeId(), step.type);
        // A copy from before the replay. The factory gets a further clone, so whatever it does to
        // its pack cannot alter the one compared below.
        const VDataPack sent = command->arguments().clone();
        const VCMD::CommandPtr rebuilt =
            VCMD::VCommandManager::instance()->commandFactories.value(step.type)(sent.clone());
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->typeId(), step.type);
        EXPECT_TRUE(rebuilt->arguments() == sent);
        // The command rebuilt above is only compared, never run, so the step happens once on b,
        // through the peer's path.
        replayOn(command, b->guid());
        step.check();
    }
    EXPECT_EQ(LotteryState::state(a), aBefore);
}

TEST_F(LotteryCommands, StepsThatChangeNothingSendNothingAndAddedPlacesAreAnnouncedEachTime)
{
    VLotteryMediaItem* draw = addDraw();
    ASSERT_TRUE(draw);
    VCMD::runCommand(std::make_shared<Media::LotterySetting>(draw, gala()));
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(draw, "Silver"));
    // Messages still waiting from the set-up are delivered before the counter subscribes, so its
    // counts start with the steps below.
    QCoreApplication::sendPostedEvents();
    DrawMessages messages(draw);

    // The current prize again: nothing happens, nothing is said.
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(draw, "Silver"));
    // A stop while idle is dropped by the draw: no state change.
    VCMD::runCommand(std::make_shared<Media::LotteryPick>(draw, false));
    // A count of 0 proves something only after waiting events have been delivered; otherwise a
    // message could still be on its way.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(messages.count(MsgId::LotteryChanged), 0);
    EXPECT_EQ(messages.count(MsgId::LotteryDrawStateChanged), 0);
    EXPECT_EQ(messages.count(MsgId::LotteryWinnersChanged), 0);
    EXPECT_EQ(draw->drawState(), 0);
    EXPECT_TRUE(draw->winners().isEmpty());

    // Two more places: two announcements.
    VCMD::runCommand(std::make_shared<Media::LotteryAddOne>(draw));
    VCMD::runCommand(std::make_shared<Media::LotteryAddOne>(draw));
    EXPECT_EQ(messages.count(MsgId::LotteryChanged), 2);
    // Silver had 2 places and gets 2 more. Gold and Bronze stay, since a place is added to the
    // current prize only.
    EXPECT_EQ(LotteryState::state(draw).value("prizes"), "Gold:1,Silver:4,Bronze:3");
}

// A peer's settings without prizes give a draw without prizes, which starts
// no roll; a pack without settings, or one past the bounds, is refused.
TEST_F(LotteryCommands, APeersSettingsWithoutPrizesGiveNoPrizesAndPacksPastTheBoundsAreRefused)
{
    VLotteryMediaItem* draw = addDraw();
    ASSERT_TRUE(draw);
    VCMD::runCommand(std::make_shared<Media::LotterySetting>(draw, gala()));

    // Built by hand: the guid sits on the pack itself, while the name, folder and participants sit
    // in one child node that has no prizes below it.
    VDataPack noPrizes;
    VDataPack::packArgs(noPrizes, draw->guid());
    VDataPack node;
    VDataPack::packArgs(node, QString("No prizes"), path("project/people"), QStringList{"Ann.png", "Bob.png"});
    noPrizes.setAttribute(PackArgs::key(1), 0);
    noPrizes.appendChild(node);
    VCMD::VCommandManager::instance()->onPeerCommand(Media::LotterySetting::Type, noPrizes);
    EXPECT_EQ(draw->name(), "No prizes");
    EXPECT_TRUE(draw->prizeSummary(false).prizes.isEmpty());
    // With no prize to draw for, the toggle returns 5 and the state stays 0. Where a roll does
    // start or stop, the tests expect -2.
    EXPECT_EQ(draw->toggleDraw(), 5);
    EXPECT_EQ(draw->drawState(), 0);

    // A refused pack shows as a null command from the factory. Nothing is run here, so the cases
    // leave the draw as it is.
    auto built = [](const VDataPack& pack) {
        return bool(VCMD::VCommandManager::instance()->commandFactories.value(Media::LotterySetting::Type)(pack));
    };
    auto packOf = [&](const st_LotterySettingStru& s) { return Media::LotterySetting(draw, s).arguments(); };
    // The unchanged settings have to pass first; a refusal below then comes from the one value the
    // case changes.
    EXPECT_TRUE(built(packOf(gala())));
    VDataPack withoutSettings;
    VDataPack::packArgs(withoutSettings, draw->guid());
    EXPECT_FALSE(built(withoutSettings));

    struct Case
    {
        const char* what;
        std::function<void(st_LotterySettingStru&)> change;
        bool accepted;
    };
    // Each limit is itself allowed: exactly kMaxLotteryPersons participants pass and one more is
    // refused.
    const std::vector<Case> cases{
        {"as many participants as allowed", [](st_LotterySettingStru& s) {
             QStringList keys;
             for (int i = 0; i < Media::kMaxLotteryPersons; ++i)
                 keys << QString("p%1.png").arg(i);
             s.persons.clear();
             for (const QString& key : keys)
                 s.persons.insert(key, {});
         }, true},
        {"one participant too many", [](st_LotterySettingStru& s) {
             // Counting from 0 up to and including the limit makes one key more than allowed, each
             // of them different, so none replaces another.
             s.persons.clear();
             for (int i = 0; i <= Media::kMaxLotteryPersons; ++i)
                 s.persons.insert(QString("p%1.png").arg(i), {});
         }, false},
        {"one prize too many", [](st_LotterySettingStru& s) {
             // fill() with a size also resizes the list, so the three prizes become one more than
             // the limit.
             s.prizes.fill({"P", 1, 0}, Media::kMaxLotteryPrizes + 1);
         }, false},
        {"negative places", [](st_LotterySettingStru& s) { s.prizes[0].count = -1; }, false},
        {"too many places", [](st_LotterySettingStru& s) { s.prizes[0].count = Media::kMaxLotteryPlaces + 1; }, false},
        {"a negative drawn count", [](st_LotterySettingStru& s) { s.prizes[1].drawn = -5; }, false},
        {"a giant prize name", [](st_LotterySettingStru& s) { s.prizes[0].name = QString(5000, 'x'); }, false},
        {"a giant draw name", [](st_LotterySettingStru& s) { s.name = QString(5000, 'x'); }, false},
        {"a giant participant key", [](st_LotterySettingStru& s) { s.persons.insert(QString(5000, 'x'), {}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from fresh settings, so the changes do not add up.
        st_LotterySettingStru s = gala();
        c.change(s);
        EXPECT_EQ(built(packOf(s)), c.accepted);
    }
}

// A command naming a draw this host does not have (or no longer has) does
// nothing at all.
TEST_F(LotteryCommands, StepsForAnUnknownOrRemovedDrawDoNothing)
{
    VLotteryMediaItem* draw = addDraw();
    ASSERT_TRUE(draw);
    VCMD::runCommand(std::make_shared<Media::LotterySetting>(draw, gala()));
    // The dump covers every draw in the library, so a step that landed on another draw, or made a
    // new one, would show as well.
    const QVariantMap before = LotteryState::dump();
    const QString unknown = VSafeObjectRegistry::createGuid();
    const std::vector<VCMD::CommandPtr> commands{
        std::make_shared<Media::LotterySetting>(draw, settings("Other", path("project/people"), {{"X", 9, 0}})),
        std::make_shared<Media::LotteryReset>(draw),
        std::make_shared<Media::LotteryAddOne>(draw),
        std::make_shared<Media::LotteryChangeAward>(draw, "Bronze"),
        std::make_shared<Media::LotteryPick>(draw, true),
        std::make_shared<Media::LotteryGiveup>(draw, "Ann.png"),
        std::make_shared<Media::LotteryFinishOnce>(draw, "Ann.png"),
    };
    // Two targets that name no draw: a well-formed guid nobody has, and the null guid.
    for (const VCMD::CommandPtr& command : commands) {
        replayOn(command, unknown);
        replayOn(command, kNullObjectGuid);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(LotteryState::dump(), before);

    // Built for a draw that is gone before it runs.
    auto* lone = new VLotteryMediaItem(VSafeObjectRegistry::createGuid());
    // Built while the draw lives and run after it is deleted, so the command has to find out by
    // itself that its target is gone. runCommand must then do nothing, even though it is called
    // all the same.
    auto command = std::make_shared<Media::LotteryFinishOnce>(lone, "Ann.png");
    delete lone;
    EXPECT_FALSE(command->canExecute());
    VCMD::runCommand(command);
    EXPECT_EQ(LotteryState::dump(), before);
}

// A peer's settings read pictures only from this program's participants
// folder or the open project's folder; any other folder is replaced by the
// participants folder, with a message. The operator's own settings keep
// their folder.
TEST_F(LotteryCommands, APeersPictureFolderOutsideTheAllowedFoldersIsReplacedAndSaid)
{
    const QString project = path("project/show.orv");
    ASSERT_TRUE(projects()->createProjectCommand(project));
    // A link inside the project folder whose target lies outside it, for the case where the path
    // looks allowed and the place it leads to is not.
    ASSERT_TRUE(QFile::link(path("outside"), path("project/link")));
    VLotteryMediaItem* draw = addDraw();
    ASSERT_TRUE(draw);
    const QString persons = Media::lotteryPersonsFolder();
    const QRgb red = QColor(Qt::red).rgba();
    const QRgb cyan = QColor(Qt::darkCyan).rgba();

    struct Case
    {
        QString folder;
        QString kept;  // the folder the draw ends with
        QRgb ann;      // Ann's picture, 0: any picture but the outside one
    };
    // The first three folders are allowed, the rest are not. "project/people/../../outside" starts
    // like an allowed path, but the two steps up leave people and then project, so it ends in
    // outside. A relative path is replaced even when it spells an allowed folder's name, and so is
    // an empty one.
    const std::vector<Case> cases{
        {path("project/people"), path("project/people"), cyan},
        {path("project"), path("project"), 0},
        {persons, persons, 0},
        {"/etc", persons, 0},
        {path("outside"), persons, 0},
        {"../outside", persons, 0},
        {"project/people", persons, 0},
        {path("project/people/../../outside"), persons, 0},
        {path("project/link"), persons, 0},
        {QString(), persons, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        LogCapture log;
        replayOn(std::make_shared<Media::LotterySetting>(draw, settings("Gala", c.folder, {{"Gold", 1, 0}})),
                 draw->guid());
        EXPECT_EQ(draw->prizeSummary(false).personFolder, c.kept);
        // Replacing the folder drops no participant: the keys stay, whether or not the other
        // folder has pictures for them.
        EXPECT_EQ(draw->prizeSummary(false).personKeys(), kPeople);
        if (c.ann)
            EXPECT_EQ(pictureOf(draw, "Ann.png"), c.ann);
        else
            EXPECT_NE(pictureOf(draw, "Ann.png"), red);
        // The log is new for each case, so the count is that of one replay: one message when the
        // folder was replaced, none when it was kept.
        EXPECT_EQ(log.matching({"participant pictures from", "are not read"}).size(), c.kept == c.folder ? 0 : 1);
    }

    // The operator's own settings, from the editor, keep any folder.
    VCMD::runCommand(std::make_shared<Media::LotterySetting>(draw, settings("Gala", path("outside"), {{"Gold", 1, 0}})));
    EXPECT_EQ(draw->prizeSummary(false).personFolder, path("outside"));
    // This also shows that a red picture can be seen through pictureOf(), which the checks for
    // "not red" above depend on.
    EXPECT_EQ(pictureOf(draw, "Ann.png"), red);
}

// A prize-draw tile makes a draw through AddLottery, with the default
// settings (the tools group shows no such tile; the tile table keeps its
// maker); a few steps later the project is saved, closed and opened again:
// the draw comes back under its guid with its settings, current prize, pool
// and winners.
TEST_F(LotteryCommands, ADrawFromTheToolTileKeepsItsStateThroughASavedAndReopenedProject)
{
    const QString file = path("project/show.orv");
    ASSERT_TRUE(projects()->createProjectCommand(file));
    // The start-up fills the tile table and the tiles' commands; both are
    // put back as they were for the later cases of the process.
    struct Restore
    {
        // Both copies are made when the object is declared, before the tables are filled, and the
        // destructor puts them back on every way out, a failed ASSERT included.
        VEntranceMakerTable tiles = entranceMakers();
        VMediaManager::EntranceCommand command = VMediaManager::entranceCommand(VLotteryMediaItem::kMediaType);
        ~Restore()
        {
            entranceMakers() = tiles;
            VMediaManager::registerEntranceCommand(VLotteryMediaItem::kMediaType, command);
        }
    } restore;
    registerToolTiles();
    Media::installLotteryCommands();
    VMediaGroup* tools = library()->getMediaGroup(16);
    ASSERT_NE(tools, nullptr);
    auto lotteryTile = [tools]() -> VMediaItemBase* {
        for (VMediaItemBase* t : tools->mediaItems(false))
            if (auto* e = dynamic_cast<VEntranceMeidaItem*>(t); e && e->entranceKind() == VLotteryMediaItem::kMediaType)
                return t;
        return nullptr;
    };
    // No such tile may exist before the maker runs; the one found afterwards is then surely the
    // maker's.
    ASSERT_EQ(lotteryTile(), nullptr);
    entranceMakers().value(VLotteryMediaItem::kMediaType)(tools);
    VMediaItemBase* tile = lotteryTile();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->name(), QString::fromUtf8("抽奖"));
    auto* draw = dynamic_cast<VLotteryMediaItem*>(
        library()->createFromEntrance(VSafeObjectRegistry::createGuid(), library()->getMediaGroup(1), tile));
    ASSERT_TRUE(draw);
    EXPECT_TRUE(library()->getMediaGroup(1)->nodes().contains(draw));
    EXPECT_EQ(draw->prizeSummary(false).personFolder, Media::lotteryPersonsFolder());
    EXPECT_EQ(draw->prizeSummary(false).prizes.size(), 3);

    VCMD::runCommand(std::make_shared<Media::LotterySetting>(draw, gala()));
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(draw, "Silver"));
    VCMD::runCommand(std::make_shared<Media::LotteryAddOne>(draw));
    VCMD::runCommand(std::make_shared<Media::LotteryFinishOnce>(draw, "Dee.png"));
    VCMD::runCommand(std::make_shared<Media::LotteryFinishOnce>(draw, "Ann.png"));
    VCMD::runCommand(std::make_shared<Media::LotteryGiveup>(draw, "Dee.png"));
    VCMD::runCommand(std::make_shared<Media::LotteryChangeAward>(draw, "Bronze"));
    VCMD::runCommand(std::make_shared<Media::LotteryFinishOnce>(draw, "Eve.png"));
    const QString guid = draw->guid();
    // The guid and the state are copied out now, because the draw goes when the project closes and
    // its pointer must not be used after that.
    const QVariantMap before = LotteryState::state(draw);
    // Dee's given-up win keeps its place in the order. Dee does not return to the pool: of five
    // participants, Dee, Ann and Eve are out, which leaves Bob and Cid.
    EXPECT_EQ(before.value("winners"), "Dee.png@Silver(gave up),Ann.png@Silver,Eve.png@Bronze");
    EXPECT_EQ(before.value("pool"), "Bob.png,Cid.png");
    EXPECT_EQ(before.value("prizes"), "Gold:1,Silver:3,Bronze:3");

    ASSERT_TRUE(projects()->saveProject());
    projects()->closeProjectCommand();
    QCoreApplication::sendPostedEvents();
    // The old draw must be gone; otherwise the search after reopening could find it instead of one
    // read from the file.
    EXPECT_EQ(findTarget<VLotteryMediaItem>(guid), nullptr);

    ASSERT_TRUE(projects()->openProject(file, false));
    // Pool work is waited for first and posted events are delivered second, so that what the work
    // posted has arrived before the state is read.
    library()->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    VLotteryMediaItem* reopened = findTarget<VLotteryMediaItem>(guid);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(LotteryState::state(reopened), before);
    // The state holds only the participants' keys, so the picture needs a check of its own.
    EXPECT_EQ(pictureOf(reopened, "Bob.png"), QColor(Qt::darkCyan).rgba());
    // The reopened draw goes on where it stopped.
    EXPECT_EQ(reopened->toggleDraw(), -2);
    // The second toggle stops the roll, so it waits until the draw is really rolling.
    EXPECT_TRUE(LotteryState::waitUntil([&] { return reopened->drawState() == 2; }, 20000));
    EXPECT_EQ(reopened->toggleDraw(), -2);
    // Three entries came back from the file, the given-up one included, and the new winner makes
    // four.
    EXPECT_TRUE(LotteryState::waitUntil([&] { return reopened->winners().size() == 4; }, 20000));
    // Eve and the new winner, who can only be Bob or Cid, take two of Bronze's three places.
    EXPECT_EQ(reopened->prizeWinners("Bronze").size(), 2);
}
