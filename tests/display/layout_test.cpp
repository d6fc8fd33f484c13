// The display layout in the project: the subtree the manager saves, what
// loading it announces, and the round trip through a real project file.
#include "core/msgids.h"
#include "display/monitormanager.h"
#include "displaytesthelpers.h"
#include "model/projectmanager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Everything that varies between records comes from the name and x, apart from the two
// identifiers, which are new on each call. With x = 1920 the record is closed, originalrect starts
// at 3840, position at 1920 and the dialog rectangle at (1970, 50). Since the three rectangles
// differ for the x values used here, a save or load that swaps them shows up in expectSameRecord.
st_MonitorInfoStru portRecord(const QString& name, int x)
{
    st_MonitorInfoStru r;
    r.guid = VSafeObjectRegistry::createGuid();
    r.virtualID = VSafeObjectRegistry::createGuid();
    r.name = name;
    r.width = 1920;
    r.height = 1080;
    r.iBindPort = 1;
    r.bClosed = x > 0;
    r.bNameHidden = false;
    r.angle = 90;
    r.edid = QStringLiteral("00FFFFFFFFFFFF00AB");
    r.originalrect = QRect(1920 + x, 0, 1920, 1080);
    r.position = PointRect::fromRectF(QRectF(x, 0, 1920, 1080));
    r.posInSrceenMangeDlg = PointRect::fromRectF(QRectF(x + 50, 50, 1920, 1080));
    return r;
}

// Flattens a node tree depth first into names only. Each level of recursion puts two spaces before
// the lines of its children, so a grandchild is prefixed twice and ends up indented by four.
QStringList shape(const VDataPack& node)
{
    QStringList out{node.name()};
    for (const VDataPack& child : node.children()) {
        for (const QString& s : shape(child))
            out << "  " + s;
    }
    return out;
}

// Compares with EXPECT rather than ASSERT, so one run reports each field that differs. isLocal is
// not compared here; the round-trip test checks it separately.
void expectSameRecord(const st_MonitorInfoStru& a, const st_MonitorInfoStru& b)
{
    EXPECT_EQ(a.guid, b.guid);
    EXPECT_EQ(a.virtualID, b.virtualID);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.bNameHidden, b.bNameHidden);
    EXPECT_EQ(a.bClosed, b.bClosed);
    EXPECT_EQ(a.iBindPort, b.iBindPort);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.posInSrceenMangeDlg, b.posInSrceenMangeDlg);
    EXPECT_EQ(a.originalrect, b.originalrect);
    EXPECT_EQ(a.edid, b.edid);
}

class MonitorLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Delivers messages still queued from earlier tests, so that they can't reach a recorder
        // created in this one.
        drainEvents();
        manager.setDisplaySource(VDisplaySource::fixed(displaysInARow(2, 1920, 1080)));
    }
    void TearDown() override
    {
        // Clearing comes before draining, so anything it queues is delivered here and not in the
        // next test.
        manager.clear();
        drainEvents();
    }

    void fill(VMonitorManager& m)
    {
        m.addMonitor(portRecord("p1", 0));
        m.addMonitor(portRecord("p2", 1920));
        m.addScreen(portRecord("s1", 0));
    }

    VMonitorManager manager;
};

TEST_F(MonitorLayoutTest, SavesPortsAndScreensInListOrderWithoutTheEdidLock)
{
    fill(manager);
    const VDataPack layout = manager.save(false);
    EXPECT_EQ(shape(layout), (QStringList{"Ostrevane", "  Monitors", "    monitor", "    monitor", "  Screens",
                                          "    screen"}));
    // The saved pack is the "Ostrevane" node itself, so child 0 is Monitors and child 1 is
    // Screens.
    const VDataPack monitors = layout.childAt(0);
    EXPECT_FALSE(monitors.hasAttribute("lockEdid"));
    EXPECT_EQ(monitors.childAt(1).attribute("name").toString(), QStringLiteral("p2"));
    EXPECT_EQ(layout.childAt(1).childAt(0).attribute("name").toString(), QStringLiteral("s1"));
}

TEST_F(MonitorLayoutTest, LoadingRebuildsTheItemsAndAnnouncesThemQueuedInOrder)
{
    fill(manager);
    // load looks for "Ostrevane" among the children of the node it is given, so the saved subtree
    // needs a parent. The parent's name doesn't matter: the next test loads from one that was
    // never named.
    VDataPack layout;
    layout.setName("MonitorLayout");
    layout.appendChild(manager.save(false));
    const VMonitorItemList ports = manager.getMonitors();
    const VScreenItemList screens = manager.screens();

    VMonitorManager other;
    BusRecorder bus{MsgId::MonitorAdded, MsgId::MonitorsLoaded, MsgId::ScreenAdded, MsgId::ScreensLoaded};
    other.load(layout, false);
    // Still empty straight after load: the announcements are queued and arrive only with
    // drainEvents.
    EXPECT_TRUE(bus.entries.isEmpty());
    drainEvents();
    // Entries of this manager only: the other posts were made before the recorder.
    EXPECT_EQ(bus.ids(), (QList<int>{MsgId::MonitorAdded, MsgId::MonitorAdded, MsgId::MonitorsLoaded,
                                     MsgId::ScreenAdded, MsgId::ScreensLoaded}));
    ASSERT_EQ(other.countDisplayPorts(), 2);
    ASSERT_EQ(other.screenCount(), 1);
    // Each added message carries a pointer to its item. Entries 0 and 1 are the ports and 2 is
    // MonitorsLoaded, which puts the single screen at entry 3.
    EXPECT_EQ(bus.entries[0].data, other.getMonitors()[0].get());
    EXPECT_EQ(bus.entries[3].data, other.screens()[0].get());
    for (int i = 0; i < 2; ++i)
        expectSameRecord(other.getMonitors()[i]->getInfo(), ports[i]->getInfo());
    expectSameRecord(other.screens()[0]->getInfo(), screens[0]->getInfo());
    EXPECT_TRUE(isScreenItem(other.screens()[0].get()));
    EXPECT_FALSE(other.lockEdid());
    other.clear();
    manager.clear();
}

TEST_F(MonitorLayoutTest, MissingPartsLoadNothingAndAnnounceNothingForThem)
{
    // Has a Monitors node, but directly under the layout with no "Ostrevane" between them, so it
    // must be ignored.
    VDataPack noRoot;
    VDataPack stranger;
    stranger.setName("Monitors");
    noRoot.appendChild(stranger);

    // The root is there but has no Screens node. The expected list is exact, so even a lone
    // ScreensLoaded would fail the case.
    VDataPack onlyMonitors;
    VDataPack root;
    root.setName("Ostrevane");
    VDataPack monitors;
    monitors.setName("Monitors");
    VDataPack child;
    child.setName("anything");  // children are taken whatever their names
    monitors.appendChild(child);
    root.appendChild(monitors);
    onlyMonitors.appendChild(root);

    const struct
    {
        VDataPack layout;
        QList<int> ids;
    } cases[] = {
        {VDataPack(std::shared_ptr<_Package>()), {}},
        {noRoot, {}},
        {onlyMonitors, {MsgId::MonitorAdded, MsgId::MonitorsLoaded}},
    };
    for (const auto& c : cases) {
        VMonitorManager m;
        // A new recorder for each case, drained inside the loop, keeps the messages of one layout
        // out of the next comparison.
        BusRecorder bus{MsgId::MonitorAdded, MsgId::MonitorsLoaded, MsgId::ScreenAdded, MsgId::ScreensLoaded};
        m.load(c.layout, false);
        drainEvents();
        EXPECT_EQ(bus.ids(), c.ids);
        m.clear();
    }
    // The node without keys gives a port of the missing-key values with fresh identifiers.
    VMonitorManager m;
    m.load(onlyMonitors, false);
    ASSERT_EQ(m.countDisplayPorts(), 1);
    const st_MonitorInfoStru& info = m.getMonitors()[0]->getInfo();
    // The node had no guid to read, so load must create one, and the item and its record must
    // agree on it.
    EXPECT_FALSE(info.guid.isEmpty());
    EXPECT_EQ(m.getMonitors()[0]->guid(), info.guid);
    EXPECT_EQ(info.width, 0.f);
    EXPECT_EQ(info.iBindPort, 0);
    m.clear();
    drainEvents();
}

TEST_F(MonitorLayoutTest, TheLayoutRoundTripsThroughTheProjectFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    installDisplayProjectServices();
    // Project saving and loading work on this shared instance, not on the fixture's manager, so it
    // gets its own display source and is cleared of leftovers before filling.
    VMonitorManager* displays = VMonitorManager::instance();
    displays->setDisplaySource(VDisplaySource::fixed(displaysInARow(2, 1920, 1080)));
    displays->clear();
    fill(*displays);
    const VMonitorItemList ports = displays->getMonitors();
    const VScreenItemList screens = displays->screens();
    // Records are copied by value, so the later comparison uses the state before saving, whatever
    // loading does to the items.
    QList<st_MonitorInfoStru> savedPorts;
    for (const auto& p : ports)
        savedPorts << p->getInfo();
    const st_MonitorInfoStru savedScreen = screens[0]->getInfo();

    VProjectManager* projects = VProjectManager::instance();
    const QString path = dir.filePath("layout.orv");
    QString error;
    ASSERT_TRUE(projects->writeProjectFile(path, projects->buildProjectPack(false), &error)) << error.toStdString();

    // Opening announces the load, which empties the display model first.
    VMsgEngine::instance()->postMessage(MsgId::ProjectLoadStarted, false);
    // No drainEvents comes before these checks, so the model has to be emptied before postMessage
    // returns.
    EXPECT_EQ(displays->countDisplayPorts(), 0);
    EXPECT_EQ(displays->screenCount(), 0);
    const VDataPack loaded = VProjectManager::readProjectXml(path, &error);
    ASSERT_TRUE(loaded.isValid()) << error.toStdString();
    ASSERT_TRUE(projects->applyProjectPack(loaded, {}, false));
    drainEvents();

    const VMonitorItemList& again = displays->getMonitors();
    // Must be fatal, because the loop below indexes both lists up to 1.
    ASSERT_EQ(again.size(), 2);
    ASSERT_EQ(displays->screenCount(), 1);
    for (int i = 0; i < 2; ++i) {
        expectSameRecord(again[i]->getInfo(), savedPorts[i]);
        EXPECT_EQ(again[i]->guid(), savedPorts[i].guid);
        // Two ports for two displays: both count as made here.
        EXPECT_TRUE(again[i]->getInfo().isLocal);
    }
    expectSameRecord(displays->screens()[0]->getInfo(), savedScreen);

    // Closing the project empties the model through the project manager's hook.
    projects->services().clearMonitors();
    EXPECT_EQ(displays->countDisplayPorts(), 0);
    EXPECT_EQ(displays->screenCount(), 0);
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    // The project manager is shared too, so the hooks installed above are removed, but only after
    // clearMonitors has been called through them.
    projects->setServices({});
    drainEvents();
}

}  // namespace
