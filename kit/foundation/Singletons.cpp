#include "kit/foundation/Singletons.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace kit::singletons {

namespace {

struct Entry {
    std::string name;
    std::function<void()> reset;
};

// Leaked on purpose: singletons register from their own static initialisation and may outlive any
// ordinary static here.
std::mutex& lock() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<Entry>& entries() {
    static auto* e = new std::vector<Entry>;
    return *e;
}

}  // namespace

void registerReset(const std::string& name, std::function<void()> reset) {
    std::lock_guard guard(lock());
    auto& list = entries();
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
    if (it != list.end()) {
        it->reset = std::move(reset);
    } else {
        list.push_back({name, std::move(reset)});
    }
}

void resetAll() {
    std::vector<Entry> snapshot;
    {
        std::lock_guard guard(lock());
        snapshot = entries();
    }
    // Outside the lock: a reset may drop its object, whose next creation registers again.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (it->reset) it->reset();
    }
}

std::vector<std::string> registeredNames() {
    std::lock_guard guard(lock());
    std::vector<std::string> names;
    for (const auto& e : entries()) names.push_back(e.name);
    return names;
}

}  // namespace kit::singletons
