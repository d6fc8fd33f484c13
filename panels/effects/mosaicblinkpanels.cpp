/*
 * Builds four parameter editors out of slider rows and registers a maker for each under an effect
 * number. A row couples a parameter with two conversions, control to stored value and back, which
 * the shared base runs on an edit and on a load. The scale-shake and screen-blink editors add
 * controls the base does not know, so they load those themselves with signals blocked. In the
 * latter the channel sliders and the colour text feed each other, and blocked signals end that
 * loop.
 */
#include "panels/effects/mosaicblinkpanels.h"

#include "panels/effects/effectpanelsinstall.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace EffectPanelRows;

namespace {

// Control 37 is stored as 0.37; a stored 0.125 gives 12.5 and shows as 13.
const auto hundredths = dividedBy(100.0f);
const auto percent = timesRoundedUp(100.0f);

// A block count is stored as the size of one block: 1 / count (0 gives infinity).
QVariant blockSize(int count)
{
    return QVariant(1.0f / float(count));
}

// Rounding recovers the count from an inexact float: 8 is kept as 0.125 and gives 8 again. A size
// of 0 divides to infinity, which roundUp turns into 0.
int blockCount(float size)
{
    return roundUp(1.0f / size);
}

QVariant wholeNumber(int value)
{
    return QVariant(value);
}

int truncated(float value)
{
    return EffectPanelRows::truncate(value);
}

// The shake row is a frequency: 0 gives a period of 5500, 50 gives 500.
QVariant shakePeriod(int value)
{
    return QVariant(5500.0f - float(value) * 100.0f);
}

// 3500 gives 20. A period between two steps loses its fraction: 3450 gives 20.5 and shows as 20.
int shakeFrequency(float period)
{
    return EffectPanelRows::truncate((5500.0f - period) / 100.0f);
}

// 0.5 gives 127.5 and so 128; 1.2 gives 306, so clamping is left to the caller or the control's
// range.
int colourChannel(float value)
{
    return roundAway(value * 255.0f);
}

}  // namespace

// Every call of a maker builds a new body without a parent, so its caller has to place or delete
// it.
void registerMosaicBlinkPanels()
{
    registerEffectPanelBody(9, [] { return new VMosaicEffectPanelBody; });
    registerEffectPanelBody(23, [] { return new VOffsetEffectPanelBody; });
    registerEffectPanelBody(21, [] { return new VScaleshakeEffectPanelBody; });
    registerEffectPanelBody(19, [] { return new VScreenblinkEffectPanelBody; });
}

VMosaicEffectPanelBody::VMosaicEffectPanelBody(QWidget* parent) : VSliderRowsPanelBody("VMosaicEffectPanelBody", parent)
{
    addRow({"frame_6", "label_2", "X：", "slider_left", "spin_left", 0, 100, "left", hundredths, percent});
    addRow({"frame", "label_3", "Y：", "slider_bottom", "spin_bottom", 0, 100, "bottom", hundredths, percent});
    addRow({"frame_3", "label_4", "宽：", "slider_width", "spin_width", 0, 100, "width", hundredths, percent});
    addRow({"frame_2", "label_5", "高：", "slider_height", "spin_height", 0, 100, "height", hundredths, percent});
    addRow({"frame_4", "label_6", "水平块数：", "slider_ph", "spin_ph", 0, 200, "ph", blockSize, blockCount});
    addRow({"frame_5", "label_7", "垂直块数：", "slider_pv", "spin_pv", 0, 200, "pv", blockSize, blockCount});
}
VMosaicEffectPanelBody::~VMosaicEffectPanelBody() = default;
void VMosaicEffectPanelBody::setParams(const EffectParams& params)
{
    VSliderRowsPanelBody::setParams(params);
}

VOffsetEffectPanelBody::VOffsetEffectPanelBody(QWidget* parent) : VSliderRowsPanelBody("VOffsetEffectPanelBody", parent)
{
    addRow({"frame_2", "label_2", "X偏移：", "slider_XOffset", "spin_XOffset", 0, 100, "offx", hundredths, percent});
    addRow({"frame", "label_3", "Y偏移：", "slider_YOffset", "spin_YOffset", 0, 100, "offy", hundredths, percent});
    addRow({"frame_3", "label_4", "融合：", "slider_blend", "spin_blend", 0, 100, "blend", hundredths, percent});
}
VOffsetEffectPanelBody::~VOffsetEffectPanelBody() = default;
void VOffsetEffectPanelBody::setParams(const EffectParams& params)
{
    VSliderRowsPanelBody::setParams(params);
}

// Only the period is a row of m_rows. The intensity needs a box with decimals, which addRow does
// not make, so its row is built by hand and showRows and blockRowSignals do not reach it.
VScaleshakeEffectPanelBody::VScaleshakeEffectPanelBody(QWidget* parent)
    : VSliderRowsPanelBody("VScaleshakeEffectPanelBody", parent)
{
    addRow({"frame", "label_2", "频率：", "slider_period", "spin_period", 0, 50, "period", shakePeriod, shakeFrequency});

    QHBoxLayout* row = nullptr;
    addFrame(m_layout, "frame_2", &row);
    addCaption(row, m_className, "label_3", "倍数：");
    m_intensitySlider = addSlider(row, "slider_intensity", 0, 100);
    m_intensityBox = new QDoubleSpinBox(this);
    m_intensityBox->setObjectName(QStringLiteral("dSpinBox_intensity"));
    m_intensityBox->setFixedSize(60, 22);
    m_intensityBox->setRange(0.0, 1.0);
    m_intensityBox->setSingleStep(0.01);
    m_intensityBox->setDecimals(2);
    m_intensityBox->setKeyboardTracking(false);
    row->addWidget(m_intensityBox);
    addStretch(row);

    connect(m_intensitySlider, &QSlider::valueChanged, this,
            [this](int value) { onParamValueChanged(QStringLiteral("intensity"), QVariant(float(value) / 100.0f)); });
    connect(m_intensityBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double value) { onParamValueChanged(QStringLiteral("intensity"), QVariant(value)); });
}
VScaleshakeEffectPanelBody::~VScaleshakeEffectPanelBody() = default;
// The intensity is rounded to a whole hundredth first so that slider and box agree: 0.456 shows as
// 46 and 0.46. With signals on, setValue would write the rounded value back like an edit.
void VScaleshakeEffectPanelBody::setParams(const EffectParams& params)
{
    const int intensity = roundUp(getEffectParamFloat(params, QStringLiteral("intensity")) * 100.0f);
    m_intensitySlider->blockSignals(true);
    m_intensityBox->blockSignals(true);
    m_intensitySlider->setValue(intensity);
    m_intensityBox->setValue(double(intensity) / 100.0);
    m_intensitySlider->blockSignals(false);
    m_intensityBox->blockSignals(false);
    VSliderRowsPanelBody::setParams(params);
}

VScreenblinkEffectPanelBody::VScreenblinkEffectPanelBody(QWidget* parent)
    : VSliderRowsPanelBody("VScreenblinkEffectPanelBody", parent)
{
    QHBoxLayout* row = nullptr;
    addFrame(m_layout, "frame_7", &row);
    row->setObjectName(QStringLiteral("horizontalLayout_7"));
    addCaption(row, m_className, "label_2", "颜色：");
    m_colour = addColourRow(row);
    addStretch(row);

    // Rows 0 to 2 are the colour channels (rowChanged relies on that order).
    addRow({"frame", "label_3", "红：", "slider_red", "spin_red", 0, 255, "r", dividedBy(255.0f), colourChannel});
    addRow({"frame_2", "label_4", "绿：", "slider_green", "spin_green", 0, 255, "g", dividedBy(255.0f), colourChannel});
    addRow({"frame_3", "label_5", "蓝：", "slider_blue", "spin_blue", 0, 255, "b", dividedBy(255.0f), colourChannel});
    addRow({"frame_4", "label_6", "频率：", "slider_period", "spin_period", 0, 100, "period", wholeNumber, truncated});
    addRow({"frame_5", "label_7", "持续：", "slider_durration", "spin_durration", 0, 100, "duration", wholeNumber,
            truncated});
    addRow({"frame_6", "label_8", "渐变：", "slider_gradual", "spin_gradual", 0, 50, "gradual", wholeNumber, truncated});

    // Connected by name at run time: renaming either slot still compiles but loses the link.
    // textChanged fires for setText as well as for typing, which is how updateColorSwatch reaches
    // onReciveColor.
    connect(m_colour.pick, SIGNAL(clicked()), this, SLOT(onPickScreenColor()));
    connect(m_colour.text, SIGNAL(textChanged(QString)), this, SLOT(onReciveColor(QString)));
}
VScreenblinkEffectPanelBody::~VScreenblinkEffectPanelBody() = default;

void VScreenblinkEffectPanelBody::rowChanged(int row)
{
    if (row < 3)
        updateColorSwatch();
}

// With the red slider moved to 128 and the others at 0, the text becomes "#800000" and its
// textChanged runs onReciveColor, which stores all three channels.
void VScreenblinkEffectPanelBody::updateColorSwatch()
{
    // A changed text brings the spin boxes in step through onReciveColor.
    m_colour.show(m_rows.at(0).slider->value(), m_rows.at(1).slider->value(), m_rows.at(2).slider->value());
}

void VScreenblinkEffectPanelBody::onPickScreenColor()
{
    pickScreenColour(this, [this](const QString& name) { onReciveColor(name); });
}

// Serves both the picker and the text. A name QColor cannot read, such as the half-typed "#ff",
// returns before anything changes.
void VScreenblinkEffectPanelBody::onReciveColor(const QString& name)
{
    const QColor colour(name);
    if (!colour.isValid())
        return;
    // Without the block the first setValue would run rowChanged, which would show the new red with
    // the old green and blue and re-enter this method through the text.
    QWidget* blocked[] = {m_rows.at(0).slider, m_rows.at(1).slider, m_rows.at(2).slider, m_rows.at(0).spin,
                          m_rows.at(1).spin,   m_rows.at(2).spin,   m_colour.text};
    for (QWidget* widget : blocked)
        widget->blockSignals(true);
    const int channels[] = {colour.red(), colour.green(), colour.blue()};
    for (int i = 0; i < 3; ++i)
        m_rows.at(i).slider->setValue(channels[i]);
    for (int i = 0; i < 3; ++i)
        m_rows.at(i).spin->setValue(channels[i]);
    m_colour.text->setText(QColor(colour.red(), colour.green(), colour.blue()).name());
    // Written straight into m_params instead of through onParamValueChanged, so three channels
    // cost one paramChanged. Channel 51 is stored as 0.2.
    setEffectParamValue(m_params, QStringLiteral("g"), float(m_rows.at(1).slider->value()) / 255.0f);
    setEffectParamValue(m_params, QStringLiteral("r"), float(m_rows.at(0).slider->value()) / 255.0f);
    setEffectParamValue(m_params, QStringLiteral("b"), float(m_rows.at(2).slider->value()) / 255.0f);
    emit paramChanged();
    for (QWidget* widget : blocked)
        widget->blockSignals(false);
    m_colour.swatch->setStyleSheet(swatchStyle(colour.red(), colour.green(), colour.blue()));
}

// Without a file item the list reaches neither the controls nor the base class, so the body must
// sit in its frame before a load.
void VScreenblinkEffectPanelBody::setParams(const EffectParams& params)
{
    if (!hostFileItem(this))
        return;
    // The swatch and the text show the channels as the sliders clamp them.
    const int red = qBound(0, colourChannel(getEffectParamFloat(params, QStringLiteral("r"))), 255);
    const int green = qBound(0, colourChannel(getEffectParamFloat(params, QStringLiteral("g"))), 255);
    const int blue = qBound(0, colourChannel(getEffectParamFloat(params, QStringLiteral("b"))), 255);
    // showRows blocks only the row controls; unblocked, this setText would run onReciveColor,
    // which writes and emits.
    m_colour.text->blockSignals(true);
    m_colour.swatch->setStyleSheet(swatchStyle(red, green, blue));
    showRows(params);
    m_colour.text->setText(QColor(red, green, blue).name());
    m_colour.text->blockSignals(false);
    // Bypasses VSliderRowsPanelBody::setParams, which would run showRows a second time.
    VEffectPanelBody::setParams(params);
}
