/*
 * Checks how VUniqueName picks the first free numbered name, with the taken names given either as
 * a predicate on one name or as a function returning the whole set. It also covers Chinese
 * numerals and destruction through the QObject parent.
 */
#include "ui/uniquename.h"

#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

TEST(UniqueName, SeriesFillsGapsAndNeverGivesTheBareBase)
{
    // In the format %1 is the base and %2 the number, so "%2%1" puts the number first. With "Prize
    // 1" and "Prize 3" taken the gap at 2 is used.
    struct Case
    {
        QString base, format;
        QSet<QString> taken;
        bool chinese;
        QString expected;
    } cases[] = {
        {"Prize", "%1 %2", {}, false, "Prize 1"},
        {"Prize", "%1 %2", {"Prize", "Prize 1", "Prize 3"}, false, "Prize 2"},
        {"", "%1%2", {}, false, "1"},
        {"", "%1%2", {"1", "2"}, false, "3"},
        {QStringLiteral("等奖"), "%2%1", {}, true, QStringLiteral("一等奖")},
        {QStringLiteral("等奖"), "%2%1", {QStringLiteral("一等奖")}, true, QStringLiteral("二等奖")},
    };
    for (const Case& c : cases) {
        const QSet<QString> taken = c.taken;
        VUniqueName names(c.base, VUniqueName::Exists([taken](const QString& s) { return taken.contains(s); }),
                          c.format);
        if (c.chinese)
            names.useChineseNumerals();
        EXPECT_EQ(names.uniqueName(), c.expected) << c.expected.toStdString();
        EXPECT_EQ(names.uniqueName(), c.expected) << "every call starts again at 1";
    }
}

TEST(UniqueName, ChineseNumerals)
{
    // 100 is the last value written in Chinese; from 101 on plain digits are expected.
    const std::pair<int, const char*> cases[] = {
        {0, "零"}, {1, "一"}, {9, "九"}, {10, "十"}, {11, "十一"}, {20, "二十"},
        {21, "二十一"}, {99, "九十九"}, {100, "一百"}, {101, "101"}, {1234, "1234"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(VUniqueName::chineseNumeral(n), QString::fromUtf8(text)) << n;
}

TEST(UniqueName, SetProviderIsAskedAgainOnEveryCall)
{
    QSet<QString> names{"Prize 1"};
    int calls = 0;
    VUniqueName unique("Prize", VUniqueName::TakenNames([&] {
                           ++calls;
                           return names;
                       }),
                       "%1 %2");
    EXPECT_EQ(unique.uniqueName(), "Prize 2");
    // Two candidates were tried, "Prize 1" and "Prize 2", and the provider has run twice.
    EXPECT_EQ(calls, 2);
    // The provider captures the set by reference, so the next call sees this name.
    names.insert("Prize 2");
    EXPECT_EQ(unique.uniqueName(), "Prize 3");
}

TEST(UniqueName, IsOwnedByItsParent)
{
    auto* parent = new QObject;
    // An empty Exists function counts no name as taken.
    QPointer<VUniqueName> unique = new VUniqueName("x", VUniqueName::Exists(), "%1%2", parent);
    EXPECT_EQ(unique->uniqueName(), "x1");
    delete parent;
    EXPECT_TRUE(unique.isNull());
}
