/*
 * Provides five effect editors that translate between whole-number controls and the units of the
 * effects. Each constructor lays out its rows and connects the controls, so that a change is
 * converted, written to the parameter list and reported through onParamValueChanged. setParams
 * does the reverse: it reads the incoming list, converts each value back, sets the controls with
 * signals blocked and then stores the list through the base class. The two conversions of a
 * parameter must stay exact opposites, or a loaded effect would show other values than the ones
 * set. The matte editor adds a second path, in which a colour name sets three channels at once.
 */
#include "panels/effects/huepanels.h"

#include "panels/effects/effectpanelsinstall.h"
#include "panels/effects/panelrows.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace EffectPanelRows;

namespace {

QVBoxLayout* setUpSizedBody(QWidget* body, const char* className, int width, int height)
{
    QVBoxLayout* rows = setUpBody(body, className, "verticalLayout");
    // This is only a starting size; once the body is in a frame's layout, the layout decides.
    body->resize(width, height);
    return rows;
}

// Both controls of a row write the same value computed from their own value.
void connectRow(VEffectPanelBody* body, VSlider* slider, QSpinBox* spin, const QString& param,
                std::function<QVariant(int)> rule)
{
    // The name and the rule are captured by copy because the connection outlives this call. With
    // the body as context object, the connection ends when the body is destroyed.
    QObject::connect(slider, &QSlider::valueChanged, body,
                     [body, param, rule](int v) { body->onParamValueChanged(param, rule(v)); });
    // Null for rows whose box holds decimals; those pair the slider with connectDoubleSpin
    // instead.
    if (spin) {
        QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), body,
                         [body, param, rule](int v) { body->onParamValueChanged(param, rule(v)); });
    }
}

void connectDoubleSpin(VEffectPanelBody* body, QDoubleSpinBox* spin, const QString& param)
{
    // The box already shows the effect's own unit, so its value is stored without a rule.
    QObject::connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), body,
                     [body, param](double v) { body->onParamValueChanged(param, QVariant(v)); });
}

// (v + 100) / 200: the parameter is centred on 0.5.
QVariant centred(int v)
{
    // -100 gives 0, 0 gives 0.5, 30 gives 0.65 and 100 gives 1.
    return QVariant(float(v + 100) / 200.0f);
}

int fromCentred(float x)
{
    // Inverse of centred: 0.65 * 200 - 100 is 30. The rounding is needed because a float product
    // can land just beside the whole number.
    return roundUp(x * 200.0f - 100.0f);
}

}  // namespace

// ---------------------------------------------------------------- HSLA

VHSLAEffectPanelBody::VHSLAEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    QVBoxLayout* rows = setUpSizedBody(this, "VHSLAEffectPanelBody", 482, 122);
    // The last two arguments are references to member pointers, so each call fills in the members
    // for its row.
    const auto add = [&](const SliderRowNames& names, const QString& text, int minimum, VSlider*& slider,
                         QSpinBox*& spin) {
        const SliderSpin row = addSliderRow(rows, names, text, minimum, 100, 40);
        slider = row.slider;
        spin = row.spin;
    };
    add({"frame_5", "horizontalLayout_5", "label_2", "slider_TM", "spin_TM"}, tr("透明度："), 0, m_sliderTM, m_spinTM);
    add({"frame_6", "horizontalLayout_6", "label_3", "slider_L", "spin_L"}, tr("亮度："), -100, m_sliderL, m_spinL);
    add({"frame_7", "horizontalLayout_7", "label_4", "slider_DB", "spin_DB"}, tr("对比度："), -100, m_sliderDB, m_spinDB);
    add({"frame_8", "horizontalLayout_8", "label_5", "slider_BH", "spin_BH"}, tr("饱和度："), -100, m_sliderBH, m_spinBH);
    // Opacity runs from 0 to 1. The three below start at -100 and use the centred rule, so their
    // middle position means 0.5.
    connectRow(this, m_sliderTM, m_spinTM, QStringLiteral("alpha"), dividedBy(100.0f));
    connectRow(this, m_sliderL, m_spinL, QStringLiteral("bright"), centred);
    connectRow(this, m_sliderDB, m_spinDB, QStringLiteral("contrast"), centred);
    connectRow(this, m_sliderBH, m_spinBH, QStringLiteral("saturation"), centred);
}

VHSLAEffectPanelBody::~VHSLAEffectPanelBody() = default;

void VHSLAEffectPanelBody::setParams(const EffectParams& params)
{
    // Reads the argument, not m_params, which still holds the previous list until the base class
    // call at the end.
    const int alpha = roundUp(getEffectParamFloat(params, QStringLiteral("alpha")) * 100.0f);
    const int bright = fromCentred(getEffectParamFloat(params, QStringLiteral("bright")));
    const int contrast = fromCentred(getEffectParamFloat(params, QStringLiteral("contrast")));
    const int saturation = fromCentred(getEffectParamFloat(params, QStringLiteral("saturation")));
    {
        // Without the block each setValue that changes a control would write a converted value
        // into the list and report a user change in the middle of the load.
        BlockedSignals blocked{m_sliderTM, m_sliderL, m_sliderDB, m_sliderBH, m_spinTM, m_spinL, m_spinDB, m_spinBH};
        m_sliderTM->setValue(alpha);
        m_spinTM->setValue(alpha);
        m_sliderL->setValue(bright);
        m_spinL->setValue(bright);
        m_sliderDB->setValue(contrast);
        m_spinDB->setValue(contrast);
        m_sliderBH->setValue(saturation);
        m_spinBH->setValue(saturation);
    }
    // Stores the list exactly as given. A value beyond a control's range is shown at the nearest
    // end, but the list keeps the original until that control is changed.
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- Magnify

VMagnifyEffectPanelBody::VMagnifyEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    QVBoxLayout* rows = setUpSizedBody(this, "VMagnifyEffectPanelBody", 501, 142);

    SliderSpin r = addSliderRow(rows, {"frame_2", "horizontalLayout_2", "label_2", "slider_centerx", "spin_CX"},
                                 tr("中心点X："), 0, 100, 40);
    m_sliderCX = r.slider;
    m_spinCX = r.spin;
    r = addSliderRow(rows, {"frame_3", "horizontalLayout_3", "label_3", "slider_centery", "spin_CY"}, tr("中心点Y："),
                      0, 100, 40);
    m_sliderCY = r.slider;
    m_spinCY = r.spin;
    // The radius starts at 5, so the controls can set "size" only between 0.05 and 0.5.
    r = addSliderRow(rows, {"frame", "horizontalLayout", "label_4", "slider_size", "spin_size"}, tr("半径："), 5, 50, 40);
    m_sliderSize = r.slider;
    m_spinSize = r.spin;

    QHBoxLayout* row = nullptr;
    addFrame(rows, "frame_5", &row, "horizontalLayout_5");
    addLabel(row, QStringLiteral("label_5"), tr("倍数："));
    // The slider counts hundredths, 100 to 600 for a factor of 1.0 to 6.0; slider and box both
    // write "mag".
    m_sliderMag = addSlider(row, "slider_mag", 100, 600);
    m_spinMag = addDoubleSpinBox(row, "doubleSpin_mag", 1.0, 6.0);
    addStretch(row, 40);

    r = addSliderRow(rows, {"frame_4", "horizontalLayout_4", "label", "slider_feather", "spin_feather"}, tr("羽化："),
                      0, 100, 40);
    m_sliderFeather = r.slider;
    m_spinFeather = r.spin;

    connectRow(this, m_sliderCX, m_spinCX, QStringLiteral("centerx"), dividedBy(100.0f));
    connectRow(this, m_sliderCY, m_spinCY, QStringLiteral("centery"), dividedBy(100.0f));
    connectRow(this, m_sliderSize, m_spinSize, QStringLiteral("size"), dividedBy(100.0f));
    connectRow(this, m_sliderMag, nullptr, QStringLiteral("mag"), dividedBy(100.0f));
    connectDoubleSpin(this, m_spinMag, QStringLiteral("mag"));
    // The divisor makes the full range of 0 to 100 stand for an amount of only 0 to 0.05.
    connectRow(this, m_sliderFeather, m_spinFeather, QStringLiteral("featheramount"), dividedBy(2000.0f));
}

VMagnifyEffectPanelBody::~VMagnifyEffectPanelBody() = default;

void VMagnifyEffectPanelBody::setParams(const EffectParams& params)
{
    const int cx = roundUp(getEffectParamFloat(params, QStringLiteral("centerx")) * 100.0f);
    const int cy = roundUp(getEffectParamFloat(params, QStringLiteral("centery")) * 100.0f);
    // Radius and feathering are cut to whole steps while the other values are rounded: a feather
    // amount of 0.0128 gives 25.6 and shows 25. The name is qualified because POSIX declares a
    // global function truncate as well.
    const int size = EffectPanelRows::truncate(getEffectParamFloat(params, QStringLiteral("size")) * 100.0f);
    const int mag = roundUp(getEffectParamFloat(params, QStringLiteral("mag")) * 100.0f);
    const int feather = EffectPanelRows::truncate(getEffectParamFloat(params, QStringLiteral("featheramount")) * 2000.0f);
    {
        BlockedSignals blocked{m_sliderCX, m_sliderCY, m_sliderSize, m_sliderMag, m_sliderFeather,
                         m_spinCX,   m_spinCY,   m_spinSize,   m_spinMag,   m_spinFeather};
        m_sliderCX->setValue(cx);
        m_spinCX->setValue(cx);
        m_sliderCY->setValue(cy);
        m_spinCY->setValue(cy);
        m_sliderSize->setValue(size);
        m_spinSize->setValue(size);
        m_sliderMag->setValue(mag);
        // Computed from the rounded slider value, so both controls show the same hundredth: 2.498
        // becomes 250 on the slider and 2.5 in the box.
        m_spinMag->setValue(double(float(mag) / 100.0f));
        m_sliderFeather->setValue(feather);
        m_spinFeather->setValue(feather);
    }
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- Matte

VMatteEffectPanelBody::VMatteEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    QVBoxLayout* rows = setUpSizedBody(this, "VMatteEffectPanelBody", 487, 124);

    QHBoxLayout* row = nullptr;
    addFrame(rows, "frame_6", &row, "horizontalLayout_6");
    addLabel(row, QStringLiteral("label_2"), tr("颜色："));
    m_colour = addColourRow(row);
    addStretch(row, 40);

    addFrame(rows, "frame_2", &row, "horizontalLayout_2");
    addLabel(row, QStringLiteral("label_3"), tr("容差："));
    // Slider steps are hundredths of the box's 0 to 1 range, and both controls write "range".
    m_sliderRange = addSlider(row, "slider_rongcha", 0, 100);
    m_spinRange = addDoubleSpinBox(row, "dSpinBox_rongcha", 0.0, 1.0);
    addStretch(row, 40);

    SliderSpin r = addSliderRow(rows, {"frame_4", "horizontalLayout_4", "label_4", "slider_red", "spin_red"},
                                 tr("红："), 0, 255, 40);
    m_sliderRed = r.slider;
    m_spinRed = r.spin;
    r = addSliderRow(rows, {"frame_3", "horizontalLayout_3", "label_5", "slider_green", "spin_green"}, tr("绿："), 0,
                      255, 40);
    m_sliderGreen = r.slider;
    m_spinGreen = r.spin;
    r = addSliderRow(rows, {"frame_5", "horizontalLayout_5", "label_6", "slider_blue", "spin_blue"}, tr("蓝："), 0,
                      255, 40);
    m_sliderBlue = r.slider;
    m_spinBlue = r.spin;

    connectRow(this, m_sliderRange, nullptr, QStringLiteral("range"), dividedBy(100.0f));
    connectDoubleSpin(this, m_spinRange, QStringLiteral("range"));
    const std::pair<VSlider*, QSpinBox*> controls[] = {
        {m_sliderRed, m_spinRed}, {m_sliderGreen, m_spinGreen}, {m_sliderBlue, m_spinBlue}};
    const QString names[] = {QStringLiteral("r"), QStringLiteral("g"), QStringLiteral("b")};
    for (int i = 0; i < 3; ++i) {
        // Copied for the lambdas, which run long after the array is gone.
        const QString name = names[i];
        // The channels go through onColourControl, not connectRow, because the swatch and the
        // colour name have to follow the sliders too.
        connect(controls[i].first, &QSlider::valueChanged, this,
                [this, name](int v) { onColourControl(name, v); });
        connect(controls[i].second, qOverload<int>(&QSpinBox::valueChanged), this,
                [this, name](int v) { onColourControl(name, v); });
    }
    connect(m_colour.pick, &QPushButton::clicked, this, &VMatteEffectPanelBody::onPickScreenColor);
    // Runs on each change of the text, so half-typed names arrive here as well; onReciveColor
    // ignores those that are not a colour.
    connect(m_colour.text, &QLineEdit::textChanged, this, &VMatteEffectPanelBody::onReciveColor);
}

VMatteEffectPanelBody::~VMatteEffectPanelBody() = default;

void VMatteEffectPanelBody::onColourControl(const QString& name, int value)
{
    // A channel is stored as a fraction of 255: 51 becomes 0.2 and 255 becomes 1. The swatch
    // update that follows may change the colour name, and the change is then reported a second
    // time from onReciveColor.
    onParamValueChanged(name, QVariant(float(value) / 255.0f));
    // Follows the sliders only: a spin box change leaves swatch and name as they were.
    updateColorSwatch();
}

void VMatteEffectPanelBody::updateColorSwatch()
{
    // Not blocked: a new name takes the colour-name path and brings the six controls in step.
    m_colour.show(m_sliderRed->value(), m_sliderGreen->value(), m_sliderBlue->value());
}

void VMatteEffectPanelBody::onReciveColor(const QString& text)
{
    const QColor parsed(text);
    // Text that is no colour changes nothing: the controls, the list and the swatch keep the last
    // valid colour.
    if (!parsed.isValid())
        return;
    const int r = parsed.red();
    const int g = parsed.green();
    const int b = parsed.blue();
    {
        // The text field is blocked too, or the setText below would call this slot again from
        // inside itself.
        BlockedSignals blocked{m_sliderRed, m_sliderGreen, m_sliderBlue, m_spinRed, m_spinGreen, m_spinBlue, m_colour.text};
        m_sliderRed->setValue(r);
        m_sliderGreen->setValue(g);
        m_sliderBlue->setValue(b);
        m_spinRed->setValue(r);
        m_spinGreen->setValue(g);
        m_spinBlue->setValue(b);
        // Puts the name in its long form, so "red" turns into "#ff0000".
        m_colour.text->setText(QColor(r, g, b).name());
        // The list is written directly, not through onParamValueChanged, so that three channels
        // lead to one paramChanged. For "red" the values are r 1, g 0 and b 0.
        setEffectParamValue(m_params, QStringLiteral("g"), QVariant(float(m_sliderGreen->value()) / 255.0f));
        setEffectParamValue(m_params, QStringLiteral("r"), QVariant(float(m_sliderRed->value()) / 255.0f));
        setEffectParamValue(m_params, QStringLiteral("b"), QVariant(float(m_sliderBlue->value()) / 255.0f));
        // Still gets out, because the block covers the controls and not this editor.
        emit paramChanged();
    }
    // Set here directly, since the blocked sliders and text can't trigger an update of the swatch.
    m_colour.swatch->setStyleSheet(swatchStyle(r, g, b));
}

void VMatteEffectPanelBody::onPickScreenColor()
{
    // A picked colour comes back as a name and takes the same path as typed text.
    pickScreenColour(this, [this](const QString& name) { onReciveColor(name); });
}

void VMatteEffectPanelBody::setParams(const EffectParams& params)
{
    // Inverse of the division by 255: 0.2 gives 51 again.
    const int r = roundAway(getEffectParamFloat(params, QStringLiteral("r")) * 255.0f);
    const int g = roundAway(getEffectParamFloat(params, QStringLiteral("g")) * 255.0f);
    const int b = roundAway(getEffectParamFloat(params, QStringLiteral("b")) * 255.0f);
    const double range = double(getEffectParamFloat(params, QStringLiteral("range")));
    const auto inByte = [](int v) { return v >= 0 && v <= 255; };
    // QColor is invalid if a channel is outside 0 to 255, so such a list shows black. With r at
    // 1.2 the channel is 306: the red slider stops at 255 while the swatch and the name turn
    // black.
    const QColor colour = inByte(r) && inByte(g) && inByte(b) ? QColor(r, g, b) : QColor(Qt::black);
    {
        BlockedSignals blocked{m_sliderRange, m_sliderRed, m_sliderGreen, m_sliderBlue, m_spinRed,
                         m_spinGreen,   m_spinBlue,  m_spinRange,   m_colour.text};
        m_colour.swatch->setStyleSheet(swatchStyle(colour.red(), colour.green(), colour.blue()));
        m_sliderRed->setValue(r);
        m_sliderGreen->setValue(g);
        m_sliderBlue->setValue(b);
        // The rounding matters here: 0.35 read as a float is slightly less than 0.35, so the
        // product is just under 35 and cutting it would show 34.
        m_sliderRange->setValue(roundUp(range * 100.0));
        m_spinRed->setValue(r);
        m_spinGreen->setValue(g);
        m_spinBlue->setValue(b);
        m_spinRange->setValue(range);
        m_colour.text->setText(colour.name());
    }
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- Mirror

namespace {

// Loaded once and shared by every mirror editor.
const QImage& checkPicture(bool checked)
{
    // Local statics load on the first call, not at program start, and the references returned stay
    // valid after it.
    static const QImage unchecked(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_notcheck_dis_nor_hot_pre.png"));
    static const QImage on(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_check_dis_nor_hot_pre.png"));
    return checked ? on : unchecked;
}

}  // namespace

VMirrorEffectPanelBody::VMirrorEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    QVBoxLayout* rows = setUpSizedBody(this, "VMirrorEffectPanelBody", 358, 25);
    rows->setSpacing(0);
    QHBoxLayout* row = nullptr;
    QFrame* f = addFrame(rows, "frame", &row, "horizontalLayout", 15);
    // Captures by reference, as it runs only inside this constructor; it needs the frame as parent
    // and the row to add the button to.
    const auto makeCheck = [&](const char* name, const QString& text) {
        auto* b = new VUILIB::VToolButton(f);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setFixedSize(70, 23);
        b->setCheckBox(checkPicture(false), checkPicture(true));
        row->addWidget(b);
        return b;
    };
    m_checkH = makeCheck("checkBox_H", tr("水平"));
    m_checkV = makeCheck("checkBox_V", tr("垂直"));
    addStretch(row, 40);
    // The button changes its state before it emits clicked, so isChecked() gives the new one.
    // Horizontal goes with "bx" and vertical with "by".
    connect(m_checkH, &QPushButton::clicked, this,
            [this] { onParamValueChanged(QStringLiteral("bx"), QVariant(m_checkH->isChecked())); });
    connect(m_checkV, &QPushButton::clicked, this,
            [this] { onParamValueChanged(QStringLiteral("by"), QVariant(m_checkV->isChecked())); });
}

VMirrorEffectPanelBody::~VMirrorEffectPanelBody() = default;

void VMirrorEffectPanelBody::setParams(const EffectParams& params)
{
    {
        BlockedSignals blocked{m_checkH, m_checkV};
        // Both flags are read from the list separately, so the two mirrorings can be on together.
        m_checkH->setChecked(getEffectParamBool(params, QStringLiteral("bx")));
        m_checkV->setChecked(getEffectParamBool(params, QStringLiteral("by")));
    }
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- Wave

VWaveEffectPanelBody::VWaveEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    QVBoxLayout* rows = setUpSizedBody(this, "VWaveEffectPanelBody", 496, 103);

    SliderSpin r = addSliderRow(rows, {"frame", "horizontalLayout", "label_2", "slider_period", "spin_period"},
                                 tr("频率："), 0, 50, 40);
    m_sliderPeriod = r.slider;
    m_spinPeriod = r.spin;
    r = addSliderRow(rows, {"frame_2", "horizontalLayout_2", "label_3", "slider_x", "spin_x"}, tr("X偏移："), 0, 100, 40);
    m_sliderX = r.slider;
    m_spinX = r.spin;
    r = addSliderRow(rows, {"frame_3", "horizontalLayout_3", "label_4", "slider_y", "spin_y"}, tr("Y偏移："), 0, 100, 40);
    m_sliderY = r.slider;
    m_spinY = r.spin;

    // A higher frequency is a shorter period, in ms.
    connectRow(this, m_sliderPeriod, m_spinPeriod, QStringLiteral("period"),
               [](int v) { return QVariant(5500.0f - float(v) * 100.0f); });
    // Both offsets are percentages on screen and fractions from 0 to 1 in the list.
    connectRow(this, m_sliderX, m_spinX, QStringLiteral("x"), dividedBy(100.0f));
    connectRow(this, m_sliderY, m_spinY, QStringLiteral("y"), dividedBy(100.0f));
}

VWaveEffectPanelBody::~VWaveEffectPanelBody() = default;

void VWaveEffectPanelBody::setParams(const EffectParams& params)
{
    // Inverse of the constructor's rule: a period of 2500 gives 30, and the slider's ends 0 and 50
    // stand for 5500 and 500. A period above 5500 comes out negative and is shown as 0.
    const int period = roundUp((5500.0f - getEffectParamFloat(params, QStringLiteral("period"))) / 100.0f);
    const int x = roundUp(getEffectParamFloat(params, QStringLiteral("x")) * 100.0f);
    const int y = roundUp(getEffectParamFloat(params, QStringLiteral("y")) * 100.0f);
    {
        BlockedSignals blocked{m_sliderPeriod, m_sliderX, m_sliderY, m_spinPeriod, m_spinX, m_spinY};
        m_sliderPeriod->setValue(period);
        m_spinPeriod->setValue(period);
        m_sliderX->setValue(x);
        m_spinX->setValue(x);
        m_sliderY->setValue(y);
        m_spinY->setValue(y);
    }
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- registrations

void registerHuePanels()
{
    // The numbers are catalogue ids, and VEffectPanelBase looks an editor up by the same number.
    // Each creator returns a new widget without a parent, which the panel's layout then takes
    // over.
    registerEffectPanelBody(1, [] { return new VMatteEffectPanelBody; });
    registerEffectPanelBody(3, [] { return new VMirrorEffectPanelBody; });
    registerEffectPanelBody(15, [] { return new VMagnifyEffectPanelBody; });
    registerEffectPanelBody(20, [] { return new VWaveEffectPanelBody; });
    registerEffectPanelBody(25, [] { return new VHSLAEffectPanelBody; });
}
