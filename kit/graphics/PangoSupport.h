#pragma once
// Internal to kit/graphics: the one Pango setup every measurement and drawing shares. Hinting and
// metric rounding are off so that sizes depend only on the font files, not on the output device.
// Pango's font map is not thread-safe: hold lock() around every use.
#include <mutex>

#include <pango/pangocairo.h>

#include "kit/graphics/Font.h"

namespace kit::pango_support {

std::recursive_mutex& lock();
// The shared context for layout (not tied to any surface).
PangoContext* context();
// Applies the same font options to a Cairo context that will show layouts made with context().
void prepareCairo(cairo_t* cr);
// A new description of the font: its installed family, weight, style and size (free it with
// pango_font_description_free). Characters the family lacks fall back through fontconfig.
PangoFontDescription* describe(const Font& font);

}  // namespace kit::pango_support

namespace kit {
// A run's glyphs and the font that shaped them, kept from the frame's layout so that drawing the run
// does not shape its text again.
struct ShapedGlyphs {
    ShapedGlyphs(PangoFont* font, const PangoGlyphString* glyphs);
    ~ShapedGlyphs();
    ShapedGlyphs(const ShapedGlyphs&) = delete;
    ShapedGlyphs& operator=(const ShapedGlyphs&) = delete;
    PangoFont* font;
    PangoGlyphString* glyphs;
};
}  // namespace kit

namespace kit::pango_support {

inline double fromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }
inline int toPango(double points) { return static_cast<int>(points * PANGO_SCALE + (points >= 0 ? 0.5 : -0.5)); }

}  // namespace kit::pango_support
