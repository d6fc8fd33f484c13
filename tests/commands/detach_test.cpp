// Giving edit items engine media of their own, and the checks it rests on.

#include "commandfixture.h"

#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "model/renderrect.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>

namespace {

// These cases place file items of one library file and compare engine media pointers, clone ids
// and command logs after sharing, switching, detaching, output and cloning. The fixture replaces
// the detach commands with lambdas that only write to m_log, so the batch case checks which calls
// are made and in what order, while the media stays as it was. Whether two items share is decided
// at placement: place(nullptr) gives an item engine media of its own, and
// place(other->engineMedia()) joins it to the other's. Programs a case creates beside m_program
// must be removed by that case, since TearDown removes only m_program.
PointRect axisRect(double l, double t, double r, double b)
{
    // The corners go left-top, right-top, left-bottom, right-bottom, row by row and not around the
    // outline: axisRect(5, 5, 15, 15) gives (5,5), (15,5), (5,15), (15,15).
    return {l, t, r, t, l, b, r, b};
}

class Detach : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        VMediaManager::instance()->createDefaultGroups();
        // Taken before the replacement below, because the installed commands outlive a single case
        // and TearDown has to put them back.
        m_saved = fileItemDetachCommands();
        VFileItemDetachCommands c;
        c.batchReplaceNewCore = [this](const QStringList& guids) { m_log << "batch:" + guids.join(','); };
        c.seek = [this](const QString& guid, qint64 position) { m_log << QStringLiteral("seek:%1@%2").arg(guid).arg(position); };
        // The program pointer is left out of the entry; "files:1,0,<guid>@1080" reads as play, not
        // the program too, the item guids and the time.
        c.playPauseFiles = [this](VProgramItem*, bool play, bool programToo, const QStringList& guids, qint64 time) {
            m_log << QStringLiteral("files:%1,%2,%3@%4").arg(play).arg(programToo).arg(guids.join(',')).arg(time);
        };
        setFileItemDetachCommands(c);
        m_program = managedProgram(2, "Edit");
        ASSERT_TRUE(m_program);
        m_edit->setCurrentProgram(m_program);
        m_media = VMediaManager::instance()->addFile(VSafeObjectRegistry::createGuid(),
                                                     VMediaManager::instance()->getMediaGroup(1), "/library/clip.mp4",
                                                     10, false);
        // The file's initialisation runs on the pool and may post results to this thread. Both are
        // let through before the state is set to InitReady by hand, so that a late result cannot
        // change it during a case.
        VMediaManager::instance()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(m_media);
        m_media->setInitState(InitReady);
    }
    void TearDown() override
    {
        // The logging lambdas capture this, so they must not stay installed once the fixture is
        // gone.
        setFileItemDetachCommands(m_saved);
        VProgramManager::instance()->removeProgram(m_program);
        // The library item goes too: the next case adds a file of the same path.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        // Waits once more after the clear, so that no pool work is still running when the base
        // fixture tears down.
        VMediaManager::instance()->initPool()->waitForDone();
        CommandTest::TearDown();
    }

    VProgramFileItemBase* place(VEngineObject* share)
    {
        return VProgramManager::instance()->addFileItem(VSafeObjectRegistry::createGuid(), m_media, share,
                                                        m_program->layerAt(0), axisRect(0, 0, 10, 10), true, false, 0);
    }

    // As a member it exists before SetUp and until after TearDown, which covers both adding and
    // clearing the library item.
    FakeMediaEngine m_mediaEngine;
    VFileItemDetachCommands m_saved;
    VProgramItem* m_program = nullptr;
    VMediaItemBase* m_media = nullptr;
    QStringList m_log;
};

}  // namespace

TEST_F(Detach, OtherUsersCountUnlessTheyAreClones)
{
    VProgramFileItemBase* a = place(nullptr);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->hasOtherUser(false));
    VProgramFileItemBase* b = place(a->engineMedia());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->engineMedia(), a->engineMedia());
    EXPECT_TRUE(a->hasOtherUser(false));
    // The argument true leaves out users of the same clone group. No clone id has been set yet, so
    // b still counts.
    EXPECT_TRUE(a->hasOtherUser(true));
    a->setCloneId("{clone}");
    b->setCloneId("{clone}");
    EXPECT_TRUE(a->hasOtherUser(false));
    EXPECT_FALSE(a->hasOtherUser(true));
}

TEST_F(Detach, SwitchingToAnotherCoreMovesTheRectsAndReleasesTheOldOne)
{
    VProgramFileItemBase* a = place(nullptr);
    VProgramFileItemBase* c = place(nullptr);
    ASSERT_TRUE(a && c);
    // Kept only to compare addresses; the switch releases this object, so it must not be
    // dereferenced afterwards.
    VEngineObject* own = c->engineMedia();
    ASSERT_NE(own, a->engineMedia());
    EXPECT_TRUE(c->switchToCore(a->engineMedia()));
    EXPECT_EQ(c->engineMedia(), a->engineMedia());
    // The render rect holds its own reference to the engine object and has to follow the item, or
    // it would go on pointing at the released one.
    EXPECT_EQ(c->renderRect()->engineObject(), a->engineMedia());
    EXPECT_FALSE(m_media->cores().contains(own));
    EXPECT_TRUE(a->hasOtherUser(false));
}

TEST_F(Detach, TheBatchDetachesSharedNonClonesKeepingPositionAndPlay)
{
    VProgramFileItemBase* alone = place(nullptr);
    ASSERT_TRUE(alone);
    // Nothing shares: no command, no wait.
    VProgramFileItemBase::detachSharedMediaBatch({alone});
    EXPECT_TRUE(m_log.isEmpty());

    VProgramFileItemBase* a = place(nullptr);
    VProgramFileItemBase* b = place(a->engineMedia());
    // Only a gets this state, and only a appears in the "files" entry expected below, while both
    // items are detached and sought.
    a->setState(9);
    struct Case
    {
        E_PendingOperation pending;
        QStringList expected;
    };
    const QString both = a->guid() + "," + b->guid();
    // A pending pause drops the play call but keeps the seeks; a pending stop drops the seeks as
    // well and leaves just the replacement of the media.
    for (const Case& c : {Case{PendingNone, {"batch:" + both, "seek:" + a->guid() + "@0", "seek:" + b->guid() + "@0",
                                   "files:1,0," + a->guid() + "@1080"}},
                          Case{PendingPause, {"batch:" + both, "seek:" + a->guid() + "@0", "seek:" + b->guid() + "@0"}},
                          Case{PendingStop, {"batch:" + both}}}) {
        SCOPED_TRACE(c.pending);
        m_log.clear();
        m_program->setPendingOperation(c.pending);
        // The logging commands replace nothing, so a and b still share on each pass and the same
        // batch entry is expected three times. The item alone is passed too and must stay out of
        // the guid list.
        VProgramFileItemBase::detachSharedMediaBatch({alone, a, b});
        EXPECT_EQ(m_log, c.expected);
    }
    m_program->setPendingOperation(PendingNone);
}

TEST_F(Detach, TheOutputSwitchSharesOrCopiesEachEditItem)
{
    auto* manager = VProgramManager::instance();
    VProgramItem* onAir = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_TRUE(onAir);
    VProgramFileItemBase* shown = manager->addFileItem(VSafeObjectRegistry::createGuid(), m_media, nullptr,
                                                       onAir->layerAt(0), axisRect(0, 0, 10, 10), true, false, 0);
    // Starts with engine media of its own, so the equality with the shown item's media after the
    // output can only come from the switch.
    VProgramFileItemBase* follows = place(nullptr);
    VProgramFileItemBase* cloneA = place(nullptr);
    VProgramFileItemBase* cloneB = place(cloneA->engineMedia());
    ASSERT_TRUE(shown && follows && cloneA && cloneB);
    follows->setContinueProgress(true, false);
    cloneA->setCloneId("{old-clone}");
    cloneB->setCloneId("{old-clone}");
    // Maps each edit guid to the guid its copy gets, for the program and for its file items; the
    // copies are looked up by these new guids below.
    const QMap<QString, QString> map{{m_program->guid(), "{new-program}"}, {follows->guid(), "{new-follows}"},
                                     {cloneA->guid(), "{new-a}"}, {cloneB->guid(), "{new-b}"}};

    manager->preeditOutput(map);
    auto* copy = VSafeObjectRegistry::instance().findAs<VProgramItem>("{new-program}");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isOutputProgram());
    auto find = [](const QString& guid) { return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid); };
    // The item that continues its progress shares the shown item's media and settings.
    ASSERT_TRUE(find("{new-follows}"));
    EXPECT_EQ(find("{new-follows}")->engineMedia(), shown->engineMedia());
    // The edit item itself is moved to the shown item's media too, not just its copy.
    EXPECT_EQ(follows->engineMedia(), shown->engineMedia());
    // The clones get one common new clone id, and the copies share their edit item's media.
    ASSERT_TRUE(find("{new-a}") && find("{new-b}"));
    EXPECT_EQ(find("{new-a}")->cloneId(), find("{new-b}")->cloneId());
    EXPECT_NE(find("{new-a}")->cloneId(), "{old-clone}");
    EXPECT_EQ(find("{new-a}")->engineMedia(), cloneA->engineMedia());
    // The shown item leaves with the switch.
    EXPECT_EQ(shown->renderRect()->switchRole(), 2);
    for (VProgramItem* p : {copy, onAir})
        manager->removeProgram(p);
}

TEST_F(Detach, AClonePlaysTheSameEngineMediaInOneCloneGroup)
{
    VProgramFileItemBase* source = place(nullptr);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->cloneId(), kNullGuid);
    source->setPlayMode(2, true, false);
    source->setPlayCount(3, false);
    // With a null layer the clone lands on the source's own layer.
    VProgramFileItemBase* twin = source->clone(VSafeObjectRegistry::createGuid(), axisRect(5, 5, 15, 15), nullptr, -1);
    ASSERT_TRUE(twin);
    // Cloning changes the source as well: its null clone id is replaced by a new one that both
    // items carry.
    EXPECT_NE(source->cloneId(), kNullGuid);
    EXPECT_EQ(twin->cloneId(), source->cloneId());
    EXPECT_EQ(twin->engineMedia(), source->engineMedia());
    EXPECT_EQ(twin->layer(), source->layer());
    EXPECT_EQ(twin->playCount(), 3);
    // The twin is the only other user and belongs to the same clone group, so nothing is left to
    // count.
    EXPECT_FALSE(source->hasOtherUser(true));

    // Into a layer of another program: made there, on the same engine media object.
    VProgramItem* other = VProgramManager::instance()->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 2, "Other",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_TRUE(other);
    VProgramFileItemBase* away =
        source->clone(VSafeObjectRegistry::createGuid(), axisRect(0, 0, 10, 10), other->layerAt(0), 0);
    ASSERT_TRUE(away);
    EXPECT_EQ(away->program(), other);
    EXPECT_EQ(away->engineMedia(), source->engineMedia());
    VProgramManager::instance()->removeProgram(other);
}
