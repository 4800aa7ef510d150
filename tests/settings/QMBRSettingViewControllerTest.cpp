// The root settings screen, the streaming, refresh and browser screens: each writes exactly its
// keys, and closing the root announces what changed once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Deployment.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/Application.h"
#include "services/CorvanaScreenFactory.h"
#include "settings/QMBRAccessibilitySettingsViewController.h"
#include "settings/QMBRCacheSettingsViewController.h"
#include "settings/QMBRPushViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "settings/QMBRStreamingSettingsViewController.h"
#include "settings/UICTableViewCellSelect.h"
#include "settings/UICTableViewCellSwitch.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

// Every key the standard defaults hold.
kit::Value::Dictionary snapshot() { return kit::UserDefaults::standardUserDefaults().dictionaryRepresentation(); }

// The keys whose values differ between two snapshots.
std::set<std::string> changed(const kit::Value::Dictionary& a, const kit::Value::Dictionary& b) {
    // The first loop finds keys that were added or altered, the second those that were removed.
    // Going from {x: 1, y: 2} to {x: 1, z: 3} gives y and z, so a test comparing the set also
    // notices a key that should have been left alone.
    std::set<std::string> keys;
    for (const auto& [k, v] : b)
        if (!a.contains(k) || a.at(k) != v) keys.insert(k);
    for (const auto& [k, v] : a)
        if (!b.contains(k)) keys.insert(k);
    return keys;
}

}  // namespace

// Records three notifications by name, in the order they arrive, so that tests can check both how
// often and in which order the root screen posts them. Each test calls open itself, because some
// must set the system version or an address before the screen is built.
class RootSettings : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The lambda copies only the pointer in name, which is enough because string literals live
        // as long as the program.
        for (const char* name : {"streamingChanged", "fontSizeChanged", "themeChanged"})
            tokens.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                this, name, [this, name](const kit::Notification&) { posted.push_back(name); }));
    }
    void TearDown() override {
        // The observers write into posted, so their tokens are dropped before the base fixture
        // takes its screens down.
        tokens.clear();
        SettingsTest::TearDown();
    }
    std::shared_ptr<QMBRSettingViewController> open() {
        auto root = QMBRSettingViewController::makeSettingsNavigationController();
        // The settings stack replaces the fixture's own nav, so nav->topViewController() in the
        // tests refers to the settings.
        nav = root;
        window->setRootViewController(root);
        window->layoutIfNeeded();
        return std::static_pointer_cast<QMBRSettingViewController>(root->viewControllers().front());
    }
    std::vector<std::string> posted;
    std::vector<kit::Token> tokens;
};

TEST_F(RootSettings, SectionsHeadersAndPushFooter) {
    // The version is set before the screen opens because it decides whether the review row exists:
    // 10.2 is below 10.3, so the last section has a single row.
    kit::DeviceInfo::current().setSystemVersion("10.2");
    auto screen = open();
    auto& table = *screen->tableView();
    const std::vector<std::string> headers = {"General", "Interface", "Corvana", "Filters", "General Settings",
                                              "Corvana"};
    ASSERT_EQ(table.numberOfSections(), 6);
    // Two sections share the title "Corvana", so the headers are compared by position.
    for (int64_t s = 0; s < 6; ++s) EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, s), headers[s]);
    EXPECT_EQ(table.numberOfRowsInSection(5), 1);  // no review row before 10.3
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(table, 2), "No push notification token received from the push service");
    defaults().setObject(kit::Value(std::string("abc")), "deviceToken");
    // The same open screen gives another footer once the token is stored, so the text is worked
    // out on each call and not kept.
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(table, 2), "Push Configured");
    EXPECT_EQ(screen->title(), "Settings");
}

TEST_F(RootSettings, DevicePrivacyOpensTheNotificationSettingsAndReviewOpensTheMakersPage) {
    kit::DeviceInfo::current().setSystemVersion("11.0");
    kit::deployment::setOverride("corvana.webBase", "https://maker.example/");
    auto screen = open();
    auto& app = kit::Application::sharedApplication();
    // The application is shared, so the test compares against the count before the tap and does
    // not assume an empty list.
    const size_t before = app.openedURLs().size();

    // The desktop keeps no settings page of its own per application.
    tapRow("Device & Privacy Settings");
    clock.runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRPushViewController>(nav->topViewController()));
    goBack();

    tapRow("Review us on the web");
    EXPECT_EQ(app.openedURLs().size(), before) << "opened while the tap was still being handled";
    // The page is opened from the run loop and not inside the tap, so the count rises only after
    // pending work has run.
    clock.runUntilIdle();
    ASSERT_EQ(app.openedURLs().size(), before + 1);
    EXPECT_EQ(app.openedURLs().back(), "https://maker.example/");
    // The page went to the desktop, so the settings stack must not have gained a screen.
    EXPECT_EQ(nav->topViewController(), screen);
    kit::deployment::clearOverrides();
}

TEST_F(RootSettings, ReviewOpensTheMakersPageInTheAppWhenNoDesktopApplicationTakesIt) {
    kit::DeviceInfo::current().setSystemVersion("11.0");
    kit::deployment::setOverride("corvana.webBase", "https://maker.example/");
    // The factory's record of opened screens is shared too, so it is cleared before anything is
    // counted.
    CorvanaScreenFactory::reset();
    auto& app = kit::Application::sharedApplication();
    std::vector<std::string> offered;
    // Returning false means that no desktop application took the address, which sends the screen
    // to its in-app browser. The handler writes to a local vector, so it must be replaced or reset
    // before the test ends.
    app.setURLHandler([&](const std::string& url) {
        offered.push_back(url);
        return false;
    });
    auto screen = open();
    tapRow("Review us on the web");
    clock.runUntilIdle();
    EXPECT_EQ(offered, std::vector<std::string>{"https://maker.example/"}) << "the desktop is asked first";
    const auto& opened = CorvanaScreenFactory::opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, "browser");
    // The in-app browser gets the same address that the desktop refused.
    EXPECT_EQ(opened[0].params["url"].string(), "https://maker.example/");
    EXPECT_FALSE(opened[0].presented) << "pushed on the settings' own stack";

    // A desktop that takes it leaves the app where it is.
    CorvanaScreenFactory::reset();
    app.setURLHandler([](const std::string&) { return true; });
    tapRow("Review us on the web");
    clock.runUntilIdle();
    EXPECT_TRUE(CorvanaScreenFactory::opened().empty());
    app.reset();
    kit::deployment::clearOverrides();
}

// The root compares its settings when it disappears. The first tap finds no change, the switch is
// flipped on the sub-screen, and going back makes the root appear and so posts nothing. Opening
// "Web Browser" hides the root again and posts once. The last tap finds the new value already
// taken over, so the count stays at 1.
TEST_F(RootSettings, StreamingChangeIsAnnouncedOnceWhenRootNextDisappears) {
    auto screen = open();
    tapRow("Streaming");
    EXPECT_TRUE(posted.empty());  // pushing a sub-screen with nothing changed announces nothing
    auto streaming = std::dynamic_pointer_cast<QMBRStreamingSettingsViewController>(nav->topViewController());
    ASSERT_TRUE(streaming);
    // Taken after the streaming screen has opened, so anything written on opening does not count
    // as a change made by the switch.
    auto before = snapshot();
    auto row = std::dynamic_pointer_cast<UICTableViewCellSwitch>(cellFor("Streaming"));
    ASSERT_TRUE(row);
    // The control gets its new state before the handler runs, in the order of a real flip.
    row->sw()->setOn(true);
    row->switchPushed(*row->sw());
    EXPECT_EQ(changed(before, snapshot()), std::set<std::string>{"useStreaming"});
    goBack();
    EXPECT_TRUE(posted.empty());
    tapRow("Web Browser");  // the root disappears again
    EXPECT_EQ(posted, std::vector<std::string>{"streamingChanged"});
    goBack();
    tapRow("Streaming");
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(RootSettings, AutoLinkChangePostsFontSizeBeforeThemeAndStatusBarFollowsPalette) {
    auto screen = open();
    // The value changes after the screen has opened, so it differs from the one the screen started
    // with.
    defaults().setBool(true, "autoLink");
    defaults().setInteger(9, "uiThemeUse");
    QMBRColors::instance().setupColors(8);  // a dark bar that has a tint colour
    // Called directly, so the test needs no other screen to make the root disappear.
    screen->viewWillDisappear(false);
    EXPECT_EQ(posted, (std::vector<std::string>{"fontSizeChanged", "themeChanged"}));
    // The screen has taken over the new value, which is what keeps a later disappearance from
    // posting again.
    EXPECT_TRUE(screen->autoLinkMode());
    ASSERT_TRUE(QMBRColors::instance().navBarTintColor());
    // A custom theme goes by the tint alone; every other theme by the bar's darkness.
    EXPECT_EQ(screen->statusBarStyle(), QMBRStatusBarStyle::Default);
    defaults().setInteger(8, "uiThemeUse");
    screen->viewWillDisappear(false);
    // uiThemeUse went from 9 to 8 before this second call, yet the count stays at 2: with autoLink
    // unchanged, nothing is posted.
    EXPECT_EQ(posted.size(), 2u);
    // The palette is the same as before; only the theme number differs, so the dark bar now
    // decides and asks for light content.
    EXPECT_EQ(screen->statusBarStyle(), QMBRStatusBarStyle::LightContent);
}

using SettingsSubScreens = SettingsTest;

TEST_F(SettingsSubScreens, RefreshScreenSeedsSwitchesAndIntervalLabelsMatchSeconds) {
    show(std::make_shared<QMBRAutoRefreshSettingsViewController>());
    for (const char* key : {"refreshHome", "refreshMentions", "refreshDms"}) {
        // Opening the screen must store a real false for each key. boolForKey alone would not show
        // this, since it also gives false for a missing key.
        EXPECT_TRUE(defaults().objectForKey(key).isBool()) << key;
        EXPECT_FALSE(defaults().boolForKey(key)) << key;
    }
    auto select = std::dynamic_pointer_cast<UICPrototypeTableCellSelect>(top()->prototypeAt({0, 0}));
    ASSERT_TRUE(select);
    // Each label and the seconds the settings cache derives from its index agree.
    const std::map<std::string, int32_t> seconds = {{"Disabled", 0},     {"1 Minute", 60},    {"1.5 Minutes", 90},
                                                    {"2 Minutes", 120},  {"3 Minutes", 180},  {"5 Minutes", 300},
                                                    {"10 Minutes", 600}, {"15 Minutes", 900}, {"30 Minutes", 1800}};
    // Equal sizes make sure that no interval is missing from the map or from the screen.
    ASSERT_EQ(select->titles().size(), seconds.size());
    for (int32_t i = 0; i < static_cast<int32_t>(select->titles().size()); ++i) {
        // Selecting stores the index, and refreshIntervalSeconds turns that index into seconds. A
        // label and its seconds are kept in separate places, so reordering one alone would, for
        // example, make "1.5 Minutes" give something other than 90.
        select->setSelectedIndex(i);
        // A label missing from the map makes at() throw, which fails the test.
        EXPECT_EQ(QMBRConfiguration::refreshIntervalSeconds(), seconds.at(select->titles()[i])) << i;
    }
}

TEST_F(SettingsSubScreens, EachScreenWritesExactlyItsKeys) {
    struct Case {
        // A function and not a finished screen, so that each one is built only when its turn
        // comes.
        std::function<std::shared_ptr<UICTableViewController>()> make;
        std::vector<std::string> keys;  // in row order, one per bound row
    };
    const Case cases[] = {
        {[] { return std::make_shared<QMBRStreamingSettingsViewController>(); },
         {"useStreaming", "streamingPin", "streamingCell", "preventScreenLock"}},
        {[] { return std::make_shared<QMBRAutoRefreshSettingsViewController>(); },
         {"refreshInterval", "refreshWake", "refreshHome", "refreshMentions", "refreshDms"}},
        {[] { return std::make_shared<QMBRTweetSettingsViewController>(); }, {"browserMode"}},
        {[] { return std::make_shared<QMBRMobilizerSettingsViewController>(); },
         {"mobilizerBrowserMode", "showTweetPreviews"}},
        {[] { return std::make_shared<QMBRCacheSettingsViewController>(); }, {"userCache"}},
        {[] { return std::make_shared<QMBRAccessibilitySettingsViewController>(); }, {"extHashtag", "extAltText"}},
    };
    for (const auto& c : cases) {
        auto screen = c.make();
        show(screen);
        // Counts the rows that are bound to a key and so picks the expected key for the next one.
        size_t next = 0;
        for (const auto& group : screen->groups()) {
            for (const auto& row : group->cells()) {
                // Taken anew for each row and after the screen is shown, so neither the values
                // seeded on opening nor the changes of earlier rows are counted.
                auto before = snapshot();
                if (auto sw = std::dynamic_pointer_cast<UICPrototypeTableCellSwitch>(row)) {
                    // Flipping always gives a value other than the current one, whatever the
                    // default is.
                    sw->setValue(!sw->value());
                } else if (auto sel = std::dynamic_pointer_cast<UICPrototypeTableCellSelect>(row)) {
                    // The last choice is taken so that the value really changes; a select that
                    // already stood on it would show no changed key.
                    sel->setSelectedIndex(static_cast<int32_t>(sel->titles().size()) - 1);
                } else {
                    // Rows that are neither switch nor select, such as those opening another
                    // screen, use up no key.
                    continue;
                }
                // Stops before keys is read past its end when a screen has more bound rows than
                // listed.
                ASSERT_LT(next, c.keys.size()) << screen->title();
                EXPECT_EQ(changed(before, snapshot()), std::set<std::string>{c.keys[next]}) << row->title();
                ++next;
            }
        }
        // Catches the opposite case, a listed key for which the screen had no row.
        EXPECT_EQ(next, c.keys.size()) << screen->title();
    }
}

TEST_F(SettingsSubScreens, BrowserChoiceStoredAndMobilizerOpensPreviews) {
    show(std::make_shared<QMBRTweetSettingsViewController>());
    tapRow("Open Web pages");
    auto chooser = std::dynamic_pointer_cast<UICTableViewControllerSelect>(nav->topViewController());
    ASSERT_TRUE(chooser);
    window->layoutIfNeeded();
    chooser->tableView()->userSelectRowAtIndexPath({0, 1});
    // The row index is stored as soon as the row is chosen, before the chooser is left.
    EXPECT_EQ(defaults().integerForKey("browserMode"), 1);
    goBack();
    tapRow("Mobilizer");
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRMobilizerSettingsViewController>(nav->topViewController()));
}
