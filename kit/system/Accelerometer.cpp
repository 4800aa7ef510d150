#include "kit/system/Accelerometer.h"
#include "kit/foundation/Singletons.h"

namespace kit {

Accelerometer& Accelerometer::sharedAccelerometer() {
    static Accelerometer a;
    static const bool registered = (singletons::registerReset("kit::Accelerometer", [] { a.reset(); }), true);
    (void)registered;
    return a;
}

void Accelerometer::setDelegate(std::weak_ptr<AccelerometerDelegate> delegate) {
    m_delegate = std::move(delegate);
    restart();
}

void Accelerometer::setUpdateInterval(double seconds) {
    m_interval = seconds > 0 ? seconds : 0.01;
    restart();
}

void Accelerometer::restart() {
    m_timer.invalidate();
    if (m_delegate.expired()) return;
    m_timer = Timer::scheduled(m_interval, true, [this] {
        if (m_delegate.expired()) {
            m_timer.invalidate();
            return;
        }
        if (m_queue.empty()) return;
        Acceleration s = m_queue.front();
        m_queue.pop_front();
        deliver(s);
    });
}

void Accelerometer::deliver(const Acceleration& sample) {
    if (auto d = delegate()) d->accelerometerDidAccelerate(*this, sample);
}

void Accelerometer::reset() {
    m_timer.invalidate();
    m_delegate.reset();
    m_queue.clear();
    m_interval = 0.1;
}

}  // namespace kit
