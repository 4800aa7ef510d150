#include <gtest/gtest.h>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "model/QMBRRoundedIconView.h"
#include "model/RoundedRectView.h"

using kit::Color;
using kit::DrawOp;
using kit::Rect;

TEST(RoundedRectView, DefaultsAreABlackBoxWithoutBackground) {
    auto view = RoundedRectView::initWithFrame(Rect(0, 0, 220, 175));
    EXPECT_EQ(view->strokeColor(), Color::blackColor());
    EXPECT_EQ(view->rectColor(), Color::blackColor());
    EXPECT_EQ(view->strokeWidth(), 1.0);
    EXPECT_EQ(view->cornerRadius(), 30.0);
    EXPECT_FALSE(view->isOpaque());

    // Neither a background nor opacity can be given to it; only its own colours show.
    view->setBackgroundColor(Color::redColor());
    view->setOpaque(true);
    view->setRectColor(Color::rgb8(10, 20, 30));
    view->setStrokeColor(Color::rgb8(200, 100, 0));
    view->setStrokeWidth(3);
    EXPECT_FALSE(view->isOpaque());
    kit::RecordingContext ctx;
    view->display(ctx);
    EXPECT_TRUE(ctx.fillsOfColor(Color::redColor()).empty());
    auto fills = ctx.fillsOfColor(Color::rgb8(10, 20, 30));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].kind, DrawOp::Kind::FillPath);
    EXPECT_EQ(fills[0].userRect, Rect(0, 0, 220, 175));
    auto strokes = ctx.strokesOfColor(Color::rgb8(200, 100, 0));
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].lineWidth, 3);
}

TEST(RoundedRectView, RadiusIsCappedAtHalfTheShorterSide) {
    // 40 x 20 with the default radius 30 is a capsule of radius 10: the corner pixel lies outside
    // the curve, while a radius cut to the short side still fills the middle of the left end.
    auto alphaAt = [](double radius, int x, int y) {
        auto view = RoundedRectView::initWithFrame(Rect(0, 0, 40, 20));
        view->setCornerRadius(radius);
        view->setRectColor(Color::redColor());
        view->setStrokeColor(Color::redColor());
        kit::CairoContext ctx(40, 20);
        view->display(ctx);
        return ctx.makeImage()->pixelAt(x, y) >> 24;
    };
    EXPECT_LT(alphaAt(30, 1, 1), 40u);
    EXPECT_GT(alphaAt(30, 1, 10), 200u);
    EXPECT_GT(alphaAt(30, 20, 1), 200u);
    // The same pixel is covered with a smaller radius, so the cap is what emptied it.
    EXPECT_GT(alphaAt(4, 1, 1), 200u);
    EXPECT_LT(alphaAt(10, 1, 1), 40u);
}

TEST(QMBRRoundedIconView, ClipsTheImageToItsRoundedOutlineWithAFaintRim) {
    auto image = kit::Image::blank(10, 10);
    auto view = QMBRRoundedIconView::initWithFrame(Rect(15, 15, 56, 56), image, 8);
    EXPECT_EQ(view->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(view->roundSize(), 8);
    kit::RecordingContext ctx;
    view->drawRect(ctx, view->bounds());
    auto images = ctx.images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, image);
    EXPECT_EQ(images[0].rect, Rect(0, 0, 56, 56));
    EXPECT_EQ(images[0].clip, Rect(0, 0, 56, 56));
    auto rim = ctx.strokesOfColor(Color::rgb(0.5, 0.5, 0.5, 0.2));
    ASSERT_EQ(rim.size(), 1u);
    EXPECT_EQ(rim[0].lineWidth, 2);

    // Without an image only the rim is drawn.
    view->setIconImage(nullptr);
    kit::RecordingContext empty;
    view->drawRect(empty, view->bounds());
    EXPECT_TRUE(empty.images().empty());
    EXPECT_EQ(empty.strokesOfColor(Color::rgb(0.5, 0.5, 0.5, 0.2)).size(), 1u);
}

TEST(QMBRRoundedIconView, HighlightsOnlyWhenItIsTheViewHit) {
    auto host = kit::View::make(Rect(0, 0, 200, 200));
    auto view = QMBRRoundedIconView::initWithFrame(Rect(10, 10, 50, 50), nullptr, 8);
    host->addSubview(view);
    auto cover = kit::View::make(Rect(0, 0, 20, 20));
    view->addSubview(cover);
    EXPECT_EQ(host->hitTest({40, 40}), view);
    EXPECT_TRUE(view->showsTouchHighlight());
    EXPECT_EQ(host->hitTest({12, 12}), cover);
    EXPECT_FALSE(view->showsTouchHighlight());
    view->hitTest({100, 100});
    EXPECT_FALSE(view->showsTouchHighlight());
}
