#include "kit/foundation/Memory.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "kit/foundation/Dispatch.h"

namespace kit::memory {

namespace {
std::atomic<bool> g_waiting{false};
std::atomic<int64_t> g_started{0};
}  // namespace

void limitArenas(int arenas) { mallopt(M_ARENA_MAX, arenas > 0 ? arenas : 1); }

void releaseFreedPages() { malloc_trim(0); }

void releaseFreedPagesSoon() {
    if (g_waiting.exchange(true)) return;
    ++g_started;
    dispatch::async(
        [] {
            // Cleared first: a release asked for while this one walks the arenas may have freed
            // pages this walk has passed already.
            g_waiting = false;
            releaseFreedPages();
        },
        dispatch::Priority::Background);
}

int64_t releasesStarted() { return g_started; }

size_t residentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0;
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace kit::memory
