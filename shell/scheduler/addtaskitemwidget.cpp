/*
 * Lets the user edit one scheduled task: a preplan, a time of day and optional limits by date and
 * weekday. The constructor builds the form, starts it without limits and lists the library's
 * preplans by name. setData then copies a record into the widgets and getParam copies the widgets
 * back, finding the preplan's resource id by its name. The date edits and weekday boxes are
 * enabled only while their "fixed" button is chosen; the click slots see to this for the user, and
 * the constructor and setData do it themselves.
 */
#include "shell/scheduler/addtaskitemwidget.h"

#include "core/configloader.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "shell/scheduler/scheduledtask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Asks the media manager afresh on each call, so getParam sees the library as it is at that
// moment, which may differ from the names put into the combo box earlier.
QList<VMediaItemBase*> libraryPrePlans()
{
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(VPrePlanMediaItem::kMediaType, preplans);
    return preplans;
}

}  // namespace

VAddTaskItemWidget::VAddTaskItemWidget(QWidget* parent) : VDialogContentBase(parent)
{
    buildLayout();

    // clicked is sent for the user's clicks and not for setChecked, so code that sets a button
    // also has to enable or disable the fields that go with it, as is done below and in setData.
    connect(m_dateNoLimit, &QRadioButton::clicked, this, &VAddTaskItemWidget::onDateNoLimiteRadioButtonClicked);
    connect(m_dateFixed, &QRadioButton::clicked, this, &VAddTaskItemWidget::onDateFixedRadioButtonClicked);
    connect(m_weekNoLimit, &QRadioButton::clicked, this, &VAddTaskItemWidget::onWeekNoLimiteRadioButtonClicked);
    connect(m_weekFixed, &QRadioButton::clicked, this, &VAddTaskItemWidget::onWeekFixedRadioButtonClicked);

    m_dateNoLimit->setChecked(true);
    m_weekNoLimit->setChecked(true);
    m_dateFixed->setChecked(false);
    m_weekFixed->setChecked(false);
    setDateEditsEnabled(false);
    setWeekBoxesEnabled(false);

    // Today is a starting value for both ends of the range; getParam reads them only when the
    // fixed-date button is checked.
    for (QDateEdit* edit : {m_dateStart, m_dateEnd}) {
        edit->setDisplayFormat(kDateFormat);
        edit->setDate(QDate::currentDate());
    }
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_timeEdit->setTime(QTime::currentTime());

    for (VMediaItemBase* preplan : libraryPrePlans())
        m_comboBox->addItem(preplan->name());
    // With no preplans the index is -1 and the current text is empty, so getParam stores an empty
    // name.
    m_comboBox->setCurrentIndex(m_comboBox->count() > 0 ? 0 : -1);
}

void VAddTaskItemWidget::buildLayout()
{
    resize(397, 223);
    setStyleSheet(QStringLiteral("QCheckBox::indicator:disabled { color: #FF0000; background: #444444; }"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(9);
    grid->setContentsMargins(0, 0, 0, 0);

    // Row 0: the command, the preplan and the time, each with its label.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    const char* labels[] = {"指令内容：", "预案名称：", "执行时间："};
    for (int row = 0; row < 3; ++row)
        fields->addWidget(new QLabel(tr(labels[row]), this), row, 0);
    m_lineEdit = new QLineEdit(tr("播放预案"), this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_comboBox = new QComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("comboBox"));
    m_timeEdit = new QTimeEdit(this);
    m_timeEdit->setObjectName(QStringLiteral("timeEdit"));
    fields->addWidget(m_lineEdit, 0, 1);
    fields->addWidget(m_comboBox, 1, 1);
    fields->addWidget(m_timeEdit, 2, 1);
    fields->setColumnStretch(1, 1);
    grid->addLayout(fields, 0, 0, 1, 2);

    // Row 1, left: the valid dates.
    auto* dates = new QGroupBox(tr("有效日期"), this);
    dates->setObjectName(QStringLiteral("groupBox"));
    auto* form = new QFormLayout(dates);
    // Radio buttons with the same parent exclude one another. Giving the date pair and the weekday
    // pair their own group boxes as parents keeps the two choices independent.
    m_dateNoLimit = new QRadioButton(tr("无日期限制"), dates);
    m_dateNoLimit->setObjectName(QStringLiteral("radioButton_DateNolimite"));
    m_dateFixed = new QRadioButton(tr("指定日期"), dates);
    m_dateFixed->setObjectName(QStringLiteral("radioButton_DateFixed"));
    m_dateStart = new QDateEdit(dates);
    m_dateStart->setObjectName(QStringLiteral("dateEdit_start"));
    m_dateEnd = new QDateEdit(dates);
    m_dateEnd->setObjectName(QStringLiteral("dateEdit_end"));
    form->addRow(m_dateNoLimit);
    form->addRow(m_dateFixed);
    form->addRow(tr("起始日期："), m_dateStart);
    form->addRow(tr("终止日期："), m_dateEnd);
    grid->addWidget(dates, 1, 0);

    // Row 1, right: the valid weekdays.
    auto* weeks = new QGroupBox(tr("有效星期"), this);
    weeks->setObjectName(QStringLiteral("groupBox_2"));
    auto* weekGrid = new QGridLayout(weeks);
    m_weekNoLimit = new QRadioButton(tr("无星期限制"), weeks);
    m_weekNoLimit->setObjectName(QStringLiteral("radioButton_WeeknoLimit"));
    m_weekFixed = new QRadioButton(tr("指定星期"), weeks);
    m_weekFixed->setObjectName(QStringLiteral("radioButton_WeekFixed"));
    weekGrid->addWidget(m_weekNoLimit, 0, 0);
    weekGrid->addWidget(m_weekFixed, 1, 0);
    const char* days[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    // Monday to Wednesday down the first column from row 2, Thursday to Sunday
    // down the second from row 1.
    const int places[7][2] = {{2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
    // The array index starts at 0 and the object name at 1: day 3 is Thursday, named checkBox_4
    // and placed at row 1, column 1.
    for (int day = 0; day < 7; ++day) {
        m_weekBoxes[day] = new QCheckBox(tr(days[day]), weeks);
        m_weekBoxes[day]->setObjectName(QStringLiteral("checkBox_%1").arg(day + 1));
        weekGrid->addWidget(m_weekBoxes[day], places[day][0], places[day][1]);
    }
    grid->addWidget(weeks, 1, 1);
}

void VAddTaskItemWidget::setDateEditsEnabled(bool on)
{
    m_dateStart->setEnabled(on);
    m_dateEnd->setEnabled(on);
}

void VAddTaskItemWidget::setWeekBoxesEnabled(bool on)
{
    for (QCheckBox* box : m_weekBoxes)
        box->setEnabled(on);
}

// The four slots work alike: a call with false does nothing, and a call with true clears the other
// button of the pair and switches the dependent fields.
void VAddTaskItemWidget::onDateNoLimiteRadioButtonClicked(bool checked)
{
    if (!checked)
        return;
    m_dateFixed->setChecked(false);
    setDateEditsEnabled(false);
}

void VAddTaskItemWidget::onDateFixedRadioButtonClicked(bool checked)
{
    if (!checked)
        return;
    m_dateNoLimit->setChecked(false);
    setDateEditsEnabled(true);
}

void VAddTaskItemWidget::onWeekNoLimiteRadioButtonClicked(bool checked)
{
    if (!checked)
        return;
    m_weekFixed->setChecked(false);
    setWeekBoxesEnabled(false);
}

void VAddTaskItemWidget::onWeekFixedRadioButtonClicked(bool checked)
{
    if (!checked)
        return;
    m_weekNoLimit->setChecked(false);
    setWeekBoxesEnabled(true);
}

void VAddTaskItemWidget::setData(void* record)
{
    if (!record)
        return;
    const auto& s = *static_cast<const st_TaskSettingStru*>(record);
    m_lineEdit->setText(s.content);
    // A preplan name that is no longer in the list leaves the present selection, which on a new
    // form is the first preplan.
    const int index = m_comboBox->findText(s.name);
    if (index >= 0)
        m_comboBox->setCurrentIndex(index);
    // Takes over just the time of day; an invalid value leaves the time the form was opened with.
    if (s.exectime.isValid())
        m_timeEdit->setTime(s.exectime.time());
    // Qt does not let the checked button of an exclusive pair be unchecked directly. The call that
    // passes true makes the switch, so the order of these two lines does not matter.
    m_dateFixed->setChecked(s.bHaveDateLimite);
    m_dateNoLimit->setChecked(!s.bHaveDateLimite);
    setDateEditsEnabled(s.bHaveDateLimite);
    if (s.bHaveDateLimite) {
        m_dateStart->setDate(s.startDate);
        m_dateEnd->setDate(s.endDate);
    }
    if (s.bHaveWeekLimite) {
        m_weekFixed->setChecked(true);
        m_weekNoLimit->setChecked(false);
        setWeekBoxesEnabled(true);
        // week has the order of m_weekBoxes, Monday at 0, so a true week[5] ticks checkBox_6,
        // Saturday. getParam writes it back in the same order.
        for (int day = 0; day < 7; ++day)
            m_weekBoxes[day]->setChecked(s.week[day]);
    }
}

void VAddTaskItemWidget::getParam(void* record)
{
    if (!record)
        return;
    auto& s = *static_cast<st_TaskSettingStru*>(record);
    s.content = m_lineEdit->text();
    s.name = m_comboBox->currentText();
    QString name, path, cover, time;
    // Starts from the record's own path, so a lookup that writes nothing to it leaves projectPath
    // as it was. The other three values are not used.
    path = s.projectPath;
    VConfigLoader::instance()->project(m_comboBox->currentIndex(), name, path, cover, time);
    s.projectPath = path;
    // This stores a date along with the time, but setData reads back the time alone.
    s.exectime = m_timeEdit->dateTime();
    if (m_dateFixed->isChecked()) {
        s.bHaveDateLimite = true;
        s.startDate = m_dateStart->date();
        s.endDate = m_dateEnd->date();
    }
    if (m_weekFixed->isChecked()) {
        s.bHaveWeekLimite = true;
        for (int day = 0; day < 7; ++day)
            s.week[day] = m_weekBoxes[day]->isChecked();
    }
    // Names are compared exactly and the first match wins, so of two preplans with the same name
    // the earlier one supplies the id. Without a match the record keeps the resourceid it came
    // with.
    for (VMediaItemBase* preplan : libraryPrePlans()) {
        if (preplan->name() == s.name) {
            s.resourceid = preplan->info().resourceid;
            break;
        }
    }
}
