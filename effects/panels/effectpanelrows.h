#pragma once
// Building blocks of the slider-and-spin-box parameter editors: the row frame
// with its label, slider and spin boxes, and the number rules by which a
// loaded parameter becomes a control value.

#include <QString>

class QDoubleSpinBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QVBoxLayout;
class QWidget;
class VSlider;

namespace EffectRows {

// The editor's column of rows: a vertical layout on the body, spacing 1, no margins.
QVBoxLayout* column(QWidget* body, const QString& layoutName = QStringLiteral("verticalLayout"));

// A raised styled-panel frame appended to the column, with a horizontal layout
// (the given spacing, left margin 20, others 0).
QFrame* row(QVBoxLayout* column, const QString& frameName, const QString& layoutName, int spacing = 6);
QHBoxLayout* rowLayout(QFrame* row);

// Row widgets, appended left to right.
QLabel* label(QFrame* row, const QString& name, const QString& text, int width = 75);
VSlider* slider(QFrame* row, const QString& name, int minimum, int maximum);
QSpinBox* spin(QFrame* row, const QString& name, int minimum, int maximum, int width = 60);
QDoubleSpinBox* doubleSpin(QFrame* row, const QString& name, double minimum, double maximum, double step = 0.01);
// The expanding spacer that closes a row.
void endRow(QFrame* row, int width = 40);

// A whole row of the common kind: label, slider and spin box of one range, then the spacer.
struct SliderSpin
{
    VSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
};
struct SliderSpinNames
{
    const char* frame;
    const char* layout;
    const char* label;
    const char* slider;
    const char* spin;
};
SliderSpin sliderSpinRow(QVBoxLayout* column, const SliderSpinNames& names, const QString& text, int minimum,
                         int maximum, int spacerWidth = 40);

// Number rules of the loads; every result is a control value, so a product
// far outside any range (or not a number) comes back clamped instead of
// overflowing the integer conversion.
// Nearest whole number, an exact half upward (12.5 -> 13, -12.5 -> -12).
int roundHalfUp(double x);
// Nearest whole number, halves away from zero (76.5 -> 77, -12.5 -> -13).
int roundHalfAway(double x);
// Toward zero (52.999996 -> 52).
int truncate(double x);

}  // namespace EffectRows
