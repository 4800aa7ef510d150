// The pull-to-refresh control through a scroll view in a window: which releases count as a pull, the
// band the list rests under while it refreshes, the spinner turning only then, and the way back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/graphics/CairoContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/RefreshControl.h"
#include "kit/ui/ScrollView.h"
#include "tests/kit/UITestSupport.h"

using namespace kit;

namespace {

class RefreshControlTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        list = ScrollView::make(Rect(0, 0, 320, 480));
        list->setContentSize({320, 2000});
        list->setBackgroundColor(Color::whiteColor());
        window->addSubview(list);
        control = RefreshControl::make();
        control->addTarget([this](Control&) { ++actions; }, ControlEventValueChanged);
        list->setRefreshControl(control);
        View::setInvalidationHandler([this](Window&, Rect r) {
            if (r.intersects(Rect(0, 0, 320, RefreshControl::kHeight))) ++bandRepaints;
        });
    }
    void TearDown() override {
        View::setInvalidationHandler(nullptr);
        UITest::TearDown();
    }
    // A held drag straight down by `distance` points from near the top of the list, then settling.
    void pull(double distance) {
        ASSERT_TRUE(kit::testing::drag(*list, {160, list->contentOffset().y + 100},
                                  {160, list->contentOffset().y + 100 + distance}, 8, true));
        clock.runUntilIdle();
    }
    // The wheel turned `notches` notches (up when negative) the way the window host turns it, a
    // notch of 48 points every hundredth of a second, then left still until the pull is let go.
    void wheel(int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            list->scrollByUser({0, notches < 0 ? -48.0 : 48.0});
            clock.advance(0.01);
        }
        clock.advance(ScrollView::kWheelPullQuietSeconds + 0.01);
        clock.runUntilIdle();
    }
    void endRefreshingAndSettle() {
        control->endRefreshing();
        clock.runUntilIdle();
    }
    // The spinner's frame in the list's visible area, or empty when it is out of view.
    Rect spinnerOnScreen() const {
        const Rect r = control->spinner()->convertRectToView(control->spinner()->bounds(), list.get());
        return r.intersection(list->bounds());
    }

    std::shared_ptr<ScrollView> list;
    std::shared_ptr<RefreshControl> control;
    int actions = 0;
    int bandRepaints = 0;
};

TEST_F(RefreshControlTest, OnlyAReleaseFarEnoughBeyondTheTopRefreshes) {
    struct Case {
        double distance;
        bool refreshes;
    } cases[] = {{20, false}, {RefreshControl::kDefaultPullDistance - 15, false}, {150, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        pull(c.distance);
        EXPECT_EQ(actions, c.refreshes ? 1 : 0);
        EXPECT_EQ(control->isRefreshing(), c.refreshes);
        control->endRefreshing();
        actions = 0;
    }
    // The distance is the control's to set: a longer one needs a longer pull.
    control->setPullDistance(300);
    pull(150);
    EXPECT_EQ(actions, 0);
    pull(400);
    EXPECT_EQ(actions, 1);
}

TEST_F(RefreshControlTest, APullFiresOnceAndTheListRestsUnderTheTurningSpinnerUntilItEnds) {
    pull(150);
    ASSERT_EQ(actions, 1);
    ASSERT_TRUE(control->isRefreshing());
    EXPECT_EQ(list->contentInset().top, RefreshControl::kHeight);
    EXPECT_EQ(list->contentOffset().y, -RefreshControl::kHeight);
    const Rect shown = spinnerOnScreen();
    EXPECT_EQ(shown.size, control->spinner()->frame().size);  // whole, in the band above the content
    EXPECT_LT(shown.maxY(), 0);
    EXPECT_FALSE(control->spinner()->isHidden());
    const int phase = control->spinner()->phase();
    clock.advance(0.25);
    EXPECT_NE(control->spinner()->phase(), phase);
    EXPECT_GT(bandRepaints, 0);

    // Pulled again while it refreshes: no second action.
    pull(150);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(list->contentOffset().y, -RefreshControl::kHeight);

    control->endRefreshing();
    EXPECT_EQ(list->contentInset().top, 0);
    EXPECT_EQ(list->contentOffset().y, 0);
    EXPECT_TRUE(control->spinner()->isHidden());
    EXPECT_FALSE(control->spinner()->isStepScheduled());
    clock.runUntilIdle();
    bandRepaints = 0;
    clock.advance(2);
    EXPECT_EQ(bandRepaints, 0);
}

TEST_F(RefreshControlTest, EndingLeavesAListScrolledDownWhereItIs) {
    pull(150);
    list->setContentOffset({0, 500});
    control->endRefreshing();
    EXPECT_EQ(list->contentOffset().y, 500);
    EXPECT_EQ(list->minimumContentOffset().y, 0);
}

TEST_F(RefreshControlTest, ARefreshEndedByItsOwnActionSettlesAtTheTop) {
    // An action with nothing to ask for ends the refresh at once, before the list has settled.
    control->addTarget([this](Control&) { control->endRefreshing(); }, ControlEventValueChanged);
    pull(150);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(list->contentInset().top, 0);
    EXPECT_EQ(list->contentOffset().y, 0);
}

TEST_F(RefreshControlTest, AnOffsetSetWhileTheListSettlesIsKept) {
    // The refresh's answer arrives before the released list has settled: the control ends, and rows
    // merged above move the offset to keep the row being read in place. The settling must not undo it.
    ASSERT_TRUE(kit::testing::drag(*list, {160, 100}, {160, 250}, 8, true));
    ASSERT_TRUE(control->isRefreshing());
    ASSERT_TRUE(list->isDecelerating());
    control->endRefreshing();
    list->setContentOffset({0, 240});
    clock.runUntilIdle();
    EXPECT_FALSE(list->isDecelerating());
    EXPECT_EQ(list->contentOffset().y, 240);
}

TEST_F(RefreshControlTest, TheWheelPullsFromTheTopAndRefreshesEveryTimeItIsLetGoFarEnough) {
    // Turned up at the top, the list follows the wheel beyond it while the wheel turns.
    list->scrollByUser({0, -48});
    list->scrollByUser({0, -48});
    EXPECT_EQ(list->contentOffset().y, -96);
    EXPECT_TRUE(list->isWheelPulling());
    clock.advance(ScrollView::kWheelPullQuietSeconds + 0.01);
    EXPECT_FALSE(list->isWheelPulling());
    EXPECT_EQ(actions, 1);
    endRefreshingAndSettle();

    // Short of the distance: back to the top, no refresh; far enough: one refresh per pull, the
    // list resting under the band until it ends, as often as the user pulls.
    struct Case {
        int notches;
        int refreshes;
    } cases[] = {{-1, 0}, {-3, 1}, {-2, 1}, {-6, 1}, {-3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notches);
        actions = 0;
        wheel(c.notches);
        EXPECT_EQ(actions, c.refreshes);
        EXPECT_EQ(control->isRefreshing(), c.refreshes > 0);
        EXPECT_EQ(list->contentOffset().y, c.refreshes ? -RefreshControl::kHeight : 0);
        endRefreshingAndSettle();
        EXPECT_EQ(list->contentOffset().y, 0);
    }

    // While it refreshes, turning the wheel up pulls nothing more.
    wheel(-3);
    ASSERT_TRUE(control->isRefreshing());
    actions = 0;
    wheel(-3);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(list->contentOffset().y, -RefreshControl::kHeight);
    endRefreshingAndSettle();
}

TEST_F(RefreshControlTest, AWheelThatComesUpToTheTopStopsThereAndADragTakesOverAPull) {
    // Scrolled down, the wheel brings the list up to its top and no further: that is no pull.
    list->setContentOffset({0, 100});
    wheel(-3);
    EXPECT_EQ(list->contentOffset().y, 0);
    EXPECT_EQ(actions, 0);

    // A finger on the list while the wheel pulls it: the drag decides (here it pushes the list back
    // short of the distance), and the wheel's quiet afterwards lets nothing go.
    list->scrollByUser({0, -96});
    ASSERT_TRUE(list->isWheelPulling());
    pull(-80);
    EXPECT_FALSE(list->isWheelPulling());
    clock.advance(1);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(list->contentOffset().y, 0);

    // Without a control to pull, the wheel stops at the top.
    list->setRefreshControl(nullptr);
    wheel(-3);
    EXPECT_EQ(list->contentOffset().y, 0);
}

TEST_F(RefreshControlTest, ADisabledControlIsNotPulledAndCodeCanStillRefreshIt) {
    control->setEnabled(false);
    pull(150);
    wheel(-6);
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(list->contentOffset().y, 0);
    control->beginRefreshing();
    EXPECT_EQ(actions, 0);  // only a pull sends the action
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(list->contentInset().top, RefreshControl::kHeight);
}

TEST_F(RefreshControlTest, TheSpinnerTurnsOnlyInAWindowAndRemovingTheControlGivesTheInsetBack) {
    list->removeFromSuperview();
    control->beginRefreshing();
    EXPECT_TRUE(control->spinner()->isAnimating());
    EXPECT_FALSE(control->spinner()->isStepScheduled());
    window->addSubview(list);
    EXPECT_TRUE(control->spinner()->isStepScheduled());

    list->setRefreshControl(nullptr);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_FALSE(control->spinner()->isStepScheduled());
    EXPECT_EQ(control->superview(), nullptr);
    EXPECT_EQ(list->contentInset().top, 0);
    // A control begun before it had a list takes its band when it gets one.
    auto early = RefreshControl::make();
    early->beginRefreshing();
    list->setRefreshControl(early);
    EXPECT_EQ(list->contentInset().top, RefreshControl::kHeight);
    EXPECT_EQ(early->frame(), Rect(0, -RefreshControl::kHeight, 320, RefreshControl::kHeight));
}

TEST_F(RefreshControlTest, TheBandFollowsTheListsWidthAndTakesNoTouches) {
    list->setFrame(Rect(0, 0, 600, 480));
    EXPECT_EQ(control->frame().width(), 600);
    pull(150);
    ASSERT_TRUE(control->isRefreshing());
    EXPECT_NEAR(control->spinner()->frame().center().x, 300, 0.5);
    // A drag that starts on the band moves the list.
    ASSERT_TRUE(kit::testing::drag(*list, {300, -30}, {300, 300}, 8, true));
    EXPECT_LT(list->contentOffset().y, -RefreshControl::kHeight - 200);
    clock.runUntilIdle();
    EXPECT_EQ(list->contentOffset().y, -RefreshControl::kHeight);
    EXPECT_EQ(actions, 1);
}

// The band drawn on a light and a dark list, saved for a look.
TEST_F(RefreshControlTest, DrawsTheSpinnerInTheBandOnLightAndDarkLists) {
    struct Case {
        const char* name;
        Color background;
        ActivityIndicatorView::Style style;
        uint32_t spoke;  // roughly the brightest spoke's colour
    } cases[] = {{"light", Color::whiteColor(), ActivityIndicatorView::Style::Gray, 0x808080},
                 {"dark", Color::rgb8(42, 42, 42), ActivityIndicatorView::Style::White, 0xFFFFFF}};
    pull(150);
    ASSERT_TRUE(control->isRefreshing());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->setBackgroundColor(c.background);
        control->setSpinnerStyle(c.style);
        CairoContext ctx(320, 200);
        list->display(ctx);
        if (const char* dir = std::getenv("CORVANA_TEST_PICTURES"))
            ctx.writePNG((std::filesystem::path(dir) / (std::string("refresh-control-") + c.name + ".png")).string());
        // The top spoke of the spinner, centred in the 60 pt band at the top of the view.
        const int x = 160, y = int(RefreshControl::kHeight / 2 - ActivityIndicatorView::kSmallSize / 2 + 3);
        const uint32_t px = ctx.pixelAt(x, y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((px >> shift) & 0xFF), int((c.spoke >> shift) & 0xFF), 40) << std::hex << px;
        // Below the band the list shows its background.
        EXPECT_EQ(ctx.pixelAt(160, 150) & 0xFFFFFF, c.background.argb() & 0xFFFFFF);
    }
}

}  // namespace
