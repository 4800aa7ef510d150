// The page presented as if pushed: it slides in from the right over the calling screen with a
// shadow, on the virtual clock, and a swipe from its left edge slides it out and dismisses it.
#include <gtest/gtest.h>

#include "browser/QMBRModalPushPopAnimator.h"
#include "browser/QMBRSafariViewController.h"
#include "kit/testing/ViewDriver.h"
#include "tests/browser/BrowserTestSupport.h"

namespace {

TEST(ModalPushPopSpring, StartsAtRestLeavesWithItsVelocityAndSettlesByTheEnd) {
    constexpr double d = 0.75;
    EXPECT_DOUBLE_EQ(QMBRModalPushPopAnimator::springProgress(0, d), 0);
    EXPECT_DOUBLE_EQ(QMBRModalPushPopAnimator::springProgress(d, d), 1);
    // Initial velocity 1: one full distance a second at the very start.
    EXPECT_NEAR(QMBRModalPushPopAnimator::springProgress(1e-4, d) / 1e-4, 1, 0.05);
    double last = 0, peak = 0;
    for (double t = 0.01; t < d; t += 0.01) {
        const double p = QMBRModalPushPopAnimator::springProgress(t, d);
        peak = std::max(peak, p);
        if (t < 0.3) { EXPECT_GT(p, last) << t; }
        last = p;
    }
    EXPECT_GT(QMBRModalPushPopAnimator::springProgress(d / 2, d), 0.9);
    EXPECT_LT(peak, 1.02) << "damping 0.9 overshoots only a little";
    EXPECT_NEAR(last, 1, 0.005);
}

class SafariPush : public BrowserTest {};

TEST_F(SafariPush, SlidesInFromTheRightOverTheCallingScreenWithAShadow) {
    auto page = QMBRSafariViewController::presentPushed(*nav, "https://example.com/a");
    ASSERT_TRUE(page);
    EXPECT_EQ(nav->presentedViewController(), page);
    EXPECT_EQ(page->callingView(), root->view()) << "the navigation stack's top screen is the one covered";
    auto animator = page->animator();
    ASSERT_TRUE(animator);
    EXPECT_FALSE(animator->dismissing());
    EXPECT_EQ(animator->animOpts(), 133);
    EXPECT_DOUBLE_EQ(animator->transitionDuration(), 0.75);
    const double width = root->view()->bounds().width();
    const kit::Rect rest = window->bounds();

    // At the start the page stands one screen width to the right; the shadow is full width and clear.
    EXPECT_DOUBLE_EQ(page->view()->frame().minX(), rest.minX() + width);
    auto shadow = animator->shadowView();
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->superview(), page->view()->superview());
    EXPECT_DOUBLE_EQ(shadow->frame().width(), width);
    EXPECT_DOUBLE_EQ(shadow->alpha(), 0);

    clock.advance(0.2);
    const double x = page->view()->frame().minX();
    EXPECT_GT(x, rest.minX());
    EXPECT_LT(x, rest.minX() + width);
    EXPECT_LT(shadow->frame().width(), width);
    EXPECT_GT(shadow->alpha(), 0);
    EXPECT_DOUBLE_EQ(shadow->frame().minX(), root->view()->convertRectToView(root->view()->bounds(), nullptr).minX())
        << "anchored at its left edge";

    clock.advance(0.6);
    EXPECT_EQ(page->view()->frame(), rest);
    EXPECT_FALSE(animator->isRunning());
    EXPECT_EQ(shadow->superview(), nullptr) << "the shadow goes at the end";

    // The edge strip is there once the page has appeared: 5 pt along the left, nearly clear.
    auto edge = page->edgeView();
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->frame(), kit::Rect(0, 0, 5, page->view()->bounds().height()));
    EXPECT_DOUBLE_EQ(edge->backgroundColor()->alpha(), 0.005);
}

TEST_F(SafariPush, ASwipeFromTheLeftEdgeSlidesItOutAndDismissesIt) {
    auto page = QMBRSafariViewController::presentPushed(*nav, "https://example.com/a");
    clock.advance(1);
    ASSERT_TRUE(page->edgeView());
    ASSERT_TRUE(kit::testing::drag(*page->edgeView(), {2, 300}, {202, 300}));
    EXPECT_TRUE(page->animator()->dismissing());
    EXPECT_TRUE(page->animator()->isRunning());
    clock.advance(0.3);
    EXPECT_GT(page->view()->frame().minX(), 0) << "moving right";
    EXPECT_EQ(nav->presentedViewController(), page) << "still on screen while it slides";
    clock.advance(0.6);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(page->view()->superview(), nullptr);
}

}  // namespace
