#include "core/configloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecentProjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings("Ostrevane M7", "Projects").clear();
        list()->load();
    }
    void TearDown() override { QSettings("Ostrevane M7", "Projects").clear(); }

    static VConfigLoader* list() { return VConfigLoader::instance(); }

    QString touch(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    RecentProject entry(const QString& path, const QString& time, const QString& name = "show.orv")
    {
        return {name, path, QString(), time};
    }
    QStringList paths()
    {
        std::vector<RecentProject> all;
        list()->projects(all);
        QStringList out;
        for (const RecentProject& p : all)
            out << p.path;
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(RecentProjects, AddMovesAnExistingPathToTheFront)
{
    const QString a = touch("a.orv"), b = touch("b.orv");
    list()->addProject(entry(a, "2024-01-01 10:00:00"));
    list()->addProject(entry(b, "2024-01-02 10:00:00"));
    list()->addProject(entry(a, "2024-01-03 10:00:00", "renamed.orv"));
    EXPECT_EQ(paths(), QStringList({a, b}));
    QString name, path, cover = "untouched", time;
    list()->project(0, name, path, cover, time);
    EXPECT_EQ(name, "renamed.orv");
    EXPECT_EQ(time, "2024-01-03 10:00:00");
    EXPECT_EQ(cover, "");
    // Paths that differ in letter case are two entries.
    const QString upper = touch("A.orv");
    list()->addProject(entry(upper, "2024-01-04 10:00:00"));
    EXPECT_EQ(list()->count(), 3);
}

TEST_F(RecentProjects, LoadSortsNewestFirstAndKeepsBadTimesLast)
{
    const QString a = touch("a.orv"), b = touch("b.orv"), c = touch("c.orv"), d = touch("d.orv");
    list()->addProject(entry(a, "2024-05-01 08:00:00"));
    list()->addProject(entry(b, "not a time"));
    list()->addProject(entry(c, "2024-06-01 08:00:00"));
    list()->addProject(entry(d, "2023-12-31 23:59:59"));
    EXPECT_EQ(paths().first(), d);  // an add puts its entry first
    ASSERT_TRUE(list()->load());
    EXPECT_EQ(paths(), QStringList({c, a, d, b}));
}

TEST_F(RecentProjects, MissingFilesAreNotSavedButStayUntilTheNextLoad)
{
    const QString a = touch("a.orv"), c = touch("c.orv");
    const QString missing = dir.filePath("gone.orv");
    list()->addProject(entry(c, "2024-01-01 00:00:03"));
    list()->addProject(entry(missing, "2024-01-01 00:00:02"));
    list()->addProject(entry(a, "2024-01-01 00:00:01"));
    EXPECT_EQ(list()->count(), 3);
    EXPECT_EQ(QSettings("Ostrevane M7", "Projects").childGroups(), QStringList({"project 0", "project 2"}));
    list()->load();
    EXPECT_EQ(paths(), QStringList({c, a}));
}

TEST_F(RecentProjects, ProjectOutsideTheListLeavesTheTextsAlone)
{
    list()->addProject(entry(touch("a.orv"), "2024-01-01 00:00:00"));
    for (int index : {-1, 1}) {
        QString name = "n", path = "p", cover = "c", time = "t";
        list()->project(index, name, path, cover, time);
        EXPECT_EQ(QStringList({name, path, cover, time}), QStringList({"n", "p", "c", "t"}));
    }
}

TEST_F(RecentProjects, RemoveOfAnUnknownPathStillRewritesTheStorage)
{
    const QString a = touch("a.orv");
    list()->addProject(entry(a, "2024-01-01 00:00:00"));
    QSettings("Ostrevane M7", "Projects").setValue("stray", 1);
    list()->removeProject(dir.filePath("other.orv"));
    EXPECT_EQ(paths(), QStringList({a}));
    QSettings stored("Ostrevane M7", "Projects");
    EXPECT_FALSE(stored.contains("stray"));
    EXPECT_EQ(stored.value("project 0/path").toString(), a);
    list()->removeProject(a);
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(RecentProjects, DeleteRemovesTheFileItsSidecarAndTheEntry)
{
    const QString project = touch("a.b.orv");
    const QString sidecar = touch("a.b.vdat");
    const QString other = touch("a.vdat");
    list()->addProject(entry(project, "2024-01-01 00:00:00"));
    list()->deleteProject(0);
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_FALSE(QFileInfo::exists(sidecar));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(list()->count(), 0);
    list()->deleteProject(3);  // outside the list: nothing happens
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(RecentProjects, SidecarNeverLeavesTheProjectFolder)
{
    EXPECT_EQ(VConfigLoader::sidecarPath("/shows/a.b.orv"), "/shows/a.b.vdat");
    EXPECT_EQ(VConfigLoader::sidecarPath("/shows/show"), "");
    EXPECT_EQ(VConfigLoader::sidecarPath("/sh.ows/show"), "");
    EXPECT_EQ(VConfigLoader::sidecarPath(""), "");
    // A project without a "." in its name: only its own file goes.
    const QString project = touch("dotted.dir/plain");
    const QString bystander = touch("dotted.vdat");
    list()->addProject(entry(project, "2024-01-01 00:00:00"));
    list()->deleteProject(0);
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_TRUE(QFileInfo::exists(bystander));
}

}  // namespace
