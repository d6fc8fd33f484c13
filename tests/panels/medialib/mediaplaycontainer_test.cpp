// The tile view on a real X server: columns for a width, preplan numbering,
// selection with Ctrl and Shift, reordering by drag, the arrow keys over
// preplans, the add tile and the size bar, the project closing, and a drop of
// real files from outside the program.

#include "mediaplaycontainerfixture.h"

#include "core/configer.h"
#include "media/mediadrag.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/mediaplayarea.h"
#include "panels/medialib/tilegroupitems.h"
#include "ui/uilib/toolbutton.h"

#include "tests/commands/enginehelpers.h"
#include "tests/keepservices.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QTest>
#include <QUrl>

using namespace medialibtest;

namespace {

class TileView : public LibraryTest
{
protected:
    QList<VMediaItemBase*> pictures(VMediaGroup* into, int n)
    {
        QList<VMediaItemBase*> out;
        for (int i = 0; i < n; ++i)
            out << picture(into, QStringLiteral("p%1").arg(i));
        return out;
    }
    // A key press (and release) on the tile, seen by the view's filter.
    static void key(QWidget* tile, int code, Qt::KeyboardModifiers modifiers, bool release = true)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(tile, &press);
        if (release) {
            QKeyEvent up(QEvent::KeyRelease, code, modifiers);
            QCoreApplication::sendEvent(tile, &up);
        }
    }
    // A click on the tile with the modifier held (left or right button).
    void click(VMediaItemBase* item, Qt::KeyboardModifier modifier = Qt::NoModifier, bool left = true)
    {
        VMediaPlayerWidget* tile = tileOf(item);
        ASSERT_NE(tile, nullptr);
        // As the window system reports a modifier's own press: without the
        // modifier in the state, which the key event then adds.
        if (modifier == Qt::ControlModifier)
            key(tile, Qt::Key_Control, Qt::NoModifier, false);
        if (modifier == Qt::ShiftModifier)
            key(tile, Qt::Key_Shift, Qt::NoModifier, false);
        emit tile->itemMouseReleaseSignal(left);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::sendEvent(tile, &up);
    }
    QPoint centreOf(VMediaItemBase* item, double xFraction) const
    {
        VMediaPlayerWidget* tile = tileOf(item);
        const QRect r = tile->globalRect();
        return m_view->mapFromGlobal(r.topLeft() + QPoint(int(r.width() * xFraction), r.height() / 2));
    }
};

} // namespace

TEST_F(TileView, ColumnsFollowTheWidthAndTheAddTileClosesTheGrid)
{
    VMediaGroup* media = group(1);
    const QList<VMediaItemBase*> items = pictures(media, 7);
    VMediaPlayContainer* view = viewOf(media, 3);
    const int cell = view->tileWidth() + 2;
    const int bar = scrollBarWidth(*view);
    struct Row
    {
        int width;
        int columns;
    };
    const Row rows[] = {{3 * cell + bar + 10, 3}, {cell + bar, 1}, {4 * cell + bar - 1, 3}, {5 * cell + bar, 5},
                        // Narrower than one tile: the grid stays as it was.
                        {bar + 20, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        view->resize(row.width, 600);
        view->layoutTiles();
        EXPECT_EQ(view->columns(), row.columns);
    }
    view->resize(3 * cell + bar + 10, 600);
    view->layoutTiles();
    EXPECT_EQ(view->placedCount(), 7);
    int r = -1, c = -1, rs = 0, cs = 0;
    view->mediaLayout()->getItemPosition(view->mediaLayout()->indexOf(view->addTile()), &r, &c, &rs, &cs);
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(2, 1));
    EXPECT_FALSE(view->addTile()->isHidden());
    view->mediaLayout()->getItemPosition(view->mediaLayout()->indexOf(tileOf(items[4])), &r, &c, &rs, &cs);
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(1, 1));

    // A filter hides tiles and closes the gaps; tool groups get no add tile.
    view->setGroup(media, [&items](VMediaItemBase* item) { return item != items[0]; });
    EXPECT_EQ(view->placedCount(), 6);
    EXPECT_TRUE(tileOf(items[0])->isHidden());
    view->setGroup(group(16), nullptr);
    EXPECT_TRUE(view->addTile()->isHidden());
    EXPECT_EQ(view->placedCount(), 0);
}

TEST_F(TileView, PrePlansAreNumberedWithinTheirPlanGroup)
{
    prePlanGroup(QStringLiteral("Mix"));
    QList<VPrePlanMediaItem*> preplans;
    for (const char* planGroup : {"A", "B", "A"}) {
        preplans << prePlan(QStringLiteral("P%1").arg(preplans.size()), 0);
        ASSERT_NE(preplans.last(), nullptr);
        preplans.last()->setPlanGroup(QLatin1String(planGroup));
    }
    VMediaGroup* mix = preplans[0]->group();
    QList<int> numbers;
    for (VPrePlanMediaItem* preplan : preplans)
        numbers << MediaLib::prePlanPosition(mix, preplan) + 1;
    EXPECT_EQ(numbers, (QList<int>{1, 1, 2}));
}

TEST_F(TileView, ClicksWithCtrlAndShiftBuildTheSelection)
{
    VMediaGroup* media = group(1);
    const QList<VMediaItemBase*> p = pictures(media, 5);
    viewOf(media);
    struct Click
    {
        int index;
        Qt::KeyboardModifier modifier;
        bool left;
    };
    struct Case
    {
        const char* name;
        QList<Click> clicks;
        QList<int> selected;
    };
    const Case cases[] = {
        {"plain click", {{3, Qt::NoModifier, true}}, {3}},
        {"ctrl adds", {{1, Qt::NoModifier, true}, {3, Qt::ControlModifier, true}}, {1, 3}},
        {"ctrl on a selected tile removes only it",
         {{1, Qt::NoModifier, true}, {3, Qt::ControlModifier, true}, {1, Qt::ControlModifier, true}}, {3}},
        {"shift selects the range", {{1, Qt::NoModifier, true}, {3, Qt::ShiftModifier, true}}, {1, 2, 3}},
        {"shift backwards", {{3, Qt::NoModifier, true}, {0, Qt::ShiftModifier, true}}, {0, 1, 2, 3}},
        {"shift on the anchor leaves nothing", {{2, Qt::NoModifier, true}, {2, Qt::ShiftModifier, true}}, {}},
        {"right click keeps a multiple selection",
         {{1, Qt::NoModifier, true}, {3, Qt::ShiftModifier, true}, {2, Qt::NoModifier, false}}, {1, 2, 3}},
        {"left click on a member selects it alone",
         {{1, Qt::NoModifier, true}, {3, Qt::ShiftModifier, true}, {2, Qt::NoModifier, true}}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(p[4]);  // a known start: one tile selected
        click(p[4], Qt::ControlModifier);
        ASSERT_TRUE(m_view->selectedWidgets().isEmpty());
        for (const Click& k : c.clicks)
            click(p[k.index], k.modifier, k.left);
        QList<VMediaItemBase*> expected;
        for (int i : c.selected)
            expected << p[i];
        EXPECT_EQ(selectedItems(), expected);
        for (int i = 0; i < p.size(); ++i)
            EXPECT_EQ(tileOf(p[i])->isSelected(), c.selected.contains(i)) << "look of tile " << i;
    }
}

// A modifier whose release no tile saw (the key let go over another window)
// is let go by the once-a-second look at the keys held down; the look runs
// again for the next modifier held.
TEST_F(TileView, AModifierReleasedWhereNoTileSawItIsLetGo)
{
    VMediaGroup* media = group(1);
    const QList<VMediaItemBase*> p = pictures(media, 2);
    viewOf(media);
    for (const auto& [code, held] : {std::pair{int(Qt::Key_Control), &VMediaPlayContainer::ctrlHeld},
                                     std::pair{int(Qt::Key_Shift), &VMediaPlayContainer::shiftHeld}}) {
        SCOPED_TRACE(code);
        key(tileOf(p[0]), code, Qt::NoModifier, false);
        ASSERT_TRUE((m_view.get()->*held)());
        // No key is down on the test's X server.
        EXPECT_TRUE(QTest::qWaitFor([this, held = held] { return !(m_view.get()->*held)(); }, 30000));
    }
}

TEST_F(TileView, DraggingSelectedTilesReordersTheGroupOnce)
{
    VMediaGroup* media = group(1);
    const QList<VMediaItemBase*> p = pictures(media, 4);
    VMediaPlayContainer* view = viewOf(media, 4);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    auto dragTo = [&](VMediaItemBase* dragged, VMediaItemBase* onto, double x) {
        view->scrollArea()->widget()->layout()->activate();
        view->makeItemCurrent(dragged);
        MediaDrag::Package package = MediaDrag::tileDrag(dragged);
        EXPECT_NE(package.mimeData, nullptr);
        QMimeData* data = package.mimeData.get();
        const QPoint at = centreOf(onto, x);
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        EXPECT_FALSE(view->dropMarker()->isHidden());
        const int markerX = view->dropMarker()->geometry().x();
        const QRect onto_ = tileOf(onto)->geometry();
        EXPECT_EQ(markerX, view->mapFromGlobal(tileOf(onto)->globalRect().topLeft()).x() + (x < 0.5 ? -2 : onto_.width()));
        QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &drop);
        EXPECT_TRUE(view->dropMarker()->isHidden());
        EXPECT_EQ(view->dropIndex(), -1);
    };
    // The left half of the right neighbour: nothing moves.
    dragTo(p[0], p[1], 0.25);
    EXPECT_EQ(media->mediaItems(false), (QList<VMediaItemBase*>{p[0], p[1], p[2], p[3]}));
    // Its right half: the two swap.
    dragTo(p[0], p[1], 0.75);
    EXPECT_EQ(media->mediaItems(false), (QList<VMediaItemBase*>{p[1], p[0], p[2], p[3]}));
    // Onto the last tile's right half: to the end; the tiles follow.
    dragTo(p[1], p[3], 0.75);
    EXPECT_EQ(media->mediaItems(false), (QList<VMediaItemBase*>{p[0], p[2], p[3], p[1]}));
    QList<VMediaItemBase*> tileOrder;
    for (VMediaDisplayWidget* tile : view->itemWidgets())
        tileOrder << tile->mediaItem();
    EXPECT_EQ(tileOrder, media->mediaItems(false));
    int r = -1, c = -1, rs = 0, cs = 0;
    view->mediaLayout()->getItemPosition(view->mediaLayout()->indexOf(tileOf(p[1])), &r, &c, &rs, &cs);
    EXPECT_EQ(c, 3) << "the grid is laid out again";

    // Two selected tiles move together, in group order.
    view->selectItems({p[3], p[0]});
    ASSERT_TRUE(view->dropSelectionAt(4));
    EXPECT_EQ(media->mediaItems(false), (QList<VMediaItemBase*>{p[2], p[1], p[0], p[3]}));
    EXPECT_FALSE(view->dropSelectionAt(-1));
}

TEST_F(TileView, ArrowKeysWalkThePrePlansOfTheGroupAndEnterOpensOne)
{
    VMediaGroup* sub = prePlanGroup(QStringLiteral("Show"));
    QList<VPrePlanMediaItem*> p;
    for (int i = 0; i < 5; ++i)
        p << prePlan(QStringLiteral("S%1").arg(i), 0);
    ASSERT_NE(p.last(), nullptr);
    VMediaPlayContainer* view = viewOf(sub, 3);
    LibraryBusRecorder bus;
    view->makeItemCurrent(p[0]);
    struct Step
    {
        int key;
        int selected;
    };
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4}, {Qt::Key_Right, 4},
                          {Qt::Key_Left, 3},  {Qt::Key_Up, 0},   {Qt::Key_Left, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        key(view->firstSelectedWidget(), step.key, Qt::NoModifier);
        EXPECT_EQ(selectedItems(), (QList<VMediaItemBase*>{p[step.selected]}));
    }
    key(view->firstSelectedWidget(), Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(bus.openedTiles, (QList<void*>{tileOf(p[0])}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bus.count(MsgId::LibraryItemChosen), int(std::size(steps)) + 1);

    // In a media group the keys move nothing.
    VMediaGroup* media = group(1);
    VMediaItemBase* still = picture(media, QStringLiteral("still"));
    view->setGroup(media, nullptr);
    view->addItem(still, true);
    key(view->firstSelectedWidget(), Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(bus.openedTiles.size(), 1);
}

TEST_F(TileView, AddTileAndSizeBarAskForTheirActions)
{
    VMediaPlayContainer* view = viewOf(group(2), 3);
    LibraryBusRecorder bus;
    QList<int> triggered;
    view->setMenuTriggeredCallback([&triggered](int id) {
        triggered << id;
        return true;
    });
    EXPECT_EQ(view->addTile()->text(), "点击添加播放列表");
    view->onAddResourceLabelClicked();
    EXPECT_EQ(triggered, QList<int>{1395});

    {
        // The services filled for these cases are put back after them.
        KeepServices<VMediaLibServices> keepLib{mediaLibServices()};
        KeepServices<VMediaPlayContainerServices> keepTiles{mediaPlayContainerServices()};
        bool mainKv = false;
        bool picture = false;
        mediaLibServices().isMainKvGroupCurrent = [&mainKv] { return mainKv; };
        mediaLibServices().currentPrePlanGroupName = [&mainKv] { return mainKv ? QStringLiteral("主KV") : QStringLiteral("Show"); };
        mediaPlayContainerServices().pictureMainKv = [&picture] { return picture; };
        struct Case
        {
            bool mainKv;
            bool picture;
            int action;
            const char* text;
        };
        const Case cases[] = {{false, false, 1398, "保存预案"}, {true, true, 1417, "保存主KV"}, {true, false, 1418, "保存主KV"}};
        for (const Case& c : cases) {
            mainKv = c.mainKv;
            picture = c.picture;
            view->setGroup(group(8), nullptr);
            EXPECT_EQ(view->addTile()->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(view->savePictureToggle()->isHidden(), !c.mainKv);
            bus.actions.clear();
            view->onAddResourceLabelClicked();
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(bus.actions, QList<int>{c.action});
        }
    }

    // Each click of the size buttons announces the resulting size once.
    view->sizeSlider()->setValue(1);
    QCoreApplication::sendPostedEvents();
    const struct
    {
        bool larger;
        int action;
    } sizes[] = {{true, 4130}, {true, 4130}, {false, 4131}, {false, 4132}, {false, 4132}};
    for (const auto& s : sizes) {
        bus.actions.clear();
        s.larger ? view->onLayoutSizeAdd() : view->onLayoutSizeSub();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(bus.actions, QList<int>{s.action});
    }
}

TEST_F(TileView, ClosingTheProjectEmptiesTheView)
{
    VMediaGroup* media = group(1);
    pictures(media, 3);
    VMediaPlayContainer* view = viewOf(media);
    view->selectItems(media->mediaItems(false));
    ASSERT_EQ(view->itemWidgets().size(), 3);
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    EXPECT_TRUE(view->itemWidgets().isEmpty());
    EXPECT_TRUE(view->selectedWidgets().isEmpty());
    EXPECT_EQ(view->currentGroup(), nullptr);
    // Tiles come back as items are announced again.
    view->setGroup(media, nullptr);
    view->addItem(media->mediaItems(false).first(), true);
    EXPECT_EQ(view->itemWidgets().size(), 1);
}

// A project's library loads as a whole and goes as a whole: its tiles are
// laid out once when the load ends, not again for every item (hundreds of
// items made the view lay out hundreds of times), and in the item order; a
// closing project's tiles go without a layout each. No tile becomes a window
// of the X server of its own, also once one plays a preview.
TEST_F(TileView, ALibraryLoadIsLaidOutAtItsEndAndTilesHaveNoWindowsOfTheirOwn)
{
    VMediaGroup* media = group(1);
    QList<VMediaItemBase*> items = pictures(media, 2);
    VMediaPlayContainer* view = viewOf(media, 3);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    // Each new tile takes the cell after the last; the add tile waits.
    const auto cellOf = [view](QWidget* widget) {
        int r = -1, c = -1, rs = 0, cs = 0;
        const int index = view->mediaLayout()->indexOf(widget);
        if (index >= 0)
            view->mediaLayout()->getItemPosition(index, &r, &c, &rs, &cs);
        return std::make_pair(r, c);
    };
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryLoadStarted, false);
    for (int i = 2; i < 11; ++i) {
        items << picture(media, QStringLiteral("loaded%1").arg(i));
        view->addItem(items.last(), true);
        QCoreApplication::processEvents();
        EXPECT_EQ(cellOf(tileOf(items.last())), std::make_pair(i / 3, i % 3));
        EXPECT_TRUE(view->addTile()->isHidden()) << "laid out while the library loads";
    }
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryLoaded, false);
    ASSERT_EQ(view->placedCount(), 11);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        VMediaPlayerWidget* tile = tileOf(items[i]);
        ASSERT_NE(tile, nullptr);
        EXPECT_FALSE(tile->isHidden());
        EXPECT_EQ(cellOf(tile), std::make_pair(i / 3, i % 3));
    }
    EXPECT_FALSE(view->addTile()->isHidden());
    int r = -1, c = -1, rs = 0, cs = 0;
    view->mediaLayout()->getItemPosition(view->mediaLayout()->indexOf(view->addTile()), &r, &c, &rs, &cs);
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(3, 2));

    // One tile's preview window is the only window below the view's own.
    const WId video = tileOf(items[4])->playArea()->videoWindow();
    EXPECT_NE(video, WId(0));
    QCoreApplication::processEvents();
    int windows = 0;
    for (QWidget* widget : view->findChildren<QWidget*>())
        windows += widget->internalWinId() != 0;
    EXPECT_EQ(windows, 1) << "parts of the view became windows of the X server";
    tileOf(items[4])->playArea()->hideVideoWindow();

    // A closing project: the tiles go one by one, the layout waits for the end.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    for (VMediaItemBase* item : items)
        EXPECT_TRUE(view->removeItem(item));
    EXPECT_TRUE(view->itemWidgets().isEmpty());
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    EXPECT_EQ(view->currentGroup(), nullptr);
    // Items announced afterwards are laid out at once again.
    view->setGroup(media, nullptr);
    view->addItem(items.first(), true);
    EXPECT_FALSE(tileOf(items.first())->isHidden());
}

TEST_F(TileView, FilesDroppedFromOutsideBecomeTilesWithThumbnails)
{
    enginetest::installRealEngine();
    const QString folder = m_dir.filePath("incoming");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList files{folder + "/clip.mp4", folder + "/still.png", folder + "/tone.wav"};
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=1", files[0]}));
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180", "-frames:v", "1", files[1]}));
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", files[2]}));

    VMediaGroup* media = group(1);
    VMediaPlayContainer* view = viewOf(media, 3);
    view->setThumbViewSliderVisible(true);
    view->resize(view->width(), 420);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    LibraryBusRecorder bus(view);

    ASSERT_TRUE(dropFiles(view, files));

    const QList<VMediaItemBase*> items = media->mediaItems(false);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(view->itemWidgets().size(), 3);
    EXPECT_EQ(view->placedCount(), 3);
    for (VMediaItemBase* item : items)
        EXPECT_NE(tileOf(item), nullptr) << item->name().toStdString();
    EXPECT_TRUE(enginetest::waitFor([&items] {
        return std::all_of(items.begin(), items.end(), [](VMediaItemBase* item) { return !item->thumbnail().isNull(); });
    })) << "every item gets its thumbnail";
    manager()->initPool()->waitForDone();
    enginetest::drain();
    view->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/medialib_drop.png"));
}
