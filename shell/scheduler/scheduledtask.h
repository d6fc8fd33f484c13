#pragma once
// One scheduled task: the settings the task editor fills (which preplan to
// recall, at what time of day, optionally only between two dates and on
// chosen weekdays) and the task record the scheduler and the task table hold,
// which adds the display texts derived from the settings. Tasks are values.
//
// Saved form: one pack node per task with the attributes "name", "content",
// "exectime" (the toolkit's default text form of a date-time), "startDate",
// "endDate" ("yyyy-MM-dd"), "resourceid", "bHaveDateLimite",
// "bHaveWeekLimite" and "week" (the positions 0 Monday .. 6 Sunday of the
// chosen weekdays, separated by single spaces). The project path is not saved.

#include "core/datapack.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

struct st_TaskSettingStru
{
    QString projectPath;  // a recent-project entry's path; never saved
    QString name;         // name of the preplan the task recalls
    QString content;      // the command text, "播放预案"
    QDateTime exectime;   // only the time of day counts
    QString resourceid;   // the preplan's resource id; empty when none was found
    bool bHaveDateLimite = false;
    bool bHaveWeekLimite = false;
    QDate startDate;
    QDate endDate;
    std::array<bool, 7> week{};  // Monday first, Sunday last

    bool operator==(const st_TaskSettingStru& other) const;
    bool operator!=(const st_TaskSettingStru& other) const { return !(*this == other); }
};

struct st_ScheduledTaskStru
{
    QString contentText;
    QString nameText;
    QString projectText;
    QString timeText;       // "HH:mm:ss"
    QString startDateText;  // "yyyy-MM-dd"
    QString endDateText;    // "yyyy-MM-dd"
    QString weekText;       // the chosen weekdays' names, Monday first, each ending in a space
    QString resourceId;
    bool bHaveDateLimite = false;
    bool bHaveWeekLimite = false;
    QStringList weekNames;  // the seven translated weekday names, Monday first
    st_TaskSettingStru settings;

    st_ScheduledTaskStru();

    // Copies the settings in and derives every text from them.
    void setSetting(const st_TaskSettingStru& setting);
    // Writes the settings as the attributes of node (see above).
    void save(VDataPack node) const;
    // Reads the settings back from node and derives the texts. Absent keys
    // give empty values; "week" positions that are no number from 0 to 6 are
    // left out.
    void load(const VDataPack& node);
    // Same time, project, preplan name and date range texts (with case).
    bool isSame(const st_ScheduledTaskStru& other) const;
    // Whether the task is due at now: its time of day within less than five
    // seconds of now's (no wrap at midnight), today inside the date range
    // when it has one, and today's weekday chosen when it has a weekday limit.
    bool isDueAt(const QDateTime& now) const;

    bool operator==(const st_ScheduledTaskStru& other) const;
    bool operator!=(const st_ScheduledTaskStru& other) const { return !(*this == other); }
};
