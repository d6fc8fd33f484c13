// The form of the input-source page: its rows and widgets by their object
// names, the button images and tooltips, the input limits and the wiring of
// every editor to its handler.
#include "panels/properties/r6inputsrcargpage.h"

#include "panels/effects/panelrows.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace EffectPanelRows;

namespace {

// The layer-order actions of the program editor.
constexpr int kActionToTop = 1558;
constexpr int kActionToBottom = 1559;
// Down comes before up in these numbers, while the row's buttons stand top, bottom, up, down. The
// handler in wireSlots therefore compares button pointers instead of working out the action from a
// position.
constexpr int kActionDown = 1560;
constexpr int kActionUp = 1561;

// The prefix ends in a slash, so setImages appends bare file names to it.
const QString kImages = QStringLiteral(":/settingPanel/Resources/settingPanel/");

// The rows' look: dark frames, light 14-pixel text, dark fields.
const char kPageStyle[] =
    "QScrollArea#scrollArea{background:transparent;border:none;}"
    "QWidget#scrollAreaWidgetContents{background:transparent;}"
    "QFrame[inputSourceRow=\"true\"]{background:#1d1d1d;border:none;}"
    "QFrame[inputSourceRow=\"true\"] QLabel,QFrame[inputSourceRow=\"true\"] QRadioButton"
    "{color:#bbbbbb;background:transparent;font-size:14px;}"
    "QFrame[inputSourceRow=\"true\"] QLabel:disabled,QFrame[inputSourceRow=\"true\"] QRadioButton:disabled"
    "{color:#666666;}"
    "QLabel#label_nameText{color:#eeeeee;}"
    "QLineEdit,QSpinBox,QDoubleSpinBox{background:#0b0b0b;color:#dddddd;border:1px solid rgb(62,68,83);"
    "min-height:20px;padding:0 3px;selection-background-color:#2687fe;}"
    "QLineEdit:focus,QSpinBox:focus,QDoubleSpinBox:focus{border:1px solid #2687fe;}"
    "QLineEdit:disabled,QSpinBox:disabled,QDoubleSpinBox:disabled{color:#666666;}"
    "QAbstractSpinBox::up-button,QAbstractSpinBox::down-button{border:none;background:transparent;width:14px;}"
    "QAbstractSpinBox::up-button:hover,QAbstractSpinBox::down-button:hover{background:#3d3f46;}"
    "QAbstractSpinBox::up-arrow{image:url(:/look/Resources/look/arrow_up.png);width:8px;height:5px;}"
    "QAbstractSpinBox::up-arrow:disabled,QAbstractSpinBox::up-arrow:off"
    "{image:url(:/look/Resources/look/arrow_up_disabled.png);}"
    "QAbstractSpinBox::down-arrow{image:url(:/look/Resources/look/arrow_down.png);width:8px;height:5px;}"
    "QAbstractSpinBox::down-arrow:disabled,QAbstractSpinBox::down-arrow:off"
    "{image:url(:/look/Resources/look/arrow_down_disabled.png);}";

// A row of the page: a dark frame at least 34 pixels high with its layout.
QFrame* makeRow(QWidget* parent, QVBoxLayout* into, const char* name, QHBoxLayout** row, int minHeight = 34)
{
    // The frame is handed back for showing, hiding and disabling the whole row, and the layout
    // comes out through the last pointer so that the caller can fill it.
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    // The style sheet's row rules select on this property, not on object names. A frame without it
    // would lose the dark background and its labels and radio buttons their text colour.
    frame->setProperty("inputSourceRow", true);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setMinimumHeight(minHeight);
    // Given the frame as its parent, the layout reports that frame from parentWidget(). The make
    // functions below rely on this to parent their widgets to the right row.
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(6);
    into->addWidget(frame);
    *row = layout;
    return frame;
}

// A positive width is passed on as it is. Zero or less asks for a label free to take its natural
// size: the helper still needs a number, so it gets 10, and both width limits are lifted
// afterwards.
QLabel* makeLabel(QHBoxLayout* row, const char* name, const QString& text, int width)
{
    QLabel* label = addLabel(row, QString::fromLatin1(name), text, width > 0 ? width : 10);
    if (width <= 0) {
        label->setMinimumWidth(0);
        label->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    return label;
}

// Buttons take no focus, so clicking one does not by itself move the focus out of a size field.
// Otherwise a half-typed width or height would count as finished, because leaving the field ends
// the entry.
VUILIB::VToolButton* makeButton(QHBoxLayout* row, const char* name, int side)
{
    auto* button = new VUILIB::VToolButton(row->parentWidget());
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(side, side);
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    return button;
}

// With a height the button is fixed at 80 pixels wide. Without one, 80 is just the minimum, so a
// longer caption can widen it.
QRadioButton* makeRadio(QHBoxLayout* row, const char* name, const QString& text, int height = 0)
{
    auto* radio = new QRadioButton(text, row->parentWidget());
    radio->setObjectName(QString::fromLatin1(name));
    radio->setFocusPolicy(Qt::NoFocus);
    if (height > 0)
        radio->setFixedSize(80, height);
    else
        radio->setMinimumWidth(80);
    // Radio buttons placed in the same row share the frame as parent, and Qt then lets just one of
    // them be checked at a time.
    row->addWidget(radio);
    return radio;
}

// The field comes without a validator. setInputLimits adds one later, since positions and sizes
// have different limits.
QLineEdit* makeField(QHBoxLayout* row, const char* name)
{
    auto* edit = new QLineEdit(row->parentWidget());
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(80);
    row->addWidget(edit);
    return edit;
}

// One edge of the clipping: a right-aligned caption, a slider and a spin box.
QFrame* makeClipRow(QWidget* parent, QVBoxLayout* into, const char* frameName, const char* labelName,
                    const QString& text, const char* sliderName, const char* spinName, VSlider** slider,
                    QDoubleSpinBox** spin)
{
    // makeRow fills this pointer, and everything added afterwards goes into the new row from left
    // to right.
    QHBoxLayout* row = nullptr;
    QFrame* frame = makeRow(parent, into, frameName, &row);
    // The range of 0 to 100 given to the slider and the spin box below suits clipping by
    // proportion. In pixel mode setClipRanges replaces it with the side lengths of the source.
    QLabel* label = makeLabel(row, labelName, text, 75);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *slider = addSlider(row, sliderName, 0, 100);
    *spin = addDoubleSpinBox(row, spinName, 0, 100, 1);
    // Wide enough for "100.0000" beside the step buttons.
    (*spin)->setFixedSize(86, 22);
    (*spin)->setKeyboardTracking(true);
    addStretch(row, 20);
    return frame;
}

// Fields whose text is the size of a side: every number of at most five
// digits may be typed, so that a size is entered digit by digit; only a whole
// entry within the range counts, and an entry left below it becomes the
// smallest size.
class SideValidator : public VUILIB::VIntValidator
{
public:
    // The limits go to the base class unchanged, and validate reads the lower one back through
    // bottom().
    SideValidator(int bottom, int top, QObject* parent) : VUILIB::VIntValidator(bottom, top, parent) {}

    // The base class judges first, and its verdict stands unless it is Invalid. Only then does
    // this class ask whether the text could still grow into a valid size. With a lower limit of
    // 100, for example, typing 250 passes through 2 and 25, both of which must be let through.
    State validate(QString& input, int& pos) const override
    {
        const State state = VUILIB::VIntValidator::validate(input, pos);
        if (state != Invalid)
            return state;
        // For empty text or anything that is not a whole number, toInt leaves ok false, and the
        // entry stays Invalid.
        bool ok = false;
        const int value = input.toInt(&ok, 10);
        // toInt also takes a sign and surrounding blanks, so each character is checked as well:
        // "+5" converts to 5 but is refused here. The length limit stops leading zeros from piling
        // up, as in "000005".
        const bool digitsOnly = !input.isEmpty() && input.size() <= 5 &&
                                std::all_of(input.begin(), input.end(), [](QChar c) { return c.isDigit(); });
        // Intermediate keeps the text in the field without making it acceptable. A number at or
        // above the lower limit that the base class refused stays Invalid, so a digit that would
        // push the size past the top is not taken.
        return ok && digitsOnly && value >= 0 && value < bottom() ? Intermediate : Invalid;
    }
};

}  // namespace

// Builds the widget tree from the outside in: style sheet, scroll area, content widget with its
// layout, then the rows. No handler is connected yet, so the starting values set along the way
// cannot reach a model item.
void R6InputSrcArgPage::setupUi()
{
    setObjectName(QStringLiteral("R6InputSrcArgPage"));
    setWindowTitle(QStringLiteral("R6InputSrcArgPage"));
    resize(486, 569);
    // The page's style sheet before its children: set afterwards it would
    // style every widget below once more.
    setStyleSheet(QString::fromLatin1(kPageStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_ui.scrollArea = new QScrollArea(this);
    m_ui.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_ui.scrollArea->setFrameShape(QFrame::NoFrame);
    // The content widget follows the size of the viewport, so the rows stretch with the page.
    // Scroll bars come in once the rows no longer fit.
    m_ui.scrollArea->setWidgetResizable(true);
    outer->addWidget(m_ui.scrollArea);

    // Made inside the viewport, where the scroll area keeps it: moved there
    // once filled, all its widgets would be styled a second time.
    m_ui.scrollAreaWidgetContents = new QWidget(m_ui.scrollArea->viewport());
    m_ui.scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // This layout has to exist before the three row methods run, because they fetch it back from
    // the content widget.
    auto* content = new QVBoxLayout(m_ui.scrollAreaWidgetContents);
    content->setObjectName(QStringLiteral("verticalLayout_content"));
    // One pixel is left between neighbouring rows, where the background shows through as a
    // dividing line.
    content->setSpacing(1);
    content->setContentsMargins(0, 0, 0, 0);
    setupTopRows();
    setupPlacementRows();
    setupClipRows();
    // The expanding spacer takes up the spare height. Without it the rows themselves would be
    // stretched on a tall page.
    content->addItem(new QSpacerItem(20, 346, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_ui.scrollArea->setWidget(m_ui.scrollAreaWidgetContents);

    // Both calls work on widgets created by the row methods, so they come after all three.
    setImages();
    setInputLimits();
}

void R6InputSrcArgPage::setupTopRows()
{
    QWidget* parent = m_ui.scrollAreaWidgetContents;
    // The cast is unchecked and relies on setupUi having installed a QVBoxLayout on the content
    // widget.
    auto* content = static_cast<QVBoxLayout*>(parent->layout());
    // Each makeRow call points this at a new layout, so a widget lands in the row made last before
    // it. Moving a line past the next makeRow moves its widget to another row.
    QHBoxLayout* row = nullptr;

    m_ui.frame_name = makeRow(parent, content, "frame_name", &row, 36);
    m_ui.label_name = makeLabel(row, "label_name", tr("名称："), 75);
    // This caption is replaced before the page is used: the constructor ends with a refresh, which
    // either fills in the item's name or clears the label.
    m_ui.label_nameText = makeLabel(row, "label_nameText", tr("TextLabel"), 0);
    // The width matches kNameWidth in the page's code, the length to which the name is shortened.
    // Change the two together.
    m_ui.label_nameText->setMinimumWidth(150);
    m_ui.btn_Lock = makeButton(row, "btn_Lock", 16);
    m_ui.btn_Lock->setMaximumSize(16, 16);
    // Being checkable, the button has already switched when clicked is emitted, so
    // onBtnLockClicked can read the wanted state from it.
    m_ui.btn_Lock->setCheckable(true);
    addStretch(row, 20);

    m_ui.frame_layer = makeRow(parent, content, "frame_layer", &row);
    m_ui.label_15 = makeLabel(row, "label_15", tr("层级调整："), 80);
    m_ui.buttonGroup_2 = new QButtonGroup(this);
    m_ui.buttonGroup_2->setObjectName(QStringLiteral("buttonGroup_2"));
    // The group merely gathers four clicks into one signal. The buttons carry no checked state, so
    // there is nothing to be exclusive about.
    m_ui.buttonGroup_2->setExclusive(false);
    m_ui.btnMoveToTopLayer = makeButton(row, "btnMoveToTopLayer", 18);
    // In spite of its name, this button sends the item to the bottom layer: wireSlots pairs it
    // with kActionToBottom.
    m_ui.btnMoveToButtonLayer = makeButton(row, "btnMoveToButtonLayer", 18);
    m_ui.btnMoveUpLayer = makeButton(row, "btnMoveUpLayer", 18);
    m_ui.btnMoveDownLayer = makeButton(row, "btnMoveDownLayer", 18);
    for (VUILIB::VToolButton* b :
         {m_ui.btnMoveToTopLayer, m_ui.btnMoveToButtonLayer, m_ui.btnMoveUpLayer, m_ui.btnMoveDownLayer}) {
        b->setCheckable(false);
        m_ui.buttonGroup_2->addButton(b);
    }
    addStretch(row, 20);

    m_ui.frame_sigLost = makeRow(parent, content, "frame_sigLost", &row);
    m_ui.label_2 = makeLabel(row, "label_2", tr("信号丢失："), 80);
    // No button group is needed here. The two radio buttons are the only ones in this frame, and
    // that makes them exclude each other.
    m_ui.radio_blackScreen = makeRadio(row, "radio_blackScreen", tr("黑屏"));
    m_ui.radio_stopLastFrame = makeRadio(row, "radio_stopLastFrame", tr("定格最后一帧"));
    addStretch(row, 20);
}

// Position and size are plain text fields checked by validators, while transparency is a slider
// paired with a spin box. The two kinds are therefore wired and refreshed differently.
void R6InputSrcArgPage::setupPlacementRows()
{
    QWidget* parent = m_ui.scrollAreaWidgetContents;
    auto* content = static_cast<QVBoxLayout*>(parent->layout());
    QHBoxLayout* row = nullptr;

    m_ui.frame_pos = makeRow(parent, content, "frame_pos", &row);
    m_ui.label_pos = makeLabel(row, "label_pos", tr("位置："), 80);
    m_ui.label_xPos = makeLabel(row, "label_xPos", tr("X"), 0);
    m_ui.lineEdit_X = makeField(row, "lineEdit_X");
    m_ui.label_yPos = makeLabel(row, "label_yPos", tr("Y"), 0);
    m_ui.lineEdit_Y = makeField(row, "lineEdit_Y");
    addStretch(row, 20);

    m_ui.frame_size = makeRow(parent, content, "frame_size", &row);
    m_ui.label_size = makeLabel(row, "label_size", tr("显示尺寸："), 80);
    m_ui.label_width = makeLabel(row, "label_width", tr("W"), 0);
    m_ui.lineEdit_W = makeField(row, "lineEdit_W");
    m_ui.label_hight = makeLabel(row, "label_hight", tr("H"), 0);
    m_ui.lineEdit_H = makeField(row, "lineEdit_H");
    addStretch(row, 20);

    m_ui.frame_alpha = makeRow(parent, content, "frame_alpha", &row);
    m_ui.label = makeLabel(row, "label", tr("透明度："), 75);
    // The slider and the spin box are not connected to each other. Both report to onAlphaChanged,
    // and a refresh sets both from the same percentage.
    m_ui.slider_alpha = addSlider(row, "slider_alpha", 0, 100);
    m_ui.spinBox_alpha = addSpinBox(row, "spinBox_alpha", 0, 100, 65);
    addStretch(row, 20);
}

void R6InputSrcArgPage::setupClipRows()
{
    QWidget* parent = m_ui.scrollAreaWidgetContents;
    auto* content = static_cast<QVBoxLayout*>(parent->layout());
    QHBoxLayout* row = nullptr;

    m_ui.frame_cut = makeRow(parent, content, "frame_cut", &row);
    m_ui.label_7 = makeLabel(row, "label_7", tr("裁剪："), 75);
    m_ui.buttonGroup = new QButtonGroup(this);
    m_ui.buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    m_ui.radio_Rate = makeRadio(row, "radio_Rate", tr("按比例"), 22);
    m_ui.radio_Pixel = makeRadio(row, "radio_Pixel", tr("按像素"), 22);
    m_ui.buttonGroup->addButton(m_ui.radio_Rate);
    m_ui.buttonGroup->addButton(m_ui.radio_Pixel);
    // The handler listens to clicked, which setChecked does not emit, so choosing a start value
    // sends nothing. loadClipParams sets the real mode once an item with clipping is bound.
    m_ui.radio_Rate->setChecked(true);
    m_ui.btn_rstCut = makeButton(row, "btn_rstCut", 14);
    addStretch(row, 20);

    // The four edges keep the order top, bottom, left, right. The page's slider and spin box
    // arrays and edgeName use the same order, and there the index decides which parameter is
    // written.
    m_ui.frame_cutUp = makeClipRow(parent, content, "frame_cutUp", "label_3", tr("上："), "slider_Top", "spin_Top",
                                   &m_ui.slider_Top, &m_ui.spin_Top);
    m_ui.frame_cutDown = makeClipRow(parent, content, "frame_cutDown", "label_4", tr("下："), "slider_Bottom",
                                     "spin_Bottom", &m_ui.slider_Bottom, &m_ui.spin_Bottom);
    m_ui.frame_cutLeft = makeClipRow(parent, content, "frame_cutLeft", "label_5", tr("左："), "slider_Left",
                                     "spin_Left", &m_ui.slider_Left, &m_ui.spin_Left);
    m_ui.frame_cutRight = makeClipRow(parent, content, "frame_cutRight", "label_6", tr("右："), "slider_Right",
                                      "spin_Right", &m_ui.slider_Right, &m_ui.spin_Right);
}

void R6InputSrcArgPage::setImages()
{
    // The lock button gets two images where the others get one. It is also the only tool button
    // here that can be checked.
    m_ui.btn_Lock->setImage(kImages + QStringLiteral("btn_lock_dis_nor_hot_press.png"),
                            kImages + QStringLiteral("btn_lock2_dis_nor_hot_press.png"));
    // This is the text for an unlocked item. Each refresh from an item replaces it with the one
    // that fits the lock state.
    m_ui.btn_Lock->setToolTip(tr("锁定"));
    m_ui.btnMoveToTopLayer->setImage(kImages + QStringLiteral("btn_zhiding_dis_nor_hot_press.png"));
    m_ui.btnMoveToTopLayer->setToolTip(tr("置顶"));
    m_ui.btnMoveToButtonLayer->setImage(kImages + QStringLiteral("btn_zhidi_dis_nor_hot_press.png"));
    m_ui.btnMoveToButtonLayer->setToolTip(tr("置底"));
    m_ui.btnMoveUpLayer->setImage(kImages + QStringLiteral("btn_shangyiceng_dis_nor_hot_press.png"));
    m_ui.btnMoveUpLayer->setToolTip(tr("上移一层"));
    m_ui.btnMoveDownLayer->setImage(kImages + QStringLiteral("btn_xiayiceng_dis_nor_hot_press.png"));
    m_ui.btnMoveDownLayer->setToolTip(tr("下移一层"));
    m_ui.btn_rstCut->setImage(kImages + QStringLiteral("btn_huanyuan_dis_nor_hot_pre.png"));
    m_ui.btn_rstCut->setToolTip(tr("裁剪复位"));
}

void R6InputSrcArgPage::setInputLimits()
{
    // setValidator does not take ownership, so each validator is made a child of its own field and
    // is deleted along with it.
    m_ui.lineEdit_X->setValidator(new VUILIB::VIntValidator(0, kMaxCoordinate, m_ui.lineEdit_X));
    m_ui.lineEdit_Y->setValidator(new VUILIB::VIntValidator(0, kMaxCoordinate, m_ui.lineEdit_Y));
    // The sizes need SideValidator because their range starts at kMinSide. The positions start at
    // 0, where the plain validator suffices.
    m_ui.lineEdit_W->setValidator(new SideValidator(kMinSide, kMaxCoordinate, m_ui.lineEdit_W));
    m_ui.lineEdit_H->setValidator(new SideValidator(kMinSide, kMaxCoordinate, m_ui.lineEdit_H));
    // The range is whole percent. onAlphaChanged divides by 100 before storing, so 0 to 100
    // becomes 0.0 to 1.0.
    m_ui.slider_alpha->setRange(0, 100);
    m_ui.spinBox_alpha->setRange(0, 100);
}

// Runs after setupUi and after the list of watched editors is filled, but before the first
// refresh. By then updatePage can mute every editor that would otherwise call its handler.
void R6InputSrcArgPage::wireSlots()
{
    // A click is reported for user action and not for setChecked, so showing the lock state during
    // a refresh does not issue a lock command.
    connect(m_ui.btn_Lock, &QAbstractButton::clicked, this, &R6InputSrcArgPage::onBtnLockClicked);
    // Positions apply while typing: entering 120 into an empty field moves the window to 1, 12 and
    // then 120. textChanged also fires for setText, which is why the refresh mutes these fields.
    connect(m_ui.lineEdit_X, &QLineEdit::textChanged, this, &R6InputSrcArgPage::onPositionChange);
    connect(m_ui.lineEdit_Y, &QLineEdit::textChanged, this, &R6InputSrcArgPage::onPositionChange);
    // A size counts once its entry is finished: Enter or leaving the field.
    for (QLineEdit* field : {m_ui.lineEdit_W, m_ui.lineEdit_H})
        connect(field, &QLineEdit::textEdited, this, [this, field] { m_pendingSize.insert(field); });
    // Leaving a field fires this even if nothing was typed. onSizeEdited tells the cases apart by
    // m_pendingSize, which textEdited fills on typing and not on setText.
    connect(m_ui.lineEdit_W, &QLineEdit::editingFinished, this, &R6InputSrcArgPage::onSizeEdited);
    connect(m_ui.lineEdit_H, &QLineEdit::editingFinished, this, &R6InputSrcArgPage::onSizeEdited);

    // buttonClicked is overloaded for a button and for an id in Qt 5, hence the explicit choice.
    // The lambda then maps the button to its action number.
    connect(m_ui.buttonGroup_2, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton* button) {
                if (button == m_ui.btnMoveToTopLayer)
                    postLayerAction(kActionToTop);
                else if (button == m_ui.btnMoveToButtonLayer)
                    postLayerAction(kActionToBottom);
                else if (button == m_ui.btnMoveUpLayer)
                    postLayerAction(kActionUp);
                else if (button == m_ui.btnMoveDownLayer)
                    postLayerAction(kActionDown);
            });

    // The lambda passes the control along, so one handler serves all eight clip controls and finds
    // the edge by comparing pointers.
    for (VSlider* slider : {m_ui.slider_Top, m_ui.slider_Bottom, m_ui.slider_Left, m_ui.slider_Right})
        connect(slider, &QSlider::valueChanged, this,
                [this, slider](int value) { onClipEdgeChanged(slider, double(value)); });
    // Keyboard tracking is on for these spin boxes, so the handler runs for each valid value while
    // typing, not just at the end.
    for (QDoubleSpinBox* spin : {m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right})
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, spin](double value) { onClipEdgeChanged(spin, value); });
    // Both controls deliver whole percent to the same handler, so it need not know which one was
    // moved.
    connect(m_ui.slider_alpha, &QSlider::valueChanged, this, &R6InputSrcArgPage::onAlphaChanged);
    connect(m_ui.spinBox_alpha, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &R6InputSrcArgPage::onAlphaChanged);

    // Either radio button calls the same handler, which reads the checked state itself. Clicking
    // the one already checked runs it again with the same mode.
    connect(m_ui.radio_Rate, &QAbstractButton::clicked, this, &R6InputSrcArgPage::onClipModeChange);
    connect(m_ui.radio_Pixel, &QAbstractButton::clicked, this, &R6InputSrcArgPage::onClipModeChange);
    connect(m_ui.radio_blackScreen, &QAbstractButton::clicked, this, &R6InputSrcArgPage::onLostSigSrcState);
    connect(m_ui.radio_stopLastFrame, &QAbstractButton::clicked, this, &R6InputSrcArgPage::onLostSigSrcState);
    connect(m_ui.btn_rstCut, &QAbstractButton::clicked, this, &R6InputSrcArgPage::onRstCut);

    // The sliders are watched for press and release, and also for being hidden or disabled while
    // held, which ends a drag without a release.
    for (QObject* slider : {static_cast<QObject*>(m_ui.slider_Top), static_cast<QObject*>(m_ui.slider_Left),
                            static_cast<QObject*>(m_ui.slider_Bottom), static_cast<QObject*>(m_ui.slider_Right),
                            static_cast<QObject*>(m_ui.slider_alpha)})
        slider->installEventFilter(this);
    // The spin boxes are watched for the wheel. The list mixes QSpinBox and QDoubleSpinBox, so its
    // element type must be spelled out as their common base class.
    for (QAbstractSpinBox* spin : std::initializer_list<QAbstractSpinBox*>{
             m_ui.spinBox_alpha, m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right})
        spin->installEventFilter(this);
}
