// The play-progress row of a play list on the real engine: the list's own
// widget and one widget per entry, the entry widgets following the entry the
// engine plays, a click on an entry's play button switching the list to it
// through the play-list entry command, drags of the list's bar and of an
// entry's bar seeking the list to the matching list time, and the current
// entry's button pausing the list.
#include "playprogressfixture.h"

#include "commands/playlistcommands.h"
#include "commands/programcommands.h"
#include "commands/programfileplayback.h"
#include "commands/programfileservices.h"
#include "engine/playrecords.h"
#include "media/filemediaitem.h"
#include "media/mediamanager.h"
#include "media/playlistmediaitem.h"
#include "ui/uilib/toolbutton.h"

#include <QVBoxLayout>

#include <cstdlib>

using namespace playprogresstest;

namespace {

constexpr qint64 kEntryMs = 5000;

VUILIB::VToolButton* playButtonOf(VUILIB::VProgressWidget* widget)
{
    return widget ? widget->findChild<VUILIB::VToolButton*>() : nullptr;
}

struct ShownPage
{
    ShownPage()
    {
        page = new VPlayProgressPage(&host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host.resize(338, 520);
        host.show();
    }
    QWidget host;
    VPlayProgressPage* page;
};

void saveShot(QWidget* widget, const char* name)
{
    enginetest::drain();
    enginetest::drain();
    widget->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

class PlayProgressPlayList : public PlayProgressTest
{
protected:
    // The engine's entry switch of the play-list entry command, as start-up installs it.
    void SetUp() override
    {
        PlayProgressTest::SetUp();
        m_savedServices = programFileCommandServices();
        CmdImpl::Media::installPlayListCommandServices();
    }
    void TearDown() override
    {
        updateProgramFileCommandServices([this](VProgramFileCommandServices& s) { s = m_savedServices; });
        PlayProgressTest::TearDown();
    }

    // The entries the engine played, in order, until it plays target (or the wait ends).
    static QList<int> enginePlaysUntil(VPlayListMediaItem* list, VProgramFileItemBase* item, int target)
    {
        QList<int> seen;
        waitFor([&] {
            const int entry = list->currentEntry(item->engineMedia());
            if (entry >= 0 && (seen.isEmpty() || seen.last() != entry))
                seen << entry;
            return entry == target;
        });
        return seen;
    }

    // Clips of 7 s each, ready in the library.
    QList<VMediaItemBase*> clips(int count)
    {
        QList<VMediaItemBase*> made;
        for (int i = 0; i < count; ++i)
            made << libraryClip(QStringLiteral("entry%1").arg(i), 7);
        if (made.contains(nullptr))
            return {};
        const bool ready = waitFor([&] {
            for (VMediaItemBase* clip : made)
                if (!VMediaManager::isAlive(clip) || clip->initState() != InitReady)
                    return false;
            return true;
        });
        return ready ? made : QList<VMediaItemBase*>();
    }

private:
    VProgramFileCommandServices m_savedServices;

protected:

    // A play list of the clips, each played kEntryMs, made through its command.
    static VPlayListMediaItem* playList(const QList<VMediaItemBase*>& media)
    {
        st_PlayListParam record;
        record.name = QStringLiteral("Entries");
        for (VMediaItemBase* clip : media) {
            st_PlayListParam::_PlayItemInfo entry;
            entry.media = clip;
            entry.playTime = kEntryMs;
            record.entries << entry;
        }
        auto add = std::make_shared<CmdImpl::Media::AddPlaylist>(VSafeObjectRegistry::createGuid(), record);
        return dynamic_cast<VPlayListMediaItem*>(VCMD::runCommand(add).cast<VMediaItemBase*>());
    }

    // A play list of three ready clips (given back in media); null when one is missing.
    VPlayListMediaItem* listOfThreeClips(QList<VMediaItemBase*>& media)
    {
        media = clips(3);
        return media.size() == 3 ? playList(media) : nullptr;
    }

    // The list placed in a new program on air (given back in program).
    static VProgramFileItemBase* placeOnAir(VPlayListMediaItem* list, VProgramItem*& program)
    {
        program = makeProgram(1, QStringLiteral("On air"));
        return program ? place(list, program) : nullptr;
    }

    // The entry numbers of the widgets marked playing.
    static QList<int> playingEntries(VPlayProgressItem* row)
    {
        QList<int> playing;
        for (VUILIB::VProgressWidget* widget : row->progressWidgets())
            if (widget != row->playListWidget() && widget->getPlayStatus())
                playing << widget->getIndex();
        return playing;
    }

    // Waits until the engine plays entry and the row shows it as the only entry playing.
    static bool followsEntry(VPlayListMediaItem* list, VProgramFileItemBase* item, VPlayProgressItem* row, int entry)
    {
        return waitFor([&] {
            return list->currentEntry(item->engineMedia()) == entry && playingEntries(row) == QList<int>{entry} &&
                   row->currentEntry() == row->entryWidget(entry);
        });
    }

    static qint64 lastSeekTarget(const RecordingLink& link, QString* guid = nullptr)
    {
        const auto seeks = link.ofType(CmdImpl::ProgramFile::Seek::Type);
        if (seeks.empty())
            return -1;
        QString g;
        qint64 target = -1;
        VDataPack::unpackArgs(seeks.back()->arguments(), g, target);
        if (guid)
            *guid = g;
        return target;
    }
};

}  // namespace

TEST_F(PlayProgressPlayList, RowsFollowAPlayListOnTheRealEngine)
{
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    QList<VMediaItemBase*> media;
    VPlayListMediaItem* list = listOfThreeClips(media);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entryCount(), 3);
    VProgramItem* program = nullptr;
    VProgramFileItemBase* item = placeOnAir(list, program);
    ASSERT_NE(item, nullptr);

    // The list's own widget (kind 1), then one indented widget per entry (kind 2).
    ASSERT_EQ(page->outputRows().size(), 1);
    VPlayProgressItem* row = page->outputRows().first();
    VUILIB::VProgressWidget* whole = row->playListWidget();
    ASSERT_NE(whole, nullptr);
    const QList<VUILIB::VProgressWidget*> widgets = row->progressWidgets();
    ASSERT_EQ(widgets.size(), 4);
    EXPECT_EQ(widgets.first(), whole);
    EXPECT_EQ(whole->getProgressInfo().type, 1);
    EXPECT_EQ(whole->getName(), item->record().name);
    for (int i = 0; i < 3; ++i) {
        VUILIB::VProgressWidget* entry = row->entryWidget(i);
        ASSERT_NE(entry, nullptr) << "entry " << i;
        EXPECT_EQ(widgets.at(i + 1), entry);
        const VUILIB::_ProgressInfo& info = entry->getProgressInfo();
        EXPECT_EQ(info.type, 2);
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(info.name, media.at(i)->name());
        EXPECT_EQ(info.resourceId, media.at(i)->guid());
        EXPECT_EQ(info.playTime, std::uint64_t(kEntryMs));
        EXPECT_EQ(info.leftMargin, 15);
        EXPECT_TRUE(info.playable);
    }

    // The program plays: the entry rows follow the entry the engine plays, one at a time.
    ASSERT_TRUE(waitFor([&] { return item->isLoaded(); }));
    VCMD::runCommand(std::make_shared<CmdImpl::Program::PlayPause>(program, true, api->alignedTime(2)));
    ASSERT_TRUE(followsEntry(list, item, row, 0)) << "playing " << playingEntries(row).size();
    ASSERT_TRUE(waitFor([&] { return row->entryWidget(0)->getOffsetTime() > 500; }));
    ASSERT_TRUE(followsEntry(list, item, row, 1));
    EXPECT_EQ(row->refreshInterval(), VPlayProgressItem::kPlayingIntervalMs);
    // The list's widget shows the list time, the entry's the time inside it; the others stand at 0.
    ASSERT_TRUE(waitFor([&] {
        return whole->getOffsetTime() > std::uint64_t(kEntryMs) + 300 && row->entryWidget(1)->getOffsetTime() > 300 &&
               row->entryWidget(1)->getOffsetTime() < std::uint64_t(kEntryMs);
    })) << "list " << whole->getOffsetTime() << " entry " << row->entryWidget(1)->getOffsetTime();
    EXPECT_EQ(row->entryWidget(0)->getOffsetTime(), 0u);
    EXPECT_EQ(row->entryWidget(2)->getOffsetTime(), 0u);
    saveShot(&shown.host, "playprogress_playlist_second_entry.png");
    ASSERT_TRUE(followsEntry(list, item, row, 2));

    // A click on the first entry's play button switches the list to it through the entry command.
    VUILIB::VToolButton* first = playButtonOf(row->entryWidget(0));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isEnabled());
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !link.ofType(CmdImpl::ProgramFile::PlayListSpecifyPlayPause::Type).empty(); }));
    {
        QString guid;
        bool play = false;
        int entry = -1;
        qint64 time = 0;
        const VCMD::CommandPtr last = link.ofType(CmdImpl::ProgramFile::PlayListSpecifyPlayPause::Type).back();
        VDataPack::unpackArgs(last->arguments(), guid, play, entry, time);
        EXPECT_EQ(guid, item->guid());
        EXPECT_TRUE(play);
        EXPECT_EQ(entry, 0);
    }
    ASSERT_TRUE(followsEntry(list, item, row, 0));
    EXPECT_EQ(item->state(), pellumar::kStatusPlaying);

    // The current entry's button pauses the list as it stands (no switch): the rows stop.
    link.clear();
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return item->state() == pellumar::kStatusPaused; })) << "state " << item->state();
    EXPECT_TRUE(link.ofType(CmdImpl::ProgramFile::PlayListSpecifyPlayPause::Type).empty());
    EXPECT_FALSE(link.ofType(CmdImpl::ProgramFile::PlayPause::Type).empty());
    ASSERT_TRUE(waitFor([&] { return playingEntries(row).isEmpty(); }));
    EXPECT_EQ(row->refreshInterval(), VPlayProgressItem::kIdleIntervalMs);
    // Paused, the row reads no more positions once they stand; the seek below
    // shows through the list's own change of state.
    ASSERT_TRUE(waitFor([&] { return !row->refreshing(); }));

    // A drag of the second entry's bar to its middle seeks the paused list to
    // the list time of that place: the first entry's time plus half of its own.
    dragBar(row->entryWidget(1), 0.5);
    ASSERT_TRUE(waitFor([&] { return lastSeekTarget(link) >= 0; }));
    QString guid;
    qint64 target = lastSeekTarget(link, &guid);
    EXPECT_EQ(guid, item->guid());
    EXPECT_NEAR(double(target), double(kEntryMs + kEntryMs / 2), kEntryMs / 50.0);
    EXPECT_EQ(row->currentEntry(), row->entryWidget(1));
    ASSERT_TRUE(waitFor([&] {
        return list->currentEntry(item->engineMedia()) == 1 && std::abs(item->position() - target) < 300 &&
               std::llabs(qint64(whole->getOffsetTime()) - target) < 300 &&
               std::llabs(qint64(row->entryWidget(1)->getOffsetTime()) - kEntryMs / 2) < 300;
    })) << "engine entry " << list->currentEntry(item->engineMedia()) << " at " << item->position() << ", list row "
        << whole->getOffsetTime() << ", entry row " << row->entryWidget(1)->getOffsetTime();
    EXPECT_EQ(row->entryWidget(0)->getOffsetTime(), 0u);
    EXPECT_EQ(item->state(), pellumar::kStatusPaused) << "a paused list stays paused";
    saveShot(&shown.host, "playprogress_playlist_paused_sought.png");

    // A drag of the list's bar picks the entry holding that list time.
    link.clear();
    dragBar(whole, 0.1);
    ASSERT_TRUE(waitFor([&] { return lastSeekTarget(link) >= 0; }));
    target = lastSeekTarget(link);
    EXPECT_NEAR(double(target), 0.1 * 3 * kEntryMs, kEntryMs / 20.0);
    EXPECT_EQ(row->currentEntry(), row->entryWidget(0));
    ASSERT_TRUE(waitFor([&] {
        return list->currentEntry(item->engineMedia()) == 0 && std::abs(item->position() - target) < 300;
    })) << "engine entry " << list->currentEntry(item->engineMedia()) << " at " << item->position();

    // The third entry's button plays the list from that entry, not from the second.
    link.clear();
    QTest::mouseClick(playButtonOf(row->entryWidget(2)), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !link.ofType(CmdImpl::ProgramFile::PlayListSpecifyPlayPause::Type).empty(); }));
    const QList<int> played = enginePlaysUntil(list, item, 2);
    EXPECT_EQ(played.value(played.size() - 1), 2);
    EXPECT_FALSE(played.contains(1)) << "the list went through the second entry";
    ASSERT_TRUE(followsEntry(list, item, row, 2));
    ASSERT_TRUE(waitFor([&] { return item->state() == pellumar::kStatusPlaying; })) << "state " << item->state();
}

namespace {

// An entry whose medium is gone gets no widget; the others keep their entry
// numbers, an entry's drag counts only the entries that play before it, and
// a drag of the list's bar picks its entry by the same count.
TEST_F(PlayProgressPlayList, AnEntryWhoseMediumIsGoneLeavesTheOthersOnTheirEntryNumbers)
{
    QList<VMediaItemBase*> media;
    VPlayListMediaItem* list = listOfThreeClips(media);
    ASSERT_NE(list, nullptr);
    {
        // A second entry whose medium goes away after it joined the list.
        auto gone = std::make_unique<VFileMediaItem>(MediaType::Video, VSafeObjectRegistry::createGuid(),
                                                     media.at(0)->path());
        gone->setInitState(InitReady);
        st_PlayListParam record = list->param();
        st_PlayListParam::_PlayItemInfo entry;
        entry.media = gone.get();
        entry.playTime = kEntryMs;
        record.entries.insert(1, entry);
        list->setParam(record);
        // It leaves the list as a medium goes: the list lets go of it first.
        list->disconnectCreator(gone.get());
    }
    ASSERT_EQ(list->entryCount(), 4);
    ASSERT_TRUE(list->entries().at(1)->media.isNull());
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    VProgramItem* program = nullptr;
    VProgramFileItemBase* item = placeOnAir(list, program);
    ASSERT_NE(item, nullptr);

    ASSERT_EQ(page->outputRows().size(), 1);
    VPlayProgressItem* row = page->outputRows().first();
    ASSERT_EQ(row->progressWidgets().size(), 4) << "the list and its three entries with media";
    EXPECT_EQ(row->entryWidget(1), nullptr);
    const int withMedia[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        const int entry = withMedia[i];
        SCOPED_TRACE(entry);
        VUILIB::VProgressWidget* widget = row->entryWidget(entry);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->getProgressInfo().index, entry);
        EXPECT_EQ(widget->getProgressInfo().resourceId, media.at(i)->guid());
    }

    // The last entry's middle: the two entries that play before it, plus half of it.
    dragBar(row->entryWidget(3), 0.5);
    ASSERT_TRUE(waitFor([&] { return lastSeekTarget(link) >= 0; }));
    EXPECT_NEAR(double(lastSeekTarget(link)), 2.5 * kEntryMs, kEntryMs / 20.0);
    EXPECT_EQ(row->currentEntry(), row->entryWidget(3));

    // A list time inside the second entry that plays (entry number 2).
    VUILIB::VProgressWidget* whole = row->playListWidget();
    const double length = double(whole->getProgressInfo().endTime - whole->getProgressInfo().startTime);
    ASSERT_GT(length, 0);
    link.clear();
    dragBar(whole, 1.5 * kEntryMs / length);
    ASSERT_TRUE(waitFor([&] { return lastSeekTarget(link) >= 0; }));
    const qint64 target = lastSeekTarget(link);
    EXPECT_GT(target, kEntryMs);
    EXPECT_LT(target, 2 * kEntryMs);
    EXPECT_EQ(row->currentEntry(), row->entryWidget(2)) << "list time " << target;
    saveShot(&shown.host, "playprogress_playlist_gone_entry.png");
}

}  // namespace
