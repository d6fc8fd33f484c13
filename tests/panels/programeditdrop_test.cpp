// Dropping media on the program edit panel and the media drag-and-drop format,
// with synthetic drag events on a recording engine.

#include "programeditdropfixture.h"

#include "core/configer.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "media/effectmediaitem.h"
#include "media/entrancemediaitem.h"
#include "media/filemediaitem.h"
#include "media/office/officemedia.h"
#include "media/preplanmediaitem.h"
#include "ui/guitestkit.h"
#include "ui/tipdlg.h"

#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QUrl>

using namespace droptest;

namespace {

// Both strings stay empty when no box appears, so comparing them with the expected wording also
// proves that the box came up.
struct BoxSeen
{
    QString title;
    QString text;
};

// Answers the next modal box with the button and records what it said.
void answerBox(BoxSeen& seen, int button)
{
    // Has to be called before the action that opens the box, because a modal box holds up its
    // caller until it is answered. The button is captured by value but seen by reference, so the
    // caller's BoxSeen must still exist when the box shows.
    UiTest::whenShown([&seen, button](QDialog* wrapper, VFrameDialog* frame) {
        seen.title = wrapper->windowTitle();
        if (auto* box = qobject_cast<VTipDlg*>(frame)) {
            // Only a VTipDlg yields a text. The title is taken from the wrapper window, and from
            // the box itself only if the wrapper has none.
            seen.text = box->textLabel()->text();
            if (seen.title.isEmpty())
                seen.title = box->windowTitle();
        }
        // Without a matching button the wrapper is rejected, so an unexpected dialog ends its
        // modal loop and the test fails on its expectations instead of hanging.
        if (QAbstractButton* b = frame ? UiTest::buttonWithCode(frame, button) : nullptr)
            b->click();
        else
            wrapper->reject();
    });
}

}  // namespace

// ---- the drag-and-drop format ------------------------------------------------------------------

TEST(MediaDragFormat, EveryKindThatExistsCarriesItsDragWord)
{
    initEffectCatalogue();
    const struct
    {
        int type;
        const char* word;
    } files[] = {{1, "vmedia/video"}, {2, "vmedia/audio"}, {4, "vmedia/picture"}};
    for (const auto& f : files) {
        // The path does not matter here: the drag word is expected to follow from the type number
        // alone.
        VFileMediaItem item(f.type, VSafeObjectRegistry::createGuid(), QStringLiteral("/nowhere/x"));
        EXPECT_EQ(item.mimeType(), QString::fromLatin1(f.word)) << f.type;
    }
    VEntranceMeidaItem tile(VSafeObjectRegistry::createGuid(), VEntranceDescription{});
    EXPECT_EQ(tile.mimeType(), "vmedia/entrance");
    VEffectMediaItem effect(26, getEffectParams(26));
    EXPECT_EQ(effect.mimeType(), "vmedia/effect");
}

TEST(MediaDragFormat, MayBePlacedFollowsKindAndState)
{
    // The first four rows show that type 1 needs to be both ready and present: changing either one
    // makes it unplaceable. Type 64 differs, since opening still blocks it while failed with a
    // missing source does not, and type 16 is placeable in that last state too.
    const struct
    {
        int type;
        int init;
        int source;
        bool placeable;
    } rows[] = {
        {1, InitReady, SourcePresent, true},     {1, InitOpening, SourcePresent, false},
        {1, InitFailed, SourcePresent, false},   {1, InitReady, SourceMissing, false},
        {4, InitReady, SourcePresent, true},     {2, InitFailed, SourcePresent, false},
        {64, InitOpening, SourcePresent, false}, {64, InitFailed, SourceMissing, true},
        {0x8000, InitReady, SourcePresent, true}, {16, InitFailed, SourceMissing, true},
    };
    for (const auto& r : rows) {
        VFileMediaItem item(r.type, VSafeObjectRegistry::createGuid(), QStringLiteral("/nowhere/x"));
        item.setInitState(r.init);
        item.setSourceState(r.source);
        EXPECT_EQ(MediaDrag::mayBePlaced(&item), r.placeable) << r.type << " " << r.init << " " << r.source;
    }
    // A null item is answered with false, so callers may pass the result of a failed lookup.
    EXPECT_FALSE(MediaDrag::mayBePlaced(nullptr));
}

TEST(MediaDragFormat, GuidPayloadIsOneDataStreamString)
{
    const QString guid = QStringLiteral("{12345678-1234-1234-1234-123456789abc}");
    const QByteArray data = MediaDrag::encodeGuid(guid);
    // Read back with a plain QDataStream and not only with decodeGuid, so the byte format itself
    // is fixed. A matching change to both encodeGuid and decodeGuid would still fail here.
    QDataStream in(data);
    QString read;
    in >> read;
    EXPECT_EQ(read, guid);
    EXPECT_EQ(MediaDrag::decodeGuid(data), guid);
    EXPECT_TRUE(MediaDrag::decodeGuid(QByteArray()).isEmpty());
    // A serialised QString starts with a four-byte length, so two bytes cannot even hold that.
    // Cut-off data must give an empty guid, just as no data does.
    EXPECT_TRUE(MediaDrag::decodeGuid(QByteArray("\x7f\xff", 2)).isEmpty());
}

TEST(MediaDragFormat, ReceiversMatchByName)
{
    // An empty canvas value means that no format is accepted. The plain preplan word is refused,
    // but with the structure marker appended it is a different name and passes. In the mixed row
    // the search must step over two unusable formats to reach the video.
    const struct
    {
        QStringList formats;
        QString canvas;  // what the program edit panel accepts by
    } rows[] = {
        {{"vmedia/preplan"}, {}},
        {{";vnode"}, {}},
        {{"vmedia/preplan;vnode"}, "vmedia/preplan;vnode"},
        {{"text/plain", "vmedia/preplan", "vmedia/video"}, "vmedia/video"},
        {{"vmedia/effect"}, "vmedia/effect"},
    };
    for (const auto& r : rows) {
        QMimeData data;
        // The payload is empty because the choice is made by format name alone.
        for (const QString& f : r.formats)
            data.setData(f, QByteArray());
        EXPECT_EQ(MediaDrag::canvasEnterFormat(&data), r.canvas) << r.formats.join(',').toStdString();
    }
    // The preplan rule of the library views.
    EXPECT_TRUE(MediaDrag::passesPrePlanRule("vmedia/preplan", 0x20000));
    // The mask 0x20000 lets the preplan word through and keeps the video out. 0xFCFAFF has exactly
    // that bit clear, since its top byte 0xFC lacks the value 2, so there the preplan is refused
    // and the picture passes, with the structure marker making no difference.
    EXPECT_FALSE(MediaDrag::passesPrePlanRule("vmedia/video", 0x20000));
    EXPECT_FALSE(MediaDrag::passesPrePlanRule("vmedia/preplan;vnode", 0xFCFAFF));
    EXPECT_TRUE(MediaDrag::passesPrePlanRule("vmedia/picture;vnode", 0xFCFAFF));
    EXPECT_TRUE(MediaDrag::isStructureFormat(";vnode"));
    EXPECT_TRUE(MediaDrag::isEntranceFormat("vmedia/entrance"));
}

TEST_F(DropPanelTest, ListDragBuildsItsFormatsCumulatively)
{
    const MediaFiles& files = mediaFiles();
    ASSERT_EQ(files.videos.size(), 3);
    ASSERT_FALSE(files.picture.isEmpty());
    VMediaItemBase* a = libraryItem(files.videos[0]);
    VMediaItemBase* b = libraryItem(files.videos[1]);
    VMediaItemBase* picture = libraryItem(files.picture);
    ASSERT_TRUE(a && b && picture);
    // The thumbnails are set by hand so that the size of the drag pixmap can be checked: 160 x 90
    // comes out as 64 x 36.
    a->setThumbnail(QPixmap(160, 90), false);
    b->setThumbnail(QPixmap(160, 90), false);

    // Two videos: the second guid under the word written twice.
    MediaDrag::Package two = MediaDrag::listDrag({a, b});
    ASSERT_TRUE(two.mimeData);
    // QMimeData holds one payload per format name, so a second video under the same word would
    // overwrite the first. Repeating the word gives it a name of its own, and mediaGuids must
    // return both guids in row order.
    EXPECT_EQ(two.mimeData->formats(), (QStringList{"vmedia/video", "vmedia/videovmedia/video"}));
    EXPECT_EQ(MediaDrag::mediaGuids(two.mimeData.get()), (QStringList{a->guid(), b->guid()}));
    EXPECT_EQ(two.action, Qt::MoveAction);
    EXPECT_EQ(two.pixmap.size(), QSize(64, 36));

    // A group row and a picture: one format with the structure marker.
    VMediaGroup* group = VMediaManager::instance()->getMediaGroup(1);
    MediaDrag::Package mixed = MediaDrag::listDrag({group, picture});
    ASSERT_TRUE(mixed.mimeData);
    // The group contributes only the marker, appended to the picture's word. The payload under the
    // combined name is still the picture's guid alone.
    EXPECT_EQ(mixed.mimeData->formats(), QStringList{"vmedia/picture;vnode"});
    EXPECT_EQ(MediaDrag::guidOf(mixed.mimeData.get(), "vmedia/picture;vnode"), picture->guid());

    // Only groups: the lone marker with empty data and no pixmap.
    MediaDrag::Package groups = MediaDrag::listDrag({group});
    ASSERT_TRUE(groups.mimeData);
    EXPECT_EQ(groups.mimeData->formats(), QStringList{";vnode"});
    EXPECT_TRUE(groups.mimeData->data(";vnode").isEmpty());
    EXPECT_TRUE(groups.pixmap.isNull());

    // A disabled row adds nothing; no selection starts no drag.
    b->setEnabled(false);
    MediaDrag::Package enabledOnly = MediaDrag::listDrag({b, a});
    b->setEnabled(true);
    EXPECT_EQ(enabledOnly.mimeData->formats(), QStringList{"vmedia/video"});
    EXPECT_EQ(MediaDrag::mediaGuids(enabledOnly.mimeData.get()), QStringList{a->guid()});
    // A package without mime data is the sign that no drag should start, so callers have to test
    // it before using the other fields.
    EXPECT_FALSE(MediaDrag::listDrag({}).mimeData);
}

TEST(MediaDragFormat, TileDragOfReadyAndMissingItems)
{
    VFileMediaItem ready(1, VSafeObjectRegistry::createGuid(), QStringLiteral("/nowhere/ready.mp4"));
    ready.setInitState(InitReady);
    ready.setSourceState(SourcePresent);
    // A square thumbnail, unlike the 160 x 90 ones of the list drag, yet the pixmap is again 64 x
    // 36: its size does not follow the shape of the thumbnail.
    ready.setThumbnail(QPixmap(100, 100), false);
    MediaDrag::Package drag = MediaDrag::tileDrag(&ready);
    ASSERT_TRUE(drag.mimeData);
    EXPECT_EQ(drag.mimeData->formats(), QStringList{"vmedia/video"});
    EXPECT_EQ(MediaDrag::guidOf(drag.mimeData.get(), "vmedia/video"), ready.guid());
    EXPECT_EQ(drag.pixmap.size(), QSize(64, 36));
    // A tile drag offers a copy, where the list drag offers a move.
    EXPECT_EQ(drag.action, Qt::CopyAction);

    VFileMediaItem missing(1, VSafeObjectRegistry::createGuid(), QStringLiteral("/nowhere/missing.mp4"));
    missing.setInitState(InitReady);
    missing.setSourceState(SourceMissing);
    missing.setThumbnail(QPixmap(100, 100), false);
    // A ready item whose source is missing still starts a drag, but one that carries only the bare
    // marker with empty data and a small 20 x 20 pixmap. Receivers therefore have no guid to
    // place.
    MediaDrag::Package lost = MediaDrag::tileDrag(&missing);
    ASSERT_TRUE(lost.mimeData);
    EXPECT_EQ(lost.mimeData->formats(), QStringList{";vnode"});
    EXPECT_TRUE(lost.mimeData->data(";vnode").isEmpty());
    EXPECT_EQ(lost.pixmap.size(), QSize(20, 20));
    EXPECT_EQ(lost.action, Qt::CopyAction);

    // A placeable kind without a drag word starts no drag.
    VFileMediaItem wordless(0x4000000, VSafeObjectRegistry::createGuid(), QStringLiteral("/nowhere/w"));
    wordless.setInitState(InitReady);
    EXPECT_FALSE(MediaDrag::tileDrag(&wordless).mimeData);
}

TEST(EffectMediaItem, CarriesTheCatalogueEntry)
{
    initEffectCatalogue();
    // The parameters are passed in, while key and name are found through the effect number. The
    // catalogue must be initialised before either can be looked up.
    VEffectMediaItem clip(26, getEffectParams(26));
    EXPECT_EQ(clip.effectKey, "Clip");
    EXPECT_EQ(clip.effectName, clip.name());
    EXPECT_FALSE(clip.effectName.isEmpty());
    EXPECT_EQ(clip.effectParams, getEffectParams(26));
    EXPECT_EQ(clip.effectParams.size(), 6);
    EXPECT_EQ(clip.type(), 0x2000000);
    // An effect entry has no core object to open, so initialize succeeds without one and leaves
    // the entry ready.
    EXPECT_EQ(clip.createCore(), nullptr);
    EXPECT_TRUE(clip.initialize());
    EXPECT_EQ(clip.initState(), InitReady);

    EffectParams given{{"x", EffectParamFloat, 1.0f}};
    // A number the catalogue does not know is no error: the given parameters are kept and only the
    // name and key stay empty.
    VEffectMediaItem unknown(999, given);
    EXPECT_TRUE(unknown.effectName.isEmpty());
    EXPECT_TRUE(unknown.effectKey.isEmpty());
    EXPECT_EQ(unknown.effectParams, given);
}

TEST_F(DropPanelTest, EffectsGroupOffersTheCatalogueEntries)
{
    QList<VMediaItemBase*> effects;
    VMediaManager::instance()->getMediaItemsByType(VEffectMediaItem::kMediaType, effects);
    QList<int> ids;
    for (VMediaItemBase* item : effects)
        ids.append(static_cast<VEffectMediaItem*>(item)->effectId);
    // Sorted because the check is about which effects are offered, not about the order in which
    // the manager lists them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{3, 10, 24, 25, 26}));
    for (VMediaItemBase* item : effects)
        EXPECT_EQ(item->group(), VMediaManager::instance()->getMediaGroup(64));
}

// ---- the panel -------------------------------------------------------------------------------------

TEST_F(DropPanelTest, DragEnterAcceptsPlaceableMediaOnly)
{
    const struct
    {
        QStringList formats;
        bool accepted;
        int target;
    } rows[] = {
        {{"vmedia/preplan"}, false, VProgramEditWidget::DropNone},
        {{";vnode"}, false, VProgramEditWidget::DropNone},
        {{"vmedia/video"}, true, VProgramEditWidget::DropNone},
        {{"vmedia/picture;vnode"}, true, VProgramEditWidget::DropNone},
        {{"vmedia/effect"}, true, VProgramEditWidget::DropEffect},
    };
    for (const auto& r : rows) {
        QMimeData data;
        for (const QString& f : r.formats)
            data.setData(f, QByteArray());
        // The payloads are empty, so accepting the enter event must depend on format names only.
        // An effect is also the one kind that sets a drop target on entering; for the others it
        // stays DropNone.
        QDragEnterEvent enter(visibleMiddle(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &enter);
        SCOPED_TRACE(r.formats.join(',').toStdString());
        EXPECT_EQ(enter.isAccepted(), r.accepted);
        EXPECT_EQ(panel->dropTarget(), r.target);
        // The flag is down after every enter, accepted or not. For an accepted drag the leave
        // event has to raise it again and reset the target, otherwise an abandoned drag would
        // leave its state behind for the next one.
        EXPECT_FALSE(panel->selectAddedItems());
        if (!r.accepted)
            continue;  // the toolkit sends no leave to a widget that refused the enter
        QDragLeaveEvent leave;
        QApplication::sendEvent(panel.get(), &leave);
        EXPECT_TRUE(panel->selectAddedItems());
        EXPECT_EQ(panel->dropTarget(), VProgramEditWidget::DropNone);
    }
}

TEST_F(DropPanelTest, DropOutsideTheCanvasIsAcceptedAndIgnored)
{
    VMediaItemBase* video = libraryItem(mediaFiles().videos.value(0));
    ASSERT_NE(video, nullptr);
    auto data = listDragOf({video});
    QPoint outside;
    // Tries two opposite corners of the panel and keeps one that maps outside the 1920 x 1080
    // canvas. Neither candidate is (0, 0), so a null point afterwards reliably means that none was
    // found.
    for (QPoint p : {QPoint(panel->width() - 2, panel->height() - 2), QPoint(1, 1)}) {
        const QPointF c = canvasPointOf(p);
        if (c.x() < 0 || c.y() < 0 || c.x() > 1920 || c.y() > 1080)
            outside = p;
    }
    ASSERT_FALSE(outside.isNull()) << "the whole panel shows canvas";
    // The event is accepted although no item results, and the target must be back at DropNone as
    // after any finished drop.
    EXPECT_TRUE(drop(*data, outside));
    EXPECT_TRUE(fileItems().isEmpty());
    EXPECT_EQ(panel->dropTarget(), VProgramEditWidget::DropNone);
}

TEST_F(DropPanelTest, VideoAndAudioOnAnEmptySpotBecomeNewFileItems)
{
    const MediaFiles& files = mediaFiles();
    VMediaItemBase* video = libraryItem(files.videos.value(0));
    VMediaItemBase* tone = libraryItem(files.tone);
    ASSERT_TRUE(video && tone);
    ASSERT_EQ(video->info().width, 320);
    ASSERT_EQ(video->info().height, 180);
    // Leaves room around the drop points, so that the placements are not moved by the fitting
    // which APlacementLeavingTheVisibleAreaIsFittedIntoIt covers.
    ASSERT_GE(surface()->visibleSize().width(), 600);
    ASSERT_GE(surface()->visibleSize().height(), 600);

    // The video: its own size, centred on the point.
    const QPoint at = visibleMiddle();
    // The point is mapped before the drop, and the expected quad extends half of 320 x 180 from
    // it: 160 to each side, 90 up and down.
    const QPointF c = canvasPointOf(at);
    EXPECT_TRUE(drop(*listDragOf({video}), at));
    ASSERT_EQ(fileItems().size(), 1);
    EXPECT_EQ(fileItems()[0]->media(), video);
    EXPECT_TRUE(nearQuad(fileItems()[0]->placement(),
                                       axisRect(c.x() - 160, c.y() - 90, c.x() + 160, c.y() + 90)))
        << fileItems()[0]->placement().ltx << "," << fileItems()[0]->placement().lty;
    EXPECT_TRUE(panel->selectAddedItems());
    EXPECT_EQ(panel->dropTarget(), VProgramEditWidget::DropNone);

    // The tone, beside it: 512 x 512 at the top-left of its centred placement.
    const QPoint right = at + QPoint(surface()->visibleSize().width() / 8, 0);
    const QPointF r = canvasPointOf(right);
    // Half the video's width plus half the tone's is 160 + 256 = 416. Only beyond that distance
    // are the two placements sure not to overlap, which makes this a drop on an empty spot again.
    ASSERT_GT(r.x() - c.x(), 160 + 256) << "the tone lands on the video";
    EXPECT_TRUE(drop(*listDragOf({tone}), right));
    ASSERT_EQ(fileItems().size(), 2);
    EXPECT_TRUE(nearQuad(fileItems()[1]->placement(),
                                       PointRect::fromOrigin(QPointF(r.x() - 256, r.y() - 256), 0, 512, 512)));
}

TEST_F(DropPanelTest, MediaFilesFromAFileManagerJoinTheLibraryOnceAndArePlacedWhereDropped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString still = dir.path() + QStringLiteral("/outside.png");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=green:size=200x100", "-frames:v", "1", still}));
    const QString notes = dir.path() + QStringLiteral("/notes.txt");
    {
        QFile text(notes);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a medium");
    }
    VMediaGroup* library = VMediaManager::instance()->getMediaGroup(1);
    ASSERT_NE(library, nullptr);
    // Compares QFileInfo objects instead of strings, so a path that the library spells differently
    // still counts as the same file.
    const auto libraryItemsOf = [&](const QString& path) {
        QList<VMediaItemBase*> found;
        for (VMediaItemBase* item : library->mediaItems(false))
            if (QFileInfo(item->path()) == QFileInfo(path))
                found.append(item);
        return found;
    };
    // The caller owns the returned mime data. Dereferenced directly inside a call to drop, the
    // temporary lives until that whole call has returned.
    const auto filesDragged = [](const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    };

    // Nothing placeable: the drag is refused.
    bool entered = true;
    drop(*filesDragged({notes}), visibleMiddle(), &entered);
    EXPECT_FALSE(entered);
    EXPECT_TRUE(fileItems().isEmpty());

    // The picture (with the text file beside it) joins the library and lands
    // at its own size, centred on the drop point, once it has opened.
    struct Drop
    {
        QPoint at;
        QPointF canvas;
    };
    QList<Drop> drops;
    drops.append({visibleMiddle(), canvasPointOf(visibleMiddle())});
    // The second point lies an eighth of the visible width to the right, beside the first picture.
    // Its canvas position is filled in on the next line, since it depends on the panel point. Both
    // are computed before the first drop.
    drops.append({visibleMiddle() + QPoint(surface()->visibleSize().width() / 8, 0), {}});
    drops[1].canvas = canvasPointOf(drops[1].at);
    // The first round adds the picture to the library, the second drops the same file again. The
    // library must still hold it once, while the program gains a second item.
    for (int i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(drop(*filesDragged({still, notes}), drops[i].at, &entered));
        EXPECT_TRUE(entered);
        // The item appears only after the picture has opened, which happens later than the drop
        // itself, so the count is polled for up to ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileItems().size() == i + 1; }, 10000))
            << "the dropped picture is not placed";
        // A file the library holds already is taken from there.
        const QList<VMediaItemBase*> inLibrary = libraryItemsOf(still);
        ASSERT_EQ(inLibrary.size(), 1);
        // The text file travels in the same drag. It must neither block the picture nor enter the
        // library.
        EXPECT_TRUE(libraryItemsOf(notes).isEmpty());
        VProgramFileItemBase* placed = fileItems().at(i);
        EXPECT_EQ(placed->media(), inLibrary.first());
        // The still is 200 x 100, so its quad reaches 100 to each side of the point and 50 up and
        // down.
        const QPointF c = drops[i].canvas;
        EXPECT_TRUE(nearQuad(placed->placement(), axisRect(c.x() - 100, c.y() - 50, c.x() + 100, c.y() + 50)))
            << placed->placement().ltx << "," << placed->placement().lty;
    }
}

TEST_F(DropPanelTest, APlacementLeavingTheVisibleAreaIsFittedIntoIt)
{
    VMediaItemBase* video = libraryItem(mediaFiles().videos.value(0));
    ASSERT_NE(video, nullptr);
    // Near the canvas's top-left corner the centred quad starts left of and above the canvas.
    const QPoint at = panelPointAt(QPointF(10, 10));
    const QPointF c = canvasPointOf(at);
    // The centred quad reaches 160 left of and 90 above the point. These bounds make sure it would
    // cross both edges: from (10, 10) it would start at (-150, -80). It must be shifted to the
    // origin at its full 320 x 180, not shrunk or cut.
    ASSERT_LT(c.x(), 100);
    ASSERT_LT(c.y(), 60);
    EXPECT_TRUE(drop(*listDragOf({video}), at));
    ASSERT_EQ(fileItems().size(), 1);
    const PointRect placed = fileItems()[0]->placement();
    EXPECT_TRUE(nearQuad(placed, axisRect(0, 0, 320, 180)))
        << placed.ltx << "," << placed.lty << " " << placed.rbx << "," << placed.rby << " dropped at " << c.x() << ","
        << c.y() << " scroll " << surface()->scrollPos().x() << "," << surface()->scrollPos().y();
}

TEST_F(DropPanelTest, VideoOnAScreenFillsItAndAudioThereIsAddedAtThePoint)
{
    const MediaFiles& files = mediaFiles();
    VMediaItemBase* video = libraryItem(files.videos.value(0));
    VMediaItemBase* tone = libraryItem(files.tone);
    ASSERT_TRUE(video && tone);

    const PointRect screenQuad = quadAtShownCentre(300, 250);
    // The screen is a local object that the render rect refers to as its owner, so it has to
    // outlive the rect. The rect is therefore destroyed explicitly at the end of the test.
    VScreenItem screen(VSafeObjectRegistry::createGuid());
    screen.getInfo().position = screenQuad;
    st_RenderRectInfoStru info;
    info.owner = &screen;
    info.targetObject = canvas->renderTarget();
    info.objectKind = int(VEngineObjectKind::File);
    info.sourceRect = screenQuad;
    info.destRect = screenQuad;
    VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
    ASSERT_NE(rect, nullptr);
    surface()->addRenderRect(rect, VProgramEditWidget::RoleScreen, 0xFFFF, false);

    // Off the screen's centre by (100, 50), so that filling the screen and centring on the point
    // give different results.
    const QPoint at = panelPointAt(screenQuad.center() + QPointF(100, 50));
    const QPointF c = canvasPointOf(at);
    EXPECT_TRUE(drop(*listDragOf({video}), at));
    ASSERT_EQ(fileItems().size(), 1);
    // Compared exactly, without the tolerance of nearQuad: the video must take over the screen's
    // quad as it is.
    EXPECT_EQ(fileItems()[0]->placement(), screenQuad);

    EXPECT_TRUE(drop(*listDragOf({tone}), at));
    ASSERT_EQ(fileItems().size(), 2);
    // The tone ignores the screen's quad and gets its usual 512 x 512 square, whose top-left lies
    // 256 before the point in both directions.
    EXPECT_TRUE(nearQuad(fileItems()[1]->placement(),
                                       PointRect::fromOrigin(QPointF(c.x() - 256, c.y() - 256), 0, 512, 512)));
    // Taken off the surface before it is destroyed, so the surface does not keep a pointer to a
    // dead rect.
    surface()->removeRenderRect(rect);
    VRenderRectManager::instance()->destroyRenderRect(rect);
}

// A document's pages as the office runner would hand them: the test says
// when the conversion ends and at which page size.
class PageDocument final : public VOfficeMedia
{
public:
    // The path leads nowhere, since no document gets converted: the tests call onConvertDone
    // themselves to supply the page size.
    PageDocument() : VOfficeMedia(8192, VSafeObjectRegistry::createGuid(), QStringLiteral("/nowhere/p.docx"), false,
                                  10000)
    {
    }
    int pageCount() const override { return 1; }
    void showSettings(QWidget*) override {}
    void setShown(bool) override {}
};

TEST_F(DropPanelTest, APageOnAScreenFillsItAtThePagesOwnAspect)
{
    const PointRect screen = quadAtShownCentre(300, 200);
    // The first two cases know the page size before placing. The third places the page first, so
    // the item has to adjust itself when the size arrives.
    const struct
    {
        const char* name;
        QSize page;
        bool convertedBeforeTheDrop;
    } cases[] = {
        {"a portrait text page", QSize(793, 1122), true},
        {"a landscape workbook page", QSize(1124, 794), true},
        {"a portrait page whose conversion ends after the drop", QSize(793, 1122), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageDocument page;
        if (c.convertedBeforeTheDrop)
            page.onConvertDone(c.page);
        VProgramFileItemBase* placed = panel->addMediaOnScreen(&page, screen);
        ASSERT_NE(placed, nullptr);
        EXPECT_TRUE(placed->keepAspect()) << "a page is drawn at its aspect whatever its rect";
        if (!c.convertedBeforeTheDrop) {
            EXPECT_EQ(placed->placement(), screen) << "the screen stands in until the page's size is known";
            // Reports the size while the item is already placed. The update may be queued, so
            // drain runs before the placement is read again.
            page.onConvertDone(c.page);
            drain();
        }
        // The screen is 600 x 400. A page of 793 x 1122 is limited by height and becomes about 283
        // x 400; the workbook page of 1124 x 794 is limited by height too and becomes about 566 x
        // 400.
        const PointRect wanted = PointRect::fittedInside(screen, c.page.width(), c.page.height());
        EXPECT_TRUE(nearQuad(placed->placement(), wanted))
            << placed->placement().ltx << "," << placed->placement().lty << " " << placed->placement().rbx << ","
            << placed->placement().rby;
        float w = 0, h = 0;
        placed->placement().size(w, h);
        EXPECT_NEAR(w / h, double(c.page.width()) / c.page.height(), 1e-3);
        // Touching one pair of edges is enough. Together with the aspect check this rules out a
        // page that has the right shape but is needlessly small.
        EXPECT_TRUE(w >= 599.9 || h >= 399.9) << "as large as the screen allows";
        // The item refers to page, which is local to this round, so it must be gone before the
        // round ends. It also leaves the layer empty for the next case.
        placed->layer()->removeFileItem(placed);
        drain();
    }
}

TEST_F(DropPanelTest, APageReplacingAVideoKeepsItsAspectInTheVideosPlace)
{
    VMediaItemBase* video = libraryItem(mediaFiles().videos.value(0));
    ASSERT_NE(video, nullptr);
    VProgramFileItemBase* shown = placeOnSurface(video, quadAtShownCentre(320, 180));
    ASSERT_NE(shown, nullptr);
    // Makes sure the flag checked on the replacement comes from the page and was not already set
    // on the video's item.
    ASSERT_FALSE(shown->keepAspect());
    // A copy, because the replaced item must not be read once it has been taken away.
    const PointRect placement = shown->placement();
    PageDocument page;
    page.onConvertDone(QSize(793, 1122));
    VConfiger* config = VConfiger::instance();
    const bool realMode = config->getBool(QStringLiteral("RealMode"));
    config->setValue(QStringLiteral("RealMode"), false);
    EXPECT_TRUE(VProgramManager::instance()->replaceFileItem(shown, &page, true));
    // The setting is shared by the whole process. It is restored before the assertions, since a
    // failing ASSERT returns at once and would leave it changed for later tests.
    config->setValue(QStringLiteral("RealMode"), realMode);
    drain();
    ASSERT_EQ(fileItems().size(), 1);
    VProgramFileItemBase* replacing = fileItems()[0];
    EXPECT_EQ(replacing->media(), &page);
    // The rect stays wide although the page is upright. Only keepAspect makes the page appear
    // undistorted, unlike on a screen, where the rect itself is fitted.
    EXPECT_TRUE(nearQuad(replacing->placement(), placement)) << "the replacement takes the video's place";
    EXPECT_TRUE(replacing->keepAspect()) << "and shows the page at its aspect inside it";
    replacing->layer()->removeFileItem(replacing);
    drain();
}

TEST_F(DropPanelTest, VideoOnAPictureReplacesInsteadOfAdding)
{
    VMediaItemBase* video = libraryItem(mediaFiles().videos.value(0));
    VMediaItemBase* picture = libraryItem(mediaFiles().picture);
    ASSERT_TRUE(video && picture);
    // This quad has a shape of 2 to 1 while the video is 16 to 9, so the final check can tell the
    // picture's old place from the video's own size.
    const PointRect place = quadAtShownCentre(200, 100);
    VProgramFileItemBase* shown = placeOnSurface(picture, place);
    ASSERT_NE(shown, nullptr);
    const PointRect placement = shown->placement();
    // In pre-edit mode the replacement takes the old item away at once.
    VConfiger* config = VConfiger::instance();
    const bool realMode = config->getBool(QStringLiteral("RealMode"));
    config->setValue(QStringLiteral("RealMode"), false);
    EXPECT_TRUE(drop(*listDragOf({video}), panelPointAt(place.center())));
    config->setValue(QStringLiteral("RealMode"), realMode);
    // One file item, now showing the video where the picture was.
    ASSERT_EQ(fileItems().size(), 1);
    EXPECT_EQ(fileItems()[0]->media(), video);
    // The video inherits the old quad, not its own 320 x 180 centred on the point.
    EXPECT_TRUE(nearQuad(fileItems()[0]->placement(), placement));
}

TEST_F(DropPanelTest, EffectOnALockedFileItemIsNotAppliedButItsRectBecomesCurrent)
{
    VMediaItemBase* picture = libraryItem(mediaFiles().picture);
    ASSERT_NE(picture, nullptr);
    QList<VMediaItemBase*> effects;
    VMediaManager::instance()->getMediaItemsByType(VEffectMediaItem::kMediaType, effects);
    VEffectMediaItem* mosaic = nullptr;
    for (VMediaItemBase* e : effects)
        if (static_cast<VEffectMediaItem*>(e)->effectId == 3)
            mosaic = static_cast<VEffectMediaItem*>(e);
    ASSERT_NE(mosaic, nullptr);
    // Marked ready so that the only thing standing in the way of the effect is the lock on the
    // file item.
    mosaic->setInitState(InitReady);

    const PointRect place = quadAtShownCentre(200, 100);
    VProgramFileItemBase* item = placeOnSurface(picture, place);
    ASSERT_NE(item, nullptr);
    item->setLocked(true, false);

    bool entered = false;
    // The drop is accepted as a whole even though the effect is not applied. The user's visible
    // result is that the item under the point becomes the current one.
    EXPECT_TRUE(drop(*listDragOf({mosaic}), panelPointAt(place.center()), &entered));
    EXPECT_TRUE(entered);
    // No instance of effect 3 on the rect proves that the lock held. The item count below shows
    // that the drop did not fall back to adding a new item.
    EXPECT_EQ(item->renderRect()->effectInstance(3), nullptr);
    EXPECT_EQ(surface()->currentRenderRect(), item->renderRect());
    EXPECT_EQ(fileItems().size(), 1);
}

TEST_F(DropPanelTest, LockedPanelWarnsOnAnEmptySpot)
{
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), true);
    // Changing the setting is followed by a message announcing it, and drain gets that message
    // delivered before the panel's lock state is checked.
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    drain();
    EXPECT_TRUE(panel->isLocked());
    VMediaItemBase* video = libraryItem(mediaFiles().videos.value(0));
    ASSERT_NE(video, nullptr);
    BoxSeen seen;
    // Armed before the drop, because the warning is modal and the drop does not return until it
    // has been answered.
    answerBox(seen, VFrameDialog::Ok);
    drop(*listDragOf({video}), visibleMiddle());
    // Unlocked again before the expectations, so the process-wide setting does not leak into other
    // tests.
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), false);
    EXPECT_EQ(seen.text, "编辑区已被锁定，请解除锁定后操作!");
    EXPECT_EQ(seen.title, "添加文件");
    EXPECT_TRUE(fileItems().isEmpty());
}

TEST_F(DropPanelTest, ThreeVideosOnAPictureAskAndMakeOnePrePlanEach)
{
    const MediaFiles& files = mediaFiles();
    ASSERT_EQ(files.videos.size(), 3);
    QList<VMediaItemBase*> videos;
    for (const QString& path : files.videos)
        videos.append(libraryItem(path));
    VMediaItemBase* picture = libraryItem(files.picture);
    ASSERT_TRUE(videos[0] && videos[1] && videos[2] && picture);

    // The preplans go into the first preplan group, through the preplan commands.
    VMediaManager* library = VMediaManager::instance();
    library->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("批量"), 8, library->getMediaGroup(8), -1,
                      true, true);
    VProgramEditWidget::services().currentPrePlanGroupRow = [] { return 0; };
    VProgramEditWidget::services().mainKvMode = [] { return 0; };
    auto preplanNames = [library] {
        QList<VMediaItemBase*> items;
        library->getMediaItemsByType(MediaDrag::kPrePlanKind, items);
        QStringList names;
        for (VMediaItemBase* item : items)
            names << item->name();
        return names;
    };
    const QStringList before = preplanNames();
    // Removes one occurrence for each name that existed before, so a new preplan is still counted
    // if it shares its name with an older one.
    auto made = [&] {
        QStringList names = preplanNames();
        for (const QString& old : before)
            names.removeOne(old);
        return names;
    };
    QList<VMediaItemBase*> shownInLibrary;
    // This hook captures a local list by reference. Leaving it installed after the test would let
    // a later call write to a list that no longer exists.
    VProgramEditWidget::services().selectPrePlans = [&](const QList<VMediaItemBase*>& list) {
        shownInLibrary = list;
    };

    PointRect visible;
    surface()->visibleCanvasQuad(visible);
    const QPointF mid = visible.center();
    // The same mime data serves all three attempts, so only what lies under the point and the
    // answer to the box make the difference.
    auto data = listDragOf(videos);

    // Nothing usable under the point: the batch is refused.
    BoxSeen refused;
    answerBox(refused, VFrameDialog::Ok);
    // With the canvas still empty there is nothing to replace, and the batch is refused outright
    // instead of placing three new items.
    EXPECT_FALSE(drop(*data, panelPointAt(mid)));
    EXPECT_EQ(refused.title, "批量生成预案");
    EXPECT_EQ(refused.text, "目标位置不支持批量替换生成预案");
    EXPECT_TRUE(made().isEmpty());

    // From here on a picture lies under the point, which turns the next two drops into a batch
    // replacement that asks first.
    placeOnSurface(picture, quadAtShownCentre(200, 100));
    // Cancelled: nothing made.
    BoxSeen cancelled;
    answerBox(cancelled, VFrameDialog::Cancel);
    // Cancelling is reported as a drop that was not accepted, and no preplan may have been made by
    // then.
    EXPECT_FALSE(drop(*data, panelPointAt(mid)));
    EXPECT_TRUE(cancelled.text.contains("您当前选中了3个素材,支持批量替换的素材个数为3,是否批量生成预案?"))
        << cancelled.text.toStdString();
    EXPECT_TRUE(made().isEmpty());

    BoxSeen asked;
    answerBox(asked, VFrameDialog::Ok);
    EXPECT_TRUE(drop(*data, panelPointAt(mid)));
    EXPECT_EQ(asked.title, "批量生成预案");
    QStringList names = made();
    // Sorted, since the order in which the library returns its items is not what is tested here.
    // The order of the list handed to selectPrePlans is checked on its own through the third
    // entry.
    names.sort();
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));
    ASSERT_EQ(shownInLibrary.size(), 3);
    EXPECT_EQ(shownInLibrary[2]->name(), "c");
    // The kind must match the 0 that the mainKvMode hook returns.
    for (VMediaItemBase* preplan : shownInLibrary)
        EXPECT_EQ(dynamic_cast<VPrePlanMediaItem*>(preplan)->kvType(), 0);
    // Reset while the captured list is still alive.
    VProgramEditWidget::services().selectPrePlans = nullptr;
    VProgramEditWidget::services().currentPrePlanGroupRow = nullptr;
    VProgramEditWidget::services().mainKvMode = nullptr;
}

TEST_F(DropPanelTest, TabletDropPreparesThenPlaces)
{
    VMediaItemBase* video = libraryItem(mediaFiles().videos.value(0));
    VMediaItemBase* picture = libraryItem(mediaFiles().picture);
    ASSERT_TRUE(video && picture);
    PointRect visible;
    surface()->visibleCanvasQuad(visible);
    const QPointF mid = visible.center();
    const QPointF surfacePoint = surface()->mapFrom(panel.get(), panelPointAt(mid));
    const QPointF c = surface()->mapToCanvas(surfacePoint);

    // An unknown guid gives 0 and prepares nothing.
    EXPECT_EQ(panel->addMediaAt(QStringLiteral("{no-such-guid}"), surfacePoint), 0);

    // The first of two steps: -1 means that the target has been stored but no item made yet. Only
    // dropMedia, called with the same guid and point, carries it out.
    EXPECT_EQ(panel->addMediaAt(video->guid(), surfacePoint), -1);
    EXPECT_EQ(panel->dropTarget(), VProgramEditWidget::DropAtPoint);
    panel->dropMedia(video->guid(), surfacePoint, c);
    ASSERT_EQ(fileItems().size(), 1);
    EXPECT_TRUE(nearQuad(fileItems()[0]->placement(),
                                       axisRect(c.x() - 160, c.y() - 90, c.x() + 160, c.y() + 90)));

    // Over that video now: the replacement path (in pre-edit mode, which
    // takes the old item away at once), nothing added.
    surface()->addRenderRect(fileItems()[0]->renderRect(), VProgramEditWidget::RoleFileItem, 0xFFFF, false);
    EXPECT_EQ(panel->addMediaAt(picture->guid(), surfacePoint), -1);
    EXPECT_EQ(panel->dropTarget(), VProgramEditWidget::DropOnFileItem);
    VConfiger* config = VConfiger::instance();
    const bool realMode = config->getBool(QStringLiteral("RealMode"));
    config->setValue(QStringLiteral("RealMode"), false);
    panel->dropMedia(picture->guid(), surfacePoint, c);
    config->setValue(QStringLiteral("RealMode"), realMode);
    ASSERT_EQ(fileItems().size(), 1);
    EXPECT_EQ(fileItems()[0]->media(), picture);

    // An effect entry stored as the target with no rect under the point: nothing.
    QList<VMediaItemBase*> effects;
    VMediaManager::instance()->getMediaItemsByType(VEffectMediaItem::kMediaType, effects);
    ASSERT_FALSE(effects.isEmpty());
    QMimeData effectData;
    effectData.setData("vmedia/effect", MediaDrag::encodeGuid(effects[0]->guid()));
    // An enter event is used here because entering is what stores an effect as the target. It is
    // sent without a drop, so the stored target is still in place for the call below.
    QDragEnterEvent enter(panelPointAt(mid), Qt::CopyAction, &effectData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &enter);
    ASSERT_EQ(panel->dropTarget(), VProgramEditWidget::DropEffect);
    // Far outside the canvas no rect can be hit, so the stored effect has nothing to apply to and
    // the result is 0, not the -1 of a prepared drop.
    EXPECT_EQ(panel->addMediaAt(effects[0]->guid(), QPointF(-5000, -5000)), 0);
}
