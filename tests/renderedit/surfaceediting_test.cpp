// Editing on the surface with the mouse and the keyboard: drags that move,
// snap, resize and rotate rects, the rubber band, nudges, the refusal of a
// locked selection and the align modes. Each gesture and each nudge records
// exactly one change command, counted where commands leave for the peers.
#include <QLayout>

#include "surfacefixture.h"

#include "../ui/guitestkit.h"

#include "commands/programfileplacement.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "model/programfileitemkinds.h"
#include "tests/recordinglink.h"
#include "ui/shortcutmanager.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <memory>

using namespace renderedittest;

namespace {

// The change commands offered to the peers, in order.
QList<std::shared_ptr<CmdImpl::ProgramFile::ChangeRenderRect>> changesOf(const RecordingLink& link)
{
    // The cast is unchecked and relies on ofType returning this command type alone. Nothing
    // empties the link during a test, so the counts are running totals: 1 after the first recorded
    // gesture, 2 after the second.
    QList<std::shared_ptr<CmdImpl::ProgramFile::ChangeRenderRect>> changes;
    for (const VCMD::CommandPtr& command : link.ofType(CmdImpl::ProgramFile::ChangeRenderRect::Type))
        changes << std::static_pointer_cast<CmdImpl::ProgramFile::ChangeRenderRect>(command);
    return changes;
}

constexpr int kEditable = VRenderEditWidget::RectSelectable | VRenderEditWidget::RectResizable |
                          VRenderEditWidget::RectRotatable | VRenderEditWidget::RectSnaps;

// Shows the surface at zoom 1 and scroll 0, so canvas units equal pixels and the expected places
// are whole numbers. Commands end up in the link, and the items that own the rects live as long as
// the test needs them.
class SurfaceEditing : public SurfaceTest
{
protected:
    void SetUp() override
    {
        // The base creates the surface and the canvas, so it has to run before anything below
        // touches them.
        SurfaceTest::SetUp();
        InvokerHelper::instance()->enable();
        VCMD::VCommandManager::instance()->setLanLink(&link);
        surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
        // setZoomNearest picks from the existing levels, so the asserts below confirm that exactly
        // 1 was among them; otherwise every coordinate in these tests would be off.
        surface->setZoomNearest(1.0f);  // one canvas unit per pixel
        surface->setScrollPos(0, 0);
        ASSERT_FLOAT_EQ(surface->zoomFactor(), 1.0f);
        ASSERT_EQ(surface->scrollPos(), QPoint(0, 0));
    }
    void TearDown() override
    {
        // The command manager is a singleton that outlives the fixture, so it must drop its
        // pointer to the link member first. The items go last, after the base has torn down,
        // because the rects were given plain pointers to them as owners.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        SurfaceTest::TearDown();
        items.clear();
    }

    // A rect of a file item on the surface, as programs place them.
    VRenderRectBase* itemRect(const QString& guid, const PointRect& dest, int flags = kEditable)
    {
        // The rect gets a plain pointer to the item, while the unique_ptr moves into items below.
        // Moving it leaves the item at the same address, so the owner stays valid when the vector
        // grows. The newest item is items.back().
        auto item = std::make_unique<VProgramSingleFileItem>(guid, nullptr, nullptr);
        st_RenderRectInfoStru info;
        info.owner = item.get();
        info.targetObject = canvas->renderTarget();
        info.objectKind = int(VEngineObjectKind::File);
        info.sourceRect = axisRect(0, 0, 100, 100);
        info.destRect = dest;
        info.frameStyle = VFrameStyle{0xFF00FF00u, 1, 1, 0, 0, 0};
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
        item->addRenderRect(rect);
        made.append(rect);
        items.push_back(std::move(item));
        surface->addRenderRect(rect, 0, flags, true);
        return rect;
    }

    // The surface point showing a canvas point.
    QPoint at(double x, double y) const
    {
        // The mapping takes a quad, so the point is passed as all four corners and the first one
        // read back. Adding the render area's position turns the result into the surface's own
        // coordinates, which the mouse events use.
        const PointRect q = surface->mapRectToSurface({x, y, x, y, x, y, x, y});
        return surface->renderArea()->pos() + QPoint(int(std::lround(q.ltx)), int(std::lround(q.lty)));
    }

    void press(const QPoint& p) { QTest::mousePress(surface.get(), Qt::LeftButton, Qt::NoModifier, p); }
    void moveTo(const QPoint& p)
    {
        // A move names no button as its cause; the held left button appears in the button state,
        // and that is what makes it part of a drag.
        QMouseEvent move(QEvent::MouseMove, p, surface->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface.get(), &move);
    }
    void release(const QPoint& p) { QTest::mouseRelease(surface.get(), Qt::LeftButton, Qt::NoModifier, p); }
    // Press, move along the points, release at the last one.
    void drag(const QPoint& from, const QList<QPoint>& path)
    {
        press(from);
        for (const QPoint& p : path)
            moveTo(p);
        // Releases where the last move ended, so the release adds no distance of its own. An empty
        // path is a plain click.
        release(path.isEmpty() ? from : path.last());
    }

    static QRectF box(VRenderRectBase* r) { return r->destRect().toRectF(); }

    // The snap guides that are shown, in target pixels.
    QList<PointRect> shownGuides() const
    {
        QList<PointRect> out;
        // Converted to the base type once, so that the comparison with owner() is between pointers
        // of the same type.
        VRenderRectOwner* owner = surface.get();
        for (VRenderRectBase* r : VRenderRectManager::instance()->renderRectsMatching([&](VRenderRectBase* r) {
                 return r->owner() == owner && r->name() == QLatin1String("RenderEditGuide");
             }))
            if (r->isEnabled())
                out.append(r->destRect());
        return out;
    }

    RecordingLink link;
    std::vector<std::unique_ptr<VProgramFileItemBase>> items;
};

TEST_F(SurfaceEditing, DragMovesTheRectAndRecordsOneChange)
{
    VRenderRectBase* rect = itemRect("item-a", axisRect(100, 100, 300, 200));
    // The offset is (200, 180) - (150, 150) = (50, 30), which takes the corner from (100, 100) to
    // (150, 130).
    drag(at(150, 150), {at(160, 150), at(180, 160), at(200, 180)});
    EXPECT_EQ(box(rect), QRectF(150, 130, 200, 100));
    ASSERT_EQ(changesOf(link).size(), 1);
    EXPECT_TRUE(surface->isRenderRectSelected(rect));
    EXPECT_EQ(surface->currentRenderRect(), rect);
    const QList<RenderRectChange> sent = surface->selectionChangeList();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].guid, QStringLiteral("item-a"));
    EXPECT_EQ(sent[0].placement, rect->destRect());

    // A click without moving, and a move of at most 3 pixels, change nothing.
    drag(at(200, 180), {at(202, 181)});
    EXPECT_EQ(box(rect), QRectF(150, 130, 200, 100));
    EXPECT_EQ(changesOf(link).size(), 1);

    // Dragged beyond the canvas's left border, the rect stops at it.
    drag(at(200, 180), {at(180, 180), at(20, 180)});
    // The pointer goes 180 to the left and the rect starts at 150, so unclamped it would end at
    // -30.
    EXPECT_EQ(box(rect).left(), 0);
    EXPECT_EQ(changesOf(link).size(), 2);
}

TEST_F(SurfaceEditing, SeveralSelectedRectsMoveTogetherWithinTheCanvas)
{
    VRenderRectBase* a = itemRect("item-a", axisRect(100, 100, 200, 200));
    VRenderRectBase* b = itemRect("item-b", axisRect(400, 300, 500, 400));
    surface->setRenderRectSelected(a, true);
    surface->setRenderRectSelected(b, true);
    surface->setFreeMove(true);  // a group stays on the canvas even so
    // The pointer asks for (-110, -20), but the group's left edge is at 100, so x is cut to -100
    // for both rects. Their distance is kept: a lands at (0, 80) and b at (300, 280).
    drag(at(150, 150), {at(140, 150), at(40, 130)});
    EXPECT_EQ(box(a), QRectF(0, 80, 100, 100));
    EXPECT_EQ(box(b), QRectF(300, 280, 100, 100));
    ASSERT_EQ(changesOf(link).size(), 1);
    EXPECT_EQ(surface->selectionChangeList().size(), 2);
}

TEST_F(SurfaceEditing, ARectSnapsOntoAnEdgeWithinReachAndLeavesItBeyond)
{
    VRenderRectBase* moving = itemRect("item-a", axisRect(100, 100, 300, 300));
    // The vertical offset of 50 keeps the horizontal edges and the corners out of reach, so only
    // the facing vertical edges can snap and one guide is expected.
    itemRect("item-b", axisRect(400, 150, 600, 350));
    press(at(150, 150));
    moveTo(at(160, 150));  // starts the move: +10
    EXPECT_EQ(box(moving).left(), 110);
    EXPECT_TRUE(shownGuides().isEmpty());
    moveTo(at(245, 150));  // right edge at 395, 5 from the other's left edge
    EXPECT_EQ(box(moving), QRectF(200, 100, 200, 200));
    const QList<PointRect> guides = shownGuides();
    ASSERT_EQ(guides.size(), 1);  // the other rect's left edge
    EXPECT_EQ(guides[0].ltx, 400);
    EXPECT_EQ(guides[0].rbx, 400);
    moveTo(at(275, 150));  // the unsnapped place moves on to 425: out of reach
    // The place is worked out from the unsnapped one: 100 + 125 = 225. Adding the last step of 30
    // to the snapped 200 would give 230 and let the rect drift from the pointer.
    EXPECT_EQ(box(moving), QRectF(225, 100, 200, 200));
    EXPECT_TRUE(shownGuides().isEmpty());
    moveTo(at(250, 150));  // back within reach: snaps again
    EXPECT_EQ(box(moving), QRectF(200, 100, 200, 200));
    release(at(250, 150));
    EXPECT_TRUE(shownGuides().isEmpty());
    // Five places were shown on the way, yet the whole gesture counts as one change.
    EXPECT_EQ(changesOf(link).size(), 1);
}

TEST_F(SurfaceEditing, CornerHandleResizesDownToTheMinimum)
{
    VRenderRectBase* rect = itemRect("item-a", axisRect(100, 100, 300, 200));
    surface->setRenderRectSelected(rect, true);
    // Handles belong to the selected rect that is also the current one, so both calls are needed
    // before a corner can be grabbed.
    surface->setCurrentRenderRect(rect);
    drag(at(300, 200), {at(320, 210), at(350, 230)});
    EXPECT_EQ(box(rect), QRectF(100, 100, 250, 130));
    EXPECT_EQ(changesOf(link).size(), 1);

    // Dragging the top-left corner past the minimum size keeps the last valid shape.
    drag(at(100, 100), {at(200, 150), at(340, 220)});
    EXPECT_EQ(box(rect), QRectF(200, 150, 150, 80));
    EXPECT_EQ(changesOf(link).size(), 2);
}

TEST_F(SurfaceEditing, RotationHandleTurnsTheRect)
{
    VRenderRectBase* rect = itemRect("item-a", axisRect(200, 200, 400, 300));  // centre (300, 250)
    surface->setRenderRectSelected(rect, true);
    surface->setCurrentRenderRect(rect);
    // The handle sits 50 pixels above the centre, here exactly on the top edge because the rect is
    // 100 high. The angle runs clockwise from straight up, so ending level with the centre on its
    // right gives 90 degrees.
    drag(at(300, 200), {at(320, 210), at(400, 250)});
    EXPECT_FLOAT_EQ(rect->rotation(), 90.0f);
    EXPECT_NEAR(rect->destRect().center().x(), 300, 1e-3);
    ASSERT_EQ(changesOf(link).size(), 1);
    // value(0) yields a default entry for an empty list, so a missing change fails the check
    // instead of reading out of range.
    EXPECT_FLOAT_EQ(surface->selectionChangeList().value(0).angle, 90.0f);
}

TEST_F(SurfaceEditing, RubberBandSelectsTheSameRectsInEitherDirection)
{
    VRenderRectBase* a = itemRect("item-a", axisRect(100, 100, 200, 200));
    VRenderRectBase* b = itemRect("item-b", axisRect(300, 100, 400, 200));
    VRenderRectBase* c = itemRect("item-c", axisRect(700, 400, 800, 500));
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft);
        // Both bands start on empty canvas, since a press on a rect would drag it. Each encloses
        // one rect and only cuts the other: rightwards to x 350 cuts b (300 to 400), leftwards to
        // x 150 cuts a (100 to 200). Touching is therefore enough to be selected.
        const QPoint from = rightToLeft ? at(450, 250) : at(50, 50);
        const QPoint to = rightToLeft ? at(150, 50) : at(350, 250);
        drag(from, {to});
        EXPECT_TRUE(surface->isRenderRectSelected(a));
        EXPECT_TRUE(surface->isRenderRectSelected(b));
        EXPECT_FALSE(surface->isRenderRectSelected(c));
        EXPECT_EQ(surface->currentRenderRect(), surface->selectedRenderRects().last());
    }
    // Selecting is local to the surface and sends no change to the peers.
    EXPECT_TRUE(changesOf(link).isEmpty());
}

TEST_F(SurfaceEditing, NudgeKeysRecordOneChangeEachAndStayOnTheCanvas)
{
    VRenderRectBase* rect = itemRect("item-a", axisRect(1700, 100, 1915, 200));
    surface->setRenderRectSelected(rect, true);
    VShortCutHandler* handler = nullptr;
    // The shortcut manager holds handlers for other widgets too, so the surface's own is found by
    // its widget.
    for (VShortCutHandler* h : VShortCutManager::instance()->handlers())
        if (h->widget() == surface.get())
            handler = h;
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->names(), (QStringList{"Ctrl+Up", "Ctrl+Down", "Ctrl+Left", "Ctrl+Right", "Shift+Up",
                                             "Shift+Down", "Shift+Left", "Shift+Right", "Ctrl+A"}));
    // The steps build on each other, so their order matters. Ctrl moves by 1 and Shift by 10; the
    // last step would put the right edge at 1699 + 10 + 215 = 1924, so the left edge stops at 1920
    // - 215 = 1705.
    const struct
    {
        const char* name;
        QRectF after;
    } steps[] = {
        {"Ctrl+Up", QRectF(1700, 99, 215, 100)},
        {"Shift+Down", QRectF(1700, 109, 215, 100)},
        {"Ctrl+Left", QRectF(1699, 109, 215, 100)},
        {"Shift+Right", QRectF(1705, 109, 215, 100)},  // stops at the right border
    };
    int count = 0;
    for (const auto& s : steps) {
        handler->shortcut(QString::fromLatin1(s.name))->callback();
        EXPECT_EQ(box(rect), s.after) << s.name;
        EXPECT_EQ(changesOf(link).size(), ++count) << s.name;
    }
    surface->setFreeMove(true);
    handler->shortcut(QStringLiteral("Shift+Right"))->callback();
    // With free move the full 10 count, and the right edge may pass the border to 1930.
    EXPECT_EQ(box(rect).left(), 1715);

    // Ctrl+A selects every selectable rect that is not frozen.
    VRenderRectBase* other = itemRect("item-b", axisRect(10, 10, 50, 50));
    VRenderRectBase* frozen = itemRect("item-c", axisRect(60, 10, 90, 50));
    surface->setRenderRectFrozen(frozen, true);
    handler->shortcut(QStringLiteral("Ctrl+A"))->callback();
    EXPECT_TRUE(surface->isRenderRectSelected(other));
    EXPECT_FALSE(surface->isRenderRectSelected(frozen));
}

TEST_F(SurfaceEditing, ALockedSelectionRefusesToMove)
{
    VRenderRectBase* rect = itemRect("item-a", axisRect(100, 100, 300, 200));
    // The lock sits on the file item, not on the rect; items.back() is the one itemRect has just
    // made.
    items.back()->fileInfo().locked = true;
    QString shown;
    // Registered before the drag, because the message comes up while the drag's events are being
    // delivered. The texts are collected here, as the dialog is closed again at once.
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        for (QLabel* label : wrapper->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                shown += label->text() + "|";
        // Without an OK button the wrapper is rejected instead, so the dialog is closed either
        // way.
        if (QAbstractButton* ok = UiTest::buttonWithCode(frame, VFrameDialog::Ok))
            ok->click();
        else
            wrapper->reject();
    });
    drag(at(150, 150), {at(170, 150), at(200, 160)});
    EXPECT_TRUE(shown.contains(QStringLiteral("媒体处于锁定状态无法移动，请解锁后重试!"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("提示"))) << shown.toStdString();
    EXPECT_EQ(box(rect), QRectF(100, 100, 200, 100));
    EXPECT_TRUE(changesOf(link).isEmpty());
}

TEST_F(SurfaceEditing, AlignButtonsAlignToTheLastSelected)
{
    const int before = int(surface->toolButtons().size());
    surface->createAlignButtons(0xFF);
    // createAlignButtons appends to the existing tool buttons, so the new ones start at the old
    // count. Eight mode bits give nine entries; the extra one, with buttonID -100, stands between
    // the two region modes and the rest.
    const QList<QWidget*> buttons = surface->toolButtons().mid(before);
    ASSERT_EQ(buttons.size(), 9);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("分区水平居中"));
    EXPECT_EQ(buttons[2]->property("buttonID").toInt(), -100);
    EXPECT_EQ(buttons[3]->toolTip(), QStringLiteral("左对齐"));
    surface->createAlignButtons(AlignLeft | AlignTop);
    // The second call adds to the first instead of replacing it: two mode bits give three entries,
    // again one more than the bits.
    EXPECT_EQ(int(surface->toolButtons().size()), before + 9 + 3);

    // The expected corners follow from ref, 500 to 700 by 100 to 200, and a, 100 x 50. AlignRight
    // gives 700 - 100 = 600. AlignHorizontalCenter lines up the centres in y, 150 - 25 = 125, and
    // AlignVerticalCenter those in x, 600 - 50 = 550.
    const struct
    {
        RenderAlignMode mode;
        QPointF first;
    } cases[] = {
        {AlignLeft, {500, 20}},   {AlignRight, {600, 20}},           {AlignTop, {10, 100}},
        {AlignBottom, {10, 150}}, {AlignHorizontalCenter, {10, 125}}, {AlignVerticalCenter, {550, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        VRenderRectBase* a = itemRect("a", axisRect(10, 20, 110, 70));
        VRenderRectBase* b = itemRect("b", axisRect(300, 400, 360, 460));
        VRenderRectBase* ref = itemRect("ref", axisRect(500, 100, 700, 200));
        // The order of selecting decides the result: ref comes last, so the others align to it and
        // it stays in place.
        for (VRenderRectBase* r : {a, b, ref})
            surface->setRenderRectSelected(r, true);
        surface->onBtnAlign(c.mode);
        EXPECT_EQ(a->destRect().topLeft(), c.first);
        EXPECT_EQ(box(ref), QRectF(500, 100, 200, 100));
        // Each case makes fresh rects, since aligning moves them. The old ones leave the selection
        // and the surface first, so they cannot take part in the next case.
        surface->clearSelection();
        for (VRenderRectBase* r : {a, b, ref})
            surface->removeRenderRect(r);
    }
    // Unlike a drag or a nudge, aligning through onBtnAlign records no change command here.
    EXPECT_TRUE(changesOf(link).isEmpty());

    // The button runs the alignment.
    VRenderRectBase* a = itemRect("a2", axisRect(10, 20, 110, 70));
    VRenderRectBase* ref = itemRect("ref2", axisRect(500, 100, 700, 200));
    surface->setRenderRectSelected(a, true);
    surface->setRenderRectSelected(ref, true);
    // Entry 3 is the left-align button from the first call, so this also relies on the second call
    // having left those buttons alive.
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    EXPECT_EQ(box(a).left(), 500);
}

}  // namespace
