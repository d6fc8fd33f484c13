#pragma once
#include <cstddef>

// How the C library's allocator keeps memory the program has freed. A show
// runs for hours while players, their reader and decoder threads and their
// picture buffers come and go with every preplan switch; left at its
// defaults the allocator keeps what they freed and the program's memory
// climbs through the show.

namespace OstPlatform {

// Threads share this many allocation arenas.
constexpr int kAllocationArenas = 4;

// Limits the arenas, before the program starts its threads. A count given in
// the environment (MALLOC_ARENA_MAX) holds. False when the C library refused.
bool limitAllocationArenas();

// Blocks of at least this many bytes (pictures, decoder and encoder buffers)
// get a mapping of their own, which free gives back to the system at once.
constexpr int kOwnMappingBytes = 256 * 1024;

// Keeps picture-sized blocks in mappings of their own for good: left alone,
// the allocator raises that threshold to the size of every large block freed
// (up to 32 MiB), and from then on cuts pictures from its arenas, where what
// the closed players freed stays split by what was allocated after it. A
// threshold given in the environment (MALLOC_MMAP_THRESHOLD_) holds. False
// when the C library refused.
bool mapPictureSizedBlocksOnTheirOwn();

// Gives the pages of the blocks freed inside the arenas back to the system
// (they stay the allocator's: a block made there again gets fresh zeroed
// pages). Takes each arena's lock in turn while it walks that arena's free
// blocks, so it belongs on a thread that no picture waits for.
void giveFreedMemoryBack();

// The bytes the arenas hold in blocks in use and in free blocks.
struct ArenaFigures
{
    std::size_t inUse = 0;
    std::size_t free = 0;
};
ArenaFigures arenaFigures();

// Whether the arenas changed by at least changeBytes (blocks made or freed)
// from one reading to the next: while nothing was made or freed there is
// nothing new to give back.
bool arenasMoved(const ArenaFigures& before, const ArenaFigures& now, std::size_t changeBytes);

}  // namespace OstPlatform
