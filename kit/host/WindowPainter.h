#pragma once
// The window's picture, kept from frame to frame and painted again only where it changed: the
// areas views report, and for a scrolled list its pixels moved and only what moving cannot give
// (kit/host/ScrollShift.h). The window host hands the result to the toolkit. Needing no display, it
// is also how the benchmarks paint their frames, so they time the frames the window paints.
#include <cairo.h>

#include <cstdint>

#include "kit/graphics/Geometry.h"
#include "kit/host/FrameDamage.h"
#include "kit/host/ScrollShift.h"

namespace kit {
class View;
class Window;
}  // namespace kit

namespace kit::host {

class WindowPainter {
public:
    WindowPainter() = default;
    ~WindowPainter();
    WindowPainter(const WindowPainter&) = delete;
    WindowPainter& operator=(const WindowPainter&) = delete;

    // The window's size in points and its device scale. A change makes a new backing store, all of
    // it to paint; returns whether it changed.
    bool resize(int width, int height, int scale);
    int width() const { return m_damage.width(); }
    int height() const { return m_damage.height(); }
    int scale() const { return m_damage.scale(); }

    // What a view reported changed (window points).
    void invalidate(Rect area);
    // A view's bounds scrolled by `delta`, `area` its visible part: true when the next frame moves
    // pixels for it, false when the view must paint the area as a change.
    bool scrolled(const View& view, Rect area, Point delta);
    void invalidateAll() { m_damage.addAll(); }

    // Lays the window out and paints what changed since the last frame into the backing store;
    // false when nothing needed painting.
    bool paint(Window& window);
    // Laying out or painting: what views invalidate now waits for the next frame.
    bool inPaint() const { return m_inPaint; }

    cairo_surface_t* backing() const { return m_backing; }
    FrameDamage& damage() { return m_damage; }
    // The area painted so far in points, and the frames that painted any.
    double paintedArea() const { return m_painted; }
    uint64_t paintedFrames() const { return m_paintedFrames; }

private:
    cairo_surface_t* m_backing = nullptr;
    FrameDamage m_damage;
    ScrollShift m_scrollShift;
    bool m_inPaint = false;
    bool m_paintingAreas = false;  // painting the damaged areas: a scroll now is painted as its area
    double m_painted = 0;
    uint64_t m_paintedFrames = 0;
};

}  // namespace kit::host
