// The program's allocator setting: a picture-sized block a thread frees goes
// back to the system at once, even after a larger block was freed before it
// (which, left to the C library's defaults, moves such blocks into the
// arenas, where what is freed stays with the process: a long show's memory
// climbed with every preplan switch).
#include "platform/allocator.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <malloc.h>

#include <gtest/gtest.h>

namespace {

struct Mapped
{
    std::size_t before = 0;
    std::size_t held = 0;
    std::size_t after = 0;
};

// The bytes the allocator holds in mappings of their own before a block of
// this size is allocated, while it is held, and once it is freed.
Mapped mappedAround(std::size_t bytes)
{
    Mapped m;
    m.before = mallinfo2().hblkhd;
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block)
        return m;
    std::memset(block, 1, bytes);
    m.held = mallinfo2().hblkhd;
    std::free(block);
    m.after = mallinfo2().hblkhd;
    return m;
}

}  // namespace

TEST(Allocator, PictureSizedBlocksFreedByAThreadGoBackToTheSystem)
{
    if (std::getenv("MALLOC_MMAP_THRESHOLD_"))
        GTEST_SKIP() << "MALLOC_MMAP_THRESHOLD_ is set: the environment's threshold holds";
    ASSERT_TRUE(OstPlatform::keepFreedMemoryFromPilingUp());

    const struct
    {
        const char* what;
        std::size_t bytes;
    } blocks[] = {
        {"the smallest block with a mapping of its own", std::size_t(OstPlatform::kOwnMappingBytes)},
        {"a 640x360 picture of the preview (4:2:0)", 640 * 368 * 3 / 2},
        {"a 1280x720 picture in RGBA", 1280 * 720 * 4},
        {"a 1920x1088 picture (4:2:0)", 1920 * 1088 * 3 / 2},
        {"a 3840x2160 picture in RGBA", std::size_t(3840) * 2160 * 4},
    };
    // A decoder thread of its own, as the players have.
    std::thread([&] {
        // A large block freed first: the C library's own rule would then cut
        // every smaller block from the arena.
        void* large = std::malloc(std::size_t(30) << 20);
        ASSERT_NE(large, nullptr);
        std::memset(large, 1, std::size_t(30) << 20);
        std::free(large);
        for (const auto& b : blocks) {
            SCOPED_TRACE(b.what);
            const Mapped m = mappedAround(b.bytes);
            EXPECT_GE(m.held, m.before + b.bytes) << "the block was cut from an arena";
            EXPECT_LE(m.after + b.bytes, m.held) << "the freed block stayed with the process";
        }
    }).join();
}
