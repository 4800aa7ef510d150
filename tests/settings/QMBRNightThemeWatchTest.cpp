// The running app's night theme check: on the minute, once a minute, nothing in between, and a
// re-theme only when the rule changed the theme in use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kit/foundation/Locale.h"
#include "kit/foundation/NotificationCenter.h"
#include "settings/QMBRNightThemeRule.h"
#include "settings/QMBRNightThemeWatch.h"
#include "tests/settings/SettingsTestSupport.h"

class NightThemeWatch : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        const char* zone = std::getenv("TZ");
        m_oldZone = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        defaults().setInteger(7, "uiTheme");
        defaults().setInteger(8, "uiNightTheme");
        defaults().setInteger(7, "uiThemeUse");
        m_observer = kit::NotificationCenter::defaultCenter().addObserver(this, "themeChanged",
                                                                          [this](const kit::Notification&) { ++posted; });
    }
    void TearDown() override {
        QMBRNightThemeWatch::shared().stop();
        m_observer = {};
        if (m_oldZone) ::setenv("TZ", m_oldZone->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
        SettingsTest::TearDown();
    }
    // Today (UTC) at this time of day.
    void at(int hour, int minute, int second) {
        constexpr double kDay = 1'700'000'000 - 1'700'000'000 % 86400;
        clock.setNow(kDay + hour * 3600 + minute * 60 + second);
    }

    int posted = 0;
    int rethemed = 0;
    kit::Token m_observer;
    std::optional<std::string> m_oldZone;
};

TEST_F(NightThemeWatch, SwitchesAtNineOnTheMinuteAndBackAtSix) {
    at(20, 58, 30);
    ASSERT_FALSE(QMBRColors::instance().navBarIsDark());
    QMBRNightThemeWatch::shared().start([this] { ++rethemed; });
    clock.advance(29);  // 20:58:59
    clock.advance(1);   // 20:59:00: checked, still day
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 7);
    EXPECT_EQ(rethemed, 0);
    clock.advance(59);  // 20:59:59
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 7);
    clock.advance(1);  // 21:00:00
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 8);
    EXPECT_TRUE(QMBRColors::instance().navBarIsDark());  // the palette was rebuilt
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(rethemed, 1);
    clock.advance(600);  // later checks find nothing to change
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(rethemed, 1);
    at(5, 59, 59);
    clock.advance(1);
    clock.advance(60);
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 7);
    EXPECT_EQ(rethemed, 2);
}

TEST_F(NightThemeWatch, BrightnessIsAskedOncePerMinuteAndNeverAfterStop) {
    defaults().setInteger(1, "nightActivation");
    int asked = 0;
    double brightness = 0.8;
    at(12, 0, 10);
    QMBRNightThemeWatch::shared().start({}, [&] {
        ++asked;
        return std::optional<double>(brightness);
    });
    EXPECT_EQ(asked, 1);  // where the checks start from
    clock.advance(49);
    EXPECT_EQ(asked, 1);  // nothing runs before the first minute
    clock.advance(1);
    EXPECT_EQ(asked, 2);
    brightness = 0.5;
    clock.advance(59);
    EXPECT_EQ(asked, 2);
    clock.advance(1);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 8);
    QMBRNightThemeWatch::shared().stop();
    EXPECT_FALSE(QMBRNightThemeWatch::shared().isRunning());
    clock.advance(3600);
    EXPECT_EQ(asked, 3);
}

// A day theme chosen in Look & Feel waits for that screen to close: the minute check re-themes
// only when day turns to night or back, never in between.
TEST_F(NightThemeWatch, AThemeChosenMidDayIsLeftToTheSettingsScreen) {
    at(12, 0, 0);
    QMBRNightThemeWatch::shared().start([this] { ++rethemed; });
    defaults().setInteger(10, "uiTheme");  // the chooser stored it; Look & Feel is still open
    clock.advance(600);
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 7);
    EXPECT_EQ(rethemed, 0);
    // Switching the night theme on mid-day starts from day; the evening still switches.
    defaults().setInteger(0, "uiNightTheme");
    clock.advance(60);
    defaults().setInteger(8, "uiNightTheme");
    clock.advance(60);
    EXPECT_EQ(rethemed, 0);
    at(20, 59, 30);
    clock.advance(60);
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 8);
    EXPECT_EQ(rethemed, 1);
}

// Under locales whose clocks write other digits the hour is still read: night at ten, day at noon,
// for the running check and for the rule a settings screen applies.
TEST_F(NightThemeWatch, LocalesWithOtherDigitsReadTheHour) {
    const std::string before = kit::currentLocale();
    for (const char* locale : {"ar_EG", "fa_IR", "bn_BD", "mr_IN", "ne_NP", "my_MM"}) {
        kit::setCurrentLocale(locale);
        at(22, 0, 0);
        EXPECT_EQ(QMBRNightThemeWatch::isNight(std::nullopt), std::optional<bool>(true)) << locale;
        defaults().setInteger(7, "uiThemeUse");
        EXPECT_TRUE(QMBRNightThemeRule::applyNow(std::nullopt)) << locale;
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 8) << locale;
        at(12, 0, 0);
        EXPECT_EQ(QMBRNightThemeWatch::isNight(std::nullopt), std::optional<bool>(false)) << locale;
    }
    kit::setCurrentLocale(before);
}

