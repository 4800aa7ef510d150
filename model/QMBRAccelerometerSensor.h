#pragma once
// Turns the accelerometer's samples into a "shake" for whichever screen registered itself, while
// the user's "shakeMode" setting has shaking on.
#include <array>
#include <memory>

#include "kit/system/Accelerometer.h"

// What a screen does on a shake.
class QMBRAccelerometerSensorDelegate {
public:
    virtual ~QMBRAccelerometerSensorDelegate() = default;
    virtual void accelerometerSensorDetected() = 0;
};

class QMBRAccelerometerSensor final : public kit::AccelerometerDelegate,
                                      public std::enable_shared_from_this<QMBRAccelerometerSensor> {
public:
    // A deviation from the running average above this many g is a shake.
    static constexpr double kShakeThreshold = 1.7;
    // Shakes closer together than this (seconds) count once.
    static constexpr double kMinimumInterval = 0.5;
    static constexpr double kSamplingInterval = 0.05;
    static constexpr double kIdleInterval = 1.0;

    // Created on first use; creation reads the setting.
    static QMBRAccelerometerSensor& sharedInstance();
    // Detaches from the accelerometer and forgets the instance (tests).
    static void resetSharedInstance();

    // Reads "shakeMode": below 1 the accelerometer stops delivering (no delegate, 1 s interval);
    // otherwise this sensor takes its samples every 0.05 s.
    void updateByConfiguration();

    // The screen to tell; held until replaced or cleared.
    std::shared_ptr<QMBRAccelerometerSensorDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRAccelerometerSensorDelegate> delegate) { m_delegate = std::move(delegate); }

    void accelerometerDidAccelerate(kit::Accelerometer& accelerometer, const kit::Acceleration& sample) override;

    const std::array<double, 3>& accAvg() const { return m_accAvg; }
    double lastFired() const { return m_lastFired; }

private:
    std::shared_ptr<QMBRAccelerometerSensorDelegate> m_delegate;
    std::array<double, 3> m_accAvg{0, 0, 0};
    double m_lastFired = 0;
};
