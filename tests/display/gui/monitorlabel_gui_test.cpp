// The row labels of display ports and screens in the display mapping editor.
#include "display/monitoredititem.h"
#include "display/monitorlabel.h"
#include "display/monitoritem.h"
#include "core/safeobject.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs one table over the constructor's int argument: zero gives a port label with its toggle
// shown, and both non-zero values give a screen label without it.
TEST(MonitorLabel, PortAndScreenLabelsDifferInToggleAndDeleteTooltip)
{
    struct Case
    {
        // An int and not a bool, so that 2 can show that a value other than 1 also counts as a
        // screen.
        int isScreen;
        bool toggleShown;
        const char* deleteTip;
    } cases[] = {{0, true, "删除显示口"}, {1, false, "删除屏幕"}, {2, false, "删除屏幕"}};
    for (const Case& c : cases) {
        QWidget host;
        auto* label = new VMonitorLabel(&host, c.isScreen);
        EXPECT_EQ(label->isScreen(), c.isScreen != 0);
        // The host is never shown, so isVisible() would be false for both buttons. isVisibleTo()
        // asks whether the button would appear once the label does.
        EXPECT_EQ(label->visibleButton()->isVisibleTo(label), c.toggleShown) << c.isScreen;
        EXPECT_TRUE(label->deleteButton()->isVisibleTo(label));
        EXPECT_EQ(label->deleteButton()->toolTip(), QString::fromUtf8(c.deleteTip));
        EXPECT_EQ(label->visibleButton()->toolTip(), QString::fromUtf8("显示口可视状态按钮"));
        EXPECT_TRUE(label->visibleButton()->isCheckable());
        EXPECT_EQ(label->indent(), 25);
        EXPECT_EQ(label->styleSheet(), "color:#FFFFFF");
        EXPECT_EQ(label->editItem(), nullptr);
    }
}

// Both buttons are 16 pixels square and centred in height by integer division: a height of 32
// gives y = 8, and 41 gives 12, the half pixel dropped.
TEST(MonitorLabel, PlacesItsButtonsOnResize)
{
    QWidget host;
    host.resize(300, 100);
    auto* label = new VMonitorLabel(&host, 0);
    for (QSize size : {QSize(144, 32), QSize(200, 41)}) {
        label->resize(size);
        // Qt holds back the resize event of a hidden widget until it is shown, so the first size
        // reaches the label's layout only through this call.
        host.show();
        QApplication::processEvents();
        const int y = (size.height() - 16) / 2;
        EXPECT_EQ(label->deleteButton()->geometry(), QRect(size.width() - 30, y, 16, 16));
        EXPECT_EQ(label->visibleButton()->geometry(), QRect(5, y, 16, 16));
    }
    // The label still has the last size of the loop, 200 x 41: 200 - 30 = 170 and (41 - 16) / 2 =
    // 12.
    EXPECT_EQ(label->deleteButton()->pos(), QPoint(170, 12));
}

TEST(MonitorLabel, ToggleWritesTheRowRecordOnlyOnceBound)
{
    QWidget host;
    host.resize(200, 40);
    auto* label = new VMonitorLabel(&host, 0);
    label->setGeometry(0, 0, 144, 32);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy changed(label, &VMonitorLabel::checkStateChanged);
    VUILIB::VToolButton* toggle = label->visibleButton();
    // Despite its name, this is the tooltip from before a record is bound; the first click has to
    // leave it as it is.
    const QString boundTip = toggle->toolTip();

    // Not bound yet: the toggle changes its own state only.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(toggle->toolTip(), boundTip);

    st_MonitorEditItem row;
    row.visible = true;
    label->setEditItem(&row);
    EXPECT_EQ(label->editItem(), &row);
    // The unbound click left the toggle checked, so this one unchecks it and false goes into the
    // record.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(row.visible);
    EXPECT_EQ(toggle->toolTip(), QString::fromUtf8("显示口不可视"));
    EXPECT_EQ(changed.count(), 1);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(row.visible);
    EXPECT_EQ(toggle->toolTip(), QString::fromUtf8("显示口可视"));
    EXPECT_EQ(changed.count(), 2);

    // Set by the program: no signal, no tooltip, the record untouched.
    label->setVisibleChecked(false);
    // The third click had checked the toggle. Now it is unchecked while the record still says
    // visible: the two may differ after a change by the program, as only a click writes the
    // record.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(row.visible);
    EXPECT_EQ(toggle->toolTip(), QString::fromUtf8("显示口可视"));
    EXPECT_EQ(changed.count(), 2);
}

TEST(MonitorLabel, ClickDeleteAndBinding)
{
    QWidget host;
    host.resize(200, 40);
    host.setStyleSheet("background:#1b1d23");
    auto* label = new VMonitorLabel(&host, 0);
    label->setGeometry(0, 4, 144, 32);
    label->setText(QString::fromUtf8("  显示口1"));
    label->setToolTip(QString::fromUtf8("显示口1"));
    label->setPayload("port-guid");
    label->setVisibleChecked(true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(label->text(), QString::fromUtf8("  显示口1"));
    EXPECT_EQ(label->toolTip(), QString::fromUtf8("显示口1"));

    VScreenItem screen(VSafeObjectRegistry::createGuid());
    label->setMonitorItem(&screen);
    EXPECT_EQ(label->monitorItem(), &screen);
    // item() is untyped, so the expected address goes through VMonitorItem first; a direct cast
    // from VScreenItem could give another address if the base is not at its start.
    EXPECT_EQ(label->item(), static_cast<void*>(static_cast<VMonitorItem*>(&screen)));

    QSignalSpy clicks(label, &VClickedLabel::clicked);
    QSignalSpy deletes(label, &VMonitorLabel::deleteSignal);
    QSignalSpy toggled(label, &VMonitorLabel::checkStateChanged);
    // At a width of 144 the toggle covers x 5 to 20 and the delete button 114 to 129, so x = 60
    // hits the label itself.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(60, 16));
    ASSERT_EQ(clicks.count(), 1);
    // The signal's first argument carries the payload set above, which is how a receiver tells the
    // rows apart.
    EXPECT_EQ(clicks.at(0).at(0).toString(), "port-guid");
    EXPECT_EQ(deletes.count(), 0);

    QTest::mouseClick(label->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(clicks.count(), 1) << "the button's click is not the label's";
    EXPECT_EQ(toggled.count(), 0);

    label->setSelectedStyle(true);
    QApplication::processEvents();
    host.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/display_port_label.png"));
    // The screen item is declared after the host and so is destroyed before it. Unbinding it
    // leaves the label no pointer to a dead item while the host goes down.
    label->setMonitorItem(nullptr);
}

}  // namespace
