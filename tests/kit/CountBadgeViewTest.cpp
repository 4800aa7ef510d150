// A count badge draws its text once laid out, centred in its pill, for short and long counts, and a
// new text or font is laid out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit/components/CountBadgeView.h"
#include "kit/graphics/CairoContext.h"

namespace {

using kit::CountBadgeView;
using kit::Rect;

TEST(CountBadgeView, DrawsItsTextCentredInThePill) {
    for (const char* text : {"7", "42", "1234567"}) {
        SCOPED_TRACE(text);
        auto badge = CountBadgeView::make(text);
        // Sized as its owners size it: 10 points wider than a text over 20 points, else 30.
        const double w = std::trunc(badge->textSize().width);
        badge->setFrame(Rect(0, 0, w > 20 ? w + 10 : 30, 20));
        kit::CairoContext ctx(badge->bounds().width(), 20);
        badge->drawRect(ctx, badge->bounds());
        // The white of the digits on the red of the pill.
        int left = 1000, right = -1, top = 1000, bottom = -1;
        for (int y = 0; y < ctx.pixelHeight(); ++y) {
            for (int x = 0; x < ctx.pixelWidth(); ++x) {
                const uint32_t p = ctx.pixelAt(x, y);
                if ((p >> 24) > 200 && ((p >> 8) & 0xff) > 160) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(right, left) << "no text drawn";
        EXPECT_NEAR(left, ctx.pixelWidth() - 1 - right, 2.5);  // as much pill on either side
        EXPECT_GT(top, 1);
        EXPECT_LT(bottom, ctx.pixelHeight() - 2);
        EXPECT_NEAR(top, ctx.pixelHeight() - 1 - bottom, 3.5);
    }
}

TEST(CountBadgeView, ANewTextOrFontIsMeasuredAgain) {
    auto badge = CountBadgeView::make("8");
    const double one = badge->textSize().width;
    badge->setText("888");
    const double three = badge->textSize().width;
    EXPECT_GT(three, 2.5 * one);
    badge->setFont(kit::Font::systemFont(24));
    EXPECT_GT(badge->textSize().width, 1.5 * three);
}

}  // namespace
