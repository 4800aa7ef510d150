// The spinner: what it draws for each style and colour, and that it steps (and asks for repaints)
// only while it animates where it can be seen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "kit/graphics/CairoContext.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "tests/kit/UITestSupport.h"

using namespace kit;

namespace {

uint32_t alphaOf(uint32_t argb) { return argb >> 24; }

// Whether two colours' red, green and blue are within a step or two of each other.
bool nearRgb(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
}

// The pixel halfway along spoke `i` (0 at the top, clockwise).
uint32_t spokePixel(const CairoContext& ctx, double side, int i) {
    const double angle = 2 * std::numbers::pi * i / ActivityIndicatorView::kSpokes - std::numbers::pi / 2;
    const double r = (side / 2 + side / 4.5) / 2;
    return ctx.pixelAt(static_cast<int>(std::lround(side / 2 + std::cos(angle) * r - 0.5)),
                       static_cast<int>(std::lround(side / 2 + std::sin(angle) * r - 0.5)));
}

}  // namespace

TEST(ActivityIndicatorView, DrawsTwelveSpokesFadingBehindTheBrightestInTheStylesColour) {
    using Style = ActivityIndicatorView::Style;
    struct Case {
        Style style;
        double side;
        uint32_t rgb;  // the brightest spoke's colour, fully opaque
    } cases[] = {
        {Style::WhiteLarge, 37, 0xFFFFFF},
        {Style::White, 20, 0xFFFFFF},
        {Style::Gray, 20, 0x808080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        auto spinner = ActivityIndicatorView::make(c.style);
        EXPECT_EQ(spinner->frame().size, (Size{c.side, c.side}));
        spinner->startAnimating();
        const int side = static_cast<int>(c.side);
        CairoContext ctx(side, side);
        spinner->display(ctx);
        // Every spoke shows; the one at the top is the brightest, the one just after it the faintest.
        for (int i = 0; i < ActivityIndicatorView::kSpokes; ++i) EXPECT_GT(alphaOf(spokePixel(ctx, c.side, i)), 0u) << i;
        EXPECT_TRUE(nearRgb(spokePixel(ctx, c.side, 0), c.rgb)) << std::hex << spokePixel(ctx, c.side, 0);
        EXPECT_GT(alphaOf(spokePixel(ctx, c.side, 0)), 0xF0u);
        EXPECT_GT(alphaOf(spokePixel(ctx, c.side, 11)), alphaOf(spokePixel(ctx, c.side, 6)));
        EXPECT_GT(alphaOf(spokePixel(ctx, c.side, 6)), alphaOf(spokePixel(ctx, c.side, 1)));
        // The centre is left clear.
        EXPECT_EQ(alphaOf(ctx.pixelAt(side / 2, side / 2)), 0u);
    }
}

TEST(ActivityIndicatorView, ASetColourPaintsTheSpokesAndAStyleChangeResizesAboutTheCentre) {
    auto spinner = ActivityIndicatorView::make(ActivityIndicatorView::Style::Gray);
    spinner->setFrame(Rect(100, 100, 20, 20));
    spinner->setColor(Color::rgb(1, 0, 0));
    spinner->startAnimating();
    {
        CairoContext ctx(20, 20);
        spinner->display(ctx);
        EXPECT_TRUE(nearRgb(spokePixel(ctx, 20, 0), 0xFF0000)) << std::hex << spokePixel(ctx, 20, 0);
    }
    spinner->setActivityIndicatorViewStyle(ActivityIndicatorView::Style::WhiteLarge);
    EXPECT_EQ(spinner->frame(), Rect(110 - 18.5, 110 - 18.5, 37, 37));
    EXPECT_EQ(spinner->color(), Color::whiteColor());
}

TEST(ActivityIndicatorView, StoppedAndHidingItDrawsNothingOrStillShowsWhenAskedTo) {
    auto spinner = ActivityIndicatorView::make(ActivityIndicatorView::Style::Gray);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    auto drawnPixels = [&] {
        CairoContext ctx(20, 20);
        spinner->display(ctx);
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) n += alphaOf(ctx.pixelAt(x, y)) > 0;
        return n;
    };
    EXPECT_EQ(drawnPixels(), 0);
    // Kept on show, a stopped spinner draws its spokes still.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_GT(drawnPixels(), 20);
}

class ActivityIndicatorStepTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        container = View::make(Rect(0, 0, 200, 200));
        window->addSubview(container);
        spinner = ActivityIndicatorView::make();
        spinner->setFrame(Rect(50, 50, 20, 20));
        container->addSubview(spinner);
        View::setInvalidationHandler([this](Window&, Rect r) {
            if (r.intersects(Rect(50, 50, 20, 20))) ++repaints;
        });
    }
    void TearDown() override {
        View::setInvalidationHandler(nullptr);
        UITest::TearDown();
    }
    // The repaints and steps over a second.
    std::pair<int, int> overASecond() {
        repaints = 0;
        const int phase = spinner->phase();
        clock.advance(1.0);
        return {repaints, (spinner->phase() - phase + 12) % 12};
    }
    std::shared_ptr<View> container;
    std::shared_ptr<ActivityIndicatorView> spinner;
    int repaints = 0;
};

TEST_F(ActivityIndicatorStepTest, StepsTwelveTimesASecondWhileAnimatingInAWindow) {
    spinner->startAnimating();
    spinner->startAnimating();  // a second start adds no second stream of steps
    // About twelve steps (the twelfth may land just past the second), each a spoke further on.
    const int phase = spinner->phase();
    const int repaints1 = overASecond().first;
    EXPECT_GE(repaints1, 11);
    EXPECT_LE(repaints1, 12);
    EXPECT_EQ(spinner->phase(), (phase + repaints1) % ActivityIndicatorView::kSpokes);

    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isStepScheduled());
    EXPECT_EQ(overASecond(), std::make_pair(0, 0));
}

TEST_F(ActivityIndicatorStepTest, NoRepaintsWhileHiddenFadedOutOrOutOfTheWindow) {
    spinner->startAnimating();
    struct Case {
        const char* name;
        std::function<void()> hide, show;
    } cases[] = {
        {"a hidden container", [&] { container->setHidden(true); }, [&] { container->setHidden(false); }},
        {"a clear container", [&] { container->setAlpha(0); }, [&] { container->setAlpha(1); }},
        {"hidden itself", [&] { spinner->setHidden(true); }, [&] { spinner->setHidden(false); }},
        {"out of the window", [&] { container->removeFromSuperview(); }, [&] { window->addSubview(container); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        EXPECT_EQ(overASecond().first, 0);
        c.show();
        EXPECT_GE(overASecond().first, 11);
    }
    // Out of the window it does not even step: nothing is left waiting on the run loop.
    container->removeFromSuperview();
    EXPECT_FALSE(spinner->isStepScheduled());
    EXPECT_EQ(overASecond(), std::make_pair(0, 0));
    EXPECT_TRUE(spinner->isAnimating());
}
