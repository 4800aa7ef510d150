// Blurring a whole picture: size and orientation kept, flat areas and borders untouched, an edge
// spread over about the radius, and a transparent surround blurred together with its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "kit/graphics/Blur.h"
#include "kit/graphics/Image.h"

namespace blur_test {

int channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

std::shared_ptr<kit::Image> filled(int w, int h, uint32_t argb) {
    auto image = kit::Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->setPixel(x, y, argb);
    return image;
}

TEST(Blur, FlatPictureStaysFlatToItsBordersAndKeepsSizeAndOrientation) {
    auto source = filled(37, 23, 0xFF3366CCu);
    auto turned = kit::Image::fromSurface(source->surface(), kit::ImageOrientation::Right);
    auto blurred = kit::blurredImage(turned, 10);
    ASSERT_TRUE(blurred);
    EXPECT_NE(blurred.get(), turned.get());
    EXPECT_EQ(blurred->pixelWidth(), 37);
    EXPECT_EQ(blurred->pixelHeight(), 23);
    EXPECT_EQ(blurred->orientation(), kit::ImageOrientation::Right);
    // Corners and edges too: beyond the border the edge repeats, nothing transparent leaks in.
    for (auto [x, y] : {std::pair{0, 0}, {36, 0}, {0, 22}, {36, 22}, {18, 0}, {0, 11}, {18, 11}}) {
        EXPECT_EQ(blurred->pixelAt(x, y), 0xFF3366CCu) << x << "," << y;
    }
    EXPECT_FALSE(kit::blurredImage(nullptr, 10));
}

TEST(Blur, AnEdgeSpreadsOverAboutTheRadius) {
    // Black on the left half, white on the right, rows all alike.
    const int w = 200, h = 8;
    auto source = filled(w, h, 0xFF000000u);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) source->setPixel(x, y, 0xFFFFFFFFu);
    auto blurred = kit::blurredImage(source, 10);
    ASSERT_TRUE(blurred);
    const auto grey = [&](int x) { return channel(blurred->pixelAt(x, 4), 8); };
    // A ramp: never darker to the right, midway at the edge, the far ends untouched.
    for (int x = 1; x < w; ++x) ASSERT_GE(grey(x), grey(x - 1)) << x;
    EXPECT_NEAR(grey(w / 2) + grey(w / 2 - 1), 255, 12);
    EXPECT_EQ(grey(10), 0);
    EXPECT_EQ(grey(w - 10), 255);
    // One standard deviation into the white side is still clearly grey, three are nearly white.
    EXPECT_LT(grey(w / 2 + 10), 240);
    EXPECT_GT(grey(w / 2 + 10), 190);
    EXPECT_GT(grey(w / 2 + 30), 250);
    // Every row the same: the vertical passes changed nothing in a picture that does not vary downwards.
    for (int y = 0; y < h; ++y) EXPECT_EQ(blurred->pixelAt(w / 2 + 5, y), blurred->pixelAt(w / 2 + 5, 0)) << y;
}

TEST(Blur, ColourOverTransparencyKeepsItsColourWhileItFades) {
    // A red square in a transparent field: the spread pixels are faint but still pure red, and the
    // coverage is kept, not lost or gained.
    const int n = 61;
    auto source = kit::Image::blank(n, n);
    for (int y = 25; y < 36; ++y)
        for (int x = 25; x < 36; ++x) source->setPixel(x, y, 0xFFFF0000u);
    auto blurred = kit::blurredImage(source, 4);
    ASSERT_TRUE(blurred);
    double coverage = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) coverage += channel(blurred->pixelAt(x, y), 24);
    EXPECT_NEAR(coverage / 255.0, 121, 3);
    const uint32_t faint = blurred->pixelAt(30, 40);
    EXPECT_GT(channel(faint, 24), 0);
    EXPECT_LT(channel(faint, 24), 200);
    EXPECT_GT(channel(faint, 16), 240);
    EXPECT_LT(channel(faint, 8), 10);
    EXPECT_LT(channel(faint, 0), 10);
}

TEST(Blur, ARadiusUnderAPixelGivesAnEqualCopy) {
    auto source = filled(5, 5, 0xFF102030u);
    source->setPixel(2, 2, 0xFFFFFFFFu);
    auto same = kit::blurredImage(source, 0.2);
    ASSERT_TRUE(same);
    EXPECT_NE(same.get(), source.get());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(same->pixelAt(x, y), source->pixelAt(x, y));
}

}  // namespace blur_test
