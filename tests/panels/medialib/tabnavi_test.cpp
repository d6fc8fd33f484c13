// The tab bar of groups with its add button, and the sub-group list.
#include "panels/medialib/subgroupwidget.h"
#include "panels/medialib/tabnavi.h"

#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QListWidgetItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tabs start empty, and a test calls fill() when it is ready, so that it can attach its signal
// spies before the first tab appears.
class TabNaviTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same text stands at index 0 and index 2, which is what lets a test tell whether the
        // first match is taken.
        for (const char* name : {"素材", "标签", "素材", "预案"})
            groups.push_back(std::make_unique<VMediaGroup>(VSafeObjectRegistry::createGuid(), QString::fromUtf8(name),
                                                           32, nullptr));
        tabs.resize(300, 28);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    }
    void fill()
    {
        for (const auto& g : groups)
            tabs.addGroupTab(g.get());
    }
    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < tabs.tabBar()->count(); ++i)
            out << tabs.tabText(i);
        return out;
    }

    // Declared before the tab widget, so it is destroyed after it, and the groups exist for as
    // long as the tabs that were made from them.
    std::vector<std::unique_ptr<VMediaGroup>> groups;
    VTabNaviWidget tabs;
};

TEST_F(TabNaviTest, TabsAreFoundByTheirTextFirstOneWinning)
{
    QSignalSpy current(&tabs, &VTabNaviWidget::currentTabChanged);
    fill();
    EXPECT_EQ(texts(), (QStringList{"素材", "标签", "素材", "预案"}));
    ASSERT_EQ(current.count(), 1);  // the first tab became current
    // An index past the last tab gives an empty text.
    EXPECT_EQ(tabs.tabText(9), "");

    tabs.selectTabByName(QStringLiteral("预案"));
    EXPECT_EQ(current.last().at(0).toInt(), 3);
    // The text occurs at 0 and at 2; the signal must carry 0.
    tabs.selectTabByName(QStringLiteral("素材"));
    EXPECT_EQ(current.last().at(0).toInt(), 0);
    const int before = current.count();
    tabs.selectTabByName(QStringLiteral("素材"));  // already current: no signal
    tabs.selectTabByName(QStringLiteral("无此组"));
    EXPECT_EQ(current.count(), before);

    tabs.removeTabByName(QStringLiteral("无此组"));
    // Only a whole text matches: this one is merely the beginning of 素材, so no tab goes.
    tabs.removeTabByName(QStringLiteral("素"));
    EXPECT_EQ(texts().size(), 4);
    // One call removes one tab, the first match at index 0, and the namesake at index 2 stays.
    tabs.removeTabByName(QStringLiteral("素材"));
    EXPECT_EQ(texts(), (QStringList{"标签", "素材", "预案"}));

    tabs.addGroupTab(nullptr);
    EXPECT_EQ(texts().size(), 3);
}

TEST_F(TabNaviTest, TheAddButtonLiesOverTheRightEnd)
{
    QSignalSpy add(&tabs, &VTabNaviWidget::addBtnClicked);
    VUILIB::VToolButton* button = tabs.addButton();
    // The button is 26 wide and as high as the bar, so its left edge is 300 - 26 = 274. The tab
    // bar keeps the full width and runs on beneath it.
    EXPECT_EQ(button->geometry(), QRect(274, 0, 26, 28));
    EXPECT_EQ(tabs.tabBar()->geometry(), QRect(0, 0, 300, 28));
    EXPECT_EQ(button->property("buttonID").toInt(), 11);
    EXPECT_EQ(button->toolTip(), "添加素材");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(add.count(), 1);

    tabs.setAddEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(add.count(), 1);
    tabs.setAddEnabled(true);

    tabs.resize(420, 30);
    // The button is placed again while the resize is handled, so events are processed before the
    // new left edge, 420 - 26 = 394, is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(button->geometry(), QRect(394, 0, 26, 30));

    fill();
    tabs.selectTabByName(QStringLiteral("标签"));
    QCoreApplication::processEvents();
    tabs.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/tabnavi.png"));
}

class SubGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    VUILIB::VOrderListWidget* list() const { return widget.listWidget(); }
    // A row with a row widget, as a sub-group row would be.
    QWidget* addRow(const QString& text)
    {
        auto* entry = new QListWidgetItem(text, list());
        auto* rowWidget = new QWidget;
        // The list takes ownership of the row widget here, so removing the row also deletes the
        // widget, which a later test checks.
        list()->setItemWidget(entry, rowWidget);
        return rowWidget;
    }

    VSubGroupWidget widget;
};

TEST_F(SubGroupTest, StartsEmptyAndEmptyRemovalsEmitNothing)
{
    QSignalSpy current(&widget, &VSubGroupWidget::currentChanged);
    EXPECT_EQ(list()->count(), 0);
    widget.removeItemByName(QStringLiteral("无"));
    widget.clearItems();
    widget.removeRow(0);
    // Nothing was current, so there is no change to report; a signal with -1 would be wrong here.
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (const char* name : {"frame", "btnAdd", "btnUp", "listWidget", "btnDown"})
        EXPECT_TRUE(widget.findChild<QWidget*>(QLatin1String(name))) << name;
}

TEST_F(SubGroupTest, CurrentRowIsMarkedAndTheLastRemovalReportsNone)
{
    QSignalSpy current(&widget, &VSubGroupWidget::currentChanged);
    QWidget* a = addRow(QStringLiteral("甲"));
    QWidget* b = addRow(QStringLiteral("乙"));
    // The selection is made on the inner list, and the sub-group widget has to follow it: it moves
    // the "current" property from the old row widget to the new one and then reports the row.
    list()->setCurrentRow(0);
    EXPECT_EQ(widget.currentItemWidget(), a);
    EXPECT_TRUE(a->property("current").toBool());
    list()->setCurrentRow(1);
    EXPECT_EQ(widget.currentItemWidget(), b);
    EXPECT_FALSE(a->property("current").toBool());
    EXPECT_TRUE(b->property("current").toBool());
    EXPECT_EQ(current.last().at(0).toInt(), 1);

    // A row without row widget is not made current.
    new QListWidgetItem(QStringLiteral("丙"), list());
    // Taken after the row was added, so that only the selection is measured.
    const int before = current.count();
    list()->setCurrentRow(2);
    EXPECT_EQ(current.count(), before);
    EXPECT_EQ(widget.currentItemWidget(), b);

    // A QPointer turns null when its object is deleted, which makes the deletion of the row widget
    // visible without touching it.
    QPointer<QWidget> gone = b;
    widget.removeItemByName(QStringLiteral("乙"));
    EXPECT_TRUE(gone.isNull());
    widget.removeItemByName(QStringLiteral("丙"));
    widget.removeItemByName(QStringLiteral("甲"));
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(widget.currentItemWidget(), nullptr);
    // With the last row gone, the final report must be -1, so that listeners do not hold on to a
    // row that no longer exists.
    EXPECT_EQ(current.last().at(0).toInt(), -1);
}

TEST_F(SubGroupTest, ClearingIsSilentAndButtonsAndMovesAreForwarded)
{
    QSignalSpy current(&widget, &VSubGroupWidget::currentChanged);
    QSignalSpy add(&widget, &VSubGroupWidget::addGroupClicked);
    QSignalSpy order(&widget, &VSubGroupWidget::itemOrderChanged);
    // Enough rows to overflow the list, as the up and down buttons need a scroll range to act on.
    for (int i = 0; i < 40; ++i)
        addRow(QStringLiteral("组%1").arg(i));
    list()->setCurrentRow(0);
    // Drops the signals of the selection just made, so the count after clearing speaks for the
    // clearing alone.
    current.clear();

    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::mouseClick(widget.findChild<QPushButton*>(QStringLiteral("btnDown")), Qt::LeftButton);
    // One click moves by a page, but not beyond the end of the range.
    EXPECT_EQ(bar->value(), qMin(bar->pageStep(), bar->maximum()));
    QTest::mouseClick(widget.findChild<QPushButton*>(QStringLiteral("btnUp")), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);

    QTest::mouseClick(widget.findChild<QPushButton*>(QStringLiteral("btnAdd")), Qt::LeftButton);
    EXPECT_EQ(add.count(), 1);
    // Emits the inner list's signal by hand instead of dragging a row; only the forwarding and the
    // order of the two numbers are tested.
    emit list()->itemPosChanged(3, 1);
    ASSERT_EQ(order.count(), 1);
    EXPECT_EQ(order.at(0).at(0).toInt(), 3);
    EXPECT_EQ(order.at(0).at(1).toInt(), 1);

    widget.clearItems();
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(widget.currentItemWidget(), nullptr);
    EXPECT_EQ(current.count(), 0);
    // Clearing has to be silent only while it runs; signals left blocked would mute every later
    // selection.
    EXPECT_FALSE(widget.signalsBlocked());
}

}  // namespace
