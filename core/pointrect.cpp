/*
 * Does the geometry of a rectangle that may be turned, held as four corner points, with x to the
 * right and y down. Functions taking an angle expect degrees and convert through degreesToRadians,
 * while directionAngle and angle() give radians. The corner setters with keepShape hold the
 * opposite corner still and rebuild the two neighbours from the diagonal. Sines, cosines and
 * arctangents are taken in float, so results carry float rounding.
 */
#include "core/pointrect.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589;
constexpr double kTwoPi = 6.283185307178;

// Truncation toward zero, held to the 32-bit range.
int truncToInt(double v)
{
    // Converting NaN or an out-of-range double to int is undefined in C++, so those are settled
    // before the cast: 1e12 becomes 2147483647, -2.7 becomes -2.
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

QPainterPath outline(const PointRect& q)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.moveTo(q.ltx, q.lty);
    path.lineTo(q.rtx, q.rty);
    path.lineTo(q.rbx, q.rby);
    path.lineTo(q.lbx, q.lby);
    path.closeSubpath();
    return path;
}

bool fuzzyEqual(double p, double q)
{
    // A relative test against zero would accept nothing but zero, so an absolute limit applies
    // there. Otherwise the smaller magnitude is the measure: 1000 and 1000.0000000005 are equal,
    // since 500 <= 1000.
    if (p == 0 || q == 0)
        return std::fabs(p - q) <= 1e-12;
    return std::fabs(p - q) * 1e12 <= std::min(std::fabs(p), std::fabs(q));
}

}  // namespace

float degreesToRadians(float degrees)
{
    return float(double(degrees) * kPi / 180.0);
}

float directionAngle(float dx, float dy)
{
    if (dx > 0 && dy == 0)
        return 0.0f;
    if (dx == 0 && dy > 0)
        return 1.5707964f;
    if (dx < 0 && dy == 0)
        return 3.1415927f;
    if (dx == 0 && dy < 0)
        return 4.712389f;
    if (dx > 0 && dy > 0)
        return std::atan(dy / dx);
    // atan covers only -90 to 90 degrees, so the left half gets half a turn added: (-1, 1) gives
    // -0.785 + 3.142 = 2.356, or 135 degrees. The case below adds a full turn to keep the angle
    // positive: (1, -1) gives 5.498, or 315 degrees.
    if (dx < 0 && dy != 0)
        return float(double(std::atan(dy / dx)) + kPi);
    if (dx > 0 && dy < 0)
        return float(double(std::atan(dy / dx)) + kTwoPi);
    return 0.0f;
}

QPointF rotatePoint(const QPointF& point, const QPointF& centre, float angle)
{
    const float r = degreesToRadians(angle);
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double x = point.x() - centre.x();
    const double y = point.y() - centre.y();
    return {x * c - y * s + centre.x(), x * s + y * c + centre.y()};
}

// Drops the fraction of each difference before measuring: (0, 0) to (3.9, 4.2) counts as 3 and 4
// and gives 5. Points less than one unit apart on both axes give 0.
float pointDistance(const QPointF& a, const QPointF& b)
{
    const double dx = std::trunc(std::fabs(a.x() - b.x()));
    const double dy = std::trunc(std::fabs(a.y() - b.y()));
    return float(std::sqrt(dx * dx + dy * dy));
}

float vectorLength(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

// The top edge runs along (cos, sin) and the left edge along (-sin, cos). At 90 degrees from (0,
// 0) with width 100 and height 50, top right is about (0, 100), bottom left (-50, 0) and bottom
// right (-50, 100).
PointRect PointRect::fromOrigin(const QPointF& origin, float angle, float width, float height)
{
    const float r = degreesToRadians(angle);
    const float s = std::sin(r);
    const float c = std::cos(r);
    PointRect q;
    q.ltx = origin.x();
    q.lty = origin.y();
    q.lbx = origin.x() - double(s * height);
    q.lby = origin.y() + double(c * height);
    q.rtx = origin.x() + double(c * width);
    q.rty = origin.y() + double(s * width);
    q.rbx = q.lbx + double(c * width);
    q.rby = q.lby + double(s * width);
    return q;
}

void PointRect::size(float& width, float& height) const
{
    const float wx = std::fabs(float(ltx - rtx));
    const float wy = std::fabs(float(lty - rty));
    const float hx = std::fabs(float(ltx - lbx));
    const float hy = std::fabs(float(lty - lby));
    width = std::sqrt(float(wx * wx + wy * wy));
    height = std::sqrt(float(hx * hx + hy * hy));
}

void PointRect::angle(float& radians) const
{
    const float dx = float(rtx - ltx);
    const float dy = float(rty - lty);
    float a = directionAngle(dx, dy);
    // On an unmirrored rectangle the top edge's x and the left edge's y share their sign, both
    // following the cosine. Opposite signs mean a mirrored one, and half a turn is added: top left
    // (100, 0), top right (0, 0) and bottom left (100, 50) give 180 + 180 degrees, wrapped to
    // about 0.
    const float dl = float(lby - lty);
    if ((dx < 0 && dl > 0) || (dx > 0 && dl < 0)) {
        a = float(double(a) + kPi);
        if (double(a) >= kTwoPi)
            a = float(double(a) - kTwoPi);
    }
    radians = a;
}

PointRect PointRect::fittedInside(const PointRect& box, double width, double height)
{
    // Along the box's own edges: across is the top edge, down the left edge.
    const double acrossX = box.rtx - box.ltx, acrossY = box.rty - box.lty;
    const double downX = box.lbx - box.ltx, downY = box.lby - box.lty;
    const double boxWidth = std::hypot(acrossX, acrossY);
    const double boxHeight = std::hypot(downX, downY);
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return box;
    // The tighter direction decides. A 100 x 100 picture in a 200 x 100 box gets scale 1, leaves a
    // quarter of the width free on either side and nothing above or below.
    const double scale = std::min(boxWidth / width, boxHeight / height);
    // The share of each edge the picture leaves free on either side.
    const double marginAcross = (1 - width * scale / boxWidth) / 2;
    const double marginDown = (1 - height * scale / boxHeight) / 2;
    auto at = [&](double a, double d) {
        return QPointF(box.ltx + acrossX * a + downX * d, box.lty + acrossY * a + downY * d);
    };
    const QPointF tl = at(marginAcross, marginDown), tr = at(1 - marginAcross, marginDown);
    const QPointF bl = at(marginAcross, 1 - marginDown), br = at(1 - marginAcross, 1 - marginDown);
    return PointRect{tl.x(), tl.y(), tr.x(), tr.y(), bl.x(), bl.y(), br.x(), br.y()};
}

QPointF PointRect::center() const
{
    return {(ltx + rbx) * 0.5, (lty + rby) * 0.5};
}

// The offsets act along the x and y axes, not along the edges, so a turned rectangle generally
// loses its right angles.
void PointRect::adjust(float dl, float dt, float dr, float db)
{
    ltx += double(dl);
    lbx += double(dl);
    lty += double(dt);
    rty += double(dt);
    rtx += double(dr);
    rbx += double(dr);
    lby += double(db);
    rby += double(db);
}

void PointRect::translate(float dx, float dy)
{
    ltx += double(dx);
    rtx += double(dx);
    lbx += double(dx);
    rbx += double(dx);
    lty += double(dy);
    rty += double(dy);
    lby += double(dy);
    rby += double(dy);
}

void PointRect::moveTo(float x, float y)
{
    translate(float(double(x) - ltx), float(double(y) - lty));
}

void PointRect::rotate(float from, float to)
{
    // The difference alone counts: 30 to 75 turns by 45 degrees. The new corners are all computed
    // from the old state before the first one is overwritten.
    const float d = to - from;
    const QPointF c = center();
    const QPointF tl = rotatePoint(topLeft(), c, d);
    const QPointF tr = rotatePoint(topRight(), c, d);
    const QPointF br = rotatePoint(bottomRight(), c, d);
    const QPointF bl = rotatePoint(bottomLeft(), c, d);
    ltx = tl.x(), lty = tl.y();
    rtx = tr.x(), rty = tr.y();
    rbx = br.x(), rby = br.y();
    lbx = bl.x(), lby = bl.y();
}

void PointRect::setTopLeft(float angle, const QPointF& p, bool keepShape)
{
    if (keepShape) {
        // At these angles the neighbours take their coordinates straight from the two diagonal
        // corners. The comparison is exact, so 360 or -90 goes the general way below and gets the
        // same corners apart from float rounding.
        if (angle == 0.0f || angle == 180.0f) {
            rtx = rbx, rty = p.y();
            lbx = p.x(), lby = rby;
        } else if (angle == 90.0f || angle == 270.0f) {
            rtx = p.x(), rty = rby;
            lbx = rbx, lby = p.y();
        } else {
            const float r = degreesToRadians(angle);
            const float dx = float(rbx - p.x());
            const float dy = float(rby - p.y());
            // g and a2 are the length and direction of the diagonal from p to bottom right; u and
            // v are its parts along width and height. At 45 degrees with p (0, 0) and bottom right
            // (0, 10), both are about 7.07, so top right becomes (5, 5) and bottom left (-5, 5).
            const float g = vectorLength(dx, dy);
            const float a2 = directionAngle(dx, dy);
            const float u = std::cos(a2 - r) * g;
            const float v = std::sin(a2 - r) * g;
            rtx = p.x() + double(std::cos(r) * u);
            rty = p.y() + double(std::sin(r) * u);
            lbx = p.x() - double(std::sin(r) * v);
            lby = p.y() + double(std::cos(r) * v);
        }
    }
    // Without keepShape this corner moves alone and the figure can stop being a rectangle.
    ltx = p.x(), lty = p.y();
}

void PointRect::setBottomRight(float angle, const QPointF& p, bool keepShape)
{
    if (keepShape) {
        if (angle == 0.0f || angle == 180.0f) {
            rtx = p.x(), rty = lty;
            lbx = ltx, lby = p.y();
        } else if (angle == 90.0f || angle == 270.0f) {
            rtx = ltx, rty = p.y();
            lbx = p.x(), lby = lty;
        } else {
            // Same split as in setTopLeft, but measured from the top left corner, which stays
            // where it is.
            const float r = degreesToRadians(angle);
            const float dx = float(p.x() - ltx);
            const float dy = float(p.y() - lty);
            const float g = vectorLength(dx, dy);
            const float a2 = directionAngle(dx, dy);
            const float u = std::cos(a2 - r) * g;
            const float v = std::sin(a2 - r) * g;
            rtx = ltx + double(std::cos(r) * u);
            rty = lty + double(std::sin(r) * u);
            lbx = ltx - double(std::sin(r) * v);
            lby = lty + double(std::cos(r) * v);
        }
    }
    rbx = p.x(), rby = p.y();
}

void PointRect::setBottomLeft(float angle, const QPointF& p, bool keepShape)
{
    if (keepShape) {
        const float r = degreesToRadians(angle);
        const float dx = float(rtx - p.x());
        const float dy = float(rty - p.y());
        const float d = vectorLength(dx, dy);
        const float a2 = directionAngle(dx, dy);
        // Top right lies above bottom left in the rectangle's own frame, so the sine part is
        // negative and is turned into a positive height. At angle 0 with p (0, 50) and top right
        // (100, 0), h is 50, top left becomes (0, 0) and bottom right (100, 50).
        const float h = -(std::sin(a2 - r) * d);
        const float s = std::sin(r), c = std::cos(r);
        ltx = p.x() + double(s * h);
        lty = p.y() - double(c * h);
        rbx = rtx - double(s * h);
        rby = rty + double(c * h);
    }
    lbx = p.x(), lby = p.y();
}

void PointRect::setTopRight(float angle, const QPointF& p, bool keepShape)
{
    if (keepShape) {
        const float r = degreesToRadians(angle);
        // Bottom left stays fixed here; h is found as in setBottomLeft and places both neighbours.
        const float dx = float(p.x() - lbx);
        const float dy = float(p.y() - lby);
        const float d = vectorLength(dx, dy);
        const float a2 = directionAngle(dx, dy);
        const float h = -(std::sin(a2 - r) * d);
        const float s = std::sin(r), c = std::cos(r);
        ltx = lbx + double(s * h);
        lty = lby - double(c * h);
        rbx = p.x() - double(s * h);
        rby = p.y() + double(c * h);
    }
    rtx = p.x(), rty = p.y();
}

bool PointRect::contains(const QPointF& point, const PointRect& quad)
{
    return outline(quad).contains(point);
}

bool PointRect::intersects(const PointRect& other) const
{
    return outline(*this).intersects(outline(other));
}

QRectF PointRect::toRectF() const
{
    QRectF r;
    // Later calls overwrite edges set by earlier ones: left ends up from bottom left, top from top
    // right, right and bottom from bottom right. For a turned figure another order would give
    // another rectangle.
    r.setTopLeft(topLeft());
    r.setTopRight(topRight());
    r.setBottomLeft(bottomLeft());
    r.setBottomRight(bottomRight());
    return r;
}

PointRect PointRect::fromRectF(const QRectF& rect)
{
    const double right = rect.left() + rect.width();
    const double bottom = rect.top() + rect.height();
    return {rect.left(), rect.top(), right, rect.top(), rect.left(), bottom, right, bottom};
}

IntRect PointRect::toIntRect() const
{
    return {truncToInt(ltx), truncToInt(lty), truncToInt(rtx), truncToInt(lby)};
}

// In each direction, gives the shift that brings the first corner found outside the area back to
// its border; the figure itself does not move. With width 100 and rtx 120, dx is -20. True means
// no shift is needed.
bool PointRect::clampOffset(int width, int height, float& dx, float& dy) const
{
    dx = 0;
    dy = 0;
    const double W = width, H = height;
    if (ltx < 0)
        dx = float(std::fabs(ltx));
    else if (lbx < 0)
        dx = float(std::fabs(lbx));
    else if (rtx < 0)
        dx = float(std::fabs(rtx));
    else if (rbx < 0)
        dx = float(std::fabs(rbx));
    else if (rtx > W)
        dx = float(W - rtx);
    else if (rbx > W)
        dx = float(W - rbx);
    else if (ltx > W)
        dx = float(W - ltx);
    else if (lbx > W)
        dx = float(W - lbx);

    if (lty < 0)
        dy = float(std::fabs(lty));
    else if (lby < 0)
        dy = float(std::fabs(lby));
    else if (rty < 0)
        dy = float(std::fabs(rty));
    else if (rby < 0)
        dy = float(std::fabs(rby));
    else if (rty > H)
        dy = float(H - rty);
    else if (rby > H)
        dy = float(H - rby);
    else if (lty > H)
        dy = float(H - lty);
    else if (lby > H)
        dy = float(H - lby);
    return dx == 0 && dy == 0;
}

PointRect PointRect::boundingOf(const QList<PointRect>& quads)
{
    if (quads.isEmpty())
        return {0, 0, 100, 0, 0, 100, 100, 100};
    // The starting values are corners of the first quad, so the loop can only widen them.
    double minX = quads.first().ltx, minY = quads.first().lty;
    double maxX = quads.first().rbx, maxY = quads.first().rby;
    for (const PointRect& q : quads) {
        for (const QPointF& p : {q.topLeft(), q.topRight(), q.bottomLeft(), q.bottomRight()}) {
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
        }
    }
    return {minX, minY, maxX, minY, minX, maxY, maxX, maxY};
}

bool PointRect::fuzzyEquals(const PointRect& a, const PointRect& b)
{
    return fuzzyEqual(a.ltx, b.ltx) && fuzzyEqual(a.lty, b.lty) && fuzzyEqual(a.lbx, b.lbx) &&
           fuzzyEqual(a.lby, b.lby) && fuzzyEqual(a.rtx, b.rtx) && fuzzyEqual(a.rty, b.rty) &&
           fuzzyEqual(a.rbx, b.rbx) && fuzzyEqual(a.rby, b.rby);
}

void fitSizeKeepAspect(int width, int height, float& aspect, int& outWidth, int& outHeight)
{
    if (std::fabs(aspect - 1.0f) < 0.00001f) {
        outWidth = width;
        outHeight = height;
        return;
    }
    // Nearest whole number (ties to even) with the lowest bit cleared.
    auto evenRound = [](float value) { return int(std::nearbyint(value)) & ~1; };
    // aspect comes in as a factor on width / height and goes out as the resulting ratio, so a
    // second call with the same variable would multiply again. For 1920 x 1080, 2 becomes 3.556
    // and the width 3840; that is too wide, so the result is 1920 x 540. A factor of 0.5 gives 960
    // x 1080.
    if (height != 0)
        aspect = float(width) / float(height) * aspect;
    outHeight = height;
    outWidth = evenRound(float(height) * aspect);
    if (outWidth > width) {
        // The side taken from the input is kept as given, even when odd; evenRound applies to the
        // computed one.
        outWidth = width;
        outHeight = aspect != 0 ? evenRound(float(width) / aspect) : height;
    }
}
