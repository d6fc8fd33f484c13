// The desktop watcher on a real X server: one instance for every thread,
// size changes told with the primary screen's size, work-area changes
// forwarded with the screen's number.
#include "display/desktopdetector.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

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

}  // namespace
