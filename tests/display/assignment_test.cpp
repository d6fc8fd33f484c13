// The assignment of display ports to detected displays over a recording window
// pool: the pass order and its display rules, the pool operations, and where a
// screen lands inside a port.
#include "display/outputassignment.h"
#include "displaytesthelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The windows as plain records.
class RecordingPool : public VOutputWindowPool
{
public:
    // A null port marks the window as free for acquireWindow; geometry and visible outlive both
    // hiding and unbinding.
    struct Window
    {
        // No display in these tests has this rectangle, so a freshly made window covers none of
        // them until it is placed.
        QRect geometry{0, 0, 640, 480};
        VMonitorItem* port = nullptr;
        bool visible = false;
    };
    QList<Window> windows;
    // Counts appended windows and never goes down, so a test can tell reuse from
    // remove-and-remake.
    int created = 0;

    int windowCount() const override { return windows.size(); }
    QRect windowGeometry(int i) const override { return windows.at(i).geometry; }
    VMonitorItem* windowPort(int i) const override { return windows.at(i).port; }
    // Hands out the first window without a port and appends a new one when all are bound. It does
    // not bind: two calls without a bindWindow in between return the same index.
    int acquireWindow() override
    {
        for (int i = 0; i < windows.size(); ++i)
            if (!windows.at(i).port)
                return i;
        windows.append(Window{});
        ++created;
        return windows.size() - 1;
    }
    // Replaces position and size, whereas moveWindow shifts the top left corner and keeps the
    // size.
    void placeWindow(int i, const QRect& rect) override { windows[i].geometry = rect; }
    void moveWindow(int i, const QPoint& p) override { windows[i].geometry.moveTopLeft(p); }
    // Binding nullptr puts the window back among those acquireWindow may return.
    void bindWindow(int i, VMonitorItem* port) override { windows[i].port = port; }
    void showWindow(int i) override { windows[i].visible = true; }
    void hideWindow(int i) override { windows[i].visible = false; }
    // Later windows move down by one, so an index taken before a removal no longer names the same
    // window.
    void removeWindow(int i) override { windows.removeAt(i); }

    // Returns the first window bound to the port, or nullptr. The pointer leads into the list, so
    // look it up again after a relayout or any change to windows.
    const Window* windowOf(const VMonitorItem* port) const
    {
        for (const Window& w : windows)
            if (w.port == port)
                return &w;
        return nullptr;
    }
};

// The state a port has before the assignment runs; addPort copies it into the port's info record.
struct PortSetup
{
    QString edid;
    int bindPort;
    QRect original;
    bool closed = false;
};

// Holds what must last from one relayout to the next: the pool, the ports and the placed guids.
// The assignment object itself is built anew for each relayout, and its callbacks capture this, so
// the fixture has to outlive it.
class AssignmentFixture
{
public:
    explicit AssignmentFixture(QList<SystemDisplayInfo> displays) : m_displays(std::move(displays)) {}

    // The fixture keeps ownership. Each port sits behind a unique_ptr, so the returned pointer
    // stays valid when m_ports grows.
    VMonitorItem* addPort(const PortSetup& setup)
    {
        auto port = std::make_unique<VMonitorItem>(VSafeObjectRegistry::createGuid());
        st_MonitorInfoStru& info = port->getInfo();
        info.edid = setup.edid;
        info.iBindPort = setup.bindPort;
        info.originalrect = setup.original;
        info.bClosed = setup.closed;
        m_ports.push_back(std::move(port));
        return m_ports.back().get();
    }

    // Wires a new assignment to the fixture. The callbacks read the fixture's members when they
    // are called, so displays, ports and ratios are not frozen at construction.
    VOutputAssignment assignment()
    {
        return VOutputAssignment{
            pool,
            [this] {
                // Ports are listed in the order they were added, and the cases rely on it: of two
                // ports that want the same display, the one added first wins.
                QList<VMonitorItem*> list;
                for (const auto& p : m_ports)
                    list << p.get();
                return list;
            },
            [this] { return int(m_displays.size()); },
            [this] { return withoutEdid(); },
            [this] { return m_displays; },
            [this](int index) { return index < int(ratios.size()) ? ratios.at(index) : 1.0; },
            placed,
        };
    }

    void relayout(bool lockEdid = false) { assignment().relayout(lockEdid); }

    RecordingPool pool;
    QStringList placed;
    // Indexed by display. An index past the end counts as ratio 1.0, so a test that leaves the
    // list empty runs unscaled.
    QList<double> ratios;

private:
    // Gives the same displays in the same order with EDID and name blanked, so an index means the
    // same display in both lists. It works on a copy and leaves m_displays as it was.
    QList<SystemDisplayInfo> withoutEdid() const
    {
        QList<SystemDisplayInfo> list = m_displays;
        for (SystemDisplayInfo& d : list) {
            d.edid.clear();
            d.name.clear();
        }
        return list;
    }

    QList<SystemDisplayInfo> m_displays;
    std::vector<std::unique_ptr<VMonitorItem>> m_ports;
};

const QString kSame = QStringLiteral("00FFFFFFFFFFFF00SAME");

// Primary 1920 x 1080 at the origin, then 1920 x 1080 and 1280 x 720 to its
// right; d1 and d2 share kSame when sameEdid.
QList<SystemDisplayInfo> threeDisplays(bool sameEdid)
{
    // The three are equally large, so a port can tell them apart by position, index or EDID but
    // not by size.
    QList<SystemDisplayInfo> list{fakeDisplay(0, 0, 0, 1920, 1080), fakeDisplay(1, 1920, 0, 1920, 1080),
                                  fakeDisplay(2, 3840, 0, 1920, 1080)};
    // The primary display keeps its own EDID; just the two secondary ones become indistinguishable
    // by it.
    if (sameEdid)
        list[1].edid = list[2].edid = kSame;
    return list;
}

// What one port must look like after the relayout; bindPort is the index it ends with, not the one
// it started from.
struct Expect
{
    std::optional<QRect> window;  // the shown window's rectangle; nullopt: no shown window
    int bindPort;
};

// One table row. expected.at(i) belongs to ports.at(i), so both lists need the same length.
struct AssignmentCase
{
    const char* what;
    QList<SystemDisplayInfo> displays;
    QList<PortSetup> ports;
    QList<Expect> expected;
};

// Runs each row of the table once through relayout and compares window, binding and placed guid of
// every port.
TEST(OutputAssignment, PlacesPortsAsThePassesSay)
{
    // Display 1 is smaller than display 2, which separates the size pass from the fallback: a 1920
    // x 1080 port skips display 1 and gets display 2, while an 800 x 600 port matches neither and
    // gets display 1.
    const QList<SystemDisplayInfo> mixed{fakeDisplay(0, 0, 0, 1920, 1080), fakeDisplay(1, 1920, 0, 1280, 720),
                                         fakeDisplay(2, 3200, 0, 1920, 1080)};
    const QRect d1(1920, 0, 1920, 1080), d2(3840, 0, 1920, 1080);
    const QRect primary(0, 0, 1920, 1080);
    // Port order decides conflicts. In the second row both ports name d2: the first gets it and
    // its binding goes from 5 to 2, the second falls to d1 and goes from 5 to 1. In the row with
    // ports A, B and C the two secondary displays go to A and B; C finds none, since the primary
    // is not offered to it, and keeps binding 3.
    const QList<AssignmentCase> cases{
        {"two identical EDIDs: the first port takes the first display, the second the other",
         threeDisplays(true),
         {{kSame, 1, d1}, {kSame, 2, d1}},
         {{d1, 1}, {d2, 2}}},
        {"identical EDIDs, the second port's rectangle names the second display",
         threeDisplays(true),
         {{kSame, 5, d2}, {kSame, 5, d2}},
         {{d2, 2}, {d1, 1}}},
        {"an unplugged display: the size pass takes a free display of the same size",
         mixed,
         {{QStringLiteral("GONE"), 3, QRect(5120, 0, 1920, 1080)}},
         {{QRect(3200, 0, 1920, 1080), 2}}},
        {"an unplugged display of an unknown size: the first free secondary display",
         mixed,
         {{QStringLiteral("GONE"), 3, QRect(5120, 0, 800, 600)}},
         {{QRect(1920, 0, 1280, 720), 1}}},
        {"more ports than free displays: the last one stays without a shown window",
         mixed,
         {{QStringLiteral("A"), 1, QRect(9000, 0, 10, 10)},
          {QStringLiteral("B"), 2, QRect(9000, 0, 10, 10)},
          {QStringLiteral("C"), 3, QRect(9000, 0, 10, 10)}},
         {{QRect(1920, 0, 1280, 720), 1}, {QRect(3200, 0, 1920, 1080), 2}, {std::nullopt, 3}}},
        {"a port bound to the primary display keeps it by EDID",
         threeDisplays(false),
         {{fakeDisplay(0, 0, 0, 1, 1).edid, 0, QRect()}},
         {{primary, 0}}},
        {"a port not bound to the primary display never gets it",
         threeDisplays(false),
         {{fakeDisplay(0, 0, 0, 1, 1).edid, 1, primary}},
         {{d1, 1}}},
        {"the bound-index pass keeps a port on its display when the rectangle still holds",
         threeDisplays(false),
         {{QStringLiteral("OTHER"), 2, d2}},
         {{d2, 2}}},
        {"a closed port gets no window; a port shown nowhere neither",
         threeDisplays(false),
         {{QString(), 1, d1, true}, {QString(), -1, d1}},
         {{std::nullopt, 1}, {std::nullopt, -1}}},
        {"no displays at all: no window is made",
         {},
         {{QString(), 1, d1}},
         {{std::nullopt, 1}}},
    };
    for (const AssignmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each row, so no window or binding leaks from one case into the next.
        AssignmentFixture f(c.displays);
        QList<VMonitorItem*> ports;
        for (const PortSetup& setup : c.ports)
            ports << f.addPort(setup);
        f.relayout();
        for (int i = 0; i < ports.size(); ++i) {
            SCOPED_TRACE(i);
            const RecordingPool::Window* w = f.pool.windowOf(ports.at(i));
            const Expect& e = c.expected.at(i);
            if (e.window) {
                // Stops the test before the null pointer would be read below.
                ASSERT_TRUE(w);
                EXPECT_TRUE(w->visible);
                EXPECT_EQ(w->geometry, *e.window);
                EXPECT_TRUE(ports.at(i)->hasOutputWindow());
                EXPECT_TRUE(f.placed.contains(ports.at(i)->guid()));
            } else {
                // Having no window and having a hidden one both count as not shown.
                EXPECT_TRUE(!w || !w->visible);
            }
            // Checked for unplaced ports as well: a port that gets no display must keep the
            // binding it came with.
            EXPECT_EQ(ports.at(i)->getInfo().iBindPort, e.bindPort);
        }
    }
}

// Runs three relayouts on one fixture, so the second and third start from the windows the one
// before left in the pool.
TEST(OutputAssignment, ARelayoutReusesWindowsAndReleasesThoseOfPortsShownNowhere)
{
    AssignmentFixture f(threeDisplays(false));
    const QRect d1(1920, 0, 1920, 1080), d2(3840, 0, 1920, 1080);
    VMonitorItem* a = f.addPort({QStringLiteral("A"), 1, d1});
    VMonitorItem* b = f.addPort({QStringLiteral("B"), 2, d2});
    f.relayout();
    ASSERT_EQ(f.pool.created, 2);

    // The displays swap places: each window follows its port, none is made.
    a->getInfo().originalrect = d2;
    // Rectangle and index change together, so both point at the same new display.
    a->getInfo().iBindPort = 2;
    b->getInfo().originalrect = d1;
    b->getInfo().iBindPort = 1;
    f.relayout();
    // An unchanged count proves that the two existing windows were moved instead of replaced.
    EXPECT_EQ(f.pool.created, 2);
    EXPECT_EQ(f.pool.windowOf(a)->geometry, d2);
    EXPECT_EQ(f.pool.windowOf(b)->geometry, d1);

    // A port shown nowhere loses its window; a closed one keeps it hidden.
    a->getInfo().iBindPort = -1;
    // The two ways of not being shown differ: binding -1 gives the window up and clears the port's
    // flag, while closing keeps window and flag and just hides it.
    b->getInfo().bClosed = true;
    f.relayout();
    EXPECT_FALSE(f.pool.windowOf(a));
    EXPECT_FALSE(a->hasOutputWindow());
    ASSERT_TRUE(f.pool.windowOf(b));
    EXPECT_FALSE(f.pool.windowOf(b)->visible);
    EXPECT_TRUE(b->hasOutputWindow());
    // Two windows went in and the one of port a was removed, not merely unbound.
    EXPECT_EQ(f.pool.windows.size(), 1);
}

// With the lock on, rectangle and index must not help a port to a display, and a window already
// over a display goes on blocking it even when hidden.
TEST(OutputAssignment, WithLockedEdidsPortsMatchByEdidAloneAndWindowsStay)
{
    QList<SystemDisplayInfo> displays = threeDisplays(false);
    AssignmentFixture f(displays);
    const QRect d1(1920, 0, 1920, 1080);
    // A keeps the window over d1 from an earlier assignment, though no display
    // carries its EDID any more.
    VMonitorItem* a = f.addPort({QStringLiteral("A"), 1, d1});
    // Index 7 lies beyond the three displays and the rectangle is empty, so the EDID of display 1
    // is all this port can match by.
    VMonitorItem* b = f.addPort({displays.at(1).edid, 7, QRect()});
    // The rectangle fits no display, which leaves the EDID of display 2 as the match.
    VMonitorItem* c = f.addPort({displays.at(2).edid, 7, QRect(1, 2, 3, 4)});
    // Sets up the earlier result by hand; the window record and the port's flag have to agree.
    f.pool.windows.append({d1, a, true});
    a->setHasOutputWindow(true);

    f.relayout(true);
    EXPECT_EQ(f.pool.windowOf(a)->geometry, d1);
    EXPECT_FALSE(f.pool.windowOf(a)->visible);  // A's EDID matches nothing
    EXPECT_TRUE(!f.pool.windowOf(b) || !f.pool.windowOf(b)->visible);  // d1 stays taken by A's window
    // Left without a display, b keeps its 7, while c below goes from 7 to 2.
    EXPECT_EQ(b->getInfo().iBindPort, 7);
    ASSERT_TRUE(f.pool.windowOf(c));
    EXPECT_EQ(f.pool.windowOf(c)->geometry, QRect(3840, 0, 1920, 1080));
    EXPECT_EQ(c->getInfo().iBindPort, 2);
}

// Calls the single rules directly, without a relayout, to pin down their numbers.
TEST(OutputAssignment, DisplayRulesScaleByPixelRatioAndCountWindowsAsTaken)
{
    AssignmentFixture f(threeDisplays(false));
    f.ratios = {1.0, 1.5, 2.0};
    VOutputAssignment a = f.assignment();
    // Width and height are divided by the ratio and cut down, the origin stays: 1921 / 1.5 =
    // 1280.67 gives 1280 and 1081 / 1.5 = 720.67 gives 720. Rounding would give 1281 x 721.
    EXPECT_EQ(a.scaledDisplayRect(QRect(1920, 0, 1921, 1081), 1), QRect(1920, 0, 1280, 720));
    // Index 9 has no ratio, so 1.0 applies and the rectangle comes back unchanged.
    EXPECT_EQ(a.scaledDisplayRect(QRect(10, 20, 30, 40), 9), QRect(10, 20, 30, 40));

    VMonitorItem* p = f.addPort({QString(), 2, QRect(3840, 0, 1920, 1080)});
    VMonitorItem* q = f.addPort({QString(), 1, QRect()});
    const QRect d2(3840, 0, 1920, 1080);
    EXPECT_FALSE(a.isDisplayTaken(d2, p));
    f.pool.windows.append({d2, q, false});
    // The window is hidden and still takes the display for p; for its own port q it does not.
    EXPECT_TRUE(a.isDisplayTaken(d2, p));
    EXPECT_FALSE(a.isDisplayTaken(d2, q));
    // Only the first window of that geometry counts.
    f.pool.windows.prepend({d2, nullptr, false});
    // The unbound window now comes first and hides q's window from the search, so the display
    // counts as free again.
    EXPECT_FALSE(a.isDisplayTaken(d2, p));

    // The bound-index pass keeps the rectangle unscaled; the others scale.
    f.pool.windows.clear();
    EXPECT_EQ(a.findBoundDisplay(p).rect, d2);
    // Display 2 has ratio 2.0: 1920 x 1080 becomes 960 x 540 while x stays 3840.
    EXPECT_EQ(a.findDisplayByRect(p).rect, QRect(3840, 0, 960, 540));
    EXPECT_EQ(a.findDisplayByRect(p).index, 2);
}

// Positions are measured along the port's own top and left edges, so the result does not depend on
// how the port is turned on the page.
TEST(OutputAssignment, AScreenLandsInAPortAtItsPlaceAlongThePortsEdges)
{
    // Corners go in as left top, right top, left bottom, right bottom, named from the shape's own
    // point of view and not the page's.
    auto quad = [](QPointF lt, QPointF rt, QPointF lb, QPointF rb) {
        PointRect r;
        r.ltx = lt.x(), r.lty = lt.y(), r.rtx = rt.x(), r.rty = rt.y();
        r.lbx = lb.x(), r.lby = lb.y(), r.rbx = rb.x(), r.rby = rb.y();
        return r;
    };
    // Compares the eight coordinates one by one with a small tolerance, as they come from floating
    // point arithmetic.
    auto expectQuad = [](const PointRect& got, const PointRect& want) {
        for (auto [g, w] : {std::pair{got.ltx, want.ltx}, {got.lty, want.lty}, {got.rtx, want.rtx},
                            {got.rty, want.rty}, {got.lbx, want.lbx}, {got.lby, want.lby},
                            {got.rbx, want.rbx}, {got.rby, want.rby}})
            EXPECT_NEAR(g, w, 1e-9);
    };
    // Upright: a plain offset.
    const PointRect port = quad({100, 50}, {500, 50}, {100, 350}, {500, 350});
    // The left top corner lies at (150 - 100, 80 - 50) = (50, 30) inside the port; the other
    // corners shift by the same amount.
    const PointRect screen = quad({150, 80}, {250, 80}, {150, 180}, {250, 180});
    expectQuad(screenInPort(screen, port), quad({50, 30}, {150, 30}, {50, 130}, {150, 130}));

    // A port turned a quarter clockwise (its top edge runs down the page).
    const PointRect turned = quad({400, 0}, {400, 400}, {100, 0}, {100, 400});
    // The port's top edge runs from (400, 0) to (400, 400), so the screen's right top corner (400,
    // 100) is 100 along it and becomes (100, 0). The left edge runs towards smaller x, so (300, 0)
    // becomes (0, 100).
    const PointRect onTurned = quad({400, 0}, {400, 100}, {300, 0}, {300, 100});
    expectQuad(screenInPort(onTurned, turned), quad({0, 0}, {100, 0}, {0, 100}, {100, 100}));
}

}  // namespace
