/*
 * Edits the settings of a date and time clock. The page keeps the pointer handed to setData and
 * works on that record: fonts and colours are written into it as soon as they are chosen, the
 * other fields when the date style or the fixed text changes. getParam then puts together the
 * result from the controls and, for font and colours, from the record. The combo box index doubles
 * as the style number that datePattern and styleOfFormat translate to and from a date format.
 */
#include "dialogs/clocksettingdlg.h"

#include "core/configer.h"
#include "dialogs/pageform.h"
#include "ui/fontnames.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {

constexpr int kWidth = 487;
constexpr int kHeight = 131;

using PageForm::named;

// The tooltip of the page: the heading and a colon in bold, over the line.
QString tip(const QString& heading, const QString& line)
{
    return PageForm::tip(heading + QLatin1Char(':'), line);
}

// Right-aligned, so that each caption ends next to its field.
QLabel* label(const char* objectName, const QString& text, QWidget* parent, const QRect& at)
{
    auto* l = named(new QLabel(text, parent), objectName);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(at);
    return l;
}

}  // namespace

VClockSettingDlg::VClockSettingDlg()
{
    setObjectName(QStringLiteral("VClockSettingDlg"));
    // The controls stand at fixed coordinates, so the page must not be resized; a new row also
    // needs a larger height constant.
    setFixedSize(kWidth, kHeight);

    // Row 1: font, font colour, background colour.
    label("label_14", tr("字体："), this, QRect(0, 8, 80, 22));
    // This text stands only until setData calls showFont.
    m_font = named(new QPushButton(QStringLiteral("宋体,9pt"), this), "pushButton_font");
    m_font->setGeometry(86, 8, 101, 23);
    m_fontColour = named(new VUILIB::VColorSelectBtn(this), "pushButton_fontClr");
    m_fontColour->setGeometry(195, 8, 26, 22);
    m_fontColour->setFixedSize(26, 22);
    m_fontColour->setToolTip(tip(tr("字体颜色"), tr("点击设置字体颜色")));
    label("label_6", tr("背景："), this, QRect(228, 8, 60, 22));
    m_backColour = named(new VUILIB::VColorSelectBtn(this), "pushButton_bkgClor");
    m_backColour->setGeometry(294, 8, 26, 22);
    m_backColour->setFixedSize(26, 22);
    m_backColour->setToolTip(tip(tr("背景颜色"), tr("点击设置背景颜色")));

    // Row 2: the date style.
    label("label_9", tr("日期风格："), this, QRect(0, 38, 80, 24));
    m_dateStyle = named(new QComboBox(this), "comboBox_dateFmt");
    // The combo box gets a list view of its own so that the style sheet can give its entries a
    // height of at least 22 pixels.
    auto* list = new QListView(m_dateStyle);
    list->setStyleSheet(QStringLiteral("QListView::item{min-height:22px;}"));
    m_dateStyle->setView(list);
    m_dateStyle->setGeometry(86, 38, 181, 24);

    // Row 3: the fixed text.
    label("label_12", tr("固定文字："), this, QRect(0, 69, 80, 22));
    m_prefix = named(new QLineEdit(this), "lineEdit_prefix");
    m_prefix->setGeometry(86, 69, 291, 22);
    m_prefix->setToolTip(tip(tr("固定文字"), tr("在日期之前添加一段文本")));

    // Row 4: the shown parts.
    auto* parts = new QWidget(this);
    parts->setGeometry(86, 99, 320, 24);
    auto* partsLine = new QHBoxLayout(parts);
    partsLine->setContentsMargins(0, 0, 0, 0);
    partsLine->setSpacing(2);
    const QImage unchecked(QStringLiteral(":/dialog/Resources/dialog/btn_notcheck_dis_nor_hot_pre.png"));
    const QImage checked(QStringLiteral(":/dialog/Resources/dialog/btn_check_dis_nor_hot_pre.png"));
    auto box = [&](const char* name, const QString& text) {
        auto* b = named(new VUILIB::VToolButton(parts), name);
        b->setText(text);
        b->setCheckBox(unchecked, checked);
        b->setFixedHeight(22);
        b->setMinimumWidth(56);
        partsLine->addWidget(b);
        return b;
    };
    m_date = box("checkBox_date", tr("日期"));
    m_time = box("checkBox_time", tr("时间"));
    m_lunarDate = box("checkBox_lunarDate", tr("农历"));
    m_week = box("checkBox_week", tr("星期"));
    partsLine->addStretch();

    const int language = readRegistryValue(QStringLiteral("Language"), 0).toInt();
    const QDate today = QDate::currentDate();
    // Entries are added in style order, so an entry's index is its style number. Language 0 offers
    // styles 0 to 2, any other language 0 and 1. Each entry shows today's date in its pattern.
    const int styles = language == 0 ? 3 : 2;
    for (int style = 0; style < styles; ++style)
        m_dateStyle->addItem(today.toString(datePattern(style)));
    // Only hidden: a value loaded from the record still passes through the box and comes out in
    // getParam.
    if (language == 1)
        m_lunarDate->hide();

    m_backColour->setColor(Qt::white);
    m_fontColour->setImage(QStringLiteral(":/subtitledialog/Resources/subtitledialog/FColor.png"), 4);
    m_backColour->setImage(QStringLiteral(":/subtitledialog/Resources/subtitledialog/icon_bgcolor.png"), 4);
}

// Gives an empty pattern for an unknown style, including the -1 of a combo box with nothing
// selected.
QString VClockSettingDlg::datePattern(int style)
{
    switch (style) {
    case 0:
        return QStringLiteral("yyyy-MM-dd");
    case 1:
        return QStringLiteral("dd/MM/yyyy");
    case 2:
        return QStringLiteral("yyyy") + tr("年") + QStringLiteral("MM") + tr("月") + QStringLiteral("dd") + tr("日");
    default:
        return {};
    }
}

// Recovers the style from the separator: a hyphen means 0, a slash 1. Anything else counts as 2,
// also the empty format that getParam stores when the date is off.
int VClockSettingDlg::styleOfFormat(const QString& format)
{
    if (format.contains(QLatin1Char('-')))
        return 0;
    if (format.contains(QLatin1Char('/')))
        return 1;
    return 2;
}

void VClockSettingDlg::getDialogSize(int& width, int& height)
{
    width = kWidth;
    height = kHeight;
}

void VClockSettingDlg::setData(void* record)
{
    // Only the first record is taken. A second call would otherwise connect the signals again and
    // run each slot twice.
    if (!record || m_record)
        return;
    // The record is kept, not copied. It must outlive the page, and edits show up in it even if
    // the caller never asks for the result; pass a copy if they must be undoable.
    m_record = static_cast<st_ClockMediaStru::_ClockInfo*>(record);
    m_date->setChecked(m_record->_bDate);
    m_time->setChecked(m_record->_bTime);
    m_lunarDate->setChecked(m_record->_bLunarDate);
    m_week->setChecked(m_record->_bWeek);
    m_prefix->setText(m_record->_prefixStr);
    m_fontColour->setColor(m_record->_color);
    m_backColour->setColor(m_record->_bkgColor);
    showFont();
    // Style 2 is offered in Chinese only: without it nothing is selected.
    const int style = styleOfFormat(m_record->_fmtOfDate);
    m_dateStyle->setCurrentIndex(style < m_dateStyle->count() ? style : -1);

    // Connected only after the controls are filled. Earlier, setting the fixed text would run
    // onTimeFormatChanged and write the not yet selected date style back into the record.
    connect(m_fontColour, &QAbstractButton::clicked, this, &VClockSettingDlg::onSelectFontColor);
    connect(m_backColour, &QAbstractButton::clicked, this, &VClockSettingDlg::onSelectBackgroundColor);
    connect(m_font, &QAbstractButton::clicked, this, &VClockSettingDlg::onSelectFont);
    connect(m_dateStyle, qOverload<int>(&QComboBox::currentIndexChanged), this, &VClockSettingDlg::onTimeFormatChanged);
    connect(m_prefix, &QLineEdit::textChanged, this, &VClockSettingDlg::onTimeFormatChanged);
}

void VClockSettingDlg::showFont()
{
    // The button is drawn in the chosen font and names it as family and size, such as "Arial,12".
    m_font->setFont(m_record->font);
    const QString size = QLatin1Char(',') + QString::number(m_record->font.pointSize());
    m_font->setText(m_record->font.family() + size);
    // A family of another system: the tip names the installed one it is drawn with.
    m_font->setToolTip(shownFontFamily(m_record->font.family()) + size);
}

// Does nothing before setData has supplied a record. The target may be that same record, as the
// fields it clears are refilled from the controls.
void VClockSettingDlg::getParam(void* record)
{
    if (!record || !m_record)
        return;
    auto& out = *static_cast<st_ClockMediaStru::_ClockInfo*>(record);
    out._fmtOfDate.clear();
    // A format is returned only with the date ticked; otherwise it stays empty.
    if (m_date->isChecked())
        out._fmtOfDate = datePattern(m_dateStyle->currentIndex());
    out._prefixStr = m_prefix->text();
    out._bWeek = m_week->isChecked();
    out._bDate = m_date->isChecked();
    out._bTime = m_time->isChecked();
    out._bLunarDate = m_lunarDate->isChecked();
    // Font and colours come from the record because the choosers store them there; the buttons
    // only display them.
    out.font = m_record->font;
    out._color = m_record->_color;
    out._bkgColor = m_record->_bkgColor;
}


void VClockSettingDlg::onSelectFontColor()
{
    // The record's colour is handed over by reference, so the choice lands in it directly and the
    // button is updated afterwards.
    if (m_record && PageForm::chooseColour(m_record->_color))
        m_fontColour->setColor(m_record->_color);
}

void VClockSettingDlg::onSelectBackgroundColor()
{
    if (m_record && PageForm::chooseColour(m_record->_bkgColor))
        m_backColour->setColor(m_record->_bkgColor);
}

void VClockSettingDlg::onSelectFont()
{
    if (!m_record)
        return;
    VUILIB::VSubFontDialog dialog;
    // The picker starts at the installed family the clock is drawn with.
    dialog.setCurrentFont(installedFont(m_record->font));
    // Only an accepted dialog replaces the font. After a cancel the record keeps its own family,
    // even one not installed here, rather than the substitute the picker started with.
    if (dialog.exec() == QDialog::Accepted)
        m_record->font = dialog.currentFont();
    showFont();
}

// Runs for a new date style or fixed text and brings the ticks along. A tick alone does not call
// it; it reaches the record with the next such change, or the caller through getParam.
void VClockSettingDlg::onTimeFormatChanged()
{
    if (!m_record)
        return;
    m_record->_bDate = m_date->isChecked();
    m_record->_bTime = m_time->isChecked();
    m_record->_bLunarDate = m_lunarDate->isChecked();
    m_record->_bWeek = m_week->isChecked();
    m_record->_prefixStr = m_prefix->text();
    // Unlike getParam, this stores the pattern even while the date is not ticked.
    m_record->_fmtOfDate = datePattern(m_dateStyle->currentIndex());
}
