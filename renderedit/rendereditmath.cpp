/*
 * Turns quads, pointer positions and snap hits into new quads, offsets, angles and handle codes
 * for the render-rect editor. The functions keep no state: callers pass in the canvas size and
 * mode, then apply what comes back. Moves share a canvas correction and a full-span test that
 * stops it from shifting shapes as large as the canvas. For snapping, corner hits take precedence
 * over edge hits, both when a rect is placed and when its guides are built. Handle squares are
 * computed and hit-tested in target pixels, while moving and resizing work in canvas coordinates.
 */
#include "renderedit/rendereditmath.h"

#include "renderedit/rendereditwidget.h"

#include <QtMath>

#include <cmath>

namespace RenderEditMath {

namespace {
// Plain int copies of the widget's handle values, since the functions here take handles as int.
// Being constexpr, they can serve as case labels.
constexpr int HandleNone = VRenderEditWidget::HandleNone;
constexpr int HandleRotate = VRenderEditWidget::HandleRotate;
constexpr int HandleTopLeft = VRenderEditWidget::HandleTopLeft;
constexpr int HandleTopRight = VRenderEditWidget::HandleTopRight;
constexpr int HandleBottomLeft = VRenderEditWidget::HandleBottomLeft;
constexpr int HandleBottomRight = VRenderEditWidget::HandleBottomRight;
}  // namespace

// Each side answers to two single-bit codes. A combination such as 3 matches none of them and
// gives NoEdge.
EdgeSide edgeOfCode(int code)
{
    if (code == 1 || code == 2)
        return LeftEdge;
    if (code == 4 || code == 8)
        return RightEdge;
    if (code == 16 || code == 32)
        return TopEdge;
    if (code == 64 || code == 128)
        return BottomEdge;
    return NoEdge;
}

// Codes 1, 2, 4 and 8 run clockwise from the top left. Code 1 has no case of its own and shares
// the default with unknown codes.
QPointF cornerOfCode(const PointRect& quad, int code)
{
    switch (code) {
    case 2: return quad.topRight();
    case 4: return quad.bottomRight();
    case 8: return quad.bottomLeft();
    default: return quad.topLeft();
    }
}

// The correction that brings the quad back inside the canvas. The first corner
// found outside decides each pass; a shape that went past the border by more
// than its own size comes back only with its near edge on the first pass, so a
// second pass brings in the far edge too.
bool canvasCorrection(const PointRect& quad, int canvasWidth, int canvasHeight, float& dx, float& dy)
{
    // True means the quad already lies inside and no correction is needed. Callers apply dx and dy
    // only on false.
    if (quad.clampOffset(canvasWidth, canvasHeight, dx, dy))
        return true;
    PointRect moved = quad;
    moved.translate(dx, dy);
    float ex = 0, ey = 0;
    moved.clampOffset(canvasWidth, canvasHeight, ex, ey);
    // The two passes are summed, so the result is one offset relative to the quad as passed in.
    dx += ex;
    dy += ey;
    return false;
}

void fullSpanAxes(const PointRect& quad, int canvasWidth, int canvasHeight, float& dx, float& dy)
{
    // dx and dy are changed in place, whether they hold a mouse step or a canvas correction. On a
    // canvas 1920 wide, a box from -10 to 1930 covers the full width, so dx becomes 0 and dy is
    // left for its own test.
    const QRectF r = quad.toRectF();
    if (r.top() <= 0 && std::abs(r.bottom()) >= canvasHeight)
        dy = 0;
    if (r.left() <= 0 && std::abs(r.right()) >= canvasWidth)
        dx = 0;
}

QPointF groupMoveOffset(const QList<PointRect>& quads, float dx, float dy, int canvasWidth, int canvasHeight)
{
    // The canvas test uses the box after the step, the full-span test the box before it. If the
    // right edge is at 1900 on a canvas 1920 wide, a step of 50 reaches 1950; the correction of
    // -30 leaves an offset of 20.
    const PointRect bounds = PointRect::boundingOf(quads);
    PointRect moved = bounds;
    moved.translate(dx, dy);
    float cx = 0, cy = 0;
    if (!canvasCorrection(moved, canvasWidth, canvasHeight, cx, cy)) {
        // Here the full-span test cancels the correction, not the step, so a group as large as the
        // canvas is not forced back along that axis.
        fullSpanAxes(bounds, canvasWidth, canvasHeight, cx, cy);
        dx += cx;
        dy += cy;
    }
    return {dx, dy};
}

PointRect clampedToCanvas(const PointRect& quad, const PointRect& reference, bool freeMove, int canvasWidth,
                          int canvasHeight)
{
    PointRect result = quad;
    float cx = 0, cy = 0;
    // With free movement the quad is returned untouched. Otherwise the reference, which is the
    // quad before the step, decides on which axes the correction is dropped.
    if (!freeMove && !canvasCorrection(result, canvasWidth, canvasHeight, cx, cy)) {
        fullSpanAxes(reference, canvasWidth, canvasHeight, cx, cy);
        result.translate(cx, cy);
    }
    return result;
}

PointRect snapMovedRect(const PointRect& current, const PointRect& candidate, const QList<EdgeHit>& edges,
                        const QList<PointHit>& points, bool freeMove, int canvasWidth, int canvasHeight)
{
    if (edges.isEmpty() && points.isEmpty())
        return candidate;
    // The result is built from the current quad, and the candidate only supplies the coordinate of
    // an axis that has no guide.
    PointRect result = current;
    if (!points.isEmpty()) {
        // Only the first point hit counts. The quad is shifted so that the named corner lands on
        // the hit point, which settles both axes at once.
        const PointHit& hit = points.first();
        const QPointF corner = cornerOfCode(result, hit.code);
        float dx = float(hit.point.x() - corner.x());
        float dy = float(hit.point.y() - corner.y());
        if (!freeMove)
            fullSpanAxes(current, canvasWidth, canvasHeight, dx, dy);
        result.translate(dx, dy);
        return result;
    }
    // The first hit for each axis wins, so a rect can snap to one vertical and one horizontal line
    // together.
    bool xDone = false, yDone = false;
    for (const EdgeHit& hit : edges) {
        float width = 0, height = 0;
        result.size(width, height);
        const EdgeSide side = edgeOfCode(hit.code);
        if ((side == LeftEdge || side == RightEdge) && !xDone) {
            // An axis not yet snapped follows the candidate; one already snapped keeps its value.
            // With a candidate at (97, 52), a left line at 100 gives (100, 52), and a top line at
            // 50 then gives (100, 50).
            const double y = yDone ? result.lty : candidate.lty;
            // moveTo places the top-left corner, so a hit on the right side subtracts the width: a
            // line at 200 and a width of 40 give x 160.
            const double x = side == LeftEdge ? hit.line.ltx : hit.line.ltx - width;
            result.moveTo(float(x), float(y));
            xDone = true;
        } else if ((side == TopEdge || side == BottomEdge) && !yDone) {
            const double x = xDone ? result.ltx : candidate.ltx;
            const double y = side == TopEdge ? hit.line.lty : hit.line.lty - height;
            result.moveTo(float(x), float(y));
            yDone = true;
        }
    }
    return result;
}

namespace {

void moveCorner(PointRect& quad, float angle, int handle, const QPointF& point)
{
    // A handle that is not a corner, such as HandleRotate or HandleNone, leaves the quad
    // unchanged.
    switch (handle) {
    case HandleTopLeft: quad.setTopLeft(angle, point, true); break;
    case HandleTopRight: quad.setTopRight(angle, point, true); break;
    case HandleBottomLeft: quad.setBottomLeft(angle, point, true); break;
    case HandleBottomRight: quad.setBottomRight(angle, point, true); break;
    default: break;
    }
}

int handleOfCorner(int code)
{
    // The codes match those of cornerOfCode, but an unknown one gives HandleNone, so moveCorner
    // ignores that hit instead of falling back to the top left.
    switch (code) {
    case 1: return HandleTopLeft;
    case 2: return HandleTopRight;
    case 4: return HandleBottomRight;
    case 8: return HandleBottomLeft;
    default: return HandleNone;
    }
}

}  // namespace

bool resizedRect(const PointRect& quad, float angle, int handle, const QPointF& point, PointRect& out)
{
    PointRect candidate = quad;
    moveCorner(candidate, angle, handle, point);
    // For a rotated quad the lengths of the top and right sides are measured, as coordinate
    // differences would mislead: a square turned by 45 degrees has its top-left and bottom-right
    // corners at the same x, whatever its size.
    if (angle != 0) {
        const double top = std::hypot(candidate.rtx - candidate.ltx, candidate.rty - candidate.lty);
        const double right = std::hypot(candidate.rbx - candidate.rtx, candidate.rby - candidate.rty);
        if (top < kMinimumSize || right < kMinimumSize)
            return false;
    } else if (std::abs(candidate.rbx - candidate.ltx) < kMinimumSize ||
               std::abs(candidate.rby - candidate.lty) < kMinimumSize) {
        return false;
    }
    // out is written only on success, so a refused resize leaves the caller's variable alone.
    out = candidate;
    return true;
}

PointRect snapResizedRect(const PointRect& candidate, float angle, int handle, const QList<EdgeHit>& edges,
                          const QList<PointHit>& points)
{
    PointRect result = candidate;
    if (!points.isEmpty()) {
        // Every point hit is applied in turn, each to the corner it names, which need not be the
        // corner being dragged.
        for (const PointHit& hit : points)
            moveCorner(result, angle, handleOfCorner(hit.code), hit.point);
        return result;
    }
    // The handle tells which two sides are moving, and hits on the opposite sides are ignored so
    // that those stay in place. Dragging the top-left handle with the left side at 97 and a line
    // at 100 moves that side by 3 and leaves the right side alone.
    const bool left = handle == HandleTopLeft || handle == HandleBottomLeft;
    const bool top = handle == HandleTopLeft || handle == HandleTopRight;
    for (const EdgeHit& hit : edges) {
        switch (edgeOfCode(hit.code)) {
        case LeftEdge:
            if (left)
                result.adjust(float(hit.line.ltx - result.ltx), 0, 0, 0);
            break;
        case RightEdge:
            if (!left)
                result.adjust(0, 0, float(hit.line.ltx - result.rtx), 0);
            break;
        case TopEdge:
            if (top)
                result.adjust(0, float(hit.line.lty - result.lty), 0, 0);
            break;
        case BottomEdge:
            if (!top)
                result.adjust(0, 0, 0, float(hit.line.lty - result.lby));
            break;
        case NoEdge: break;
        }
    }
    return result;
}

float angleFromVector(double dx, double dy)
{
    // Gives degrees clockwise from straight up, with y growing downwards. The axes are handled
    // first, which also avoids a division by zero; a zero vector counts as 0.
    if (dx == 0 && dy == 0)
        return 0;
    if (dx == 0)
        return dy < 0 ? 0 : 180;
    if (dy == 0)
        return dx > 0 ? 90 : 270;
    // The arctangent covers only half a turn, so the quadrant decides what is added. (1, -1) gives
    // 45, (1, 1) gives -45 + 180 = 135, and (-1, -1) gives -45 + 360 = 315.
    const double a = qRadiansToDegrees(std::atan(-dx / dy));
    if (dy > 0)
        return float(a + 180);
    if (dx > 0)
        return float(a);
    return float(a + 360);
}

namespace {

PointRect squareAround(const QPointF& centre, double side)
{
    const double h = side / 2;
    return PointRect::fromRectF(QRectF(centre.x() - h, centre.y() - h, side, side));
}

}  // namespace

PointRect rotateHandleSquare(const PointRect& targetQuad, float angle)
{
    // The square is placed a fixed distance above the centre and then turned around it, so its
    // distance doesn't depend on the size of the rect. Hit testing uses the turned square.
    const QPointF centre = targetQuad.center();
    PointRect square = squareAround({centre.x(), centre.y() - kRotateHandleDistance}, kRotateHandleSide);
    const QPointF tl = rotatePoint(square.topLeft(), centre, angle);
    const QPointF tr = rotatePoint(square.topRight(), centre, angle);
    const QPointF bl = rotatePoint(square.bottomLeft(), centre, angle);
    const QPointF br = rotatePoint(square.bottomRight(), centre, angle);
    return {tl.x(), tl.y(), tr.x(), tr.y(), bl.x(), bl.y(), br.x(), br.y()};
}

PointRect cornerHandleSquare(const PointRect& targetQuad, int handle)
{
    QPointF corner;
    switch (handle) {
    case HandleTopRight: corner = targetQuad.topRight(); break;
    case HandleBottomLeft: corner = targetQuad.bottomLeft(); break;
    case HandleBottomRight: corner = targetQuad.bottomRight(); break;
    default: corner = targetQuad.topLeft(); break;
    }
    // The square is centred on the corner and stays upright even if the quad is rotated.
    return squareAround(corner, kCornerHandleSide);
}

int hitTestHandleSquares(const PointRect& targetQuad, float angle, int handleBits, const QPointF& point)
{
    // The rotation handle is tested first and wins where it overlaps a corner square, as can
    // happen on small rects. Among the corners the first match in list order counts.
    if ((handleBits & 2) && PointRect::contains(point, rotateHandleSquare(targetQuad, angle)))
        return HandleRotate;
    if (handleBits & 1) {
        for (int handle : {HandleTopLeft, HandleTopRight, HandleBottomLeft, HandleBottomRight})
            if (PointRect::contains(point, cornerHandleSquare(targetQuad, handle)))
                return handle;
    }
    return HandleNone;
}

QList<PointRect> guideQuads(const QList<EdgeHit>& edges, const QList<PointHit>& points, int squareSide)
{
    QList<PointRect> out;
    // Integer division rounds down, so an odd side reaches one unit further right and down: a side
    // of 5 runs from -2 to +3 around the point.
    const int half = squareSide / 2;
    if (!points.isEmpty()) {
        for (const PointHit& hit : points) {
            // Four is the number of guide rects that showSnapGuides has to fill; further hits are
            // dropped.
            if (out.size() == 4)
                break;
            out.append(PointRect::fromRectF(
                QRectF(hit.point.x() - half, hit.point.y() - half, squareSide, squareSide)));
        }
        return out;
    }
    for (const EdgeHit& hit : edges) {
        if (out.size() == 4)
            break;
        out.append(hit.line);
    }
    return out;
}

PointRect nudgedRect(const PointRect& quad, int dx, int dy, bool freeMove, int canvasWidth, int canvasHeight)
{
    PointRect result = quad;
    result.translate(float(dx), float(dy));
    float cx = 0, cy = 0;
    // Unlike clampedToCanvas there is no full-span exception, so the whole correction is applied.
    if (!freeMove && !canvasCorrection(result, canvasWidth, canvasHeight, cx, cy))
        result.translate(cx, cy);
    return result;
}

QList<PointRect> alignedRects(const QList<PointRect>& quads, int mode, const PointRect* region)
{
    if (quads.isEmpty())
        return quads;
    // Refers to the input list, while only the copy is changed, so the reference stays fixed
    // throughout the loop.
    const PointRect& reference = quads.last();
    const QRectF refBox = PointRect::boundingOf({reference}).toRectF();
    const QPointF refCentre = reference.center();
    const bool regional = mode == AlignRegionHorizontalCenter || mode == AlignRegionVerticalCenter;
    // A region mode without a region returns the quads unchanged.
    if (regional && !region)
        return quads;
    const QPointF regionCentre = region ? region->center() : QPointF();
    QList<PointRect> out = quads;
    for (int i = out.size() - 1; i >= 0; --i) {
        PointRect& q = out[i];
        // Sides are compared through bounding boxes, so a rotated quad lines up by its outermost
        // corner.
        const QRectF box = PointRect::boundingOf({q}).toRectF();
        const QPointF c = q.center();
        double dx = 0, dy = 0;
        switch (mode) {
        case AlignLeft: dx = refBox.left() - box.left(); break;
        case AlignRight: dx = refBox.right() - box.right(); break;
        case AlignTop: dy = refBox.top() - box.top(); break;
        case AlignBottom: dy = refBox.bottom() - box.bottom(); break;
        // The horizontal modes put the centres on one horizontal line and therefore change y; the
        // vertical ones change x.
        case AlignHorizontalCenter: dy = refCentre.y() - c.y(); break;
        case AlignVerticalCenter: dx = refCentre.x() - c.x(); break;
        case AlignRegionHorizontalCenter: dy = regionCentre.y() - c.y(); break;
        case AlignRegionVerticalCenter: dx = regionCentre.x() - c.x(); break;
        default: break;
        }
        // Only a shift is applied, so size and rotation are kept. The reference gets a zero shift
        // in the plain modes, but in the region modes it moves like the others.
        q.translate(float(dx), float(dy));
    }
    return out;
}

}  // namespace RenderEditMath
