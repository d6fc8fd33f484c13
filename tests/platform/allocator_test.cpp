// Giving freed memory back: a picture-sized block freed inside an arena (as
// the allocator places them once a larger block has been freed) stays
// resident until the memory is given back, and leaves it then; the block's
// place is the allocator's again and serves the next allocation.
#include "platform/allocator.h"

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Called through these, the allocations are not left out by the compiler
// (which may drop a block that is made and freed unread).
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

// Resident pages of the whole pages inside [begin, begin + bytes).
long residentPages(char* begin, std::size_t bytes)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    if (last <= first)
        return 0;
    std::vector<unsigned char> in((last - first) / page);
    if (::mincore(reinterpret_cast<void*>(first), last - first, in.data()) != 0)
        return -1;
    long n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

}  // namespace

TEST(Allocator, APictureFreedInsideAnArenaLeavesMemoryOnceItIsGivenBack)
{
    constexpr std::size_t kPicture = 1920 * 1088 * 4;
    // A decoder thread of its own, as the players have.
    std::thread([&] {
        // A large block freed first: from then on the C library cuts blocks
        // of picture size from the arena instead of mapping them on their own.
        void* large = allocate(std::size_t(30) << 20);
        ASSERT_NE(large, nullptr);
        std::memset(large, 1, std::size_t(30) << 20);
        release(large);

        char* picture = static_cast<char*>(allocate(kPicture));
        ASSERT_NE(picture, nullptr);
        // The next picture, still in use: made after the first one (either
        // from the arena's top, above it, or both from space freed before),
        // it keeps the first one from being the arena's top, which is given
        // back by other rules.
        char* after = static_cast<char*>(allocate(kPicture));
        ASSERT_NE(after, nullptr);
        std::memset(picture, 1, kPicture);
        std::memset(after, 1, kPicture);
        release(picture);
        // Inside the arena: still mapped and resident, though freed.
        const long kept = residentPages(picture + 4096, kPicture - 4096);
        ASSERT_GT(kept, 0) << "the freed picture was not kept in an arena";

        OstPlatform::giveFreedMemoryBack();
        const long left = residentPages(picture + 4096, kPicture - 4096);
        EXPECT_LE(left, kept / 100) << kept << " pages resident before, " << left << " after";

        // Memory given back serves the next picture as before.
        char* next = static_cast<char*>(allocate(kPicture));
        ASSERT_NE(next, nullptr);
        std::memset(next, 2, kPicture);
        EXPECT_EQ(next[kPicture - 1], 2);
        release(next);
        release(after);
    }).join();
}

// Picture-sized blocks a thread frees go back to the system at once, even
// after a larger block was freed before them (which, left to the C library's
// own rule, moves such blocks into the arenas for the rest of the run). Run in
// a child process: the setting holds for the whole process.
TEST(AllocatorDeathTest, PictureSizedBlocksFreedByAThreadGoBackToTheSystem)
{
    if (std::getenv("MALLOC_MMAP_THRESHOLD_"))
        GTEST_SKIP() << "MALLOC_MMAP_THRESHOLD_ is set: the environment's threshold holds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t sizes[] = {
        std::size_t(OstPlatform::kOwnMappingBytes),  // the smallest block with a mapping of its own
        640 * 368 * 3 / 2,                            // a 640x360 picture of the preview (4:2:0)
        1280 * 720 * 4,                               // a 1280x720 picture in RGBA
        1920 * 1088 * 3 / 2,                          // a 1920x1088 picture (4:2:0)
        std::size_t(3840) * 2160 * 4,                 // a 3840x2160 picture in RGBA
    };
    EXPECT_EXIT(
        {
            int failures = OstPlatform::mapPictureSizedBlocksOnTheirOwn() ? 0 : 100;
            // A decoder thread of its own, as the players have.
            std::thread([&] {
                // A large block freed first: the C library's own rule would
                // then cut every smaller block from the arena.
                char* large = static_cast<char*>(allocate(std::size_t(30) << 20));
                std::memset(large, 1, std::size_t(30) << 20);
                release(large);
                for (const std::size_t bytes : sizes) {
                    const std::size_t before = mallinfo2().hblkhd;
                    char* block = static_cast<char*>(allocate(bytes));
                    std::memset(block, 1, bytes);
                    const std::size_t held = mallinfo2().hblkhd;
                    release(block);
                    const std::size_t after = mallinfo2().hblkhd;
                    if (held < before + bytes)
                        failures += 1;  // cut from an arena
                    if (after + bytes > held)
                        failures += 10;  // the freed block stayed with the process
                }
            }).join();
            std::_Exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

// The arenas' figures move with what a player's thread makes and frees there
// (blocks below the own-mapping size), and stand while nothing is made or
// freed: the program gives memory back only after such a move.
TEST(Allocator, TheArenasMoveWhenBlocksAreMadeOrFreedAndStandOtherwise)
{
    constexpr std::size_t kChange = std::size_t(1) << 20;
    const OstPlatform::ArenaFigures start = OstPlatform::arenaFigures();
    EXPECT_FALSE(OstPlatform::arenasMoved(start, OstPlatform::arenaFigures(), kChange));

    // Forty blocks of 100 KiB, each in an arena (below the own-mapping size).
    std::vector<char*> blocks;
    for (int i = 0; i < 40; ++i) {
        blocks.push_back(static_cast<char*>(allocate(100 * 1024)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, 100 * 1024);
    }
    const OstPlatform::ArenaFigures made = OstPlatform::arenaFigures();
    EXPECT_TRUE(OstPlatform::arenasMoved(start, made, kChange)) << made.inUse << " bytes in use, " << start.inUse << " before";
    // Every second one freed: the free blocks stay in the arena.
    for (std::size_t i = 0; i < blocks.size(); i += 2)
        release(blocks[i]);
    const OstPlatform::ArenaFigures freed = OstPlatform::arenaFigures();
    EXPECT_TRUE(OstPlatform::arenasMoved(made, freed, kChange)) << freed.free << " bytes free, " << made.free << " before";
    EXPECT_FALSE(OstPlatform::arenasMoved(freed, OstPlatform::arenaFigures(), kChange));
    for (std::size_t i = 1; i < blocks.size(); i += 2)
        release(blocks[i]);
}
