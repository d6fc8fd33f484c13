#pragma once
// Geometry of editing rects on the rectangle editor: the steps of a drag that
// moves, resizes or rotates rects, snapping onto the edges and corners of other
// rects, the handle squares, the snap guides and the align modes. Everything here
// works on quadrilaterals and plain numbers, so the editor's handlers stay thin.
// Quadrilaterals are in canvas units unless a function says otherwise; handle
// modes are VRenderEditWidget::HandleMode values and align modes RenderAlignMode bits.

#include "core/pointrect.h"

#include <QList>
#include <QPoint>
#include <QPointF>

namespace RenderEditMath {

// Smallest width and height a resize may leave, canvas units.
constexpr int kMinimumSize = 20;
// Side of the rotation handle square and of the corner squares, target pixels.
constexpr int kRotateHandleSide = 16;
constexpr int kCornerHandleSide = 10;
// Distance of the rotation handle above the rect's centre, target pixels.
constexpr int kRotateHandleDistance = 50;
// Side of a corner snap guide square, surface pixels.
constexpr int kGuideSquareSide = 14;

// An edge of the moving rect caught on a line of another rect. Codes: 1 and 2
// left edge, 4 and 8 right edge, 16 and 32 top edge, 64 and 128 bottom edge; the
// line is a degenerate quadrilateral.
struct EdgeHit
{
    int code = 0;
    PointRect line;
};

// A corner of the moving rect caught on a corner of another rect. Codes: 1
// top-left, 2 top-right, 4 bottom-right, 8 bottom-left.
struct PointHit
{
    int code = 0;
    QPointF point;
    int distance = 0;
};

enum EdgeSide { LeftEdge, RightEdge, TopEdge, BottomEdge, NoEdge };
// The edge of the moving rect that a hit code names.
EdgeSide edgeOfCode(int code);
// The corner of the quad that a corner code names (top-left for unknown codes).
QPointF cornerOfCode(const PointRect& quad, int code);

// The offset that brings the quad inside the canvas; true when it is inside.
bool canvasCorrection(const PointRect& quad, int canvasWidth, int canvasHeight, float& dx, float& dy);

// Zeroes each offset component along whose axis the quad's rectangle covers the
// whole canvas.
void fullSpanAxes(const PointRect& quad, int canvasWidth, int canvasHeight, float& dx, float& dy);

// The offset that moves a group of rects by (dx, dy) without their bounding quad
// leaving the canvas, except along an axis the group covers entirely.
QPointF groupMoveOffset(const QList<PointRect>& quads, float dx, float dy, int canvasWidth, int canvasHeight);

// The result of a single-rect move step once the hits are known: edge hits place
// the top-left corner of the current quad on the lines (the first hit of each
// axis wins, the other axis follows the candidate), a corner hit moves the named
// corner onto its point. Without hits the candidate is the result.
PointRect snapMovedRect(const PointRect& current, const PointRect& candidate, const QList<EdgeHit>& edges,
                        const QList<PointHit>& points, bool freeMove, int canvasWidth, int canvasHeight);

// Keeps a single rect inside the canvas unless freeMove: the correction, less the
// axes that the reference quad covers entirely.
PointRect clampedToCanvas(const PointRect& quad, const PointRect& reference, bool freeMove, int canvasWidth,
                          int canvasHeight);

// The quad with the handle's corner moved to point, the opposite corner kept at
// the angle. False when the result would be smaller than kMinimumSize.
bool resizedRect(const PointRect& quad, float angle, int handle, const QPointF& point, PointRect& out);
// Applies the snap hits of a resize step to the candidate: edge hits move only
// the edges that the handle drags, corner hits move their corners.
PointRect snapResizedRect(const PointRect& candidate, float angle, int handle, const QList<EdgeHit>& edges,
                          const QList<PointHit>& points);

// Degrees clockwise from straight up of the vector (dx, dy), in [0, 360).
float angleFromVector(double dx, double dy);

// The handle squares around a rect given in target pixels.
PointRect rotateHandleSquare(const PointRect& targetQuad, float angle);
PointRect cornerHandleSquare(const PointRect& targetQuad, int handle);
// The handle under the target point: rotation first (bit 1 of handleBits),
// then the corners (bit 0) in the order top-left, top-right, bottom-left,
// bottom-right; HandleNone when none.
int hitTestHandleSquares(const PointRect& targetQuad, float angle, int handleBits, const QPointF& point);

// The guide quadrilaterals (canvas units) for hits: a square of the given side
// around each corner hit, else each edge hit's line; at most four.
QList<PointRect> guideQuads(const QList<EdgeHit>& edges, const QList<PointHit>& points, int squareSide);

// The quad moved by (dx, dy) and, unless freeMove, brought back inside the canvas.
PointRect nudgedRect(const PointRect& quad, int dx, int dy, bool freeMove, int canvasWidth, int canvasHeight);

// The quads (in selection order) aligned to the last one. Region modes centre
// them on the region's centre line; without a region they change nothing.
QList<PointRect> alignedRects(const QList<PointRect>& quads, int mode, const PointRect* region = nullptr);

}  // namespace RenderEditMath
