#pragma once
// The program's slider: a press anywhere on it moves the value straight to the
// pressed position (instead of stepping by a page) and reports that through
// sliderClicked. The wheel does nothing, and the wheel event does not reach
// the parent either, so a slider inside a scrolled panel scrolls neither.

#include <QSlider>

class VSlider : public QSlider
{
    Q_OBJECT

public:
    // Orientation, range and steps are set by the owner.
    explicit VSlider(QWidget* parent = nullptr);

    // The value a press at x (in the slider's own pixels) gives: measured
    // along the width whatever the orientation, the handle's width not
    // allowed for; a fraction above one half rounds up.
    int valueAtX(int x) const;

signals:
    void sliderClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
