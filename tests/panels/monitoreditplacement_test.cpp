// Where the display mapping editor puts new screens and ports, the reading
// order of the ports, the tiles of a split and the default names, as a table
// of layouts and what each rule answers for them.
#include "panels/monitoredit/monitoreditplacement.h"

#include <gtest/gtest.h>

#include <QtMath>

using namespace MonitorPlacement;

namespace {

Row port(int id, double x, double y, double w, double h, bool enabled = true)
{
    Row r;
    r.id = id;
    r.screen = false;
    r.mapQuad = PointRect::fromRectF(QRectF(x, y, w, h));
    r.mapEnabled = enabled;
    return r;
}

Row screen(int id, double x, double y, double w, double h)
{
    Row r = port(id, x, y, w, h);
    r.screen = true;
    return r;
}

QString describe(const QRectF& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

TEST(MonitorEditPlacement, NewScreensFollowThePortsAndTheScreensAlreadyThere)
{
    struct Case
    {
        const char* what;
        QList<Row> rows;
        QRectF expected;
    };
    const Case cases[] = {
        {"no port, no screen: the default size at the origin", {}, QRectF(0, 0, 1920, 1080)},
        {"no port, a screen at the origin: 40 further", {screen(0, 0, 0, 1920, 1080)}, QRectF(40, 40, 1920, 1080)},
        {"no port, screens at 0 and 40: 80 further still",
         {screen(0, 0, 0, 1920, 1080), screen(1, 40, 40, 1920, 1080)},
         QRectF(120, 120, 1920, 1080)},
        {"a port without a screen is covered exactly", {port(0, 100, 200, 1280, 720)}, QRectF(100, 200, 1280, 720)},
        {"the free strip right of the screens on the first port",
         {port(0, 0, 0, 1920, 1080), screen(1, 0, 0, 1000, 1080)},
         QRectF(1000, 0, 920, 1080)},
        {"a strip of 50 or less is no room: the next port is tried",
         {port(0, 0, 0, 1920, 1080), port(1, 1920, 0, 1920, 1080), screen(2, 0, 0, 1870, 1080)},
         QRectF(1920, 0, 1920, 1080)},
        {"the first port in reading order comes first, not the first by id",
         {port(0, 1920, 0, 1920, 1080), port(1, 0, 0, 1920, 1080)},
         QRectF(0, 0, 1920, 1080)},
        {"every port full: the smallest port's size at the first port, past a screen lying there",
         {port(0, 0, 0, 1920, 1080), port(1, 1920, 0, 1280, 720), screen(2, 0, 0, 1920, 1080),
          screen(3, 1920, 0, 1280, 720), screen(4, 0, 0, 1280, 720)},
         QRectF(40, 40, 1280, 720)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF got = newScreenRect(c.rows);
        EXPECT_EQ(got, c.expected) << describe(got).toStdString();
    }
}

TEST(MonitorEditPlacement, PortsReadRowByRowAndNewPortsGoRightOfTheRightmost)
{
    struct Case
    {
        const char* what;
        QList<Row> rows;
        QList<int> order;
        QPointF newPort;
        bool startsClosed;
        QSizeF defaultSize;
    };
    const Case cases[] = {
        {"empty editor", {}, {}, QPointF(0, 0), false, QSizeF(1920, 1080)},
        {"two rows, listed in no order",
         {port(0, 1920, 1080, 1920, 1080), port(1, 0, 1080, 1920, 1080), port(2, 1920, 0, 1920, 1080),
          port(3, 0, 0, 1920, 1080)},
         {3, 2, 1, 0},
         QPointF(3840, 1080),
         true,
         QSizeF(1920, 1080)},
        {"a lower port further right still reads after the upper row",
         {port(0, 0, 0, 800, 600), port(1, 2000, 700, 640, 480)},
         {0, 1},
         QPointF(2640, 700),
         true,
         QSizeF(640, 480)},
        // The band height bottom / 50 is 0 here; it must still step and end.
        {"ports ending above 50 (band height of one unit)",
         {port(0, 60, 0, 40, 20), port(1, 0, 0, 40, 20)},
         {1, 0},
         QPointF(100, 0),
         true,
         QSizeF(40, 20)},
        {"a hidden port: the next port starts open",
         {port(0, 0, 0, 1920, 1080, false)},
         {0},
         QPointF(1920, 0),
         false,
         QSizeF(1920, 1080)},
        {"screens do not count as ports",
         {screen(0, 0, 0, 640, 360), port(1, 0, 0, 1920, 1080)},
         {1},
         QPointF(1920, 0),
         true,
         QSizeF(1920, 1080)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(portsInReadingOrder(c.rows), c.order);
        EXPECT_EQ(newPortOrigin(c.rows), c.newPort);
        EXPECT_EQ(newPortStartsClosed(c.rows), c.startsClosed);
        EXPECT_EQ(defaultItemSize(c.rows), c.defaultSize);
    }
}

TEST(MonitorEditPlacement, ASplitTilesThePortRowByRowAlsoWhenTurned)
{
    // 2x4 on a 1920 x 1080 port: eight tiles of 480 x 540, row by row.
    const PointRect port = PointRect::fromRectF(QRectF(100, 50, 1920, 1080));
    const QList<PointRect> tiles = splitTiles(port, 0, 1920, 1080, 2, 4);
    ASSERT_EQ(tiles.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QRectF r = tiles.at(i).toRectF();
        EXPECT_EQ(r, QRectF(100 + 480 * (i % 4), 50 + 540 * (i / 4), 480, 540)) << describe(r).toStdString();
    }

    // Turned by 90 degrees: the tiles follow the port's edges.
    const PointRect turned = PointRect::fromOrigin(QPointF(1000, 0), 90, 1920, 1080);
    const QList<PointRect> turnedTiles = splitTiles(turned, 90, 1920, 1080, 1, 2);
    ASSERT_EQ(turnedTiles.size(), 2);
    EXPECT_NEAR(turnedTiles.at(0).ltx, turned.ltx, 1e-3);
    EXPECT_NEAR(turnedTiles.at(1).ltx, turnedTiles.at(0).rtx, 1e-3);
    EXPECT_NEAR(turnedTiles.at(1).lty, turnedTiles.at(0).rty, 1e-3);
    EXPECT_NEAR(turnedTiles.at(1).rtx, turned.rtx, 1e-2);
    EXPECT_NEAR(turnedTiles.at(1).rty, turned.rty, 1e-2);

    EXPECT_TRUE(splitTiles(port, 0, 1920, 1080, 0, 2).isEmpty());
}

TEST(MonitorEditPlacement, DefaultNamesTakeTheFirstFreeNumber)
{
    QStringList all;
    for (int n = 1; n <= 1000; ++n)
        all << QStringLiteral("屏幕%1").arg(n);
    struct Case
    {
        QStringList taken;
        QString expected;
    };
    const Case cases[] = {
        {{}, "屏幕1"},
        {{"屏幕1", "屏幕3"}, "屏幕2"},
        {{"显示口1", "屏幕 1"}, "屏幕1"},
        {all, "屏幕1000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uniqueName(QStringLiteral("屏幕"), c.taken), c.expected) << c.taken.join(',').toStdString();
}
