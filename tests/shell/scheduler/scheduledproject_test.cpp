// The scheduled tasks' way through the project, as the program connects
// them at start-up: saved into a project file, given back when the file is
// opened through the open command, and replaced when another project opens.

#include "schedulerfixture.h"

#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "model/projectmanager.h"
#include "shell/scheduler/scheduledmanager.h"
#include "shell/startup.h"
#include "floorregistrations.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace schedtest;

namespace {

// Takes a task list through real project files and compares what the scheduler holds after each
// open with the list that was saved. Project manager and scheduler are process-wide instances,
// joined by connectScheduledTasks before the first pack is built, so one run of the test covers
// saving, opening, replacing and closing in that order. The sample list mixes a plain daily task,
// one with date and weekday limits, and one with an empty resource id.
QList<st_ScheduledTaskStru> someTasks()
{
    st_ScheduledTaskStru limited = task("主KV1", "19:30:00", "{kv-1}");
    st_TaskSettingStru s = limited.settings;
    s.bHaveDateLimite = true;
    s.startDate = QDate(2024, 2, 1);
    s.endDate = QDate(2024, 2, 29);
    s.bHaveWeekLimite = true;
    s.week[5] = s.week[6] = true;
    limited.setSetting(s);
    return {task("开场", "08:00:00", "{opening}"), limited, task("no plan", "23:59:59", "")};
}

}  // namespace

TEST(ScheduledTasksInProject, TheTasksComeBackFromTheFileAndAnotherProjectReplacesThem)
{
    installLinkedFloors();
    InvokerHelper::instance()->enable();
    connectScheduledTasks();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Backups are switched off, and their path points into the temporary directory.
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    // With autoStart at 0, adding or loading tasks does not launch the checking thread, so nothing
    // fires while the files are compared.
    writeRegistryValue("autoStart", 0);

    VProjectManager* projects = VProjectManager::instance();
    VScheduledManager* scheduler = VScheduledManager::instance();
    const QList<st_ScheduledTaskStru> tasks = someTasks();
    for (const st_ScheduledTaskStru& t : tasks)
        scheduler->addTask(t);
    const QString withTasks = dir.path() + "/tasks.orv";
    QString error;
    ASSERT_TRUE(projects->writeProjectFile(withTasks, projects->buildProjectPack(false), &error))
        << error.toStdString();
    QFile file(withTasks);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains("<task name=\"开场\" content=\"播放预案\"")) << xml.constData();
    EXPECT_TRUE(xml.contains("week=\"5 6\""));

    // The pack is built from the live list, so clearing it first is what makes the second file one
    // without tasks.
    scheduler->clearTasks();
    const QString empty = dir.path() + "/empty.orv";
    ASSERT_TRUE(projects->writeProjectFile(empty, projects->buildProjectPack(false), &error));

    ASSERT_TRUE(projects->openProject(withTasks, false));
    // The list was emptied above, so these tasks can come from nowhere but the file.
    EXPECT_EQ(scheduler->tasks(), tasks);
    EXPECT_TRUE(projects->isProjectOpen());

    // The next project's close empties the list (1158) before its own tasks load.
    ASSERT_TRUE(projects->openProject(empty, false));
    EXPECT_TRUE(scheduler->tasks().isEmpty());
    ASSERT_TRUE(projects->openProject(withTasks, false));
    EXPECT_EQ(scheduler->tasks(), tasks);

    projects->closeProjectCommand();
    EXPECT_TRUE(scheduler->tasks().isEmpty());
}
