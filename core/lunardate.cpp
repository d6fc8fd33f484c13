/*
 * Finds a lunar date by counting days: lunarDateText() turns the solar date into a day number that
 * is 1 on Spring Festival, then takes off month lengths, read from the year's month word, until
 * the rest lies within one month. yearText() uses no table row, only the year's distance from
 * 1924.
 */
#include "core/lunardate.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>

namespace {

struct YearRow
{
    int springFestival;  // month * 100 + day
    int monthWord;
};

// Row 0 is 1968 and row 72 is 2040. inTable() guards the index, so the rows, firstYear and
// lastYear must change together.
constexpr std::array<YearRow, 73> yearTable{{
    {130, 0x70B55},  {217, 0x56A},   {206, 0x96D},   {127, 0x5095D}, {215, 0x4AD},   {203, 0xA4D},
    {123, 0x41A4D},  {211, 0xD25},   {131, 0x81AA5}, {218, 0xB54},   {207, 0xB6A},   {128, 0x612DA},
    {216, 0x95B},    {205, 0x49B},   {125, 0x41497}, {213, 0xA4B},   {202, 0xA164B}, {220, 0x6A5},
    {209, 0x6D4},    {129, 0x615B4}, {217, 0xAB6},   {206, 0x957},   {127, 0x5092F}, {215, 0x497},
    {204, 0x64B},    {123, 0x30D4A}, {210, 0xEA5},   {131, 0x80D65}, {219, 0x5AC},   {207, 0xAB6},
    {128, 0x5126D},  {216, 0x92E},   {205, 0xC96},   {124, 0x41A95}, {212, 0xD4A},   {201, 0xDA5},
    {122, 0x20B55},  {209, 0x56A},   {129, 0x7155B}, {218, 0x25D},   {207, 0x92D},   {126, 0x5192B},
    {214, 0xA95},    {203, 0xB4A},   {123, 0x416AA}, {210, 0xAD5},   {131, 0x90AB5}, {219, 0x4BA},
    {208, 0xA5B},    {128, 0x60A57}, {216, 0x52B},   {205, 0xA93},   {125, 0x40E95}, {212, 0x6AA},
    {201, 0xAD5},    {122, 0x209B5}, {210, 0x4B6},   {129, 0x614AE}, {217, 0xA4E},   {206, 0xD26},
    {126, 0x51D26},  {213, 0xD53},   {203, 0x5AA},   {123, 0x30D6A}, {211, 0x96D},   {131, 0xB095D},
    {219, 0x4AD},    {208, 0xA4D},   {128, 0x61A4B}, {215, 0xD25},   {204, 0xD52},   {124, 0x51B54},
    {212, 0xB5A},
}};

constexpr std::array<int, 12> daysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool isLeapYear(int year)
{
    // Enough for the years of the table: 2000 was a leap year, and 1900 and 2100 lie outside.
    return year % 4 == 0;
}

struct Words
{
    QStringList months, days, stems, branches, animals;
    QString leap, year;
};

QStringList translated(std::initializer_list<const char*> words)
{
    QStringList out;
    for (const char* w : words)
        out << QCoreApplication::translate("VLunarDateConverter", w);
    return out;
}

const Words& words()
{
    // Built once, on first use, in the language set at that moment; a translator installed later
    // does not change it.
    static const Words w{
        translated({"正月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "冬月", "腊月"}),
        translated({"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"}),
        translated({"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"}),
        translated({"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"}),
        translated({"鼠", "牛", "虎", "兔", "龙", "蛇", "马", "羊", "猴", "鸡", "狗", "猪"}),
        QCoreApplication::translate("VLunarDateConverter", "闰"),
        QCoreApplication::translate("VLunarDateConverter", "年"),
    };
    return w;
}

bool inTable(int year)
{
    return year >= VLunarDateConverter::firstYear && year <= VLunarDateConverter::lastYear;
}

int monthCount(int word)
{
    // A leap month's number sits above bit 15, so such a word is at least 65536; the table's other
    // words stay below 4095.
    return word >= 4095 ? 13 : 12;
}

int monthLength(int word, int position)  // position from 0
{
    // The first month is the highest month bit. With the word 0x800, position 0 shifts by 11 and
    // gives 30 days, position 1 shifts by 10 and gives 29.
    return (word >> (monthCount(word) - 1 - position)) & 1 ? 30 : 29;
}

}  // namespace

int VLunarDateConverter::springFestival(int year)
{
    return inTable(year) ? yearTable[year - firstYear].springFestival : 0;
}

int VLunarDateConverter::monthWord(int year)
{
    return inTable(year) ? yearTable[year - firstYear].monthWord : 0;
}

QString VLunarDateConverter::lunarDateText(int year, int month, int day)
{
    if (!inTable(year) || month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    const int sf = springFestival(year);
    const bool beforeFestival = month * 100 + day < sf;
    int lunarYear = beforeFestival ? year - 1 : year;
    // Dates before 30 January 1968 belong to lunar year 1967, which has no row.
    if (!inTable(lunarYear))
        return {};
    const int lunarSf = springFestival(lunarYear);
    // For a festival in January or February this is its day of the year plus 31, so the 32 added
    // below makes the festival day 1: for 10 February 2024, 31 + 10 - 72 + 32 = 1.
    const int sfKey = lunarSf / 100 * 31 + lunarSf % 100;
    int d = daysBeforeMonth[month - 1] + day - sfKey;
    // 397 is 32 plus the 365 days of the year before, with one more if that was a leap year.
    if (beforeFestival)
        d += 397 + (isLeapYear(year - 1) ? 1 : 0);
    else
        d += 32 + (isLeapYear(year) && month > 2 ? 1 : 0);

    int word = monthWord(lunarYear);
    int position = 0;  // from 0 within the lunar year of word
    while (d > monthLength(word, position)) {
        d -= monthLength(word, position);
        if (++position == monthCount(word)) {
            if (!inTable(++lunarYear))
                return {};
            word = monthWord(lunarYear);
            position = 0;
        }
    }

    const int leapMonth = word >> 16;
    const int p = position + 1;
    int monthNumber = p;
    bool leap = false;
    // The leap month follows the month whose number it repeats. With leapMonth 2, the third month
    // is leap 2 and the fourth is month 3.
    if (leapMonth > 0) {
        if (p == leapMonth + 1) {
            monthNumber = leapMonth;
            leap = true;
        } else if (p > leapMonth + 1) {
            monthNumber = p - 1;
        }
    }
    const Words& w = words();
    QString text = (leap ? w.leap : QString()) + w.months.value(monthNumber - 1);
    if (d != 1)
        text += w.days.value(d - 1);
    return text;
}

QString VLunarDateConverter::yearText(int year)
{
    if (year <= 1924)
        return {};
    // For 2024 k is 100, which picks stem 0 and branch and animal 4: 甲辰[龙]年.
    const int k = year - 1924;
    const Words& w = words();
    return w.stems[k % 10] + w.branches[k % 12] + QLatin1Char('[') + w.animals[k % 12] + QLatin1Char(']') + w.year;
}
