/*
 * Maps platform font names to installed faces and measures those faces with Pango. The face table
 * is built once and indexed by name; the named and system factories copy a face out of it and pair
 * it with a size, while family makes up a face of its own. Ascender, descender and line height all
 * come from one cached measurement, taken under the lock that pango_support shares.
 */
#include "kit/graphics/Font.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "kit/graphics/PangoSupport.h"

namespace kit {

namespace {

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kSerif = "DejaVu Serif";
constexpr const char* kMono = "DejaVu Sans Mono";
constexpr const char* kSystemFamily = "System Font";
constexpr const char* kSystemPrefix = ".SFUIText";

using W = FontWeight;

// Every platform name the system asks for, with the installed face that stands in for it. Sans
// families go to DejaVu Sans (condensed faces to its condensed width), serif ones to DejaVu Serif,
// fixed-width ones to DejaVu Sans Mono; the weight travels, so a family's bold stays heavier than
// its regular wherever DejaVu has the faces for it.
std::vector<FontFace> buildFaces() {
    std::vector<FontFace> f;
    // Adds one row. Row order shows outside: fontNamesForFamilyName lists a family's names in the
    // order they are added here.
    auto add = [&](const char* name, const char* family, const char* installed, W w, bool italic = false,
                   bool condensed = false) { f.push_back(FontFace{name, family, installed, w, italic, condensed}); };

    // The system font, by the names the platform reports for its weights.
    add(".SFUIText", kSystemFamily, kSans, W::Regular);
    // A second name for the face above, so that a lookup by either name works;
    // fontNamesForFamilyName leaves this one out, and the regular face is listed once.
    add(".SFUIText-Regular", kSystemFamily, kSans, W::Regular);
    add(".SFUIText-Ultralight", kSystemFamily, kSans, W::UltraLight);
    add(".SFUIText-Thin", kSystemFamily, kSans, W::Thin);
    add(".SFUIText-Light", kSystemFamily, kSans, W::Light);
    add(".SFUIText-Medium", kSystemFamily, kSans, W::Medium);
    add(".SFUIText-Semibold", kSystemFamily, kSans, W::Semibold);
    add(".SFUIText-Bold", kSystemFamily, kSans, W::Bold);
    add(".SFUIText-Heavy", kSystemFamily, kSans, W::Heavy);
    add(".SFUIText-Black", kSystemFamily, kSans, W::Black);
    // Only the regular and bold weights have an italic row, and italicSystemFont depends on this
    // exact name.
    add(".SFUIText-Italic", kSystemFamily, kSans, W::Regular, true);
    add(".SFUIText-BoldItalic", kSystemFamily, kSans, W::Bold, true);

    add("Helvetica", "Helvetica", kSans, W::Regular);
    add("Helvetica-Light", "Helvetica", kSans, W::Light);
    add("Helvetica-Bold", "Helvetica", kSans, W::Bold);
    add("Helvetica-Oblique", "Helvetica", kSans, W::Regular, true);
    add("Helvetica-BoldOblique", "Helvetica", kSans, W::Bold, true);

    add("HelveticaNeue", "Helvetica Neue", kSans, W::Regular);
    add("HelveticaNeue-UltraLight", "Helvetica Neue", kSans, W::UltraLight);
    add("HelveticaNeue-Thin", "Helvetica Neue", kSans, W::Thin);
    add("HelveticaNeue-Light", "Helvetica Neue", kSans, W::Light);
    add("HelveticaNeue-Medium", "Helvetica Neue", kSans, W::Medium);
    add("HelveticaNeue-Bold", "Helvetica Neue", kSans, W::Bold);
    add("HelveticaNeue-Italic", "Helvetica Neue", kSans, W::Regular, true);
    add("HelveticaNeue-LightItalic", "Helvetica Neue", kSans, W::Light, true);
    add("HelveticaNeue-MediumItalic", "Helvetica Neue", kSans, W::Medium, true);
    add("HelveticaNeue-BoldItalic", "Helvetica Neue", kSans, W::Bold, true);
    // The two flags are italic, then condensed, so an upright condensed face has to spell out the
    // false.
    add("HelveticaNeue-CondensedBold", "Helvetica Neue", kSans, W::Bold, false, true);
    add("HelveticaNeue-CondensedBlack", "Helvetica Neue", kSans, W::Black, false, true);

    add("Avenir-Light", "Avenir", kSans, W::Light);
    // Book and Roman both travel as Regular, so the two draw alike and differ only in name.
    add("Avenir-Book", "Avenir", kSans, W::Regular);
    add("Avenir-Roman", "Avenir", kSans, W::Regular);
    add("Avenir-Medium", "Avenir", kSans, W::Medium);
    add("Avenir-Heavy", "Avenir", kSans, W::Heavy);
    add("Avenir-Black", "Avenir", kSans, W::Black);

    add("AvenirNext-UltraLight", "Avenir Next", kSans, W::UltraLight);
    add("AvenirNext-Regular", "Avenir Next", kSans, W::Regular);
    add("AvenirNext-Italic", "Avenir Next", kSans, W::Regular, true);
    add("AvenirNext-Medium", "Avenir Next", kSans, W::Medium);
    add("AvenirNext-DemiBold", "Avenir Next", kSans, W::Semibold);
    add("AvenirNext-Bold", "Avenir Next", kSans, W::Bold);
    add("AvenirNext-Heavy", "Avenir Next", kSans, W::Heavy);

    // The whole family is condensed; the flag is what keeps these rows from drawing exactly like
    // those of Avenir Next.
    add("AvenirNextCondensed-UltraLight", "Avenir Next Condensed", kSans, W::UltraLight, false, true);
    add("AvenirNextCondensed-Regular", "Avenir Next Condensed", kSans, W::Regular, false, true);
    add("AvenirNextCondensed-Italic", "Avenir Next Condensed", kSans, W::Regular, true, true);
    add("AvenirNextCondensed-Medium", "Avenir Next Condensed", kSans, W::Medium, false, true);
    add("AvenirNextCondensed-DemiBold", "Avenir Next Condensed", kSans, W::Semibold, false, true);
    add("AvenirNextCondensed-Bold", "Avenir Next Condensed", kSans, W::Bold, false, true);
    add("AvenirNextCondensed-Heavy", "Avenir Next Condensed", kSans, W::Heavy, false, true);

    add("Baskerville", "Baskerville", kSerif, W::Regular);
    add("Baskerville-Italic", "Baskerville", kSerif, W::Regular, true);
    add("Baskerville-SemiBold", "Baskerville", kSerif, W::Semibold);
    add("Baskerville-Bold", "Baskerville", kSerif, W::Bold);
    add("Baskerville-BoldItalic", "Baskerville", kSerif, W::Bold, true);

    add("GillSans-Light", "Gill Sans", kSans, W::Light);
    add("GillSans", "Gill Sans", kSans, W::Regular);
    add("GillSans-Italic", "Gill Sans", kSans, W::Regular, true);
    add("GillSans-SemiBold", "Gill Sans", kSans, W::Semibold);
    add("GillSans-Bold", "Gill Sans", kSans, W::Bold);
    add("GillSans-BoldItalic", "Gill Sans", kSans, W::Bold, true);

    add("Noteworthy-Light", "Noteworthy", kSans, W::Light);
    add("Noteworthy-Bold", "Noteworthy", kSans, W::Bold);

    add("Optima-Regular", "Optima", kSans, W::Regular);
    add("Optima-Italic", "Optima", kSans, W::Regular, true);
    add("Optima-Bold", "Optima", kSans, W::Bold);
    add("Optima-BoldItalic", "Optima", kSans, W::Bold, true);
    add("Optima-ExtraBlack", "Optima", kSans, W::Black);

    add("Superclarendon-Light", "Superclarendon", kSerif, W::Light);
    add("Superclarendon-Regular", "Superclarendon", kSerif, W::Regular);
    add("Superclarendon-Italic", "Superclarendon", kSerif, W::Regular, true);
    add("Superclarendon-Bold", "Superclarendon", kSerif, W::Bold);
    add("Superclarendon-Black", "Superclarendon", kSerif, W::Black);

    add("ArialMT", "Arial", kSans, W::Regular);
    add("Arial-BoldMT", "Arial", kSans, W::Bold);
    add("Arial-ItalicMT", "Arial", kSans, W::Regular, true);
    add("Georgia", "Georgia", kSerif, W::Regular);
    add("Georgia-Bold", "Georgia", kSerif, W::Bold);
    add("Georgia-Italic", "Georgia", kSerif, W::Regular, true);
    add("TimesNewRomanPSMT", "Times New Roman", kSerif, W::Regular);
    add("TimesNewRomanPS-BoldMT", "Times New Roman", kSerif, W::Bold);
    add("Courier", "Courier", kMono, W::Regular);
    add("Courier-Bold", "Courier", kMono, W::Bold);
    add("CourierNewPSMT", "Courier New", kMono, W::Regular);
    add("Menlo-Regular", "Menlo", kMono, W::Regular);
    add("Menlo-Bold", "Menlo", kMono, W::Bold);

    // The one row whose installed family is not one of the three constants at the top.
    add("AppleColorEmoji", "Apple Color Emoji", kEmojiFamily, W::Regular);
    return f;
}

// Maps a name to its row number in faces(). It is built at the first lookup and stays right
// because the table is const and never changes afterwards. If a name were added twice, emplace
// would keep the first row.
const std::map<std::string, size_t>& faceIndex() {
    static const std::map<std::string, size_t> index = [] {
        std::map<std::string, size_t> m;
        const auto& all = Font::faces();
        for (size_t i = 0; i < all.size(); ++i) m.emplace(all[i].name, i);
        return m;
    }();
    return index;
}

// The part that follows ".SFUIText" in a system face's name. Each result must match a row of
// buildFaces letter for letter (note "Ultralight" with a small l), because systemFont dereferences
// the lookup without a test. A new weight needs both a case here and a row there.
const char* systemSuffix(FontWeight w) {
    switch (w) {
        case W::UltraLight: return "-Ultralight";
        case W::Thin: return "-Thin";
        case W::Light: return "-Light";
        case W::Regular: return "";
        case W::Medium: return "-Medium";
        case W::Semibold: return "-Semibold";
        case W::Bold: return "-Bold";
        case W::Heavy: return "-Heavy";
        case W::Black: return "-Black";
    }
    // Reached only by a value outside the listed weights, which then gets the regular face.
    return "";
}

// Negative sizes and NaN both become 0, since NaN > 0 is false; this also keeps NaN, which has no
// place in an ordering, out of the metrics cache's keys.
double clampSize(double size) { return size > 0 ? size : 0; }

}  // namespace

// The table lives until the program ends, so pointers from faceNamed stay valid while the program
// runs.
const std::vector<FontFace>& Font::faces() {
    static const std::vector<FontFace> all = buildFaces();
    return all;
}

// The match is exact and case-sensitive; an unknown name gives null.
const FontFace* Font::faceNamed(const std::string& name) {
    const auto& index = faceIndex();
    auto it = index.find(name);
    return it == index.end() ? nullptr : &faces()[it->second];
}

// An unknown family gives an empty list.
std::vector<std::string> Font::fontNamesForFamilyName(const std::string& familyName) {
    std::vector<std::string> names;
    for (const FontFace& f : faces())
        if (f.familyName == familyName && f.name != ".SFUIText-Regular") names.push_back(f.name);
    return names;
}

// Each family appears once, in alphabetical order. The system family is held back here, though
// fontNamesForFamilyName still answers for it.
std::vector<std::string> Font::familyNames() {
    std::vector<std::string> names;
    for (const FontFace& f : faces())
        if (f.familyName != kSystemFamily && std::find(names.begin(), names.end(), f.familyName) == names.end())
            names.push_back(f.familyName);
    std::sort(names.begin(), names.end());
    return names;
}

Font Font::systemFont(double size) { return systemFont(size, FontWeight::Regular); }
Font Font::boldSystemFont(double size) { return systemFont(size, FontWeight::Bold); }
Font Font::italicSystemFont(double size) { return Font(*faceNamed(".SFUIText-Italic"), clampSize(size)); }

// Semibold looks up ".SFUIText-Semibold", while Regular adds nothing and looks up ".SFUIText".
Font Font::systemFont(double size, FontWeight weight) {
    return Font(*faceNamed(std::string(kSystemPrefix) + systemSuffix(weight)), clampSize(size));
}

// Only an unknown name gives nullopt; a bad size gives a font of size 0.
std::optional<Font> Font::named(const std::string& name, double size) {
    const FontFace* face = faceNamed(name);
    if (!face) return std::nullopt;
    return Font(*face, clampSize(size));
}

// Bypasses the table: the family is taken as given, without a check that it is installed, and
// serves as face name, family name and installed family at once. The face is never condensed.
Font Font::family(const std::string& installedFamily, double size, FontWeight weight, bool italic) {
    return Font(FontFace{installedFamily, installedFamily, installedFamily, weight, italic, false}, clampSize(size));
}

// Goes by family name, so the bold and italic system faces count too.
bool Font::isSystemFont() const { return m_face.familyName == kSystemFamily; }

Font Font::withSize(double size) const { return Font(m_face, clampSize(size)); }

namespace {

// Both are distances from the baseline as Pango gives them, descent counted positive downwards.
struct Metrics {
    double ascent = 0, descent = 0;
};

// Measures a font, or returns what an earlier call measured. The lock is held to the end because
// it guards the cache as well as the Pango calls.
Metrics metricsOf(const Font& font) {
    std::lock_guard guard(pango_support::lock());
    // By what draws the font: every label asks for its font's line height as it draws, and the same
    // few fonts serve them all.
    using Key = std::tuple<std::string, int, bool, bool, double>;
    static std::map<Key, Metrics> known;
    // The platform name is left out, so "ArialMT" and "GillSans" at 12 points, both regular DejaVu
    // Sans, share one entry. Anything else that comes to change how a font is drawn has to join
    // the key, or fonts that differ would get each other's metrics.
    const Key key{font.installedFamily(), int(font.weight()), font.isItalic(), font.isCondensed(), font.pointSize()};
    if (auto it = known.find(key); it != known.end()) return it->second;
    PangoFontDescription* d = pango_support::describe(font);
    PangoFont* pf = pango_context_load_font(pango_support::context(), d);
    // Freed before the null test, so that a failed load releases it too.
    pango_font_description_free(d);
    Metrics m;
    // When no font loads, the metrics stay 0 and are not stored, so the next call tries again.
    if (pf) {
        // In the context's language, whose fonts the text drawn with this font loads anyway: with none,
        // Pango measures its sample text in the locale's language and sorts the fonts for that too.
        PangoFontMetrics* fm = pango_font_get_metrics(pf, pango_context_get_language(pango_support::context()));
        m.ascent = pango_support::fromPango(pango_font_metrics_get_ascent(fm));
        m.descent = pango_support::fromPango(pango_font_metrics_get_descent(fm));
        // The numbers are already copied into m, so both references can go.
        pango_font_metrics_unref(fm);
        g_object_unref(pf);
        known.emplace(key, m);
    }
    return m;
}

}  // namespace

double Font::ascender() const { return metricsOf(*this).ascent; }
// The sign is turned so that a descender lies below the baseline: an ascent of 11 and a descent of
// 3 give ascender 11, descender -3 and line height 14.
double Font::descender() const { return -metricsOf(*this).descent; }
double Font::lineHeight() const {
    Metrics m = metricsOf(*this);
    return m.ascent + m.descent;
}

// Takes the lock itself, as metricsOf does, because it too calls into pango_support.
std::string Font::pangoDescription() const {
    std::lock_guard guard(pango_support::lock());
    PangoFontDescription* d = pango_support::describe(*this);
    char* s = pango_font_description_to_string(d);
    // Copied before g_free, since the string Pango returns belongs to the caller and must be
    // released here.
    std::string out = s;
    g_free(s);
    pango_font_description_free(d);
    return out;
}

}  // namespace kit
