/*
 * Exercises the media manager on real files and local sockets: registered kinds and tables, the
 * built-in groups, adding files and streams, watching, removal and clearing. The library and its
 * registries are shared by the whole process, so the MediaLibrary fixture makes the default groups
 * before a test and clears them after it. Adding an item starts background initialisation; tests
 * that read probed facts wait for it, while one removes items without waiting. Bus messages are
 * logged as they arrive, which lets the tests check their order against the state of the library.
 */
#include "core/appfolders.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/mediatables.h"
#include "media/filewatcher.h"
#include "media/mediakind.h"
#include "media/mediamanager.h"
#include "tests/media/fakemediaengine.h"
#include "tests/sharedmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records bus posts of the ids it is given, with the item's group at the time.
class BusLog : public QObject
{
public:
    explicit BusLog(std::initializer_list<int> ids)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~BusLog() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<int> ids;
    // Runs parallel to ids: entry n tells whether the item of message n still had its group when
    // the message arrived.
    QList<bool> hadGroup;

protected:
    void customEvent(QEvent* event) override
    {
        ids.append(int(event->type()));
        auto* data = dynamic_cast<VDataEvent*>(event);
        auto* item = data ? static_cast<VMediaItemBase*>(data->data()) : nullptr;
        // The data pointer is taken for a media item, which need not be true of other messages.
        // The id is therefore tested before group() is called, and the order of the conditions
        // must stay.
        hadGroup.append(item && int(event->type()) == MsgId::MediaItemRemoving && item->group());
    }
};

// Returns the keys in the order the pack gives them; callers compare whole lists, so a change in
// the order of writing shows up as well.
QStringList keysOf(const VDataPack& node)
{
    QStringList keys;
    node.forEachAttribute([&](const QString& key, const QVariant&) { keys.append(key); });
    return keys;
}

// The smallest possible user of a media item. It does nothing itself and stands for whatever keeps
// an item in use, as an observer or by holding a core.
class Observer : public VCoreMediaUser
{
};

void settle()
{
    // Initialisation ends in the pool but may report back through events, which can start further
    // work; hence several rounds of waiting and handling.
    for (int i = 0; i < 5; ++i) {
        VMediaManager::instance()->initPool()->waitForDone();
        QCoreApplication::processEvents();
    }
}

class MediaLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Has to precede createDefaultGroups(), which fills the tool group from the registered
        // tiles.
        registerToolTiles();
        dir = new QTemporaryDir;
        const QString d = dir->path();
        // The upper-case extension checks that files are recognised whatever the case of their
        // ending.
        ASSERT_TRUE(sharedmedia::copy("small.mp4", d + "/clip.MP4"));
        ASSERT_TRUE(sharedmedia::copy("tone.mp3", d + "/tone.mp3"));
        ASSERT_TRUE(sharedmedia::copy("still.png", d + "/still.png"));
        for (const char* name : {"notes.xyz", "paper.pdf", "noext"}) {
            QFile f(d + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override { manager()->createDefaultGroups(); }
    void TearDown() override
    {
        // Lets running initialisations finish before their items are cleared, then handles what
        // the clearing queued, so nothing spills into the next test.
        settle();
        manager()->clear();
        settle();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    static QString file(const char* name) { return dir->path() + "/" + name; }
    static VMediaGroup* media() { return manager()->getMediaGroup(1); }
    static QTemporaryDir* dir;
};
QTemporaryDir* MediaLibrary::dir = nullptr;

TEST(MediaTables, FixedTablesAndTexts)
{
    EXPECT_EQ(mediaTypeIcons().size(), 21);
    EXPECT_EQ(mediaTypeIcons().value(0x4000000), ":/mediaitem/Resources/mediaItem/icon_pingmu.png");
    EXPECT_FALSE(mediaTypeIcons().contains(1));
    EXPECT_EQ(presetGuidList().size(), 20);
    EXPECT_EQ(presetGuidList().last(), "{7B0D764D-CBE4-4B02-BCD6-41B351ECB518}");
    EXPECT_EQ(VMediaManager::endActionIcon(2), ":/prePlanInfo/Resources/prePlanInfo/btn_xiayige_nor.png");
    auto* m = VMediaManager::instance();
    EXPECT_EQ(m->endActionText(0), " 停止播放");
    // A number outside the table gives empty text, not an error; the same holds for the kind
    // 0x4000 below.
    EXPECT_EQ(m->endActionText(5), "");
    EXPECT_EQ(m->mediaKindText(0x4000), "");
    EXPECT_EQ(m->mediaKindText(0x8000), "EXCEL");
    EXPECT_EQ(VMediaManager::mediaTypeTraits(0x80000), 263);
    EXPECT_TRUE(VMediaManager::isFrameMediaType(1));
    EXPECT_FALSE(VMediaManager::isVisualMediaType(2));
    EXPECT_EQ(VMediaManager::fileFilters().first(), "*.mp4");
    EXPECT_EQ(VMediaManager::extensionsOfType(64), QStringList({"ppt", "pptx"}));
    EXPECT_TRUE(VMediaManager::extensionsOfType(0x4000).isEmpty());
}

// Each kind registers one descriptor: a tool tile never stands for a kind the
// library cannot make, and a kind registered again keeps its tile's place.
TEST(MediaKinds, EveryToolTileIsAKindTheLibraryMakesAndKeepsItsPlace)
{
    const QList<VToolTile> tiles = registeredToolTiles();
    QList<int> kinds;
    for (const VToolTile& tile : tiles) {
        SCOPED_TRACE(tile.type);
        kinds.append(tile.type);
        EXPECT_TRUE(VGlobalInitializer::instance()->mediaItemCreators.value(tile.type));
        EXPECT_TRUE(tile.name && *tile.name);
        EXPECT_TRUE(tile.icon && *tile.icon);
    }
    EXPECT_EQ(kinds, QList<int>({16, 2048, 0x200000, 0x80000, 0x400000, 0x40000, 0x100000, 0x1000000}));

    // Kept to be put back at the end: the registry outlives this test, and later ones would
    // otherwise get the stub that makes nothing.
    const VGlobalInitializer::MediaItemCreator weather =
        VGlobalInitializer::instance()->mediaItemCreators.value(0x100000);
    int made = 0;
    registerMediaKind({.type = 0x100000,
                       .createItem = [&made](VDataPack) -> VMediaItemBase* {
                           ++made;
                           return nullptr;
                       },
                       .tileName = "天气",
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_weather.png"});
    EXPECT_EQ(registeredToolTiles().size(), tiles.size());
    // 0x100000 is the seventh kind in the list above, so index 6 shows that registering it again
    // did not move it to the end.
    EXPECT_EQ(registeredToolTiles().at(6).type, 0x100000);
    // Calls the creator through the registry; the count then proves that the new one took the
    // place of the old, although the tile list did not grow.
    VGlobalInitializer::instance()->mediaItemCreators.value(0x100000)(VDataPack());
    EXPECT_EQ(made, 1);
    VGlobalInitializer::instance()->registerMediaItemCreator(0x100000, weather);
}

TEST_F(MediaLibrary, EmptyLibraryHasTheBuiltInGroupsAndSavesThem)
{
    manager()->createDefaultGroups();  // a second call makes nothing new
    const auto groups = manager()->mediaGroups();
    ASSERT_EQ(groups.size(), 5);
    // This list and masks follow the order of mediaGroups(), which is not the order of the type
    // numbers; index i means the same group in all three.
    const QList<QPair<int, QString>> expected{
        {1, kMaterialGroupGuid}, {16, kToolGroupGuid}, {2, kPlayListGroupGuid},
        {8, kPrePlanGroupGuid},  {64, kEffectGroupGuid}};
    const QList<int> masks{0xFCFAFF, 0x10000, 0x400, 0x20000, 0x2000000};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        VMediaGroup* g = groups[i];
        EXPECT_EQ(g->type(), expected[i].first);
        EXPECT_EQ(g->guid(), expected[i].second);
        EXPECT_EQ(g->name(), manager()->groupTypeText(g->type()));
        EXPECT_EQ(g->acceptedMediaTypes(), masks[i]);
        VDataPack node;
        g->save(node);
        EXPECT_EQ(node.name(), "MediaGroup");
        EXPECT_EQ(keysOf(node), QStringList({"name", "guid", "visible", "type"}));
        EXPECT_EQ(node.attribute("type").toInt(), expected[i].first);
        EXPECT_EQ(node.attribute("guid").toString(), expected[i].second);
    }
    // Eight tool tiles in table order, the prize draw last; tiles never open an engine object.
    const auto tiles = groups[1]->mediaItems(false);
    ASSERT_EQ(tiles.size(), 8);
    QList<int> kinds;
    for (auto* t : tiles)
        kinds.append(static_cast<VEntranceMeidaItem*>(t)->entranceKind());
    EXPECT_EQ(kinds, QList<int>({16, 2048, 0x200000, 0x80000, 0x400000, 0x40000, 0x100000, 0x1000000}));
    EXPECT_EQ(tiles[0]->kindColor(), QColor(11, 195, 117));
    Observer user;
    // A null core is the normal answer for a tile, so a user of tiles must be ready for it.
    EXPECT_EQ(tiles[0]->acquireCore(&user), nullptr);
    // The table tile stands for a kind this program does not make yet.
    EXPECT_EQ(manager()->createFromEntrance("x", groups[0], tiles[3]), nullptr);
}

TEST_F(MediaLibrary, SubGroupsNestSaveAndAreFound)
{
    // Index 99 lies far past the end and is accepted; the group simply joins the media group.
    VMediaGroup* sub = manager()->addGroup("{sub-1}", "Sub", 1, media(), 99, true, true);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->rootGroup(), media());
    // A sub-group accepts the same media types as the built-in group above it.
    EXPECT_EQ(sub->acceptedMediaTypes(), 0xFCFAFF);
    // addGroup() does not make duplicates. A known guid returns the existing group and the new
    // name is not used; in the next line a built-in group's own name returns that group despite
    // the unknown guid.
    EXPECT_EQ(manager()->addGroup("{sub-1}", "Other", 1, nullptr, 0, false, true), sub);
    EXPECT_EQ(manager()->addGroup("{new}", manager()->groupTypeText(1), 1, nullptr, 0, false, true), media());
    auto* a = manager()->addFile("a", media(), file("clip.MP4"), 10, false);
    auto* b = manager()->addFile("b", sub, file("tone.mp3"), 10, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(media()->mediaItems(false), QList<VMediaItemBase*>({a}));
    EXPECT_EQ(media()->mediaItems(true), QList<VMediaItemBase*>({b, a}));  // the sub-group stands first
    EXPECT_EQ(b->rootGroup(), media());
    VDataPack node;
    media()->save(node);
    ASSERT_EQ(node.childCount(), 2);
    VDataPack subNode = node.childAt(0);
    EXPECT_EQ(node.childAt(1).name(), "file");
    EXPECT_EQ(subNode.name(), "group");
    // A sub-group writes "unfold" and "id" where a top-level group writes "type".
    EXPECT_EQ(keysOf(subNode), QStringList({"name", "guid", "visible", "unfold", "id"}));
    EXPECT_EQ(subNode.childCount(), 1);
    EXPECT_EQ(manager()->findGroup("{sub-1}"), sub);
    // Deleting a group takes its items along, so b must no longer be found and its pointer is dead
    // from here on.
    EXPECT_TRUE(manager()->deleteGroup(sub));
    EXPECT_EQ(manager()->findGroup("{sub-1}"), nullptr);
    EXPECT_EQ(manager()->getMediaItem("b"), nullptr);
}

TEST_F(MediaLibrary, AddFileByExtension)
{
    struct Case
    {
        const char* name;
        int kind;  // 0: refused
    };
    const Case cases[] = {{"clip.MP4", 1}, {"tone.mp3", 2}, {"still.png", 4},
                          {"notes.xyz", 0}, {"paper.pdf", 0}, {"noext", 0}};
    BusLog bus{MsgId::MediaItemAdded};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused files use up a number too, so the ids run from id0 to id5 and the clip is id0.
        const QString id = QString("id%1").arg(n++);
        const qint64 size = QFileInfo(file(c.name)).size();
        VMediaItemBase* item = manager()->addFile(id, media(), file(c.name), size, true);
        if (!c.kind) {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(manager()->getMediaItem(id), nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->type(), c.kind);
        EXPECT_EQ(item->group(), media());
        EXPECT_EQ(item->name(), QString(c.name));
        EXPECT_EQ(item->info().size, size);
        EXPECT_EQ(manager()->getMediaItem(id), item);
    }
    // Six files were offered and three accepted; a refused file must not be announced.
    EXPECT_EQ(bus.ids.size(), 3);
    // The same file again: refused in its group, accepted in another one.
    EXPECT_EQ(manager()->addFile("dup", media(), file("clip.MP4"), 0, false), nullptr);
    VMediaGroup* other = manager()->addGroup("{other}", "Other", 1, nullptr, -1, false, true);
    EXPECT_NE(manager()->addFile("dup", other, file("clip.MP4"), 0, false), nullptr);
    auto* clip = manager()->getMediaItem("id0");
    // State and width are filled in by the background probe, so reading them straight after
    // addFile() would be too early. The limit keeps a stuck probe from hanging the test.
    ASSERT_TRUE(waitForCreator(clip, [clip] { return !clip->isProbing(); }, 20000));
    EXPECT_EQ(clip->sourceState(), SourcePresent);
    EXPECT_EQ(clip->initState(), InitReady);
    EXPECT_EQ(clip->info().width, 64);
}

TEST_F(MediaLibrary, AStreamThatCannotBeReachedFailsAsItIsAddedWithoutItsServerBeingTouched)
{
    // A server of this machine that counts who connects to it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    QTcpServer closed;
    // Listening for a moment and closing again yields a port number that was free just now, so a
    // connection to it should find no service.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const struct
    {
        QString address;
        // Compared as the beginning of the message, so the entry can stop before the part that
        // varies, such as the port number.
        const char* reason;  // empty: the stream is ready
    } cases[] = {
        {QStringLiteral("rtsp://camera.invalid/stream1"), "找不到网络媒体的主机：camera.invalid"},
        {QStringLiteral("http://127.0.0.1:%1/live.ts").arg(closedPort), "本机没有服务在端口"},
        {QStringLiteral("http://127.0.0.1:%1/live.ts").arg(server.serverPort()), ""},
        // A stream this machine receives: nothing to reach before it is sent.
        {QStringLiteral("udp://127.0.0.1:%1").arg(closedPort), ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        VMediaItemBase* stream = manager()->addHttpStream(QStringLiteral("{stream-%1}").arg(n++), media(), c.address);
        ASSERT_NE(stream, nullptr);
        // Adding succeeds even for an unreachable address; the failure appears later in
        // initState() and info().excp, so a non-null item does not mean a usable stream.
        EXPECT_EQ(stream->initState(), InitOpening) << "checked off the main thread";
        ASSERT_TRUE(waitForCreator(stream, [stream] { return !stream->isProbing(); }, 20000));
        if (QString::fromUtf8(c.reason).isEmpty()) {
            EXPECT_EQ(stream->initState(), InitReady);
            continue;
        }
        EXPECT_EQ(stream->initState(), InitFailed);
        EXPECT_TRUE(stream->info().excp.startsWith(QString::fromUtf8(c.reason))) << stream->info().excp.toStdString();
    }
    // Connections are counted through a signal that needs the event loop, so a last turn is given
    // before zero is trusted.
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0) << "a server that serves one client would have served the check";
}

TEST_F(MediaLibrary, AWatchRequestPutsTheItemsFileUnderWatch)
{
    VMediaItemBase* clip = manager()->addFile("watched", media(), file("clip.MP4"), 0, false);
    ASSERT_NE(clip, nullptr);
    VFileWatcher* watcher = manager()->fileWatcher();
    // Adding the file may already have put it under watch. Forgetting it first makes sure that the
    // final check sees the effect of the message.
    watcher->forgetFile(clip->path());
    ASSERT_FALSE(watcher->remembers(clip->path()));
    // Nothing runs the event loop before the next check, so the request must be handled within
    // this call.
    VMsgEngine::instance()->postData(MsgId::WatchMediaFile, clip, false);
    EXPECT_TRUE(watcher->remembers(clip->path()));
}

TEST_F(MediaLibrary, RemovalRefusesItemsInUseAndAnnouncesFirst)
{
    auto* item = manager()->addFile("r", media(), file("clip.MP4"), 0, false);
    ASSERT_NE(item, nullptr);
    Observer watcher;
    // An observer alone counts as use, without any core being opened.
    item->addObserver(&watcher);
    BusLog bus{MsgId::MediaItemRemoving};
    EXPECT_FALSE(manager()->removeMediaItem(item, false));
    EXPECT_TRUE(bus.ids.isEmpty());
    EXPECT_EQ(item->group(), media());
    item->removeObserver(&watcher);
    // A QPointer becomes null when its object is destroyed, so it can tell that the item is gone
    // without touching it.
    QPointer<VMediaItemBase> alive(item);
    EXPECT_TRUE(manager()->removeMediaItem(item, false));
    EXPECT_EQ(bus.ids, QList<int>({MsgId::MediaItemRemoving}));
    // The message goes out before the item is detached, so receivers can still ask for its group.
    EXPECT_EQ(bus.hadGroup, QList<bool>({true}));
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(media()->mediaItems(true).isEmpty());
}

TEST_F(MediaLibrary, UnusedFilesAreDeletedOnlyInsideThePictureCache)
{
    QDir().mkpath(pictureCacheDir());
    const QString inside = pictureCacheDir() + "/kv.png";
    const QString outside = file("outside.png");
    struct Case
    {
        QString path;
        bool keepFile;
        bool deleted;
    };
    // The order matters: the first case keeps kv.png and the second uses the file left behind. The
    // third asks for deletion too, but its path is outside the cache, so the file stays.
    const Case cases[] = {{inside, true, false}, {inside, false, true}, {outside, false, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // QFile::copy() refuses to overwrite and returns false when the target exists, hence the
        // second condition.
        ASSERT_TRUE(QFile::copy(file("still.png"), c.path) || QFile::exists(c.path));
        auto* item = manager()->addFile(QString("kv%1").arg(n++), media(), c.path, 0, false);
        ASSERT_NE(item, nullptr);
        item->setDeleteWhenUnused(true);
        settle();
        EXPECT_TRUE(manager()->removeMediaItem(item, c.keepFile));
        EXPECT_EQ(QFile::exists(c.path), !c.deleted);
    }
}

TEST_F(MediaLibrary, ClearKeepsItemsInUseAliveUntilTheirUserLetsGo)
{
    FakeMediaEngine engine;
    auto* used = manager()->addFile("used", media(), file("clip.MP4"), 0, false);
    auto* unused = manager()->addFile("unused", media(), file("tone.mp3"), 0, false);
    // Initialisation has to be over before the core is taken, so that the core is the one thing
    // that keeps the item alive.
    settle();
    Observer user;
    VEngineObject* core = user.acquireCore(used);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(manager()->creatorOfCore(core).get(), used);
    QPointer<VMediaItemBase> usedAlive(used), unusedAlive(unused);
    BusLog bus{MsgId::MediaLibraryCleared};
    manager()->clear();
    EXPECT_EQ(bus.ids, QList<int>({MsgId::MediaLibraryCleared}));
    EXPECT_TRUE(manager()->mediaGroups().isEmpty());
    EXPECT_EQ(manager()->getMediaItem("used"), nullptr);
    EXPECT_TRUE(unusedAlive.isNull());
    ASSERT_FALSE(usedAlive.isNull());
    // An item in use is cut off from its group and from lookup by id, but the object stays valid
    // for its user. lingeringCount() tells how many such items are waiting.
    EXPECT_EQ(used->group(), nullptr);
    EXPECT_EQ(manager()->lingeringCount(), 1);
    // Releasing the last core ends the item's wait; settle() follows because the deletion need not
    // happen inside this call.
    user.releaseCore(used, core);
    settle();
    EXPECT_TRUE(usedAlive.isNull());
    EXPECT_EQ(manager()->lingeringCount(), 0);
    // The core serves as a mere lookup key here and may no longer exist, so it must not be
    // dereferenced.
    EXPECT_EQ(manager()->creatorOfCore(core), nullptr);
}

TEST_F(MediaLibrary, ItemRemovedWhileItsInitialisationRunsIsLeftAlone)
{
    // The default groups' own tiles (tools, and effects once the catalogue is built).
    QList<VMediaItemBase*> own;
    manager()->allMediaItems(own);
    for (int i = 0; i < 8; ++i) {
        // Odd rounds use the clip and even ones the tone, four of each. Each item is removed
        // before the next is added, so the repeated files are not refused as duplicates.
        auto* item = manager()->addFile(QString("busy%1").arg(i), media(), file(i % 2 ? "clip.MP4" : "tone.mp3"),
                                        0, false);
        ASSERT_NE(item, nullptr);
        QPointer<VMediaItemBase> alive(item);
        // No wait in between: the initialisation may be queued, running or done at this point, and
        // removal must work in each case.
        EXPECT_TRUE(manager()->removeMediaItem(item, true));
        EXPECT_TRUE(alive.isNull());
    }
    // Lets the initialisations started above finish and their events be handled; none of them may
    // touch an item that is gone or bring it back.
    settle();
    QList<VMediaItemBase*> all;
    manager()->allMediaItems(all);
    EXPECT_EQ(all, own);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(manager()->getMediaItem(QString("busy%1").arg(i)), nullptr);
    EXPECT_GE(all.size(), 7);  // the tool tiles at least
}

}  // namespace
