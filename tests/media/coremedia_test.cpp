/*
 * Drives real media items against a fake engine and checks how engine cores are shared, closed and
 * reported on. Users take cores from an item with acquireCore or join one with attachCore, and the
 * item ends a core once its last listing is released. Engine events are sent to the item as bus
 * messages; the item updates its own state from them and passes the code on to the users of that
 * core. Because some messages are queued, several tests must run the event loop before checking.
 * The later tests cover saving, split children, play lists and status pictures.
 */
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/corebases.h"
#include "media/filemediaitem.h"
#include "media/mediamanager.h"
#include "media/playlistlibrary.h"
#include "media/playlistmediaitem.h"
#include "core/busrecorder.h"
#include "tests/media/fakemediaengine.h"
#include "tests/keepservices.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// A user that records what reaches it.
class RecordingUser : public VCoreMediaUser
{
public:
    QList<int> codes;
    QList<bool> sizeReports;
    QString renamedTo;
    void onCoreEvent(VEngineObject*, int code) override { codes << code; }
    void onMediaSizeChanged(VCoreMediaCreator*, bool first) override { sizeReports << first; }
    void onMediaRenamed(VCoreMediaCreator*, const QString& name) override { renamedTo = name; }
};

struct Fixture : ::testing::Test
{
    // Declared before the item so that it is destroyed after it: members go in reverse order, and
    // the item may still need the engine while it is being torn down.
    FakeMediaEngine engine;
    // Constructed from a record so that no file is read.
    std::unique_ptr<VFileMediaItem> item = [] {
        st_PlainMediaInfoStru r;
        r.resourceid = VSafeObjectRegistry::createGuid();
        r.path = "/nowhere/clip.mp4";
        r.type = MediaType::Video;
        return std::make_unique<VFileMediaItem>(r);
    }();
    void TearDown() override
    {
        // The item is both a creator and a user of cores, and both bases have a releaseAllCores;
        // the qualified name picks the creator's.
        item->VCoreMediaCreator::releaseAllCores();
    }
    void sendEvent(VEngineObject* core, int code)
    {
        // The final false delivers the message at once, so a test can check the result on its next
        // line without running the event loop.
        VMsgEngine::instance()->sendAnyTo(MsgId::EngineMediaEvent, _PlayEventCode_Stru{core, code, 0},
                                          item.get(), false);
    }
};

} // namespace

using CoreSharing = Fixture;

TEST_F(CoreSharing, EachAcquisitionMakesItsOwnCoreAndReleasingOneClosesOnlyIt)
{
    RecordingUser a, b;
    VEngineObject* ca = a.acquireCore(item.get());
    VEngineObject* cb = b.acquireCore(item.get());
    ASSERT_TRUE(ca && cb);
    // Two plain acquisitions never share: the second user gets a core of its own although the item
    // is the same. Sharing needs attachCore.
    EXPECT_NE(ca, cb);
    EXPECT_EQ(engine.media(ca)->path, "/nowhere/clip.mp4");
    EXPECT_TRUE(engine.calls.contains("pause(media1,0)"));
    EXPECT_EQ(VCoreRegistry::instance().creatorOf(ca), item.get());

    // Closing a core also takes it out of the registry, so creatorOf gives null for it afterwards,
    // while the other user's core stays open.
    a.releaseCore(item.get(), ca);
    EXPECT_TRUE(engine.media(ca)->removed);
    EXPECT_FALSE(engine.media(cb)->removed);
    EXPECT_EQ(VCoreRegistry::instance().creatorOf(ca), nullptr);
    EXPECT_FALSE(a.holdsCoresOf(item.get()));
    b.releaseAllCores();
    EXPECT_FALSE(item->hasUsers());
}

TEST_F(CoreSharing, AttachedUsersShareOneCoreUntilTheLastRelease)
{
    RecordingUser layer1, layer2;
    VEngineObject* core = layer1.acquireCore(item.get());
    ASSERT_TRUE(core);
    EXPECT_EQ(layer2.attachCore(item.get(), core), core);
    EXPECT_EQ(layer2.attachCore(item.get(), core), core);  // twice: listed twice
    // One listing from layer1 and two from layer2 make three. Listings are counted, not distinct
    // users, so each attach needs its own release.
    EXPECT_EQ(item->usersOfCore(core).size(), 3);
    EXPECT_EQ(engine.liveObjects(), 1);

    // The user that created the core has no special standing. Its release takes the listings from
    // 3 to 2, layer2's first takes them to 1, and only the last one ends the core.
    layer1.releaseCore(item.get(), core);
    layer2.releaseCore(item.get(), core);
    EXPECT_FALSE(engine.media(core)->removed);
    layer2.releaseCore(item.get(), core);
    EXPECT_TRUE(engine.media(core)->removed);

    // A core the item does not hold cannot be attached.
    RecordingUser other;
    // The pointer is that of the core just closed. The refused attach must also leave no trace in
    // the user, which the next check confirms.
    EXPECT_EQ(other.attachCore(item.get(), core), nullptr);
    EXPECT_FALSE(other.holdsCoresOf(item.get()));
}

TEST_F(CoreSharing, EngineEventsReachTheItemAndEveryUserOfThatCore)
{
    RecordingUser a, b, unrelated;
    VEngineObject* core = a.acquireCore(item.get());
    b.attachCore(item.get(), core);
    VEngineObject* other = unrelated.acquireCore(item.get());
    // The size has to be set before the Opened event, since the item takes its width and height
    // from the engine while handling it.
    engine.videoWidth = 320;
    engine.videoHeight = 240;
    engine.videoAspect = 0;  // no aspect known: square pixels

    sendEvent(core, pellumar::kStatusOpened);
    EXPECT_EQ(a.codes, QList<int>{2});
    EXPECT_EQ(b.codes, QList<int>{2});
    // Codes go only to users of the core the event names; size reports, checked below, go to the
    // users of all the item's cores.
    EXPECT_TRUE(unrelated.codes.isEmpty());
    EXPECT_EQ(item->info().width, 320);
    EXPECT_EQ(item->info().height, 240);
    EXPECT_FLOAT_EQ(item->info().aspect, 1.0f);
    EXPECT_EQ(item->initState(), InitReady);
    // Every user of every core hears of the new size, the first time as first.
    EXPECT_EQ(a.sizeReports, QList<bool>{true});
    EXPECT_EQ(unrelated.sizeReports, QList<bool>{true});
    sendEvent(other, pellumar::kStatusOpened);  // same size: no report
    EXPECT_EQ(a.sizeReports.size(), 1);

    // An event for a core the item no longer holds is dropped.
    a.releaseAllCores();
    b.releaseAllCores();
    sendEvent(core, pellumar::kStatusOpenFailed);
    EXPECT_EQ(item->initState(), InitReady);
    sendEvent(other, pellumar::kStatusOpenFailed);
    EXPECT_EQ(item->initState(), InitFailed);
    unrelated.releaseAllCores();
}

TEST_F(CoreSharing, PlaylistEventsReachTheUsersAndTheProgressViewsAndAreFreedByTheItem)
{
    RecordingUser user;
    VEngineObject* core = user.acquireCore(item.get());
    ASSERT_TRUE(core);
    BusRecorder views({MsgId::PlaylistEntryPlaying, MsgId::PlaylistFinished, MsgId::PlaylistPaused});
    // The binding's copy goes to the item queued; the item owns it from then on.
    auto send = [&](void* playlist, quint32 code, qint32 entry) {
        auto* copy = new _PlaylistEventStru;
        copy->code = code;
        copy->playlist = playlist;
        // An entry of -1 is stored as 4294967295. In the table below, code 9 posts nothing with
        // it, while code 11 posts only with it.
        copy->entryId = quint32(entry);
        // The final true queues the message, so the drain after it is needed before anything can
        // be checked.
        VMsgEngine::instance()->sendDataTo(MsgId::EnginePlaylistEvent, copy, item.get(), true);
        views.drain();
    };
    // One event and what should come of it: the messages posted for the progress views and the
    // text of the first. For example, code 9 with entry 3 posts PlaylistEntryPlaying with "3", and
    // code 2 posts nothing.
    struct Case
    {
        quint32 code;
        qint32 entry;
        QList<int> posted;
        QByteArray text;
    } cases[] = {
        {9, 3, {MsgId::PlaylistEntryPlaying}, "3"},
        {9, -1, {}, ""},
        {11, 5, {}, ""},
        {11, -1, {MsgId::PlaylistFinished}, ""},
        {8, 0, {MsgId::PlaylistPaused}, ""},
        {2, 7, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        views.posts.clear();
        user.codes.clear();
        send(core, c.code, c.entry);
        // The user hears each code unchanged, also in the cases where no message is posted for the
        // views.
        EXPECT_EQ(user.codes, QList<int>{int(c.code)});
        EXPECT_EQ(views.ids(), c.posted);
        if (!c.posted.isEmpty())
            EXPECT_EQ(views.posts.first().text, c.text);
    }

    // A core the item does not hold: nothing reaches anyone, and the copy is still freed.
    views.posts.clear();
    user.codes.clear();
    // Only the address matters: it is a playlist pointer that the item never gave out.
    int stranger = 0;
    send(&stranger, 9, 1);
    user.releaseAllCores();
    send(core, 9, 1);
    EXPECT_TRUE(user.codes.isEmpty());
    EXPECT_TRUE(views.posts.isEmpty());
}

TEST_F(CoreSharing, FailedOpenAndRefusedCreationSetTheInitState)
{
    RecordingUser user;
    // A failed open does not undo the acquisition. The user keeps the core, and the failure comes
    // later as an event, so the state is still InitReady right after the call.
    engine.openResult = -1;
    VEngineObject* core = user.acquireCore(item.get());
    ASSERT_TRUE(core);  // kept with its user
    EXPECT_EQ(item->initState(), InitReady);
    QCoreApplication::processEvents();  // the Open Failed event arrives queued
    EXPECT_EQ(item->initState(), InitFailed);
    EXPECT_EQ(user.codes, QList<int>{3});
    user.releaseAllCores();

    engine.createResult = false;
    // Set back to ready so that the InitFailed below can only come from the refused creation. Here
    // it is set at once, with no event to wait for.
    item->setInitState(InitReady);
    EXPECT_EQ(user.acquireCore(item.get()), nullptr);
    EXPECT_EQ(item->initState(), InitFailed);
    EXPECT_FALSE(user.holdsCoresOf(item.get()));
}

TEST_F(CoreSharing, SplitChildrenFollowTheirParentsStatesAndEvents)
{
    VFileMediaItem child(MediaType::Video, VSafeObjectRegistry::createGuid(), "/nowhere/clip.mp4");
    // Linking stores the parent's guid in the child, and from then on the parent's source and init
    // states are handed down to it.
    child.setSplitParent(item.get());
    EXPECT_TRUE(item->hasSplitChildren());
    EXPECT_EQ(child.info().splitParentId, item->guid());
    item->setSourceState(SourceMissing);
    EXPECT_EQ(child.sourceState(), SourceMissing);
    item->setInitState(InitFailed);
    EXPECT_EQ(child.initState(), InitFailed);

    RecordingUser user;
    VEngineObject* core = user.acquireCore(item.get());
    child.setSplitChild(true);
    sendEvent(core, pellumar::kStatusOpened);
    // The child was left at InitFailed by the step above, so InitReady here proves that the
    // parent's Opened event reached it.
    EXPECT_EQ(child.initState(), InitReady);  // observed through the parent
    user.releaseAllCores();
    // The child observes its parent as a user, so it is the user side that has to let go before
    // the parent has no observers left.
    child.VCoreMediaUser::releaseAllCores();
    EXPECT_FALSE(item->hasObservers());
}

TEST_F(CoreSharing, ItemsMarkedForDeletionAskForItWhenUnused)
{
    struct Listener : QObject
    {
        int count = 0;
        void customEvent(QEvent* e) override
        {
            // The bus delivers messages as Qt events whose type is the message id, which is why
            // customEvent can count them.
            if (int(e->type()) == MsgId::DeleteWhenUnused)
                ++count;
        }
    } listener;
    VMsgEngine::instance()->subscribe(&listener, MsgId::DeleteWhenUnused);
    item->setDeleteWhenUnused(true);
    RecordingUser user, watcher;
    // Connecting observes the item without holding a core, and that alone is enough to put off the
    // deletion request.
    watcher.connectCreator(item.get());
    VEngineObject* core = user.acquireCore(item.get());
    user.releaseCore(item.get(), core);
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.count, 0);  // still observed
    watcher.disconnectCreator(item.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.count, 1);
    // The listener lives on the stack, so it has to leave the bus before it goes out of scope.
    VMsgEngine::instance()->unsubscribeAll(&listener);
}

TEST_F(CoreSharing, SaveWritesTheFileNodeWithTransformedPathsAndSplitChildren)
{
    item->info().referPath = "/nowhere/ref.mp4";
    // The transform is shared by all items, so it is reset right after saving. It keeps the part
    // after the last slash: "/nowhere/clip.mp4" becomes "_clip.mp4".
    VMediaItemBase::setMediaPathTransform([](QString& p, QString& r) {
        p = "_" + p.section('/', -1);
        r = "_" + r.section('/', -1);
    });
    VFileMediaItem child(MediaType::Video, VSafeObjectRegistry::createGuid(), "/nowhere/clip.mp4");
    // The four corners are (10,20), (110,20), (10,70) and (110,70). They are saved as x, y, width
    // and height: 10, 20, 110-10=100 and 70-20=50.
    child.setRegion(PointRect{10, 20, 110, 20, 10, 70, 110, 70});
    // Longer than a saved name may be: of the 200 characters, 128 are written.
    child.rename(QString(200, 'x'), false);
    child.setSplitParent(item.get());
    VDataPack node;
    item->save(node);
    VMediaItemBase::setMediaPathTransform({});
    EXPECT_EQ(node.name(), "file");
    EXPECT_EQ(node.attribute("path").toString(), "_clip.mp4");
    EXPECT_EQ(node.attribute("referPath").toString(), "_ref.mp4");
    EXPECT_EQ(node.attribute("resourceid").toString(), item->guid());
    ASSERT_EQ(node.childCount(), 1);
    EXPECT_EQ(node.childAt(0).name(), "split");
    EXPECT_EQ(node.childAt(0).attribute("value").toString(),
              "10,20,100,50," + child.guid() + "," + QString(128, 'x') + ";");
    EXPECT_EQ(child.info().width, 100);
    EXPECT_EQ(child.info().height, 50);
    child.VCoreMediaUser::releaseAllCores();
}

TEST_F(CoreSharing, RenamePassesTheNameToUsersAndAnnouncesIt)
{
    RecordingUser user;
    user.acquireCore(item.get());
    item->rename("Opening", true);
    EXPECT_EQ(user.renamedTo, "Opening");
    EXPECT_EQ(item->name(), "Opening");
    EXPECT_EQ(item->mediaTypeDisplayText(), "视频文件");
    user.releaseAllCores();
}

TEST_F(CoreSharing, WaitsEndAtTheirTimeOutOrWhenTheItemGoes)
{
    item->setInitState(InitOpening);
    QPointer<VCoreMediaCreator> guard(item.get());
    // The condition stays false, so the wait gives up after its 30 milliseconds.
    EXPECT_FALSE(waitForCreator(guard, [this] { return item->initState() != InitOpening; }, 30));
    QPointer<VCoreMediaCreator> gone;
    // A creator that is gone ends the wait with false, even though the condition would hold.
    EXPECT_FALSE(waitForCreator(gone, [] { return true; }, 1000));
    // The condition is tested even with no time to wait, so one that already holds succeeds.
    EXPECT_TRUE(waitForCreator(guard, [] { return true; }, 0));
}

namespace {

// A capture card: one core shared by every user, opened on the engine.
class CaptureCard : public VCoreSingleCoreMediaItemBase
{
public:
    CaptureCard() : VCoreSingleCoreMediaItemBase(MediaType::CaptureCard, VSafeObjectRegistry::createGuid(), "Card") {}
    int openCore(VEngineObject* core) override { return VMediaEngine::current()->openFile(core, "DEVICE:card,"); }
};

} // namespace

TEST_F(CoreSharing, AFailedOpenFailsThePlayListsHoldingTheItemAndAStoppedCardIsNoLongerKeptOpen)
{
    KeepServices<VMediaItemServices> keep{mediaItemServices(), setMediaItemServices};
    KeepServices<VMediaLibraryServices> keepLibrary{VMediaManager::libraryServices(),
                                                    VMediaManager::setLibraryServices};
    // The program's play lists: those of the library that hold the item.
    PlayListLibrary::installServices();
    VMediaManager* library = VMediaManager::instance();
    library->createDefaultGroups();
    // Adds a play list with one entry, or an empty one when media is null.
    auto listOf = [&](const QString& name, VMediaItemBase* media) {
        st_PlayListParam record;
        record.name = name;
        if (media) {
            st_PlayListParam::_PlayItemInfo entry;
            entry.media = media;
            entry.playTime = 10000;
            record.entries.append(entry);
        }
        return PlayListLibrary::addPlayList(VSafeObjectRegistry::createGuid(), record);
    };
    // Opened, with its picture: the play list takes it without waiting.
    item->setInitState(InitReady);
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    item->setThumbnail(QPixmap::fromImage(picture), false);
    QPointer<VPlayListMediaItem> playlist = listOf(QStringLiteral("Holding"), item.get());
    QPointer<VPlayListMediaItem> other = listOf(QStringLiteral("Other"), nullptr);
    ASSERT_TRUE(playlist && other);
    ASSERT_EQ(playlist->entries().size(), 1);
    // Both lists start ready, so a later InitFailed can only come from the item's failure.
    playlist->setInitState(InitReady);
    other->setInitState(InitReady);
    VMediaItemServices services = mediaItemServices();
    ASSERT_TRUE(services.playlistsHolding);
    QStringList alwaysOpenCommands;
    // Only this service is replaced in the copy; playlistsHolding stays as installed, and the
    // failure needs it to find the lists.
    services.setAlwaysOpen = [&](const QString& guid, bool on) {
        alwaysOpenCommands << guid + (on ? "=on" : "=off");
    };
    setMediaItemServices(services);
    RecordingUser user;
    VEngineObject* core = user.acquireCore(item.get());
    sendEvent(core, pellumar::kStatusOpenFailed);
    EXPECT_EQ(item->initState(), InitFailed);
    ASSERT_TRUE(playlist && other);
    EXPECT_EQ(playlist->initState(), InitFailed);
    EXPECT_EQ(other->initState(), InitReady) << "a play list without the item";
    user.releaseAllCores();
    library->clear();
    QCoreApplication::processEvents();

    CaptureCard card;
    card.setAlwaysOpen(true);
    RecordingUser viewer;
    VEngineObject* cardCore = viewer.acquireCore(&card);
    ASSERT_TRUE(cardCore);
    VMsgEngine::instance()->sendAnyTo(MsgId::EngineMediaEvent,
                                      _PlayEventCode_Stru{cardCore, pellumar::kStatusStopped, 0}, &card, false);
    // Exactly one command: the stop sent "=off", and setAlwaysOpen(true) had sent none.
    EXPECT_EQ(alwaysOpenCommands, QStringList{card.guid() + "=off"});
    viewer.releaseAllCores();
    card.VCoreMediaCreator::releaseAllCores();
}

TEST_F(CoreSharing, TheStatusPictureFollowsTheSourceAndInitStates)
{
    QPixmap thumbnail(4, 4);
    thumbnail.fill(Qt::red);
    item->setThumbnail(thumbnail, false);
    item->setInitState(InitReady);
    // Copies of a pixmap share its cache key, so equal keys mean the very same picture.
    EXPECT_EQ(item->statusPixmap().cacheKey(), thumbnail.cacheKey());
    // The missing source wins over the init state, which is still InitReady here.
    item->setSourceState(SourceMissing);
    EXPECT_NE(item->statusPixmap().cacheKey(), thumbnail.cacheKey()) << "a missing file shows the lost-file picture";
    item->setSourceState(SourcePresent);
    item->setInitState(InitOpening);
    EXPECT_TRUE(item->statusPixmap().isNull());
}

TEST_F(CoreSharing, ACreatorThatGoesIsNoLongerTheAddresseeOfItsCores)
{
    auto other = std::make_unique<VFileMediaItem>([] {
        st_PlainMediaInfoStru r;
        r.resourceid = VSafeObjectRegistry::createGuid();
        r.path = "/nowhere/other.mp4";
        r.type = MediaType::Video;
        return r;
    }());
    RecordingUser user;
    VEngineObject* kept = user.acquireCore(item.get());
    VEngineObject* orphan = user.acquireCore(other.get());
    ASSERT_EQ(VCoreRegistry::instance().creatorOf(orphan), other.get());
    // The destructor itself must clear the registry, or events for the orphaned core would be
    // addressed to a deleted item.
    other.reset();  // deleted without releasing its cores first
    EXPECT_EQ(VCoreRegistry::instance().creatorOf(orphan), nullptr);
    EXPECT_EQ(VCoreRegistry::instance().creatorOf(kept), item.get());
    user.releaseCore(item.get(), kept);
}
