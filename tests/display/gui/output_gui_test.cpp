// The display manager's output windows on a fake display set (xvfb-run): the
// assignment places real windows, and every window gets one output rect per
// screen over its port, at the screen's place inside the port.
#include "core/msgids.h"
#include "display/analogmonitor.h"
#include "display/monitormanager.h"
#include "../displaytesthelpers.h"
#include "model/renderrectmanager.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Builds a record for an upright rectangle, with the same corners in the mapping editor and in
// position. The right and bottom corners are x + w and y + h, not one less as with QRect::right().
st_MonitorInfoStru quadRecord(const QString& name, double x, double y, double w, double h)
{
    st_MonitorInfoStru r;
    r.guid = VSafeObjectRegistry::createGuid();
    r.name = name;
    PointRect& q = r.posInSrceenMangeDlg;
    q.ltx = q.lbx = x;
    q.rtx = q.rbx = x + w;
    q.lty = q.rty = y;
    q.lby = q.rby = y + h;
    // Copied only after all eight coordinates are set, since q refers to the other field and this
    // takes its values as they are now.
    r.position = q;
    return r;
}

TEST(OutputWindows, EachPortWindowShowsTheScreensOverItAtTheirPlace)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    // The services are static to the class, so this assignment also applies to the local manager
    // made below.
    VMonitorManager::outputServices() = VMonitorOutputServices::standard();
    const QList<SystemDisplayInfo> displays{fakeDisplay(0, 0, 0, 800, 600), fakeDisplay(1, 800, 0, 320, 240),
                                            fakeDisplay(2, 1120, 0, 320, 240)};
    VMonitorManager manager;
    manager.setDisplaySource(VDisplaySource::fixed(displays));

    // The port covers 640 x 480 in the mapping editor but is shown on a display of 320 x 240. The
    // different sizes let the checks below tell port units from window pixels.
    st_MonitorInfoStru left = quadRecord(QStringLiteral("P1"), 0, 0, 640, 480);
    left.edid = displays.at(1).edid;
    left.iBindPort = 1;
    left.originalrect = QRect(800, 0, 320, 240);
    st_MonitorInfoStru right = quadRecord(QStringLiteral("P2"), 640, 0, 640, 480);
    right.edid = displays.at(2).edid;
    right.iBindPort = 2;
    right.originalrect = QRect(1120, 0, 320, 240);
    VMonitorItem* p1 = manager.addMonitor(left);
    VMonitorItem* p2 = manager.addMonitor(right);
    // A and C lie over P1 alone, B runs from x = 320 to 960 across the border at 640, and D
    // touches neither port.
    manager.addScreen(quadRecord(QStringLiteral("A"), 0, 0, 320, 240));
    manager.addScreen(quadRecord(QStringLiteral("B"), 320, 0, 640, 240));  // over both ports
    manager.addScreen(quadRecord(QStringLiteral("C"), 0, 240, 600, 240));
    manager.addScreen(quadRecord(QStringLiteral("D"), 3000, 3000, 10, 10));  // over none
    drainEvents();

    manager.relayoutAnalogMonitors();
    ASSERT_EQ(manager.windowPool().size(), 2);
    // Keyed by port, so the checks do not depend on the order of the windows in the pool.
    QHash<VMonitorItem*, VAnalogMonitor*> windows;
    for (const auto& w : manager.windowPool())
        windows.insert(w->monitorItem(), w.get());
    ASSERT_TRUE(windows.value(p1) && windows.value(p2));
    EXPECT_EQ(windows.value(p1)->geometry(), QRect(800, 0, 320, 240));
    EXPECT_EQ(windows.value(p2)->geometry(), QRect(1120, 0, 320, 240));
    EXPECT_TRUE(windows.value(p1)->isVisible() && windows.value(p2)->isVisible());
    EXPECT_EQ(p1->getInfo().iBindPort, 1);
    EXPECT_TRUE(p2->hasOutputWindow());
    windows.value(p1)->grab().save(QDir::current().filePath(QStringLiteral("output_window_p1.png")));

    QMap<QString, QList<double>> lefts;
    for (VRenderRectBase* rect : VRenderRectManager::instance()->renderRectsOfKind(4)) {
        // The rect manager is shared by the whole process, so rects whose owner does not belong to
        // this local manager are left out.
        if (!manager.contains(rect->owner() ? dynamic_cast<VMonitorItem*>(rect->owner()) : nullptr))
            continue;
        lefts[rect->name()] << rect->destRect().ltx;
        EXPECT_TRUE(rect->isEnabled());
        // The source side comes from the screen's position on the canvas, whichever port window
        // shows it: both of B's rects start at 320.
        EXPECT_EQ(rect->sourceRect().ltx, dynamic_cast<VMonitorItem*>(rect->owner())->getInfo().position.ltx);
    }
    // B has one rect in each window and their order in the rect manager is not fixed here, so the
    // values are sorted before comparing.
    std::sort(lefts["B[DISPLAY]"].begin(), lefts["B[DISPLAY]"].end());
    EXPECT_EQ(lefts.keys(), (QStringList{"A[DISPLAY]", "B[DISPLAY]", "C[DISPLAY]"}));
    EXPECT_EQ(lefts.value("A[DISPLAY]"), QList<double>{0});
    // The left edge is the screen's x less the port's x: 320 - 640 = -320 in P2 and 320 - 0 = 320
    // in P1. It stays in port units; scaled to the window's 320 pixels, P1's value would be 160.
    EXPECT_EQ(lefts.value("B[DISPLAY]"), (QList<double>{-320, 320}));  // in P2's window and in P1's
    EXPECT_EQ(lefts.value("C[DISPLAY]"), QList<double>{0});

    // A port shown nowhere loses its window at the next assignment.
    p2->getInfo().iBindPort = -1;
    // getInfo() gives access to the port's own record, so the -1 set above is what this assignment
    // reads. The window pointer kept for p2 must not be used after it.
    manager.relayoutAnalogMonitors();
    EXPECT_EQ(manager.windowPool().size(), 1);
    EXPECT_FALSE(p2->hasOutputWindow());

    manager.clear();
    EXPECT_TRUE(manager.windowPool().isEmpty());
    drainEvents();
}

}  // namespace
