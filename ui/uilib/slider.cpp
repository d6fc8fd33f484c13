#include "ui/uilib/slider.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

VSlider::VSlider(QWidget* parent) : QSlider(parent)
{
}

int VSlider::valueAtX(int x) const
{
    const int w = width();
    const double ratio = w > 0 ? double(x) / double(w) : 0.0;
    double v = double(minimum()) + ratio * (double(maximum()) - double(minimum()));
    if (v - std::trunc(v) > 0.5)
        v += 1.0;
    // A press outside the widget (a grabbed mouse) must not overflow the cast;
    // the value ends within the range anyway.
    v = std::clamp(std::trunc(v), double(minimum()), double(maximum()));
    return int(v);
}

void VSlider::mousePressEvent(QMouseEvent* event)
{
    // The base may start a handle drag or a page step; the pressed position wins.
    QSlider::mousePressEvent(event);
    setValue(valueAtX(event->pos().x()));
    emit sliderClicked();
}

void VSlider::wheelEvent(QWheelEvent* event)
{
    // Kept accepted: neither the value nor the parent moves.
    event->accept();
}
