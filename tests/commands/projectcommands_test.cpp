// The project lifecycle and its commands on host A's model: opening, saving
// and closing through the commands, what a loaded pack sets, the backup timer
// on the bus, the media path transforms of a save, and the commands' wire
// form as a peer receives it.

#include "commandfixture.h"

#include "commands/globalcommands.h"
#include "commands/projectcommands.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/packargs.h"
#include "media/mediamanager.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "tests/questionanswers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

using namespace CmdImpl;

namespace {

// Each test gets a new instance of this fixture, but the managers and settings behind it are
// shared by the whole process. SetUp therefore fixes the settings the tests depend on, and
// TearDown closes the project and puts the services back.
class ProjectCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // With backup off, opening a project leaves the backup timer stopped. The backup timer
        // test switches it on for itself.
        settings()->setValue("AutoBackup", false);
        settings()->setValue("AutoBackupPath", m_dir.path() + "/backups");
        settings()->setValue("Mute", false);
        settings()->setValue("RT_BlackOutput", false);
        Project::installProjectCommands();
        // Tests copy this set, replace the hooks they watch and install the copy, so the hooks
        // they don't name keep their usual behaviour.
        m_savedServices = projects()->services();
    }
    void TearDown() override
    {
        projects()->closeProjectCommand();
        projects()->setServices(m_savedServices);
        // Media initialisation runs on a thread pool. Waiting here keeps a job from still running
        // while the base fixture tears down what it may use.
        VMediaManager::instance()->initPool()->waitForDone();
        CommandTest::TearDown();
    }
    static VProjectManager* projects() { return VProjectManager::instance(); }
    static VConfiger* settings() { return VConfiger::instance(); }
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }
    // A new project saved at name and still open.
    QString created(const QString& name)
    {
        // EXPECT is used here because the ASSERT macros return without a value and don't compile
        // in a function that returns a QString. The path comes back even when the create failed.
        const QString file = path(name);
        EXPECT_TRUE(projects()->createProjectCommand(file));
        EXPECT_TRUE(projects()->isProjectOpen());
        return file;
    }

    // The folder is new for each test and is deleted with the fixture, so file names can't clash
    // between tests.
    QTemporaryDir m_dir;
    VProjectManagerServices m_savedServices;
};

// The seven parts of a project as a file holds them, for the apply cases.
VDataPack projectPack(const QString& guid, bool mute, int volume, bool black, int parts = 7)
{
    VDataPack root;
    root.setName("Project");
    root.setAttribute("guid", guid);
    root.setAttribute("mute", mute ? "true" : "false");
    root.setAttribute("volume", QString::number(volume));
    root.setAttribute("black", black ? "true" : "false");
    const char* names[] = {"MonitorLayout", "Programs",    "Medialibs",    "PrePlanGroups",
                           "ScheduledTasks", "VideoRecord", "Serialization"};
    // The parts are taken from the front of the list, so 6 leaves out only Serialization. The
    // count must not exceed 7, the length of names.
    for (int i = 0; i < parts; ++i) {
        VDataPack child;
        child.setName(names[i]);
        root.appendChild(child);
    }
    return root;
}

}  // namespace

TEST_F(ProjectCommands, CreateSavesTheNewProjectWithItsDefaultProgramsAndRecordsIt)
{
    const QString file = created("show.orv");
    EXPECT_EQ(projects()->projectPath(), file);
    EXPECT_FALSE(projects()->guid().isEmpty());
    EXPECT_TRUE(QFile::exists(file));
    // A create writes two files side by side: show.orv and, under the same base name, show.vdat.
    EXPECT_TRUE(QFile::exists(replaceSuffix(file, "vdat")));
    EXPECT_EQ(VProgramManager::instance()->outputCanvasPrograms().size(), 1);
    EXPECT_EQ(VProgramManager::instance()->editCanvasPrograms().size(), 1);
    QString name, recentPath, cover, time;
    // Index 0 must hold the project just created. Its name is the file name with the suffix and
    // without the folder.
    VConfigLoader::instance()->project(0, name, recentPath, cover, time);
    EXPECT_EQ(recentPath, file);
    EXPECT_EQ(name, "show.orv");
    // Nothing changed since the create wrote it.
    EXPECT_FALSE(projects()->saveProject());
}

TEST_F(ProjectCommands, TheOpenProjectIsNotOpenedAgainWhicheverSeparatorNamesIt)
{
    const QString file = created("same.orv");
    projects()->closeProjectCommand();
    // The create left the project open, so it is closed first. This open then has to succeed,
    // which shows that the refusals below come from the project being open and not from a bad
    // file.
    ASSERT_TRUE(projects()->openProject(file, false));
    const QString guid = projects()->guid();
    EXPECT_FALSE(projects()->openProject(file, false));
    EXPECT_FALSE(projects()->openProject(QString(file).replace('/', '\\'), false));
    EXPECT_FALSE(projects()->openProject(QString(), false));
    // The same guid and the open state show that a refused open neither closes nor reloads the
    // current project.
    EXPECT_EQ(projects()->guid(), guid);
    EXPECT_TRUE(projects()->isProjectOpen());
}

TEST_F(ProjectCommands, AMutedProjectOpensMutedAgainWithItsVolume)
{
    const QString file = created("muted.orv");
    // The volume and mute of the file run as the global controls' commands.
    VProjectManagerServices services = m_savedServices;
    // These hooks turn the values read from the file into commands, and the commands write them to
    // the settings. That is why the end of the test can read the result from the settings.
    services.setVolume = [](int volume) { VCMD::runCommand(std::make_shared<GlobalCtrl::SetVolume>(volume)); };
    services.setMute = [](bool mute) { VCMD::runCommand(std::make_shared<GlobalCtrl::SetMute>(mute)); };
    projects()->setServices(services);
    // These changes come after the create has written the file, so the save has something to
    // write. Without them it would return false and the ASSERT would stop the test.
    settings()->setValue("Mute", true);
    settings()->setValue("Volume", 37);
    ASSERT_TRUE(projects()->saveProject());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("mute=\"true\""));
    projects()->closeProjectCommand();

    // Both settings are moved away from the saved values, mute from true to false and volume from
    // 37 to 80. Only the open can bring true and 37 back.
    settings()->setValue("Mute", false);
    settings()->setValue("Volume", 80);
    ASSERT_TRUE(projects()->openProject(file, false));
    EXPECT_TRUE(settings()->getBool("Mute"));
    EXPECT_EQ(settings()->getInt("Volume"), 37);
}

TEST_F(ProjectCommands, AStartUpLoadTakesTheBlackOutputAndLeavesTheScheduledTasksOut)
{
    struct Case
    {
        bool startup;
        bool blackApplied;
        bool tasksLoaded;
    };
    // The same pack, with black set to true, is applied twice. The start-up load calls blackScreen
    // once and skips the scheduled tasks; the ordinary open does the reverse. The volume of 12 is
    // applied in both.
    for (const Case& c : {Case{true, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(c.startup ? "start-up load" : "ordinary open");
        // A list records how often the hook ran as well as its value, so an empty list means it
        // wasn't called at all, not even with false.
        QList<bool> blacks;
        int tasks = 0;
        QList<int> volumes;
        VProjectManagerServices services = m_savedServices;
        services.blackScreen = [&](bool on) { blacks << on; };
        services.loadScheduledTasks = [&](const VDataPack&) { ++tasks; };
        services.setVolume = [&](int v) { volumes << v; };
        projects()->setServices(services);
        ASSERT_TRUE(projects()->applyProjectPack(projectPack("{project-a}", false, 12, true), {}, c.startup));
        EXPECT_EQ(projects()->guid(), "{project-a}");
        EXPECT_EQ(volumes, QList<int>{12});
        EXPECT_EQ(blacks, c.blackApplied ? QList<bool>{true} : QList<bool>{});
        EXPECT_EQ(tasks, c.tasksLoaded ? 1 : 0);
        // The pack is applied directly, with no project file opened, so the loop empties the
        // managers itself before the next case.
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
    }
}

TEST_F(ProjectCommands, APackWithoutItsSevenPartsIsRefusedWhole)
{
    // The guid serves as a marker: if a refused pack were applied even in part, "{before}" could
    // be replaced.
    projects()->setGuid("{before}");
    // The map has an entry so that thumbnails taken over from a refused pack would show in
    // thumbnailMap().
    QMap<QString, QImage> thumbs{{"res", QImage(4, 4, QImage::Format_RGB32)}};
    int volumeCalls = 0;
    VProjectManagerServices services = m_savedServices;
    services.setVolume = [&](int) { ++volumeCalls; };
    projects()->setServices(services);
    // This pack is well formed except that its seventh part, Serialization, is absent. Its guid,
    // mute, volume and black values could all be applied, so a check made too late would leave
    // traces.
    const VDataPack shortPack = projectPack("{short}", true, 5, true, 6);
    EXPECT_FALSE(projects()->applyProjectPack(shortPack, thumbs, false));
    // This pack wraps a null package, so there is nothing to read from it. It is passed as a
    // start-up load, which puts the refusal to the test in both modes.
    EXPECT_FALSE(projects()->applyProjectPack(VDataPack(std::shared_ptr<_Package>()), thumbs, true));
    EXPECT_EQ(projects()->guid(), "{before}");
    EXPECT_EQ(volumeCalls, 0);
    EXPECT_TRUE(projects()->thumbnailMap().isEmpty());
}

TEST_F(ProjectCommands, AnUnchangedSaveWritesNothingAndLeavesNoTransformOrUsedMediaSetting)
{
    EXPECT_FALSE(projects()->saveProject()) << "no project is open";
    const QString file = created("same-again.orv");
    const QDateTime written = QFileInfo(file).lastModified();
    // An empty path means the open project's own file. Nothing has changed since the create, so
    // the save returns false, and the state that a save sets up for its own run must be gone even
    // though nothing was written.
    EXPECT_FALSE(projects()->saveProject(QString(), true, false));
    EXPECT_FALSE(projects()->hasPathTransform());
    EXPECT_FALSE(settings()->getBool("RT_OnlySaveUsedMedia"));
    // A new QFileInfo is built because one object caches what it has read and could return the old
    // time.
    EXPECT_EQ(QFileInfo(file).lastModified(), written);

    // A save elsewhere always writes, and the same rules hold afterwards.
    const QString copy = path("copy.orv");
    // The content is still unchanged here, yet the save returns true because the target is another
    // file.
    EXPECT_TRUE(projects()->saveProject(copy, false, false));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_FALSE(projects()->hasPathTransform());
    EXPECT_FALSE(settings()->getBool("RT_OnlySaveUsedMedia"));
}

TEST_F(ProjectCommands, MediaPathsAreSavedRelativeOrAbsoluteAsTheSaveAsks)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"D:/media/a.mp4", "_D\\media\\a.mp4"}, Case{"_D/media/a.mp4", "_D\\media\\a.mp4"},
                          Case{"/home/show/a.mp4", "_\\home\\show\\a.mp4"}, Case{"", "_"}}) {
        QString text = c.in;
        // The path is rewritten in place. The drive colon is dropped, "_" is put in front and the
        // separators become backslashes, so D:/media/a.mp4 gives _D\media\a.mp4. A path that
        // already starts with "_" gets no second one, and an empty path becomes "_" alone.
        VProjectManager::toRelativePath(text);
        EXPECT_EQ(text, c.out) << c.in;
    }

    // The copies of an export and the paths its project file names follow one rule:
    // cleaned, "/"-separated, and never a name that climbs out of the export folder.
    for (const Case& c : {Case{"D:/media/a.mp4", "_D/media/a.mp4"}, Case{"D:\\media\\a.mp4", "_D/media/a.mp4"},
                          Case{"_D/media/a.mp4", "_D/media/a.mp4"}, Case{"/home/show/./b/../a.mp4", "_/home/show/a.mp4"},
                          Case{"//server/share/a.mp4", "_/server/share/a.mp4"}, Case{"/../../etc/passwd", ""},
                          Case{"_/../x", "x"}, Case{"_/..", ""}, Case{"_\\a\\..\\..\\..\\x", ""}}) {
        // The climb is judged on the path after its ".." steps are resolved. "_/../x" comes down
        // to "x", which stays inside the export folder and is kept. "_\a\..\..\..\x" comes down to
        // "../x", which leaves the folder, so the result is empty.
        EXPECT_EQ(VProjectManager::exportMirrorPath(c.in), QString(c.out)) << c.in;
        QString text = c.in;
        VProjectManager::toRelativePath(text);
        // toRelativePath must give the same result with backslashes, including the empty text for
        // a path that climbs out. If the two differed, an exported project would name files that
        // its copies don't have.
        EXPECT_EQ(text, QString(c.out).replace('/', '\\')) << c.in;
    }

    const QString cwd = QDir::currentPath();
    // The transform is chosen by where the project file lies relative to the current directory,
    // and it is then applied to media paths. Inside that directory the paths stay in their "_"
    // form.
    const auto inside = VProjectManager::absolutePathTransform(cwd + "/shows/a.orv");
    const auto insideBackslashed = VProjectManager::absolutePathTransform(QString(cwd + "/b.orv").replace('/', '\\'));
    const auto outside = VProjectManager::absolutePathTransform("/elsewhere/a.orv");
    // This folder's name begins with the whole text of the current directory but lies beside it. A
    // prefix comparison without the separator would wrongly count it as inside.
    const auto sibling = VProjectManager::absolutePathTransform(cwd + "-other/a.orv");
    struct Bound
    {
        const std::function<void(QString&)>& transform;
        QString in;
        QString out;
    };
    for (const Bound& c : {Bound{inside, "_D/media/a.mp4", "_D\\media\\a.mp4"},
                           Bound{insideBackslashed, "_D/media/a.mp4", "_D\\media\\a.mp4"},
                           Bound{outside, "_D\\media\\a.mp4", cwd + "/_D/media/a.mp4"},
                           Bound{sibling, "_a.mp4", cwd + "/_a.mp4"},
                           Bound{outside, "/home/show/a.mp4", "/home/show/a.mp4"},
                           Bound{outside, "D:/media/a.mp4", "D:/media/a.mp4"}}) {
        QString text = c.in;
        // For a project outside the current directory, a "_" path is joined to that directory with
        // forward slashes: _D\media\a.mp4 becomes <cwd>/_D/media/a.mp4. Paths that are already
        // absolute, with a leading slash or a drive letter, pass through unchanged.
        c.transform(text);
        EXPECT_EQ(text, c.out) << c.in.toStdString();
    }

    // Only while a save runs does the manager apply a transform.
    QString untouched = "D:/media/a.mp4";
    projects()->applyPathTransform(untouched);
    EXPECT_EQ(untouched, "D:/media/a.mp4");
}

TEST_F(ProjectCommands, TheBackupTimerFollowsTheSettingAndTheProjectsLife)
{
    QTimer* timer = projects()->backupTimer();
    VMsgEngine* bus = VMsgEngine::instance();
    settings()->setValue("AutoBackup", false);
    // No project file is used here. The messages alone drive the manager, and they must be handled
    // before the post returns, because the next lines read the state at once.
    bus->postMessage(MsgId::ProjectClosing, false);
    bus->postAny(MsgId::ProjectOpened, true, false);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(projects()->isProjectOpen());

    settings()->setValue("AutoBackup", true);
    settings()->setValue("AutoBackupInterval", 3);
    bus->postAny(MsgId::ProjectOpened, true, false);
    EXPECT_TRUE(timer->isActive());
    // The setting is in minutes and QTimer counts milliseconds, so 3 becomes 180000.
    EXPECT_EQ(timer->interval(), 3 * 60000);

    settings()->setValue("AutoBackupInterval", 7);
    // The new interval of 7 is already stored, but the message names only Language, so the timer
    // keeps its 180000. The next message names the interval, and the timer goes to 420000 while
    // still running.
    bus->sendAnyTo(MsgId::SettingsApplied, QStringList{"Language"}, projects(), false);
    EXPECT_EQ(timer->interval(), 3 * 60000) << "a change of other settings leaves the timer alone";
    bus->sendAnyTo(MsgId::SettingsApplied, QStringList{"AutoBackupInterval"}, projects(), false);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 7 * 60000);

    // The start of a close is enough to stop the timer and to mark the project as not open.
    bus->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(projects()->isProjectOpen());
    settings()->setValue("AutoBackup", false);
}

TEST_F(ProjectCommands, CloseEmptiesTheModelAndThePath)
{
    created("closing.orv");
    // thumbnailMap() gives access to the manager's own map, so this entry is one that the close
    // has to remove.
    projects()->thumbnailMap().insert("res", QImage(2, 2, QImage::Format_RGB32));
    projects()->closeProjectCommand();
    EXPECT_FALSE(projects()->isProjectOpen());
    EXPECT_TRUE(projects()->projectPath().isEmpty());
    EXPECT_TRUE(projects()->backupPath().isEmpty());
    EXPECT_TRUE(projects()->thumbnailMap().isEmpty());
    EXPECT_TRUE(VProgramManager::instance()->outputCanvasPrograms().isEmpty());
}

// ---- the wire form -------------------------------------------------------------------

namespace {

// Plays the part of a peer: the arguments go through their base64 text, are marked as remote and
// are handed to the factory registered for the type. The command is built but not run. The result
// is null when the type has no factory or the factory refuses the pack.
VCMD::CommandPtr received(const VCMD::CommandPtr& command)
{
    VDataPack pack = VDataPack::fromBase64(command->arguments().toBase64());
    pack.setAttribute("remote", true);
    const auto creator = VCMD::VCommandManager::instance()->commandFactories.value(command->typeId());
    return creator ? creator(pack) : VCMD::CommandPtr();
}

}  // namespace

TEST_F(ProjectCommands, APeerRebuildsOpenWithTheProjectAndEveryThumbnail)
{
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(3, 3, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QMap<QString, QImage> thumbs{{"{b-res}", blue}, {"{a-res}", red}};
    VDataPack project = projectPack("{wire}", true, 3, false);
    auto open = std::make_shared<Project::Open>("/shows/a.orv", project, thumbs, true, false);
    EXPECT_FALSE(open->arguments().toBase64().contains("shows")) << "the path stays with the issuer";

    auto copy = std::dynamic_pointer_cast<Project::Open>(received(open));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->path(), Project::standbyProjectPath());
    EXPECT_EQ(copy->project().attribute("guid").toString(), "{wire}");
    EXPECT_EQ(copy->project().childCount(), 7);
    // QMap sorts its keys, so the order of insertion doesn't matter. The two images differ in
    // size, format and colour, which would expose a swapped pair.
    ASSERT_EQ(copy->thumbnails().keys(), thumbs.keys());
    // Both sides are converted to one format before the comparison, so only size and pixels count
    // and the image format may change on the way.
    for (const QString& key : thumbs.keys())
        EXPECT_EQ(copy->thumbnails().value(key).convertToFormat(QImage::Format_ARGB32),
                  thumbs.value(key).convertToFormat(QImage::Format_ARGB32))
            << key.toStdString();
    // The two flags have opposite values, so mixing them up in the pack would show.
    EXPECT_TRUE(copy->autoOpen());
    EXPECT_FALSE(copy->sync());
    // No project is open here, so nothing went to the standby file.
    EXPECT_FALSE(QFile::exists(Project::standbyProjectPath()));

    // A pack without the project is refused.
    VDataPack empty;
    empty.setAttribute("remote", true);
    EXPECT_EQ(Project::Open::create(empty), nullptr);
}

TEST_F(ProjectCommands, PeersKeepProjectsAtTheStandbyFileAndDropCloseAndRemove)
{
    auto create = std::dynamic_pointer_cast<Project::Create>(received(std::make_shared<Project::Create>("/x/y.orv")));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->path(), Project::standbyProjectPath());

    // A received Save takes its content from the receiver's open project, so this host needs one
    // of its own before the command is rebuilt.
    const QString file = created("own.orv");
    auto save = std::dynamic_pointer_cast<Project::Save>(
        received(std::make_shared<Project::Save>("/x/y.orv", projectPack("{theirs}", false, 0, false))));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->path(), Project::standbyProjectPath());
    EXPECT_EQ(save->project().attribute("guid").toString(), projects()->guid()) << "a peer writes its own project";
    EXPECT_EQ(save->project().childCount(), 7);

    const auto& factories = VCMD::VCommandManager::instance()->commandFactories;
    // Without a factory, a received Close can't be turned into a command. Remove does have one and
    // builds a command even from an empty pack, and building it leaves the open project's path
    // alone.
    EXPECT_FALSE(factories.contains(Project::Close::Type));
    ASSERT_TRUE(factories.contains(Project::Remove::Type));
    EXPECT_NE(factories.value(Project::Remove::Type)(VDataPack()), nullptr);
    EXPECT_EQ(projects()->projectPath(), file);
    // The standby file has one fixed path shared by the tests, and some of them check that it is
    // absent, so it must not be left behind.
    QFile::remove(Project::standbyProjectPath());
}

// ---- synchronisation and the media update ----------------------------------------------

namespace {

// Counts the bus posts of a finished client load (2501).
class LoadHandledBus : public QObject
{
public:
    // The object subscribes to this one message only, so customEvent can count without looking at
    // the event. The destructor unsubscribes, since the bus would otherwise keep a subscriber that
    // no longer exists.
    LoadHandledBus() { VMsgEngine::instance()->subscribe(this, MsgId::LanClientLoadHandled); }
    ~LoadHandledBus() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int posts = 0;

protected:
    void customEvent(QEvent*) override { ++posts; }
};

}  // namespace

TEST_F(ProjectCommands, UpdateSendsTheMissingMediaOrWarnsByTheBackupsAnswer)
{
    created("update.orv");
    struct Case
    {
        bool client;
        int code;
        const char* warning;  // empty: none
        bool started;
        bool posted;
    };
    // With a client, code 0 starts the transfer, codes 1, 3, 4 and 5 warn, and codes 2 and 9 do
    // neither; the load-handled message is posted every time. Without a client nothing happens,
    // whatever the code.
    const Case cases[] = {
        {false, 0, "", false, false},
        {true, 0, "", true, true},
        {true, 1, "空间不足", false, true},
        {true, 2, "", false, true},
        {true, 3, "没有连接服务器，请检测后重试", false, true},
        {true, 4, "请求查询文件信息超时，请检测后重试", false, true},
        {true, 5, "未知错误，请重试", false, true},
        {true, 9, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.client << ", code " << c.code);
        int cancels = 0, queries = 0, starts = 0;
        QStringList warnings;
        VProjectManagerServices services = m_savedServices;
        services.hasLanClient = [&] { return c.client; };
        services.cancelClientTransfer = [&] { ++cancels; };
        services.queryClientMedias = [&] {
            ++queries;
            return c.code;
        };
        services.startClientTransfer = [&] { ++starts; };
        projects()->setServices(services);
        QuestionAnswers told;
        // The reply stands in for the user's answer to the message box, so the command can go on
        // without anyone clicking. Title and text are joined with "|" so that one comparison
        // covers both.
        told.reply = [&](const VQuestion& q) {
            EXPECT_EQ(q.kind, VQuestion::Warning);
            warnings << q.title + "|" + q.text;
            return int(VQuestion::Ok);
        };
        LoadHandledBus bus;

        auto update = std::make_shared<Project::Update>();
        EXPECT_EQ(update->arguments().name(), "Project") << "the argument pack is the project itself";
        EXPECT_EQ(update->arguments().attribute("guid").toString(), projects()->guid());
        VCMD::runCommand(update);
        EXPECT_EQ(cancels, c.client ? 1 : 0);
        EXPECT_EQ(queries, c.client ? 1 : 0);
        EXPECT_EQ(starts, c.started ? 1 : 0);
        // *c.warning reads the first character of the text. For an empty string that is the
        // terminating zero, so the case expects no warning.
        EXPECT_EQ(warnings, *c.warning ? QStringList{QString("警告|") + c.warning} : QStringList{});
        EXPECT_EQ(bus.posts, c.posted ? 1 : 0);

        // A peer's update does nothing.
        cancels = queries = starts = 0;
        bus.posts = 0;
        VCMD::CommandPtr replayed = received(update);
        ASSERT_NE(replayed, nullptr);
        // redo() is called directly on the rebuilt command. The hooks still report the same
        // client, so the zeros show that the command itself holds back because it is remote.
        replayed->redo();
        EXPECT_EQ(cancels + queries + starts + bus.posts, 0);
    }
}

TEST_F(ProjectCommands, SynchronizeCarriesTheProjectAndThumbnailsAndChangesNothingOnTheMaster)
{
    // A standby file left from before would make the check for its absence fail, so it is removed
    // first.
    QFile::remove(Project::standbyProjectPath());
    const QString file = created("master.orv");
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    projects()->thumbnailMap().insert("{plan}", red);
    const QString guid = projects()->guid();

    auto sync = std::make_shared<Project::Synchronize>();
    // The command already holds the project once it is constructed, before it runs.
    EXPECT_EQ(sync->project().attribute("guid").toString(), guid);
    VCMD::runCommand(sync);
    EXPECT_EQ(projects()->projectPath(), file);
    EXPECT_EQ(projects()->guid(), guid);
    EXPECT_TRUE(projects()->isProjectOpen());
    EXPECT_FALSE(QFile::exists(Project::standbyProjectPath()));

    auto copy = std::dynamic_pointer_cast<Project::Synchronize>(received(sync));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->project().attribute("guid").toString(), guid);
    EXPECT_EQ(copy->project().childCount(), 7);
    ASSERT_EQ(copy->thumbnails().keys(), QStringList{"{plan}"});
    // The image has a single colour, so one pixel is enough to show that it arrived.
    EXPECT_EQ(copy->thumbnails().value("{plan}").pixel(0, 0), red.pixel(0, 0));
    VDataPack empty;
    empty.setAttribute("remote", true);
    EXPECT_EQ(Project::Synchronize::create(empty), nullptr);
}

TEST_F(ProjectCommands, AReceivedOpenKeepsTheProjectAtTheStandbyFileOnlyWhenItRuns)
{
    QFile::remove(Project::standbyProjectPath());
    created("here.orv");
    auto open = std::dynamic_pointer_cast<Project::Open>(
        received(std::make_shared<Project::Open>("/elsewhere/a.orv", projectPack("{theirs}", false, 20, false),
                                                 QMap<QString, QImage>{},
                                                 false, true)));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(QFile::exists(Project::standbyProjectPath())) << "building the command wrote the file";

    // Running the command is what writes the standby file and opens it. The project path becomes
    // the standby path, and the issuer's path is never created on this host.
    open->redo();
    QFile standby(Project::standbyProjectPath());
    ASSERT_TRUE(standby.open(QIODevice::ReadOnly));
    EXPECT_TRUE(standby.readAll().contains("guid=\"{theirs}\""));
    EXPECT_EQ(projects()->projectPath(), Project::standbyProjectPath());
    EXPECT_EQ(projects()->guid(), "{theirs}");
    EXPECT_FALSE(QFile::exists("/elsewhere/a.orv"));
    standby.close();
    QFile::remove(Project::standbyProjectPath());
}

TEST_F(ProjectCommands, AReplayedCreateAddsNoDisplayPortsOrDemoMedia)
{
    int ports = 0, demos = 0;
    VProjectManagerServices services = m_savedServices;
    services.createDefaultMonitors = [&](bool) { ++ports; };
    services.loadDemoMedia = [&] { ++demos; };
    projects()->setServices(services);

    VCMD::CommandPtr replayed = received(std::make_shared<Project::Create>("/elsewhere/b.orv"));
    ASSERT_NE(replayed, nullptr);
    // received() only builds a command; this entry of the manager also runs it, as the opened
    // standby project below shows.
    VCMD::VCommandManager::instance()->onPeerCommand(Project::Create::Type,
                                                     VDataPack::fromBase64(replayed->arguments().toBase64()));
    EXPECT_EQ(projects()->projectPath(), Project::standbyProjectPath());
    EXPECT_TRUE(QFile::exists(Project::standbyProjectPath()));
    EXPECT_FALSE(QFile::exists("/elsewhere/b.orv"));
    EXPECT_EQ(ports + demos, 0);
    projects()->closeProjectCommand();
    QFile::remove(Project::standbyProjectPath());

    // The same hooks are still installed, so a local create acts as the control: one call to each
    // shows that the zeros above come from the replay and not from hooks that never fire.
    created("local.orv");
    EXPECT_EQ(ports, 1);
    EXPECT_EQ(demos, 1);
}

TEST_F(ProjectCommands, AnOpenStartsTheOutputOnlyWhenAskedAndNotSynchronisedHostOnlyExceptOnRoleTwo)
{
    const QString file = created("auto.orv");
    projects()->closeProjectCommand();
    // These output commands aren't part of the services that the fixture restores, so the test
    // keeps a copy and puts it back itself.
    const VProgramOutputCommands saved = programOutputCommands();
    struct Case
    {
        bool autoOpen;
        bool sync;
        int role;
        QStringList plays;  // "play|hostOnly" per output program
    };
    // A new project has one output program, so a start gives one entry. Roles 0 and 1 start it
    // host-only and role 2 as an ordinary play. With sync set or autoOpen off, the list stays
    // empty.
    const Case cases[] = {
        {true, false, 0, {"play|hostOnly"}},
        {true, false, 1, {"play|hostOnly"}},
        {true, false, 2, {"play|ordinary"}},
        {true, true, 0, {}},
        {false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "autoOpen " << c.autoOpen << ", sync " << c.sync << ", role " << c.role);
        QStringList plays;
        VProgramOutputCommands commands = saved;
        // The replacement only records the call, so no output really starts. It notes play or
        // pause together with the hostOnly flag, the two values the table compares.
        commands.playPause = [&](VProgramItem*, bool play, qint64, bool, bool hostOnly) {
            plays << QString(play ? "play" : "pause") + (hostOnly ? "|hostOnly" : "|ordinary");
        };
        setProgramOutputCommands(commands);
        settings()->setValue("OstrevaneDeviceRole", c.role);
        const VDataPack project = VProjectManager::readProjectXml(file);
        ASSERT_TRUE(project.isValid());
        VCMD::runCommand(std::make_shared<Project::Open>(file, project, QMap<QString, QImage>{}, c.autoOpen, c.sync));
        EXPECT_TRUE(projects()->isProjectOpen());
        EXPECT_EQ(plays, c.plays);
        // An open project isn't opened a second time, so each case closes it before the next one.
        projects()->closeProjectCommand();
    }
    setProgramOutputCommands(saved);
    settings()->setValue("OstrevaneDeviceRole", 0);
}
