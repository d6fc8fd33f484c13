// The preplan library commands: saving the current program as a preplan or a
// main key visual, overwriting, renaming and moving preplans, here and replayed
// on a second host.

#include "modeldump.h"
#include "twohost.h"

#include "commands/preplangroupcommands.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/preplanshortcutcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/shortcutservice.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/fakeprogramengine.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/recordingengine.h"
#include "tests/keepservices.h"
#include "tests/media/fakemediaengine.h"
#include "tests/media/preplanshortcutsdouble.h"
#include "tests/questionanswers.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace CmdImpl;
using namespace CmdImpl::Preplan;

namespace {

// Several rounds, since delivering one event may post the next.
void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The bus ids posted while it lives, in order.
class BusIds : public QObject
{
public:
    BusIds()
    {
        // Subscribes to just the three ids the tests ask about; other messages on the bus do not
        // disturb an exact comparison of the list.
        for (int id : std::initializer_list<int>{MsgId::PreplanSnapshotTaken, MsgId::PreplansMovedToGroup, MsgId::MediaLibraryChanged})
            VMsgEngine::instance()->subscribe(this, id);
    }
    // The bus must not keep an object that goes out of scope in the middle of a test.
    ~BusIds() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<int> ids;

protected:
    // A message arrives as an event whose type is its id, so the type is what gets stored.
    void customEvent(QEvent* event) override { ids << int(event->type()); }
};

// The command a peer rebuilds from what the issuer's command sent.
template <class C>
std::shared_ptr<C> received(const VCMD::CommandPtr& sent)
{
    // Carries the command through its text form without marking it as remote. The result is null
    // when the pack is refused, which is why callers assert it before running it.
    auto command = createChecked<C>(VDataPack::fromBase64(sent->arguments().toBase64()));
    return std::static_pointer_cast<C>(command);
}

// Tells two failures apart. A result of another type fails the test here, while a null pointer of
// the right type is a valid answer meaning that nothing was made.
VPrePlanMediaItem* createdBy(const VCMD::CommandPtr& command)
{
    const Any result = VCMD::runCommand(command);
    EXPECT_EQ(result.type(), typeid(VMediaItemBase*));
    if (result.type() != typeid(VMediaItemBase*))
        return nullptr;
    return dynamic_cast<VPrePlanMediaItem*>(result.cast<VMediaItemBase*>());
}

// Sets up two canvases, two preplan groups and one ready clip, and replaces the snapshot with a
// small painted picture. Most tests start from savedPreplan(), which runs the real saving command.
class PreplanLibrary : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // Kept for the whole process, as the canvases are, whereas the engine members of the
        // fixture end with each test.
        static RecordingEngine* const canvasEngine = new RecordingEngine;
        (void)canvasEngine;
        auto* canvases = VCanvasManager::instance();
        for (const char* name : {"OutputCanvas", "EditCanvas"})
            if (!canvases->canvasByName(name))
                canvases->createCanvas(VSafeObjectRegistry::createGuid(), name, 1920, 1080);
        output = canvases->canvasByName("OutputCanvas");
        edit = canvases->canvasByName("EditCanvas");
        // Canvas and manager outlast a test, so the current canvas is set anew each time.
        canvases->setCurrentCanvas(output);
        auto* library = VMediaManager::instance();
        library->createDefaultGroups();
        // The order fixes the rows the commands use: row 0 is the first name and row 1 the second.
        for (const char* name : {"组1", "组2"})
            library->addGroup(VSafeObjectRegistry::createGuid(), name, 8, library->getMediaGroup(8), -1, true, true);
        clip = library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), "/library/a.mp4", 10,
                                false);
        // Lets the background work and its events finish before the clip is declared ready by
        // hand.
        library->initPool()->waitForDone();
        drain();
        ASSERT_NE(clip, nullptr);
        clip->setInitState(InitReady);

        ASSERT_TRUE(dir.isValid());
        // Kept for TearDown, and also the base of the changed set, so the services that are not
        // replaced stay as they were.
        saved = prePlanServices();
        VPrePlanServices s = saved;
        // Paints 8 by 6 pixels in the colour set at the time of the call. The counter gives each
        // snapshot its own file, and a failed save is reported as an empty path.
        s.takeSnapshot = [this] {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(snapshotColour);
            const QString path = dir.filePath(QStringLiteral("snapshot%1.jpg").arg(++snapshots));
            return image.save(path, "JPG") ? path : QString();
        };
        setPrePlanServices(s);
    }

    void TearDown() override
    {
        // The snapshot lambda uses this fixture's directory and counter, so it is taken out before
        // they are gone.
        setPrePlanServices(saved);
        VConfiger::instance()->setValue("RealMode", false);
        // The canvases stay for the next test and must not keep pointing at programs that are
        // deleted next.
        for (VCanvasItem* canvas : {output, edit})
            canvas->setCurrentProgram(nullptr);
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
        // The thumbnails sit in a shared map under the preplan guids, and clearing the library is
        // not relied on to empty it.
        VProjectManager::instance()->thumbnailMap().clear();
        drain();
    }

    // A program of the manager showing the clip files times.
    VProgramItem* program(const QString& name, int files = 1)
    {
        auto* manager = VProgramManager::instance();
        VProgramItem* p = manager->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, name,
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        // The same clip is added repeatedly, so the number of files is what tells one program from
        // another in the tests.
        for (int i = 0; i < files; ++i)
            manager->addFileItem(QString(), clip, nullptr, p->layerAt(0), PointRect{0, 0, 64, 0, 0, 36, 64, 36}, true,
                                 false, 0);
        return p;
    }

    // Puts a fresh program on the output canvas and saves it into row 0. The program stays current
    // afterwards, which later steps may depend on.
    VPrePlanMediaItem* savedPreplan(const QString& name, int files = 1)
    {
        output->setCurrentProgram(program(name, files));
        return createdBy(std::make_shared<AddPreplan>(name, VSafeObjectRegistry::createGuid(), 0, true, nullptr));
    }

    // Lists the guids in stored order, so two states of a preplan can be compared as a whole.
    static QStringList storedFileGuids(VPrePlanMediaItem* preplan)
    {
        QStringList guids;
        for (const auto& file : preplan->mediaFiles())
            guids << file->guid;
        return guids;
    }

    RecordingEngine api;
    FakeMediaEngine media;
    FakeProgramEngine programs;
    VCanvasItem* output = nullptr;
    VCanvasItem* edit = nullptr;
    VMediaItemBase* clip = nullptr;
    QTemporaryDir dir;
    // Read when a snapshot is taken, so a test can change it between two savings.
    QColor snapshotColour = Qt::red;
    int snapshots = 0;
    VPrePlanServices saved;
};

}  // namespace

TEST_F(PreplanLibrary, SavingMakesAPreplanOfTheCurrentProgramUnderTheGivenGuidKindAndGroup)
{
    // Each entry builds its command from the guid and program of the round, because neither exists
    // when the table is written.
    struct Case
    {
        const char* name;
        std::function<VCMD::CommandPtr(const QString& guid, VProgramItem* program)> make;
        int kind;
    };
    // In this file a main key visual comes out as kind 1 when the first of its two flags is false
    // and as kind 2 when both are true.
    const Case cases[] = {
        {"preplan", [](const QString& g, VProgramItem* p) { return std::make_shared<AddPreplan>("Cue", g, 1, true, p); },
         0},
        {"main KV",
         [](const QString& g, VProgramItem* p) { return std::make_shared<AddMainKV>("Cue", g, 1, false, false, p); },
         1},
        {"picture main KV",
         [](const QString& g, VProgramItem* p) { return std::make_shared<AddMainKV>("Cue", g, 1, true, true, p); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program handed to the command does not take part: the current one is stored.
        VProgramItem* other = program("Other", 1);
        // Two files against one in the other program: the count of 2 checked below shows which of
        // them was stored.
        VProgramItem* current = program("Show", 2);
        output->setCurrentProgram(current);
        const QString guid = VSafeObjectRegistry::createGuid();
        VPrePlanMediaItem* preplan = createdBy(c.make(guid, other));
        ASSERT_NE(preplan, nullptr);
        EXPECT_EQ(preplan->guid(), guid);
        EXPECT_EQ(preplan->name(), "Cue");
        EXPECT_EQ(preplan->kvType(), c.kind);
        // The commands are given row 1, which is the second group created in SetUp.
        EXPECT_EQ(preplan->planGroup(), "组2");
        EXPECT_EQ(preplan->mediaFiles().size(), 2);
        // The thumbnail is filed under the preplan's guid, and 8 by 6 is the size the replaced
        // snapshot paints.
        const QImage thumbnail = VProjectManager::instance()->thumbnailMap().value(guid);
        EXPECT_EQ(thumbnail.size(), QSize(8, 6));
        // Removes the programs before the next round. The preplans stay and share a name, but each
        // has its own guid.
        VProgramManager::instance()->clearAll();
    }
}

// Saves the same program twice and changes just the colour in between, so a thumbnail shared by
// both preplans would fail one of the two colour checks.
TEST_F(PreplanLibrary, SavingTwiceGivesTwoPreplansWithTheirOwnSnapshots)
{
    output->setCurrentProgram(program("Show"));
    const QString first = VSafeObjectRegistry::createGuid();
    const QString second = VSafeObjectRegistry::createGuid();
    snapshotColour = Qt::red;
    VPrePlanMediaItem* a = createdBy(std::make_shared<AddPreplan>("A", first, 0, true, nullptr));
    snapshotColour = Qt::blue;
    VPrePlanMediaItem* b = createdBy(std::make_shared<AddPreplan>("B", second, 0, true, nullptr));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    const auto& map = VProjectManager::instance()->thumbnailMap();
    ASSERT_TRUE(map.contains(first) && map.contains(second));
    // JPEG does not keep colours exactly, so the test asks for a strong red or blue instead of the
    // full value 255.
    EXPECT_GT(qRed(map.value(first).pixel(0, 0)), 200);
    EXPECT_GT(qBlue(map.value(second).pixel(0, 0)), 200);
    EXPECT_EQ(VMediaManager::instance()->prePlansByGroup().value("组1").size(), 2);
}

TEST_F(PreplanLibrary, SavingWithoutACurrentProgramOrSnapshotOrGroup)
{
    // No current program: nothing is made, the result holds null.
    output->setCurrentProgram(nullptr);
    const QString guid = VSafeObjectRegistry::createGuid();
    // createdBy() also checks the type, so this asks for a null media item and not for an empty
    // result.
    EXPECT_EQ(createdBy(std::make_shared<AddMainKV>("KV", guid, 0, false, true, nullptr)), nullptr);
    // Looks in the object registry as well, because a half-made preplan could be registered
    // without being returned.
    EXPECT_EQ(VSafeObjectRegistry::instance().findAs<VPrePlanMediaItem>(guid), nullptr);
    EXPECT_FALSE(VProjectManager::instance()->thumbnailMap().contains(guid));

    // No snapshot: a null image travels and the preplan is still made.
    VPrePlanServices s = prePlanServices();
    s.takeSnapshot = [] { return QString(); };
    setPrePlanServices(s);
    output->setCurrentProgram(program("Show"));
    auto command = std::make_shared<AddPreplan>("Cue", VSafeObjectRegistry::createGuid(), 0, true, nullptr);
    // The snapshot is already part of the command before it runs, which is what lets it travel to
    // a peer.
    EXPECT_TRUE(command->snapshot().isNull());
    // Rebuilt before the original is run, to show that packing and reading cope with an image that
    // has no content.
    auto peer = received<AddPreplan>(command);
    ASSERT_TRUE(peer);
    EXPECT_TRUE(peer->snapshot().isNull());
    EXPECT_NE(createdBy(command), nullptr);

    // A group row naming no group: nothing is made.
    EXPECT_EQ(createdBy(std::make_shared<AddPreplan>("Lost", VSafeObjectRegistry::createGuid(), 9, true, nullptr)),
              nullptr);
}

TEST_F(PreplanLibrary, UpdateOverwritesTheStoredContentAndKind)
{
    VPrePlanMediaItem* preplan = savedPreplan("Cue", 1);
    ASSERT_NE(preplan, nullptr);
    const QStringList before = storedFileGuids(preplan);
    // Three files against the one stored so far, so the count shows whether the content was
    // replaced.
    VProgramItem* wide = program("Wide", 3);

    // A named program.
    VCMD::runCommand(std::make_shared<UpdatePrePlan>(preplan, 1, true, wide));
    // The preplan was saved as kind 0, so both the kind and the file count have to change here.
    EXPECT_EQ(preplan->kvType(), 1);
    EXPECT_EQ(preplan->mediaFiles().size(), 3);

    // A kind out of range changes nothing.
    VCMD::runCommand(std::make_shared<UpdatePrePlan>(preplan, 5, true, program("Narrow", 1)));
    // The program passed has one file. A command that ignored the bad kind but still stored the
    // content would bring the count down from 3 to 1.
    EXPECT_EQ(preplan->kvType(), 1);
    EXPECT_EQ(preplan->mediaFiles().size(), 3);

    // A program this host does not know: nothing changes.
    VProgramItem* gone = program("Gone", 2);
    auto sent = std::make_shared<UpdatePrePlan>(preplan, 2, true, gone);
    // Removed after the command was built, so the guid in its pack no longer names a program.
    VProgramManager::instance()->removeProgram(gone);
    auto peer = received<UpdatePrePlan>(sent);
    ASSERT_TRUE(peer);
    VCMD::runCommand(peer);
    // The command asked for kind 2 and two files. Neither may show, as an unknown program must not
    // fall back to the current one.
    EXPECT_EQ(preplan->kvType(), 1);
    EXPECT_EQ(preplan->mediaFiles().size(), 3);
    EXPECT_NE(storedFileGuids(preplan), before);
}

TEST_F(PreplanLibrary, UpdateWithoutAProgramStoresTheCurrentProgramOfTheModesCanvas)
{
    // The stored content starts with one file, the output program has two and the edited one
    // three, so each count names its source.
    VPrePlanMediaItem* preplan = savedPreplan("Cue", 1);
    ASSERT_NE(preplan, nullptr);
    VProgramItem* onAir = program("On air", 2);
    output->setCurrentProgram(onAir);
    auto* manager = VProgramManager::instance();
    VProgramItem* edited = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 2, "Edited", {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(edited, nullptr);
    for (int i = 0; i < 3; ++i)
        manager->addFileItem(QString(), clip, nullptr, edited->layerAt(0), PointRect{0, 0, 64, 0, 0, 36, 64, 36}, true,
                             false, 0);
    edit->setCurrentProgram(edited);
    // Real mode must store the program of the output canvas with its two files, and the other mode
    // that of the edit canvas with its three.
    for (const auto& [realMode, files] : {std::pair{true, 2}, std::pair{false, 3}}) {
        SCOPED_TRACE(realMode);
        VConfiger::instance()->setValue("RealMode", realMode);
        // The issuer's command as a peer receives it: "invalid" stands for no program.
        auto peer = received<UpdatePrePlan>(std::make_shared<UpdatePrePlan>(preplan, 0, true, nullptr));
        ASSERT_TRUE(peer);
        VCMD::runCommand(peer);
        EXPECT_EQ(preplan->mediaFiles().size(), files);
    }
}

TEST_F(PreplanLibrary, ModifyRenamesUpdatesStoredFilesAndTellsTheBusAtOnce)
{
    VPrePlanMediaItem* preplan = savedPreplan("Cue", 2);
    ASSERT_NE(preplan, nullptr);
    // Messages left over from saving are delivered now, before a listener exists that would count
    // them.
    drain();
    const auto files = preplan->mediaFiles();
    ASSERT_EQ(files.size(), 2);

    // A copy of the stored record, so that the change reaches the preplan through the command and
    // not by writing to the record itself.
    st_ProgramFileStru changed = *files.at(1);
    changed.name = QStringLiteral("Renamed clip");
    st_ProgramFileStru stranger = *files.at(0);
    // Has the content of the first file but a guid the preplan does not hold. It is sent ahead of
    // the real change, so records matched by position instead of guid would rename the wrong file.
    stranger.guid = VSafeObjectRegistry::createGuid();
    stranger.name = QStringLiteral("Nobody");
    {
        BusIds bus;
        // Through the peer's reading of the pack, so the records travel too.
        auto peer = received<ModifyPrePlanAttr>(
            std::make_shared<ModifyPrePlanAttr>(preplan, QStringLiteral("Evening"), QList{stranger, changed}));
        ASSERT_TRUE(peer);
        VCMD::runCommand(peer);
        // Checked without draining first: the message has to be out by the time the command
        // returns, and exactly once.
        EXPECT_EQ(bus.ids, QList<int>{MsgId::PreplanSnapshotTaken});
    }
    EXPECT_EQ(preplan->name(), "Evening");
    const auto after = preplan->mediaFiles();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0)->name, files.at(0)->name);
    EXPECT_EQ(after.at(1)->name, "Renamed clip");
    EXPECT_EQ(after.at(1)->guid, files.at(1)->guid);

    // No records: only the rename, cut to 128 characters.
    BusIds bus;
    // The name is 200 characters long and is cut to the first 128. The empty record list leaves
    // the earlier file name in place.
    VCMD::runCommand(std::make_shared<ModifyPrePlanAttr>(preplan, QString(200, QLatin1Char('x')),
                                                         QList<st_ProgramFileStru>{}));
    EXPECT_EQ(preplan->name(), QString(128, QLatin1Char('x')));
    EXPECT_EQ(preplan->mediaFiles().at(1)->name, "Renamed clip");
    EXPECT_EQ(bus.ids, QList<int>{MsgId::PreplanSnapshotTaken});
}

TEST_F(PreplanLibrary, BindMainKVBindsAndClearsAndTellsOnlyTheIssuerOfATakenKey)
{
    VPrePlanMediaItem* a = savedPreplan("A");
    VPrePlanMediaItem* b = savedPreplan("B");
    ASSERT_TRUE(a && b);
    drain();
    // The shortcut manager (no main window here) and the operator's message
    // box, as this test sees them.
    PrePlanShortcutsDouble keyboard;
    // Holds the key text under the guid of the preplan it belongs to.
    QMap<QString, QString>& keysByName = keyboard.keys;
    QStringList messages;
    // Made before the services are filled and after the keyboard object. It is therefore destroyed
    // first, while the keyboard the services refer to still exists.
    KeepServices<VShortcutServices> keepKeys{shortcutServices()};
    keyboard.fill(shortcutServices());
    QuestionAnswers told;
    // Answers at once in the operator's place, so no dialog can stop the test, and keeps title and
    // text in one string.
    told.reply = [&](const VQuestion& q) {
        messages << q.title + "|" + q.text;
        return int(VQuestion::Ok);
    };
    // What a peer does with the command: rebuilt from its pack, marked as remote.
    auto replayOnPeer = [](const VCMD::CommandPtr& command) {
        // Hands type and pack to the manager, the way a command from the link comes in, instead of
        // running an object built here.
        VCMD::VCommandManager::instance()->onPeerCommand(command->typeId(),
                                                         VDataPack::fromBase64(command->arguments().toBase64()));
        drain();
    };

    VCMD::runCommand(std::make_shared<BindMainKV>(a, "K"));
    EXPECT_EQ(a->shortcut(), "K");
    // The binding is held twice, on the preplan and with the shortcut manager, and both must
    // agree.
    EXPECT_EQ(keysByName.value(a->guid()), "K");

    // Taken: refused, the issuer is told who holds it; a peer refuses silently.
    const auto taken = std::make_shared<BindMainKV>(b, "K");
    VCMD::runCommand(taken);
    EXPECT_EQ(b->shortcut(), QString());
    // The text names the preplan that holds the key, not the one that asked for it.
    EXPECT_EQ(messages, QStringList{"提示|快捷键已被A占用!"});
    replayOnPeer(std::make_shared<BindMainKV>(b, "K"));
    EXPECT_EQ(b->shortcut(), QString());
    // The count is still the one message from the local attempt, so the replay added none.
    EXPECT_EQ(messages.size(), 1);

    // A peer binds a free key and clears one with the empty text.
    replayOnPeer(std::make_shared<BindMainKV>(b, "L"));
    // Nothing held this key, so the peer takes the binding just as the issuer would.
    EXPECT_EQ(b->shortcut(), "L");
    // The empty text has to take the entry out of the shortcut manager too, not merely blank the
    // preplan's own field.
    replayOnPeer(std::make_shared<BindMainKV>(a, QString()));
    EXPECT_EQ(a->shortcut(), QString());
    EXPECT_FALSE(keysByName.contains(a->guid()));
    EXPECT_EQ(messages.size(), 1);

    // Gone: nothing runs.
    const auto late = std::make_shared<BindMainKV>(a, "M");
    // The command was built while the preplan existed; its check must notice that the preplan has
    // gone since.
    ASSERT_TRUE(VMediaManager::instance()->removeMediaItem(a, true));
    drain();
    EXPECT_FALSE(late->canExecute());
}

TEST_F(PreplanLibrary, MoveToOtherGroupMovesTheListedPreplansOnlyToAListedGroup)
{
    VPrePlanMediaItem* a = savedPreplan("A");
    VPrePlanMediaItem* b = savedPreplan("B");
    VPrePlanMediaItem* c = savedPreplan("C");
    ASSERT_TRUE(a && b && c);
    drain();
    auto* library = VMediaManager::instance();
    // The preplan-group list's move: through the media manager, then said on the bus.
    KeepServices<VPrePlanGroupListHooks> keepList{prePlanGroupListHooks()};
    // Posts the message only after the library has accepted the move, so an unknown group gives
    // neither a change nor a message.
    prePlanGroupListHooks().movePrePlanToGroup = [library](VPrePlanMediaItem* preplan,
                                                           const QList<VPrePlanMediaItem*>& moved,
                                                           const QString& groupName) {
        if (!library->movePrePlansToGroup(preplan, moved, groupName))
            return false;
        VMsgEngine::instance()->postMessage(MsgId::PreplansMovedToGroup, false);
        return true;
    };
    {
        BusIds bus;
        VCMD::runCommand(std::make_shared<MovePrePlanToOtherGroup>(a, QList<VPrePlanMediaItem*>{a, b}, "组3"));
        // The third group name was not created in SetUp, so the move fails and the bus stays
        // silent.
        EXPECT_TRUE(bus.ids.isEmpty());
    }
    // The order is compared as well: a refused move must not take the preplans out and put them
    // back at the end.
    EXPECT_EQ(library->prePlansByGroup().value("组1"), (QList<VPrePlanMediaItem*>{a, b, c}));

    BusIds bus;
    // Run from the pack, so the preplans are found again by what the command sent and not by the
    // pointers given to it.
    auto peer = received<MovePrePlanToOtherGroup>(
        std::make_shared<MovePrePlanToOtherGroup>(a, QList<VPrePlanMediaItem*>{a, b}, "组2"));
    ASSERT_TRUE(peer);
    VCMD::runCommand(peer);
    EXPECT_EQ(bus.ids, QList<int>{MsgId::PreplansMovedToGroup});
    // The first group held a, b, c. Moving a and b leaves c there and keeps their order in the
    // second group.
    EXPECT_EQ(library->prePlansByGroup().value("组1"), QList<VPrePlanMediaItem*>{c});
    EXPECT_EQ(library->prePlansByGroup().value("组2"), (QList<VPrePlanMediaItem*>{a, b}));
    EXPECT_EQ(a->planGroup(), "组2");
    EXPECT_EQ(b->planGroup(), "组2");
    EXPECT_EQ(c->planGroup(), "组1");
}

TEST_F(PreplanLibrary, CommandsOnAPreplanOrGroupThatIsGoneDoNothing)
{
    VPrePlanMediaItem* preplan = savedPreplan("Cue");
    ASSERT_NE(preplan, nullptr);
    VMediaGroup* group = preplan->group();
    ASSERT_NE(group, nullptr);
    // A peer's move of tiles, handed to the panel.
    QStringList moves;
    VPrePlanServices s = prePlanServices();
    // Stands in for the panel and writes down what it was given. TearDown restores the services
    // after the locals it refers to are gone, so no such move may run in between.
    s.moveItems = [&](VMediaGroup* g, const QList<VMediaItemBase*>& items, int start, int end) {
        moves << QStringLiteral("%1 %2 %3..%4").arg(g->name()).arg(items.size()).arg(start).arg(end);
        EXPECT_EQ(items.value(0), preplan);
        // An unknown guid arrives as a null entry and is not dropped, so the list keeps its length
        // of two and the positions 0 and 1 still fit.
        EXPECT_EQ(items.value(1), nullptr);
    };
    setPrePlanServices(s);
    VDataPack pack;
    // The order of the values is the layout the command reads: group guid, guids of the items,
    // start and end.
    VDataPack::packArgs(pack, group->guid(), QList<QString>{preplan->guid(), VSafeObjectRegistry::createGuid()}, 0, 1);
    {
        BusIds bus;
        auto move = createChecked<MovePrePlan>(pack);
        ASSERT_TRUE(move);
        VCMD::runCommand(move);
        drain();
        EXPECT_EQ(moves, QStringList{"组1 2 0..1"});
        // The library message is expected once, although one of the two items could not be found.
        EXPECT_EQ(bus.ids, QList<int>{MsgId::MediaLibraryChanged});
    }

    // Built while the preplan still exists and checked after its removal, so each command has to
    // look its target up again.
    const std::vector<VCMD::CommandPtr> commands = {
        std::make_shared<UpdatePrePlan>(preplan, 2, true, nullptr),
        std::make_shared<ModifyPrePlanAttr>(preplan, "Gone", QList<st_ProgramFileStru>{}),
        std::make_shared<MovePrePlanToOtherGroup>(preplan, QList<VPrePlanMediaItem*>{preplan}, "组2"),
    };
    VDataPack groupPack;
    // The layout is right and the group guid names nothing, so the command is created but must not
    // be executable.
    VDataPack::packArgs(groupPack, VSafeObjectRegistry::createGuid(), QList<QString>{}, 0, 1);
    auto unknownGroup = createChecked<MovePrePlan>(groupPack);
    ASSERT_TRUE(unknownGroup);
    EXPECT_FALSE(unknownGroup->canExecute());
    ASSERT_TRUE(VMediaManager::instance()->removeMediaItem(preplan, true));
    drain();
    for (const auto& command : commands)
        EXPECT_FALSE(command->canExecute()) << command->typeId();
}

// ---- two hosts ----------------------------------------------------------------------------------

namespace {

// Adds a second host to the library fixture, so the same commands run here and are carried to a
// peer.
class PreplanLibraryTwoHosts : public PreplanLibrary
{
protected:
    void SetUp() override
    {
        PreplanLibrary::SetUp();
        ASSERT_TRUE(link.start()) << link.error().toStdString();
    }
    void TearDown() override
    {
        // Stopped before the programs and the library are cleared, so that clean-up happens
        // without a peer.
        link.stop();
        PreplanLibrary::TearDown();
    }
    TwoHostLink link;
};

}  // namespace

// Compares the two hosts after saving and renaming. Both must first hold the same objects under
// the same guids, because commands name their targets by guid.
TEST_F(PreplanLibraryTwoHosts, PeerMakesTheSamePreplanUnderTheSameGuid)
{
    // The peer's library and current program alike.
    VMediaManager::instance()->clear();
    // The groups from SetUp have guids the peer was not told, so the library is rebuilt with guids
    // kept in variables. This also deletes the old clip, and the member has to be set again.
    auto* library = VMediaManager::instance();
    library->createDefaultGroups();
    const QString groupGuid = VSafeObjectRegistry::createGuid();
    const QString clipGuid = VSafeObjectRegistry::createGuid();
    library->addGroup(groupGuid, "组1", 8, library->getMediaGroup(8), -1, true, true);
    clip = library->addFile(clipGuid, library->getMediaGroup(1), "/library/a.mp4", 10, false);
    library->initPool()->waitForDone();
    ASSERT_NE(clip, nullptr);
    clip->setInitState(InitReady);
    // Gives the peer the same group and clip under the same guids, and stops the test if that
    // failed.
    ASSERT_TRUE(link.call("library.setUp", {{"groupGuid", groupGuid}, {"groupName", "组1"}, {"clipGuid", clipGuid},
                                             {"clipPath", "/library/a.mp4"}})
                    .value("ok")
                    .toBool());
    // Canvases from the fixture are kept and their existing guids are passed on. The output canvas
    // becomes the current one, as it is here.
    for (const char* name : {"OutputCanvas", "EditCanvas"})
        link.call("canvas.create", {{"guid", VCanvasManager::instance()->canvasByName(name)->guid()},
                                    {"name", name},
                                    {"current", QString(name) == "OutputCanvas"}});
    const QString showGuid = VSafeObjectRegistry::createGuid();
    const QString layerGuid = VSafeObjectRegistry::createGuid();
    VProgramItem* show =
        VProgramManager::instance()->createProgram(VProgramManager::buildProgramPack(showGuid, 1, "Show", {layerGuid}), true);
    ASSERT_NE(show, nullptr);
    output->setCurrentProgram(show);
    // The program must exist on the peer before the next call can make it current there.
    link.call("program.createManaged",
              {{"guid", showGuid}, {"useFlag", 1}, {"name", "Show"}, {"layers", QStringList{layerGuid}}});
    link.call("canvas.setCurrentProgram", {{"name", "OutputCanvas"}, {"guid", showGuid}});

    const QString guid = VSafeObjectRegistry::createGuid();
    // Row 0 is the one group of the rebuilt library, and these flags give kind 1, which the peer
    // is asked for below.
    VPrePlanMediaItem* preplan = createdBy(std::make_shared<AddMainKV>("Opening", guid, 0, false, true, show));
    ASSERT_NE(preplan, nullptr);
    VCMD::runCommand(std::make_shared<ModifyPrePlanAttr>(preplan, "Opening night", QList<st_ProgramFileStru>{}));
    // Shows that the saving was sent over the link, so the peer's preplan can be put down to the
    // command.
    EXPECT_TRUE(link.forwardedTypes().contains(AddMainKV::Type));

    QElapsedTimer waited;
    waited.start();
    QVariantMap peer;
    // The peer works on its own time, so its state is polled for up to ten seconds. The new name
    // is awaited because the rename is the later of the two commands; once it shows, the preplan
    // itself has arrived. Local events are processed in each round so the link can go on working.
    while (waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        peer = link.call("preplan.state", {{"guid", guid}});
        if (peer.value("name").toString() == "Opening night")
            break;
        QThread::msleep(20);
    }
    EXPECT_EQ(peer.value("name").toString(), "Opening night");
    EXPECT_EQ(peer.value("kind").toInt(), 1);
    EXPECT_EQ(peer.value("group").toString(), "组1");
    // The size of the picture painted on this host, so the snapshot arrived with the command.
    EXPECT_EQ(peer.value("thumbnail").toString(), "8x6");
    // Compares the two models as a whole, which also covers differences the single checks above do
    // not ask about.
    EXPECT_EQ(link.call("model.dump").value("dump").toString(), modelDump());
}
