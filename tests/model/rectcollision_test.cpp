// Snapping index: edge collisions with guide lines and corner snap targets.
#include "model/rectcollisiondetector.h"
#include "zoommapper.h"

#include <gtest/gtest.h>

namespace {

PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

class Snapping : public ::testing::Test
{
protected:
    Snapping() : zoom1(1.0) { detector.setMapper(&zoom1); }
    ZoomMapper zoom1;
    VRectCollisionDetector detector;
};

}  // namespace

TEST_F(Snapping, LeftEdgesThreePixelsApartCatchWithAVerticalGuide)
{
    detector.addRect(1, 100, 200, 50, 150);
    detector.addRect(2, 103, 300, 120, 400);
    const auto found = detector.collisions(2, 255);
    ASSERT_FALSE(found.isEmpty());
    const VCollisionRecord& r = found.first();
    EXPECT_EQ(r.relation, 1);
    EXPECT_EQ(r.otherId, 1);
    EXPECT_EQ(r.guideEdge, 0);
    // From the higher top to the lower bottom of the two rects, at the other's left.
    EXPECT_EQ(r.guide, (PointRect{100, 50, 100, 50, 100, 400, 100, 400}));
}

TEST_F(Snapping, RelationsAndMasks)
{
    // Moving rect 1; other rects catch each of its edges in turn.
    struct Case
    {
        const char* name;
        PointRect other;
        int mask;
        QList<int> relations;
    } cases[] = {
        {"left on right", axisRect(-50, 500, 95, 600), 255, {2}},
        {"right on right", axisRect(-80, 500, 204, 600), 255, {4}},
        {"right on left", axisRect(207, 500, 400, 600), 255, {8}},
        {"top on top, bottom on bottom", axisRect(500, 55, 600, 145), 255, {16, 64}},
        {"bottom on top", axisRect(500, 153, 600, 400), 255, {128}},
        {"top on bottom", axisRect(500, -40, 600, 45), 255, {32}},
        {"x only", axisRect(205, 48, 400, 600), 0x0F, {8}},
        {"y only", axisRect(205, 48, 400, 600), 0xF0, {16}},
        {"nothing wanted", axisRect(205, 48, 400, 600), 0, {}},
        {"relation not in the mask", axisRect(205, 48, 400, 600), 1 | 16, {16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VRectCollisionDetector d;
        d.setMapper(&zoom1);
        d.addRect(1, 100, 200, 50, 150);
        d.addRect(2, 0, 0, 0, 0);
        d.updateRect(2, c.other);
        QList<int> relations;
        for (const VCollisionRecord& r : d.collisions(1, c.mask))
            relations << r.relation;
        EXPECT_EQ(relations, c.relations);
    }
}

TEST_F(Snapping, CatchDistanceIsTenViewPixels)
{
    detector.addRect(1, 100, 200, 50, 150);
    detector.addRect(2, 106, 300, 500, 600);
    EXPECT_EQ(detector.collisions(2, 0x0F).size(), 1);
    ZoomMapper zoom2(2.0);  // 10 view pixels are 5 canvas pixels
    detector.setMapper(&zoom2);
    EXPECT_TRUE(detector.collisions(2, 0x0F).isEmpty());
    detector.updateRect(2, axisRect(104, 500, 300, 600));
    EXPECT_EQ(detector.collisions(2, 0x0F).size(), 1);
}

TEST_F(Snapping, TheBackwardWalkSkipsRectsOutOfCollisionsAndWinsWhenWithinReach)
{
    detector.addRect(1, 95, 1000, 0, 10);    // backward, 5 away
    detector.addRect(2, 98, 1000, 0, 10, 1);  // nearer, but takes no part in collisions
    detector.addRect(3, 101, 1000, 0, 10);   // forward, only 1 away
    detector.addRect(4, 100, 500, 300, 400);
    const auto found = detector.collisions(4, 0x0F);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().otherId, 1);

    // A rect without edge collisions of its own finds nothing.
    detector.setMask(4, 1);
    EXPECT_TRUE(detector.collisions(4, 255).isEmpty());
    EXPECT_TRUE(detector.collisions(99, 255).isEmpty());
}

TEST_F(Snapping, RegistrationUpdatesAndRemoval)
{
    detector.addRect(1, 100, 200, 50, 150);
    detector.addRect(1, 0, 10, 0, 10);  // ignored: the first edges stay
    detector.addRect(2, 400, 500, 400, 500);
    detector.addRect(3, 0, 50, 300, 350);
    EXPECT_TRUE(detector.collisions(3, 0x0F).isEmpty());

    // Edges round half to even: 2.5 -> 2 and 3.5 -> 4 (here + 100).
    detector.updateRect(3, axisRect(102.5, 300, 203.5, 350));
    auto found = detector.collisions(3, 0x0F);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).relation, 1);
    EXPECT_EQ(found.at(0).guide.ltx, 100);
    EXPECT_EQ(found.at(1).relation, 4);
    detector.updateRect(3, axisRect(102.5, 300, 209.5, 350));  // right edge 210: 10 away, out of reach
    EXPECT_EQ(detector.collisions(3, 0x0F).size(), 1);

    detector.removeRect(1);
    EXPECT_FALSE(detector.hasRect(1));
    EXPECT_TRUE(detector.collisions(3, 0x0F).isEmpty());
}

TEST_F(Snapping, CornerSnapTargets)
{
    detector.addRect(1, 0, 100, 0, 100);
    detector.addRect(2, 0, 100, 0, 100);
    // Moving rect 2: its top-left 4 from rect 1's top-right, its bottom-left 4 from rect 1's bottom-right.
    detector.updateRect(2, axisRect(104, 0, 300, 100));
    auto both = detector.snapTargets(2, true);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0).corner, 1);
    EXPECT_EQ(both.at(0).x, 100);
    EXPECT_EQ(both.at(0).y, 0);
    EXPECT_EQ(both.at(0).distance, 4);
    EXPECT_EQ(both.at(1).corner, 8);

    // Different distances: sorted nearest first; nearestOnly keeps only the minimum.
    detector.updateRect(2, {106, 0, 300, 0, 102, 100, 300, 100});
    auto all = detector.snapTargets(2, false);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0).corner, 8);
    EXPECT_EQ(all.at(0).distance, 2);
    EXPECT_EQ(all.at(1).corner, 1);
    EXPECT_EQ(detector.snapTargets(2, true).size(), 1);

    // Without corner snapping, or for an unknown id, nothing.
    detector.setMask(2, 2);
    EXPECT_TRUE(detector.snapTargets(2, false).isEmpty());
    EXPECT_TRUE(detector.snapTargets(42, false).isEmpty());
}
