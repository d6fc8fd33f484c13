// The tablet's media-library, thumbnail and drop requests on a real project:
// the two library listings and the library push's tree over a library with
// nested and hidden sub-groups and preplans in preplan groups, thumbnails
// served from the media file cache (and only from there), and drops onto the
// program edit panel seen as the operator sees them: the new file item in the
// program at the point of the drop, and on the panel.
#include "tabletprojectfixture.h"

#include "commands/preplangroupcommands.h"
#include "core/safeobject.h"
#include "media/mediafilecache.h"
#include "media/thumbnails.h"
#include "tablet/tabletgeometry.h"
#include "tablet/tabletthumbnails.h"
#include "ui/uilib/orderlist.h"
#include "tablet/tabletwire.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cmath>
#include <limits>

namespace {

using namespace tablettest;

// Every "id" in a listing, depth first, in order.
QStringList idsIn(const QJsonArray& array)
{
    // A group adds only what it holds, not an id of its own. Entries of the flat form carry no
    // "isGroup" key, which reads as false, so the same walk serves the flat and the nested
    // listings.
    QStringList ids;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        if (o.value("isGroup").toBool())
            ids << idsIn(o.value("data").toArray());
        else
            ids << o.value("id").toString();
    }
    return ids;
}

// Every group name in a listing, depth first.
QStringList groupNamesIn(const QJsonArray& array)
{
    // A group's name comes before the names inside it: A holding A1 gives A, A1. A flat listing
    // has no group objects and gives an empty list.
    QStringList names;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        if (o.value("isGroup").toBool())
            names << o.value("name").toString() << groupNamesIn(o.value("data").toArray());
    }
    return names;
}

// The library group object of that type in a listing reply.
QJsonObject libraryGroupOfType(const QJsonObject& reply, int type)
{
    // The first entry of the type wins. When none matches, the empty object returned reads as an
    // empty "data" array, so a missing group fails the caller's comparison instead of stopping the
    // test here.
    for (const QJsonValue& v : reply.value("MediaLibs").toArray())
        if (v.toObject().value("MediaGrouptype").toInt() == type)
            return v.toObject();
    return QJsonObject();
}

// The full form of an entry. Tests compare whole objects, so a key too many or too few in a reply
// fails as surely as a wrong value.
QJsonObject media(VMediaItemBase* item)
{
    return QJsonObject{{"isGroup", false}, {"type", item->type()}, {"name", item->name()}, {"id", item->guid()}};
}

// The short form of an entry: no "isGroup" key, and "type" is the constant 1 whatever item->type()
// says.
QJsonObject flat(VMediaItemBase* item)
{
    return QJsonObject{{"type", 1}, {"name", item->name()}, {"id", item->guid()}};
}

// A group entry carries its name and its children but no id, which is why visibility is checked by
// name for groups and by id for items.
QJsonObject group(const QString& name, const QJsonArray& data)
{
    return QJsonObject{{"isGroup", true}, {"name", name}, {"data", data}};
}

// Builds a library whose groups differ in depth and visibility, so that one tree exercises the
// flat, the two-level and the fully nested listing. The preplans are not part of SetUp; a test
// that needs them calls makePrePlans() first.
class LibraryRequestsTest : public TabletProjectTest
{
protected:
    // The media group "素材" holds the clip and the picture, then
    //   A (clip; A1 (picture; A1x (clip)); AH hidden (picture))
    //   H hidden (picture; HV (clip))
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before the library is touched.
        TabletProjectTest::SetUp();
        if (HasFatalFailure())
            return;
        VMediaManager* library = VMediaManager::instance();
        // The same type number that the tests later pass to libraryGroupOfType(), so both sides
        // look at one group.
        top = library->getMediaGroup(1);
        ASSERT_NE(top, nullptr);
        // Makes a sub-group and keeps it by name, so that a test can change its visibility later.
        auto sub = [&](const char* name, VMediaGroup* parent, bool visible) {
            VMediaGroup* g = library->addGroup(VSafeObjectRegistry::createGuid(), QString::fromLatin1(name), 1, parent,
                                               -1, false, visible);
            // EXPECT and not ASSERT: ASSERT returns without a value, which a lambda that returns a
            // pointer cannot do. The same holds for the other helpers here.
            EXPECT_NE(g, nullptr) << name;
            groupsByName[QString::fromLatin1(name)] = g;
            return g;
        };
        // The same two files are added several times under new guids, so the items can be told
        // apart by id but not by what they show.
        auto file = [&](VMediaGroup* g, const QString& path) {
            VMediaItemBase* item = library->addFile(VSafeObjectRegistry::createGuid(), g, path,
                                                    QFileInfo(path).size(), false);
            EXPECT_NE(item, nullptr) << path.toStdString();
            return item;
        };
        // Each group gets its own file before its sub-groups, the order in which the expected
        // listings name them. HV is itself visible but sits in the hidden H, which tests that
        // hiding reaches down to visible children.
        VMediaGroup* a = sub("A", top, true);
        clipA = file(a, madeMedia().clip);
        VMediaGroup* a1 = sub("A1", a, true);
        pictureA1 = file(a1, madeMedia().picture);
        clipA1x = file(sub("A1x", a1, true), madeMedia().clip);
        pictureAH = file(sub("AH", a, false), madeMedia().picture);
        VMediaGroup* h = sub("H", top, false);
        pictureH = file(h, madeMedia().picture);
        clipHV = file(sub("HV", h, true), madeMedia().clip);
        // Wait for the library's background work on the new files first, then drain: in the other
        // order, whatever that work still posts would arrive in the middle of a test.
        library->initPool()->waitForDone();
        drain();
    }

    // The preplan groups "主KV", "甲" and "乙" of the list; "甲" holds two
    // preplans, "主KV" one, "乙" none.
    void makePrePlans()
    {
        // The parent of the new groups is the library group of type 8, the one the preplan tests
        // read back.
        VMediaGroup* preplans = VMediaManager::instance()->getMediaGroup(8);
        for (const char* name : {"主KV", "甲", "乙"}) {
            // A name the list already has is not added again. A second entry of the same name
            // would make the indexOf() below ambiguous, as it returns the first match.
            if (groups->groupNames().contains(QString::fromUtf8(name)))
                continue;
            // Added through a command, then drained, so that the list is up to date before the
            // next name is looked up in it.
            VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPrePlanGroup>(
                VSafeObjectRegistry::createGuid(), QString::fromUtf8(name), preplans, true));
            drain();
        }
        // savePrePlan() is not told the group: the row made current beforehand decides it.
        // Selecting, draining and saving must therefore stay in this order.
        auto save = [&](const char* groupName, const char* name) {
            groups->listWidget()->setCurrentRow(groups->groupNames().indexOf(QString::fromUtf8(groupName)));
            drain();
            VPrePlanMediaItem* preplan = savePrePlan(QString::fromUtf8(name), {picture});
            EXPECT_NE(preplan, nullptr) << name;
            return preplan;
        };
        // P1 is saved before P2 because the listing is compared in order. Nothing is saved into
        // "乙", which covers the empty group.
        first = save("甲", "P1");
        second = save("甲", "P2");
        kv = save("主KV", "K1");
    }

    // The pointers below refer to objects made through the library; the fixture does not delete
    // them.
    VMediaGroup* top = nullptr;
    // Keyed by the short names given in SetUp: A, A1, A1x, AH, H and HV.
    QMap<QString, VMediaGroup*> groupsByName;
    // The suffix of each item's name is the group that holds it: clipA1x is the clip in A1x.
    VMediaItemBase* clipA = nullptr;
    VMediaItemBase* pictureA1 = nullptr;
    VMediaItemBase* clipA1x = nullptr;
    VMediaItemBase* pictureAH = nullptr;
    VMediaItemBase* pictureH = nullptr;
    VMediaItemBase* clipHV = nullptr;
    // Null until makePrePlans() has run, and still null for a save that failed.
    VPrePlanMediaItem* first = nullptr;
    VPrePlanMediaItem* second = nullptr;
    VPrePlanMediaItem* kv = nullptr;
};

// ---- listings --------------------------------------------------------------------------------

TEST_F(LibraryRequestsTest, TheThreeFormsOfTheMediaGroupNestTwoLevelsAllLevelsOrNone)
{
    using H = VWebSocketResponeHandler;
    // Both requests read the same unchanged library, so any difference between the replies comes
    // from the form asked for.
    const QJsonObject flatReply = ask(&H::onMediaLibs, "OstrevaneMsg_MediaLibs");
    const QJsonObject nestedReply = ask(&H::onGetMediaLibs, "OstrevaneMsg_GetMediaLibs");
    for (const QJsonObject& reply : {flatReply, nestedReply}) {
        EXPECT_EQ(reply.value("code").toInt(), 1);
        EXPECT_EQ(reply.value("identificationID").toString(), "req-7");
        // The listing sits under "MediaLibs" at the top level of the reply, not under the "data"
        // key that other replies use.
        EXPECT_FALSE(reply.contains("data"));
        // Media, playlist and preplan groups only (no tools or effects).
        for (const QJsonValue& v : reply.value("MediaLibs").toArray())
            EXPECT_TRUE(QList<int>({1, 2, 8, 32}).contains(v.toObject().value("MediaGrouptype").toInt()))
                << QJsonDocument(v.toObject()).toJson().toStdString();
    }
    EXPECT_EQ(flatReply.value("OstrevaneMsg").toString(), "OstrevaneMsg_MediaLibs");
    EXPECT_EQ(nestedReply.value("OstrevaneMsg").toString(), "OstrevaneMsg_GetMediaLibs");

    // AH and H are hidden, so five of the eight items remain. They come depth first: the two of
    // the group itself, then those of A, A1 and A1x.
    const QJsonObject flatGroup = libraryGroupOfType(flatReply, 1);
    EXPECT_EQ(flatGroup.value("MediaGroup").toString(), top->name());
    EXPECT_EQ(flatGroup.value("data").toArray(),
              (QJsonArray{flat(clip), flat(picture), flat(clipA), flat(pictureA1), flat(clipA1x)}));

    // Two levels of groups below the library group, flat below them.
    const QJsonArray nested{media(clip), media(picture),
                            group("A", {media(clipA), group("A1", {flat(pictureA1), flat(clipA1x)})})};
    // A is the first level and A1 the second. A1x would be the third, so it gets no group object:
    // its clip follows A1's picture in A1's data. From A1 on, the items have the short form as
    // well, A1's own picture included.
    EXPECT_EQ(libraryGroupOfType(nestedReply, 1).value("data").toArray(), nested);

    // The push: nested at every depth.
    QJsonArray pushed;
    // Called directly, without a client. It appends the children of the group it is given; the
    // group itself is not wrapped around them.
    VWebSocketManager::appendMediaTree(pushed, top);
    EXPECT_EQ(pushed, (QJsonArray{media(clip), media(picture),
                                  group("A", {media(clipA),
                                              group("A1", {media(pictureA1), group("A1x", {media(clipA1x)})})})}));
}

// Runs the flat, nested and pushed forms against one table of visibility settings. They must agree
// on the ids and their order, however differently they group them.
TEST_F(LibraryRequestsTest, HiddenSubGroupsAndAllTheyHoldAreLeftOutOfEveryForm)
{
    VMediaGroup* a1 = groupsByName["A1"];
    VMediaGroup* a1x = groupsByName["A1x"];
    VMediaGroup* ah = groupsByName["AH"];
    VMediaGroup* h = groupsByName["H"];
    VMediaGroup* hv = groupsByName["HV"];
    // Each row names the hidden groups and the items that must remain. Hiding H removes two items,
    // its picture and HV's clip, although HV stays visible; hiding A1 likewise takes A1x's clip
    // with it.
    const struct
    {
        const char* what;
        QList<VMediaGroup*> hidden;
        QList<VMediaItemBase*> listed;  // depth first
    } rows[] = {
        {"nothing hidden", {}, {clip, picture, clipA, pictureA1, clipA1x, pictureAH, pictureH, clipHV}},
        {"a first-level group, with a visible group inside", {h}, {clip, picture, clipA, pictureA1, clipA1x, pictureAH}},
        {"a second-level group", {a1}, {clip, picture, clipA, pictureAH, pictureH, clipHV}},
        {"a third-level group", {a1x}, {clip, picture, clipA, pictureA1, pictureAH, pictureH, clipHV}},
        {"two groups", {ah, hv}, {clip, picture, clipA, pictureA1, clipA1x, pictureH}},
    };
    // A is not in this list and stays visible as SetUp made it.
    const QList<VMediaGroup*> all{a1, a1x, ah, h, hv};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The flag is written for hidden and shown groups alike, so a row depends neither on the
        // row before it nor on SetUp, which had hidden AH and H.
        for (VMediaGroup* g : all)
            g->setVisible(!row.hidden.contains(g));
        QStringList expected;
        for (VMediaItemBase* item : row.listed)
            expected << item->guid();
        QStringList hiddenNames;
        for (VMediaGroup* g : row.hidden)
            hiddenNames << g->name();
        // HV's own flag is still on in this row, but its name must disappear along with H.
        if (row.hidden.contains(h))
            hiddenNames << hv->name();

        const QJsonArray flatData =
            libraryGroupOfType(ask(&VWebSocketResponeHandler::onMediaLibs, "OstrevaneMsg_MediaLibs"), 1)
                .value("data")
                .toArray();
        const QJsonArray nestedData =
            libraryGroupOfType(ask(&VWebSocketResponeHandler::onGetMediaLibs, "OstrevaneMsg_GetMediaLibs"), 1)
                .value("data")
                .toArray();
        // A new array for each row, because appendMediaTree() adds to what it is given.
        QJsonArray pushed;
        VWebSocketManager::appendMediaTree(pushed, top);
        // Lists of ids are compared in order, so an item listed twice or in the wrong place fails
        // too.
        EXPECT_EQ(idsIn(flatData), expected);
        EXPECT_EQ(idsIn(nestedData), expected);
        EXPECT_EQ(idsIn(pushed), expected);
        // Names are looked for in the two nested forms only; the flat form has no group objects to
        // search.
        for (const QString& name : hiddenNames) {
            EXPECT_FALSE(groupNamesIn(nestedData).contains(name)) << name.toStdString();
            EXPECT_FALSE(groupNamesIn(pushed).contains(name)) << name.toStdString();
        }
    }
}

// The nested form follows the preplan groups of the list, the flat form the direct children of the
// library group. The test first compares them on preplans saved in groups, then adds one preplan
// that only the flat form can show.
TEST_F(LibraryRequestsTest, PreplansAreListedByTheirPreplanGroupInTheNestedFormOnly)
{
    makePrePlans();
    // makePrePlans() reports with EXPECT, which is not fatal. HasFailure() catches that too and
    // stops here, before a null preplan is used.
    ASSERT_FALSE(HasFailure());
    // The list may hold groups besides the three made here, so the expectations below go by name
    // and not by a fixed count.
    const QStringList names = groups->groupNames();
    ASSERT_TRUE(names.contains("甲") && names.contains("乙") && names.contains("主KV"));

    const QJsonObject nested =
        libraryGroupOfType(ask(&VWebSocketResponeHandler::onGetMediaLibs, "OstrevaneMsg_GetMediaLibs"), 8);
    EXPECT_EQ(nested.value("MediaGroup").toString(), VMediaManager::instance()->getMediaGroup(8)->name());
    const QJsonArray entries = nested.value("data").toArray();
    // One entry for each name in the list and in the list's order, an empty group included. The
    // loop relies on this when it uses one index for both.
    ASSERT_EQ(entries.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        EXPECT_EQ(entry.value("name").toString(), names.at(i));
        EXPECT_TRUE(entry.value("isGroup").toBool());
        // "乙" must still appear, with an empty array. A group the test did not fill is checked for
        // its name and its group flag, then skipped.
        QJsonArray expected;
        if (names.at(i) == "甲")
            expected = {media(first), media(second)};
        else if (names.at(i) == "主KV")
            expected = {media(kv)};
        else if (names.at(i) == "乙")
            expected = {};
        else
            continue;
        EXPECT_EQ(entry.value("data").toArray(), expected) << names.at(i).toStdString();
    }
    // The number is written out because media(first) takes the type from the item itself and would
    // follow any change of it unnoticed.
    EXPECT_EQ(entries.at(names.indexOf("甲")).toObject().value("data").toArray().at(0).toObject().value("type").toInt(),
              0x20000);

    // The flat form lists only the preplans that are direct children of the
    // preplan group: the ones of preplan groups are not.
    auto flatPrePlans = [] {
        // Asks anew on each call, as the preplans and their state change between the calls.
        return libraryGroupOfType(ask(&VWebSocketResponeHandler::onMediaLibs, "OstrevaneMsg_MediaLibs"), 8)
            .value("data")
            .toArray();
    };
    EXPECT_EQ(flatPrePlans(), QJsonArray());

    // A preplan directly in the preplan group, of a preplan group the list
    // does not have, in use on the output: listed flat with its using bit,
    // left out of the nested form.
    st_PreplanMediaStru record = first->record();
    // The record is a copy of the first preplan's. Its resource id, name, group, using flag and
    // shortcut fields are overwritten before loading; the other fields stay as they were.
    record.resourceid.clear();
    record.name = QStringLiteral("Direct");
    record.planGroup = QStringLiteral("no such list entry");
    record.isusing = 0;
    record.shortcut.clear();
    record.kvshortcut = -1;
    VPrePlanMediaItem* direct =
        VMediaManager::instance()->loadPrePlan(VMediaManager::instance()->getMediaGroup(8), record);
    // ASSERT, because the lines below use the pointer.
    ASSERT_NE(direct, nullptr);
    direct->setUsingState(VPrePlanMediaItem::OutputPreOpened | VPrePlanMediaItem::OutputUsing);
    // A preplan's flat entry has one key more than a media item's: "isusing".
    EXPECT_EQ(flatPrePlans(),
              (QJsonArray{QJsonObject{{"type", 1}, {"name", "Direct"}, {"id", direct->guid()}, {"isusing", 1}}}));
    // This replaces the whole state, so OutputPreOpened is now off. "isusing" falls from 1 to 0
    // although OutputUsing is still set: that bit alone does not make it 1.
    direct->setUsingState(VPrePlanMediaItem::OutputUsing);
    EXPECT_EQ(flatPrePlans().at(0).toObject().value("isusing").toInt(), 0);
    const QStringList nestedIds = idsIn(
        libraryGroupOfType(ask(&VWebSocketResponeHandler::onGetMediaLibs, "OstrevaneMsg_GetMediaLibs"), 8)
            .value("data")
            .toArray());
    // The check for `first` goes with this one: without it, an empty listing would pass as well.
    EXPECT_FALSE(nestedIds.contains(direct->guid()));
    EXPECT_TRUE(nestedIds.contains(first->guid()));
}

// ---- thumbnails ------------------------------------------------------------------------------

TEST_F(LibraryRequestsTest, ThumbnailsAreTheCachedFilesOrThePreplansPicture)
{
    using H = VWebSocketResponeHandler;
    // The video's and the picture's thumbnails: the cached JPEG files as they are.
    for (VMediaItemBase* item : {clip, picture}) {
        SCOPED_TRACE(item->name().toStdString());
        // The expected bytes are read from the cache file the item resolves to, so the test needs
        // no picture of its own to compare with.
        const QString cached = TabletThumbnails::cachedPath(item);
        ASSERT_FALSE(cached.isEmpty());
        // The added slash matters: without it, a sibling folder whose name merely starts with the
        // cache folder's name would match too.
        EXPECT_TRUE(cached.startsWith(mediaFileCache()->folder().absolutePath() + "/"));
        QFile file(cached);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QJsonObject reply = ask(&H::onGetThumbnailImage, "OstrevaneMsg_GetThumbnailImage",
                                      QJsonObject{{"id", item->guid()}});
        // The Base64 text must match the file byte for byte, so a thumbnail that was decoded and
        // encoded again on its way would fail.
        expectReply(reply, "OstrevaneMsg_GetThumbnailImage", 1,
                    QJsonObject{{"image", QString::fromLatin1(bytes.toBase64())}, {"id", item->guid()}});
        QByteArray decoded = QByteArray::fromBase64(reply.value("data").toObject().value("image").toString().toLatin1());
        // QBuffer keeps a pointer to the byte array and no copy, so `decoded` has to be a named
        // variable that outlives the reader.
        QBuffer buffer(&decoded);
        QImageReader reader(&buffer);
        // The reader is given no file name, so the format is recognised from the content.
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_FALSE(reader.read().isNull());
    }

    // A preplan: its picture in the project's thumbnail map, as PNG.
    makePrePlans();
    ASSERT_NE(first, nullptr);
    // A precondition of the requests below: the preplan's picture is found in this map under the
    // preplan's guid.
    ASSERT_TRUE(VProjectManager::instance()->thumbnailMap().contains(first->guid()));
    const QJsonObject preplanReply =
        ask(&H::onGetThumbnailImage, "OstrevaneMsg_GetThumbnailImage", QJsonObject{{"id", first->guid()}});
    EXPECT_EQ(preplanReply.value("code").toInt(), 1);
    EXPECT_EQ(preplanReply.value("data").toObject().value("id").toString(), first->guid());
    QByteArray png = QByteArray::fromBase64(preplanReply.value("data").toObject().value("image").toString().toLatin1());
    QBuffer pngBuffer(&png);
    QImageReader pngReader(&pngBuffer);
    EXPECT_EQ(pngReader.format(), "png");
    // Only the dimensions are compared with the picture in the map, not the pixels.
    EXPECT_EQ(pngReader.read().size(), VProjectManager::instance()->thumbnailMap().value(first->guid()).size());

    // Without its picture in the map: nothing, although the cache may know the id.
    const QImage kept = VProjectManager::instance()->thumbnailMap().take(first->guid());
    expectReply(ask(&H::onGetThumbnailImage, "OstrevaneMsg_GetThumbnailImage", QJsonObject{{"id", first->guid()}}),
                "OstrevaneMsg_GetThumbnailImage", 0);
    // take() removed the picture and handed it over, so it is put back under the same guid before
    // the requests that follow.
    VProjectManager::instance()->thumbnailMap().insert(first->guid(), kept);

    // Requests that name nothing.
    for (const QJsonValue& params : {QJsonValue(QJsonObject()), QJsonValue(QJsonObject{{"id", "{no-such-item}"}}),
                                     QJsonValue(QJsonObject{{"id", 42}}), QJsonValue(QJsonValue::Null)})
        expectReply(ask(&H::onGetThumbnailImage, "OstrevaneMsg_GetThumbnailImage", params),
                    "OstrevaneMsg_GetThumbnailImage", 0);
}

// The item and its path stay the same throughout, so only the change of the file itself can make
// the cached thumbnail stale.
TEST_F(LibraryRequestsTest, AThumbnailOfAChangedFileIsStaleAndNotSent)
{
    // A picture of its own, so that its change touches no other case.
    QTemporaryDir folder;
    const QString path = folder.filePath("changing.png");
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "color=c=green:size=320x200", "-frames:v", "1", path}));
    VMediaItemBase* item = enginetest::addLibraryFile(path);
    ASSERT_NE(item, nullptr);
    // The thumbnail is not there as soon as the file is added, so its path is polled until it is
    // no longer empty.
    ASSERT_TRUE(waitFor([&] { return !TabletThumbnails::cachedPath(item).isEmpty(); }));
    // The request must succeed once before the change; otherwise the 0 below could also mean that
    // there never was a thumbnail.
    EXPECT_EQ(ask(&VWebSocketResponeHandler::onGetThumbnailImage, "OstrevaneMsg_GetThumbnailImage",
                  QJsonObject{{"id", item->guid()}})
                  .value("code")
                  .toInt(),
              1);

    // Another picture under the same name: the cache entry no longer matches
    // and nothing is made on demand.
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x400", "-frames:v", "1", path}));
    expectReply(ask(&VWebSocketResponeHandler::onGetThumbnailImage, "OstrevaneMsg_GetThumbnailImage",
                    QJsonObject{{"id", item->guid()}}),
                "OstrevaneMsg_GetThumbnailImage", 0);
}

// Swaps the clip's cache file for a link, then for an oversized file, then restores it, asking
// after each step. The second half puts single paths to servablePath() directly.
TEST_F(LibraryRequestsTest, OnlyPlainFilesInsideTheCacheFolderAndOfModestSizeAreServed)
{
    const QString cached = TabletThumbnails::cachedPath(clip);
    ASSERT_FALSE(cached.isEmpty());
    QFile original(cached);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept in memory because the cache file is removed several times below and has to be restored
    // from these bytes.
    const QByteArray kept = original.readAll();
    original.close();
    auto askClip = [&] {
        return ask(&VWebSocketResponeHandler::onGetThumbnailImage, "OstrevaneMsg_GetThumbnailImage",
                   QJsonObject{{"id", clip->guid()}});
    };

    // A secret beside the cache, and the cached thumbnail made a link to it.
    QTemporaryDir outside;
    // The file outside gets the very bytes of the thumbnail. It is a valid JPEG of normal size, so
    // a refusal can only come from where it lies.
    const QString secret = outside.filePath("secret.jpg");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    // QFile::link() does not replace an existing file, so the name has to be free first.
    ASSERT_TRUE(QFile::remove(cached));
    ASSERT_TRUE(QFile::link(secret, cached));
    EXPECT_EQ(TabletThumbnails::servablePath(cached), QString());
    expectReply(askClip(), "OstrevaneMsg_GetThumbnailImage", 0);

    // A thumbnail file larger than the cap.
    ASSERT_TRUE(QFile::remove(cached));
    {
        // The inner block closes the file at its end, so the whole content is on disk before the
        // request reads it.
        QFile f(cached);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
        // As many zero bytes as the cap follow the thumbnail, so the file exceeds the cap by the
        // thumbnail's own size while its start is still an intact JPEG.
        f.write(QByteArray(int(TabletThumbnails::kMaxThumbnailBytes), '\0'));
    }
    expectReply(askClip(), "OstrevaneMsg_GetThumbnailImage", 0);

    // Back as it was: served again.
    ASSERT_TRUE(QFile::remove(cached));
    {
        QFile f(cached);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    // Shows that the refusals above followed the file's state at the time and were not remembered.
    EXPECT_EQ(askClip().value("code").toInt(), 1);

    const QString folder = mediaFileCache()->folder().absolutePath();
    // The third row climbs out of the folder and back in, ending at the same file, and is served:
    // what counts is where a path leads, not whether it contains "..". The fourth climbs out and
    // stays out. The folder itself is refused because it is not a file.
    const struct
    {
        QString path;
        bool served;
    } rows[] = {
        {cached, true},
        {folder, false},
        {folder + "/../" + QFileInfo(folder).fileName() + "/" + QFileInfo(cached).fileName(), true},
        {folder + "/../cache.dat", false},
        {secret, false},
        {"/etc/passwd", false},
        {folder + "/no such file.jpg", false},
        {QString(), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(!TabletThumbnails::servablePath(row.path).isEmpty(), row.served) << row.path.toStdString();
}

// ---- drops -----------------------------------------------------------------------------------

TEST(TabletDropGeometry, ThePreviewIsLaidOverThePanelAndTheVisibleCanvasAtTheLargerScale)
{
    // The expected points follow from a 1280 x 720 preview scaled by the larger of the two side
    // ratios. For 1280 x 1000 that is max(1, 1000/720) = 1.3889, giving 640 * 1.3889 = 888.889 and
    // 360 * 1.3889 = 500. For 1920 x 600 it is 1.5, so y is 540 * 1.5 = 810: below the panel's
    // edge and not clamped.
    const struct
    {
        QSize panel;
        double x, y;
        QPointF point;
    } panels[] = {
        {{1280, 720}, 0.5, 0.5, {640, 360}},
        {{1280, 1000}, 0.5, 0.5, {888.889, 500}},
        {{1000, 720}, 0.5, 0.5, {640, 360}},
        {{640, 360}, 0, 0, {0, 0}},
        {{1920, 1080}, 1, 1, {1920, 1080}},
        {{1920, 600}, 0.25, 0.75, {480, 810}},
    };
    for (const auto& row : panels) {
        const QPointF p = TabletGeometry::panelDropPoint(row.panel, row.x, row.y);
        // The tolerance covers expected values written with three decimals, such as 888.889.
        EXPECT_NEAR(p.x(), row.point.x(), 0.01) << row.panel.width() << "x" << row.panel.height();
        EXPECT_NEAR(p.y(), row.point.y(), 0.01) << row.panel.width() << "x" << row.panel.height();
    }

    // The same scaling on the canvas, with the visible part's corner added. For 3000 x 1080 the
    // scale is max(2.34375, 1.5), so the preview's bottom-right corner lands at 3000 and 720 *
    // 2.34375 = 1687.5. The last two rows have no width and a height of half a unit: no point is
    // made for them.
    const struct
    {
        PointRect visible;
        double x, y;
        bool made;
        QPointF point;
    } views[] = {
        {enginetest::axisRect(0, 0, 1920, 1080), 0.5, 0.5, true, {960, 540}},
        // The top-left corner is truncated; the scale is the larger one.
        {enginetest::axisRect(100.7, 50.2, 100.7 + 1280, 50.2 + 1000), 0.5, 0.5, true, {100 + 640 * 1000 / 720.0,
                                                                                         50 + 500}},
        {enginetest::axisRect(0, 0, 3000, 1080), 1, 1, true, {3000, 1687.5}},
        {enginetest::axisRect(10, 10, 10, 400), 0.5, 0.5, false, {}},
        {enginetest::axisRect(10, 10, 900, 10.5), 0.5, 0.5, false, {}},
    };
    for (const auto& row : views) {
        QPointF p;
        ASSERT_EQ(TabletGeometry::canvasDropPoint(row.visible, row.x, row.y, p), row.made);
        // The point means something only when the function returned true, so it is not read for
        // the refused rows.
        if (row.made) {
            EXPECT_NEAR(p.x(), row.point.x(), 0.01);
            EXPECT_NEAR(p.y(), row.point.y(), 0.01);
        }
    }

    // Both ends count as accepted: a drop may lie up to one preview size beside the preview, from
    // -1 to 2.
    for (double ratio : {0.0, 0.5, 1.0, -1.0, 2.0, -0.05})
        EXPECT_TRUE(TabletGeometry::ratioAccepted(ratio)) << ratio;
    // NaN needs a case of its own: it compares false with any number, so a check that merely
    // refuses values below -1 or above 2 would let it through.
    for (double ratio : {2.01, -1.5, 1e300, -1e300, std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_FALSE(TabletGeometry::ratioAccepted(ratio)) << ratio;
}

TEST_F(LibraryRequestsTest, ADropPlacesTheItemOnTheCurrentLayerAtThePointAsTheOperatorSeesIt)
{
    // A picture whose top and bottom differ, so that the panel shows which way up it landed.
    const QString path = dir.filePath("red over blue.png");
    // Two 400 x 100 fields stacked give one 400 x 200 picture, red on top. The size checks and the
    // colour samples below both rest on this.
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=400x100", "-f", "lavfi", "-i",
                                    "color=c=blue:size=400x100", "-filter_complex", "vstack", "-frames:v", "1",
                                    path}));
    VMediaItemBase* sign = enginetest::addLibraryFile(path);
    ASSERT_NE(sign, nullptr);
    // The placement is checked against the picture's own size, so the drop waits until the item is
    // ready.
    ASSERT_TRUE(waitFor([&] { return sign->initState() == InitReady; }));
    ASSERT_NE(program(), nullptr);
    // Starting from an empty program is what lets the first item found later be taken for the
    // dropped one.
    ASSERT_TRUE(program()->fileItems(-1).isEmpty());

    // The visible part of the canvas depends on the panel, so the expected point is worked out
    // from it and not written as a constant.
    PointRect visible;
    surface()->visibleCanvasQuad(visible);
    QPointF expected;
    ASSERT_TRUE(TabletGeometry::canvasDropPoint(visible, 0.3, 0.4, expected));

    // Forgets the commands sent so far, so that the Add found further down must stem from this
    // drop.
    link.clear();
    const QJsonObject reply = ask(&VWebSocketResponeHandler::onDropFile, "OstrevaneMsg_DropFile",
                                  QJsonObject{{"id", sign->guid()}, {"x-ratio", 0.3}, {"y-ratio", 0.4}});
    expectReply(reply, "OstrevaneMsg_DropFile", 1);
    drain();

    // Exactly one item: a drop carried out twice would fail here.
    const QList<VProgramFileItemBase*> items = program()->fileItems(-1);
    ASSERT_EQ(items.size(), 1);
    VProgramFileItemBase* dropped = items.first();
    EXPECT_EQ(dropped->media(), sign);
    EXPECT_EQ(dropped->layer(), program()->currentLayer());
    // Centred on the canvas point at the picture's own size.
    const PointRect placed = dropped->placement();
    // The middle of two opposite corners is the centre. Width and height are then measured along
    // the top and the left edge: 400, and 200 from the two stacked fields.
    EXPECT_NEAR((placed.ltx + placed.rbx) / 2, expected.x(), 1.0);
    EXPECT_NEAR((placed.lty + placed.rby) / 2, expected.y(), 1.0);
    EXPECT_NEAR(placed.rtx - placed.ltx, 400, 1.0);
    EXPECT_NEAR(placed.lby - placed.lty, 200, 1.0);
    // Through the same commands as a local drop: the peers get the add and the play state.
    EXPECT_TRUE(link.types().contains(CmdImpl::ProgramFile::Add::Type));
    // The file list the tablet asks for next holds it.
    const QJsonArray list =
        ask(&VWebSocketResponeHandler::onUpdateProgFileList, "OstrevaneMsg_UpdateProgFileList").value("data").toArray();
    ASSERT_EQ(list.size(), 1);
    // The entry's "id" is the guid of the item in the program, not that of the library item it
    // shows.
    EXPECT_EQ(list.at(0).toObject().value("id").toString(), dropped->guid());

    // The panel as the operator sees it: red above blue where the drop put it.
    const PointRect onSurface = surface()->mapRect(placed);
    // A quarter and three quarters down the picture are the middles of the red and the blue half,
    // as far from the seam between them as possible. A picture shown upside down would swap the
    // two colours.
    const QPoint upper(int((onSurface.ltx + onSurface.rbx) / 2), int(onSurface.lty + (onSurface.lby - onSurface.lty) / 4));
    const QPoint lower(int((onSurface.ltx + onSurface.rbx) / 2), int(onSurface.lty + (onSurface.lby - onSurface.lty) * 3 / 4));
    // Both points are checked to lie inside the image first: && stops there, so pixel() is not
    // called with coordinates outside it.
    savePanelShot("tablet_drop.png", [&](const QImage& shown) {
        return QRect(QPoint(0, 0), shown.size()).contains(upper) && QRect(QPoint(0, 0), shown.size()).contains(lower) &&
               enginetest::near(shown.pixel(upper), qRgb(255, 0, 0)) &&
               enginetest::near(shown.pixel(lower), qRgb(0, 0, 255));
    });
}

// Here a code of 1 does not mean that something was dropped: requests with absent or empty params
// are answered with 1 and still leave the program empty. So each case checks the program as well
// as the reply.
TEST_F(LibraryRequestsTest, DropsThatCannotBeCarriedOutAreRefusedAndChangeNothing)
{
    // The error object that replies with code 0 are expected to carry as data.
    const QJsonObject refused = unknownError();
    const QString id = picture->guid();
    const struct
    {
        const char* what;
        QJsonValue params;
        int code;
    } rows[] = {
        {"no params", QJsonValue(QJsonValue::Null), 1},
        {"empty params", QJsonObject(), 1},
        {"no item of the id", QJsonObject{{"id", "{no-such-item}"}, {"x-ratio", 0.5}, {"y-ratio", 0.5}}, 0},
        {"no id", QJsonObject{{"x-ratio", 0.5}, {"y-ratio", 0.5}}, 0},
        {"a huge ratio", QJsonObject{{"id", id}, {"x-ratio", 1e300}, {"y-ratio", 0.5}}, 0},
        {"a negative huge ratio", QJsonObject{{"id", id}, {"x-ratio", 0.5}, {"y-ratio", -1e300}}, 0},
        {"far beside the preview", QJsonObject{{"id", id}, {"x-ratio", 3}, {"y-ratio", 0.5}}, 0},
    };
    // A row with code 1 expects no data at all, a row with code 0 the error object. The ratio 3 is
    // refused because 2 is the largest accepted.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QJsonObject reply = ask(&VWebSocketResponeHandler::onDropFile, "OstrevaneMsg_DropFile", row.params);
        expectReply(reply, "OstrevaneMsg_DropFile", row.code, row.code ? QJsonValue(QJsonValue::Undefined) : refused);
        // Drained before looking, so that an item placed with a delay would still be noticed.
        drain();
        EXPECT_TRUE(program()->fileItems(-1).isEmpty());
    }

    // Not a finite number: the JSON reader never makes one, the check holds all the same.
    const double infinite = std::numeric_limits<double>::infinity();
    for (const QJsonObject& params : {QJsonObject{{"id", id}, {"x-ratio", infinite}, {"y-ratio", 0.5}},
                                      QJsonObject{{"id", id}, {"x-ratio", 0.5}, {"y-ratio", std::nan("")}}}) {
        expectReply(ask(&VWebSocketResponeHandler::onDropFile, "OstrevaneMsg_DropFile", params),
                    "OstrevaneMsg_DropFile", 0, refused);
        EXPECT_TRUE(program()->fileItems(-1).isEmpty());
    }

    // Missing ratios are the preview's top-left corner.
    expectReply(ask(&VWebSocketResponeHandler::onDropFile, "OstrevaneMsg_DropFile", QJsonObject{{"id", id}}),
                "OstrevaneMsg_DropFile", 1);
    drain();
    ASSERT_EQ(program()->fileItems(-1).size(), 1);
    PointRect visible;
    surface()->visibleCanvasQuad(visible);
    const PointRect placed = program()->fileItems(-1).first()->placement();
    // The picture is centred on the corner, so its left edge lies half its width to the left of
    // it. The bound is one-sided: it rules out a drop further right, with one unit of slack for
    // the truncated corner.
    EXPECT_LE(placed.ltx, std::trunc(visible.ltx) + 1);

    // Without a program edit panel nothing can be dropped.
    VWebSocketManager::instance()->setProgramEditPanel(nullptr);
    expectReply(ask(&VWebSocketResponeHandler::onDropFile, "OstrevaneMsg_DropFile",
                    QJsonObject{{"id", id}, {"x-ratio", 0.5}, {"y-ratio", 0.5}}),
                "OstrevaneMsg_DropFile", 0, refused);
    drain();
    // Still the one item from the corner drop before.
    EXPECT_EQ(program()->fileItems(-1).size(), 1);
}

// ---- through the link ------------------------------------------------------------------------

TEST_F(LibraryRequestsTest, ATabletOverLoopbackListsTheLibraryAndDropsAPicture)
{
    // The same listing and drop as above, but sent as text over a socket, so that the
    // authentication and the dispatch by message name are covered too.
    VConfiger* settings = VConfiger::instance();
    const QString password = QStringLiteral("tablet test secret");
    settings->setValue("OstrevanePassword", password);
    settings->setValue("CouldControlEnable", true);
    VWebSocketManager* manager = VWebSocketManager::instance();
    // Password and enable setting are written before the restart, so the manager starts with both
    // in place.
    manager->stop();
    manager->start();
    ASSERT_TRUE(manager->isListening());

    {
        // The client lives in this inner block: its end destroys the socket while the manager
        // still runs, which the wait after the block depends on.
        TabletClient tablet;
        ASSERT_TRUE(tablet.open(manager->serverPort()));
        const QJsonObject welcome =
            tablet.send("OstrevaneMsg_Authentication", "auth-1",
                        QJsonObject{{"password", password}, {"deviceid", "pad-7"}});
        // The requests below use this same connection, so there is no point in going on without a
        // successful login.
        ASSERT_EQ(welcome.value("code").toInt(), 1) << QJsonDocument(welcome).toJson().toStdString();

        const QJsonObject libs = tablet.send("OstrevaneMsg_GetMediaLibs", "libs-1");
        EXPECT_EQ(libs.value("code").toInt(), 1);
        // Membership is enough here; the exact shape of the listing is compared in the tests
        // above.
        EXPECT_TRUE(idsIn(libraryGroupOfType(libs, 1).value("data").toArray()).contains(picture->guid()));

        const QJsonObject dropped =
            tablet.send("OstrevaneMsg_DropFile", "drop-1",
                        QJsonObject{{"id", picture->guid()}, {"x-ratio", 0.5}, {"y-ratio", 0.5}});
        EXPECT_EQ(dropped.value("OstrevaneMsg").toString(), "OstrevaneMsg_DropFile");
        EXPECT_EQ(dropped.value("code").toInt(), 1) << QJsonDocument(dropped).toJson().toStdString();
        // Polled because the reply does not prove that the item is already in the program.
        ASSERT_TRUE(waitFor([&] { return program()->fileItems(-1).size() == 1; }, kWaitMs));
        EXPECT_EQ(program()->fileItems(-1).first()->media(), picture);

        const QJsonObject files = tablet.send("OstrevaneMsg_UpdateProgFileList", "files-1");
        const QJsonArray entries = files.value("data").toArray();
        ASSERT_EQ(entries.size(), 1);
        // In a file entry the library item sits under "media", apart from the entry's own id.
        EXPECT_EQ(entries.at(0).toObject().value("media").toObject().value("id").toString(), picture->guid());
    }
    // The manager learns of the closed socket through events, so its list of connections empties
    // only after a while.
    EXPECT_TRUE(waitFor([&] { return manager->connections().isEmpty(); }, kWaitMs));
    manager->stop();
    // VConfiger is one shared instance, so values written here would otherwise carry over into
    // tests that run later in the same process.
    settings->setValue("CouldControlEnable", false);
    settings->setValue("OstrevanePassword", QString());
}

}  // namespace
