/*
 * Keeps one process-wide clock and reads Date's current time through it. The slot owns the clock
 * under the lock, and an atomic raw pointer mirrors it so that later reads skip the lock.
 */
#include "kit/foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "kit/foundation/Date.h"

namespace kit {
namespace {
std::mutex g_lock;
std::shared_ptr<Clock>& slot() {
    static std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}
std::atomic<Clock*> g_current{nullptr};
}  // namespace

Clock& Clock::current() {
    Clock* c = g_current.load(std::memory_order_acquire);
    if (c) return *c;
    std::lock_guard lock(g_lock);
    // Read under the lock, so a concurrent setCurrent cannot be overwritten with a stale pointer.
    c = slot().get();
    g_current.store(c, std::memory_order_release);
    return *c;
}

std::shared_ptr<Clock> Clock::setCurrent(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(g_lock);
    if (!clock) clock = std::make_shared<RealClock>();
    // Copied before the swap, so the old clock lives on with the caller.
    auto previous = slot();
    slot() = std::move(clock);
    g_current.store(slot().get(), std::memory_order_release);
    return previous;
}

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double RealClock::monotonic() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Date Date::now() { return Date(Clock::current().now()); }
double Date::timeIntervalSinceNow() const { return m_t - Clock::current().now(); }

}  // namespace kit
