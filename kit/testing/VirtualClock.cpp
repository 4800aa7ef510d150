/*
 * Replaces the current clock with one whose time is a stored number, and drives the main run loop
 * from it. Scheduling time is m_mono, and wall time is that plus an offset, so either can change
 * without disturbing the other's rule. The clock that was current before is put back on
 * destruction, so nested clocks must end in reverse order.
 */
#include "kit/testing/VirtualClock.h"

#include <atomic>

#include "kit/foundation/RunLoop.h"

namespace kit::testing {

class VirtualClock::Impl final : public Clock {
public:
    explicit Impl(double wall) : m_wallOffset(wall - kMonotonicStart), m_mono(kMonotonicStart) {}
    double now() const override { return m_mono.load() + m_wallOffset.load(); }
    double monotonic() const override { return m_mono.load(); }
    bool isVirtual() const override { return true; }

    static constexpr double kMonotonicStart = 1000.0;
    std::atomic<double> m_wallOffset;
    std::atomic<double> m_mono;
};

VirtualClock::VirtualClock(double wallStart) : m_impl(std::make_shared<Impl>(wallStart)) {
    m_previous = Clock::setCurrent(m_impl);
}

VirtualClock::~VirtualClock() { Clock::setCurrent(m_previous); }

double VirtualClock::now() const { return m_impl->now(); }
double VirtualClock::monotonic() const { return m_impl->monotonic(); }

// Work already posted runs first, since it may add timers. The next due time is looked up afresh
// each round, so a timer set by a callback also fires if it falls within the span.
void VirtualClock::advance(double seconds) {
    RunLoop& loop = RunLoop::main();
    double target = m_impl->m_mono.load() + seconds;
    loop.runUntilIdle();
    for (;;) {
        auto next = loop.nextDueTime();
        if (!next || *next > target) break;
        // An overdue timer must not turn time back.
        if (*next > m_impl->m_mono.load()) m_impl->m_mono.store(*next);
        loop.fireDueTimers();
    }
    m_impl->m_mono.store(target);
    loop.runUntilIdle();
}

void VirtualClock::advanceOneTurn(double seconds) {
    m_impl->m_mono.store(m_impl->m_mono.load() + seconds);
    RunLoop::main().fireDueTimers();
}

void VirtualClock::setNow(double wall) { m_impl->m_wallOffset.store(wall - m_impl->m_mono.load()); }

void VirtualClock::runUntilIdle() { RunLoop::main().runUntilIdle(); }

}  // namespace kit::testing
