// A browser hidden off screen under a real window manager (openbox started on
// the test's own X server): the manager must not pull it back into view,
// while it still renders its page for the web-page item; run as a dialog
// again (the web page's settings) it shows on screen, and hides again after.
#include "browserfixture.h"
#include "toolrun.h"
#include "ui/guitestkit.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace BrowserTest;

namespace {

bool windowManagerRuns()
{
    return runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains("window id");
}

// The window's upper-left corner on the X screen, as the X server has it.
QPoint absolutePosition(WId window)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}));
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    if (!x.hasMatch() || !y.hasMatch())
        return QPoint(0, 0);
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

class BrowserOffScreen : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        for (const char* tool : {"openbox", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(startWindowManager());
    }
    void TearDown() override
    {
        Fixture::TearDown();
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.terminate();
            if (!m_manager.waitForFinished(5000)) {
                m_manager.kill();
                m_manager.waitForFinished(5000);
            }
        }
    }
    // A window manager on the display: ours, unless one runs already.
    bool startWindowManager()
    {
        if (windowManagerRuns())
            return true;
        m_manager.start(QStringLiteral("openbox"), QStringList());
        return BrowserTest::waitUntil([] { return windowManagerRuns(); }, 30000);
    }

private:
    QProcess m_manager;
};

}  // namespace

TEST_F(BrowserOffScreen, StaysOutOfViewUnderAWindowManagerAndStillRenders)
{
    const QString page = server.page(QStringLiteral("hidden"), kRed, kBlue);
    auto* made = keep(new VBrowser(QRect(0, 0, 640, 400), false, page, nullptr));
    VBrowser* browser = keep(VBrowser::fromState(made->saveState(), page));
    ASSERT_TRUE(waitLoaded(browser->currentView(), QStringLiteral("hidden")));
    EXPECT_TRUE(waitRendered(browser, kRed, kBlue));

    // By now the manager has long handled the new window.
    EXPECT_EQ(absolutePosition(browser->winId()), QPoint(-32768, -32768));
    const QImage corner = browser->screen()->grabWindow(0, 0, 0, 700, 450).toImage();
    corner.save(screenshotPath(QStringLiteral("browser_offscreen_corner.png")));
    bool pageSeen = false;
    for (int y = 0; y < corner.height() && !pageSeen; y += 4)
        for (int x = 0; x < corner.width() && !pageSeen; x += 4)
            pageSeen = near(corner.pixel(x, y), kRed) || near(corner.pixel(x, y), kBlue);
    EXPECT_FALSE(pageSeen);
}

TEST_F(BrowserOffScreen, RunsOnScreenAsADialogAgainAndHidesAfter)
{
    const QString page = server.page(QStringLiteral("again"), kGreen, kYellow);
    auto* made = keep(new VBrowser(QRect(0, 0, 640, 400), false, page, nullptr));
    VBrowser* browser = keep(VBrowser::fromState(made->saveState(), page));
    ASSERT_TRUE(waitLoaded(browser->currentView(), QStringLiteral("again")));

    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    bool seen = false;
    UiTest::whenRunning<VBrowser>([&](VBrowser* running) {
        QWidget* wrapper = running->parentWidget();
        const QRect page(running->currentView()->mapTo(wrapper, QPoint(0, 0)), running->currentView()->size());
        QImage shot;
        seen = running == browser && QTest::qWaitFor(
                                         [&] { return showsHalves((shot = onScreen(wrapper)).copy(page), kGreen, kYellow); },
                                         kLoadDeadline);
        shot.save(screenshotPath(QStringLiteral("browser_settings_again.png")));
        UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
    });
    EXPECT_EQ(browser->exec(&parent), VFrameDialog::Ok);
    EXPECT_TRUE(seen);

    VBrowser::hideOffscreen(browser);
    EXPECT_TRUE(browser->property("offscreen").toBool());
    EXPECT_EQ(browser->parentWidget(), nullptr);
    EXPECT_TRUE(waitRendered(browser, kGreen, kYellow));
    EXPECT_EQ(absolutePosition(browser->winId()), QPoint(-32768, -32768));
}
