#pragma once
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

// Gives the pages of the blocks freed inside the arenas back to the system
// (they stay the allocator's: a block made there again gets fresh zeroed
// pages). Takes each arena's lock in turn while it walks that arena's free
// blocks, so it belongs on a thread that no picture waits for.
void giveFreedMemoryBack();

}  // namespace OstPlatform
