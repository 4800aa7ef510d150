// Pages freed in the middle of the heap go back to the system when asked; left alone, the allocator
// keeps them resident.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/foundation/Memory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

// Rows of a list dropped at once: 48 MB of small blocks, every 32nd kept, as the rows on screen and
// the newest rows stay while the old ones go. What stays pins the heap's top, so the allocator cannot
// hand back the freed runs between by shrinking the heap.
struct Fragmented {
    std::vector<char*> kept;
    size_t freedBytes = 0;
    Fragmented() {
        constexpr size_t kBlock = 3000, kBlocks = 16000;
        std::vector<char*> all;
        all.reserve(kBlocks);
        for (size_t i = 0; i < kBlocks; ++i) {
            char* p = new char[kBlock];
            std::memset(p, int(i), kBlock);  // resident
            all.push_back(p);
        }
        for (size_t i = 0; i < all.size(); ++i) {
            if (i % 32 == 31) {
                kept.push_back(all[i]);
            } else {
                delete[] all[i];
                freedBytes += kBlock;
            }
        }
    }
    ~Fragmented() {
        for (char* p : kept) delete[] p;
    }
};

TEST(Memory, FreedPagesInTheMiddleOfTheHeapGoBackWhenReleased) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
    ASSERT_GT(kit::memory::residentBytes(), 0u);
    kit::memory::releaseFreedPages();
    Fragmented heap;
    const size_t beforeRelease = kit::memory::residentBytes();
    kit::memory::releaseFreedPages();
    const size_t afterRelease = kit::memory::residentBytes();
    // Most of what was freed leaves the resident set (the pages that share a kept block stay).
    EXPECT_LT(afterRelease + heap.freedBytes / 2, beforeRelease)
        << "before " << beforeRelease / 1024 << " KB, after " << afterRelease / 1024 << " KB, freed " << heap.freedBytes / 1024;
}

}  // namespace
