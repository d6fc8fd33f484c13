// The play-list page in the real dialog frame: the library's videos and
// pictures on offer, entries moved over with their durations, an edited time
// carried to the pictures below when asked, the record read back on Ok, an
// empty name refused, and an existing list edited with play times of a day
// and more kept whole. Screenshots go into the build folder.
#include "dialogs/playlistsettingdlg.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/playlistlibrary.h"
#include "tests/media/fakemediaengine.h"
#include "tests/ui/guitestkit.h"
#include "ui/widgetsubclasses.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Drives the play-list page as an operator would and compares the record it returns with the media
// items put in. SetUp fills the shared media library with five small items, and a case may build
// an existing list from them with makeList. The case then calls run with a step; run opens the
// page in its frame, lets the step work the trees and editors, closes the dialog and reads the
// record back. The library is a singleton that outlives each fixture, so TearDown has to empty it
// for the next case.
class PlayListPage : public ::testing::Test
{
protected:
    // Leaves m_items in the order of the table, and the cases refer to items by that index: 0
    // opening.mp4, 1 logo.png, 2 music.mp3, 3 sponsor.png, 4 closing.mp4. Changing the order or
    // inserting a clip shifts the expectations of the cases.
    void SetUp() override
    {
        VMediaManager* library = VMediaManager::instance();
        library->createDefaultGroups();
        struct Clip
        {
            const char* name;
            // Milliseconds. Zero stands for an item without a known duration, as with the pictures
            // and closing.mp4.
            qint64 duration;
        } clips[] = {{"opening.mp4", 12000}, {"logo.png", 0}, {"music.mp3", 30000}, {"sponsor.png", 0},
                     {"closing.mp4", 0}};
        for (const Clip& c : clips) {
            const QString path = m_dir.path() + "/" + c.name;
            // Creates an empty file, enough for the path to exist; state and duration are set by
            // hand below instead of being read from the content.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
            file.close();
            VMediaItemBase* item =
                library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), path, 0, false);
            ASSERT_NE(item, nullptr) << c.name;
            // Adding a file may leave work in the pool and events in the queue. Both are finished
            // first, so that nothing pending from the add comes after the states set below.
            library->initPool()->waitForDone();
            QCoreApplication::sendPostedEvents();
            item->setInitState(InitReady);
            item->setSourceState(SourcePresent);
            item->info().duration = c.duration;
            m_items << item;
        }
    }
    void TearDown() override
    {
        // The pool must be idle before clear(), or its work could still be using items that are
        // being removed. The events posted meanwhile are delivered last, before the next case
        // fills the library again.
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
    }
    // Runs the page for a new play list, or for the given one as the library's
    // "编辑" does; the step works the page, then Ok ends the run (Cancel when
    // Ok is disabled).
    int run(std::function<void(VPlayListSettingDlg*, VFrameDialog*)> step, st_PlayListParam* result,
            const char* screenshot, VPlayListMediaItem* playlist = nullptr)
    {
        // A null playlist means a new list: the page then starts without a record, and the frame
        // gets the title for adding.
        auto* page = new VPlayListSettingDlg;
        VFrameDialog frame(playlist ? QStringLiteral("播放列表") : QStringLiteral("添加播放列表"), page,
                           VFrameDialog::Ok | VFrameDialog::Cancel);
        frame.setContentData(playlist);
        // Has to be registered before exec(), which blocks until the dialog closes. The step runs
        // inside that call, so what it captures by reference in the case is still alive.
        UiTest::whenShown([page, step, screenshot](QDialog* wrapper, VFrameDialog* running) {
            step(page, running);
            if (screenshot)
                wrapper->grab().save(UiTest::screenshotPath(screenshot));
            // A disabled button ignores clicks, so Ok is pressed only when the page accepts its
            // input. Falling back to Cancel lets exec() return, and the case then fails on the
            // code instead of hanging.
            if (QAbstractButton* ok = UiTest::buttonWithCode(running, VFrameDialog::Ok); ok && ok->isEnabled())
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (QAbstractButton* cancel = UiTest::buttonWithCode(running, VFrameDialog::Cancel))
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        const int code = frame.exec();
        // On Cancel the caller's record stays as it was, so cases assert the code before they look
        // at the entries.
        if (code == VFrameDialog::Ok && result)
            frame.getContentData(result);
        return code;
    }
    // The time is not text of the row but an editor widget set into column 2. The cast gives null
    // when that cell has no widget or one of another class. Cases look the editor up again by row
    // after a move, since the row numbers have changed by then.
    static VPlayListTimeEdit* editorOf(QTreeWidget* list, int row)
    {
        return qobject_cast<VPlayListTimeEdit*>(list->itemWidget(list->topLevelItem(row), 2));
    }
    // A row without an editor gives an empty string, so the comparison fails with a readable
    // message instead of a crash.
    static QString timeText(QTreeWidget* list, int row)
    {
        VPlayListTimeEdit* editor = editorOf(list, row);
        return editor ? editor->text() : QString();
    }
    // A list in the library's play-list group of the items at the indexes, each
    // playing the time given.
    VPlayListMediaItem* makeList(const QString& name, const QList<QPair<int, qint64>>& entries)
    {
        st_PlayListParam record;
        record.name = name;
        // Opens the page with the same-time box already checked, so an edited time is carried on
        // to the pictures below.
        record.useSamePlayTime = true;
        for (const auto& [index, playTime] : entries) {
            st_PlayListParam::_PlayItemInfo entry;
            entry.media = m_items.at(index);
            entry.playTime = playTime;
            record.entries << entry;
        }
        return PlayListLibrary::addPlayList(VSafeObjectRegistry::createGuid(), record);
    }
    // Walks the whole tree from top to bottom, children included, so group rows appear in the
    // result beside the media rows.
    static QStringList names(QTreeWidget* tree, int column)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            out << (*it)->text(column);
        return out;
    }

    FakeMediaEngine m_engine;
    QTemporaryDir m_dir;
    QList<VMediaItemBase*> m_items;
};

}  // namespace

TEST_F(PlayListPage, EntriesTakeTheirDurationsAndAnEditedTimeReachesThePicturesBelow)
{
    st_PlayListParam result;
    const int code = run(
        [](VPlayListSettingDlg* page, VFrameDialog*) {
            QTreeWidget* media = page->mediaTree();
            // The comparison is exact, so it also shows that music.mp3 is left out, that the order
            // of adding is kept and that no group row is listed here.
            EXPECT_EQ(names(media, 0), QStringList({"opening.mp4", "logo.png", "sponsor.png", "closing.mp4"}))
                << "videos and pictures only";
            page->nameEdit()->setText("Evening");
            // Checked before the edit below, because it is the edit that carries the time on to
            // later rows.
            page->findChild<QCheckBox*>("chkUseSamePlayTime")->setChecked(true);
            media->selectAll();
            page->onMoveToRight();
            QTreeWidget* list = page->playTree();
            ASSERT_EQ(list->topLevelItemCount(), 4);
            EXPECT_EQ(names(list, 1).first(), "[素材]opening.mp4");
            // The second entry's time, edited: the pictures below it take it,
            // the video below keeps its own.
            list->setCurrentItem(list->topLevelItem(1));
            VPlayListTimeEdit* editor = editorOf(list, 1);
            ASSERT_NE(editor, nullptr);
            EXPECT_FALSE(editor->isReadOnly()) << "the current row's time is editable";
            // Given in milliseconds. Row 1 is logo.png and row 2 sponsor.png, both pictures, so
            // both end at 7000, while opening.mp4 above keeps its 12000.
            editor->setValue(7000);
            // The last entry leaves the list.
            list->clearSelection();
            // Making row 1 current may have selected it as well, and onMoveToLeft takes out the
            // selected rows. Clearing first makes closing.mp4 the one that goes, leaving three
            // entries.
            list->topLevelItem(3)->setSelected(true);
            page->onMoveToLeft();
        },
        &result, "playlist_page.png");
    ASSERT_EQ(code, VFrameDialog::Ok);
    EXPECT_EQ(result.name, "Evening");
    EXPECT_TRUE(result.useSamePlayTime);
    EXPECT_FALSE(result.matchingSystemTime);
    ASSERT_EQ(result.entries.size(), 3);
    const qint64 expected[] = {12000, 7000, 7000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result.entries.at(i).playTime, expected[i]) << i;
        EXPECT_NE(result.entries.at(i).media, nullptr);
    }
    EXPECT_EQ(result.entries.at(0).media, m_items.at(0));
    // Entry 2 of the list is item 3 of the library, because music.mp3 at index 2 was not on offer.
    EXPECT_EQ(result.entries.at(2).media, m_items.at(3));
}

TEST_F(PlayListPage, AnEmptyNameIsRefusedAndAnEntryWithoutDurationPlaysAMinute)
{
    st_PlayListParam result;
    const int code = run(
        [](VPlayListSettingDlg* page, VFrameDialog* frame) {
            // Blanks alone count as an empty name. The Ok button follows the text at once, without
            // the dialog being confirmed first.
            page->nameEdit()->setText("  ");
            QAbstractButton* ok = UiTest::buttonWithCode(frame, VFrameDialog::Ok);
            ASSERT_NE(ok, nullptr);
            EXPECT_FALSE(ok->isEnabled());
            page->nameEdit()->setText("Late");
            EXPECT_TRUE(ok->isEnabled());
            QTreeWidget* media = page->mediaTree();
            // The search is recursive so that it also finds a row lying under a group; value(0)
            // gives null when nothing matches.
            QTreeWidgetItem* closing = media->findItems("closing.mp4", Qt::MatchExactly | Qt::MatchRecursive).value(0);
            ASSERT_NE(closing, nullptr);
            closing->setSelected(true);
            page->onMediaTreeItemDoubleClicked(closing, 0);
        },
        &result, nullptr);
    ASSERT_EQ(code, VFrameDialog::Ok);
    ASSERT_EQ(result.entries.size(), 1);
    // closing.mp4 has duration 0, which would leave nothing to play, so the page puts in 60000 ms.
    EXPECT_EQ(result.entries.first().playTime, 60000);
}

TEST_F(PlayListPage, AnEditedListKeepsPlayTimesOfADayAndMore)
{
    const qint64 day = 24LL * 3600 * 1000;
    // The first entry is 86400000 + 3600000 = 90000000 ms, or 25 hours. A clock time that wraps at
    // midnight would show it as 01:00:00.
    VPlayListMediaItem* playlist = makeList("Marathon", {{0, day + 3600000}, {1, 95000}, {3, 30000}});
    ASSERT_NE(playlist, nullptr);
    ASSERT_EQ(playlist->entryCount(), 3);
    st_PlayListParam result;
    const int code = run(
        [&](VPlayListSettingDlg* page, VFrameDialog*) {
            EXPECT_EQ(page->nameEdit()->text(), "Marathon");
            EXPECT_TRUE(page->findChild<QCheckBox*>("chkUseSamePlayTime")->isChecked());
            QTreeWidget* list = page->playTree();
            ASSERT_EQ(list->topLevelItemCount(), 3);
            EXPECT_EQ(timeText(list, 0), "25:00:00") << "a day and an hour, not one hour";
            // 95000 ms is 95 seconds, that is one minute and 35 seconds.
            EXPECT_EQ(timeText(list, 1), "00:01:35");
            // The operator types 26:30:00 into the second entry: the picture
            // below takes it too (same time for the pictures after it).
            list->setCurrentItem(list->topLevelItem(1));
            VPlayListTimeEdit* editor = editorOf(list, 1);
            ASSERT_NE(editor, nullptr);
            editor->setFocus();
            // Selecting everything makes the typed text replace the old time; Return then commits
            // it, before the row below is read.
            editor->selectAll();
            QTest::keyClicks(editor, "26:30:00");
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_EQ(timeText(list, 2), "26:30:00");
        },
        &result, "playlist_edit_25h.png", playlist);
    ASSERT_EQ(code, VFrameDialog::Ok);
    EXPECT_EQ(result.name, "Marathon");
    ASSERT_EQ(result.entries.size(), 3);
    // 26:30:00 is 93600000 + 1800000 = 95400000 ms. It appears for the edited row and the one
    // after it, while the row above the edit keeps its 25 hours.
    const qint64 expected[] = {day + 3600000, 26LL * 3600000 + 30 * 60000, 26LL * 3600000 + 30 * 60000};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(result.entries.at(i).playTime, expected[i]) << i;
    EXPECT_EQ(playlist->entries().first()->playTime, day + 3600000) << "the page alone changes nothing";
}

TEST_F(PlayListPage, OnlyTheCurrentRowIsEditableAndItStaysCurrentWhenMoved)
{
    VPlayListMediaItem* playlist = makeList("Order", {{0, 12000}, {1, 5000}, {3, 6000}});
    ASSERT_NE(playlist, nullptr);
    st_PlayListParam result;
    const int code = run(
        [&](VPlayListSettingDlg* page, VFrameDialog*) {
            QTreeWidget* list = page->playTree();
            ASSERT_EQ(list->topLevelItemCount(), 3);
            // A press on the third row's editor makes that row current and editable.
            VPlayListTimeEdit* third = editorOf(list, 2);
            ASSERT_NE(third, nullptr);
            // The press goes to the line edit inside the time editor, because that child is the
            // widget a real mouse press in the text would reach.
            QTest::mouseClick(third->findChild<QLineEdit*>(), Qt::LeftButton);
            // Waits instead of comparing once, as the row may become current only after further
            // events have been handled.
            QTRY_COMPARE_WITH_TIMEOUT(list->currentItem(), list->topLevelItem(2), 30000);
            EXPECT_FALSE(editorOf(list, 2)->isReadOnly());
            EXPECT_TRUE(editorOf(list, 0)->isReadOnly());
            EXPECT_TRUE(editorOf(list, 1)->isReadOnly());
            // Moved up twice: still current, editable, its own time, at the top.
            page->onMoveUp();
            page->onMoveUp();
            page->onMoveUp();  // already first: nothing
            EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 0);
            EXPECT_TRUE(list->currentItem()->text(1).endsWith("sponsor.png"));
            EXPECT_FALSE(editorOf(list, 0)->isReadOnly());
            EXPECT_TRUE(editorOf(list, 1)->isReadOnly());
            // 6000 ms is the time sponsor.png was given in makeList, so the time has travelled
            // with its row.
            EXPECT_EQ(timeText(list, 0), "00:00:06");
            // Swaps sponsor.png with opening.mp4, giving opening, sponsor, logo, which is the
            // order the returned record is checked for.
            page->onMoveDown();
            EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 1);
            EXPECT_FALSE(editorOf(list, 1)->isReadOnly());
            // A double click on a play row adds and removes nothing.
            page->onTimeItemDoubleClicked(list->topLevelItem(0), 1);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(list->topLevelItem(0)).center());
            EXPECT_EQ(list->topLevelItemCount(), 3);
        },
        &result, "playlist_moved_row.png", playlist);
    ASSERT_EQ(code, VFrameDialog::Ok);
    ASSERT_EQ(result.entries.size(), 3);
    EXPECT_EQ(result.entries.at(0).media, m_items.at(0));
    EXPECT_EQ(result.entries.at(1).media, m_items.at(3));
    EXPECT_EQ(result.entries.at(1).playTime, 6000);
    EXPECT_EQ(result.entries.at(2).media, m_items.at(1));
}

TEST_F(PlayListPage, HiddenGroupsAndTheirContentsAreNotOffered)
{
    VMediaManager* library = VMediaManager::instance();
    VMediaGroup* material = library->getMediaGroup(1);
    // This group and the next differ, apart from name and id, only in the last argument: true
    // here, false for the hidden one.
    VMediaGroup* shown = library->addGroup(VSafeObjectRegistry::createGuid(), "Shown", material->type(), material, -1,
                                           true, true);
    VMediaGroup* hidden = library->addGroup(VSafeObjectRegistry::createGuid(), "Hidden", material->type(), material,
                                            -1, true, false);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    // This group is itself created as shown, but under the hidden one, so it tests that hiding
    // reaches down through the levels.
    VMediaGroup* below = library->addGroup(VSafeObjectRegistry::createGuid(), "Below", material->type(), hidden, -1,
                                           true, true);
    ASSERT_NE(below, nullptr);
    // Both files are added and made ready in the same way. With inside.mp4 on offer, the absence
    // of secret.mp4 can only come from the group above it.
    for (auto [group, name] : {std::pair{shown, "inside.mp4"}, std::pair{below, "secret.mp4"}}) {
        VMediaItemBase* item =
            library->addFile(VSafeObjectRegistry::createGuid(), group, m_dir.path() + "/" + name, 0, false);
        ASSERT_NE(item, nullptr);
        library->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        item->setInitState(InitReady);
    }
    // The step gives the list no name and neither the code nor a record is used, so it does not
    // matter which button ends this run.
    run(
        [](VPlayListSettingDlg* page, VFrameDialog*) {
            const QStringList offered = names(page->mediaTree(), 0);
            EXPECT_TRUE(offered.contains("Shown"));
            EXPECT_TRUE(offered.contains("inside.mp4"));
            EXPECT_FALSE(offered.contains("Hidden"));
            EXPECT_FALSE(offered.contains("Below"));
            EXPECT_FALSE(offered.contains("secret.mp4"));
            EXPECT_FALSE(offered.contains("music.mp3")) << "audio is never offered";
        },
        nullptr, nullptr);
}
