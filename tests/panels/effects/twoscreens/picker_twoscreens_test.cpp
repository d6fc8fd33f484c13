// The screen colour picker over two screens, each filled with its own colour:
// a press on the second screen takes that screen's colour, also at its
// left edge, where the sample point 10 pixels to the left would fall on the
// first screen.
#include "ui/uilib/piccolordlg.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace TwoScreens {
extern bool running;
}

namespace {

// One frameless window per screen, filled with the screen's colour; empty
// when one does not come up.
std::vector<std::unique_ptr<QWidget>> showBackdrops(const QList<QScreen*>& screens, const QList<QColor>& colours,
                                                    Qt::WindowFlags flags)
{
    std::vector<std::unique_ptr<QWidget>> backdrops;
    for (int i = 0; i < screens.size() && i < colours.size(); ++i) {
        auto backdrop = std::make_unique<QWidget>();
        backdrop->setWindowFlags(Qt::FramelessWindowHint | flags);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, colours[i]);
        backdrop->setPalette(palette);
        backdrop->setAutoFillBackground(true);
        backdrop->setGeometry(screens[i]->geometry());
        backdrop->show();
        if (!QTest::qWaitForWindowExposed(backdrop.get()))
            return {};
        backdrops.push_back(std::move(backdrop));
    }
    QApplication::processEvents();
    return backdrops;
}

}  // namespace

TEST(PickerOnTwoScreens, APressOnTheSecondScreenTakesThatScreensColour)
{
    if (!TwoScreens::running)
        GTEST_SKIP() << "no nested X server";
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the nested server shows two screens";
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 60)};
    const auto backdrops = showBackdrops(screens, {colours[0], colours[1]}, Qt::WindowStaysOnTopHint);
    ASSERT_EQ(backdrops.size(), 2u);
    const QRect second = screens[1]->geometry();
    ASSERT_GT(second.left(), 0) << "the second screen lies right of the first";

    const struct
    {
        const char* name;
        QPoint press;
        QColor expected;
    } cases[] = {
        {"middle of the first screen", screens[0]->geometry().center(), colours[0]},
        {"middle of the second screen", second.center(), colours[1]},
        {"left edge of the second screen", QPoint(second.left(), second.center().y()), colours[1]},
        {"bottom-left corner of the second screen", second.bottomLeft(), colours[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VPicColorDlg picker;
        QSignalSpy picked(&picker, &VPicColorDlg::curPointColor);
        picker.pickAt(c.press);
        ASSERT_EQ(picked.count(), 1);
        EXPECT_EQ(picked.at(0).at(0).toString(), c.expected.name());
    }

    // A real press on the second screen through the running picker.
    VPicColorDlg picker;
    QSignalSpy picked(&picker, &VPicColorDlg::curPointColor);
    const QPoint press = second.center();
    QTimer::singleShot(0, [&picker, press] {
        QTest::mouseClick(&picker, Qt::LeftButton, Qt::NoModifier, picker.mapFromGlobal(press));
    });
    picker.exec();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), colours[1].name());
    // The desktop the picker sampled, screen by screen.
    for (int i = 0; i < 2; ++i)
        screens[i]->grabWindow(0).save(QString(OST_SCREENSHOT_DIR "/picker_twoscreens_%1.png").arg(i));
}

TEST(PickerOnTwoScreens, OpenedFromAWindowItCoversThatScreenOnlyAndShowsTheDesktopThere)
{
    if (!TwoScreens::running)
        GTEST_SKIP() << "no nested X server";
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    // The first screen holds the operator's window over a backdrop of its own
    // colour; the second stands for an output display showing another.
    const QColor colours[] = {QColor(40, 90, 200), QColor(220, 200, 20)};
    const auto backdrops = showBackdrops(screens, {colours[0], colours[1]}, Qt::WindowFlags());
    ASSERT_EQ(backdrops.size(), 2u);

    VPicColorDlg picker(backdrops[0].get());
    EXPECT_EQ(picker.area(), screens[0]->geometry());
    QSignalSpy picked(&picker, &VPicColorDlg::curPointColor);
    QImage first, second;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitForWindowExposed(&picker);
        QApplication::processEvents();
        first = screens[0]->grabWindow(0).toImage();
        second = screens[1]->grabWindow(0).toImage();
        QTest::mouseClick(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    });
    picker.exec();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), colours[0].name());
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    first.save(QString(OST_SCREENSHOT_DIR "/picker_open_screen0.png"));
    second.save(QString(OST_SCREENSHOT_DIR "/picker_open_screen1.png"));
    // While the pipette is out the first screen shows the desktop as it was,
    // and the second screen is not touched at all.
    EXPECT_EQ(first.pixelColor(first.width() / 2, first.height() / 2).name(), colours[0].name());
    EXPECT_EQ(second.pixelColor(second.width() / 2, second.height() / 2).name(), colours[1].name());
}
