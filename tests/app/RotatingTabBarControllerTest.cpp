// The compact tab bar: gestures on the bar act on the selected tab's top screen, four key commands,
// and the orientation rule.
#include "app/RotatingTabBarController.h"

#include <gtest/gtest.h>

#include "services/CorvanaHomeScreen.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "tests/kit/UITestSupport.h"

namespace {

// A screen the bar gestures reach, recording what they asked.
class GestureScreen : public kit::ViewController, public CorvanaBarGestureScreen, public CorvanaTimelineSection {
public:
    GestureScreen(std::string title, Role role) : m_role(role) { setTitle(std::move(title)); }
    Role barGestureRole() const override { return m_role; }
    void scrollToTop() override { ++scrolled; }
    // Just the sender's address is kept, for comparing identity; the screen does not own it.
    void askMarkAsRead(kit::ViewController& sender) override { askedBy.push_back(&sender); }
    std::shared_ptr<QMBRTimeline> timeline() const override { return m_timeline; }

    int scrolled = 0;
    std::vector<kit::ViewController*> askedBy;
    // Empty until a test assigns a timeline, so by default the screen has none to mark as read.
    std::shared_ptr<QMBRTimeline> m_timeline;

private:
    Role m_role;
};

// Builds a bar of six navigation stacks. Home and Lists hold recording screens with different
// roles, and the four between them hold plain screens that implement none of the gesture
// interfaces, so a gesture on those tabs has nobody to ask.
class RotatingTabBarControllerTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Wide enough for all six tabs; narrower bars put the last ones behind "More".
        window->setFrame(kit::Rect(0, 0, 400, 480));
        home = std::make_shared<GestureScreen>("Home", CorvanaBarGestureScreen::Role::SectionTimeline);
        lists = std::make_shared<GestureScreen>("Lists", CorvanaBarGestureScreen::Role::ScrollToTopOnly);
        const char* titles[] = {"Home", "Mentions", "Messages", "Search", "Likes", "Lists"};
        for (int i = 0; i < 6; ++i) {
            std::shared_ptr<kit::ViewController> root;
            if (i == 0) root = home;
            else if (i == 5) root = lists;
            else root = kit::ViewController::make();
            root->setTitle(titles[i]);
            auto nav = kit::NavigationController::initWithRootViewController(root);
            nav->setTitle(titles[i]);
            navs.push_back(nav);
        }
        bar = RotatingTabBarController::make();
        bar->setViewControllers({navs.begin(), navs.end()});
        show(bar);
        // The tab buttons need their frames before a test can tap them.
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // The setting is written to the standard defaults, which outlast the fixture, so it is
        // removed for the tests that follow.
        kit::UserDefaults::standardUserDefaults().removeObjectForKey("rotLoc");
        UITest::TearDown();
    }
    std::shared_ptr<RotatingTabBarController> bar;
    std::shared_ptr<GestureScreen> home, lists;
    // Stored under the base type that the bar takes; a test that wants to push a screen casts the
    // element back to its navigation controller.
    std::vector<std::shared_ptr<kit::ViewController>> navs;
};

TEST_F(RotatingTabBarControllerTest, DoubleTapOnHomeScrollsToTopAndMarksItsTimelineRead) {
    home->m_timeline = QMBRTimeline::initWithDelegate({}, "");
    auto message = std::make_shared<QMBRMessage>();
    message->setStatusId("100");
    home->m_timeline->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(message));
    // The inserted status has to start out unread, or the zero at the end would prove nothing.
    ASSERT_EQ(home->m_timeline->unreadStatuses().size(), 1u);

    auto homeTab = bar->tabButtons().at(0);
    ASSERT_TRUE(kit::testing::tap(*homeTab));
    // The virtual clock puts the two taps 0.1 apart, close enough to count as one double tap.
    clock.advance(0.1);
    ASSERT_TRUE(kit::testing::tap(*homeTab));
    EXPECT_EQ(home->scrolled, 1);
    EXPECT_EQ(home->m_timeline->unreadStatuses().size(), 0u);
}

// The first tap already selects Lists, so by the time the second completes the gesture the
// selected tab is the new one and Home is left alone.
TEST_F(RotatingTabBarControllerTest, FirstTapOfADoubleTapSwitchesTabsAndTheGestureActsOnTheNewOne) {
    auto listsTab = bar->tabButtons().at(5);
    ASSERT_TRUE(kit::testing::tap(*listsTab));
    EXPECT_EQ(bar->selectedIndex(), 5);
    clock.advance(0.1);
    ASSERT_TRUE(kit::testing::tap(*listsTab));
    EXPECT_EQ(lists->scrolled, 1);
    EXPECT_EQ(home->scrolled, 0);
}

TEST_F(RotatingTabBarControllerTest, DoubleTapActsOnlyOnTheScreenOnTopOfTheSelectedTab) {
    // A pushed screen over Home: nothing.
    static_cast<kit::NavigationController&>(*navs[0]).pushViewController(kit::ViewController::make(), false);
    // The handler is called directly, without touches, so the outcome depends just on the selected
    // tab and the screen on top of it.
    bar->doDoubleTap(*bar->doubleTapRecognizer());
    EXPECT_EQ(home->scrolled, 0);

    // A list timeline on top of Lists scrolls, leaving its read state alone.
    lists->m_timeline = QMBRTimeline::initWithDelegate({}, "");
    auto message = std::make_shared<QMBRMessage>();
    message->setStatusId("7");
    lists->m_timeline->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(message));
    // Unlike Home, Lists has the role ScrollToTopOnly: the scroll count rises to 1 while the one
    // unread status stays unread.
    bar->setSelectedIndex(5);
    bar->doDoubleTap(*bar->doubleTapRecognizer());
    EXPECT_EQ(lists->scrolled, 1);
    EXPECT_EQ(lists->m_timeline->unreadStatuses().size(), 1u);

    // A tab that is not a navigation stack: nothing.
    auto plain = std::make_shared<GestureScreen>("Plain", CorvanaBarGestureScreen::Role::SectionTimeline);
    // This screen has the same role as Home, so the missing navigation controller around it is the
    // one reason it is not scrolled.
    bar->setViewControllers({plain});
    bar->doDoubleTap(*bar->doubleTapRecognizer());
    EXPECT_EQ(plain->scrolled, 0);
}

TEST_F(RotatingTabBarControllerTest, LongPressAsksOnlyTheSectionTimelinesForTheirSheet) {
    ASSERT_EQ(bar->longPressRecognizer()->minimumPressDuration(), 0.8);
    // Held for 0.9, just past the minimum of 0.8. If the six tabs share the 400 points evenly, x =
    // 300 falls on the fifth, Likes, and yet Home is asked: the selected tab counts, not the one
    // under the finger.
    ASSERT_TRUE(kit::testing::longPress(*bar->tabBar(), clock, 0.9, kit::Point{300, 20}));
    ASSERT_EQ(home->askedBy.size(), 1u);
    // The sender handed over is the tab bar controller itself.
    EXPECT_EQ(home->askedBy[0], bar.get());

    bar->setSelectedIndex(3);  // Search
    ASSERT_TRUE(kit::testing::longPress(*bar->tabBar(), clock, 0.9, kit::Point{300, 20}));
    bar->setSelectedIndex(5);  // a list timeline: scrolls on double tap, no sheet
    ASSERT_TRUE(kit::testing::longPress(*bar->tabBar(), clock, 0.9, kit::Point{300, 20}));
    // Still the single request from the first press; neither the plain Search screen nor the list
    // timeline added another.
    EXPECT_EQ(home->askedBy.size(), 1u);
    EXPECT_TRUE(lists->askedBy.empty());
}

// Digits count from one and tab indexes from zero, so "3" selects index 2, Messages. A fifth tab
// exists, but "5" has no command and is reported as not handled.
TEST_F(RotatingTabBarControllerTest, CommandDigitsSelectTheFirstFourTabs) {
    auto commands = bar->keyCommands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[2].discoverabilityTitle, "Messages");
    EXPECT_TRUE(window->handleKeyCommand("3", kit::KeyModifierCommand));
    EXPECT_EQ(bar->selectedIndex(), 2);
    EXPECT_TRUE(window->handleKeyCommand("4", kit::KeyModifierCommand));
    EXPECT_EQ(bar->selectedIndex(), 3);
    EXPECT_FALSE(window->handleKeyCommand("5", kit::KeyModifierCommand));
}

TEST_F(RotatingTabBarControllerTest, RotatesBeyondPortraitOnlyWhenAllowed) {
    using O = InterfaceOrientation;
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    for (int64_t rotLoc : {0, 1, 2}) {
        // The value changes under one and the same bar, so the rule has to read the setting at
        // each question and may not keep an earlier answer. Portrait is accepted for 0, 1 and 2;
        // the other three orientations need 2.
        defaults.setInteger(rotLoc, "rotLoc");
        EXPECT_TRUE(bar->shouldAutorotateToInterfaceOrientation(O::Portrait)) << rotLoc;
        for (O o : {O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight})
            EXPECT_EQ(bar->shouldAutorotateToInterfaceOrientation(o), rotLoc == 2) << rotLoc;
    }
}

}  // namespace
