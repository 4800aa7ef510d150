#include "kit/host/NativePlacement.h"

#include <cmath>

#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

namespace kit::host {

namespace {

bool drawn(const View& v) { return !v.isHidden() && v.alpha() > 0; }

// Whole points, so that the widget and its clip agree with the pixels the tree paints.
Rect rounded(const Rect& r) {
    const double x0 = std::round(r.minX()), y0 = std::round(r.minY());
    return Rect(x0, y0, std::round(r.maxX()) - x0, std::round(r.maxY()) - y0);
}

// Transparent containers are looked into this deep for what they draw.
constexpr int kCoverDepth = 4;

// Cuts `visible` by what `cover` (window coordinates) hides of it. False when the widget must hide.
bool cutBy(Rect& visible, const Rect& cover) {
    if (!visible.intersects(cover)) return true;
    const bool acrossX = cover.minX() <= visible.minX() && cover.maxX() >= visible.maxX();
    const bool acrossY = cover.minY() <= visible.minY() && cover.maxY() >= visible.maxY();
    if (acrossX && acrossY) {
        visible = Rect();
        return true;
    }
    if (acrossX && cover.minY() <= visible.minY()) {
        visible = Rect(visible.minX(), cover.maxY(), visible.width(), visible.maxY() - cover.maxY());
    } else if (acrossX && cover.maxY() >= visible.maxY()) {
        visible = Rect(visible.minX(), visible.minY(), visible.width(), cover.minY() - visible.minY());
    } else if (acrossY && cover.minX() <= visible.minX()) {
        visible = Rect(cover.maxX(), visible.minY(), visible.maxX() - cover.maxX(), visible.height());
    } else if (acrossY && cover.maxX() >= visible.maxX()) {
        visible = Rect(visible.minX(), visible.minY(), cover.minX() - visible.minX(), visible.height());
    } else {
        return false;  // inside, or over a corner: no rectangle shows around it
    }
    return true;
}

// What `view` and its subviews draw above the widget, within `clip` (window coordinates).
bool cutByTree(Rect& visible, const View& view, Rect clip, int depth) {
    if (!drawn(view) || visible.isEmpty()) return true;
    const Rect frame = view.convertRectToView(view.bounds(), nullptr);
    const Rect shown = frame.intersection(clip);
    if (!shown.intersects(visible)) return true;
    if (view.backgroundColor() && view.backgroundColor()->alpha() > 0) return cutBy(visible, shown);
    if (depth >= kCoverDepth) return true;
    if (view.clipsToBounds()) clip = shown;
    for (const auto& sub : view.subviews())
        if (!cutByTree(visible, *sub, clip, depth + 1)) return false;
    return true;
}

// The part of the view's bounds the widget takes: a web view's page moves down while the band of its
// refresh control shows above it.
Rect widgetArea(const View& view) {
    if (const auto* web = dynamic_cast<const WebView*>(&view)) return web->pageFrame();
    return view.bounds();
}

}  // namespace

std::optional<NativePlacement> nativePlacement(const View& view) {
    Window* window = view.window();
    if (!window) return std::nullopt;
    for (const View* v = &view; v; v = v->superview().get())
        if (!drawn(*v)) return std::nullopt;

    NativePlacement p;
    p.frame = rounded(view.convertRectToView(widgetArea(view), nullptr));
    const Rect windowRect = rounded(window->bounds());
    // Never beyond the view itself, wherever the widget lies in it.
    Rect visible = p.frame.intersection(windowRect).intersection(rounded(view.convertRectToView(view.bounds(), nullptr)));
    // First what the ancestors that clip leave, then what each level draws above the branch that
    // holds the view (a cover is judged against the part that can show at all).
    for (auto parent = view.superview(); parent; parent = parent->superview())
        if (parent->clipsToBounds()) visible = visible.intersection(parent->convertRectToView(parent->bounds(), nullptr));
    const View* child = &view;
    for (auto parent = view.superview(); parent && !visible.isEmpty(); child = parent.get(), parent = parent->superview()) {
        const Rect clip = parent->clipsToBounds() ? parent->convertRectToView(parent->bounds(), nullptr) : windowRect;
        bool above = false;
        for (const auto& sibling : parent->subviews()) {
            if (sibling.get() == child) {
                above = true;
            } else if (above && !cutByTree(visible, *sibling, clip, 0)) {
                return NativePlacement{p.frame, Rect()};
            }
        }
    }
    p.visible = visible.isEmpty() ? Rect() : rounded(visible);
    return p;
}

}  // namespace kit::host
