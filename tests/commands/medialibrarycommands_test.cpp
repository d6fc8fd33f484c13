// The library organisation commands: deleting and renaming groups, removing
// and renaming items, moving nodes; on this host and replayed by a peer.

#include "commandfixture.h"
#include "librarytree.h"
#include "twohost.h"

#include "commands/mediacommands.h"
#include "commands/medialibrarycommands.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/mediatables.h"
#include "effects/effectcatalogue.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <tuple>

using namespace CmdImpl;

namespace {

// Records the node moves announced on the bus (1616).
class MoveRecorder : public QObject
{
public:
    MoveRecorder() { VMsgEngine::instance()->subscribe(this, MsgId::MediaNodeMoved); }
    // The bus is given a plain pointer to this object, so the subscription has to end before the
    // object does.
    ~MoveRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QStringList moves;

protected:
    void customEvent(QEvent* event) override
    {
        const auto move = VMsgEngine::anyData(MsgId::MediaNodeMoved, event);
        // Written as group name, direction and position. In the moves expected below, 1 is the
        // group a node leaves, with -1 for the position, and 0 the group it enters, with the index
        // it got there.
        moves << QString("%1 %2 %3").arg(std::get<1>(move)->name()).arg(int(std::get<2>(move))).arg(std::get<3>(move));
    }
};

// A program layer's stand-in: observing an item keeps it in use.
struct Watcher : VCoreMediaUser
{
};

class MediaLibraryCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        manager()->createDefaultGroups();
    }
    void TearDown() override
    {
        // The pool is drained before clear() so that no task is at work on an item being dropped,
        // and again afterwards so that none reaches the next case.
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        CommandTest::TearDown();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    static VMediaGroup* media() { return VMediaManager::instance()->getMediaGroup(1); }
    // Mind the order: the helper takes the guid first, the command the name first. Both are
    // strings, so a mix-up would compile.
    VMediaGroup* addGroup(const QString& guid, const QString& name, VMediaGroup* parent)
    {
        return VCMD::runCommand(std::make_shared<Media::AddGroup>(name, guid, 1, parent, -1)).cast<VMediaGroup*>();
    }
    // Nothing creates the path under /library; these cases need the library entry, not the media.
    // The item is looked up by guid afterwards, so a failed add gives null. Waiting for the pool
    // and then for the posted events lets the item settle before the case goes on.
    VMediaItemBase* addFile(const QString& groupGuid, const QString& guid, const QString& name)
    {
        VCMD::runCommand(std::make_shared<Media::AddFile>(groupGuid, "/library/" + name, guid));
        manager()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        return manager()->getMediaItem(guid);
    }
    static QStringList names(VMediaGroup* group)
    {
        QStringList out;
        // A group's nodes are sub-groups and items mixed, and static_cast checks nothing, so the
        // node kind has to decide which cast is valid.
        for (VMediaListNodeItem* node : group->nodes())
            out << (node->nodeKind() == VMediaListNodeItem::GroupNode ? static_cast<VMediaGroup*>(node)->name()
                                                                        : static_cast<VMediaItemBase*>(node)->name());
        return out;
    }
};

}  // namespace

TEST_F(MediaLibraryCommands, RemoveAndDeleteGroupKeepWhatIsInUse)
{
    VMediaGroup* stage = addGroup("{grp-stage}", "Stage", media());
    ASSERT_NE(stage, nullptr);
    VMediaItemBase* used = addFile("{grp-stage}", "{res-used}", "used.mp4");
    VMediaItemBase* free = addFile("{grp-stage}", "{res-free}", "free.mp4");
    ASSERT_TRUE(used && free);
    Watcher watcher;
    // From here on the item counts as in use. Its twin free.mp4 has no observer, so the two
    // removals below differ in that alone.
    used->addObserver(&watcher);

    VCMD::runCommand(std::make_shared<Media::Remove>("{res-used}"));
    VCMD::runCommand(std::make_shared<Media::Remove>("{res-free}"));
    VCMD::runCommand(std::make_shared<Media::Remove>("{no-such-item}"));
    EXPECT_EQ(manager()->getMediaItem("{res-used}"), used) << "an item in use stays";
    EXPECT_EQ(manager()->getMediaItem("{res-free}"), nullptr);
    EXPECT_EQ(names(stage), QStringList{"used.mp4"});

    // The observer has to go first, as an item in use would be kept. With nothing holding it, the
    // item goes together with its group, as the lookup by its guid confirms.
    used->removeObserver(&watcher);
    VCMD::runCommand(std::make_shared<Media::DeleteGroup>("{grp-stage}"));
    EXPECT_EQ(manager()->findGroup("{grp-stage}"), nullptr);
    // The guid must be gone from the registry of objects as well as from the manager, since
    // commands refer to their objects by guid.
    EXPECT_EQ(VSafeObjectRegistry::instance().find("{grp-stage}"), nullptr);
    EXPECT_EQ(manager()->getMediaItem("{res-used}"), nullptr);
    // An empty parent shows that the group left it and that the group's item was not moved up in
    // its place.
    EXPECT_TRUE(media()->nodes().isEmpty());

    // Unknown guids change nothing.
    const QString before = LibraryTree::dump();
    // The same guid as the group deleted above, so this is also the case of a delete that arrives
    // twice.
    VCMD::runCommand(std::make_shared<Media::DeleteGroup>("{grp-stage}"));
    VCMD::runCommand(std::make_shared<Media::RenameGroup>("{grp-gone}", "x"));
    VCMD::runCommand(std::make_shared<Media::Rename>("{res-gone}", "x"));
    EXPECT_EQ(LibraryTree::dump(), before);
}

TEST_F(MediaLibraryCommands, RenamesCutItemNamesAndAnnounceGroups)
{
    VMediaGroup* stage = addGroup("{grp-stage}", "Stage", media());
    VMediaItemBase* clip = addFile("{grp-stage}", "{res-clip}", "clip.mp4");
    ASSERT_TRUE(stage && clip);

    // The limit is 128 characters: 128 pass unchanged and 130 are cut to 128. The two long names
    // use different letters because a cut name and the one before it have the same length, and a
    // rename that did nothing would otherwise go unnoticed.
    struct Case
    {
        QString name;
        QString expected;
    } cases[] = {
        {"Opening", "Opening"},
        {QString(128, 'a'), QString(128, 'a')},
        {QString(130, 'b'), QString(128, 'b')},
    };
    for (const Case& c : cases) {
        VCMD::runCommand(std::make_shared<Media::Rename>("{res-clip}", c.name));
        EXPECT_EQ(clip->name(), c.expected);
    }

    VCMD::runCommand(std::make_shared<Media::RenameGroup>("{grp-stage}", "Main stage"));
    EXPECT_EQ(stage->name(), "Main stage");
}

TEST_F(MediaLibraryCommands, MoveToAppliesOnlyOnPeers)
{
    VMediaGroup* left = addGroup("{grp-left}", "Left", media());
    VMediaGroup* right = addGroup("{grp-right}", "Right", media());
    addFile("{grp-left}", "{res-a}", "a.mp4");
    addFile("{grp-right}", "{res-b}", "b.mp4");
    addFile("{grp-right}", "{res-c}", "c.mp4");
    // Created after the groups and files are in place, so it hears the moves below and nothing
    // from the set-up.
    MoveRecorder recorder;

    // On the issuing host the panel has moved the node already.
    VCMD::runCommand(std::make_shared<Media::MoveTo>("{res-a}", "{grp-left}", "{grp-right}", 1));
    // The command ran here, but the node was not moved by hand first as the panel would have done,
    // so it is still in its old group. This is what shows that the local run leaves the tree
    // alone.
    EXPECT_EQ(names(left), QStringList{"a.mp4"});
    EXPECT_TRUE(recorder.moves.isEmpty());

    // As a peer replays it: rebuilt from the pack.
    auto replay = [](const VCMD::CommandPtr& command) {
        // onPeerCommand is the entry for commands that come from another host, which is what makes
        // the move apply. The pack goes through base64 first, so pointers held by the command
        // object cannot help it.
        VCMD::VCommandManager::instance()->onPeerCommand(command->typeId(),
                                                          VDataPack::fromBase64(command->arguments().toBase64()));
    };
    replay(std::make_shared<Media::MoveTo>("{res-a}", "{grp-left}", "{grp-right}", 1));
    // Right held b and c; inserting a at index 1 puts it between them.
    EXPECT_EQ(names(right), (QStringList{"b.mp4", "a.mp4", "c.mp4"}));
    // One announcement for each group touched, the one left and then the one entered. No events
    // are pumped before this check, so both were delivered during the replay.
    EXPECT_EQ(recorder.moves, (QStringList{"Left 1 -1", "Right 0 1"}));

    // -1 appends; a sub-group moves like an item.
    replay(std::make_shared<Media::MoveTo>("{res-b}", "{grp-right}", "{grp-left}", -1));
    replay(std::make_shared<Media::MoveTo>("{grp-right}", kMaterialGroupGuid, "{grp-left}", -1));
    // Left was empty once a had gone, so the two appended nodes are all it holds. Right took a and
    // c along with it.
    EXPECT_EQ(names(left), (QStringList{"b.mp4", "Right"}));
    EXPECT_EQ(right->parentGroup(), left);

    // A group never moves below itself; a node that is not in the group it leaves stays.
    const QString before = LibraryTree::dump();
    replay(std::make_shared<Media::MoveTo>("{grp-left}", kMaterialGroupGuid, "{grp-right}", -1));
    // Right, which holds c, now lies inside Left, but the command names Left as the group being
    // left. Only a direct child counts, so the move is refused.
    replay(std::make_shared<Media::MoveTo>("{res-c}", "{grp-left}", kMaterialGroupGuid, -1));
    EXPECT_EQ(LibraryTree::dump(), before);
}

namespace {

class MediaLibraryTwoHosts : public MediaLibraryCommands
{
protected:
    void SetUp() override
    {
        // Both hosts have their effect catalogue built at start-up, as the
        // program has: the library's effect group lists it on each.
        initEffectCatalogue();
        MediaLibraryCommands::SetUp();
        ASSERT_TRUE(link.start()) << link.error().toStdString();
        link.call("media.defaultGroups");
    }
    // The link is stopped before the base fixture clears the library, so the peer is not attached
    // while this host cleans up.
    void TearDown() override
    {
        link.stop();
        MediaLibraryCommands::TearDown();
    }
    TwoHostLink link;
};

}  // namespace

TEST_F(MediaLibraryTwoHosts, PeerKeepsTheSameLibrary)
{
    VMediaGroup* left = addGroup("{grp-left}", "Left", media());
    VMediaGroup* right = addGroup("{grp-right}", "Right", media());
    addGroup("{grp-gone}", "Gone", media());
    VMediaItemBase* a = addFile("{grp-left}", "{res-a}", "a.mp4");
    addFile("{grp-right}", "{res-b}", "b.mp4");
    addFile("{grp-gone}", "{res-g}", "g.mp4");
    // These pointers are used directly below, and the moves on them are done by hand, so a failed
    // add has to end the case here.
    ASSERT_TRUE(left && right && a);
    // The peer's library as soon as it holds the given tree (forwarded commands
    // arrive while the peer is busy); its last answer when it never does.
    auto peerTree = [this](const QString& expected) {
        // Asks at least once, letting the peer finish its own work before each reading, and gives
        // up after 60 seconds. Returning the text and not a bool lets the check print both trees.
        QString tree;
        QElapsedTimer waited;
        waited.start();
        do {
            link.call("media.settle");
            tree = link.call("media.tree").value("tree").toString();
        } while (tree != expected && waited.elapsed() < 60000);
        return tree;
    };
    // Everything above was run with the link up and reached the peer as commands. Checking the
    // trees here means a later difference must come from the commands under test.
    ASSERT_EQ(peerTree(LibraryTree::dump()), LibraryTree::dump());

    // As the list view does: the groups change first, then the command.
    left->removeNode(a);
    right->insertNode(a, 0);
    // This run does not move the node here, since the two lines before it did; its work is to send
    // the move to the peer. Leaving out those lines would leave the hosts with different trees.
    VCMD::runCommand(std::make_shared<Media::MoveTo>("{res-a}", "{grp-left}", "{grp-right}", 0));
    VCMD::runCommand(std::make_shared<Media::Rename>("{res-a}", "Intro"));
    VCMD::runCommand(std::make_shared<Media::RenameGroup>("{grp-left}", "Empty"));
    // Nothing observes b, so it really is removed. The same holds for g.mp4, which leaves with its
    // group in the next command.
    VCMD::runCommand(std::make_shared<Media::Remove>("{res-b}"));
    VCMD::runCommand(std::make_shared<Media::DeleteGroup>("{grp-gone}"));
    VCMD::runCommand(std::make_shared<Media::SetAlwaysOpen>("{res-a}", true));

    // Taken once, after the last command, so that the peer is compared with one fixed state.
    const QString tree = LibraryTree::dump();
    EXPECT_TRUE(tree.contains("item {res-a} Intro"));
    EXPECT_FALSE(tree.contains("{res-b}"));
    EXPECT_FALSE(tree.contains("{grp-gone}"));
    EXPECT_EQ(peerTree(tree), tree);
    // The types of the last six commands in the order they ran: move, rename item, rename group,
    // remove, delete group, always open. The tail is taken because the groups and files added at
    // the start were forwarded as well.
    EXPECT_EQ(link.forwardedTypes().mid(link.forwardedTypes().size() - 6),
              (QList<int>{206, 244, 204, 243, 202, 249}));
}
