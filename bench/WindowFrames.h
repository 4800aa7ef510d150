#pragma once
// Frames painted as the window host paints them: what views report changed is painted from the view
// tree, skipping whatever lies under an opaque view that covers it, and a scrolled list's pixels
// are moved with only what moving cannot give painted (kit::host::WindowPainter). A benchmark that
// drew its window whole each frame would time pixels the user never waits for.
#include <memory>

#include "kit/host/WindowPainter.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace corvana::bench {

class WindowFrames {
public:
    WindowFrames(std::shared_ptr<kit::Window> window, int width, int height) : m_window(std::move(window)) {
        m_painter.resize(width, height, 1);
        kit::View::setInvalidationHandler([this](kit::Window& w, kit::Rect area) {
            if (&w == m_window.get()) m_painter.invalidate(area);
        });
        kit::View::setScrollHandler([this](kit::Window& w, const kit::View& v, kit::Rect area, kit::Point delta) {
            return &w == m_window.get() && m_painter.scrolled(v, area, delta);
        });
    }
    ~WindowFrames() {
        kit::View::setInvalidationHandler(nullptr);
        kit::View::setScrollHandler(nullptr);
    }
    WindowFrames(const WindowFrames&) = delete;
    WindowFrames& operator=(const WindowFrames&) = delete;

    // Lays out and paints what changed since the last frame; false when nothing needed painting.
    bool paint() { return m_painter.paint(*m_window); }
    // The whole window, as after a change of size.
    void invalidateAll() { m_painter.invalidateAll(); }
    cairo_surface_t* picture() const { return m_painter.backing(); }
    double paintedArea() const { return m_painter.paintedArea(); }

private:
    std::shared_ptr<kit::Window> m_window;
    kit::host::WindowPainter m_painter;
};

}  // namespace corvana::bench
