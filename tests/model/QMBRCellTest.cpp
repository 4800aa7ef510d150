/*
 * Draws table cells and checks what they painted. Most tests draw into a recording context and
 * read back the list of operations; the corner test rasterises through Cairo, because rounding
 * shows only in pixels. Expected colours mostly come from the same shared palette the cells paint
 * with, so a theme has to be selected before the drawing it is meant to affect. One table of
 * outlines serves both the normal and the selected background.
 */
#include <gtest/gtest.h>

#include <optional>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/graphics/RecordingContext.h"
#include "model/QMBRCell.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRIconTextCell.h"
#include "tests/support/TempHome.h"

using kit::DrawOp;
using kit::Rect;

namespace {

constexpr int32_t kThemes[] = {QMBRColors::Light, QMBRColors::Dark, QMBRColors::Dusk, QMBRColors::PitchBlack};

class QMBRCellTest : public ::testing::Test {
protected:
    // The home member is constructed before this body runs, so the palette is reset with the
    // temporary home already in place.
    QMBRCellTest() { QMBRColors::resetInstance(); }
    ~QMBRCellTest() override {
        // The window size source is static and outlives a test. Clearing it here also covers a
        // test that leaves early on a failed ASSERT.
        QMBRConfiguration::setWindowSizeSource(nullptr);
    }
    // Returns the one shared palette, so a reference kept from an earlier call shows the new
    // theme's colours after the next call.
    static QMBRColors& palette(int32_t theme) {
        QMBRColors::instance().setupColors(theme);
        return QMBRColors::instance();
    }
    // Records what one drawing did; the area reaches above and left of the cell, where outlines lie.
    template <class F>
    static kit::RecordingContext record(F&& draw) {
        // The area runs from -50 to 950 on both axes, so outlines starting at -0.5 lie wholly
        // inside it.
        kit::RecordingContext ctx(Rect(-50, -50, 1000, 1000));
        draw(ctx);
        return ctx;
    }
    // The tolerance absorbs rounding but is far below the half-point shift of the outlines, so a
    // missing shift still fails.
    static void expectRect(const Rect& got, const Rect& want) {
        EXPECT_NEAR(got.origin.x, want.origin.x, 0.01);
        EXPECT_NEAR(got.origin.y, want.origin.y, 0.01);
        EXPECT_NEAR(got.width(), want.width(), 0.01);
        EXPECT_NEAR(got.height(), want.height(), 0.01);
    }
    corvana::testing::TempHome home;
};

const Rect kCell(0, 0, 320, 60);

// The outline of each shape for a 320 x 60 cell: the shape rectangle moved half a point up and
// left, and four points higher where the pointer sticks up.
struct ShapeCase {
    int32_t type;
    bool solid;  // normal background: solid bgcolor (else the link gradient)
    Rect outline;
    // Differs from the outline height only for types 3 and 9, where the pointer adds four points:
    // 60 - 4 = 56.
    double gradientHeight;  // the shape's own height
};
// Type 2, for example, is a shape at (3, 3) of 314 x 54, so its outline starts at (2.5, 2.5). Type
// 8 is absent because its normal background has no outline; it has its own test and joins the list
// for the selected state.
const ShapeCase kShapes[] = {
    {1, true, {2.5, -0.5, 314, 60}, 60},  {2, false, {2.5, 2.5, 314, 54}, 54}, {3, false, {2.5, 0.5, 314, 60}, 56},
    {4, false, {2.5, 2.5, 314, 57}, 57},  {5, true, {2.5, 2.5, 314, 57}, 57},  {6, true, {2.5, 2.5, 314, 57}, 57},
    {7, true, {2.5, -0.5, 314, 60}, 60},  {9, false, {-0.5, 0.5, 320, 60}, 56}, {10, true, {-0.5, -0.5, 320, 60}, 60},
};

}  // namespace

TEST_F(QMBRCellTest, TypesWithoutBackgroundPaintNothingInEitherState) {
    auto cell = QMBRCell::initWithFrame(kCell, "c");
    EXPECT_EQ(cell->cellType(), 0);
    // Values on both sides of the types that paint: 11 and 12 follow the last shape, 10, and -1
    // lies below them all.
    for (int32_t type : {0, 11, 12, -1}) {
        cell->setCellType(type);
        // With a row colour set, an empty recording must be due to the type and not to a missing
        // colour.
        cell->setBgcolor(kit::Color::redColor());
        auto ctx = record([&](kit::Context& c) {
            cell->drawRect(c, kCell);
            cell->drawBackgroundRect(c, kCell);
        });
        EXPECT_TRUE(ctx.operations().empty()) << "type " << type;
    }
}

TEST_F(QMBRCellTest, NormalBackgroundOfEveryShapeInEveryTheme) {
    auto cell = QMBRCell::initWithFrame(kCell, "c");
    const kit::Color row = kit::Color::rgb8(200, 10, 10);
    // Set once, outside the loops. The same cell is redrawn for every theme and type, so a
    // separator or gradient kept from an earlier round would fail here.
    cell->setBgcolor(row);
    for (int32_t theme : kThemes) {
        auto& colors = palette(theme);
        for (const auto& s : kShapes) {
            SCOPED_TRACE(testing::Message() << "theme " << theme << " type " << s.type);
            cell->setCellType(s.type);
            auto ctx = record([&](kit::Context& c) { cell->drawRect(c, kCell); });
            auto strokes = ctx.strokesOfColor(colors.separator2());
            // ASSERT rather than EXPECT, since the next lines index element 0, which an empty list
            // does not have.
            ASSERT_EQ(strokes.size(), 1u);
            expectRect(strokes[0].userRect, s.outline);
            EXPECT_EQ(strokes[0].lineWidth, 1);
            if (s.solid) {
                auto fills = ctx.fillsOfColor(row);
                ASSERT_EQ(fills.size(), 1u);
                // Square shapes are also expected to be filled as a path, not as a plain
                // rectangle.
                EXPECT_EQ(fills[0].kind, DrawOp::Kind::FillPath);
                expectRect(fills[0].userRect, s.outline);
                EXPECT_TRUE(ctx.ofKind(DrawOp::Kind::Gradient).empty());
            } else {
                auto gradients = ctx.ofKind(DrawOp::Kind::Gradient);
                ASSERT_EQ(gradients.size(), 1u);
                EXPECT_EQ(gradients[0].gradient, colors.linkBackgroundGradient());
                // Clipped to the outline, yet running from the top of the cell over the shape's height.
                expectRect(gradients[0].clip, s.outline);
                // For type 3 the clip starts at 0.5 and is 60 high, while the gradient runs from 0
                // to 56.
                EXPECT_EQ(gradients[0].start, (kit::Point{0, 0}));
                EXPECT_EQ(gradients[0].end, (kit::Point{0, s.gradientHeight}));
                // The row colour is still set on the cell, but gradient shapes must ignore it.
                EXPECT_TRUE(ctx.fillsOfColor(row).empty());
            }
        }
    }
}

TEST_F(QMBRCellTest, GradientShapesFollowTheThemeInUse) {
    auto cell = QMBRCell::initWithFrame(kCell, "c");
    cell->setCellType(2);
    auto topColour = [&](int32_t theme) {
        // Only the palette changes between the two drawings; nothing is set on the cell, so the
        // gradient has to be looked up while drawing.
        palette(theme);
        auto ctx = record([&](kit::Context& c) { cell->drawRect(c, kCell); });
        // at(0) throws when no gradient was recorded, which fails the test instead of reading past
        // the end.
        return ctx.ofKind(DrawOp::Kind::Gradient).at(0).gradient.stops.front().color;
    };
    EXPECT_TRUE(topColour(QMBRColors::Light).looksLike(kit::Color::rgb8(252, 252, 252)));
    EXPECT_TRUE(topColour(QMBRColors::Dark).looksLike(kit::Color::rgb8(61, 61, 61)));
}

TEST_F(QMBRCellTest, NameStripTypeFillsTheWholeCellWithoutOutline) {
    auto cell = QMBRCell::initWithFrame(kCell, "c");
    cell->setCellType(8);
    for (int32_t theme : kThemes) {
        auto& colors = palette(theme);
        // The rectangle passed in starts ten points down, yet the fill is expected at (0, 0): the
        // cell paints its own bounds, not the argument.
        auto ctx = record([&](kit::Context& c) { cell->drawRect(c, Rect(0, 10, 320, 60)); });
        ASSERT_EQ(ctx.operations().size(), 1u);
        EXPECT_EQ(ctx.operations()[0].kind, DrawOp::Kind::FillRect);
        EXPECT_TRUE(ctx.operations()[0].color.looksLike(colors.tweetNameBackground()));
        expectRect(ctx.operations()[0].rect, Rect(0, 0, 320, 60));
    }
}

TEST_F(QMBRCellTest, SelectedBackgroundIsTheSelectedGradientInTheSameShape) {
    auto cell = QMBRCell::initWithFrame(kCell, "c");
    std::vector<ShapeCase> shapes(std::begin(kShapes), std::end(kShapes));
    // Unlike its normal background, the selected one of type 8 does have an outline, the same as
    // that of type 10.
    shapes.push_back({8, false, {-0.5, -0.5, 320, 60}, 60});
    for (int32_t theme : kThemes) {
        auto& colors = palette(theme);
        for (const auto& s : shapes) {
            SCOPED_TRACE(testing::Message() << "theme " << theme << " type " << s.type);
            cell->setCellType(s.type);
            auto ctx = record([&](kit::Context& c) { cell->drawBackgroundRect(c, kCell); });
            auto gradients = ctx.ofKind(DrawOp::Kind::Gradient);
            ASSERT_EQ(gradients.size(), 1u);
            // This holds for the solid types too: selection replaces the row colour with the
            // gradient.
            EXPECT_EQ(gradients[0].gradient, colors.linkSelectedBackgroundGradient());
            expectRect(gradients[0].clip, s.outline);
            ASSERT_EQ(ctx.strokesOfColor(colors.separator2()).size(), 1u);
        }
    }
    // Selection is the same blue in every built-in theme.
    EXPECT_EQ(palette(QMBRColors::Light).linkSelectedBackgroundGradient().stops.front().color,
              kit::Color::rgb8(5, 140, 245));
}

TEST_F(QMBRCellTest, RoundedCornersLeaveTheCornerPixelsEmpty) {
    // Pixels just inside a shape corner: covered when the corner is square, empty when rounded.
    auto cell = QMBRCell::initWithFrame(kCell, "c");
    cell->setBgcolor(kit::Color::redColor());
    struct Case {
        int32_t type;
        // All five types paint a solid row colour, so the red set above decides which pixels are
        // covered.
        bool topRounded, bottomRounded;
    } cases[] = {{1, false, false}, {5, true, false}, {6, true, true}, {7, false, true}, {10, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        cell->setCellType(c.type);
        kit::CairoContext ctx(320, 60);
        cell->drawRect(ctx, kCell);
        auto image = ctx.makeImage();
        // First pixel wholly inside the left edge: an outline starting at 2.5 gives column 3, and
        // type 10, starting at -0.5, gives column 1.
        const int left = c.type == 10 ? 1 : 3;
        // The same for the top edge: types 1, 7 and 10 start at -0.5, types 5 and 6 at 2.5.
        const int top = c.type == 1 || c.type == 7 || c.type == 10 ? 1 : 3;
        // Alpha is the top byte of the pixel. The limit of 40 out of 255 below leaves room for a
        // faint antialiased edge in a rounded corner.
        auto alphaAt = [&](int x, int y) { return image->pixelAt(x, y) >> 24; };
        EXPECT_EQ(alphaAt(left, top) < 40, c.topRounded);
        // All five outlines end at 59.5, so row 58 is the last one wholly inside.
        EXPECT_EQ(alphaAt(left, 58) < 40, c.bottomRounded);
        // Without this, a blank image would pass for type 6, whose corners are all expected to be
        // empty.
        EXPECT_GT(alphaAt(160, 30), 200u);
    }
}

TEST_F(QMBRCellTest, SelectedBackgroundJoinsTheTreeOnlyWhileSelectedOrHighlighted) {
    palette(QMBRColors::Light);
    auto cell = QMBRCell::initWithFrame(kCell, "c");
    // Type 1 paints no gradient when normal, so any gradient counted below comes from the selected
    // background.
    cell->setCellType(1);
    cell->setBgcolor(kit::Color::whiteColor());
    auto background = std::dynamic_pointer_cast<QMBRCellBackground>(cell->selectedBackgroundView());
    ASSERT_TRUE(background);
    // The background view draws through its delegate, which is the cell. The cast gives the
    // address of that base within the cell, the one the delegate pointer holds.
    EXPECT_EQ(background->delegate().get(), static_cast<QMBRCellBackgroundDelegate*>(cell.get()));
    EXPECT_FALSE(background->backgroundColor()->alpha() > 0);

    auto gradientsDrawn = [&] {
        kit::RecordingContext ctx(Rect(-50, -50, 1000, 1000));
        cell->display(ctx);
        return ctx.ofKind(DrawOp::Kind::Gradient).size();
    };
    EXPECT_EQ(gradientsDrawn(), 0u);
    cell->setSelected(true);
    EXPECT_EQ(background->superview(), cell);
    EXPECT_EQ(background->frame(), cell->bounds());
    EXPECT_EQ(gradientsDrawn(), 1u);
    // Highlight goes on before selection goes off, so one of the two flags is set throughout and
    // the background has to stay in the tree.
    cell->setHighlighted(true);
    cell->setSelected(false);
    EXPECT_EQ(gradientsDrawn(), 1u);
    cell->setHighlighted(false);
    EXPECT_EQ(background->superview(), nullptr);
    EXPECT_EQ(gradientsDrawn(), 0u);
}

TEST_F(QMBRCellTest, IconTextCellFactoriesPickShapeAndIndicator) {
    using Factory = std::shared_ptr<QMBRIconTextCell> (*)(std::string, std::shared_ptr<kit::Image>, bool);
    // The factories share one signature, so a function pointer per row lets a single loop check
    // them. RoundTop picks the gradient shape 4 and RoundTopPlain the solid shape 5.
    struct Case {
        Factory make;
        int32_t type;
        bool disclosure;
    } cases[] = {
        {QMBRIconTextCell::createCellWithText, 1, true},
        {QMBRIconTextCell::createCellWithTextFull, 10, true},
        {QMBRIconTextCell::createCellWithTextRoundTop, 4, true},
        {QMBRIconTextCell::createCellWithTextRoundTopPlain, 5, true},
        {QMBRIconTextCell::createCellWithTextRounded, 6, true},
        {QMBRIconTextCell::createCellWithTextRoundBottom, 7, true},
        {QMBRIconTextCell::createCellWithTextNoAccessory, 1, false},
    };
    auto icon = kit::imageNamed("find.png");
    for (const auto& c : cases) {
        auto cell = c.make("Lists", icon, true);
        EXPECT_EQ(cell->cellType(), c.type);
        EXPECT_EQ(cell->accessoryType() == kit::TableViewCellAccessoryType::DisclosureIndicator, c.disclosure);
        EXPECT_EQ(cell->text(), "Lists");
        EXPECT_EQ(cell->icon(), icon);
        EXPECT_TRUE(cell->isEven());
        EXPECT_TRUE(cell->selectedBackgroundView());
    }
}

TEST_F(QMBRCellTest, IconTextCellDrawsRowColourTextAndTintedIcon) {
    // Windows wider than 320 lose 84 points to the column: 404 - 84 = 320.
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{404, 768}; });  // a 320-point column
    const double column = QMBRConfiguration::getScreenWidth();
    auto icon = kit::imageNamed("find.png");
    ASSERT_TRUE(icon);
    for (int32_t theme : kThemes) {
        SCOPED_TRACE(theme);
        auto& colors = palette(theme);
        for (bool even : {true, false}) {
            // Created after the theme is set and anew for each parity, so the row colour belongs
            // to the theme being checked.
            auto cell = QMBRIconTextCell::createCellWithText("Saved searches", icon, even);
            auto normal = record([&](kit::Context& c) { cell->drawRect(c, kCell); });
            const kit::Color row = even ? colors.evenBackground() : colors.oddBackground();
            ASSERT_EQ(normal.fillsOfColor(row).size(), 1u);
            const DrawOp* text = normal.findText("Saved searches");
            ASSERT_TRUE(text);
            EXPECT_TRUE(text->color.looksLike(colors.textForground()));
            // With an icon the text starts 30 points further right and is 30 narrower than without
            // one. At a column of 320 both end at 293: 43 + 250 and 13 + 280.
            EXPECT_EQ(text->userRect, Rect(43, 10, column - 70, 24));
            EXPECT_EQ(text->lineBreak, kit::LineBreakMode::TruncateTail);
            auto images = normal.images();
            ASSERT_EQ(images.size(), 1u);
            expectRect(images[0].rect, Rect(13, 10, icon->size().width, icon->size().height));
            EXPECT_NE(images[0].image, icon);  // the tinted copy, not the raw artwork
        }
        // A null icon is allowed: the text moves to the icon's place at x 13 and no image is
        // drawn.
        auto cell = QMBRIconTextCell::createCellWithText("Saved searches", nullptr, false);
        auto selected = record([&](kit::Context& c) { cell->drawBackgroundRect(c, kCell); });
        ASSERT_EQ(selected.ofKind(DrawOp::Kind::Gradient).size(), 1u);
        const DrawOp* text = selected.findText("Saved searches");
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->color.looksLike(colors.textSelected()));
        EXPECT_EQ(text->userRect.origin, (kit::Point{13, 10}));
        EXPECT_EQ(text->userRect.width(), column - 40);
        EXPECT_GT(text->userRect.height(), 0);
        EXPECT_TRUE(selected.images().empty());
    }
}

TEST_F(QMBRCellTest, IconOverlayFillsTheIconShapeWithTheColour) {
    auto icon = kit::Image::blank(4, 4);
    icon->setPixel(1, 1, 0xFFFFFFFF);  // one opaque white pixel, the rest transparent
    icon->setPixel(2, 2, 0xFF808080);
    kit::RecordingContext ctx;
    // Each colour channel is scaled by the icon's own, so blue 255 over white stays 0xFF and over
    // grey 0x80 becomes 0x80. Alpha is kept, which leaves transparent pixels empty.
    QMBRIconTextCell::drawImage(ctx, icon, {5, 6}, kit::Color::rgb8(0, 0, 255));
    auto images = ctx.images();
    ASSERT_EQ(images.size(), 1u);
    auto tinted = images[0].image;
    EXPECT_EQ(tinted->pixelAt(0, 0) >> 24, 0u);
    EXPECT_EQ(tinted->pixelAt(1, 1), 0xFF0000FFu);
    EXPECT_EQ(tinted->pixelAt(2, 2), 0xFF000080u);
    expectRect(images[0].rect, Rect(5, 6, 4, 4));
}
