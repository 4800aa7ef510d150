// The launch as the app runs it, on the virtual clock: containers in the drawer, the layout switch
// on the size announcements, the sign-in when nobody is signed in, and the accounts drawer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "net/QMBRIconRepository.h"

#include "net/QMBRHttpClientPool.h"

#include "model/QMBRColors.h"

#include "kit/ui/NavigationBar.h"

#include "app/CorvanaAppDelegate.h"
#include "search/QMBRSearchMenuViewController.h"
#include "app/CorvanaDrawerViewController.h"
#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "app/QMBRAccountDrawerViewController.h"
#include "app/QMBRAccountViewController.h"
#include "app/QMBRAccountsListController.h"
#include "app/QMBRAccountWebViewController.h"
#include "app/RotatingTabBarController.h"
#include "app/VRSideBarController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "cells/TextHeightCache.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ImageView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRAlert.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRCache.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRDatabase.h"
#include "model/windowOverlay.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "settings/QMBRSettingViewController.h"
#include "timelines/QMBRHomeTimelineViewController.h"
#include "kit/testing/ViewDriver.h"
#include "messages/MessagesScreens.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMInboxViewController.h"
#include "people/QMBRListTimelineViewController.h"
#include "people/QMBRUserViewController.h"
#include "search/QMBRSearchViewController.h"
#include "kit/components/IntroView.h"
#include "kit/components/Toast.h"
#include "kit/components/StyledButton.h"
#include "tests/model/QMBRTimelineTestSupport.h"
#include "tests/support/SignedInFixture.h"

namespace {

using corvana::testing::Reply;

TEST(LaunchTheme, NightThemeByHourOrByBrightness) {
    struct Case {
        int64_t night, activation;
        int hour;
        std::optional<double> brightness;
        int64_t expected;
    };
    const int64_t day = 7, night = 8;
    const Case cases[] = {
        {0, 0, 23, std::nullopt, day},  // no night theme chosen
        {night, 0, 20, std::nullopt, day},   {night, 0, 21, std::nullopt, night},
        {night, 0, 5, std::nullopt, night},  {night, 0, 6, std::nullopt, day},
        {night, 1, 12, 0.5, night},          {night, 1, 23, 0.51, day},
        // A screen that reports no brightness leaves it to the hour.
        {night, 1, 23, std::nullopt, night}, {night, 1, 12, std::nullopt, day},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CorvanaAppDelegate::launchTheme(day, c.night, c.activation, c.hour, c.brightness), c.expected)
            << c.night << " " << c.activation << " " << c.hour;
    }
}

// A home screen whose timeline the test sets loading.
struct LoadingHome : CorvanaHomeScreen {
    std::shared_ptr<corvana::testing::RecordingOwner> owner = std::make_shared<corvana::testing::RecordingOwner>();
    std::shared_ptr<QMBRTimeline> t = QMBRTimeline::initWithDelegate(owner, "");
    std::shared_ptr<QMBRTimeline> timeline() const override { return t; }
    void toggleNinjaMode(bool) override {}
    void setupTitleView() override {}
    void updateMuffles() override {}
    void updateColorCategories() override {}
    void signInFinished() override {}
};

class Launch : public ::testing::Test {
protected:
    // Profiles as Twitter returns them: 7 followers, 3 friends, no banner.
    void SetUp() override {
        signedIn.server.route("GET", "/1.1/users/show.json", [](const corvana::testing::RecordedRequest& r) {
            std::string name;
            for (const auto& [k, v] : r.queryParams())
                if (k == "screen_name") name = v;
            return Reply::json(R"({"id_str":"9)" + std::to_string(name.size()) + R"(","screen_name":")" + name +
                               R"(","name":"Full )" + name +
                               R"(","followers_count":7,"friends_count":3,"profile_image_url_https":"http://img/)" +
                               name + R"(.png"})");
        });
    }
    // Waits until every listed account shows its refreshed profile (the requests are then over).
    static bool refreshed(const QMBRAccountsListController& list) {
        return kit::RunLoop::main().runUntil(
            [&] {
                for (const auto& user : list.accountScreenNames())
                    if (user->followers_count() != 7) return false;
                return true;
            },
            20);
    }
    // As the app launches: the screen makers first, so the Home section holds the home timeline.
    void launch(kit::Size size = {1024, 768}) {
        corvanaInstallScreenMakers();
        delegate = CorvanaAppDelegate::init();
        delegate->setInitialWindowSize(size);
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions());
        clock.runUntilIdle();
    }
    void TearDown() override {
        // The sections' first pages and avatars end before the next test, or their clients and the
        // screens they report to are still held at exit.
        kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return QMBRIconRepository::instance().queuedDownloadCount() == 0;
        }, 10);
        QMBRIconRepository::resetInstance();
        CorvanaAppDelegate::setAppDelegate(nullptr);
        delegate.reset();
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
        CorvanaScreenFactory::reset();
    }
    // Signed out, the launch starts the sign-in over the drawer, its token step answered with
    // `status`; the home screen once something is presented over the drawer.
    std::shared_ptr<QMBRHomeTimelineViewController> launchSignedOut(int status) {
        auto& account = QMBRAccount::sharedInstance();
        EXPECT_TRUE(account.setUserToken(std::nullopt));
        account.setScreenName("");
        // A wait for a callback left by an earlier run cannot be completed and does not block sign-in.
        account.setWaitForOAuthCallback(true);
        QMBRAccount::resetSharedInstance();
        defaults().removeObjectForKey(QMBRAccount::tokenKeyName());
        defaults().setObject(kit::Value(signedIn.server.url("/oauth")), "proxyoAuth");
        signedIn.server.route("POST", "/oauth/request_token", Reply::text(status, "oauth_token=rt&oauth_token_secret=rs"));
        launch();
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return delegate->drawerViewController()->presentedViewController() != nullptr; }, 20));
        clock.runUntilIdle();
        return std::dynamic_pointer_cast<QMBRHomeTimelineViewController>(delegate->homeScreen());
    }
    // The title of the alert on screen, which is then closed; empty when there is none.
    std::string takeAlert() {
        auto alert = std::dynamic_pointer_cast<kit::AlertController>(
            delegate->drawerViewController()->presentedViewController());
        if (!alert) return {};
        std::string title = alert->title();
        alert->chooseAction("OK");
        clock.runUntilIdle();
        return title;
    }
    std::shared_ptr<kit::ViewController> center() const { return delegate->drawerViewController()->centerViewController(); }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

    corvana::testing::SignedInFixture signedIn;
    kit::testing::VirtualClock clock;
    std::shared_ptr<CorvanaAppDelegate> delegate;
};

TEST_F(Launch, SignedInLaunchShowsTheSideBarInTheDrawerAndSwitchesLayoutOnTheAnnouncements) {
    launch();
    ASSERT_TRUE(delegate->window());
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->drawerViewController());
    EXPECT_EQ(center(), delegate->sideBarController());
    EXPECT_EQ(delegate->sideBarController()->viewControllers().size(), 9u);
    EXPECT_EQ(delegate->drawerViewController()->leftViewController(), delegate->accountViewController());
    EXPECT_FALSE(delegate->drawerViewController()->presentedViewController());
    EXPECT_EQ(QMBRDatabase::storedLevel(), QMBRDatabase::kSchemaLevel);
    EXPECT_EQ(CorvanaAppDelegate::getAppDelegate(), delegate);
    EXPECT_TRUE(delegate->applicationActive());
    // Home holds the home timeline, and the layout switch moves that same screen to the other container.
    auto homeRoot = [this] {
        auto stack = std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks().at(0));
        return stack && !stack->viewControllers().empty()
                   ? std::dynamic_pointer_cast<QMBRHomeTimelineViewController>(stack->viewControllers().front())
                   : nullptr;
    };
    const auto home = homeRoot();
    ASSERT_TRUE(home);

    auto& center = kit::NotificationCenter::defaultCenter();
    center.post("WindowSmall");
    EXPECT_EQ(homeRoot(), home);
    EXPECT_TRUE(delegate->showTabBar());
    EXPECT_EQ(this->center(), delegate->tabBarController());
    EXPECT_EQ(delegate->tabBarController()->viewControllers().size(), 9u);
    EXPECT_EQ(delegate->tabBarController()->viewControllers()[8]->tabBarItem().title, "Stacked Timeline");

    center.post("WindowBig");
    EXPECT_EQ(homeRoot(), home);
    EXPECT_FALSE(delegate->showTabBar());
    EXPECT_EQ(this->center(), delegate->sideBarController());
    // The section stacks get their bar swipes once their views load.
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks()[0]);
    ASSERT_TRUE(nav && nav->navigationBar());
    EXPECT_EQ(nav->navigationBar()->gestureRecognizers().size(), 2u);
}

// The window is made before the sections: the home screen measures its archived rows for the window's
// width, not first for no width at all and again when the window arrives.
TEST_F(Launch, TheHomeRowsAreMeasuredOnlyOnceTheWindowExists) {
    QMBRRegisterArchiveClasses();
    std::vector<std::shared_ptr<QMBRStatus>> rows;
    for (int i = 0; i < 6; ++i) {
        auto m = QMBRMessage::init();
        m->setStatusId(std::to_string(900 + i));
        m->setScreenName("ann");
        m->setName("Ann");
        m->setText("row " + std::to_string(i) + std::string(size_t(40 * i), 'w'));
        m->setTextDisplay(m->text());
        rows.push_back(QMBRStatus::initWithMessage(m));
    }
    const std::string archive = QMBRCache::createArchiverCacheDirectory() +
                                QMBRHomeTimelineViewController::archiveFilenameForAccount(QMBRCurrentAccount::rowIdText());
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(rows, archive));
    text_height_cache::clear();
    launch();
    auto home = std::dynamic_pointer_cast<QMBRHomeTimelineViewController>(delegate->homeScreen());
    ASSERT_TRUE(home && home->timeline());
    ASSERT_EQ(home->timeline()->count(), 6);
    // Each row's text at most twice: as its cell is first laid out at the window's width, and at its
    // width beside the side bar. Without a window there was a third, for no width.
    EXPECT_GE(text_height_cache::size(), rows.size());
    EXPECT_LE(text_height_cache::size(), 2 * rows.size());
}

// The picture behind the drawer lies under the centre until the drawer opens: the launch leaves
// softening it until its first frame is shown (or the drawer opens first), and the closed drawer does
// not paint it.
TEST_F(Launch, TheDrawersPictureIsSoftenedOnceTheLaunchSettlesAndPaintedOnlyWhileOpen) {
    for (const bool settledFirst : {true, false}) {
        SCOPED_TRACE(settledFirst ? "settled, then opened" : "opened first");
        launch();
        auto drawer = delegate->drawerViewController();
        auto background = std::dynamic_pointer_cast<kit::ImageView>(drawer->view()->subviews().front());
        ASSERT_TRUE(background);
        EXPECT_TRUE(background->isHidden());
        EXPECT_FALSE(background->image());
        if (settledFirst) {
            delegate->launchSettled();
            EXPECT_TRUE(background->isHidden());
            ASSERT_TRUE(background->image());
        }
        delegate->toggleLeftDrawer(false);
        clock.runUntilIdle();
        ASSERT_TRUE(drawer->isLeftDrawerOpen());
        EXPECT_FALSE(background->isHidden());
        ASSERT_TRUE(background->image());
        EXPECT_EQ(background->image(), drawer->backgroundImage());
        // The header picture, softened, at its own size.
        const auto header = kit::imageNamed("header_background");
        ASSERT_TRUE(header);
        EXPECT_EQ(background->image()->pixelWidth(), header->pixelWidth());
        EXPECT_EQ(background->image()->pixelHeight(), header->pixelHeight());
        EXPECT_NE(background->image(), header);

        // A banner arriving while the picture is up replaces it at once; closing hides it again.
        const auto banner = kit::Image::blank(40, 20);
        drawer->setBackgroundImage(banner);
        EXPECT_EQ(background->image()->pixelWidth(), 40);
        delegate->toggleLeftDrawer(true);
        clock.runUntilIdle();
        EXPECT_FALSE(drawer->isLeftDrawerOpen());
        EXPECT_TRUE(background->isHidden());
        TearDown();
    }
}

TEST_F(Launch, EverySectionsBarTakesThePalettesBarColours) {
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        SCOPED_TRACE(theme);
        // The launch picks the theme in use from the chosen one (no night theme set).
        kit::UserDefaults::standardUserDefaults().setInteger(theme, "uiTheme");
        launch();
        const auto& colors = QMBRColors::instance();
        for (const auto& section : delegate->sectionStacks()) {
            auto nav = std::dynamic_pointer_cast<kit::NavigationController>(section);
            ASSERT_TRUE(nav && nav->navigationBar());
            nav->view();
            auto bar = nav->navigationBar();
            ASSERT_TRUE(bar->titleLabel());
            EXPECT_EQ(bar->barStyle(), theme == QMBRColors::Dark ? kit::BarStyle::Black : kit::BarStyle::Default);
            EXPECT_EQ(bar->barTintColor(), colors.navBarBackgroundColor());
            EXPECT_EQ(bar->backgroundColor(), colors.navBarBackgroundColor());
            EXPECT_EQ(bar->titleLabel()->textColor(),
                      theme == QMBRColors::Dark ? kit::Color::whiteColor() : kit::Color::blackColor());
        }
        TearDown();
    }
}

TEST_F(Launch, ACompactWindowStartsWithTheTabBar) {
    launch({320, 480});
    EXPECT_TRUE(delegate->showTabBar());
    EXPECT_EQ(center(), delegate->tabBarController());
}

// Only the frame changes with the window's width: a screen opened in one layout is still on top of
// its section in the other, the chosen section stays chosen (also one reached through "More"), and
// the tab bar's "More" list goes with the tab bar instead of staying over the side bar.
TEST_F(Launch, TheLayoutSwitchKeepsOpenScreensAndTheChosenSectionAndPutsAwayTheMoreList) {
    launch({300, 600});
    ASSERT_TRUE(delegate->showTabBar());
    auto home = [this] { return std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks().at(0)); };
    ASSERT_TRUE(home());
    auto opened = kit::ViewController::make();
    home()->pushViewController(opened, false);
    clock.runUntilIdle();
    auto& center = kit::NotificationCenter::defaultCenter();
    auto shownInWindow = [this](const std::shared_ptr<kit::ViewController>& c) {
        return c && c->isVisible() && c->viewIfLoaded() && c->viewIfLoaded()->window() == delegate->window().get();
    };

    center.post("WindowBig");
    clock.runUntilIdle();
    ASSERT_EQ(this->center(), delegate->sideBarController());
    EXPECT_EQ(delegate->sideBarController()->selectedIndex(), 0u);
    EXPECT_EQ(home()->topViewController(), opened);
    EXPECT_TRUE(shownInWindow(opened));

    // Retweets has no tab of its own at 300 points: it is chosen from the "More" list.
    center.post("WindowSmall");
    clock.runUntilIdle();
    auto tabs = delegate->tabBarController();
    ASSERT_EQ(this->center(), tabs);
    EXPECT_EQ(home()->topViewController(), opened);
    EXPECT_TRUE(shownInWindow(opened));
    ASSERT_TRUE(tabs->moreButton());
    ASSERT_TRUE(kit::testing::tap(*tabs->moreButton()));
    clock.runUntilIdle();
    auto more = std::dynamic_pointer_cast<kit::AlertController>(delegate->drawerViewController()->presentedViewController());
    ASSERT_TRUE(more);
    more->chooseAction("Retweets");
    clock.runUntilIdle();
    EXPECT_EQ(tabs->selectedIndex(), 7);

    // The list open while the window widens goes; the side bar shows Retweets.
    ASSERT_TRUE(kit::testing::tap(*tabs->moreButton()));
    clock.runUntilIdle();
    ASSERT_TRUE(delegate->drawerViewController()->presentedViewController());
    center.post("WindowBig");
    clock.runUntilIdle();
    EXPECT_FALSE(delegate->drawerViewController()->presentedViewController());
    EXPECT_FALSE(kit::testing::presentedAlert(*delegate->window()));
    EXPECT_EQ(delegate->sideBarController()->selectedIndex(), 7u);
    EXPECT_TRUE(shownInWindow(delegate->sideBarController()->selectedViewController()));
    EXPECT_FALSE(opened->isVisible());
}

TEST_F(Launch, NobodySignedInStartsTheSignInOverTheDrawer) {
    auto home = launchSignedOut(200);
    ASSERT_TRUE(home);
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(delegate->drawerViewController()->presentedViewController());
    ASSERT_TRUE(nav);
    auto page = std::dynamic_pointer_cast<QMBRAccountWebViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), signedIn.server.url("/oauth/authorize?force_login=true&oauth_token=rt"));
    // Home appeared while the sign-in was on its way: no intro pages under the authorize page.
    EXPECT_FALSE(home->intro());
}

// A sign-in that cannot start leaves Home's intro pages, whose first page offers it again.
TEST_F(Launch, ASignInThatCannotStartLeavesTheIntroPages) {
    auto home = launchSignedOut(500);
    ASSERT_TRUE(home);
    EXPECT_EQ(takeAlert(), "Error");
    ASSERT_TRUE(home->intro());
    EXPECT_EQ(home->introButton()->currentTitle(), "Sign in...");
    EXPECT_EQ(home->intro()->currentPageIndex(), 0);
}

TEST_F(Launch, DrawerListsSwitchesAndDeletesAccounts) {
    kit::deployment::setOverride("corvana.pushApiBase", signedIn.server.url(""));
    launch();
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("me", "", {corvana::testing::SignedInFixture::kToken,
                                                            corvana::testing::SignedInFixture::kTokenSecret}));
    auto bob = QMBRAccountsTable::storeSignedIn("bob", "202", {"bob-key", "bob-secret"});
    auto carol = QMBRAccountsTable::storeSignedIn("carol", "303", {"carol-key", "carol-secret"});
    ASSERT_TRUE(bob && carol);
    auto drawer = delegate->accountViewController();
    drawer->resetAccounts();
    ASSERT_EQ(drawer->rows().size(), 3u);
    EXPECT_EQ(drawer->rows()[0].screenName, "me");
    EXPECT_TRUE(drawer->isCurrentAccountRow(0));
    auto& table = *drawer->tableView();
    EXPECT_EQ(table.numberOfRowsInSection(1), 2);

    // Deleting the account above keeps row and id together when switching.
    drawer->deleteAccountAtRow(0);
    EXPECT_EQ(takeAlert(), "Delete Account");
    EXPECT_EQ(drawer->rows().size(), 3u);
    drawer->deleteAccountAtRow(1);
    ASSERT_EQ(drawer->rows().size(), 2u);
    EXPECT_EQ(QMBRAccountsTable::load().size(), 2u);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !signedIn.server.requests().empty() &&
                                                           signedIn.server.requests().back().path == "/unreg22.php"; }, 20));
    EXPECT_NE(signedIn.server.requests().back().body.find("&uid=bob"), std::string::npos);

    // A row with a user id but no figures yet shows zeros beside the labels.
    auto cell = std::dynamic_pointer_cast<QMBRAccountDrawerCell>(drawer->tableViewCellForRowAtIndexPath(table, {0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->drawnTexts(), (std::vector<std::string>{"carol", "@carol", "Followers", "Following", "0", "0"}));
    EXPECT_FALSE(cell->isChecked());

    // No switch while the home timeline loads: the alert says so and nothing changes.
    auto home = std::make_shared<LoadingHome>();
    delegate->setHomeScreen(home);
    home->t->setIsUpdating(true);
    drawer->tableViewDidSelectRowAtIndexPath(table, {0, 1});
    clock.advance(0.1);
    clock.runUntilIdle();
    EXPECT_EQ(takeAlert(), "Timelines Active");
    EXPECT_EQ(QMBRAccount::sharedInstance().screenName(), "me");
    EXPECT_FALSE(table.indexPathForSelectedRow());
    home->t->setIsUpdating(false);

    // A stored sleep window that is empty removes the current one.
    defaults().setObject(kit::Value(kit::Date::now()), "sleepStart");
    delegate->toggleLeftDrawer(false);
    EXPECT_TRUE(delegate->drawerViewController()->isLeftDrawerOpen());
    drawer->tableViewDidSelectRowAtIndexPath(table, {0, 1});
    EXPECT_EQ(drawer->overlay()->textView()->text(), "Switching Account...");
    clock.advance(0.1);
    clock.runUntilIdle();
    auto& account = QMBRAccount::sharedInstance();
    EXPECT_EQ(account.screenName(), "carol");
    EXPECT_EQ(account.userToken(), (kit::OAuthToken{"carol-key", "carol-secret"}));
    EXPECT_EQ(defaults().stringForKey("accountId"), std::to_string(*carol));
    EXPECT_EQ(defaults().stringForKey("userIdInt"), "303");
    EXPECT_FALSE(delegate->drawerViewController()->isLeftDrawerOpen());
    EXPECT_TRUE(drawer->isCurrentAccountRow(1));
    EXPECT_TRUE(defaults().objectForKey("sleepStart").isNull());

    // After the switch the drawer refreshes the profiles and stores them; no banner stores "".
    ASSERT_TRUE(refreshed(*drawer));
    const auto row = QMBRAccountsTable::load().at(1);
    EXPECT_EQ(row.fullName, "Full carol");
    EXPECT_EQ(row.followers, "7");
    EXPECT_EQ(row.following, "3");
    EXPECT_EQ(row.bannerUrl, "");
    EXPECT_EQ(row.userId, "95");
}

// The settings file cannot be read: it is kept aside, the user is told once, and the sign-in comes
// back from the accounts table (the first row whose token is whole) rather than asking again.
TEST_F(Launch, AnUnreadableSettingsFileIsKeptAsideAndTheStoredAccountSignsInAgain) {
    using Fixture = corvana::testing::SignedInFixture;
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("gone", "", {"gone-key", "gone-secret"}));
    auto me = QMBRAccountsTable::storeSignedIn(Fixture::kScreenName, "101", {Fixture::kToken, Fixture::kTokenSecret});
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("bob", "202", {"bob-key", "bob-secret"}) && me);
    kit::Keychain::shared().removeItem(QMBRDatabase::kSecretService, "1");  // the first row's secret is lost
    const std::string file = defaults().filePath(), junk = "bplist00 torn in half";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << junk;
    kit::UserDefaults::resetAll();
    QMBRAccount::resetSharedInstance();
    ASSERT_FALSE(QMBRAccount::sharedInstance().valid());

    launch();
    auto& account = QMBRAccount::sharedInstance();
    EXPECT_EQ(account.screenName(), Fixture::kScreenName);
    EXPECT_EQ(account.userToken(), (kit::OAuthToken{Fixture::kToken, Fixture::kTokenSecret}));
    EXPECT_EQ(defaults().stringForKey("accountId"), std::to_string(*me));
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(delegate->drawerViewController()->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Damaged Files");
    EXPECT_NE(alert->message().find("could not read the settings."), std::string::npos) << alert->message();
    EXPECT_EQ(takeAlert(), "Damaged Files");
    std::ifstream kept(file + ".unreadable", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), junk);
    EXPECT_TRUE(kit::setaside::takeMovedFiles().empty());  // told once
}

// With the settings lost and no stored account to sign in with, the sign-in page still comes up and
// the damage is told in a toast, which does not stand in its way.
TEST_F(Launch, AnUnreadableSettingsFileWithNoStoredAccountStillOffersTheSignIn) {
    std::ofstream(defaults().filePath(), std::ios::binary | std::ios::trunc) << "not settings";
    kit::UserDefaults::resetAll();
    ASSERT_TRUE(launchSignedOut(200));
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(delegate->drawerViewController()->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRAccountWebViewController>(nav->topViewController()));
    auto toast = kit::Toast::shared().current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->content().title, "Damaged Files");
    EXPECT_NE(toast->content().message.find("could not read the settings."), std::string::npos);
}

// The database is not a database: it is kept aside and rebuilt, and the signed-in account (its name and
// token were kept outside it) is in the drawer again. A copy kept from an earlier damage stays, and
// the user is told of the database by name, not of a numbered file.
TEST_F(Launch, AnUnreadableDatabaseIsKeptAsideAndRebuiltWithTheSignedInAccount) {
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    const std::string junk(8192, 'x'), earlier = "damaged at an earlier launch";
    std::ofstream(QMBRDatabase::path(), std::ios::binary | std::ios::trunc) << junk;
    std::ofstream(QMBRDatabase::path() + ".unreadable", std::ios::binary | std::ios::trunc) << earlier;

    launch();
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(delegate->drawerViewController()->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->message().find("could not read the accounts database."), std::string::npos) << alert->message();
    EXPECT_EQ(takeAlert(), "Damaged Files");
    auto drawer = delegate->accountViewController();
    drawer->resetAccounts();
    ASSERT_EQ(drawer->rows().size(), 1u);
    EXPECT_EQ(drawer->rows()[0].screenName, corvana::testing::SignedInFixture::kScreenName);
    EXPECT_TRUE(drawer->isCurrentAccountRow(0));
    EXPECT_EQ(std::filesystem::file_size(QMBRDatabase::path() + ".unreadable"), earlier.size());
    EXPECT_EQ(std::filesystem::file_size(QMBRDatabase::path() + "~2.unreadable"), junk.size());
    EXPECT_GT(std::filesystem::file_size(QMBRDatabase::path()), 0u);
}

TEST_F(Launch, DrawersSettingsRowOpensTheSettingsScreen) {
    launch();
    auto drawer = delegate->accountViewController();
    drawer->resetAccounts();
    drawer->tableViewDidSelectRowAtIndexPath(*drawer->tableView(), {1, 1});
    clock.runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(drawer->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRSettingViewController>(navigation->topViewController()));
}

TEST_F(Launch, ThePostEntryOpensTheComposerOverTheWindowWithItsText) {
    launch();
    corvanaInstallComposeOpener(*delegate);
    ASSERT_TRUE(delegate->openURL("corvana:///post?hello%20there"));
    clock.runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(
        delegate->window()->rootViewController()->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(navigation->topViewController()));
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "hello there");
    QMBRTweetPostViewController::dismiss();
    clock.runUntilIdle();
}

// Only "/post" acts. The links that once loaded a page, a picture or a grid in the app's window show
// nothing now, and a very long text reaches the composer cut to a draft's length.
TEST_F(Launch, OnlyThePostEntryActsAndItsTextIsCut) {
    launch();
    corvanaInstallComposeOpener(*delegate);
    for (const char* url : {"corvana:///open?http%3A%2F%2Fexample.com%2F", "corvana:///photo?http%3A%2F%2Fexample.com%2Fa.jpg",
                            "corvana:///media?bob", "corvana:///retweet?1", "corvana://post?x", "other:///post?x"}) {
        EXPECT_TRUE(delegate->openURL(url)) << url;
        clock.runUntilIdle();
        EXPECT_FALSE(delegate->window()->rootViewController()->presentedViewController()) << url;
    }
    // 12,000 characters, the last of them an emoji that would be split at the cut.
    std::string longText(CorvanaAppDelegate::PostEntry::kMaxLength - 1, 'a');
    longText += "%F0%9F%8E%89" + std::string(2000, 'b');
    auto entry = CorvanaAppDelegate::postEntryForURL("corvana:///post?" + longText);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, std::string(CorvanaAppDelegate::PostEntry::kMaxLength - 1, 'a'));
}

// The desktop file's actions arrive as "/shortcut" URLs: a new tweet opens the composer, "search"
// brings the Search section forward with its field focused, "newdm" the Messages section with the
// new-message picker over it; an unknown kind does nothing.
TEST_F(Launch, LauncherActionsOpenTheComposerSearchAndANewMessage) {
    launch();
    corvanaInstallComposeOpener(*delegate);
    auto presented = [&] { return delegate->window()->rootViewController()->presentedViewController(); };
    auto section = [&] { return delegate->sideBarController()->selectedIndex(); };

    EXPECT_TRUE(delegate->openURL("corvana:///shortcut?unknown"));
    clock.advance(2);
    EXPECT_FALSE(presented());
    EXPECT_EQ(section(), 0u);

    ASSERT_TRUE(delegate->openURL("corvana:///shortcut?newtweet"));
    clock.runUntilIdle();
    auto compose = std::dynamic_pointer_cast<kit::NavigationController>(presented());
    ASSERT_TRUE(compose);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(compose->topViewController()));
    QMBRTweetPostViewController::dismiss();
    clock.runUntilIdle();

    ASSERT_TRUE(delegate->openURL("corvana:///shortcut?search"));
    EXPECT_EQ(section(), 3u);
    auto searchStack = std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks().at(3));
    ASSERT_TRUE(searchStack);
    auto menu = std::dynamic_pointer_cast<QMBRSearchMenuViewController>(searchStack->viewControllers().front());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->searchField() && menu->searchField()->isFirstResponder());
    clock.advance(1);
    ASSERT_TRUE(menu->searchField());
    EXPECT_TRUE(menu->searchField()->isFirstResponder());

    ASSERT_TRUE(delegate->openURL("corvana:///shortcut?newdm"));
    EXPECT_EQ(section(), 2u);
    auto messages = std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks().at(2));
    ASSERT_TRUE(messages);
    EXPECT_FALSE(messages->viewControllers().front()->presentedViewController());
    clock.advance(1);
    clock.runUntilIdle();
    bool picker = false;
    for (const auto& opened : CorvanaScreenFactory::opened()) picker = picker || opened.kind == kMessagesPeopleScreen;
    EXPECT_TRUE(picker) << "the new-message picker opened";
    EXPECT_FALSE(delegate->performActionForShortcutItem("com.example.other.newtweet"));
}

TEST_F(Launch, AnAccountWhoseSecretIsGoneIsNotSwitchedTo) {
    launch();
    // No switch happens while the home timeline's first page loads; that refusal is another test's.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->areTimelinesActive(); }, 20));
    auto dave = QMBRAccountsTable::storeSignedIn("dave", "404", {"dave-key", "dave-secret"});
    ASSERT_TRUE(dave);
    ASSERT_TRUE(kit::Keychain::shared().removeItem(QMBRDatabase::kSecretService, std::to_string(*dave)));
    auto drawer = delegate->accountViewController();
    drawer->resetAccounts();
    ASSERT_EQ(drawer->rows().size(), 1u);
    const auto accountIdBefore = defaults().objectForKey("accountId");
    drawer->tableViewDidSelectRowAtIndexPath(*drawer->tableView(), {0, 0});
    clock.advance(0.1);
    clock.runUntilIdle();
    EXPECT_EQ(takeAlert(), "Switch Account");
    EXPECT_EQ(QMBRAccount::sharedInstance().screenName(), "me");
    EXPECT_EQ(QMBRAccount::sharedInstance().userToken(),
              (kit::OAuthToken{corvana::testing::SignedInFixture::kToken, corvana::testing::SignedInFixture::kTokenSecret}));
    EXPECT_TRUE(defaults().objectForKey("accountId") == accountIdBefore);
}

TEST_F(Launch, ProfilesSectionOpensAProfileWithoutSwitching) {
    launch();
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("bob", "202", {"bob-key", "bob-secret"}));
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks()[6]);
    ASSERT_TRUE(nav);
    auto accounts = std::dynamic_pointer_cast<QMBRAccountViewController>(nav->topViewController());
    ASSERT_TRUE(accounts && accounts->isProfileMode());
    delegate->sideBarController()->setSelectedIndex(6);
    clock.runUntilIdle();
    ASSERT_EQ(accounts->rows().size(), 1u);
    std::string opened;
    QMBRAccountViewController::setProfileScreenFactory([&](const std::string& name) {
        opened = name;
        return std::make_shared<kit::ViewController>();
    });
    accounts->tableViewDidSelectRowAtIndexPath(*accounts->tableView(), {0, 0});
    clock.runUntilIdle();
    QMBRAccountViewController::setProfileScreenFactory({});
    EXPECT_EQ(opened, "bob");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(QMBRAccount::sharedInstance().screenName(), "me");
    EXPECT_TRUE(refreshed(*accounts));
}

// The app gives its own accounts screen the profile screen the people screens make.
TEST_F(Launch, ProfilesSectionOpensThePeopleProfileScreen) {
    launch();
    ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("bob", "202", {"bob-key", "bob-secret"}));
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(delegate->sectionStacks()[6]);
    ASSERT_TRUE(nav);
    auto accounts = std::dynamic_pointer_cast<QMBRAccountViewController>(nav->topViewController());
    ASSERT_TRUE(accounts);
    delegate->sideBarController()->setSelectedIndex(6);
    clock.runUntilIdle();
    ASSERT_EQ(accounts->rows().size(), 1u);
    accounts->tableViewDidSelectRowAtIndexPath(*accounts->tableView(), {0, 0});
    clock.runUntilIdle();
    auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(nav->topViewController());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->chosenScreenName(), "bob");
}

}  // namespace

namespace {

// The side bar's two gestures reach the section screens: a double tap takes Home to its top and
// marks it read, a long press shows the selected section's mark-as-read sheet; the roles the tab bar
// reads are those of the real screens.
TEST_F(Launch, TheSideBarsDoubleTapAndLongPressActOnTheSelectedSectionsScreen) {
    launch();
    auto home = std::dynamic_pointer_cast<QMBRHomeTimelineViewController>(delegate->homeScreen());
    ASSERT_TRUE(home);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !home->timeline()->isClientActive(); }, 20));
    for (const auto& m : corvana::testing::page(300, 201)) {
        home->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    }
    auto table = home->tableView();
    table->reloadData();
    home->updateBadge();
    ASSERT_GT(home->timeline()->badgeCount(), 0);
    table->setContentOffset({0, 2000});

    auto bar = delegate->sideBarController();
    auto entry = bar->sideBarView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(entry);
    ASSERT_TRUE(kit::testing::tap(*entry));
    clock.advance(0.1);
    ASSERT_TRUE(kit::testing::tap(*entry));
    clock.runUntilIdle();
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(home->timeline()->badgeCount(), 0);

    ASSERT_TRUE(kit::testing::longPress(*entry, clock, 1.0));
    clock.runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<kit::AlertController>(home->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->actions().front().title, "Mark as Read");
    sheet->chooseAction("Cancel");
    clock.runUntilIdle();

    using Role = CorvanaBarGestureScreen::Role;
    auto role = [](const std::shared_ptr<kit::ViewController>& c) -> std::optional<Role> {
        auto g = std::dynamic_pointer_cast<CorvanaBarGestureScreen>(c);
        return g ? std::optional<Role>(g->barGestureRole()) : std::nullopt;
    };
    EXPECT_EQ(role(home), Role::SectionTimeline);
    EXPECT_EQ(role(std::dynamic_pointer_cast<kit::ViewController>(delegate->mentionsScreen())), Role::SectionTimeline);
    EXPECT_EQ(role(std::make_shared<QMBRDMCombinedViewController>()), Role::SectionTimeline);
    EXPECT_EQ(role(std::make_shared<QMBRListTimelineViewController>()), Role::ScrollToTopOnly);
    EXPECT_EQ(role(std::make_shared<QMBRSearchViewController>()), Role::ScrollToTopOnly);
    EXPECT_EQ(role(std::make_shared<QMBRDMInboxViewController>()), std::nullopt);
}

}  // namespace

// A theme change rebuilds the interface under the drawer: the new centre and the home screen it
// takes over come up as shown screens do (a screen left "disappeared" drops its link taps, its
// read tracking and its long-tweet updates).
TEST_F(Launch, ARebuiltInterfaceShowsItsSectionsAsAppeared) {
    launch();
    auto home = std::dynamic_pointer_cast<kit::ViewController>(delegate->homeScreen());
    ASSERT_TRUE(home);
    EXPECT_TRUE(center()->isVisible());
    EXPECT_TRUE(home->isVisible());
    delegate->resetUI();
    clock.runUntilIdle();
    auto rebuilt = std::dynamic_pointer_cast<kit::ViewController>(delegate->homeScreen());
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(center()->isVisible());
    EXPECT_TRUE(rebuilt->isVisible());
}

// A rebuild lets go of the interface it replaces: its screens, its containers and every view they
// showed end with it, unless the new interface shows it. Anything else still holding one of them
// keeps its rows, cells and pictures alive for the rest of the session, a screen's worth more at
// every theme change. The home screen alone moves into the new interface, with its rows and bar.
TEST_F(Launch, ARebuiltInterfaceLetsGoOfTheOldOne) {
    launch();
    auto home = std::dynamic_pointer_cast<kit::ViewController>(delegate->homeScreen());
    ASSERT_TRUE(home);
    std::vector<std::weak_ptr<kit::ViewController>> screens = {
        std::dynamic_pointer_cast<kit::ViewController>(delegate->mentionsScreen()), delegate->sideBarController(),
        delegate->tabBarController(), center(), home->parentViewController()};
    for (const auto& s : screens) ASSERT_FALSE(s.expired());
    auto tree = [](const std::shared_ptr<kit::View>& root) {
        std::vector<std::shared_ptr<kit::View>> out{root};
        for (size_t i = 0; i < out.size(); ++i)
            for (const auto& sub : out[i]->subviews()) out.push_back(sub);
        return out;
    };
    std::vector<std::weak_ptr<kit::View>> views;
    for (const auto& v : tree(center()->view())) views.push_back(v);
    ASSERT_GT(views.size(), 10u);

    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        delegate->resetUI();
        clock.runUntilIdle();
    }
    EXPECT_EQ(std::dynamic_pointer_cast<kit::ViewController>(delegate->homeScreen()), home);
    for (size_t i = 0; i < screens.size(); ++i) EXPECT_TRUE(screens[i].expired()) << "screen " << i;
    const auto shown = tree(center()->view());
    size_t alive = 0;
    std::string first;
    for (const auto& w : views) {
        auto v = w.lock();
        if (!v || std::find(shown.begin(), shown.end(), v) != shown.end()) continue;
        if (!alive++) first = kit::testing::dumpTree(*v).substr(0, 300);
    }
    EXPECT_EQ(alive, 0u) << "of " << views.size() << " views, first: " << first;
}
