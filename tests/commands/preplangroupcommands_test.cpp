// The preplan group commands on the library's preplan group: adding, removing,
// renaming and moving preplan groups by row, the row part that only a replay
// hands to the preplan-group list, and both hosts ending with the same groups.

#include "librarytree.h"
#include "twohost.h"

#include "commands/preplangroupcommands.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/packargs.h"
#include "effects/effectcatalogue.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/coremedia.h"
#include "media/preplanmediaitem.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace CmdImpl;
using namespace CmdImpl::Preplan;

namespace {

// The command as a LAN peer rebuilds and runs it: from the sent pack, marked remote.
template <class C>
std::shared_ptr<C> replayed(const VCMD::CommandPtr& sent)
{
    // Goes through the base64 text, so the copy knows nothing but what the command packed. State
    // kept on the sent object alone would show up here as a difference.
    VDataPack pack = VDataPack::fromBase64(sent->arguments().toBase64());
    // Set on the pack before the command is built from it. The tests below tell a replay from a
    // local run by this attribute alone.
    pack.setAttribute(QStringLiteral("remote"), true);
    return std::static_pointer_cast<C>(createChecked<C>(pack));
}

// Stands for a program layer showing a preplan: the preplan is in use.
struct Watcher : VCoreMediaUser
{
};

// What the preplan-group list was asked to do, one line per call.
struct ListCalls
{
    // The hooks are one shared object, so the previous set is copied first. The lambdas are
    // installed in the body, when calls has already been constructed.
    ListCalls() : saved(prePlanGroupListHooks())
    {
        VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
        // The flag is written as a number, so a call with "G0" and true is recorded as "add G0 1".
        hooks.addGroup = [this](const QString& name, bool keep) { calls << QStringLiteral("add %1 %2").arg(name).arg(keep); };
        hooks.removeGroup = [this](int row) { calls << QStringLiteral("remove %1").arg(row); };
        hooks.renameGroup = [this](const QString& name, int row) { calls << QStringLiteral("rename %1 %2").arg(name).arg(row); };
        hooks.moveGroup = [this](int from, int to) { calls << QStringLiteral("move %1 %2").arg(from).arg(to); };
    }
    // Puts the old hooks back while calls still exists. The lambdas hold this object's address, so
    // they must not outlive it.
    ~ListCalls() { prePlanGroupListHooks() = saved; }
    const VPrePlanGroupListHooks saved;
    QStringList calls;
};

// Gives each test a library with its default groups and empties it afterwards. The helpers read
// the library directly, so expectations rest on the model and not on what a command reports. The
// two-host fixture below builds on it.
class PreplanGroupCommands : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // Creates the group that prePlans() looks up, which the commands need as a parent.
        library()->createDefaultGroups();
    }
    void TearDown() override
    {
        library()->clear();
        // Delivers what is still posted after the clearing, so that it does not reach the next
        // test.
        QCoreApplication::processEvents();
    }

    static VMediaManager* library() { return VMediaManager::instance(); }
    // The number 8 finds the parent here, and it is also the type the groups below it carry, as
    // the first test checks.
    static VMediaGroup* prePlans() { return library()->getMediaGroup(8); }

    static QStringList subGroupNames()
    {
        QStringList names;
        // The cast is unchecked. It holds because the direct children of this group are groups,
        // with the preplans one level further down.
        for (VMediaListNodeItem* node : prePlans()->nodes())
            names << static_cast<VMediaGroup*>(node)->name();
        return names;
    }
    static QStringList subGroupGuids()
    {
        QStringList guids;
        for (VMediaListNodeItem* node : prePlans()->nodes())
            guids << static_cast<VMediaGroup*>(node)->guid();
        return guids;
    }
    // Adds groups named "G0", "G1", ... through the command; their guids.
    static QStringList addGroups(int count)
    {
        QStringList guids;
        for (int i = 0; i < count; ++i) {
            // The guid is made here and handed to the command, so the returned list gives the
            // order of creation to compare the library with.
            guids << VSafeObjectRegistry::createGuid();
            VCMD::runCommand(std::make_shared<AddPrePlanGroup>(guids.last(), QStringLiteral("G%1").arg(i), prePlans(), true));
        }
        return guids;
    }
};

}  // namespace

// Adding reaches the list on a local run too, unlike renaming and moving, which the list hears of
// when they are replayed.
TEST_F(PreplanGroupCommands, AddedGroupsFollowInOrderUnderTheIssuersGuidsAndGetARowEach)
{
    ListCalls list;
    const QStringList guids = addGroups(2);
    EXPECT_EQ(subGroupGuids(), guids);
    EXPECT_EQ(subGroupNames(), (QStringList{"G0", "G1"}));
    EXPECT_EQ(prePlans()->nodes().at(0)->nodeKind(), VMediaListNodeItem::GroupNode);
    EXPECT_EQ(static_cast<VMediaGroup*>(prePlans()->nodes().at(1))->type(), 8);
    EXPECT_EQ(list.calls, (QStringList{"add G0 1", "add G1 1"}));
}

TEST_F(PreplanGroupCommands, AReplayedAddOfAKnownGuidMakesNoSecondGroupNorRow)
{
    const QString guid = VSafeObjectRegistry::createGuid();
    auto sent = std::make_shared<AddPrePlanGroup>(guid, "G0", prePlans(), true);
    VCMD::runCommand(sent);
    // Installed after the first run, so the row of the original add is not recorded and an empty
    // list means the replay added none.
    ListCalls list;
    auto peer = replayed<AddPrePlanGroup>(sent);
    ASSERT_TRUE(peer);
    VCMD::runCommand(peer);
    EXPECT_EQ(subGroupGuids(), QStringList{guid});
    EXPECT_TRUE(list.calls.isEmpty());
}

TEST_F(PreplanGroupCommands, AddWithoutAParentCreatesNothing)
{
    ListCalls list;
    // A parent that is gone (its guid names nothing) and no parent at all.
    VMediaGroup* gone = library()->addGroup(VSafeObjectRegistry::createGuid(), "gone", 32, nullptr, -1, true, true);
    // The command is built while its parent still exists and checked after the deletion. The
    // parent must therefore be looked up again when the command is about to run.
    auto command = std::make_shared<AddPrePlanGroup>(VSafeObjectRegistry::createGuid(), "G0", gone, true);
    library()->deleteGroup(gone);
    EXPECT_FALSE(command->canExecute());
    VCMD::runCommand(command);
    VCMD::runCommand(std::make_shared<AddPrePlanGroup>(VSafeObjectRegistry::createGuid(), "G1", nullptr, true));
    EXPECT_TRUE(subGroupNames().isEmpty());
    EXPECT_TRUE(list.calls.isEmpty());
}

TEST_F(PreplanGroupCommands, RemoveDeletesTheGroupAtTheRowWithItsPreplansAndOnlyAGroupRow)
{
    const QStringList guids = addGroups(3);
    // The fourth argument is the row of the group: P0 goes into the group at row 0 and P1 into the
    // one at row 1.
    VPrePlanMediaItem* kept = library()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "P0", 0, 0, false);
    VPrePlanMediaItem* removed = library()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "P1", 1, 0, false);
    ASSERT_TRUE(kept && removed);
    // Copied before the removal, because the item must not be read once its group has been
    // deleted.
    const QString removedGuid = removed->guid();
    ListCalls list;
    // With three groups the valid rows are 0 to 2, so these are one below the range, the first one
    // past it and one well past it.
    for (int row : {-1, 3, 7})
        VCMD::runCommand(std::make_shared<RemovePrePlanGroup>(row));
    EXPECT_EQ(subGroupGuids(), guids);
    EXPECT_TRUE(list.calls.isEmpty());

    // Row 1 of G0, G1, G2 takes G1 and with it P1, leaving the first and third guids and P0 in the
    // untouched group.
    VCMD::runCommand(std::make_shared<RemovePrePlanGroup>(1));
    EXPECT_EQ(subGroupGuids(), (QStringList{guids.at(0), guids.at(2)}));
    EXPECT_EQ(library()->getMediaItem(removedGuid), nullptr);
    EXPECT_EQ(library()->getMediaItem(kept->guid()), kept);
    EXPECT_EQ(list.calls, QStringList{"remove 1"});
}

// One preplan in use is enough to refuse the removal as a whole; nothing is deleted in part.
TEST_F(PreplanGroupCommands, RemovingAGroupWhosePreplanIsInUseKeepsGroupPreplansAndRow)
{
    const QStringList guids = addGroups(2);
    VPrePlanMediaItem* used = library()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "used", 1, 0, false);
    VPrePlanMediaItem* free = library()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "free", 1, 0, false);
    ASSERT_TRUE(used && free);
    Watcher watcher;
    // The watcher lives on the stack, so it has to be taken off the preplan again before the test
    // ends.
    used->addObserver(&watcher);
    ListCalls list;

    // Here and replayed: the group and both its preplans stay, and so does its row.
    auto sent = std::make_shared<RemovePrePlanGroup>(1);
    VCMD::runCommand(sent);
    VCMD::runCommand(replayed<RemovePrePlanGroup>(sent));
    EXPECT_EQ(subGroupGuids(), guids);
    EXPECT_EQ(used->group(), prePlans()->nodes().at(1));
    // This one has no observer and could be deleted by itself. That it is still there shows that
    // the check comes before the first deletion.
    EXPECT_EQ(library()->getMediaItem(free->guid()), free);
    EXPECT_TRUE(list.calls.isEmpty());

    // Once nothing uses it, the group goes with its preplans and its row.
    used->removeObserver(&watcher);
    // The preplan is still alive here; after the next command only its guid can be used to ask for
    // it.
    const QString usedGuid = used->guid();
    VCMD::runCommand(std::make_shared<RemovePrePlanGroup>(1));
    EXPECT_EQ(subGroupGuids(), QStringList{guids.at(0)});
    EXPECT_EQ(library()->getMediaItem(usedGuid), nullptr);
    EXPECT_EQ(list.calls, QStringList{"remove 1"});
}

TEST_F(PreplanGroupCommands, APeersRowOutsideTheGroupsOrNullParentIsRefusedBeforeRedo)
{
    addGroups(2);
    // Builds a pack by hand with each argument under the key of its position, so values can be
    // sent that a command made here would not hold.
    auto peerPack = [](std::initializer_list<QVariant> args) {
        VDataPack pack;
        int i = 0;
        for (const QVariant& arg : args)
            pack.setAttribute(PackArgs::key(i++), arg);
        pack.setAttribute(QStringLiteral("remote"), true);
        return pack;
    };
    // Rows a peer may send that name no group here, and a parent that is none.
    const std::vector<VCMD::CommandPtr> refused = {
        createChecked<RemovePrePlanGroup>(peerPack({2})),
        createChecked<RemovePrePlanGroup>(peerPack({-5})),
        createChecked<RenamePrePlanGroup>(peerPack({QStringLiteral("X"), 9})),
        createChecked<MovePrePlanGroup>(peerPack({0, 2})),
        createChecked<MovePrePlanGroup>(peerPack({-1, 1})),
        createChecked<AddPrePlanGroup>(peerPack({VSafeObjectRegistry::createGuid(), QStringLiteral("N"),
                                                 QString(kNullObjectGuid), true})),
        createChecked<AddPrePlanGroup>(peerPack({VSafeObjectRegistry::createGuid(), QStringLiteral("N"),
                                                 VSafeObjectRegistry::createGuid(), true})),
    };
    // These packs have a readable layout, so a command must come out of each one, and the refusal
    // has to come from canExecute(). With two groups present, rows 2, 9, -1 and -5 name none.
    for (const auto& command : refused) {
        ASSERT_TRUE(command);
        EXPECT_FALSE(command->canExecute()) << command->typeId();
    }
    // The counterpart with both rows in range, which shows that the refusals above are due to the
    // values and not to the way the packs are made.
    EXPECT_TRUE(createChecked<MovePrePlanGroup>(peerPack({0, 1}))->canExecute());
}

TEST_F(PreplanGroupCommands, RenameAndMoveChangeTheListRowOnlyWhenReplayed)
{
    addGroups(4);
    ListCalls list;
    auto rename = std::make_shared<RenamePrePlanGroup>("Renamed", 1);
    VCMD::runCommand(rename);
    EXPECT_EQ(subGroupNames(), (QStringList{"G0", "Renamed", "G2", "G3"}));
    EXPECT_TRUE(list.calls.isEmpty());
    // The issuing command is built but not run here, so the new name can come from the replay
    // alone.
    VCMD::runCommand(replayed<RenamePrePlanGroup>(std::make_shared<RenamePrePlanGroup>("Again", 1)));
    EXPECT_EQ(subGroupNames(), (QStringList{"G0", "Again", "G2", "G3"}));
    EXPECT_EQ(list.calls, QStringList{"rename Again 1"});

    list.calls.clear();
    // The target row counts after the group has been taken out. G0 leaves Again, G2, G3 and goes
    // in at row 2, giving Again, G2, G0, G3.
    VCMD::runCommand(std::make_shared<MovePrePlanGroup>(0, 2));
    EXPECT_EQ(subGroupNames(), (QStringList{"Again", "G2", "G0", "G3"}));
    EXPECT_TRUE(list.calls.isEmpty());
    // Taking G3 from row 3 and putting it in at row 0 shifts the other three down by one.
    VCMD::runCommand(replayed<MovePrePlanGroup>(std::make_shared<MovePrePlanGroup>(3, 0)));
    EXPECT_EQ(subGroupNames(), (QStringList{"G3", "Again", "G2", "G0"}));
    EXPECT_EQ(list.calls, QStringList{"move 3 0"});
}

TEST_F(PreplanGroupCommands, RowsOutsideTheGroupsChangeNothing)
{
    addGroups(2);
    ListCalls list;
    for (int row : {2, -1}) {
        auto sent = std::make_shared<RenamePrePlanGroup>("X", row);
        VCMD::runCommand(sent);
        VCMD::runCommand(replayed<RenamePrePlanGroup>(sent));
    }
    // The pairs cover a target past the end, a source below zero and a source past the end, each
    // tried locally and as a replay.
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 2}, {-1, 0}, {2, 0}}) {
        auto sent = std::make_shared<MovePrePlanGroup>(from, to);
        VCMD::runCommand(sent);
        VCMD::runCommand(replayed<MovePrePlanGroup>(sent));
    }
    EXPECT_EQ(subGroupNames(), (QStringList{"G0", "G1"}));
    EXPECT_TRUE(list.calls.isEmpty());
}

// Here the refusal comes earlier than for a bad row: createChecked gives no command, so there is
// nothing to ask canExecute() of.
TEST_F(PreplanGroupCommands, APeersPackOfTheWrongLayoutIsRefused)
{
    VDataPack pack;
    pack.setAttribute(PackArgs::key(0), QStringLiteral("not a row"));
    EXPECT_FALSE(createChecked<RemovePrePlanGroup>(pack));
    EXPECT_FALSE(createChecked<MovePrePlanGroup>(pack));
}

namespace {

class PreplanGroupTwoHosts : public PreplanGroupCommands
{
protected:
    void SetUp() override
    {
        // Both hosts have their effect catalogue built at start-up, as the
        // program has: the library's effect group lists it on each.
        initEffectCatalogue();
        PreplanGroupCommands::SetUp();
        // A failed assertion in SetUp skips the test body, but TearDown still runs and stops the
        // link.
        ASSERT_TRUE(link.start()) << link.error().toStdString();
        // The peer needs its own parent group before the first add arrives.
        ASSERT_TRUE(link.call("media.defaultGroups").value("ok").toBool());
    }
    void TearDown() override
    {
        // The link goes down first, so the library is emptied with no peer connected.
        link.stop();
        PreplanGroupCommands::TearDown();
    }
    QString peerTree() { return link.call("media.tree").value("tree").toString(); }
    TwoHostLink link;
};

}  // namespace

// The rows build on one another. After the move the order is G1, G2, G0, G3; row 3 renames G3, and
// removing row 1 takes G2, which leaves G1, G0, Renamed.
TEST_F(PreplanGroupTwoHosts, BothHostsHoldTheSameGroupsInTheSameOrder)
{
    const QStringList guids = addGroups(4);
    // Compared once after the adds alone, so a difference there is not mistaken for one made by
    // moving, renaming or removing.
    EXPECT_EQ(peerTree(), LibraryTree::dump());

    VCMD::runCommand(std::make_shared<MovePrePlanGroup>(0, 2));
    EXPECT_EQ(subGroupGuids(), (QStringList{guids.at(1), guids.at(2), guids.at(0), guids.at(3)}));
    VCMD::runCommand(std::make_shared<RenamePrePlanGroup>("Renamed", 3));
    VCMD::runCommand(std::make_shared<RemovePrePlanGroup>(1));
    EXPECT_EQ(subGroupNames(), (QStringList{"G1", "G0", "Renamed"}));
    EXPECT_EQ(peerTree(), LibraryTree::dump());
}
