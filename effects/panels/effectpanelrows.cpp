/*
 * Builds the rows of a parameter editor and turns loaded values into whole control numbers. A
 * column is laid on the body first, each row adds a frame to it, and the widget helpers append to
 * that frame's layout, so their call order is the order on screen and endRow comes last. Qt
 * parents own the widgets and layouts made here; callers must not delete the returned pointers.
 * The three rounding functions share one clamp.
 */
#include "effects/panels/effectpanelrows.h"

#include "ui/uilib/slider.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace EffectRows {

namespace {

// Well inside int: every control range of the editors is far smaller.
constexpr double kLimit = 1e9;

double bounded(double x)
{
    // NaN needs its own test: fmin(1e9, NaN) returns 1e9, so it would come out as the upper limit.
    // Infinities are handled by the clamp.
    if (std::isnan(x))
        return 0.0;
    return std::fmax(-kLimit, std::fmin(kLimit, x));
}

}  // namespace

QVBoxLayout* column(QWidget* body, const QString& layoutName)
{
    auto* layout = new QVBoxLayout(body);
    layout->setObjectName(layoutName);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QFrame* row(QVBoxLayout* column, const QString& frameName, const QString& layoutName, int spacing)
{
    auto* frame = new QFrame(column->parentWidget());
    frame->setObjectName(frameName);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* layout = new QHBoxLayout(frame);
    layout->setObjectName(layoutName);
    layout->setSpacing(spacing);
    layout->setContentsMargins(20, 0, 0, 0);
    column->addWidget(frame);
    return frame;
}

QHBoxLayout* rowLayout(QFrame* row)
{
    // The cast is unchecked and relies on the frame coming from row(), which gives it a
    // QHBoxLayout.
    return static_cast<QHBoxLayout*>(row->layout());
}

QLabel* label(QFrame* row, const QString& name, const QString& text, int width)
{
    auto* l = new QLabel(text, row);
    l->setObjectName(name);
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rowLayout(row)->addWidget(l);
    return l;
}

VSlider* slider(QFrame* row, const QString& name, int minimum, int maximum)
{
    auto* s = new VSlider(row);
    s->setObjectName(name);
    s->setOrientation(Qt::Horizontal);
    s->setFixedWidth(160);
    s->setRange(minimum, maximum);
    rowLayout(row)->addWidget(s);
    return s;
}

QSpinBox* spin(QFrame* row, const QString& name, int minimum, int maximum, int width)
{
    auto* s = new QSpinBox(row);
    s->setObjectName(name);
    s->setFixedSize(width, 22);
    s->setFocusPolicy(Qt::ClickFocus);
    // Unlike doubleSpin, this box reports its value at each keystroke.
    s->setKeyboardTracking(true);
    s->setRange(minimum, maximum);
    rowLayout(row)->addWidget(s);
    return s;
}

QDoubleSpinBox* doubleSpin(QFrame* row, const QString& name, double minimum, double maximum, double step)
{
    auto* s = new QDoubleSpinBox(row);
    s->setObjectName(name);
    s->setFixedSize(60, 22);
    s->setFocusPolicy(Qt::ClickFocus);
    // Decimals are set before the range, because Qt rounds the limits to the decimals in force.
    s->setDecimals(2);
    s->setSingleStep(step);
    s->setRange(minimum, maximum);
    // A typed value counts once the entry is finished (return, focus out) or stepped.
    s->setKeyboardTracking(false);
    rowLayout(row)->addWidget(s);
    return s;
}

void endRow(QFrame* row, int width)
{
    rowLayout(row)->addItem(new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Slider and spin box get the same range but are not connected to each other here; the caller
// receives both pointers.
SliderSpin sliderSpinRow(QVBoxLayout* column, const SliderSpinNames& names, const QString& text, int minimum,
                         int maximum, int spacerWidth)
{
    QFrame* f = row(column, QString::fromLatin1(names.frame), QString::fromLatin1(names.layout));
    label(f, QString::fromLatin1(names.label), text);
    SliderSpin controls;
    controls.slider = slider(f, QString::fromLatin1(names.slider), minimum, maximum);
    controls.spin = spin(f, QString::fromLatin1(names.spin), minimum, maximum);
    endRow(f, spacerWidth);
    return controls;
}

int roundHalfUp(double x)
{
    // Adding 0.5 before floor sends halves up on both sides of zero: 2.5 gives floor(3.0) = 3, and
    // -2.5 gives floor(-2.0) = -2.
    return int(std::floor(bounded(x) + 0.5));
}

int roundHalfAway(double x)
{
    return int(std::round(bounded(x)));
}

int truncate(double x)
{
    return int(std::trunc(bounded(x)));
}

}  // namespace EffectRows
