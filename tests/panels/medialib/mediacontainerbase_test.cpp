// The container base through the tile view: which drags each kind of group
// takes, which background-menu entries it shows, the folder listing behind a
// dropped folder, and files dropped from outside turned into file commands.

#include "mediaplaycontainerfixture.h"

#include "panels/medialib/folderexpand.h"
#include "ui/dynamicmenu.h"

#include "tests/commands/enginehelpers.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <unistd.h>

using namespace medialibtest;

namespace {

// The group kinds tried here, each a single bit.
constexpr int kMedia = 1, kPlaylists = 2, kSubPrograms = 4, kPrePlans = 8, kTools = 16, kEffects = 64, kScreens = 128;

// Sends one drag enter offering the given formats, in that order, and tells whether it was
// accepted. Only the URL list gets realistic content; the library formats carry a dummy byte, so
// the answer has to come from the format names and the shown group.
bool entersView(VMediaPlayContainer* view, const QStringList& formats)
{
    QMimeData data;
    for (const QString& format : formats)
        data.setData(format, format == QLatin1String("text/uri-list") ? QByteArray("file:///tmp/a.png\r\n")
                                                                        : QByteArray("x"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts from refused, so true can only come from a handler that accepted the drag.
    enter.ignore();
    QCoreApplication::sendEvent(view, &enter);
    return enter.isAccepted();
}

// Adds nothing to LibraryTest; it gives these cases their own suite name.
class ContainerBase : public LibraryTest
{
};

} // namespace

TEST_F(ContainerBase, DragsEnterOnlyTheGroupsThatTakeThem)
{
    struct Row
    {
        QStringList formats;
        // media, playlists, sub-programs, preplans, tools, effects, screens
        bool expected[7];
    };
    const Row rows[] = {
        {{"vmedia/video"}, {true, true, true, false, false, false, false}},
        {{"vmedia/preplan"}, {false, false, false, true, false, false, false}},
        {{"vmedia/effect"}, {false, false, false, false, false, false, false}},
        {{"vmedia/entrance"}, {false, false, false, false, false, false, false}},
        // The same kinds dragged with the library structure count as group nodes.
        {{"vmedia/effect;vnode"}, {true, true, true, false, false, false, false}},
        {{"vnode"}, {true, true, true, false, false, false, false}},
        {{"vmedia/preplan;vnode"}, {false, false, false, true, false, false, false}},
        {{"text/uri-list"}, {true, false, false, false, false, false, false}},
        // A refused library format lets the next one be read.
        {{"vmedia/effect", "text/uri-list"}, {true, false, false, false, false, false, false}},
        {{"application/x-other"}, {false, false, false, false, false, false, false}},
    };
    // The order must match the columns of expected[], since both are read with the same index. For
    // example, t = 3 is the preplan group and reads the fourth column.
    const int types[] = {kMedia, kPlaylists, kSubPrograms, kPrePlans, kTools, kEffects, kScreens};
    VMediaPlayContainer view;
    // Has to run before the first setGroup, while the view still has no group to take the drag.
    EXPECT_FALSE(entersView(&view, {"vmedia/video"})) << "no group shown";
    for (int t = 0; t < 7; ++t) {
        VMediaGroup* shown = group(types[t], QStringLiteral("Drag %1").arg(types[t]));
        ASSERT_NE(shown, nullptr);
        // One view is reused for all kinds, so the rules of the previous group must not survive
        // the switch.
        view.setGroup(shown, nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.formats.join(',').toStdString() + " into type " + std::to_string(types[t]));
            EXPECT_EQ(entersView(&view, row.formats), row.expected[t]);
        }
    }
}

TEST_F(ContainerBase, MenuEntriesFollowTheShownGroup)
{
    VMediaPlayContainer view;
    // Every row below is checked against all ten ids, so an entry that wrongly appears fails just
    // as a missing one does.
    const int ids[] = {1384, 1395, 4129, 4130, 4131, 4132, 1362, 1363, 1375, 1396};
    EXPECT_FALSE(view.isMenuItemVisible(1362)) << "nothing is visible without a group";
    struct Row
    {
        int type;
        QList<int> visible;
    };
    const Row rows[] = {
        {kMedia, {1362, 1363, 1375, 1396}},
        {kScreens, {1362, 1363, 1375, 1396}},
        {kPlaylists, {1395}},
        {kPrePlans, {4129, 4130, 4131, 4132}},
        {kSubPrograms, {}},
        {kTools, {}},
        {kEffects, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        view.setGroup(group(row.type, QStringLiteral("Menu %1").arg(row.type)), nullptr);
        for (int id : ids)
            EXPECT_EQ(view.isMenuItemVisible(id), row.visible.contains(id)) << id;
    }

    // The menu itself: a playlist group offers the single entry to add a playlist.
    view.setGroup(group(kPlaylists, QStringLiteral("Lists")), nullptr);
    std::unique_ptr<VDynamicMenu> menu(view.createBackgroundMenu(true));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    // Skips the root, items of kind 0 and items without text, which leaves the entries a user can
    // read.
    for (const auto& item : menu->items())
        if (item->id != menu->rootId() && item->kind != 0 && !item->text.isEmpty())
            texts << item->text;
    EXPECT_EQ(texts, QStringList{"添加播放列表"});
}

TEST(FolderListing, StaysInsideTheFolderInNameOrder)
{
    // The second folder supplies link targets that lie outside the listed one.
    QTemporaryDir root, outside;
    auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    // The temporary path may itself contain a link, and the listing is expected to return resolved
    // paths.
    const QString r = QDir(root.path()).canonicalPath();
    ASSERT_TRUE(QDir(r).mkpath("b-sub/deeper") && QDir(r).mkpath("a-sub"));
    for (const char* name : {"z.png", "c.mp4", "notes.txt", "a-sub/one.wav", "b-sub/two.png", "b-sub/deeper/three.mp4"})
        ASSERT_TRUE(touch(r + "/" + name));
    ASSERT_TRUE(touch(outside.path() + "/secret.png"));
    QDir(r).mkdir("folder.png");  // a folder whose name matches is walked, not listed
    // Four links for three outcomes: a target outside the folder, whether file or directory, is
    // skipped; one inside is listed under the link's own name; one that does not exist is skipped.
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.png", r + "/escape.png"));
    ASSERT_TRUE(QFile::link(outside.path(), r + "/linked-dir"));
    ASSERT_TRUE(QFile::link(r + "/z.png", r + "/inner-link.png"));
    ASSERT_TRUE(QFile::link(r + "/gone.png", r + "/dangling.png"));
    ASSERT_TRUE(touch(r + "/locked.png"));
    QFile::setPermissions(r + "/locked.png", QFileDevice::Permissions());
    const bool rootUser = ::geteuid() == 0;  // the superuser reads a file without permissions

    const MediaLib::FolderListing listing = MediaLib::listFolder(root.path(), {"*.png", "*.mp4", "*.wav"});
    // A folder's own files come first in name order, then those of its sub-folders. So z.png
    // precedes a-sub/one.wav although it sorts later by name.
    QStringList expected{r + "/c.mp4", r + "/inner-link.png"};
    // Without permissions the file is listed only for the superuser; for others it has to appear
    // among the skipped paths.
    if (rootUser)
        expected << r + "/locked.png";
    expected << r + "/z.png" << r + "/a-sub/one.wav" << r + "/b-sub/two.png" << r + "/b-sub/deeper/three.mp4";
    EXPECT_EQ(listing.files, expected);
    const QString skipped = listing.skipped.join('\n');
    for (const char* name : {"/escape.png", "/linked-dir", "/dangling.png"})
        EXPECT_TRUE(skipped.contains(r + name)) << name << " in " << skipped.toStdString();
    if (!rootUser) {
        EXPECT_TRUE(skipped.contains(r + "/locked.png"));
    }

    // An empty path and a missing folder both give an empty list.
    EXPECT_TRUE(expandFolder(QString(), {"*.png"}).isEmpty());
    EXPECT_TRUE(expandFolder(r + "/missing", {"*.png"}).isEmpty());
}

TEST(FolderListing, StopsAtTheDepthLimit)
{
    QTemporaryDir root;
    QString path = root.path();
    // Builds a chain three levels deeper than the limit, with one picture in each level and none
    // in the root.
    for (int level = 0; level < MediaLib::kMaxFolderDepth + 3; ++level) {
        path += QStringLiteral("/d");
        ASSERT_TRUE(QDir().mkpath(path));
        QFile f(path + "/x.png");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const MediaLib::FolderListing listing = MediaLib::listFolder(root.path(), {"*.png"});
    // The root uses up one level of the limit. If the limit were 10, thirteen nested folders would
    // be made and nine pictures found.
    EXPECT_EQ(listing.files.size(), MediaLib::kMaxFolderDepth - 1);
    // Only the folder where the walk stops is reported; those below it are never reached.
    EXPECT_EQ(listing.skipped.size(), 1);
}

TEST_F(ContainerBase, DroppedFilesAndFoldersBecomeOneFileCommandEachBetweenOneBatch)
{
    // A video, a picture and a sound, spread over a folder and its sub-folder,
    // with a link out of the folder and a file of no supported kind.
    const QString top = m_dir.filePath("drop");
    ASSERT_TRUE(QDir().mkpath(top + "/sub"));
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=0.5", top + "/clip.mp4"}));
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", top + "/sub/tone.wav"}));
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(top + "/sub/still.png"));
    QTemporaryDir outside;
    ASSERT_TRUE(picture.save(outside.filePath("elsewhere.png")));
    // This link matches by name but leads outside the dropped folder, so it must not be added.
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.png"), top + "/sub/elsewhere.png"));
    QFile text(top + "/readme.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();

    VMediaGroup* media = group(kMedia);
    VMediaPlayContainer view;
    view.resize(800, 600);
    view.setGroup(media, nullptr);
    // Created after the group is set, so that setting up the view leaves nothing in the record.
    LibraryBusRecorder bus(&view);

    auto drop = [&view](const QStringList& paths) { EXPECT_TRUE(dropFiles(&view, paths)); };
    // The folder, then one of its files again and the unsupported file.
    drop({top, top + "/clip.mp4", top + "/readme.txt"});
    // Six paths come into question and three are added: the clip is named twice but counts once,
    // the link leads outside, and the text file has no supported kind. One start and one finish
    // enclose them all.
    const QList<int> batch{MsgId::MediaBatchAddStarted, MsgId::MediaItemAdded, MsgId::MediaItemAdded,
                           MsgId::MediaItemAdded, MsgId::MediaBatchAddFinished};
    EXPECT_EQ(bus.ids, batch);
    QStringList names;
    for (VMediaItemBase* item : media->mediaItems(false))
        names << item->name();
    // The order is that of the folder listing: the top folder's clip first, then the sub-folder's
    // files by name.
    EXPECT_EQ(names, (QStringList{"clip.mp4", "still.png", "tone.wav"}));
    EXPECT_EQ(view.itemWidgets().size(), 3);

    // The same folder again adds nothing.
    bus.ids.clear();
    drop({top});
    // The batch is still opened and closed when every file is already in the group, so whoever
    // waits for the finish gets it.
    EXPECT_EQ(bus.ids, (QList<int>{MsgId::MediaBatchAddStarted, MsgId::MediaBatchAddFinished}));
    EXPECT_EQ(media->mediaItems(false).size(), 3);
}
