/*
 * Checks a message card laid over a host view, and a small gauge drawn from a shared rate-limit
 * record. The card tests give the card an owner and a message, then drive it with taps and a test
 * clock, so a tap on the button shows up as a message pushed to the owner. The gauge test draws
 * into a recording context and checks the picture as strokes and fills.
 */
#include <gtest/gtest.h>

#include "kit/graphics/ImageNamed.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRMessage.h"
#include "model/QMBRRateLimit.h"
#include "model/QMBRRateLimitView.h"
#include "model/tweetOverlay.h"
#include "model/windowOverlay.h"
#include "tests/kit/UITestSupport.h"

namespace drive = kit::testing;
using kit::Color;
using kit::Rect;

namespace {

// Stands in for the screen that would open the message: it keeps what was pushed, so a test can
// count the calls and compare the very objects.
struct Owner : tweetOverlayOwner {
    std::vector<std::shared_ptr<QMBRMessage>> pushed;
    void pushMessage(const std::shared_ptr<QMBRMessage>& message) override { pushed.push_back(message); }
};

class tweetOverlayTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        host = kit::View::make(Rect(0, 0, 1024, 768));
        window->addSubview(host);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<kit::View> host;
};

}  // namespace

TEST_F(tweetOverlayTest, ACardShowsTheTweetAndItsButtonOpensIt) {
    auto card = tweetOverlay::initWithView(host);
    auto layer = card->overlayView();
    ASSERT_EQ(layer->superview(), host);
    EXPECT_TRUE(layer->isHidden());
    EXPECT_EQ(layer->frame(), Rect(20, 120, 280, 225));
    EXPECT_EQ(layer->alpha(), 0.7);
    EXPECT_EQ(card->roundedRect()->alpha(), 0.9);
    EXPECT_EQ(card->screenNameView()->text(), "Screen_name");
    EXPECT_EQ(card->tweetTextView()->text(), "tweet");
    EXPECT_FALSE(card->tweetTextView()->isEditable());
    EXPECT_EQ(card->avatar()->frame(), Rect(15, 15, 56, 56));
    EXPECT_EQ(card->avatar()->iconImage(), kit::imageNamed("default_icon.png"));
    EXPECT_EQ(card->actionButton()->buttonType(), kit::ButtonType::DetailDisclosure);

    auto owner = std::make_shared<Owner>();
    // The card does not keep its owner alive, so this local has to outlive the taps below.
    card->setViewController(owner);
    auto message = QMBRMessage::init();
    message->setScreenName("alice");
    message->setText("hello there");
    message->setIdentifierId(42);
    card->setMessage(message);
    EXPECT_EQ(card->screenNameView()->text(), "alice");
    EXPECT_EQ(card->tweetTextView()->text(), "hello there");
    EXPECT_EQ(card->actionButton()->tag(), 42);
    EXPECT_EQ(card->avatar()->iconImage(), nullptr);  // a fresh record has no avatar yet

    card->show();
    EXPECT_FALSE(layer->isHidden());
    ASSERT_TRUE(card->roundedRect()->animationForKey(windowOverlay::kZoomKey));
    EXPECT_EQ(card->roundedRect()->presentationScale(), 4.0);
    // The zoom runs from 4.0 to 1.0 in 0.4 seconds of the test clock, so no real time passes.
    clock.advance(0.4);
    EXPECT_EQ(card->roundedRect()->presentationScale(), 1.0);

    ASSERT_TRUE(drive::tap(*card->actionButton()));
    ASSERT_EQ(owner->pushed.size(), 1u);
    EXPECT_EQ(owner->pushed[0], message);

    card->hide();
    EXPECT_TRUE(layer->isHidden());
    EXPECT_FALSE(card->roundedRect()->hasAnimations());
    // A hidden card's button cannot be tapped, so the tap reports false and the owner still has
    // its one message.
    EXPECT_FALSE(drive::tap(*card->actionButton()));
    EXPECT_EQ(owner->pushed.size(), 1u);

    card->showWithoutAnimation();
    // Showing without animation also lowers the box from its initial 0.9 to 0.6.
    EXPECT_EQ(card->roundedRect()->alpha(), 0.6);
    EXPECT_FALSE(layer->isHidden());
    card->hideWithoutAnimation();
    EXPECT_TRUE(layer->isHidden());
}

TEST_F(tweetOverlayTest, AGoneOwnerIsNotCalled) {
    auto card = tweetOverlay::initWithView(host);
    {
        // The only strong reference ends with this block, so the null owner read back below proves
        // that the card holds it weakly.
        auto owner = std::make_shared<Owner>();
        card->setViewController(owner);
    }
    card->show();
    EXPECT_TRUE(drive::tap(*card->actionButton()));
    EXPECT_EQ(card->viewController(), nullptr);
}

TEST(QMBRRateLimitView, FillsFromTheBottomInProportionToWhatIsLeft) {
    struct Case {
        int32_t remaining, limit;
        // The height is 100 * remaining / limit: 90 of 180 gives 50, and 1 of 3 gives 33.33, which
        // integer division would turn into 0. A zero in either number draws nothing, not even the
        // outline.
        double filled;  // height of the fill in a 20 x 100 view; < 0: nothing drawn
    } cases[] = {{0, 180, -1}, {90, 0, -1}, {0, 0, -1}, {90, 180, 50}, {1, 3, 100.0 / 3}, {180, 180, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remaining << "/" << c.limit);
        QMBRRateLimit::resetInstance();
        QMBRRateLimit::instance().setRate_limit(c.limit);
        QMBRRateLimit::instance().setRate_limit_remaining(c.remaining);
        auto view = QMBRRateLimitView::make(Rect(0, 0, 20, 100));
        kit::RecordingContext ctx;
        view->drawRect(ctx, view->bounds());
        if (c.filled < 0) {
            EXPECT_TRUE(ctx.operations().empty());
            continue;
        }
        auto strokes = ctx.strokesOfColor(Color::whiteColor());
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].lineWidth, 4);
        EXPECT_EQ(strokes[0].rect, Rect(0, 0, 20, 100));
        auto fills = ctx.fillsOfColor(Color::whiteColor());
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_DOUBLE_EQ(fills[0].rect.height(), c.filled);
        // Since y grows downwards, a fill of 50 covers y 50 to 100.
        EXPECT_DOUBLE_EQ(fills[0].rect.maxY(), 100);
    }
    QMBRRateLimit::resetInstance();
}
