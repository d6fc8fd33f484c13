/*
 * Tests the conversion from solar dates to Chinese lunar date texts and year names. Fixed dates
 * pin down the wording and the limits of the table. The long case recomputes the text day by day
 * from the converter's own springFestival and monthWord values, so it checks that these and the
 * text agree with each other.
 */
#include "core/lunardate.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

QString lunar(int y, int m, int d)
{
    return VLunarDateConverter::lunarDateText(y, m, d);
}

}  // namespace

TEST(LunarDate, KnownDates)
{
    // The first day of a month is written as the month alone, so 2024-02-10 gives 正月 and
    // 2024-02-14 gives 正月初五. A leap month repeats the number before it with 闰 in front.
    struct Case
    {
        int y, m, d;
        const char* text;
    } cases[] = {
        {2024, 2, 10, "正月"},     {2024, 2, 14, "正月初五"}, {2024, 3, 10, "二月"},
        {2024, 1, 15, "腊月初五"}, {1987, 1, 30, "正月初二"}, {2023, 3, 22, "闰二月"},
        {2023, 3, 23, "闰二月初二"}, {2023, 4, 20, "三月"},   {2024, 9, 17, "八月十五"},
        {2020, 5, 23, "闰四月"},   {2000, 2, 4, "腊月廿九"},  {1969, 1, 1, "冬月十三"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lunar(c.y, c.m, c.d), QString::fromUtf8(c.text)) << c.y << "-" << c.m << "-" << c.d;
}

TEST(LunarDate, YearTexts)
{
    EXPECT_EQ(VLunarDateConverter::yearText(2024), QStringLiteral("甲辰[龙]年"));
    EXPECT_EQ(VLunarDateConverter::yearText(1925), QStringLiteral("乙丑[牛]年"));
    EXPECT_EQ(VLunarDateConverter::yearText(1924), QString());
    // The solar year decides, also before that year's Spring Festival.
    EXPECT_EQ(VLunarDateConverter::yearText(2024) + lunar(2024, 1, 15), QStringLiteral("甲辰[龙]年腊月初五"));
}

TEST(LunarDate, OutsideTableIsEmpty)
{
    // The first covered day is the Spring Festival of 1968, January 30; the day before it already
    // yields an empty text.
    EXPECT_TRUE(lunar(1968, 1, 29).isEmpty());
    EXPECT_TRUE(lunar(2041, 1, 1).isEmpty());
    EXPECT_TRUE(lunar(1900, 5, 5).isEmpty());
    EXPECT_FALSE(lunar(1968, 1, 30).isEmpty());
}

// An independent count: walk every solar day from 1969 to 2040 with QDate,
// starting a new lunar year on each Spring Festival and advancing the lunar
// month and day from the month lengths. Every lunar year must also span
// exactly the days between two Spring Festivals.
TEST(LunarDate, AgreesWithDayByDayCountOver1969To2040)
{
    auto festival = [](int year) {
        // The festival comes as month * 100 + day: 210 splits into 2 and 10, February 10.
        const int sf = VLunarDateConverter::springFestival(year);
        return QDate(year, sf / 100, sf % 100);
    };
    static const char* const monthNames[] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                             "七月", "八月", "九月", "十月", "冬月", "腊月"};
    static const char* const dayNames[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八",
                                           "初九", "初十", "十一", "十二", "十三", "十四", "十五", "十六",
                                           "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三", "廿四",
                                           "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};

    for (int y = 1968; y < 2040; ++y) {
        // The low 16 bits hold one bit per month, set for 30 days and clear for 29, with the first
        // month in the highest bit used. The upper half holds the number of the leap month, or 0.
        // A leap year has 13 months, so its first month is bit 12 instead of 11.
        const int word = VLunarDateConverter::monthWord(y);
        const int months = (word & 0xFFFF) > 0xFFF || (word >> 16) ? 13 : 12;
        int total = 0;
        for (int i = 0; i < months; ++i)
            total += ((word >> (months - 1 - i)) & 1) ? 30 : 29;
        EXPECT_EQ(total, festival(y).daysTo(festival(y + 1))) << "lunar year " << y;
    }

    // State on 1969-01-01: found by counting from the 1968 Spring Festival.
    int lunarYear = 1968, position = 0, day = 1;
    // Each pass advances the state by one day, so after the last pass it describes 1969-01-01,
    // where the checked walk starts.
    for (QDate d = festival(1968); d < QDate(1969, 1, 1); d = d.addDays(1)) {
        (void)d;
        const int word = VLunarDateConverter::monthWord(lunarYear);
        const int months = (word >> 16) ? 13 : 12;
        const int length = ((word >> (months - 1 - position)) & 1) ? 30 : 29;
        if (++day > length) {
            day = 1;
            ++position;
        }
    }
    int checked = 0;
    for (QDate d(1969, 1, 1); d <= QDate(2040, 12, 31); d = d.addDays(1)) {
        if (d.year() > 1968 && d == festival(d.year())) {
            lunarYear = d.year();
            position = 0;
            day = 1;
        }
        const int word = VLunarDateConverter::monthWord(lunarYear);
        const int leap = word >> 16;
        // position counts the leap month as well. With leap 2, as in 2023, positions 1, 2 and 3
        // become month 2, leap month 2 and month 3.
        int month = position + 1;
        bool isLeap = false;
        if (leap && position + 1 == leap + 1) {
            month = leap;
            isLeap = true;
        } else if (leap && position + 1 > leap + 1) {
            month = position;
        }
        QString expected = (isLeap ? QStringLiteral("闰") : QString()) + QString::fromUtf8(monthNames[month - 1]);
        if (day != 1)
            expected += QString::fromUtf8(dayNames[day - 1]);
        // ASSERT ends the walk at the first mismatch instead of reporting thousands of days.
        ASSERT_EQ(lunar(d.year(), d.month(), d.day()), expected) << d.toString(Qt::ISODate).toStdString();
        ++checked;

        const int months = leap ? 13 : 12;
        const int length = ((word >> (months - 1 - position)) & 1) ? 30 : 29;
        if (++day > length) {
            day = 1;
            ++position;
        }
    }
    // Both end dates are walked, hence the + 1: 26298 days.
    EXPECT_EQ(checked, QDate(1969, 1, 1).daysTo(QDate(2040, 12, 31)) + 1);
}
