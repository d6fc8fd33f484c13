// Render rects and their registry against a recording engine: the engine call
// sequences, the bus messages, the frame, and destruction.
#include "core/busrecorder.h"
#include "core/msgids.h"
#include "model/rendereffector.h"
#include "model/renderrectmanager.h"
#include "recordingengine.h"
#include "zoommapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Corners are stored as left-top, right-top, left-bottom, right-bottom, with x before y. So
// axisRect(100, 100, 580, 370) is 480 wide and 270 high, with ltx 100 and rby 370.
PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Owners destroy their rects when they go.
class Owner : public VRenderRectOwner
{
public:
    explicit Owner(VRenderRectManager& manager) : m_manager(manager) {}
    // The manager is called from this destructor, while the base class part still exists, because
    // destroying a rect also takes it out of its owner's list.
    ~Owner() override { m_manager.destroyRenderRectsOf(this); }

private:
    // Held by reference, so the manager must outlive the owner. Owners are locals of a test body
    // and go before the fixture's members.
    VRenderRectManager& m_manager;
};

// Gives each test its own engine and manager, so item, frame and file names start at 1 every time
// and the expected call strings can be written out in full.
class RenderRects : public ::testing::Test
{
protected:
    // Takes down whatever a test left registered while the engine is still there to receive the
    // release calls. The empty predicate is used to ask for all rects.
    ~RenderRects() override
    {
        for (VRenderRectBase* r : manager.renderRectsMatching({}))
            manager.destroyRenderRect(r);
    }

    // The smallest useful record: a 1920 x 1080 source shown at a quarter of its size, 480 x 270.
    // It has no owner and no frame target, so a test that needs announcements or a frame must set
    // those itself before creating the rect.
    st_RenderRectInfoStru record(const QString& name = QStringLiteral("Clip"))
    {
        st_RenderRectInfoStru r;
        r.name = name;
        r.engineObject = file;
        r.targetObject = target;
        r.sourceRect = axisRect(0, 0, 1920, 1080);
        r.destRect = axisRect(100, 100, 580, 370);
        return r;
    }

    // The member order matters. The next two initialisers call the engine, so it must be built
    // first, and the manager comes last so that it is destroyed before the engine.
    RecordingEngine engine;
    VEngineObject* file = engine.newFile();
    VEngineObject* target = engine.createRenderTarget();
    VRenderRectManager manager;
};

}  // namespace

TEST_F(RenderRects, ConstructionPlacesTheItemAndItsFrame)
{
    // Drops the calls made while the fixture set up its file and target, so the list below starts
    // with the rect's own first call.
    engine.clearCalls();
    st_RenderRectInfoStru r = record();
    // A frame target in the record is what makes construction build a frame along with the rect.
    r.frameTarget = target;
    r.framePlacement = 1;
    r.frameStyle.handleFlags = 3;
    Owner owner(manager);
    r.owner = &owner;
    VRenderRectBase* rect = manager.createRenderRect(r);

    const QString dest = RecordingEngine::quad(r.destRect);
    // Comparing the whole list fixes the order too: an item is named and enabled before it is
    // placed, and the frame exists before item2, which uses it as its source, is placed. Both
    // items get the same destination, so the frame lies exactly over the picture.
    EXPECT_EQ(engine.calls, (QStringList{
                                "createRenderItem()->item1",
                                "itemSetName(item1,Clip)",
                                "itemSetEnable(item1,1)",
                                "itemSetPlacement(item1,file1," + RecordingEngine::quad(r.sourceRect) + ",target1," + dest + ")",
                                "createFrame()->frame1",
                                "frameSetStyle(frame1,ff00ffff,1,1,0,3)",  // handle flags as stored
                                "frameSetName(frame1,Clip)",
                                "createRenderItem()->item2",
                                "itemSetName(item2,Clip)",
                                "itemSetEnable(item2,1)",
                                "itemSetPlacement(item2,frame1," + RecordingEngine::quad({}) + ",target1," + dest + ")",
                            }));
    ASSERT_NE(rect->frame(), nullptr);
    EXPECT_EQ(rect->frame()->number(), rect->number() + 1) << "a frame takes a number too";
    EXPECT_TRUE(rect->frame()->ownsEngineObject());
    EXPECT_EQ(owner.rectCount(), 1);
    EXPECT_EQ(owner.rectAt(0), rect);
    // Indexes just outside the list, on either side of the one valid index 0, give null instead of
    // reading past it.
    EXPECT_EQ(owner.rectAt(-1), nullptr);
    EXPECT_EQ(owner.rectAt(1), nullptr);
    EXPECT_EQ(manager.findRenderRect(rect->engineItem()), rect);
    EXPECT_EQ(manager.findRenderRect(rect->frame()->engineItem()), nullptr) << "frames are not registered";

    // This rect has no frame, yet its number is two higher than the first one's, because the first
    // rect's frame used up the number in between.
    VRenderRectBase* next = manager.createRenderRect(record());
    EXPECT_EQ(next->number(), rect->number() + 2);
}

TEST_F(RenderRects, ContentSizeOfNonFileObjectsComesFromTheSource)
{
    st_RenderRectInfoStru r = record();
    r.objectKind = int(VEngineObjectKind::RenderTarget);
    // The fractions show that the size is cut, not rounded: 1280.7 becomes 1280, where rounding
    // would give 1281.
    r.sourceRect = axisRect(0, 0, 1280.7, 720.2);
    VRenderRectBase* rect = manager.createRenderRect(r);
    EXPECT_EQ(rect->contentWidth(), 1280);
    EXPECT_EQ(rect->contentHeight(), 720);

    r = record();
    // Chosen to differ from the 1920 x 1080 source, so a size taken from the source by mistake
    // would show.
    r.contentWidth = 640;
    r.contentHeight = 360;
    VRenderRectBase* fileRect = manager.createRenderRect(r);
    EXPECT_EQ(fileRect->contentWidth(), 640) << "file rects keep what the creator gave";
}

TEST_F(RenderRects, RotationBelowOneDegreeTurnsBackToZero)
{
    // The limit is a signed one: -10 lies below one degree and so ends at zero just like 0.5,
    // rather than turning the rect the other way.
    for (float angle : {0.5f, -10.0f, 0.0f}) {
        SCOPED_TRACE(angle);
        VRenderRectBase* rect = manager.createRenderRect(record());
        const PointRect start = rect->destRect();
        // Turning by 30 degrees first gives the second call something to undo. The comparison
        // further down allows a small tolerance because the corners have been through
        // floating-point rotation.
        rect->setRotation(30, false);
        EXPECT_FALSE(PointRect::fuzzyEquals(rect->destRect(), start));
        // The angle is copied into the frame style even though this rect has no frame, so a frame
        // made later can start with the right rotation.
        EXPECT_EQ(rect->frameStyle().rotation, 30.0f);
        rect->setRotation(angle, false);
        EXPECT_EQ(rect->rotation(), 0.0f);
        EXPECT_EQ(rect->frameStyle().rotation, 0.0f);
        const PointRect& back = rect->destRect();
        EXPECT_NEAR(back.ltx, start.ltx, 1e-3);
        EXPECT_NEAR(back.rby, start.rby, 1e-3);
    }
}

TEST_F(RenderRects, GeometryChangesReachTheEngineAndTheOwner)
{
    Owner owner(manager);
    st_RenderRectInfoStru r = record();
    r.owner = &owner;
    VRenderRectBase* rect = manager.createRenderRect(r);
    // Only messages with the listed ids are recorded. They are posted, so each check of the
    // recorder must be preceded by a drain.
    BusRecorder bus({MsgId::RenderRectApplied});
    engine.clearCalls();

    rect->setRotation(90, true);
    rect->setSizeCentered(100, 40);
    // Centre (340, 235), 100 x 40 turned 90 degrees: 40 wide and 100 high on screen.
    const PointRect& d = rect->destRect();
    // The corners keep their names as the rect turns. Unrotated, the left-top corner is at (290,
    // 215), which is (-50, -20) from the centre. A 90 degree turn with y pointing down makes that
    // (20, -50), so it lands on (360, 185). The right-bottom corner goes from (50, 20) to (-20,
    // 50), hence (320, 285).
    EXPECT_NEAR(d.ltx, 360, 1e-3);
    EXPECT_NEAR(d.lty, 185, 1e-3);
    EXPECT_NEAR(d.rbx, 320, 1e-3);
    EXPECT_NEAR(d.rby, 285, 1e-3);
    // One placement for each of the two calls above, with no extra one in between.
    EXPECT_EQ(engine.callsStartingWith("itemSetPlacement(item").size(), 2);
    EXPECT_EQ(engine.calls.last(), "itemSetPlacement(" + engine.nameOf(rect->engineItem()) + ",file1," +
                                       RecordingEngine::quad(r.sourceRect) + ",target1," +
                                       RecordingEngine::quad(d) + ")");
    rect->clearRotation();
    bus.drain();
    // One message each for the rotation, the resize and the clearing of the rotation.
    EXPECT_EQ(bus.posts.size(), 3);

    // Without an owner nothing is announced.
    VRenderRectBase* lone = manager.createRenderRect(record());
    lone->setRotation(45, true);
    bus.drain();
    EXPECT_EQ(bus.posts.size(), 3);
}

TEST_F(RenderRects, StateSettersPostOnlyOnChange)
{
    st_RenderRectInfoStru r = record();
    r.frameTarget = target;
    VRenderRectBase* rect = manager.createRenderRect(r);
    BusRecorder bus({MsgId::RenderRectEnabledChanged, MsgId::RenderRectFrameVisibility});
    engine.clearCalls();

    // A new rect is already enabled, so this changes nothing and must reach neither the bus nor
    // the engine.
    rect->setEnabled(true);
    bus.drain();
    EXPECT_TRUE(bus.posts.isEmpty());
    EXPECT_TRUE(engine.calls.isEmpty());
    rect->setEnabled(false);
    bus.drain();
    EXPECT_EQ(bus.ids(), QList<int>{MsgId::RenderRectEnabledChanged});
    EXPECT_EQ(engine.calls, QStringList{"itemSetEnable(item1,0)"});

    bus.posts.clear();
    engine.clearCalls();
    // The frame has been visible since construction, so this call is silent. The next one has the
    // second argument set and posts its message although the visibility is the same.
    rect->setFrameVisible(true, false);
    bus.drain();
    EXPECT_TRUE(bus.posts.isEmpty());
    rect->setFrameVisible(true, true);
    bus.drain();
    EXPECT_EQ(bus.ids(), QList<int>{MsgId::RenderRectFrameVisibility});
    rect->setFrameVisible(false, false);
    bus.drain();
    // The posts were not cleared, so the first entry is still the one from the previous call.
    // Hiding the frame adds two: its enabled state changes first, then its visibility is
    // announced.
    EXPECT_EQ(bus.ids(), (QList<int>{MsgId::RenderRectFrameVisibility, MsgId::RenderRectEnabledChanged,
                                     MsgId::RenderRectFrameVisibility}));
    EXPECT_TRUE(engine.calls.contains("itemSetEnable(item2,0)"));
    EXPECT_FALSE(rect->frame()->isEnabled());
}

TEST_F(RenderRects, FrameHandlesFollowEnabledAndLocked)
{
    st_RenderRectInfoStru r = record();
    r.frameTarget = target;
    r.frameStyle.handleFlags = 3;
    VRenderRectBase* rect = manager.createRenderRect(r);
    engine.clearCalls();

    rect->setFrameEnabled(true);
    EXPECT_EQ(engine.calls, (QStringList{"frameSetStyle(frame1,ff00ffff,1,1,0,3)", "requestRedraw()"}));
    engine.clearCalls();
    // The last field of the style is the handle flags sent to the engine. Locking sends 0 there,
    // but the stored value 3 is kept and comes back once the frame is enabled again.
    rect->setLocked(true, true);
    EXPECT_EQ(engine.calls, (QStringList{"frameSetStyle(frame1,ff00ffff,1,1,0,0)", "requestRedraw()"}));
    EXPECT_FALSE(rect->isFrameEnabled());
    engine.clearCalls();
    // The same lock a second time is no change, so no style is sent and no redraw is asked for.
    rect->setLocked(true, true);
    EXPECT_TRUE(engine.calls.isEmpty());

    // Applying while the frame is not enabled hides the handles; selection widens the outline.
    rect->setSelected(true);
    EXPECT_EQ(engine.calls.last(), "frameSetStyle(frame1,ff00ffff,3,1,0,0)");
    // The rect has not been unlocked, yet enabling the frame is enough to bring the handles back.
    // The rotation sends the whole style again, with 20 in its own field.
    rect->setFrameEnabled(true);
    rect->setRotation(20, false);
    EXPECT_EQ(engine.calls.last(), "frameSetStyle(frame1,ff00ffff,3,1,20,3)");

    // Without a frame nothing happens.
    VRenderRectBase* bare = manager.createRenderRect(record());
    engine.clearCalls();
    bare->setFrameEnabled(true);
    bare->setFrameTitleVisible(false);
    EXPECT_TRUE(engine.calls.isEmpty());
}

TEST_F(RenderRects, FrameEntriesAreSizedToTheirText)
{
    st_RenderRectInfoStru r = record(QStringLiteral("Port 1"));
    r.frameTarget = target;
    VRenderRectBase* rect = manager.createRenderRect(r);
    engine.clearCalls();

    // The size of a text depends on the font in use, so the expected sizes are computed with the
    // same function instead of being written as numbers. The two lower bounds only make sure that
    // it returns something usable.
    const QSize title = VRenderRectBase::frameEntrySize(QStringLiteral("Port 1"));
    EXPECT_GT(title.width(), 20);
    EXPECT_GT(title.height(), 10);
    // The title goes to the frame drawn over the target, not to the rect's own object.
    rect->setFrameTitle(QStringLiteral("Port 1"), 0xFFFFFFFF, 0x00FFFFFF, 1, 2, true);
    // After the width and height come the visibility and then the two placement arguments. The
    // second colour appears as ffffff because its leading zeros are not printed.
    EXPECT_EQ(engine.calls, QStringList{QStringLiteral("frameAddEntry(frame1,Port 1,ffffffff,ffffff,%1,%2,1,1,2)")
                                            .arg(title.width())
                                            .arg(title.height())});
    engine.clearCalls();
    // A rename is followed by a new size, since the entry would otherwise keep the width of the
    // old text.
    rect->frame()->renameFrameTitle(QStringLiteral("Port 1"), QStringLiteral("P1"));
    const QSize p1 = VRenderRectBase::frameEntrySize(QStringLiteral("P1"));
    EXPECT_EQ(engine.calls, (QStringList{"frameRenameEntry(frame1,Port 1,P1)",
                                         QStringLiteral("frameSetEntrySize(frame1,P1,%1,%2)").arg(p1.width()).arg(p1.height())}));
    engine.clearCalls();
    // The rect names the entry by the title it was given itself. A rename made directly on the
    // frame does not change that, so the calls from here on still say Port 1.
    rect->setFrameTitleVisible(false);
    EXPECT_EQ(engine.calls, QStringList{"frameSetEntryVisible(frame1,Port 1,0)"});
    engine.clearCalls();

    rect->setFrameText(QStringLiteral("Longer title"));
    const QSize longer = VRenderRectBase::frameEntrySize(QStringLiteral("Longer title"));
    EXPECT_GT(longer.width(), title.width());
    EXPECT_EQ(engine.calls, (QStringList{"frameRenameEntry(frame1,Port 1,Longer title)",
                                         QStringLiteral("frameSetEntrySize(frame1,Longer title,%1,%2)")
                                             .arg(longer.width())
                                             .arg(longer.height())}));
    engine.clearCalls();
    // The name goes to the rect's item, the frame's item and the frame, but the title entry is
    // separate and is left alone.
    rect->setName(QStringLiteral("Port 2"));
    EXPECT_EQ(engine.calls, (QStringList{"itemSetName(item1,Port 2)", "itemSetName(item2,Port 2)",
                                         "frameSetName(frame1,Port 2)"}));
    EXPECT_EQ(rect->frame()->name(), "Port 2");

    // A title given before the rect has its frame reaches the frame made later,
    // and a frame made again, as last shown.
    VRenderRectBase* late = manager.createRenderRect(record(QStringLiteral("Screen")));
    engine.clearCalls();
    // With no frame yet, the title is only remembered and the engine hears nothing. Hiding it next
    // is remembered as well, which is why the entries below carry visibility 0.
    late->setFrameTitle(QStringLiteral("Screen"), 0xFFFFFFFF, 0x00FFFFFF, 3, 3, true);
    EXPECT_TRUE(engine.calls.isEmpty());
    late->setFrameTitleVisible(false);
    late->setFrameTarget(target);
    // The first round makes the frame, the second makes it again. Both must add the title exactly
    // once.
    for (int made = 0; made < 2; ++made) {
        engine.clearCalls();
        late->createFrame(VFrameStyle{});
        const QStringList added = engine.calls.filter(QStringLiteral("frameAddEntry("));
        ASSERT_EQ(added.size(), 1) << engine.calls.join(' ').toStdString();
        // Only the end of the call is compared, because the frame's name in front of it differs
        // between the rounds.
        EXPECT_TRUE(added.first().endsWith(QStringLiteral(",Screen,ffffffff,ffffff,%1,%2,0,3,3)")
                                               .arg(VRenderRectBase::frameEntrySize("Screen").width())
                                               .arg(VRenderRectBase::frameEntrySize("Screen").height())))
            << added.first().toStdString();
    }
}

TEST_F(RenderRects, EngineItemForwards)
{
    VRenderRectBase* rect = manager.createRenderRect(record());
    engine.clearCalls();
    PLAY_PROPERTY p;
    p.llStart = 1234;
    EXPECT_TRUE(rect->setPlayProperty(p));
    // Makes the engine refuse the next call. The rect still forwards it and hands the engine's
    // answer back to the caller.
    engine.playPropertyResult = false;
    EXPECT_FALSE(rect->setPlayProperty(p));
    // The flag reaches the engine inverted: true is sent as 0 and false as 1.
    rect->setEngineItemFlag(true);
    rect->setEngineItemFlag(false);
    rect->setYCStretch(true);
    EXPECT_EQ(engine.calls, (QStringList{"itemSetPlayProperty(item1,1234)", "itemSetPlayProperty(item1,1234)",
                                         "itemSetFrame(item1,0)", "itemSetFrame(item1,1)",
                                         "itemSetYCStretch(item1,1)"}));
    EXPECT_EQ(rect->playProperty().llStart, 1234);
}

TEST_F(RenderRects, DestructionAnnouncesReleasesAndForgets)
{
    Owner owner(manager);
    st_RenderRectInfoStru r = record();
    r.owner = &owner;
    r.frameTarget = target;
    VRenderRectBase* rect = manager.createRenderRect(r);
    // Saved now because the rect must not be read after its destruction, while the item's address
    // is still needed as a lookup key.
    VEngineRenderItem* item = rect->engineItem();
    // Ownership of the file is what adds the closing, removal and release of file1 at the end of
    // the expected calls.
    rect->setOwnsEngineObject(true);

    // The announcement arrives before anything is released: the listener still sees the rect whole.
    struct Listener : QObject
    {
        VRenderRectManager* manager = nullptr;
        bool sawRegistered = false;
        QString name;
        void customEvent(QEvent* e) override
        {
            // Neither cast is checked, so this listener may only be subscribed to messages whose
            // event carries a rect as its data.
            auto* rect = static_cast<VRenderRectBase*>(static_cast<VDataEvent*>(e)->data());
            sawRegistered = manager->contains(rect);
            name = rect->name();
            manager->destroyRenderRect(rect);  // a listener asking again changes nothing
        }
    } listener;
    listener.manager = &manager;
    VMsgEngine::instance()->subscribe(&listener, MsgId::RenderRectDestroying);
    engine.clearCalls();

    manager.destroyRenderRect(rect);
    // The listener is a local object and the fixture may destroy more rects later, so it must stop
    // listening before it goes out of scope.
    VMsgEngine::instance()->unsubscribeAll(&listener);
    EXPECT_TRUE(listener.sawRegistered);
    EXPECT_EQ(listener.name, "Clip");
    // Everything is removed from the engine before it is released, and users go before what they
    // use: both items, then the frame, then the file.
    EXPECT_EQ(engine.calls, (QStringList{"removeRenderItem(item1)", "release(item1)", "removeRenderItem(item2)",
                                         "release(item2)", "removeFrame(frame1)", "release(frame1)",
                                         "closeFile(file1)", "removeFile(file1)", "release(file1)"}));
    EXPECT_FALSE(manager.contains(rect));
    EXPECT_EQ(manager.findRenderRect(item), nullptr);
    EXPECT_EQ(owner.rectCount(), 0);

    engine.clearCalls();
    manager.destroyRenderRect(nullptr);
    manager.destroyRenderRect(rect);  // already gone: ignored, never touched
    EXPECT_TRUE(engine.calls.isEmpty());
}

TEST_F(RenderRects, RectsWithoutEngineItemsKeepTheirOwnEntries)
{
    // From here the engine hands out no items, so both rects have a null item. They must still
    // count as two entries and not replace each other under the same null key.
    engine.createItems = false;
    VRenderRectBase* a = manager.createRenderRect(record());
    VRenderRectBase* b = manager.createRenderRect(record());
    EXPECT_EQ(manager.count(), 2);
    EXPECT_TRUE(manager.contains(a));
    EXPECT_TRUE(manager.contains(b));
    // Null is not a key that finds one of the rects without an item.
    EXPECT_EQ(manager.findRenderRect(nullptr), nullptr);
    EXPECT_FALSE(a->setPlayProperty(PLAY_PROPERTY{}));
    manager.destroyRenderRect(a);
    EXPECT_TRUE(manager.contains(b));
    EXPECT_EQ(manager.count(), 1);
}

TEST_F(RenderRects, QueriesAndBulkDestruction)
{
    st_RenderRectInfoStru r = record();
    r.ownerKind = OwnerEditFileItem;
    VRenderRectBase* edit1 = manager.createRenderRect(r);
    VRenderRectBase* edit2 = manager.createRenderRect(r);
    r.ownerKind = OwnerOutputFileItem;
    VRenderRectBase* output = manager.createRenderRect(r);
    EXPECT_EQ(manager.renderRectsOfKind(OwnerEditFileItem).size(), 2);
    EXPECT_EQ(manager.renderRectsOfKind(OwnerOutputFileItem), QList<VRenderRectBase*>{output});
    EXPECT_EQ(manager.sharedRenderRect(edit1->engineItem()).get(), edit1);

    manager.destroyRenderRectsMatching([](VRenderRectBase* x) { return x->ownerKind() == OwnerEditFileItem; });
    EXPECT_FALSE(manager.contains(edit1));
    EXPECT_FALSE(manager.contains(edit2));
    EXPECT_TRUE(manager.contains(output));

    Owner owner(manager);
    // These two have the same kind as the earlier output rect and differ only by their owner, so
    // the final count of 1 shows that the owner alone decided what was destroyed.
    r.owner = &owner;
    manager.createRenderRect(r);
    manager.createRenderRect(r);
    manager.destroyRenderRectsOf(&owner);
    EXPECT_EQ(owner.rectCount(), 0);
    EXPECT_EQ(manager.count(), 1);
}

TEST_F(RenderRects, WindowDelegatesWorkInCanvasCoordinates)
{
    st_RenderRectInfoStru r = record();
    VRenderRectWindowDelegate* plain = manager.createWindowDelegate(r);
    EXPECT_EQ(plain->destRect(), r.destRect);

    ZoomMapper half(0.5, {100, 100});
    r.mapper = &half;
    // The mapper turns view into canvas coordinates by dividing by the zoom and adding the origin:
    // x 50 becomes 50 / 0.5 + 100 = 200, and y 25 becomes 150.
    r.destRect = axisRect(0, 0, 50, 25);  // view coordinates
    VRenderRectWindowDelegate* mapped = manager.createWindowDelegate(r);
    EXPECT_EQ(mapped->destRect(), axisRect(100, 100, 200, 150));
    engine.clearCalls();
    // The returned reference is edited in place, and nothing is sent until the rect is applied. A
    // move by 20 on the canvas is 10 in the view at zoom 0.5, so the left edge goes from 0 to 10
    // and the right edge from 50 to 60.
    mapped->destRect().translate(20, 0);
    mapped->applyToEngine(false);
    EXPECT_EQ(engine.calls.last(), "itemSetPlacement(" + engine.nameOf(mapped->engineItem()) + ",file1," +
                                       RecordingEngine::quad(r.sourceRect) + ",target1," +
                                       RecordingEngine::quad(axisRect(10, 0, 60, 25)) + ")");
}

// The render thread looks rects up by their engine items while the main thread
// creates and destroys others. Each new rect stays registered until the render
// thread has finished a lookup that began after it appeared, so every rect's
// life overlaps lookups. (Run under AddressSanitizer, a rect freed while the
// render thread still holds it is reported.)
TEST_F(RenderRects, RenderThreadLookupsRunAlongsideCreationAndDestruction)
{
    constexpr int kRounds = 200;
    // Both threads use these, so they are atomic. The render thread only counts what it sees, and
    // the main thread checks the totals after the join.
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::atomic<int> steadyMissed{0};
    std::atomic<int> churnFound{0};
    std::atomic<int> wrongRect{0};
    std::atomic<VEngineRenderItem*> churnItem{nullptr};
    VRenderRectBase* steady = manager.createRenderRect(record());
    VEngineRenderItem* steadyItem = steady->engineItem();
    // A fatal check has to come before the thread starts: leaving the function with the thread
    // still joinable would end the program. Inside the loop below only non-fatal checks are used.
    ASSERT_NE(steadyItem, nullptr);
    std::thread render([&] {
        while (!stop.load()) {
            // Read once per pass, so that the lookup and the comparison after it use the same item
            // even if the main thread moves on meanwhile.
            VEngineRenderItem* item = churnItem.load();
            if (auto r = manager.sharedRenderRect(steadyItem); !r || r->engineItem() != steadyItem)
                steadyMissed.fetch_add(1);
            // The shared pointer keeps the rect's memory alive for this block, even if the main
            // thread destroys the rect at the same moment.
            if (auto r = manager.sharedRenderRect(item)) {
                // The rect the item belongs to; a reference held while the main thread
                // takes the rect apart sees its engine item gone, never another one.
                VEngineRenderItem* now = r->engineItem();
                if ((now != item && now != nullptr) || !(r->destRect() == axisRect(100, 100, 580, 370)))
                    wrongRect.fetch_add(1);
                churnFound.fetch_add(1);
            }
            // Also runs a query that goes through the registered rects, not just one by item,
            // while the main thread changes the registry.
            manager.renderRectsOfKind(0);
            // Counted at the end of the pass, so a higher count means that the lookups before it
            // are complete.
            lookups.fetch_add(1);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        VRenderRectBase* rect = manager.createRenderRect(record());
        VEngineRenderItem* item = rect->engineItem();
        churnItem.store(item);
        const int before = lookups.load();
        // Two passes, not one: the pass under way may have read the item before it was stored. If
        // the count was 10, the step to 11 may belong to that pass, but the one ending at 12 began
        // afterwards and must have looked for the new rect.
        while (lookups.load() < before + 2)
            std::this_thread::yield();
        churnItem.store(nullptr);
        manager.destroyRenderRect(rect);
        // The item is only an address to search for here and is not dereferenced.
        EXPECT_EQ(manager.sharedRenderRect(item), nullptr) << "round " << i;
    }
    stop = true;
    render.join();
    EXPECT_EQ(steadyMissed.load(), 0) << "the steady rect went missing during lookups";
    EXPECT_EQ(wrongRect.load(), 0);
    // At least one hit per round is guaranteed by the wait above. More are possible, since the
    // render thread may make several passes in a round.
    EXPECT_GE(churnFound.load(), kRounds) << "every new rect was seen by the render thread";
    EXPECT_EQ(manager.sharedRenderRect(steadyItem).get(), steady);
}

// A rect leaves the lookup before it is taken apart: by the time its owner is
// told, the render thread can no longer find it by its engine item.
TEST_F(RenderRects, DestroyedRectLeavesTheLookupBeforeItIsTakenApart)
{
    // Unlike Owner, this class does not destroy its rects when it goes, so the rect has to be
    // destroyed before the end of the test body.
    class Watching : public VRenderRectOwner
    {
    public:
        explicit Watching(VRenderRectManager& manager) : m_manager(manager) {}
        bool removeRenderRect(VRenderRectBase* rect) override
        {
            item = rect->engineItem();
            foundWhileRemoved = m_manager.sharedRenderRect(item) != nullptr;
            // The base class still has to do the real removal, otherwise the owner's list would
            // keep a pointer to a destroyed rect.
            return VRenderRectOwner::removeRenderRect(rect);
        }
        VEngineRenderItem* item = nullptr;
        // Starts as true so that the final check fails if the owner is never told at all.
        bool foundWhileRemoved = true;

    private:
        VRenderRectManager& m_manager;
    } owner(manager);
    st_RenderRectInfoStru r = record();
    r.owner = &owner;
    VRenderRectBase* rect = manager.createRenderRect(r);
    VEngineRenderItem* item = rect->engineItem();
    ASSERT_NE(item, nullptr);
    manager.destroyRenderRect(rect);
    EXPECT_EQ(owner.item, item) << "the owner was told while the rect still had its engine item";
    EXPECT_FALSE(owner.foundWhileRemoved);
}

TEST_F(RenderRects, EveryRectCarriesFiveSwitchEffectors)
{
    VRenderRectBase* rect = manager.createRenderRect(record());
    QList<int> types;
    // Runs one key past each end. Keys 0 and 6 have no effector and are recorded as 0, while two
    // neighbouring keys both give the push type.
    for (int key = 0; key <= 6; ++key)
        types << (rect->effector(key) ? rect->effector(key)->type() : 0);
    EXPECT_EQ(types, (QList<int>{0, EffectCut, EffectFade, EffectPush, EffectPush, EffectBlack, 0}));
    EXPECT_NE(rect->effector(EffectPush), rect->effector(EffectCover)) << "one effector per key";

    VEffectBlock block;
    EXPECT_FALSE(rect->effector(EffectCut)->valueAt(10, block));

    // Fade in: the volume arrives at half time, the alpha at the end; the rest
    // values follow what was written last. At rest the engine keeps its volume.
    auto fade = rect->effector(EffectFade);
    // A value that no key frame uses, so it shows whether the rest query with -1 leaves the volume
    // untouched.
    block.volume = 55;
    EXPECT_TRUE(fade->valueAt(-1, block));
    EXPECT_EQ(block.params.alpha, 1.0f);
    EXPECT_EQ(block.volume, 55);
    EXPECT_FALSE(fade->valueAt(0, block)) << "no key frames";
    VEffectBlock silent, full;
    full.params.alpha = 1.0f;
    full.volume = 80;
    fade->addKeyFrame(500, full);
    fade->addKeyFrame(0, silent);  // kept sorted by time
    struct Step
    {
        qint64 elapsed;
        float alpha;
        qint32 volume;
    } steps[] = {{0, 0.0f, 0}, {100, 0.2f, 32}, {250, 0.5f, 80}, {400, 0.8f, 80}, {900, 1.0f, 80}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.elapsed);
        ASSERT_TRUE(fade->valueAt(s.elapsed, block));
        EXPECT_FLOAT_EQ(block.params.alpha, s.alpha);
        EXPECT_EQ(block.volume, s.volume);
    }
    fade->setPictureEnabled(false);
    // Differs from the 0.2 that the fade would write at 100, so an unwanted write would be
    // noticed.
    block.params.alpha = 0.3f;
    fade->valueAt(100, block);
    EXPECT_EQ(block.params.alpha, 0.3f) << "without picture only the volume changes";
    fade->reset();
    EXPECT_EQ(fade->keyFrameCount(), 0);

    // Push: the quadrilaterals slide; the rest query leaves them.
    auto push = rect->effector(EffectPush);
    VEffectBlock from, to;
    from.source = axisRect(0, 0, 0, 0);
    from.dest = axisRect(100, 0, 100, 100);
    to.source = axisRect(0, 0, 100, 100);
    to.dest = axisRect(0, 0, 100, 100);
    // The elapsed time counts from the first key frame, not from zero. With frames at 1000 and
    // 1400, an elapsed time of 200 is halfway, so the destination's left edge has moved from 100
    // to 50 while its right edge stays at 100.
    push->addKeyFrame(1000, from);
    push->addKeyFrame(1400, to);
    EXPECT_FALSE(push->valueAt(-1, block));
    ASSERT_TRUE(push->valueAt(200, block));
    EXPECT_EQ(block.source, axisRect(0, 0, 50, 50));
    EXPECT_EQ(block.dest, axisRect(50, 0, 100, 100));
}
