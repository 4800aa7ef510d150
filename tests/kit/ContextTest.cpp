#include <gtest/gtest.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "tests/support/TempHome.h"

using kit::Color;
using kit::DrawOp;
using kit::Rect;

TEST(RecordingContext, ListsWhatADrawingDidInDeviceSpace) {
    kit::RecordingContext rec(Rect(0, 0, 320, 200));
    rec.save();
    rec.translate(10, 20);
    rec.scale(2, 2);
    rec.setFillColor(Color::redColor());
    rec.fillRect(Rect(0, 0, 5, 5));
    rec.clipToRect(Rect(0, 0, 4, 100));
    rec.setStrokeColor(Color::blueColor());
    rec.setLineWidth(3);
    rec.strokeEllipse(Rect(1, 1, 10, 10));
    rec.restore();
    rec.fillRect(Rect(0, 0, 320, 1), Color::gray8(208));
    const kit::Font font = kit::Font::family("DejaVu Sans", 12);
    kit::Size drawn = rec.drawText("Hello there", Rect(50, 60, 200, 40), font, Color::blackColor(), kit::TextAlignment::Right);
    auto image = kit::Image::blank(8, 4);
    rec.drawImage(image, Rect(5, 5, 16, 8), 0.5);
    rec.drawImage(nullptr, Rect(0, 0, 1, 1));
    rec.beginPath();
    rec.addArc({100, 100}, 10, 0, M_PI, false);
    rec.fillPath();
    rec.restore();  // unbalanced: ignored

    const auto& ops = rec.operations();
    ASSERT_EQ(ops.size(), 6u);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::FillRect);
    EXPECT_EQ(ops[0].rect, Rect(10, 20, 10, 10));
    EXPECT_EQ(ops[0].userRect, Rect(0, 0, 5, 5));
    EXPECT_EQ(ops[1].kind, DrawOp::Kind::StrokeEllipse);
    EXPECT_EQ(ops[1].rect, Rect(12, 22, 20, 20));
    EXPECT_EQ(ops[1].clip, Rect(10, 20, 8, 180));
    EXPECT_EQ(ops[1].visibleRect(), Rect(12, 22, 6, 20));
    EXPECT_EQ(ops[1].lineWidth, 3);
    // After restore the transform and clip are back.
    EXPECT_EQ(ops[2].rect, Rect(0, 0, 320, 1));
    EXPECT_EQ(ops[2].clip, Rect(0, 0, 320, 200));

    EXPECT_EQ(rec.strings(), std::vector<std::string>{"Hello there"});
    const DrawOp* text = rec.findText("there");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->font, font);
    EXPECT_EQ(text->userRect, Rect(50, 60, 200, 40));
    // Right-aligned: the text's box ends at the rectangle's right edge.
    EXPECT_NEAR(text->rect.maxX(), 250, 0.01);
    EXPECT_NEAR(text->rect.width(), drawn.width, 0.01);
    EXPECT_EQ(rec.images().size(), 1u);
    EXPECT_EQ(rec.images()[0].image, image);
    EXPECT_EQ(rec.images()[0].alpha, 0.5);
    EXPECT_NEAR(ops[5].rect.minY(), 100, 1e-9);
    EXPECT_NEAR(ops[5].rect.maxY(), 110, 1e-9);
    EXPECT_NEAR(ops[5].rect.width(), 20, 1e-9);

    EXPECT_EQ(rec.fillsOfColor(Color::redColor()).size(), 1u);
    EXPECT_EQ(rec.fillsOfColor(Color::rgb8(208, 208, 208)).size(), 1u);  // grey and RGB that look alike
    EXPECT_EQ(rec.strokesOfColor(Color::blueColor()).size(), 1u);
    EXPECT_TRUE(rec.fillsOfColor(Color::blueColor()).empty());
}

TEST(RecordingContext, TextInAShortRectangleKeepsTheLinesThatFit) {
    kit::RecordingContext rec;
    const kit::Font font = kit::Font::family("DejaVu Sans", 12);
    const double line = font.lineHeight();
    const std::string text = "one two three four five six seven eight nine ten";
    kit::Size twoLines = rec.drawText(text, Rect(0, 0, 60, line * 2.5), font, Color::blackColor());
    EXPECT_NEAR(twoLines.height, line * 2, 0.5);
    // Even a rectangle lower than one line shows the first line.
    kit::Size one = rec.drawText(text, Rect(0, 0, 60, 3), font, Color::blackColor());
    EXPECT_EQ(one.height, 3);
    EXPECT_NEAR(rec.operations()[1].rect.height(), line, 0.5);
}

TEST(CairoContext, WritesAPngWithTheFilledRectangleWhereItWasDrawn) {
    corvana::testing::TempHome home;
    kit::CairoContext ctx(50, 40, 2);
    ctx.translate(5, 0);
    ctx.fillRect(Rect(5, 10, 20, 10), Color::redColor());
    const std::string path = home.path() + "/out.png";
    ASSERT_TRUE(ctx.writePNG(path));
    auto png = kit::Image::contentsOfFile(path);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->pixelWidth(), 100);
    ASSERT_EQ(png->pixelHeight(), 80);
    // Device pixels are points times the scale: the rectangle covers x 20..60, y 20..40.
    struct Probe {
        int x, y;
        uint32_t argb;
    } probes[] = {{20, 20, 0xFFFF0000u}, {59, 39, 0xFFFF0000u}, {40, 30, 0xFFFF0000u},
                  {19, 30, 0},           {60, 30, 0},           {40, 19, 0},          {40, 40, 0}};
    for (const auto& p : probes) EXPECT_EQ(png->pixelAt(p.x, p.y), p.argb) << p.x << "," << p.y;
    EXPECT_EQ(ctx.pngData().empty(), false);
}

// Large surfaces have their pixels mapped up front, small ones come from cairo: either way a new
// surface is the size asked, starts cleared (transparent, or black when opaque) and draws as cairo's.
TEST(CairoContext, PrefaultedSurfacesStartClearedAndDrawLikeCairosOwn) {
    struct Case {
        bool opaque;
        int width, height;
    } cases[] = {{false, 30, 20}, {true, 30, 20}, {false, 940, 313}, {true, 1024, 768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.opaque ? " opaque" : ""));
        cairo_surface_t* surface = kit::createPrefaultedImageSurface(c.opaque, c.width, c.height);
        ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        const cairo_format_t format = c.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
        EXPECT_EQ(cairo_image_surface_get_format(surface), format);
        EXPECT_EQ(cairo_image_surface_get_width(surface), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(surface), c.height);
        const int stride = cairo_image_surface_get_stride(surface);
        EXPECT_EQ(stride, cairo_format_stride_for_width(format, c.width));
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const size_t bytes = size_t(stride) * size_t(c.height);
        EXPECT_EQ(std::count(data, data + bytes, 0), std::ptrdiff_t(bytes));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, c.width - 2, c.height - 2, 2, 2);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto* last = reinterpret_cast<const uint32_t*>(data + size_t(stride) * size_t(c.height - 1));
        EXPECT_EQ(last[c.width - 1] & 0xFFFFFFu, 0x0000FFu);
        EXPECT_EQ(last[c.width - 3] & 0xFFFFFFu, 0u);
        cairo_surface_destroy(surface);
    }
    // A drawing cache's context of device pixels is such a surface.
    kit::CairoContext cache(kit::CairoContext::Pixels{940, 313}, 1);
    EXPECT_EQ(cache.pixelAt(939, 312), 0u);
    cache.fillRect(Rect(0, 0, 940, 313), Color::redColor());
    EXPECT_EQ(cache.pixelAt(939, 312), 0xFFFF0000u);
}

TEST(CairoContext, PaintsGradientsImagesUprightAndText) {
    kit::CairoContext ctx(40, 40);
    ctx.drawLinearGradient(kit::Gradient::between(Color::rgb8(0, 0, 0), Color::rgb8(200, 200, 200)), {0, 0}, {0, 40});
    EXPECT_LT(ctx.pixelAt(5, 1) & 0xff, 10u);
    EXPECT_GT(ctx.pixelAt(5, 38) & 0xff, 185u);

    // A 2x1 image stored red|blue whose orientation says "rotated right" shows red above blue.
    auto img = kit::Image::blank(2, 1);
    img->setPixel(0, 0, 0xFFFF0000u);
    img->setPixel(1, 0, 0xFF0000FFu);
    auto rotated = kit::Image::fromSurface(img->surface(), kit::ImageOrientation::Right);
    kit::CairoContext pic(10, 20);
    pic.drawImage(rotated, Rect(0, 0, 10, 20));
    EXPECT_EQ(pic.pixelAt(5, 2), 0xFFFF0000u);
    EXPECT_EQ(pic.pixelAt(5, 17), 0xFF0000FFu);

    // Text paints inside its line box and nowhere else.
    kit::CairoContext text(120, 40);
    const kit::Font font = kit::Font::family("DejaVu Sans", 20);
    kit::Size size = text.drawText("Hi", kit::Point{10, 5}, font, Color::blackColor());
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            bool ink = (text.pixelAt(x, y) >> 24) > 0;
            bool in = x >= 10 && x < 10 + std::ceil(size.width) && y >= 5 && y < 5 + std::ceil(size.height);
            (in ? inside : outside) += ink;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

// A picture drawn at another size than its pixels is scaled once for that size: a fade or a scroll
// that draws it again reuses the copy, and the copies stay within their byte limit.
TEST(CairoContext, ScaledImagesAreScaledOnceAndKeptWithinTheirLimit) {
    kit::CairoContext::clearScaledImageCache();
    auto img = kit::Image::blank(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) img->setPixel(x, y, x < 100 ? 0xFFFF0000u : 0xFF0000FFu);

    for (int frame = 0; frame < 3; ++frame) {
        kit::CairoContext ctx(60, 40, 2);
        ctx.drawImage(img, Rect(3.3, 4.6, 50, 25), frame == 0 ? 1 : 0.5);
        EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, 1u) << frame;
        // Placed on whole device pixels: (6.6, 9.2) lands at (7, 9), 100 x 50 pixels.
        const uint32_t opaque = frame == 0 ? 0xFF : 0x80;
        EXPECT_EQ(ctx.pixelAt(7, 9), opaque << 24 | 0xFF0000u) << frame;
        EXPECT_EQ(ctx.pixelAt(106, 58), opaque << 24 | 0x0000FFu) << frame;
        EXPECT_EQ(ctx.pixelAt(6, 9), 0u);
        EXPECT_EQ(ctx.pixelAt(107, 30), 0u);
        EXPECT_EQ(ctx.pixelAt(50, 59), 0u);
    }
    kit::CairoContext other(60, 40, 2);
    other.drawImage(img, Rect(0, 0, 30, 30));
    EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, 2u) << "another size is another copy";

    // Many large pictures: the oldest copies go.
    std::vector<std::shared_ptr<kit::Image>> keep;
    for (int i = 0; i < 12; ++i) {
        keep.push_back(kit::Image::blank(400, 300));
        kit::CairoContext big(1000, 700);
        big.drawImage(keep.back(), Rect(0, 0, 1000, 700));
        const auto stats = kit::CairoContext::scaledImageCacheStats();
        EXPECT_LE(stats.bytes, kit::CairoContext::kScaledImageCacheLimit) << i;
    }
    EXPECT_LT(kit::CairoContext::scaledImageCacheStats().entries, 12u);
    kit::CairoContext::clearScaledImageCache();
    EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().bytes, 0u);
}

// A copy prepared ahead on another thread stands in for the one drawing would make: the picture on
// the device is the same to the pixel, down- or upscaled, on any device scale and wherever it lies.
// A pixel changed afterwards shows, and a copy of another size is not taken.
TEST(CairoContext, APictureScaledAheadDrawsAsOneScaledOnDraw) {
    const auto painted = [] {
        auto img = kit::Image::blank(200, 130);
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 200; ++x)
                img->setPixel(x, y, 0xFF000000u | uint32_t(x * 255 / 199) << 16 | uint32_t((x * 7 + y * 13) % 256) << 8 |
                                        uint32_t(y * 255 / 129));
        return img;
    };
    struct Case {
        Rect rect;
        double scale;
    } cases[] = {{{3.3, 4.6, 61, 37}, 2}, {{0.5, 0.5, 150.25, 97.5}, 1}, {{-20, 10, 300, 190}, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.width()) + " at " + std::to_string(c.scale));
        kit::CairoContext::clearScaledImageCache();
        auto onDraw = painted(), ahead = painted();
        const auto size = kit::CairoContext::scaledCopySize(*ahead, c.rect, c.scale, c.scale);
        ASSERT_TRUE(size);
        std::thread([&] { ahead->prepareScaled(size->width, size->height); }).join();
        ASSERT_TRUE(ahead->hasPreparedScaled(size->width, size->height));

        kit::CairoContext expected(160, 120, c.scale), drawn(160, 120, c.scale);
        expected.drawImage(onDraw, c.rect);
        EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, 1u);
        drawn.drawImage(ahead, c.rect);
        EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, 1u) << "the prepared copy is drawn, no other made";
        int differing = 0;
        for (int y = 0; y < expected.pixelHeight(); ++y)
            for (int x = 0; x < expected.pixelWidth(); ++x) differing += expected.pixelAt(x, y) != drawn.pixelAt(x, y);
        EXPECT_EQ(differing, 0);
    }

    // A pixel set after the copy was made is what the next drawing shows.
    kit::CairoContext::clearScaledImageCache();
    auto img = kit::Image::blank(4, 4);
    img->prepareScaled(40, 40);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) img->setPixel(x, y, 0xFF00FF00u);
    EXPECT_FALSE(img->hasPreparedScaled(40, 40));
    kit::CairoContext green(40, 40);
    green.drawImage(img, Rect(0, 0, 40, 40));
    EXPECT_EQ(green.pixelAt(20, 20), 0xFF00FF00u);

    // Prepared for one size, drawn at another: that size is made as before.
    img->prepareScaled(40, 40);
    kit::CairoContext other(30, 30);
    other.drawImage(img, Rect(0, 0, 30, 30));
    EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, 2u);
    EXPECT_EQ(other.pixelAt(15, 15), 0xFF00FF00u);
    kit::CairoContext::clearScaledImageCache();
}

// A picture drawn once and let go (a video or GIF frame, the row pictures of a screen that was
// rebuilt) takes its scaled copies with it, while a picture still held keeps its own: a player would
// otherwise fill the copies' budget with frames nobody can draw again, each one a fresh allocation.
TEST(CairoContext, ScaledCopiesGoWithTheirPicture) {
    kit::CairoContext::clearScaledImageCache();
    auto kept = kit::Image::blank(200, 100);
    kit::CairoContext ctx(400, 300);
    ctx.drawImage(kept, Rect(0, 0, 100, 50));
    ctx.drawImage(kept, Rect(0, 0, 150, 75));
    const auto one = kit::CairoContext::scaledImageCacheStats();
    ASSERT_EQ(one.entries, 2u);
    for (int frame = 0; frame < 30; ++frame) {
        auto shown = kit::Image::blank(320, 240);
        ctx.drawImage(shown, Rect(0, 0, 400, 300));
        EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().entries, 3u) << frame;
    }
    const auto after = kit::CairoContext::scaledImageCacheStats();
    EXPECT_EQ(after.entries, 2u) << "the last frame's copy went with it";
    EXPECT_EQ(after.bytes, one.bytes);
    ctx.drawImage(kept, Rect(0, 0, 100, 50));
    EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, after.made) << "the held picture's copy is still there";
    kept.reset();
    EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().entries, 0u);
    EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().bytes, 0u);
}

// A picture that is already the size it is drawn at on the device (a video frame made for its view)
// is copied as it is, on whole device pixels wherever the rectangle lies, and is no scaled copy: a
// one-pixel checker comes out unblended and nothing enters the copies' cache.
TEST(CairoContext, APictureAtItsDeviceSizeIsCopiedOnWholePixels) {
    kit::CairoContext::clearScaledImageCache();
    auto checker = kit::Image::blank(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) checker->setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    struct Case {
        Rect rect;
        double scale;
        int x, y;  // where its first pixel lands
    } cases[] = {{{3.3, 4.6, 50, 25}, 2, 7, 9}, {{10.4, 2.5, 100, 50}, 1, 10, 3}, {{0, 0, 100, 50}, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.minX()) + " at " + std::to_string(c.scale));
        kit::CairoContext ctx(120, 80, c.scale);
        ctx.drawImage(checker, c.rect);
        int differing = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) differing += ctx.pixelAt(c.x + x, c.y + y) != checker->pixelAt(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(ctx.pixelAt(c.x + 100, c.y), 0u);
        EXPECT_EQ(ctx.pixelAt(c.x, c.y + 50), 0u);
        EXPECT_EQ(kit::CairoContext::scaledImageCacheStats().made, 0u);
    }
}
