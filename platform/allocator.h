#pragma once
// How the C library's allocator keeps memory the program has freed. A show
// runs for hours while players, their reader and decoder threads and their
// picture buffers come and go with every preplan switch; left at its
// defaults the allocator keeps what they freed and the program's memory
// climbs through the show.

namespace OstPlatform {

// Threads share this many allocation arenas.
constexpr int kAllocationArenas = 4;
// Blocks of at least this many bytes (pictures, decoder and encoder buffers)
// get a mapping of their own, given back to the system when freed.
constexpr int kOwnMappingBytes = 256 * 1024;

// Sets both, before the program starts its threads. A value given in the
// environment (MALLOC_ARENA_MAX, MALLOC_MMAP_THRESHOLD_) holds. False when the
// C library refused one; the program then runs with its defaults.
bool keepFreedMemoryFromPilingUp();

}  // namespace OstPlatform
