#pragma once
// The program's memory as the system sees it. The C allocator keeps the pages of freed blocks for
// later use; after a large release in the middle of its heap (thousands of timeline rows dropped at
// once) those pages stay resident, and a session that fills and trims its lists all day keeps
// adding to what it holds without using it. Handing them back keeps the resident size near what
// the program really holds.
#include <cstddef>
#include <cstdint>

namespace kit::memory {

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
