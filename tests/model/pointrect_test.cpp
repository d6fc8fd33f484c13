// Quadrilateral geometry: construction, measuring, moving, turning, corner
// dragging, tests and conversions, with the precision rules they follow.
#include "core/pointrect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// Corners are listed top-left, top-right, bottom-left, bottom-right, each x before y. Sides 10,
// 20, 110, 70 therefore spread to 10,20, 110,20, 10,70, 110,70.
PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Compares coordinate by coordinate, so a failure names the corner and axis that is off. The
// tolerance absorbs the rounding that sines and cosines bring into turned corners.
void expectQuadNear(const PointRect& a, const PointRect& b, double tol = 1e-4)
{
    EXPECT_NEAR(a.ltx, b.ltx, tol);
    EXPECT_NEAR(a.lty, b.lty, tol);
    EXPECT_NEAR(a.rtx, b.rtx, tol);
    EXPECT_NEAR(a.rty, b.rty, tol);
    EXPECT_NEAR(a.lbx, b.lbx, tol);
    EXPECT_NEAR(a.lby, b.lby, tol);
    EXPECT_NEAR(a.rbx, b.rbx, tol);
    EXPECT_NEAR(a.rby, b.rby, tol);
}

}  // namespace

TEST(PointRectGeometry, FromOriginPlacesCornersAlongTheTurnedAxes)
{
    // Angles are in degrees. The origin stays the top-left corner at every angle: at 180 the width
    // of 100 runs left from x 10 to -90 and the height of 50 runs up from y 20 to -30.
    struct Case
    {
        float angle;
        PointRect expected;
    } cases[] = {
        {0, axisRect(10, 20, 110, 70)},
        // Turned a quarter clockwise on screen: the top edge points down, the left edge to the left.
        {90, {10, 20, 10, 120, -40, 20, -40, 120}},
        {180, {10, 20, -90, 20, 10, -30, -90, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const PointRect q = PointRect::fromOrigin({10, 20}, c.angle, 100, 50);
        expectQuadNear(q, c.expected);
    }
    // The loop's tolerance would hide a small rounding error, so the unturned case is compared
    // once more with plain equality.
    const PointRect flat = PointRect::fromOrigin({10, 20}, 0, 100, 50);
    EXPECT_EQ(flat, axisRect(10, 20, 110, 70)) << "angle 0 is exact";
}

TEST(PointRectGeometry, AngleFollowsTheTopEdgeWithTheMirrorCorrection)
{
    // The quads are built from degrees but angle() answers in radians, from 0 up to a full turn:
    // 300 degrees gives 5.235988, not a negative angle. A tolerance of 0 marks a result that must
    // match to the last bit.
    struct Case
    {
        const char* name;
        PointRect quad;
        float expected;
        float tolerance;
    } cases[] = {
        {"axis aligned", axisRect(0, 0, 100, 50), 0.0f, 0},
        {"zero-length top edge", {5, 5, 5, 5, 5, 50, 5, 50}, 0.0f, 0},
        {"flipped top to bottom", {0, 50, 100, 50, 0, 0, 100, 0}, 3.1415927f, 0},
        {"flipped left to right", {100, 0, 0, 0, 100, 50, 0, 50}, 1.75e-7f, 0.05e-7f},
        {"turned 30 degrees", PointRect::fromOrigin({0, 0}, 30, 100, 50), 0.5235988f, 1e-5f},
        {"turned 300 degrees", PointRect::fromOrigin({0, 0}, 300, 100, 50), 5.235988f, 1e-5f},
        {"turned 135 degrees", PointRect::fromOrigin({0, 0}, 135, 100, 50), 2.3561945f, 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No expected angle is negative, so -1 shows up if angle() leaves its output untouched.
        float a = -1;
        c.quad.angle(a);
        if (c.tolerance == 0)
            EXPECT_EQ(a, c.expected);
        else
            EXPECT_NEAR(a, c.expected, c.tolerance);
    }
    float mirrored = 0;
    PointRect{100, 0, 0, 0, 100, 50, 0, 50}.angle(mirrored);
    EXPECT_GT(mirrored, 0.0f) << "the left-right mirror lands just above 0, not on it";
}

TEST(PointRectGeometry, SizeReportsTheSidesOfATurnedRectangle)
{
    // The sides are measured along the edges. At 37 degrees the bounding box is larger than 160 by
    // 90, so reading the extremes of x and y would fail here.
    float w = 0, h = 0;
    PointRect::fromOrigin({300, 200}, 37, 160, 90).size(w, h);
    EXPECT_NEAR(w, 160, 1e-3);
    EXPECT_NEAR(h, 90, 1e-3);
    axisRect(0, 0, 3, 4).size(w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
}

TEST(PointRectGeometry, MovingOperations)
{
    PointRect q = axisRect(10, 20, 110, 70);
    // Each argument is added to its own side: left 10-1=9, top 20-2=18, right 110+3=113, bottom
    // 70+4=74. The later translate and moveTo keep the resulting size of 104 by 56, which puts the
    // centre at (52, 28).
    q.adjust(-1, -2, 3, 4);
    EXPECT_EQ(q, axisRect(9, 18, 113, 74));
    q.translate(1, 2);
    EXPECT_EQ(q, axisRect(10, 20, 114, 76));
    q.moveTo(0, 0);
    EXPECT_EQ(q, axisRect(0, 0, 104, 56));
    EXPECT_EQ(q.center(), QPointF(52, 28));

    // The centre is the midpoint of TL and BR only.
    const PointRect skew{0, 0, 10, 0, 0, 10, 30, 40};
    // (0+30)/2 is 15 and (0+40)/2 is 20. An average of all four corners would give (10, 12.5)
    // instead.
    EXPECT_EQ(skew.center(), QPointF(15, 20));
}

TEST(PointRectGeometry, RotateTurnsAboutTheCentre)
{
    PointRect same = axisRect(0, 0, 100, 50);
    // The arguments are the old and the new angle, and the quad turns by their difference. Equal
    // angles must leave the corners exactly as they were.
    same.rotate(30, 30);
    EXPECT_EQ(same, axisRect(0, 0, 100, 50));

    PointRect q = axisRect(0, 0, 100, 50);
    q.rotate(0, 90);
    // Clockwise on screen about (50, 25): TL moves up and right, BR down and left.
    expectQuadNear(q, {75, -25, 75, 75, 25, -25, 25, 75});

    PointRect back = q;
    // Swapping the two angles undoes the turn, but only within the tolerance, because both turns
    // round.
    back.rotate(90, 0);
    expectQuadNear(back, axisRect(0, 0, 100, 50));
}

TEST(PointRectGeometry, CornerSettersKeepARectangle)
{
    // Axis angles use exact formulas.
    PointRect q = axisRect(0, 0, 100, 50);
    // The setters take the present angle, the new corner position and whether to keep a rectangle.
    // With true the opposite corner stays put: here bottom-right remains (100, 50) while left and
    // top follow the dragged corner.
    q.setTopLeft(0, {10, 5}, true);
    EXPECT_EQ(q, axisRect(10, 5, 100, 50));
    q = axisRect(0, 0, 100, 50);
    q.setBottomRight(180, {80, 40}, true);
    EXPECT_EQ(q, axisRect(0, 0, 80, 40));

    // At exactly 90 degrees TR.x takes the new TL.x exactly.
    PointRect turned = PointRect::fromOrigin({100, 100}, 90, 100, 50);
    // At a quarter turn the top edge is vertical and the left edge horizontal, so TR shares x with
    // TL and BL shares y with it. Both numbers are exact in binary, which makes the equality
    // checks below fair.
    const QPointF p(95.25, 97.5);
    turned.setTopLeft(90, p, true);
    EXPECT_EQ(turned.rtx, p.x());
    EXPECT_EQ(turned.lby, p.y());
    EXPECT_EQ(turned.topLeft(), p);

    // Just off the axis the general formula keeps the far corner and the angle.
    PointRect near = PointRect::fromOrigin({100, 100}, 89.9f, 100, 50);
    const QPointF br = near.bottomRight();
    near.setTopLeft(89.9f, {96, 98}, true);
    EXPECT_EQ(near.bottomRight(), br);
    // At 89.9 degrees the top edge still leans a little, so TR lies about 0.2 to the right of the
    // new TL. An x of exactly 96 would mean that the angle had been taken for 90.
    EXPECT_NE(near.rtx, 96.0) << "the general formula, not the axis one";
    float a = 0;
    near.angle(a);
    EXPECT_NEAR(a * 180 / 3.14159265, 89.9, 1e-2);
    // Opposite sides stay parallel and equal.
    EXPECT_NEAR(near.rtx - near.ltx, near.rbx - near.lbx, 1e-3);
    EXPECT_NEAR(near.rty - near.lty, near.rby - near.lby, 1e-3);

    // The other two corners follow the same rule: dragging BL leaves TR at (100, 0), and dragging
    // TR leaves BL at (0, 50).
    PointRect bl = axisRect(0, 0, 100, 50);
    bl.setBottomLeft(0, {20, 80}, true);
    expectQuadNear(bl, axisRect(20, 0, 100, 80));
    PointRect tr = axisRect(0, 0, 100, 50);
    tr.setTopRight(0, {120, -10}, true);
    expectQuadNear(tr, axisRect(0, -10, 120, 50));

    PointRect freeDrag = axisRect(0, 0, 100, 50);
    // With false only the dragged corner moves, and the quad stops being a rectangle.
    freeDrag.setTopRight(0, {130, 7}, false);
    EXPECT_EQ(freeDrag, (PointRect{0, 0, 130, 7, 0, 50, 100, 50}));
}

TEST(PointRectGeometry, ContainsAndIntersectFollowTheOutline)
{
    // A diamond: its bounding box corners are outside it.
    const PointRect diamond{50, 0, 100, 50, 0, 50, 50, 100};
    // The diamond's upper left edge is the line x + y = 50. The point (5, 5) and the whole square
    // from 0 to 10 lie inside the bounding box but short of that edge, so a test by bounding box
    // would wrongly accept both.
    EXPECT_TRUE(PointRect::contains({50, 50}, diamond));
    EXPECT_FALSE(PointRect::contains({5, 5}, diamond));
    EXPECT_TRUE(diamond.intersects(axisRect(40, 40, 60, 60)));
    EXPECT_FALSE(diamond.intersects(axisRect(0, 0, 10, 10)));
    EXPECT_FALSE(axisRect(0, 0, 10, 10).intersects(axisRect(20, 20, 30, 30)));
}

TEST(PointRectGeometry, Conversions)
{
    EXPECT_EQ(axisRect(10, 20, 110, 70).toRectF(), QRectF(10, 20, 100, 50));
    EXPECT_EQ(PointRect::fromRectF(QRectF(10, 20, 100, 50)), axisRect(10, 20, 110, 70));
    // Each corner setting moves only its two edges: left from BL, top from TR.
    EXPECT_EQ((PointRect{0, 0, 100, 5, 3, 50, 90, 60}.toRectF()), QRectF(QPointF(3, 5), QPointF(90, 60)));

    // Conversion cuts towards zero: -0.5 becomes 0 and -10.9 becomes -10, where rounding down
    // would give -1 and -11. Values beyond the int range stop at its ends, so 5e9 becomes INT_MAX.
    struct Case
    {
        PointRect quad;
        IntRect expected;
    } cases[] = {
        {axisRect(-0.5, -0.5, -0.5, -0.5), {0, 0, 0, 0}},
        {axisRect(10.9, 20.9, 30.9, 40.9), {10, 20, 30, 40}},
        {axisRect(-10.9, -20.9, -1.2, -3.7), {-10, -20, -1, -3}},
        {axisRect(-1e12, 0, 1e12, 5e9), {INT_MIN, 0, INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.quad.toIntRect(), c.expected);
}

TEST(PointRectGeometry, ClampOffsetTakesTheFirstCornerOutside)
{
    // The area is 100 by 50. The offset is what brings the first offending corner back: a right
    // side at 130 needs -30, a bottom at 58 needs -8. A quad from -5 to 103 gets +5 for its left
    // side, and its overhang of 3 on the right is not considered.
    struct Case
    {
        const char* name;
        PointRect quad;
        float dx, dy;
        bool inside;
    } cases[] = {
        {"inside", axisRect(10, 10, 90, 40), 0, 0, true},
        {"left check wins over right", {-5, 10, 103, 10, -5, 40, 103, 40}, 5, 0, false},
        {"past the right", axisRect(50, 10, 130, 40), -30, 0, false},
        {"above", axisRect(10, -7, 90, 40), 0, 7, false},
        {"below", axisRect(10, 20, 90, 58), 0, -8, false},
        {"bottom-left only", {10, 10, 90, 10, -2, 40, 90, 40}, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 99 proves that both outputs are written, also with zeros when the quad is
        // inside.
        float dx = 99, dy = 99;
        EXPECT_EQ(c.quad.clampOffset(100, 50, dx, dy), c.inside);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
}

TEST(PointRectGeometry, FittedInsideKeepsThePicturesAspectCentredInTheBox)
{
    // The smaller of the two scales wins. For the portrait page the height limits: 1080 * 793 /
    // 1122 is about 763.3 wide, so it runs from about 578.3 to 1341.7 around 960. In the turned
    // box the square grows to 200 and sits 100 along the 400 long edge, which moves its origin
    // from y 100 to 200.
    struct Case
    {
        const char* name;
        PointRect box;
        double width, height;
        PointRect expected;
    } cases[] = {
        // A portrait page on a landscape screen: as high as the screen, centred across it.
        {"portrait page on a 1080p screen", axisRect(0, 0, 1920, 1080), 793, 1122,
         axisRect(960 - 1080.0 * 793 / 1122 / 2, 0, 960 + 1080.0 * 793 / 1122 / 2, 1080)},
        // A landscape page on a portrait screen: as wide as it, centred down it.
        {"landscape page on a portrait screen", axisRect(100, 50, 700, 1050), 1124, 794,
         axisRect(100, 550 - 600.0 * 794 / 1124 / 2, 700, 550 + 600.0 * 794 / 1124 / 2)},
        {"same aspect fills the box", axisRect(10, 20, 330, 200), 1920, 1080, axisRect(10, 20, 330, 200)},
        // A turned box: the picture turns with it, along its own edges.
        {"quarter-turned box", PointRect::fromOrigin({500, 100}, 90, 400, 200), 100, 100,
         PointRect::fromOrigin({500, 200}, 90, 200, 200)},
        {"empty picture leaves the box", axisRect(0, 0, 50, 50), 0, 10, axisRect(0, 0, 50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointRect fitted = PointRect::fittedInside(c.box, c.width, c.height);
        expectQuadNear(fitted, c.expected, 1e-3);
        float w = 0, h = 0;
        fitted.size(w, h);
        // An empty picture gets the box back unchanged, so its own proportions cannot be expected
        // there.
        if (c.width > 0 && c.height > 0)
            EXPECT_NEAR(w / h, c.width / c.height, 1e-3) << "the picture's aspect";
    }
}

TEST(PointRectGeometry, BoundingOfAndFuzzyEquals)
{
    // An empty list gives a fixed 100 by 100 square at the origin, not an empty quad. Otherwise
    // the extremes of all corners count, whichever corner they come from.
    EXPECT_EQ(PointRect::boundingOf({}), axisRect(0, 0, 100, 100));
    EXPECT_EQ(PointRect::boundingOf({axisRect(10, 10, 20, 20), {50, -5, 60, 0, 40, 30, 45, 35}}),
              axisRect(10, -5, 60, 35));

    // Near zero the allowed difference is absolute, and for large values it grows with them: 1e-7
    // is too much at 0 but passes at a million.
    struct Case
    {
        double a, b;
        bool equal;
    } cases[] = {
        {0, 1e-13, true},
        {0, 1e-11, false},
        {1, 1 + 1e-11, false},
        {1, 1 + 1e-13, true},
        {1e6, 1e6 + 1e-7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        PointRect p = axisRect(1, 2, 3, 4), q = p;
        p.rby = c.a;
        q.rby = c.b;
        EXPECT_EQ(PointRect::fuzzyEquals(p, q), c.equal);
    }
}

TEST(PointRectGeometry, PointHelpers)
{
    // Each axis difference is truncated before the square root.
    EXPECT_EQ(pointDistance({0, 0}, {3.9, 4.9}), 5.0f);
    // Both differences of 0.5 are cut to 0, so points less than one unit apart on each axis have
    // no distance. Above, 3.9 and 4.9 become 3 and 4, which gives 5.
    EXPECT_EQ(pointDistance({1, 1}, {1.5, 1.5}), 0.0f);
    EXPECT_EQ(vectorLength(3, 4), 5.0f);
    const QPointF p = rotatePoint({10, 0}, {0, 0}, 90);
    EXPECT_NEAR(p.x(), 0, 1e-5);
    EXPECT_NEAR(p.y(), 10, 1e-5);
    // directionAngle answers in radians and, like angle(), without negative results: straight up
    // on screen, (0, -1), is three quarters of a turn. No direction at all counts as 0.
    EXPECT_EQ(directionAngle(0, 0), 0.0f);
    EXPECT_EQ(directionAngle(0, 1), 1.5707964f);
    EXPECT_EQ(directionAngle(0, -1), 4.712389f);
    EXPECT_NEAR(directionAngle(-1, -1), 3.926991f, 1e-6);
    EXPECT_NEAR(directionAngle(1, -1), 5.497787f, 1e-6);
}
