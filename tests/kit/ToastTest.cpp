/*
 * Shows toasts through the shared kit::Toast and checks which one stays on screen and what it
 * draws. The fixture makes its window key before a test body runs, and toasts are counted among
 * that window's direct subviews. Time passes only when a test advances the virtual clock, so a
 * toast's end can be hit exactly.
 */
#include "kit/components/Toast.h"

#include "kit/graphics/RecordingContext.h"
#include "tests/kit/UITestSupport.h"

namespace {

class ToastTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window->makeKeyAndVisible();
    }
    static kit::ToastContent content(std::string title, double duration) {
        kit::ToastContent c;
        c.title = std::move(title);
        c.message = "message";
        c.duration = duration;
        return c;
    }
    size_t toastCount() const {
        size_t n = 0;
        for (const auto& v : window->subviews()) n += dynamic_cast<kit::ToastView*>(v.get()) ? 1 : 0;
        return n;
    }
};

TEST_F(ToastTest, ANewToastReplacesTheOneOnScreenAndTheOldTimerDoesNotCutItShort) {
    kit::Toast::shared().show(content("first", 1));
    clock.advance(0.5);
    auto second = kit::Toast::shared().show(content("second", 3));
    EXPECT_EQ(toastCount(), 1u);
    clock.advance(1);  // past the first toast's end
    EXPECT_EQ(kit::Toast::shared().current(), second);
    EXPECT_EQ(toastCount(), 1u);
    // The second toast began at 0.5 and lasts 3, so it ends at 3.5; this step takes the clock to
    // 0.5 + 1 + 2.1 = 3.6.
    clock.advance(2.1);
    clock.runUntilIdle();
    EXPECT_EQ(toastCount(), 0u);
    EXPECT_FALSE(kit::Toast::shared().current());
}

TEST_F(ToastTest, DrawsGlyphInPlaceOfAMissingIconAndAnnouncesItsTextToTheTree) {
    auto c = content("Title", 3);
    c.glyph = "!";
    c.background = kit::Color::rgb8(1, 2, 3);
    auto view = kit::Toast::shared().show(c);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->accessibilityLabel(), "Title: message");
    kit::RecordingContext ctx;
    view->display(ctx);
    EXPECT_EQ(ctx.strings(), (std::vector<std::string>{"!", "Title", "message"}));
    EXPECT_FALSE(ctx.fillsOfColor(kit::Color::rgb8(1, 2, 3)).empty());
}

TEST(ToastWithoutWindow, ShowsNothing) {
    // With the shared application gone, show() has to return an empty handle and leave no current
    // toast behind.
    kit::Application::sharedApplication().reset();
    EXPECT_FALSE(kit::Toast::shared().show({}));
    EXPECT_FALSE(kit::Toast::shared().current());
}

}  // namespace
