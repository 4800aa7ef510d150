/*
 * Detects shakes by keeping a running average per axis and comparing each sample's distance from
 * it with a threshold. The shared instance attaches to the accelerometer or detaches from it
 * according to "shakeMode". Samples are not checked against that setting, so
 * updateByConfiguration() has to run again after it changes.
 */
#include "model/QMBRAccelerometerSensor.h"

#include <cmath>

#include "kit/foundation/Clock.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Singletons.h"

namespace {
std::shared_ptr<QMBRAccelerometerSensor>& slot() {
    static std::shared_ptr<QMBRAccelerometerSensor> s;
    return s;
}
}  // namespace

QMBRAccelerometerSensor& QMBRAccelerometerSensor::sharedInstance() {
    auto& s = slot();
    if (!s) {
        s = std::make_shared<QMBRAccelerometerSensor>();
        kit::singletons::registerReset("QMBRAccelerometerSensor", &QMBRAccelerometerSensor::resetSharedInstance);
        // Runs only once the shared_ptr owns the object, because weak_from_this() would be empty
        // before that.
        s->updateByConfiguration();
    }
    return *s;
}

void QMBRAccelerometerSensor::resetSharedInstance() {
    auto& s = slot();
    auto& acc = kit::Accelerometer::sharedAccelerometer();
    if (s && acc.delegate() == s) acc.setDelegate({});
    s.reset();
}

void QMBRAccelerometerSensor::updateByConfiguration() {
    auto& acc = kit::Accelerometer::sharedAccelerometer();
    if (kit::UserDefaults::standardUserDefaults().integerForKey("shakeMode") < 1) {
        acc.setDelegate({});
        acc.setUpdateInterval(kIdleInterval);
        return;
    }
    acc.setUpdateInterval(kSamplingInterval);
    acc.setDelegate(weak_from_this());
}

void QMBRAccelerometerSensor::accelerometerDidAccelerate(kit::Accelerometer&, const kit::Acceleration& sample) {
    const double s[3] = {sample.x, sample.y, sample.z};
    double sum = 0;
    for (size_t i = 0; i < 3; ++i) {
        m_accAvg[i] = 0.1 * s[i] + 0.9 * m_accAvg[i];
        // The average has already moved a tenth of the way, so d is 0.9 of the gap: from average
        // 0, a reading of 2 gives average 0.2 and d 1.8, above the threshold.
        double d = s[i] - m_accAvg[i];
        sum += d * d;
    }
    if (std::sqrt(sum) <= kShakeThreshold) return;
    double now = kit::Clock::current().now();
    // Strong samples inside the interval do not extend it, so continued shaking is reported again
    // later.
    if (now - m_lastFired <= kMinimumInterval) return;
    m_lastFired = now;
    // Held across the call: the screen may clear itself as the delegate while it handles the shake.
    if (auto d = m_delegate) d->accelerometerSensorDetected();
}
