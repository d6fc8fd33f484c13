// The library's "编辑" on a play list in the running program: a list no
// program uses opens its settings page, and Ok there gives the list the edited
// name, order and play times (a day and more kept) through the command; once
// the list is on the output program the same entry opens its read-only page.
// The screen is photographed with each page up.
#include "commands/playlistcommands.h"
#include "commands/programfileplacement.h"
#include "dialogs/playlistpropertywidget.h"
#include "dialogs/playlistsettingdlg.h"
#include "media/mediamanager.h"
#include "media/playlistmediaitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "panels/medialib/groupnavi.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "shell/pages.h"
#include "shell/playpage.h"
#include "shell/startpage.h"
#include "tests/shell/app/apptest.h"
#include "ui/framedialog.h"
#include "ui/widgetsubclasses.h"

#include <QDropEvent>
#include <QScreen>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace enginetest;

constexpr int kEditEntry = 1404;  // the entry menu's "编辑"

// The whole screen, so that a page over the window is in the picture.
void snap(const char* name)
{
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

VMediaPlayerWidget* tileOf(VMediaPlayContainer* tiles, VMediaItemBase* item)
{
    for (VMediaPlayerWidget* t : tiles->tiles())
        if (t->mediaItem() == item)
            return t;
    return nullptr;
}

}  // namespace

TEST(PlayListPages, EditOpensTheSettingsPageForAFreeListAndTheReadOnlyPageForOneInUse)
{
    connectPlayLists();
    OstrevaneWindow* w = apptest::startedWindow();
    VProjectManager* projects = VProjectManager::instance();
    if (projects->isProjectOpen())
        projects->closeProjectCommand();
    ASSERT_TRUE(waitFor([&] { return w->startPage()->isVisible(); }, 30000));
    apptest::ProjectFolder dir;
    ASSERT_TRUE(dir.isValid());
    apptest::answerNewProjectPage(dir.path(), QStringLiteral("playlists"));
    auto* newButton = w->startPage()->findChild<QPushButton*>(QStringLiteral("pushButton_newProject"));
    ASSERT_NE(newButton, nullptr);
    QTest::mouseClick(newButton, Qt::LeftButton);
    ASSERT_TRUE(projects->isProjectOpen());
    ASSERT_TRUE(waitFor([&] { return w->playPage()->isVisible(); }, 30000));

    // Two clips dropped on the library's tiles, as a file manager drops them.
    const QString first = dir.path() + QStringLiteral("/first.mp4");
    const QString second = dir.path() + QStringLiteral("/second.mp4");
    for (const QString& path : {first, second})
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x32:rate=25", "-t", "3", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", path}));
    auto* library = qobject_cast<VMediaLibWidget*>(w->playPage()->mediaLibrary());
    ASSERT_NE(library, nullptr);
    auto* tiles = library->findChild<VMediaPlayContainer*>(QStringLiteral("thumbView"));
    ASSERT_NE(tiles, nullptr);
    ASSERT_TRUE(waitFor([&] { return tiles->isVisible() && tiles->currentGroup(); }, 30000));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
        QDropEvent event(tiles->rect().center(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier, type);
        QApplication::sendEvent(tiles, &event);
    }
    VMediaManager* media = VMediaManager::instance();
    QList<VMediaItemBase*> clips;
    // The two by where they lie (the new project's demo clip is not one of
    // them), whatever form of the temporary folder's path the library keeps.
    const QStringList dropped{QFileInfo(first).canonicalFilePath(), QFileInfo(second).canonicalFilePath()};
    const bool ready = waitFor(
        [&] {
            media->initPool()->waitForDone();
            clips.clear();
            media->getMediaItemsByType(MediaType::Video, clips);
            clips.erase(std::remove_if(clips.begin(), clips.end(),
                                       [&](VMediaItemBase* c) {
                                           return !dropped.contains(QFileInfo(c->path()).canonicalFilePath());
                                       }),
                        clips.end());
            return clips.size() == 2 && clips.at(0)->initState() == InitReady && clips.at(1)->initState() == InitReady;
        },
        60000);
    if (!ready) {
        QList<VMediaItemBase*> all;
        media->getMediaItemsByType(MediaType::Video, all);
        std::string held;
        for (VMediaItemBase* c : all)
            held += "\n  " + c->path().toStdString() + " (init state " + std::to_string(int(c->initState())) +
                    ", source state " + std::to_string(int(c->sourceState())) + ")";
        FAIL() << "the two dropped clips never became ready; the library holds:" << held;
    }

    // A list of the two clips, shown in the library's play-list group.
    st_PlayListParam record;
    record.name = QStringLiteral("Evening");
    for (VMediaItemBase* clip : clips) {
        st_PlayListParam::_PlayItemInfo entry;
        entry.media = clip;
        entry.playTime = 3000;
        record.entries << entry;
    }
    auto* playlist = qobject_cast<VPlayListMediaItem*>(
        CmdImpl::Media::AddPlaylist::runForRecordText(VSafeObjectRegistry::createGuid(), [&] {
            VDataPack node;
            record.save(node);
            return node.toBase64();
        }()));
    ASSERT_NE(playlist, nullptr);
    library->groupNavi()->selectGroupByName(QStringLiteral("播放列表"));
    VMediaPlayerWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = tileOf(tiles, playlist)) && tile->isVisible(); }, 30000));

    // "编辑" on the free list: its settings page; the first entry moves down,
    // plays 25 hours, and the list is renamed.
    bool sawSettings = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        auto* page = frame ? frame->findChild<VPlayListSettingDlg*>() : nullptr;
        if (!page)
            return;
        sawSettings = true;
        QTreeWidget* list = page->playTree();
        list->setCurrentItem(list->topLevelItem(0));
        page->onMoveDown();
        auto* editor = qobject_cast<VPlayListTimeEdit*>(list->itemWidget(list->topLevelItem(1), 2));
        if (editor)
            editor->setValue(25LL * 3600000);
        page->nameEdit()->setText(QStringLiteral("Late 夜场"));
        drain();
        snap("playlistpages_1_settings.png");
        (void)wrapper;
        if (QAbstractButton* ok = UiTest::buttonWithCode(frame, VFrameDialog::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    tile->onMenuItemTriggered(kEditEntry);
    ASSERT_TRUE(sawSettings) << "编辑 on a free list opens its settings page";
    drain();
    EXPECT_EQ(playlist->name(), QStringLiteral("Late 夜场"));
    ASSERT_EQ(playlist->entryCount(), 2);
    EXPECT_EQ(playlist->entries().at(0)->media, clips.at(1));
    EXPECT_EQ(playlist->entries().at(1)->media, clips.at(0));
    EXPECT_EQ(playlist->entries().at(1)->playTime, 25LL * 3600000);
    EXPECT_EQ(playlist->totalPlayTime(), 25LL * 3600000 + 3000);
    snap("playlistpages_2_after_ok.png");

    // On the output program, the list is in use: "编辑" shows its entries read only.
    VProgramManager* programs = VProgramManager::instance();
    ASSERT_FALSE(programs->outputCanvasPrograms().isEmpty());
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    auto place = std::make_shared<CmdImpl::ProgramFile::Add>(playlist, onAir->layerAt(0),
                                                              PointRect::fromRectF({0, 0, 32, 16}), 0);
    ASSERT_NE(VCMD::runCommand(place).cast<VProgramFileItemBase*>(), nullptr);
    ASSERT_TRUE(waitFor([&] { return playlist->hasUsers(); }, 30000));
    QString title;
    QStringList times;
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        auto* page = frame ? frame->findChild<VPlayListPropertyWidget*>() : nullptr;
        if (!page)
            return;
        title = frame->windowTitle();
        for (int i = 0; i < page->mediaTree()->topLevelItemCount(); ++i)
            times << page->mediaTree()->topLevelItem(i)->text(2);
        EXPECT_EQ(UiTest::buttonWithCode(frame, VFrameDialog::Cancel), nullptr);
        drain();
        snap("playlistpages_3_in_use.png");
        if (QAbstractButton* ok = UiTest::buttonWithCode(frame, VFrameDialog::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    tile->onMenuItemTriggered(kEditEntry);
    EXPECT_EQ(title, QStringLiteral("播放列表 [引用中]"));
    EXPECT_EQ(times, QStringList({"00:00:03", "25:00:00"}));
    EXPECT_EQ(playlist->entryCount(), 2) << "the read-only page changes nothing";
    projects->closeProjectCommand();
}
