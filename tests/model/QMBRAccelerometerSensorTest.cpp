/*
 * Feeds made-up acceleration samples to the shared shake sensor and counts the shakes its delegate
 * hears. Samples are delivered directly under a virtual clock, except in the last test, which
 * queues them so that the update interval paces their arrival. The numbers rest on a running
 * average that takes a tenth of each new sample, with the deviation measured after that update.
 */
#include <gtest/gtest.h>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "model/QMBRAccelerometerSensor.h"
#include "tests/support/TempHome.h"

namespace {

struct Screen : QMBRAccelerometerSensorDelegate {
    int shakes = 0;
    void accelerometerSensorDetected() override { ++shakes; }
};

}  // namespace

class QMBRAccelerometerSensorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the first sensor() call so that sampling is on from the start; the last test
        // overwrites it with 0 before it fetches the sensor.
        kit::UserDefaults::standardUserDefaults().setInteger(1, "shakeMode");
        screen = std::make_shared<Screen>();
    }
    QMBRAccelerometerSensor& sensor() {
        auto& s = QMBRAccelerometerSensor::sharedInstance();
        s.setDelegate(screen);
        return s;
    }
    void sample(double x, double y = 0, double z = 0) {
        // Arrives at once, without the queue, so no clock time has to pass.
        kit::Accelerometer::sharedAccelerometer().deliver({x, y, z});
    }
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<Screen> screen;
};

TEST_F(QMBRAccelerometerSensorTest, ADeviationAboveTheThresholdIsAShakeAndTheFirstOneAlwaysFires) {
    sensor();
    sample(2.0);  // 2 g from an average of 0: deviation 1.8 after the update
    EXPECT_EQ(screen->shakes, 1);
    EXPECT_DOUBLE_EQ(sensor().accAvg()[0], 0.2);
    EXPECT_DOUBLE_EQ(sensor().lastFired(), clock.now());
}

TEST_F(QMBRAccelerometerSensorTest, ASmallerJoltIsNotAShake) {
    sensor();
    sample(0, 1.85);  // deviation 1.665
    EXPECT_EQ(screen->shakes, 0);
    EXPECT_DOUBLE_EQ(sensor().lastFired(), 0);
}

TEST_F(QMBRAccelerometerSensorTest, ShakesCloserThanHalfASecondCountOnce) {
    sensor();
    sample(2.0);
    clock.advance(0.3);
    sample(-2.0);  // average 0.18, deviation 2.16: a shake, but too soon
    EXPECT_EQ(screen->shakes, 1);
    clock.advance(0.3);  // 0.6 s after the first
    sample(2.0);
    EXPECT_EQ(screen->shakes, 2);
}

TEST_F(QMBRAccelerometerSensorTest, ASteadyTiltIsAbsorbedByTheRunningAverage) {
    sensor();
    int before = 0;
    for (int i = 0; i < 40; ++i) {
        // Steps of 0.6 s clear the half-second gap, so only the average can silence a sample. The
        // deviation shrinks by a tenth each time: 2.25, 2.025, 1.8225, then 1.64, which is below
        // the 1.665 shown above to be no shake.
        clock.advance(0.6);
        // Taken before the sample, so after the loop it is the count without the last one.
        before = screen->shakes;
        sample(0, 0, -2.5);
    }
    EXPECT_GE(screen->shakes, 1);     // the sudden tilt counts at first
    EXPECT_EQ(screen->shakes, before);  // but no longer once the average has caught up
    EXPECT_LT(screen->shakes, 10);
}

TEST_F(QMBRAccelerometerSensorTest, ShakeModeStartsAndStopsTheSamples) {
    auto& acc = kit::Accelerometer::sharedAccelerometer();
    kit::UserDefaults::standardUserDefaults().setInteger(0, "shakeMode");
    auto& s = sensor();
    EXPECT_FALSE(acc.isSampling());
    EXPECT_EQ(acc.updateInterval(), 1.0);
    // x runs 2, -2, 2, and the first alone is enough for a shake.
    for (int i = 0; i < 3; ++i) acc.queueSample({2.0 * (i % 2 ? -1 : 1), 0, 0});
    clock.advance(1.0);
    EXPECT_EQ(acc.queuedSampleCount(), 3u);  // nothing delivered while off
    EXPECT_EQ(screen->shakes, 0);

    kit::UserDefaults::standardUserDefaults().setInteger(1, "shakeMode");
    s.updateByConfiguration();
    EXPECT_EQ(acc.updateInterval(), 0.05);
    clock.advance(0.05);
    EXPECT_EQ(acc.queuedSampleCount(), 2u);
    EXPECT_EQ(screen->shakes, 1);
    clock.advance(0.1);
    EXPECT_EQ(acc.queuedSampleCount(), 0u);

    // Sampling goes on without a delegate; nothing is told.
    s.setDelegate(nullptr);
    acc.queueSample({0, 0, 0});
    clock.advance(0.05);
    EXPECT_EQ(acc.queuedSampleCount(), 0u);
}
