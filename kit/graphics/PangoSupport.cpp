#include "kit/graphics/PangoSupport.h"

#include <fontconfig/fontconfig.h>

#include <string>

namespace kit::pango_support {

namespace {

// Chinese and Japanese draw from the CJK family, ahead of any Korean font that also holds Han
// characters (those draw them in Korean forms and other widths); Hangul, which the CJK family
// lacks, still falls back to a Korean font.
void preferTheCJKFamilyForHan() {
    // Right after the app's own family (DejaVu), before the fallbacks fontconfig adds.
    const std::string rule = std::string("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
                                         "<match target=\"pattern\"><test qual=\"first\" name=\"family\" "
                                         "compare=\"contains\"><string>DejaVu</string></test>"
                                         "<edit name=\"family\" mode=\"append\" binding=\"strong\"><string>") +
                             kCJKFamily + "</string></edit></match></fontconfig>";
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse);
}

cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

PangoWeight pangoWeight(FontWeight w) {
    switch (w) {
        case FontWeight::UltraLight: return PANGO_WEIGHT_ULTRALIGHT;
        case FontWeight::Thin: return PANGO_WEIGHT_THIN;
        case FontWeight::Light: return PANGO_WEIGHT_LIGHT;
        case FontWeight::Regular: return PANGO_WEIGHT_NORMAL;
        case FontWeight::Medium: return PANGO_WEIGHT_MEDIUM;
        case FontWeight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
        case FontWeight::Heavy: return PANGO_WEIGHT_ULTRABOLD;
        case FontWeight::Black: return PANGO_WEIGHT_HEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

PangoFontDescription* describeFamilies(const Font& font, const std::string& families) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, families.c_str());
    pango_font_description_set_weight(d, pangoWeight(font.weight()));
    pango_font_description_set_style(d, font.isItalic() ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(d, font.isCondensed() ? PANGO_STRETCH_SEMI_CONDENSED : PANGO_STRETCH_NORMAL);
    // Absolute size: one point of the interface is one unit of user space, whatever the resolution.
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    return d;
}

}  // namespace

std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

PangoContext* context() {
    static PangoContext* ctx = [] {
        preferTheCJKFamilyForHan();
        PangoFontMap* map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
        PangoContext* c = pango_font_map_create_context(map);
        pango_cairo_context_set_font_options(c, fontOptions());
        pango_context_set_round_glyph_positions(c, FALSE);
        PangoLanguage* lang = pango_language_from_string("en-us");
        pango_context_set_language(c, lang);
        pango_context_set_base_dir(c, PANGO_DIRECTION_LTR);
        return c;  // the map stays alive through the context, for the whole run
    }();
    return ctx;
}

void prepareCairo(cairo_t* cr) { cairo_set_font_options(cr, fontOptions()); }

// The family alone. Naming the emoji family in the list would put it ahead of fontconfig's own
// fallbacks, and since the colour-emoji font also has digits, "#" and "*" (for keycaps) those would
// draw from it. Pango sends emoji-presentation sequences to the colour font by itself, and
// fontconfig finds Droid Sans Fallback for CJK.
PangoFontDescription* describe(const Font& font) { return describeFamilies(font, font.installedFamily()); }

}  // namespace kit::pango_support

namespace kit {

ShapedGlyphs::ShapedGlyphs(PangoFont* f, const PangoGlyphString* g)
    : font(f ? PANGO_FONT(g_object_ref(f)) : nullptr),
      glyphs(pango_glyph_string_copy(const_cast<PangoGlyphString*>(g))) {}

ShapedGlyphs::~ShapedGlyphs() {
    std::lock_guard guard(pango_support::lock());
    if (glyphs) pango_glyph_string_free(glyphs);
    if (font) g_object_unref(font);
}

}  // namespace kit
