/*
 * Pins down how platform font names resolve to the faces installed here, and what text measured in
 * those faces comes to. The name tests look fonts up through the platform table, while the
 * measuring test names an installed family directly and then checks that a mapped name gives the
 * same figures. The expected sizes belong to DejaVu Sans, so they hold only where that face is
 * installed.
 */
#include <gtest/gtest.h>

#include "kit/graphics/Font.h"
#include "kit/graphics/TextFrame.h"

using kit::Font;
using kit::FontWeight;

// The style comes from the requested name, not from the installed family:
// "AvenirNextCondensed-Medium" and "HelveticaNeue-Bold" both land on DejaVu Sans but differ in
// weight and width.
TEST(Font, PlatformNamesMapToInstalledFaces) {
    struct Case {
        const char* name;
        const char* installed;
        FontWeight weight;
        bool italic, condensed;
    } cases[] = {
        {"HelveticaNeue", "DejaVu Sans", FontWeight::Regular, false, false},
        {"HelveticaNeue-Bold", "DejaVu Sans", FontWeight::Bold, false, false},
        {"HelveticaNeue-Light", "DejaVu Sans", FontWeight::Light, false, false},
        {"Helvetica-Oblique", "DejaVu Sans", FontWeight::Regular, true, false},
        {"AvenirNextCondensed-Medium", "DejaVu Sans", FontWeight::Medium, false, true},
        {"Baskerville-Bold", "DejaVu Serif", FontWeight::Bold, false, false},
        {"Superclarendon-Light", "DejaVu Serif", FontWeight::Light, false, false},
        {"Menlo-Regular", "DejaVu Sans Mono", FontWeight::Regular, false, false},
        {"AppleColorEmoji", "Noto Color Emoji", FontWeight::Regular, false, false},
        {".SFUIText-Semibold", "DejaVu Sans", FontWeight::Semibold, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = Font::named(c.name, 14);
        ASSERT_TRUE(f);
        // The font goes on reporting the name it was asked for; only installedFamily tells which
        // face stands behind it.
        EXPECT_EQ(f->fontName(), c.name);
        EXPECT_EQ(f->installedFamily(), c.installed);
        EXPECT_EQ(f->weight(), c.weight);
        EXPECT_EQ(f->isItalic(), c.italic);
        EXPECT_EQ(f->isCondensed(), c.condensed);
        EXPECT_EQ(f->pointSize(), 14);
    }
    // Unknown names and near misses answer nothing, as the platform answers nil.
    EXPECT_FALSE(Font::named("Comic Sans", 12));
    // Lookup by name is case sensitive: "HelveticaNeue" is found and this spelling is not.
    EXPECT_FALSE(Font::named("helveticaneue", 12));
    EXPECT_FALSE(Font::named("", 12));
    // The vectors are compared in order, so the light face must be listed before the bold one.
    EXPECT_EQ(Font::fontNamesForFamilyName("Noteworthy"), (std::vector<std::string>{"Noteworthy-Light", "Noteworthy-Bold"}));
}

TEST(Font, SystemFontsReportTheirWeightsByName) {
    // The regular weight adds no suffix to the name; the others append theirs, as in
    // ".SFUIText-Light".
    EXPECT_EQ(Font::systemFont(15).fontName(), ".SFUIText");
    EXPECT_EQ(Font::boldSystemFont(15).fontName(), ".SFUIText-Bold");
    EXPECT_EQ(Font::systemFont(18, FontWeight::Light).fontName(), ".SFUIText-Light");
    EXPECT_TRUE(Font::systemFont(15).isSystemFont());
    EXPECT_FALSE(Font::named("HelveticaNeue", 15)->isSystemFont());
    // Every name the system font reports is itself a name the table knows.
    for (auto w : {FontWeight::UltraLight, FontWeight::Thin, FontWeight::Light, FontWeight::Regular, FontWeight::Medium,
                   FontWeight::Semibold, FontWeight::Bold, FontWeight::Heavy, FontWeight::Black}) {
        EXPECT_TRUE(Font::named(Font::systemFont(18, w).fontName(), 18)) << Font::systemFont(18, w).fontName();
    }
    // A negative size is raised to zero.
    EXPECT_EQ(Font::systemFont(-3).pointSize(), 0);
}

TEST(Font, MeasuringANamedFamilyIsStableAndScalesLinearly) {
    const Font sans = Font::family("DejaVu Sans", 15);
    // The installed DejaVu Sans at 15 points, hinting off: advances are the font's own.
    kit::Size hello = kit::TextFrame("Hello", sans, kit::TextFrame::kUnlimited).size();
    EXPECT_NEAR(hello.width, 38.1, 0.5);
    // The descender is negative because it lies below the baseline. The line height is the
    // ascender minus the descender with no extra gap: 13.92 + 3.54 = 17.46.
    EXPECT_NEAR(sans.ascender(), 13.92, 0.01);
    EXPECT_NEAR(sans.descender(), -3.54, 0.01);
    EXPECT_NEAR(sans.lineHeight(), 17.46, 0.01);
    // Same input, same figures; double the size, exactly double the width (no hinting or rounding).
    EXPECT_EQ(kit::TextFrame("Hello", sans, kit::TextFrame::kUnlimited).size(), hello);
    kit::Size big = kit::TextFrame("Hello", sans.withSize(30), kit::TextFrame::kUnlimited).size();
    EXPECT_NEAR(big.width, 2 * hello.width, 0.01);
    // Bold is wider than regular; a mapped name measures as its installed face does.
    EXPECT_GT(kit::TextFrame("Hello", Font::family("DejaVu Sans", 15, FontWeight::Bold), 1e9).size().width, hello.width);
    EXPECT_EQ(kit::TextFrame("Hello", *Font::named("HelveticaNeue", 15), 1e9).size(), hello);
    // sizeOfText rounds each dimension up to a whole point, so a width of 38.1 becomes 39, whereas
    // TextFrame keeps the fraction.
    EXPECT_EQ(kit::TextFrame::sizeOfText("Hello", sans), (kit::Size{std::ceil(hello.width), std::ceil(hello.height)}));
}
