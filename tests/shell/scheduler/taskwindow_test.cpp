// The scheduled-task window and the task editor on the test X server: the
// table's texts, add, edit, delete and delete all through the buttons and the
// editor, the check box, and the window as the scheduler runs it.

#include "schedulerfixture.h"
#include "ui/guitestkit.h"

#include "core/configer.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "shell/scheduler/addtaskitemwidget.h"
#include "shell/scheduler/scheduledmanager.h"
#include "shell/scheduler/scheduledtaskwidget.h"
#include "tests/preplangroupnames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <memory>

using namespace schedtest;
using namespace UiTest;

namespace {

// Searches the whole subtree below the parent, so widgets nested in layouts or group boxes are
// found too. EXPECT is used rather than ASSERT because the function returns a value; the failure
// names the child that was looked for.
template <class T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// SetUp fills the library and makes the manager, but leaves the window to open(). A test can
// therefore give the manager its tasks or change the registry first, and see how the window starts
// from them.
class TaskWindow : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        // Reset before each test, since ShowsEveryTaskWithItsTextsAndNoCurrentRow leaves a 1
        // behind and TheCheckBoxReportsItsStateOnly relies on 0.
        writeRegistryValue("autoStart", 0);
        VConfiger::instance()->setValue("OstrevaneDeviceRole", 0);
        VMediaManager* media = VMediaManager::instance();
        media->createDefaultGroups();
        media->addGroup(VSafeObjectRegistry::createGuid(), "plans", 8, media->getMediaGroup(8), -1, true, true);
        for (const char* name : {"开场", "主KV1", "结束"})
            plans << media->addPrePlan(VSafeObjectRegistry::createGuid(), {}, QString::fromUtf8(name), 0, 0, true);
        // A null here is a fatal failure in SetUp, so the test body, which dereferences plans[0]
        // and plans[1], is not run.
        ASSERT_FALSE(plans.contains(nullptr));
        // The editor lists them in the library's order.
        QList<VMediaItemBase*> ordered;
        // Read back so that plans[i] is the preplan behind entry i of the editor's combo box. The
        // tests compare with plans[0]->name() instead of a literal because this order need not be
        // the order of adding.
        media->getMediaItemsByType(VPrePlanMediaItem::kMediaType, ordered);
        plans.clear();
        // The static_cast holds because the list was fetched by the preplan media type.
        for (VMediaItemBase* item : ordered)
            plans << static_cast<VPrePlanMediaItem*>(item);
        manager = std::make_unique<VScheduledManager>();
    }
    void TearDown() override
    {
        // The window was built on the manager's raw pointer, so it goes first, then the manager,
        // and the library they draw on last.
        window.reset();
        manager.reset();
        VMediaManager::instance()->clear();
        QCoreApplication::processEvents();
    }

    // The fixture keeps ownership; the returned pointer is valid until TearDown or another open().
    // It waits for exposure because the tests then send real mouse clicks and grab pictures.
    VScheduledTaskWidget* open()
    {
        window = std::make_unique<VScheduledTaskWidget>(manager.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }
    // The display texts of one row over the six columns: number, content, name, time, date,
    // weekdays.
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << window->model()->index(r, c).data().toString();
        return cells;
    }
    // For the Add and Edit buttons this returns only once the editor has closed, so whenShown()
    // has to be set up before the click.
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(window.get(), button), Qt::LeftButton); }
    // Edit and Delete act on the table's current index, which is set here in column 0 of the row.
    void selectRow(int r) { window->tableView()->setCurrentIndex(window->model()->index(r, 0)); }

    QList<VPrePlanMediaItem*> plans;
    std::unique_ptr<VScheduledManager> manager;
    std::unique_ptr<VScheduledTaskWidget> window;
};

}  // namespace

TEST_F(TaskWindow, ShowsEveryTaskWithItsTextsAndNoCurrentRow)
{
    manager->addTask(task("开场", "08:00:00"));
    st_ScheduledTaskStru limited = task("主KV1", "19:30:05");
    // The settings are changed in a copy and passed through setSetting() again, because the task
    // also carries members derived from them, such as bHaveDateLimite and weekText.
    st_TaskSettingStru s = limited.settings;
    s.bHaveDateLimite = true;
    s.startDate = QDate(2024, 1, 10);
    s.endDate = QDate(2024, 1, 12);
    s.bHaveWeekLimite = true;
    // The week array starts at Monday: indexes 1 and 3 come out as Tuesday and Thursday in the
    // last column.
    s.week[1] = s.week[3] = true;
    limited.setSetting(s);
    manager->addTask(limited);
    // Written after SetUp's 0 and before open(), so the box is already checked when the window
    // appears.
    writeRegistryValue("autoStart", 1);

    VScheduledTaskWidget* w = open();
    EXPECT_EQ(w->size(), QSize(653, 475));
    EXPECT_TRUE(w->checkBox()->isChecked());
    ASSERT_EQ(w->model()->rowCount(), 2);
    EXPECT_EQ(w->model()->columnCount(), 6);
    EXPECT_EQ(row(0), (QStringList{"1", "播放预案", "开场", "08:00:00", "无日期限制", "无星期限制"}));
    // The date column shows the start date alone; the end date 2024-01-12 appears nowhere in the
    // row. Each weekday name is followed by a space, the last one included.
    EXPECT_EQ(row(1), (QStringList{"2", "播放预案", "主KV1", "19:30:05", "2024-01-10", "星期二 星期四 "}));
    QStringList headers;
    for (int c = 0; c < 6; ++c)
        headers << w->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"序号", "指定内容", "节目名称", "执行时间", "有效日期", "有效星期"}));
    EXPECT_FALSE(w->model()->headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(w->model()->index(1, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(w->model()->index(1, 3).data(Qt::ToolTipRole).isValid());
    // The model is a flat table: asked for the rows below a valid index it answers 0, as Qt
    // expects of a model that is no tree.
    EXPECT_EQ(w->model()->rowCount(w->model()->index(0, 0)), 0);

    // Nothing is current: edit and delete do nothing.
    QTest::qWait(50);
    EXPECT_FALSE(w->tableView()->currentIndex().isValid());
    // No whenShown() is set up here, so an editor opened by mistake would have nothing to close
    // it.
    click("pushButton_Edit");
    click("pushButton_Delete");
    EXPECT_EQ(manager->tasks().size(), 2);
    EXPECT_EQ(w->model()->rowCount(), 2);
    w->grab().save(screenshotPath("scheduled_task_window.png"));
}

// The lambda runs while click("pushButton_Add") is still waiting in the editor. What it sees there
// is copied into locals, since the editor's widgets are not to be touched after the click returns.
TEST_F(TaskWindow, AddingRunsTheEditorAndGivesTheTaskToTheScheduler)
{
    VScheduledTaskWidget* w = open();
    QString title;
    QSize editorSize;
    whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        title = frame->windowTitle();
        auto* editor = qobject_cast<VAddTaskItemWidget*>(frame->contentWidget());
        ASSERT_NE(editor, nullptr);
        editorSize = editor->size();
        auto* combo = child<QComboBox>(editor, "comboBox");
        // One entry for each of the three preplans SetUp added.
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentText(), plans[0]->name());
        EXPECT_EQ(child<QLineEdit>(editor, "lineEdit")->text(), "播放预案");
        EXPECT_FALSE(child<QDateEdit>(editor, "dateEdit_start")->isEnabled());
        // Entry 1 rather than the preselected 0, so that the stored name and guid prove the choice
        // was taken over.
        combo->setCurrentIndex(1);
        child<QTimeEdit>(editor, "timeEdit")->setTime(QTime(21, 15, 0));
        // The date fields are disabled until the fixed-date button is chosen, so this click comes
        // before the dates are set.
        QTest::mouseClick(child<QRadioButton>(editor, "radioButton_DateFixed"), Qt::LeftButton);
        EXPECT_TRUE(child<QDateEdit>(editor, "dateEdit_start")->isEnabled());
        child<QDateEdit>(editor, "dateEdit_start")->setDate(QDate(2025, 3, 1));
        child<QDateEdit>(editor, "dateEdit_end")->setDate(QDate(2025, 3, 9));
        // The week buttons exclude each other but leave the date buttons alone: the stored task
        // ends up with both limits on.
        QTest::mouseClick(child<QRadioButton>(editor, "radioButton_WeekFixed"), Qt::LeftButton);
        EXPECT_FALSE(child<QRadioButton>(editor, "radioButton_WeeknoLimit")->isChecked());
        // The sixth box is Saturday, which is checked below through the text "星期六 ".
        child<QCheckBox>(editor, "checkBox_6")->setChecked(true);
        wrapper->grab().save(screenshotPath("scheduled_task_editor.png"));
        QTest::mouseClick(buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    click("pushButton_Add");
    EXPECT_EQ(title, "定时指令");
    EXPECT_EQ(editorSize.width(), 397);

    ASSERT_EQ(manager->tasks().size(), 1);
    const st_ScheduledTaskStru added = manager->tasks().first();
    EXPECT_EQ(added.nameText, plans[1]->name());
    EXPECT_EQ(added.resourceId, plans[1]->guid());
    EXPECT_EQ(added.timeText, "21:15:00");
    EXPECT_TRUE(added.bHaveDateLimite);
    EXPECT_EQ(added.settings.startDate, QDate(2025, 3, 1));
    EXPECT_EQ(added.settings.endDate, QDate(2025, 3, 9));
    EXPECT_TRUE(added.bHaveWeekLimite);
    EXPECT_EQ(added.weekText, "星期六 ");
    // The window's model has to hold the same task as the manager, compared as a whole and not
    // only by the shown texts.
    EXPECT_EQ(w->model()->task(0), added);
}

TEST_F(TaskWindow, ClosingTheEditorByItsTitleBarOrCancelChangesNothing)
{
    manager->addTask(task("开场", "08:00:00"));
    VScheduledTaskWidget* w = open();
    // Each pass leaves the editor twice in the same way, once when adding and once when editing;
    // the first pass uses the title bar's close button, the second Cancel.
    for (bool titleBar : {true, false}) {
        whenShown([titleBar](QDialog*, VFrameDialog* frame) {
            QTest::mouseClick(titleBar ? closeButton(frame) : buttonWithCode(frame, VFrameDialog::Cancel),
                              Qt::LeftButton);
        });
        click("pushButton_Add");
        selectRow(0);
        whenShown([titleBar](QDialog*, VFrameDialog* frame) {
            auto* editor = frame->contentWidget();
            // The time is changed before leaving, so an edit that was kept after all would show up
            // as 01:02:03 instead of 08:00:00.
            child<QTimeEdit>(editor, "timeEdit")->setTime(QTime(1, 2, 3));
            QTest::mouseClick(titleBar ? closeButton(frame) : buttonWithCode(frame, VFrameDialog::Cancel),
                              Qt::LeftButton);
        });
        click("pushButton_Edit");
        ASSERT_EQ(manager->tasks().size(), 1);
        EXPECT_EQ(manager->tasks().first().timeText, "08:00:00");
        EXPECT_EQ(w->model()->rowCount(), 1);
    }
}

TEST_F(TaskWindow, EditingKeepsTheTaskInPlaceAndFallsBackToTheFirstPreplan)
{
    // The resource id matches no preplan in the library, so the editor has nothing to select and
    // shows the first entry. Confirming then stores that entry's name and guid in the task.
    st_ScheduledTaskStru dated = task("vanished", "10:00:00", "{vanished}");
    st_TaskSettingStru s = dated.settings;
    s.bHaveDateLimite = true;
    s.startDate = QDate(2024, 1, 10);
    s.endDate = QDate(2024, 1, 12);
    dated.setSetting(s);
    manager->addTask(task("开场", "08:00:00"));
    // Placed between two others: an edit done by removing and appending would move it to index 2,
    // where "结束" is expected.
    manager->addTask(dated);
    manager->addTask(task("结束", "22:00:00"));
    VScheduledTaskWidget* w = open();
    selectRow(1);
    QString shownPlan;
    QDate shownStart;
    whenShown([&](QDialog*, VFrameDialog* frame) {
        QWidget* editor = frame->contentWidget();
        shownPlan = child<QComboBox>(editor, "comboBox")->currentText();
        shownStart = child<QDateEdit>(editor, "dateEdit_start")->date();
        EXPECT_EQ(child<QTimeEdit>(editor, "timeEdit")->time(), QTime(10, 0, 0));
        EXPECT_TRUE(child<QRadioButton>(editor, "radioButton_DateFixed")->isChecked());
        // Fixed dates, then no limit again: stored without a date limit.
        QTest::mouseClick(child<QRadioButton>(editor, "radioButton_DateNolimite"), Qt::LeftButton);
        EXPECT_FALSE(child<QDateEdit>(editor, "dateEdit_end")->isEnabled());
        QTest::mouseClick(buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    click("pushButton_Edit");
    EXPECT_EQ(shownPlan, plans[0]->name());
    // The task's own dates are loaded into the fields even though its preplan could not be found.
    EXPECT_EQ(shownStart, QDate(2024, 1, 10));

    const QList<st_ScheduledTaskStru> tasks = manager->tasks();
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[1].nameText, plans[0]->name());
    EXPECT_EQ(tasks[1].resourceId, plans[0]->guid());
    EXPECT_EQ(tasks[1].timeText, "10:00:00");
    EXPECT_FALSE(tasks[1].bHaveDateLimite);
    EXPECT_EQ(tasks[2].nameText, "结束");
    EXPECT_EQ(row(1)[4], "无日期限制");
    EXPECT_EQ(w->model()->task(1), tasks[1]);
}

TEST_F(TaskWindow, DeleteRemovesTheCurrentRowAndDeleteAllEmptiesBoth)
{
    // Three tasks, with the middle one deleted: "c" must move up to index 1 in the manager and in
    // the model alike.
    for (const char* name : {"a", "b", "c"})
        manager->addTask(task(name, "08:00:00"));
    VScheduledTaskWidget* w = open();
    selectRow(1);
    click("pushButton_Delete");
    ASSERT_EQ(manager->tasks().size(), 2);
    EXPECT_EQ(manager->tasks()[1].nameText, "c");
    EXPECT_EQ(w->model()->task(1).nameText, "c");
    click("pushButton_DeleteAll");
    EXPECT_TRUE(manager->tasks().isEmpty());
    EXPECT_EQ(w->model()->rowCount(), 0);
}

TEST_F(TaskWindow, TheCheckBoxReportsItsStateOnly)
{
    VScheduledTaskWidget* w = open();
    QSignalSpy spy(w, &VScheduledTaskWidget::onClickStart);
    // The click lands 5 pixels from the left edge, on the box itself. A check box reacts only over
    // its indicator and text, so the middle of a wide widget could miss.
    QTest::mouseClick(w->checkBox(), Qt::LeftButton, {}, QPoint(5, w->checkBox()->height() / 2));
    QTest::mouseClick(w->checkBox(), Qt::LeftButton, {}, QPoint(5, w->checkBox()->height() / 2));
    ASSERT_EQ(spy.count(), 2);
    // The signal carries the Qt::CheckState as a number: 2 for checked, then 0 for unchecked.
    EXPECT_EQ(spy[0][0].toInt(), int(Qt::Checked));
    EXPECT_EQ(spy[1][0].toInt(), int(Qt::Unchecked));
    EXPECT_EQ(readRegistryValue("autoStart", -1).toInt(), 0) << "the window itself writes nothing";
}

// Here the manager opens the window itself, without the fixture. That connects the check box,
// which alone writes nothing, to the registry value and the checking thread.
TEST(TaskWindowOfTheScheduler, RunsInItsFrameAndItsCheckBoxSwitchesTheChecks)
{
    // Starts at 0, so the 1 read at the end can only come from the check box.
    writeRegistryValue("autoStart", 0);
    VScheduledManager manager;
    QString title;
    whenShown([&title](QDialog*, VFrameDialog* frame) {
        title = frame->windowTitle();
        auto* window = qobject_cast<VScheduledTaskWidget*>(frame->contentWidget());
        ASSERT_NE(window, nullptr);
        // The frame offers no OK button for this window; it is left through the window's own Exit
        // button, which lets showTaskWindow() return.
        EXPECT_EQ(buttonWithCode(frame, VFrameDialog::Ok), nullptr);
        window->checkBox()->setChecked(true);
        QTest::mouseClick(window->findChild<QPushButton*>("pushButton_Exit"), Qt::LeftButton);
    });
    manager.showTaskWindow();
    EXPECT_EQ(title, "时间设定");
    EXPECT_EQ(readRegistryValue("autoStart", -1).toInt(), 1);
    EXPECT_TRUE(manager.thread()->isLaunched());
}
