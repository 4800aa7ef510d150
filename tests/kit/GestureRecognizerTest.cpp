#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "tests/kit/UITestSupport.h"

using namespace kit;
namespace drive = kit::testing;

class GestureRecognizerTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window->makeKeyAndVisible();
        target = View::make(Rect(100, 100, 200, 200));
        window->addSubview(target);
    }
    std::shared_ptr<View> target;
    std::vector<std::string> log;
};

TEST_F(GestureRecognizerTest, LongPressBeginsAfterItsMinimumDurationAndNotBefore) {
    auto press = LongPressGestureRecognizer::make([&](GestureRecognizer& g) {
        log.push_back(g.state() == GestureState::Began ? "began" : g.state() == GestureState::Ended ? "ended" : "other");
    });
    press->setMinimumPressDuration(0.8);
    target->addGestureRecognizer(press);
    auto button = Button::make(ButtonType::System, Rect(0, 0, 100, 100));
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    target->addSubview(button);

    drive::TouchSession s;
    ASSERT_TRUE(s.began(*button));
    clock.advance(0.79);
    EXPECT_TRUE(log.empty());
    clock.advance(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"began"}));
    s.ended();
    EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(taps, 0);  // the press took the touch from the button

    // Released early it is just a tap; moved too far it fails.
    log.clear();
    ASSERT_TRUE(drive::longPress(*button, clock, 0.5));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(s.began(*button, Point{10, 10}));
    s.movedTo({40, 10});
    clock.advance(2);
    s.ended();
    EXPECT_TRUE(log.empty());
}

// A busy main loop handles a held press and its release together, before the press's timer could
// fire: the events' own times decide, so a hold stays a hold and is not read as a tap.
TEST_F(GestureRecognizerTest, APressHeldLongerThanItsEventTimesSayIsAHoldEvenWhenHandledLate) {
    auto press = LongPressGestureRecognizer::make([&](GestureRecognizer& g) {
        log.push_back(g.state() == GestureState::Began ? "began" : g.state() == GestureState::Ended ? "ended" : "other");
    });
    target->addGestureRecognizer(press);
    auto button = Button::make(ButtonType::System, Rect(0, 0, 100, 100));
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    target->addSubview(button);
    const Point at{150, 150};  // the button's middle, in the window
    struct Case {
        double heldFor;
        Point releasedAt;
        bool hold;
        int taps;
    } cases[] = {
        {1.2, at, true, 0},
        {0.49, at, false, 1},                     // released before the minimum: a tap
        {1.2, Point{at.x + 60, at.y}, false, 0},  // moved off beyond the allowance: neither
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heldFor);
        log.clear();
        taps = 0;
        window->sendTouch(Touch::Phase::Began, at, 1000.0);
        window->sendTouch(Touch::Phase::Ended, c.releasedAt, 1000.0 + c.heldFor);
        EXPECT_EQ(log, (c.hold ? std::vector<std::string>{"began", "ended"} : std::vector<std::string>{}));
        EXPECT_EQ(taps, c.taps);
        clock.advance(1);  // the press's own timer, should it still be pending, changes nothing
        EXPECT_EQ(log.size(), c.hold ? 2u : 0u);
    }
    // Without event times (a synthetic touch) only the loop's timer decides.
    log.clear();
    window->sendTouch(Touch::Phase::Began, at);
    window->sendTouch(Touch::Phase::Ended, at);
    EXPECT_TRUE(log.empty());
}

TEST_F(GestureRecognizerTest, ASingleTapWaitsForADoubleTapToFail) {
    auto single = TapGestureRecognizer::make([&](GestureRecognizer&) { log.push_back("single"); });
    auto twice = TapGestureRecognizer::make([&](GestureRecognizer&) { log.push_back("double"); });
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(twice);

    ASSERT_TRUE(drive::tap(*target));
    EXPECT_TRUE(log.empty());
    clock.advance(0.1);
    ASSERT_TRUE(drive::tap(*target));
    EXPECT_EQ(log, (std::vector<std::string>{"double"}));
    clock.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"double"}));

    ASSERT_TRUE(drive::tap(*target));
    clock.advance(TapGestureRecognizer::kMultipleTapInterval);
    EXPECT_EQ(log, (std::vector<std::string>{"double", "single"}));
}

// A busy loop handles the wait's timer in the same turn as, or before, a second tap that came in time:
// the tap that waited in the input still makes a double tap, and without one the single tap follows
// a turn later.
TEST_F(GestureRecognizerTest, ASecondTapQueuedBehindABusyTurnStillMakesADoubleTap) {
    auto single = TapGestureRecognizer::make([&](GestureRecognizer&) { log.push_back("single"); });
    auto twice = TapGestureRecognizer::make([&](GestureRecognizer&) { log.push_back("double"); });
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(twice);

    ASSERT_TRUE(drive::tap(*target));
    clock.advanceOneTurn(TapGestureRecognizer::kMultipleTapInterval + 0.3);
    ASSERT_TRUE(drive::tap(*target));
    clock.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"double"}));

    log.clear();
    ASSERT_TRUE(drive::tap(*target));
    clock.advanceOneTurn(TapGestureRecognizer::kMultipleTapInterval + 0.3);
    EXPECT_TRUE(log.empty());
    clock.advance(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"single"}));
}

TEST_F(GestureRecognizerTest, PanReportsTranslationAndSwipeNeedsDistanceInItsDirection) {
    std::vector<Point> moves;
    auto pan = PanGestureRecognizer::make([&](GestureRecognizer& g) {
        moves.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(nullptr));
    });
    target->addGestureRecognizer(pan);
    ASSERT_TRUE(drive::drag(*target, {10, 10}, {10, 90}, 4));
    EXPECT_EQ(moves.front(), (Point{0, 20}));
    EXPECT_EQ(moves.back(), (Point{0, 80}));
    EXPECT_EQ(pan->state(), GestureState::Possible);  // ready for the next gesture

    target->removeGestureRecognizer(*pan);
    int swipes = 0;
    target->addGestureRecognizer(SwipeGestureRecognizer::make(SwipeLeft, [&](GestureRecognizer&) { ++swipes; }));
    drive::drag(*target, {150, 100}, {120, 100}, 3);  // too short
    drive::drag(*target, {50, 100}, {150, 100}, 3);   // the wrong way
    EXPECT_EQ(swipes, 0);
    drive::drag(*target, {150, 100}, {60, 110}, 3);
    EXPECT_EQ(swipes, 1);
}

TEST_F(GestureRecognizerTest, TypingGoesThroughTheFieldsDelegate) {
    struct NoDigits : TextFieldDelegate {
        int returns = 0;
        bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, utf16::Range,
                                                                     const std::string& s) override {
            return s.find_first_of("0123456789") == std::string::npos;
        }
        bool textFieldShouldReturn(TextField&) override {
            ++returns;
            return true;
        }
    };
    auto field = TextField::make(Rect(0, 0, 200, 30));
    target->addSubview(field);
    auto delegate = std::make_shared<NoDigits>();
    field->setDelegate(delegate);
    int changes = 0;
    field->addTarget([&](Control&) { ++changes; }, ControlEventEditingChanged);
    ASSERT_TRUE(drive::tap(*field));
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(drive::type(*field, "a1b👍🏽"));
    EXPECT_EQ(field->text(), "ab👍🏽");
    EXPECT_EQ(changes, 3);
    field->deleteBackward();  // the whole emoji with its modifier
    EXPECT_EQ(field->text(), "ab");
    drive::type(*field, "\n");
    EXPECT_EQ(delegate->returns, 1);
    field->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
}
