// The large-picture view draws only the tiles on screen, from the smallest level that is still
// sharp, and the result looks like the whole picture drawn plainly, whatever its orientation.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/KWEImageLevelsView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/VirtualClock.h"

namespace {

// Four solid quadrants, so that filtering differs from a plain draw only along the borders.
std::shared_ptr<kit::Image> quadrants(int w, int h, kit::ImageOrientation orientation) {
    auto image = kit::Image::blank(w, h);
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->setPixel(x, y, colours[(y >= h / 2) * 2 + (x >= w / 2)]);
    return kit::Image::fromSurface(image->surface(), orientation);
}

std::shared_ptr<KWEImageLevelsView> viewWithLevels(const std::shared_ptr<kit::Image>& image, kit::Rect frame) {
    auto view = KWEImageLevelsView::make();
    view->setFrame(frame);
    view->setContentMode(kit::ContentMode::ScaleAspectFill);
    view->setImage(image);
    kit::RecordingContext warmUp;
    view->drawRect(warmUp, view->bounds());
    kit::RunLoop::main().runUntil([&] { return view->levels().size() > 1; }, 20);
    return view;
}

bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
}

}  // namespace

TEST(ImageLevelsView, LevelsHalveAndTilesShareThePixels) {
    kit::testing::VirtualClock clock;
    auto view = viewWithLevels(quadrants(2400, 1800, kit::ImageOrientation::Up), kit::Rect(0, 0, 400, 300));
    const auto& levels = view->levels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1].image->pixelWidth(), 1200);
    EXPECT_EQ(levels[2].image->pixelWidth(), 600);
    EXPECT_EQ(levels[2].image->pixelAt(450, 400), 0xFFFFFF00u);
    ASSERT_EQ(levels[2].tiles.size(), 2u);  // 600 x 450 in tiles of 512
    EXPECT_EQ(levels[2].tiles[1].x, 512);
    EXPECT_EQ(levels[2].tiles[1].image->pixelAt(0, 0), levels[2].image->pixelAt(512, 0));
}

// What each frame draws: the fitted picture from the small level; zoomed in, a few full-size tiles.
TEST(ImageLevelsView, DrawsOnlyVisibleTilesOfTheSmallestSharpLevel) {
    kit::testing::VirtualClock clock;
    auto image = quadrants(2400, 1800, kit::ImageOrientation::Up);
    auto view = viewWithLevels(image, kit::Rect(0, 0, 400, 300));
    kit::RecordingContext fitted(kit::Rect(0, 0, 400, 300));
    view->drawRect(fitted, view->bounds());
    ASSERT_EQ(fitted.images().size(), 2u);
    for (const auto& op : fitted.images()) EXPECT_LE(op.image->pixelWidth(), 514);

    // Zoomed to 2400 points wide, a 400 x 300 window onto the middle sees at most four tiles.
    view->setFrame(kit::Rect(-1000, -750, 2400, 1800));
    kit::RecordingContext zoomed(kit::Rect(0, 0, 400, 300));
    zoomed.translate(-1000, -750);
    zoomed.clipToRect(kit::Rect(1000, 750, 400, 300));
    view->drawRect(zoomed, view->bounds());
    EXPECT_GE(zoomed.images().size(), 1u);
    EXPECT_LE(zoomed.images().size(), 4u);
}

TEST(ImageLevelsView, TiledDrawingMatchesThePlainDrawing) {
    kit::testing::VirtualClock clock;
    using O = kit::ImageOrientation;
    for (O orientation : {O::Up, O::Right, O::Left, O::DownMirrored}) {
        SCOPED_TRACE(int(orientation));
        auto image = quadrants(1600, 1200, orientation);
        const kit::Size upright = image->size();
        // The picture zoomed so that the 300 x 300 target shows a window across its middle.
        const kit::Rect frame(150 - upright.width * 0.75, 150 - upright.height * 0.75, upright.width * 1.5,
                              upright.height * 1.5);
        auto view = viewWithLevels(image, frame);
        auto plain = kit::ImageView::make(image, frame);
        plain->setContentMode(kit::ContentMode::ScaleAspectFill);
        kit::CairoContext tiled(300, 300), reference(300, 300);
        for (auto [ctx, v] : {std::pair<kit::CairoContext*, kit::View*>{&tiled, view.get()}, {&reference, plain.get()}}) {
            ctx->save();
            ctx->translate(frame.minX(), frame.minY());
            v->drawRect(*ctx, v->bounds());
            ctx->restore();
        }
        for (int y = 10; y < 300; y += 37)
            for (int x = 10; x < 300; x += 37)
                EXPECT_TRUE(near(tiled.pixelAt(x, y), reference.pixelAt(x, y)))
                    << x << "," << y << ": " << std::hex << tiled.pixelAt(x, y) << " vs " << reference.pixelAt(x, y);
        // Fitted into a smaller area, the small level gives the same picture.
        view->setFrame(kit::Rect(0, 0, upright.width / 8, upright.height / 8));
        plain->setFrame(view->frame());
        kit::CairoContext small(200, 200), smallReference(200, 200);
        view->drawRect(small, view->bounds());
        plain->drawRect(smallReference, plain->bounds());
        for (int y = 12; y < upright.height / 8; y += 23)
            for (int x = 12; x < upright.width / 8; x += 23)
                EXPECT_TRUE(near(small.pixelAt(x, y), smallReference.pixelAt(x, y))) << "fitted " << x << "," << y;
    }
}

// A JPEG has no alpha: its tiles and smaller levels say so, and frames copy their pixels instead of
// blending them. A picture that may have alpha keeps its format.
TEST(ImageLevelsView, AnOpaquePicturesTilesAndLevelsAreMarkedOpaque) {
    kit::testing::VirtualClock clock;
    const auto bytes = quadrants(1600, 1200, kit::ImageOrientation::Up)->jpegData(0.9);
    auto jpeg = kit::Image::decode(bytes);
    ASSERT_TRUE(jpeg && jpeg->isOpaque());
    auto view = viewWithLevels(jpeg, kit::Rect(0, 0, 400, 300));
    ASSERT_GT(view->levels().size(), 1u);
    for (const auto& level : view->levels()) {
        EXPECT_TRUE(level.image->isOpaque());
        for (const auto& tile : level.tiles) EXPECT_EQ(cairo_image_surface_get_format(tile.image->surface()), CAIRO_FORMAT_RGB24);
    }
    kit::CairoContext drawn(400, 300);
    view->drawRect(drawn, view->bounds());
    EXPECT_TRUE(near(drawn.pixelAt(100, 75), 0xFFFF0000));
    EXPECT_TRUE(near(drawn.pixelAt(300, 225), 0xFFFFFF00));

    auto maybeTranslucent = quadrants(1600, 1200, kit::ImageOrientation::Up);
    EXPECT_FALSE(maybeTranslucent->isOpaque());
    auto other = viewWithLevels(maybeTranslucent, kit::Rect(0, 0, 400, 300));
    for (const auto& tile : other->levels().front().tiles)
        EXPECT_EQ(cairo_image_surface_get_format(tile.image->surface()), CAIRO_FORMAT_ARGB32);
    // A decoded JPEG given a translucent pixel is no longer known to be opaque.
    jpeg->setPixel(3, 3, 0x80FF0000);
    EXPECT_FALSE(jpeg->isOpaque());
}

namespace {

// A smooth picture, so that nearest, bilinear and box sampling differ by a unit or two at most.
std::shared_ptr<kit::Image> gradient(int w, int h) {
    auto image = kit::Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->setPixel(x, y, 0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | 0x80u);
    return image;
}

void drawAt(kit::View& view, kit::CairoContext& ctx) {
    ctx.save();
    ctx.translate(view.frame().minX(), view.frame().minY());
    view.drawRect(ctx, view.bounds());
    ctx.restore();
}

}  // namespace

// A zoom step draws coarsely and keeps nothing; once the scale holds, the visible tiles are scaled off
// the main thread and later frames (a pan) copy them to the right place.
TEST(ImageLevelsView, ASettledScaleKeepsScaledTilesThatPanFramesCopy) {
    kit::testing::VirtualClock clock;
    auto image = gradient(1600, 1200);
    auto view = viewWithLevels(image, kit::Rect(-250, -200, 1000, 750));
    auto plain = kit::ImageView::make(image, view->frame());
    plain->setContentMode(kit::ContentMode::ScaleAspectFill);
    auto expectLikePlain = [&](const char* what) {
        kit::CairoContext drawn(300, 300), reference(300, 300);
        drawAt(*view, drawn);
        drawAt(*plain, reference);
        for (int y = 5; y < 300; y += 29)
            for (int x = 5; x < 300; x += 29)
                EXPECT_TRUE(near(drawn.pixelAt(x, y), reference.pixelAt(x, y)))
                    << what << " " << x << "," << y << ": " << std::hex << drawn.pixelAt(x, y) << " vs " << reference.pixelAt(x, y);
    };

    expectLikePlain("zoom step");
    EXPECT_EQ(view->scaledTileCount(), 0u) << "nothing is scaled ahead during a gesture";
    clock.advance(KWEImageLevelsView::kSettleDelay);
    expectLikePlain("settled");
    ASSERT_GT(view->scaledTileCount(), 0u);
    kit::dispatch::waitUntilIdle();
    clock.runUntilIdle();
    const size_t kept = view->scaledTileCount();

    // Panned by a few points: the same tiles, copied to their new places.
    for (kit::Point step : {kit::Point{37, 21}, kit::Point{-90, 45}}) {
        view->setFrame(view->frame().offsetBy(step.x, step.y));
        plain->setFrame(view->frame());
        expectLikePlain("panned");
        EXPECT_GE(view->scaledTileCount(), kept) << "the kept tiles stay for the pan";
    }

    // Another scale drops them.
    view->setFrame(kit::Rect(-300, -240, 1100, 825));
    plain->setFrame(view->frame());
    expectLikePlain("zoomed again");
    EXPECT_EQ(view->scaledTileCount(), 0u);
}
