/*
 * Holds the Chinese calendar's name tables, filled once during start-up through the translation
 * lookup. A translator installed later does not change them, and other start-up initialisers
 * cannot count on them being filled.
 */
#include "core/registrations/lunarnames.h"

#include <QCoreApplication>

namespace {
QString tr(const char* source)
{
    return QCoreApplication::translate("VLunarDateConverter", source);
}
}  // namespace

const QString heavenlyStemNames[10] = {tr("甲"), tr("乙"), tr("丙"), tr("丁"), tr("戊"),
                                       tr("己"), tr("庚"), tr("辛"), tr("壬"), tr("癸")};

const QString earthlyBranchNames[12] = {tr("子"), tr("丑"), tr("寅"), tr("卯"), tr("辰"), tr("巳"),
                                        tr("午"), tr("未"), tr("申"), tr("酉"), tr("戌"), tr("亥")};

// Runs parallel to the branches: index 4 is 辰 above and 龙 here.
const QString lunarZodiacNames[12] = {tr("鼠"), tr("牛"), tr("虎"), tr("兔"), tr("龙"), tr("蛇"),
                                      tr("马"), tr("羊"), tr("猴"), tr("鸡"), tr("狗"), tr("猪")};

// Index 0 is a filler, so a month number from 1 to 12 indexes directly.
const QString lunarMonthNames[13] = {"*",        tr("正月"), tr("二月"), tr("三月"), tr("四月"),
                                     tr("五月"), tr("六月"), tr("七月"), tr("八月"), tr("九月"),
                                     tr("十月"), tr("冬月"), tr("腊月")};

// Likewise indexed by day, 1 to 30: 15 gives 十五.
const QString lunarDayNames[31] = {
    "*",        tr("初一"), tr("初二"), tr("初三"), tr("初四"), tr("初五"), tr("初六"), tr("初七"),
    tr("初八"), tr("初九"), tr("初十"), tr("十一"), tr("十二"), tr("十三"), tr("十四"), tr("十五"),
    tr("十六"), tr("十七"), tr("十八"), tr("十九"), tr("二十"), tr("廿一"), tr("廿二"), tr("廿三"),
    tr("廿四"), tr("廿五"), tr("廿六"), tr("廿七"), tr("廿八"), tr("廿九"), tr("三十")};
