#pragma once
// The program's memory as the system sees it. The C allocator keeps the pages of freed blocks for
// later use; after a large release in the middle of its heap (thousands of timeline rows dropped at
// once) those pages stay resident, and a session that fills and trims its lists all day keeps
// adding to what it holds without using it. Handing them back keeps the resident size near what
// the program really holds.
#include <cstddef>
#include <cstdint>

namespace kit::memory {

// Caps the allocator's arenas for threads started from now on. By default each new thread gets
// an arena of its own, up to eight per core: the pool's workers read pages and decode pictures in
// theirs, the main thread frees those blocks later, and every arena keeps its freed pages for
// itself, scattered among what it still holds. With few arenas that free memory sits in one place
// and is reused. Call first thing in main, before any thread starts.
void limitArenas(int arenas = 2);

// Returns the free pages of every allocator arena to the system, now, on the calling thread.
// Costs a walk over the free lists: not for every small free.
void releaseFreedPages();
// The same on a pool thread, after a large release on the main thread. Calls made while one is
// waiting or running join it.
void releaseFreedPagesSoon();
// How many releases releaseFreedPagesSoon() started so far.
int64_t releasesStarted();
// The resident size of this process in bytes (0 where it cannot be read).
size_t residentBytes();

}  // namespace kit::memory
