/*
 * Checks the shared palette: the colours each theme number gives, how a custom theme is read from
 * an archive in the theme cache directory, and when Light is used instead. A test optionally
 * writes that archive, calls setupColors and reads the getters. Every call repaints the same
 * object, and a role the new theme does not set keeps its previous value. That is why several
 * tests select a dark theme first: leftovers then stand out from Light's colours.
 */
#include <gtest/gtest.h>

#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/graphics/RecordingContext.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "tests/support/TempHome.h"

using kit::Color;

namespace {

Color rgb(int r, int g, int b) { return Color::rgb8(r, g, b); }
Color w(int n) { return Color::gray8(n); }

struct PaletteTest : ::testing::Test {
    corvana::testing::TempHome home;
    PaletteTest() { QMBRColors::resetInstance(); }
    // Runs while home still exists, since members are destroyed after this body, and keeps the
    // next test from inheriting colours.
    ~PaletteTest() override { QMBRColors::resetInstance(); }

    // Writes the file that theme 9 is read from, replacing an earlier one. A failed ASSERT in here
    // ends only this helper; the calling test goes on with the failure recorded.
    static void writeCurrentTheme(const QMBRTheme& theme) {
        QMBRTheme::registerArchiveClass();
        // The archiver takes a shared pointer, so the caller's record is copied and can be changed
        // and written again later.
        auto copy = std::make_shared<QMBRTheme>(theme);
        ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::shared_ptr<const kit::Archivable>(copy),
                                                          QMBRCache::createThemeCacheDirectory() + "currenttheme.plist"));
    }
};

}  // namespace

TEST_F(PaletteTest, EachBuiltInThemePaintsItsColumn) {
    using P = QMBRColors;
    // One row per role: the getter as a member function pointer and the expected colour under each
    // of the four themes.
    struct Row {
        const char* role;
        const Color& (P::*get)() const;
        Color light, dark, dusk, black;
    } rows[] = {
        {"textForground", &P::textForground, rgb(0, 0, 0), w(195), w(195), w(195)},
        {"textAnnotateForground", &P::textAnnotateForground, w(160), w(100), w(100), w(100)},
        {"textTimeForeground", &P::textTimeForeground, rgb(197, 197, 197), rgb(131, 152, 187), rgb(131, 152, 187), rgb(131, 152, 187)},
        {"oddBackground", &P::oddBackground, w(255), w(42), rgb(26, 38, 50), w(0)},
        {"replyBackground", &P::replyBackground, rgb(228, 243, 255), rgb(68, 53, 53), rgb(57, 74, 91), rgb(71, 71, 71)},
        {"myPostBackground", &P::myPostBackground, rgb(240, 243, 246), rgb(27, 40, 63), rgb(23, 31, 40), rgb(30, 30, 30)},
        {"tweetNameBackground", &P::tweetNameBackground, Color::groupTableViewBackgroundColor(),
         Color::rgb(0.05, 0.05, 0.05), Color::rgb(0.05, 0.05, 0.05), rgb(0, 0, 0)},
        {"scrollViewBackground", &P::scrollViewBackground, w(255), Color::rgb(0.05, 0.05, 0.05), rgb(33, 45, 58),
         Color::rgb(0.05, 0.05, 0.05)},
        {"separator", &P::separator, rgb(208, 208, 208), rgb(64, 64, 64), rgb(64, 64, 64), rgb(0, 0, 0)},
        {"separator2", &P::separator2, rgb(158, 158, 158), rgb(64, 64, 64), rgb(64, 64, 64), rgb(0, 0, 0)},
        {"textShadowColor", &P::textShadowColor, rgb(255, 255, 255), rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0)},
        {"quoteBackgroundColor", &P::quoteBackgroundColor, rgb(200, 200, 200), rgb(24, 24, 24), rgb(24, 24, 24), rgb(10, 10, 10)},
        {"linkColor", &P::linkColor, rgb(78, 171, 243), rgb(221, 188, 119), rgb(29, 161, 242), rgb(29, 161, 242)},
        {"selectedBackground", &P::selectedBackground, Color::rgb(0.5, 0.5, 0.5), Color::rgb(0.5, 0.5, 0.5),
         Color::rgb(0.5, 0.5, 0.5), Color::rgb(0.5, 0.5, 0.5)},
    };
    struct Column {
        int32_t theme;
        // Points at the Row member holding this theme's colours. For theme 10 and the role
        // separator, the loop compares palette.separator() with row.dusk, which is rgb(64, 64,
        // 64).
        Color Row::*expected;
        bool dark;
        std::optional<Color> separatorColor, navBarTint, navBarBackground;
        double shadowHeight;
        const char* defaultImage;
    } columns[] = {
        {7, &Row::light, false, Color::lightGrayColor(), rgb(78, 171, 243), Color::whiteColor(), -1.0, "default_blinds.png"},
        {8, &Row::dark, true, Color::darkGrayColor(), rgb(131, 152, 187), w(42), -0.5, "default_blinds_carbon.png"},
        {10, &Row::dusk, true, rgb(33, 45, 58), rgb(29, 161, 242), rgb(33, 45, 58), -0.5, "default_blinds_carbon.png"},
        {11, &Row::black, true, Color::darkGrayColor(), rgb(29, 161, 242), w(0), -0.5, "default_blinds_carbon.png"},
    };
    auto& palette = QMBRColors::instance();
    // The themes are applied one after another to the same palette, so a role that one of them
    // forgot would show its predecessor's colour.
    for (const auto& col : columns) {
        palette.setupColors(col.theme);
        SCOPED_TRACE(col.theme);
        for (const auto& row : rows) EXPECT_EQ((palette.*row.get)(), row.*col.expected) << row.role;
        EXPECT_EQ(palette.themeIsDark(), col.dark);
        EXPECT_EQ(palette.navBarIsDark(), col.dark);
        EXPECT_EQ(palette.separatorColor(), col.separatorColor);
        EXPECT_EQ(palette.navBarTintColor(), col.navBarTint);
        EXPECT_EQ(palette.navBarBackgroundColor(), col.navBarBackground);
        EXPECT_EQ(palette.textShadowSize(), (kit::Size{0, col.shadowHeight}));
        EXPECT_EQ(palette.defaultBackgroundImage(), kit::imageNamed(col.defaultImage));
        // If the image could not be loaded, the comparison above would hold between two null
        // pointers; this rules that out.
        EXPECT_TRUE(palette.defaultBackgroundImage());
    }
}

TEST_F(PaletteTest, UnknownThemeNumbersPaintLightAndTheDefaultIsRead) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    auto& palette = QMBRColors::instance();  // unset default: Light
    EXPECT_EQ(palette.oddBackground(), w(255));
    // Numbers around the known ones: 7, 8, 10 and 11 are built in and 9 is the custom theme.
    for (int32_t n : {0, 6, 12, -1}) {
        // Dark comes first so that Light has to be painted anew, not merely left standing from the
        // round before.
        palette.setupColors(8);
        palette.setupColors(n);
        EXPECT_EQ(palette.oddBackground(), w(255)) << n;
        EXPECT_EQ(palette.linkColor(), rgb(78, 171, 243)) << n;
    }
    defaults.setInteger(11, QMBRColors::kThemeUseKey);
    // Without an argument the theme number comes from the user defaults, here the 11 just stored.
    palette.setupColors();
    EXPECT_EQ(palette.oddBackground(), w(0));
    // Pitch Black shares the Dark theme's gradients; Dusk differs from Dark only in the main one.
    EXPECT_EQ(palette.timelineMainGradient(), kit::Gradient::between(rgb(46, 46, 46), rgb(37, 37, 37)));
    // A copy, not a reference, because the next setupColors call overwrites the palette's own
    // gradient.
    const kit::Gradient blackMine = palette.timelineMineGradient();
    palette.setupColors(10);
    EXPECT_EQ(palette.timelineMainGradient(), kit::Gradient::between(rgb(33, 45, 58), rgb(33, 45, 58)));
    EXPECT_EQ(palette.timelineMineGradient(), blackMine);
    palette.setupColors(7);
    EXPECT_EQ(palette.timelineMentionGradient(), kit::Gradient::between(rgb(247, 247, 240), rgb(237, 237, 221)));
    // The second stop sits at 1, so the gradient spans its full length.
    EXPECT_EQ(palette.timelineMainGradient().stops[1].location, 1);
}

TEST_F(PaletteTest, CustomThemeFileRoundTripPaintsTheRecord) {
    auto theme = QMBRTheme::themeWithNewThemeColors();
    theme->title = "Mint";
    theme->creator = "someone";
    theme->isDark = true;
    theme->textColor = rgb(10, 20, 30);
    // None of these parts is a whole step of 255, which shows where rounding happens: as a
    // gradient stop they truncate to 127, 63 and 31 (from 127.5, 63.75 and 31.875), while other
    // roles keep them exact.
    theme->homeColorTop = Color::rgb(0.5, 0.25, 0.125, 0.5);
    theme->homeColorBottom = rgb(1, 2, 3);
    // 50.99 of 255 truncates to 50, not 51.
    theme->timelineSeperatorColor = Color::rgb(50.99 / 255, 100.5 / 255, 0.2);
    // The three resets leave fields absent, which is different from clear: absent fields get a
    // fill-in when the theme is applied.
    theme->textMention.reset();
    theme->mentionNameColor.reset();
    theme->navBarBackground.reset();
    theme->navBarColor = rgb(9, 9, 9);
    writeCurrentTheme(*theme);

    // The file decodes to the same record.
    auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithFile<QMBRTheme>(QMBRCache::createThemeCacheDirectory() +
                                                                            "currenttheme.plist");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "Mint");
    EXPECT_TRUE(back->isSameTheme(*theme));
    // Compares field by field, so a mismatch names its key. The fields reset above must come back
    // absent, not as some default colour.
    for (const auto& f : QMBRTheme::colorFields()) EXPECT_EQ((*back).*f.field, (*theme).*f.field) << f.key;

    auto& palette = QMBRColors::instance();
    // Dark first, so that whatever the custom theme leaves alone can be recognised below.
    palette.setupColors(8);
    palette.setupColors(9);
    EXPECT_EQ(palette.textForground(), rgb(10, 20, 30));
    // The home row colour becomes the odd background with its alpha of 0.5 intact.
    EXPECT_EQ(palette.oddBackground(), Color::rgb(0.5, 0.25, 0.125, 0.5));
    EXPECT_EQ(palette.textTimeForeground(), rgb(74, 96, 115));
    // 50.99 gives 50, 100.5 gives 100 and 0.2 * 255 gives 51. The one record field feeds both
    // separator roles.
    EXPECT_EQ(palette.separator(), rgb(50, 100, 51));
    EXPECT_EQ(palette.separator2(), rgb(50, 100, 51));
    // Absent fields take their fill-ins: mention text from textColor, mention names the fixed brown.
    EXPECT_EQ(palette.textMention(), rgb(10, 20, 30));
    EXPECT_EQ(palette.mentionNameColor(), rgb(133, 105, 70));
    // The fill-in is also stored in the record the palette holds, not just in the palette's own
    // role.
    EXPECT_EQ(palette.currentTheme()->textMention, rgb(10, 20, 30));
    // No bar background gives white even on a dark theme; the bar tint is the record's.
    EXPECT_EQ(palette.navBarBackgroundColor(), Color::whiteColor());
    EXPECT_EQ(palette.navBarTintColor(), rgb(9, 9, 9));
    EXPECT_TRUE(palette.themeIsDark());
    EXPECT_EQ(palette.textShadowColor(), rgb(50, 50, 50));
    EXPECT_EQ(palette.textShadowSize(), (kit::Size{-1, -1}));
    // Gradient stops are quantised and opaque; the other-gradient colours keep exact components.
    EXPECT_EQ(palette.timelineMainGradient(), kit::Gradient::between(rgb(127, 63, 31), rgb(1, 2, 3)));
    // Exact components, but the alpha of 0.5 is raised to 1.
    EXPECT_EQ(palette.otherGradientTop(), Color::rgb(0.5, 0.25, 0.125, 1));
    EXPECT_EQ(palette.composeGradient(), kit::Gradient::between(rgb(249, 249, 249), rgb(242, 242, 242)));
    // The custom theme leaves separatorColor as the Dark theme left it.
    EXPECT_EQ(palette.separatorColor(), Color::darkGrayColor());
    EXPECT_EQ(palette.defaultBackgroundImage(), kit::imageNamed("default_blinds.png"));

    // Back to Light: custom-only roles keep their custom values, built-in roles are Light again.
    palette.setupColors(7);
    EXPECT_EQ(palette.separatorColor(), Color::lightGrayColor());
    EXPECT_EQ(palette.composeColor(), Color::blackColor());
    EXPECT_EQ(palette.nameColor(), Color::blackColor());
    EXPECT_EQ(palette.textForground(), rgb(0, 0, 0));
    // Going back to a built-in theme does not drop the loaded record.
    EXPECT_TRUE(palette.currentTheme());
}

TEST_F(PaletteTest, ClearNavBarColoursKeepTheBarAsItWas) {
    QMBRTheme theme = *QMBRTheme::themeWithNewThemeColors();
    // The shared clear colour in a bar field means "leave the bar alone", unlike an absent field,
    // which makes the background white.
    theme.navBarColor = Color::clearColor();
    theme.navBarBackground = Color::clearColor();
    writeCurrentTheme(theme);
    auto& palette = QMBRColors::instance();
    // Dusk supplies the two bar colours expected after the custom theme is applied.
    palette.setupColors(10);
    palette.setupColors(9);
    EXPECT_EQ(palette.navBarTintColor(), rgb(29, 161, 242));
    EXPECT_EQ(palette.navBarBackgroundColor(), rgb(33, 45, 58));
    // A transparent colour that is not the shared clear colour is taken as given.
    theme.navBarBackground = Color::gray(0, 0);
    writeCurrentTheme(theme);
    // Theme 9 is already in use, yet the call reads the rewritten file again.
    palette.setupColors(9);
    EXPECT_EQ(palette.navBarBackgroundColor(), Color::gray(0, 0));
}

TEST_F(PaletteTest, MissingOrUnreadableThemeFilePaintsLight) {
    auto& palette = QMBRColors::instance();
    palette.setupColors(8);
    // No file has been written in this home yet, so there is no record and Light replaces Dark.
    palette.setupColors(9);
    EXPECT_FALSE(palette.currentTheme());
    EXPECT_EQ(palette.oddBackground(), w(255));
    // Only a custom theme sets the compose colour, so it is still empty here.
    EXPECT_FALSE(palette.composeColor());
    // The file now exists but is no archive; the result has to be the same as with no file.
    QMBRCache::saveWithFilename(QMBRCache::createThemeCacheDirectory() + "currenttheme.plist", {'b', 'a', 'd'});
    palette.setupColors(8);
    palette.setupColors(9);
    EXPECT_FALSE(palette.currentTheme());
    EXPECT_EQ(palette.separatorColor(), Color::lightGrayColor());
}

TEST_F(PaletteTest, TextShadowBracketsSetAndClearTheShadow) {
    auto& palette = QMBRColors::instance();
    palette.setupColors(8);
    kit::RecordingContext ctx;
    palette.textShadowBegin(ctx);
    EXPECT_EQ(ctx.shadow(), (kit::Shadow{{0, -0.5}, 1.0, rgb(0, 0, 0)}));
    ctx.drawText("x", kit::Point{0, 0}, kit::Font::systemFont(12), Color::whiteColor());
    // The link variant closes a bracket opened by the text variant. It removes only the colour and
    // leaves the offset and the 1.0 in place.
    palette.linkShadowEnd(ctx);
    EXPECT_EQ(ctx.shadow(), (kit::Shadow{{0, -0.5}, 1.0, std::nullopt}));
    // The operation keeps the shadow in force when it was drawn, so the later end call does not
    // change it.
    EXPECT_EQ(ctx.operations()[0].shadow.color, rgb(0, 0, 0));
}
