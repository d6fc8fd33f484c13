// The preplan group list: its rows against the library's preplan sub-groups,
// the group the embedded library panel shows, the project's life on the bus,
// the preplan references, moving preplans between groups, the main-KV
// shortcut toggle, the busy tip, the preplan group commands replayed on it and
// the hooks it answers for the rest of the program.

#include "mediaplaycontainerfixture.h"

#include "commands/preplangroupcommands.h"
#include "commands/preplaninvoker.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/preplanshortcutcommands.h"
#include "commands/projectcommands.h"
#include "core/configer.h"
#include "core/packargs.h"
#include "dialogs/addpreplandlg.h"
#include "model/fileswitchdetector.h"
#include "model/programitem.h"
#include "model/projectmanager.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/medialib/preplangroupwidget.h"
#include "panels/programeditwidget.h"
#include "ui/menumanager.h"
#include "ui/uilib/orderlist.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

using namespace medialibtest;

namespace {

// Counts one bus id while it lives.
class BusCount : public QObject
{
public:
    // The subscription lasts exactly as long as the object. A test therefore opens a block for
    // each step it wants to count, and messages of the next step cannot leak into the number.
    explicit BusCount(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~BusCount() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;

protected:
    // Does not look at the event's id: the constructor subscribes to one id, so whatever the bus
    // delivers here is a hit.
    void customEvent(QEvent*) override { ++count; }
};

// Puts the list into a shown host window, because several tests read isVisible(), tile states and
// global positions, which mean little for a widget that was not shown.
class PrePlanGroupList : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        list = new VPrePlanGroupWidget(host.get());
        // Placed off the host's origin, so a position computed in the host's coordinates instead
        // of the list's own would show up as wrong in the tip test.
        list->setGeometry(40, 30, 800, 600);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override
    {
        // Deleting the host deletes the list as its child, and this has to come before the base
        // fixture takes the library down. Where a test has already reset the host, this does
        // nothing.
        host.reset();
        // The setting lives in a singleton that outlasts the test, so it is put back here even
        // when a test stopped halfway through its cases.
        VConfiger::instance()->setValue("RealMode", false);
        LibraryTest::TearDown();
    }

    // Sub-groups and rows of the names, as a loaded project has them: the
    // library hands the names to the list, then makes the sub-groups.
    QList<VMediaGroup*> loadGroups(const QStringList& names)
    {
        VMediaManager::libraryServices().setPrePlanGroupNames(names);
        QList<VMediaGroup*> groups;
        for (const QString& name : names)
            groups << prePlanGroup(name);
        // The groups come back in the order of the names. One index thus serves for the row in the
        // list, for this result and for the group number given to prePlan().
        return groups;
    }
    // Can be null, so the tests assert on it before they look into the view.
    VMediaPlayContainer* tiles() const { return list->mediaLib()->thumbView(); }
    // The preplans whose tiles the tile view shows.
    QList<VMediaItemBase*> shownPrePlans() const
    {
        // isHidden() reads the tile's own hidden flag, not whether it is on screen, so a tile that
        // is merely scrolled out of view still counts. The order is that of the view, and the
        // tests compare it too.
        QList<VMediaItemBase*> shown;
        if (tiles())
            for (VMediaPlayerWidget* tile : tiles()->tiles())
                if (!tile->isHidden())
                    shown << tile->mediaItem();
        return shown;
    }

    // Owns the list through Qt's parent and child relation. The plain pointer below dangles as
    // soon as the host is reset, so nothing may go through it after that.
    std::unique_ptr<QWidget> host;
    VPrePlanGroupWidget* list = nullptr;
};

}  // namespace

TEST_F(PrePlanGroupList, IsTheOneInstanceWithItsLayoutAndAHiddenGroupList)
{
    EXPECT_EQ(VPrePlanGroupWidget::instance(), list);
    EXPECT_TRUE(list->titleBar()->isVisible());
    EXPECT_EQ(list->titleBar()->findChild<QLabel*>("label")->text(), QStringLiteral("播放预案"));
    EXPECT_FALSE(list->listWidget()->isVisible());
    EXPECT_TRUE(list->mediaLib()->isVisible());
    EXPECT_EQ(list->mediaLib()->objectName(), "mediaLib");
    // The 8 is also the number under which getMediaGroup() returns the parent of the preplan
    // groups in the tests below.
    EXPECT_EQ(list->mediaLib()->groupKindMask(), 8);
    EXPECT_EQ(list->mediaLib()->mediaKindMask(), 0x20000);
    EXPECT_NE(list->mediaLib()->prePlanMode(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(list->currentGroupName(), QString());
    EXPECT_EQ(list->mainKvMode(), 0);
    host->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/preplangroupwidget.png"));

    // The instance pointer has to be cleared when the widget dies, or later callers would reach a
    // deleted list.
    host.reset();
    EXPECT_EQ(VPrePlanGroupWidget::instance(), nullptr);
}

TEST_F(PrePlanGroupList, ANewProjectHasExactlyOneCurrentGroupWithAFreshGuid)
{
    CmdImpl::Project::installProjectCommands();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList guids;
    // The second project is created without closing the first one. Comparing with a list of
    // exactly one name therefore also shows that the first project's row does not stay behind.
    for (const char* file : {"first.orv", "second.orv"}) {
        ASSERT_TRUE(VProjectManager::instance()->createProjectCommand(dir.filePath(file)));
        EXPECT_EQ(list->groupNames(), QStringList{"预案组1"});
        EXPECT_EQ(list->currentRow(), 0);
        for (int type : {1, 2, 8, 16, 64})
            EXPECT_NE(manager()->getMediaGroup(type), nullptr) << type;
        // The rows were checked above; this checks the library's own side, which must hold one
        // sub-group as well and not just a matching row text.
        const QList<VMediaListNodeItem*> subGroups = manager()->getMediaGroup(8)->nodes();
        ASSERT_EQ(subGroups.size(), 1);
        auto* group = static_cast<VMediaGroup*>(subGroups.first());
        EXPECT_EQ(group->name(), "预案组1");
        // The guid must lead back to this very object in the registry, since other code can look a
        // group up by guid alone.
        EXPECT_EQ(VSafeObjectRegistry::instance().findAs<VMediaGroup>(group->guid()), group);
        guids << group->guid();
    }
    EXPECT_NE(guids.at(0), guids.at(1));
    VProjectManager::instance()->closeProjectCommand();
    EXPECT_TRUE(list->groupNames().isEmpty());
}

TEST_F(PrePlanGroupList, LoadingShowsTheFirstGroupAndOpeningTheLast)
{
    loadGroups({"A", "B", "C"});
    VPrePlanMediaItem* a = prePlan("a", 0);
    VPrePlanMediaItem* c1 = prePlan("c1", 2);
    VPrePlanMediaItem* c2 = prePlan("c2", 2);
    ASSERT_TRUE(a && c1 && c2);
    ASSERT_NE(tiles(), nullptr);
    // Handing over the names again selects row 0 now that the preplans exist, so the tile view
    // shows the content of A.
    list->setGroups({"A", "B", "C"});
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(shownPrePlans(), QList<VMediaItemBase*>{a});

    // The result is read right after the call without any wait, so the list must have handled the
    // message by the time postAny returns. Opening moves the selection from row 0 to the last row,
    // 2.
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->currentGroupName(), "C");
    EXPECT_EQ(shownPrePlans(), (QList<VMediaItemBase*>{c1, c2}));
    host->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/preplangroupwidget_opened.png"));

    // A project without preplan groups: no row, nothing shown anew.
    list->setGroups({});
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
    EXPECT_EQ(list->currentRow(), -1);
    // Emptying the rows leaves the tile view on the group chosen last, so the two preplans of C
    // are still there.
    EXPECT_EQ(shownPrePlans(), (QList<VMediaItemBase*>{c1, c2}));
}

TEST_F(PrePlanGroupList, RemovingARowMakesThePreviousOneCurrent)
{
    struct Case
    {
        int removed;
        int currentRow;
        QString current;
    };
    // Each case removes the row that is current. Removing row 2 selects row 1, "B"; removing row 1
    // selects row 0, "A"; row 0 has no predecessor, so the new row 0, "B", takes over.
    for (const Case& c : {Case{0, 0, "B"}, Case{1, 0, "A"}, Case{2, 1, "B"}}) {
        list->setGroups({"A", "B", "C"});
        list->listWidget()->setCurrentRow(c.removed);
        list->removeGroup(c.removed);
        EXPECT_EQ(list->groupNames().size(), 2) << c.removed;
        EXPECT_EQ(list->currentRow(), c.currentRow) << c.removed;
        EXPECT_EQ(list->currentGroupName(), c.current) << c.removed;
    }
}

TEST_F(PrePlanGroupList, MainKvModeFollowsTheCurrentGroupAndThePictureChoice)
{
    list->setGroups({"预案组1", "主KV"});
    struct Case
    {
        int row;
        bool picture;
        int mode;
    };
    // On the 主KV row the picture choice decides between 2 and 1. On the ordinary row the mode is 0
    // whatever the choice, so a choice left over from the other group has no effect.
    for (const Case& c : {Case{1, true, 2}, Case{1, false, 1}, Case{0, true, 0}, Case{0, false, 0}}) {
        list->listWidget()->setCurrentRow(c.row);
        MediaLib::setPictureMainKv(c.picture);
        EXPECT_EQ(list->mainKvMode(), c.mode) << c.row << c.picture;
        EXPECT_EQ(list->isMainKvGroupCurrent(), c.row == 1);
        // The program edit panel and MediaLib ask through hooks, and their answers must agree with
        // the list's own at every step.
        EXPECT_EQ(VProgramEditWidget::services().mainKvMode(), c.mode);
        EXPECT_EQ(MediaLib::isMainKvGroupCurrent(), c.row == 1);
    }
}

TEST_F(PrePlanGroupList, ChoosingARowByIndexOnTheBus)
{
    const QList<VMediaGroup*> groups = loadGroups({"A", "B", "C"});
    VPrePlanMediaItem* b = prePlan("b", 1);
    ASSERT_NE(b, nullptr);
    list->setGroups({"A", "B", "C"});
    struct Case
    {
        int payload;
        int currentRow;
    };
    // The order of the cases matters. The first one leaves row 0, so that "unchanged" can be told
    // from "fell back to the start"; then -1 and 3, both outside the three rows, must keep row 1.
    for (const Case& c : {Case{1, 1}, Case{-1, 1}, Case{3, 1}, Case{2, 2}}) {
        VMsgEngine::instance()->postAny(MsgId::PreplanGroupRowChosen, c.payload, false);
        EXPECT_EQ(list->currentRow(), c.currentRow);
        if (c.currentRow == 1) {
            EXPECT_EQ(shownPrePlans(), QList<VMediaItemBase*>{b});
        }
    }
    // Group C holds no preplans, so its tiles would prove nothing; the group the view points at is
    // compared instead.
    ASSERT_NE(tiles(), nullptr);
    EXPECT_EQ(tiles()->currentGroup(), groups.at(2));
}

TEST_F(PrePlanGroupList, ARemovedProgramClearsTheUsingMarkOfOneMatchingPreplanOnly)
{
    loadGroups({"A"});
    VPrePlanMediaItem* first = prePlan("first", 0);
    VPrePlanMediaItem* second = prePlan("second", 0);
    ASSERT_TRUE(first && second);
    // The program's name is compared with a preplan's path. Giving both preplans the same path
    // makes both match, so clearing every match instead of one would fail the count below.
    for (VPrePlanMediaItem* p : {first, second})
        p->setPath("Show");
    const int both = VPrePlanMediaItem::OutputUsing | VPrePlanMediaItem::EditUsing;
    struct Case
    {
        bool realMode;
        bool mainProgram;
        int changedBits;  // of the one preplan changed; both when none is
    };
    // Starting from both bits, real mode takes OutputUsing away and leaves EditUsing, and the
    // other mode does the reverse. A main program changes neither preplan.
    for (const Case& c : {Case{true, false, VPrePlanMediaItem::EditUsing},
                          Case{false, false, VPrePlanMediaItem::OutputUsing}, Case{false, true, both}}) {
        for (VPrePlanMediaItem* p : {first, second})
            p->setUsingState(both);
        VConfiger::instance()->setValue("RealMode", c.realMode);
        // The program lives on the stack for one pass of the loop, so the message carrying its
        // address has to be handled before postAny returns.
        VProgramItem program(VSafeObjectRegistry::createGuid(), "Show");
        st_ProgramInfoStru info = program.programInfo();
        info.isMain = c.mainProgram;
        program.setProgramInfo(info);
        VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, &program, false);
        // Which of the two matching preplans is changed is left open. The checks count how many
        // still hold both bits and look for the expected remainder in either.
        const QList<int> bits{first->usingBits(), second->usingBits()};
        EXPECT_EQ(bits.count(both), c.changedBits == both ? 2 : 1) << c.realMode << c.mainProgram;
        EXPECT_TRUE(bits.contains(c.changedBits)) << c.realMode << c.mainProgram;
    }
    // No program, or a name no preplan has: nothing.
    VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, static_cast<VProgramItem*>(nullptr), false);
    VProgramItem other(VSafeObjectRegistry::createGuid(), "Other");
    VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, &other, false);
    // The last case, the main program, left both preplans with both bits, so full bits here mean
    // that neither the null program nor the unmatched name cleared anything.
    EXPECT_EQ(first->usingBits(), both);
    EXPECT_EQ(second->usingBits(), both);
}

TEST_F(PrePlanGroupList, ARemovedItemDropsOnlyTheReferencesToIt)
{
    loadGroups({"A"});
    VPrePlanMediaItem* gone = prePlan("gone", 0);
    VPrePlanMediaItem* kept = prePlan("kept", 0);
    ASSERT_TRUE(gone && kept);
    list->setCurrentOutputPrePlan(gone);
    list->setCurrentEditPrePlan(gone);
    list->setCurrentEditMainKv(kept);
    list->setCurrentOutputMainKv(kept);
    // The list is not told directly: it has to notice the removal in the library and drop the two
    // references to this item, while the two to the other preplan stay.
    manager()->removeMediaItem(gone, false);
    EXPECT_EQ(list->currentOutputPrePlan(), nullptr);
    EXPECT_EQ(list->currentEditPrePlan(), nullptr);
    EXPECT_EQ(list->currentEditMainKv(), kept);
    EXPECT_EQ(list->currentOutputMainKv(), kept);

    // Here no item is removed one by one; the start of closing alone must empty the remaining
    // references and the rows, before the items they point to go away.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_EQ(list->currentEditMainKv(), nullptr);
    EXPECT_EQ(list->currentOutputMainKv(), nullptr);
    EXPECT_TRUE(list->groupNames().isEmpty());
}

TEST_F(PrePlanGroupList, MovingPreplansToAnotherGroupByNameDirectlyOrByCommand)
{
    const QList<VMediaGroup*> groups = loadGroups({"A", "B"});
    VPrePlanMediaItem* a1 = prePlan("a1", 0);
    VPrePlanMediaItem* a2 = prePlan("a2", 0);
    VPrePlanMediaItem* a3 = prePlan("a3", 0);
    ASSERT_TRUE(a1 && a2 && a3);
    list->setGroups({"A", "B"});
    ASSERT_NE(tiles(), nullptr);
    {
        BusCount moved(MsgId::PreplansMovedToGroup);
        // An unknown group name must be refused as a whole: false is returned, no message goes
        // out, and the preplan keeps its group.
        EXPECT_FALSE(list->movePrePlanToGroup(a1, {a1}, "Z"));
        EXPECT_EQ(moved.count, 0);
        // Membership is recorded twice, as the group pointer and as the group's name in the
        // preplan. Both are checked, because a move that updates one of them leaves the two in
        // conflict.
        EXPECT_EQ(a1->group(), groups.at(0));
        EXPECT_EQ(a1->planGroup(), "A");
    }
    {
        BusCount moved(MsgId::PreplansMovedToGroup);
        // The second argument lists what is moved, and its order is kept in the target group. Two
        // preplans still make one message, and the view, which stays on A, is left with a3.
        EXPECT_TRUE(list->movePrePlanToGroup(a1, {a1, a2}, "B"));
        EXPECT_EQ(moved.count, 1);
        EXPECT_EQ(groups.at(1)->mediaItems(false), (QList<VMediaItemBase*>{a1, a2}));
        EXPECT_EQ(a2->planGroup(), "B");
        EXPECT_EQ(a3->planGroup(), "A");
        EXPECT_EQ(shownPrePlans(), QList<VMediaItemBase*>{a3});
    }
    {
        // The command moves through the list: once, and the shown group follows.
        BusCount moved(MsgId::PreplansMovedToGroup);
        VCMD::runCommand(std::make_shared<CmdImpl::Preplan::MovePrePlanToOtherGroup>(
            a3, QList<VPrePlanMediaItem*>{a3}, "B"));
        EXPECT_EQ(moved.count, 1);
        EXPECT_EQ(a3->planGroup(), "B");
        EXPECT_TRUE(groups.at(0)->mediaItems(false).isEmpty());
        EXPECT_TRUE(shownPrePlans().isEmpty());
    }
}

TEST_F(PrePlanGroupList, TheShortcutToggleBindsThenUnbindsAShownPreplanOnly)
{
    loadGroups({"A", "B"});
    VPrePlanMediaItem* shown = prePlan("shown", 0);
    VPrePlanMediaItem* hidden = prePlan("hidden", 1);
    ASSERT_TRUE(shown && hidden);
    list->setGroups({"A", "B"});
    ASSERT_NE(tiles(), nullptr);
    // Row 0 is current, so the preplan of A has a tile and the one of B has none. The toggle below
    // depends on that difference.
    ASSERT_NE(tiles()->tileForGuid(shown->guid()), nullptr);
    // The first call binds number 1, and the same call again releases it, giving -1.
    list->updatePrePlanTile(shown, 1);
    EXPECT_EQ(shown->kvShortcutIndex(), 1);
    list->updatePrePlanTile(shown, 1);
    EXPECT_EQ(shown->kvShortcutIndex(), -1);
    list->updatePrePlanTile(hidden, 2);
    EXPECT_EQ(hidden->kvShortcutIndex(), -1);

    // The same through the toggle command, which reaches the list by its hook:
    // another number moves the preplan there, the held one releases it.
    auto toggle = [](VPrePlanMediaItem* preplan, int slot) {
        VCMD::runCommand(std::make_shared<CmdImpl::Preplan::KVShortCutBind>(preplan, slot));
    };
    // Slots count from 0 and the key names from 1, so slot 0 is Alt+1 and slot 2 is Alt+3.
    toggle(shown, 0);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+1"), shown);
    toggle(shown, 2);
    EXPECT_EQ(shown->kvShortcutIndex(), 2);
    // Moving to another number must free the old one; otherwise two keys would lead to the same
    // preplan.
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+1"), nullptr);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+3"), shown);
    toggle(shown, 2);
    EXPECT_EQ(shown->kvShortcutIndex(), -1);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+3"), nullptr);
    toggle(hidden, 1);
    EXPECT_EQ(hidden->kvShortcutIndex(), -1);
}

TEST_F(PrePlanGroupList, TheBusyTipSitsCentredOverTheList)
{
    VMediaPageServices& pages = mediaPageServices();
    const auto saved = pages.autoHideTip;
    QString text;
    std::function<QPoint(QSize)> placeAt;
    // The replacement writes to local variables by reference and is of use only during this test,
    // so the saved hook is put back at the end.
    pages.autoHideTip = [&](const QString& t, const std::function<QPoint(QSize)>& p) {
        text = t;
        placeAt = p;
    };
    // The second position shows that the place is worked out from where the list is now, not from
    // where it was at the first tip.
    for (const QPoint& at : {QPoint(40, 30), QPoint(7, 101)}) {
        list->move(at);
        placeAt = nullptr;
        // Through the hook the preplan invoker calls on a refused switch.
        preplanInvokerServices().showSwitchBusyTip();
        ASSERT_TRUE(placeAt);
        const QPoint topLeft = list->mapToGlobal(QPoint(0, 0));
        // With the list at 800 x 600 and a tip of 201 x 51, the offsets are 599 / 2 = 299 and 549
        // / 2 = 274. The odd sizes pin down the rounding of the integer division.
        EXPECT_EQ(placeAt(QSize(201, 51)),
                  QPoint(topLeft.x() + (list->width() - 201) / 2, topLeft.y() + (list->height() - 51) / 2));
    }
    EXPECT_EQ(text, VFileSwitchDetector::instance()->busyMessage());
    pages.autoHideTip = saved;
}

TEST_F(PrePlanGroupList, GroupCommandsChangeTheRowsLocallyOrWhenReplayed)
{
    using namespace CmdImpl::Preplan;
    using CmdImpl::createChecked;
    // Imitates a command that arrives from elsewhere: its arguments go through their base64 form
    // and back and are marked remote. createChecked then builds a new command from the pack alone.
    const auto replayed = [](const VCMD::CommandPtr& sent) {
        VDataPack pack = VDataPack::fromBase64(sent->arguments().toBase64());
        pack.setAttribute(QStringLiteral("remote"), true);
        return pack;
    };
    for (const char* name : {"A", "B", "C", "D"})
        VCMD::runCommand(std::make_shared<AddPrePlanGroup>(VSafeObjectRegistry::createGuid(), name,
                                                          manager()->getMediaGroup(8), true));
    EXPECT_EQ(list->groupNames(), (QStringList{"A", "B", "C", "D"}));
    // Each added group becomes the current one, so after four the last row, 3, is selected.
    EXPECT_EQ(list->currentRow(), 3);
    VPrePlanMediaItem* b = prePlan("b", 1);
    ASSERT_NE(b, nullptr);

    // Local: the list has renamed its row itself; the command renames the group.
    VCMD::runCommand(std::make_shared<RenamePrePlanGroup>("X", 1));
    // No one renamed the row in this test, so the row still reads "B" while the group is already
    // "X". This shows that the local command leaves the row to the list.
    EXPECT_EQ(list->groupNames(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(static_cast<VMediaGroup*>(manager()->getMediaGroup(8)->nodes().at(1))->name(), "X");
    // Replayed: the row and its preplans follow too.
    VCMD::runCommand(createChecked<RenamePrePlanGroup>(replayed(std::make_shared<RenamePrePlanGroup>("Y", 1))));
    EXPECT_EQ(list->groupNames(), (QStringList{"A", "Y", "C", "D"}));
    EXPECT_EQ(b->planGroup(), "Y");

    // Row 0 is taken out and put in at index 2, which turns A, Y, C, D into Y, C, A, D.
    VCMD::runCommand(createChecked<MovePrePlanGroup>(replayed(std::make_shared<MovePrePlanGroup>(0, 2))));
    EXPECT_EQ(list->groupNames(), (QStringList{"Y", "C", "A", "D"}));
    QStringList subGroups;
    for (VMediaListNodeItem* node : manager()->getMediaGroup(8)->nodes())
        subGroups << static_cast<VMediaGroup*>(node)->name();
    // Commands address a group by its row number, so the library's order has to match the rows
    // after a move, or the next command would hit another group.
    EXPECT_EQ(subGroups, list->groupNames());

    // After the move, row 0 is "Y", the former "B", which is the group that holds the preplan.
    VCMD::runCommand(std::make_shared<RemovePrePlanGroup>(0));
    EXPECT_EQ(list->groupNames(), (QStringList{"C", "A", "D"}));
    EXPECT_EQ(manager()->getMediaItem(b->guid()), nullptr);
}

TEST_F(PrePlanGroupList, AnswersTheOtherPartsWhileItLivesAndLeavesTheirOtherHooks)
{
    VPrePlanServices services = prePlanServices();
    bool snapshotAsked = false;
    // Stands for a hook that belongs to another part of the program; the list must leave it in
    // place when it removes its own.
    services.takeSnapshot = [&] {
        snapshotAsked = true;
        return QString();
    };
    // Setting the services replaces the whole struct, so the test changes one member of a copy;
    // building a new one would wipe the hooks the list has installed.
    setPrePlanServices(services);
    list->setGroups({"预案组1", "主KV"});
    list->listWidget()->setCurrentRow(1);
    EXPECT_EQ(MediaLib::currentPrePlanGroupName(), "主KV");
    EXPECT_EQ(prePlanServices().groupNames(), (QStringList{"预案组1", "主KV"}));
    EXPECT_EQ(VProgramEditWidget::services().currentPrePlanGroupRow(), 1);
    EXPECT_TRUE(VAddPrePlanDlg::services().isMainKvGroupCurrent());
    EXPECT_TRUE(mediaPlayContainerServices().setCurrentEditPrePlan);
    EXPECT_TRUE(prePlanGroupListHooks().addGroup);
    EXPECT_TRUE(prePlanGroupListHooks().updatePrePlanTile);

    host.reset();
    // The list's hooks must be empty once it is gone, since calling them would lead into a deleted
    // widget.
    EXPECT_FALSE(prePlanServices().groupNames);
    EXPECT_FALSE(VProgramEditWidget::services().mainKvMode);
    EXPECT_FALSE(prePlanGroupListHooks().addGroup);
    EXPECT_FALSE(prePlanGroupListHooks().updatePrePlanTile);
    EXPECT_FALSE(preplanInvokerServices().showSwitchBusyTip);
    ASSERT_TRUE(prePlanServices().takeSnapshot);
    prePlanServices().takeSnapshot();
    EXPECT_TRUE(snapshotAsked);
    // The snapshot hook refers to a local variable of this test, so it is taken out again before
    // that variable goes.
    VPrePlanServices cleared = prePlanServices();
    cleared.takeSnapshot = nullptr;
    setPrePlanServices(cleared);
}
