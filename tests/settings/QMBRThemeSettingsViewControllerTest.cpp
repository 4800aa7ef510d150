// The Look & Feel screen: what leaving it does, and the night theme rule it runs then.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/Locale.h"
#include "model/QMBRCache.h"
#include "net/QMBRTimeline.h"
#include "settings/QMBRThemeListViewController.h"
#include "settings/QMBRThemeSettingsViewController.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {
// Taking off the remainder of a day's 86400 seconds leaves a whole number of days since the epoch:
// 1,700,000,000 minus 80,000 is 1,699,920,000. The sum is done in integers and only then stored as
// a double.
constexpr double kMidnight = 1'700'000'000 - 1'700'000'000 % 86400;  // a UTC midnight
}

// The screen does its work when it is left, so each test opens it, changes something and closes
// it, then compares the defaults and the notifications in posted.
class LookAndFeel : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        defaults().setInteger(7, "uiTheme");
        defaults().setInteger(7, "uiThemeUse");
        // Noon lies well away from the 21:00 edge, so the time rule does not switch themes unless
        // a test moves the clock.
        clock.setNow(kMidnight + 12 * 3600);
        // posted collects the names in the order they arrive, which lets a test check sequence as
        // well as presence. The tokens are kept so that observing lasts until TearDown.
        for (const char* name : {"fontSizeChanged", "themeChanged"})
            tokens.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                this, name, [this, name](const kit::Notification&) { posted.push_back(name); }));
    }
    void TearDown() override {
        // Observers go first, so nothing that happens during the rest of the teardown reaches
        // posted. The brightness source is static and would otherwise carry over into the next
        // test.
        tokens.clear();
        QMBRThemeSettingsViewController::setBrightnessSource({});
        SettingsTest::TearDown();
    }
    // Shows the screen over a root, as the settings do, so that leaving it is a pop.
    std::shared_ptr<QMBRThemeSettingsViewController> open() {
        // A new root and a new screen each time, so a test can open and close repeatedly in a
        // loop.
        show(std::make_shared<UICTableViewController>());
        screen = std::make_shared<QMBRThemeSettingsViewController>();
        nav->pushViewController(screen, false);
        clock.advance(0);
        // Drops whatever opening announced; what a test finds later was posted after this point.
        posted.clear();
        return screen;
    }
    void choose(const std::string& row, const std::string& choice) {
        tapRow(row);
        clock.advance(0);
        tapRow(choice);
        clock.advance(0);
        // Some choices return to the screen by themselves and others leave the chooser open. Going
        // back without this check could pop the screen itself and run its leaving step too early.
        if (nav->topViewController() != screen) goBack();
    }
    void close() { goBack(); }

    // With the zone fixed to UTC, kMidnight plus some hours is also the local time of day,
    // whatever the machine is set to.
    kit::ScopedLocale zone{{.timeZone = "UTC"}};
    std::shared_ptr<QMBRThemeSettingsViewController> screen;
    std::vector<kit::Token> tokens;
    std::vector<std::string> posted;
};

TEST_F(LookAndFeel, NightThemeByTimeAtTheEveningEdge) {
    defaults().setInteger(8, "uiNightTheme");
    // 20:59 is minute 1259 and keeps theme 7; 21:00 is minute 1260 and switches to the night theme
    // 8. The edge itself belongs to the night.
    for (const auto& [minutes, expected] : {std::pair{20 * 60 + 59, 7}, std::pair{21 * 60, 8}}) {
        // Back to 7 before each round, so that a switch to 8 is a real change and gets announced.
        defaults().setInteger(7, "uiThemeUse");
        clock.setNow(kMidnight + minutes * 60.0);
        open();
        close();
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), expected) << minutes;
        EXPECT_EQ(posted, expected == 8 ? std::vector<std::string>{"themeChanged"} : std::vector<std::string>{});
    }
}

TEST_F(LookAndFeel, NightThemeByBrightnessAtTheThreshold) {
    defaults().setInteger(8, "uiNightTheme");
    // 1 selects the brightness rule; the test above leaves this key alone and gets the time rule.
    defaults().setInteger(1, "nightActivation");
    // A brightness of exactly 0.5 counts as dark, 0.51 does not. The clock stands at noon, so the
    // time rule would not give 8 here.
    for (const auto& [brightness, expected] : {std::pair{0.5, 8}, std::pair{0.51, 7}}) {
        QMBRThemeSettingsViewController::setBrightnessSource([b = brightness] { return std::optional<double>(b); });
        open();
        close();
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), expected) << brightness;
    }
}

TEST_F(LookAndFeel, ChosenCustomThemeIsUsedOnCloseAndOnlyOnce) {
    open();
    choose("Theme", "Custom Theme");
    // The choice is saved at once under "uiTheme", but "uiThemeUse" follows only when the screen
    // closes.
    EXPECT_EQ(defaults().integerForKey("uiTheme"), 9);
    EXPECT_EQ(QMBRColors::instance().themeIsDark(), false);
    close();
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 9);
    EXPECT_EQ(posted, std::vector<std::string>{"themeChanged"});
    // The theme in use already matches the chosen one, so a second visit announces nothing.
    open();
    close();
    EXPECT_TRUE(posted.empty());
}

TEST_F(LookAndFeel, DateFormatAnnouncesFontChangeWithoutRetheming) {
    open();
    choose("Date/time Format", "24 Hour");
    EXPECT_EQ(defaults().integerForKey("relativeTime"), 1);
    EXPECT_TRUE(posted.empty());
    close();
    // Both names are expected, the font change first. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(posted, (std::vector<std::string>{"fontSizeChanged", "themeChanged"}));
}

TEST_F(LookAndFeel, CustomThemeBuilderOpensTheThemeList) {
    open();
    tapRow("Custom Theme Builder");
    clock.advance(0);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRThemeListViewController>(nav->topViewController()));
    // The list is pushed on top and the screen stays in the stack, so this is not a leaving and
    // must not count as one.
    EXPECT_FALSE(screen->isPopping());
}

TEST_F(LookAndFeel, ShowingHiddenMetadataEmptiesTheArchivesButKeepsMutedUsersAndColours) {
    const std::string dir = QMBRCache::createArchiverCacheDirectory();
    // The content does not matter, one byte is enough for the files to exist. home.plist is the
    // archive that should go, the other two should stay.
    for (const char* file : {"home.plist", QMBRTimeline::kMufflesFileName, QMBRTimeline::kColorCategoriesFileName})
        QMBRCache::saveWithFilename(dir + file, {1});
    open();
    // Flipped after the screen has opened, so the value at closing differs from the one at
    // opening, whichever the default is.
    defaults().setBool(!defaults().boolForKey("showHiddenMetadata"), "showHiddenMetadata");
    close();
    EXPECT_FALSE(std::filesystem::exists(dir + "home.plist"));
    EXPECT_TRUE(std::filesystem::exists(dir + QMBRTimeline::kMufflesFileName));
    EXPECT_TRUE(std::filesystem::exists(dir + QMBRTimeline::kColorCategoriesFileName));
}
