// Display detection through the X server's RandR monitors (xvfb-run).
#include "display/displayenumerator.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

bool runRandr(const QStringList& arguments)
{
    QProcess process;
    process.start("xrandr", arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

TEST(DisplayEnumeratorX, RandrMonitorsMatchTheScreen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (xvfb-run)";
    ASSERT_TRUE(OstPlatform::randrDisplays().has_value()) << "the X server offers no RandR monitors";

    VDisplayEnumerator::resetCaches();
    VDisplayEnumerator enumerator;
    const auto list = enumerator.listSystemDisplaysWithEdid();
    ASSERT_GE(list.size(), 1);
    EXPECT_EQ(enumerator.countSystemDisplays(), list.size());
    EXPECT_FALSE(list[0].deviceName.isEmpty());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const IntRect expected{screen.x(), screen.y(), screen.x() + screen.width(), screen.y() + screen.height()};
    bool found = false;
    for (const auto& d : list)
        found = found || d.monitorRect == expected;
    EXPECT_TRUE(found) << "no monitor covers the screen's geometry";

    // A second monitor made with the RandR tool appears in the list.
    if (!runRandr({"--setmonitor", "OstSecond", "320/80x200/50+16+24", "none"}))
        GTEST_SKIP() << "the X server does not take a second monitor";
    struct Remove
    {
        ~Remove() { runRandr({"--delmonitor", "OstSecond"}); }
    } remove;
    const auto plain = enumerator.listSystemDisplays();
    EXPECT_EQ(plain.size(), list.size() + 1);
    bool second = false;
    for (const auto& d : plain)
        second = second || (d.deviceName == "OstSecond" && d.monitorRect == IntRect{16, 24, 336, 224});
    EXPECT_TRUE(second);
    // The count changed, so the cached list is built again.
    EXPECT_EQ(enumerator.listSystemDisplaysWithEdid().size(), list.size() + 1);
}

}  // namespace
