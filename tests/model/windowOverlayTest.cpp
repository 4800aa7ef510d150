/*
 * Follows a loading overlay through its life: created hidden, shown with or without animation,
 * given text and progress, and hidden again. State is read from the overlay's views, from a shared
 * animation log and from a recorded drawing of the host. A test clock moves the zoom, so points
 * within it can be checked exactly. The tests also pin down what hiding must reset for the next
 * show, and what it leaves as it was.
 */
#include <gtest/gtest.h>

#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRConfiguration.h"
#include "model/windowOverlay.h"
#include "tests/kit/UITestSupport.h"

namespace drive = kit::testing;
using kit::Color;
using kit::Rect;

namespace {

class windowOverlayTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The screen size comes from a replaceable source shared by all tests in the process, so
        // it is fixed here and cleared in TearDown. The overlay does not fill this width: its
        // layer is drawn 940 wide in a window of 1024.
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        host = kit::View::make(Rect(0, 0, 1024, 768));
        window->addSubview(host);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        QMBRConfiguration::setWindowSizeSource(nullptr);
        UITest::TearDown();
    }
    // Tells whether at least one logged animation has exactly this duration; an empty kind matches
    // animations of any kind. The log is shared and keeps growing, so a test that needs to see
    // that nothing was added clears it first.
    static bool logged(double duration, const std::string& kind = "") {
        for (const auto& r : kit::AnimationLog::records())
            if (r.duration == duration && (kind.empty() || r.kind == kind)) return true;
        return false;
    }
    std::shared_ptr<kit::View> host;
};

}  // namespace

TEST_F(windowOverlayTest, ANewOverlayIsHiddenOverTheScreenAndSaysLoading) {
    auto overlay = windowOverlay::initWithView(host);
    auto layer = overlay->overlayView();
    ASSERT_EQ(layer->superview(), host);
    EXPECT_TRUE(layer->isHidden());
    EXPECT_EQ(layer->frame(), Rect(0, 0, QMBRConfiguration::getScreenWidth(), QMBRConfiguration::getScreenHeight()));
    EXPECT_EQ(layer->alpha(), 0.6);
    EXPECT_EQ(layer->backgroundColor(), Color::blackColor());
    EXPECT_EQ(overlay->roundedRect()->frame(), Rect(50, 100, 220, 175));
    EXPECT_TRUE(overlay->roundedRect()->clipsToBounds());
    EXPECT_EQ(overlay->textView()->text(), "Loading...");
    EXPECT_EQ(overlay->textView()->frame(), Rect(60, 220, 200, 50));
    EXPECT_EQ(overlay->textView()->textAlignment(), kit::TextAlignment::Center);
    EXPECT_EQ(overlay->textView()->textColor(), Color::whiteColor());
    EXPECT_EQ(overlay->progress()->frame(), Rect(60, 230, 200, 14));
    EXPECT_EQ(overlay->progress()->progress(), 0);
    EXPECT_FALSE(overlay->progress()->isUserInteractionEnabled());
    // The spinner is centred in the 320 x 368 area the box sits in.
    const Rect spinner = overlay->indicator()->frame();
    // Half of 320 and half of 368; checking the centre keeps the test independent of the spinner's
    // own size.
    EXPECT_DOUBLE_EQ(spinner.center().x, 160);
    EXPECT_DOUBLE_EQ(spinner.center().y, 184);
    EXPECT_FALSE(overlay->indicator()->isAnimating());
    // The label already holds its text, but text under a hidden layer does not count as visible.
    EXPECT_TRUE(drive::visibleTexts(*host).empty());
}

TEST_F(windowOverlayTest, ShowZoomsTheBoxInOverFourTenthsOfASecondAndFadesTheContentsIn) {
    auto overlay = windowOverlay::initWithView(host);
    overlay->show();
    EXPECT_FALSE(overlay->overlayView()->isHidden());
    EXPECT_TRUE(overlay->indicator()->isAnimating());
    // The alphas have their final values as soon as show returns; the fade itself is seen only as
    // a logged animation of 1.0 second.
    EXPECT_EQ(overlay->textView()->alpha(), 1);
    EXPECT_EQ(overlay->indicator()->alpha(), 1);
    EXPECT_EQ(overlay->progress()->alpha(), 0);
    EXPECT_TRUE(logged(1.0));
    EXPECT_TRUE(logged(0.4, "transform.scale"));
    EXPECT_EQ(drive::visibleTexts(*host), std::vector<std::string>{"Loading..."});

    auto box = overlay->roundedRect();
    const QMBRLayerAnimation* zoom = box->animationForKey(windowOverlay::kZoomKey);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->keyPath, "transform.scale");
    EXPECT_FALSE(zoom->autoreverses);
    EXPECT_FALSE(zoom->removedOnCompletion);
    EXPECT_EQ(box->presentationScale(), 4.0);
    // Halfway through, the scale is only required to lie between the two ends, which leaves the
    // timing curve free.
    clock.advance(0.2);
    EXPECT_GT(box->presentationScale(), 1.0);
    EXPECT_LT(box->presentationScale(), 4.0);
    clock.advance(0.2);
    EXPECT_EQ(box->presentationScale(), 1.0);
    clock.advance(5);
    EXPECT_EQ(box->presentationScale(), 1.0);  // kept at its end, not removed
    ASSERT_TRUE(box->animationForKey(windowOverlay::kZoomKey));

    // What the screen shows: the dimmed layer, the dark box and the white text.
    kit::RecordingContext ctx;
    host->display(ctx);
    auto dim = ctx.fillsOfColor(Color::blackColor());
    ASSERT_GE(dim.size(), 2u);  // the layer and the box
    // The parent is painted before its children, so the first black fill is the dimming layer and
    // a later one is the box.
    EXPECT_EQ(dim[0].rect, Rect(0, 0, 940, 768));
    EXPECT_DOUBLE_EQ(dim[0].alpha, 0.6);
    const kit::DrawOp* text = ctx.findText("Loading...");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->color.looksLike(Color::whiteColor()));
}

TEST_F(windowOverlayTest, HideTakesTheOverlayAwayAtOnceAndReadiesTheNextShow) {
    auto overlay = windowOverlay::initWithView(host);
    overlay->show();
    // Raises the bar's alpha to 1 first, so that the 0 found after hide shows a real reset.
    overlay->updateProgress(0.5f);
    overlay->hide();
    EXPECT_TRUE(overlay->overlayView()->isHidden());
    // A fade of 0.2 seconds is logged although the layer is already hidden and its alpha is back
    // at 0.6.
    EXPECT_TRUE(logged(0.2));
    EXPECT_EQ(overlay->overlayView()->alpha(), 0.6);
    EXPECT_EQ(overlay->progress()->alpha(), 0);
    EXPECT_FALSE(overlay->indicator()->isAnimating());
    // The zoom stays attached after it ends, so hide has to remove it; the next show then starts
    // again from 4.0.
    EXPECT_FALSE(overlay->roundedRect()->hasAnimations());
    // Goes well past the 0.2 second fade, so that anything finishing late would be caught bringing
    // the overlay back.
    clock.advance(1);
    EXPECT_TRUE(overlay->overlayView()->isHidden());
    EXPECT_TRUE(drive::visibleTexts(*host).empty());
    kit::RecordingContext ctx;
    host->display(ctx);
    EXPECT_TRUE(ctx.operations().empty());

    // Shown again it looks as the first time.
    overlay->show();
    EXPECT_EQ(overlay->overlayView()->alpha(), 0.6);
    EXPECT_EQ(overlay->roundedRect()->presentationScale(), 4.0);

    overlay->hideWithoutAnimation();
    EXPECT_TRUE(overlay->overlayView()->isHidden());
    EXPECT_FALSE(overlay->indicator()->isAnimating());
    EXPECT_EQ(overlay->progress()->alpha(), 0);
}

TEST_F(windowOverlayTest, ShowingWithoutAnimationLeavesTheBoxTranslucent) {
    auto overlay = windowOverlay::initWithView(host);
    // Creating the overlay may have logged something, so the log is emptied here and the check
    // below speaks only for showWithoutAnimation.
    kit::AnimationLog::clear();
    overlay->showWithoutAnimation();
    EXPECT_FALSE(overlay->overlayView()->isHidden());
    EXPECT_TRUE(overlay->indicator()->isAnimating());
    EXPECT_EQ(overlay->roundedRect()->alpha(), 0.6);
    EXPECT_EQ(overlay->textView()->alpha(), 1);
    EXPECT_EQ(overlay->progress()->alpha(), 0);
    EXPECT_TRUE(kit::AnimationLog::records().empty());
    EXPECT_FALSE(overlay->roundedRect()->hasAnimations());
    overlay->hide();
    overlay->show();
    // Neither hide nor the animated show restores the box's alpha, so the 0.6 from
    // showWithoutAnimation stays.
    EXPECT_EQ(overlay->roundedRect()->alpha(), 0.6);
}

TEST_F(windowOverlayTest, TextProgressAndBackground) {
    auto overlay = windowOverlay::initWithView(host);
    overlay->show();
    // Show leaves the bar at alpha 0; the first progress update is what reveals it.
    overlay->updateProgress(0.75f);
    EXPECT_EQ(overlay->progress()->alpha(), 1);
    EXPECT_FLOAT_EQ(overlay->progress()->progress(), 0.75f);

    // New text sets the progress to 0 and hides the bar, so a caller changing both must set the
    // text first and the progress afterwards.
    overlay->setText("Uploading 2 of 3");
    EXPECT_EQ(overlay->progress()->alpha(), 0);
    EXPECT_EQ(overlay->progress()->progress(), 0);
    EXPECT_EQ(drive::visibleTexts(*host), std::vector<std::string>{"Uploading 2 of 3"});
    overlay->updateProgress(0.25f);
    EXPECT_EQ(overlay->progress()->alpha(), 1);

    // Clears the background colour rather than the layer's own alpha, and hides the progress bar
    // along the way; passing false puts black back.
    overlay->hideBackground(true);
    EXPECT_EQ(overlay->overlayView()->backgroundColor()->alpha(), 0);
    EXPECT_EQ(overlay->progress()->alpha(), 0);
    overlay->hideBackground(false);
    EXPECT_EQ(overlay->overlayView()->backgroundColor(), Color::blackColor());
}
