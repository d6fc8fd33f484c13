/*
 * Checks the program's start-up helpers: the folders it creates and their permission modes,
 * translation file lists, project files named on the command line, and constant tables for media
 * types, font sizes and lunar names. The folder tests use the real paths that QStandardPaths
 * reports and delete subfolders there, so the run needs those locations redirected under /tmp.
 * Project openings are observed through a BusRecorder, which sees a queued post only after
 * drain(). The umask and the host address belong to the whole process, so the tests that change
 * them reset them.
 */
#include "core/appfolders.h"
#include "busrecorder.h"
#include "core/msgids.h"
#include "core/registrations/lunarnames.h"
#include "core/registrations/startupconstants.h"
#include "core/registrations/startuptables.h"
#include "platform/filemodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

namespace {

TEST(AppFolders, SubFoldersLieUnderTheAppDataFolderAndAreCreated)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty base would turn "/dump" into a folder at the file system's root, which the loop
    // below would try to delete, so the test has to stop here.
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(appDataPath(), base);
    struct Case
    {
        QString (*folder)();
        const char* sub;
    };
    const Case cases[] = {{dumpDir, "/dump"}, {logDir, "/Log"}, {mediaCacheDir, "/mediaCache"},
                          {pictureCacheDir, "/KVPic"}, {backupDir, "/backup"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        // Removing the folder first makes the isDir() check prove that the call itself creates it,
        // not an earlier run.
        QDir(base + c.sub).removeRecursively();
        EXPECT_EQ(c.folder(), base + c.sub);
        EXPECT_TRUE(QFileInfo(base + c.sub).isDir());
    }
    EXPECT_TRUE(QFileInfo(documentsPath()).isDir());
    EXPECT_EQ(appDirPath(), QCoreApplication::applicationDirPath());
    // The tests never touch the real user's folders.
    EXPECT_TRUE(base.startsWith("/tmp/")) << base.toStdString();
}

TEST(AppFolders, InsideAppData)
{
    const QString base = appDataPath();
    EXPECT_TRUE(isInsideAppData(base));
    EXPECT_TRUE(isInsideAppData(base + "/mediaCache/x"));
    // This begins with the data path as text but leaves it through "..", so a plain prefix
    // comparison would answer wrongly.
    EXPECT_FALSE(isInsideAppData(base + "/../elsewhere"));
    // The name merely continues the data folder's own name, so a match has to end at a path
    // separator.
    EXPECT_FALSE(isInsideAppData(base + "-sibling"));
    EXPECT_FALSE(isInsideAppData("/etc"));
    EXPECT_FALSE(isInsideAppData(QString()));
}

// The program keeps its own new files private (platform/filemodes.h); what
// it makes for the operator outside its data is as the user's other programs
// make it, and its data folder, left open by an earlier run, is closed.
TEST(AppFolders, TheProgramsDataIsPrivateAndTheOperatorsFoldersAndFilesAreAsUsual)
{
    // umask() can only be read by setting it, so this call both fixes a known starting mask and
    // yields the old one for the guard below, which restores it even when an ASSERT returns early.
    const mode_t before = ::umask(022);
    OstPlatform::keepNewFilesPrivate();
    auto restore = qScopeGuard([before] { ::umask(before); });
    // lstat() describes a link itself, not its target. The mask 07777 drops the file type and
    // keeps the permission bits. A failed call gives mode_t(-1), which no masked mode can equal,
    // so a missing path is not mistaken for a real mode.
    auto modeOf = [](const QString& path) {
        struct stat info{};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
    };
    QTemporaryDir outside;
    const QString data = appDataPath();

    struct Case
    {
        QString folder;
        mode_t mode;
    };
    // Each path has two levels to create, so the check of the parent below shows that the folders
    // on the way get the mode too, not just the last one.
    for (const Case& c : {Case{outside.filePath("exports/day 1"), OstPlatform::usualFolderMode()},
                          Case{data + "/exports-in-data/day 1", mode_t(0700)}}) {
        SCOPED_TRACE(c.folder.toStdString());
        ASSERT_TRUE(makeOperatorsFolders(c.folder));
        EXPECT_EQ(modeOf(c.folder), c.mode);
        EXPECT_EQ(modeOf(QFileInfo(c.folder).absolutePath()), c.mode);
        const QString file = c.folder + "/show.mp4";
        // QFile creates the file under the private umask, so it starts at 0600 even in an open
        // folder; widening it is a separate step through giveOperatorsMode().
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        EXPECT_EQ(modeOf(file), mode_t(0600)) << "made by the program";
        EXPECT_TRUE(giveOperatorsMode(file));
        // A folder mode of 0700 marks the case inside the data folder, where the call succeeds but
        // the file has to stay at 0600.
        EXPECT_EQ(modeOf(file), c.mode == mode_t(0700) ? mode_t(0600) : OstPlatform::usualFileMode());
    }
    QDir(data + "/exports-in-data").removeRecursively();

    // The user's documents folder is the user's, not the program's.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Removed so that documentsPath() has to create it while the private umask is in force and
    // still give it the usual mode.
    QDir(documents).removeRecursively();
    EXPECT_EQ(documentsPath(), documents);
    EXPECT_EQ(modeOf(documents), OstPlatform::usualFolderMode());

    // An earlier run's open data folder is closed at start-up, and a closed one left as it is.
    ASSERT_TRUE(QDir().mkpath(data + "/thumb"));
    QFile old(data + "/thumb/old.jpg");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // chmod() is not affected by the umask, so these modes are set exactly: 0755 must become 0700
    // for both folders, and 0644 must become 0600 for the file.
    for (const auto& [path, mode] : {std::pair{data, 0755}, std::pair{data + "/thumb", 0755},
                                     std::pair{data + "/thumb/old.jpg", 0644}})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    EXPECT_TRUE(makeAppDataPrivate());
    EXPECT_EQ(modeOf(data), mode_t(0700));
    EXPECT_EQ(modeOf(data + "/thumb"), mode_t(0700));
    EXPECT_EQ(modeOf(data + "/thumb/old.jpg"), mode_t(0600));
    QDir(data + "/thumb").removeRecursively();
}

TEST(AppFolders, TranslationsAndLanguageNames)
{
    const QString dir = appDirPath();
    // The lists are compared as text, so the doubled slashes are part of the expected result and a
    // cleaned path would fail.
    EXPECT_EQ(loadTranslations(0),
              QStringList({dir + "//translations//qt_zh_CN.qm", dir + "//translations//widgets.qm"}));
    EXPECT_EQ(loadTranslations(1),
              QStringList({dir + "//Language//en//ostrevane_en.qm", dir + "//Language//en//vuilib_en.qm"}));
    EXPECT_TRUE(loadTranslations(2).isEmpty());
    EXPECT_TRUE(loadTranslations(-1).isEmpty());
    EXPECT_EQ(languageName(0), "zh_CN");
    EXPECT_EQ(languageName(1), "en");
    EXPECT_EQ(languageName(5), "");
    EXPECT_TRUE(languageNames().contains(5));  // the lookup left an empty row
}

TEST(AppFolders, DisplayCallsFailWithoutAnXDisplay)
{
    // qgetenv() gives an empty array for an unset variable as well as for an empty one; in both
    // cases DISPLAY stays unset afterwards.
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_EQ(currentDisplayTopology(), 0);
    EXPECT_FALSE(runDisplaySwitch("/clone"));
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

TEST(AppFolders, ProjectFromTheCommandLine)
{
    QTemporaryDir dir;
    // The suffix is upper case here and lower case in missing.orv below; both have to be
    // recognised as a project.
    const QString project = dir.filePath("Show.ORV");
    // The temporary QFile closes itself at the end of the statement and leaves an empty file
    // behind; the test needs its existence, not its content.
    QFile(project).open(QIODevice::WriteOnly);
    const QString text = dir.filePath("notes.txt");
    QFile(text).open(QIODevice::WriteOnly);

    BusRecorder bus({MsgId::OpenProjectFromCommandLine});
    // A reference, so that clear() between the cases empties the recorder's own list.
    QList<BusRecorder::Post>& posted = bus.posts;
    struct Case
    {
        QStringList args;
        // True does not mean that a project was posted: notes.txt gives true with no post, while a
        // list without an argument 1 gives false.
        bool result;
        QByteArray posted;  // empty: nothing posted
    };
    // The folder has to exist because the file system looks up "sub" before it follows ".."; the
    // dotted path is then expected to be posted in its resolved form.
    QDir(dir.path()).mkdir("sub");
    const QString dotted = dir.path() + "/./sub/../Show.ORV";
    const Case cases[] = {
        {{"ostrevane", text}, true, {}},
        {{"ostrevane", project}, true, project.toLocal8Bit()},
        {{"ostrevane", dotted}, true, project.toLocal8Bit()},
    };
    for (const Case& c : cases) {
        posted.clear();
        EXPECT_EQ(openProjectFromArguments(c.args), c.result);
        bus.drain();
        if (c.posted.isEmpty()) {
            EXPECT_TRUE(posted.isEmpty());
        } else {
            ASSERT_EQ(posted.size(), 1);
            EXPECT_EQ(posted[0].id, int(MsgId::OpenProjectFromCommandLine));
            EXPECT_EQ(posted[0].text, c.posted);
        }
    }
    // A project file that does not exist is posted as an empty text.
    posted.clear();
    EXPECT_TRUE(openProjectFromArguments({"ostrevane", dir.filePath("missing.orv")}));
    bus.drain();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_TRUE(posted[0].text.isEmpty());
    // The test runner's own arguments hold no argument 1.
    posted.clear();
    // If the runner was started with options, argument 1 would be one of them and the call would
    // not return false, so the check is made only for a bare start.
    if (QCoreApplication::arguments().size() < 2) {
        EXPECT_FALSE(openProjectFromArguments());
    }
    EXPECT_FALSE(openProjectFromArguments({"ostrevane"}));
    bus.drain();
    EXPECT_TRUE(posted.isEmpty());
}

TEST(AppFolders, BrandingLookupAnswersEmpty)
{
    EXPECT_EQ(VFileIniManager::instance(), VFileIniManager::instance());
    EXPECT_TRUE(VFileIniManager::instance()->value("logo", 1).isEmpty());
}

TEST(StartupTables, RegistryRootAndMediaExtensions)
{
    EXPECT_EQ(settingsRegistryPath(), "HKEY_CURRENT_USER\\SOFTWARE\\Ostrevane M7");
    const auto& table = mediaTypeExtensions();
    // Each key is a single bit, for example 8192 = 2^13 and 0x8000 = 2^15. Comparing lists also
    // fixes their ascending order.
    EXPECT_EQ(table.keys(), QList<int>({1, 2, 4, 64, 8192, 0x8000}));
    EXPECT_FALSE(table.contains(0x4000));  // PDF files are not recognised through this table
    int rowsWithTs = 0;
    for (const QString& row : table) {
        EXPECT_EQ(row, row.toLower());
        // Splitting compares whole extensions, so a longer one such as "mts" does not count. Each
        // row that has "ts" adds 1, and a sum of 1 means that the extension belongs to a single
        // media type.
        rowsWithTs += row.split(',').contains("ts");
    }
    EXPECT_EQ(rowsWithTs, 1);
    EXPECT_TRUE(table.value(1).split(',').contains("mkv"));
    EXPECT_TRUE(table.value(64).split(',').contains("pptx"));
    EXPECT_EQ(table.value(0x8000), "xlsx,xls,xla,xlm,xlt,xll,wks");
}

TEST(StartupConstants, Values)
{
    const QStringList sizes{"6", "8", "9", "10", "11", "12", "14", "16", "18",
                            "20", "22", "24", "26", "28", "32", "48", "72"};
    EXPECT_EQ(ClockPanel::fontSizeList, sizes);
    EXPECT_EQ(TableEditor::fontSizeList, sizes);
    // The two lists are equal in content but must be separate objects, not one list under two
    // names.
    EXPECT_NE(&ClockPanel::fontSizeList, &TableEditor::fontSizeList);
    for (const char* missing : {"7", "13", "36"})
        EXPECT_FALSE(sizes.contains(missing));
    EXPECT_EQ(lotteryPictureFilters, QStringList({"*.jpg", "*.png"}));
    EXPECT_EQ(tableClipboardMime, "OSTREVA/TABLE-COPY");
    EXPECT_EQ(monitorNameLabelPrefix, QString("  "));
}

TEST(StartupConstants, HostAddressIsSharedSafely)
{
    // This needs an address that no earlier test left set, which is why the last line clears it
    // again; repeated runs in one process then pass too.
    EXPECT_TRUE(getHostIpAddress().isEmpty());
    setHostIpAddress("192.168.1.20");
    EXPECT_EQ(getHostIpAddress(), "192.168.1.20");
    setHostIpAddress(QString());
}

TEST(LunarNames, Tables)
{
    EXPECT_EQ(std::size(heavenlyStemNames), 10u);
    EXPECT_EQ(std::size(earthlyBranchNames), 12u);
    EXPECT_EQ(std::size(lunarZodiacNames), 12u);
    // Months and days count from 1, and a "*" fills index 0 so that the number is the index: 12 +
    // 1 = 13 month entries and 30 + 1 = 31 day entries.
    EXPECT_EQ(std::size(lunarMonthNames), 13u);
    EXPECT_EQ(std::size(lunarDayNames), 31u);
    // 1984 is index 0 of all three year tables.
    const int year = 1984;
    // 1984 - 1924 = 60, which both 10 and 12 divide, so each index is 0. The formula suits years
    // from 1924 on: for 1923 the remainder would be -1, outside the table.
    EXPECT_EQ(heavenlyStemNames[(year - 1924) % 10], QString::fromUtf8("甲"));
    EXPECT_EQ(earthlyBranchNames[(year - 1924) % 12], QString::fromUtf8("子"));
    EXPECT_EQ(lunarZodiacNames[(year - 1924) % 12], QString::fromUtf8("鼠"));
    EXPECT_EQ(heavenlyStemNames[9], QString::fromUtf8("癸"));
    EXPECT_EQ(earthlyBranchNames[11], QString::fromUtf8("亥"));
    EXPECT_EQ(lunarZodiacNames[11], QString::fromUtf8("猪"));
    EXPECT_EQ(lunarMonthNames[0], "*");
    EXPECT_EQ(lunarMonthNames[1], QString::fromUtf8("正月"));
    EXPECT_EQ(lunarMonthNames[11], QString::fromUtf8("冬月"));
    EXPECT_EQ(lunarMonthNames[12], QString::fromUtf8("腊月"));
    EXPECT_EQ(lunarDayNames[0], "*");
    EXPECT_EQ(lunarDayNames[20], QString::fromUtf8("二十"));
    EXPECT_EQ(lunarDayNames[30], QString::fromUtf8("三十"));
    // Days 21 to 29 share their first character, while 20 and 30 have names of their own, checked
    // above, so the loop leaves them out.
    for (int day = 21; day <= 29; ++day)
        EXPECT_TRUE(lunarDayNames[day].startsWith(QString::fromUtf8("廿"))) << day;
}

}  // namespace
