/*
 * Builds the form for one timer record and carries the record's settings through it. The
 * constructor creates the controls, fills the lists and connects the slots; setData then loads a
 * record with the controls silenced, the slots follow the user's edits, and getParam writes the
 * result back. The text style lives in m_format, which the style slots update and getParam reads,
 * while the other settings are read straight from their controls. The variant decides which of the
 * record's two dates is edited and in which direction correctedTime limits it.
 */
#include "dialogs/timersettingpages.h"

#include "dialogs/pageform.h"
#include "ui/fontnames.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using PageForm::named;
using PageForm::tip;

// Enough for the eight rows visible at once: 8 x 22 pixels, 7 gaps of 4 and margins of 16 make
// 220. With both the time row and the duration row showing, the sum would be 246 and no longer
// fit, so a new row needs a larger value here.
constexpr int kPageHeight = 240;
// The smallest point size getParam stores. The size box accepts values from 1, because typing 30
// passes through 3, so this limit can only be applied when the record is read back.
constexpr int kMinimumPoints = 10;
// Seconds of one unit of the unit box: seconds, minutes, hours, days.
constexpr qint64 kUnitSeconds[] = {1, 60, 3600, 86400};

// File names are appended directly, so the closing slash has to stay.
const QString kStyleImages = QStringLiteral(":/subtitledialog/Resources/subtitledialog/");
const QString kUncheckedBox = QStringLiteral(":/dialog/Resources/dialog/btn_notcheck_dis_nor_hot_pre.png");
const QString kCheckedBox = QStringLiteral(":/dialog/Resources/dialog/btn_check_dis_nor_hot_pre.png");

}  // namespace

const VTimerPageVariant& VTimerPageVariant::countDownPage()
{
    // Static because each page keeps only a reference to its variant, which must outlive the page.
    // The empty braces take the struct's default values, which describe the count-down.
    static const VTimerPageVariant v{};
    return v;
}

const VTimerPageVariant& VTimerPageVariant::countUpPage()
{
    // The values are matched to the struct's fields by position, so a field added or moved there
    // must be added or moved here too. Note that the panel names are swapped against the
    // count-down: here the time panel is frame_2 and the duration panel frame_3.
    static const VTimerPageVariant v{false,      383,        90,          "frame_2", "label_4", "起始时间",
                                     "dateTimeEdit", "frame_3", "正计时长 ", "label_2", "已开始"};
    return v;
}

VCountDownDlg::VCountDownDlg() : VTimerSettingPage(VTimerPageVariant::countDownPage())
{
    setObjectName(QStringLiteral("VCountDownDlg"));
}

VPositiveTime::VPositiveTime() : VTimerSettingPage(VTimerPageVariant::countUpPage())
{
    setObjectName(QStringLiteral("VPositiveTime"));
}

VTimerSettingPage::VTimerSettingPage(const VTimerPageVariant& variant) : m_variant(variant)
{
    // Has to come first: the control pointers are null until it has run, and everything below uses
    // them.
    buildForm();
    m_bold->setImage(kStyleImages + "btn_wenzijiacu_dis_nor_hot_pre.png",
                     kStyleImages + "btn_selwenzijiacu_dis_nor_hot_pre.png");
    m_italic->setImage(kStyleImages + "btn_wenzixieti_dis_nor_hot_pre.png",
                       kStyleImages + "btn_selwenzixieti_dis_nor_hot_pre.png");
    m_underline->setImage(kStyleImages + "btn_wenzixiahuaxian_dis_nor_hot_pre.png",
                          kStyleImages + "btn_selwenzixiahuaxian_dis_nor_hot_pre.png");
    m_textColour->setImage(kStyleImages + "FColor.png", 4);
    m_backColour->setImage(kStyleImages + "icon_bgcolor.png", 4);
    for (VUILIB::VToolButton* box : {m_dayCheck, m_hourCheck, m_minuteCheck, m_secCheck, m_singleLine})
        box->setCheckBox(QImage(kUncheckedBox), QImage(kCheckedBox));
    // The size list and the current time are set before the connections are made, so this filling
    // does not run the slots and m_format stays untouched.
    m_fontSize->addItems({"10", "30", "50", "70", "100"});
    m_fontSize->setValidator(new VUILIB::VIntValidator(1, 500, m_fontSize));
    m_time->setDateTime(QDateTime::currentDateTime());

    for (VUILIB::VToolButton* b : {m_bold, m_italic, m_underline})
        connect(b, &QAbstractButton::clicked, this, &VTimerSettingPage::on_btn_clicked);
    for (VUILIB::VColorSelectBtn* b : {m_textColour, m_backColour})
        connect(b, &QAbstractButton::clicked, this, &VTimerSettingPage::on_btn_clicked);
    connect(m_fontSize, &QComboBox::currentTextChanged, this, &VTimerSettingPage::on_FontSizeChange);
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this,
            &VTimerSettingPage::on_fontComboBox_currentFontChanged);
    connect(m_time, &QDateTimeEdit::dateTimeChanged, this, &VTimerSettingPage::on_dateTimeChanged);
    connect(m_mode, &QComboBox::currentTextChanged, this, &VTimerSettingPage::on_TimerModelChange);

    // Filling the list in buildForm already made entry 0 current, so this call changes nothing and
    // emits no signal. That is why the rows are set explicitly on the next line.
    m_mode->setCurrentIndex(0);
    showRowsOfMode(true);
    setFixedHeight(kPageHeight);
}

void VTimerSettingPage::buildForm()
{
    resize(m_variant.width, kPageHeight);
    setMinimumWidth(m_variant.width);
    auto* rows = named(new QVBoxLayout(this), "verticalLayout");
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(4);

    // Row 1: family, size, text colour, bold, italic, underline, background.
    auto* style = new QHBoxLayout;
    style->setSpacing(4);
    m_fontBox = named(new VFontComboBox(this), "fontComboBox");
    m_fontBox->setEditable(false);
    m_fontBox->setFixedSize(100, 22);
    m_fontSize = named(new QComboBox(this), "cbFontSize");
    m_fontSize->setEditable(true);
    m_fontSize->setFixedSize(80, 22);
    m_textColour = named(new VUILIB::VColorSelectBtn(this), "btnFColor");
    m_textColour->setFixedSize(26, 22);
    m_textColour->setToolTip(tip(tr("字体颜色") + ":", tr("点击设置字体颜色")));
    auto styleButton = [this](const char* name, const QString& tooltip) {
        auto* b = named(new VUILIB::VToolButton(this), name);
        b->setFixedSize(26, 22);
        b->setCheckable(true);
        b->setToolTip(tooltip);
        return b;
    };
    m_bold = styleButton("btnBold", tip(tr("加粗:"), tr("将文本加粗")));
    m_italic = styleButton("btnItal", tip(tr("斜体"), tr("将文本变为斜体")));
    m_underline = styleButton("btnUnder", tip(tr("下划线"), tr("为文本添加下划线")));
    auto* backLabel = named(new QLabel(tr("背景"), this), "label_6");
    backLabel->setFixedSize(30, 20);
    backLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_backColour = named(new VUILIB::VColorSelectBtn(this), "btnBKColor");
    m_backColour->setFixedSize(26, 22);
    m_backColour->setToolTip(tip(tr("背景颜色") + ":", tr("点击设置背景颜色")));
    for (QWidget* w : std::initializer_list<QWidget*>{m_fontBox, m_fontSize, m_textColour, m_bold, m_italic,
                                                      m_underline, backLabel, m_backColour})
        style->addWidget(w);
    style->addStretch();
    rows->addLayout(style);

    // Rows 2 to 9: a label column and the editors.
    auto row = [&](QWidget* holder, const char* labelName, const QString& text) {
        // Without a holder the layout starts with no parent, and its label gets one when plainRow
        // adds the line to the page's layout. With a holder the line fills that frame, so hiding
        // the frame hides the label and the editor together.
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* l = named(new QLabel(text, holder), labelName);
        l->setFixedWidth(m_variant.labelWidth);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(l);
        return line;
    };
    auto plainRow = [&](const char* labelName, const QString& text, QWidget* editor) {
        auto* line = row(nullptr, labelName, text);
        line->addWidget(editor);
        line->addStretch();
        rows->addLayout(line);
    };
    auto fixed = [](QWidget* w, int width) {
        w->setFixedSize(width, 22);
        return w;
    };

    m_name = named(new QLineEdit(tr("计时"), this), "lineEdit_name");
    plainRow("label_13", tr("名称       "), fixed(m_name, 268));
    m_prefix = named(new QLineEdit(tr(m_variant.prefixText), this), "lineEdit_prefix");
    plainRow("label_12", tr("固定文字 "), fixed(m_prefix, 268));
    m_mode = named(new QComboBox(this), "timerModelCom");
    // The order matters: setData and getParam take index 0 as relative, and on_TimerModelChange
    // compares against the first text.
    m_mode->addItems({tr("相对时间"), tr("绝对时间")});
    plainRow("label_3", tr("计时方式 "), fixed(m_mode, 268));

    m_timeRow = named(new QFrame(this), m_variant.timePanel);
    auto* timeLine = row(m_timeRow, m_variant.timeLabel, tr(m_variant.timeLabelText));
    m_time = named(new QDateTimeEdit(m_timeRow), m_variant.timeEdit);
    m_time->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    timeLine->addWidget(fixed(m_time, 268));
    timeLine->addStretch();
    rows->addWidget(m_timeRow);

    m_durationRow = named(new QFrame(this), m_variant.durationPanel);
    auto* durationLine = row(m_durationRow, "timeLength_label", tr(m_variant.durationLabelText));
    m_number = named(new QSpinBox(m_durationRow), "spinBox");
    // A stored number outside this range is clamped by the spin box when loaded: 12000 shows as
    // 9999, and getParam then writes 9999.
    m_number->setRange(0, 9999);
    m_unit = named(new QComboBox(m_durationRow), "comboBox");
    // Must keep the order of kUnitSeconds, since the index of the chosen entry picks the factor
    // there and is also what the record stores.
    m_unit->addItems({tr("秒"), tr("分"), tr("时"), tr("天")});
    durationLine->addWidget(fixed(m_number, 138));
    durationLine->addWidget(fixed(m_unit, 125));
    durationLine->addStretch();
    rows->addWidget(m_durationRow);

    auto* units = named(new QFrame(this), "frame");
    auto* unitLine = new QHBoxLayout(units);
    unitLine->setContentsMargins(0, 0, 0, 0);
    unitLine->setSpacing(2);
    auto unitBox = [&](const char* name, const QString& text) {
        auto* b = named(new VUILIB::VToolButton(units), name);
        b->setText(text);
        b->setFixedHeight(22);
        b->setMinimumWidth(48);
        unitLine->addWidget(b);
        return b;
    };
    m_dayCheck = unitBox("dayCheck", tr("天"));
    m_hourCheck = unitBox("hourCheck", tr("时"));
    m_minuteCheck = unitBox("minuteCheck", tr("分"));
    m_secCheck = unitBox("secCheck", tr("秒"));
    unitLine->addStretch();
    plainRow(m_variant.modeLabel, tr("显示模式 "), units);

    m_viewStyle = named(new QComboBox(this), "viewFornatCom");
    // Entry 0 stands for _bViewMode true and entry 1 for false.
    m_viewStyle->addItems({tr("天 00小时00分钟00秒"), tr("天 00:00:00")});
    plainRow("timeLength_label_2", tr("显示风格 "), fixed(m_viewStyle, 268));
    m_singleLine = named(new VUILIB::VToolButton(this), "SingleLineCHK");
    m_singleLine->setText(tr("单行显示"));
    m_singleLine->setFixedHeight(22);
    m_singleLine->setMinimumWidth(90);
    // The label has no text but keeps its fixed width, which lines the box up with the editors
    // above.
    plainRow("timeLength_label_3", QString(), m_singleLine);
    rows->addStretch();
}

// Compares whole seconds, the finest step the editor displays. With now at 10:00:00.700, a target
// of 10:00:00.000 is in the same second and is kept, while 09:59:59 is replaced by now on the
// count-down page.
QDateTime VTimerSettingPage::correctedTime(const QDateTime& value, const QDateTime& now) const
{
    const qint64 at = value.toSecsSinceEpoch();
    const qint64 nowAt = now.toSecsSinceEpoch();
    if (m_variant.countDown ? at < nowAt : at > nowAt)
        return now;
    return value;
}

// Swaps the two frames so that one is visible at a time. The hidden editor keeps its value, and
// getParam still reads it.
void VTimerSettingPage::showRowsOfMode(bool relative)
{
    m_durationRow->setVisible(relative);
    m_timeRow->setVisible(!relative);
}

void VTimerSettingPage::setData(void* record)
{
    if (!record)
        return;
    const auto& info = *static_cast<const st_CountDownMediaStru::_CountDownInfo*>(record);
    // The controls are filled from the record without their slots: the format
    // is set here whole, and a family the system lacks must not replace the
    // stored one merely because the family box shows its nearest match.
    m_format = QTextCharFormat();
    m_format.setFont(info.font);
    // pointSize() is -1 for a font sized in pixels. It is taken as 0 here, and getParam raises it
    // to the minimum unless a size is chosen first.
    const int points = info.font.pointSize() > 0 ? info.font.pointSize() : 0;
    m_format.setFontPointSize(points);
    m_format.setBackground(info._bkgColor);
    m_format.setForeground(info._color);

    const QList<QWidget*> controls{m_fontBox, m_fontSize, m_bold,   m_italic,   m_underline, m_name,
                                   m_prefix,  m_mode,     m_time,   m_number,   m_unit,      m_viewStyle,
                                   m_dayCheck, m_hourCheck, m_minuteCheck, m_secCheck, m_singleLine};
    // The blockers last until the function returns, so every setter below works silently. Whatever
    // a slot would have done has to be done by hand here, as with the time correction and the
    // rows.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* w : controls)
        blockers.push_back(std::make_unique<QSignalBlocker>(w));

    m_dayCheck->setChecked(info._bDayShow);
    m_hourCheck->setChecked(info._bHourShow);
    m_minuteCheck->setChecked(info._bMinuteShow);
    m_secCheck->setChecked(info._bSecShow);
    m_prefix->setText(info._prefixStr);
    m_fontSize->setEditText(QString::number(points));
    m_singleLine->setChecked(!info._bMultiLine);
    m_backColour->setColor(info._bkgColor);
    m_textColour->setColor(info._color);
    m_bold->setChecked(info.font.bold());
    m_italic->setChecked(info.font.italic());
    m_underline->setChecked(info.font.underline());
    const QDateTime& time = m_variant.countDown ? info._strTargetDate : info._strBeginDate;
    // on_dateTimeChanged is blocked, so the correction is made here. An expired count-down target
    // therefore shows as the current time, and the record itself changes only through getParam.
    m_time->setDateTime(correctedTime(time, QDateTime::currentDateTime()));
    m_number->setValue(info._iNum);
    // An index outside the list leaves the box with no selection, index -1, which getParam has to
    // cope with.
    m_unit->setCurrentIndex(info._iUnit);
    m_viewStyle->setCurrentIndex(info._bViewMode ? 0 : 1);
    m_fontBox->setCurrentFont(info.font);
    m_name->setText(info.name);
    m_mode->setCurrentIndex(info._bRelative ? 0 : 1);
    // Needed because the silenced mode box does not reach on_TimerModelChange.
    showRowsOfMode(info._bRelative);
}

// Stores the time and the duration whichever mode is chosen, so switching modes later loses
// neither. Of the record's two dates, only the one this variant edits is written.
void VTimerSettingPage::getParam(void* record)
{
    if (!record)
        return;
    auto& info = *static_cast<st_CountDownMediaStru::_CountDownInfo*>(record);
    info.name = m_name->text();
    info._prefixStr = m_prefix->text();
    // Catches small sizes and the 0 left by an empty box: a typed 3 is stored as 10. The page's
    // own format is raised too, while the size box keeps its text.
    if (m_format.fontPointSize() < kMinimumPoints)
        m_format.setFontPointSize(kMinimumPoints);
    info.font = m_format.font();
    info._color = m_format.foreground().color();
    info._bkgColor = m_format.background().color();
    info._bRelative = m_mode->currentIndex() == 0;
    (m_variant.countDown ? info._strTargetDate : info._strBeginDate) = m_time->dateTime();
    info._iNum = m_number->value();
    info._iUnit = m_unit->currentIndex();
    // Limits only the table index: with no unit selected the record gets -1 in _iUnit, and the
    // length is counted in seconds.
    const int unit = std::clamp(info._iUnit, 0, 3);
    // For example, 3 with the unit at index 2 gives 3 x 3600 = 10800 seconds.
    info._timingLength = qint64(info._iNum) * kUnitSeconds[unit];
    info._bDayShow = m_dayCheck->isChecked();
    info._bHourShow = m_hourCheck->isChecked();
    info._bMinuteShow = m_minuteCheck->isChecked();
    info._bSecShow = m_secCheck->isChecked();
    info._bViewMode = m_viewStyle->currentIndex() == 0;
    info._bMultiLine = !m_singleLine->isChecked();
}

// One slot for all the style buttons, told apart by sender(), so calling it directly rather than
// through a signal does nothing. A checkable button has already switched when clicked arrives, so
// isChecked() gives the new state. A loaded weight between normal and bold survives until the bold
// button is clicked.
void VTimerSettingPage::on_btn_clicked()
{
    QObject* from = sender();
    if (from == m_textColour)
        PageForm::chooseBrushColour(m_format, QTextFormat::ForegroundBrush, m_textColour);
    else if (from == m_backColour)
        PageForm::chooseBrushColour(m_format, QTextFormat::BackgroundBrush, m_backColour);
    else if (from == m_bold)
        m_format.setFontWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal);
    else if (from == m_italic)
        m_format.setFontItalic(m_italic->isChecked());
    else if (from == m_underline)
        m_format.setFontUnderline(m_underline->isChecked());
}

// Runs on each keystroke as well as on a choice from the list. Text that is not a number,
// including an empty box, gives 0.
void VTimerSettingPage::on_FontSizeChange(const QString& text)
{
    m_format.setFontPointSize(text.toInt());
}

void VTimerSettingPage::on_fontComboBox_currentFontChanged(const QFont& font)
{
    // Takes the family alone, so the size, weight and slant already in the format are kept.
    m_format.setFontFamily(font.family());
}

void VTimerSettingPage::on_dateTimeChanged(const QDateTime& value)
{
    const QDateTime corrected = correctedTime(value, QDateTime::currentDateTime());
    // Setting the time emits dateTimeChanged again and re-enters this slot. The recursion ends
    // when correctedTime returns the value unchanged, which it does while the clock is still in
    // the same second.
    if (corrected != value)
        m_time->setDateTime(corrected);
}

void VTimerSettingPage::on_TimerModelChange(const QString& text)
{
    // The text must match the first entry added in buildForm, translation included; if only one of
    // them is changed, choosing relative time would show the wrong row.
    showRowsOfMode(text == tr("相对时间"));
}
