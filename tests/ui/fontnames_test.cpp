// Font families as the program draws them and as the operator reads them: a
// family of another system through the font aliases, and the narrow font box
// of the dialogs, which cuts the family it shows with "…".
#include "platform/fontaliases.h"
#include "ui/fontnames.h"

#include "fontaliasesfirst.h"
#include "guitestkit.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

TEST(FontNames, AFamilyOfAnotherSystemReadsWithTheInstalledOneItIsDrawnWith)
{
    ASSERT_TRUE(installFontAliases());
    ASSERT_TRUE(isInstalledFontFamily(QStringLiteral("Noto Sans CJK SC")));
    const struct
    {
        QString family, installed, shown;
    } cases[] = {
        {QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("微软雅黑（Noto Sans CJK SC）")},
        {QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("宋体（Noto Serif CJK SC）")},
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK SC")},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family.toStdString());
        EXPECT_EQ(installedFontFamily(c.family), c.installed);
        EXPECT_EQ(shownFontFamily(c.family), c.shown);
    }
    QFont clock(QStringLiteral("微软雅黑"), 40);
    clock.setBold(true);
    const QFont picked = installedFont(clock);
    EXPECT_EQ(picked.family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(picked.pointSize(), 40);
    EXPECT_TRUE(picked.bold());
}

TEST(FontNames, TheNarrowFontBoxCutsTheFamilyWithAnEllipsisAndTipsItWhole)
{
    ASSERT_TRUE(installFontAliases());
    VFontComboBox box;
    box.setEditable(false);
    box.setFixedSize(100, 22);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // A record's family of another system: the box shows the family it is drawn with.
    box.setCurrentFont(QFont(QStringLiteral("微软雅黑")));
    EXPECT_EQ(box.currentFont().family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("Noto Sans CJK SC"));
    const QString shown = box.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QStringLiteral("Noto Sans CJK SC").startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LT(QFontMetrics(box.font()).horizontalAdvance(shown), 100);
    box.grab().save(UiTest::screenshotPath("font_box_narrow.png"));
    // A name that fits stays whole.
    box.setFixedWidth(260);
    EXPECT_EQ(box.shownText(), QStringLiteral("Noto Sans CJK SC"));
}
