// The play-list page in the real dialog frame: the library's videos and
// pictures on offer, entries moved over with their durations, an edited time
// carried to the pictures below when asked, the record read back on Ok, and
// an empty name refused. Screenshots go into the build folder.
#include "dialogs/playlistsettingdlg.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "tests/media/fakemediaengine.h"
#include "tests/ui/guitestkit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class PlayListPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VMediaManager* library = VMediaManager::instance();
        library->createDefaultGroups();
        struct Clip
        {
            const char* name;
            qint64 duration;
        } clips[] = {{"opening.mp4", 12000}, {"logo.png", 0}, {"music.mp3", 30000}, {"sponsor.png", 0},
                     {"closing.mp4", 0}};
        for (const Clip& c : clips) {
            VMediaItemBase* item = library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1),
                                                    m_dir.path() + "/" + c.name, 0, false);
            ASSERT_NE(item, nullptr) << c.name;
            library->initPool()->waitForDone();
            QCoreApplication::sendPostedEvents();
            item->setInitState(InitReady);
            item->info().duration = c.duration;
            m_items << item;
        }
    }
    void TearDown() override
    {
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
    }
    // Runs the page for a new play list; the step works the page and ends the run.
    int run(std::function<void(VPlayListSettingDlg*, VFrameDialog*)> step, st_PlayListParam* result,
            const char* screenshot)
    {
        auto* page = new VPlayListSettingDlg;
        page->setPlayList(nullptr);
        VFrameDialog frame(QStringLiteral("添加播放列表"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
        UiTest::whenShown([page, step, screenshot](QDialog* wrapper, VFrameDialog* running) {
            step(page, running);
            if (screenshot)
                wrapper->grab().save(UiTest::screenshotPath(screenshot));
            if (QAbstractButton* ok = UiTest::buttonWithCode(running, VFrameDialog::Ok); ok && ok->isEnabled())
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (QAbstractButton* cancel = UiTest::buttonWithCode(running, VFrameDialog::Cancel))
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        const int code = frame.exec();
        if (code == VFrameDialog::Ok && result)
            page->getData(result);
        return code;
    }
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
            EXPECT_EQ(names(media, 0), QStringList({"opening.mp4", "logo.png", "sponsor.png", "closing.mp4"}))
                << "videos and pictures only";
            page->nameEdit()->setText("Evening");
            page->findChild<QCheckBox*>("chkUseSamePlayTime")->setChecked(true);
            media->selectAll();
            page->onMoveToRight();
            QTreeWidget* list = page->playTree();
            ASSERT_EQ(list->topLevelItemCount(), 4);
            EXPECT_EQ(names(list, 1).first(), "[素材]opening.mp4");
            // The second entry's time, edited: the pictures below it take it,
            // the video below keeps its own.
            list->setCurrentItem(list->topLevelItem(1));
            auto* editor = qobject_cast<QTimeEdit*>(list->itemWidget(list->topLevelItem(1), 2));
            ASSERT_NE(editor, nullptr);
            EXPECT_FALSE(editor->isReadOnly()) << "the current row's time is editable";
            editor->setTime(QTime(0, 0, 7));
            // The last entry leaves the list.
            list->clearSelection();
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
    EXPECT_EQ(result.entries.at(2).media, m_items.at(3));
}

TEST_F(PlayListPage, AnEmptyNameIsRefusedAndAnEntryWithoutDurationPlaysAMinute)
{
    st_PlayListParam result;
    const int code = run(
        [](VPlayListSettingDlg* page, VFrameDialog* frame) {
            page->nameEdit()->setText("  ");
            QAbstractButton* ok = UiTest::buttonWithCode(frame, VFrameDialog::Ok);
            ASSERT_NE(ok, nullptr);
            EXPECT_FALSE(ok->isEnabled());
            page->nameEdit()->setText("Late");
            EXPECT_TRUE(ok->isEnabled());
            QTreeWidget* media = page->mediaTree();
            QTreeWidgetItem* closing = media->findItems("closing.mp4", Qt::MatchExactly | Qt::MatchRecursive).value(0);
            ASSERT_NE(closing, nullptr);
            closing->setSelected(true);
            page->onMediaTreeItemDoubleClicked(closing, 0);
        },
        &result, nullptr);
    ASSERT_EQ(code, VFrameDialog::Ok);
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(result.entries.first().playTime, 60000);
}
