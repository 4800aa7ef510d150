/*
 * Checks what the app delegate does for the rest of the app, from opening links and handing out
 * services to refreshing timelines, moving the drawer and opening a message thread. Several tests
 * give the delegate a fake screen or container that notes what it is told, call the delegate, and
 * compare the notes. The AppTest fixture supplies the delegate, the window and a virtual clock.
 * Links and navigation finish on a later turn of the run loop, so those tests drain the clock
 * before they look. Two tests also take the running delegate away to see that the static accessors
 * then return nothing.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "net/QMBRTimeline.h"
#include "tests/app/AppTestSupport.h"

namespace {

class CorvanaSharedServices : public AppTest {};

TEST_F(CorvanaSharedServices, OpenInChromeByWhatTheDeviceCanOpen) {
    struct Case {
        const char* name;
        // The URL schemes the device claims it can open, which stand for the Chrome variants
        // installed.
        std::vector<const char*> schemes;
        const char* url;
        std::vector<std::string> opened;
    };
    // The callback scheme wins when both are there, and it carries the whole address
    // percent-encoded, so "?b=c&d" becomes "%3Fb%3Dc%26d". The plain scheme only swaps the front:
    // http gives googlechrome, https in any case gives googlechromes, and the rest, even a later
    // colon, is kept. With Chrome there, a mailto link opens nothing; without it, links go out
    // unchanged.
    const std::vector<Case> cases = {
        {"callback chrome, https", {"googlechrome-x-callback", "googlechrome"}, "https://example.com/a?b=c&d",
         {"googlechrome-x-callback://x-callback-url/open/?x-source=Corvana&x-success=corvana%3A%2F%2F&url="
          "https%3A%2F%2Fexample.com%2Fa%3Fb%3Dc%26d"}},
        {"callback chrome, mailto", {"googlechrome-x-callback"}, "mailto:a@b.c", {}},
        {"plain chrome, http", {"googlechrome"}, "http://example.com/x:y", {"googlechrome://example.com/x:y"}},
        {"plain chrome, https", {"googlechrome"}, "HTTPS://example.com", {"googlechromes://example.com"}},
        {"plain chrome, mailto", {"googlechrome"}, "mailto:a@b.c", {}},
        {"no chrome, mailto", {}, "mailto:a@b.c", {"mailto:a@b.c"}},
        {"no chrome, https", {}, "https://example.com", {"https://example.com"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& app = kit::Application::sharedApplication();
        // The application object is shared, so schemes and opened addresses of the previous case
        // have to go before the next one is set up.
        app.reset();
        for (auto* s : c.schemes) app.addOpenableScheme(s);
        CorvanaAppDelegate::openInChrome(c.url);
        EXPECT_TRUE(app.openedURLs().empty()) << "opens on the next turn of the run loop";
        clock.runUntilIdle();
        EXPECT_EQ(app.openedURLs(), c.opened);
    }
}

TEST_F(CorvanaSharedServices, TabbarControllersIsTheRunningSideBarContainer) {
    EXPECT_FALSE(CorvanaAppDelegate::tabbarControllers());
    auto bar = std::make_shared<kit::ViewController>();
    delegate->setBarController(bar);
    EXPECT_EQ(CorvanaAppDelegate::tabbarControllers(), bar);
    // The bar is still held by the test at this point, so the empty answer comes from the missing
    // delegate and not from a controller that has gone.
    CorvanaAppDelegate::setAppDelegate(nullptr);
    EXPECT_FALSE(CorvanaAppDelegate::tabbarControllers());
}

// Screens reach the app only through the service interfaces: the running delegate is every one of
// them, and removing it leaves none behind.
TEST_F(CorvanaSharedServices, TheRunningDelegateIsEveryScreenService) {
    // Comparing with the delegate itself shows that each interface leads to the same object, and
    // not merely that some service is set.
    EXPECT_EQ(CorvanaSectionsService::shared(), delegate);
    EXPECT_EQ(CorvanaSyncService::shared(), delegate);
    EXPECT_EQ(CorvanaStreamService::shared(), delegate);
    EXPECT_EQ(CorvanaPushService::shared(), delegate);
    EXPECT_EQ(CorvanaThemeService::shared(), delegate);
    EXPECT_EQ(CorvanaFiltersService::shared(), delegate);
    EXPECT_EQ(CorvanaLinks::shared(), delegate);
    CorvanaAppDelegate::setAppDelegate(nullptr);
    EXPECT_FALSE(CorvanaSectionsService::shared());
    EXPECT_FALSE(CorvanaSyncService::shared());
    EXPECT_FALSE(CorvanaStreamService::shared());
    EXPECT_FALSE(CorvanaPushService::shared());
    EXPECT_FALSE(CorvanaThemeService::shared());
    EXPECT_FALSE(CorvanaFiltersService::shared());
    EXPECT_FALSE(CorvanaLinks::shared());
}

TEST_F(CorvanaSharedServices, SwipeEitherWayOnTheNavigationBarReturnsToTheRoot) {
    // Negative is a swipe to the left, positive one to the right; each gets a fresh stack.
    for (const double dx : {-200.0, 200.0}) {
        SCOPED_TRACE(dx);
        auto root = std::make_shared<kit::ViewController>();
        auto nav = kit::NavigationController::initWithRootViewController(root);
        window->setRootViewController(nav);
        nav->view();
        addNavigationSwipeGestures(nav);
        // Two screens are pushed above the root, so an ordinary step back would leave two
        // controllers and fail the check for one.
        nav->pushViewController(std::make_shared<kit::ViewController>(), false);
        nav->pushViewController(std::make_shared<kit::ViewController>(), false);
        clock.runUntilIdle();
        ASSERT_EQ(nav->viewControllers().size(), 3u);

        auto bar = nav->navigationBar();
        // The drag starts in the middle of the bar and keeps its height, so it is purely
        // horizontal.
        const kit::Point mid(bar->bounds().size.width / 2, bar->bounds().size.height / 2);
        kit::testing::drag(*bar, mid, kit::Point(mid.x + dx, mid.y));
        clock.runUntilIdle();
        ASSERT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(nav->topViewController(), root);
    }
}

// Stands in for the home, mentions and inbox screens. It has a real timeline, so auto refresh and
// its timer can be observed, and it logs the other calls in the order they come.
struct FakeSection : CorvanaHomeScreen {
    std::shared_ptr<QMBRTimeline> line = QMBRTimeline::initWithDelegate({}, "");
    std::vector<std::string> calls;
    std::shared_ptr<QMBRTimeline> timeline() const override { return line; }
    void toggleNinjaMode(bool on) override { calls.push_back(on ? "ninja on" : "ninja off"); }
    void setupTitleView() override { calls.push_back("title"); }
    void updateMuffles() override { calls.push_back("muffles"); }
    void updateColorCategories() override { calls.push_back("colors"); }
    void signInFinished() override { calls.push_back("signed in"); }
};

TEST_F(CorvanaSharedServices, AutoRefreshFollowsEachSectionsSetting) {
    auto home = std::make_shared<FakeSection>();
    auto mentions = std::make_shared<FakeSection>();
    auto inbox = std::make_shared<FakeSection>();
    delegate->setHomeScreen(home);
    delegate->setMentionsScreen(mentions);
    delegate->setInboxScreen(inbox);
    defaults().setInteger(5, "refreshInterval");  // 300 s
    // Mentions starts with its timer running, so the test shows that the setup also stops a
    // refresh that is switched off. Home and inbox are left as created and have to be started.
    mentions->line->setAutoRefresh(true);
    mentions->line->restartTimer();
    ASSERT_TRUE(mentions->line->isTimerRunning());
    defaults().setBool(true, "refreshHome");
    defaults().setBool(false, "refreshMentions");
    defaults().setBool(true, "refreshDms");

    delegate->setupAutoRefresh();

    EXPECT_TRUE(home->line->autoRefresh());
    EXPECT_TRUE(inbox->line->autoRefresh());
    EXPECT_TRUE(home->line->isTimerRunning());
    EXPECT_TRUE(inbox->line->isTimerRunning());
    EXPECT_FALSE(mentions->line->autoRefresh());
    EXPECT_FALSE(mentions->line->isTimerRunning());
}

TEST_F(CorvanaSharedServices, HomeScreenHearsNinjaModeMufflesColoursAndSignIn) {
    auto home = std::make_shared<FakeSection>();
    delegate->setHomeScreen(home);
    // One toggle makes two entries, "ninja on" and then "title": the mode is passed on before the
    // title view is set up again.
    delegate->toggleNinjaMode(true);
    delegate->updateMuffles();
    delegate->updateColorCategories();
    delegate->signInFinished();
    EXPECT_EQ(home->calls, (std::vector<std::string>{"ninja on", "title", "muffles", "colors", "signed in"}));
    EXPECT_TRUE(defaults().boolForKey("ninjaMode"));

    kit::UserDefaults::resetAll();
    EXPECT_TRUE(defaults().boolForKey("ninjaMode")) << "stored on disk at once";

    // Gives up the test's reference, so the delegate has to cope with a screen that no longer
    // exists. The setting must still be stored.
    home.reset();
    delegate->toggleNinjaMode(false);  // a home screen that is gone is skipped
    EXPECT_FALSE(defaults().boolForKey("ninjaMode"));
}

// Keeps the state the delegate reads to decide between opening and closing, and logs the animated
// flag of both calls in one list.
struct FakeDrawer : CorvanaDrawerContainer {
    bool open = false;
    std::vector<bool> animations;
    bool isLeftDrawerOpen() const override { return open; }
    void openLeftDrawer(bool animated) override { open = true; animations.push_back(animated); }
    void closeLeftDrawer(bool animated) override { open = false; animations.push_back(animated); }
};

TEST_F(CorvanaSharedServices, ToggleLeftDrawerOpensThenCloses) {
    delegate->toggleLeftDrawer(true);  // no drawer yet: nothing happens
    auto drawer = std::make_shared<FakeDrawer>();
    delegate->setDrawerContainer(drawer);
    delegate->toggleLeftDrawer(true);
    EXPECT_TRUE(drawer->open);
    delegate->toggleLeftDrawer(false);
    EXPECT_FALSE(drawer->open);
    // Two entries, with the flags as passed in. The toggle made before there was a drawer is not
    // caught up later.
    EXPECT_EQ(drawer->animations, (std::vector<bool>{true, false}));
}

}  // namespace

namespace {

// Logs what the delegate hands to a thread before showing it. The user id starts at -1, a value
// that tells "never set" from the 0 that unreadable text gives.
struct FakeThread : CorvanaDMThreadScreen {
    std::shared_ptr<kit::ViewController> controller = std::make_shared<kit::ViewController>();
    std::string user;
    int64_t userId = -1;
    std::vector<std::shared_ptr<kit::ViewController>> screens;
    std::shared_ptr<kit::ViewController> viewController() override { return controller; }
    void setPassedUser(const std::string& screenName) override { user = screenName; }
    void setPassedUserId(int64_t id) override { userId = id; }
    void setMessageScreens(const std::shared_ptr<kit::ViewController>& inbox,
                           const std::shared_ptr<kit::ViewController>& sent,
                           const std::shared_ptr<kit::ViewController>& conversations) override {
        screens = {inbox, sent, conversations};
    }
};

TEST_F(CorvanaSharedServices, OpenDMConversationPushesTheSharedThreadOnTheCallersStack) {
    auto thread = std::make_shared<FakeThread>();
    auto inbox = std::make_shared<kit::ViewController>();
    auto sent = std::make_shared<kit::ViewController>();
    auto list = std::make_shared<kit::ViewController>();
    // The maker returns the same thread each time, so its controller is used again for every case.
    delegate->setDirectMessageScreens({[thread] { return thread; }, inbox, sent, list});

    struct Case {
        const char* text;
        int64_t id;
    };
    // The text is read as a leading number: blanks before it and letters after it are ignored,
    // text without digits gives 0, a minus sign is kept, and a number too large stops at
    // INT64_MAX. The first id is odd and above 2^53, so a detour through a double would change it.
    for (const auto& c : {Case{"12345678901234567", 12345678901234567}, Case{" 42abc", 42}, Case{"abc", 0},
                          Case{"99999999999999999999", INT64_MAX}, Case{"-5", -5}}) {
        SCOPED_TRACE(c.text);
        auto profile = std::make_shared<kit::ViewController>();
        auto nav = kit::NavigationController::initWithRootViewController(profile);
        window->setRootViewController(nav);
        delegate->openDMConversation(profile, "alice", c.text);
        clock.runUntilIdle();
        EXPECT_EQ(nav->topViewController(), thread->controller);
        EXPECT_EQ(thread->user, "alice");
        EXPECT_EQ(thread->userId, c.id);
        EXPECT_EQ(thread->screens, (std::vector<std::shared_ptr<kit::ViewController>>{inbox, sent, list}));
        // Takes the shared controller off this stack before the next case pushes it on a new one.
        nav->popToRootViewControllerAnimated(false);
        clock.runUntilIdle();
    }
    // A screen outside any navigation stack has nowhere to push to.
    thread->userId = -1;
    // Passes the id as a number, where the cases above pass text. An id still at -1 shows that the
    // thread was not even filled in for a caller without a stack.
    delegate->openDMConversation(std::make_shared<kit::ViewController>(), "bob", int64_t(7));
    EXPECT_EQ(thread->userId, -1);
}

}  // namespace
