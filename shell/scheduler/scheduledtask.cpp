/*
 * Turns task settings into display texts, stores them as pack attributes, and decides whether a
 * task is due. The settings are the source: setSetting derives the texts from them, save writes
 * them alone, and load rebuilds them and goes through setSetting again. The due test reads the
 * settings, while isSame compares the derived texts, so a change to one side must be carried to
 * the other.
 */
#include "shell/scheduler/scheduledtask.h"

#include <QCoreApplication>

namespace {

// Used for the saved attributes as well as the display texts: with another format, dates in
// existing projects would no longer parse and would load as null.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QStringList translatedWeekNames()
{
    // The trailing space separates the days when setSetting joins the names, so translations need
    // it too.
    static const char* const names[] = {"星期一 ", "星期二 ", "星期三 ", "星期四 ", "星期五 ", "星期六 ", "星期日 "};
    QStringList list;
    for (const char* name : names)
        list << QCoreApplication::translate("VScheduledManager", name);
    return list;
}

// Milliseconds are dropped: 01:02:03.900 gives 3723.
int secondsOfDay(const QTime& time)
{
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

}  // namespace

bool st_TaskSettingStru::operator==(const st_TaskSettingStru& o) const
{
    // The whole date-time of exectime is compared, so equal times of day on different dates make
    // the settings unequal.
    return projectPath == o.projectPath && name == o.name && content == o.content && exectime == o.exectime &&
           resourceid == o.resourceid && bHaveDateLimite == o.bHaveDateLimite &&
           bHaveWeekLimite == o.bHaveWeekLimite && startDate == o.startDate && endDate == o.endDate &&
           week == o.week;
}

st_ScheduledTaskStru::st_ScheduledTaskStru() : weekNames(translatedWeekNames()) {}

void st_ScheduledTaskStru::setSetting(const st_TaskSettingStru& setting)
{
    settings = setting;
    contentText = setting.content;
    nameText = setting.name;
    projectText = setting.projectPath;
    timeText = setting.exectime.toString(QStringLiteral("HH:mm:ss"));
    startDateText = setting.startDate.toString(kDateFormat);
    endDateText = setting.endDate.toString(kDateFormat);
    // Emptied first because the loop appends, and a record may be given settings more than once.
    weekText.clear();
    for (int day = 0; day < 7; ++day) {
        if (setting.week[day])
            weekText += weekNames.value(day);
    }
    resourceId = setting.resourceid;
    bHaveDateLimite = setting.bHaveDateLimite;
    bHaveWeekLimite = setting.bHaveWeekLimite;
}

void st_ScheduledTaskStru::save(VDataPack node) const
{
    const st_TaskSettingStru& s = settings;
    QString week;
    for (int day = 0; day < 7; ++day) {
        if (s.week[day])
            week += QString::number(day) + QLatin1Char(' ');
    }
    // Drops the last separator: Monday and Wednesday give "0 2 " and then "0 2". With no day
    // chosen the text is empty and chop leaves it so.
    week.chop(1);
    node.setAttribute(QStringLiteral("name"), s.name);
    node.setAttribute(QStringLiteral("content"), s.content);
    node.setAttribute(QStringLiteral("exectime"), s.exectime.toString(Qt::TextDate));
    node.setAttribute(QStringLiteral("startDate"), s.startDate.toString(kDateFormat));
    node.setAttribute(QStringLiteral("endDate"), s.endDate.toString(kDateFormat));
    node.setAttribute(QStringLiteral("resourceid"), s.resourceid);
    node.setAttribute(QStringLiteral("bHaveDateLimite"), s.bHaveDateLimite);
    node.setAttribute(QStringLiteral("bHaveWeekLimite"), s.bHaveWeekLimite);
    node.setAttribute(QStringLiteral("week"), week);
}

void st_ScheduledTaskStru::load(const VDataPack& node)
{
    auto text = [&node](const char* key) { return node.attribute(QLatin1String(key)).toString(); };
    // Starts from defaults, so nothing of the record's earlier settings survives a load; the
    // project path ends up empty.
    st_TaskSettingStru s;
    s.name = text("name");
    s.content = text("content");
    s.exectime = QDateTime::fromString(text("exectime"), Qt::TextDate);
    s.startDate = QDate::fromString(text("startDate"), kDateFormat);
    s.endDate = QDate::fromString(text("endDate"), kDateFormat);
    s.resourceid = text("resourceid");
    s.bHaveDateLimite = node.attribute(QStringLiteral("bHaveDateLimite")).toBool();
    s.bHaveWeekLimite = node.attribute(QStringLiteral("bHaveWeekLimite")).toBool();
    // A task saved with no weekday chosen has an empty list: it gets no day.
    for (const QString& part : text("week").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int day = part.toInt(&ok);
        // The range test guards the array index: "0 2 9 x" selects Monday and Wednesday and skips
        // the rest.
        if (ok && day >= 0 && day < 7)
            s.week[day] = true;
    }
    setSetting(s);
}

bool st_ScheduledTaskStru::isSame(const st_ScheduledTaskStru& o) const
{
    // The scheduler uses this to recognise the task it fired last. Weekdays, content and resource
    // id do not take part.
    return timeText == o.timeText && projectText == o.projectText && nameText == o.nameText &&
           startDateText == o.startDateText && endDateText == o.endDateText;
}

bool st_ScheduledTaskStru::isDueAt(const QDateTime& now) const
{
    const QTime at = settings.exectime.time();
    if (!settings.exectime.isValid() || !at.isValid())
        return false;
    // For a 10:00:00 task, 09:59:56 gives 4 and is due, while 10:00:05 gives -5 and is not. A
    // 23:59:58 task seen at 00:00:01 gives 86397, so it is not due.
    const int difference = secondsOfDay(at) - secondsOfDay(now.time());
    if (difference <= -5 || difference >= 5)
        return false;
    // Both end dates belong to the range. With the limit on, a null start date leaves the
    // beginning open, but a null end date rules out every day.
    const QDate today = now.date();
    // A null date lies before every date.
    if (settings.bHaveDateLimite && (today < settings.startDate || today > settings.endDate))
        return false;
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one for the array.
    if (settings.bHaveWeekLimite && !settings.week[today.dayOfWeek() - 1])
        return false;
    return true;
}

bool st_ScheduledTaskStru::operator==(const st_ScheduledTaskStru& o) const
{
    // weekNames counts too, so records built under different translations can differ although
    // their settings match.
    return contentText == o.contentText && nameText == o.nameText && projectText == o.projectText &&
           timeText == o.timeText && startDateText == o.startDateText && endDateText == o.endDateText &&
           weekText == o.weekText && resourceId == o.resourceId && bHaveDateLimite == o.bHaveDateLimite &&
           bHaveWeekLimite == o.bHaveWeekLimite && weekNames == o.weekNames && settings == o.settings;
}
