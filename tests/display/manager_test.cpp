// The display manager: its lists and their bus messages, names, hit tests,
// the detected displays as items and the ports of a new project, and its
// reactions to project messages and display-count changes.
#include "core/command.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgids.h"
#include "display/monitormanager.h"
#include "displaytesthelpers.h"
#include "model/renderrectmanager.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Fills only a guid and the upright rectangle in posInSrceenMangeDlg: left x, right x + w, top y,
// bottom y + h. Position, width and height keep their defaults, so a test that needs them sets
// them itself. Records made with the default arguments all cover the same 100 by 100 square and so
// overlap completely.
st_MonitorInfoStru record(const QString& name, double x = 0, double y = 0, double w = 100, double h = 100)
{
    st_MonitorInfoStru r;
    r.guid = VSafeObjectRegistry::createGuid();
    r.name = name;
    r.posInSrceenMangeDlg.ltx = r.posInSrceenMangeDlg.lbx = x;
    r.posInSrceenMangeDlg.rtx = r.posInSrceenMangeDlg.rbx = x + w;
    r.posInSrceenMangeDlg.lty = r.posInSrceenMangeDlg.rty = y;
    r.posInSrceenMangeDlg.lby = r.posInSrceenMangeDlg.rby = y + h;
    return r;
}

// Keeps the event loop turning until the time is up, so timers fire and queued posts arrive during
// the wait, which a plain sleep would prevent.
void waitMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class MonitorManagerTest : public ::testing::Test
{
protected:
    // Posts still queued from an earlier test would otherwise arrive in this test's recorders.
    void SetUp() override { drainEvents(); }
    void TearDown() override
    {
        // The clear comes before the drain, so that whatever it leaves in the queue is delivered
        // here and not in the next test.
        manager.clear();
        drainEvents();
        // Services and hooks are static and outlive the fixture. The tests store lambdas in them
        // that capture their own locals by reference, so they must be emptied before another test
        // runs.
        VMonitorManager::outputServices() = {};
        VMonitorManager::commandHooks() = {};
    }

    // A new one for each test, apart from the program-wide VMonitorManager::instance(), which may
    // be alive at the same time and shares the static services and hooks.
    VMonitorManager manager;
};

// Adding only queues its message, so the recorder sees nothing until the event loop has run, and
// then the ports in the order they were added. A removal is recorded before removeMonitor returns.
TEST_F(MonitorManagerTest, AddedPortsAreAnnouncedQueuedAndARemovedOneAtOnce)
{
    BusRecorder bus{MsgId::MonitorAdded, MsgId::MonitorRemoved};
    VMonitorItem* a = manager.addMonitor(record("a"));
    VMonitorItem* b = manager.addMonitor(record("b"));
    VMonitorItem* c = manager.addMonitor(record("c"));
    EXPECT_TRUE(bus.entries.isEmpty());
    drainEvents();
    EXPECT_EQ(bus.entries, (QList<BusRecorder::Entry>{{MsgId::MonitorAdded, a}, {MsgId::MonitorAdded, b},
                                                      {MsgId::MonitorAdded, c}}));
    bus.entries.clear();

    // Copied before the removal, so that the registry lookup below needs no access to the removed
    // item.
    const QString guidB = b->guid();
    EXPECT_TRUE(manager.removeMonitor(b));
    EXPECT_EQ(bus.entries, (QList<BusRecorder::Entry>{{MsgId::MonitorRemoved, b}}));
    EXPECT_EQ(VSafeObjectRegistry::instance().find(guidB), nullptr);
    // The rest keep their order and close the gap: c moves from index 2 to index 1.
    const VMonitorItemList& ports = manager.getMonitors();
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0].get(), a);
    EXPECT_EQ(ports[1].get(), c);
    // hasMonitor and hasScreen each look at one list only, while contains also finds a port.
    EXPECT_TRUE(manager.hasMonitor(a));
    EXPECT_FALSE(manager.hasScreen(a));
    EXPECT_TRUE(manager.contains(c));

    // Not in the list (any more): false and silent.
    bus.entries.clear();
    EXPECT_FALSE(manager.removeMonitor(b));
    // Has a valid guid but was never added, so it is membership in the list that decides, not
    // being a well-formed item.
    VScreenItem stray(VSafeObjectRegistry::createGuid());
    EXPECT_FALSE(manager.removeScreen(&stray));
    EXPECT_TRUE(bus.entries.isEmpty());
}

TEST_F(MonitorManagerTest, RemovingAScreenReachesOnlyUnfilteredAndItsOwnSubscribers)
{
    VScreenItem* a = manager.addScreen(record("a"));
    VScreenItem* b = manager.addScreen(record("b"));
    drainEvents();

    // The first recorder takes every ScreenRemoved; the other two pass a screen as filter and hear
    // only messages posted for that screen.
    BusRecorder any{MsgId::ScreenRemoved};
    BusRecorder onA({MsgId::ScreenRemoved}, a);
    BusRecorder onB({MsgId::ScreenRemoved}, b);
    // The removal is posted with a as its filter, so it reaches the unfiltered recorder and onA,
    // but not onB.
    EXPECT_TRUE(manager.removeScreen(a));
    EXPECT_EQ(any.entries, (QList<BusRecorder::Entry>{{MsgId::ScreenRemoved, a}}));
    EXPECT_EQ(onA.entries.size(), 1);
    EXPECT_TRUE(onB.entries.isEmpty());

    // The clear announces without a filter.
    any.entries.clear();
    onA.entries.clear();
    manager.clear();
    EXPECT_EQ(any.entries, (QList<BusRecorder::Entry>{{MsgId::ScreenRemoved, b}}));
    // onB is subscribed to b, the very screen that was just cleared. A post filtered by b would
    // have reached it, so its empty list is what tells a clear from a single removal.
    EXPECT_TRUE(onB.entries.isEmpty());
    EXPECT_EQ(manager.screenCount(), 0);
}

// A clear announces the whole port list before the screen list, and the rectangles owned by a
// screen go with it. Receivers may depend on that order.
TEST_F(MonitorManagerTest, ClearAnnouncesPortsThenScreensAndDropsTheirRects)
{
    VMonitorItem* port = manager.addMonitor(record("p"));
    VScreenItem* screen = manager.addScreen(record("s"));
    st_RenderRectInfoStru info;
    info.owner = screen;
    info.ownerKind = OwnerOutputRect;
    VRenderRectManager::instance()->createRenderRect(info);
    // Naming the screen as owner is enough to attach the rectangle to it. Without this check the
    // zero at the end could also mean that none was ever created.
    ASSERT_EQ(screen->rectCount(), 1);
    drainEvents();
    BusRecorder bus{MsgId::MonitorRemoved, MsgId::ScreenRemoved};
    manager.clear();
    EXPECT_EQ(bus.entries, (QList<BusRecorder::Entry>{{MsgId::MonitorRemoved, port}, {MsgId::ScreenRemoved, screen}}));
    // Counted over the shared rectangle manager, so a rectangle of this kind left behind by
    // another test would fail this too.
    EXPECT_EQ(VRenderRectManager::instance()->renderRectsOfKind(OwnerOutputRect).size(), 0);
}

// The number is the lowest one not in use, found from the names present. Screens and ports are
// numbered apart from each other.
TEST_F(MonitorManagerTest, UniqueNamesTakeTheFirstFreeNumber)
{
    EXPECT_EQ(manager.getUniqueScreenName(), QStringLiteral("屏幕1"));
    EXPECT_EQ(manager.getUniqueMonitorName(), QStringLiteral("显示口1"));
    manager.addScreen(record(QStringLiteral("屏幕1")));
    // Leaves a gap at 2. Counting the screens and adding one would give 3, which is taken; the
    // search from 1 upwards gives 2.
    manager.addScreen(record(QStringLiteral("屏幕3")));
    manager.addMonitor(record(QStringLiteral("显示口1")));
    EXPECT_EQ(manager.getUniqueScreenName(), QStringLiteral("屏幕2"));
    EXPECT_EQ(manager.getUniqueMonitorName(), QStringLiteral("显示口2"));
    EXPECT_EQ(manager.monitorNameAt(0), QStringLiteral("显示口1"));
    // An index past the end gives an empty name instead of failing.
    EXPECT_EQ(manager.monitorNameAt(1), QString());
}

// Both screens cover the same square, so only their order in the list can decide: the one added
// later lies on top.
TEST_F(MonitorManagerTest, ScreenAtFindsTheTopmostAndCanPassOverClosedOnes)
{
    VScreenItem* below = manager.addScreen(record("below"));
    VScreenItem* above = manager.addScreen(record("above"));
    for (VScreenItem* s : {below, above}) {
        st_RenderRectInfoStru info;
        info.owner = s;
        // The output rectangle gets the same area as the placement, so a test point is inside both
        // or outside both.
        info.destRect = s->getInfo().posInSrceenMangeDlg;
        VRenderRectManager::instance()->createRenderRect(info);
    }
    EXPECT_EQ(manager.screenAt(QPointF(50, 50), false), above);
    EXPECT_EQ(manager.screenAt(QPointF(500, 50), false), nullptr);
    // getInfo returns the live record, so this changes the item directly, without a command or a
    // message.
    above->getInfo().bClosed = true;
    // With true as second argument closed screens are passed over and the hit falls through to the
    // one below; with false the closed one is still found.
    EXPECT_EQ(manager.screenAt(QPointF(50, 50), true), below);
    EXPECT_EQ(manager.screenAt(QPointF(50, 50), false), above);
}

TEST_F(MonitorManagerTest, FilterScreensBoundsTheMatchingPlacements)
{
    manager.addScreen(record("a", 10, 20, 100, 50));
    manager.addScreen(record("b", 200, 0, 100, 100));
    const PointRect all = manager.filterScreens();
    // a spans 10 to 110 by 20 to 70 and b spans 200 to 300 by 0 to 100. Together that is left 10,
    // top 0, right 300, bottom 100, so the width is 290.
    EXPECT_EQ(all.toRectF(), QRectF(10, 0, 290, 100));
    const PointRect onlyA =
        manager.filterScreens([](VMonitorItem* item) { return item->getInfo().name == QLatin1String("a"); });
    EXPECT_EQ(onlyA.toRectF(), QRectF(10, 20, 100, 50));
    // When nothing matches, the result is a 100 by 100 square at the origin and not an empty
    // rectangle, so a caller can't detect "no match" by testing for emptiness.
    const PointRect none = manager.filterScreens([](VMonitorItem*) { return false; });
    EXPECT_EQ(none.toRectF(), QRectF(0, 0, 100, 100));
}

// The reference only selects the screens. The result is the bounds of their whole placements, not
// of the parts that the reference covers.
TEST_F(MonitorManagerTest, ScreensRegionBoundsTheOpenScreensMeetingTheReference)
{
    VScreenItem* a = manager.addScreen(record("a", 0, 0, 100, 100));
    VScreenItem* b = manager.addScreen(record("b", 100, 0, 100, 100));
    VScreenItem* far = manager.addScreen(record("far", 1000, 0, 100, 100));
    for (VScreenItem* s : {a, b, far}) {
        st_RenderRectInfoStru info;
        info.owner = s;
        info.destRect = s->getInfo().posInSrceenMangeDlg;
        VRenderRectManager::instance()->createRenderRect(info);
    }
    PointRect region;
    // A reference across a and b: their placements together.
    ASSERT_TRUE(manager.screensRegion(PointRect::fromRectF(QRectF(50, 10, 100, 20)), region));
    // The reference runs from x 50 to 150. It meets a (0 to 100) and b (100 to 200) but not the
    // one at 1000, so the region is 0 to 200 at full height.
    EXPECT_EQ(region.toRectF(), QRectF(0, 0, 200, 100));
    // A closed screen does not count; one meeting nothing gives no region.
    b->getInfo().bClosed = true;
    ASSERT_TRUE(manager.screensRegion(PointRect::fromRectF(QRectF(50, 10, 100, 20)), region));
    EXPECT_EQ(region.toRectF(), QRectF(0, 0, 100, 100));
    // The return value is the sign that nothing was met; what region holds afterwards is not
    // checked, so callers should not read it then.
    EXPECT_FALSE(manager.screensRegion(PointRect::fromRectF(QRectF(500, 500, 10, 10)), region));
}

TEST_F(MonitorManagerTest, ScreenInfoFromMonitorCoversThePort)
{
    st_MonitorInfoStru port = record("p", 5, 6, 70, 80);
    port.width = 700;
    port.height = 800;
    port.angle = 90;
    port.position = port.posInSrceenMangeDlg;
    // Emptied on purpose: the new screen's placement can then come only from the port's position,
    // which the last check relies on.
    port.posInSrceenMangeDlg = PointRect();
    st_MonitorInfoStru screen;
    VMonitorManager::screenInfoFromMonitor(port, screen);
    EXPECT_EQ(screen.width, 700.f);
    EXPECT_EQ(screen.height, 800.f);
    EXPECT_EQ(screen.angle, 90.f);
    EXPECT_FALSE(screen.bNameHidden);
    EXPECT_EQ(screen.position, port.position);
    EXPECT_EQ(screen.posInSrceenMangeDlg, port.position);
}

// Unlike a port, whose message is queued, a processor screen is announced before
// addProcessorScreen returns, so no drain is needed before the check.
TEST_F(MonitorManagerTest, ProcessorScreensAreNamedPlacedAndAnnouncedAtOnce)
{
    R6MonitorManager processor;
    BusRecorder bus{MsgId::ScreenAdded};
    st_R6MonitorInfoStru info;
    info.guid = VSafeObjectRegistry::createGuid();
    // The given name is replaced by the first free screen name, while the card and port numbers
    // are kept as given.
    info.name = QStringLiteral("ignored");
    info.cardID = 1;
    info.portID = 2;
    R6MonitorItem* item = processor.addProcessorScreen(info);
    EXPECT_EQ(bus.entries, (QList<BusRecorder::Entry>{{MsgId::ScreenAdded, item}}));
    EXPECT_EQ(item->getInfo().name, QStringLiteral("屏幕1"));
    EXPECT_EQ(item->processorInfo().cardID, 1);
    EXPECT_EQ(item->processorInfo().portID, 2);
    EXPECT_TRUE(processor.hasScreen(item));
    // Each manager has its own lists: an item of the processor's manager is unknown to the
    // fixture's.
    EXPECT_FALSE(manager.contains(item));
}

// With two displays the first two ports in the list are local and the third is not, whatever their
// flags said before.
TEST_F(MonitorManagerTest, LocalFlagsFollowTheNumberOfDisplays)
{
    manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(2, 1920, 1080)));
    for (const char* n : {"a", "b", "c"})
        manager.addMonitor(record(n));
    // Set wrongly by hand. The getMonitors call on the next line writes the flags anew from the
    // display count and clears it, so a value stored in isLocal does not last.
    manager.getMonitors()[2]->getInfo().isLocal = true;
    const VMonitorItemList& ports = manager.getMonitors();
    EXPECT_TRUE(ports[0]->getInfo().isLocal);
    EXPECT_TRUE(ports[1]->getInfo().isLocal);
    EXPECT_FALSE(ports[2]->getInfo().isLocal);
    EXPECT_EQ(manager.countDisplayPorts(), 3);
}

// ---- detected displays ----

TEST(DisplaysPerRow, FollowsTheWidthsOfScreensOneToFour)
{
    // The first width counts as a display but is not part of the sums; the rows that start with
    // 100 show this. The limits lie halfway between two row lengths: for screens 14000 wide, three
    // take 42000 and four take 56000, so the limit between them is 49000.
    const struct
    {
        QList<int> widths;
        int perRow;
    } cases[] = {
        {{}, 0},
        {{1920}, 1},
        {{1920, 1920, 1920}, 3},
        {{1920, 1920, 1920, 1920}, 4},                  // all fit the largest canvas: n
        {{1920, 1920, 1920, 1920, 1920}, 5},
        {{100, 20000, 20000, 20000, 20000}, 2},          // (w1+w2+w3+w1+w2)/2 = 50000
        {{100, 15000, 15000, 15000, 15000}, 3},          // 37500 < W <= 52500
        {{100, 14000, 14000, 14000, 14000}, 4},          // 49000 < W <= 56000
        {{100, 12500, 12500, 12500, 12500, 5}, 4},       // sum of four = 50000
        {{20000, 20000, 20000}, 3},                      // three or fewer: the count
    };
    // value(1) gives 0 for a list with fewer than two widths, so the failure text can be built for
    // the short cases as well.
    for (const auto& c : cases)
        EXPECT_EQ(VMonitorManager::displaysPerRowOf(c.widths), c.perRow) << c.widths.size() << " " << c.widths.value(1);
}

// The detected displays are laid out for the dialog with a gap of 50 at the edge and between
// neighbours, independent of where they stand on the desktop.
TEST_F(MonitorManagerTest, RealMonitorListPlacesDetectedDisplaysOnAGridWithGaps)
{
    manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(2, 1920, 1080)));
    const VMonitorItemList& items = manager.getRealMonitorList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->getInfo().position.toRectF(), QRectF(50, 50, 1920, 1080));
    // Edge gap 50, first width 1920, gap 50 again: the second display starts at 2020.
    EXPECT_EQ(items[1]->getInfo().position.toRectF(), QRectF(100 + 1920, 50, 1920, 1080));
    EXPECT_EQ(items[1]->getInfo().posInSrceenMangeDlg, items[1]->getInfo().position);
    EXPECT_EQ(items[0]->getInfo().name, QStringLiteral("显示口1"));
    EXPECT_EQ(items[1]->getInfo().edid, fakeDisplay(1, 0, 0, 1, 1).edid);
    // originalrect keeps the desktop geometry, where the second display starts at 1920 without
    // gaps.
    EXPECT_EQ(items[1]->getInfo().originalrect, QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(items[0]->getInfo().iBindPort, -1);
    // Registered under a new guid, with an empty guid in the record.
    EXPECT_TRUE(items[0]->getInfo().guid.isEmpty());
    EXPECT_EQ(VSafeObjectRegistry::instance().find(items[0]->guid()), static_cast<VSafeObject*>(items[0].get()));

    // Named after the ports, bound index when a port uses it.
    st_MonitorInfoStru port = record(QStringLiteral("Left wall"));
    port.iBindPort = 1;
    manager.addMonitor(port);
    const VMonitorItemList& again = manager.getRealMonitorList();
    // Name and binding are matched in different ways. The name goes by list index, so display 0
    // takes the name of port 0 although that port is bound to display 1. Display 1 has no port at
    // its index and gets the first free default name.
    EXPECT_EQ(again[0]->getInfo().name, QStringLiteral("Left wall"));
    EXPECT_EQ(again[1]->getInfo().name, QStringLiteral("显示口1"));
    EXPECT_EQ(again[0]->getInfo().iBindPort, -1);
    EXPECT_EQ(again[1]->getInfo().iBindPort, 1);
}

TEST_F(MonitorManagerTest, RealMonitorListWrapsRowsAndASingleDisplaySitsAtTheGap)
{
    manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(1, 1920, 1080)));
    EXPECT_EQ(manager.displaysPerRow(), 1);
    ASSERT_EQ(manager.getRealMonitorList().size(), 1);
    EXPECT_EQ(manager.getRealMonitorList()[0]->getInfo().position.topLeft(), QPointF(50, 50));

    // Screens one to three would need 60000 and two need 40000. The halfway value 50000 still
    // gives two per row, so four displays make two rows.
    manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(4, 20000, 1000)));
    ASSERT_EQ(manager.displaysPerRow(), 2);
    const VMonitorItemList& items = manager.getRealMonitorList();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->getInfo().position.topLeft(), QPointF(50, 50));
    EXPECT_EQ(items[1]->getInfo().position.topLeft(), QPointF(100 + 20000, 50));
    // The second row starts below the first: 50 + 1000 + 50 = 1100, with x back at the edge gap.
    EXPECT_EQ(items[2]->getInfo().position.topLeft(), QPointF(50, 1000 + 100));
    EXPECT_EQ(items[3]->getInfo().position.topLeft(), QPointF(100 + 20000, 1000 + 100));

    // The desktop's screens but the first.
    const VMonitorItemList& screens = manager.getRealMonitors();
    ASSERT_EQ(screens.size(), 3);
    // The first display is left out, so entry 0 is the second display, at desktop x 20000. This
    // list also leaves the edid empty, unlike getRealMonitorList.
    EXPECT_EQ(screens[0]->getInfo().originalrect, QRect(20000, 0, 20000, 1000));
    EXPECT_TRUE(screens[0]->getInfo().edid.isEmpty());
}

// Adds the port itself, as the commands' add command does, and notes how it ran.
class FakeAddMonitor : public VCMD::VCommandBase
{
public:
    FakeAddMonitor(VMonitorManager* manager, st_MonitorInfoStru info, int addScreen, QList<bool>* hostOnly)
        : m_manager(manager), m_info(std::move(info)), m_addScreen(addScreen), m_hostOnly(hostOnly)
    {
    }
    // The host-only flag is read when the command runs, not in the constructor, because the
    // manager can mark the command only after the hook has returned it.
    void redo() override
    {
        *m_hostOnly << isHostOnly();
        m_manager->addMonitor(m_info);
        if (m_addScreen) {
            // The screen copies size and placement from the port but needs its own guid and name;
            // the name is asked for at this moment, so the second command gets number 2.
            st_MonitorInfoStru screen;
            VMonitorManager::screenInfoFromMonitor(m_info, screen);
            screen.guid = VSafeObjectRegistry::createGuid();
            screen.name = m_manager->getUniqueScreenName();
            m_manager->addScreen(screen);
        }
    }
    void undo() override {}
    int typeId() const override { return 701; }

private:
    // Not owned: the manager and the list of notes belong to the running test.
    VMonitorManager* m_manager;
    st_MonitorInfoStru m_info;
    int m_addScreen;
    QList<bool>* m_hostOnly;
};

TEST_F(MonitorManagerTest, ANewProjectGetsOnePortPerSecondaryDisplaySideBySide)
{
    InvokerHelper::instance()->enable();  // the command manager runs commands through it
    QList<bool> hostOnly;
    // The guid comes beside the record, so it is put into the record before the port is built. The
    // check that the item's guid equals the record's depends on it.
    VMonitorManager::commandHooks().makeAddMonitor = [this, &hostOnly](const QString& guid,
                                                                       const st_MonitorInfoStru& info, int addScreen) {
        st_MonitorInfoStru withGuid = info;
        withGuid.guid = guid;
        return std::make_shared<FakeAddMonitor>(&manager, withGuid, addScreen, &hostOnly);
    };
    // Must be gone afterwards: the default ports replace the list instead of adding to it.
    manager.addMonitor(record("left over"));
    manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(3, 1920, 1080)));
    manager.createDefaultMonitors(true);

    const VMonitorItemList& ports = manager.getMonitors();
    ASSERT_EQ(ports.size(), 2);
    const st_MonitorInfoStru& first = ports[0]->getInfo();
    const st_MonitorInfoStru& second = ports[1]->getInfo();
    EXPECT_EQ(first.name, QStringLiteral("显示口1"));
    EXPECT_EQ(second.name, QStringLiteral("显示口2"));
    // Only the first port starts open; the second is created closed.
    EXPECT_FALSE(first.bClosed);
    EXPECT_TRUE(second.bClosed);
    // The binding is the display's index on the desktop. The first display gets no port, so the
    // numbers start at 1.
    EXPECT_EQ(first.iBindPort, 1);
    EXPECT_EQ(second.iBindPort, 2);
    EXPECT_TRUE(first.isLocal && second.isLocal);
    EXPECT_TRUE(first.bNameHidden);
    // Ports are packed from 0 without gaps: 0, then 1920. On the desktop the same display starts
    // at 1920, which originalrect keeps.
    EXPECT_EQ(first.position.toRectF(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(second.position.toRectF(), QRectF(1920, 0, 1920, 1080));
    EXPECT_EQ(first.originalrect, QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(first.edid, fakeDisplay(1, 0, 0, 1, 1).edid);
    EXPECT_EQ(ports[0]->guid(), first.guid);
    EXPECT_EQ(hostOnly, (QList<bool>{true, true}));  // role 0: host-only
    ASSERT_EQ(manager.screenCount(), 2);
    EXPECT_EQ(manager.screens()[1]->getInfo().name, QStringLiteral("屏幕2"));

    // On a host in the direct role the command runs as it is; without screens.
    hostOnly.clear();
    manager.clear();
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneDeviceRole"), 2);
    manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(2, 1280, 720)));
    manager.createDefaultMonitors(false);
    // Put back before the checks, because a failing ASSERT would leave the test at once and the
    // shared configuration would keep role 2 for later tests.
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneDeviceRole"), 0);
    EXPECT_EQ(hostOnly, QList<bool>{false});
    ASSERT_EQ(manager.getMonitors().size(), 1);
    EXPECT_EQ(manager.getMonitors()[0]->getInfo().position.toRectF(), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(manager.screenCount(), 0);

    // A single display: no port, and no command.
    hostOnly.clear();
    manager.clear();
    manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(1, 1920, 1080)));
    manager.createDefaultMonitors(true);
    EXPECT_TRUE(manager.getMonitors().isEmpty());
    EXPECT_TRUE(hostOnly.isEmpty());
}

// ---- project messages and the display count ----

TEST_F(MonitorManagerTest, ProjectMessagesSetTheFlagsAndAnOpenEmptiesTheLists)
{
    VMsgEngine* bus = VMsgEngine::instance();
    manager.addMonitor(record("a"));
    // The second argument false delivers the message within the call, so the results can be
    // checked on the next line.
    bus->postMessage(MsgId::ProjectLoadStarted, false);
    EXPECT_TRUE(manager.isProjectOpen());
    EXPECT_EQ(manager.countDisplayPorts(), 0);

    // load looks for the settings in the "Monitors" child of the "Ostrevane" root, so the pack is
    // nested in the same way.
    VDataPack layout;
    VDataPack root;
    root.setName("Ostrevane");
    VDataPack monitors;
    monitors.setName("Monitors");
    monitors.setAttribute("lockEdid", QStringLiteral("true"));
    root.appendChild(monitors);
    layout.appendChild(root);
    manager.load(layout, false);
    EXPECT_TRUE(manager.lockEdid());
    // This message puts lockEdid back to false but leaves the project counted as open. Only the
    // finished message without data, further down, marks it closed.
    bus->postMessage(MsgId::ProjectClosing, false);  // a new project
    EXPECT_FALSE(manager.lockEdid());
    EXPECT_TRUE(manager.isProjectOpen());

    manager.load(layout, false);
    EXPECT_TRUE(manager.lockEdid());
    bus->postData(MsgId::ProjectLoadFinished, nullptr, false);  // closing finished
    EXPECT_FALSE(manager.lockEdid());
    EXPECT_FALSE(manager.isProjectOpen());

    // The mode is compared with its value at the start, so the test holds whichever mode is set,
    // and the second toggle brings that mode back.
    const bool quv = manager.enableQuvMode();
    int stamps = 0;
    VMonitorManager::outputServices().updateSyncTimeStamp = [&stamps](VMonitorManager*) { ++stamps; };
    bus->postMessage(MsgId::QuvModeToggled, false);
    EXPECT_EQ(manager.enableQuvMode(), !quv);
    // A lower bound, since the hook counts the calls of any manager, not just the fixture's.
    EXPECT_GE(stamps, 1);
    bus->postMessage(MsgId::QuvModeToggled, false);
    EXPECT_EQ(manager.enableQuvMode(), quv);
}

TEST_F(MonitorManagerTest, ADisplayCountChangeRelaysOutOnceAndOnlyWithAProjectOpen)
{
    int relayouts = 0;
    // The service is shared by all managers, so calls for another one are left out of the count.
    VMonitorManager::outputServices().relayoutAnalogMonitors = [&relayouts, this](VMonitorManager* m) {
        if (m == &manager)
            ++relayouts;
    };
    // A finished message without data means that no project is open; the count change must then
    // not even start the delay.
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    manager.screenCountChanged(2);
    EXPECT_FALSE(manager.isRelayoutPending());
    waitMs(200);
    EXPECT_EQ(relayouts, 0);

    VMsgEngine::instance()->postMessage(MsgId::ProjectClosing, false);
    // Two changes in quick succession. The second falls into the pending delay of the first, so
    // both end in a single relayout.
    manager.screenCountChanged(2);
    manager.screenCountChanged(3);
    EXPECT_TRUE(manager.isRelayoutPending());
    waitMs(300);
    EXPECT_EQ(relayouts, 1);
    EXPECT_FALSE(manager.isRelayoutPending());
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
}

TEST_F(MonitorManagerTest, ClosingWhileBlackEndsTheBlackStateOnceWithoutASwitch)
{
    // Makes sure both program-wide managers exist next to the fixture's, so the single message and
    // the single call below are checked with several managers alive.
    VMonitorManager::instance();
    R6MonitorManager::instance();
    QList<bool> applied;
    VMonitorManager::outputServices().applyBlackToOutputRects = [&applied](VMonitorManager*, bool black) {
        applied << black;
    };
    VConfiger::instance()->setValue(QStringLiteral("RT_BlackOutput"), true);
    manager.setBlack(true);
    // Created after setBlack, so it records only what the closing itself posts: the end of the
    // black state, with no begin before it.
    BusRecorder bus{MsgId::BlackSwitchEnd, MsgId::BlackSwitchBegin};
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_FALSE(VConfiger::instance()->getBool(QStringLiteral("RT_BlackOutput")));
    EXPECT_EQ(bus.entries, (QList<BusRecorder::Entry>{{MsgId::BlackSwitchEnd, nullptr}}));
    // One entry, false: turning black on did not go through this service, and the closing lifted
    // it exactly once.
    EXPECT_EQ(applied, QList<bool>{false});
}

}  // namespace
