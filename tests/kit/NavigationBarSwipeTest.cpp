// A navigation controller that hides its bars on swipe: a drag up through the content hides the
// navigation bar and a shown toolbar while the content scrolls on; a drag down brings them back;
// short, sideways and switched-off drags leave them.
#include <gtest/gtest.h>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "tests/kit/UITestSupport.h"

namespace navswipe {

using kit::GestureRecognizer;
using kit::NavigationBar;
using kit::NavigationController;
using kit::Point;
using kit::Rect;
using kit::ScrollView;
using kit::ViewController;
namespace drive = kit::testing;

class NavigationBarSwipe : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        auto root = ViewController::make();
        nav = NavigationController::initWithRootViewController(root);
        show(nav);
        scroll = ScrollView::make(root->view()->bounds());
        scroll->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
        scroll->setContentSize({1024, 5000});
        root->view()->addSubview(scroll);
        nav->setToolbarHidden(false);
    }
    // A drag through the middle of the content on screen, by dy (negative: up) and dx.
    void dragBy(double dy, double dx = 0, int steps = 5) {
        const Point from{500, scroll->contentOffset().y + 300};
        ASSERT_TRUE(drive::drag(*scroll, from, {from.x + dx, from.y + dy}, steps, true));
        clock.runUntilIdle();
    }
    bool barsShown() const {
        return !nav->isNavigationBarHidden() && !nav->navigationBar()->isHidden() && !nav->isToolbarHidden();
    }
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<ScrollView> scroll;
};

TEST_F(NavigationBarSwipe, UpHidesTheBarsDownBringsThemBackAndTheContentScrollsThroughout) {
    int heard = 0;
    nav->barHideOnSwipeGestureRecognizer()->addTarget([&](GestureRecognizer&) { ++heard; });

    // Off: the bars stay put whatever the drag.
    dragBy(-200);
    EXPECT_TRUE(barsShown());
    EXPECT_EQ(heard, 0);
    const double afterFirst = scroll->contentOffset().y;
    EXPECT_GT(afterFirst, 150);

    nav->setHidesBarsOnSwipe(true);
    dragBy(-200);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_TRUE(nav->isToolbarHidden());
    EXPECT_EQ(nav->contentFrame(), Rect(0, 0, 1024, 768));
    EXPECT_GT(scroll->contentOffset().y, afterFirst + 150) << "the content scrolled with the finger";
    EXPECT_GT(heard, 0) << "the screen's own target hears the swipe";

    // Further up keeps them hidden; down brings back both bars, the toolbar the swipe hid included.
    dragBy(-200);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    dragBy(200);
    EXPECT_TRUE(barsShown());
    EXPECT_EQ(nav->contentFrame().origin.y, NavigationBar::kHeight);

    // A toolbar that was not shown stays hidden when the navigation bar comes back.
    nav->setToolbarHidden(true);
    dragBy(-200);
    dragBy(200);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->isToolbarHidden());
}

TEST_F(NavigationBarSwipe, ShortSidewaysAndSwitchedOffDragsLeaveTheBars) {
    nav->setHidesBarsOnSwipe(true);
    dragBy(-15, 0, 1);  // under the distance the bars wait for
    EXPECT_TRUE(barsShown());
    dragBy(-40, -200);  // mostly sideways
    EXPECT_TRUE(barsShown());

    // Switching hiding off leaves hidden bars hidden, and drags no longer move them.
    dragBy(-200);
    ASSERT_TRUE(nav->isNavigationBarHidden());
    nav->setHidesBarsOnSwipe(false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    dragBy(200);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    nav->setNavigationBarHidden(false);
    dragBy(-200);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

// The window host hands wheel clicks (48 pt each) and touchpad deltas to the scroll view under the
// pointer as the user's own scrolls: they move the bars past the same distance as a drag.
TEST_F(NavigationBarSwipe, WheelAndTouchpadScrollsMoveTheBarsAsDragsDo) {
    constexpr double kClick = 48;
    scroll->scrollByUser({0, kClick});
    EXPECT_TRUE(barsShown()) << "hiding off";
    EXPECT_EQ(scroll->contentOffset().y, kClick);

    nav->setHidesBarsOnSwipe(true);
    const double shown = scroll->convertPointToView({0, 500}, nullptr).y;
    scroll->scrollByUser({0, kClick});
    clock.runUntilIdle();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_TRUE(nav->isToolbarHidden());
    EXPECT_EQ(scroll->convertPointToView({0, 500}, nullptr).y, shown - kClick) << "the content scrolls on";

    // A touchpad's small steps add up: back down 18 pt is not yet enough, 21 pt is.
    for (int i = 0; i < 6; ++i) scroll->scrollByUser({0, -3});
    clock.runUntilIdle();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    scroll->scrollByUser({0, -3});
    clock.runUntilIdle();
    EXPECT_TRUE(barsShown()) << "the toolbar the scroll hid comes back with the bar";

    // Turning back starts the count again, and a mostly sideways scroll leaves the bars.
    scroll->scrollByUser({0, -15});
    scroll->scrollByUser({0, 15});
    EXPECT_TRUE(barsShown());
    scroll->scrollByUser({0, 10});
    clock.runUntilIdle();
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "25 pt down since the scroll turned";
    scroll->scrollByUser({60, -25});
    EXPECT_TRUE(nav->isNavigationBarHidden());

    // At the top of the content a wheel up still brings the bars back, as a drag down there does.
    scroll->setContentOffset({0, 0});
    scroll->scrollByUser({0, -kClick});
    clock.runUntilIdle();
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_TRUE(barsShown());
}

// The bars going make the content's view taller at the top: the content must not slip under the
// finger or the pointer as they go, nor move on once a flick has settled.
TEST_F(NavigationBarSwipe, ContentStaysUnderTheFingerAsTheBarsGo) {
    nav->setToolbarHidden(true);
    nav->setHidesBarsOnSwipe(true);
    scroll->setContentOffset({0, 500});
    // Where the content's point y shows in the window.
    auto shownAt = [&](double y) { return scroll->convertPointToView({500, y}, nullptr).y; };

    // A flick: released while moving, so the list decelerates after it.
    const double grabbed = 800, fingerStart = shownAt(grabbed);
    ASSERT_TRUE(drive::drag(*scroll, {500, grabbed}, {500, grabbed - 200}, 5, false));
    ASSERT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(shownAt(grabbed), fingerStart - 200) << "under the finger when it lifts";
    const double released = scroll->contentOffset().y;
    clock.runUntilIdle();
    EXPECT_EQ(scroll->contentOffset().y, released) << "the deceleration ends where the flick put it";
    EXPECT_EQ(shownAt(grabbed), fingerStart - 200);

    // A drag down brings the bars back, the content still following the finger.
    const double before = shownAt(1000);
    ASSERT_TRUE(drive::drag(*scroll, {500, 1000}, {500, 1150}, 5, true));
    clock.runUntilIdle();
    ASSERT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(shownAt(1000), before + 150);

    // Touchpad steps: each moves the content by its delta in the window, the one that hides the bar too.
    const double pointed = shownAt(1200);
    for (int i = 0; i < 8; ++i) scroll->scrollByUser({0, 3});
    clock.runUntilIdle();
    ASSERT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(shownAt(1200), pointed - 24);

    // At the top there is nothing above to show: the content slips, but never past its top.
    nav->setNavigationBarHidden(false);
    scroll->setContentOffset({0, 0});
    ASSERT_TRUE(drive::drag(*scroll, {500, 400}, {500, 370}, 3, false));
    ASSERT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(scroll->contentOffset().y, 0);
    clock.runUntilIdle();
    EXPECT_EQ(scroll->contentOffset().y, 0) << "no bounce back after the release";
}

}  // namespace navswipe
