// The scheduler on its own: when a task is due, which task a check fires and
// how often, when the checking thread runs, the tasks' saved form, the close
// of a project and the rename of a preplan.

#include "schedulerfixture.h"

#include "core/configer.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "shell/scheduler/scheduledmanager.h"
#include "tests/preplangroupnames.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using namespace schedtest;
using namespace std::chrono_literals;

namespace {

// Checks single tasks first (when they are due, how they are saved and loaded) and then a manager
// that belongs to each test and runs on a clock the test sets. Most manager tests call checkAt,
// which moves the clock, runs one check directly and returns the resource ids it posted. The
// thread tests instead launch the checking thread and have to spin the event loop, because the
// check it wakes runs on the main thread. The autoStart registry value and the device role are
// process-wide, so SetUp puts both back before each test.
class Scheduler : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        writeRegistryValue(QStringLiteral("autoStart"), 0);
        VConfiger::instance()->setValue(QStringLiteral("OstrevaneDeviceRole"), 0);
        manager = std::make_unique<VScheduledManager>();
        manager->setClock([this] { return now; });
    }
    // Destroys the manager, and its thread with it, while the clock value and the recorder it
    // works with still exist.
    void TearDown() override { manager.reset(); }

    // One check at that moment; the resource ids it posted.
    QStringList checkAt(const QDateTime& moment)
    {
        now = moment;
        // Drops what earlier checks posted, so the returned list belongs to this check alone; an
        // empty list means nothing fired.
        recorder.clear();
        manager->checkProjects();
        return recorder.due();
    }
    // Spins the event loop until done() or the time-out.
    template <class F>
    static bool waitFor(F done, int ms = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        // Asks once more after the loop, so a condition met just as the time runs out still
        // counts.
        return done();
    }

    // The clock lambda reads this at each call, so assigning it is enough to move the manager's
    // time.
    QDateTime now;
    DueRecorder recorder;
    // Declared last and therefore destroyed first: its clock refers to this fixture.
    std::unique_ptr<VScheduledManager> manager;
};

}  // namespace

TEST(ScheduledTask, IsDueWithinFiveSecondsOfItsTimeOfDayWithoutWrappingAtMidnight)
{
    const st_ScheduledTaskStru eight = task("p", "08:00:00");
    // The window is open at both ends: 07:59:56 is four seconds early and due, while 07:59:55 and
    // 08:00:05 are exactly five seconds away and not due.
    const struct
    {
        const char* time;
        bool due;
    } cases[] = {{"07:59:55", false}, {"07:59:56", true}, {"08:00:00", true},
                 {"08:00:04", true},  {"08:00:05", false}, {"20:00:00", false}};
    for (const auto& c : cases)
        EXPECT_EQ(eight.isDueAt(at("2024-03-05", c.time)), c.due) << c.time;
    // Milliseconds do not count.
    EXPECT_TRUE(eight.isDueAt(at("2024-03-05", "08:00:04").addMSecs(999)));
    // Three seconds apart across midnight, but 86397 seconds apart as times of the same day, so
    // the task is not due.
    EXPECT_FALSE(task("late", "23:59:58").isDueAt(at("2024-03-05", "00:00:01")));

    st_ScheduledTaskStru unreadable = task("u", "08:00:00");
    st_TaskSettingStru s = unreadable.settings;
    s.exectime = QDateTime();
    unreadable.setSetting(s);
    // Without a valid time the task is not due even at the moment it was first set for.
    EXPECT_FALSE(unreadable.isDueAt(at("2024-03-05", "08:00:00")));
}

TEST(ScheduledTask, DateAndWeekdayLimitsPickTheDays)
{
    // Builds a 10:00:00 task; an empty date text gives an invalid QDate, which stands for a
    // missing start or end while the date limit stays on.
    auto limited = [](const char* start, const char* end, std::initializer_list<int> days, bool dates, bool weeks) {
        st_ScheduledTaskStru t = task("p", "10:00:00");
        st_TaskSettingStru s = t.settings;
        s.bHaveDateLimite = dates;
        s.startDate = QDate::fromString(QLatin1String(start), "yyyy-MM-dd");
        s.endDate = QDate::fromString(QLatin1String(end), "yyyy-MM-dd");
        s.bHaveWeekLimite = weeks;
        for (int d : days)
            s.week[d] = true;
        t.setSetting(s);
        return t;
    };
    const st_ScheduledTaskStru range = limited("2024-01-10", "2024-01-12", {}, true, false);
    // The two missing ends behave differently. An invalid QDate sorts before every valid date, so
    // a missing start admits even 1999, whereas a missing end shuts out 2024-01-11 although the
    // start has passed.
    const st_ScheduledTaskStru noStart = limited("", "2024-01-12", {}, true, false);
    const st_ScheduledTaskStru noEnd = limited("2024-01-10", "", {}, true, false);
    // Weekdays count from Monday as 0, unlike QDate::dayOfWeek, which starts at 1. So 0, 2 and 4
    // are Monday, Wednesday and Friday, and 2024-01-08, a Monday, is due.
    const st_ScheduledTaskStru monWedFri = limited("", "", {0, 2, 4}, false, true);
    // A weekday limit with no day chosen matches no day; it does not mean every day.
    const st_ScheduledTaskStru noDay = limited("", "", {}, false, true);
    const struct
    {
        const st_ScheduledTaskStru* task;
        const char* day;
        bool due;
    } cases[] = {
        {&range, "2024-01-09", false},     {&range, "2024-01-10", true},      {&range, "2024-01-11", true},
        {&range, "2024-01-12", true},      {&range, "2024-01-13", false},     {&noStart, "1999-06-01", true},
        {&noStart, "2024-01-13", false},   {&noEnd, "2024-01-11", false},     {&monWedFri, "2024-01-08", true},
        {&monWedFri, "2024-01-09", false}, {&monWedFri, "2024-01-10", true},  {&monWedFri, "2024-01-14", false},
        {&noDay, "2024-01-08", false},     {&noDay, "2024-01-14", false},
    };
    // One second past the task's time is well inside the window, so the date and weekday limits
    // alone decide each case.
    for (const auto& c : cases)
        EXPECT_EQ(c.task->isDueAt(at(c.day, "10:00:01")), c.due) << c.day << " " << c.task->weekText.toStdString();
    // Each day name is followed by a space, the last one included.
    EXPECT_EQ(monWedFri.weekText, "星期一 星期三 星期五 ");
}

TEST(ScheduledTask, SavesItsSettingsInTheFileOrderAndReadsThemBack)
{
    st_ScheduledTaskStru t = task("开场", "08:30:15", "{plan-1}");
    st_TaskSettingStru s = t.settings;
    s.projectPath = "/shows/a.orv";
    s.bHaveDateLimite = true;
    s.startDate = QDate(2024, 1, 10);
    s.endDate = QDate(2024, 1, 12);
    s.bHaveWeekLimite = true;
    s.week[0] = s.week[2] = s.week[4] = true;
    t.setSetting(s);

    VDataPack node;
    t.save(node);
    QStringList keys;
    node.forEachAttribute([&keys](const QString& key, const QVariant&) { keys << key; });
    // The order of the keys is checked as well as their names. The project path is not among them,
    // so it does not survive a save.
    EXPECT_EQ(keys, (QStringList{"name", "content", "exectime", "startDate", "endDate", "resourceid",
                                 "bHaveDateLimite", "bHaveWeekLimite", "week"}));
    EXPECT_EQ(node.attribute("week").toString(), "0 2 4");
    EXPECT_EQ(node.attribute("startDate").toString(), "2024-01-10");
    EXPECT_EQ(node.attribute("exectime").toString(), s.exectime.toString(Qt::TextDate));

    // As a file gives it back: every value as text.
    VDataPack text;
    node.forEachAttribute([&text](const QString& key, const QVariant& v) { text.setAttribute(key, v.toString()); });
    st_ScheduledTaskStru back;
    back.load(text);
    st_TaskSettingStru expected = s;
    // The path is not saved, so a loaded task has it empty; every other setting must come back
    // equal.
    expected.projectPath.clear();
    EXPECT_EQ(back.settings, expected);
    EXPECT_EQ(back.weekText, "星期一 星期三 星期五 ");
    EXPECT_EQ(back.timeText, "08:30:15");
    EXPECT_TRUE(back.projectText.isEmpty());
}

TEST(ScheduledTask, ReadsOddWeekListsAndMissingKeysWithoutInventingDays)
{
    // A repeated day counts once, and a double space does not add a day. The "x" matters because
    // QString::toInt returns 0 for unreadable text: taken unchecked, it would switch on Monday.
    const struct
    {
        const char* week;
        std::array<bool, 7> days;
    } cases[] = {
        {"", {}},                                               // saved with no weekday chosen
        {"6", {false, false, false, false, false, false, true}},
        {"1 1 3", {false, true, false, true, false, false, false}},
        {"9 x -1 3", {false, false, false, true, false, false, false}},  // not weekdays: left out
        {"2  4", {false, false, true, false, true, false, false}},
    };
    for (const auto& c : cases) {
        VDataPack node;
        node.setAttribute("week", QString::fromUtf8(c.week));
        node.setAttribute("bHaveWeekLimite", "true");
        node.setAttribute("exectime", "bad time");
        st_ScheduledTaskStru t;
        t.load(node);
        EXPECT_EQ(t.settings.week, c.days) << c.week;
        EXPECT_TRUE(t.settings.bHaveWeekLimite);
        EXPECT_FALSE(t.settings.exectime.isValid());
        EXPECT_TRUE(t.nameText.isEmpty() && t.resourceId.isEmpty() && t.startDateText.isEmpty());
        // This day is a Monday at midnight, which would catch an unreadable time being taken as
        // 00:00:00.
        EXPECT_FALSE(t.isDueAt(at("2024-01-08", "00:00:00")));
    }
}

TEST_F(Scheduler, ADueTaskFiresOnceInItsWindowAndAgainOnItsNextDay)
{
    manager->addTask(task("morning", "08:00:00", "{morning}"));
    EXPECT_TRUE(checkAt(at("2024-05-06", "07:59:50")).isEmpty());
    EXPECT_EQ(checkAt(at("2024-05-06", "07:59:58")), QStringList{"{morning}"});
    // Still within five seconds of 08:00:00, so the time alone would let it fire; what holds it
    // back is that it has already fired in this window.
    EXPECT_TRUE(checkAt(at("2024-05-06", "08:00:03")).isEmpty()) << "second check in the same window";
    EXPECT_TRUE(checkAt(at("2024-05-06", "08:00:20")).isEmpty());
    // The last fired task stays known after its window has passed and a check has found nothing
    // due.
    EXPECT_EQ(manager->lastFiredTask().nameText, "morning");
    // A daily task is due again the next day.
    EXPECT_EQ(checkAt(at("2024-05-07", "08:00:01")), QStringList{"{morning}"});
}

TEST_F(Scheduler, OneCheckFiresOnlyTheLastDueTaskInListOrder)
{
    manager->addTask(task("first", "12:00:00"));
    manager->addTask(task("second", "12:00:00"));
    manager->addTask(task("other", "13:00:00"));
    // Both noon tasks are due and the later one in the list wins. Without a third argument the
    // fixture's task() derives the resource id from the name, here "{res-second}".
    EXPECT_EQ(checkAt(at("2024-05-06", "12:00:00")), QStringList{"{res-second}"});
    // "first" is still inside its window but is not made up for: a task that lost to a later one
    // stays unfired.
    EXPECT_TRUE(checkAt(at("2024-05-06", "12:00:02")).isEmpty());
    EXPECT_EQ(checkAt(at("2024-05-06", "13:00:00")), QStringList{"{res-other}"});
}

TEST_F(Scheduler, ATaskWithoutPreplanStillFiresAndAnEmptyListNever)
{
    EXPECT_TRUE(checkAt(at("2024-05-06", "00:00:00")).isEmpty());
    manager->addTask(task("gone", "09:00:00", ""));
    // One empty string, not an empty list: the message was posted, with an empty resource id.
    EXPECT_EQ(checkAt(at("2024-05-06", "09:00:00")), QStringList{""});
}

TEST_F(Scheduler, ListOperationsKeepPositionsAndIgnoreRowsOutsideTheList)
{
    manager->addTask(task("a", "01:00:00"));
    manager->addTask(task("b", "02:00:00"));
    manager->addTask(task("c", "03:00:00"));
    manager->modifyTask(task("B", "02:30:00"), 1);
    // Row 3 is one past the end of a three-task list, so this must neither change a task nor
    // append one.
    manager->modifyTask(task("x", "04:00:00"), 3);
    manager->removeTask(0);
    // Two tasks are left by now, "B" and "c", so -1 and 5 lie outside the list on either side.
    manager->removeTask(-1);
    manager->removeTask(5);
    QStringList names;
    for (const st_ScheduledTaskStru& t : manager->tasks())
        names << t.nameText;
    EXPECT_EQ(names, (QStringList{"B", "c"}));
    manager->clearTasks();
    EXPECT_TRUE(manager->tasks().isEmpty());
}

TEST_F(Scheduler, TheThreadStartsOnlyWhenEnabledForThisRoleWithTasksOrByTheCheckBox)
{
    VScheduledTaskThread* thread = manager->thread();
    // Shortens the sleep between checks so that a stopped thread finishes soon.
    thread->setInterval(10ms);
    manager->startIfEnabled();
    EXPECT_FALSE(thread->isLaunched()) << "autoStart absent";

    writeRegistryValue("autoStart", 1);
    manager->startIfEnabled();
    EXPECT_FALSE(thread->isLaunched()) << "empty list";

    VConfiger::instance()->setValue("OstrevaneDeviceRole", 1);
    manager->addTask(task("a", "01:00:00"));
    EXPECT_FALSE(thread->isLaunched()) << "not the master's role";
    // Loading is another point at which the thread could start. The list is not empty and
    // autoStart is 1, so the role is all that keeps it stopped.
    manager->loadTasks(manager->saveTasks());
    EXPECT_FALSE(thread->isLaunched());

    VConfiger::instance()->setValue("OstrevaneDeviceRole", 0);
    // No explicit start is needed: adding a task launches the thread once autoStart, the role and
    // the list all allow it.
    manager->addTask(task("b", "02:00:00"));
    EXPECT_TRUE(thread->isLaunched());

    // The check box: 0 stops and writes 0; 2 starts whatever the list; 1 does nothing.
    manager->onStart(Qt::Unchecked);
    EXPECT_FALSE(thread->isLaunched());
    EXPECT_EQ(readRegistryValue("autoStart", -1).toInt(), 0);
    // isLaunched() turns false at once, but the thread itself ends a little later, so its finish
    // is waited for.
    EXPECT_TRUE(waitFor([thread] { return thread->isFinished(); }));
    manager->clearTasks();
    // Qt::PartiallyChecked has the value 1; it neither launches the thread nor changes the stored
    // 0.
    manager->onStart(Qt::PartiallyChecked);
    EXPECT_FALSE(thread->isLaunched());
    EXPECT_EQ(readRegistryValue("autoStart", -1).toInt(), 0);
    // The list was just cleared, so this shows that the check box does not need tasks, unlike the
    // automatic start.
    manager->onStart(Qt::Checked);
    EXPECT_TRUE(thread->isLaunched());
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(readRegistryValue("autoStart", -1).toInt(), 1);
    VConfiger::instance()->setValue("OstrevaneDeviceRole", 0);
}

TEST_F(Scheduler, TheThreadWakesTheCheckOnTheMainThread)
{
    // The clock stands still two seconds before the task's time, so every wake sees the task
    // inside its window.
    now = at("2024-05-06", "18:00:00");
    manager->thread()->setInterval(10ms);
    manager->addTask(task("evening", "18:00:02", "{evening}"));
    manager->onStart(Qt::Checked);
    EXPECT_TRUE(waitFor([this] { return !recorder.due().isEmpty(); }));
    EXPECT_EQ(recorder.due(), QStringList{"{evening}"});

    // Further wakes in the window fire nothing more.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The clock has not moved, so it is the record of the last firing, not the end of the window,
    // that keeps the list at one entry.
    EXPECT_EQ(recorder.due(), QStringList{"{evening}"});

    manager->thread()->clear();
    EXPECT_TRUE(waitFor([this] { return manager->thread()->isFinished(); }));
}

TEST_F(Scheduler, AStoppedThreadWithALongSleepEndsAtOnceWhenItsManagerGoes)
{
    // The interval is left at its default here, since a short one would hide a destructor that
    // waits out the sleep.
    manager->addTask(task("a", "01:00:00"));
    manager->onStart(Qt::Checked);
    ASSERT_TRUE(manager->thread()->isRunning());
    QElapsedTimer timer;
    timer.start();
    manager.reset();
    // The limit lies well below the five-second sleep, so waiting for the sleep to end would fail,
    // while a slow machine still has room.
    EXPECT_LT(timer.elapsed(), 2000) << "the five-second sleep was cut short";
}

TEST_F(Scheduler, ClosingTheProjectStopsTheChecksAndEmptiesTheList)
{
    manager->thread()->setInterval(10ms);
    manager->addTask(task("a", "01:00:00"));
    manager->onStart(Qt::Checked);
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    // Checked without spinning the event loop, so the close must be handled before postData
    // returns. The project's own tasks load after this, and a later clearing would remove them.
    EXPECT_TRUE(manager->tasks().isEmpty());
    EXPECT_FALSE(manager->thread()->isLaunched());
    EXPECT_TRUE(waitFor([this] { return manager->thread()->isFinished(); }));
}

TEST_F(Scheduler, LoadingReplacesTheListWithEveryChildAndSavingNamesThem)
{
    manager->addTask(task("old", "05:00:00"));
    VDataPack node;
    node.setName("ScheduledTasks");
    const char* weeks[] = {"0", "5 6", ""};
    for (const char* week : weeks) {
        VDataPack child;
        // The middle child has another element name and must still be loaded: loading goes by
        // position, not by name. Saving then names all three "task".
        child.setName(week[0] == '5' ? "not-a-task" : "task");
        child.setAttribute("name", QString::fromUtf8(week));
        child.setAttribute("week", QString::fromUtf8(week));
        node.appendChild(child);
    }
    manager->loadTasks(node);
    const QList<st_ScheduledTaskStru> loaded = manager->tasks();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].weekText, "星期一 ");
    EXPECT_EQ(loaded[1].weekText, "星期六 星期日 ");
    EXPECT_EQ(loaded[2].weekText, "");

    const VDataPack saved = manager->saveTasks();
    EXPECT_EQ(saved.name(), "ScheduledTasks");
    ASSERT_EQ(saved.childCount(), 3);
    for (const VDataPack& child : saved.children())
        EXPECT_EQ(child.name(), "task");
    EXPECT_EQ(saved.childAt(1).attribute("week").toString(), "5 6");

    // A pack around a null package has no children; loading it empties the list instead of keeping
    // the old one.
    manager->loadTasks(VDataPack(std::shared_ptr<_Package>()));
    EXPECT_TRUE(manager->tasks().isEmpty());
}

TEST_F(Scheduler, RenamingAPreplanRenamesTheTasksThatRecallIt)
{
    VMediaManager* media = VMediaManager::instance();
    media->createDefaultGroups();
    media->addGroup(VSafeObjectRegistry::createGuid(), "plans", 8, media->getMediaGroup(8), -1, true, true);
    VPrePlanMediaItem* plan = media->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "plan", 0, 0, true);
    ASSERT_NE(plan, nullptr);
    manager->addTask(task("plan", "01:00:00", plan->guid()));
    // Has the same name as the preplan but no resource id, which shows that tasks are matched by
    // guid and not by name.
    manager->addTask(task("plan", "02:00:00", ""));
    manager->addTask(task("other", "03:00:00", "{other}"));

    plan->rename("renamed", true);
    recorder.due();  // runs the queued rename message
    const QList<st_ScheduledTaskStru> tasks = manager->tasks();
    EXPECT_EQ(tasks[0].nameText, "renamed");
    EXPECT_EQ(tasks[0].settings.name, "renamed");
    EXPECT_EQ(tasks[1].nameText, "plan") << "a task without resource id keeps its name";
    EXPECT_EQ(tasks[2].nameText, "other");

    // A message about an item that has gone since is left alone.
    plan->rename("later", true);
    // The rename message is still queued when its item disappears, so the handler runs with
    // nothing to look up and must leave "renamed" in place.
    media->clear();
    recorder.due();
    EXPECT_EQ(manager->tasks()[0].nameText, "renamed");
}
