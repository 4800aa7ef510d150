#pragma once
// Where time comes from. The app uses the real clock; tests install
// kit::testing::VirtualClock, which only moves when told and fires due timers in order.
#include <memory>

namespace kit {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall time, seconds since 1970-01-01 UTC.
    virtual double now() const = 0;
    // Monotonic seconds; timers and delayed calls are scheduled on this.
    virtual double monotonic() const = 0;
    virtual bool isVirtual() const { return false; }

    // The clock in force. Never null.
    static Clock& current();
    // Installs a clock (null restores the real one). Returns the previous one.
    static std::shared_ptr<Clock> setCurrent(std::shared_ptr<Clock> clock);
};

class RealClock final : public Clock {
public:
    double now() const override;
    double monotonic() const override;
};

}  // namespace kit
