// The program manager against stand-in engines: default programs with their
// fixed ids, "Programs" save and load (normal, full, start-up resume), the
// order of programs and its swaps, file items by media kind, clone records,
// selection and deferred removal.
#include "core/appfolders.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/controlitem.h"
#include "model/preplanprograms.h"
#include "model/rendereffectcontroller.h"
#include "model/rendereffector.h"
#include "model/renderrect.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "tests/media/fakemediaengine.h"
#include "tests/model/fakeprogramengine.h"
#include "tests/model/localprogramcommands.h"
#include "tests/model/recordingengine.h"
#include "tests/keepservices.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Remembers the class the manager asked the factory for, so a case can read back which kind of
// item was chosen. The factory set in SetUp makes nothing but this type, which is why casting an
// item of the manager straight to it works.
class KindItem : public VProgramFileItemBase
{
public:
    KindItem(const QString& guid, VMediaItemBase* media, VExpiredObjContainer* container, E_FileItemClass cls)
        : VProgramFileItemBase(guid, media, container), kind(cls)
    {
    }
    // Only the flag in the file record changes; the second argument is ignored and no engine is
    // called.
    void setAudioEnabled(bool on, bool) override { fileInfo().enableaudio = on; }
    const E_FileItemClass kind;
};

// Records the posts of the ids it is given, in order, with their payload.
class BusLog : public QObject
{
public:
    // Recording starts at construction. A log has to exist before the action it watches, and
    // anything announced earlier does not appear in it.
    explicit BusLog(std::initializer_list<int> ids)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id);
    }
    // The message engine keeps a reference to this object as a subscriber, so it has to be taken
    // out before the object goes, or a later post would be sent to a dead receiver.
    ~BusLog() override { VMsgEngine::instance()->unsubscribeAll(this); }
    // Each entry is the id and the raw payload pointer. The cases only compare these addresses and
    // do not follow them, so an entry may outlast the object it names.
    QList<std::pair<int, void*>> posts;

protected:
    void customEvent(QEvent* event) override
    {
        void* data = nullptr;
        // An event without data is still recorded, with a null payload. A null in the list can
        // therefore mean either a post that carried null, such as a cleared selection, or a plain
        // event.
        if (auto* d = dynamic_cast<VDataEvent*>(event))
            data = d->data();
        posts << std::make_pair(int(event->type()), data);
    }
};

void drain()
{
    // Handling one event can post the next, so several rounds are run to let such follow-up work
    // arrive too. Checks on queued effects, such as deferred removal, come after a call to this.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

VProgramManager* manager() { return VProgramManager::instance(); }

QStringList startingWith(const QStringList& calls, const QString& prefix)
{
    // Matches keep their order. Callers end the prefix with the comma that follows a name, so that
    // a name does not also match a longer one beginning with the same letters.
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith(prefix))
            out << c;
    return out;
}

class ProgramManager : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    static void SetUpTestSuite()
    {
        // The main canvases live for the whole process, like the program's own.
        static RecordingEngine* canvasEngine = new RecordingEngine;
        auto* canvases = VCanvasManager::instance();
        canvases->createCanvas(kOutputCanvasGuid, kOutputCanvasName, 1920, 1080);
        canvases->createCanvas(kEditCanvasGuid, kEditCanvasName, 1920, 1080);
        // No engine stays installed between the suite's set-up and the first case; each case has
        // its own recording engine as a fixture member.
        VEngineApi::install(nullptr);
        (void)canvasEngine;
        VMediaManager::instance()->createDefaultGroups();
    }

    void SetUp() override
    {
        // The functions below capture the fixture itself. They may stay with the manager only as
        // long as this case lives, and TearDown puts the earlier services back for that reason.
        VProgramManagerServices s;
        s.makeFileItem = [this](E_FileItemClass cls, const QString& guid, VMediaItemBase* m, VProgramItem*,
                                VExpiredObjContainer* container) -> VProgramFileItemBase* {
            // Lets a case play a factory that cannot make the item, to see that the manager then
            // returns null.
            if (refuseItems)
                return nullptr;
            return new KindItem(guid, m, container, cls);
        };
        s.waitPeersReady = [this](int kind, const QStringList& guids, int timeout, bool first) {
            // Nothing waits here. The request is written as kind, guids joined by a bar, timeout
            // and flag, so one guid with a timeout of 20000 reads "0:{guid}:20000:1".
            waits << QStringLiteral("%1:%2:%3:%4").arg(kind).arg(guids.join('|')).arg(timeout).arg(first);
        };
        manager()->setServices(s);
        manager()->installItemServices();
        // A case may have cleared the library the one before it filled.
        VMediaManager::instance()->createDefaultGroups();
        // The canvases outlive the cases, so both are emptied before each one. Checks that take a
        // program by index or compare a canvas's whole list depend on starting from nothing.
        for (VCanvasItem* canvas : {output(), edit()})
            for (VProgramItem* p : canvas->programs())
                canvas->removeProgram(p);
    }

    void TearDown() override
    {
        // The order matters: the selection is dropped before the items it could point to, programs
        // go before the library whose media their items show, and the services are restored while
        // the fixture they captured still exists.
        manager()->setSelectedFileItem(nullptr);
        manager()->clearAll();
        keepManager.restore();
        // Posts still queued by the case are delivered now, while the media they may concern are
        // still in the library.
        drain();
        // The library's items go with the case that made them.
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        // Clearing may meet or cause work in the pool. Waiting before and after it, then draining,
        // keeps a worker or a late post from reaching into the next case.
        VMediaManager::instance()->initPool()->waitForDone();
        drain();
    }

    // Looked up by name on each call, so the fixture holds no canvas pointers of its own.
    static VCanvasItem* output() { return VCanvasManager::instance()->canvasByName(kOutputCanvasName); }
    static VCanvasItem* edit() { return VCanvasManager::instance()->canvasByName(kEditCanvasName); }

    // A library item of a kind (the file need not exist: the stand-in engine opens anything).
    VMediaItemBase* libraryItem(const QString& name)
    {
        VMediaGroup* group = VMediaManager::instance()->getMediaGroup(1);
        VMediaItemBase* item = VMediaManager::instance()->addFile(VSafeObjectRegistry::createGuid(), group,
                                                                  "/library/" + name, 10, false);
        // The item is initialised on a worker thread. Waiting for the pool ends that work, and
        // draining then delivers what it posted to this thread; done the other way round, the
        // posts could arrive in the middle of the case.
        VMediaManager::instance()->initPool()->waitForDone();
        drain();
        // The stand-in engine reports no open: the item counts as opened.
        if (item)
            item->setInitState(InitReady);
        // Null when the library refused the file, which is why callers check the result before
        // they use it.
        return item;
    }

    VProgramItem* programNamed(const QString& name, int useFlag)
    {
        // A use flag of 1 puts the program on the output canvas and 2 on the edit canvas. The
        // single guid in the list gives it one layer, so layerAt(0) is there at once.
        return manager()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag, name,
                                              {VSafeObjectRegistry::createGuid()}),
            true);
    }

    QStringList playsOf(VProgramItem* p) const
    {
        // The name comes from the engine's own program, not from the item, so the item must still
        // be alive and have an engine program. The comma keeps "P1" from matching "P10".
        return programs.callsStartingWith("play(" + programs.program(p->engineProgram())->name + ",");
    }

    // The manager's services the cases fill are put back after them.
    KeepServices<VProgramManagerServices> keepManager{
        manager()->services(), [](VProgramManagerServices s) { manager()->setServices(std::move(s)); }};
    // The fixture is built anew for each case, so the engines and their call logs below start
    // empty and counts need no correction for earlier cases.
    RecordingEngine api;
    FakeMediaEngine media;
    FakeProgramEngine programs;
    LocalProgramCommands commands;
    QStringList waits;
    bool refuseItems = false;
};

} // namespace

TEST_F(ProgramManager, LoadingNoProgramsMakesBothDefaultProgramsAndPlaysThem)
{
    // Subscribed before the load, because the order of the first posts is part of what is checked.
    BusLog bus{MsgId::ProgramLoadStarted, MsgId::ProgramAdded};
    VDataPack none;
    // A pack with the right name and no children: a readable save that holds no programs, so both
    // canvases are left to the defaults.
    none.setName("Programs");
    manager()->loadFromPack(none, false);

    ASSERT_EQ(manager()->programCount(), 2);
    VProgramItem* out = manager()->programAt(0);
    VProgramItem* pre = manager()->programAt(1);
    // An index past the end or below zero answers null, so callers may probe without checking the
    // count first.
    EXPECT_EQ(manager()->programAt(2), nullptr);
    EXPECT_EQ(manager()->programAt(-1), nullptr);
    struct Expected
    {
        VProgramItem* program;
        QString guid, name, layerGuid;
        VCanvasItem* canvas;
    };
    // The output program has to come first in the list and the pre-edit program second; each must
    // also be the current one on its own canvas.
    for (const Expected& e : {Expected{out, kOutputProgramGuid, "OutputProgram", kOutputLayerGuid, output()},
                              Expected{pre, kPreeditProgramGuid, "PreeditProgram", kPreeditLayerGuid, edit()}}) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(e.program->guid(), e.guid);
        EXPECT_EQ(e.program->name(), e.name);
        EXPECT_EQ(e.program->canvas(), e.canvas);
        EXPECT_EQ(e.canvas->currentProgram(), e.program);
        ASSERT_EQ(e.program->layerList().size(), 1);
        EXPECT_EQ(e.program->layerAt(0)->guid(), e.layerGuid);
        EXPECT_EQ(e.program->layerAt(0)->name(), QString::fromUtf8("图层1"));
        // Step 5 plays every program of the list: the default output once more.
        EXPECT_FALSE(playsOf(e.program).isEmpty());
    }
    // Once when it is made and once when the load plays the whole list. The pre-edit program is
    // not played on being made, which the count after ensureDefaultPrograms below shows.
    EXPECT_EQ(playsOf(out).size(), 2);
    EXPECT_EQ(manager()->outputCanvasPrograms(), QList<VProgramItem*>{out});
    EXPECT_EQ(manager()->editCanvasPrograms(), QList<VProgramItem*>{pre});
    // The start of the load is announced before any program, then one post follows for each
    // default program, the output program first.
    ASSERT_GE(bus.posts.size(), 3);
    EXPECT_EQ(bus.posts.first().first, MsgId::ProgramLoadStarted);
    EXPECT_EQ(bus.posts.at(1), std::make_pair(int(MsgId::ProgramAdded), static_cast<void*>(out)));

    // The defaults alone start only the output program.
    manager()->clearAll();
    EXPECT_EQ(manager()->programCount(), 0);
    // Clearing the manager also takes the programs off their canvases. If they stayed there,
    // ensureDefaultPrograms would find the canvases occupied and make nothing.
    EXPECT_TRUE(output()->programs().isEmpty());
    // Drops the plays of the load above, so the counts that follow belong to ensureDefaultPrograms
    // alone.
    programs.calls.clear();
    manager()->ensureDefaultPrograms();
    ASSERT_EQ(manager()->programCount(), 2);
    EXPECT_EQ(playsOf(manager()->programAt(0)).size(), 1);
    EXPECT_TRUE(playsOf(manager()->programAt(1)).isEmpty());
    // Both canvases hold a program: nothing more is made.
    manager()->ensureDefaultPrograms();
    EXPECT_EQ(manager()->programCount(), 2);

    // A later program becomes current on its canvas; selecting brings the first back.
    VProgramItem* extra = programNamed("Extra", 1);
    EXPECT_EQ(output()->currentProgram(), extra);
    // The manager's current program is the one of the current canvas, so it changes with the
    // canvas as well as with the program.
    EXPECT_EQ(manager()->currentProgram(), VCanvasManager::instance()->currentCanvas()->currentProgram());
    manager()->selectCanvasOfProgram(manager()->programAt(0));
    EXPECT_EQ(output()->currentProgram(), manager()->programAt(0));
    // Null selects nothing and leaves the canvas on the program it had.
    manager()->selectCanvasOfProgram(nullptr);
    EXPECT_EQ(output()->currentProgram(), manager()->programAt(0));
}

TEST_F(ProgramManager, NormalSaveWritesOnlyOutputProgramsAndFullSaveAllWithTheirPlayState)
{
    VProgramItem* show = programNamed("Show", 1);
    VProgramItem* draft = programNamed("Draft", 2);
    ASSERT_TRUE(show && draft);
    // Set on one program only, to see that the full save carries the play state and the normal
    // save leaves it out altogether instead of writing false.
    show->setPlaying(true);
    const QString showGuid = show->guid();

    VDataPack normal;
    manager()->saveToPack(normal, false);
    EXPECT_EQ(normal.name(), "Programs");
    // Only "Show" is written. "Draft" has use flag 2, lives on the edit canvas and is left out of
    // a normal save.
    ASSERT_EQ(normal.childCount(), 1);
    EXPECT_EQ(normal.childAt(0).attribute("name").toString(), "Show");
    EXPECT_FALSE(normal.childAt(0).attributes().contains("bAutoPlay"));

    VDataPack full;
    manager()->saveToPack(full, true);
    // Children follow the order of the program list, so "Show" is child 0 and "Draft" child 1.
    ASSERT_EQ(full.childCount(), 2);
    EXPECT_EQ(full.childAt(1).attribute("name").toString(), "Draft");
    EXPECT_TRUE(full.childAt(0).attribute("bAutoPlay").toBool());

    // Opening the normal save: the edit canvas gets an empty default program.
    manager()->clearAll();
    manager()->loadFromPack(normal, false);
    ASSERT_EQ(manager()->programCount(), 2);
    EXPECT_EQ(manager()->programAt(0)->name(), "Show");
    EXPECT_EQ(manager()->programAt(0)->guid(), showGuid);
    VProgramItem* pre = manager()->programAt(1);
    EXPECT_EQ(pre->guid(), kPreeditProgramGuid);
    // "Draft" was not in the pack, so the edit canvas holds a fresh default program without files,
    // on whichever layer is asked for.
    EXPECT_EQ(pre->fileItemCount(-1), 0);
    EXPECT_EQ(pre->layerAt(0)->name(), QString::fromUtf8("图层1"));
}

TEST_F(ProgramManager, SwapsExchangeListPlacesAndEngineLayers)
{
    VProgramItem* a = programNamed("A", 1);
    VProgramItem* b = programNamed("B", 1);
    VProgramItem* c = programNamed("C", 1);
    auto names = [] {
        QStringList n;
        for (VProgramItem* p : manager()->programList())
            n << p->name();
        return n.join(',');
    };
    struct Case
    {
        VProgramItem *first, *second;
        QString after;
    };
    // The cases build on each other. From A,B,C the swap of a and c gives C,B,A, then b and c
    // gives B,C,A, the same pair again returns to C,B,A, and a with b ends at C,A,B.
    for (const Case& k : {Case{a, c, "C,B,A"}, Case{b, c, "B,C,A"}, Case{b, c, "C,B,A"}, Case{a, b, "C,A,B"}}) {
        programs.calls.clear();
        manager()->swapPrograms(k.first, k.second);
        EXPECT_EQ(names(), k.after);
        const QStringList moves = programs.callsStartingWith("setProgramLayer");
        ASSERT_EQ(moves.size(), 2);
        // The engine layer is the new place in the list, sent for the first argument and then for
        // the second. After the first case a stands at 2 and c at 0, so the calls end in ",2)" and
        // ",0)".
        EXPECT_TRUE(moves.first().endsWith("," + QString::number(manager()->programList().indexOf(k.first)) + ")"));
        EXPECT_TRUE(moves.last().endsWith("," + QString::number(manager()->programList().indexOf(k.second)) + ")"));
    }
    // A program outside the list changes nothing.
    VProgramItem stranger(VSafeObjectRegistry::createGuid(), "Stranger");
    programs.calls.clear();
    // One of the two is in the list, yet nothing moves: both must be found before either is
    // touched, or the list and the engine layers would drift apart.
    manager()->swapPrograms(a, &stranger);
    EXPECT_EQ(names(), "C,A,B");
    EXPECT_TRUE(programs.callsStartingWith("setProgramLayer").isEmpty());
}

TEST_F(ProgramManager, RemovingAProgramAnnouncesItTakesItOffItsCanvasAndForgetsItsEngineProgram)
{
    VProgramItem* show = programNamed("Show", 1);
    // Kept to be looked up again after the removal, where it serves only as a key and is not
    // followed.
    const VEngineProgram* engineProgram = show->engineProgram();
    EXPECT_EQ(manager()->programByEngineProgram(engineProgram), show);
    EXPECT_EQ(manager()->programByEngineProgram(nullptr), nullptr);
    BusLog bus{MsgId::ProgramRemoving};
    // Copied while the program still exists, since the same guid is asked for again once the
    // program is gone.
    const QString guid = show->guid();
    EXPECT_TRUE(manager()->removeProgramByGuid(guid));
    EXPECT_EQ(bus.posts.size(), 1);
    EXPECT_EQ(manager()->programCount(), 0);
    EXPECT_FALSE(output()->programs().contains(show));
    // The lookup by engine program has to lose its entry with the program; otherwise a late engine
    // callback would be led to an item that no longer exists.
    EXPECT_EQ(manager()->programByEngineProgram(engineProgram), nullptr);
    // Removing what is gone is no failure.
    EXPECT_TRUE(manager()->removeProgram(show));
    EXPECT_TRUE(manager()->removeProgramByGuid(guid));
    // No canvas counts as nothing to clear, so this succeeds too.
    EXPECT_TRUE(manager()->clearCanvasPrograms(nullptr));
    // A program of no canvas kind is not made.
    EXPECT_EQ(manager()->createProgram(VProgramManager::buildProgramPack("{x}", 16, "None", {}), true), nullptr);
}

TEST_F(ProgramManager, FileItemClassFollowsTheMediaKind)
{
    // Several kinds lead to one class: 0x40, 0x2000 and 0x8000 all give Office, 0x40000 and
    // 0x400000 both give CountDown. The size of the number says nothing, as 0x800000 is Single
    // just like 0x1.
    const std::pair<int, E_FileItemClass> table[] = {
        {0x1, E_FileItemClass::Single},        {0x4, E_FileItemClass::Single},
        {0x20, E_FileItemClass::Device},       {0x40, E_FileItemClass::Office},
        {0x2000, E_FileItemClass::Office},     {0x8000, E_FileItemClass::Office},
        {0x400, E_FileItemClass::PlayList},    {0x40000, E_FileItemClass::CountDown},
        {0x400000, E_FileItemClass::CountDown}, {0x1000000, E_FileItemClass::Lottery},
        {0x4000000, E_FileItemClass::Virtual},  {0x800000, E_FileItemClass::Single},
    };
    for (const auto& [type, cls] : table)
        EXPECT_EQ(fileItemClassOf(type), cls) << std::hex << type;
}

TEST_F(ProgramManager, FileItemsArePlacedSharedOrRefused)
{
    VProgramItem* show = programNamed("Show", 1);
    VProgramLayerItem* layer = show->layerAt(0);
    VMediaItemBase* clip = libraryItem("clip.mp4");
    ASSERT_NE(clip, nullptr);
    BusLog bus{MsgId::FileItemAdded};
    // Four corners as x,y pairs in the order top left, top right, bottom left, bottom right:
    // (0,0), (640,0), (0,360), (640,360).
    const PointRect where{0, 0, 640, 0, 0, 360, 640, 360};

    // The empty guid makes the manager create one, and the null engine media makes it open a new
    // one for the clip. The 1500 becomes the start of the item's time.
    auto* item = manager()->addFileItem(QString(), clip, nullptr, layer, where, true, true, 1500);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->guid().isEmpty());
    EXPECT_EQ(static_cast<KindItem*>(item)->kind, E_FileItemClass::Single);
    EXPECT_EQ(item->layer(), layer);
    EXPECT_EQ(item->timeInfo().llStart, 1500);
    EXPECT_NE(item->engineMedia(), nullptr);
    EXPECT_EQ(bus.posts.size(), 1);
    EXPECT_EQ(manager()->fileItemByGuid(item->guid()), item);
    EXPECT_EQ(manager()->fileItemCount(), 1);
    EXPECT_EQ(manager()->fileItemAt(0), item);
    EXPECT_EQ(manager()->fileItemAt(1), nullptr);

    // A shared engine media object is attached, not made again.
    auto* shared = manager()->addFileItem(QString(), clip, item->engineMedia(), layer, where, true, false, 0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->engineMedia(), item->engineMedia());
    EXPECT_EQ(bus.posts.size(), 1) << "placed without the post flag";

    // The three refusals differ in where they stop: no medium at all, a factory that gives no
    // item, and an engine that gives no media. Each has to end in null.
    EXPECT_EQ(manager()->createFileItem(QString(), nullptr, show, nullptr), nullptr);
    refuseItems = true;
    EXPECT_EQ(manager()->createFileItem(QString(), clip, show, nullptr), nullptr);
    refuseItems = false;
    media.createResult = false;
    EXPECT_EQ(manager()->createFileItem(QString(), clip, show, nullptr), nullptr) << "no engine media";
    media.createResult = true;

    // Deferred removal: a live item leaves its layer, a dead pointer is ignored.
    VMsgEngine::instance()->postData(MsgId::RemoveFileItemLater, shared, true);
    // The removal is only queued, so the layer still holds the item until the events have run.
    drain();
    EXPECT_EQ(layer->fileItems(), QList<VProgramFileItemBase*>{item});
    // The same address is posted after its item has gone. The manager has to look it up among its
    // live items before using it. The count of one also shows that the refused creations above
    // left nothing behind.
    VMsgEngine::instance()->postData(MsgId::RemoveFileItemLater, shared, true);
    drain();
    EXPECT_EQ(manager()->fileItemCount(), 1);
}

TEST_F(ProgramManager, RecordsWithACloneIdOfTheProgramShareItsMedia)
{
    VProgramItem* show = programNamed("Show", 1);
    VMediaItemBase* clip = libraryItem("loop.mp4");
    ASSERT_NE(clip, nullptr);
    st_ProgramFileStru record;
    record.resourceid = clip->guid();
    record.type = clip->type();
    record.name = clip->name();
    record.guid = VSafeObjectRegistry::createGuid();
    record.layerIndex = 0;
    record.position = PointRect{0, 0, 100, 0, 0, 50, 100, 50};
    // No other item of the program carries this id yet, so the first record opens its own engine
    // media; the next one with the same id finds that item and shares its media.
    record.cloneID = "{group}";
    record.iVolume = 40;
    VProgramFileItemBase* first = manager()->addFileItemFromRecord(record, nullptr, show, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cloneId(), "{group}");
    EXPECT_EQ(first->volume(), 40);
    // The record brings its own position, so the item must not be resized to the picture size of
    // its medium later.
    EXPECT_FALSE(first->sizeFromMedia());

    record.guid = VSafeObjectRegistry::createGuid();
    record.position = PointRect{100, 0, 200, 0, 100, 50, 200, 50};
    VProgramFileItemBase* clone = manager()->addFileItemFromRecord(record, nullptr, show, true);
    ASSERT_NE(clone, nullptr);
    // Only the media is shared. Guid and position come from the clone's own record, not from the
    // item it was matched with.
    EXPECT_EQ(clone->guid(), record.guid);
    EXPECT_EQ(clone->engineMedia(), first->engineMedia());
    EXPECT_EQ(clone->cloneId(), "{group}");
    EXPECT_EQ(clone->placement(), record.position);
    EXPECT_TRUE(clone->notifyEnabled());

    record.guid = VSafeObjectRegistry::createGuid();
    // The null guid means no clone group. It must not be matched as an id, or unrelated items of
    // the same clip would end up sharing one engine media.
    record.cloneID = kNullGuid;
    VProgramFileItemBase* separate = manager()->addFileItemFromRecord(record, nullptr, show, true);
    ASSERT_NE(separate, nullptr);
    EXPECT_NE(separate->engineMedia(), first->engineMedia());
    EXPECT_EQ(separate->cloneId(), kNullGuid);
    EXPECT_EQ(show->fileItemCount(-1), 3);

    // Records that cannot be placed: unknown medium, missing layer, a program on no canvas.
    st_ProgramFileStru bad = record;
    bad.resourceid = "{unknown}";
    EXPECT_EQ(manager()->addFileItemFromRecord(bad, nullptr, show, true), nullptr);
    bad = record;
    bad.layerIndex = 5;
    EXPECT_EQ(manager()->addFileItemFromRecord(bad, nullptr, show, true), nullptr);
    VProgramItem loose(VSafeObjectRegistry::createGuid(), "Loose");
    EXPECT_EQ(manager()->addFileItemFromRecord(record, nullptr, &loose, true), nullptr);
}

TEST_F(ProgramManager, StartUpLoadResumesEveryFileWhereItWas)
{
    VProgramItem* show = programNamed("Show", 1);
    VMediaItemBase* a = libraryItem("first.mp4");
    VMediaItemBase* b = libraryItem("second.mp4");
    const PointRect where{0, 0, 64, 0, 0, 36, 64, 36};
    auto* playing = manager()->addFileItem(QString(), a, nullptr, show->layerAt(0), where, true, true, 0);
    auto* paused = manager()->addFileItem(QString(), b, nullptr, show->layerAt(0), where, true, true, 0);
    ASSERT_TRUE(playing && paused);
    show->setPlaying(true);
    VDataPack saved;
    manager()->saveToPack(saved, true);
    // The stored running state: the first file played at 5 s, the second stood at 2 s.
    VDataPack files = saved.childAt(0).childAt(0).childAt(0);
    files.childAt(0).setAttribute("autoPlay", true);
    files.childAt(0).setAttribute("llCurPos", qint64(5000));
    files.childAt(1).setAttribute("autoPlay", false);
    files.childAt(1).setAttribute("llCurPos", qint64(2000));
    const QString showGuid = show->guid();
    manager()->clearAll();
    // Cleared after the programs are gone, so the logs hold only what the load itself does.
    media.calls.clear();
    programs.calls.clear();

    QElapsedTimer took;
    took.start();
    manager()->loadFromPack(saved, true);
    // The time the whole load took is the upper limit for the catching up checked below, since the
    // manager may measure the time passed at any moment within it.
    const qint64 bound = took.elapsed();
    // The output canvas has its program: only the edit canvas gets a default one.
    ASSERT_EQ(manager()->programCount(), 2);
    EXPECT_EQ(manager()->programAt(1)->guid(), kPreeditProgramGuid);
    VProgramItem* loaded = manager()->programAt(0);
    EXPECT_EQ(loaded->guid(), showGuid);
    EXPECT_EQ(programs.callsStartingWith("playFiles(" + programs.program(loaded->engineProgram())->name).size(), 1);
    // Exactly one wait is asked for, naming the saved program alone; the default program made for
    // the edit canvas is not waited for.
    EXPECT_EQ(waits, QStringList{QStringLiteral("0:%1:20000:1").arg(showGuid)});
    const QList<VProgramFileItemBase*> items = loaded->fileItems(-1);
    ASSERT_EQ(items.size(), 2);
    struct Expect
    {
        VProgramFileItemBase* item;
        const char* action;
        qint64 at;
    };
    for (const Expect& e : {Expect{items.at(0), "play(", 5000}, Expect{items.at(1), "pause(", 2000}}) {
        // The load opened new engine media, so the name is taken from the loaded item and not from
        // the one that was saved.
        const QString name = media.nameOf(e.item->engineMedia());
        EXPECT_FALSE(startingWith(media.calls, e.action + name + ",").isEmpty()) << e.action;
        const QStringList seeks = startingWith(media.calls, "seek(" + name + ",");
        ASSERT_EQ(seeks.size(), 1);
        // The target is the second part of the logged call, between the first and the second
        // comma.
        const qint64 to = seeks.first().section(',', 1, 1).toLongLong();
        // The seek aims at the stored position plus 1000 ms plus the time spent loading. With a
        // load of 40 ms, 5000 has to land between 6000 and 6040. The paused file gets the same
        // allowance, so its 2000 becomes at least 3000.
        EXPECT_GE(to, e.at + 1000);
        EXPECT_LE(to, e.at + 1000 + bound);
    }
    // The stopped program's files are paused with it.
    EXPECT_EQ(programs.callsStartingWith("pauseFiles(" + programs.program(manager()->programAt(1)->engineProgram())->name)
                  .size(),
              1);
}

TEST_F(ProgramManager, SelectingAControlItemClearsTheFileSelectionFirst)
{
    VProgramItem* show = programNamed("Show", 1);
    VMediaItemBase* clip = libraryItem("picked.mp4");
    auto* item = manager()->addFileItem(QString(), clip, nullptr, show->layerAt(0), PointRect{}, true, false, 0);
    ASSERT_NE(item, nullptr);
    VControlItem cue(3, 0, QString("Cue"));
    BusLog bus{MsgId::FileItemSelectionChanged, MsgId::ControlItemSelectionChanged};
    manager()->setSelectedFileItem(item);
    // Selecting the same item again must post nothing; the expected list has one entry for these
    // two calls.
    manager()->setSelectedFileItem(item);
    manager()->setSelectedControlItem(&cue);
    manager()->setSelectedFileItem(item);
    using Post = std::pair<int, void*>;
    // Four calls give five posts. The first selection gives one, its repeat none, and each change
    // of kind gives two, with the null for the old selection before the new one. Listeners thus do
    // not see a file and a control item selected together.
    const QList<Post> expected{{MsgId::FileItemSelectionChanged, item},
                               {MsgId::FileItemSelectionChanged, nullptr},
                               {MsgId::ControlItemSelectionChanged, &cue},
                               {MsgId::ControlItemSelectionChanged, nullptr},
                               {MsgId::FileItemSelectionChanged, item}};
    EXPECT_EQ(bus.posts, expected);
    EXPECT_EQ(manager()->selectedFileItem(), item);
    EXPECT_EQ(manager()->selectedControlItem(), nullptr);
    // A selected item that goes is no longer answered.
    show->layerAt(0)->removeFileItem(item);
    EXPECT_EQ(manager()->selectedFileItem(), nullptr);
}

TEST_F(ProgramManager, CopyingACanvasMakesNewObjectsSharingMediaAndKeepsCloneGroups)
{
    VProgramItem* show = programNamed("Show", 1);
    VProgramLayerItem* front = show->addLayer(VSafeObjectRegistry::createGuid(), "Front");
    VMediaItemBase* clip = libraryItem("copied.mp4");
    // Adds by record, because this is the way that joins items with the same clone id to one
    // engine media.
    auto add = [&](int layer, const QString& cloneId) {
        st_ProgramFileStru r;
        r.resourceid = clip->guid();
        r.type = clip->type();
        r.name = clip->name();
        r.guid = VSafeObjectRegistry::createGuid();
        r.layerIndex = layer;
        r.position = PointRect{0, 0, 64, 0, 0, 36, 64, 36};
        r.cloneID = cloneId;
        return manager()->addFileItemFromRecord(r, nullptr, show, true);
    };
    VProgramFileItemBase* a = add(0, "{group}");
    VProgramFileItemBase* b = add(0, "{group}");
    VProgramFileItemBase* single = add(0, kNullGuid);
    VProgramFileItemBase* leaving = add(1, kNullGuid);
    VProgramFileItemBase* top = add(1, kNullGuid);
    ASSERT_TRUE(a && b && single && leaving && top);
    ASSERT_EQ(b->engineMedia(), a->engineMedia());
    // Switch role 2 marks an item on its way out of the picture; a copy that took it along would
    // keep it forever.
    leaving->renderRect()->setSwitchRole(2);
    // An unusual state, set so that the copy can be seen to carry it over.
    single->setState(9);
    auto* cue = new VControlItem(3, 250, "Cue");
    cue->setLayer(front);
    show->setPlaying(true);
    // The edit canvas's own program goes first.
    VProgramItem* old = programNamed("Old", 2);
    const QString oldGuid = old->guid();

    // Maps source guids to the guids the copies must have. Objects that are not listed, such as
    // the front layer and the other file items, get a new guid, since two live objects may not
    // share one.
    QMap<QString, QString> guids{{show->guid(), "{copy}"}, {show->layerAt(0)->guid(), "{copy-layer}"},
                                 {a->guid(), "{copy-a}"}, {cue->guid(), "{copy-cue}"}};
    programs.calls.clear();
    // No target canvas is a failure, unlike a source without programs, which succeeds at the end
    // of this case.
    EXPECT_FALSE(output()->copyContentTo(guids, nullptr, true));
    ASSERT_TRUE(output()->copyContentTo(guids, edit(), true));

    // Asked by guid, because the pointer to the old program is no longer valid after the copy.
    EXPECT_EQ(VSafeObjectRegistry::instance().find(oldGuid), nullptr);
    ASSERT_EQ(edit()->programs().size(), 1);
    VProgramItem* copy = edit()->programs().first();
    EXPECT_EQ(copy->guid(), "{copy}");
    EXPECT_EQ(copy->name(), "Show");
    // The use flag follows the target canvas, not the source, whose program has 1. Kept at 1, the
    // copy would count as an output program and go into normal saves.
    EXPECT_EQ(copy->useFlag(), 2);
    EXPECT_EQ(playsOf(copy).size(), 1) << "the source plays, so does the copy";
    ASSERT_EQ(copy->layerList().size(), 2);
    EXPECT_EQ(copy->layerAt(0)->guid(), "{copy-layer}");
    EXPECT_NE(copy->layerAt(1)->guid(), front->guid());
    ASSERT_EQ(copy->layerAt(1)->controlItems().size(), 1);
    EXPECT_EQ(copy->layerAt(1)->controlItems().first()->guid(), "{copy-cue}");

    const QList<VProgramFileItemBase*> back = copy->layerAt(0)->fileItems();
    const QList<VProgramFileItemBase*> upper = copy->layerAt(1)->fileItems();
    ASSERT_EQ(back.size(), 3);
    ASSERT_EQ(upper.size(), 1) << "the leaving item is not copied";
    EXPECT_EQ(back.at(0)->guid(), "{copy-a}");
    // Each copy shares the engine media of its source.
    EXPECT_EQ(back.at(0)->engineMedia(), a->engineMedia());
    EXPECT_EQ(back.at(1)->engineMedia(), a->engineMedia());
    EXPECT_EQ(back.at(2)->engineMedia(), single->engineMedia());
    EXPECT_EQ(upper.first()->engineMedia(), top->engineMedia());
    EXPECT_NE(upper.first()->guid(), top->guid());
    // The group gets a new id shared by its copies. With the old id, source and copy would form a
    // single group; with the null guid, the two copies would lose each other.
    EXPECT_NE(back.at(0)->cloneId(), "{group}");
    EXPECT_NE(back.at(0)->cloneId(), kNullGuid);
    EXPECT_EQ(back.at(1)->cloneId(), back.at(0)->cloneId());
    EXPECT_EQ(back.at(2)->cloneId(), kNullGuid);
    EXPECT_EQ(back.at(2)->state(), 9);
    // The source stays as it was.
    EXPECT_EQ(a->cloneId(), "{group}");
    EXPECT_EQ(show->fileItemCount(-1), 5);

    // A canvas without programs copies nothing and succeeds.
    manager()->clearCanvasPrograms(output());
    // The edit canvas keeps its program here: with nothing to copy, the target is not emptied.
    EXPECT_TRUE(output()->copyContentTo({}, edit(), false));
    EXPECT_EQ(edit()->programs().size(), 1);
}

TEST_F(ProgramManager, AReplacementLandsRightAfterTheItemItReplaces)
{
    VProgramItem* show = programNamed("Show", 1);
    VProgramLayerItem* layer = show->layerAt(0);
    VMediaItemBase* clip = libraryItem("old.mp4");
    VMediaItemBase* next = libraryItem("new.mp4");
    const PointRect where{0, 0, 64, 0, 0, 36, 64, 36};
    auto* first = manager()->addFileItem(QString(), clip, nullptr, layer, where, true, false, 0);
    auto* old = manager()->addFileItem(QString(), clip, nullptr, layer, where, true, false, 0);
    auto* last = manager()->addFileItem(QString(), clip, nullptr, layer, where, true, false, 0);
    ASSERT_TRUE(first && old && last);
    QList<std::pair<VProgramFileItemBase*, VProgramFileItemBase*>> takenOver;
    // Starts from the services in use, so the item factory of SetUp stays in place and only the
    // take-over is replaced.
    VProgramManagerServices s = manager()->services();
    s.takeOverPlaySettings = [&](VProgramFileItemBase* from, VProgramFileItemBase* to) {
        takenOver << std::make_pair(from, to);
    };
    manager()->setServices(s);

    // Two logs, because the two announcements come at different times: the added item at once, the
    // placement only when the queue runs.
    BusLog added{MsgId::FileItemAdded};
    BusLog placed{MsgId::ReplacementPlaced};
    auto* made = manager()->addReplacementFileItem(QString(), old, next, layer, where, true);
    ASSERT_NE(made, nullptr);
    // The new item goes to the index after the old one, and the old one stays in the layer; taking
    // it away is not part of this call.
    EXPECT_EQ(layer->fileItems(), (QList<VProgramFileItemBase*>{first, old, made, last}));
    EXPECT_FALSE(made->sizeFromMedia());
    EXPECT_EQ(takenOver, (QList<std::pair<VProgramFileItemBase*, VProgramFileItemBase*>>{{old, made}}));
    EXPECT_EQ(added.posts, (QList<std::pair<int, void*>>{{MsgId::FileItemAdded, made}}));
    EXPECT_TRUE(placed.posts.isEmpty()) << "the placement is announced queued";
    drain();
    EXPECT_EQ(placed.posts, (QList<std::pair<int, void*>>{{MsgId::ReplacementPlaced, made}}));

    // The old item gone already: the new item is placed as it is. (Its memory is
    // held, so the new item cannot take its address.)
    const std::shared_ptr<VProgramFileItemBase> memory = old->shared_from_this();
    layer->removeFileItem(old);
    auto* alone = manager()->addReplacementFileItem(QString(), old, next, layer, where, true);
    ASSERT_NE(alone, nullptr);
    // Without a place to follow, the new item goes to the end of the layer, and no play settings
    // are handed over from an item that is gone.
    EXPECT_EQ(layer->fileItems().last(), alone);
    EXPECT_EQ(takenOver.size(), 1);
}

TEST_F(ProgramManager, PreOpenedPreplanTakesOverContinuingMediaAndRetiresTheOldItems)
{
    auto* library = VMediaManager::instance();
    VMediaGroup* plans =
        library->addGroup(VSafeObjectRegistry::createGuid(), "组1", 8, library->getMediaGroup(8), -1, true, true);
    ASSERT_NE(plans, nullptr);
    VMediaItemBase* clip = libraryItem("a.mp4");
    VMediaItemBase* other = libraryItem("b.mp4");
    VMediaItemBase* still = libraryItem("c.png");
    ASSERT_TRUE(clip && other && still);
    const PointRect where{0, 0, 64, 0, 0, 36, 64, 36};

    // The program stored as the preplan: the clip continuing its progress, and b.
    VProgramItem* cue = programNamed("Cue", 1);
    VProgramFileItemBase* cueClip =
        manager()->addFileItem(QString(), clip, nullptr, cue->layerAt(0), where, true, false, 0);
    ASSERT_NE(cueClip, nullptr);
    // This flag decides whether the opened clip joins media already on show or enters as a new
    // one. The second file is stored without it for contrast.
    cueClip->setContinueProgress(true, false);
    ASSERT_NE(manager()->addFileItem(QString(), other, nullptr, cue->layerAt(0), where, true, false, 0), nullptr);
    VPrePlanMediaItem* preplan = library->addPrePlan(VSafeObjectRegistry::createGuid(), {cue}, "Cue", 0, 0, true);
    ASSERT_NE(preplan, nullptr);
    EXPECT_EQ(preplan->storedFileCount(), 2);
    const QString cueGuid = cue->guid();
    // With the original gone, the opened program can only come from the content stored in the
    // preplan.
    manager()->removeProgram(cue);

    // Two output programs show the clip; the second also a picture that finished and froze.
    VProgramItem* first = programNamed("First", 1);
    VProgramItem* second = programNamed("Second", 1);
    VProgramFileItemBase* firstClip =
        manager()->addFileItem(QString(), clip, nullptr, first->layerAt(0), where, true, false, 0);
    VProgramFileItemBase* secondClip =
        manager()->addFileItem(QString(), clip, nullptr, second->layerAt(0), where, true, false, 0);
    VProgramFileItemBase* frozen =
        manager()->addFileItem(QString(), still, nullptr, second->layerAt(0), where, true, false, 0);
    ASSERT_TRUE(firstClip && secondClip && frozen);
    // The stored clip never got these two values, so finding 2 and 3 on the opened item proves
    // that they came from the clip on show.
    firstClip->setPlayMode(2, true, false);
    firstClip->setPlayCount(3, false);
    frozen->setState(11);
    // State 11 alone does not make the picture frozen; it has to go with end mode 0, so this
    // default is checked before the case relies on it.
    ASSERT_EQ(frozen->endMode(), 0);

    BusLog bus{MsgId::RemoveFileItemLater};
    // One pack for each stored program, here just one. Packs are prepared first and opened
    // afterwards, so malformed content is found before any program exists.
    const QList<VDataPack> packs = preparePrePlanPacks(preplan, true);
    ASSERT_EQ(packs.size(), 1);
    VProgramItem* opened = openPrePlanProgram(packs.first());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->canvas(), output());
    // A fresh guid, so the same preplan can be opened while its original or an earlier opening is
    // still there.
    EXPECT_NE(opened->guid(), cueGuid);
    const auto items = opened->fileItems(-1);
    ASSERT_EQ(items.size(), 2);

    // The continuing clip shows the first old clip's engine media with its timing, at once.
    EXPECT_EQ(items[0]->engineMedia(), firstClip->engineMedia());
    EXPECT_EQ(items[0]->playMode(), 2);
    EXPECT_EQ(items[0]->playCount(), 3);
    EXPECT_TRUE(items[0]->renderRect()->isEnabled());
    EXPECT_EQ(items[0]->renderRect()->switchRole(), 0);
    // b enters with the switch.
    EXPECT_EQ(items[1]->renderRect()->switchRole(), int(SwitchEnters));
    // Old clips leave; the one whose media goes on keeps its sound.
    EXPECT_EQ(firstClip->renderRect()->switchRole(), int(SwitchLeaves));
    // Old and new item share one engine media here. Fading the volume with the leaving item would
    // silence the one that stays.
    EXPECT_FALSE(firstClip->renderRect()->effector(2)->isVolumeEnabled());
    EXPECT_EQ(secondClip->renderRect()->switchRole(), int(SwitchLeaves));
    // The frozen picture goes at once instead of fading.
    EXPECT_EQ(frozen->renderRect()->switchRole(), 0);
    EXPECT_FALSE(frozen->renderRect()->isEnabled());
    drain();
    // The removal is posted, not done on the spot, so it shows up only after draining, and only
    // for the frozen picture; the leaving clips wait for their switch.
    ASSERT_EQ(bus.posts.size(), 1);
    EXPECT_EQ(bus.posts.first().second, static_cast<void*>(frozen));

    // When the switch completes, b is shown plainly and the old clips are disabled.
    auto* controller = VRenderEffectController::instance();
    // Stands in for the end of the effect, which no engine reports here. Passing true lets the
    // pending action take place: the entering item loses its role and the leaving one is switched
    // off.
    controller->removePendingAction(items[1]->renderRect(), true);
    controller->removePendingAction(firstClip->renderRect(), true);
    EXPECT_EQ(items[1]->renderRect()->switchRole(), 0);
    EXPECT_FALSE(firstClip->renderRect()->isEnabled());
    controller->removePendingAction(secondClip->renderRect(), false);

    // A renamed medium renames the preplan's stored files showing it.
    clip->rename("renamed.mp4", true);
    // The new name reaches the preplan through a queued message, so it is not in the stored files
    // until the queue has run.
    drain();
    EXPECT_EQ(preplan->mediaFiles().at(0)->name, "renamed.mp4");
    EXPECT_EQ(preplan->mediaFiles().at(1)->name, other->name());

    // A preplan whose stored content is malformed opens nothing at all.
    const int before = manager()->programCount();
    VDataPack broken;
    VDataPack notAProgram;
    notAProgram.setName("Layer");
    broken.appendChild(notAProgram);
    // A good program follows the bad one on purpose. An empty result then shows that one bad entry
    // stops the whole preplan and is not simply skipped. The clone keeps the copy apart from the
    // content it was taken from.
    broken.appendChild(preplan->content().childAt(0).clone());
    preplan->record().content = broken;
    EXPECT_TRUE(preparePrePlanPacks(preplan, true).isEmpty());
    EXPECT_TRUE(preOpenPrePlan(preplan, true).isEmpty());
    EXPECT_EQ(manager()->programCount(), before);
    // Inserting has to refuse the same content as opening does, and the program count shows that
    // no half-made program is left on a canvas.
    EXPECT_TRUE(insertPrePlanPrograms(preplan, false).isEmpty());
    EXPECT_EQ(manager()->programCount(), before);
    library->clear();
}

TEST_F(ProgramManager, PictureMainKeyVisualStoresStillsInPlaceOfMovingMedia)
{
    auto* library = VMediaManager::instance();
    ASSERT_NE(library->addGroup(VSafeObjectRegistry::createGuid(), "组1", 8, library->getMediaGroup(8), -1, true, true),
              nullptr);
    VMediaItemBase* clip = libraryItem("a.mp4");
    VMediaItemBase* picture = libraryItem("p.png");
    ASSERT_TRUE(clip && picture);
    QImage green(16, 16, QImage::Format_RGB32);
    // A plain colour, so that the still written from this thumbnail can be recognised in its file
    // later.
    green.fill(Qt::green);
    clip->setThumbnail(QPixmap::fromImage(green), false);
    const PointRect where{0, 0, 64, 0, 0, 36, 64, 36};

    VProgramItem* show = programNamed("Show", 1);
    auto place = [&](VMediaItemBase* media, const QString& cloneId) {
        VProgramFileItemBase* item =
            manager()->addFileItem(QString(), media, nullptr, show->layerAt(0), where, true, false, 0);
        if (item)
            item->setCloneId(cloneId);
        return item;
    };
    VProgramFileItemBase* cloneA = place(clip, "{c}");
    VProgramFileItemBase* cloneB = place(clip, "{c}");
    VProgramFileItemBase* single = place(clip, kNullGuid);
    VProgramFileItemBase* still = place(picture, kNullGuid);
    ASSERT_TRUE(cloneA && cloneB && single && still);
    // Gives the single clip a play mode other than 0, so that the reset to 0 in its stored still
    // can be seen.
    single->setPlayMode(2, true, false);

    struct Case { int kvType; bool replaced; };
    // Only type 2 swaps moving media for stills; types 0 and 1 store the program as it is.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.kvType);
        // Counted anew in each round, because the group of stills is kept between the rounds and
        // only the growth matters.
        const int picturesBefore = library->mainKvGroup()->nodeCount();
        VPrePlanMediaItem* kv =
            library->addPrePlan(VSafeObjectRegistry::createGuid(), {show}, "KV", 0, c.kvType, true);
        ASSERT_NE(kv, nullptr);
        // Files come in the order they were placed: 0 and 1 are the clones, 2 the single clip and
        // 3 the picture.
        const auto files = kv->mediaFiles();
        ASSERT_EQ(files.size(), 4);
        // The picture's node never changes.
        EXPECT_EQ(files[3]->resourceid, picture->guid());
        if (!c.replaced) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(files[i]->resourceid, clip->guid());
            EXPECT_EQ(library->mainKvGroup()->nodeCount(), picturesBefore);
            continue;
        }
        // Clones share one still; the single clip gets its own, no longer played a number of times.
        for (int i = 0; i < 3; ++i) {
            // A still has the picture type 4 and the clip's name with its ending changed, so
            // "a.mp4" becomes "a.jpg". A time cut means nothing for it and has to be off.
            EXPECT_EQ(files[i]->type, 4);
            EXPECT_EQ(files[i]->name, "a.jpg");
            EXPECT_FALSE(files[i]->enableTimeCut);
        }
        EXPECT_EQ(files[0]->resourceid, files[1]->resourceid);
        EXPECT_NE(files[0]->resourceid, files[2]->resourceid);
        EXPECT_EQ(files[2]->playMode, 0);
        const QList<VMediaItemBase*> stills = library->mainKvGroup()->mediaItems(false);
        // Three moving items make two new stills, one for the clone pair and one for the single
        // clip. The earlier rounds added none, so the loop below sees the stills of this round
        // only.
        ASSERT_EQ(stills.size(), picturesBefore + 2);
        EXPECT_FALSE(library->mainKvGroup()->isVisible());
        for (VMediaItemBase* item : stills) {
            EXPECT_TRUE(item->deleteWhenUnused());
            // Both sides are made absolute first, so different spellings of the same folder do not
            // count as a difference.
            EXPECT_EQ(QFileInfo(item->path()).absolutePath(), QDir(pictureCacheDir()).absolutePath());
            EXPECT_TRUE(QFileInfo(item->path()).fileName().startsWith("KV[a.mp4]"));
            EXPECT_EQ(QImage(item->path()).pixelColor(2, 2).green(), 255);
        }
        // The preplan is entered as an observer of the still, which ties the picture to its user;
        // the stills are marked to be deleted once unused.
        EXPECT_TRUE(library->getMediaItem(files[0]->resourceid)->observers().contains(kv));
    }
    library->clear();
}
