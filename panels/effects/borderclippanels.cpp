/*
 * Builds the control panels of three effects, border, fisheye and clip, and translates between
 * effect parameters and what the sliders and spin boxes show. The numeric parameters are mostly
 * fractions, while the controls count in percent, colour steps or pixels. An edit goes from a
 * control through onParamValueChanged into the parameters; setParams goes the other way, with the
 * controls' signals blocked so that loading does not come back as edits. Controls sit in arrays
 * whose index also selects the parameter name, so the tables and arrays must keep the same order.
 */
#include "panels/effects/borderclippanels.h"

#include "model/programfileitem.h"
#include "panels/effects/effectpanelsinstall.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QColor>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace EffectPanelRows;

namespace {

// Used to register the clip body and, in onClipModeChange, to address the effect in modifyEffect;
// both need the same id.
constexpr int kClipEffectId = 26;

}  // namespace

void registerBorderClipPanels()
{
    registerEffectPanelBody(10, [] { return new VBorderEffectPanelBody; });
    registerEffectPanelBody(11, [] { return new VFisheyeEffectPanelBody; });
    registerEffectPanelBody(kClipEffectId, [] { return new VClipEffectPanelBody; });
}

namespace {

// The stretch parameter is stored as this text, not as a bool; the clip panel's setParams reads it
// with getEffectParamBool.
QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QDoubleSpinBox* addDoubleSpinBox(QHBoxLayout* row, const char* name, int width)
{
    auto* box = new QDoubleSpinBox(row->parentWidget());
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedSize(width, 22);
    box->setFocusPolicy(Qt::ClickFocus);
    // Without keyboard tracking valueChanged waits for Enter or loss of focus, so typing 25 does
    // not first apply 2.
    box->setKeyboardTracking(false);
    row->addWidget(box);
    return box;
}

}  // namespace

// ---------------------------------------------------------------- border

VBorderEffectPanelBody::VBorderEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    const char* context = "VBorderEffectPanelBody";
    QVBoxLayout* layout = setUpBody(this, context);
    QHBoxLayout* row = nullptr;

    // 0 to 50 percent, so the border parameter set here runs from 0 to 0.5.
    const SliderSpin width = addSliderRow(layout, context, "frame_cut_top", "label_2", "宽度：", "slider_width", "sb_W", 0, 50);
    m_sliderWidth = width.slider;
    m_spinWidth = width.spin;

    addFrame(layout, "frame_6", &row);
    addCaption(row, context, "label_3", "颜色：");
    m_colour = addColourRow(row);
    addStretch(row);

    struct Channel
    {
        const char *frame, *label, *text, *slider, *spin;
        int maximum;
    };
    // The index is the channel throughout the class: 0 red, 1 green, 2 blue, 3 opacity. Opacity
    // alone counts to 100, which is why the loops that convert colour steps stop at 3.
    const Channel channels[4] = {
        {"frame_cut_top_2", "label_4", "红：", "slider_R", "sb_R", 255},
        {"frame_cut_top_3", "label_5", "绿：", "slider_G", "sb_G", 255},
        {"frame_cut_top_5", "label_6", "蓝：", "slider_B", "sb_B", 255},
        {"frame_cut_top_4", "label_7", "透明度：", "slider_A", "sb_A", 100},
    };
    for (int i = 0; i < 4; ++i) {
        const SliderSpin controls = addSliderRow(layout, context, channels[i].frame, channels[i].label, channels[i].text,
                                                 channels[i].slider, channels[i].spin, 0, channels[i].maximum);
        m_sliders[i] = controls.slider;
        m_spins[i] = controls.spin;
    }

    // Slider and spin box share one handler, so the same number from either gives the same
    // fraction: 25 becomes 0.25.
    auto widthChanged = [this](int value) { onParamValueChanged(QStringLiteral("border"), float(value) / 100.0f); };
    connect(m_sliderWidth, &QSlider::valueChanged, this, widthChanged);
    connect(m_spinWidth, QOverload<int>::of(&QSpinBox::valueChanged), this, widthChanged);
    const QString names[4] = {QStringLiteral("color_r"), QStringLiteral("color_g"), QStringLiteral("color_b"),
                              QStringLiteral("color_a")};
    for (int i = 0; i < 4; ++i) {
        const QString name = names[i];
        const bool colourChannel = i < 3;
        // name is captured by copy because the names array ends with the constructor. Red 51
        // becomes 51 / 255 = 0.2, opacity 40 becomes 40 / 100 = 0.4; opacity leaves the swatch
        // alone.
        auto changed = [this, name, colourChannel](int value) {
            onParamValueChanged(name, float(value) / (colourChannel ? 255.0f : 100.0f));
            if (colourChannel)
                updateColorSwatch();
        };
        connect(m_sliders[i], &QSlider::valueChanged, this, changed);
        connect(m_spins[i], QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    }
    // Connected by name: after renaming a slot this still compiles, but the connection fails at
    // run time.
    connect(m_colour.pick, SIGNAL(clicked()), this, SLOT(onPickScreenColor()));
    connect(m_colour.text, SIGNAL(textChanged(QString)), this, SLOT(onReciveColor(QString)));
}

VBorderEffectPanelBody::~VBorderEffectPanelBody() = default;

// Leaves the width controls out; setParams blocks those itself.
void VBorderEffectPanelBody::blockColourSignals(bool block)
{
    for (int i = 0; i < 4; ++i) {
        m_sliders[i]->blockSignals(block);
        m_spins[i]->blockSignals(block);
    }
    m_colour.text->blockSignals(block);
}

void VBorderEffectPanelBody::updateColorSwatch()
{
    // A changed text brings the other colour controls in step through onReciveColor.
    m_colour.show(m_sliders[0]->value(), m_sliders[1]->value(), m_sliders[2]->value());
}

// A picked colour takes the same way as a typed one, so both get the same check and the same
// updates.
void VBorderEffectPanelBody::onPickScreenColor()
{
    pickScreenColour(this, [this](const QString& name) { onReciveColor(name); });
}

// Takes a colour name from the text field or the screen picker, brings the colour controls in step
// and stores the four parameters with a single paramChanged. A text that names no colour changes
// nothing.
void VBorderEffectPanelBody::onReciveColor(const QString& name)
{
    const QColor colour(name);
    if (!colour.isValid())
        return;
    // Without the block each changed slider or spin box would run its own handler, and setText
    // would call this slot again.
    blockColourSignals(true);
    const int channels[3] = {colour.red(), colour.green(), colour.blue()};
    for (int i = 0; i < 3; ++i) {
        m_sliders[i]->setValue(channels[i]);
        m_spins[i]->setValue(channels[i]);
    }
    // A colour with alpha (#aarrggbb, "transparent") gives its opacity in percent.
    const int opacity = roundUp(colour.alpha() * 100.0 / 255.0);
    m_sliders[3]->setValue(opacity);
    m_spins[3]->setValue(opacity);
    // Rewrites the text as #rrggbb: "red" becomes "#ff0000". An alpha part is dropped from the
    // text and shown by the opacity controls instead.
    m_colour.text->setText(QColor(channels[0], channels[1], channels[2]).name());
    // Read back from the sliders, so the parameters hold exactly the whole steps on show.
    setEffectParamValue(m_params, QStringLiteral("color_r"), float(m_sliders[0]->value()) / 255.0f);
    setEffectParamValue(m_params, QStringLiteral("color_g"), float(m_sliders[1]->value()) / 255.0f);
    setEffectParamValue(m_params, QStringLiteral("color_b"), float(m_sliders[2]->value()) / 255.0f);
    setEffectParamValue(m_params, QStringLiteral("color_a"), float(m_sliders[3]->value()) / 100.0f);
    emit paramChanged();
    blockColourSignals(false);
    m_colour.swatch->setStyleSheet(swatchStyle(channels[0], channels[1], channels[2]));
}

void VBorderEffectPanelBody::setParams(const EffectParams& params)
{
    const int width = EffectPanelRows::truncate(getEffectParamFloat(params, QStringLiteral("border")) * 100.0f);
    int channels[3] = {};
    const QString names[3] = {QStringLiteral("color_r"), QStringLiteral("color_g"), QStringLiteral("color_b")};
    for (int i = 0; i < 3; ++i)
        channels[i] = roundAway(getEffectParamFloat(params, names[i]) * 255.0f);
    const int opacity = roundUp(getEffectParamFloat(params, QStringLiteral("color_a")) * 100.0f);
    // The swatch and the text show the channels as the sliders clamp them.
    const QColor shown(qBound(0, channels[0], 255), qBound(0, channels[1], 255), qBound(0, channels[2], 255));

    // Unblocked only after the last control is set; otherwise a control that changes would pass
    // its whole-step value back through onParamValueChanged as if the user had edited it.
    m_sliderWidth->blockSignals(true);
    m_spinWidth->blockSignals(true);
    blockColourSignals(true);
    m_colour.swatch->setStyleSheet(swatchStyle(shown.red(), shown.green(), shown.blue()));
    m_sliderWidth->setValue(width);
    for (int i = 0; i < 3; ++i)
        m_sliders[i]->setValue(channels[i]);
    m_sliders[3]->setValue(opacity);
    m_colour.text->setText(shown.name());
    m_spinWidth->setValue(width);
    for (int i = 0; i < 3; ++i)
        m_spins[i]->setValue(channels[i]);
    m_spins[3]->setValue(opacity);
    m_sliderWidth->blockSignals(false);
    m_spinWidth->blockSignals(false);
    blockColourSignals(false);
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- clip

VClipEffectPanelBody::VClipEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    const char* context = "VClipEffectPanelBody";
    QVBoxLayout* layout = setUpBody(this, context);
    QHBoxLayout* row = nullptr;

    addFrame(layout, "frame_cut_mode", &row);
    m_stretch = new VUILIB::VToolButton(this);
    m_stretch->setObjectName(QStringLiteral("btnCutStretch"));
    m_stretch->setFixedSize(75, 22);
    // The context is part of the key for the translation; under another name the translated text
    // would not be found.
    m_stretch->setText(QCoreApplication::translate(context, "拉伸"));
    // Static, so the images load once and all clip panels use the same two.
    static const QImage unchecked(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_notcheck_dis_nor_hot_pre.png"));
    static const QImage checked(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_check_dis_nor_hot_pre.png"));
    m_stretch->setCheckBox(unchecked, checked);
    row->addWidget(m_stretch);
    addStretch(row);

    QFrame* modeFrame = addFrame(layout, "frame_mode", &row);
    modeFrame->setFrameShape(QFrame::NoFrame);
    modeFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    addCaption(row, context, "label_62", "方式：");
    // Both buttons get modeFrame as parent: Qt makes radio buttons with a common parent exclusive,
    // which keeps just one unit checked.
    auto radio = [&](const char* name, const char* text) {
        auto* button = new QRadioButton(QCoreApplication::translate(context, text), modeFrame);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(80, 22);
        button->setStyleSheet(QStringLiteral("background:transparent;"));
        button->setIconSize(QSize(16, 16));
        row->addWidget(button);
        return button;
    };
    m_radioRate = radio("radio_Rate", "按比例");
    m_radioPixel = radio("radio_Pixel", "按像素");
    m_radioRate->setChecked(true);
    addStretch(row);

    struct MarginRow
    {
        const char *frame, *label, *text, *slider, *spin;
    };
    // The order up, down, left, right is the margin index in the control arrays, in the name
    // tables and in mediaSize; reordering one alone would store a margin under another's name.
    const MarginRow rows[4] = {
        {"frame_5", "label_3", "上：", "slider_Top", "spin_Top"},
        {"frame_6", "label_4", "下：", "slider_Bottom", "spin_Bottom"},
        {"frame_7", "label_5", "左：", "slider_Left", "spin_Left"},
        {"frame_8", "label_6", "右：", "slider_Right", "spin_Right"},
    };
    for (int i = 0; i < 4; ++i) {
        addFrame(layout, rows[i].frame, &row);
        addCaption(row, context, rows[i].label, rows[i].text);
        // A starting range only: updateRanges sets the limits that fit the unit and the media.
        m_sliders[i] = addSlider(row, rows[i].slider, 0, 100);
        m_spins[i] = addDoubleSpinBox(row, rows[i].spin, 65);
        m_spins[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        addStretch(row);
        connect(m_sliders[i], &QSlider::valueChanged, this, [this, i](int value) { marginChanged(i, value, true); });
        connect(m_spins[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, i](double value) { marginChanged(i, value, false); });
    }

    // clicked comes from the user's clicks, not from setChecked, so loading a state in setParams
    // does not arrive here as an edit.
    connect(m_stretch, &QAbstractButton::clicked, this,
            [this] { onParamValueChanged(QStringLiteral("stretch"), boolText(m_stretch->isChecked())); });
    connect(m_radioRate, SIGNAL(clicked()), this, SLOT(onClipModeChange()));
    connect(m_radioPixel, SIGNAL(clicked()), this, SLOT(onClipModeChange()));
}

VClipEffectPanelBody::~VClipEffectPanelBody() = default;

// The length in pixels a margin is measured against: height for up and down, width for left and
// right. It is 0 without a file item; marginChanged checks for that before it divides.
int VClipEffectPanelBody::mediaSize(int margin) const
{
    if (!m_fileItem)
        return 0;
    const st_ProgramFileStru& info = m_fileItem->record();
    return margin == Up || margin == Down ? info.height : info.width;
}

// Turns a margin given in the current unit into a fraction of the media and stores it. With a
// width of 1920, a left margin of 480 pixels gives 480 / 1920 = 0.25, the same as 25 in percent,
// so the stored value does not depend on the unit. Slider values are stored as float, spin box
// values as double.
void VClipEffectPanelBody::marginChanged(int margin, double value, bool fromSlider)
{
    static const QString names[4] = {QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("left"),
                                     QStringLiteral("right")};
    QVariant fraction;
    // Mode 1 is percent; any other value, 0 included, counts as pixels here, in updateRanges and
    // in updateValues.
    if (m_unitMode == 1) {
        fraction = fromSlider ? QVariant(float(value) / 100.0f) : QVariant(value / 100.0);
    } else {
        const float size = float(mediaSize(margin));
        // Media of no known size: the margin can only be 0, which stays 0 rather than 0 / 0.
        if (size <= 0.0f)
            fraction = fromSlider ? QVariant(0.0f) : QVariant(0.0);
        else
            fraction = fromSlider ? QVariant(float(value) / size) : QVariant(value / double(size));
    }
    onParamValueChanged(names[margin], fraction);
}

// blockSignals sets a flag and does not count: one call with false lifts the block however often
// it was set. updateRanges and updateValues therefore each block for themselves and run one after
// the other, not nested.
void VClipEffectPanelBody::blockMarginSignals(bool block)
{
    for (int i = 0; i < 4; ++i) {
        m_sliders[i]->blockSignals(block);
        m_spins[i]->blockSignals(block);
    }
}

// Sets limits and decimals for the unit: 0 to 100 with four decimals in percent, 0 to the media
// size in whole pixels otherwise. A new range may clamp the value on show, so callers follow with
// updateValues.
void VClipEffectPanelBody::updateRanges(int mode)
{
    if (!m_fileItem)
        return;
    // Values clamped by the new limits would otherwise emit valueChanged and overwrite the stored
    // margins.
    blockMarginSignals(true);
    for (int i = 0; i < 4; ++i) {
        if (mode == 1) {
            m_sliders[i]->setRange(0, 100);
            m_spins[i]->setDecimals(4);
            m_spins[i]->setRange(0.0, 100.0);
        } else {
            const int size = mediaSize(i);
            m_sliders[i]->setRange(0, size);
            m_spins[i]->setDecimals(0);
            m_spins[i]->setRange(0.0, size);
        }
    }
    blockMarginSignals(false);
}

// Shows the stored fractions in the unit of m_unitMode. The mode and the ranges must be set
// before, because setValue clamps: 480 pixels would end as 100 in the percent range. With a width
// of 1920, a left margin of 0.25 shows as 25 percent or as 1920 * 25 / 100 = 480 pixels.
void VClipEffectPanelBody::updateValues(const EffectParams& params)
{
    static const QString names[4] = {QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("left"),
                                     QStringLiteral("right")};
    blockMarginSignals(true);
    for (int i = 0; i < 4; ++i) {
        const double percent = double(getEffectParamFloat(params, names[i]) * 100.0f);
        const double shown = m_unitMode == 1 ? percent : mediaSize(i) * percent / 100.0;
        // The slider has whole steps only; the spin box keeps the rest, so in percent 0.125 shows
        // there as 12.5.
        m_sliders[i]->setValue(EffectPanelRows::truncate(shown));
        m_spins[i]->setValue(shown);
    }
    blockMarginSignals(false);
}

// Runs when the user clicks a unit. Only the mode parameter changes; the margins stay the same
// fractions and are shown anew. Without a file item nothing is switched.
void VClipEffectPanelBody::onClipModeChange()
{
    if (!m_fileItem)
        return;
    m_unitMode = m_radioPixel->isChecked() ? 2 : 1;
    setEffectParamValue(m_params, QStringLiteral("mode"), m_unitMode);
    // The unit is applied at once; no paramChanged, the panel shows the new unit itself.
    m_fileItem->modifyEffect(kClipEffectId, m_params);
    // Ranges before values, or the new values would be clamped to the old unit's limits.
    updateRanges(m_unitMode);
    updateValues(m_params);
}

// Loads nothing when the host has no file item, and then skips the base's setParams too: the pixel
// limits and values need the media size.
void VClipEffectPanelBody::setParams(const EffectParams& params)
{
    VProgramFileItemBase* item = hostFileItem(this);
    if (!item)
        return;
    // Kept for mediaSize and onClipModeChange, so it must be set before updateRanges asks for the
    // size.
    m_fileItem = item;
    const bool stretch = getEffectParamBool(params, QStringLiteral("stretch"));
    m_unitMode = paramValue(params, QStringLiteral("mode")).toInt();
    updateRanges(m_unitMode);
    m_stretch->blockSignals(true);
    m_radioRate->blockSignals(true);
    m_radioPixel->blockSignals(true);
    if (m_unitMode == 1)
        m_radioRate->setChecked(true);
    else
        m_radioPixel->setChecked(true);
    m_stretch->setChecked(stretch);
    m_stretch->blockSignals(false);
    m_radioRate->blockSignals(false);
    m_radioPixel->blockSignals(false);
    // Works from params directly, since the base is handed them only afterwards.
    updateValues(params);
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- fisheye

VFisheyeEffectPanelBody::VFisheyeEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    const char* context = "VFisheyeEffectPanelBody";
    QVBoxLayout* layout = setUpBody(this, context);
    QHBoxLayout* row = nullptr;
    struct Row
    {
        const char *frame, *label, *text, *slider, *spin;
        int maximum;
    };
    // The radius stops at 50, so its parameter reaches 0.5 while the centre reaches 1.0 in both
    // directions.
    const Row rows[3] = {
        {"frame", "label_2", "中心点X：", "slider_centerx", "spin_centerx", 100},
        {"frame_2", "label_3", "中心点Y：", "slider_centery", "spin_centery", 100},
        {"frame_3", "label_4", "半径：", "slider_Banjing", "spin_Banjng", 50},
    };
    const QString names[3] = {QStringLiteral("centerx"), QStringLiteral("centery"), QStringLiteral("radius")};
    for (int i = 0; i < 3; ++i) {
        const SliderSpin controls = addSliderRow(layout, context, rows[i].frame, rows[i].label, rows[i].text,
                                                 rows[i].slider, rows[i].spin, 0, rows[i].maximum);
        m_sliders[i] = controls.slider;
        m_spins[i] = controls.spin;
        const QString name = names[i];
        // One handler for slider and spin box, with the name copied because the array is local: a
        // centre of 50 becomes 0.5.
        auto changed = [this, name](int value) { onParamValueChanged(name, float(value) / 100.0f); };
        connect(m_sliders[i], &QSlider::valueChanged, this, changed);
        connect(m_spins[i], QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    }

    addFrame(layout, "frame_4", &row);
    addCaption(row, context, "label_5", "数量：");
    // The amount is index 3 and counts in hundredths: 0 to 500 matches 0.00 to 5.00 in the box.
    // The page step of 1 makes a click in the groove move by 0.01, like the box's own step.
    m_sliders[3] = addSlider(row, "slider_Shuliang", 0, 500);
    m_sliders[3]->setPageStep(1);
    m_amountBox = addDoubleSpinBox(row, "doubleSpin_shualing", 60);
    m_amountBox->setSingleStep(0.01);
    m_amountBox->setDecimals(2);
    m_amountBox->setRange(0.0, 5.0);
    addStretch(row);
    // Only the slider value is scaled: 250 becomes 2.5, while the box already holds 2.5 and passes
    // it on as a double.
    connect(m_sliders[3], &QSlider::valueChanged, this,
            [this](int value) { onParamValueChanged(QStringLiteral("amount"), float(value) / 100.0f); });
    connect(m_amountBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double value) { onParamValueChanged(QStringLiteral("amount"), value); });
}

VFisheyeEffectPanelBody::~VFisheyeEffectPanelBody() = default;

// Loads the parameters into the controls with signals blocked, so nothing is reported as an edit.
void VFisheyeEffectPanelBody::setParams(const EffectParams& params)
{
    const int centreX = roundUp(getEffectParamFloat(params, QStringLiteral("centerx")) * 100.0f);
    const int centreY = roundUp(getEffectParamFloat(params, QStringLiteral("centery")) * 100.0f);
    const int amount = roundUp(getEffectParamFloat(params, QStringLiteral("amount")) * 100.0f);
    const int radius = EffectPanelRows::truncate(double(getEffectParamFloat(params, QStringLiteral("radius")) * 100.0f));
    // In the order of m_sliders, with the radius before the amount; the first three also fill
    // m_spins.
    const int values[4] = {centreX, centreY, radius, amount};
    for (int i = 0; i < 4; ++i)
        m_sliders[i]->blockSignals(true);
    for (int i = 0; i < 3; ++i)
        m_spins[i]->blockSignals(true);
    m_amountBox->blockSignals(true);
    for (int i = 0; i < 4; ++i)
        m_sliders[i]->setValue(values[i]);
    for (int i = 0; i < 3; ++i)
        m_spins[i]->setValue(values[i]);
    // Taken from the whole hundredths the slider got, so both show the same amount: 250 gives
    // 2.50.
    m_amountBox->setValue(double(float(amount) / 100.0f));
    for (int i = 0; i < 4; ++i)
        m_sliders[i]->blockSignals(false);
    for (int i = 0; i < 3; ++i)
        m_spins[i]->blockSignals(false);
    m_amountBox->blockSignals(false);
    VEffectPanelBody::setParams(params);
}
