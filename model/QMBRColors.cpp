/*
 * Builds the colours, images, gradients and dark flags for one theme number and holds them in a
 * single shared object. instance() creates the object on first use, and its constructor runs
 * setupColors(), which reads the stored number and picks a builder. The built-in builders copy a
 * constant table through applyBuiltIn and then set gradients; the custom builder unarchives a
 * record, fills most gaps from the Light table and derives gradients from the same record. The
 * builders write into the same fields, so whatever one skips survives from the one before it.
 */
#include "model/QMBRColors.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/NavigationBar.h"
#include "model/QMBRCache.h"
#include "kit/foundation/Singletons.h"

using kit::Color;
using kit::Gradient;

// One built-in theme's colour, flag and image roles.
struct QMBRColors::BuiltIn {
    // The four theme tables fill these fields by position, so inserting or reordering one shifts
    // each value after it. Change the tables and applyBuiltIn together with this list.
    Color textForground, textAnnotateForground, textTimeForeground, textSubForeground, textSelected, subText,
        oddBackground, evenBackground, replyBackground, probableReplyBackground, myPostBackground,
        directMessageBackground, tweetNameBackground, tweetNameNoStripeBackground, scrollViewBackground,
        selectedBackground, iconOverlayColor, selectedIconOverlayColor, separatorColor, separator, separator2,
        textShadowColor;
    kit::Size textShadowSize;
    Color quoteTextColor, quoteBackgroundColor, linkColor, navBarTintColor, navBarBackgroundColor;
    bool dark;
    const char* replyImage;
    const char* myPostImage;
    const char* defaultImage;
};

namespace {

Color rgb(int r, int g, int b) { return Color::rgb8(r, g, b); }
Color w(int n) { return Color::gray8(n); }
Gradient grad(int r1, int g1, int b1, int r2, int g2, int b2) { return Gradient::between(rgb(r1, g1, b1), rgb(r2, g2, b2)); }

// Components here are fractions from 0 to 1, unlike the 0-255 numbers that rgb and w take.
const Color kRGB005 = Color::rgb(0.05, 0.05, 0.05);
const Color kRGB05 = Color::rgb(0.5, 0.5, 0.5);
constexpr const char* kCarbon = "default_blinds_carbon.png";

}  // namespace

// Also the fallback for roles a custom record lacks, so a change here shows in incomplete custom
// themes too.
const QMBRColors::BuiltIn& QMBRColors::lightTheme() {
    static const QMBRColors::BuiltIn b{
        rgb(0, 0, 0), w(160), rgb(197, 197, 197), rgb(92, 92, 92), w(255), rgb(225, 238, 251),
        w(255), w(255), rgb(228, 243, 255), rgb(228, 243, 255), rgb(240, 243, 246),
        rgb(240, 243, 246), Color::groupTableViewBackgroundColor(), rgb(185, 186, 188), w(255),
        kRGB05, w(255), w(255), Color::lightGrayColor(), rgb(208, 208, 208), rgb(158, 158, 158),
        rgb(255, 255, 255), {0, -1.0},
        rgb(112, 117, 122), rgb(200, 200, 200), rgb(78, 171, 243), rgb(78, 171, 243), Color::whiteColor(),
        false, "reply_blinds.png", "post_blinds.png", "default_blinds.png"};
    return b;
}

const QMBRColors::BuiltIn& QMBRColors::darkTheme() {
    static const QMBRColors::BuiltIn b{
        w(195), w(100), rgb(131, 152, 187), rgb(131, 152, 187), w(255), rgb(225, 238, 251),
        w(42), w(42), rgb(68, 53, 53), rgb(68, 53, 53), rgb(27, 40, 63),
        rgb(27, 40, 63), kRGB005, kRGB005, kRGB005,
        kRGB05, w(255), w(255), Color::darkGrayColor(), rgb(64, 64, 64), rgb(64, 64, 64),
        rgb(0, 0, 0), {0, -0.5},
        rgb(147, 157, 170), rgb(24, 24, 24), rgb(221, 188, 119), rgb(131, 152, 187), w(42),
        true, kCarbon, kCarbon, kCarbon};
    return b;
}

// The scroll view, separatorColor and navigation bar background share rgb(33, 45, 58), which
// setupDuskDarkGradients repeats for the main timeline; keep them in step.
const QMBRColors::BuiltIn& QMBRColors::duskTheme() {
    static const QMBRColors::BuiltIn b{
        w(195), w(100), rgb(131, 152, 187), rgb(131, 152, 187), w(255), rgb(225, 238, 251),
        rgb(26, 38, 50), rgb(26, 38, 50), rgb(57, 74, 91), rgb(57, 74, 91), rgb(23, 31, 40),
        rgb(23, 31, 40), kRGB005, kRGB005, rgb(33, 45, 58),
        kRGB05, w(255), w(255), rgb(33, 45, 58), rgb(64, 64, 64), rgb(64, 64, 64),
        rgb(0, 0, 0), {0, -0.5},
        rgb(147, 157, 170), rgb(24, 24, 24), rgb(29, 161, 242), rgb(29, 161, 242), rgb(33, 45, 58),
        true, kCarbon, kCarbon, kCarbon};
    return b;
}

// The separators are as black as the odd and even rows, so no line shows between those rows.
const QMBRColors::BuiltIn& QMBRColors::pitchBlackTheme() {
    static const QMBRColors::BuiltIn b{
        w(195), w(100), rgb(131, 152, 187), rgb(131, 152, 187), w(255), rgb(225, 238, 251),
        w(0), w(0), rgb(71, 71, 71), rgb(71, 71, 71), rgb(30, 30, 30),
        rgb(30, 30, 30), rgb(0, 0, 0), rgb(0, 0, 0), kRGB005,
        kRGB05, w(255), w(255), Color::darkGrayColor(), rgb(0, 0, 0), rgb(0, 0, 0),
        rgb(0, 0, 0), {0, -0.5},
        rgb(147, 157, 170), rgb(10, 10, 10), rgb(29, 161, 242), rgb(29, 161, 242), w(0),
        true, kCarbon, kCarbon, kCarbon};
    return b;
}

namespace {

// A record colour taken into the palette: a new colour with the same components, never the
// record's own object (so it is never the shared clear colour either).
Color fresh(const Color& c) { return c.withAlpha(c.alpha()); }

// Whole 0-255 values of a colour's red, green and blue, truncated (not rounded). A grey colour
// gives its grey level in all three.
struct Quantised {
    int r, g, b;
};
Quantised quantise(const Color& c) {
    // The cast drops the fraction: 0.5 gives 127.5 and so 127.
    auto q = [](double v) { return static_cast<int>(v * 255.0); };
    return {q(c.red()), q(c.green()), q(c.blue())};
}
// Only red, green and blue are carried over; the alpha of the source colour is lost.
Color quantisedColor(const Color& c) {
    Quantised q = quantise(c);
    return rgb(q.r, q.g, q.b);
}

}  // namespace

namespace {
// The one owner of the palette, shared by instance() and resetInstance().
std::unique_ptr<QMBRColors>& slot() {
    static std::unique_ptr<QMBRColors> palette;
    return palette;
}
}  // namespace

QMBRColors& QMBRColors::instance() {
    auto& s = slot();
    if (!s) {
        // The constructor builds the whole theme before the slot is filled, so nothing in the
        // setup methods may call instance(): it would find the slot still empty and start another
        // build.
        s.reset(new QMBRColors());
        kit::singletons::registerReset("QMBRColors", &QMBRColors::resetInstance);
    }
    return *s;
}

// Destroys the palette, so references obtained from instance() or its getters must not be kept
// across this call.
void QMBRColors::resetInstance() { slot().reset(); }

void QMBRColors::setupColors() {
    setupColors(static_cast<int32_t>(kit::UserDefaults::standardUserDefaults().integerForKey(kThemeUseKey)));
}

void QMBRColors::setupColors(int32_t theme) {
    switch (theme) {
        case Dark: setupBlindsDarkColors(); break;
        case Custom: setupCustomColors(); break;
        case Dusk: setupDuskDarkColors(); break;
        case PitchBlack: setupBlackDarkColors(); break;
        // Light has no case of its own: 7, 0 and 42 all end here.
        default: setupBlindsColors(); break;
    }
}

// Sets the roles in the table only. Gradients, custom-only roles and the held custom record stay
// as they were, so each caller follows up with a gradient builder.
void QMBRColors::applyBuiltIn(const BuiltIn& b) {
    m_textForground = b.textForground;
    m_textAnnotateForground = b.textAnnotateForground;
    m_textTimeForeground = b.textTimeForeground;
    m_textSubForeground = b.textSubForeground;
    m_textSelected = b.textSelected;
    m_subText = b.subText;
    m_oddBackground = b.oddBackground;
    m_evenBackground = b.evenBackground;
    m_replyBackground = b.replyBackground;
    m_probableReplyBackground = b.probableReplyBackground;
    m_myPostBackground = b.myPostBackground;
    m_directMessageBackground = b.directMessageBackground;
    m_tweetNameBackground = b.tweetNameBackground;
    m_tweetNameNoStripeBackground = b.tweetNameNoStripeBackground;
    m_scrollViewBackground = b.scrollViewBackground;
    m_selectedBackground = b.selectedBackground;
    m_iconOverlayColor = b.iconOverlayColor;
    m_selectedIconOverlayColor = b.selectedIconOverlayColor;
    m_separatorColor = b.separatorColor;
    m_separator = b.separator;
    m_separator2 = b.separator2;
    m_textShadowColor = b.textShadowColor;
    m_textShadowSize = b.textShadowSize;
    m_quoteTextColor = b.quoteTextColor;
    m_quoteBackgroundColor = b.quoteBackgroundColor;
    m_linkColor = b.linkColor;
    m_navBarTintColor = b.navBarTintColor;
    m_navBarBackgroundColor = b.navBarBackgroundColor;
    // The bar's darkness follows the theme's; the tables have no separate flag for it.
    m_themeIsDark = m_navBarIsDark = b.dark;
    m_replyBackgroundImage = kit::imageNamed(b.replyImage);
    m_myPostBackgroundImage = kit::imageNamed(b.myPostImage);
    m_defaultBackgroundImage = kit::imageNamed(b.defaultImage);
}

void QMBRColors::setupBlindsColors() {
    applyBuiltIn(lightTheme());
    setupBlindsGradients();
}

void QMBRColors::setupBlindsDarkColors() {
    applyBuiltIn(darkTheme());
    setupBlindsDarkGradients();
}

void QMBRColors::setupDuskDarkColors() {
    applyBuiltIn(duskTheme());
    setupDuskDarkGradients();
}

void QMBRColors::setupBlackDarkColors() {
    applyBuiltIn(pitchBlackTheme());
    // Pitch Black differs from Dark only in its table; the gradients are shared, so editing them
    // changes both themes.
    setupBlindsDarkGradients();
}

void QMBRColors::setupBlindsGradients() {
    m_linkBackgroundGradient = grad(252, 252, 252, 200, 200, 200);
    m_linkSelectedBackgroundGradient = grad(5, 140, 245, 1, 93, 230);
    m_timelineSelectedBackgroundGradient = grad(5, 140, 245, 1, 93, 230);
    m_timelineMainGradient = grad(249, 249, 249, 242, 242, 242);
    m_timelineMineGradient = grad(240, 243, 247, 221, 229, 237);
    m_timelineMentionGradient = grad(247, 247, 240, 237, 237, 221);
}

void QMBRColors::setupBlindsDarkGradients() {
    m_linkBackgroundGradient = grad(61, 61, 61, 24, 24, 24);
    m_linkSelectedBackgroundGradient = grad(5, 140, 245, 1, 93, 230);
    m_timelineSelectedBackgroundGradient = grad(5, 140, 245, 1, 93, 230);
    m_timelineMainGradient = grad(46, 46, 46, 37, 37, 37);
    m_timelineMineGradient = grad(30, 43, 68, 22, 35, 55);
    m_timelineMentionGradient = grad(77, 62, 62, 55, 40, 40);
}

void QMBRColors::setupDuskDarkGradients() {
    // The Dark set comes first as a base and the main gradient is then replaced; the other order
    // would lose the replacement. Its two stops are equal, which gives a flat colour.
    setupBlindsDarkGradients();
    m_timelineMainGradient = grad(33, 45, 58, 33, 45, 58);
}

void QMBRColors::setupCustomColors() {
    // Dropped before loading, so a failed read leaves currentTheme() null instead of showing the
    // previous record.
    m_currentTheme.reset();
    const std::string folder = QMBRCache::createThemeCacheDirectory();
    if (!folder.empty()) {
        QMBRTheme::registerArchiveClass();
        // Folder and file name are joined as they are, so the folder string has to end with its
        // own separator.
        m_currentTheme = kit::KeyedUnarchiver::unarchiveRootObjectWithFile<QMBRTheme>(folder + kCurrentThemeFile);
    }
    // Without a record the whole Light theme is built, while the custom-only roles keep any
    // earlier values.
    if (!m_currentTheme) {
        setupBlindsColors();
        return;
    }
    // A reference into the held record, so the fill-ins below are visible to callers of
    // currentTheme().
    QMBRTheme& t = *m_currentTheme;
    const BuiltIn& L = lightTheme();
    // A colour the record lacks paints as the Light theme paints that role.
    auto from = [](const std::optional<Color>& field, const Color& fallback) { return field ? fresh(*field) : fallback; };

    m_textForground = from(t.textColor, L.textForground);
    m_textAnnotateForground = from(t.annotationColor, L.textAnnotateForground);
    m_composeColor = from(t.composeTextColor, Color::blackColor());
    // The record's time colour feeds three roles, here, in the next line and in subText. If it is
    // missing, each takes its own Light value: 197 grey, 92 grey and rgb(225, 238, 251).
    m_textTimeForeground = from(t.timeColor, L.textTimeForeground);
    m_textSubForeground = from(t.timeColor, L.textSubForeground);

    // Fill-ins go into the held record only; the file is not rewritten.
    if (!t.textMention) t.textMention = m_textForground;
    if (!t.textDm) t.textDm = m_textForground;
    if (!t.timeMention) t.timeMention = m_textTimeForeground;
    if (!t.timeDm) t.timeDm = m_textTimeForeground;

    // The dereferences rely on the fill-ins above having run. A record with a red text colour and
    // no mention colour ends up with red mention text.
    m_textMention = fresh(*t.textMention);
    m_textDm = fresh(*t.textDm);
    m_timeMention = fresh(*t.timeMention);
    m_timeDm = fresh(*t.timeDm);
    m_subMention = m_timeMention;
    m_subDm = m_timeDm;
    m_textSelected = from(t.highlightTextColor, L.textSelected);

    m_replyBackgroundImage = kit::imageNamed(L.replyImage);
    m_myPostBackgroundImage = kit::imageNamed(L.myPostImage);
    m_defaultBackgroundImage = kit::imageNamed(L.defaultImage);
    // Flat row backgrounds take the top colour of the matching gradient, and each record colour
    // serves two roles.
    m_replyBackground = m_probableReplyBackground = from(t.mentionColorTop, L.replyBackground);
    m_myPostBackground = m_directMessageBackground = from(t.dmColorTop, L.myPostBackground);
    m_oddBackground = m_evenBackground = from(t.homeColorTop, L.oddBackground);
    // Fixed values: the record has no influence on these name backgrounds, nor on the selected
    // background and icon overlays below.
    m_tweetNameBackground = m_tweetNameNoStripeBackground = kRGB005;
    m_scrollViewBackground = from(t.timelineBackground, L.scrollViewBackground);
    m_subText = from(t.timeColor, L.subText);
    m_selectedBackground = kRGB05;
    m_iconOverlayColor = m_selectedIconOverlayColor = w(255);

    // Name colours have fixed defaults, also written into the held record so that the dereferences
    // below are valid.
    if (!t.homeNameColor) t.homeNameColor = Color::blackColor();
    if (!t.mentionNameColor) t.mentionNameColor = rgb(133, 105, 70);
    if (!t.dmNameColor) t.dmNameColor = rgb(39, 74, 120);
    m_nameColor = fresh(*t.homeNameColor);
    m_mentionNameColor = fresh(*t.mentionNameColor);
    m_mineNameColor = fresh(*t.dmNameColor);

    m_linkColor = from(t.linkColor, L.linkColor);
    // A missing mention or direct message link colour falls back to Light's link colour, not to
    // the record's own linkColor.
    m_linkMentionColor = from(t.mentionTextColor, L.linkColor);
    m_linkDmColor = from(t.dmTextColor, L.linkColor);

    // One record colour sets both separators; without it they take Light's two different greys,
    // 208 and 158.
    if (t.timelineSeperatorColor) {
        m_separator = m_separator2 = quantisedColor(*t.timelineSeperatorColor);
    } else {
        m_separator = L.separator;
        m_separator2 = L.separator2;
    }

    // The shadow colour depends only on the record's dark flag, and the offset is fixed.
    m_textShadowColor = t.isDark ? rgb(50, 50, 50) : rgb(255, 255, 255);
    m_textShadowSize = {-1.0, -1.0};
    m_quoteTextColor = rgb(112, 117, 122);
    m_quoteBackgroundColor = rgb(200, 200, 200);
    m_themeIsDark = m_navBarIsDark = t.isDark;

    // The shared clear colour means "leave the bar as it is"; any other colour, even a transparent
    // one, is taken.
    if (!t.navBarColor) {
        m_navBarTintColor = L.navBarTintColor;
    } else if (!t.navBarColor->isSharedClear()) {
        m_navBarTintColor = fresh(*t.navBarColor);
    }
    if (!t.navBarBackground) {
        m_navBarBackgroundColor = Color::whiteColor();
    } else if (!t.navBarBackground->isSharedClear()) {
        m_navBarBackgroundColor = fresh(*t.navBarBackground);
    }
    // separatorColor stays as the previous theme left it.
    setupCustomGradients();
}

void QMBRColors::setupCustomGradients() {
    m_linkBackgroundGradient = grad(252, 252, 252, 200, 200, 200);
    m_linkSelectedBackgroundGradient = grad(5, 140, 245, 1, 93, 230);
    m_timelineSelectedBackgroundGradient = grad(5, 140, 245, 1, 93, 230);
    // Called without a held record, this sets only the three gradients above and leaves the rest
    // untouched.
    if (!m_currentTheme) return;
    const QMBRTheme& t = *m_currentTheme;
    // A stop is the record colour's whole 0-255 values over 255, alpha 1; a missing colour takes
    // the Light theme's stop.
    auto stop = [](const std::optional<Color>& c, const Color& fallback) { return c ? quantisedColor(*c) : fallback; };
    // Each stop falls back on its own, so a record with only a top colour is paired with Light's
    // bottom colour. The fallback gradient must have two stops.
    auto pair = [&](const std::optional<Color>& top, const std::optional<Color>& bottom, const Gradient& fallback) {
        return Gradient::between(stop(top, fallback.stops[0].color), stop(bottom, fallback.stops[1].color));
    };
    // The Light stops here and below repeat the numbers in setupBlindsGradients; change both
    // places together.
    const Gradient lightMain = grad(249, 249, 249, 242, 242, 242);
    m_timelineMainGradient = pair(t.homeColorTop, t.homeColorBottom, lightMain);
    // Forces alpha to 1 but keeps the exact components: 0.5 stays 0.5 here, while the gradient
    // stop becomes 127/255, about 0.498.
    auto opaque = [](const Color& c) { return Color::rgb(c.red(), c.green(), c.blue(), 1); };
    m_otherGradientTop = opaque(t.homeColorTop ? *t.homeColorTop : lightMain.stops[0].color);
    m_otherGradientBottom = opaque(t.homeColorBottom ? *t.homeColorBottom : lightMain.stops[1].color);
    // The record's direct message colours drive the gradient for the user's own rows, just as
    // dmNameColor drives mineNameColor.
    m_timelineMineGradient = pair(t.dmColorTop, t.dmColorBottom, grad(240, 243, 247, 221, 229, 237));
    m_timelineMentionGradient = pair(t.mentionColorTop, t.mentionColorBottom, grad(247, 247, 240, 237, 237, 221));
    // The compose view paints the main timeline gradient in the built-in themes; a record without
    // compose colours falls back to the Light one.
    m_composeGradient = pair(t.composeColorTop, t.composeColorBottom, lightMain);
}

// The shadow stays set on the context after this returns, so text drawn later keeps it until
// textShadowEnd is called.
void QMBRColors::textShadowBegin(kit::Context& context) const {
    context.setShadow(kit::Shadow{m_textShadowSize, 1.0, m_textShadowColor});
}

void QMBRColors::textShadowEnd(kit::Context& context) const {
    context.setShadow(kit::Shadow{m_textShadowSize, 1.0, std::nullopt});
}

void QMBRColors::styleNavigationBar(kit::NavigationBar& bar) const {
    bar.setBarStyle(m_navBarIsDark ? kit::BarStyle::Black : kit::BarStyle::Default);
    // Both tints are optionals and may still be unset, when a custom record with the shared clear
    // colour was the first theme built.
    bar.setTintColor(m_navBarTintColor);
    bar.setBarTintColor(m_navBarBackgroundColor);
    bar.setTranslucent(true);
}
