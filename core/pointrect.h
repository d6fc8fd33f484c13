#pragma once
// A placement quadrilateral on a canvas: four corners as doubles, in the order
// top-left, top-right, bottom-left, bottom-right (64 bytes, as the engine reads it).
//
// Coordinates are canvas pixels, x to the right and y downward. Angles are
// single-precision degrees; a positive angle turns from the x axis toward the y
// axis (clockwise on screen). The arithmetic follows fixed precision rules (sines,
// cosines and products with lengths in single precision, sums with coordinates in
// double) so that every machine computes the same corners.

#include <QList>
#include <QPointF>
#include <QRectF>

// Integer rectangle by its edges.
struct IntRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

struct PointRect
{
    double ltx = 0, lty = 0;  // top-left
    double rtx = 0, rty = 0;  // top-right
    double lbx = 0, lby = 0;  // bottom-left
    double rbx = 0, rby = 0;  // bottom-right

    friend bool operator==(const PointRect&, const PointRect&) = default;

    QPointF topLeft() const { return {ltx, lty}; }
    QPointF topRight() const { return {rtx, rty}; }
    QPointF bottomLeft() const { return {lbx, lby}; }
    QPointF bottomRight() const { return {rbx, rby}; }

    // A rectangle with its top-left corner at the origin, turned by the angle.
    static PointRect fromOrigin(const QPointF& origin, float angle, float width, float height);
    // Lengths of the top edge and of the left edge.
    void size(float& width, float& height) const;
    // Direction of the top edge in radians, [0, 2 pi), corrected for mirrored shapes.
    void angle(float& radians) const;
    // Midpoint of top-left and bottom-right.
    QPointF center() const;
    // Moves the left, top, right and bottom edges.
    void adjust(float dl, float dt, float dr, float db);
    void translate(float dx, float dy);
    // Moves the shape so that the top-left corner lands on (x, y).
    void moveTo(float x, float y);
    // Turns every corner about the centre by (to - from) degrees.
    void rotate(float from, float to);
    // Move one corner. With keepShape the opposite corner stays and the other two
    // follow, so that the shape stays a rectangle at the given angle (degrees).
    void setTopLeft(float angle, const QPointF& p, bool keepShape);
    void setTopRight(float angle, const QPointF& p, bool keepShape);
    void setBottomLeft(float angle, const QPointF& p, bool keepShape);
    void setBottomRight(float angle, const QPointF& p, bool keepShape);
    // Whether the point lies inside the outline TL, TR, BR, BL (odd-even rule).
    static bool contains(const QPointF& point, const PointRect& quad);
    // Whether the two outlines overlap.
    bool intersects(const PointRect& other) const;
    QRectF toRectF() const;
    static PointRect fromRectF(const QRectF& rect);
    // Left = TL.x, top = TL.y, right = TR.x, bottom = BL.y, truncated toward zero.
    IntRect toIntRect() const;
    // Offsets that bring the shape back into a width x height area: the first
    // corner found outside decides. True when both offsets are 0.
    bool clampOffset(int width, int height, float& dx, float& dy) const;
    // The largest shape of a width x height picture's aspect inside box,
    // centred in it and turned as it is; box itself when either side is not
    // positive.
    static PointRect fittedInside(const PointRect& box, double width, double height);
    // Axis-aligned bounding shape of all corners; a 100 x 100 square at the
    // origin for an empty list.
    static PointRect boundingOf(const QList<PointRect>& quads);
    // All four corners equal within relative 1e-12 (absolute next to zero).
    static bool fuzzyEquals(const PointRect& a, const PointRect& b);
};
static_assert(sizeof(PointRect) == 64, "PointRect is eight packed doubles");

// Degrees to radians, rounded to single precision.
float degreesToRadians(float degrees);
// Direction of the vector in [0, 2 pi), single precision.
float directionAngle(float dx, float dy);
// The point turned about the centre by the angle in degrees.
QPointF rotatePoint(const QPointF& point, const QPointF& centre, float angle);
// Distance of two points, each axis difference truncated to an integer first.
float pointDistance(const QPointF& a, const QPointF& b);
// Length of a vector in single precision.
float vectorLength(float dx, float dy);

// The even-sided size of a picture of width x height whose samples have the given
// aspect, fitted inside width x height. A square aspect (1) keeps the size; any
// other is replaced (in and out) by the display aspect width / height x aspect.
void fitSizeKeepAspect(int width, int height, float& aspect, int& outWidth, int& outHeight);
