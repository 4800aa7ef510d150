// Pages freed in the middle of the heap go back to the system when asked; left alone, the allocator
// keeps them resident.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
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

// The arenas the allocator has made so far, as its own report lists them.
size_t arenaCount() {
    char* text = nullptr;
    size_t length = 0;
    FILE* f = open_memstream(&text, &length);
    if (!f) return 0;
    malloc_info(0, f);
    std::fclose(f);
    const std::string report(text, length);
    std::free(text);
    size_t count = 0;
    for (size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1)) ++count;
    return count;
}

// Threads alive at once, each allocating, in a process that caps its arenas at two before any
// thread starts: exits 0 when they shared them, 1 with the count when they spread.
[[noreturn]] void startThreadsUnderTheLimit() {
    kit::memory::limitArenas(2);
    constexpr std::ptrdiff_t kThreads = 6;
    std::latch allocated{kThreads}, done{1};
    std::vector<std::thread> pool;
    for (std::ptrdiff_t i = 0; i < kThreads; ++i) {
        pool.emplace_back([&] {
            std::vector<char> block(64 * 1024, 'x');
            allocated.count_down();
            done.wait();
        });
    }
    allocated.wait();
    const size_t during = arenaCount();
    done.count_down();
    for (auto& t : pool) t.join();
    if (during > 2) std::fprintf(stderr, "%zu arenas\n", during);
    std::_Exit(during <= 2 ? 0 : 1);
}

// The allocator settles how many arenas it may make once it has made a few: the cap only holds
// when set early, so this runs in a process of its own (a fresh run of this test program).
TEST(MemoryDeathTest, ThreadsStartedAfterTheLimitShareTwoArenas) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has no arenas of this kind";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startThreadsUnderTheLimit(), testing::ExitedWithCode(0), "");
}

}  // namespace
