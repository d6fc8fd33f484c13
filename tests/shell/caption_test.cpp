// The caption bar: page modes, the menu rules, the bus messages it follows,
// the maximise strip and the centred lock button.
#include "core/msgengine.h"
#include "core/msgids.h"
#include "shell/captionwidget.h"
#include "ui/uilib/toolbutton.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QPushButton* button(VCaptionWidget& caption, const char* name)
{
    return caption.findChild<QPushButton*>(QLatin1String(name));
}

}  // namespace

TEST(Caption, PageModesEnableTheMenuButtons)
{
    VCaptionWidget caption;
    const char* projectButtons[] = {"btnEditMenu", "btnCanvarsMenu", "btnMediasMenu", "btnProgramMenu", "btnWindowMenu"};
    caption.setPageMode(0);
    EXPECT_TRUE(button(caption, "btnFileMenu")->isEnabled());
    for (const char* name : projectButtons)
        EXPECT_FALSE(button(caption, name)->isEnabled()) << name;
    caption.setPageMode(1);
    for (const char* name : projectButtons)
        EXPECT_TRUE(button(caption, name)->isEnabled()) << name;
    caption.setPageMode(7);  // unknown modes change nothing
    for (const char* name : projectButtons)
        EXPECT_TRUE(button(caption, name)->isEnabled()) << name;
    caption.setPageMode(0);
    EXPECT_TRUE(button(caption, "btnSettingMenu")->isEnabled());
}

TEST(Caption, MenuRulesFollowProjectAndCurrentGroup)
{
    VCaptionWidget caption;
    auto& sources = VCaptionWidget::sources();
    const auto saved = sources;

    // Unconnected sources read as "no project" and "no group".
    sources = {};
    EXPECT_FALSE(caption.menuEnabled(260));
    EXPECT_FALSE(caption.menuEnabled(1362));
    EXPECT_TRUE(caption.menuEnabled(257));

    bool open = false;
    int groupType = -1;
    sources.isProjectOpen = [&] { return open; };
    sources.currentMediaGroupType = [&] { return groupType; };
    for (int id : {260, 261, 262, 263, 264})
        EXPECT_FALSE(caption.menuEnabled(id)) << id;
    open = true;
    for (int id : {260, 264})
        EXPECT_TRUE(caption.menuEnabled(id)) << id;
    EXPECT_FALSE(caption.menuEnabled(1395)) << "no current group";
    groupType = 1;
    EXPECT_TRUE(caption.menuEnabled(1362));
    EXPECT_TRUE(caption.menuEnabled(1396));
    EXPECT_FALSE(caption.menuEnabled(1395));
    groupType = 2;
    EXPECT_FALSE(caption.menuEnabled(1376));
    EXPECT_TRUE(caption.menuEnabled(1395));
    groupType = 64 | 1;
    EXPECT_FALSE(caption.menuEnabled(1379));

    // The LAN pages are reached through the settings menu as through the status bar.
    EXPECT_TRUE(caption.menuVisible(2087));
    EXPECT_TRUE(caption.menuVisible(2086));
    EXPECT_TRUE(caption.menuVisible(2085));
    EXPECT_NE(caption.menuChecked(2083), caption.menuChecked(2084));
    EXPECT_FALSE(caption.menuChecked(1));
    sources = saved;
}

TEST(Caption, FollowsItsBusMessages)
{
    VCaptionWidget caption;
    caption.show();
    auto* bus = VMsgEngine::instance();
    QWidget* pad = caption.findChild<QWidget*>(QStringLiteral("padControlWidget"));
    ASSERT_TRUE(pad);
    EXPECT_FALSE(pad->isVisible());
    bus->postString(MsgId::TabletConnected, nullptr, "pad-1", false);
    EXPECT_TRUE(pad->isVisible());
    bus->postData(MsgId::TabletLost, nullptr, false);
    EXPECT_FALSE(pad->isVisible());

    EXPECT_TRUE(caption.lockButton()->isVisible());
    bus->postData(MsgId::ProjectLoadFinished, nullptr, false);
    EXPECT_FALSE(caption.lockButton()->isVisible());
    bus->postMessage(MsgId::ProjectClosing, false);
    EXPECT_TRUE(caption.lockButton()->isVisible());

    bus->postMessage(MsgId::MediaBatchAddStarted, false);
    EXPECT_FALSE(button(caption, "btnFileMenu")->isEnabled());
    EXPECT_FALSE(button(caption, "btnClose")->isEnabled());
    bus->postMessage(MsgId::MediaBatchAddFinished, false);
    EXPECT_TRUE(button(caption, "btnFileMenu")->isEnabled());
    EXPECT_TRUE(button(caption, "btnClose")->isEnabled());

    const bool quv = caption.quvMode();
    bus->postMessage(MsgId::QuvModeToggled, false);
    EXPECT_NE(caption.quvMode(), quv);
    EXPECT_EQ(caption.menuChecked(1030), !quv);
    bus->postMessage(MsgId::QuvModeToggled, false);
    EXPECT_EQ(caption.quvMode(), quv);

    // The messages went to the whole process: the project manager took
    // ProjectClosing for a new project being set up (one without a file). It
    // is closed again, or the next project made here would first try to save
    // that one and stop at the message box of the failed save.
    bus->postData(MsgId::ProjectCloseStarted, nullptr, false);
}

TEST(Caption, WindowButtonsSignalAndTheLockButtonSitsInTheMiddle)
{
    VCaptionWidget caption;
    caption.resize(1000, 40);
    caption.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&caption));
    const QRect lock = caption.lockButton()->geometry();
    EXPECT_EQ(lock.size(), QSize(32, 32));
    EXPECT_EQ(lock.x(), (caption.width() - 32) / 2);
    EXPECT_EQ(lock.y(), (caption.height() - 32) / 2);

    int closes = 0, maxes = 0, minis = 0;
    QObject::connect(&caption, &VCaptionWidget::windowCloseSignal, [&] { ++closes; });
    QObject::connect(&caption, &VCaptionWidget::windowMaxSizeSignal, [&] { ++maxes; });
    QObject::connect(&caption, &VCaptionWidget::windowMiniSizeSignal, [&] { ++minis; });
    QTest::mouseClick(button(caption, "btnClose"), Qt::LeftButton);
    QTest::mouseClick(button(caption, "btnMaxSize"), Qt::LeftButton);
    QTest::mouseClick(button(caption, "btnMiniSize"), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(maxes, 1);
    EXPECT_EQ(minis, 1);

    // The menu buttons are as wide as their text plus 30 pixels.
    QPushButton* file = button(caption, "btnFileMenu");
    EXPECT_EQ(file->width(), file->fontMetrics().horizontalAdvance(file->text()) + 30);
}
