// A segment given a picture draws it, centred at its own size, in place of its title; the other
// segments keep their titles, and inserting a segment keeps each picture with its segment.
#include <gtest/gtest.h>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/ui/SegmentedControl.h"

namespace {

using kit::Rect;

std::shared_ptr<kit::Image> picture(int w, int h) {
    kit::CairoContext c(w, h);
    c.fillRect(Rect(0, 0, w, h), kit::Color::blackColor());
    return c.makeImage();
}

TEST(SegmentedControl, ImageSegmentsDrawThePictureCentredInsteadOfTheTitle) {
    auto control = kit::SegmentedControl::make({"up", "down"});
    control->setFrame(Rect(0, 0, 90, 30));
    const auto arrow = picture(22, 22);
    control->setImageForSegmentAtIndex(arrow, 0);
    EXPECT_EQ(control->imageForSegmentAtIndex(0), arrow);
    EXPECT_FALSE(control->imageForSegmentAtIndex(1));
    EXPECT_FALSE(control->imageForSegmentAtIndex(5));

    kit::RecordingContext ctx;
    control->drawRect(ctx, control->bounds());
    const auto images = ctx.images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, arrow);
    EXPECT_EQ(images[0].userRect, Rect((45 - 22) / 2.0, 4, 22, 22));
    EXPECT_FALSE(ctx.drewString("up"));
    EXPECT_TRUE(ctx.drewString("down"));

    // A segment put in front moves the picture along with its segment.
    control->insertSegmentWithTitle("first", 0);
    EXPECT_FALSE(control->imageForSegmentAtIndex(0));
    EXPECT_EQ(control->imageForSegmentAtIndex(1), arrow);
    control->removeAllSegments();
    EXPECT_FALSE(control->imageForSegmentAtIndex(0));
}

}  // namespace
