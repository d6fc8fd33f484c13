// The pushes that follow the media library, the preplans and the editing
// surface, on a real project and engine, received by a real WebSocket
// client: thumbnails are the cache's own files (and only files that really
// lie in the cache's folder, of a bounded size) or, for a preplan, the PNG of
// the project's picture; the library push lists the preplans by the
// preplan-group list; the canvas view follows the edit panel once the play
// page has handed it over.
#include "tests/tablet/pushesfixture.h"

#include "commands/medialibrarycommands.h"
#include "commands/playlistcommands.h"
#include "media/mediafilecache.h"
#include "media/mediagroup.h"
#include "media/playlistmediaitem.h"
#include "media/preplanmediaitem.h"
#include "media/thumbnails.h"
#include "panels/programeditwidget.h"
#include "tablet/tabletthumbnails.h"
#include "renderedit/rendereditwidget.h"

#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>

namespace {

using namespace tabletpushtest;

// A message without data yields an empty string here, so it does not match a real guid.
bool hasId(const QJsonObject& message, const QString& id)
{
    return message.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString() == id;
}

// Adds a way to ask for one item's thumbnail and wait for the push that answers it, which the
// thumbnail tests below share.
class TabletLibraryPushesTest : public TabletPushesTest
{
protected:
    // The thumbnail push of the item, after asking the thumbnail getter for
    // it as a library tile does.
    QJsonObject thumbnailPush(VMediaItemBase* item)
    {
        // Messages that have already come are taken off first. Otherwise an earlier push for the
        // same item could be mistaken for the answer to this request.
        tablet->untilMarker();
        VThumbnailGetter::instance()->request(item);
        drain();
        const QString id = item->guid();
        // A failed push has no data and so no id. It has to be accepted without knowing its item,
        // or the caller would wait in vain for a refusal.
        return tablet->take(QStringLiteral("UpdateThumbnailImage"), [&id](const QJsonObject& m) {
            return hasId(m, id) || !m.contains(QStringLiteral("data"));
        });
    }
};

// The image must be the very bytes of the cached file. Decoding and encoding it again could give
// the same picture but other bytes, and would fail here.
TEST_F(TabletLibraryPushesTest, AFilesThumbnailIsTheCachedFileAsItIs)
{
    QString cached;
    // The path is only handed to the callback. If it is not called, the path stays empty and
    // opening the file below fails the case.
    ASSERT_TRUE(mediaFileCache()->lookup(
        thumbnailKey(clip->path()),
        [&cached](const QString& path) {
            cached = path;
            return true;
        },
        false));
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty());

    const QJsonObject push = thumbnailPush(clip);
    ASSERT_FALSE(push.isEmpty());
    EXPECT_EQ(push.value(QStringLiteral("code")).toInt(), 1);
    ASSERT_TRUE(hasId(push, clip->guid()));
    const QString image = push.value(QStringLiteral("data")).toObject().value(QStringLiteral("image")).toString();
    EXPECT_EQ(QByteArray::fromBase64(image.toLatin1()), bytes);
    EXPECT_FALSE(image.contains(QLatin1Char('\n')));
}

// The same playlist is asked for four times while the file at its cache path is replaced, so the
// outcome depends only on what lies at that path at the moment of the request.
TEST_F(TabletLibraryPushesTest, APlaylistsThumbnailIsSentOnlyFromABoundedFileInTheCacheFolder)
{
    st_PlayListParam record;
    record.name = QStringLiteral("Evening list");
    st_PlayListParam::_PlayItemInfo entry;
    entry.media = clip;
    entry.resourceid = clip->guid();
    entry.path = clip->path();
    entry.playTime = 5000;
    record.entries << entry;
    const QString id = VSafeObjectRegistry::createGuid();
    const Any made = VCMD::runCommand(std::make_shared<CmdImpl::Media::AddPlaylist>(id, record));
    // The type test is exact: the command has to return the base class pointer, and a pointer to a
    // derived class would not match.
    ASSERT_EQ(made.type(), typeid(VMediaItemBase*));
    VMediaItemBase* playlist = made.cast<VMediaItemBase*>();
    ASSERT_NE(playlist, nullptr);
    drain();

    // The playlist's picture is found in the cache by its guid, whereas the clip above was looked
    // up by a key made from its path.
    const QString stored = mediaFileCache()->thumbnailPath(id);
    ASSERT_FALSE(stored.isEmpty());
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    ASSERT_FALSE(original.isEmpty());

    // The file outside holds the same bytes as the real thumbnail. A refusal of the link is
    // therefore due to where the file lies and not to its content.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString secret = outside.filePath(QStringLiteral("secret.jpg"));
    QFile secretFile(secret);
    ASSERT_TRUE(secretFile.open(QIODevice::WriteOnly));
    secretFile.write(original);
    secretFile.close();

    // The rows must run in this order, since each one starts from what the row before left at the
    // stored path. The first needs the untouched file, and the last removes the oversized one.
    const struct
    {
        const char* what;
        std::function<bool()> prepare;
        int code;
    } cases[] = {
        {"the cached file", [] { return true; }, 1},
        {"a link to a file outside the cache folder",
         [&] { return QFile::remove(stored) && QFile::link(secret, stored); },
         0},
        {"a file larger than the cap",
         [&] {
             // The path is still a link at this point. Removing it first takes away the link
             // itself; opening it for writing would follow it and overwrite the file outside.
             QFile::remove(stored);
             QFile big(stored);
             // The file is one byte over the limit, and the count returned by the write confirms
             // it. It is closed when the function returns, so its full size is on disk before the
             // push is requested.
             return big.open(QIODevice::WriteOnly) &&
                    big.write(QByteArray(int(TabletThumbnails::kMaxThumbnailBytes) + 1, 'x')) == TabletThumbnails::kMaxThumbnailBytes + 1;
         },
         0},
        {"no file any more", [&] { return QFile::remove(stored); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.prepare());
        const QJsonObject push = thumbnailPush(playlist);
        ASSERT_FALSE(push.isEmpty());
        EXPECT_EQ(push.value(QStringLiteral("code")).toInt(), c.code);
        if (c.code == 1) {
            ASSERT_TRUE(hasId(push, id));
            const QString image = push.value(QStringLiteral("data")).toObject().value(QStringLiteral("image")).toString();
            EXPECT_EQ(QByteArray::fromBase64(image.toLatin1()), original);
        } else {
            // A refusal carries neither an image nor the item's id.
            EXPECT_FALSE(push.contains(QStringLiteral("data")));
        }
    }
}

// Follows one preplan from saving to removal: its picture, the marks for output and editing, and
// the message that it was added. The parts build on each other, so the marker calls between them
// keep the pushes of one step out of the next.
TEST_F(TabletLibraryPushesTest, APrePlanIsPushedWithItsPictureMarksAndArrival)
{
    VPrePlanMediaItem* preplan = savePrePlan(QStringLiteral("Opening"), {clip});
    ASSERT_NE(preplan, nullptr);
    const QString id = preplan->guid();

    // The picture saved with it lives only in the project's thumbnail map:
    // it is sent as PNG.
    const QImage saved = VProjectManager::instance()->thumbnailMap().value(id);
    ASSERT_FALSE(saved.isNull());
    ASSERT_TRUE(mediaFileCache()->thumbnailPath(id).isEmpty());
    // Saving already triggers this push. It is taken directly, without a request of its own, as
    // the helper would first throw away what has arrived.
    QJsonObject push = tablet->take(QStringLiteral("UpdateThumbnailImage"),
                                    [&id](const QJsonObject& m) { return hasId(m, id); });
    ASSERT_FALSE(push.isEmpty());
    EXPECT_EQ(push.value(QStringLiteral("code")).toInt(), 1);
    const QByteArray png = QByteArray::fromBase64(
        push.value(QStringLiteral("data")).toObject().value(QStringLiteral("image")).toString().toLatin1());
    // The first eight bytes are the fixed signature of a PNG file. After that only the picture's
    // size is compared, not its pixels.
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), saved.size());

    // Without a picture in the map there is nothing to send.
    VProjectManager::instance()->thumbnailMap().remove(id);
    tablet->untilMarker();
    push = thumbnailPush(preplan);
    ASSERT_FALSE(push.isEmpty());
    EXPECT_EQ(push.value(QStringLiteral("code")).toInt(), 0);
    EXPECT_FALSE(push.contains(QStringLiteral("data")));
    tablet->untilMarker();

    // The preplan on the output and the one being edited.
    VMediaManager* library = VMediaManager::instance();
    library->setCurrentPrePlan(preplan);
    drain();
    QList<QJsonObject> got = tablet->untilMarker();
    // Comparing against the single name also shows that the change caused no other push.
    ASSERT_EQ(TabletClient::names(got), "UpdatePrePlanUsingMark");
    // Which preplan is being edited at this point is read from the library, and the field is
    // expected to be an empty string when there is none.
    const QString editing = library->pendingPrePlan() ? library->pendingPrePlan()->guid() : QString();
    EXPECT_EQ(got[0].value(QStringLiteral("data")).toObject(),
              (QJsonObject{{"outPutingPrePlanId", id}, {"editingPrePlanId", editing}}));
    // The same preplan may hold both roles, and then both fields carry its id.
    library->setPendingPrePlan(preplan);
    drain();
    got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "UpdatePrePlanUsingMark");
    EXPECT_EQ(got[0].value(QStringLiteral("data")).toObject(),
              (QJsonObject{{"outPutingPrePlanId", id}, {"editingPrePlanId", id}}));

    // A preplan announced as added; one gone before its message arrives sends nothing.
    VMsgEngine::instance()->postData(MsgId::PreplanAdded, preplan, true);
    drain();
    got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "PrePlanAddComplete");
    // The flag isusing is expected to be false here even though this preplan is both the current
    // and the pending one.
    EXPECT_EQ(got[0].value(QStringLiteral("data")).toObject(),
              (QJsonObject{{"type", 0x20000}, {"name", "Opening"}, {"id", id}, {"isusing", false}}));
    // The order matters: the message is queued, then the preplan is removed, and only the drain
    // delivers the message. Draining between the two would announce a preplan that still exists.
    VMsgEngine::instance()->postData(MsgId::PreplanAdded, preplan, true);
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Remove>(id));
    ASSERT_EQ(library->getMediaItem(id), nullptr);
    drain();
    // Only the one name is searched for, since the removal may well send pushes of its own.
    EXPECT_EQ(TabletClient::names(tablet->untilMarker()).find("PrePlanAddComplete"), std::string::npos);
}

// Preplans are sent nested under the groups of the list, while the clips are a flat array. One
// preplan is put in a group the list does not know, to show that the list decides what is sent.
TEST_F(TabletLibraryPushesTest, TheLibraryPushListsPrePlansByThePrePlanGroupList)
{
    VPrePlanMediaItem* listed = savePrePlan(QStringLiteral("Listed"), {clip});
    VPrePlanMediaItem* stray = savePrePlan(QStringLiteral("Stray"), {picture});
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(stray, nullptr);
    stray->setPlanGroup(QStringLiteral("a group the list does not hold"));
    const QStringList groupNames = groups->groupNames();
    ASSERT_FALSE(groupNames.isEmpty());
    ASSERT_TRUE(groupNames.contains(listed->planGroup()));
    // Saving the two preplans has caused pushes of its own, which must not count as the answer to
    // the message posted next.
    tablet->untilMarker();

    VMsgEngine::instance()->postMessage(MsgId::TabletMediaLibrary, false);
    drain();
    const QList<QJsonObject> got = tablet->untilMarker();
    ASSERT_EQ(TabletClient::names(got), "UpdateMediaLibs");
    const QJsonObject push = got[0];
    EXPECT_EQ(push.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_FALSE(push.contains(QStringLiteral("data")));
    const QJsonArray libraries = push.value(QStringLiteral("MediaLibs")).toArray();

    // The expected types are taken from the project's own groups in their order, so the case does
    // not depend on how many there are. Groups of types other than 1, 2, 8 and 32 are left out of
    // the push.
    QList<int> expectedTypes;
    for (const VMediaGroup* group : VMediaManager::instance()->mediaGroups())
        if (group->type() == 1 || group->type() == 2 || group->type() == 8 || group->type() == 32)
            expectedTypes << group->type();
    QList<int> types;
    for (const QJsonValue& library : libraries)
        types << library.toObject().value(QStringLiteral("MediaGrouptype")).toInt();
    ASSERT_EQ(types, expectedTypes);

    for (const QJsonValue& value : libraries) {
        const QJsonObject library = value.toObject();
        const QJsonArray data = library.value(QStringLiteral("data")).toArray();
        if (library.value(QStringLiteral("MediaGrouptype")).toInt() == 1) {
            EXPECT_TRUE(data.contains(QJsonObject{{"isGroup", false}, {"type", clip->type()},
                                                  {"name", clip->name()}, {"id", clip->guid()}}));
            continue;
        }
        if (library.value(QStringLiteral("MediaGrouptype")).toInt() != 8)
            continue;
        // A group without preplans is listed too, so both lists have the same length and can be
        // compared by index.
        ASSERT_EQ(data.size(), groupNames.size());
        for (int i = 0; i < data.size(); ++i) {
            const QJsonObject group = data[i].toObject();
            EXPECT_EQ(group.value(QStringLiteral("isGroup")).toBool(), true);
            EXPECT_EQ(group.value(QStringLiteral("name")).toString(), groupNames[i]);
            const QJsonArray preplans = group.value(QStringLiteral("data")).toArray();
            // The array must equal the one listed preplan exactly and all other groups must be
            // empty, which together prove that the stray one appears nowhere.
            if (groupNames[i] == listed->planGroup())
                EXPECT_EQ(preplans, (QJsonArray{QJsonObject{{"isGroup", false}, {"type", 0x20000},
                                                            {"name", "Listed"}, {"id", listed->guid()}}}));
            else
                EXPECT_TRUE(preplans.isEmpty());
        }
    }
}

// The view is first changed while the manager has no panel, then scrolled after the hand-over, so
// a push can only come from the second part.
TEST_F(TabletLibraryPushesTest, TheCanvasViewFollowsTheEditPanelOnceItIsHandedOver)
{
    VProgramEditWidget* previous = manager->programEditPanel();
    // The manager is shared between cases, so the earlier panel is put back however this one ends.
    const auto restore = qScopeGuard([&] { manager->setProgramEditPanel(previous); });
    manager->setProgramEditPanel(nullptr);

    VProgramEditWidget panel;
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    VRenderEditWidget* surface = panel.renderEditWidget();
    // A fixed ratio keeps the expected offsets from varying with the screen the test runs on.
    surface->pixelRatio = 1.0f;
    panel.setCanvas(output);
    surface->rebuildZoomLevels();
    surface->updateScrollRange();
    // Zooming in makes part of the canvas fall outside the view, which gives the scroll to 100, 50
    // below room to move.
    for (int i = 0; i < 3; ++i)
        surface->onBtnScaleAdd();
    drain();
    EXPECT_EQ(TabletClient::names(tablet->untilMarker()), "") << "no panel handed over yet";

    manager->setProgramEditPanel(&panel);
    surface->setScrollPos(100, 50);
    drain();
    const QList<QJsonObject> got = tablet->untilMarker();
    ASSERT_FALSE(got.isEmpty());
    // Scrolling may send more than one push, for instance one per direction. All must be of this
    // kind, and only the last is compared because it holds the final position.
    for (const QJsonObject& message : got)
        EXPECT_EQ(message.value(QStringLiteral("OstrevaneMsg")).toString(), "OstrevaneMsg_UpdateViewCanvasInfo");
    PointRect visible;
    // The visible size depends on the widget's layout and is read from the surface. The offsets
    // are checked against the constants first, so the expected object does not rest on the surface
    // alone.
    surface->visibleCanvasQuad(visible);
    EXPECT_EQ(int(visible.ltx), 100);
    EXPECT_EQ(int(visible.lty), 50);
    EXPECT_EQ(got.last().value(QStringLiteral("data")).toObject(),
              (QJsonObject{{"cavasXOffset", 100},
                           {"cavasYOffset", 50},
                           {"canvasViewWidth", int(visible.rtx - visible.ltx)},
                           {"canvasViewHeight", int(visible.lby - visible.lty)},
                           {"canvasWidth", 1920},
                           {"canvasHeight", 1080}}));
    // The canvas is detached while both it and the panel still exist.
    panel.setCanvas(nullptr);
}

}  // namespace
