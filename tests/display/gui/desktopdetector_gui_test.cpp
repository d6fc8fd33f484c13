// The desktop watcher on a real X server: one instance for every thread,
// size changes told with the primary screen's size, work-area changes
// forwarded with the screen's number.
#include "display/desktopdetector.h"
#include "display/displayenumerator.h"
#include "media/screenshotmediaitem.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

TEST(DesktopDetector, OneInstanceForEveryThread)
{
    VDesktopDetector* fromThreads[2] = {};
    std::thread a([&] { fromThreads[0] = VDesktopDetector::instance(); });
    std::thread b([&] { fromThreads[1] = VDesktopDetector::instance(); });
    a.join();
    b.join();
    ASSERT_NE(fromThreads[0], nullptr);
    EXPECT_EQ(fromThreads[0], fromThreads[1]);
    EXPECT_EQ(VDesktopDetector::instance(), fromThreads[0]);
    EXPECT_EQ(fromThreads[0]->thread(), QCoreApplication::instance()->thread())
        << "it lives on the application's thread, whichever thread made it";
}

TEST(DesktopDetector, ScreenChangesAreToldWithThePrimaryScreensSize)
{
    VDesktopDetector* detector = VDesktopDetector::instance();
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    int width = 0, height = 0;
    detector->screenSize(width, height);
    EXPECT_EQ(QSize(width, height), primary->geometry().size());

    QSignalSpy sizes(detector, &VDesktopDetector::screenSizeChanged);
    QSignalSpy workAreas(detector, &VDesktopDetector::workAreaResized);
    // A screen other than the primary one changed: its number, the primary's size.
    detector->onScreenSizeChangedSlot(1);
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.at(0).at(0).toInt(), 1);
    EXPECT_EQ(sizes.at(0).at(1).toInt(), width);
    EXPECT_EQ(sizes.at(0).at(2).toInt(), height);

    // The toolkit's notices of the primary screen reach the detector's signals.
    emit primary->geometryChanged(QRect(0, 0, 800, 600));
    ASSERT_EQ(sizes.count(), 2);
    EXPECT_EQ(sizes.at(1).at(0).toInt(), 0);
    EXPECT_EQ(sizes.at(1).at(1).toInt(), width);
    emit primary->availableGeometryChanged(QRect(0, 0, 800, 560));
    ASSERT_EQ(workAreas.count(), 1);
    EXPECT_EQ(workAreas.at(0).at(0).toInt(), 0);
}

bool runRandrTool(const QStringList& arguments)
{
    QProcess process;
    process.start("xrandr", arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// One screen split into two RandR monitors ("xrandr --setmonitor"), as a
// multi-head set-up presents one wide output: the toolkit still sees one
// screen, the primary display is the monitor holding the output, and a screen
// capture item grabs that monitor, not the whole screen.
TEST(DesktopDetector, OnAScreenSplitIntoMonitorsThePrimaryDisplayIsItsFirstMonitor)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect whole = screen->geometry();
    if (whole.width() < 400)
        GTEST_SKIP() << "the screen is too small to split";
    const QRect left(0, 0, whole.width() / 2, whole.height());
    const QRect right(left.right() + 1, 0, whole.width() - left.width(), whole.height());
    auto monitor = [](const QRect& r) {
        return QStringLiteral("%1/%2x%3/%4+%5+%6")
            .arg(r.width())
            .arg(r.width() * 254 / 960)
            .arg(r.height())
            .arg(r.height() * 254 / 960)
            .arg(r.x())
            .arg(r.y());
    };
    if (!runRandrTool({"--setmonitor", "OstLeft", monitor(left), "screen"}))
        GTEST_SKIP() << "the X server does not take monitors";
    struct Restore
    {
        ~Restore()
        {
            runRandrTool({"--delmonitor", "OstRight"});
            runRandrTool({"--delmonitor", "OstLeft"});
        }
    } restore;
    ASSERT_TRUE(runRandrTool({"--setmonitor", "OstRight", monitor(right), "none"}));
    VDisplayEnumerator::resetCaches();

    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), whole) << "the toolkit sees the whole screen";
    VDesktopDetector* detector = VDesktopDetector::instance();
    EXPECT_EQ(detector->primaryArea(), left);
    int width = 0, height = 0;
    detector->screenSize(width, height);
    EXPECT_EQ(QSize(width, height), left.size());

    // The capture item takes the area through the hooks start-up fills.
    const VScreenShotServices saved = screenShotServices();
    installScreenWatchServices();
    EXPECT_EQ(primaryScreenArea(), left);
    {
        VDataPack node;
        node.setAttribute(QStringLiteral("resourceid"), VSafeObjectRegistry::createGuid());
        std::unique_ptr<VMediaItemBase> loaded(createScreenShotMediaItem(node));
        auto* capture = dynamic_cast<VScreenShotMediaItem*>(loaded.get());
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->captureRect(), left);
        EXPECT_EQ(capture->info().width, left.width());
        // The primary display told resized: the grab follows it where it lies.
        capture->onScreenSizeChanged(0, left.width(), left.height());
        EXPECT_EQ(capture->captureRect(), left);
    }
    screenShotServices() = saved;
    VDisplayEnumerator::resetCaches();
}

}  // namespace
