// The play-list item: its entries' play times and running totals, the wait
// on a medium still opening, its source state, its stored forms and the
// engine play lists it makes.

#include "media/filemediaitem.h"
#include "media/playlistengine.h"
#include "media/playlistmediaitem.h"
#include "tests/media/fakeplaylistengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Owns the media and lists a case makes, so case bodies can work with raw pointers. googletest
// builds a new fixture for each test, so the fake engine and both vectors start out fresh every
// time.
class PlayListItem : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A list is told of state changes in its entries, so the lists are destroyed while their
        // media are still alive.
        m_lists.clear();
        m_media.clear();
        // The wait is a static setting shared by all lists, so a case that changes it would
        // otherwise slow down or shorten the waits in later cases.
        VPlayListMediaItem::setEntryOpenWaitMs(m_savedWait);
        // Delivers events still queued by this case, so that they do not run in the middle of the
        // next one.
        QCoreApplication::sendPostedEvents();
    }
    // A ready video of that path (not in any library).
    VFileMediaItem* clip(const QString& path, int type = MediaType::Video)
    {
        // The item starts ready so that addEntry need not wait for it, and it gets a size because
        // a list takes its own from its first entry. m_media holds the shared pointer that keeps
        // the returned raw pointer valid until TearDown.
        auto item = std::make_shared<VFileMediaItem>(type, VSafeObjectRegistry::createGuid(), path);
        item->setInitState(InitReady);
        item->info().width = 320;
        item->info().height = 180;
        m_media.push_back(item);
        return item.get();
    }
    VPlayListMediaItem* list(const QString& name = QStringLiteral("Show"))
    {
        m_lists.push_back(std::make_unique<VPlayListMediaItem>(VSafeObjectRegistry::createGuid(), name));
        return m_lists.back().get();
    }

    // Declared first and so destroyed last: the engine outlives the media and the lists.
    PlayListFakeEngine m_engine;
    // The lists go before the media they observe.
    std::vector<std::shared_ptr<VFileMediaItem>> m_media;
    std::vector<std::unique_ptr<VPlayListMediaItem>> m_lists;
    // Read while the fixture is being constructed, before a test body can change the setting.
    int m_savedWait = VPlayListMediaItem::entryOpenWaitMs();
};

}  // namespace

TEST_F(PlayListItem, PlayTimesAreWholeSecondsAndTheTimeFindsItsEntry)
{
    VPlayListMediaItem* p = list();
    EXPECT_EQ(p->entryIndexAt(0), -1) << "no entries";
    // Play times are cut down to whole seconds, not rounded: 2500 becomes 2000 and 3999 becomes
    // 3000. The total is summed from the cut values, giving 5000 rather than 6499.
    p->addEntry(clip("/clips/a.mp4"), 2500);
    p->addEntry(clip("/clips/b.mp4"), 3999);
    EXPECT_EQ(p->entries().at(0)->playTime, 2000);
    EXPECT_EQ(p->entries().at(1)->playTime, 3000);
    EXPECT_EQ(p->totalPlayTime(), 5000);
    EXPECT_EQ(p->info().width, 320) << "the size of the first entry";
    // The end of an entry still belongs to it: with totals of 2000 and 5000, time 2000 finds entry
    // 0 and 2001 finds entry 1. A time past the total stays on the last entry.
    const struct
    {
        qint64 at;
        int index;
    } cases[] = {{0, 0}, {1999, 0}, {2000, 0}, {2001, 1}, {5000, 1}, {99999, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(p->entryIndexAt(c.at), c.index) << "at " << c.at;
}

TEST_F(PlayListItem, RunningTotalsHoldPast32Bits)
{
    VPlayListMediaItem* p = list();
    // Three entries of about 35 days each: the totals pass 2^31 ms at once.
    const qint64 longEntry = 3'000'000'000LL;
    for (const char* name : {"/clips/a.mp4", "/clips/b.mp4", "/clips/c.mp4"})
        p->addEntry(clip(name), longEntry);
    // The sum is 9,000,000,000 ms, which passes 2^32 as well, so a 32-bit step anywhere in the
    // running totals would show up here.
    EXPECT_EQ(p->totalPlayTime(), 3 * longEntry);
    EXPECT_EQ(p->entryIndexAt(longEntry + 1), 1);
    EXPECT_EQ(p->entryIndexAt(2 * longEntry + 1), 2);
    EXPECT_EQ(p->playTimeBefore(3, 5), 3 * longEntry + 5);
}

TEST_F(PlayListItem, TimeBeforeAnEntryCountsOnlyPlayableMedia)
{
    VPlayListMediaItem* p = list();
    VFileMediaItem* damaged = clip("/clips/damaged.mp4");
    p->addEntry(damaged, 4000);
    p->addEntry(clip("/clips/b.mp4"), 6000);
    // The type is cleared after the entry was added, so what counts as playable has to be decided
    // when the time is asked for. The damaged entry's 4000 drops out, leaving 6000 plus the offset
    // of 100.
    damaged->info().type = 0;
    EXPECT_EQ(p->playTimeBefore(2, 100), 6100);
    EXPECT_EQ(p->playTimeBefore(9, 0), 6000) << "fewer entries than asked";
    EXPECT_TRUE(p->hasValidEntry());
}

TEST_F(PlayListItem, AnOpeningMediumIsWaitedForABoundedTimeAndAGoneOneAddsNothing)
{
    VPlayListMediaItem::setEntryOpenWaitMs(400);
    VPlayListMediaItem* p = list();

    // Never leaves opening: the entry goes in once the wait is over.
    VFileMediaItem* stuck = clip("/clips/stuck.mp4");
    stuck->setInitState(InitOpening);
    QElapsedTimer took;
    took.start();
    p->addEntry(stuck, 2000);
    // The lower bound shows that addEntry really waited. The upper one is generous so that a slow
    // machine does not fail the case.
    EXPECT_GE(took.elapsed(), 400);
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_EQ(p->entryCount(), 1);

    // Opens while waited for: the wait ends with it.
    VFileMediaItem* slow = clip("/clips/slow.mp4");
    slow->setInitState(InitOpening);
    // With a limit of 60 seconds, returning in under 30 can only mean that the state change ended
    // the wait.
    VPlayListMediaItem::setEntryOpenWaitMs(60000);
    // addEntry blocks this thread, so the timer can fire only if the wait keeps processing events.
    QTimer::singleShot(100, slow, [slow] { slow->setInitState(InitReady); });
    took.restart();
    p->addEntry(slow, 2000);
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_EQ(p->entryCount(), 2);

    // Goes away while waited for: nothing is added and nothing is touched.
    auto doomed = std::make_shared<VFileMediaItem>(MediaType::Video, VSafeObjectRegistry::createGuid(), "/clips/x.mp4");
    // Made by hand rather than with clip(), because m_media would keep a second reference and the
    // medium could not go away.
    doomed->setInitState(InitOpening);
    // After the reset below, the heap-held pointer is the sole owner. Deleting it from the timer
    // destroys the medium in the middle of the wait.
    auto* holder = new std::shared_ptr<VFileMediaItem>(doomed);
    doomed.reset();
    QTimer::singleShot(100, [holder] { delete holder; });
    took.restart();
    // The raw pointer is taken before the wait starts. Once the call returns, both it and holder
    // dangle, so only the list is examined.
    p->addEntry(holder->get(), 2000);
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_EQ(p->entryCount(), 2);
    // The 4000 is 2000 each from the stuck and the slow medium.
    EXPECT_EQ(p->totalPlayTime(), 4000);
}

TEST_F(PlayListItem, AMissingOrFailedEntryMakesTheListMissing)
{
    VPlayListMediaItem* p = list();
    VFileMediaItem* a = clip("/clips/a.mp4");
    VFileMediaItem* b = clip("/clips/b.mp4");
    p->addEntry(a, 1000);
    p->addEntry(b, 1000);
    // The state is worked out once on request. The changes after this must reach the list by
    // themselves, as no further update is asked for.
    p->updateSourceState();
    EXPECT_EQ(p->sourceState(), SourcePresent);
    b->setSourceState(SourceMissing);
    EXPECT_EQ(p->sourceState(), SourceMissing) << "the list hears of its entries";
    b->setSourceState(SourcePresent);
    EXPECT_EQ(p->sourceState(), SourcePresent);
    // The source of this entry is still present, so a failed opening alone is enough to make the
    // list missing.
    a->setInitState(InitFailed);
    EXPECT_EQ(p->sourceState(), SourceMissing);
    EXPECT_EQ(p->initState(), InitReady) << "the list itself stays ready";
}

TEST_F(PlayListItem, TheRecordAndTheItemWriteTheirKeysAndReadEveryChild)
{
    VPlayListMediaItem* p = list("Evening");
    VFileMediaItem* a = clip("/clips/a.mp4");
    p->addEntry(a, 2000);
    p->setMatchingSystemTime(true);

    VDataPack saved;
    p->save(saved);
    EXPECT_EQ(saved.name(), "playlist");
    QStringList keys;
    saved.forEachAttribute([&](const QString& k, const QVariant&) { keys << k; });
    // The keys are compared as an ordered list, so a change in the order of writing fails as well
    // as a missing key.
    EXPECT_EQ(keys, QStringList({"name", "resourceid", "width", "height", "playtime", "matchingSystemTime",
                                 "useSamePlayTime"}));
    EXPECT_EQ(saved.attribute("playtime").toLongLong(), 2000);
    ASSERT_EQ(saved.childCount(), 1);
    QStringList fileKeys;
    saved.childAt(0).forEachAttribute([&](const QString& k, const QVariant&) { fileKeys << k; });
    EXPECT_EQ(fileKeys, QStringList({"type", "name", "resourceid", "path", "width", "height", "duration", "size"}));

    // Read back: a child of any name is an entry; an unknown medium keeps its
    // path with no media item; a missing duration is 0.
    VDataPack other;
    other.setName("clip");
    other.setAttribute("resourceid", "{no-such-medium}");
    other.setAttribute("path", "/clips/gone.mp4");
    saved.appendChild(other);
    st_PlayListParam record;
    record.load(saved);
    ASSERT_EQ(record.entries.size(), 2);
    // The medium is found again by its id as the same live object, although clip() puts it in no
    // library.
    EXPECT_EQ(record.entries.at(0).media, a);
    EXPECT_EQ(record.entries.at(0).playTime, 2000);
    EXPECT_EQ(record.entries.at(1).media, nullptr);
    EXPECT_EQ(record.entries.at(1).path, "/clips/gone.mp4");
    EXPECT_EQ(record.entries.at(1).playTime, 0);
    EXPECT_TRUE(record.matchingSystemTime);
    EXPECT_FALSE(record.useSamePlayTime);

    // Saving the record skips the entry without a live medium.
    VDataPack again;
    // Two entries were read but one child is written: the entry for the unknown medium has only a
    // path.
    record.save(again);
    EXPECT_EQ(again.childCount(), 1);
}

TEST_F(PlayListItem, SettingsReplaceTheEntriesAndAnEmptyRecordEmptiesTheList)
{
    VPlayListMediaItem* p = list();
    p->addEntry(clip("/clips/a.mp4"), 2000);
    int changed = 0;
    QObject::connect(p, &VPlayListMediaItem::entriesChanged, [&changed] { ++changed; });

    st_PlayListParam record;
    record.name = "Renamed";
    record.useSamePlayTime = true;
    st_PlayListParam::_PlayItemInfo entry;
    entry.media = clip("/clips/b.mp4");
    entry.playTime = -5000;  // a damaged record: plays nothing, never a negative total
    // The list receives a copy, so the same variable can be refilled for the next entry.
    record.entries << entry;
    entry.media = clip("/clips/c.mp4");
    entry.playTime = 7000;
    record.entries << entry;
    p->setParam(record);
    EXPECT_EQ(p->name(), "Renamed");
    EXPECT_TRUE(p->useSamePlayTime());
    EXPECT_EQ(p->entryCount(), 2);
    // The negative time counts as 0, so the total is 0 + 7000.
    EXPECT_EQ(p->totalPlayTime(), 7000);
    // Replacing the entries is announced once for the whole record, not once per entry.
    EXPECT_EQ(changed, 1);

    // A default record also resets the size that the list had taken from its first entry.
    p->setParam(st_PlayListParam());
    EXPECT_EQ(p->entryCount(), 0);
    EXPECT_EQ(p->totalPlayTime(), 0);
    EXPECT_EQ(p->info().width, 0);
    EXPECT_EQ(p->info().height, 0);
}

TEST_F(PlayListItem, EachUserGetsAnEnginePlayListOfFixedLengthEntries)
{
    VPlayListMediaItem* p = list();
    p->addEntry(clip("/clips/a.mp4"), 2000);
    p->addEntry(clip("/clips/b.png", MediaType::Picture), 5000);
    VCoreMediaUser user;
    VEngineObject* core = user.acquireCore(p);
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(m_engine.isPlayList(core));
    EXPECT_FALSE(p->isCoreEmpty(core));
    const QString name = m_engine.nameOf(core);
    // The play times reach the engine as fixed lengths. The last argument is what differs between
    // the two calls: 0 for the video and 1 for the picture.
    EXPECT_TRUE(m_engine.calls.contains("addPlayListFile(" + name + ",/clips/a.mp4,2000,1,0)"))
        << m_engine.calls.join('\n').toStdString();
    EXPECT_TRUE(m_engine.calls.contains("addPlayListFile(" + name + ",/clips/b.png,5000,1,1)"));
    // No entry is current until the engine has switched to one. The index is then read per engine
    // object, since each user has its own.
    EXPECT_EQ(p->currentEntry(core), -1);
    ASSERT_EQ(m_engine.switchPlayListEntry(core, 1), 0);
    EXPECT_EQ(p->currentEntry(core), 1);

    // From here on, core serves only as a key for asking the list and the fake, which still keeps
    // its record of the object and can report the reference count.
    user.releaseAllCores();
    EXPECT_TRUE(p->isCoreEmpty(core));
    EXPECT_TRUE(m_engine.calls.contains("removePlayList(" + name + ")"));
    ASSERT_NE(m_engine.media(core), nullptr);
    EXPECT_EQ(m_engine.media(core)->refs, 0) << "the list's reference is given back";
}
