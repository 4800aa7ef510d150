/*
 * Draws images and plain rectangles into an ARGB32 cairo surface whose starting matrix puts the
 * origin at the bottom left with y up. The transform calls multiply onto that matrix and so affect
 * what is drawn after them. makeImage copies the pixels to a second surface, so later drawing here
 * does not reach it.
 */
#include "kit/graphics/BitmapContext.h"

#include <cairo.h>

namespace kit {

BitmapContext::BitmapContext(double width, double height)
    : m_width(std::max(1, int(std::lround(width)))), m_height(std::max(1, int(std::lround(height)))) {
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    m_cr = cairo_create(m_surface);
    // Origin at the bottom left, y up.
    cairo_translate(m_cr, 0, m_height);
    // Applied after the translation, so on a bitmap 100 pixels high y = 10 lands at 100 - 10 = 90
    // from the top.
    cairo_scale(m_cr, 1, -1);
}

BitmapContext::~BitmapContext() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void BitmapContext::translate(double tx, double ty) { cairo_translate(m_cr, tx, ty); }
void BitmapContext::scale(double sx, double sy) { cairo_scale(m_cr, sx, sy); }
void BitmapContext::rotate(double radians) { cairo_rotate(m_cr, radians); }

void BitmapContext::drawImage(const Image& image, Rect rect) {
    if (rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) return;
    cairo_save(m_cr);
    // The image's first row is its top: in a y-up space that is the rectangle's max y.
    cairo_translate(m_cr, rect.origin.x, rect.origin.y + rect.size.height);
    // The negative factor cancels the context's own flip: for 50 rows in a rectangle 100 high it
    // is -2, taking row 50 down to the rectangle's min y.
    cairo_scale(m_cr, rect.size.width / image.pixelWidth(), -rect.size.height / image.pixelHeight());
    cairo_set_source_surface(m_cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
    // Samples past the border repeat the edge pixels, otherwise a scaled image would fade out
    // along its sides.
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(m_cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void BitmapContext::fillRect(Rect rect, uint32_t argb) {
    cairo_save(m_cr);
    // Cairo takes unpremultiplied components here and premultiplies them itself.
    cairo_set_source_rgba(m_cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_rectangle(m_cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

std::shared_ptr<Image> BitmapContext::makeImage() const {
    cairo_surface_flush(m_surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, m_surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto img = Image::fromSurface(copy);
    cairo_surface_destroy(copy);
    return img;
}

}  // namespace kit
