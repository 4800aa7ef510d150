/*
 * Keeps measured heights in one mutex-guarded map shared by the functions here. heightFor builds a
 * byte key, looks it up under the lock, measures with the lock released on a miss, then locks
 * again to store the result.
 */
#include "cells/TextHeightCache.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace text_height_cache {
namespace {

// A home timeline's rows, their quotes and a few widths.
constexpr size_t kKept = 8192;

struct Store {
    std::mutex lock;
    std::unordered_map<std::string, double> heights;
};

// Allocated once and never freed, so calls made while the program exits still find it.
Store& store() {
    static Store* s = new Store;
    return *s;
}

std::string keyOf(std::string_view text, std::string_view how, double width) {
    std::string key;
    key.reserve(how.size() + sizeof width + 1 + text.size());
    key.append(how);
    char bytes[sizeof width];
    std::memcpy(bytes, &width, sizeof width);
    key.append(bytes, sizeof bytes);
    key.push_back('\0');
    key.append(text);
    return key;
}

}  // namespace

double heightFor(std::string_view text, std::string_view how, double width, const std::function<double()>& measure) {
    std::string key = keyOf(text, how, width);
    auto& s = store();
    {
        std::lock_guard guard(s.lock);
        if (auto it = s.heights.find(key); it != s.heights.end()) return it->second;
    }
    // Measuring outside the lock lets other threads go on. Two threads may measure the same text
    // at once; emplace then keeps the height stored first.
    const double h = measure();
    std::lock_guard guard(s.lock);
    if (s.heights.size() >= kKept) s.heights.clear();
    s.heights.emplace(std::move(key), h);
    return h;
}

void clear() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    s.heights.clear();
}

size_t size() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    return s.heights.size();
}

}  // namespace text_height_cache
