// The busy overlay over a window of the test: hidden until started, the
// window's geometry at each start, the text, the animation paused while
// hidden, and the picture on the X screen: the window dimmed by the black
// layer, the black box with its text in the centre. Screenshots go into the
// build folder.
#include "dialogs/loadingdlg.h"
#include "tests/ui/guitestkit.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 30000;

// A window whose top half is white and bottom half green, with a word on
// each, so the overlay's picture cannot pass upside down.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(0, 0, width(), height() / 2, Qt::white);
        p.fillRect(0, height() / 2, width(), height() - height() / 2, QColor(0, 200, 0));
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, width(), 60), Qt::AlignCenter, QStringLiteral("TOP"));
        p.drawText(QRect(0, height() - 60, width(), 60), Qt::AlignCenter, QStringLiteral("BOTTOM"));
    }
};

// Puts the compositing probe back after the case.
class LoadingOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(100, 80, 900, 560);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { VFrameDialog::compositingProbe() = savedProbe; }

    const std::function<bool()> savedProbe = VFrameDialog::compositingProbe();
    Backdrop window;
};

QImage screenArea(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

}  // namespace

TEST_F(LoadingOverlay, HiddenUntilStartedAndPausedWhenFinished)
{
    VLoadingDlg overlay(&window);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.text(), QStringLiteral("工程文件加载中..."));
    ASSERT_TRUE(overlay.movie()->isValid()) << "the busy animation did not load";
    EXPECT_GT(overlay.movie()->frameCount(), 1);
    // A hidden overlay's animation does not run: its frames would wake the idle program.
    EXPECT_NE(overlay.movie()->state(), QMovie::Running);
    EXPECT_TRUE(overlay.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TranslucentBackground));

    // A finish before any start keeps it hidden and the animation stopped.
    overlay.finish();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_NE(overlay.movie()->state(), QMovie::Running);

    overlay.start();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_FALSE(overlay.isModal());
    EXPECT_EQ(overlay.movie()->state(), QMovie::Running);
    EXPECT_EQ(overlay.geometry(), window.geometry());

    // Text and geometry change in place at a second start.
    window.setGeometry(140, 100, 700, 500);
    overlay.setText(QStringLiteral("工程文件同步中..."));
    overlay.start();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.text(), QStringLiteral("工程文件同步中..."));
    EXPECT_EQ(overlay.geometry(), window.geometry());

    overlay.finish();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.movie()->state(), QMovie::Paused);
    overlay.finish();
    EXPECT_EQ(overlay.movie()->state(), QMovie::Paused);
}

TEST_F(LoadingOverlay, TextIsShownAsItStands)
{
    VLoadingDlg overlay(&window);
    overlay.setText(QStringLiteral("<b>工程</b> & <i>x</i>"));
    auto* label = overlay.findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(overlay.text(), QStringLiteral("<b>工程</b> & <i>x</i>"));
}

TEST_F(LoadingOverlay, DimsTheWindowWithTheBoxInTheCentre)
{
    const struct
    {
        bool compositing;
        const char* shot;
    } cases[] = {{false, "loading_overlay_screen.png"}, {true, "loading_overlay_translucent.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compositing ? "with a compositing manager" : "without one");
        VFrameDialog::compositingProbe() = [compositing = c.compositing] { return compositing; };
        VLoadingDlg overlay(&window);
        overlay.setText(QStringLiteral("工程文件加载中..."));
        overlay.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
        auto* box = overlay.findChild<QWidget*>(QStringLiteral("frame"));
        ASSERT_NE(box, nullptr);
        const QRect boxRect(box->mapTo(&overlay, QPoint(0, 0)), box->size());
        EXPECT_EQ(boxRect.width(), 300);
        EXPECT_LE(std::abs(boxRect.center().x() - overlay.width() / 2), 2);
        EXPECT_LE(std::abs(boxRect.center().y() - overlay.height() / 2), 2);

        QImage picture;
        if (!c.compositing) {
            // What the X screen shows: the window beneath, dimmed.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    picture = screenArea(window.geometry());
                    return qAbs(qGray(picture.pixel(10, 10)) - 155) <= 6;
                },
                kWaitMs))
                << "top-left shows " << qGray(picture.pixel(10, 10));
        } else {
            // What the window itself paints: black at the overlay's alpha.
            picture = overlay.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(qAlpha(picture.pixel(10, 10)), VLoadingDlg::kOverlayAlpha);
            EXPECT_EQ(qRed(picture.pixel(10, 10)), 0);
        }
        picture.save(UiTest::screenshotPath(c.shot));
        if (!c.compositing) {
            // Top white, bottom green, each dimmed to 155 of 255.
            const QColor top = picture.pixelColor(10, 10);
            const QColor bottom = picture.pixelColor(10, picture.height() - 10);
            EXPECT_NEAR(top.red(), 155, 6);
            EXPECT_NEAR(top.green(), 155, 6);
            EXPECT_NEAR(bottom.red(), 0, 6);
            EXPECT_NEAR(bottom.green(), 122, 6);
        }
        // The box is black inside, with its blue-violet border.
        const QPoint inside = boxRect.topLeft() + QPoint(12, 12);
        EXPECT_EQ(picture.pixelColor(inside).rgb() & 0xffffff, 0u) << std::hex << picture.pixel(inside);
        // (its top edge lies over the window's white half)
        const QColor border = picture.pixelColor(boxRect.center().x(), boxRect.top() + 1);
        EXPECT_GT(border.blue(), border.green() + 40);
        overlay.finish();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.isVisible(); }, kWaitMs));
    }
}
