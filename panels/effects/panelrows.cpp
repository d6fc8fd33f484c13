/*
 * Makes the widgets of the parameter editors and carries values between them and the parameter
 * list. A body sets up its vertical layout, then each row gets a frame whose layout the label,
 * slider and spin box helpers append to, so call order is screen order. An edit runs
 * controlChanged, which converts the value, writes the parameter and then calls rowChanged. A load
 * goes the other way through showRows, with signals blocked so that it does not count as an edit.
 */
#include "panels/effects/panelrows.h"

#include "panels/effects/effectpanelbase.h"
#include "ui/uilib/piccolordlg.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QColor>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace EffectPanelRows {

// The body must have no layout yet, since constructing the new one with it as parent installs it
// there. addFrame later finds the body through that layout.
QVBoxLayout* setUpBody(QWidget* body, const char* className, const char* layoutName)
{
    if (body->objectName().isEmpty())
        body->setObjectName(QString::fromLatin1(className));
    body->setWindowTitle(QString::fromLatin1(className));
    auto* layout = new QVBoxLayout(body);
    if (layoutName)
        layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The layout has to be installed on a widget already, as that widget becomes the frame's parent.
// rowLayout is written unconditionally and must not be null.
QFrame* addFrame(QVBoxLayout* layout, const char* frameName, QHBoxLayout** rowLayout, const char* layoutName,
                 int spacing)
{
    auto* frame = new QFrame(layout->parentWidget());
    frame->setObjectName(QString::fromLatin1(frameName));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(frame);
    if (layoutName)
        row->setObjectName(QString::fromLatin1(layoutName));
    row->setSpacing(spacing);
    row->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(frame);
    *rowLayout = row;
    return frame;
}

QLabel* addLabel(QHBoxLayout* row, const QString& name, const QString& text, int width)
{
    auto* label = new QLabel(text, row->parentWidget());
    label->setObjectName(name);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label);
    return label;
}

// Context and text together form the translation's lookup key; without a match the text itself is
// shown.
QLabel* addCaption(QHBoxLayout* row, const char* context, const char* labelName, const char* text)
{
    return addLabel(row, QString::fromLatin1(labelName), QCoreApplication::translate(context, text));
}

VSlider* addSlider(QHBoxLayout* row, const char* name, int minimum, int maximum)
{
    auto* slider = new VSlider(row->parentWidget());
    slider->setObjectName(QString::fromLatin1(name));
    slider->setOrientation(Qt::Horizontal);
    slider->setFixedWidth(160);
    slider->setRange(minimum, maximum);
    row->addWidget(slider);
    return slider;
}

// Keyboard tracking makes each typed digit count: typing 25 reports 2 and then 25.
QSpinBox* addSpinBox(QHBoxLayout* row, const char* name, int minimum, int maximum, int width)
{
    auto* spin = new QSpinBox(row->parentWidget());
    spin->setObjectName(QString::fromLatin1(name));
    spin->setFixedSize(width, 22);
    spin->setFocusPolicy(Qt::ClickFocus);
    spin->setKeyboardTracking(true);
    spin->setRange(minimum, maximum);
    row->addWidget(spin);
    return spin;
}

QDoubleSpinBox* addDoubleSpinBox(QHBoxLayout* row, const char* name, double minimum, double maximum, double step)
{
    auto* spin = new QDoubleSpinBox(row->parentWidget());
    spin->setObjectName(QString::fromLatin1(name));
    spin->setFixedSize(60, 22);
    spin->setFocusPolicy(Qt::ClickFocus);
    spin->setDecimals(2);
    spin->setSingleStep(step);
    spin->setRange(minimum, maximum);
    spin->setKeyboardTracking(false);
    row->addWidget(spin);
    return spin;
}

void addStretch(QHBoxLayout* row, int width)
{
    row->addItem(new QSpacerItem(width, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

SliderSpin addSliderRow(QVBoxLayout* layout, const SliderRowNames& names, const QString& text, int minimum,
                        int maximum, int stretchWidth)
{
    QHBoxLayout* row = nullptr;
    addFrame(layout, names.frame, &row, names.layout);
    addLabel(row, QString::fromLatin1(names.label), text);
    SliderSpin controls;
    controls.slider = addSlider(row, names.slider, minimum, maximum);
    controls.spin = addSpinBox(row, names.spin, minimum, maximum);
    addStretch(row, stretchWidth);
    return controls;
}

SliderSpin addSliderRow(QVBoxLayout* layout, const char* context, const char* frameName, const char* labelName,
                        const char* text, const char* sliderName, const char* spinName, int minimum, int maximum)
{
    return addSliderRow(layout, {frameName, nullptr, labelName, sliderName, spinName},
                        QCoreApplication::translate(context, text), minimum, maximum);
}

namespace {
// Converting a double outside the range of int is undefined, so the limits are checked first: 1e12
// gives INT_MAX. NaN fails both comparisons and has to be caught before them; infinity also ends
// as 0, not as a limit.
int clampToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}
}  // namespace

int roundAway(double value)
{
    return clampToInt(std::round(value));
}

// Differs from roundAway at negative halves: -2.5 gives -2 here and -3 there, while 2.5 gives 3 in
// both.
int roundUp(double value)
{
    return clampToInt(std::floor(value + 0.5));
}

int truncate(double value)
{
    return clampToInt(std::trunc(value));
}

// Each blocker puts back the state it found, so an object already blocked beforehand stays blocked
// afterwards. The objects must outlive this one.
BlockedSignals::BlockedSignals(std::initializer_list<QObject*> objects)
{
    for (QObject* object : objects)
        add(object);
}

void BlockedSignals::add(QObject* object)
{
    m_blockers.push_back(std::make_unique<QSignalBlocker>(object));
}

QVariant paramValue(const EffectParams& params, const QString& name)
{
    for (const EffectParam& param : params)
        if (param.name == name)
            return param.value;
    return {};
}

// Looks at the direct parent alone: a body without a parent, or one wrapped in another kind of
// widget, gives null.
VProgramFileItemBase* hostFileItem(const QWidget* body)
{
    auto* frame = qobject_cast<VEffectPanelBase*>(body->parentWidget());
    return frame ? frame->fileItem() : nullptr;
}

// The row's parent widget owns the three pieces; the returned struct holds plain pointers. The
// starting colour and the "0" stay until something sets them.
ColourRow addColourRow(QHBoxLayout* row)
{
    QWidget* parent = row->parentWidget();
    ColourRow colour;
    colour.pick = new VUILIB::VToolButton(parent);
    colour.pick->setObjectName(QStringLiteral("btnPickColor"));
    colour.pick->setFixedSize(22, 22);
    colour.pick->setText(QString());
    colour.pick->setImage(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_xiguan_dis_nor_hot_press.png"));
    row->addWidget(colour.pick);
    colour.swatch = new QPushButton(parent);
    colour.swatch->setObjectName(QStringLiteral("btnChooseColor"));
    colour.swatch->setFixedSize(20, 20);
    colour.swatch->setStyleSheet(QStringLiteral("background-color: rgb(173, 86, 130);\nborder:0px;"));
    row->addWidget(colour.swatch);
    colour.text = new QLineEdit(parent);
    colour.text->setObjectName(QStringLiteral("lineEdit_picColor"));
    colour.text->setFixedSize(70, 22);
    colour.text->setAlignment(Qt::AlignCenter);
    colour.text->setText(QStringLiteral("0"));
    row->addWidget(colour.text);
    return colour;
}

// Channels must lie in 0 to 255, or QColor is invalid. setText runs directly connected receivers
// before it returns, and only if the text differs.
void ColourRow::show(int red, int green, int blue) const
{
    swatch->setStyleSheet(swatchStyle(red, green, blue));
    text->setText(QColor(red, green, blue).name());
}

QString swatchStyle(int red, int green, int blue)
{
    return QStringLiteral("QToolTip{ border - image:none;}") + QStringLiteral("QPushButton{")
           + QStringLiteral("border:1px solid #939393;border-radius:2px;background:rgb(%1,%2,%3);")
                 .arg(red)
                 .arg(green)
                 .arg(blue)
           + QStringLiteral("}");
}

// exec returns when the dialog closes; receive runs during it, once for each curPointColor, and
// not at all if none is emitted.
void pickScreenColour(QWidget* body, const std::function<void(const QString&)>& receive)
{
    auto* dialog = new VPicColorDlg(body);
    QObject::connect(dialog, &VPicColorDlg::curPointColor, body, [receive](const QString& name) { receive(name); });
    dialog->exec();
    delete dialog;
}

}  // namespace EffectPanelRows

using namespace EffectPanelRows;

// Keeps the className pointer without copying the text, so it must outlive the body, as a string
// literal does. It is also the translation context of the captions.
VSliderRowsPanelBody::VSliderRowsPanelBody(const char* className, QWidget* parent)
    : VEffectPanelBody(parent), m_className(className)
{
    m_layout = setUpBody(this, className);
}

VSliderRowsPanelBody::~VSliderRowsPanelBody() = default;

// The lambdas capture the row's index, not a reference, because append may move the rows in
// memory. Taken before append, the index equals the row's position; removing or reordering rows
// would break that link.
void VSliderRowsPanelBody::addRow(const SliderRowDesc& desc)
{
    const SliderSpin controls = addSliderRow(m_layout, m_className, desc.frame, desc.label, desc.text, desc.slider,
                                             desc.spin, desc.minimum, desc.maximum);
    Row row;
    row.desc = desc;
    row.slider = controls.slider;
    row.spin = controls.spin;
    const int index = m_rows.size();
    connect(row.slider, &QSlider::valueChanged, this, [this, index](int value) { controlChanged(index, value); });
    connect(row.spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this, index](int value) { controlChanged(index, value); });
    m_rows.append(row);
}

// The parameter is written before rowChanged runs, so an override can build on it. With
// dividedBy(100), 37 is written as 0.37.
void VSliderRowsPanelBody::controlChanged(int row, int value)
{
    const SliderRowDesc& desc = m_rows.at(row).desc;
    onParamValueChanged(desc.param, desc.toParam(value));
    rowChanged(row);
}

void VSliderRowsPanelBody::rowChanged(int) {}

// Sets the flag outright instead of restoring an earlier state, so calls do not nest: the first
// false unblocks every row.
void VSliderRowsPanelBody::blockRowSignals(bool block)
{
    for (const Row& row : qAsConst(m_rows)) {
        row.slider->blockSignals(block);
        row.spin->blockSignals(block);
    }
}

// Each control clamps to its range. Without the block a load would write rounded values back: with
// a factor of 100, 0.125 shows as 13 and would return as 0.13.
void VSliderRowsPanelBody::showRows(const EffectParams& params)
{
    blockRowSignals(true);
    for (const Row& row : qAsConst(m_rows)) {
        const int value = row.desc.toControl(getEffectParamFloat(params, row.desc.param));
        row.slider->setValue(value);
        row.spin->setValue(value);
    }
    blockRowSignals(false);
}

void VSliderRowsPanelBody::setParams(const EffectParams& params)
{
    showRows(params);
    VEffectPanelBody::setParams(params);
}

std::function<QVariant(int)> dividedBy(float divisor)
{
    return [divisor](int value) { return QVariant(float(value) / divisor); };
}

// The product is rounded, not the input: 0.5 with a factor of 255 gives 127.5 and so 128. A
// product of -12.5 gives -13 here, but -12 in timesTruncated and timesRoundedUp.
std::function<int(float)> timesRounded(float factor)
{
    return [factor](float value) { return roundAway(value * factor); };
}

std::function<int(float)> timesTruncated(float factor)
{
    return [factor](float value) { return EffectPanelRows::truncate(value * factor); };
}

std::function<int(float)> timesRoundedUp(float factor)
{
    return [factor](float value) { return roundUp(value * factor); };
}
