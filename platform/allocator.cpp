#include "platform/allocator.h"

#include <cstdlib>

#include <malloc.h>

namespace OstPlatform {

bool limitAllocationArenas()
{
    // Every thread that allocates would otherwise take an arena of its own, up
    // to eight per core, and each arena keeps what was freed in it for its own
    // next allocations: spread over dozens of arenas, the blocks freed by the
    // players of every switch were never used again.
    if (std::getenv("MALLOC_ARENA_MAX"))
        return true;
    return ::mallopt(M_ARENA_MAX, kAllocationArenas) == 1;
}

bool mapPictureSizedBlocksOnTheirOwn()
{
    if (std::getenv("MALLOC_MMAP_THRESHOLD_"))
        return true;
    return ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes) == 1;
}

void giveFreedMemoryBack()
{
    // Once a large block has been freed the allocator cuts blocks up to that
    // size (pictures among them) from its arenas instead of mapping them on
    // their own, and it gives an arena's memory back only from its top: what
    // the closed players freed below blocks still in use stays resident.
    ::malloc_trim(0);
}

ArenaFigures arenaFigures()
{
    const struct mallinfo2 info = ::mallinfo2();
    return ArenaFigures{info.uordblks, info.fordblks};
}

bool arenasMoved(const ArenaFigures& before, const ArenaFigures& now, std::size_t changeBytes)
{
    const auto distance = [](std::size_t a, std::size_t b) { return a > b ? a - b : b - a; };
    return distance(before.inUse, now.inUse) + distance(before.free, now.free) >= changeBytes;
}

}  // namespace OstPlatform
