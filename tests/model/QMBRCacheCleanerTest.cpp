/*
 * Tests the launch counter that decides when to offer a cache reset, and what each answer to that
 * offer does. Each test gets a temporary home, a virtual clock and a visible window; it stores a
 * count in the user defaults, calls the shared cleaner, runs the clock until idle and then looks
 * for the alert on the window. The cleaner is one object for the whole process, so the count has
 * to be set up through the defaults and not by making a new cleaner.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "model/QMBRCache.h"
#include "model/QMBRCacheCleaner.h"
#include "model/QMBRColors.h"
#include "tests/support/TempHome.h"

namespace drive = kit::testing;
namespace fs = std::filesystem;

namespace {

// Counts the callbacks, so a test can demand exactly one per answered alert and not merely at
// least one.
struct CountingDelegate : QMBRCacheCleanerDelegate {
    int closed = 0;
    void cacheCleanerAlertClosed() override { ++closed; }
};

class QMBRCacheCleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
        window->setRootViewController(kit::ViewController::make());
        window->makeKeyAndVisible();
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

    // The cleaner as the tenth unclean launch finds it, its warning on screen.
    std::shared_ptr<kit::AlertController> warn() {
        // bootup() adds one before it decides, so a stored 9 becomes 10 and triggers the warning.
        // The clock must run before the lookup, or the alert may not be on screen yet.
        defaults().setInteger(9, QMBRCacheCleaner::kBootCountKey);
        EXPECT_TRUE(QMBRCacheCleaner::sharedCacheCleaner().bootup());
        clock.runUntilIdle();
        return drive::presentedAlert(*window);
    }

    // Declared first, so the temporary home exists before the clock and window are built and
    // outlives them both.
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
};

}  // namespace

TEST_F(QMBRCacheCleanerTest, CountsLaunchesAndWarnsFromTheTenthUncleanOne) {
    auto& cleaner = QMBRCacheCleaner::sharedCacheCleaner();
    EXPECT_EQ(&QMBRCacheCleaner::sharedCacheCleaner(), &cleaner);
    EXPECT_FALSE(cleaner.bootup());  // no count stored yet
    EXPECT_EQ(defaults().integerForKey("bootcount"), 1);

    // Storing 8 jumps to the edge: this launch makes 9 and stays quiet, the next makes 10 and
    // warns.
    defaults().setInteger(8, "bootcount");
    EXPECT_FALSE(cleaner.bootup());
    EXPECT_EQ(defaults().integerForKey("bootcount"), 9);
    clock.runUntilIdle();
    EXPECT_EQ(drive::presentedAlert(*window), nullptr);

    EXPECT_TRUE(cleaner.bootup());
    EXPECT_EQ(defaults().integerForKey("bootcount"), 10);
    clock.runUntilIdle();
    auto alert = drive::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Cache warning");
    EXPECT_EQ(alert->message(),
              "Corvana did not shutdown properly last time.  There might be a data cache problem. Would you like to "
              "reset all cached data?");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, "No");
    EXPECT_EQ(alert->actions()[0].style, kit::AlertActionStyle::Cancel);
    EXPECT_EQ(alert->actions()[1].title, "Yes");
}

TEST_F(QMBRCacheCleanerTest, ShutdownStartsTheCountAgainAndIsStored) {
    auto& cleaner = QMBRCacheCleaner::sharedCacheCleaner();
    defaults().setInteger(12, "bootcount");
    cleaner.shutdown();
    EXPECT_EQ(defaults().integerForKey("bootcount"), 0);
    // The null check tells a stored zero from a key that was merely removed.
    EXPECT_FALSE(defaults().objectForKey("bootcount").isNull());
    // Flushed: a fresh read of the stored file sees the count.
    kit::UserDefaults::resetAll();
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().integerForKey("bootcount"), 0);
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().objectForKey("bootcount").isNull());
    // The count goes from 0 to 1 here, so a launch after a proper shutdown does not warn.
    EXPECT_FALSE(cleaner.bootup());
}

TEST_F(QMBRCacheCleanerTest, YesWipesEveryCacheAndReturnsToTheLightTheme) {
    auto delegate = std::make_shared<CountingDelegate>();
    QMBRCacheCleaner::sharedCacheCleaner().setDelegate(delegate);
    defaults().setInteger(QMBRColors::Dark, "uiThemeUse");
    defaults().setInteger(QMBRColors::Dark, "uiTheme");
    QMBRColors::instance().setupColors();
    const std::string timelines = QMBRCache::createArchiverCacheDirectory();
    QMBRCache::saveWithFilename(timelines + "home.plist", {1});
    const std::string drafts = QMBRCache::createTextCacheDirectory();

    ASSERT_TRUE(warn());
    EXPECT_TRUE(drive::chooseAlertAction(*window, "Yes"));
    EXPECT_EQ(delegate->closed, 1);
    // Checks the file and not its folder, because a wipe may leave the timeline folder itself in
    // place.
    EXPECT_FALSE(fs::exists(timelines + "home.plist"));
    EXPECT_FALSE(fs::exists(drafts));
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), QMBRColors::Light);
    EXPECT_EQ(defaults().integerForKey("uiTheme"), QMBRColors::Light);
    EXPECT_FALSE(QMBRColors::instance().themeIsDark());
}

TEST_F(QMBRCacheCleanerTest, NoKeepsEverythingButStillTellsTheDelegate) {
    auto delegate = std::make_shared<CountingDelegate>();
    QMBRCacheCleaner::sharedCacheCleaner().setDelegate(delegate);
    // Starting from the dark theme makes the later check meaningful: a wipe would have switched it
    // to light.
    defaults().setInteger(QMBRColors::Dark, "uiThemeUse");
    QMBRColors::instance().setupColors();
    const std::string timelines = QMBRCache::createArchiverCacheDirectory();

    ASSERT_TRUE(warn());
    EXPECT_TRUE(drive::chooseAlertAction(*window, "No"));
    EXPECT_EQ(delegate->closed, 1);
    EXPECT_TRUE(fs::exists(timelines));
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), QMBRColors::Dark);
    EXPECT_TRUE(QMBRColors::instance().themeIsDark());
    EXPECT_EQ(drive::presentedAlert(*window), nullptr);
}
