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

}  // namespace navswipe
