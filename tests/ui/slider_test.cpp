// The click-to-position slider: a press jumps to the pressed position and is
// reported; the wheel moves neither the slider nor a scrolled panel around it.
#include "ui/uilib/slider.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The slider is a child of the window and is deleted with it. It is 200 pixels wide in either
// orientation, so with a range of 0 to 100 two pixels make one step.
struct Shown
{
    QWidget window;
    VSlider* slider;

    Shown(int minimum, int maximum, Qt::Orientation orientation = Qt::Horizontal)
    {
        slider = new VSlider(&window);
        slider->setOrientation(orientation);
        slider->setRange(minimum, maximum);
        slider->setGeometry(0, 0, 200, orientation == Qt::Horizontal ? 20 : 200);
        window.resize(220, 220);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

TEST(Slider, PressJumpsToThePressedPosition)
{
    const struct
    {
        // The value is minimum + x / 200 * (maximum - minimum), rounded to the nearest number,
        // with exact halves going towards zero. So x 101 gives 50.5 and then 50, while x 1 in -100
        // to 0 gives -99.5 and then -99.
        int minimum, maximum, x, value;
    } cases[] = {
        {0, 100, 0, 0},    {0, 100, 101, 50},   {0, 100, 102, 51}, {0, 100, 199, 99},
        {-100, 0, 1, -99}, {-100, 0, 199, 0},  {0, 1000, 37, 185}, {10, 20, 100, 15},
    };
    for (const auto& c : cases) {
        Shown shown(c.minimum, c.maximum);
        // Starts at an end away from the pressed position, so that the press must change the value
        // and valueChanged is sent.
        shown.slider->setValue(c.x < 100 ? c.maximum : c.minimum);
        QSignalSpy clicked(shown.slider, &VSlider::sliderClicked);
        QSignalSpy changed(shown.slider, &QSlider::valueChanged);
        QTest::mousePress(shown.slider, Qt::LeftButton, {}, QPoint(c.x, 10));
        QTest::mouseRelease(shown.slider, Qt::LeftButton, {}, QPoint(c.x, 10));
        EXPECT_EQ(shown.slider->value(), c.value) << c.minimum << ".." << c.maximum << " x " << c.x;
        EXPECT_EQ(clicked.count(), 1);
        // The number of value changes on the way is left open; what counts is that the last one
        // carries the final value.
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(changed.last().at(0).toInt(), c.value);
    }
}

TEST(Slider, PositionIsAlongTheWidthAndStaysInRange)
{
    // Vertical and inverted sliders still measure along the width.
    Shown vertical(0, 100, Qt::Vertical);
    vertical.slider->setInvertedAppearance(true);
    vertical.slider->setFixedSize(200, 200);
    QTest::mousePress(vertical.slider, Qt::LeftButton, {}, QPoint(50, 190));
    QTest::mouseRelease(vertical.slider, Qt::LeftButton, {}, QPoint(50, 190));
    // 50 / 200 * 100 is 25. Measured along the height, y 190 would give a value near one of the
    // ends instead.
    EXPECT_EQ(vertical.slider->value(), 25);

    // Positions outside the widget (a grabbed mouse) end at the range's ends.
    Shown wide(-2147483647, 2147483647);
    EXPECT_EQ(wide.slider->valueAtX(-5000), -2147483647);
    EXPECT_EQ(wide.slider->valueAtX(5000), 2147483647);
    VSlider hidden;
    hidden.setRange(3, 9);
    hidden.resize(0, 0);
    // With a width of 0 there is nothing to divide by, and the minimum is returned.
    EXPECT_EQ(hidden.valueAtX(10), 3);
}

TEST(Slider, PressOnTheHandleMovesItAndADragFollows)
{
    Shown shown(0, 100);
    shown.slider->setValue(50);
    const QPoint handle(100, 10);
    QSignalSpy clicked(shown.slider, &VSlider::sliderClicked);
    QTest::mousePress(shown.slider, Qt::LeftButton, {}, handle + QPoint(3, 0));
    EXPECT_EQ(shown.slider->value(), 51);  // 103 / 200 * 100 = 51.5, not above one half
    EXPECT_EQ(clicked.count(), 1);
    // The press also takes hold of the handle, which is what lets the move below drag it.
    EXPECT_TRUE(shown.slider->isSliderDown());
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 10), shown.slider->mapToGlobal(QPoint(160, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.slider, &move);
    EXPECT_GT(shown.slider->value(), 70);
    QTest::mouseRelease(shown.slider, Qt::LeftButton, {}, QPoint(160, 10));
    // The drag and the release report no further click, since the signal belongs to the press.
    EXPECT_EQ(clicked.count(), 1);
}

TEST(Slider, WheelMovesNeitherTheSliderNorTheScrolledPanel)
{
    QScrollArea area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* slider = new VSlider(content);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    // Away from both ends, so a wheel step in either direction would show.
    slider->setValue(40);
    slider->setFixedWidth(160);
    layout->addWidget(slider);
    // Makes the content taller than the area, as the panel could not scroll otherwise.
    layout->addSpacing(2000);
    area.setWidget(content);
    area.resize(300, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.verticalScrollBar()->setValue(0);

    const QPoint at = slider->rect().center();
    // The panel starts at the top, so only the negative steps could scroll it.
    for (int delta : {-120, 120, -120}) {
        QWheelEvent wheel(QPointF(at), QPointF(slider->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As from the window system: only such wheel events travel to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(slider, &wheel);
        EXPECT_TRUE(wheel.isAccepted());
    }
    EXPECT_EQ(slider->value(), 40);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

}  // namespace
