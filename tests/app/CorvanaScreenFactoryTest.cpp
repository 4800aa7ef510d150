// Screens of one subsystem opened from another: a registered maker makes the real screen, an
// unregistered kind opens nothing, and every request is recorded.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaSections.h"
#include "kit/ui/NavigationController.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Puts a root screen into a navigation stack in the window, so that a test can tell a pushed
// screen (top of nav) from a presented one (on the root). The factory's makers and its record of
// requests are static and shared between tests.
class ScreenFactory : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Starts with no makers and an empty record, so the tests can expect exactly one entry in
        // opened().
        CorvanaScreenFactory::reset();
        root = kit::ViewController::make();
        root->setTitle("Root");
        nav = kit::NavigationController::initWithRootViewController(root);
        window->setRootViewController(nav);
    }
    void TearDown() override {
        // Makers capture locals of the test by reference, so they must not stay registered once
        // the test is over.
        CorvanaScreenFactory::reset();
        AppTest::TearDown();
    }
    static kit::Value params(std::initializer_list<std::pair<const std::string, kit::Value>> items) {
        return kit::Value(kit::Value::Dictionary(items));
    }
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
};

TEST_F(ScreenFactory, ARegisteredMakerGetsTheParametersAndItsScreenIsPushed) {
    std::string asked;
    auto made = kit::ViewController::make();
    // Notes the parameter it was given and returns a screen the test already holds, so the checks
    // below can compare identity and not just that something was opened.
    CorvanaScreenFactory::registerMaker("profile", [&](const kit::Value& p) {
        asked = p["screen_name"].toString();
        return made;
    });
    auto shown = CorvanaScreenFactory::push(*root, "profile", params({{"screen_name", "alice"}}));
    EXPECT_EQ(asked, "alice");
    EXPECT_EQ(shown, made);
    EXPECT_EQ(nav->topViewController(), made);
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].kind, "profile");
    EXPECT_FALSE(CorvanaScreenFactory::opened()[0].presented);
}

TEST_F(ScreenFactory, AnUnknownKindOpensNothingButTheRequestIsRecorded) {
    EXPECT_FALSE(CorvanaScreenFactory::push(*root, "browser", params({{"url", "https://example.com/a"}})));
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(root->presentedViewController());
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u);
    EXPECT_EQ(CorvanaScreenFactory::opened()[0].params["url"].toString(), "https://example.com/a");
    // The record does not own the screen but holds it through a weak reference, which is empty
    // here because none was made.
    EXPECT_FALSE(CorvanaScreenFactory::opened()[0].screen.lock());
}

TEST_F(ScreenFactory, AScreenWithItsOwnNavigationStackIsPresentedEvenWhenPushed) {
    // The maker returns a navigation controller, which is not put inside another one. Push
    // presents it over the root, still returns it, and marks the entry as presented.
    auto stack = kit::NavigationController::initWithRootViewController(kit::ViewController::make());
    CorvanaScreenFactory::registerMaker("compose", [&](const kit::Value&) { return stack; });
    EXPECT_EQ(CorvanaScreenFactory::push(*root, "compose"), stack);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(root->presentedViewController(), stack);
    EXPECT_TRUE(CorvanaScreenFactory::opened().back().presented);
}

// Differs from an unknown kind: there the request is recorded without a screen, while a maker that
// returns null leaves no entry at all.
TEST_F(ScreenFactory, AMakerThatDeclinesOpensNothing) {
    CorvanaScreenFactory::registerMaker("viewer", [](const kit::Value&) { return nullptr; });
    EXPECT_FALSE(CorvanaScreenFactory::push(*root, "viewer", {}));
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(CorvanaScreenFactory::opened().empty());
}

// The lone screen has no stack to push on, so the factory wraps the new screen in a navigation
// controller and presents that. Push returns the screen inside, not the wrapper.
TEST_F(ScreenFactory, WithoutANavigationStackTheScreenIsPresentedInOne) {
    auto lone = kit::ViewController::make();
    window->setRootViewController(lone);
    CorvanaScreenFactory::registerMaker("search", [](const kit::Value&) { return kit::ViewController::make(); });
    auto shown = CorvanaScreenFactory::push(*lone, "search", params({{"query", "#tag"}}));
    ASSERT_TRUE(shown);
    auto presented = std::dynamic_pointer_cast<kit::NavigationController>(lone->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController(), shown);
    EXPECT_TRUE(CorvanaScreenFactory::opened().back().presented);
}

TEST_F(ScreenFactory, ASectionTakesItsRegisteredScreenAndKeepsItsTitleWhenTheScreenHasNone) {
    auto mentions = kit::ViewController::make();
    CorvanaScreenFactory::registerMaker("mentions", [&](const kit::Value&) { return mentions; });
    // Section 1 is served by the maker registered as "mentions". The screen comes without a title,
    // so it takes the section's.
    EXPECT_EQ(corvanaMakeSectionScreen(1), mentions);
    EXPECT_EQ(mentions->title(), "Mentions");
    // A section whose maker is missing gets no screen.
    EXPECT_EQ(corvanaMakeSectionScreen(5), nullptr);
}

}  // namespace
