#pragma once
// Texts of the traditional Chinese calendar for a solar date, as the clocks
// show them beside the solar date: the year's stem-branch name with its
// zodiac animal ("甲辰[龙]年") and the lunar month and day ("正月初五"). The
// conversion rests on a fixed table of the years 1968 to 2040; dates outside
// it give an empty text. Pure functions over constant tables, callable from
// any thread.

#include <QObject>
#include <QString>

class VLunarDateConverter : public QObject
{
    Q_OBJECT

public:
    // The lunar month and day of a solar date (month and day counted from 1).
    static QString lunarDateText(int year, int month, int day);
    // The stem-branch name of a solar year with its animal; empty up to 1924.
    static QString yearText(int year);

    // First and last solar year of the table.
    static constexpr int firstYear = 1968;
    static constexpr int lastYear = 2040;
    // The table row of a year: Spring Festival as month * 100 + day, and the
    // month word (leap month * 65536 plus one bit per month, set for 30 days).
    static int springFestival(int year);
    static int monthWord(int year);
};
