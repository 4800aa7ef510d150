#pragma once
// A clock for tests: time stands still until advance() moves it, and advancing fires every
// timer and delayed call that falls due on the way, in order, at its own due time.
#include <memory>

#include "kit/foundation/Clock.h"

namespace kit::testing {

class VirtualClock {
public:
    // Installs itself as the current clock; wall time starts at `wallStart` (seconds since 1970;
    // default 2026-01-01 00:00:00 UTC). The previous clock comes back on destruction.
    explicit VirtualClock(double wallStart = 1767225600.0);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    double now() const;        // wall time
    double monotonic() const;  // scheduling time

    // Moves time forward by `seconds`, firing due timers and delayed calls on the main run loop.
    void advance(double seconds);
    // A loop that was busy for `seconds`: time moves on and the loop then runs one turn, the timers
    // due by then and the work they post, and no more (input that waited may come before the rest).
    void advanceOneTurn(double seconds);
    // Sets the wall time without moving scheduling time (the user changed the device clock).
    void setNow(double wall);
    // Runs posted work and calls due now.
    void runUntilIdle();

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
    std::shared_ptr<Clock> m_previous;
};

}  // namespace kit::testing
