#include "platform/allocator.h"

#include <cstdlib>

#include <malloc.h>

namespace OstPlatform {

bool keepFreedMemoryFromPilingUp()
{
    bool applied = true;
    // Every thread that allocates would otherwise take an arena of its own, up
    // to eight per core, and each arena keeps what was freed in it for its own
    // next allocations: spread over dozens of arenas, the blocks freed by the
    // players of every switch were never used again.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        applied = ::mallopt(M_ARENA_MAX, kAllocationArenas) == 1 && applied;
    // The allocator serves large blocks from mappings of their own at first,
    // but once such a block is freed it raises that threshold to the block's
    // size, up to 32 MiB: from then on pictures are cut from the arenas, and
    // what the closed players freed stays there, split by what was allocated
    // after it. A fixed threshold keeps every picture-sized block in a mapping
    // that free gives back to the system.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        applied = ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes) == 1 && applied;
    return applied;
}

}  // namespace OstPlatform
