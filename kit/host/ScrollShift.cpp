#include "kit/host/ScrollShift.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kit/host/FrameDamage.h"
#include "kit/ui/Window.h"

namespace kit::host {

namespace {

bool whole(double points, int scale) {
    const double pixels = points * scale;
    return std::abs(pixels - std::round(pixels)) < 1e-6;
}

bool sameRect(const Rect& a, const Rect& b) {
    constexpr double e = 1e-6;
    return std::abs(a.minX() - b.minX()) < e && std::abs(a.minY() - b.minY()) < e && std::abs(a.width() - b.width()) < e &&
           std::abs(a.height() - b.height()) < e;
}

// Where `v` and its subtree can paint, in window points: its frame, and for a view that does not
// clip, its subviews' reach too. Nothing for a hidden or fully transparent view.
Rect reach(const View& v) {
    if (v.isHidden() || v.presentationAlpha() <= 0) return Rect();
    Rect r = v.convertRectToView(v.bounds(), nullptr);
    if (!v.clipsToBounds())
        for (const auto& s : v.subviews())
            if (Rect sub = reach(*s); !sub.isEmpty()) r = r.isEmpty() ? sub : r.unionWith(sub);
    return r;
}

}  // namespace

std::optional<std::vector<Rect>> scrollRepaints(const View& scrolled, const Rect& area, double dy, int scale) {
    const Window* window = scrolled.window();
    if (!window || dy == 0 || area.isEmpty() || std::abs(dy) >= area.height()) return std::nullopt;
    if (!whole(dy, scale) || !whole(area.minX(), scale) || !whole(area.minY(), scale) || !whole(area.maxX(), scale) ||
        !whole(area.maxY(), scale))
        return std::nullopt;
    // Moved pixels are the list's own only where it paints every one of them itself.
    const auto& background = scrolled.backgroundColor();
    if (!background || background->alpha() < 1) return std::nullopt;
    Rect visible = scrolled.convertRectToView(scrolled.bounds(), nullptr);
    for (const View* v = &scrolled; v; v = v->superview().get()) {
        if (v->isHidden() || v->presentationAlpha() < 1) return std::nullopt;
        if (v != &scrolled && v->clipsToBounds()) visible = visible.intersection(v->convertRectToView(v->bounds(), nullptr));
    }
    // The list still shows where it showed when it scrolled.
    if (!sameRect(visible, area)) return std::nullopt;

    std::vector<Rect> repaints;
    // A part of the area, where it is and where the moved pixels took what it showed.
    auto atBothPlaces = [&](const Rect& r) {
        Rect here = r.intersection(area);
        if (here.isEmpty()) return;
        repaints.push_back(here);
        Rect moved = here;
        moved.origin.y -= dy;
        if (Rect there = moved.intersection(area); !there.isEmpty()) repaints.push_back(there);
    };
    // The rows that come into view.
    repaints.push_back(dy > 0 ? Rect(area.minX(), area.maxY() - dy, area.width(), dy)
                              : Rect(area.minX(), area.minY(), area.width(), -dy));
    for (const View* v = &scrolled; v; v = v->superview().get()) {
        const Rect r = v->convertRectToView(v->bounds(), nullptr);
        // Rounded corners that clip the list (or round its own background) stay where they are.
        if (const double k = v->cornerRadius(); k > 0 && (v == &scrolled || v->clipsToBounds())) {
            atBothPlaces(Rect(r.minX(), r.minY(), r.width(), k));
            atBothPlaces(Rect(r.minX(), r.maxY() - k, r.width(), k));
        }
        // So do borders, drawn over what a view holds.
        if (const double b = v->borderWidth(); b > 0) {
            const double w = std::ceil(b) + 1;
            atBothPlaces(Rect(r.minX(), r.minY(), r.width(), w));
            atBothPlaces(Rect(r.minX(), r.maxY() - w, r.width(), w));
            atBothPlaces(Rect(r.minX(), r.minY(), w, r.height()));
            atBothPlaces(Rect(r.maxX() - w, r.minY(), w, r.height()));
        }
    }
    // What is drawn above the list: later siblings of the list and of each of its ancestors.
    const View* child = &scrolled;
    for (auto parent = scrolled.superview(); parent; child = parent.get(), parent = parent->superview()) {
        bool above = false;
        for (const auto& sibling : parent->subviews()) {
            if (sibling.get() == child) {
                above = true;
            } else if (above) {
                if (Rect r = reach(*sibling); !r.isEmpty()) atBothPlaces(r);
            }
        }
    }
    return repaints;
}

void ScrollShift::reported(const Rect& area) {
    if (m_pending && area.intersects(m_pending->area)) m_changed.emplace_back(area, m_pending->dy);
}

bool ScrollShift::scrolled(const View& view, const Rect& area, Point delta, FrameDamage& damage) {
    if (m_blocked) return false;
    if (delta.x == 0 && !m_pending) {
        m_pending = Pending{view.weak_from_this(), area, delta.y};
        // What changed before the first scroll moves with all of it.
        m_changed.clear();
        for (const Rect& r : damage.areas())
            if (r.intersects(area)) m_changed.emplace_back(r, 0.0);
        return true;
    }
    if (delta.x == 0 && m_pending->view.lock().get() == &view && sameRect(m_pending->area, area)) {
        m_pending->dy += delta.y;
        return true;
    }
    // Two views, a moved area or a sideways scroll in one frame: painted as areas.
    if (m_pending) damage.add(m_pending->area);
    m_pending.reset();
    m_changed.clear();
    m_blocked = true;
    return false;
}

bool ScrollShift::apply(unsigned char* pixels, int stride, FrameDamage& damage) {
    m_blocked = false;
    if (!m_pending) return false;
    const Pending p = *m_pending;
    m_pending.reset();
    const auto changed = std::exchange(m_changed, {});
    auto view = p.view.lock();
    if (!view || damage.covers(p.area)) return false;
    if (p.dy == 0) {
        // Scrolled and back: nothing moves, but a change made in between shows where it was
        // reported less the scroll it was reported at.
        for (const auto& [r, d] : changed) {
            Rect back = r.intersection(p.area);
            back.origin.y += d;
            if (Rect there = back.intersection(p.area); !there.isEmpty()) damage.add(there);
        }
        return false;
    }
    const int scale = damage.scale();
    auto repaints = scrollRepaints(*view, p.area, p.dy, scale);
    const int x0 = int(std::lround(p.area.minX() * scale)), y0 = int(std::lround(p.area.minY() * scale));
    const int x1 = int(std::lround(p.area.maxX() * scale)), y1 = int(std::lround(p.area.maxY() * scale));
    if (!repaints || !pixels || x0 < 0 || y0 < 0 || x1 > damage.width() * scale || y1 > damage.height() * scale) {
        damage.add(p.area);
        return false;
    }
    // Content scrolled up by dy shows dy higher: each kept row of pixels comes from dy below.
    const int shift = int(std::lround(p.dy * scale));
    const size_t bytes = size_t(x1 - x0) * 4;
    if (shift > 0) {
        for (int y = y0; y + shift < y1; ++y)
            std::memmove(pixels + size_t(y) * size_t(stride) + size_t(x0) * 4,
                         pixels + size_t(y + shift) * size_t(stride) + size_t(x0) * 4, bytes);
    } else {
        for (int y = y1 - 1; y + shift >= y0; --y)
            std::memmove(pixels + size_t(y) * size_t(stride) + size_t(x0) * 4,
                         pixels + size_t(y + shift) * size_t(stride) + size_t(x0) * 4, bytes);
    }
    // A change reported while the list had scrolled by d shows where the rest of the scroll takes
    // it, over pixels moved there: painted there as well as where it was reported. What it showed
    // before, if that was not the list's (a pop-over that went away), moved with the whole scroll.
    for (const auto& [r, d] : changed) {
        for (double by : {p.dy - d, p.dy}) {
            Rect moved = r.intersection(p.area);
            moved.origin.y -= by;
            if (Rect there = moved.intersection(p.area); !there.isEmpty()) damage.add(there);
        }
    }
    for (const Rect& r : *repaints) damage.add(r);
    damage.touch(p.area);
    return true;
}

}  // namespace kit::host
