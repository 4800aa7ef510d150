/*
 * Keeps one image surface alive between frames and repaints just the damaged parts of it. Reports
 * of changed areas and scrolls collect between frames; paint() then lays the window out, moves
 * scrolled pixels and draws the damage that is left. The damage object also holds the size and
 * scale, and paint() returns false until resize() has made the surface.
 */
#include "kit/host/WindowPainter.h"

#include "kit/graphics/CairoContext.h"
#include "kit/ui/Window.h"

namespace kit::host {

WindowPainter::~WindowPainter() {
    if (m_backing) cairo_surface_destroy(m_backing);
}

bool WindowPainter::resize(int width, int height, int scale) {
    if (m_backing && width == m_damage.width() && height == m_damage.height() && scale == m_damage.scale()) return false;
    if (m_backing) cairo_surface_destroy(m_backing);
    // Opaque: the window paints white behind everything, and an opaque source copies fastest. The
    // first frame paints all of it: its pages are mapped at once rather than faulted in one by one.
    m_backing = createPrefaultedImageSurface(true, width * scale, height * scale);
    cairo_surface_set_device_scale(m_backing, scale, scale);
    m_damage.resize(width, height, scale);
    return true;
}

void WindowPainter::invalidate(Rect area) {
    m_scrollShift.reported(area);
    m_damage.add(area);
}

bool WindowPainter::scrolled(const View& view, Rect area, Point delta) {
    return !m_paintingAreas && m_scrollShift.scrolled(view, area, delta, m_damage);
}

bool WindowPainter::paint(Window& window) {
    if (!m_backing) return false;
    m_inPaint = true;
    window.layoutIfNeeded();
    m_inPaint = false;
    // Cairo has to finish pending drawing before the pixels are moved directly, and has to be told
    // afterwards that they changed.
    if (m_scrollShift.pending()) cairo_surface_flush(m_backing);
    if (m_scrollShift.apply(cairo_image_surface_get_data(m_backing), cairo_image_surface_get_stride(m_backing), m_damage))
        cairo_surface_mark_dirty(m_backing);
    if (m_damage.isEmpty()) return false;
    // Layout may invalidate views, and apply() is handed the damage too, so the list is taken
    // after both.
    const std::vector<Rect> areas = m_damage.take();
    ++m_paintedFrames;
    for (const Rect& a : areas) m_painted += a.size.width * a.size.height;
    cairo_t* cr = cairo_create(m_backing);
    {
        CairoContext ctx(cr);
        m_inPaint = m_paintingAreas = true;
        FrameDamage::paint(window, ctx, areas);
        m_inPaint = m_paintingAreas = false;
    }
    cairo_destroy(cr);
    return true;
}

}  // namespace kit::host
