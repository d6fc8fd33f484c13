// The play list's entries and positions, driven on the test thread (which
// stands in for the render thread); its playback runs in the host tests.
#include "engine/player/filerender.h"
#include "engine/player/playlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellumar::test {
namespace {

// Three entries with ids 1 to 3 at indexes 0 to 2. With the default length they cover 0 to 9999,
// 10000 to 19999 and 20000 to 29999, a period of 30000. The struct keeps its own reference to each
// file, so files stays usable after an entry is removed from the list.
struct ListOfThree {
    CPlaylist* list = new CPlaylist(PlaylistPlayerAccess{});
    std::vector<CFileRender*> files;

    explicit ListOfThree(std::int64_t length = 10000)
    {
        for (int id = 1; id <= 3; ++id) {
            auto* file = new CFileRender;
            file->SetName(u"/no/such/clip.mp4");
            PLAY_PROPERTY pp{};
            pp.llPlayTime = length;
            // The id is passed by pointer, so the call gets a copy and not the loop counter.
            std::int32_t entryId = id;
            EXPECT_EQ(list->AddFileWithPlayProperty(file, pp, &entryId), S_OK);
            files.push_back(file);
        }
    }
    ~ListOfThree()
    {
        // The list gives up its references first, then the struct drops its own.
        list->Release();
        for (CFileRender* f : files)
            f->Release();
    }
};

// 65000 is two periods of 30000 plus 5000, so it lands 5000 into index 0; 25000 is 5000 into index
// 2. A negative position goes to the start of the list, and 10000 already belongs to index 1, not
// to the end of index 0.
TEST(Playlist, SeekFindsTheEntryAndWrapsAtThePeriod)
{
    struct Case {
        std::int64_t position;
        int index;
        // -1 where the seek lands on an entry's start: no position is left to wait for.
        std::int64_t within;
    };
    for (const Case c : {Case{25000, 2, 5000}, Case{65000, 0, 5000}, Case{-5, 0, -1}, Case{10000, 1, -1},
                         Case{29999, 2, 9999}}) {
        // A new list for each case, so no target or pending seek carries over.
        ListOfThree three;
        ASSERT_EQ(three.list->Seek(c.position, 0), S_OK);
        EXPECT_EQ(three.list->targetIndex(), c.index) << c.position;
        // A position inside an entry that has not opened yet waits for its open.
        EXPECT_EQ(three.list->pendingSeekPosition(), c.within) << c.position;
        std::int64_t duration = 0;
        three.list->GetDuration(&duration);
        EXPECT_EQ(duration, 30000);
    }
}

// Ids stay with their entries while indexes shift: after id 1 is removed, id 3 still finds the
// third file.
TEST(Playlist, IdsKeepTheirFilesWhenEntriesAreReplacedOrRemoved)
{
    ListOfThree three;
    CPlaylist* list = three.list;
    IOstrevaneFile* file = nullptr;
    ASSERT_EQ(list->RemoveFile(1), S_OK);
    // An id that is already gone gives S_FALSE, which SUCCEEDED() counts as success; callers have
    // to compare with S_OK.
    EXPECT_EQ(list->RemoveFile(1), S_FALSE);
    ASSERT_EQ(list->GetFile(3, &file), S_OK);
    EXPECT_EQ(file, static_cast<IOstrevaneFile*>(three.files[2]));
    std::int32_t count = 0;
    list->GetFileCount(&count);
    EXPECT_EQ(count, 2);

    // The same id again replaces its entry; the new one goes to the end.
    auto* replacement = new CFileRender;
    PLAY_PROPERTY pp{};
    pp.llPlayTime = 1234;
    std::int32_t id = 2;
    ASSERT_EQ(list->AddFileWithPlayProperty(replacement, pp, &id), S_OK);
    replacement->Release(); // the list holds it
    list->GetFileCount(&count);
    // Still 2: the old entry with id 2 went when the new one came.
    EXPECT_EQ(count, 2);
    ASSERT_EQ(list->GetFile(2, &file), S_OK);
    EXPECT_EQ(file, static_cast<IOstrevaneFile*>(replacement));
    PLAY_PROPERTY back{};
    ASSERT_EQ(list->GetFilePlayProperty(2, &back), S_OK);
    EXPECT_EQ(back.llPlayTime, 1234);
    // Seeking past the first remaining entry (10000 long) lands in the replacement, now last.
    list->Seek(10500, 0);
    // Id 3 now covers 0 to 9999 and the replacement 10000 to 11233, so 10500 is 500 into index 1.
    EXPECT_EQ(list->targetIndex(), 1);

    // Answers to an unknown id differ by method: switching and asking for the position fail with
    // E_FAIL, the others give S_FALSE.
    EXPECT_EQ(list->GetFile(9, &file), S_FALSE);
    EXPECT_EQ(list->GetFilePlayProperty(9, &back), S_FALSE);
    EXPECT_EQ(list->SetFilePlayProperty(9, &back), S_FALSE);
    EXPECT_EQ(list->SwitchPlayFile(9), E_FAIL);
    EXPECT_EQ(list->SeekPlayFile(9, 0), S_FALSE);
    std::int64_t position = 0;
    EXPECT_EQ(list->GetFilePosition(9, &position), E_FAIL);
    std::int32_t none = 0;
    EXPECT_EQ(list->AddFile(nullptr, &none), S_FALSE);
    EXPECT_EQ(list->AddFile(three.files[0], nullptr), S_FALSE);
}

TEST(Playlist, RemovingTheTargetEntryKeepsThePositionInsideTheList)
{
    ListOfThree three;
    three.list->Seek(25000, 0);
    ASSERT_EQ(three.list->targetIndex(), 2);
    ASSERT_EQ(three.list->RemoveFile(3), S_OK);
    // Removing the target leaves none; the target does not slide to a neighbour.
    EXPECT_EQ(three.list->targetIndex(), -1);
    EXPECT_TRUE(three.list->IsSeeked()) << "no switch is left pending on a removed entry";
    // Two entries are left, a period of 20000, so 15000 is inside id 2 at index 1. Removing id 1
    // in front of it then moves the target to index 0.
    three.list->Seek(15000, 0);
    EXPECT_EQ(three.list->targetIndex(), 1);
    ASSERT_EQ(three.list->RemoveFile(1), S_OK);
    EXPECT_EQ(three.list->targetIndex(), 0) << "the target moves down with its entry";
}

TEST(Playlist, PlayStatesWithoutAnItem)
{
    ListOfThree three;
    CPlaylist* list = three.list;
    std::int32_t status = 0;
    list->GetPlayStatus(&status);
    // A list that was never played reports -1, not stopped or closed.
    EXPECT_EQ(status, -1);
    list->Pause(0);
    list->GetPlayStatus(&status);
    EXPECT_EQ(status, -1) << "pausing a list that does not play changes nothing";
    list->Play(0);
    list->GetPlayStatus(&status);
    EXPECT_EQ(status, kStatusPlaying);
    // Plays do not add up: after two of them a single Pause() is enough.
    list->Play(0);
    list->Pause(0);
    list->GetPlayStatus(&status);
    EXPECT_EQ(status, kStatusPaused);
    list->Stop(0);
    list->GetPlayStatus(&status);
    EXPECT_EQ(status, kStatusStopped);
    EXPECT_EQ(list->Open(0), E_FAIL);
    EXPECT_EQ(list->Close(), S_OK);
    list->GetPlayStatus(&status);
    EXPECT_EQ(status, kStatusClosed);
    EXPECT_EQ(list->Clear(), S_FALSE) << "without the player object";
    // Starts at -1 so that the 0 must come from the call; the list is empty although Clear()
    // answered S_FALSE.
    std::int32_t count = -1;
    list->GetFileCount(&count);
    EXPECT_EQ(count, 0);
}

} // namespace
} // namespace pellumar::test
