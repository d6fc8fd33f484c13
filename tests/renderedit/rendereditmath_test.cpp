// The editing geometry of the rectangle editor: snapping a moved rect, keeping
// rects on the canvas, resizing with the minimum size, the rotation angle, the
// handle squares, the guides and the align modes.
#include "renderedit/rendereditmath.h"
#include "renderedit/rendereditwidget.h"

#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>

using namespace RenderEditMath;
using Edit = VRenderEditWidget;

namespace {

constexpr int W = 1920, H = 1080;

PointRect box(double x, double y, double w, double h)
{
    return PointRect::fromRectF(QRectF(x, y, w, h));
}

void expectBox(const PointRect& q, double x, double y, double w, double h, const char* what)
{
    const QRectF r = q.toRectF();
    EXPECT_NEAR(r.left(), x, 1e-3) << what;
    EXPECT_NEAR(r.top(), y, 1e-3) << what;
    EXPECT_NEAR(r.width(), w, 1e-3) << what;
    EXPECT_NEAR(r.height(), h, 1e-3) << what;
}

PointRect vline(double x) { return {x, 0, x, 0, x, 500, x, 500}; }
PointRect hline(double y) { return {0, y, 500, y, 0, y, 500, y}; }

TEST(RenderEditMath, FullSpanAxesLockOnlyCoveredAxes)
{
    const struct
    {
        PointRect quad;
        float dx, dy;
    } cases[] = {
        {box(0, 100, W, 200), 0, 7},       // full width: x locked
        {box(-10, 0, W + 20, H), 0, 0},    // covers both axes
        {box(100, 0, 200, H), 5, 0},       // full height: y locked
        {box(100, 100, 200, 200), 5, 7},   // neither
        {box(10, 100, W, 200), 5, 7},      // as wide, but not from 0
    };
    for (const auto& c : cases) {
        float dx = 5, dy = 7;
        fullSpanAxes(c.quad, W, H, dx, dy);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
}

TEST(RenderEditMath, GroupMoveStaysOnCanvas)
{
    const QList<PointRect> group{box(100, 100, 200, 100), box(400, 300, 100, 100)};
    EXPECT_EQ(groupMoveOffset(group, 30, 40, W, H), QPointF(30, 40));
    // Leftwards beyond the border: the group stops with its left edge at 0.
    EXPECT_EQ(groupMoveOffset(group, -150, 0, W, H), QPointF(-100, 0));
    // Down beyond the bottom: stops with the lowest rect on the bottom edge.
    EXPECT_EQ(groupMoveOffset(group, 0, 1000, W, H), QPointF(0, H - 400));
    // A group as wide as the canvas may still leave along x (its x is locked in place).
    const QList<PointRect> wide{box(0, 100, W, 100), box(200, 300, 100, 100)};
    EXPECT_EQ(groupMoveOffset(wide, 50, 10, W, H), QPointF(50, 10));
}

TEST(RenderEditMath, SingleMoveSnapsToEdgesAndCorners)
{
    const PointRect current = box(100, 100, 200, 100);
    const PointRect candidate = box(103, 120, 200, 100);
    // No hits: the candidate.
    expectBox(snapMovedRect(current, candidate, {}, {}, false, W, H), 103, 120, 200, 100, "free");
    // Left edge onto x 110; y follows the candidate.
    expectBox(snapMovedRect(current, candidate, {{2, vline(110)}}, {}, false, W, H), 110, 120, 200, 100, "left");
    // Right edge onto x 500: left = 300.
    expectBox(snapMovedRect(current, candidate, {{4, vline(500)}}, {}, false, W, H), 300, 120, 200, 100, "right");
    // Top then bottom: the first hit of the y axis wins.
    expectBox(snapMovedRect(current, candidate, {{16, hline(90)}, {64, hline(400)}}, {}, false, W, H), 103, 90,
              200, 100, "top");
    // Bottom onto 400 and left onto 50: both axes.
    expectBox(snapMovedRect(current, candidate, {{64, hline(400)}, {1, vline(50)}}, {}, false, W, H), 50, 300, 200,
              100, "both");
    // A corner hit moves the named corner onto the point.
    expectBox(snapMovedRect(current, candidate, {}, {{4, QPointF(600, 250), 3}}, false, W, H), 400, 150, 200, 100,
              "corner");
    // A corner hit ignores the edge hits.
    expectBox(snapMovedRect(current, candidate, {{1, vline(50)}}, {{1, QPointF(90, 95), 3}}, false, W, H), 90, 95,
              200, 100, "corner first");
}

TEST(RenderEditMath, CanvasClampRespectsFreeMoveAndFullSpan)
{
    const PointRect out = box(1800, 50, 200, 100);
    expectBox(clampedToCanvas(out, out, false, W, H), 1720, 50, 200, 100, "clamped");
    expectBox(clampedToCanvas(out, out, true, W, H), 1800, 50, 200, 100, "free move");
    // A rect as wide as the canvas at x 0 cannot move horizontally: the reference
    // locks x, so the x correction is dropped (the offset was already locked).
    const PointRect wide = box(0, 1000, W, 100);
    expectBox(clampedToCanvas(wide, wide, false, W, H), 0, 980, W, 100, "wide");
}

TEST(RenderEditMath, ResizeKeepsTheOppositeCornerAndTheMinimum)
{
    const PointRect q = box(100, 100, 200, 100);
    PointRect out;
    ASSERT_TRUE(resizedRect(q, 0, Edit::HandleBottomRight, QPointF(350, 260), out));
    expectBox(out, 100, 100, 250, 160, "bottom-right");
    ASSERT_TRUE(resizedRect(q, 0, Edit::HandleTopLeft, QPointF(50, 80), out));
    expectBox(out, 50, 80, 250, 120, "top-left");
    ASSERT_TRUE(resizedRect(q, 0, Edit::HandleTopRight, QPointF(120, 180), out));
    expectBox(out, 100, 180, 20, 20, "exactly the minimum");
    out = q;
    EXPECT_FALSE(resizedRect(q, 0, Edit::HandleBottomRight, QPointF(119, 300), out));
    EXPECT_FALSE(resizedRect(q, 0, Edit::HandleBottomLeft, QPointF(150, 119), out));
    EXPECT_EQ(out, q);

    // A rotated rect keeps its top-left corner and its angle.
    const PointRect turned = PointRect::fromOrigin({400, 300}, 30, 200, 100);
    const QPointF newBr = rotatePoint({400 + 300, 300 + 150}, {400, 300}, 30);
    ASSERT_TRUE(resizedRect(turned, 30, Edit::HandleBottomRight, newBr, out));
    EXPECT_NEAR(out.ltx, 400, 1e-3);
    EXPECT_NEAR(out.lty, 300, 1e-3);
    float w = 0, h = 0, a = 0;
    out.size(w, h);
    out.angle(a);
    EXPECT_NEAR(w, 300, 0.01);
    EXPECT_NEAR(h, 150, 0.01);
    EXPECT_NEAR(qRadiansToDegrees(a), 30, 0.01);
    // Too narrow when turned: the top edge would be 10 long.
    const QPointF narrow = rotatePoint({410, 450}, {400, 300}, 30);
    EXPECT_FALSE(resizedRect(turned, 30, Edit::HandleBottomRight, narrow, out));
}

TEST(RenderEditMath, ResizeSnapMovesOnlyTheDraggedEdges)
{
    const PointRect candidate = box(103, 100, 197, 100);
    // Top-left handle near a line at x 110: the left edge moves, right and bottom stay.
    expectBox(snapResizedRect(candidate, 0, Edit::HandleTopLeft, {{2, vline(110)}}, {}), 110, 100, 190, 100, "left");
    // The same hit with a right handle changes nothing.
    expectBox(snapResizedRect(candidate, 0, Edit::HandleTopRight, {{2, vline(110)}}, {}), 103, 100, 197, 100, "ignored");
    // Bottom-right: right and bottom edges.
    expectBox(snapResizedRect(candidate, 0, Edit::HandleBottomRight, {{8, vline(310)}, {128, hline(205)}}, {}), 103, 100,
              207, 105, "right and bottom");
    // A corner hit moves that corner, keeping the opposite one.
    expectBox(snapResizedRect(candidate, 0, Edit::HandleBottomRight, {}, {{4, QPointF(320, 220), 2}}), 103, 100, 217, 120,
              "corner");
}

TEST(RenderEditMath, RotationAngleClockwiseFromUp)
{
    const struct
    {
        double dx, dy;
        float angle;
    } cases[] = {
        {0, -10, 0},   {10, 0, 90},    {0, 10, 180},  {-10, 0, 270}, {10, -10, 45},
        {10, 10, 135}, {-10, 10, 225}, {-10, -10, 315}, {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(angleFromVector(c.dx, c.dy), c.angle, 1e-4) << c.dx << "," << c.dy;
    // Just under one degree clockwise is still under one (the rect turns it to 0).
    EXPECT_LT(angleFromVector(std::tan(qDegreesToRadians(0.5)) * 100, -100), 1.0f);
    EXPECT_NEAR(angleFromVector(-std::tan(qDegreesToRadians(0.5)) * 100, -100), 359.5, 1e-3);
}

TEST(RenderEditMath, HandleSquaresAroundTheRect)
{
    const PointRect q = box(100, 100, 200, 100);  // centre (200, 150)
    const struct
    {
        QPointF p;
        int bits;
        int handle;
    } cases[] = {
        {{200, 100}, 3, Edit::HandleRotate},      {{206, 94}, 3, Edit::HandleRotate},   {{200, 100}, 1, Edit::HandleNone},
        {{104, 96}, 3, Edit::HandleTopLeft},      {{296, 104}, 1, Edit::HandleTopRight}, {{104, 204}, 1, Edit::HandleBottomLeft},
        {{300, 200}, 1, Edit::HandleBottomRight}, {{300, 200}, 2, Edit::HandleNone},     {{200, 150}, 3, Edit::HandleNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hitTestHandleSquares(q, 0, c.bits, c.p), c.handle) << c.p.x() << "," << c.p.y();
    // Turned by 90 degrees the rotation handle lies 50 pixels right of the centre.
    EXPECT_EQ(hitTestHandleSquares(q, 90, 2, {250, 150}), Edit::HandleRotate);
    EXPECT_EQ(hitTestHandleSquares(q, 90, 2, {200, 100}), Edit::HandleNone);
}

TEST(RenderEditMath, GuidesShowAtMostFourHits)
{
    EXPECT_TRUE(guideQuads({}, {}, 14).isEmpty());
    const QList<PointRect> corners = guideQuads({{1, vline(5)}}, {{1, QPointF(100, 50), 0}}, 15);
    ASSERT_EQ(corners.size(), 1);
    expectBox(corners[0], 93, 43, 15, 15, "square");
    QList<EdgeHit> many;
    for (int i = 0; i < 6; ++i)
        many.append({1, vline(i * 10)});
    const QList<PointRect> lines = guideQuads(many, {}, 14);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], vline(30));
}

TEST(RenderEditMath, NudgeStopsAtTheBorderUnlessFree)
{
    const PointRect q = box(1715, 10, 200, 100);
    expectBox(nudgedRect(q, 10, 0, false, W, H), 1720, 10, 200, 100, "clamped");
    expectBox(nudgedRect(q, 10, 0, true, W, H), 1725, 10, 200, 100, "free");
    expectBox(nudgedRect(q, 0, -1, false, W, H), 1715, 9, 200, 100, "up");
}

TEST(RenderEditMath, AlignToTheLastSelected)
{
    const QList<PointRect> sel{box(10, 20, 100, 50), box(300, 400, 60, 60), box(500, 100, 200, 100)};
    const struct
    {
        int mode;
        QPointF first, second;  // top-left of the first two after alignment
    } cases[] = {
        {AlignLeft, {500, 20}, {500, 400}},
        {AlignRight, {600, 20}, {640, 400}},
        {AlignTop, {10, 100}, {300, 100}},
        {AlignBottom, {10, 150}, {300, 140}},
        {AlignHorizontalCenter, {10, 125}, {300, 120}},
        {AlignVerticalCenter, {550, 20}, {570, 400}},
    };
    for (const auto& c : cases) {
        const QList<PointRect> out = alignedRects(sel, c.mode);
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out[0].topLeft(), c.first) << c.mode;
        EXPECT_EQ(out[1].topLeft(), c.second) << c.mode;
        EXPECT_EQ(out[2], sel[2]) << c.mode;
    }
    // Region modes: without a region nothing changes; with one, centres on it.
    EXPECT_EQ(alignedRects(sel, AlignRegionHorizontalCenter), sel);
    const PointRect region = box(0, 0, 1000, 800);
    const QList<PointRect> v = alignedRects(sel, AlignRegionHorizontalCenter, &region);
    EXPECT_EQ(v[0].topLeft(), QPointF(10, 375));
    EXPECT_EQ(v[2].topLeft(), QPointF(500, 350));
    const QList<PointRect> h = alignedRects(sel, AlignRegionVerticalCenter, &region);
    EXPECT_EQ(h[1].topLeft(), QPointF(470, 400));
    EXPECT_TRUE(alignedRects({}, AlignLeft).isEmpty());
}

}  // namespace

namespace {

TEST(RenderEditMath, CorrectionBringsBackAShapeFarOutside)
{
    // Moved wholly below the canvas in one step: both edges come back.
    float dx = 0, dy = 0;
    EXPECT_FALSE(canvasCorrection(box(100, 1300, 200, 100), W, H, dx, dy));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, -320);
    EXPECT_FALSE(canvasCorrection(box(-700, 10, 200, 100), W, H, dx, dy));
    EXPECT_EQ(dx, 700);
    EXPECT_TRUE(canvasCorrection(box(0, 0, W, H), W, H, dx, dy));
    expectBox(nudgedRect(box(1900, 10, 10, 10), 100, 0, false, W, H), 1910, 10, 10, 10, "far nudge");
}

}  // namespace
