#pragma once
// Building blocks shared by the parameter editors: the framed row of a label,
// a slider and a spin box; a body whose rows each write one parameter by a
// fixed rule; the colour row (pipette, swatch, "#rrggbb" text); and the
// number conversions of a load (no undefined conversion of an infinite or
// out-of-range float to int).

#include "panels/effects/effectpanelbody.h"

#include <QSignalBlocker>
#include <QString>
#include <QVector>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QDoubleSpinBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class VProgramFileItemBase;
class VSlider;
namespace VUILIB { class VToolButton; }

namespace EffectPanelRows {

// Names the body after its class when it has no name, titles it likewise and
// gives it the vertical layout of its rows (spacing 1, no margins), named
// when a layout name is given.
QVBoxLayout* setUpBody(QWidget* body, const char* className, const char* layoutName = nullptr);
// A framed row (styled panel, raised) with its horizontal layout (the given
// spacing, left margin 20), the layout named when a name is given.
QFrame* addFrame(QVBoxLayout* layout, const char* frameName, QHBoxLayout** rowLayout,
                 const char* layoutName = nullptr, int spacing = 6);
// A caption label of a fixed width; addCaption translates its text in context.
QLabel* addLabel(QHBoxLayout* row, const QString& name, const QString& text, int width = 75);
QLabel* addCaption(QHBoxLayout* row, const char* context, const char* labelName, const char* text);
VSlider* addSlider(QHBoxLayout* row, const char* name, int minimum, int maximum);
QSpinBox* addSpinBox(QHBoxLayout* row, const char* name, int minimum, int maximum, int width = 60);
// Two decimals; a typed value counts once the entry is finished or stepped.
QDoubleSpinBox* addDoubleSpinBox(QHBoxLayout* row, const char* name, double minimum, double maximum,
                                 double step = 0.01);
// The expanding spacer that closes a row.
void addStretch(QHBoxLayout* row, int width = 144);
// A whole row: frame, caption, slider and spin box of one range, spacer.
struct SliderSpin
{
    VSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
};
struct SliderRowNames
{
    const char* frame;
    const char* layout;  // may be null: the row layout stays unnamed
    const char* label;
    const char* slider;
    const char* spin;
};
SliderSpin addSliderRow(QVBoxLayout* layout, const SliderRowNames& names, const QString& text, int minimum,
                        int maximum, int stretchWidth = 144);
SliderSpin addSliderRow(QVBoxLayout* layout, const char* context, const char* frameName, const char* labelName,
                        const char* text, const char* sliderName, const char* spinName, int minimum, int maximum);

// Nearest whole number, halves away from zero / halves upward; truncation
// toward zero. Non-finite values give 0; values beyond int are clamped.
int roundAway(double value);
int roundUp(double value);
int truncate(double value);

// Blocks the signals of every object given until it goes out of scope.
class BlockedSignals
{
public:
    BlockedSignals() = default;
    explicit BlockedSignals(std::initializer_list<QObject*> objects);
    void add(QObject* object);

private:
    std::vector<std::unique_ptr<QSignalBlocker>> m_blockers;
};

// The value of the first parameter of that name; invalid when absent.
QVariant paramValue(const EffectParams& params, const QString& name);

// The hosting frame's file item, when the body sits in a frame that has one.
VProgramFileItemBase* hostFileItem(const QWidget* body);

// The colour row's pieces and the swatch's style for a colour.
struct ColourRow
{
    VUILIB::VToolButton* pick = nullptr;
    QPushButton* swatch = nullptr;
    QLineEdit* text = nullptr;
    // Paints the swatch in the colour and writes its "#rrggbb" name into the
    // text, signals not blocked (a changed text reaches the text's receivers).
    void show(int red, int green, int blue) const;
};
ColourRow addColourRow(QHBoxLayout* row);
QString swatchStyle(int red, int green, int blue);
// Runs the screen colour picker modally; a picked colour goes to receive.
void pickScreenColour(QWidget* body, const std::function<void(const QString&)>& receive);

}  // namespace EffectPanelRows

// One row of a body whose slider and spin box both write one parameter.
struct SliderRowDesc
{
    const char* frame;
    const char* label;
    const char* text;
    const char* slider;
    const char* spin;
    int minimum;
    int maximum;
    QString param;
    std::function<QVariant(int)> toParam;   // control value -> parameter value
    std::function<int(float)> toControl;    // parameter value -> control value
};

// A body of slider rows: each control of a row writes the row's parameter by
// the row's rule and emits paramChanged; the two controls of a row never set
// each other; a load sets every control with its signals blocked.
class VSliderRowsPanelBody : public VEffectPanelBody
{
    Q_OBJECT

public:
    ~VSliderRowsPanelBody() override;
    void setParams(const EffectParams& params) override;

protected:
    VSliderRowsPanelBody(const char* className, QWidget* parent);
    // Appends a row below the rows there are.
    void addRow(const SliderRowDesc& desc);
    // Sets the rows' controls from the list with their signals blocked.
    void showRows(const EffectParams& params);
    void blockRowSignals(bool block);
    // Runs after a row's control has written and emitted.
    virtual void rowChanged(int row);

    struct Row
    {
        SliderRowDesc desc;
        VSlider* slider = nullptr;
        QSpinBox* spin = nullptr;
    };
    QVector<Row> m_rows;
    QVBoxLayout* m_layout = nullptr;
    const char* m_className = nullptr;

private:
    void controlChanged(int row, int value);
};

// Stores v / divisor as a single-precision float.
std::function<QVariant(int)> dividedBy(float divisor);
// Shows p * factor rounded halves away from zero / truncated / rounded halves up.
std::function<int(float)> timesRounded(float factor);
std::function<int(float)> timesTruncated(float factor);
std::function<int(float)> timesRoundedUp(float factor);
