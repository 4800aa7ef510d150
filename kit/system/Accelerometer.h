#pragma once
// The device's accelerometer, a scriptable stand-in: while it has a delegate it delivers one
// sample every update interval on the main run loop, taken from the samples a test queued (no
// queued sample, no delivery). deliver() hands one over at once.
#include <deque>
#include <memory>

#include "kit/foundation/RunLoop.h"

namespace kit {

struct Acceleration {
    double x = 0, y = 0, z = 0;  // in g
};

class Accelerometer;

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometerDidAccelerate(Accelerometer&, const Acceleration&) = 0;
};

class Accelerometer {
public:
    static Accelerometer& sharedAccelerometer();

    std::shared_ptr<AccelerometerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AccelerometerDelegate> delegate);
    double updateInterval() const { return m_interval; }
    void setUpdateInterval(double seconds);
    // True while samples flow (a delegate is set).
    bool isSampling() const { return m_timer.isValid(); }

    // Script: samples the next ticks deliver, in order.
    void queueSample(Acceleration sample) { m_queue.push_back(sample); }
    size_t queuedSampleCount() const { return m_queue.size(); }
    // Delivers one sample now, when a delegate is set.
    void deliver(const Acceleration& sample);
    // No delegate, nothing queued, interval 0.1 s (between tests).
    void reset();

private:
    Accelerometer() = default;
    void restart();
    std::weak_ptr<AccelerometerDelegate> m_delegate;
    double m_interval = 0.1;
    std::deque<Acceleration> m_queue;
    Timer m_timer;
};

}  // namespace kit
