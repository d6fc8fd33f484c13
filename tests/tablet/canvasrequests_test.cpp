// The tablet's canvas-view and program-file requests on a real project with
// the program edit panel: the view read, scrolled and zoomed, the file list,
// placements with their angles (and the push that follows the reply), layer
// order, deletion, clearing, the output requests and the office page turns.
#include "tabletprojectfixture.h"

#include "commands/globalcommands.h"
#include "commands/programfileplacement.h"
#include "media/mediaitembase.h"
#include "model/fileswitchdetector.h"
#include "model/programlayeritem.h"
#include "panels/medialib/medialistcontainer.h"
#include "tablet/tabletshapes.h"

#include <QEvent>

#include <cmath>
#include <limits>

namespace {

using namespace tablettest;

// The 2605 messages delivered to the tablet server, with the file items they carry.
class DraggedWatch : public QObject
{
public:
    // The filter sees an event when it is delivered to the server object, not when it is posted,
    // so a push that is still in the queue has not reached lists yet.
    DraggedWatch() { VWebSocketManager::instance()->installEventFilter(this); }
    ~DraggedWatch() override { VWebSocketManager::instance()->removeEventFilter(this); }
    QList<QList<VProgramFileItemBase*>> lists;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The number alone does not prove the event's class, so the cast is checked as well before
        // the item list is read out of it.
        if (int(event->type()) == MsgId::FileItemsDragged && dynamic_cast<VAnyDataEvent*>(event))
            lists << VMsgEngine::anyData(MsgId::FileItemsDragged, event);
        // False lets the event go on to the server, so watching does not change what happens to
        // the push.
        return false;
    }
};

// The keys are flat, such as "leftTop.x" and "rightBottom.y". The same form is sent in a placement
// and expected in the file list, so one helper serves both.
QJsonObject corners(const PointRect& q)
{
    return TabletShapes::cornerKeys(q);
}

// Both place and layerItems ask for the current layer at the time of the call, so a test that
// changes the current canvas has to put the old one back before it uses them again.
class CanvasRequestsTest : public TabletProjectTest
{
protected:
    // A file item of the medium on the output program's current layer, added
    // through the command a drop runs (the panel shows its rect), its left edge at left.
    VProgramFileItemBase* place(VMediaItemBase* media, double left)
    {
        // The item is 320 by 180 with its top at 0. Items placed at 0, 330 and 660 therefore lie
        // side by side with gaps of 10 and do not overlap.
        auto add = std::make_shared<CmdImpl::ProgramFile::Add>(media, program()->currentLayer(),
                                                               enginetest::axisRect(left, 0, left + 320, 180), 0);
        // The new item comes back as the command's result. The tests assert that it is not null
        // before they use it.
        auto* item = VCMD::runCommand(add).cast<VProgramFileItemBase*>();
        // What the placing has queued is handled here, so that it does not turn up in a watch or a
        // command record that a test starts afterwards.
        drain();
        return item;
    }

    // The file items of the output program's current layer, in order.
    QList<VProgramFileItemBase*> layerItems() const { return program()->currentLayer()->fileItems(); }

    QJsonObject viewInfo() const
    {
        return ask(&VWebSocketResponeHandler::onGetViewCanvasInfo, "OstrevaneMsg_GetViewCanvasInfo");
    }
};

// ---- canvas view -----------------------------------------------------------------------------

TEST_F(CanvasRequestsTest, TheTabletReadsScrollsAndZoomsThePanelsView)
{
    using H = VWebSocketResponeHandler;
    // The expected offsets and view size are taken from the surface itself, since they depend on
    // the panel's size; the canvas size below is fixed at 1920 by 1080.
    PointRect visible;
    surface()->visibleCanvasQuad(visible);
    const QSize shown = surface()->visibleSize();
    // The keys are compared exactly as they are spelled here, "cavasXOffset" included, and the
    // offsets are cut to whole numbers.
    expectReply(viewInfo(), "OstrevaneMsg_GetViewCanvasInfo", 1,
                QJsonObject{{"cavasXOffset", int(visible.ltx)},
                            {"cavasYOffset", int(visible.lty)},
                            {"canvasViewWidth", shown.width()},
                            {"canvasViewHeight", shown.height()},
                            {"canvasWidth", 1920},
                            {"canvasHeight", 1080}});

    // A yellow sign whose top-left corner is where the view is scrolled to.
    const QString path = dir.filePath("yellow.png");
    // A single colour lets one pixel tell whether the sign covers a point.
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "color=c=yellow:size=400x200", "-frames:v", "1", path}));
    VMediaItemBase* sign = enginetest::addLibraryFile(path);
    ASSERT_NE(sign, nullptr);
    // The medium becomes ready some time after it is added, so the test waits for that before
    // placing it.
    ASSERT_TRUE(waitFor([&] { return sign->initState() == InitReady; }));
    // The rect from (100, 50) to (500, 250) is 400 by 200, the size of the picture itself, and its
    // top-left corner is the offset requested below.
    auto add = std::make_shared<CmdImpl::ProgramFile::Add>(sign, program()->currentLayer(),
                                                           enginetest::axisRect(100, 50, 500, 250), 0);
    ASSERT_NE(VCMD::runCommand(add).cast<VProgramFileItemBase*>(), nullptr);
    drain();

    expectReply(ask(&H::onUpdateViewCanvasInfo, "OstrevaneMsg_UpdateViewCanvasInfo",
                    QJsonObject{{"cavasXOffset", 100}, {"cavasYOffset", 50}}),
                "OstrevaneMsg_UpdateViewCanvasInfo", 1);
    EXPECT_EQ(surface()->scrollPos(), QPoint(100, 50));
    // The position is read back through the tablet's own request as well, so the two requests have
    // to agree on the meaning of the offsets.
    QJsonObject data = viewInfo().value("data").toObject();
    EXPECT_EQ(data.value("cavasXOffset").toInt(), 100);
    EXPECT_EQ(data.value("cavasYOffset").toInt(), 50);
    // The operator sees the sign at the top-left corner of the editing surface.
    const PointRect beyond = surface()->mapRect(enginetest::axisRect(520, 270, 520, 270));
    // The pixel at (4, 4) lies just inside the view's corner and must be yellow. The other point
    // is canvas (520, 270), 20 beyond the sign's bottom right corner; it must be inside the
    // picture and not yellow, so a view that is yellow all over does not pass.
    savePanelShot("tablet_canvas_view.png", [&](const QImage& shown) {
        const QPoint outside(int(beyond.ltx), int(beyond.lty));
        return enginetest::near(shown.pixel(4, 4), qRgb(255, 255, 0)) &&
               QRect(QPoint(0, 0), shown.size()).contains(outside) &&
               !enginetest::near(shown.pixel(outside), qRgb(255, 255, 0));
    });

    // A number that is not whole reads as 0.
    ask(&H::onUpdateViewCanvasInfo, "OstrevaneMsg_UpdateViewCanvasInfo",
        QJsonObject{{"cavasXOffset", 10.5}, {"cavasYOffset", 60}});
    // The two offsets are read separately: 10.5 becomes 0 while the whole number 60 beside it is
    // still taken.
    EXPECT_EQ(surface()->scrollPos(), QPoint(0, 60));

    // Zoom one step in, one out; other steps change nothing.
    const int wide = surface()->visibleSize().width();
    // Zooming in shows less of the canvas, so the visible width shrinks. The last rows cover a
    // step of more than one, a step of zero and a missing step.
    const struct
    {
        QJsonValue params;
        int width;  // -1 narrower, 0 unchanged
    } steps[] = {
        {QJsonObject{{"scaleAdd", 1}}, -1},
        {QJsonObject{{"scaleAdd", -1}}, 0},
        {QJsonObject{{"scaleAdd", 5}}, 0},
        {QJsonObject{{"scaleAdd", 0}}, 0},
        {QJsonObject(), 0},
    };
    // The rows run one after another on the same view: the first narrows it, the second has to
    // bring back exactly the first width, and the others start from there. Their order therefore
    // matters.
    for (const auto& step : steps) {
        expectReply(ask(&H::onCanvasScaleChanged, "OstrevaneMsg_CanvasScaleChanged", step.params),
                    "OstrevaneMsg_CanvasScaleChanged", 1);
        if (step.width < 0)
            EXPECT_LT(surface()->visibleSize().width(), wide);
        else
            EXPECT_EQ(surface()->visibleSize().width(), wide);
        // The width told to the tablet has to follow the surface after every step, not just on the
        // first reading.
        EXPECT_EQ(viewInfo().value("data").toObject().value("canvasViewWidth").toInt(),
                  surface()->visibleSize().width());
    }
}

// A code of 0 with the unknown error means refused, and 1 means done. Without a panel the code
// depends on whether the request asked anything of it.
TEST_F(CanvasRequestsTest, HugeOffsetsAndAMissingPanelAreRefusedWithTheUnknownError)
{
    using H = VWebSocketResponeHandler;
    // A start away from zero makes it visible if a refused request resets the view instead of
    // leaving it alone.
    surface()->setScrollPos(30, 40);
    // Both numbers are whole but outside the range of a 32-bit int, which ends at about 2.1e9
    // either way. Unlike 10.5 they are refused, not read as 0, and the valid 0 beside them is not
    // applied either.
    for (const QJsonObject& params : {QJsonObject{{"cavasXOffset", 1e12}, {"cavasYOffset", 0}},
                                      QJsonObject{{"cavasXOffset", 0}, {"cavasYOffset", -3e9}}}) {
        expectReply(ask(&H::onUpdateViewCanvasInfo, "OstrevaneMsg_UpdateViewCanvasInfo", params),
                    "OstrevaneMsg_UpdateViewCanvasInfo", 0, unknownError());
        EXPECT_EQ(surface()->scrollPos(), QPoint(30, 40));
    }

    // This takes the panel away from the server object only; the panel itself lives on, so its
    // scroll position can still be checked at the end.
    VWebSocketManager::instance()->setProgramEditPanel(nullptr);
    const struct
    {
        Handler handler;
        const char* name;
        QJsonValue params;
        int code;
    } rows[] = {
        {&H::onGetViewCanvasInfo, "OstrevaneMsg_GetViewCanvasInfo", QJsonValue(QJsonValue::Null), 0},
        {&H::onUpdateViewCanvasInfo, "OstrevaneMsg_UpdateViewCanvasInfo", QJsonObject{{"cavasXOffset", 1}}, 0},
        {&H::onCanvasScaleChanged, "OstrevaneMsg_CanvasScaleChanged", QJsonObject{{"scaleAdd", 1}}, 0},
        // Nothing asked of the panel: done.
        {&H::onUpdateViewCanvasInfo, "OstrevaneMsg_UpdateViewCanvasInfo", QJsonObject(), 1},
        {&H::onCanvasScaleChanged, "OstrevaneMsg_CanvasScaleChanged", QJsonValue(QJsonValue::Null), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused row expects the unknown error as its payload; a done row passes Undefined, as
        // it has no value to compare.
        expectReply(ask(row.handler, row.name, row.params), row.name, row.code,
                    row.code ? QJsonValue(QJsonValue::Undefined) : QJsonValue(unknownError()));
    }
    EXPECT_EQ(surface()->scrollPos(), QPoint(30, 40));
}

// ---- file list -------------------------------------------------------------------------------

TEST_F(CanvasRequestsTest, TheFileListHoldsTheItemsWithARenderRectInLayerOrder)
{
    using H = VWebSocketResponeHandler;
    VProgramFileItemBase* still = place(picture, 0);
    VProgramFileItemBase* moving = place(clip, 500);
    ASSERT_TRUE(still && moving);
    // Builds the entry expected for an item. The name in the item's record appears twice, for the
    // item and for its medium, while the two ids differ.
    auto entry = [](VProgramFileItemBase* item, VMediaItemBase* media) {
        const QString name = item->record().name;
        return QJsonObject{{"name", name},
                           {"id", item->guid()},
                           {"dstRect", corners(item->renderRect()->destRect())},
                           {"media", QJsonObject{{"type", media->type()}, {"name", name}, {"id", media->guid()}}}};
    };
    expectReply(ask(&H::onUpdateProgFileList, "OstrevaneMsg_UpdateProgFileList"), "OstrevaneMsg_UpdateProgFileList",
                1, QJsonArray{entry(still, picture), entry(moving, clip)});
    // The expected entry reads its rect from the item, so a fixed number is checked too: left edge
    // 0 plus width 320 gives 320.
    EXPECT_EQ(entry(still, picture).value("dstRect").toObject().value("rightBottom.x").toDouble(), 320.0);

    // An item without a render rect is left out; with none left, "data" is too.
    VRenderRectBase* rect = still->renderRect();
    // Taking the rect off leaves the object alive; the pointer is kept so that the same rect can
    // be put back further down.
    still->removeRenderRect(rect);
    expectReply(ask(&H::onUpdateProgFileList, "OstrevaneMsg_UpdateProgFileList"), "OstrevaneMsg_UpdateProgFileList",
                1, QJsonArray{entry(moving, clip)});
    VRenderRectBase* other = moving->renderRect();
    moving->removeRenderRect(other);
    expectReply(ask(&H::onUpdateProgFileList, "OstrevaneMsg_UpdateProgFileList"), "OstrevaneMsg_UpdateProgFileList",
                1);
    // The rects go back to the items they came from before the test goes on.
    still->addRenderRect(rect);
    moving->addRenderRect(other);

    // No current program: no data.
    VCanvasItem* empty = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(),
                                                                  QStringLiteral("Without programs"), 64, 64);
    // A newly made canvas has no programs, so making it the current one leaves no current program,
    // which the next line makes sure of.
    VCanvasManager::instance()->setCurrentCanvas(empty);
    ASSERT_EQ(VProgramManager::instance()->currentProgram(), nullptr);
    expectReply(ask(&H::onUpdateProgFileList, "OstrevaneMsg_UpdateProgFileList"), "OstrevaneMsg_UpdateProgFileList",
                1);
    VCanvasManager::instance()->setCurrentCanvas(output);
}

// ---- placement -------------------------------------------------------------------------------

TEST_F(CanvasRequestsTest, APlacementMovesTheItemWithTheAngleOfItsTopEdgeAndIsPushedBack)
{
    VProgramFileItemBase* item = place(picture, 0);
    ASSERT_NE(item, nullptr);
    // The corners are listed as left top, right top, left bottom, right bottom, and the angle
    // follows the line from the first to the second, clockwise on the screen. From (400, 100) to
    // (400, 420) the edge points straight down, which is 90; from (0, 0) to (100, -100) it rises,
    // which is 315 and not -45. The mirrored quad's top edge runs from x 420 back to 100, yet
    // expects 0 and not half a turn. The degenerate quad has no direction and gives 0.
    const struct
    {
        const char* what;
        PointRect quad;
        float angle;
    } rows[] = {
        {"upright", enginetest::axisRect(100, 50, 420, 230), 0},
        {"top edge down to the right", {0, 0, 100, 100, -100, 100, 0, 200}, 45},
        {"top edge up to the right", {0, 0, 100, -100, 100, 100, 200, 0}, 315},
        {"turned a quarter", {400, 100, 400, 420, 220, 100, 220, 420}, 90},
        {"mirrored", {420, 50, 100, 50, 420, 230, 100, 230}, 0},
        {"crossed", {0, 0, 100, 100, 100, 0, 0, 100}, 45},
        {"degenerate", {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The record starts empty in each row, so the count of one further down belongs to this
        // placement alone.
        link.clear();
        DraggedWatch pushed;
        QJsonObject params = corners(row.quad);
        params.insert("id", item->guid());
        expectReply(ask(&VWebSocketResponeHandler::onFilePositionChanged, "OstrevaneMsg_filePositionChanged", params),
                    "OstrevaneMsg_filePositionChanged", 1);
        // The push follows the reply: it is queued to the server.
        EXPECT_TRUE(pushed.lists.isEmpty());
        // The item has already moved when the reply is back; just the push is still waiting. The
        // rect on the panel and the saved record have to hold the same corners and the same angle.
        EXPECT_EQ(item->renderRect()->destRect(), row.quad);
        EXPECT_EQ(item->record().position, row.quad);
        // The angles are compared as plain numbers, so a value a full turn away from the expected
        // one fails.
        EXPECT_NEAR(item->record().angle, row.angle, 0.01);
        EXPECT_NEAR(item->renderRect()->rotation(), row.angle, 0.01);
        // One request makes one change command, even where the angle changes along with the
        // corners.
        EXPECT_EQ(link.types().count(CmdImpl::ProgramFile::ChangeRenderRect::Type), 1);
        drain();
        // More than one push is accepted, but each has to carry this item and nothing else.
        ASSERT_FALSE(pushed.lists.isEmpty());
        for (const QList<VProgramFileItemBase*>& list : pushed.lists)
            EXPECT_EQ(list, (QList<VProgramFileItemBase*>{item}));
        // What the tablet lists next is the accepted placement.
        const QJsonArray list =
            ask(&VWebSocketResponeHandler::onUpdateProgFileList, "OstrevaneMsg_UpdateProgFileList").value("data").toArray();
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list.at(0).toObject().value("dstRect").toObject(), corners(row.quad));
    }
}

// A value out of range is refused with 0, while an id that is missing or unknown counts as done
// with 1. In either case the item stays where it was and no command runs.
TEST_F(CanvasRequestsTest, PlacementsOutOfRangeOrOfNoItemChangeNothing)
{
    VProgramFileItemBase* item = place(picture, 0);
    ASSERT_NE(item, nullptr);
    const PointRect before = item->renderRect()->destRect();
    // The object is taken by value, so the id goes into a copy that the caller can go on to spoil
    // with one bad corner.
    auto withId = [&](QJsonObject params) {
        params.insert("id", item->guid());
        return params;
    };
    // Seven of the eight numbers are valid in each of these two placements, so a single bad one
    // has to be enough to refuse the whole.
    QJsonObject huge = withId(corners(enginetest::axisRect(0, 0, 10, 10)));
    huge.insert("leftTop.x", 1e300);
    QJsonObject far = withId(corners(enginetest::axisRect(0, 0, 10, 10)));
    far.insert("rightBottom.y", -2e7);
    const struct
    {
        const char* what;
        QJsonValue params;
        int code;
    } rows[] = {
        {"a huge corner", huge, 0},
        {"a corner beyond the canvas limit", far, 0},
        {"no item of the id", QJsonObject{{"id", "{no-such-item}"}, {"leftTop.x", 5}}, 1},
        {"no id", QJsonObject{{"leftTop.x", 5}}, 1},
        {"no params", QJsonValue(QJsonValue::Null), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        link.clear();
        const QJsonObject reply =
            ask(&VWebSocketResponeHandler::onFilePositionChanged, "OstrevaneMsg_filePositionChanged", row.params);
        expectReply(reply, "OstrevaneMsg_filePositionChanged", row.code,
                    row.code ? QJsonValue(QJsonValue::Undefined) : QJsonValue(unknownError()));
        // Anything the request might have queued runs here, so the checks below would also catch a
        // change that comes late.
        drain();
        EXPECT_EQ(item->renderRect()->destRect(), before);
        EXPECT_TRUE(link.commands.isEmpty());
    }

    // Not a finite number: the JSON reader never makes one, the check holds all the same.
    QJsonObject infinite = withId(corners(enginetest::axisRect(0, 0, 10, 10)));
    infinite.insert("leftTop.y", -std::numeric_limits<double>::infinity());
    expectReply(ask(&VWebSocketResponeHandler::onFilePositionChanged, "OstrevaneMsg_filePositionChanged", infinite),
                "OstrevaneMsg_filePositionChanged", 0, unknownError());
    EXPECT_EQ(item->renderRect()->destRect(), before);
}

// ---- layer order, deletion, clearing -----------------------------------------------------

TEST_F(CanvasRequestsTest, LayerAdjustSelectsTheItemAndChangesItsOrderAfterTheReply)
{
    // Two of the three items show the same picture, so a request has to find its item by the
    // item's own id and not by the medium.
    VProgramFileItemBase* a = place(picture, 0);
    VProgramFileItemBase* b = place(clip, 330);
    VProgramFileItemBase* c = place(picture, 660);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(layerItems(), (QList<VProgramFileItemBase*>{a, b, c}));
    // The list runs from bottom to top, and each row starts from the order the row before it left:
    // a b c becomes b c a, then a b c, b a c and b c a. The last row keeps that order. Moving or
    // removing a row changes what the later ones must expect.
    const struct
    {
        VProgramFileItemBase* item;
        int order;
        QList<VProgramFileItemBase*> after;
    } rows[] = {
        {a, 1, {b, c, a}},  // to the top
        {a, 2, {a, b, c}},  // to the bottom
        {a, 3, {b, a, c}},  // one up
        {c, 4, {b, c, a}},  // one down
        {b, 5, {b, c, a}},  // nothing but the selection
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.order);
        const QList<VProgramFileItemBase*> before = layerItems();
        expectReply(ask(&VWebSocketResponeHandler::onLayerAdjust, "OstrevaneMsg_LayerAdjust",
                        QJsonObject{{"id", row.item->guid()}, {"layerAdjust", row.order}}),
                    "OstrevaneMsg_LayerAdjust", 1);
        EXPECT_EQ(layerItems(), before) << "the editor acts after the reply";
        // In the last row the order already matches, so this wait is the one that shows the
        // request was acted on: the selection goes from c to b.
        EXPECT_TRUE(waitFor([&] { return panel->currentRect() == row.item->renderRect(); }, kWaitMs));
        EXPECT_TRUE(waitFor([&] { return layerItems() == row.after; }, kWaitMs));
    }

    // No item of the id: done, nothing changes.
    expectReply(ask(&VWebSocketResponeHandler::onLayerAdjust, "OstrevaneMsg_LayerAdjust",
                    QJsonObject{{"id", "{no-such-item}"}, {"layerAdjust", 1}}),
                "OstrevaneMsg_LayerAdjust", 1);

    // The item goes before the editor reads the request: nothing happens to it.
    ask(&VWebSocketResponeHandler::onLayerAdjust, "OstrevaneMsg_LayerAdjust",
        QJsonObject{{"id", c->guid()}, {"layerAdjust", 1}});
    // The id is copied now, as the item no longer exists once the deletion has run.
    const QString gone = c->guid();
    // Deleting acts within the request while the order change waits in the queue, so the editor
    // comes to the order change when c is already gone.
    ask(&VWebSocketResponeHandler::onDeleteProgFile, "OstrevaneMsg_DeleteProgFile", QJsonObject{{"id", gone}});
    drain();
    // A second round handles what the first one may have queued.
    drain();
    EXPECT_EQ(layerItems(), (QList<VProgramFileItemBase*>{b, a}));
    EXPECT_EQ(VProgramManager::instance()->fileItemByGuid(gone), nullptr);
}

TEST_F(CanvasRequestsTest, DeleteRemovesOneItemThroughItsCommand)
{
    VProgramFileItemBase* kept = place(picture, 0);
    VProgramFileItemBase* removed = place(clip, 330);
    ASSERT_TRUE(kept && removed);
    // The id is kept apart from the item, which is gone after the request but is asked for once
    // more below.
    const QString guid = removed->guid();
    link.clear();
    expectReply(ask(&VWebSocketResponeHandler::onDeleteProgFile, "OstrevaneMsg_DeleteProgFile",
                    QJsonObject{{"id", guid}}),
                "OstrevaneMsg_DeleteProgFile", 1);
    EXPECT_EQ(layerItems(), (QList<VProgramFileItemBase*>{kept}));
    // The whole list is compared, so the deletion has to be one remove command with no other
    // command beside it.
    EXPECT_EQ(link.types(), (QList<int>{CmdImpl::ProgramFile::Remove::Type}));

    link.clear();
    // The id just deleted, a missing id and missing params are all answered as done, so a tablet
    // that asks twice gets no error.
    for (const QJsonValue& params : {QJsonValue(QJsonObject{{"id", guid}}), QJsonValue(QJsonObject()),
                                     QJsonValue(QJsonValue::Null)})
        expectReply(ask(&VWebSocketResponeHandler::onDeleteProgFile, "OstrevaneMsg_DeleteProgFile", params),
                    "OstrevaneMsg_DeleteProgFile", 1);
    EXPECT_TRUE(link.commands.isEmpty());
    EXPECT_EQ(layerItems(), (QList<VProgramFileItemBase*>{kept}));
}

TEST_F(CanvasRequestsTest, ClearEmptiesTheCanvasAfterTheReplyUnlessTheCanvasIsLocked)
{
    ASSERT_TRUE(place(picture, 0) && place(clip, 330));

    // Locked: the editor says so on the main window and deletes nothing.
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::Lock>(true));
    drain();
    // The lock is set by a global command and not on the panel directly, so the test first makes
    // sure that it has reached the panel.
    ASSERT_TRUE(panel->isLocked());
    // The box runs its own loop inside the editor's action: a timer answers it.
    QStringList shown;
    // This has to be set up before the request: once the box is open, the code after the request
    // does not go on until the box is answered.
    UiTest::whenRunning<VTipDlg>([&](VTipDlg* box) {
        // Title and text are joined into one string, so the comparison below checks both, and the
        // list shows that one box came up and not two.
        shown << box->windowTitle() + QStringLiteral("|") + box->textLabel()->text();
        QTest::mouseClick(UiTest::buttonWithCode(box, VFrameDialog::Ok), Qt::LeftButton);
    });
    expectReply(ask(&VWebSocketResponeHandler::onClearFileOnCanvas, "OstrevaneMsg_ClearFileOnCanvas"),
                "OstrevaneMsg_ClearFileOnCanvas", 1);
    EXPECT_TRUE(waitFor([&] { return !shown.isEmpty(); }, kWaitMs));
    EXPECT_EQ(shown, (QStringList{"删除|画布处于锁定状态，不能执行删除操作!"}));
    EXPECT_EQ(layerItems().size(), 2);
    // The lock comes off again, or the second request would be turned down like the first.
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::Lock>(false));
    drain();

    expectReply(ask(&VWebSocketResponeHandler::onClearFileOnCanvas, "OstrevaneMsg_ClearFileOnCanvas"),
                "OstrevaneMsg_ClearFileOnCanvas", 1);
    EXPECT_EQ(layerItems().size(), 2) << "the editor acts after the reply";
    EXPECT_TRUE(waitFor([&] { return layerItems().isEmpty(); }, kWaitMs));
}

// ---- output and pages --------------------------------------------------------------------

TEST_F(CanvasRequestsTest, TheOutputRequestsPostTheirMessageOrTakeTheEditCanvasOut)
{
    // The copy message is posted: the count is still 0 when the reply is back and becomes 1 once
    // the queue has been handled.
    BusCounter copied(MsgId::CopyOutputToEdit);
    expectReply(ask(&VWebSocketResponeHandler::onCopyOutPutToEdit, "OstrevaneMsg_CopyOutPutToEdit"),
                "OstrevaneMsg_CopyOutPutToEdit", 1);
    EXPECT_EQ(copied.count, 0);
    drain();
    EXPECT_EQ(copied.count, 1);

    BusCounter switched(MsgId::OutputSwitchBegin);
    expectReply(ask(&VWebSocketResponeHandler::onOutPutToEchoWindow, "OstrevaneMsg_OutPutToEchoWindow"),
                "OstrevaneMsg_OutPutToEchoWindow", 1);
    // Here the count is 1 without handling the queue first, so the switch has already begun when
    // the reply returns.
    EXPECT_EQ(switched.count, 1);
    // The switch goes on after the reply; waiting until another one is possible keeps the test
    // from ending in the middle of it.
    EXPECT_TRUE(waitFor([] { return VFileSwitchDetector::instance()->canSwitch(); }, kWaitMs));
}

// Having nothing to turn is answered as done, while having no current program gives an empty
// string instead of a reply.
TEST_F(CanvasRequestsTest, PageTurnsNeedACurrentProgramAndTurnOnlyOfficeDocuments)
{
    using H = VWebSocketResponeHandler;
    ASSERT_TRUE(place(picture, 0) && place(clip, 330));
    // No office document on the program: done, nothing to turn.
    expectReply(ask(&H::onNextPage, "OstrevaneMsg_NextPage"), "OstrevaneMsg_NextPage", 1);
    expectReply(ask(&H::onPrevPage, "OstrevaneMsg_PrevPage"), "OstrevaneMsg_PrevPage", 1);

    // No current program: no reply at all.
    VCanvasItem* empty = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(),
                                                                  QStringLiteral("Without programs"), 64, 64);
    VCanvasManager::instance()->setCurrentCanvas(empty);
    // The handler is called directly here because the check is on the string it returns, which
    // holds no JSON to read.
    VWebSocketResponeHandler h(QStringLiteral("req-7"));
    EXPECT_EQ(h.onNextPage(request("OstrevaneMsg_NextPage")), QString());
    EXPECT_EQ(h.onPrevPage(request("OstrevaneMsg_PrevPage")), QString());
    // The canvas of the fixture becomes current again, so the test leaves the project on the
    // canvas it began with.
    VCanvasManager::instance()->setCurrentCanvas(output);
}

}  // namespace
