// The processor port editor's form: the port panel with the card columns and
// the output-resolution row, the output-layout canvas frame, and the settings
// area with the output-port page and the input-port page.
#include "panels/porteditor/porteditwidget.h"

#include "display/monitormanager.h"
#include "renderedit/rendereditwidget.h"
#include "ui/uilib/cardwidget.h"
#include "ui/uilib/digitlineedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const char* const kPortImage = ":/VComboBoxButton/Resources/VComboBoxButton/btn_r6_inoutput.png";
// The control card's connectors, top to bottom.
const char* const kControlImages[4] = {
    ":/VComboBoxButton/Resources/VComboBoxButton/btn_r6_usb.png",
    ":/VComboBoxButton/Resources/VComboBoxButton/btn_r6_dvi2.png",
    ":/VComboBoxButton/Resources/VComboBoxButton/btn_r6_dvi.png",
    ":/VComboBoxButton/Resources/VComboBoxButton/btn_r6_network.png",
};
// The same grey that cardColumn gives the widgets below the caption, so caption and buttons read
// as one column; a change of colour here needs the same change there.
const char* const kColumnStyle = "color:#FFFFFF; background:rgb(80,81,84);";

QFrame* headerLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#6B6F78;"));
    return line;
}

// A width of 0 leaves the label at its natural size; a positive width fixes it, which lines up the
// controls behind the labels of successive rows, as the 80-pixel captions of the right-hand frames
// do.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int width = 0)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

VDigitLineEdit* makeDigitField(QWidget* parent, const char* name, const QString& text, int maxWidth)
{
    auto* field = new VDigitLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setText(text);
    field->setMaximumWidth(maxWidth);
    field->setFixedHeight(22);
    return field;
}

// A slider and its spin box over 0-255 at 128, each moving the other.
void makeSliderPair(QWidget* parent, const char* sliderName, const char* spinName, QSlider*& slider, QSpinBox*& spin)
{
    slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(sliderName));
    slider->setRange(0, 255);
    slider->setValue(128);
    spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(spinName));
    // The spin box must keep the slider's range: with a narrower one it would clamp a value it is
    // sent and push the clamped number back, dragging the slider along.
    spin->setRange(0, 255);
    spin->setValue(128);
    spin->setFixedSize(60, 22);
    // The two connections form a loop that ends by itself, because Qt emits valueChanged for a
    // real change alone. Slider to 200: the spin box takes 200 and answers with 200, the slider
    // already stands there and stays silent.
    QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
}

// addLayout makes the parent layout the owner of the row, so the returned pointer is for filling
// it and must not be deleted.
QHBoxLayout* row(QVBoxLayout* parent, int spacing = 8)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    parent->addLayout(layout);
    return layout;
}

// A caption over a row of fixed widgets 40 x 250, one pixel apart.
QVBoxLayout* cardColumn(QWidget* parent, const char* captionName, const QString& caption, int width,
                        const QList<QWidget*>& widgets)
{
    // The caption width has to match the widgets below it, n times 40 plus n - 1 gaps of one
    // pixel: five cards need 5 * 40 + 4 = 204, two need 81 and one needs 40, the numbers
    // buildPortPanel passes. Adding a card to a column means a new width there.
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    QLabel* label = makeLabel(parent, captionName, caption);
    label->setFixedSize(width, 32);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QLatin1String(kColumnStyle));
    column->addWidget(label);
    auto* widgetsRow = new QHBoxLayout;
    widgetsRow->setSpacing(1);
    for (QWidget* w : widgets) {
        w->setFixedSize(40, 250);
        w->setStyleSheet(QStringLiteral("background:rgb(80,81,84);"));
        widgetsRow->addWidget(w);
    }
    column->addLayout(widgetsRow);
    column->addStretch(1);
    return column;
}

}  // namespace

// Has to run before the constructor's other set-up steps, which use the member pointers stored
// while the form is built. The port panel and the canvas stand side by side with the settings
// stack under them.
void VMonitorEditWidgetR6::buildForm()
{
    resize(1177, 610);
    // The selectors go by object name, so a frame that is renamed loses its border. frame_5
    // surrounds the cards, frame_4 and frame_6 are the halves of the output page, frame_2 and
    // frame_3 those of the input page.
    setStyleSheet(QStringLiteral("QLineEdit{background:#181B26;}"
                                 "QFrame#frame_5, QFrame#frame_2, QFrame#frame_3, QFrame#frame_4, QFrame#frame_6"
                                 "{border:1px solid #555555;}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(buildPortPanel());
    top->addWidget(buildCanvasFrame(), 1);
    outer->addLayout(top, 1);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    // The order decides the page numbers: the output page becomes 0 and the input page 1, the
    // values showOutputPort and showInputPort pass to setCurrentIndex. Swapping the two calls
    // would show the wrong settings. The pages are made without a parent and belong to the stack
    // from here on.
    m_stack->addWidget(buildOutputPage());
    m_stack->addWidget(buildInputPage());
    outer->addWidget(m_stack);
}

QWidget* VMonitorEditWidgetR6::buildPortPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("frame_msMapEditHead"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    grid->addWidget(headerLine(panel), 0, 0);
    QLabel* title = makeLabel(panel, "label", tr("选择R6端口"));
    title->setAlignment(Qt::AlignCenter);
    grid->addWidget(title, 0, 1);
    grid->addWidget(headerLine(panel), 0, 2);

    auto* cards = new QFrame(panel);
    cards->setObjectName(QStringLiteral("frame_5"));
    // The four columns take 204 + 204 + 40 + 81 pixels and three gaps of 4, together 541; with the
    // margins of 9 on both sides that is 559, which fits under the limit of 575.
    cards->setMaximumSize(575, 420);
    auto* cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setSpacing(20);
    cardsLayout->setContentsMargins(9, 9, 9, 9);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(4);

    const char* const inputNames[5] = {"widget_input", "widget_input1", "widget_input2", "widget_input3",
                                       "widget_input4"};
    const char* const outputNames[5] = {"widget_output", "widget_output1", "widget_output2", "widget_output3",
                                        "widget_output4"};
    QList<QWidget*> inputs, outputs;
    // Input card i goes to slot i and output card i to slot 5 + i, so output card 2 is widget 7.
    // updatePortStates, the click slots and onCurrentRenderRectChanged count on this split at 5.
    for (int i = 0; i < 5; ++i) {
        m_cardWidgets[std::size_t(i)] = new VUILIB::VCardWidget(cards);
        m_cardWidgets[std::size_t(i)]->setObjectName(QLatin1String(inputNames[i]));
        inputs << m_cardWidgets[std::size_t(i)];
        m_cardWidgets[std::size_t(5 + i)] = new VUILIB::VCardWidget(cards);
        m_cardWidgets[std::size_t(5 + i)]->setObjectName(QLatin1String(outputNames[i]));
        outputs << m_cardWidgets[std::size_t(5 + i)];
    }
    auto* watch = new QWidget(cards);
    watch->setObjectName(QStringLiteral("widget_watch"));
    auto* control2 = new QWidget(cards);
    control2->setObjectName(QStringLiteral("widgetControl2"));
    // The control card stays outside m_cardWidgets, so selectPortButton's reset passes it by, and
    // connectControls gives its clicks no slot.
    m_controlCard = new VUILIB::VCardWidget(cards);
    m_controlCard->setObjectName(QStringLiteral("widgetControl"));
    columns->addLayout(cardColumn(cards, "label_3", tr("输入"), 204, inputs));
    columns->addLayout(cardColumn(cards, "label_4", tr("输出"), 204, outputs));
    columns->addLayout(cardColumn(cards, "label_5", tr("监视"), 40, {watch}));
    columns->addLayout(cardColumn(cards, "label_6", tr("控制"), 81, {control2, m_controlCard}));
    columns->addStretch(1);
    cardsLayout->addLayout(columns);
    cardsLayout->addWidget(buildResolutionRow());
    cardsLayout->addStretch(1);
    grid->addWidget(cards, 1, 0, 1, 3);
    return panel;
}

QWidget* VMonitorEditWidgetR6::buildResolutionRow()
{
    auto* holder = new QWidget(this);
    auto* layout = new QHBoxLayout(holder);
    layout->setSpacing(20);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->addWidget(makeLabel(holder, "label_7", tr("输出分辨率")));
    m_resolution = new QComboBox(holder);
    m_resolution->setObjectName(QStringLiteral("comboBox_Resolution"));
    m_resolution->setMinimumSize(155, 22);
    // The entry for a custom size takes index 0, ahead of the 17 fixed sizes; 1024x768 is then
    // index 1 and 1920x1080 index 14. The connected slot receives the index, so a new size in the
    // middle shifts the ones after it.
    m_resolution->addItem(tr("自定义"));
    for (const char* size : {"1024x768", "1280x720", "1280x768", "1280x800", "1280x960", "1280x1024", "1360x768",
                             "1366x768", "1400x1050", "1440x900", "1600x900", "1600x1200", "1680x1050", "1920x1080",
                             "1920x1200", "2048x1152", "2048x2000"})
        m_resolution->addItem(QLatin1String(size));
    // Starts on the custom entry beside the fields' 1920 and 1080. connectControls listens to
    // activated, which Qt emits for a user's choice alone, so a selection made in code runs no
    // slot.
    m_resolution->setCurrentIndex(0);
    layout->addWidget(m_resolution);
    layout->addWidget(makeLabel(holder, "label_8", QStringLiteral("W")));
    m_resWidth = makeDigitField(holder, "lineEdit_Width", QStringLiteral("1920"), 64);
    m_resWidth->setFixedWidth(64);
    layout->addWidget(m_resWidth);
    layout->addWidget(makeLabel(holder, "label_9", QStringLiteral("H")));
    m_resHeight = makeDigitField(holder, "lineEdit_Height", QStringLiteral("1080"), 64);
    m_resHeight->setFixedWidth(64);
    layout->addWidget(m_resHeight);
    layout->addStretch(1);
    return holder;
}

// Creates m_surface, on which the constructor later puts the tool buttons and initCanvas the
// canvas and its signals. The header keeps its height and the surface takes the rest.
QWidget* VMonitorEditWidgetR6::buildCanvasFrame()
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame_screenEffect"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(headerLine(frame), 1);
    header->addWidget(makeLabel(frame, "label_2", tr("输出口布局设计")));
    header->addWidget(headerLine(frame), 1);
    layout->addLayout(header);
    auto* holder = new QFrame(frame);
    holder->setObjectName(QStringLiteral("frame_screenEffectWidget"));
    // The name in the selector confines the background to the holder; a sheet without a selector
    // would pass down to the surface and its children too.
    holder->setStyleSheet(QStringLiteral("QFrame#frame_screenEffectWidget{background:#2C2D2E;}"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_surface = new VRenderEditWidget(holder);
    m_surface->setObjectName(QStringLiteral("renderWidget_ScreenEffectEdit"));
    holderLayout->addWidget(m_surface);
    layout->addWidget(holder, 1);
    return frame;
}

// Builds two halves of equal width: current port, backup, valid area and picture values on the
// left, output switch, name and geometry on the right. The texts and numbers given here are
// starting values; showOutputPort calls fillOutputPage once a port is chosen.
QWidget* VMonitorEditWidgetR6::buildOutputPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("frameOutput"));
    pageLayout->addWidget(frame);
    auto* frames = new QHBoxLayout(frame);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->setSpacing(10);

    auto* left = new QFrame(frame);
    left->setObjectName(QStringLiteral("frame_4"));
    auto* l = new QVBoxLayout(left);
    // r points at the row being filled and moves on with each call of row, so the order of the
    // statements is the order on screen and a widget must be added before the next row starts.
    QHBoxLayout* r = row(l);
    r->addWidget(makeLabel(left, "label_21", tr("当前选中："), 100));
    m_outPortName = makeLabel(left, "label_portName_2", tr("输入1-C"), 100);
    r->addWidget(m_outPortName);
    r->addStretch(1);
    r = row(l);
    m_backUp = new QCheckBox(tr("设置本口为备份口 备份对象："), left);
    m_backUp->setObjectName(QStringLiteral("checkBox_BackUp"));
    r->addWidget(m_backUp);
    m_backUpTarget = new QComboBox(left);
    m_backUpTarget->setObjectName(QStringLiteral("comboBox_DisplayPort_2"));
    m_backUpTarget->setMinimumWidth(80);
    // Entry 0 stands for no binding, followed by two display ports. The box starts disabled to
    // match the unchecked box before it.
    m_backUpTarget->addItems({tr("无绑定"), tr("显示口1"), tr("显示口2")});
    m_backUpTarget->setEnabled(false);
    r->addWidget(m_backUpTarget);
    r->addStretch(1);
    r = row(l);
    m_setValidRect = new QCheckBox(tr("设置有效区域"), left);
    m_setValidRect->setObjectName(QStringLiteral("checkBoxSetValidRect"));
    r->addWidget(m_setValidRect);
    r->addWidget(makeLabel(left, "label_11", QStringLiteral("W")));
    m_validWidth = makeDigitField(left, "lineEditValidWidth", QString(), 86);
    // Width and height of the valid area start blank and locked, in step with the unchecked box of
    // this row.
    m_validWidth->setEnabled(false);
    r->addWidget(m_validWidth);
    r->addWidget(makeLabel(left, "label_12", QStringLiteral("H")));
    m_validHeight = makeDigitField(left, "lineEditValidHeight", QString(), 86);
    m_validHeight->setEnabled(false);
    r->addWidget(m_validHeight);
    r->addStretch(1);
    r = row(l);
    r->addWidget(makeLabel(left, "label_27", tr("亮度:"), 80));
    makeSliderPair(left, "slider_brightnessOut", "spinBox_brightnessOut", m_brightnessOut, m_brightnessOutSpin);
    r->addWidget(m_brightnessOut, 1);
    r->addWidget(m_brightnessOutSpin);
    r = row(l);
    r->addWidget(makeLabel(left, "label_28", tr("对比度:"), 80));
    makeSliderPair(left, "slider_contrast_2", "spinBox_contrast_2", m_contrastOut, m_contrastOutSpin);
    r->addWidget(m_contrastOut, 1);
    r->addWidget(m_contrastOutSpin);
    frames->addWidget(left, 1);

    auto* right = new QFrame(frame);
    right->setObjectName(QStringLiteral("frame_6"));
    auto* rl = new QVBoxLayout(right);
    r = row(rl);
    m_enableOutput = new QCheckBox(tr("启用输出"), right);
    m_enableOutput->setObjectName(QStringLiteral("checkBox_enableOutput"));
    r->addWidget(m_enableOutput);
    r->addStretch(1);
    r = row(rl);
    r->addWidget(makeLabel(right, "label_26", tr("显示名称:"), 80));
    m_outScreenName = new QLineEdit(tr("左侧屏幕"), right);
    m_outScreenName->setObjectName(QStringLiteral("lineEdit_ScreenName_2"));
    m_outScreenName->setMaximumWidth(236);
    m_outScreenName->setFixedHeight(22);
    r->addWidget(m_outScreenName);
    r->addStretch(1);
    r = row(rl);
    r->addWidget(makeLabel(right, "label_20", tr("显示位置："), 80));
    r->addWidget(makeLabel(right, "label_23", QStringLiteral("X")));
    // Unlike the valid area's fields, these four are open from the start. The same geometry can
    // also change by dragging on the canvas, which reaches the port through
    // onRenderRectGeometryChanged.
    m_displayX = makeDigitField(right, "lineEditDisplayX", QString(), 86);
    r->addWidget(m_displayX);
    r->addWidget(makeLabel(right, "label_22", QStringLiteral("Y")));
    m_displayY = makeDigitField(right, "lineEditDisplayY", QString(), 86);
    r->addWidget(m_displayY);
    r->addStretch(1);
    r = row(rl);
    r->addWidget(makeLabel(right, "label_24", tr("显示尺寸："), 80));
    r->addWidget(makeLabel(right, "label_25", QStringLiteral("W")));
    m_displayW = makeDigitField(right, "lineEditDisplayW", QString(), 86);
    r->addWidget(m_displayW);
    r->addWidget(makeLabel(right, "label_29", QStringLiteral("H")));
    m_displayH = makeDigitField(right, "lineEditDisplayH", QString(), 86);
    r->addWidget(m_displayH);
    r->addStretch(1);
    // Four rows here stand beside five on the left; the stretch collects the difference at the
    // bottom instead of spreading the rows apart.
    rl->addStretch(1);
    frames->addWidget(right, 1);
    return page;
}

// Laid out like the output page, in two halves. m_displayPort and m_signalMode leave here without
// entries; fillInputCombos adds them later, so nothing may select an entry before that.
QWidget* VMonitorEditWidgetR6::buildInputPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page_2"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("frameInput"));
    pageLayout->addWidget(frame);
    auto* frames = new QHBoxLayout(frame);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->setSpacing(10);

    auto* left = new QFrame(frame);
    left->setObjectName(QStringLiteral("frame_2"));
    left->setFixedHeight(171);
    auto* l = new QVBoxLayout(left);
    QHBoxLayout* r = row(l);
    r->addWidget(makeLabel(left, "label_10", tr("当前选中："), 100));
    m_inPortName = makeLabel(left, "label_portName", tr("输入1-C"));
    r->addWidget(m_inPortName);
    m_inResolution = makeLabel(left, "label_resoulution", tr("分辨率 %1*%2").arg(1920).arg(1080));
    m_inResolution->setStyleSheet(QStringLiteral("color:#999999;"));
    r->addWidget(m_inResolution);
    r->addStretch(1);
    r = row(l);
    r->addWidget(makeLabel(left, "label_13", tr("输入模式："), 100));
    // The two radio buttons share the parent left, which makes Qt treat them as one exclusive
    // group: checking one clears the other. That is why connectControls needs the toggled signal
    // of m_n2Mode alone, which fires on switching to N2 and on switching back.
    m_normalMode = new QRadioButton(tr("普通接入"), left);
    m_normalMode->setObjectName(QStringLiteral("radioButton"));
    m_normalMode->setChecked(true);
    r->addWidget(m_normalMode);
    m_n2Mode = new QRadioButton(tr("N2接入"), left);
    m_n2Mode->setObjectName(QStringLiteral("radioButton_N2"));
    m_n2Mode->setMinimumWidth(70);
    r->addWidget(m_n2Mode);
    m_displayPort = new QComboBox(left);
    m_displayPort->setObjectName(QStringLiteral("comboBox_DisplayPort"));
    m_displayPort->setMinimumWidth(80);
    m_displayPort->setEnabled(false);
    r->addWidget(m_displayPort);
    r->addStretch(1);
    r = row(l);
    r->addWidget(makeLabel(left, "label_14", tr("信号有效模式："), 100));
    m_signalMode = new QComboBox(left);
    m_signalMode->setObjectName(QStringLiteral("comboBox_mode"));
    m_signalMode->setFixedSize(236, 22);
    r->addWidget(m_signalMode);
    r->addStretch(1);
    r = row(l);
    m_hotBackup = new QCheckBox(tr("设置热备份"), left);
    m_hotBackup->setObjectName(QStringLiteral("checkBox_hotBackup"));
    m_hotBackup->setFixedWidth(100);
    r->addWidget(m_hotBackup);
    m_hotInput = new QComboBox(left);
    m_hotInput->setObjectName(QStringLiteral("comboBox_hotInPut"));
    m_hotInput->setEditable(true);
    m_hotInput->setFixedSize(236, 22);
    m_hotInput->setToolTip(tr("选择备份口"));
    m_hotInput->addItem(tr("输入口"));
    m_hotInput->setEnabled(false);
    r->addWidget(m_hotInput);
    r->addStretch(1);
    frames->addWidget(left, 1);

    auto* right = new QFrame(frame);
    right->setObjectName(QStringLiteral("frame_3"));
    right->setFixedHeight(171);
    auto* rl = new QVBoxLayout(right);
    r = row(rl);
    m_edid = new QCheckBox(tr("自定义EDID"), right);
    m_edid->setObjectName(QStringLiteral("checkBox_edid"));
    r->addWidget(m_edid);
    r->addWidget(makeLabel(right, "label_15", QStringLiteral("W")));
    m_edidWidth = makeDigitField(right, "lineEdit_edidWidth", QStringLiteral("1920"), 86);
    m_edidWidth->setEnabled(false);
    r->addWidget(m_edidWidth);
    r->addWidget(makeLabel(right, "label_16", QStringLiteral("H")));
    m_edidHeight = makeDigitField(right, "lineEdit_edidHeight", QStringLiteral("1080"), 86);
    m_edidHeight->setEnabled(false);
    r->addWidget(m_edidHeight);
    r->addStretch(1);
    r = row(rl);
    r->addWidget(makeLabel(right, "label_17", tr("显示名称:"), 80));
    m_inScreenName = new QLineEdit(tr("左侧屏幕"), right);
    m_inScreenName->setObjectName(QStringLiteral("lineEdit_ScreenName"));
    m_inScreenName->setMaximumWidth(236);
    m_inScreenName->setFixedHeight(22);
    r->addWidget(m_inScreenName);
    r->addStretch(1);
    r = row(rl);
    r->addWidget(makeLabel(right, "label_18", tr("亮度:"), 80));
    makeSliderPair(right, "slider_brightness", "spinBox_brightness", m_brightness, m_brightnessSpin);
    r->addWidget(m_brightness, 1);
    r->addWidget(m_brightnessSpin);
    r = row(rl);
    r->addWidget(makeLabel(right, "label_19", tr("对比度:"), 80));
    makeSliderPair(right, "slider_contrast", "spinBox_contrast", m_contrast, m_contrastSpin);
    r->addWidget(m_contrast, 1);
    r->addWidget(m_contrastSpin);
    frames->addWidget(right, 1);
    return page;
}

// Both lists are cleared first, so a second call replaces the entries instead of doubling them.
void VMonitorEditWidgetR6::fillInputCombos()
{
    m_signalMode->clear();
    // The slot of this box gets the index, so the order counts: 0 default, 1 resolution, 2 QUV.
    m_signalMode->addItems({tr("默认模式"), tr("分辨率模式"), tr("QUV模式")});
    m_displayPort->clear();
    m_displayPort->addItem(tr("无绑定"));
    // Entry 0 is no binding, so monitor i sits at index i + 1 and shows the number i + 1: with two
    // monitors the box holds three entries and the second monitor is index 2. These monitors come
    // from VMonitorManager, while the canvas rects are made from R6MonitorManager's screens.
    const VMonitorItemList ports = VMonitorManager::instance()->getMonitors();
    for (int i = 0; i < ports.size(); ++i)
        m_displayPort->addItem(tr("显示口%1").arg(i + 1));
    m_displayPort->setCurrentIndex(0);
}

void VMonitorEditWidgetR6::setPortImages()
{
    for (VUILIB::VCardWidget* card : m_cardWidgets)
        card->setImage(QLatin1String(kPortImage), 4);
    // Unlike the port cards, which take one picture per card, each of the control card's four
    // positions gets its own.
    for (int i = 0; i < 4; ++i)
        m_controlCard->setImage(i, QLatin1String(kControlImages[i]), 2);
}

// Needs the finished form, since connect is given the member pointers. The signals differ in who
// causes them: activated and textEdited come from the user alone, whereas stateChanged and
// valueChanged also fire when code sets a value, so filling a page can run those slots too unless
// the signals are blocked meanwhile.
void VMonitorEditWidgetR6::connectControls()
{
    using Self = VMonitorEditWidgetR6;
    using Slot = void (Self::*)(int);
    // The cards' signal tells the port but not the card, so each card has a slot of its own that
    // supplies the number. The place in this table must equal the card's number, since the loop
    // below pairs them by index.
    const Slot inputSlots[5] = {&Self::onInputWidgetClicked, &Self::onInputWidget1Clicked,
                                &Self::onInputWidget2Clicked, &Self::onInputWidget3Clicked,
                                &Self::onInputWidget4Clicked};
    const Slot outputSlots[5] = {&Self::onOutputWidgetClicked, &Self::onOutputWidget1Clicked,
                                 &Self::onOutputWidget2Clicked, &Self::onOutputWidget3Clicked,
                                 &Self::onOutputWidget4Clicked};
    for (int i = 0; i < 5; ++i) {
        connect(m_cardWidgets[std::size_t(i)], &VUILIB::VCardWidget::onControlClicked, this, inputSlots[i]);
        connect(m_cardWidgets[std::size_t(5 + i)], &VUILIB::VCardWidget::onControlClicked, this, outputSlots[i]);
    }

    // Input page.
    connect(m_n2Mode, &QRadioButton::toggled, this, &Self::onRadioStateChanged);
    connect(m_displayPort, qOverload<int>(&QComboBox::activated), this, &Self::displayPortsIndexChanged);
    connect(m_signalMode, qOverload<int>(&QComboBox::activated), this, &Self::siganlModeIndexChanged);
    // stateChanged passes a Qt::CheckState, so a ticked box arrives as 2 and a cleared one as 0,
    // not as true and false.
    connect(m_hotBackup, &QCheckBox::stateChanged, this, &Self::hotbackup_cbStateChanged);
    connect(m_hotInput, qOverload<int>(&QComboBox::activated), this, &Self::on_comboBox_hotInPut_activated);
    connect(m_edid, &QCheckBox::stateChanged, this, &Self::edid_cbStateChanged);
    // textEdited comes at each keystroke, so typing 1920 reports 1, 19, 192 and 1920;
    // editingFinished comes once the field is left or Return is pressed. A slot for textEdited
    // must therefore cope with half-typed and empty numbers.
    connect(m_edidWidth, &QLineEdit::textEdited, this, &Self::on_lineEdit_edidWidth_textEdited);
    connect(m_edidHeight, &QLineEdit::textEdited, this, &Self::on_lineEdit_edidHeight_textEdited);
    connect(m_edidWidth, &QLineEdit::editingFinished, this, &Self::onEdidWidthFinished);
    connect(m_edidHeight, &QLineEdit::editingFinished, this, &Self::onEdidHeightFinished);
    connect(m_inScreenName, &QLineEdit::textEdited, this, &Self::on_lineEdit_ScreenName_textEdited);
    // Listening to the slider is enough: a number entered in the spin box moves the slider through
    // makeSliderPair. Connecting both would run the slot twice per change.
    connect(m_brightness, &QSlider::valueChanged, this, &Self::on_slider_brightness_valueChanged);
    connect(m_contrast, &QSlider::valueChanged, this, &Self::on_slider_contrast_valueChanged);

    // Output page.
    connect(m_setValidRect, &QCheckBox::stateChanged, this, &Self::setValiRect_cbStateChanged);
    connect(m_backUp, &QCheckBox::stateChanged, this, &Self::backupPort_cbStateChanged);
    connect(m_validWidth, &QLineEdit::textEdited, this, &Self::on_lineEditValidWidth_textEdited);
    connect(m_validHeight, &QLineEdit::textEdited, this, &Self::on_lineEditValidHeight_textEdited);
    connect(m_validWidth, &QLineEdit::editingFinished, this, &Self::onValidWidthFinished);
    connect(m_validHeight, &QLineEdit::editingFinished, this, &Self::onValidHeightFinished);
    connect(m_brightnessOut, &QSlider::valueChanged, this, &Self::on_slider_brightnessOut_valueChanged);
    connect(m_contrastOut, &QSlider::valueChanged, this, &Self::on_slider_contrastOut_valueChanged);
    connect(m_enableOutput, &QCheckBox::stateChanged, this, &Self::on_checkBox_enableOutput_stateChanged);
    connect(m_outScreenName, &QLineEdit::textEdited, this, &Self::on_lineEdit_ScreenName_2_textEdited);
    connect(m_displayX, &QLineEdit::textEdited, this, &Self::on_lineEditDisplayX_textEdited);
    connect(m_displayY, &QLineEdit::textEdited, this, &Self::on_lineEditDisplayY_textEdited);
    connect(m_displayW, &QLineEdit::textEdited, this, &Self::on_lineEditDisplayW_textEdited);
    connect(m_displayH, &QLineEdit::textEdited, this, &Self::on_lineEditDisplayH_textEdited);
    // editingFinished carries no text, so a slot that wants the number has to read the field.
    connect(m_displayX, &QLineEdit::editingFinished, this, &Self::onDisplayXFinished);
    connect(m_displayY, &QLineEdit::editingFinished, this, &Self::onDisplayYFinished);
    connect(m_displayW, &QLineEdit::editingFinished, this, &Self::onDisplayWidthFinished);
    connect(m_displayH, &QLineEdit::editingFinished, this, &Self::onDisplayHeightFinished);

    // Output-resolution row.
    connect(m_resolution, qOverload<int>(&QComboBox::activated), this, &Self::on_comboBox_Resolution_activated);
    connect(m_resWidth, &QLineEdit::textEdited, this, &Self::onResolutionWidthEdited);
    connect(m_resHeight, &QLineEdit::textEdited, this, &Self::onResolutionHeightEdited);
    connect(m_resWidth, &QLineEdit::editingFinished, this, &Self::onResolutionWidthFinished);
    connect(m_resHeight, &QLineEdit::editingFinished, this, &Self::onResolutionHeightFinished);
}
