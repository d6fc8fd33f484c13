// Adding media from the library panel: the file dialog's filters and answers,
// the playlists-group rule, the tag-group names, what the dialogs and commands
// connected later are handed, the picture-optimisation toggle and the NDI
// source record's saved form.

#include "../../ui/guitestkit.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/medialibadd.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediapageservices.h"
#include "media/ndiconnectdata.h"
#include "ui/tipdlg.h"
#include "tests/keepservices.h"
#include "tests/logcapture.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Made once with ffmpeg: a picture and a short video.
const QTemporaryDir& mediaDir()
{
    // Created on the first call and kept until the process ends, when its destructor removes the
    // folder with the media in it. Every caller gets the same folder, so a path built here in one
    // test names the file the suite set-up made.
    static QTemporaryDir dir;
    return dir;
}

// The input arguments follow "-f lavfi", so ffmpeg generates the frames itself and no sample file
// is needed. The name's suffix decides the output format.
bool makeMedia(const QString& name, const QStringList& input)
{
    // -nostdin keeps ffmpeg from reading the console, and -y overwrites without a question. Either
    // prompt could otherwise hold the unlimited wait below.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi"} + input +
                                               QStringList{mediaDir().filePath(name)});
    // With -1 the wait has no time limit. If ffmpeg cannot be started, waitForFinished returns
    // false, so the result is false and the set-up assertion fails. A crash and a non-zero exit
    // code give false as well.
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Answers the next open-files dialog with the paths (none: Cancel) and keeps
// what it showed.
struct FileDialogAnswer
{
    // Stays false when no file dialog came up. Some cases require it to be true, others use the
    // object as a guard and require false.
    bool seen = false;
    QString title;
    QString folder;
    QStringList filters;
    bool multiple = false;
    // Has no parent, so the destructor deletes it. That also ends the connection, whose lambda
    // holds a raw pointer to this object; the object must therefore not be copied or moved while
    // the timer runs.
    QPointer<QTimer> timer;

    // Construct this before the call that opens the dialog. That call blocks in the dialog's own
    // event loop, and the timer fires inside that loop.
    explicit FileDialogAnswer(QStringList paths)
    {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [this, paths] {
            // Polls until the active modal widget is a visible QFileDialog. Another modal window,
            // or none, leaves the timer running for the next try.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before answering, so one object answers one dialog. A case that opens a
            // second dialog needs a second object.
            timer->stop();
            seen = true;
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            multiple = dialog->fileMode() == QFileDialog::ExistingFiles;
            if (paths.isEmpty()) {
                // Queued, so the dialog closes after this slot has returned and not in the middle
                // of it. The accept below is queued for the same reason.
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                return;
            }
            // The name field takes several files as quoted names parted by spaces, for example
            // "still.png" "small.mp4". Only the bare names are typed, so all the paths must lie in
            // the folder of the first one.
            QStringList quoted;
            for (const QString& p : paths)
                quoted << '"' + QFileInfo(p).fileName() + '"';
            // Typed names are resolved against the dialog's directory, so it is moved to the
            // files' folder. The starting folder was recorded above, before this change.
            dialog->setDirectory(QFileInfo(paths.first()).absolutePath());
            // fileNameEdit is the object name Qt gives the name field of its own file dialog. A
            // native dialog has no such child, which is why the suite turns native dialogs off.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(quoted.join(' '));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        timer->start(20);
    }
    ~FileDialogAnswer() { delete timer; }
};

// Every hook connected, recording what it is handed.
struct Recorder
{
    // Entries in call order: the hook's name, followed after a colon by the title, address or
    // source it was handed, where one is recorded. Comparing the whole list checks the order and
    // also that nothing else was called.
    QStringList calls;
    // Cases clear calls between steps but leave this list alone, so a uniqueness check at the end
    // covers the whole case.
    QStringList guids;
    VMediaGroup* group = nullptr;
    QString groupGuid;
    QVariant subtitleProps;
    // Only the index, option and settings are filled in, since those are what addCapDev receives.
    // The name from the dialog does not reach the command.
    VCaptureDeviceChoice capture;
    QString address;
    st_NDIConnectDataStru ndi;
    QVariant playlistRecord;
    QString playlistTimes;
    VMediaItemBase* created = nullptr;  // what the commands hand back

    // The answers below are read when a hook runs, not when it is installed. A case can change
    // them after install() and the next call sees the new value.
    VSubtitleAnswer subtitleAnswer{QStringLiteral("Welcome"), QVariant(QStringLiteral("props"))};
    int deviceCount = 1;
    std::optional<VCaptureDeviceChoice> choice =
        VCaptureDeviceChoice{QStringLiteral("Stage cam"), QStringLiteral("Cam Link"), 2, QStringLiteral("opt=1"),
                             QStringLiteral("SDI,YUY2,1920x1080,50")};
    std::optional<QString> addressAnswer = QStringLiteral("rtsp://10.0.0.5/live");
    bool addressPasses = true;
    std::optional<st_NDIConnectDataStru> ndiAnswer;
    // The record, its entry count, then the two time flags that setPlaylistTimes later receives.
    // True and false here are recorded as "1,0".
    VPlaylistAnswer playlistAnswer{QVariant(QStringLiteral("list")), 2, true, false};

    // The hooks hold a raw pointer to this recorder, so it must outlive the calls a case makes.
    // The fixture's TearDown puts the earlier services back.
    void install()
    {
        st_NDIConnectDataStru source;
        source.netName = QStringLiteral("HOST (Cam 1)");
        source.uiName = QStringLiteral("Cam 1");
        source.ip = QStringLiteral("10.0.0.7:5961");
        source.width = 1280;
        source.height = 720;
        ndiAnswer = source;

        auto& s = mediaAddServices();
        // Builds a hook body that records "name:title". The hooks capture it by copy because it is
        // a local of install() and they run after install() has returned.
        auto titled = [this](const char* name) {
            return [this, name](QWidget*, const QString& title) { calls << QString(name) + ':' + title; };
        };
        s.subtitleEditor = [this, titled](QWidget* p, const QString& t) {
            titled("subtitleEditor")(p, t);
            return std::optional<VSubtitleAnswer>(subtitleAnswer);
        };
        s.captureDeviceCount = [this] {
            calls << "captureDeviceCount";
            return deviceCount;
        };
        s.captureDialog = [this, titled](QWidget* p, const QString& t) {
            titled("captureDialog")(p, t);
            return choice;
        };
        s.streamAddressDialog = [this, titled](QWidget* p, const QString& t) {
            titled("streamAddressDialog")(p, t);
            return addressAnswer;
        };
        s.checkStreamAddress = [this](QWidget*, const QString& a) {
            calls << "checkStreamAddress:" + a;
            return addressPasses;
        };
        s.ndiChooser = [this, titled](QWidget* p, const QString& t) {
            titled("ndiChooser")(p, t);
            return ndiAnswer;
        };
        s.playlistDialog = [this, titled](QWidget* p, const QString& t) {
            titled("playlistDialog")(p, t);
            return std::optional<VPlaylistAnswer>(playlistAnswer);
        };
        s.browserDialog = [this](QWidget*) -> QWidget* {
            calls << "browserDialog";
            return nullptr;
        };
        s.addSubtitle = [this](const QString& guid, VMediaGroup* g, const QVariant& props) {
            calls << "addSubtitle";
            guids << guid;
            group = g;
            subtitleProps = props;
            return created;
        };
        s.addScreenShots = [this](const QString& guid, VMediaGroup* g, const QString& source) {
            calls << "addScreenShots:" + source;
            guids << guid;
            group = g;
            return created;
        };
        // Unlike the commands that get a group pointer, this one is handed the group's guid, so it
        // goes into a field of its own.
        s.addCapDev = [this](const QString& guid, const QString& gg, int index, const QString& option,
                             const QString& settings) {
            calls << "addCapDev";
            guids << guid;
            groupGuid = gg;
            capture.deviceIndex = index;
            capture.option = option;
            capture.settings = settings;
            return created;
        };
        s.addNetLiveStream = [this](const QString& guid, VMediaGroup* g, const QString& a) {
            calls << "addNetLiveStream";
            guids << guid;
            group = g;
            address = a;
            return created;
        };
        s.addNdi = [this](const QString& guid, VMediaGroup* g, const st_NDIConnectDataStru& source) {
            calls << "addNdi";
            guids << guid;
            group = g;
            ndi = source;
            return created;
        };
        s.addPlaylist = [this](const QString& guid, const QVariant& record) {
            calls << "addPlaylist";
            guids << guid;
            playlistRecord = record;
            return created;
        };
        // The flags are written as digits: matching true and same false give "1,0".
        s.setPlaylistTimes = [this](VMediaItemBase*, bool matching, bool same) {
            playlistTimes = QStringLiteral("%1,%2").arg(matching).arg(same);
        };
        // The guid is not recorded here, so web pages take no part in the uniqueness check on
        // guids.
        s.addWebBrowser = [this](const QString&, VMediaGroup*, QWidget*) {
            calls << "addWebBrowser";
            return created;
        };
    }
};

// The cases work on the application-wide media manager and service tables, so what one case
// changes would reach the next. The keepers are built before SetUp runs and hold the services as
// they were; TearDown puts them back and empties the manager.
class MediaAddTest : public ::testing::Test
{
protected:
    // The services a case fills are put back after it.
    KeepServices<VMediaAddServices> keepAdd{mediaAddServices()};
    KeepServices<VMediaPageServices> keepPage{mediaPageServices()};

    static void SetUpTestSuite()
    {
        // Must be set before a file dialog is opened. FileDialogAnswer finds the dialog as a Qt
        // widget and types into its name field, which a native dialog does not offer.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(makeMedia("still.png", {"-i", "testsrc=size=32x32", "-frames:v", "1"}));
        // One second at 10 frames a second, so a clip of ten small frames that is quick to make
        // and load.
        ASSERT_TRUE(makeMedia("small.mp4", {"-i", "testsrc=size=64x36:rate=10:duration=1"}));
    }
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // Makes the groups that media() and playlists() look up by the ids 1 and 2. The case on
        // tag names clears the manager and so loses them.
        manager()->createDefaultGroups();
        panel = std::make_unique<QWidget>();
    }
    // The order matters. The pool is drained before clear(), so no job is still running while the
    // items go, and again afterwards for work that clearing may have queued. Events posted by
    // those jobs are delivered last, within this case and not in the next one.
    void TearDown() override
    {
        panel.reset();
        keepAdd.restore();
        keepPage.restore();
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    // Looked up anew on each call and not stored, because TearDown clears the manager's groups
    // after each case.
    VMediaGroup* media() const { return manager()->getMediaGroup(1); }
    VMediaGroup* playlists() const { return manager()->getMediaGroup(2); }
    // Both group fields of the target get the same group; the bare panel widget serves as parent
    // for the dialogs.
    VMediaAddTarget into(VMediaGroup* group) const { return VMediaAddTarget{panel.get(), group, group}; }
    // Adds an entry under a made-up path, so the name is all a case should rely on. Draining the
    // pool and then the posted events lets the background work settle before the item is used.
    VMediaItemBase* libraryItem(const QString& name)
    {
        VMediaItemBase* made = manager()->addFile(VSafeObjectRegistry::createGuid(), media(),
                                                  QStringLiteral("/library/") + name, 10, false);
        manager()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        return made;
    }
    static QStringList pathsIn(VMediaGroup* group)
    {
        QStringList out;
        for (VMediaItemBase* item : group->mediaItems(false))
            out << item->info().path;
        return out;
    }

    std::unique_ptr<QWidget> panel;
};

// The operations as the panel's menu runs them, over one target.
struct Operation
{
    // Not only for messages: the cases compare this name to choose what they expect, so renaming
    // an entry changes which checks it gets.
    const char* name;
    std::function<bool(const VMediaAddTarget&)> run;
};

// Built once and shared by the cases that run the whole menu. Two entries wrap addFiles with a
// fixed filter; addPlaylist is wrapped because it takes just the parent widget and never sees the
// group on show.
const std::vector<Operation>& operations()
{
    static const std::vector<Operation> all{
        {"addFiles", [](const VMediaAddTarget& t) { return MediaAdd::addFiles(t, MediaAdd::localFilesFilter()); }},
        {"addOfficeFiles",
         [](const VMediaAddTarget& t) { return MediaAdd::addFiles(t, MediaAdd::officeFilesFilter()); }},
        {"addSubtitle", MediaAdd::addSubtitle},
        {"addScreenCapture", MediaAdd::addScreenCapture},
        {"addCaptureDevice", MediaAdd::addCaptureDevice},
        {"addNetworkStream", MediaAdd::addNetworkStream},
        {"addNdiSource", MediaAdd::addNdiSource},
        {"addPlaylist", [](const VMediaAddTarget& t) { return MediaAdd::addPlaylist(t.parent); }},
        {"addWebPage", MediaAdd::addWebPage},
    };
    return all;
}

}  // namespace

TEST(MediaAddFilters, FollowTheTypeTableInOrder)
{
    // ";;" is the separator Qt uses between file filters. The five parts are all supported kinds
    // together, video, audio, pictures, and any file.
    const QStringList local = VMediaLibWidget::localFilesFilter().split(";;");
    ASSERT_EQ(local.size(), 5);
    EXPECT_TRUE(local[0].startsWith("支持的文件( *.mp4 *.avi")) << local[0].toStdString();
    // Checks the seams between the kinds: *.webm ends the video list and *.mp3 starts audio,
    // *.dtshd ends audio and *.jpg starts pictures, and *.ico closes the whole list.
    EXPECT_TRUE(local[0].contains("*.webm *.mp3") && local[0].contains("*.dtshd *.jpg") &&
                local[0].endsWith("*.tiff *.ico)"))
        << "video, audio, then picture: " << local[0].toStdString();
    EXPECT_TRUE(local[1].startsWith("视频( *.mp4") && local[1].endsWith("*.3gp *.webm)")) << local[1].toStdString();
    EXPECT_TRUE(local[2].startsWith("音频( *.mp3") && local[2].endsWith("*.dts *.dtshd)")) << local[2].toStdString();
    EXPECT_EQ(local[3], "图片( *.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.ico)");
    EXPECT_EQ(local[4], "所有文件(*.*)");
    EXPECT_EQ(VMediaLibWidget::officeFilesFilter(),
              "Office( *.ppt *.pptx *.doc *.docx *.xlsx *.xls *.xla *.xlm *.xlt "
              "*.xll *.wks)");
}

TEST_F(MediaAddTest, FilesChosenInTheDialogAreAddedEachUnderItsOwnGuid)
{
    const QString picture = mediaDir().filePath("still.png");
    const QString video = mediaDir().filePath("small.mp4");
    // An empty folder apart from the media folder, so the check on the starting folder cannot pass
    // by chance and the later change of LastOpenDir is visible.
    QTemporaryDir lastOpen;
    VConfiger::instance()->setValue("LastOpenDir", lastOpen.path());

    FileDialogAnswer answer({picture, video});
    EXPECT_TRUE(MediaAdd::addFiles(into(media()), MediaAdd::localFilesFilter()));
    // The items' background work runs in the pool and may post results to this thread. Both must
    // be through before the group is inspected.
    manager()->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();

    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.title, "选择文件");
    EXPECT_EQ(answer.folder, QDir(lastOpen.path()).absolutePath()) << "the dialog starts in the last folder";
    EXPECT_TRUE(answer.multiple);
    EXPECT_EQ(answer.filters.size(), 5);
    const QStringList added = pathsIn(media());
    EXPECT_EQ(added.size(), 2);
    // Membership is checked instead of position, so the case does not depend on the order in which
    // the two files were added.
    EXPECT_TRUE(added.contains(picture) && added.contains(video)) << added.join(", ").toStdString();
    const QList<VMediaItemBase*> items = media()->mediaItems(false);
    ASSERT_EQ(items.size(), 2);
    EXPECT_NE(items[0]->guid(), items[1]->guid());
    // The dialog started in the stored folder; the file command then stores
    // the folder of the last file it took.
    EXPECT_EQ(VConfiger::instance()->getString("LastOpenDir"), QFileInfo(video).absolutePath());
}

// A PDF (or any file of a kind the library does not take) typed into the
// file dialog is named to the operator with the reason; the others are added.
TEST_F(MediaAddTest, FilesOfKindsTheLibraryDoesNotTakeAreNamedWithTheReason)
{
    QTemporaryDir folder;
    // The dialog takes files of one folder: the clip is copied beside the others.
    const QString video = folder.filePath("small.mp4");
    ASSERT_TRUE(QFile::copy(mediaDir().filePath("small.mp4"), video));
    const QString pdf = folder.filePath("handout.pdf");
    const QString notes = folder.filePath("notes.xyz");
    for (const QString& path : {pdf, notes}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both files get a PDF header, yet notes.xyz is expected to be refused as an .xyz file:
        // the reason follows the extension, not the content.
        file.write("%PDF-1.4\n");
    }
    const struct
    {
        const char* what;
        QStringList chosen;
        int added;
        QStringList named;  // in the message, with the reason
    } cases[] = {
        {"a typed PDF and a clip", {pdf, video}, 1, {"handout.pdf：PDF文档不能作为素材添加"}},
        {"a file of an unknown kind", {notes}, 0, {"notes.xyz：不支持.xyz类型的文件"}},
    };
    for (const auto& c : cases) {
        // The cases share one group, so the count is taken as a difference. The first goes from 0
        // to 1 with the clip; the second starts at 1 and must stay there.
        const int before = pathsIn(media()).size();
        FileDialogAnswer answer(c.chosen);
        // Must be in place before addFiles, which shows the message about refused files before it
        // returns. Its entries have the form "title|text".
        UiTest::TipAnswers tips;
        // True even in the case where nothing is added, so the result does not tell whether files
        // were taken.
        EXPECT_TRUE(MediaAdd::addFiles(into(media()), MediaAdd::localFilesFilter())) << c.what;
        manager()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(answer.seen) << c.what;
        EXPECT_EQ(pathsIn(media()).size() - before, c.added) << c.what;
        // One message covers all refused files of a choice; there is no separate one for each
        // file.
        ASSERT_EQ(tips.seen.size(), 1) << c.what;
        EXPECT_TRUE(tips.seen.first().startsWith("添加文件|以下文件未添加：")) << tips.seen.first().toStdString();
        for (const QString& line : c.named)
            EXPECT_TRUE(tips.seen.first().contains(line)) << c.what << ": " << tips.seen.first().toStdString();
    }
    // An empty reason means that the file is accepted.
    EXPECT_EQ(MediaAdd::refusedFileReason(video), QString());
    EXPECT_EQ(MediaAdd::refusedFileReason("/a/README"), "文件没有扩展名，无法判断类型");
}

TEST_F(MediaAddTest, CancelledFileDialogAddsNothing)
{
    for (const auto* filter : {"local", "office"}) {
        FileDialogAnswer answer({});
        const QString text = QString(filter) == "local" ? MediaAdd::localFilesFilter() : MediaAdd::officeFilesFilter();
        EXPECT_TRUE(MediaAdd::addFiles(into(media()), text)) << filter;
        EXPECT_TRUE(answer.seen) << filter;
        // The dialog must show the filter text split at ";;": five entries for the local files,
        // one for Office.
        EXPECT_EQ(answer.filters, text.split(";;")) << filter;
        EXPECT_TRUE(media()->mediaItems(false).isEmpty()) << filter;
    }
}

TEST_F(MediaAddTest, PlaylistsGroupOnShowTakesOnlyAPlaylist)
{
    Recorder rec;
    rec.install();
    const int before = playlists()->nodeCount();
    for (const Operation& op : operations()) {
        rec.calls.clear();
        // No dialog is expected here. If one did open, the guard would cancel it, and the case
        // would fail on the seen flag instead of blocking in a modal loop.
        FileDialogAnswer guard({});
        const bool result = op.run(into(playlists()));
        const bool isPlaylist = QString(op.name) == "addPlaylist";
        EXPECT_FALSE(guard.seen) << op.name;
        // The playlist entry goes through although the playlists group is on show: the operation
        // gets only the parent widget and is not stopped by the rule.
        if (isPlaylist) {
            EXPECT_TRUE(result);
            EXPECT_EQ(rec.calls, QStringList({"playlistDialog:添加播放列表", "addPlaylist"}));
        } else if (QString(op.name) != "addWebPage") {
            // The file dialogs return true, the others false.
            EXPECT_EQ(result, QString(op.name).startsWith("addFiles") || QString(op.name) == "addOfficeFiles")
                << op.name;
            EXPECT_TRUE(rec.calls.isEmpty()) << op.name << ": " << rec.calls.join(", ").toStdString();
        }
    }
    // Holds for the playlist too, because the recorder's addPlaylist only notes the call and
    // creates nothing.
    EXPECT_EQ(playlists()->nodeCount(), before);
}

TEST_F(MediaAddTest, PanelWithoutAGroupOnShowAddsNothing)
{
    Recorder rec;
    rec.install();
    VMediaLibWidget widget;
    const VMediaAddTarget target = widget.addTarget();
    EXPECT_EQ(target.parent, &widget);
    if (target.group)
        GTEST_SKIP() << "the panel shows a group from the start";
    FileDialogAnswer guard({});
    EXPECT_FALSE(widget.addFilesDialog());
    EXPECT_FALSE(widget.addOfficeFiles());
    EXPECT_FALSE(widget.addSubtitle());
    EXPECT_FALSE(widget.addScreenCapture());
    EXPECT_FALSE(widget.addCaptureDevice());
    EXPECT_FALSE(widget.addNetworkStream());
    EXPECT_FALSE(widget.addNdiSource());
    // The odd one out: adding a web page returns true even without a group, while the other
    // operations return false.
    EXPECT_TRUE(widget.addWebPage());
    EXPECT_FALSE(guard.seen);
    EXPECT_TRUE(rec.calls.isEmpty()) << rec.calls.join(", ").toStdString();
}

TEST_F(MediaAddTest, TagNameIsTheFirstFreeNumberFromTheNavigatorCount)
{
    struct Case
    {
        int entries;
        QList<int> taken;
        QString expected;
    };
    // Every name from 标签0 to 标签99 taken, which leaves no free number.
    QList<int> all;
    for (int n = 0; n <= 99; ++n)
        all << n;
    // The search starts at the entry count and goes up to 99. With 3 entries and 3 and 4 taken it
    // gives 5; with 2 and 5 taken, 3 itself is free. 99 is the last number that can be given, so
    // 100 entries yield an empty name even though nothing is taken.
    const Case cases[] = {
        {3, {3, 4}, "标签5"}, {3, {2, 5}, "标签3"}, {0, all, ""}, {99, {}, "标签99"}, {100, {}, ""},
    };
    for (const Case& c : cases) {
        // Removes the tag groups of the previous row, whose names would otherwise count as taken
        // in this one.
        manager()->clear();
        for (int n : c.taken)
            manager()->addGroup(VSafeObjectRegistry::createGuid(), "标签" + QString::number(n), 32, nullptr, -1, false,
                                true);
        EXPECT_EQ(MediaAdd::freeTagName(c.entries), c.expected)
            << c.entries << " entries, " << c.taken.size() << " taken";
    }
}

TEST_F(MediaAddTest, NewTagGroupIsTopLevelAndTakesTheTagKinds)
{
    for (int n : {3, 4})
        manager()->addGroup(VSafeObjectRegistry::createGuid(), "标签" + QString::number(n), 32, nullptr, -1, false,
                            true);
    // The search starts at 3; 标签3 and 标签4 exist, so the new group must become 标签5.
    VMediaGroup* group = MediaAdd::addTagGroup(3);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->name(), "标签5");
    EXPECT_EQ(group->type(), 32);
    EXPECT_EQ(group->parentGroup(), nullptr);
    EXPECT_FALSE(group->isUnfold());
    EXPECT_TRUE(group->isVisible());
    // Seen as bits, this mask has 0x400 clear and 1, 2 and 4 set, which agrees with the accepts()
    // checks below.
    EXPECT_EQ(group->acceptedMediaTypes(), 0xFCFAFF);
    EXPECT_EQ(manager()->findGroupByName("标签5"), group);
    EXPECT_FALSE(group->accepts(0x400)) << "a tag group takes no playlist";
    EXPECT_TRUE(group->accepts(1) && group->accepts(2) && group->accepts(4));

    // Through the panel (its navigator's count), and with every name taken.
    VMediaLibWidget widget;
    const int groups = manager()->mediaGroups().size();
    EXPECT_TRUE(widget.addTagGroup());
    EXPECT_EQ(manager()->mediaGroups().size(), groups + 1);
    // Fills only the gaps, since some of these names already exist from the steps above. After
    // this no number from 0 to 99 is free.
    for (int n = 0; n <= 99; ++n)
        if (!manager()->hasGroupNamed("标签" + QString::number(n)))
            manager()->addGroup(VSafeObjectRegistry::createGuid(), "标签" + QString::number(n), 32, nullptr, -1, false,
                                true);
    const int full = manager()->mediaGroups().size();
    // With no free name the panel reports false and addTagGroup returns null, and the group count
    // shows that no nameless group was left behind.
    EXPECT_FALSE(widget.addTagGroup());
    EXPECT_EQ(MediaAdd::addTagGroup(0), nullptr);
    EXPECT_EQ(manager()->mediaGroups().size(), full);
}

TEST_F(MediaAddTest, UnsetDialogsAndCommandsLogAndAddNothing)
{
    // Nothing is installed in this case, so the operations meet empty hooks. The capture has to
    // start before the first operation, as the hook names are looked for in its lines.
    auto capture = std::make_unique<LogCapture>();
    const int before = media()->nodeCount();
    for (const Operation& op : operations()) {
        if (QString(op.name).startsWith("addFiles") || QString(op.name) == "addOfficeFiles")
            continue;  // the file dialog needs no hook
        const bool result = op.run(into(media()));
        // These two return true whether or not something was added, so their result says nothing
        // about success.
        const bool trueInEveryCase = QString(op.name) == "addPlaylist" || QString(op.name) == "addWebPage";
        EXPECT_EQ(result, trueInEveryCase) << op.name;
    }
    EXPECT_FALSE(MediaAdd::autoOptimizeToggled(panel.get(), true)) << "the toggle returns to unchecked";
    MediaAdd::optimizeAll(panel.get());
    MediaAdd::cancelOptimize();
    // The lines are copied out before the capture is dropped.
    const QString log = capture->lines().join('\n');
    capture.reset();
    EXPECT_EQ(media()->nodeCount(), before);
    // An operation that opens a dialog first logs the dialog's hook and stops there, so commands
    // such as addCapDev are not listed. addScreenShots has no dialog in front of it and is
    // therefore named itself.
    for (const char* hook : {"subtitleEditor", "addScreenShots", "captureDialog", "streamAddressDialog",
                             "checkStreamAddress", "ndiChooser", "playlistDialog", "browserDialog",
                             "setImageAutoOptimize", "optimizeAllImage", "cancelImageOptimize"})
        EXPECT_TRUE(log.contains(hook)) << hook << " not in:\n" << log.toStdString();
}

TEST_F(MediaAddTest, ConnectedDialogsAndCommandsGetTheAnswers)
{
    Recorder rec;
    rec.install();

    // Capture device: the group's guid, the choice, and the operator's name on
    // the new item.
    rec.created = libraryItem("cam.png");
    ASSERT_NE(rec.created, nullptr);
    EXPECT_TRUE(MediaAdd::addCaptureDevice(into(media())));
    EXPECT_EQ(rec.calls, QStringList({"captureDeviceCount", "captureDialog:采集卡设备", "addCapDev"}));
    EXPECT_EQ(rec.groupGuid, media()->guid());
    EXPECT_EQ(rec.capture.deviceIndex, 2);
    EXPECT_EQ(rec.capture.option, "opt=1");
    EXPECT_EQ(rec.capture.settings, "SDI,YUY2,1920x1080,50");
    EXPECT_EQ(rec.created->name(), "Stage cam");

    // NDI: a copy of the chosen record; an empty net name adds nothing.
    rec.calls.clear();
    // From here on the commands hand back null until the playlist step, which shows which
    // operations report a missing item as false.
    rec.created = nullptr;
    EXPECT_FALSE(MediaAdd::addNdiSource(into(media()))) << "no item came back";
    EXPECT_EQ(rec.calls, QStringList({"ndiChooser:添加NDI网络屏幕", "addNdi"}));
    EXPECT_EQ(rec.group, media());
    EXPECT_EQ(rec.ndi.netName, "HOST (Cam 1)");
    EXPECT_EQ(rec.ndi.ip, "10.0.0.7:5961");
    EXPECT_EQ(rec.ndi.width, 1280);
    EXPECT_EQ(rec.ndi.height, 720);
    rec.calls.clear();
    // The chooser still returns a record, but without a net name, so addNdi must not be called.
    rec.ndiAnswer->netName.clear();
    EXPECT_FALSE(MediaAdd::addNdiSource(into(media())));
    EXPECT_EQ(rec.calls, QStringList({"ndiChooser:添加NDI网络屏幕"}));

    // Stream address: checked first; empty or refused adds nothing.
    struct StreamCase
    {
        std::optional<QString> answer;
        bool passes;
        QStringList calls;
    };
    const StreamCase streams[] = {
        {QString("rtsp://10.0.0.5/live"),
         true,
         {"streamAddressDialog:网络地址", "checkStreamAddress:rtsp://10.0.0.5/live", "addNetLiveStream"}},
        {QString("ftp://10.0.0.5/live"),
         false,
         {"streamAddressDialog:网络地址", "checkStreamAddress:ftp://10.0.0.5/live"}},
        {QString(""), true, {"streamAddressDialog:网络地址"}},
        {std::nullopt, true, {"streamAddressDialog:网络地址"}},
    };
    for (const StreamCase& c : streams) {
        rec.calls.clear();
        rec.addressAnswer = c.answer;
        rec.addressPasses = c.passes;
        // The result is left unchecked, since the commands hand back no item at this point; the
        // list of calls shows how far the operation got.
        MediaAdd::addNetworkStream(into(media()));
        EXPECT_EQ(rec.calls, c.calls) << c.answer.value_or("(cancel)").toStdString();
    }
    // Still the address of the first row, the only one that reached the command.
    EXPECT_EQ(rec.address, "rtsp://10.0.0.5/live");

    // Subtitle: a blank text gives the default properties.
    for (const QString& text : {QString("Welcome"), QString("  \n\t ")}) {
        rec.subtitleAnswer.text = text;
        EXPECT_TRUE(MediaAdd::addSubtitle(into(media())));
        // Blank means nothing but white space. The command is still called then, but with an
        // invalid QVariant in place of "props". The operation returns true although no item came
        // back.
        EXPECT_EQ(rec.subtitleProps.isValid(), text == "Welcome") << text.toStdString();
    }

    // Screen capture: the source name; the result is whether an item came back.
    rec.calls.clear();
    EXPECT_FALSE(MediaAdd::addScreenCapture(into(media())));
    EXPECT_EQ(rec.calls, QStringList({"addScreenShots:ScreenShot"}));

    // Playlist: none without entries; the time flags go onto the new playlist.
    rec.calls.clear();
    rec.playlistAnswer.entryCount = 0;
    // True although the dialog's answer held no entries; the list of calls shows that addPlaylist
    // was not reached.
    EXPECT_TRUE(MediaAdd::addPlaylist(panel.get()));
    EXPECT_EQ(rec.calls, QStringList({"playlistDialog:添加播放列表"}));
    rec.playlistAnswer.entryCount = 2;
    rec.created = libraryItem("list.png");
    EXPECT_TRUE(MediaAdd::addPlaylist(panel.get()));
    EXPECT_EQ(rec.playlistRecord, QVariant("list"));
    EXPECT_EQ(rec.playlistTimes, "1,0");

    // Every command got a guid of its own.
    EXPECT_EQ(QSet<QString>(rec.guids.begin(), rec.guids.end()).size(), rec.guids.size());
    EXPECT_FALSE(rec.guids.contains(QString()));
}

TEST_F(MediaAddTest, NoCaptureDeviceShowsTheWarningAndAddsNothing)
{
    Recorder rec;
    rec.install();
    rec.deviceCount = 0;
    QString shown;
    // Armed before the call, because the warning is modal and addCaptureDevice returns only once
    // it is closed. Frames that are not a VTipDlg are left alone.
    UiTest::whenShown([&shown](QDialog*, VFrameDialog* frame) {
        auto* box = qobject_cast<VTipDlg*>(frame);
        if (!box)
            return;
        shown = frame->windowTitle() + "|" + box->textLabel()->text();
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    EXPECT_FALSE(MediaAdd::addCaptureDevice(into(media())));
    EXPECT_EQ(shown, "添加采集设备|无可用采集设备");
    // The device count is asked first, and with zero devices the capture dialog does not open.
    EXPECT_EQ(rec.calls, QStringList({"captureDeviceCount"}));
}

TEST_F(MediaAddTest, OptimisationToggleAndBar)
{
    QList<QList<int>> autoCalls;
    QList<QSize> allCalls;
    int cancels = 0;
    // Captured by reference in the page hook below, so assigning to it changes the answer of the
    // next page.
    std::optional<QSize> pageAnswer = QSize(1280, 720);
    QList<QString> pageTitles;
    QList<QSize> pageStarts;
    auto& s = mediaAddServices();
    // The flag is stored as a number beside the size, so switching on at 1280x720 is recorded as
    // {1, 1280, 720}.
    s.setImageAutoOptimize = [&](bool on, int w, int h) { autoCalls << QList<int>{on, w, h}; };
    s.optimizeAllImage = [&](int w, int h) { allCalls << QSize(w, h); };
    s.cancelImageOptimize = [&] { ++cancels; };
    mediaPageServices().pictureOptPage = [&](QWidget*, const VPageFrame& frame, QSize start, bool onePicture) {
        EXPECT_FALSE(onePicture) << "the bar's page speaks of every picture";
        pageTitles << frame.title;
        pageStarts << start;
        return pageAnswer;
    };

    struct Case
    {
        bool checked;
        std::optional<QSize> answer;
        bool after;
        QList<int> command;  // empty: none issued
    };
    // Switching on passes on the size chosen on the page. Switching off ignores the page's answer
    // and sends 1920x1080 with the flag 0. Switching on and then cancelling the page sends
    // nothing, and the toggle goes back to unchecked.
    const Case cases[] = {
        {true, QSize(1280, 720), true, {1, 1280, 720}},
        {false, QSize(1280, 720), false, {0, 1920, 1080}},
        {true, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        autoCalls.clear();
        pageAnswer = c.answer;
        EXPECT_EQ(MediaAdd::autoOptimizeToggled(panel.get(), c.checked), c.after) << c.checked;
        EXPECT_EQ(autoCalls, c.command.isEmpty() ? QList<QList<int>>{} : QList<QList<int>>{c.command}) << c.checked;
    }
    // Two pages for three rows: the first and the third switch on, the second switches off.
    EXPECT_EQ(pageTitles, QList<QString>({"启动图片优化", "启动图片优化"})) << "turning off asks nothing";
    EXPECT_EQ(pageStarts.value(0), QSize(1920, 1080));

    pageAnswer = QSize(800, 600);
    MediaAdd::optimizeAll(panel.get());
    pageAnswer = std::nullopt;
    MediaAdd::optimizeAll(panel.get());
    // One entry for two calls: the second page was cancelled and issued no command.
    EXPECT_EQ(allCalls, QList<QSize>({QSize(800, 600)}));
    MediaAdd::cancelOptimize();
    EXPECT_EQ(cancels, 1);
}

TEST(NdiConnectData, SavedFormRoundTripsAndMergesIntoTheNode)
{
    st_NDIConnectDataStru source;
    source.netName = QStringLiteral("HOST (Cam 1)");
    source.uiName = QStringLiteral("舞台");
    source.ip = QStringLiteral("10.0.0.7:5961");
    source.width = 1920;
    source.height = 1080;

    // The node starts with one key that save() also writes and one it does not know, to show that
    // saving merges into the node and does not replace it.
    VDataPack node;
    node.setAttribute("_IP", "old");
    node.setAttribute("other", 7);
    source.save(node);
    EXPECT_EQ(node.attribute("_IP").toString(), source.ip) << "an existing key is overwritten";
    EXPECT_EQ(node.attribute("other").toInt(), 7) << "other keys stay";
    // The width must be stored as an integer, not as text that merely converts to one.
    EXPECT_EQ(node.attribute("_iWidth").type(), QVariant::Int);

    st_NDIConnectDataStru read;
    read.load(node);
    EXPECT_EQ(read.netName, source.netName);
    EXPECT_EQ(read.uiName, source.uiName);
    EXPECT_EQ(read.ip, source.ip);
    EXPECT_EQ(read.width, 1920);
    EXPECT_EQ(read.height, 1080);

    VDataPack partial;
    partial.setAttribute("_netName", "HOST (Cam 2)");
    partial.setAttribute("_iHeight", 720);
    // Starts as a full copy, so values left over from before would show. load() must reset what
    // the node lacks: the width goes from 1920 to 0, and the uiName and ip become empty.
    st_NDIConnectDataStru missing = source;
    missing.load(partial);
    EXPECT_EQ(missing.netName, "HOST (Cam 2)");
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.height, 720);
    EXPECT_TRUE(missing.uiName.isEmpty() && missing.ip.isEmpty());
}
