/*
 * Drives a button group, a clickable label, a combo box, a menu, a table and a play progress bar
 * with synthetic input, then checks their state and the signals or callbacks they produce. Each
 * test builds its own widgets. The button group and the progress bar call plain functions with a
 * context pointer, while the combo box takes lambdas. The popup and slider tests first show the
 * widget and wait until its window is exposed.
 */
#include "guitestkit.h"
#include "ui/playprogressbar.h"
#include "ui/smallcontrols.h"
#include "ui/widgetsubclasses.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The group's callback is a plain function and can't capture anything, so the context pointer
// carries the object that collects the ids in click order.
struct Clicks
{
    QList<int> ids;
    static void record(int id, void* context) { static_cast<Clicks*>(context)->ids << id; }
};

QPushButton* idButton(QWidget* parent, int id, int width = 30, bool setId = true)
{
    auto* b = new QPushButton(parent);
    b->setCheckable(true);
    b->resize(width, 20);
    if (setId)
        b->setProperty("buttonID", id);
    return b;
}

// sendEvent returns only after the widget has handled the event, and the position may lie outside
// the widget. For a move, button is NoButton and held names the button kept down.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

TEST(ButtonGroup, CallbackIdsAndCheckMasks)
{
    VButtonGroup group;
    const int ids[] = {1, 2, 4, 0x10000000};
    for (int id : ids)
        group.addButton(idButton(&group, id));
    auto* noId = idButton(&group, 0, 30, false);
    auto* negative = idButton(&group, -3);
    group.addButton(noId);
    group.addButton(negative);

    Clicks clicks;
    group.button(2)->click();
    EXPECT_TRUE(clicks.ids.isEmpty()) << "no callback set";
    group.setCallback(&Clicks::record, &clicks);
    group.button(2)->click();
    noId->click();
    negative->click();
    // The button without the property reports 0 and the one with the negative id reports nothing,
    // so three clicks leave two entries.
    EXPECT_EQ(clicks.ids, QList<int>({2, 0}));

    EXPECT_EQ(group.button(99), nullptr);
    EXPECT_EQ(VButtonGroup().button(1), nullptr);

    struct Case
    {
        int mask;
        bool state;
        QList<bool> checked;  // ids 1, 2, 4, 0x10000000
    } cases[] = {
        {0x10000000, true, {false, false, false, true}},
        {5, true, {true, false, true, false}},
        {5, false, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        // Buttons whose bit is in the mask take the state, and the others take its opposite. Mask
        // 5 is 1 | 4: with true it checks 1 and 4 and also unchecks 0x10000000, left checked by
        // the case before; with false it checks 2 and 0x10000000.
        group.setButtonChecked(c.mask, c.state);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(group.button(ids[i])->isChecked(), c.checked[i]) << c.mask << " id " << ids[i];
    }
}

TEST(ButtonGroup, RowLayoutCountsHiddenButtonsInTheTotals)
{
    VButtonGroup group;
    group.resize(300, 40);
    QPushButton* a = idButton(&group, 1, 40);
    QPushButton* hidden = idButton(&group, 2, 50);
    QPushButton* c = idButton(&group, 3, 60);
    for (QPushButton* b : {a, hidden, c})
        group.addButton(b);
    // The hidden button gets no place, so with left alignment c starts at 40 + 15 = 55. Its 50 and
    // one spacing still count in the total: right alignment starts at 300 - 180 = 120, and
    // centring at 120 / 2 = 60.
    hidden->hide();
    // Totals 150 wide plus two spacings of 15: 180.
    const std::pair<int, QList<int>> cases[] = {
        {Qt::AlignLeft, {0, 55}},
        {Qt::AlignRight, {120, 175}},  // ends 65 short of the right edge
        {Qt::AlignHCenter, {60, 115}},
        {0x20, {0, 55}},
    };
    for (const auto& [alignment, xs] : cases) {
        group.setAlignment(alignment);
        // resize() on a widget that was never shown delivers no resize event until it is shown, so
        // one is sent by hand before the positions are read.
        sendResizeEvent(&group);
        QCoreApplication::processEvents();
        EXPECT_EQ(a->x(), xs[0]) << alignment;
        EXPECT_EQ(c->x(), xs[1]) << alignment;
        EXPECT_EQ(a->y(), 10);
    }
}

TEST(ClickedLabel, PayloadClicksAndSelectedLook)
{
    VClickedLabel label;
    EXPECT_EQ(label.styleSheet(), "color:#FFFFFF");
    label.setPayload("port 3");
    QSignalSpy clicks(&label, &VClickedLabel::clicked);
    QTest::mouseClick(&label, Qt::RightButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), "port 3");

    label.setSelectedStyle(true);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.styleSheet(), "background: #223D5D; font:12px") << "hover keeps the selected colour";
    label.setSelectedStyle(false);
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.styleSheet(), "background:#2D4462; font:12px");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.styleSheet(), "background: transparent; font:12px");
}

TEST(ComboBox, KeepsTheCurrentTextAcrossARefillingPopup)
{
    VComboBox combo;
    combo.addItems({"a", "b", "c"});
    combo.setCurrentText("b");
    int hides = 0;
    // clear() drops the current item, and Qt makes the first item added to an empty combo box
    // current. Without showPopup() restoring the text after this callback, "c" would be current
    // instead of "b".
    combo.showPopupCallback = [&combo] {
        combo.clear();
        combo.addItems({"c", "b", "x"});
    };
    combo.hidePopupCallback = [&hides] { ++hides; };
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    combo.showPopup();
    EXPECT_EQ(combo.currentText(), "b");
    combo.hidePopup();
    EXPECT_EQ(hides, 1);
}

TEST(VMenu, EntriesSeparatorsShortcutsAndEnabling)
{
    // The text is split at '-' into seven entries, and '#' parts an entry's text from its
    // shortcut. Both "separator" and "seperator" make a separator, and a '#' with nothing after it
    // leaves the shortcut empty.
    VMenu menu(QStringLiteral("复制#Ctrl+C-separator-粘贴-seperator--删除#-删除"));
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("复制"));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("粘贴"));
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), QString()) << "two '-' in a row give an empty entry";
    EXPECT_TRUE(actions[5]->shortcut().isEmpty());
    EXPECT_EQ(actions[5]->text(), QStringLiteral("删除"));

    QSignalSpy clicked(&menu, &VMenu::clicked);
    actions[0]->trigger();
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("复制"));

    // The names are split at '-' here too, and one that matches no entry is passed over.
    menu.setItemsEnabled(QStringLiteral("复制-删除-不存在"), false);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[5]->isEnabled());
    EXPECT_FALSE(actions[6]->isEnabled()) << "the later entry of a name is the one kept";
    EXPECT_TRUE(actions[2]->isEnabled());
}

TEST(TableWidget, RowChangesAreReportedAfterItemChanges)
{
    QStandardItemModel model(3, 3);
    VTableWidget table;
    table.setModel(&model);
    QList<QString> order;
    QObject::connect(&table, &VTableWidget::currentItemChanged, [&] { order << "item"; });
    QObject::connect(&table, &VTableWidget::currentRowChanged, [&](int now, int before) {
        order << QString("row %1<-%2").arg(now).arg(before);
    });
    table.setCurrentIndex(model.index(0, 0));
    order.clear();
    table.setCurrentIndex(model.index(0, 2));
    EXPECT_EQ(order, QList<QString>({"item"}));
    table.setCurrentIndex(model.index(2, 2));
    // The list was not cleared in between, so its first "item" is still the move within row 0,
    // which reported no row change.
    EXPECT_EQ(order, QList<QString>({"item", "item", "row 2<-0"}));
}

TEST(PlayProgressBar, FollowsThePlayerAndSeeksOnRelease)
{
    VPlayProgressBar bar;
    bar.resize(461, 29);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    static qint64 playerPosition = 30000;
    // The position is static so that the lambda can read it without a capture; only a captureless
    // lambda converts to a plain function pointer.
    bar.setPositionCallback([](void*) { return playerPosition; }, nullptr);
    EXPECT_FALSE(bar.slider->isEnabled());

    bar.setDuration(90000);
    EXPECT_TRUE(bar.slider->isEnabled());
    // Calling the slot directly stands for one timer tick. The slider runs to 10000, so 30000 /
    // 90000 * 10000 gives 3333 with the fraction cut, and the time left is 90000 - 30000 = 60000
    // ms.
    bar.onProgressTimerSlot();
    EXPECT_EQ(bar.label_curTime->text(), "00:00:30");
    EXPECT_EQ(bar.label_leftTime->text(), "00:01:00");
    EXPECT_EQ(bar.slider->value(), 3333);

    // A position beyond the length updates the texts but not the slider.
    playerPosition = 100000;
    bar.onProgressTimerSlot();
    EXPECT_EQ(bar.slider->value(), 3333);
    EXPECT_EQ(bar.label_curTime->text(), "00:01:40");

    bar.setDuration(60000);
    QSignalSpy seeks(&bar, &VPlayProgressBar::seeked);
    QSlider* slider = bar.slider;
    const int w = slider->width();
    sendMouse(slider, QEvent::MouseButtonPress, {w / 4, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(slider, QEvent::MouseMove, {w / 3, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(seeks.count(), 0) << "dragging does not seek";
    EXPECT_EQ(slider->value(), int(double(w / 3) / w * 10000));
    sendMouse(slider, QEvent::MouseButtonRelease, {w / 2, 5}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(seeks.count(), 1);
    const int v = int(double(w / 2) / w * 10000);
    // The seek follows from the slider value with its fraction already cut, not from the pixel.
    // With w = 400, the release at 200 gives v = 5000 and a seek to 5000 * 60000 / 10000 = 30000
    // ms.
    EXPECT_EQ(seeks.at(0).at(0).toLongLong(), qint64(v) * 60000 / 10000);
    EXPECT_EQ(slider->value(), v);

    // Beyond the end: the position is not limited, the slider is.
    sendMouse(slider, QEvent::MouseButtonPress, {w / 2, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(slider, QEvent::MouseButtonRelease, {w + w / 10, 5}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(seeks.count(), 2);
    // With w = 400, the release at 440 gives 11000 and so a seek to 66000 ms, while the slider
    // stops at its maximum.
    EXPECT_GT(seeks.at(1).at(0).toLongLong(), 60000);
    EXPECT_EQ(slider->value(), 10000);

    // Right clicks and the wheel change nothing.
    sendMouse(slider, QEvent::MouseButtonPress, {10, 5}, Qt::RightButton, Qt::RightButton);
    sendMouse(slider, QEvent::MouseButtonRelease, {10, 5}, Qt::RightButton, Qt::NoButton);
    QWheelEvent wheel(QPointF(10, 5), slider->mapToGlobal(QPoint(10, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(seeks.count(), 2);
    EXPECT_EQ(slider->value(), 10000);
    bar.grab().save(UiTest::screenshotPath("playprogressbar.png"));

    bar.setDuration(0);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 0);
}
