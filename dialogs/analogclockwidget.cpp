/*
 * Builds the clock settings page and its live preview. The preview's record is the one place the
 * edited settings live: a control's signal reaches its slot, the slot edits a copy of the record
 * through applyChange, and the copy goes back to the preview, which repaints. loadControls carries
 * values the other way, from the record into the controls. The slots are already connected when it
 * runs, so loading fires them too and they write back what was just loaded. Colours take one extra
 * step through a replaceable picker function shared by all pages.
 */
#include "dialogs/analogclockwidget.h"

#include "core/configer.h"
#include "core/registrations/startupconstants.h"
#include "dialogs/pageform.h"
#include "media/analogclockpainter.h"
#include "ui/fontnames.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

// ---- the preview ---------------------------------------------------------------

SimulateClock::SimulateClock(QWidget* parent) : QWidget(parent)
{
    // The timer is a child of the widget and dies with it. It repaints the face even when no
    // setting changes.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_timer->start(500);
}

// Copies field by field. A field left out here keeps the preview's old value, so a new setting
// edited through applyChange is lost unless it is added to this list as well.
void SimulateClock::setClockInfo(const st_SimulateClockMediaStru::_SimulateClockInfo& other)
{
    info.font = other.font;
    info.hourHandColor = other.hourHandColor;
    info.minuteHandColor = other.minuteHandColor;
    info.secondHandColor = other.secondHandColor;
    info.secondPointColor = other.secondPointColor;
    info.minutePointColor = other.minutePointColor;
    info.fixedText = other.fixedText;
    info.backColor = other.backColor;
    info.fontColor = other.fontColor;
    info.state = other.state;
    // Only queues a repaint, so the many calls made while the page loads are merged by Qt instead
    // of each drawing the face.
    update();
}

// The face itself is drawn by paintAnalogClock from the record, so a change to its look belongs
// there and not in this widget.
void SimulateClock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAnalogClock(painter, info);
}

// ---- the page ------------------------------------------------------------------

namespace {

using PageForm::named;
using PageForm::tip;

// One picker for the whole program, made on first use. It is empty until setColorPicker fills it,
// and colorPicker() handles that empty state.
VClockWidget::ColorPicker& pickerSlot()
{
    static VClockWidget::ColorPicker picker;
    return picker;
}

bool dialogPick(QColor& colour)
{
    return PageForm::chooseColour(colour);
}

QLabel* label(const char* objectName, const QString& text, QWidget* parent, int minimumWidth = 0)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(objectName));
    // Zero leaves the width to the text. The empty labels made with 10 serve as small gaps between
    // the controls of a row.
    if (minimumWidth)
        l->setMinimumWidth(minimumWidth);
    return l;
}

}  // namespace

// Takes effect for every page at its next colour choice. Passing an empty function brings the
// default dialog back.
void VClockWidget::setColorPicker(ColorPicker picker)
{
    pickerSlot() = std::move(picker);
}

// Returns a copy, so a choice in progress keeps its own function even if the picker is replaced
// meanwhile.
VClockWidget::ColorPicker VClockWidget::colorPicker()
{
    return pickerSlot() ? pickerSlot() : ColorPicker(dialogPick);
}

// The order matters: build and name the widgets, connect the slots by name, fill the size list,
// take over the caller's settings, then load the controls from them.
VClockWidget::VClockWidget(const st_SimulateClockMediaStru::_SimulateClockInfo* info, QWidget* parent)
    : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VClockWidget"));
    resize(747, 558);
    auto* outer = named(new QVBoxLayout(this), "verticalLayout_2");
    auto* rows = named(new QWidget(this), "bbb");
    auto* rowsLayout = named(new QVBoxLayout(rows), "verticalLayout");

    // Row 1: font, size, style, background and text colours.
    auto* row1 = named(new QHBoxLayout, "horizontalLayout_3");
    auto* fontRow = named(new QHBoxLayout, "horizontalLayout");
    m_font = named(new VFontComboBox(rows), "font");
    m_fontSize = named(new QComboBox(rows), "fontSize");
    m_fontSize->setEditable(true);
    m_fontSize->setMinimumWidth(70);
    // The stretch factors share the width 7 to 3 between the family box and the size box.
    fontRow->addWidget(m_font, 7);
    fontRow->addWidget(m_fontSize, 3);
    row1->addLayout(fontRow);
    auto* styleRow = named(new QHBoxLayout, "horizontalLayout_2");
    // Adds each button to the row as it is made, so the order of the calls below is the order on
    // screen.
    auto styleButton = [&](const char* name, const QString& letter, const QString& tooltip) {
        auto* button = named(new VUILIB::VToolButton(rows), name);
        // The style strips of these buttons are not among the program's
        // resources: each is a small check box with its letter instead.
        button->setFixedSize(40, 22);
        button->setText(letter);
        button->setCheckBoxD();
        button->setToolTip(tooltip);
        styleRow->addWidget(button);
        return button;
    };
    m_bold = styleButton("bold", QStringLiteral("B"), tip(tr("加粗:"), tr("将文本加粗")));
    m_italic = styleButton("italic", QStringLiteral("I"), tip(tr("斜体") + ":", tr("将文本变为斜体")));
    m_underline = styleButton("underline", QStringLiteral("U"), tip(tr("下划线") + ":", tr("为文本添加下划线")));
    row1->addLayout(styleRow);
    row1->addWidget(label("label", tr("背景颜色"), rows));
    m_backColor = named(new VUILIB::VColorSelectBtn(rows), "backColor");
    m_backColor->setFixedSize(26, 22);
    row1->addWidget(m_backColor);
    row1->addWidget(label("label_8", tr("字体颜色"), rows));
    m_fontColor = named(new VUILIB::VColorSelectBtn(rows), "fontColor");
    m_fontColor->setFixedSize(26, 22);
    row1->addWidget(m_fontColor);
    row1->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rowsLayout->addLayout(row1);

    // Row 2: tick and hand colours.
    auto* row2 = named(new QHBoxLayout, "horizontalLayout_4");
    auto colourButton = [&](const char* name) {
        auto* button = named(new QPushButton(rows), name);
        button->setFixedSize(20, 20);
        return button;
    };
    row2->addWidget(label("label_5", tr("分标"), rows));
    row2->addWidget(m_minitePoint = colourButton("minitePoint"));
    row2->addWidget(label("label_9", QString(), rows, 10));
    row2->addWidget(label("label_6", tr("秒标"), rows));
    row2->addWidget(m_secondPoint = colourButton("secondPoint"));
    row2->addWidget(label("label_10", QString(), rows, 10));
    row2->addWidget(label("label_2", tr("时针"), rows));
    row2->addWidget(m_hourHand = colourButton("hourHand"));
    row2->addWidget(label("label_11", QString(), rows, 10));
    row2->addWidget(label("label_3", tr("分针"), rows));
    row2->addWidget(m_miniteHand = colourButton("miniteHand"));
    row2->addWidget(label("label_12", QString(), rows, 10));
    row2->addWidget(label("label_4", tr("秒针"), rows));
    row2->addWidget(m_secondHand = colourButton("secondHand"));
    row2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rowsLayout->addLayout(row2);

    // Row 3: the caption.
    auto* row3 = named(new QHBoxLayout, "horizontalLayout_6");
    row3->addWidget(label("label_7", tr("固定文字"), rows));
    row3->addWidget(m_fixedText = named(new QLineEdit(rows), "fixedText"));
    row3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rowsLayout->addLayout(row3);

    // Row 4: the date lines.
    auto* row4 = named(new QHBoxLayout, "horizontalLayout_7");
    auto checkBox = [&](const char* name, const QString& text) {
        auto* box = named(new VUILIB::VToolButton(rows), name);
        box->setText(text);
        return box;
    };
    row4->addWidget(m_checkDate = checkBox("checkDate", tr("日期")));
    row4->addWidget(label("label_13", QString(), rows, 10));
    row4->addWidget(m_checkWeek = checkBox("checkWeek", tr("星期")));
    row4->addWidget(label("label_14", QString(), rows, 10));
    row4->addWidget(m_checkLuar = checkBox("checkLuar", tr("阴历")));
    row4->addWidget(label("label_15", QString(), rows, 10));
    row4->addWidget(m_checkMult = checkBox("checkMult", tr("多行")));
    m_checkMult->setMinimumWidth(100);
    row4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rowsLayout->addLayout(row4);

    m_preview = named(new SimulateClock(this), "widget");
    m_preview->setMinimumSize(200, 200);
    outer->addWidget(rows, 3);
    outer->addWidget(m_preview, 7);
    // Links slots to child widgets by object name: a child named "hourHand" gets
    // on_hourHand_clicked. Renaming a widget or a slot alone silently cuts that link, and a widget
    // made after this call would not be connected.
    QMetaObject::connectSlotsByName(this);

    m_backColor->setImage(QStringLiteral(":/subtitledialog/Resources/subtitledialog/icon_bgcolor.png"), 4);
    m_fontColor->setImage(QStringLiteral(":/subtitledialog/Resources/subtitledialog/FColor.png"), 4);
    // The box is hidden, not removed: loadControls still sets it, so bit 4 of a loaded state is
    // kept although the user cannot see it.
    if (readRegistryValue(QStringLiteral("Language"), 0).toInt() == 1)
        m_checkLuar->hide();
    // The size slot is live by now, and filling an empty combo box can select its first entry and
    // write that size into the preview. The caller's settings therefore have to be applied after
    // this line.
    m_fontSize->addItems(ClockPanel::fontSizeList);
    m_fontSize->setValidator(new QIntValidator(1, 100, this));
    setWindowTitle(tr("模拟时钟"));
    // With a null pointer the page goes on with the preview's own record. The caller's record is
    // only read; the result is fetched with clockInfo().
    if (info)
        m_preview->setClockInfo(*info);
    loadControls();
}

// A reference to the live record, which changes with each edit and ends with the page. Copy it if
// it has to last longer.
const st_SimulateClockMediaStru::_SimulateClockInfo& VClockWidget::clockInfo() const
{
    return m_preview->info;
}

// The way by which the slots write settings: copy, change, hand back, repaint. The change may run
// a modal dialog, as chooseColor does, so nothing else should write the preview's record in the
// meantime; the older copy would overwrite it.
void VClockWidget::applyChange(const std::function<void(st_SimulateClockMediaStru::_SimulateClockInfo&)>& change)
{
    st_SimulateClockMediaStru::_SimulateClockInfo copy = m_preview->info;
    change(copy);
    m_preview->setClockInfo(copy);
}

void VClockWidget::loadControls()
{
    // Has to be a copy. The setters below fire slots that write to the preview's record, so a
    // reference could change halfway through and later controls would load altered values.
    const st_SimulateClockMediaStru::_SimulateClockInfo i = m_preview->info;
    m_font->setCurrentText(i.font.family());
    // A font sized in pixels has point size -1. The box then gets "-1", and the size slot ignores
    // it because it is not above zero.
    m_fontSize->setCurrentText(QString::number(i.font.pointSize()));
    m_bold->setChecked(i.font.bold());
    m_italic->setChecked(i.font.italic());
    m_underline->setChecked(i.font.underline());
    showButtonColor(m_backColor, i.backColor);
    showButtonColor(m_fontColor, i.fontColor);
    showButtonColor(m_miniteHand, i.minuteHandColor);
    showButtonColor(m_secondHand, i.secondHandColor);
    showButtonColor(m_hourHand, i.hourHandColor);
    showButtonColor(m_minitePoint, i.minutePointColor);
    showButtonColor(m_secondPoint, i.secondPointColor);
    m_fixedText->setText(i.fixedText);
    // A Qt button ignores setChecked until it is checkable, so the check-box mode is set before
    // the states.
    for (VUILIB::VToolButton* box : {m_checkDate, m_checkWeek, m_checkLuar, m_checkMult})
        box->setCheckBoxD();
    // The state is a bit set: 1 date, 2 weekday, 4 lunar date, 8 several lines. A state of 5 is 1
    // + 4 and ticks date and lunar date only. The four toggle slots must use the same bits.
    m_checkDate->setChecked(i.state & 1);
    m_checkWeek->setChecked(i.state & 2);
    m_checkLuar->setChecked(i.state & 4);
    m_checkMult->setChecked(i.state & 8);
    update();
}

// The picker works on a QColor of its own, so the record changes only when it returns true; a
// cancelled choice leaves the colour as it was.
void VClockWidget::pickColor(VColorRecord& colour)
{
    QColor chosen = clockColor(colour);
    if (colorPicker()(chosen))
        colour = clockColorRecord(chosen);
}

void VClockWidget::showButtonColor(QWidget* button, const VColorRecord& colour)
{
    const QColor c = clockColor(colour);
    // This test is what makes the cast below valid: only these two members are VColorSelectBtn.
    // Another button of that type has to be added here, or it would get a style sheet instead.
    if (button == m_backColor || button == m_fontColor) {
        static_cast<VUILIB::VColorSelectBtn*>(button)->setColor(c);
        return;
    }
    // The toolkit reads rgba() only with four values: the colour is shown opaque with rgb().
    button->setStyleSheet(QStringLiteral("background-color:rgb(%1,%2,%3);").arg(c.red()).arg(c.green()).arg(c.blue()));
}

// The member pointer selects which colour of the copied record is edited. The button is redrawn
// from that field in either case, so after a cancelled choice it simply shows the old colour
// again.
void VClockWidget::chooseColor(VColorRecord st_SimulateClockMediaStru::_SimulateClockInfo::*field, QWidget* button)
{
    applyChange([&](st_SimulateClockMediaStru::_SimulateClockInfo& i) {
        pickColor(i.*field);
        showButtonColor(button, i.*field);
    });
}

// Changes one bit and keeps the others: state 5 with bit 2 switched on becomes 7, and state 5 with
// bit 4 switched off becomes 1.
void VClockWidget::setStateBit(int bit, bool on)
{
    applyChange([bit, on](st_SimulateClockMediaStru::_SimulateClockInfo& i) { i.state = on ? i.state | bit : i.state & ~bit; });
}

void VClockWidget::on_font_currentTextChanged(const QString& text)
{
    applyChange([&text](auto& i) { i.font.setFamily(text); });
}

void VClockWidget::on_fontSize_currentTextChanged(const QString& text)
{
    // toInt gives 0 for text that is no number, such as the box emptied while typing. The font
    // then keeps its last size until a positive number is entered.
    const int size = text.toInt();
    applyChange([size](auto& i) {
        if (size > 0)
            i.font.setPointSize(size);
    });
}

// The style slots also run when loadControls changes a tick; they then store the value that came
// from the record, so nothing is altered.
void VClockWidget::on_bold_toggled(bool on)
{
    applyChange([on](auto& i) { i.font.setBold(on); });
}

void VClockWidget::on_italic_toggled(bool on)
{
    applyChange([on](auto& i) { i.font.setItalic(on); });
}

void VClockWidget::on_underline_toggled(bool on)
{
    applyChange([on](auto& i) { i.font.setUnderline(on); });
}

// Each colour slot pairs one field with one button. loadControls uses the same pairs, so change
// both together.
void VClockWidget::on_backColor_clicked()
{
    chooseColor(&st_SimulateClockMediaStru::_SimulateClockInfo::backColor, m_backColor);
}

void VClockWidget::on_fontColor_clicked()
{
    chooseColor(&st_SimulateClockMediaStru::_SimulateClockInfo::fontColor, m_fontColor);
}

// The slot has to keep the spelling "minite" of the object name to be connected, while the
// record's field is spelled "minute".
void VClockWidget::on_minitePoint_clicked()
{
    chooseColor(&st_SimulateClockMediaStru::_SimulateClockInfo::minutePointColor, m_minitePoint);
}

void VClockWidget::on_secondPoint_clicked()
{
    chooseColor(&st_SimulateClockMediaStru::_SimulateClockInfo::secondPointColor, m_secondPoint);
}

void VClockWidget::on_hourHand_clicked()
{
    chooseColor(&st_SimulateClockMediaStru::_SimulateClockInfo::hourHandColor, m_hourHand);
}

void VClockWidget::on_miniteHand_clicked()
{
    chooseColor(&st_SimulateClockMediaStru::_SimulateClockInfo::minuteHandColor, m_miniteHand);
}

void VClockWidget::on_secondHand_clicked()
{
    chooseColor(&st_SimulateClockMediaStru::_SimulateClockInfo::secondHandColor, m_secondHand);
}

// The number passed is the mask that loadControls tests for this box.
void VClockWidget::on_checkDate_toggled(bool on)
{
    setStateBit(1, on);
}

void VClockWidget::on_checkWeek_toggled(bool on)
{
    setStateBit(2, on);
}

void VClockWidget::on_checkLuar_toggled(bool on)
{
    setStateBit(4, on);
}

void VClockWidget::on_checkMult_toggled(bool on)
{
    setStateBit(8, on);
}

// Runs for every typed character, so the preview follows the typing; an empty text is stored too.
void VClockWidget::on_fixedText_textChanged(const QString& text)
{
    applyChange([&text](auto& i) { i.fixedText = text; });
}
