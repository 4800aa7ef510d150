#pragma once
// Scrolling by moving pixels. A list scrolled by a wheel notch shows almost what it showed before,
// moved: the window host moves that part of its backing store and paints only what moving cannot
// give: the rows that come into view, what is drawn above the list (bars, pop-overs, borders), the
// rounded corners that clip it, and whatever changed in the same frame, at its old and new places.
// Anything it cannot be sure of (a translucent list or ancestor, the list itself moved, two lists
// scrolled in one frame, a fractional step) is painted as before, the whole visible list.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {
class View;
}

namespace kit::host {

class FrameDamage;

// What must be painted after the pixels of `area` (window points: what `scrolled` shows there)
// moved up by `dy` points (down when negative) at `scale` pixels a point; nothing when the scroll
// cannot be shown by moving them.
std::optional<std::vector<Rect>> scrollRepaints(const View& scrolled, const Rect& area, double dy, int scale);

class ScrollShift {
public:
    // A view's bounds scrolled by `delta`; `area` is its visible area in the window. True when the
    // next frame will show it by moving pixels; false when `area` must be painted (it may then add
    // a scroll it took earlier in this frame to `damage`).
    bool scrolled(const View& view, const Rect& area, Point delta, FrameDamage& damage);
    bool pending() const { return m_pending.has_value(); }
    // An area reported changed (window points): while a scroll waits for its frame, where that
    // change ends up depends on how far the list scrolls after it.
    void reported(const Rect& area);

    // Before every frame is painted (a frame ends what one frame can take): moves the scrolled area's pixels in `pixels` (the backing store, of
    // `damage`'s size and scale, `stride` bytes a row, 4 bytes a pixel) and adds what must be painted
    // to `damage`; when they cannot be moved, adds the whole area. Returns whether pixels moved.
    bool apply(unsigned char* pixels, int stride, FrameDamage& damage);

private:
    struct Pending {
        std::weak_ptr<const View> view;
        Rect area;
        double dy = 0;
    };
    std::optional<Pending> m_pending;
    // Areas changed in the scrolled area while the scroll waits, each with how far it had scrolled
    // by then: the pixels that change showed move by the rest of the scroll.
    std::vector<std::pair<Rect, double>> m_changed;
    // Another view scrolled in this frame: scrolls are painted as areas until the frame.
    bool m_blocked = false;
};

}  // namespace kit::host
