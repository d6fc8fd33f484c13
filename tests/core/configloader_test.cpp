/*
 * Tests the list of recent projects: its order, what reaches its storage file and which files a
 * deletion may touch. The list is one shared instance, so the fixture removes the storage file and
 * loads again to empty it before each test. Projects are files in a temporary directory, because
 * entries whose file is missing are left out when the list is saved. Adding and removing write the
 * storage by themselves; paths() shows the list in memory and stored() what arrived on disk.
 */
#include "core/configloader.h"

#include "platform/inifile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class RecentProjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The order matters: loading after the file is gone is what clears the entries an earlier
        // test left in the shared instance.
        QFile::remove(VConfigLoader::storagePath());
        list()->load();
    }
    void TearDown() override { QFile::remove(VConfigLoader::storagePath()); }

    // What the storage file holds, read from its bytes.
    static OstPlatform::IniFile stored()
    {
        OstPlatform::IniFile ini;
        EXPECT_TRUE(ini.load(VConfigLoader::storagePath()));
        return ini;
    }

    static VConfigLoader* list() { return VConfigLoader::instance(); }

    // Creates an empty file, with any folders its name contains, and returns the full path.
    QString touch(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // The name is "show.orv" unless given, whatever the path is: entries are told apart by path,
    // so most tests can ignore the name. The cover stays empty.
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

// Adding a path that is already listed replaces its name and time and moves it to the front, so
// the list still holds two entries after three adds.
TEST_F(RecentProjects, AddMovesAnExistingPathToTheFront)
{
    const QString a = touch("a.orv"), b = touch("b.orv");
    list()->addProject(entry(a, "2024-01-01 10:00:00"));
    list()->addProject(entry(b, "2024-01-02 10:00:00"));
    list()->addProject(entry(a, "2024-01-03 10:00:00", "renamed.orv"));
    EXPECT_EQ(paths(), QStringList({a, b}));
    // The cover starts with a text of its own, so the check below proves that project() overwrites
    // it even when the stored cover is empty.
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

// Adding puts an entry first without looking at its time; only load() sorts. The result is c from
// June 2024, a from May, d from 2023 and last b, whose time cannot be parsed.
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
    // The section number is the entry's position in the list. The missing file sits at position 1,
    // between a and c, so its section is left out and the numbers are not closed up.
    EXPECT_EQ(stored().sections(), QStringList({"project 0", "project 2"}));
    list()->load();
    // Loading copes with the gap in the numbers and sorts by time, which puts c (second 3) before
    // a (second 1).
    EXPECT_EQ(paths(), QStringList({c, a}));
}

// With one entry only index 0 is valid, so -1 and 1 are the nearest values outside on either side.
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
    {
        OstPlatform::IniFile ini = stored();
        // A stray key planted in the file acts as a marker: it disappears only if the removal
        // writes the file anew, although no entry matched.
        ini.setValue("General", "stray", 1);
        ASSERT_TRUE(ini.save(VConfigLoader::storagePath()));
    }
    list()->removeProject(dir.filePath("other.orv"));
    EXPECT_EQ(paths(), QStringList({a}));
    EXPECT_EQ(stored().sections(), QStringList({"project 0"}));
    EXPECT_EQ(stored().value("project 0", "path").value_or(QVariant()).toString(), a);
    list()->removeProject(a);
    EXPECT_EQ(list()->count(), 0);
}

// The sidecar's name replaces what follows the last dot, so a.b.orv belongs to a.b.vdat. Cutting
// at the first dot would give a.vdat, which must survive.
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
    // The only dot belongs to the folder. Cutting there would give "/sh.vdat", a file outside the
    // project's folder, so the answer is empty.
    EXPECT_EQ(VConfigLoader::sidecarPath("/sh.ows/show"), "");
    EXPECT_EQ(VConfigLoader::sidecarPath(""), "");
}

// Entries of the list file are outside input: a deletion through them removes
// only an existing regular project file and its own companion.
TEST_F(RecentProjects, DeleteRemovesOnlyProjectFilesAndTheirCompanions)
{
    const QString plain = touch("dotted.dir/plain");
    // This is the name that cutting "dotted.dir/plain" at its last dot would produce.
    const QString bystander = touch("dotted.vdat");
    const QString document = touch("notes.txt");
    const QString documentCompanion = touch("notes.vdat");
    const QString folder = dir.filePath("folder.orv");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = touch("precious.orv");
    const QString link = dir.filePath("link.orv");
    ASSERT_TRUE(QFile::link(target, link));
    const QString project = touch("show.orv");
    const QString linkedCompanion = dir.filePath("show.vdat");
    ASSERT_TRUE(QFile::link(document, linkedCompanion));
    // Only show.orv is a regular project file and gets deleted. The others lack the extension, are
    // a folder or are a link, and stay on disk, yet their entries leave the list all the same.
    for (const QString& path : {plain, document, folder, link, project}) {
        list()->addProject(entry(path, "2024-01-01 00:00:00"));
        list()->deleteProject(0);
        EXPECT_EQ(list()->count(), 0) << path.toStdString();
    }
    for (const QString& kept : {plain, bystander, document, documentCompanion, folder, target, link})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_FALSE(QFileInfo::exists(project));
    // The companion is itself a link, so it stays although its project was deleted. exists() would
    // follow the link; isSymLink() looks at the link itself.
    EXPECT_TRUE(QFileInfo(linkedCompanion).isSymLink());
}

// An entry whose path is relative or steps through "." or ".." names no
// folder of its own: nothing is deleted through it.
TEST_F(RecentProjects, DeleteRefusesPathsThatAreNotPlainAndAbsolute)
{
    const QString project = touch("shows/show.orv");
    const QString companion = touch("shows/show.vdat");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("other")));
    // Makes the bare name "show.orv" lead to the real file, so only the refusal of relative paths
    // keeps that file from being deleted.
    QDir::setCurrent(dir.filePath("shows"));
    for (const QString& path : {dir.filePath("other/../shows/show.orv"), dir.filePath("shows/./show.orv"),
                                QString("show.orv")}) {
        list()->addProject(entry(path, "2024-01-01 00:00:00"));
        list()->deleteProject(0);
        EXPECT_EQ(list()->count(), 0) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(project)) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(companion)) << path.toStdString();
    }
    // Leaves the folder before the fixture removes it. The same file is then deleted through its
    // plain absolute path, which shows that the form of the path made the difference.
    QDir::setCurrent(QDir::tempPath());
    list()->addProject(entry(project, "2024-01-01 00:00:00"));
    list()->deleteProject(0);
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_FALSE(QFileInfo::exists(companion));
}

TEST_F(RecentProjects, AHugeListLoadsCappedAndNewestFirst)
{
    const QString a = touch("a.orv");
    OstPlatform::IniFile ini;
    constexpr int kEntries = 10000;
    for (int i = 0; i < kEntries; ++i) {
        const QString group = QString("project %1").arg(i);
        ini.setValue(group, "path", a);
        // Times rise by one minute per group, so the file lists the oldest entry first, the
        // reverse of the order that load() must produce.
        ini.setValue(group, "time", QDateTime::fromSecsSinceEpoch(1700000000 + i * 60).toString("yyyy-MM-dd hh:mm:ss"));
    }
    ini.setValue("project 10000", "time", "not a time");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(VConfigLoader::storagePath()).absolutePath()));
    ASSERT_TRUE(ini.save(VConfigLoader::storagePath()));
    ASSERT_TRUE(list()->load());
    ASSERT_EQ(list()->count(), VConfigLoader::kMaxProjects);
    std::vector<RecentProject> all;
    list()->projects(all);
    // The newest entry is the last group, 9999. Finding it in front shows that sorting comes
    // before the cut to kMaxProjects; cutting in file order would have kept the oldest entries.
    EXPECT_EQ(all.front().time,
              QDateTime::fromSecsSinceEpoch(1700000000 + (kEntries - 1) * 60).toString("yyyy-MM-dd hh:mm:ss"));
    // Times in this format sort as text in the same order as in time, so comparing the strings is
    // enough.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const RecentProject& x, const RecentProject& y) { return x.time > y.time; }));
    list()->save();
    EXPECT_EQ(stored().sections().size(), VConfigLoader::kMaxProjects);
}

}  // namespace
