// The read-only page of a play list in use, in the real dialog frame: one row
// per entry with the media's name and play time (hours past a day kept), an
// entry whose file is gone in red with its state picture, one still opening
// in the default colour, and an empty list as an empty tree. A screenshot goes
// into the build folder.
#include "dialogs/playlistpropertywidget.h"
#include "media/mediamanager.h"
#include "media/playlistlibrary.h"
#include "media/playlistmediaitem.h"
#include "tests/media/fakemediaengine.h"
#include "tests/ui/guitestkit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class PlayListPropertyPage : public ::testing::Test
{
protected:
    void SetUp() override { VMediaManager::instance()->createDefaultGroups(); }
    void TearDown() override
    {
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
    }
    VMediaItemBase* addClip(const char* name, int initState)
    {
        VMediaManager* library = VMediaManager::instance();
        const QString path = m_dir.path() + "/" + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.close();
        VMediaItemBase* item = library->addFile(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), path,
                                                0, false);
        if (!item)
            return nullptr;
        library->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        item->setInitState(initState);
        item->setSourceState(SourcePresent);
        return item;
    }
    // Runs the page in its frame as the library does for a list in use and
    // reads the rows while it is up: {name, time, red}.
    struct Row
    {
        QString name;
        QString time;
        QColor colour;
        bool operator==(const Row& o) const { return name == o.name && time == o.time && colour == o.colour; }
        friend void PrintTo(const Row& r, std::ostream* os)
        {
            *os << r.name.toStdString() << " " << r.time.toStdString() << " " << r.colour.name().toStdString();
        }
    };
    QList<Row> shownRows(VPlayListMediaItem* playlist, const char* screenshot)
    {
        QList<Row> rows;
        auto* page = new VPlayListPropertyWidget;
        VFrameDialog frame(QStringLiteral("播放列表 [引用中]"), page, VFrameDialog::Ok);
        frame.setContentData(playlist);
        UiTest::whenShown([&rows, page, screenshot](QDialog* wrapper, VFrameDialog* running) {
            QTreeWidget* tree = page->mediaTree();
            EXPECT_EQ(tree->size(), QSize(400, 350));
            EXPECT_EQ(tree->columnWidth(2), 80);
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = tree->topLevelItem(i);
                rows << Row{item->text(1), item->text(2), item->foreground(1).color()};
            }
            if (screenshot)
                wrapper->grab().save(UiTest::screenshotPath(screenshot));
            if (QAbstractButton* ok = UiTest::buttonWithCode(running, VFrameDialog::Ok))
                QTest::mouseClick(ok, Qt::LeftButton);
        });
        EXPECT_EQ(frame.exec(), VFrameDialog::Ok);
        return rows;
    }

    FakeMediaEngine m_engine;
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(PlayListPropertyPage, EntriesShowTheirStateAndWholePlayTimes)
{
    VMediaItemBase* ready = addClip("opening.mp4", InitReady);
    VMediaItemBase* gone = addClip("deleted.mp4", InitReady);
    VMediaItemBase* opening = addClip("late.png", InitReady);
    ASSERT_TRUE(ready && gone && opening);
    st_PlayListParam record;
    record.name = "In use";
    for (auto [media, time] : {std::pair{ready, 25LL * 3600000}, std::pair{gone, 95000LL}, std::pair{opening, 5000LL}}) {
        st_PlayListParam::_PlayItemInfo entry;
        entry.media = media;
        entry.playTime = time;
        record.entries << entry;
    }
    VPlayListMediaItem* playlist = PlayListLibrary::addPlayList(VSafeObjectRegistry::createGuid(), record);
    ASSERT_NE(playlist, nullptr);
    // The second entry's file went missing, the third is opening again.
    gone->setSourceState(SourceMissing);
    opening->setInitState(InitOpening);
    const QColor white(255, 255, 255), red(255, 0, 0);
    const QColor plain = QTreeWidgetItem().foreground(1).color();
    const QList<Row> expected = {{"opening.mp4", "25:00:00", white}, {"deleted.mp4", "00:01:35", red},
                                 {"late.png", "00:00:05", plain}};
    EXPECT_EQ(shownRows(playlist, "playlist_in_use.png"), expected);
}

TEST_F(PlayListPropertyPage, AnEmptyListOrNoListShowsAnEmptyTree)
{
    VPlayListMediaItem* playlist = PlayListLibrary::addPlayList(VSafeObjectRegistry::createGuid(), st_PlayListParam{});
    ASSERT_NE(playlist, nullptr);
    EXPECT_TRUE(shownRows(playlist, nullptr).isEmpty());
    EXPECT_TRUE(shownRows(nullptr, nullptr).isEmpty());
}
