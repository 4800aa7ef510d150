// Timeline Behaviour, Paging and Timeline Gaps: what their rows store and what leaving them does.
#include <gtest/gtest.h>

#include "kit/system/Accelerometer.h"
#include "model/QMBRAccelerometerSensor.h"
#include "settings/QMBRBehaviourSettingsViewController.h"
#include "settings/QMBRStreamingSettingsViewController.h"
#include "tests/settings/SettingsTestSupport.h"

using BehaviourSettings = SettingsTest;

TEST_F(BehaviourSettings, RowsOpenTheirScreensAndStoreTheirKeys) {
    show(std::make_shared<QMBRBehaviourSettingsViewController>());
    clock.advance(0);
    // The screen types differ, so each case carries its own cast as a function pointer; lambdas
    // that capture nothing convert to one.
    struct Case { const char* row; bool (*isScreen)(const std::shared_ptr<kit::ViewController>&); };
    const Case cases[] = {
        {"Refreshing", [](const auto& vc) { return bool(std::dynamic_pointer_cast<QMBRAutoRefreshSettingsViewController>(vc)); }},
        {"Gaps", [](const auto& vc) { return bool(std::dynamic_pointer_cast<QMBRGapSettingsViewController>(vc)); }},
        {"Paging", [](const auto& vc) { return bool(std::dynamic_pointer_cast<QMBRPagingSettingsViewController>(vc)); }},
    };
    for (const auto& c : cases) {
        tapRow(c.row);
        clock.advance(0);
        EXPECT_TRUE(c.isScreen(nav->topViewController())) << c.row;
        // Returns to the behaviour screen, without which the next round would not find its row.
        goBack();
    }

    // "200 tweets" stores 3, and timelines then ask for pages of 200 once the cache is reloaded,
    // which leaving "Paging" already does.
    tapRow("Paging");
    clock.advance(0);
    tapRow("Tweets per page");
    clock.advance(0);
    tapRow("200 tweets");
    clock.advance(0);
    goBack();
    EXPECT_EQ(defaults().integerForKey("fetchCount"), 3);
    // The first step back left only the list of page sizes. This one leaves "Paging" itself, and
    // the count read next is 200, not the stored index 3.
    goBack();
    EXPECT_EQ(QMBRConfiguration::fetchCount(), 200);
}

TEST_F(BehaviourSettings, ShakeFollowsTheSettingWhenTheScreenIsLeft) {
    QMBRAccelerometerSensor::sharedInstance();
    // A plain screen lies underneath, so that going back really pops the behaviour screen.
    show(std::make_shared<UICTableViewController>());
    // "Fullscreen" comes first so that "Disabled" has a delegate to clear. In the other order, a
    // null delegate could simply be the starting state.
    for (const auto& [choice, on] : {std::pair{"Fullscreen", true}, std::pair{"Disabled", false}}) {
        nav->pushViewController(std::make_shared<QMBRBehaviourSettingsViewController>(), false);
        clock.advance(0);
        tapRow("Shake");
        clock.advance(0);
        tapRow(choice);
        clock.advance(0);
        // One step leaves the list of choices, the second leaves the behaviour screen, and the
        // sensor is checked only after both.
        goBack();
        goBack();
        auto& accelerometer = kit::Accelerometer::sharedAccelerometer();
        EXPECT_EQ(accelerometer.delegate() != nullptr, on) << choice;
        EXPECT_DOUBLE_EQ(accelerometer.updateInterval(), on ? 0.05 : 1.0) << choice;
    }
}
