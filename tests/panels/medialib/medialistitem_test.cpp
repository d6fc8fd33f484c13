// The rows of the library's list view bound to real library items: column
// texts per kind, colours by state, the optimisation tint, the shared loading
// animation, split-item pictures, group rows and their destruction, preplan
// rows with their canvas badges and call and insert-play buttons.

#include "../../commands/enginehelpers.h"

#include "commands/preplaninvoker.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/programrecords.h"
#include "core/safeobject.h"
#include "media/entrancemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/medialistitemwidget.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/formathelpers.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"
#include "tests/keepservices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// These titles are lookup keys as well as labels: columnOf finds a column by its title in the list
// view's map, so each string must match that map exactly.
const QString kName = QStringLiteral("缩略图-名称");
const QString kKind = QStringLiteral("类型");
const QString kResolution = QStringLiteral("分辨率");
const QString kDuration = QStringLiteral("时长");
const QString kPath = QStringLiteral("路径");
// Header order from left to right. The list copies the constants above, and globals of one file
// are initialised from top to bottom, so it has to stay below them.
const QStringList kTitles{kName, kKind, kResolution, kDuration, kPath};

const QColor kGrey(80, 80, 80);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kTint(139, 239, 219);

// An item whose engine side never opens: enough for states and pictures.
class PlainItem : public VCoreFileMediaItemBase
{
public:
    using VCoreFileMediaItemBase::VCoreFileMediaItemBase;
    // Returns at once without touching the engine, so the item's states change when a case sets
    // them by hand.
    int openCore(VEngineObject*) override { return 0; }
};

// Both sides of a picture comparison go through ARGB32, because QImage's == also compares the
// format. QIcon shrinks a picture to the asked size but does not enlarge it, so callers that
// compare pixels ask for the picture's own size.
QImage iconImage(QTreeWidgetItem* row, int column, QSize size)
{
    return row->icon(column).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Fixture for rows that are bound to items but owned by the test. The tree shows the rows, the
// shared pointers in rows keep them alive, and items come either from the manager's library or
// from owned. TearDown takes these apart in a fixed order.
class ListRowTest : public ::testing::Test
{
protected:
    // The services a case fills are put back after it.
    KeepServices<VMediaPageServices> keepPage{mediaPageServices()};
    KeepServices<VPreplanInvokerServices> keepInvoker{preplanInvokerServices(), setPreplanInvokerServices};

    // If the temporary directory is invalid, the ASSERT leaves before view and tree exist.
    // GoogleTest then skips the test body but still runs TearDown, whose resets accept null
    // pointers.
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        manager()->createDefaultGroups();
        ASSERT_TRUE(m_dir.isValid());
        view = std::make_unique<VMediaListContainer>();
        tree = std::make_unique<QTreeWidget>();
        tree->setColumnCount(5);
        tree->setHeaderLabels(kTitles);
        tree->setIconSize(QSize(50, 30));
        // The counter is static and shared by the rows, so without this a case would start at
        // whatever frame the previous one had reached.
        VMediaListItemWidget::resetLoadingFrameCounter();
    }
    void TearDown() override
    {
        // Rows go before the tree. A QTreeWidget deletes the items it still holds, which would
        // free rows that the shared pointers here free again. Destroying a row first takes it out
        // of the tree.
        rows.clear();
        tree.reset();
        view.reset();
        // Cases install lambdas that capture their locals by reference, and those locals are gone
        // by now. The original services come back before the manager is emptied.
        keepPage.restore();
        keepInvoker.restore();
        // No job of the pool may still be working on an item when the manager is cleared. The
        // second wait covers work that is still there after the clear.
        manager()->initPool()->waitForDone();
        // Library preplans may observe the test's own items: they go first.
        manager()->clear();
        manager()->initPool()->waitForDone();
        owned.clear();
        // Delivers what is still queued, so that it does not arrive in the middle of the next
        // case.
        QCoreApplication::processEvents();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }

    // A real media file made by ffmpeg, added to the media group and opened.
    VMediaItemBase* libraryFile(const QString& name, const QStringList& ffmpegArgs)
    {
        const QString path = m_dir.filePath(name);
        // The output path goes last because ffmpeg reads the output file from the end of its
        // arguments. A failed run gives null, which callers have to check before using the item.
        if (!enginetest::ffmpeg(ffmpegArgs + QStringList{path}))
            return nullptr;
        return enginetest::addLibraryFile(path);
    }
    VMediaItemBase* video()
    {
        // Size and length are what later checks rely on: 320x180 must read as "320*180" and two
        // seconds as "00:00:02".
        return libraryFile(QStringLiteral("clip.mp4"),
                           {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=2", "-pix_fmt", "yuv420p"});
    }
    VMediaItemBase* picture()
    {
        // testsrc has no end without a duration, so the limit of one frame is what makes ffmpeg
        // finish.
        return libraryFile(QStringLiteral("still.png"), {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"});
    }

    template <class Row = VMediaListItemWidget>
    Row* row(VMediaItemBase* item)
    {
        // The row enters the tree before it gets its item. A null item leaves it unbound, which is
        // how group rows and rows for refused items start. The returned pointer is valid until
        // rows is cleared.
        auto made = std::make_shared<Row>(QStringList(), view.get());
        tree->addTopLevelItem(made.get());
        if (item)
            made->setMediaItem(item);
        rows.push_back(made);
        return made.get();
    }
    // A title missing from the map gives column 0, so a misspelt title would quietly read the name
    // column.
    QString text(VMediaListItemWidget* r, const QString& title) const { return r->text(r->columnOf(title)); }
    QColor colour(VMediaListItemWidget* r, const QString& title) const
    {
        return r->foreground(r->columnOf(title)).color();
    }
    // The colour of all five columns, or an invalid colour when they differ.
    QColor rowColour(VMediaListItemWidget* r) const
    {
        // The name column is the reference. If another column differs, the invalid colour returned
        // matches none of the expected ones, so a half-coloured row fails the check.
        const QColor first = colour(r, kName);
        for (const QString& title : kTitles) {
            if (colour(r, title) != first)
                return QColor();
        }
        return first;
    }

    std::unique_ptr<VMediaListContainer> view;
    std::unique_ptr<QTreeWidget> tree;
    // Kept in the order of the row() calls; cases use that order when they read rows[0] or
    // rows[1].
    std::vector<std::shared_ptr<VMediaListItemWidget>> rows;
    // Items made by a case outside the manager. They have to outlive the rows bound to them and
    // the library preplans that may observe them.
    std::vector<std::unique_ptr<VMediaItemBase>> owned;
    // Removed with the fixture, after TearDown has emptied the manager, so the files last as long
    // as the library items made from them.
    QTemporaryDir m_dir;
};

TEST_F(ListRowTest, ColumnsAreFoundByTitleInTheListViewsMap)
{
    // No item is needed here, since the column lookup depends on the view alone.
    auto* r = row(nullptr);
    const QMap<QString, int> map = view->getListColumnMap();
    ASSERT_EQ(map.size(), 5);
    for (const QString& title : kTitles)
        EXPECT_EQ(r->columnOf(title), map.value(title)) << title.toStdString();
    // A title the map lacks reads as the first column.
    EXPECT_EQ(r->columnOf(QStringLiteral("快捷键")), 0);
    EXPECT_EQ(r->getContainer(), view.get());
}

TEST_F(ListRowTest, ColumnTextsFollowTheKind)
{
    // The engine has to be in place before the files are made, because adding a file to the
    // library also opens it.
    enginetest::installRealEngine();
    VMediaItemBase* clip = video();
    VMediaItemBase* tone = libraryFile(QStringLiteral("tone.wav"), {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(tone, nullptr);
    VEntranceDescription weather;
    weather.name = QStringLiteral("天气预报");
    weather.kind = 0x100000;
    owned.push_back(std::make_unique<VEntranceMeidaItem>(VSafeObjectRegistry::createGuid(), weather));
    VMediaItemBase* tool = owned.back().get();

    struct Case
    {
        VMediaItemBase* item;
        QString kind, resolution, path;
    };
    const std::vector<Case> cases{
        {clip, QStringLiteral("视频"), QStringLiteral("320*180"), clip->path()},
        {tone, QStringLiteral("音频"), QStringLiteral("无"), tone->path()},
        // A tool entry shows the kind of what it creates; it has no file.
        {tool, QStringLiteral("天气"), QStringLiteral("1920*1080"), QStringLiteral("无")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->name().toStdString());
        auto* r = row(c.item);
        EXPECT_EQ(text(r, kName), c.item->name());
        // The row is both a QWidget and a tree item, and both have a toolTip, so the call must
        // name the base class.
        EXPECT_EQ(r->QTreeWidgetItem::toolTip(r->columnOf(kName)), c.item->name());
        EXPECT_EQ(text(r, kKind), c.kind);
        EXPECT_EQ(text(r, kResolution), c.resolution);
        EXPECT_EQ(text(r, kPath), c.path);
        // This comparison passes through the same formatter as the row. The literal "00:00:02"
        // after the loop pins the format itself for one known length.
        EXPECT_EQ(text(r, kDuration), formatDuration(c.item->info().duration));
        EXPECT_EQ(r->getMediaListItemGuid(), c.item->guid());
        EXPECT_TRUE(r->isShow());
        // isShow is the row's own flag and says nothing about the widget half, which is not on
        // screen here.
        EXPECT_FALSE(r->QWidget::isVisible());
    }
    // The rows were made in the order of the cases, so index 0 is the two-second clip and index 1
    // the audio file.
    EXPECT_EQ(text(rows[0].get(), kDuration), QStringLiteral("00:00:02"));
    // The audio row keeps "无" when its state is shown again.
    tone->setInitState(InitReady);
    EXPECT_EQ(text(rows[1].get(), kResolution), QStringLiteral("无"));
}

TEST_F(ListRowTest, TextsAndColoursFollowTheItemsState)
{
    enginetest::installRealEngine();
    VMediaItemBase* clip = video();
    ASSERT_NE(clip, nullptr);
    auto* r = row(clip);

    struct Case
    {
        const char* what;
        bool enabled;
        int source, init;
        QColor colour;
        QString resolution;
    };
    const QString unknown = QStringLiteral("未知");
    const QString size = QStringLiteral("320*180");
    // All cases run on one row in this order, so each also checks that the previous look is
    // undone. "enabled again", for example, has to bring white back after two grey rows.
    const std::vector<Case> cases{
        {"ready", true, SourcePresent, InitReady, kWhite, size},
        {"file missing", true, SourceMissing, InitReady, kRed, unknown},
        {"failed", true, SourcePresent, InitFailed, kRed, unknown},
        {"state 1 reads as failed", true, SourcePresent, 1, kRed, unknown},
        {"opening", true, SourcePresent, InitOpening, kWhite, size},
        {"disabled wins over missing", false, SourceMissing, InitFailed, kGrey, size},
        {"disabled and ready", false, SourcePresent, InitReady, kGrey, size},
        {"enabled again", true, SourcePresent, InitReady, kWhite, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The states are set directly and no file is moved or damaged. The row is checked after
        // all three setters, so the looks in between do not matter.
        clip->setSourceState(c.source);
        clip->setInitState(c.init);
        clip->setEnabled(c.enabled);
        EXPECT_EQ(rowColour(r), c.colour);
        EXPECT_EQ(text(r, kResolution), c.resolution);
        // A file that cannot be played has no length to show, disabled or not.
        EXPECT_EQ(text(r, kDuration),
                  c.resolution == unknown || c.init == InitFailed ? unknown : QStringLiteral("00:00:02"));
        EXPECT_EQ(text(r, kName), clip->name());
    }
    // The missing file's row shows the lost-file picture.
    clip->setSourceState(SourceMissing);
    // Fetched after the state change, because the status picture depends on the state. Its own
    // size is then asked of the icon, so no scaling gets in the way of the exact comparison.
    const QPixmap lost = clip->statusPixmap();
    EXPECT_EQ(iconImage(r, r->columnOf(kName), lost.size()), lost.toImage().convertToFormat(QImage::Format_ARGB32))
        << "the row shows the lost-file picture";
}

TEST_F(ListRowTest, OptimisedPicturesAreTinted)
{
    enginetest::installRealEngine();
    VMediaItemBase* still = picture();
    ASSERT_NE(still, nullptr);
    bool optimised = true;
    // The lambda holds optimised by reference, so changing the variable later changes the answer
    // without installing the service again.
    mediaPageServices().isPictureOptimized = [&](VMediaItemBase* item) { return item == still && optimised; };
    auto* r = row(still);

    // The state refresh asks whether the picture is optimised.
    still->setInitState(InitReady);
    EXPECT_EQ(rowColour(r), kTint);
    EXPECT_EQ(text(r, kResolution), QStringLiteral("64*48"));

    // The item's own signal arrives later on the main thread.
    emit still->pitureOptChangeSignal(false);
    // The tint is still there right after the emit: the row's slot is queued and runs when events
    // are processed.
    EXPECT_EQ(rowColour(r), kTint);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowColour(r), kWhite);
    emit still->pitureOptChangeSignal(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowColour(r), kTint);

    // A failed picture that is not optimised is red; a missing one keeps its colour.
    r->onPictureOptChange(false);
    // White although the service still answers true: the slot goes by its argument and does not
    // ask again.
    EXPECT_EQ(rowColour(r), kWhite);
    still->setInitState(InitFailed);
    r->onPictureOptChange(false);
    EXPECT_EQ(rowColour(r), kRed);
    // From here the service says no as well, so the refresh caused by the next state change gives
    // the plain ready colour.
    optimised = false;
    still->setInitState(InitReady);
    EXPECT_EQ(rowColour(r), kWhite);
}

TEST_F(ListRowTest, OpeningItemsAnimateWithTheSharedFrameCounter)
{
    std::vector<VMediaItemBase*> items;
    // Two items, so that the test can show two rows sharing one counter.
    for (int i = 0; i < 2; ++i) {
        owned.push_back(std::make_unique<PlainItem>(1, VSafeObjectRegistry::createGuid(), QStringLiteral("clip")));
        items.push_back(owned.back().get());
    }
    auto* first = row(items[0]);
    auto* second = row(items[1]);
    EXPECT_FALSE(first->isLoadingTimerActive());

    // The twelve pictures, once each; any other frame has none.
    for (int frame = 0; frame < 12; ++frame)
        EXPECT_FALSE(first->getLoadingIcon(frame).isNull()) << frame;
    // The search further down reports the first frame that matches. If these two looked alike, it
    // would report 0 for both.
    EXPECT_NE(first->getLoadingIcon(0).toImage(), first->getLoadingIcon(1).toImage());
    EXPECT_TRUE(first->getLoadingIcon(12).isNull());
    EXPECT_TRUE(first->getLoadingIcon(-1).isNull());

    for (VMediaItemBase* item : items)
        item->setInitState(InitOpening);
    EXPECT_TRUE(first->isLoadingTimerActive());
    EXPECT_TRUE(second->isLoadingTimerActive());

    // Every tick of either row moves the one counter on.
    ASSERT_TRUE(QTest::qWaitFor([] { return VMediaListItemWidget::loadingFrameCounter() >= 2; }, 5000));
    // Leaving the opening state stops both timers, so the ticks made by hand below are the only
    // ones counted.
    items[0]->setInitState(InitReady);
    items[1]->setInitState(InitReady);
    EXPECT_FALSE(first->isLoadingTimerActive());
    EXPECT_FALSE(second->isLoadingTimerActive());

    // The counter runs 0..12 and back to 0, so frame 0 shows twice at the wrap.
    VMediaListItemWidget::resetLoadingFrameCounter();
    const QSize size(28, 28);
    std::vector<int> shown;
    // Even ticks go to the first row and odd ticks to the second. A counter kept per row would
    // show each frame twice instead of one running sequence.
    for (int tick = 0; tick < 15; ++tick) {
        // Called by name through the meta-object. Both sides are on the same thread, so the call
        // is direct and the icon can be read right after it.
        QMetaObject::invokeMethod(tick % 2 ? second : first, "advanceLoadingFrame");
        VMediaListItemWidget* ticked = tick % 2 ? second : first;
        const QImage icon = iconImage(ticked, 0, size);
        // Stays -1 when the icon matches none of the twelve pictures, which would then show up in
        // the sequence below.
        int frame = -1;
        for (int f = 0; f < 12 && frame < 0; ++f) {
            if (first->getLoadingIcon(f).toImage().convertToFormat(QImage::Format_ARGB32) == icon)
                frame = f;
        }
        shown.push_back(frame);
    }
    // Ticks 0 to 11 show frames 0 to 11 and leave the counter at 12. Tick 12 shows frame 0 and
    // sets it to 0, tick 13 shows frame 0 again, and tick 14 shows frame 1, leaving 2.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 1}));
    EXPECT_EQ(VMediaListItemWidget::loadingFrameCounter(), 2);
}

TEST_F(ListRowTest, SplitItemShowsItsPartOfTheParentsThumbnail)
{
    owned.push_back(std::make_unique<PlainItem>(1, VSafeObjectRegistry::createGuid(), QStringLiteral("parent")));
    VMediaItemBase* parent = owned.back().get();
    owned.push_back(std::make_unique<PlainItem>(0x80, VSafeObjectRegistry::createGuid(), QStringLiteral("part")));
    VMediaItemBase* part = owned.back().get();
    // Quadrants of the parent's thumbnail in four colours.
    QImage thumb(192, 108, QImage::Format_RGB32);
    QPainter painter(&thumb);
    painter.fillRect(0, 0, 96, 54, Qt::red);
    painter.fillRect(96, 0, 96, 54, Qt::green);
    painter.fillRect(0, 54, 96, 54, Qt::blue);
    painter.fillRect(96, 54, 96, 54, Qt::yellow);
    painter.end();
    parent->setThumbnail(QPixmap::fromImage(thumb), false);
    PointRect region;  // the bottom-right quarter of the 1920 x 1080 reference
    region.ltx = 960, region.lty = 540, region.rtx = 1920, region.rty = 540;
    region.lbx = 960, region.lby = 1080, region.rbx = 1920, region.rby = 1080;
    part->setRegion(region);

    // The row is bound while the item has no parent yet, so the cut-out picture has to reach it
    // through the later setSplitParent.
    auto* r = row(part);
    part->setSplitParent(parent);
    const QImage icon = iconImage(r, r->columnOf(kName), QSize(48, 28));
    EXPECT_EQ(icon.size(), QSize(48, 28));
    // The two samples lie near opposite corners of the 48 x 28 icon. A cut that strayed into a
    // neighbouring quadrant at either end would show another colour.
    EXPECT_EQ(QColor(icon.pixel(2, 2)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(icon.pixel(45, 25)), QColor(Qt::yellow));

    // A parent that is not ready gives the item's own status picture.
    parent->setInitState(InitFailed);
    // Called by hand, so the check does not depend on the parent's state change reaching a row
    // that is bound to the part.
    r->onItemThumbChanged();
    const QPixmap own = part->statusPixmap();
    EXPECT_EQ(iconImage(r, r->columnOf(kName), own.size()), own.toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ListRowTest, GroupRowsFollowTheirGroupAndLeaveChildRowsAlive)
{
    VMediaGroup* sub = manager()->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("素材夹"), 1,
                                           manager()->getMediaGroup(1), -1, true, true);
    ASSERT_NE(sub, nullptr);
    auto* groupRow = row(nullptr);
    groupRow->setGroup(sub);
    EXPECT_TRUE(groupRow->isGroupRow());
    EXPECT_EQ(text(groupRow, kName), QStringLiteral("素材夹"));
    EXPECT_EQ(colour(groupRow, kName), kWhite);
    EXPECT_FALSE(groupRow->icon(groupRow->columnOf(kName)).isNull());
    EXPECT_EQ(groupRow->getMediaListItemGuid(), sub->guid());

    // The rename message of the group reaches the row.
    sub->setName(QStringLiteral("改名"));
    VMsgEngine::instance()->postData(MsgId::MediaGroupRenamed, sub, false);
    // postData queues the message; this delivers it now, without waiting for an event loop.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(text(groupRow, kName), QStringLiteral("改名"));

    // Two item rows under the group row, owned by the list like every row.
    std::vector<std::shared_ptr<VMediaListItemWidget>> children;
    for (int i = 0; i < 2; ++i) {
        owned.push_back(std::make_unique<PlainItem>(4, VSafeObjectRegistry::createGuid(), QStringLiteral("pic")));
        // Made without row(), so these rows are not in the fixture's list and survive the
        // rows.clear() below.
        children.push_back(std::make_shared<VMediaListItemWidget>(QStringList(), view.get()));
        children.back()->setMediaItem(owned.back().get());
        groupRow->addChild(children.back().get());
    }
    // The row about to be destroyed is the current one, so the tree must also cope with losing its
    // current item.
    tree->setCurrentItem(children[1].get());

    // Destroying a child takes it out of the group row.
    children[1].reset();
    EXPECT_EQ(groupRow->childCount(), 1);

    // Destroying the group row keeps the remaining child alive and free.
    rows.clear();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    ASSERT_NE(children[0], nullptr);
    EXPECT_EQ(children[0]->QTreeWidgetItem::parent(), nullptr);
    EXPECT_EQ(children[0]->treeWidget(), nullptr);
    // Qt ignores an item that still has a parent or a tree, so a count of 1 afterwards proves that
    // the child was fully detached.
    tree->addTopLevelItem(children[0].get());
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(children[0]->text(children[0]->columnOf(kName)), QStringLiteral("pic"));
    children.clear();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(ListRowTest, VisibleFlagAndSettingsReachTheRow)
{
    owned.push_back(std::make_unique<PlainItem>(1, VSafeObjectRegistry::createGuid(), QStringLiteral("before")));
    VMediaItemBase* item = owned.back().get();
    // Hidden before binding and shown after it, which covers both the value read when the row is
    // bound and the later change.
    item->setVisible(false);
    auto* r = row(item);
    EXPECT_FALSE(r->isShow());
    item->setVisible(true);
    EXPECT_TRUE(r->isShow());

    item->rename(QStringLiteral("after"), false);
    // The case posts the change message itself, with the item as both filter and payload, and then
    // delivers it at once.
    VMsgEngine::instance()->postDataFiltered(item, MsgId::MediaItemChanged, item, false);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(text(r, kName), QStringLiteral("after"));
    EXPECT_EQ(r->QTreeWidgetItem::toolTip(r->columnOf(kName)), QStringLiteral("after"));
}

// ------------------------------------------------------------- preplan rows

class PrePlanRowTest : public ListRowTest
{
protected:
    // A preplan in a preplan sub-group whose stored program uses the items.
    VPrePlanMediaItem* prePlan(const QString& name, const QList<VMediaItemBase*>& uses, int kvType = 0)
    {
        // Created on the first call and shared by the preplans of one case. GoogleTest builds a
        // new fixture for every case, so the pointer starts out null each time.
        if (!m_sub)
            m_sub = manager()->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("预案组"), 8,
                                        manager()->getMediaGroup(8), -1, true, true);
        st_PreplanMediaStru record;
        record.resourceid = VSafeObjectRegistry::createGuid();
        record.name = name;
        record.kvtype = kvType;
        // The stored program nests as Program, LayerList, layer, and then one file pack for each
        // used item. With an empty list the layer is there but has no files.
        VDataPack program;
        program.setName(QStringLiteral("Program"));
        VDataPack list;
        list.setName(QStringLiteral("LayerList"));
        program.appendChild(list);
        VDataPack layer;
        layer.setName(QStringLiteral("layer"));
        list.appendChild(layer);
        for (VMediaItemBase* item : uses) {
            VDataPack file;
            file.setName(QStringLiteral("file"));
            layer.appendChild(file);
            st_ProgramFileStru stored;
            // The entry gets a guid of its own. The link to the media item is resourceid, which
            // has to be the item's guid for the library to find it.
            stored.guid = VSafeObjectRegistry::createGuid();
            stored.resourceid = item->guid();
            stored.name = item->name();
            packFileItemRecord(stored, file);
        }
        record.content.appendChild(program);
        // Goes through the manager's loader, so the preplan is built from a record. Cases check
        // the result for null before they bind a row to it.
        return manager()->loadPrePlan(m_sub, record);
    }
    VPrePlanMediaListItemWidget* prePlanRow(VPrePlanMediaItem* preplan)
    {
        auto* r = row<VPrePlanMediaListItemWidget>(preplan);
        auto* column = VPrePlanMediaListItemWidget::createThirdColumn(r);
        // setItemWidget needs an item that is already in the tree, which row() has seen to. The
        // tree then owns the column widget and deletes it with the cell.
        tree->setItemWidget(r, 2, column);
        return r;
    }

    VMediaGroup* m_sub = nullptr;
};

TEST_F(PrePlanRowTest, UsingStateBadgesSitWhereTheirCountPutsThem)
{
    VPrePlanMediaItem* preplan = prePlan(QStringLiteral("开场"), {});
    ASSERT_NE(preplan, nullptr);
    auto* r = prePlanRow(preplan);
    EXPECT_EQ(r->text(0), QStringLiteral("开场"));

    auto badge = [](const char* name) {
        return QImage(QStringLiteral(":/timeline/Resources/timeline/") + name).convertToFormat(QImage::Format_ARGB32);
    };
    // The badge drawn at x (possibly cut at the left edge) matches its picture pixel for pixel.
    auto badgeAt = [](const QImage& composed, const QImage& picture, int x) {
        // Badges are 16 x 16 and start at y = 8, the middle of the 32-pixel height. Pixels outside
        // columns 0 to 45 are left out, and so are those not fully opaque, since blending changes
        // their value.
        for (int y = 0; y < 16; ++y) {
            for (int i = 0; i < 16; ++i) {
                if (x + i < 0 || x + i >= 46 || qAlpha(picture.pixel(i, y)) != 255)
                    continue;
                if (composed.pixel(x + i, 8 + y) != picture.pixel(i, y))
                    return false;
            }
        }
        return true;
    };
    // Checks the half-open range from..to over the full height, so (0, 2) means columns 0 and 1.
    auto clearColumns = [](const QImage& composed, int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < composed.height(); ++y)
                if (qAlpha(composed.pixel(x, y)) != 0)
                    return false;
        return true;
    };

    preplan->setUsingState(VPrePlanMediaItem::EditPreOpened | VPrePlanMediaItem::EditUsing);
    QImage composed = r->composeUsingStateIcon();
    EXPECT_EQ(composed.size(), QSize(103, 32));
    EXPECT_EQ(composed.format(), QImage::Format_ARGB32);
    EXPECT_TRUE(badgeAt(composed, badge("icon_list_yubian.png"), 2));
    EXPECT_TRUE(badgeAt(composed, badge("icon_list_shuchu.png"), 26));
    // Badges at 2 and 26 fill columns 2 to 17 and 26 to 41. That leaves 0 to 1, 18 to 25 and 42 to
    // 45 to be transparent.
    EXPECT_TRUE(clearColumns(composed, 0, 2));
    EXPECT_TRUE(clearColumns(composed, 18, 26));
    EXPECT_TRUE(clearColumns(composed, 42, 46));

    // All four: -5, 19, 43 and 67; the last two reach under the status picture.
    preplan->setUsingState(0xF);
    composed = r->composeUsingStateIcon();
    // At -5 the comparison starts with the badge's sixth column. At 43 only its first three
    // columns are compared, and the fourth badge at 67 lies wholly outside the compared area.
    EXPECT_TRUE(badgeAt(composed, badge("icon_list_chaboyubian.png"), -5));
    EXPECT_TRUE(badgeAt(composed, badge("icon_list_yubian.png"), 19));
    EXPECT_TRUE(badgeAt(composed, badge("icon_list_chaboshuchu.png"), 43));

    // No bit: only the status picture.
    preplan->setUsingState(0);
    EXPECT_TRUE(clearColumns(r->composeUsingStateIcon(), 0, 46));

    // The row's icon follows the using state.
    preplan->setUsingState(VPrePlanMediaItem::EditUsing);
    // The case emits the signal itself, so the check is about the row's reaction to it.
    emit preplan->usingStateChanged();
    const QImage shown = iconImage(r, 0, QSize(103, 32));
    EXPECT_EQ(shown.pixel(5 + 8, 16), r->composeUsingStateIcon().pixel(5 + 8, 16));
    // Two empty pixels would also be equal, so this makes sure that the compared point really lies
    // on something drawn.
    EXPECT_NE(qAlpha(shown.pixel(5 + 8, 16)), 0);
}

TEST_F(PrePlanRowTest, ThirdColumnCallsOrInsertsThePrePlan)
{
    VPrePlanMediaItem* ordinary = prePlan(QStringLiteral("普通"), {});
    VPrePlanMediaItem* mainKv = prePlan(QStringLiteral("主视觉"), {}, 1);
    ASSERT_NE(ordinary, nullptr);
    ASSERT_NE(mainKv, nullptr);
    struct Case
    {
        VPrePlanMediaItem* preplan;
        bool insertShown;
    };
    for (const Case& c : {Case{ordinary, true}, Case{mainKv, false}}) {
        SCOPED_TRACE(c.preplan->name().toStdString());
        auto* r = prePlanRow(c.preplan);
        auto* column = r->thirdColumn();
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->buttons->size(), QSize(51, 30));
        EXPECT_EQ(column->callButton->size(), QSize(18, 18));
        EXPECT_EQ(column->callButton->toolTip(), QStringLiteral("调用"));
        EXPECT_EQ(column->insertButton->toolTip(), QStringLiteral("插播"));
        EXPECT_FALSE(column->callButton->isHidden());
        // isHidden tells whether the button itself was hidden. The tree is not shown here, so
        // isVisible would be false for both buttons in either case.
        EXPECT_EQ(!column->insertButton->isHidden(), c.insertShown);
    }

    // The call switches to the row's preplan (it asks the peers first), the
    // insert button inserts it.
    QStringList asked;
    QList<VPrePlanMediaItem*> inserted;
    VPreplanInvokerServices services;
    // Records the guids it is asked about and returns at once, so the call button can be tested
    // without any peers.
    services.waitPeersReady = [&](int, const QStringList& guids, int, bool) { asked += guids; };
    // The preplan steps open no programs; the insert records its preplan.
    services.insert = [&](VPrePlanMediaItem* preplan) {
        inserted.append(preplan);
        return QList<VProgramItem*>();
    };
    services.preOpen = [](VPrePlanMediaItem*, bool) { return QList<VProgramItem*>(); };
    services.pushOut = [](const QList<VProgramItem*>&, const QList<VCanvasItem*>&) {};
    setPreplanInvokerServices(services);
    // The list holds base pointers. Row 0 was made by prePlanRow for the ordinary preplan, which
    // is what makes this cast valid.
    auto* first = static_cast<VPrePlanMediaListItemWidget*>(rows[0].get());
    first->thirdColumn()->callButton->click();
    EXPECT_EQ(asked, QStringList{ordinary->guid()});
    // The call alone must not insert anything; the list fills with the next click.
    EXPECT_TRUE(inserted.isEmpty());
    first->thirdColumn()->insertButton->click();
    EXPECT_EQ(inserted, QList<VPrePlanMediaItem*>{ordinary});

    // A new third column replaces the one the tree deleted with the cell.
    tree->removeItemWidget(first, 2);
    // The tree drops a cell widget with deleteLater, and such deletions have to be asked for by
    // their event type here. After that the row's pointer must read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first->thirdColumn(), nullptr);
}

TEST_F(PrePlanRowTest, MissingMediaTurnsThePrePlanRed)
{
    owned.push_back(std::make_unique<PlainItem>(1, VSafeObjectRegistry::createGuid(), QStringLiteral("片头")));
    VMediaItemBase* outsider = owned.back().get();  // not in the library: never looked at
    // No file is written at this path; the case needs a library entry and sets its states by hand.
    VMediaItemBase* used = manager()->addFile(VSafeObjectRegistry::createGuid(), manager()->getMediaGroup(1),
                                              m_dir.filePath("used.mp4"), 10, false);
    // Lets the opening attempt finish and its results arrive first, so that they cannot overwrite
    // the states set below.
    manager()->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(used, nullptr);
    used->setSourceState(SourcePresent);
    used->setInitState(InitReady);
    VPrePlanMediaItem* preplan = prePlan(QStringLiteral("带素材"), {outsider, used});
    ASSERT_NE(preplan, nullptr);
    auto* r = prePlanRow(preplan);
    // The program names this item too, yet the row has to stay white in the first check.
    outsider->setSourceState(SourceMissing);

    auto colours = [r] {
        return QList<QColor>{r->foreground(0).color(), r->foreground(1).color(), r->foreground(2).color()};
    };
    // Called directly after each change, so every check sees a fresh evaluation of the used media.
    r->onMediaStateChanged();
    EXPECT_EQ(colours(), (QList<QColor>{kWhite, kWhite, kWhite}));
    used->setSourceState(SourceMissing);
    r->onMediaStateChanged();
    EXPECT_EQ(colours(), (QList<QColor>{kRed, kRed, kRed}));
    // The source is put back first, so the red that follows can come from the failed state alone.
    used->setSourceState(SourcePresent);
    used->setInitState(InitFailed);
    r->onMediaStateChanged();
    EXPECT_EQ(colours(), (QList<QColor>{kRed, kRed, kRed}));
    used->setInitState(InitReady);
    r->onMediaStateChanged();
    EXPECT_EQ(colours(), (QList<QColor>{kWhite, kWhite, kWhite}));

    // A row given anything but a preplan stays unbound.
    auto* other = row<VPrePlanMediaListItemWidget>(nullptr);
    // The row was made without an item so that the return value of this first binding can be
    // checked.
    EXPECT_FALSE(other->setMediaItem(used));
    EXPECT_EQ(other->mediaItem(), nullptr);
}

// A tree with rows of several kinds, for a person to look at.
TEST_F(PrePlanRowTest, ScreenshotOfRowsOfSeveralKinds)
{
    enginetest::installRealEngine();
    VMediaItemBase* clip = video();
    VMediaItemBase* still = picture();
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(still, nullptr);
    // Thumbnails arrive some time after opening. This is an EXPECT, so a late one is reported and
    // the picture is still made.
    EXPECT_TRUE(enginetest::waitFor([&] { return !clip->thumbnail().isNull() && !still->thumbnail().isNull(); }));
    enginetest::drain();
    mediaPageServices().isPictureOptimized = [still](VMediaItemBase* item) { return item == still; };

    VMediaGroup* sub = manager()->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("素材夹"), 1,
                                           manager()->getMediaGroup(1), -1, true, true);
    auto* folder = row(nullptr);
    folder->setGroup(sub);
    // row() places every row at the top level, and Qt ignores an item that already has a place.
    // Each one is taken out, which does not delete it, before it goes under the folder.
    tree->takeTopLevelItem(tree->indexOfTopLevelItem(folder));
    auto* clipRow = row(clip);
    auto* stillRow = row(still);
    for (VMediaListItemWidget* r : {clipRow, stillRow}) {
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(r));
        folder->addChild(r);
    }
    tree->addTopLevelItem(folder);
    owned.push_back(std::make_unique<PlainItem>(1, VSafeObjectRegistry::createGuid(), QStringLiteral("丢失.mp4")));
    VMediaItemBase* lost = owned.back().get();
    auto* lostRow = row(lost);
    // Set after binding, so the row has to pick up the state as a change.
    lost->setSourceState(SourceMissing);
    owned.push_back(std::make_unique<PlainItem>(1, VSafeObjectRegistry::createGuid(), QStringLiteral("停用.mp4")));
    VMediaItemBase* off = owned.back().get();
    row(off);
    off->setEnabled(false);
    owned.push_back(std::make_unique<PlainItem>(1, VSafeObjectRegistry::createGuid(), QStringLiteral("打开中.mp4")));
    VMediaItemBase* opening = owned.back().get();
    row(opening);
    opening->setInitState(InitOpening);
    // Setting the state again makes the row ask the service installed above, which gives the
    // picture its tint.
    still->setInitState(InitReady);
    // Expanding works on an item that is already in a tree, so this comes after the folder has
    // been put back.
    folder->setExpanded(true);
    Q_UNUSED(lostRow);

    tree->setStyleSheet(QStringLiteral("QTreeWidget{background:#0B0B0B;color:white;} QHeaderView::section{"
                                       "background:#1d1d1d;color:white;}"));
    tree->resize(820, 260);
    tree->header()->resizeSection(0, 250);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    // Waits for one tick, so that the opening row has an animation frame when the trees are
    // grabbed.
    ASSERT_TRUE(QTest::qWaitFor([] { return VMediaListItemWidget::loadingFrameCounter() > 0; }, 5000));

    // The preplan library's rows beside it.
    QTreeWidget plans;
    plans.setColumnCount(3);
    plans.setHeaderLabels({QStringLiteral("  缩略图-预案"), QStringLiteral("快捷键"), QStringLiteral("操作")});
    // Wide enough for the preplan picture, which is composed at 103 x 32 and shrunk a little to
    // fit the height of 30.
    plans.setIconSize(QSize(128, 30));
    plans.setStyleSheet(tree->styleSheet());
    VPrePlanMediaItem* show = prePlan(QStringLiteral("开场预案"), {clip});
    VPrePlanMediaItem* kv = prePlan(QStringLiteral("主KV"), {}, 1);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(kv, nullptr);
    show->setUsingState(VPrePlanMediaItem::EditPreOpened | VPrePlanMediaItem::OutputUsing);
    for (VPrePlanMediaItem* p : {show, kv}) {
        auto* r = prePlanRow(p);
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(r));
        plans.addTopLevelItem(r);
        // A cell widget belongs to the tree it was set on and does not move with the row, so the
        // row needs a new third column once it is in this tree.
        plans.setItemWidget(r, 2, VPrePlanMediaListItemWidget::createThirdColumn(static_cast<VPrePlanMediaListItemWidget*>(r)));
    }
    plans.resize(820, 120);
    plans.header()->resizeSection(0, 250);
    plans.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plans));
    QCoreApplication::processEvents();

    // The height is the two trees stacked: 260 for the library rows and 120 for the preplan rows,
    // which are drawn from y = 260.
    QImage shot(820, 380, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    shot.fill(Qt::black);
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, tree->grab());
    painter.drawPixmap(0, 260, plans.grab());
    painter.end();
    // The directory is a string macro supplied by the build and joined to the file name as
    // adjacent literals.
    EXPECT_TRUE(shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/medialib_list_rows.png")));
    // plans is a local and dies before TearDown. It would delete the rows still in it, which the
    // shared pointers in rows own, so they are taken out first.
    for (auto& r : rows) {
        if (r->treeWidget() == &plans)
            plans.takeTopLevelItem(plans.indexOfTopLevelItem(r.get()));
    }
}

}  // namespace
