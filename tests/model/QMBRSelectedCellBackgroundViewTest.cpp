/*
 * Checks how row backgrounds are drawn, mostly without real pixels: a view or a static drawing
 * method runs against a RecordingContext, and the tests then count and measure the recorded fills,
 * gradients and images. The selection artwork is the exception, being drawn with Cairo and
 * compared with stored PNG files, which the view tests later look up by the same names. Colours
 * come from the shared QMBRColors instance, so the fixture resets it around each test to keep one
 * palette from reaching the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/foundation/Bundle.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/graphics/RecordingContext.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRCellBackgroundView.h"
#include "model/QMBRColors.h"
#include "model/QMBRSelectedCellBackgroundView.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
using kit::Color;
using kit::DrawOp;
using kit::Rect;

namespace {

// The selection artwork of the tweet rows: a soft vertical sheen in the theme's highlight colour
// with a bright top edge and a darker bottom edge.
struct SelectionArt {
    const char* file;
    Color top, bottom, topEdge, bottomEdge;
};
const SelectionArt kArt[] = {
    {"subtle_selected.png", Color::rgb8(214, 233, 252), Color::rgb8(186, 214, 243), Color::rgb8(240, 248, 255),
     Color::rgb8(150, 184, 220)},
    {"subtle_carbon_selected.png", Color::rgb8(64, 70, 78), Color::rgb8(44, 49, 56), Color::rgb8(88, 96, 106),
     Color::rgb8(22, 25, 29)},
    {"dusk_selected.png", Color::rgb8(58, 62, 92), Color::rgb8(40, 43, 68), Color::rgb8(82, 88, 124),
     Color::rgb8(22, 24, 40)},
};
constexpr int kArtWidth = 8, kArtHeight = 120;

// The edge lines must come after the gradient, which covers the whole 8 x 120 area and would
// otherwise paint over them.
void drawSelectionArt(kit::Context& c, const SelectionArt& art) {
    c.save();
    c.clipToRect(Rect(0, 0, kArtWidth, kArtHeight));
    c.drawLinearGradient(kit::Gradient::between(art.top, art.bottom), {0, 0}, {0, kArtHeight});
    c.restore();
    c.fillRect(Rect(0, 0, kArtWidth, 1), art.topEdge);
    c.fillRect(Rect(0, kArtHeight - 1, kArtWidth, 1), art.bottomEdge);
}

// Both resets run while the temporary home exists, because home is built before the constructor's
// body and destroyed after the destructor's.
class QMBRSelectedCellBackgroundViewTest : public ::testing::Test {
protected:
    QMBRSelectedCellBackgroundViewTest() { QMBRColors::resetInstance(); }
    ~QMBRSelectedCellBackgroundViewTest() override { QMBRColors::resetInstance(); }
    corvana::testing::TempHome home;
};

}  // namespace

// The committed selection images are what the drawing above makes; CORVANA_WRITE_ARTWORK=1 rewrites them.
TEST(QMBRSelectedCellBackgroundArtwork, ResourceFilesAreTheGeneratedDrawings) {
    const fs::path folder = fs::path(kit::Bundle::mainBundle().resourcePath()) / "images";
    // Only the variable's presence counts, so setting it to 0 rewrites the files too.
    const bool write = std::getenv("CORVANA_WRITE_ARTWORK") != nullptr;
    for (const auto& art : kArt) {
        SCOPED_TRACE(art.file);
        kit::CairoContext ctx(kArtWidth, kArtHeight);
        drawSelectionArt(ctx, art);
        // The file just written is loaded again below and must pass the same comparison.
        if (write) {
            ASSERT_TRUE(ctx.writePNG((folder / art.file).string()));
        }
        auto drawn = ctx.makeImage();
        auto stored = kit::Image::contentsOfFile((folder / art.file).string());
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->pixelWidth(), kArtWidth);
        ASSERT_EQ(stored->pixelHeight(), kArtHeight);
        // A step of 7 still reaches both one-pixel edge lines, since the last row is 119 = 17 * 7.
        // Another height or step could leave the bottom line unchecked.
        for (int y = 0; y < kArtHeight; y += 7)
            for (int x = 0; x < kArtWidth; ++x) {
                const uint32_t a = stored->pixelAt(x, y), b = drawn->pixelAt(x, y);
                // Each 8-bit channel may differ by up to 3, so small rounding differences pass.
                // Without the casts to int, 4 - 6 would wrap to a huge unsigned value.
                for (int shift = 0; shift < 32; shift += 8)
                    ASSERT_LE(std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)), 3) << x << "," << y;
            }
    }
}

TEST_F(QMBRSelectedCellBackgroundViewTest, ArtworkFollowsTheThemeNumber) {
    // The view's own number outranks the palette: 7 gives the subtle artwork even under Dark, and
    // 8 the carbon one even under Light.
    struct Case {
        int32_t paletteTheme, viewTheme;
        const char* image;
    } cases[] = {
        {QMBRColors::Light, 7, "subtle_selected.png"},
        {QMBRColors::Dark, 7, "subtle_selected.png"},
        {QMBRColors::Light, 8, "subtle_carbon_selected.png"},
        {QMBRColors::Light, 10, "dusk_selected.png"},
        {QMBRColors::Light, 11, "dusk_selected.png"},
        {QMBRColors::Dusk, 11, "dusk_selected.png"},
        // The custom theme (and any other number) follows the palette's dark flag.
        {QMBRColors::Dark, 9, "subtle_carbon_selected.png"},
        {QMBRColors::Light, 9, "subtle_selected.png"},
        {QMBRColors::PitchBlack, 0, "subtle_carbon_selected.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paletteTheme << "/" << c.viewTheme);
        QMBRColors::instance().setupColors(c.paletteTheme);
        auto view = QMBRSelectedCellBackgroundView::initWithFrame(Rect(0, 0, 700, 300));
        view->setTheme(c.viewTheme);
        kit::RecordingContext ctx;
        // The view is expected to fill with the colour the context already holds, so an unusual
        // one is set to make that fill easy to find.
        ctx.setFillColor(Color::rgb8(1, 2, 3));
        view->drawRect(ctx, view->bounds());
        auto expected = kit::imageNamed(c.image);
        ASSERT_TRUE(expected);
        // The context's own fill over the row, then the artwork stretched across at its own height.
        ASSERT_EQ(ctx.fillsOfColor(Color::rgb8(1, 2, 3)).size(), 1u);
        EXPECT_EQ(ctx.fillsOfColor(Color::rgb8(1, 2, 3))[0].rect, Rect(0, 0, 700, 300));
        auto images = ctx.images();
        ASSERT_EQ(images.size(), 1u);
        // Compares image objects, not pixels, so imageNamed has to give the same object each time
        // it is asked for a name.
        EXPECT_EQ(images[0].image, expected);
        EXPECT_EQ(images[0].rect, Rect(0, 0, 700, expected->size().height));
    }
}

// The view keeps the values it is given, as the last two checks show, but the recording must stay
// the same. The theme is set before both drawings so that only these fields differ.
TEST_F(QMBRSelectedCellBackgroundViewTest, RowFieldsDoNotChangeTheDrawing) {
    auto view = QMBRSelectedCellBackgroundView::initWithFrame(Rect(0, 0, 320, 80));
    view->setTheme(8);
    kit::RecordingContext before;
    view->drawRect(before, view->bounds());
    view->setFontSize(18);
    view->setInlinePhotos(2);
    view->setMarker(true);
    kit::RecordingContext after;
    view->drawRect(after, view->bounds());
    ASSERT_EQ(before.operations().size(), after.operations().size());
    EXPECT_EQ(after.images()[0].image, before.images()[0].image);
    EXPECT_EQ(view->fontSize(), 18);
    EXPECT_TRUE(view->marker());
}

TEST_F(QMBRSelectedCellBackgroundViewTest, BackgroundViewOperationsPaintColourLineAndImages) {
    QMBRColors::instance().setupColors(QMBRColors::Light);
    const Color separator = QMBRColors::instance().separator();
    const Color fill = Color::rgb8(9, 90, 200);
    auto image = kit::imageNamed("default_blinds.png");  // 8 x 72
    auto tile = kit::imageNamed("verified.png");         // 16 x 16
    auto top = kit::imageNamed("reply_blinds.png");
    ASSERT_TRUE(image && tile && top);
    const Rect r(0, 0, 40, 100);

    kit::RecordingContext plain;
    QMBRCellBackgroundView::drawBackground(plain, r, fill);
    ASSERT_EQ(plain.fillsOfColor(fill).size(), 1u);
    // The colour stops at 100 - 1 = 99 and the separator takes the strip left below it, so the two
    // do not overlap.
    EXPECT_EQ(plain.fillsOfColor(fill)[0].rect, Rect(0, 0, 40, 99));
    ASSERT_EQ(plain.fillsOfColor(separator).size(), 1u);
    EXPECT_EQ(plain.fillsOfColor(separator)[0].rect, Rect(0, 99, 40, 1));

    kit::RecordingContext tiled;
    QMBRCellBackgroundView::drawBackground(tiled, r, fill, image, tile, 7);
    auto images = tiled.images();
    // Tiles cover 40 x 99 cut at the edges (3 across, 7 down), then the image on top.
    ASSERT_EQ(images.size(), 3u * 7u + 1u);
    EXPECT_EQ(images.front().visibleRect(), Rect(0, 0, 16, 16));
    // The last of the 21 tiles starts at 2 * 16 = 32 across and 6 * 16 = 96 down, which leaves 40
    // - 32 = 8 by 99 - 96 = 3 visible.
    EXPECT_EQ(images[20].visibleRect(), Rect(32, 96, 8, 3));
    EXPECT_EQ(images.back().image, image);
    EXPECT_EQ(images.back().rect, Rect(0, 0, 40, 72));

    kit::RecordingContext framed;
    QMBRCellBackgroundView::drawBackgroundLine(framed, r, fill, image, nullptr, top);
    ASSERT_EQ(framed.fillsOfColor(fill).size(), 1u);
    EXPECT_EQ(framed.fillsOfColor(fill)[0].rect, Rect(0, 0, 40, 100));
    ASSERT_EQ(framed.images().size(), 2u);
    EXPECT_EQ(framed.images()[0].rect, Rect(0, 0, 40, 72));  // top image at the top
    // Its y is 100 - 72 = 28, so it overlaps the top image between 28 and 72. The order matters
    // there: this one is drawn second and lies above.
    EXPECT_EQ(framed.images()[1].rect, Rect(0, 28, 40, 72));  // the image against the bottom
    EXPECT_EQ(framed.fillsOfColor(separator).size(), 1u);

    // The view paints its colour the same way.
    auto view = QMBRCellBackgroundView::make(r);
    view->setCellColor(fill);
    kit::RecordingContext viewCtx;
    view->display(viewCtx);
    EXPECT_EQ(viewCtx.fillsOfColor(fill).size(), 1u);
    EXPECT_EQ(viewCtx.fillsOfColor(separator).size(), 1u);
}

TEST_F(QMBRSelectedCellBackgroundViewTest, GradientBackgroundPlacesLineAndImageByTheme) {
    QMBRColors::instance().setupColors(QMBRColors::Light);
    const Color separator = QMBRColors::instance().separator();
    const auto gradient = kit::Gradient::between(Color::whiteColor(), Color::blackColor());
    auto image = kit::imageNamed("default_blinds.png");
    struct Case {
        int32_t theme;
        bool line;
        // Empty means the image is not drawn although one is passed in, and -1 starts it one unit
        // above the rectangle. So 5, 7 and 9 draw just the line, 6 draws both, and 8, 10 and 11
        // draw just the image.
        std::optional<double> imageY;
    } cases[] = {{5, true, std::nullopt}, {6, true, -1.0}, {7, true, std::nullopt}, {8, false, 0.0},
                 {9, true, std::nullopt}, {10, false, -1.0}, {11, false, -1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        kit::RecordingContext ctx;
        QMBRCellBackgroundView::drawBackground(ctx, Rect(0, 0, 50, 90), gradient, image, nullptr, c.theme);
        auto gradients = ctx.ofKind(DrawOp::Kind::Gradient);
        ASSERT_EQ(gradients.size(), 1u);
        // The gradient spans the full 90 even where a separator is drawn, whereas the plain colour
        // stops one short of the line.
        EXPECT_EQ(gradients[0].end, (kit::Point{0, 90}));
        EXPECT_EQ(ctx.fillsOfColor(separator).size(), c.line ? 1u : 0u);
        ASSERT_EQ(ctx.images().size(), c.imageY ? 1u : 0u);
        if (c.imageY) {
            EXPECT_EQ(ctx.images()[0].rect, Rect(0, *c.imageY, 50, 72));
        }
    }
}

TEST(QMBRAccessibilityUtils, AsksThePlatformEachTime) {
    EXPECT_FALSE(QMBRAccessibilityUtils::isVoiceOverRunning());
    bool running = true;
    QMBRAccessibilityUtils::setVoiceOverStatusSource([&] { return running; });
    EXPECT_TRUE(QMBRAccessibilityUtils::isVoiceOverRunning());
    running = false;
    EXPECT_FALSE(QMBRAccessibilityUtils::isVoiceOverRunning());
    // Besides bringing the answer back to false, this drops a lambda that refers to a local
    // variable, which is gone once the test returns.
    QMBRAccessibilityUtils::setVoiceOverStatusSource(nullptr);
    EXPECT_FALSE(QMBRAccessibilityUtils::isVoiceOverRunning());
}
