#pragma once
// Name tables of the Chinese lunar calendar read by the lunar-date converter.
// Built before the main function through VLunarDateConverter's translation
// context, so they hold the Chinese source texts. Index 0 of the month and day
// tables is a placeholder that is never read.

#include <QString>

extern const QString heavenlyStemNames[10];
extern const QString earthlyBranchNames[12];
extern const QString lunarZodiacNames[12];
extern const QString lunarMonthNames[13];
extern const QString lunarDayNames[31];
