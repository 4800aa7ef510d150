// The night theme rule at the hour and brightness edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "settings/QMBRNightThemeRule.h"
#include "tests/settings/SettingsTestSupport.h"

using NightThemeRule = SettingsTest;

TEST_F(NightThemeRule, HourAndBrightnessEdges) {
    struct Case { int64_t night, activation; int hour; std::optional<double> brightness; int64_t expected; };
    const Case cases[] = {
        {8, 0, 20, std::nullopt, 7},  // 20:59 is still day
        {8, 0, 21, std::nullopt, 8},  // 21:00 is night
        {8, 0, 5, std::nullopt, 8},   {8, 0, 6, std::nullopt, 7},
        {8, 1, 12, 0.5, 8},           // at the threshold: night
        {8, 1, 12, 0.51, 7},          {8, 1, 23, std::nullopt, 9},  // brightness unknown: unchanged
        {0, 0, 23, std::nullopt, 7},  // night theme off: the day theme
        {-1, 0, 23, std::nullopt, 9}, // a negative night theme changes nothing
    };
    for (const auto& c : cases) {
        defaults().setInteger(c.night, "uiNightTheme");
        defaults().setInteger(7, "uiTheme");
        defaults().setInteger(9, "uiThemeUse");
        defaults().setInteger(c.activation, "nightActivation");
        EXPECT_EQ(QMBRNightThemeRule::apply(c.hour, c.brightness), c.expected != 9) << c.hour;
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), c.expected) << c.night << " " << c.hour;
    }
    // Written only when it changes.
    defaults().setInteger(8, "uiNightTheme");
    defaults().setInteger(0, "nightActivation");
    defaults().setInteger(8, "uiThemeUse");
    EXPECT_FALSE(QMBRNightThemeRule::apply(22, std::nullopt));
}

TEST_F(NightThemeRule, DeviceClockHourDecides) {
    defaults().setInteger(8, "uiNightTheme");
    defaults().setInteger(7, "uiTheme");
    defaults().setInteger(7, "uiThemeUse");
    // The hour is read in local time: pin the zone for this test and give the old one back after.
    const char* before = std::getenv("TZ");
    const std::optional<std::string> oldZone = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct Restore {
        std::optional<std::string> zone;
        ~Restore() {
            if (zone) ::setenv("TZ", zone->c_str(), 1);
            else ::unsetenv("TZ");
            ::tzset();
        }
    } restore{oldZone};
    clock.setNow(1'700'000'000 - 1'700'000'000 % 86400 + 20 * 3600 + 59 * 60);  // 20:59 UTC
    EXPECT_FALSE(QMBRNightThemeRule::applyNow(std::nullopt));
    clock.advance(60);  // 21:00
    EXPECT_TRUE(QMBRNightThemeRule::applyNow(std::nullopt));
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 8);
}
