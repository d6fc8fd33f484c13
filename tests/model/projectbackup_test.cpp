// The project's automatic backup and crash recovery: the backup folder and its
// fallback, the backup tick and the crash-recovery list, recovery through an
// atomic copy (and what a failed copy keeps), a save killed part-way by
// SIGKILL in a separate process, the save question, leaving black output and
// the synchronisation to the LAN backup machine.
#include "core/appfolders.h"
#include "core/configer.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/fileswitchdetector.h"
#include "model/programmanager.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "model/projectupgrade.h"
#include "tests/fullfolder.h"
#include "tests/model/helpers/killsavepack.h"
#include "tests/model/peerwaitdouble.h"
#include "tests/questionanswers.h"
#include "ui/framedialog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <signal.h>

namespace {

// The manager and the settings are single objects shared by the whole process, so whatever one
// case changes in them is still there for the next. The fixture and the cases put the values back
// themselves.
VProjectManager* manager() { return VProjectManager::instance(); }
VConfiger* settings() { return VConfiger::instance(); }

// A file that is missing or cannot be opened reads as an empty array, the same as an empty file.
// Where the difference matters, a case checks QFile::exists beside the contents.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The function returns void because ASSERT_TRUE needs it. A failed assertion here leaves only this
// helper: the case is marked failed, but its next statement still runs.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Reads the recovery list straight from its file, past the manager's copy in memory, so a case can
// tell an entry that was really written from one that was only held. With no file the map comes
// back empty.
QMap<QString, QString> backupListOnDisk()
{
    QMap<QString, QString> list;
    QFile f(VProjectManager::backupListPath());
    if (f.open(QIODevice::ReadOnly)) {
        QDataStream stream(&f);
        stream >> list;
    }
    return list;
}

// A moment far in the past, in whole seconds and UTC, that no write during the test can produce. A
// file that still carries it has not been written since makeOld, and file systems with coarse time
// stamps keep it exactly.
const QDateTime kLongAgo(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// Sets only the time stamp. ReadWrite without Truncate keeps the contents, which matters because
// the cases go on to compare them; setFileTime needs the file to be open.
void makeOld(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
}

// A new QFileInfo on each call reads the time from disk rather than from an earlier look at the
// file.
QDateTime modified(const QString& path) { return QFileInfo(path).lastModified().toUTC(); }

// The operation log's lines that hold text, once at least count of them are
// there (the log takes its records on its own threads) or 30 s have passed.
QStringList operationLogLines(const QString& text, int count = 1)
{
    // The list is rebuilt from all the records on each pass, so a line is not counted twice. On
    // time-out the lines found so far are returned, and the caller's check of the size then fails
    // with the real number.
    QStringList lines;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        lines.clear();
        for (const VLogMsgInfoPtr& r : VLogMsgManage::instance()->records())
            if (r->text.contains(text))
                lines << r->text;
        // With a count of 0 the first pass already returns, which gives the present number of
        // lines without waiting.
        if (lines.size() >= count || waited.elapsed() > 30000)
            return lines;
        // Queued work meant for this thread would not run while the loop blocks it, so pending
        // events are handled between two looks at the log.
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// Keeps a question after its box has been answered, with the kind as a plain int so that it can be
// compared directly in the expectations.
struct Question
{
    int kind;
    QString title;
    QString text;
    int buttons;
    int defaultButton;
};

// Each case runs with its own temporary folder, empty backup services and a scripted operator in
// place of message boxes. SetUp stores what the shared manager held before and TearDown gives it
// back, so a case may replace services and commands freely.
class ProjectBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedBackupServices = projectBackupServices();
        savedServices = manager()->services();
        savedCommands = manager()->commands();
        setProjectBackupServices(VProjectBackupServices());
        operatorAnswers.emplace();
        // The answer is read when a question comes, not when this function is set, so a case can
        // change the answer between two calls. Each question is stored first, which lets the cases
        // check both how many were asked and in what order.
        operatorAnswers->reply = [this](const VQuestion& q) {
            questions.push_back({int(q.kind), q.title, q.text, q.buttons, q.defaultButton});
            return answer;
        };
        VProjectCommands c;
        // Saving goes straight to writeProjectFile in this process, so the files can be checked as
        // soon as saveProject returns.
        c.save = [](const QString& path, const VDataPack& pack) { manager()->writeProjectFile(path, pack); };
        manager()->setCommands(c);
        manager()->backupList().clear();
        // Backup copies go below the case's temporary folder and disappear with it, unless a case
        // chooses another place.
        settings()->setValue(QStringLiteral("AutoBackupPath"), dir.filePath(QStringLiteral("backups")));
        settings()->setValue(QStringLiteral("AutoBackup"), true);
    }

    // The order matters. The project is closed while its path is still set, because the close
    // drops the recovery entry stored under that path; only then is the path cleared. The saved
    // commands and services come back after that, so the close still runs with those of the case.
    void TearDown() override
    {
        if (manager()->isProjectOpen())
            VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
        manager()->setProjectPath(QString());
        // The next case's project has the same contents; its first save must write.
        manager()->setLastSavedPack(VDataPack(std::shared_ptr<_Package>()));
        manager()->backupList().clear();
        // Writes the emptied list to disk as well, so that a later case or process does not find
        // entries that point into a deleted temporary folder.
        manager()->writeBackupList();
        manager()->setCommands(savedCommands);
        manager()->setServices(savedServices);
        setProjectBackupServices(savedBackupServices);
        // The reply function captures this fixture, so it has to go before the fixture does.
        operatorAnswers.reset();
        settings()->setValue(QStringLiteral("RT_BlackOutput"), false);
        settings()->setValue(QStringLiteral("AutoBackupPath"), QString());
    }

    QString path(const QString& name = QStringLiteral("show.orv")) const { return dir.filePath(name); }

    // Sets the path before the opened message, since the message itself does not carry it. Nothing
    // is read from the file, which need not exist yet: the project's contents come from the
    // current state of the program.
    void openProject(const QString& file)
    {
        manager()->setProjectPath(file);
        VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
        ASSERT_TRUE(manager()->isProjectOpen());
    }

    QTemporaryDir dir;
    std::vector<Question> questions;
    // No is the answer unless a case chooses another, so a question that nobody expected neither
    // restores nor saves anything.
    int answer = VFrameDialog::No;
    VProjectBackupServices savedBackupServices;
    // Optional so that the scripted answers begin in SetUp and end in TearDown, not with the
    // construction and destruction of the fixture.
    std::optional<QuestionAnswers> operatorAnswers;
    VProjectManagerServices savedServices;
    VProjectCommands savedCommands;
};

// ---- the backup folder -----------------------------------------------------------------

TEST_F(ProjectBackup, BackupFolderFallsBackToTheApplicationsFolderWhenUnusable)
{
    writeAll(path(QStringLiteral("a-file")), "x");
    struct Case
    {
        const char* what;
        QString configured;
        bool usable;
    };
    const Case cases[] = {
        {"empty", QString(), false},
        {"blank", QStringLiteral("   "), false},
        {"a folder nobody can write in", QStringLiteral("/proc"), false},
        {"a file in the way", path(QStringLiteral("a-file")), false},
        {"a file in the way of a parent", path(QStringLiteral("a-file/sub")), false},
        {"an existing folder", dir.path(), true},
        {"a missing folder is made", path(QStringLiteral("new/deeper")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = usableBackupFolder(c.configured);
        // A usable folder comes back exactly as it was configured, without being rewritten to
        // another form; in the other rows the application's own folder replaces it.
        EXPECT_EQ(folder, c.usable ? c.configured : backupDir());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // An empty or blank setting must not end up as the root folder, which would happen if a
        // "/" were simply added to it.
        EXPECT_NE(QDir(folder).absolutePath(), QStringLiteral("/"));
    }
    // Trying out a folder must not remove or replace a file that stands where the folder would be.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a-file"))).isFile());

    // The backup copy's name: folder, "/", a guid in braces, the file name
    // with the project extension once.
    settings()->setValue(QStringLiteral("AutoBackupPath"), QString());
    // The rows cover a path with backslashes and an upper-case extension, dots inside the name, no
    // extension at all, and a doubled one. Only the last extension is taken off and added again,
    // so "show.orv.orv" keeps both, while "Night.ORV" becomes "Night.orv".
    const struct
    {
        QString project;
        QString copyName;
    } names[] = {
        {path(), QStringLiteral("show.orv")},
        {QStringLiteral("C:\\shows\\Night.ORV"), QStringLiteral("Night.orv")},
        {dir.filePath(QStringLiteral("v2.final.orv")), QStringLiteral("v2.final.orv")},
        {dir.filePath(QStringLiteral("plain")), QStringLiteral("plain.orv")},
        {dir.filePath(QStringLiteral("show.orv.orv")), QStringLiteral("show.orv.orv")},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.project.toStdString());
        manager()->setProjectPath(n.project);
        const QString backup = manager()->backupPath();
        EXPECT_TRUE(backup.startsWith(backupDir() + QStringLiteral("/{"))) << backup.toStdString();
        EXPECT_TRUE(backup.endsWith(QLatin1Char('}') + n.copyName)) << backup.toStdString();
        // A guid has 36 characters and its braces make 38; the 1 is the slash after the folder.
        // For "show.orv" that is the folder's length plus 1 + 38 + 8, so an extra separator or a
        // second extension would show up here.
        EXPECT_EQ(backup.size(), backupDir().size() + 1 + 38 + n.copyName.size());
        EXPECT_EQ(QFileInfo(backup).fileName().count(QStringLiteral(".orv"), Qt::CaseInsensitive),
                  n.copyName.count(QStringLiteral(".orv")));
    }
    manager()->setProjectPath(QString());
}

// ---- the backup tick and the timer -----------------------------------------------------

TEST_F(ProjectBackup, BackupTickWritesOnlyChangesAndKeepsTheRecoveryEntryUntilClose)
{
    openProject(path());
    ASSERT_TRUE(manager()->saveProject());
    // The name holds a guid, yet it stays the same while the project is open. Later ticks
    // therefore overwrite this one copy, and the recovery entry need not be changed.
    const QString backup = manager()->backupPath();
    ASSERT_TRUE(backup.startsWith(dir.filePath(QStringLiteral("backups/"))));

    // The first backup writes the copy and records the project for recovery.
    manager()->autoBackup();
    ASSERT_TRUE(QFile::exists(backup));
    EXPECT_TRUE(QFile::exists(replaceSuffix(backup, QStringLiteral("vdat"))));
    EXPECT_EQ(manager()->backupList().value(path()), backup);
    EXPECT_EQ(backupListOnDisk().value(path()), backup);
    EXPECT_EQ(readAll(backup), readAll(path()));

    // Nothing changed: neither the copy nor the list is written again.
    makeOld(backup);
    // With both files dated back, a write to either would show as a present time, even if it wrote
    // the same bytes again.
    makeOld(VProjectManager::backupListPath());
    manager()->autoBackup();
    EXPECT_EQ(modified(backup), kLongAgo);
    EXPECT_EQ(modified(VProjectManager::backupListPath()), kLongAgo);

    // A change is backed up; the list already names this copy.
    const int volume = settings()->getInt(QStringLiteral("Volume"));
    // The volume belongs to the project's contents, so changing it makes the project differ from
    // what was last written. The choice between two values makes sure it is a change: 37 becomes
    // 38, and anything else becomes 37.
    settings()->setValue(QStringLiteral("Volume"), volume == 37 ? 38 : 37);
    manager()->autoBackup();
    settings()->setValue(QStringLiteral("Volume"), volume);
    EXPECT_NE(modified(backup), kLongAgo);
    EXPECT_EQ(modified(VProjectManager::backupListPath()), kLongAgo);
    EXPECT_NE(readAll(backup), readAll(path()));

    // A normal close needs no recovery.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    // The close removes the entry both in memory and in the file. If it stayed in the file, the
    // next start would offer recovery for a project that was closed properly.
    EXPECT_FALSE(manager()->backupList().contains(path()));
    EXPECT_FALSE(backupListOnDisk().contains(path()));

    // Without an open project a tick writes nothing.
    QFile::remove(backup);
    manager()->autoBackup();
    EXPECT_FALSE(QFile::exists(backup));
}

TEST_F(ProjectBackup, AReopenedProjectIsBackedUpAtItsNewCopyEvenWithTheContentsBackedUpBefore)
{
    // Changes backed up, then the project closed without saving them and
    // opened again: the same changes made again must reach the new copy.
    openProject(path());
    ASSERT_TRUE(manager()->saveProject());
    const int volume = settings()->getInt(QStringLiteral("Volume"));
    settings()->setValue(QStringLiteral("Volume"), volume == 37 ? 38 : 37);
    manager()->autoBackup();
    // This copy holds the changed volume. The setting is not put back before the second opening,
    // so the next tick has the very same contents to write.
    const QString first = manager()->backupPath();
    ASSERT_TRUE(QFile::exists(first));
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);

    openProject(path());
    const QString second = manager()->backupPath();
    // Opening again gives a new guid and so a new copy. A comparison with the last contents alone
    // would find nothing to do and leave that copy missing, though the recovery entry has to name
    // it.
    ASSERT_NE(second, first);
    manager()->autoBackup();
    settings()->setValue(QStringLiteral("Volume"), volume);
    EXPECT_TRUE(QFile::exists(second)) << "the backup was skipped as written already";
    EXPECT_EQ(manager()->backupList().value(path()), second);
}

TEST_F(ProjectBackup, BackupTimerRunsOnlyWithAutoBackupOn)
{
    settings()->setValue(QStringLiteral("AutoBackup"), false);
    manager()->setProjectPath(path());
    // Both messages leave the project counted as open, ProjectClosing too. The timer is therefore
    // idle because of the setting and not because there is no project.
    for (int id : {int(MsgId::ProjectClosing), int(MsgId::ProjectOpened)}) {
        if (id == MsgId::ProjectClosing)
            VMsgEngine::instance()->postMessage(MsgId::ProjectClosing, false);
        else
            VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
        EXPECT_TRUE(manager()->isProjectOpen());
        EXPECT_FALSE(manager()->backupTimer()->isActive()) << id;
    }
    settings()->setValue(QStringLiteral("AutoBackup"), true);
    settings()->setValue(QStringLiteral("AutoBackupInterval"), 3);
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
    EXPECT_TRUE(manager()->backupTimer()->isActive());
    // The setting is in minutes and the timer in milliseconds: 3 gives 180000.
    EXPECT_EQ(manager()->backupTimer()->interval(), 3 * 60000);
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_FALSE(manager()->backupTimer()->isActive());
    // TearDown does not touch the interval, so the case sets it itself before it ends.
    settings()->setValue(QStringLiteral("AutoBackupInterval"), 5);
}

// ---- crash recovery --------------------------------------------------------------------

TEST_F(ProjectBackup, RecoveryAsksAndRestoresTheBackupAndItsThumbnails)
{
    const QString backup = path(QStringLiteral("{guid}show.orv.orv"));
    writeAll(path(), "old project");
    writeAll(path(QStringLiteral("show.vdat")), "old thumbnails");
    writeAll(backup, "backed-up project");
    writeAll(replaceSuffix(backup, QStringLiteral("vdat")), "backed-up thumbnails");
    // The entry goes only into the list in memory, and the check finds it there. The key is the
    // project's path and the value is its backup copy.
    manager()->backupList().insert(path(), backup);
    answer = VFrameDialog::Yes;

    manager()->checkCrashRecovery(path());

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, int(VQuestion::Question));
    EXPECT_EQ(questions[0].title, QStringLiteral("自动恢复"));
    EXPECT_EQ(questions[0].text, QStringLiteral("该工程上次未正常关闭，是否自动恢复?"));
    EXPECT_EQ(questions[0].buttons, VFrameDialog::Yes | VFrameDialog::No);
    EXPECT_EQ(questions[0].defaultButton, int(VFrameDialog::Yes));
    EXPECT_EQ(readAll(path()), "backed-up project");
    EXPECT_EQ(readAll(path(QStringLiteral("show.vdat"))), "backed-up thumbnails");
    EXPECT_FALSE(manager()->backupList().contains(path()));
    // The backup is first copied to the temporary name beside the project; once recovery has
    // succeeded, nothing may be left under that name.
    EXPECT_FALSE(QFile::exists(VProjectManager::temporaryPath(path())));
    // The backup itself stays.
    EXPECT_EQ(readAll(backup), "backed-up project");

    // Recovery is offered only for a listed project.
    manager()->checkCrashRecovery(path());
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(ProjectBackup, AnUnaskedCloseKeepsUnsavedChangesForTheNextOpenAndLeavesTheFile)
{
    // The close of a system shutdown: nobody is asked, the project file stays
    // as saved, the changes wait at the backup copy for the next open.
    openProject(path());
    ASSERT_TRUE(manager()->saveProject());
    const QByteArray saved = readAll(path());

    // Unchanged: nothing to keep, and the close leaves nothing listed.
    EXPECT_TRUE(manager()->keepUnsavedForRecovery());
    EXPECT_FALSE(QFile::exists(manager()->backupPath()));
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_FALSE(backupListOnDisk().contains(path()));

    openProject(path());
    const QString backup = manager()->backupPath();
    const int volume = settings()->getInt(QStringLiteral("Volume"));
    settings()->setValue(QStringLiteral("Volume"), volume == 37 ? 38 : 37);
    EXPECT_TRUE(manager()->keepUnsavedForRecovery());
    // The volume may go back at once, because the changed contents are already in the backup copy.
    // What follows compares files and no longer looks at the live settings.
    settings()->setValue(QStringLiteral("Volume"), volume);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(readAll(path()), saved);
    ASSERT_TRUE(QFile::exists(backup));
    EXPECT_NE(readAll(backup), saved);
    const QByteArray kept = readAll(backup);
    // The close that follows keeps the entry.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_EQ(backupListOnDisk().value(path()), backup);
    EXPECT_EQ(manager()->backupList().value(path()), backup);

    // The next open offers the changes back.
    manager()->setProjectPath(QString());
    answer = VFrameDialog::Yes;
    // The check takes the path as its argument and runs here with no path set in the manager, as
    // it would before the project is opened.
    manager()->checkCrashRecovery(path());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, QStringLiteral("自动恢复"));
    EXPECT_EQ(readAll(path()), kept);

    // Only that one close keeps its entry: a normal close after it does not.
    openProject(path());
    // An entry is put in by hand so that the close has something to remove. If the request to keep
    // the entry were still in force from the earlier close, it would survive here.
    manager()->backupList().insert(path(), backup);
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_FALSE(manager()->backupList().contains(path()));
}

TEST_F(ProjectBackup, RecoveryDeclinedOrFailedKeepsTheProjectFile)
{
    const QString backup = path(QStringLiteral("backup.orv"));
    struct Case
    {
        const char* what;
        int answer;
        std::function<void()> prepare;
        // Refusing the offer settles the matter and drops the entry. A copy that failed has
        // settled nothing, so the entry stays and recovery can be offered again.
        bool entryKept;
    };
    // The order of the rows counts, as each one starts from what the row before left on disk. The
    // folder made in the fourth row is removed by the fifth, and the blocked temporary name of the
    // last row would make any restore after it fail.
    const Case cases[] = {
        {"declined", VFrameDialog::No, [&] { writeAll(backup, "backup"); }, false},
        {"box closed", VFrameDialog::Cancel, [&] { writeAll(backup, "backup"); }, false},
        {"backup missing", VFrameDialog::Yes, [&] { QFile::remove(backup); }, true},
        {"backup is a folder", VFrameDialog::Yes,
         [&] {
             QFile::remove(backup);
             ASSERT_TRUE(QDir().mkpath(backup));
         },
         true},
        {"temporary name blocked", VFrameDialog::Yes,
         [&] {
             QDir(backup).removeRecursively();
             writeAll(backup, "backup");
             // The folder inside keeps the temporary name occupied: a folder that is not empty
             // cannot be removed by a plain remove or replaced by a file.
             ASSERT_TRUE(QDir().mkpath(VProjectManager::temporaryPath(path()) + QStringLiteral("/inside")));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path(), "project");
        writeAll(path(QStringLiteral("show.vdat")), "thumbnails");
        c.prepare();
        manager()->backupList().insert(path(), backup);
        answer = c.answer;
        questions.clear();

        manager()->checkCrashRecovery(path());

        // The question comes even when the backup is missing or unusable; that is found out only
        // after the operator has said Yes.
        EXPECT_EQ(questions.size(), 1u);
        EXPECT_EQ(readAll(path()), "project");
        EXPECT_EQ(readAll(path(QStringLiteral("show.vdat"))), "thumbnails");
        EXPECT_EQ(manager()->backupList().contains(path()), c.entryKept);
    }
}

// A save cut short leaves its temporary files (empty when the program died
// as it opened them) beside the project: opening the project removes them,
// whatever is answered to the recovery question, and keeps the project.
TEST_F(ProjectBackup, TemporaryFilesOfACutShortSaveGoWhenTheProjectOpens)
{
    const QString backup = path(QStringLiteral("backup.orv"));
    // A save writes two files, the project and its thumbnails, each through a temporary name of
    // its own, so both leftovers have to go.
    const QString temporaries[] = {VProjectManager::temporaryPath(path()),
                                   VProjectManager::temporaryPath(path(QStringLiteral("show.vdat")))};
    struct Case
    {
        const char* what;
        bool listed;
        int answer;
        QByteArray left;  // what the cut-short save had written
        QByteArray project;
    };
    const Case cases[] = {
        {"declined, empty leftovers", true, VFrameDialog::No, "", "project"},
        {"declined, half-written leftovers", true, VFrameDialog::No, "<Project", "project"},
        {"restored", true, VFrameDialog::Yes, "", "backup"},
        {"not listed for recovery", false, VFrameDialog::No, "", "project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path(), "project");
        writeAll(path(QStringLiteral("show.vdat")), "thumbnails");
        writeAll(backup, "backup");
        for (const QString& temporary : temporaries)
            writeAll(temporary, c.left);
        // Cleared for each row, so that the last one really begins with nothing listed and does
        // not depend on what the rows before left.
        manager()->backupList().clear();
        if (c.listed)
            manager()->backupList().insert(path(), backup);
        answer = c.answer;
        questions.clear();

        manager()->checkCrashRecovery(path());

        EXPECT_EQ(questions.size(), c.listed ? 1u : 0u);
        for (const QString& temporary : temporaries)
            EXPECT_FALSE(QFile::exists(temporary)) << temporary.toStdString();
        EXPECT_EQ(readAll(path()), c.project);
        EXPECT_EQ(readAll(path(QStringLiteral("show.vdat"))), "thumbnails");
        // The three are show.orv, show.vdat and backup.orv. Folders are not counted, so a backup
        // folder would not change the number, but a leftover under any other visible name would.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "only the project, its thumbnails and the backup";
    }
}

TEST_F(ProjectBackup, RecoveryWithoutBackedUpThumbnailsKeepsTheProjectsOwn)
{
    // No backup.vdat is written beside this copy. A missing companion must not count as a failed
    // recovery, nor may it cost the project the thumbnails it has.
    const QString backup = path(QStringLiteral("backup.orv"));
    writeAll(path(), "project");
    writeAll(path(QStringLiteral("show.vdat")), "thumbnails");
    writeAll(backup, "backup");
    manager()->backupList().insert(path(), backup);
    answer = VFrameDialog::Yes;
    manager()->checkCrashRecovery(path());
    EXPECT_EQ(readAll(path()), "backup");
    EXPECT_EQ(readAll(path(QStringLiteral("show.vdat"))), "thumbnails");
    EXPECT_FALSE(manager()->backupList().contains(path()));
}

// A separate process saves a large project again and again and is killed at
// several moments, among them while its temporary file is being written. The
// project file must read back whole every time (the old content or a complete
// newer one), and the project, never closed, must be offered for recovery.
TEST_F(ProjectBackup, KilledSaveLeavesAWholeProjectAndRecoveryOffersTheBackup)
{
    const QString project = path();
    const QString temporary = VProjectManager::temporaryPath(project);
    // Generation 0 is in place before the first helper starts, so there is a whole file to read
    // back even when the first kill comes before any save has finished.
    ASSERT_TRUE(manager()->writeProjectFile(project, killSavePack(0)));
    int killedMidWrite = 0;
    QString backup;

    struct Moment
    {
        bool whileWriting;  // as soon as the temporary file has content
        int saveNumber;     // else: after "saving N" was said ...
        int delayUs;        // ... and this long
    };
    // The two kinds take turns. The timed ones spread the kill from 0 to 23 ms after a save was
    // announced: {false, 2, 5000} waits for "saving 2" and then 5 ms, which may fall before,
    // during or after the replacement of the file.
    const Moment moments[] = {{true, 0, 0},   {false, 1, 0},     {true, 0, 0},    {false, 1, 2000},
                              {true, 0, 0},   {false, 2, 5000},  {true, 0, 0},    {false, 1, 11000},
                              {false, 3, 500}, {false, 1, 23000}};
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.whileWriting ? "while writing" : "after a delay");
        // A temporary file left by the last kill would already have content and end the wait below
        // before this helper had begun to write.
        QFile::remove(temporary);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::SeparateChannels);
        helper.setStandardErrorFile(QProcess::nullDevice());
        // The list the helper leaves is read back further down through this process's own list
        // path, so both programs must arrive at the same file. The application name is handed over
        // along with the project.
        helper.start(QStringLiteral(OST_KILLSAVE_HELPER), {project, QCoreApplication::applicationName()});
        ASSERT_TRUE(helper.waitForStarted(60000));

        QByteArray said;
        // Output can arrive in pieces, so all of it is collected and searched as a whole. That
        // also finds a line that came in during an earlier wait. After two minutes the wait gives
        // up and returns false.
        auto waitForLine = [&](const QByteArray& line) {
            QElapsedTimer clock;
            clock.start();
            while (!said.contains(line) && clock.elapsed() < 120000) {
                helper.waitForReadyRead(100);
                said += helper.readAllStandardOutput();
            }
            return said.contains(line);
        };
        // The helper must have made its backup before it is killed, as the recovery at the end
        // depends on it and its path is taken from this line.
        ASSERT_TRUE(waitForLine("backed-up ")) << said.toStdString();
        if (moment.whileWriting) {
            QElapsedTimer clock;
            clock.start();
            // The size is 0 both for a missing and for an empty file, so the loop ends only when
            // bytes are there. The pause is very short because the file keeps its temporary name
            // only for a moment.
            while (QFileInfo(temporary).size() == 0 && clock.elapsed() < 120000)
                QThread::usleep(20);
            ::kill(pid_t(helper.processId()), SIGKILL);
            // If the temporary file is gone, the save was faster than the signal and its rename is
            // done. Such a kill is not counted as one in mid-write.
            if (QFile::exists(temporary))
                ++killedMidWrite;
        } else {
            // The line break belongs to the search: without it "saving 1" would also be found in
            // "saving 10".
            ASSERT_TRUE(waitForLine("saving " + QByteArray::number(moment.saveNumber) + "\n"));
            QThread::usleep(moment.delayUs);
            ::kill(pid_t(helper.processId()), SIGKILL);
        }
        // The files are read only once the process has ended. The rest of its output is then
        // collected, so that the line with the backup's path is complete.
        ASSERT_TRUE(helper.waitForFinished(60000));
        said += helper.readAllStandardOutput();
        // The 10 is the length of "backed-up ", so the path runs from there to the end of the
        // line. In "backed-up /a/b.orv" it begins at 10, the line break is at 18, and the 8
        // characters between them are taken.
        const int at = said.indexOf("backed-up ") + 10;
        backup = QString::fromLocal8Bit(said.mid(at, said.indexOf('\n', at) - at));

        QString error;
        const VDataPack onDisk = VProjectManager::readProjectXml(project, &error);
        ASSERT_TRUE(onDisk.isValid()) << error.toStdString();
        // The file itself says which save it comes from. The same pack can be built again from
        // that number, so the comparison covers the whole contents and not just whether the XML
        // can be read.
        const int generation = onDisk.attribute(QStringLiteral("generation")).toInt();
        EXPECT_TRUE(onDisk == killSavePack(generation)) << "generation " << generation << " is damaged";
        // Every save said to have started before the one killed has completed.
        if (!moment.whileWriting)
            EXPECT_GE(generation, moment.saveNumber - 1);
        QFile companion(replaceSuffix(project, QStringLiteral("vdat")));
        ASSERT_TRUE(companion.open(QIODevice::ReadOnly));
        QMap<QString, QImage> thumbnails;
        EXPECT_TRUE(VProjectUpgrade::readThumbnails(&companion, thumbnails));
    }
    // At least one kill came between the write of the new content and its rename.
    EXPECT_GT(killedMidWrite, 0);

    // The killed program never closed the project: its backup is offered.
    ASSERT_TRUE(manager()->readBackupList());
    // The variable holds the path from the last helper, since each pass overwrites it. The entry
    // must name that copy and not one from an earlier run.
    ASSERT_EQ(manager()->backupList().value(project), backup);
    answer = VFrameDialog::Yes;
    manager()->checkCrashRecovery(project);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, QStringLiteral("自动恢复"));
    EXPECT_EQ(readAll(project), readAll(backup));
    EXPECT_TRUE(VProjectManager::readProjectXml(project).isValid());
    EXPECT_FALSE(manager()->backupList().contains(project));
}

// ---- the save question -----------------------------------------------------------------

TEST_F(ProjectBackup, SaveQuestionAsksOnlyForChangesAndFollowsTheAnswer)
{
    // True tells the caller to go on. It is the result with no project, with no changes, after No,
    // and after a save that worked.
    EXPECT_TRUE(manager()->askSaveProject());  // no project
    openProject(path());
    ASSERT_TRUE(manager()->saveProject());
    EXPECT_TRUE(manager()->askSaveProject());
    EXPECT_TRUE(questions.empty());

    const QByteArray saved = readAll(path());
    const int volume = settings()->getInt(QStringLiteral("Volume"));
    settings()->setValue(QStringLiteral("Volume"), volume == 37 ? 38 : 37);
    struct Case
    {
        int answer;
        bool result;
        bool written;
    };
    // Yes has to come last: its save uses up the change, and no question would follow. The three
    // answers before it leave the project changed for the next row. A box closed without a button
    // counts as Cancel and stops the caller.
    for (const Case& c : {Case{VFrameDialog::Cancel, false, false}, Case{VFrameDialog::NoButton, false, false},
                          Case{VFrameDialog::No, true, false}, Case{VFrameDialog::Yes, true, true}}) {
        SCOPED_TRACE(c.answer);
        questions.clear();
        answer = c.answer;
        EXPECT_EQ(manager()->askSaveProject(), c.result);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].title, QStringLiteral("保存工程"));
        EXPECT_EQ(questions[0].text, QStringLiteral("是否保存工程?"));
        EXPECT_EQ(questions[0].buttons, VFrameDialog::Yes | VFrameDialog::No | VFrameDialog::Cancel);
        EXPECT_EQ(questions[0].defaultButton, int(VFrameDialog::Yes));
        EXPECT_EQ(readAll(path()) != saved, c.written);
    }
    settings()->setValue(QStringLiteral("Volume"), volume);
}

TEST_F(ProjectBackup, AFailedSaveKeepsTheProjectUnsavedAndTheQuestionSaysWhy)
{
    openProject(path());
    ASSERT_TRUE(manager()->saveProject());
    const QByteArray saved = readAll(path());
    const int volume = settings()->getInt(QStringLiteral("Volume"));
    settings()->setValue(QStringLiteral("Volume"), volume == 37 ? 38 : 37);

    // A folder in the way of the temporary file: nothing can be written, and
    // the save says so at once.
    ASSERT_TRUE(QDir().mkpath(VProjectManager::temporaryPath(path())));
    // The failed save must not record the new contents as saved, or the change would look stored
    // and the question below would never come.
    EXPECT_FALSE(manager()->saveProject());
    EXPECT_FALSE(manager()->lastSaveError().isEmpty());
    EXPECT_EQ(readAll(path()), saved);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, int(VQuestion::Warning));
    EXPECT_TRUE(questions[0].text.contains(QStringLiteral("保存位置被同名文件夹占用"))) << questions[0].text.toStdString();
    // Still unsaved: the question comes, and Yes with a failing save stops the
    // caller, told once more why.
    answer = VFrameDialog::Yes;
    EXPECT_FALSE(manager()->askSaveProject());
    // The three are the warning from the first save, the question now asked, and the warning from
    // the save that Yes started.
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[1].kind, int(VQuestion::Question));
    EXPECT_EQ(questions[2].kind, int(VQuestion::Warning));
    EXPECT_EQ(questions[2].text, questions[0].text);

    ASSERT_TRUE(QDir(VProjectManager::temporaryPath(path())).removeRecursively());
    EXPECT_TRUE(manager()->saveProject());
    EXPECT_TRUE(manager()->lastSaveError().isEmpty());
    EXPECT_NE(readAll(path()), saved);
    // False also means that there was nothing to write, so the result alone does not tell a
    // failure; lastSaveError holds the reason when there was one.
    EXPECT_FALSE(manager()->saveProject());  // unchanged since
    settings()->setValue(QStringLiteral("Volume"), volume);
}

// ---- a full disk --------------------------------------------------------------------------

TEST_F(ProjectBackup, ASaveToAFullDiskIsToldAtOnceWithTheReasonAndKeepsTheOldFile)
{
    // The case needs a file system it can fill without touching the rest of the machine. Where
    // none can be set up, the case is skipped and does not fail.
    FullFolder disk;
    if (!disk.valid())
        GTEST_SKIP() << "no file system of the test's own to fill: " << disk.error().toStdString();
    const QString file = disk.filePath(QStringLiteral("show.orv"));
    openProject(file);
    ASSERT_TRUE(manager()->saveProject());
    const QByteArray saved = readAll(file);
    const QByteArray companion = readAll(replaceSuffix(file, QStringLiteral("vdat")));
    const int volume = settings()->getInt(QStringLiteral("Volume"));
    // The change is made before the disk is filled; without it the save would find nothing to
    // write and never reach the full disk.
    settings()->setValue(QStringLiteral("Volume"), volume == 37 ? 38 : 37);
    ASSERT_TRUE(disk.fill());

    const QString failureLine = QStringLiteral("工程保存失败（%1）").arg(QDir::toNativeSeparators(file));
    // Every save the operator asks for on the full disk is told, with the
    // reason in words, the file named, and a line in the operation log.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        questions.clear();
        EXPECT_FALSE(manager()->saveProject());
        // The error keeps the system's own text for a full disk, while the box shown to the
        // operator says it in words. Both are checked, as they are separate strings.
        EXPECT_TRUE(manager()->lastSaveError().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << manager()->lastSaveError().toStdString();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].kind, int(VQuestion::Warning));
        EXPECT_EQ(questions[0].title, QStringLiteral("保存工程"));
        EXPECT_TRUE(questions[0].text.contains(QStringLiteral("磁盘空间不足"))) << questions[0].text.toStdString();
        EXPECT_TRUE(questions[0].text.contains(QDir::toNativeSeparators(file))) << questions[0].text.toStdString();
        EXPECT_EQ(questions[0].buttons, int(VFrameDialog::Ok));
        // The old file and its companion as they were; no temporary file left.
        EXPECT_EQ(readAll(file), saved);
        EXPECT_EQ(readAll(replaceSuffix(file, QStringLiteral("vdat"))), companion);
        EXPECT_FALSE(QFile::exists(VProjectManager::temporaryPath(file)));
        // The log keeps the lines of earlier attempts, so the expected number grows with them: one
        // after the first failure and two after the second.
        EXPECT_EQ(operationLogLines(failureLine, attempt).size(), attempt);
    }
    // The good save before the disk filled has its own line ("保存工程：…"),
    // which names the file too.
    EXPECT_EQ(operationLogLines(QStringLiteral("保存工程：") + QDir::toNativeSeparators(file)).size(), 1);
    const QString logged = operationLogLines(failureLine).value(0);
    EXPECT_TRUE(logged.contains(QStringLiteral("磁盘空间不足"))) << logged.toStdString();

    // Closing: Yes to the question on a full disk keeps the program open.
    questions.clear();
    answer = VFrameDialog::Yes;
    EXPECT_FALSE(manager()->askSaveProject());
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].kind, int(VQuestion::Warning));

    // With room again the save goes through and says nothing.
    disk.free();
    questions.clear();
    EXPECT_TRUE(manager()->saveProject());
    EXPECT_TRUE(manager()->lastSaveError().isEmpty());
    EXPECT_TRUE(questions.empty());
    EXPECT_NE(readAll(file), saved);
    // Putting the volume back is a change as well, so the save after it has something to write and
    // returns true.
    settings()->setValue(QStringLiteral("Volume"), volume);
    EXPECT_TRUE(manager()->saveProject());
    // The project lies on the small disk, which goes away at the end of this function and so
    // before TearDown. It is closed and its path cleared while the disk is still there.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    manager()->setProjectPath(QString());
}

TEST_F(ProjectBackup, FailedBackupsToAFullDiskAreLoggedEachTimeAndShownOnceInARow)
{
    FullFolder disk;
    if (!disk.valid())
        GTEST_SKIP() << "no file system of the test's own to fill: " << disk.error().toStdString();
    // Only the backups go to the small disk. The project stays in the temporary folder, so its own
    // saves work and each failure seen here comes from a backup.
    settings()->setValue(QStringLiteral("AutoBackupPath"), disk.path());
    openProject(path());
    ASSERT_TRUE(manager()->saveProject());
    ASSERT_TRUE(manager()->backupPath().startsWith(disk.path()));
    const int volume = settings()->getInt(QStringLiteral("Volume"));
    // The log outlives a single case and may already hold such lines, so they are counted first
    // and the checks below look for the increase.
    const int before = operationLogLines(QStringLiteral("工程自动备份失败"), 0).size();
    ASSERT_TRUE(disk.fill());

    for (int tick = 1; tick <= 3; ++tick) {
        // The values 41, 42 and 43 differ from each other, so each tick finds a change and tries
        // to write; a tick without one would be skipped and log nothing.
        settings()->setValue(QStringLiteral("Volume"), 40 + tick);
        manager()->autoBackup();
        EXPECT_EQ(operationLogLines(QStringLiteral("工程自动备份失败"), before + tick).size(), before + tick);
    }
    ASSERT_EQ(questions.size(), 1u) << "one box for a run of failed backups";
    EXPECT_TRUE(questions[0].text.contains(QStringLiteral("磁盘空间不足"))) << questions[0].text.toStdString();
    // The project is listed only after a copy has been written. An entry without a copy would
    // offer a recovery that cannot work.
    EXPECT_FALSE(manager()->backupList().contains(path()));

    // A good backup arms the box again for the next failure.
    disk.free();
    settings()->setValue(QStringLiteral("Volume"), 50);
    manager()->autoBackup();
    EXPECT_TRUE(QFile::exists(manager()->backupPath()));
    EXPECT_EQ(manager()->backupList().value(path()), manager()->backupPath());
    ASSERT_TRUE(disk.fill());
    settings()->setValue(QStringLiteral("Volume"), 51);
    manager()->autoBackup();
    EXPECT_EQ(questions.size(), 2u);

    // An export lists its own problems: logged, no box.
    {
        // This works through its lifetime: while the object exists, save errors are left to the
        // caller. It needs a name, because an unnamed one would be gone at the end of its own
        // statement, before the save.
        const VProjectManager::CallerReportsSaveErrors listedByTheCaller;
        EXPECT_FALSE(manager()->saveProject(disk.filePath(QStringLiteral("export.orv")), false, true));
        EXPECT_FALSE(manager()->lastSaveError().isEmpty());
    }
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(operationLogLines(QDir::toNativeSeparators(disk.filePath(QStringLiteral("export.orv")))).isEmpty());
    settings()->setValue(QStringLiteral("Volume"), volume);
    disk.free();
}

// ---- black output ----------------------------------------------------------------------

TEST_F(ProjectBackup, LeavingBlackOutputRunsTheBlackScreenWithTheGivenLengthAndWaitsForIt)
{
    int calls = 0;
    int lengthDuringSwitch = -1;
    // Starts from the services in use and replaces only the black screen, so whatever else the
    // manager calls stays as it was.
    VProjectManagerServices s = savedServices;
    s.blackScreen = [&](bool black) {
        ++calls;
        EXPECT_FALSE(black);
        // The length is read inside the call, the only time at which the temporary value can be
        // seen. Afterwards the setting must be back to the operator's own.
        lengthDuringSwitch = settings()->getInt(QStringLiteral("SwitchEffLen"));
        // The switch ends a little later, as the real one does.
        QTimer::singleShot(30, [] { VConfiger::instance()->setValue(QStringLiteral("RT_BlackOutput"), false); });
    };
    manager()->setServices(s);
    const int length = settings()->getInt(QStringLiteral("SwitchEffLen"));

    settings()->setValue(QStringLiteral("RT_BlackOutput"), false);
    // With black output already off there is nothing to leave, so the black screen must not be
    // run.
    manager()->switchBlackOutput(10);
    EXPECT_EQ(calls, 0);

    // Not while another switch runs.
    settings()->setValue(QStringLiteral("RT_BlackOutput"), true);
    // The detector is created before the message is posted, so that it is there to hear that a
    // switch has begun.
    VFileSwitchDetector::instance();
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchBegin, false);
    ASSERT_FALSE(VFileSwitchDetector::instance()->canSwitch());
    manager()->switchBlackOutput(10);
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchEnd, false);
    EXPECT_EQ(calls, 0);

    // The program output ends black output through the project manager.
    const VProgramOutputCommands output = programOutputCommands();
    ASSERT_TRUE(output.endBlackOutput);
    // The flag is cleared by a timer on this same thread, so the call has to keep events running
    // while it waits. The length and the flag are checked right after it, which shows that it
    // returned only when the switch was over.
    output.endBlackOutput(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lengthDuringSwitch, 10);
    EXPECT_EQ(settings()->getInt(QStringLiteral("SwitchEffLen")), length);
    EXPECT_FALSE(settings()->getBool(QStringLiteral("RT_BlackOutput")));
}

// ---- the LAN backup machine and the settings dialog ------------------------------------

TEST_F(ProjectBackup, SynchronisationRunsOnceAtATimeAndWarnsOnTimeOut)
{
    VProjectBackupServices b = projectBackupServices();
    bool replicaValid = false;
    int cancels = 0;
    // Captured by reference, so the case can make the replica valid later without setting the
    // services again.
    b.masterReplicaValid = [&] { return replicaValid; };
    b.cancelMasterTransfer = [&] { ++cancels; };
    setProjectBackupServices(b);
    int synchronizes = 0;
    int updates = 0;
    VProjectCommands c = manager()->commands();
    // Asks for a second synchronisation from inside the first. Without a guard this would call
    // itself without end; the count of 1 below shows that the inner request was dropped.
    c.synchronize = [&] {
        ++synchronizes;
        manager()->syncProjectToBackup();  // a second request while one runs
    };
    c.update = [&] { ++updates; };
    manager()->setCommands(c);
    QList<QVariantMap> sysSettings;
    PeerWaitDouble wait;
    VProjectManagerServices s = savedServices;
    // Passed by reference because a function object would otherwise be copied, and the requests
    // noted in the copy would not appear in the object checked below.
    s.waitPeersReady = std::ref(wait);
    s.sysSetting = [&](const QVariantMap& map) { sysSettings << map; };
    manager()->setServices(s);
    manager()->setGuid(QStringLiteral("{5b000000-0000-4000-8000-000000000001}"));

    manager()->syncProjectToBackup();  // no valid master replica
    EXPECT_EQ(cancels + synchronizes, 0);

    // The backup does not load the project in time.
    replicaValid = true;
    // One entry for one wait: the first synchronisation times out, and the second finds no entry
    // left and counts as ready in time.
    wait.timedOut = {true};
    manager()->syncProjectToBackup();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(synchronizes, 1);
    // Both machines (this one too) have the project loaded, within two minutes.
    EXPECT_EQ(wait.asked, QStringList{QStringLiteral("6:%1:120000:1").arg(manager()->guid())});
    ASSERT_EQ(sysSettings.size(), 1);
    EXPECT_EQ(sysSettings[0].keys(), QStringList{QStringLiteral("OutputSlogan")});
    EXPECT_EQ(updates, 0);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, int(VQuestion::Warning));
    EXPECT_EQ(questions[0].title, QStringLiteral("警告"));
    EXPECT_EQ(questions[0].text, QStringLiteral("同步工程超时，请重试"));

    manager()->syncProjectToBackup();
    // The second run starts at all only because the first one cleared its running mark after the
    // time-out. This time the update follows and no further warning appears.
    EXPECT_EQ(synchronizes, 2);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(ProjectBackup, SettingsDialogHandsOnOnlyWhatTheOperatorConfirmed)
{
    QVariantMap changes;
    changes.insert(QStringLiteral("AutoBackup"), true);
    // The first row leaves the dialog function unset, as in a program without that dialog. Opening
    // the settings must then do nothing, not call an empty function.
    const struct
    {
        const char* what;
        bool dialog;
        bool confirmed;
        int runs;
    } cases[] = {
        {"no settings dialog", false, false, 0},
        {"cancelled", true, false, 0},
        {"confirmed", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QVariantMap> applied;
        VProjectManagerServices s = savedServices;
        s.sysSetting = [&](const QVariantMap& map) { applied << map; };
        manager()->setServices(s);
        QList<int> rows;
        VProjectBackupServices b;
        if (c.dialog) {
            // Stands in for the dialog: it notes the row it was opened at, fills in the changes
            // only when confirmed, and returns the operator's decision.
            b.showSettingsDialog = [&, confirmed = c.confirmed](int row, QVariantMap& changed) {
                rows << row;
                if (confirmed)
                    changed = changes;
                return confirmed;
            };
        }
        setProjectBackupServices(b);
        manager()->openSettingsDialog(2);
        EXPECT_EQ(rows, c.dialog ? QList<int>{2} : QList<int>{});
        // A cancelled dialog must hand on nothing at all. An empty map passed to the service would
        // count as a run and fail here.
        ASSERT_EQ(applied.size(), c.runs);
        if (c.runs)
            EXPECT_EQ(applied[0], changes);
    }
}

}  // namespace
