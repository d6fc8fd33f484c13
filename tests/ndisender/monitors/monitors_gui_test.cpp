// The sender on one screen split into two RandR monitors: it lists each
// monitor as a screen of its own (the toolkit sees only the whole screen) and
// sends the chosen monitor's picture, not the whole screen's.
#include "ndisender/skelnaro.h"
#include "netvideo/recordingruntime.h"
#include "splitmonitors.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kWait = 30000;

// A window of one solid colour at a place of the screen.
class Patch : public QWidget
{
public:
    Patch(const QRect& where, const QColor& colour)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setGeometry(where);
        show();
    }
};

std::uint32_t rgbOf(std::uint32_t bgrx)
{
    return bgrx & 0xFFFFFFu;
}
std::uint32_t rgbOf(const QColor& c)
{
    return std::uint32_t(c.red()) << 16 | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue());
}

class SplitMonitorSender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!SplitMonitors::running)
            GTEST_SKIP() << "needs Xvfb and xrandr";
    }
    netvideo::RecordingRuntime runtime;
    netvideo::ScopedRuntime scoped{runtime};
};

}  // namespace

TEST_F(SplitMonitorSender, ListsEachMonitorOfTheSplitScreen)
{
    // What the fault looked like: the toolkit knows one screen of the whole width.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), SplitMonitors::kLeft.united(SplitMonitors::kRight));

    Skelnaro w;
    auto* combo = w.findChild<QComboBox*>("screenCmb");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString::fromUtf8("屏幕 1"));
    EXPECT_EQ(combo->itemText(1), QString::fromUtf8("屏幕 2"));
    EXPECT_EQ(w.screenRects(), (QList<QRect>{SplitMonitors::kLeft, SplitMonitors::kRight}));
    EXPECT_EQ(w.chosenRect(), SplitMonitors::kLeft);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/skelnaro_split_monitors.png"));
}

TEST_F(SplitMonitorSender, SendsTheChosenMonitorAtItsSizeAndPlace)
{
    const QColor left(200, 40, 10), right(20, 160, 230);
    Patch a(QRect(SplitMonitors::kLeft.center() - QPoint(60, 60), QSize(120, 120)), left);
    Patch b(QRect(SplitMonitors::kRight.center() - QPoint(60, 60), QSize(120, 120)), right);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a) && QTest::qWaitForWindowExposed(&b));

    struct Case
    {
        int entry;
        QRect monitor;
        QColor centre;
    };
    for (const Case& c : {Case{1, SplitMonitors::kRight, right}, Case{0, SplitMonitors::kLeft, left}}) {
        SCOPED_TRACE(c.entry);
        runtime.clear();
        // The window stays hidden: shown, it would cover a monitor's centre.
        Skelnaro w;
        w.findChild<QComboBox*>("screenCmb")->setCurrentIndex(c.entry);
        EXPECT_EQ(w.chosenRect(), c.monitor);
        w.OnSendBtn();
        ASSERT_TRUE(w.isSending());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto frames = runtime.frames();
                return !frames.empty() && rgbOf(frames.back().centrePixel) == rgbOf(c.centre);
            },
            kWait))
            << "the chosen monitor's centre never arrived";
        const auto frames = runtime.frames();
        EXPECT_EQ(frames.back().xres, c.monitor.width());
        EXPECT_EQ(frames.back().yres, c.monitor.height());
        w.OnSendBtn();
        EXPECT_FALSE(w.isSending());
    }
}
