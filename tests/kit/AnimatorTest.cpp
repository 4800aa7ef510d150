// Animations driven by a frame source, as the window host drives them with GTK's frame clock: here the
// test is the frame clock, calling step() with the frame times it chooses.
#include <gtest/gtest.h>

#include "kit/testing/VirtualClock.h"
#include "kit/ui/Animator.h"
#include "kit/ui/View.h"

using namespace kit;

namespace {

class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() {
        Animator::shared().setFrameRequester([this] { ++requests; });
        parent->addSubview(view);
    }
    ~AnimatorTest() override { Animator::shared().setFrameRequester({}); }

    kit::testing::VirtualClock clock;
    int requests = 0;
    std::shared_ptr<View> parent = std::make_shared<View>(Rect(0, 0, 400, 400));
    std::shared_ptr<View> view = std::make_shared<View>(Rect(0, 0, 100, 100));
};

}  // namespace

TEST_F(AnimatorTest, FadeIsDrawnOverTheDurationWhileTheViewHoldsItsNewAlpha) {
    bool finished = false;
    int calls = 0;
    View::animateWithDuration(0.3, [&] { view->setAlpha(0); }, [&](bool f) { finished = f, ++calls; });
    EXPECT_EQ(view->alpha(), 0);  // what the code asked for, at once
    EXPECT_EQ(view->presentationAlpha(), 1);  // what is drawn: not moved yet
    EXPECT_EQ(requests, 1);

    struct Frame {
        double at, drawn;
    };
    // The first frame starts the clock; ease in and out is symmetric about the middle.
    for (const Frame f : {Frame{10.0, 1.0}, Frame{10.075, 1 - Animator::easeInOut(0.25)}, Frame{10.15, 0.5},
                          Frame{10.225, 1 - Animator::easeInOut(0.75)}}) {
        EXPECT_TRUE(Animator::shared().step(f.at));
        EXPECT_NEAR(view->presentationAlpha(), f.drawn, 1e-9) << f.at;
    }
    clock.runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Animator::shared().step(10.3));
    EXPECT_EQ(view->presentationAlpha(), 0);
    clock.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(finished);
}

// At the display's sixty frames a second a fade moves on every other frame (each move repaints the
// fading view), and still ends on the frame its duration ends.
TEST_F(AnimatorTest, FadesMoveAtThirtyStepsASecondAndEndOnTime) {
    View::animateWithDuration(0.3, [&] { view->setAlpha(0); }, {});
    int moves = 0;
    double drawn = view->presentationAlpha(), endedAt = 0;
    for (int frame = 0; frame < 100 && !endedAt; ++frame) {
        const double t = 20.0 + frame / 60.0;
        if (!Animator::shared().step(t)) endedAt = t;
        if (view->presentationAlpha() != drawn) ++moves, drawn = view->presentationAlpha();
    }
    EXPECT_EQ(view->presentationAlpha(), 0);
    EXPECT_GE(endedAt, 20.3 - 1e-9);
    EXPECT_LT(endedAt, 20.3 + 1.0 / 60) << "ended on the first frame at or after its end";
    EXPECT_GE(moves, 8);
    EXPECT_LE(moves, 10);
}

TEST_F(AnimatorTest, FadeStartsAfterItsDelayFramesMoveAtOnceAndADirectChangeTakesOver) {
    bool finished = true;
    View::animateWithDuration(0.2, 0.1, [&] {
        view->setCenter({250, 50});
        view->setAlpha(0.4);
    }, [&](bool f) { finished = f; });
    EXPECT_EQ(view->frame(), Rect(200, 0, 100, 100));  // laid out where asked, at once
    Animator::shared().step(1.0);
    Animator::shared().step(1.05);  // still in the delay
    EXPECT_EQ(view->presentationAlpha(), 1);
    Animator::shared().step(1.2);  // half way
    EXPECT_NEAR(view->presentationAlpha(), 0.7, 1e-9);

    // Set by code: the fade lets go and reports it did not finish.
    view->setAlpha(0.9);
    EXPECT_EQ(view->presentationAlpha(), 0.9);
    EXPECT_FALSE(Animator::shared().step(1.35));
    EXPECT_EQ(view->presentationAlpha(), 0.9);
    clock.runUntilIdle();
    EXPECT_FALSE(finished);
}

TEST_F(AnimatorTest, NothingChangedStillCompletesAndWithoutFramesEverythingAppliesAtOnce) {
    int calls = 0;
    View::animateWithDuration(0.3, [&] { view->setAlpha(1); }, [&](bool) { ++calls; });
    EXPECT_EQ(Animator::shared().runningCount(), 1u);
    EXPECT_FALSE(Animator::shared().step(5));
    clock.runUntilIdle();
    EXPECT_EQ(calls, 1);

    // A running fade when the frames stop (the window closes) ends at its end state.
    View::animateWithDuration(0.3, [&] { view->setAlpha(0.2); }, [&](bool) { ++calls; });
    Animator::shared().setFrameRequester({});
    EXPECT_EQ(view->presentationAlpha(), 0.2);
    clock.runUntilIdle();
    EXPECT_EQ(calls, 2);
    View::animateWithDuration(0.3, [&] { view->setAlpha(0.7); }, [&](bool) { ++calls; });
    EXPECT_EQ(view->presentationAlpha(), 0.7);
    EXPECT_EQ(Animator::shared().runningCount(), 0u);
    clock.runUntilIdle();
    EXPECT_EQ(calls, 3);
}
