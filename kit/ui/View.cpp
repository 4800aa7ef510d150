#include "kit/ui/View.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Context.h"
#include "kit/ui/Animator.h"
#include "kit/ui/DrawingCache.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Window.h"
#include "kit/foundation/Singletons.h"

namespace kit {

Point Touch::locationInView(const View* v) const {
    if (!v) return locationInWindow;
    return v->convertPointFromView(locationInWindow, nullptr);
}

View::View(Rect frame) { setFrame(frame); }

View::~View() { drawing_cache::detail::forget(*this); }

std::string View::className() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.starts_with("kit::")) name.erase(0, 5);
    return name;
}

Rect View::frame() const { return Rect(m_origin.x, m_origin.y, m_bounds.size.width, m_bounds.size.height); }

namespace {
std::function<void(Window&, Rect)>& invalidationHandler() {
    static std::function<void(Window&, Rect)> handler;
    return handler;
}
}  // namespace

void View::setInvalidationHandler(std::function<void(Window&, Rect)> handler) {
    invalidationHandler() = std::move(handler);
}

namespace {
std::function<bool(Window&, const View&, Rect, Point)>& scrollHandler() {
    static std::function<bool(Window&, const View&, Rect, Point)> handler;
    return handler;
}
}  // namespace

void View::setScrollHandler(std::function<bool(Window&, const View&, Rect, Point)> handler) {
    scrollHandler() = std::move(handler);
}

namespace {
// The part of the view's area that can show, in window coordinates: cut by every ancestor that
// clips (a row scrolled under a bar, or out of its table, shows nothing), and nothing at all under a
// hidden or transparent ancestor. Null when the view is in no window.
// `placed`: the whole of its bounds there, uncut (what its drawing is placed by).
struct WindowArea {
    Window* window = nullptr;
    Rect area, placed;
};
std::optional<WindowArea> windowArea(const View& v) {
    Rect r = v.bounds(), placed = r;
    bool shows = true;
    for (const View* cur = &v;;) {
        const Rect b = cur->bounds();
        auto moveUp = [&](Rect x, Point to) {
            return Rect(x.origin.x - b.origin.x + to.x, x.origin.y - b.origin.y + to.y, x.size.width, x.size.height);
        };
        if (auto* w = dynamic_cast<Window*>(const_cast<View*>(cur))) {
            return WindowArea{w, shows ? moveUp(r, {}) : Rect(), moveUp(placed, {})};
        }
        auto up = cur->superview();
        if (!up) return std::nullopt;
        const Rect f = cur->frame();
        placed = moveUp(placed, f.origin);
        if (shows) {
            r = moveUp(r, f.origin);
            if (up->isHidden() || up->presentationAlpha() <= 0) shows = false;
            if (up->clipsToBounds()) r = r.intersection(up->bounds());
            if (r.isEmpty()) shows = false;
        }
        cur = up.get();
    }
}

// What a report says of the view: its drawing changed; it moved, faded, appeared or went away; its
// bounds scrolled; or its subviews must be placed again (one came or went).
enum class Change { Drawing, Place, Scroll, Layout };

// The one StillOnScreen that holds reports, its root, and where the views of its subtree were
// placed (uncut) in the window when it began.
View::StillOnScreen*& activeStillOnScreen() {
    static View::StillOnScreen* active = nullptr;
    return active;
}
const View*& stillRoot() {
    static const View* root = nullptr;
    return root;
}
std::unordered_map<const View*, Rect>& placedBefore() {
    static auto* placed = new std::unordered_map<const View*, Rect>();
    return *placed;
}

// The area a change touches, to the window host. A change that shows nowhere still reaches the
// host, as an empty area: the host also keeps native widgets in step with their views, and those
// may have gone out of sight with it. A layout change reaches it as an empty area too: the view's
// own drawing did not change.
void reportArea(const View& v, Change change) {
    auto& handler = invalidationHandler();
    if (!handler) return;
    // A scroll inside the subtree moves what that view shows: counted as new drawing of it.
    if (auto* still = activeStillOnScreen();
        still && still->holds(v, change == Change::Drawing || (change == Change::Scroll && &v != stillRoot())))
        return;
    if (auto a = windowArea(v)) handler(*a->window, change == Change::Layout ? Rect() : a->area);
}

// The view's bounds scrolled: offered to the host as a move of what its area shows, else reported
// as a change of that area.
void reportScroll(const View& v, Point delta) {
    auto& handler = invalidationHandler();
    if (!handler) return;
    if (auto* still = activeStillOnScreen(); still && still->holds(v, &v != stillRoot())) return;
    auto a = windowArea(v);
    if (!a) return;
    if (auto& scrolled = scrollHandler(); scrolled && !a->area.isEmpty() && scrolled(*a->window, v, a->area, delta)) return;
    handler(*a->window, a->area);
}

// The view moved, faded, appeared or went away: its own drawing stands, what shows it does not.
void moved(const View& v) {
    drawing_cache::detail::markStale(v, false);
    reportArea(v, Change::Place);
}

bool sameArea(const Rect& a, const Rect& b) {
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty();
    constexpr double e = 1e-6;
    return std::abs(a.minX() - b.minX()) < e && std::abs(a.minY() - b.minY()) < e &&
           std::abs(a.width() - b.width()) < e && std::abs(a.height() - b.height()) < e;
}
}  // namespace

void View::invalidate() const {
    ++m_looks;
    drawing_cache::detail::markStale(*this, true);
    reportArea(*this, Change::Drawing);
}

View::StillOnScreen::StillOnScreen(View& root) {
    if (activeStillOnScreen() || !invalidationHandler()) return;
    const auto a = windowArea(root);
    if (!a) return;
    m_root = root.weak_from_this();
    m_window = a->window->weak_from_this();
    placedBefore().clear();
    snapshot(root);
    activeStillOnScreen() = this;
    stillRoot() = &root;
}

void View::StillOnScreen::snapshot(const View& v) {
    if (auto a = windowArea(v)) {
        m_before[&v] = {v.weak_from_this(), a->area, v.m_looks};
        placedBefore()[&v] = a->placed;
    }
    for (const auto& s : v.m_subviews) snapshot(*s);
}

bool View::StillOnScreen::holds(const View& v, bool drawing) {
    auto root = m_root.lock();
    if (!root || !v.isDescendantOfView(*root)) return false;
    if (drawing) m_redrawn.insert(&v);
    m_held = true;
    return true;
}

View::StillOnScreen::~StillOnScreen() {
    if (activeStillOnScreen() != this) return;
    activeStillOnScreen() = nullptr;
    stillRoot() = nullptr;
    const auto placed = std::move(placedBefore());
    placedBefore().clear();
    auto window = std::static_pointer_cast<Window>(m_window.lock());
    if (!window || !m_held) return;
    auto& handler = invalidationHandler();
    if (!handler) return;
    std::vector<Rect> areas;
    std::function<void(const View&)> walk = [&](const View& v) {
        const auto now = windowArea(v);
        const bool here = now && now->window == window.get();
        const Rect after = here ? now->area : Rect();
        auto it = m_before.find(&v);
        const bool known = it != m_before.end() && it->second.view.lock().get() == &v;
        if (!known) {
            areas.push_back(after);
        } else {
            const Rect before = it->second.area;
            // Cut to the same area, the drawing may still have moved inside it.
            const bool moved = !sameArea(before, after) ||
                               (!after.isEmpty() && !sameArea(placed.at(&v), here ? now->placed : Rect()));
            if (m_redrawn.contains(&v) || moved || v.m_looks != it->second.looks) areas.push_back(before);
            if (moved && !sameArea(before, after)) areas.push_back(after);
            it->second.seen = true;
        }
        for (const auto& s : v.m_subviews) walk(*s);
    };
    if (auto root = m_root.lock()) walk(*root);
    for (const auto& [view, was] : m_before)
        if (!was.seen) areas.push_back(was.area);
    // At least one report, empty or not: the host places native widgets after any change.
    bool reported = false;
    for (const Rect& r : areas)
        if (!r.isEmpty()) handler(*window, r), reported = true;
    if (!reported) handler(*window, Rect());
}

void View::setFrame(Rect frame) {
    if (frame.origin == m_origin && frame.size == m_bounds.size) return;
    if (Animator::watching()) Animator::shared().willSet(*this, Animator::Property::Frame, presentationAlpha(), this->frame());
    moved(*this);
    struct After {
        const View* v;
        bool resized;
        ~After() { resized ? v->invalidate() : moved(*v); }
    } after{this, frame.size != m_bounds.size};
    Size old = m_bounds.size;
    m_origin = frame.origin;
    m_bounds.size = frame.size;
    if (old != frame.size) {
        m_needsLayout = true;
        m_needsDisplay = true;
        resizeSubviews(old);
    }
}

void View::setBounds(Rect bounds) {
    // Only the origin moving is a scroll: what the subviews show moves with it.
    const bool scroll = bounds.size == m_bounds.size;
    if (scroll && bounds.origin != m_bounds.origin) {
        const Point delta{bounds.origin.x - m_bounds.origin.x, bounds.origin.y - m_bounds.origin.y};
        drawing_cache::detail::markStale(*this, true);
        m_bounds = bounds;
        reportScroll(*this, delta);
        return;
    }
    auto report = [scroll](const View& v) {
        drawing_cache::detail::markStale(v, true);
        reportArea(v, scroll ? Change::Scroll : Change::Drawing);
    };
    report(*this);
    struct After {
        const View* v;
        decltype(report)& r;
        ~After() { r(*v); }
    } after{this, report};
    Size old = m_bounds.size;
    // The frame keeps its centre when the bounds change size.
    Point c = center();
    m_bounds = bounds;
    if (old != bounds.size) {
        m_origin = {c.x - bounds.size.width / 2, c.y - bounds.size.height / 2};
        m_needsLayout = true;
        m_needsDisplay = true;
        resizeSubviews(old);
    }
}

Point View::center() const { return {m_origin.x + m_bounds.size.width / 2, m_origin.y + m_bounds.size.height / 2}; }

void View::setCenter(Point c) {
    if (Animator::watching()) Animator::shared().willSet(*this, Animator::Property::Frame, presentationAlpha(), frame());
    moved(*this);
    m_origin = {c.x - m_bounds.size.width / 2, c.y - m_bounds.size.height / 2};
    moved(*this);
}

void View::resizeSubviews(Size old) {
    if (!m_autoresizesSubviews) return;
    double dw = m_bounds.size.width - old.width;
    double dh = m_bounds.size.height - old.height;
    // Share the change among the flexible parts of each axis, in proportion to their sizes, as
    // the platform does; with nothing flexible the view keeps its place from the top left.
    auto share = [](double delta, double margin1, double size, double margin2, bool f1, bool fs, bool f2, double& o1,
                    double& os) {
        double total = (f1 ? margin1 : 0) + (fs ? size : 0) + (f2 ? margin2 : 0);
        int flexible = int(f1) + int(fs) + int(f2);
        if (flexible == 0) return;
        auto part = [&](bool f, double v) {
            if (!f) return 0.0;
            return total > 0 ? delta * v / total : delta / flexible;
        };
        o1 = part(f1, margin1);
        os = part(fs, size);
    };
    for (auto& v : m_subviews) {
        uint32_t m = v->m_autoresizingMask;
        if (m == AutoresizingNone) continue;
        Rect f = v->frame();
        double dx = 0, dwid = 0, dy = 0, dhei = 0;
        share(dw, f.origin.x, f.size.width, old.width - f.origin.x - f.size.width, m & AutoresizingFlexibleLeftMargin,
              m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin, dx, dwid);
        share(dh, f.origin.y, f.size.height, old.height - f.origin.y - f.size.height,
              m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin,
              dy, dhei);
        v->setFrame(Rect(f.origin.x + dx, f.origin.y + dy, f.size.width + dwid, f.size.height + dhei));
    }
}

void View::attach(const std::shared_ptr<View>& view, size_t index) {
    if (!view || view.get() == this || isDescendantOfView(*view)) return;
    Window* oldWindow = view->window();
    if (oldWindow && oldWindow != window()) view->endEditingLeaving(*oldWindow);
    view->willMoveToSuperview(this);
    auto keep = view;  // removing it from an old superview must not free it
    if (auto old = view->superview()) {
        auto& s = old->m_subviews;
        s.erase(std::remove(s.begin(), s.end(), view), s.end());
    }
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = weak_from_this();
    view->adoptSubviewsAddedBeforeOwned();
    subviewsChanged();
    view->didMoveToSuperview();
    if (oldWindow != view->window()) view->notifyWindowChange();
    moved(*view);
}

void View::adoptSubviewsAddedBeforeOwned() {
    // A view that adds subviews in its constructor has no owner yet, so those subviews could not
    // learn their superview: without it they have no window, and their redraws never reach it.
    // They learn it here, once the view is placed and owned.
    for (auto& v : m_subviews)
        if (v->m_superview.expired()) {
            v->m_superview = weak_from_this();
            v->adoptSubviewsAddedBeforeOwned();
        }
}

void View::notifyWindowChange() {
    auto keep = shared_from_this();
    didMoveToWindow();
    auto subs = m_subviews;
    for (auto& v : subs) v->notifyWindowChange();
}

// A subview came or went: it reports its own area; this view lays out again. Its own drawing
// stands, so its area is not reported as changed (a row dealt into a list would have the whole
// list painted again): the empty report still has the host lay the window out, and whatever the
// layout moves reports where it went.
void View::subviewsChanged() {
    m_needsLayout = true;
    drawing_cache::detail::markStale(*this, true);
    reportArea(*this, Change::Layout);
}

void View::addSubview(const std::shared_ptr<View>& view) { attach(view, m_subviews.size()); }
void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, size_t index) { attach(view, index); }

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View& sibling) {
    for (size_t i = 0; i < m_subviews.size(); ++i)
        if (m_subviews[i].get() == &sibling) return attach(view, i);
    addSubview(view);
}

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View& sibling) {
    for (size_t i = 0; i < m_subviews.size(); ++i)
        if (m_subviews[i].get() == &sibling) return attach(view, i + 1);
    addSubview(view);
}

void View::endEditingLeaving(Window& window) {
    // Leaving a window ends editing in this view or any view inside it, as the platform does:
    // otherwise the window keeps sending keys and input-method text to a view nobody sees. A
    // responder that would refuse to resign cannot stay either.
    auto responder = window.firstResponder();
    if (!responder || (responder.get() != this && !responder->isDescendantOfView(*this))) return;
    if (!responder->resignFirstResponder() && window.firstResponder() == responder) {
        window.setFirstResponder({});
        responder->didResignFirstResponder();
    }
}

void View::removeFromSuperview() {
    auto sup = superview();
    if (!sup) return;
    auto keep = shared_from_this();
    Window* oldWindow = window();
    moved(*this);
    if (oldWindow) endEditingLeaving(*oldWindow);
    willMoveToSuperview(nullptr);
    auto& s = sup->m_subviews;
    s.erase(std::remove_if(s.begin(), s.end(), [this](const auto& v) { return v.get() == this; }), s.end());
    m_superview.reset();
    sup->subviewsChanged();
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange();
}

void View::bringSubviewToFront(const View& view) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == m_subviews.end()) return;
    auto v = *it;
    m_subviews.erase(it);
    m_subviews.push_back(v);
    moved(*v);
}

void View::sendSubviewToBack(const View& view) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == m_subviews.end()) return;
    auto v = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), v);
    moved(*v);
}

bool View::isDescendantOfView(const View& view) const {
    for (const View* v = this; v; v = v->m_superview.lock().get())
        if (v == &view) return true;
    return false;
}

Window* View::window() const {
    const View* v = this;
    while (true) {
        if (auto w = dynamic_cast<const Window*>(v)) return const_cast<Window*>(w);
        auto sup = v->m_superview.lock();
        if (!sup) return nullptr;
        v = sup.get();
    }
}

void View::setBackgroundColor(std::optional<Color> color) {
    // Cells set their colours each time they are dealt out: the same colour paints nothing new.
    if (color == m_backgroundColor) return;
    m_backgroundColor = std::move(color);
    setNeedsDisplay();
}

void View::setCornerRadius(double r) {
    m_cornerRadius = std::max(0.0, r);
    setNeedsDisplay();
}

void View::setBorderWidth(double width) {
    m_borderWidth = std::max(0.0, width);
    setNeedsDisplay();
}

void View::setBorderColor(Color color) {
    m_borderColor = color;
    setNeedsDisplay();
}

void View::setAlpha(double alpha) {
    if (Animator::watching()) Animator::shared().willSet(*this, Animator::Property::Alpha, presentationAlpha(), frame());
    alpha = std::clamp(alpha, 0.0, 1.0);
    // The same alpha shows the same: nothing to paint (a running fade the call takes over reports
    // its own change above).
    if (alpha == m_alpha) return;
    m_alpha = alpha;
    ++m_looks;
    moved(*this);
}

void View::setPresentationAlpha(std::optional<double> alpha) {
    if (alpha) alpha = std::clamp(*alpha, 0.0, 1.0);
    if (alpha == m_presentationAlpha) return;
    m_presentationAlpha = alpha;
    moved(*this);
}

void View::setHidden(bool hidden) {
    if (hidden && !m_hidden && isFirstResponder()) resignFirstResponder();
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    ++m_looks;
    moved(*this);
}

Color View::tintColor() const {
    for (const View* v = this; v; v = v->m_superview.lock().get())
        if (v->m_tintColor) return *v->m_tintColor;
    return Color::rgb(0, 122 / 255.0, 1);
}

std::shared_ptr<View> View::viewWithTag(int64_t tag) {
    if (m_tag == tag) return shared_from_this();
    for (auto& v : m_subviews)
        if (auto found = v->viewWithTag(tag)) return found;
    return nullptr;
}

void View::layoutSubviews() {}

void View::layoutIfNeeded() {
    auto keep = shared_from_this();
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    auto subs = m_subviews;
    for (auto& v : subs) v->layoutIfNeeded();
}

void View::sizeToFit() {
    Size s = sizeThatFits(m_bounds.size);
    setFrame(Rect(m_origin.x, m_origin.y, s.width, s.height));
}

void View::drawRect(Context&, Rect) {}

namespace {
// Whether what the view and its subtree paint can fall in `area` (in its superview's bounds
// coordinates). A view paints within its bounds; subviews of a view that does not clip may reach
// beyond them, so those are looked at only when the view itself misses the area.
bool reachesArea(const View& v, Rect area) {
    if (v.isHidden()) return false;
    const Rect f = v.frame();
    if (f.intersects(area)) return true;
    if (v.clipsToBounds() || v.subviews().empty()) return false;
    const Rect b = v.bounds();
    const Rect inner(area.origin.x - f.origin.x + b.origin.x, area.origin.y - f.origin.y + b.origin.y, area.size.width,
                     area.size.height);
    for (const auto& s : v.subviews())
        if (reachesArea(*s, inner)) return true;
    return false;
}
}  // namespace

namespace {
struct PaintFromState {
    const View* occluder = nullptr;
    const Context* context = nullptr;
    bool reached = false;
};
PaintFromState& paintFrom() {
    static PaintFromState state;
    return state;
}
}  // namespace

View::PaintFrom::PaintFrom(const View& occluder, const Context& context) {
    paintFrom() = {&occluder, &context, false};
}

View::PaintFrom::~PaintFrom() { paintFrom() = {}; }

void View::display(Context& ctx) {
    const double drawnAlpha = presentationAlpha();
    if (m_hidden || drawnAlpha <= 0) return;
    // Under the occluder: nothing of this view shows unless it holds the occluder, and then only
    // its subviews and its border.
    auto& from = paintFrom();
    bool underneath = false;
    if (from.occluder && !from.reached && &ctx == from.context) {
        if (this == from.occluder) {
            from.reached = true;
        } else {
            if (!from.occluder->isDescendantOfView(*this)) return;
            underneath = true;
        }
    }
    if (!underneath && drawing_cache::detail::displayCached(*this, ctx, drawnAlpha)) return;
    // Painting its own cache, a view draws opaque; its alpha applies when the cache is copied.
    const double alpha = drawing_cache::detail::isPainting(*this) ? 1 : drawnAlpha;
    ctx.save();
    if (alpha < 1) ctx.setAlpha(ctx.alpha() * alpha);
    const Rect outline(0, 0, m_bounds.size.width, m_bounds.size.height);
    if (m_clipsToBounds) {
        if (m_cornerRadius > 0)
            ctx.clipToRoundedRect(outline, m_cornerRadius);
        else
            ctx.clipToRect(outline);
    }
    ctx.translate(-m_bounds.origin.x, -m_bounds.origin.y);
    if (underneath) {
        // Nothing of its own drawing shows: straight to the subviews.
    } else if (m_backgroundColor && m_backgroundColor->alpha() > 0) {
        if (m_cornerRadius > 0) {
            ctx.save();
            ctx.setFillColor(*m_backgroundColor);
            ctx.fillRoundedRect(m_bounds, m_cornerRadius);
            ctx.restore();
        } else {
            ctx.fillRect(m_bounds, *m_backgroundColor);
        }
    }
    if (!underneath) {
        drawRect(ctx, m_bounds);
        m_needsDisplay = false;
    }
    // Subviews wholly outside the clip (rows scrolled away, or outside the area being repainted)
    // are not visited at all.
    const Rect clip = ctx.clipBoundingBox();
    auto subs = m_subviews;
    for (auto& v : subs) {
        if (!reachesArea(*v, clip)) continue;
        ctx.save();
        ctx.translate(v->m_origin.x, v->m_origin.y);
        v->display(ctx);
        ctx.restore();
    }
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        // Stroked on the centre line half a width inside, so the outer edge meets the outline.
        ctx.translate(m_bounds.origin.x, m_bounds.origin.y);
        const double half = std::min(m_borderWidth, std::min(outline.width(), outline.height()) / 2) / 2;
        ctx.setStrokeColor(m_borderColor);
        ctx.setLineWidth(half * 2);
        const Rect line(half, half, outline.width() - 2 * half, outline.height() - 2 * half);
        if (m_cornerRadius > 0)
            ctx.strokeRoundedRect(line, std::max(0.0, m_cornerRadius - half));
        else
            ctx.strokeRect(line);
    }
    ctx.restore();
}

// Window coordinates of a point in this view's bounds.
static Point toWindow(const View* v, Point p) {
    for (; v; v = v->superview().get()) {
        Rect f = v->frame();
        Rect b = v->bounds();
        if (dynamic_cast<const Window*>(v)) {
            p = {p.x - b.origin.x, p.y - b.origin.y};
            break;
        }
        p = {p.x - b.origin.x + f.origin.x, p.y - b.origin.y + f.origin.y};
    }
    return p;
}

static Point fromWindow(const View* v, Point p) {
    std::vector<const View*> chain;
    for (; v; v = v->superview().get()) {
        chain.push_back(v);
        if (dynamic_cast<const Window*>(v)) break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* c = *it;
        Rect b = c->bounds();
        if (dynamic_cast<const Window*>(c)) {
            p = {p.x + b.origin.x, p.y + b.origin.y};
            continue;
        }
        Rect f = c->frame();
        p = {p.x - f.origin.x + b.origin.x, p.y - f.origin.y + b.origin.y};
    }
    return p;
}

Point View::convertPointToView(Point point, const View* view) const {
    Point w = toWindow(this, point);
    return view ? fromWindow(view, w) : w;
}

Point View::convertPointFromView(Point point, const View* view) const {
    Point w = view ? toWindow(view, point) : point;
    return fromWindow(this, w);
}

Rect View::convertRectToView(Rect rect, const View* view) const {
    Point o = convertPointToView(rect.origin, view);
    return Rect(o.x, o.y, rect.size.width, rect.size.height);
}

Rect View::convertRectFromView(Rect rect, const View* view) const {
    Point o = convertPointFromView(rect.origin, view);
    return Rect(o.x, o.y, rect.size.width, rect.size.height);
}

bool View::pointInside(Point p) const { return m_bounds.contains(p); }

std::shared_ptr<View> View::hitTest(Point p) {
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01) return nullptr;
    if (!pointInside(p)) return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto& v = *it;
        Point local = {p.x - v->m_origin.x + v->m_bounds.origin.x, p.y - v->m_origin.y + v->m_bounds.origin.y};
        if (auto hit = v->hitTest(local)) return hit;
    }
    return shared_from_this();
}

void View::touchesBegan(const Touch& t) {
    if (auto s = superview()) s->touchesBegan(t);
}
void View::touchesMoved(const Touch& t) {
    if (auto s = superview()) s->touchesMoved(t);
}
void View::touchesEnded(const Touch& t) {
    if (auto s = superview()) s->touchesEnded(t);
}
void View::touchesCancelled(const Touch& t) {
    if (auto s = superview()) s->touchesCancelled(t);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& r) {
    if (!r) return;
    if (auto old = r->view()) old->removeGestureRecognizer(*r);
    m_gestureRecognizers.push_back(r);
    r->setView(weak_from_this());
}

void View::removeGestureRecognizer(const GestureRecognizer& r) {
    auto& g = m_gestureRecognizers;
    auto it = std::find_if(g.begin(), g.end(), [&](const auto& x) { return x.get() == &r; });
    if (it == g.end()) return;
    auto keep = *it;
    g.erase(it);
    keep->setView({});
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Window* w = window();
    if (!w) return false;
    if (isFirstResponder()) return true;
    if (!shouldBecomeFirstResponder()) return false;
    if (auto current = w->firstResponder())
        if (!current->resignFirstResponder()) return false;
    w->setFirstResponder(weak_from_this());
    didBecomeFirstResponder();
    return true;
}

bool View::resignFirstResponder() {
    Window* w = window();
    if (!w || w->firstResponder().get() != this) return true;
    if (!shouldResignFirstResponder()) return false;
    w->setFirstResponder({});
    didResignFirstResponder();
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder().get() == this;
}

namespace {
std::vector<AnimationRecord>& animationRecords() {
    static std::vector<AnimationRecord> r;
    static const bool registered = (singletons::registerReset("kit::AnimationLog", [] { r.clear(); }), true);
    (void)registered;
    return r;
}

void finishOnNextTurn(std::function<void(bool)> completion) {
    if (!completion) return;
    RunLoop::main().post([c = std::move(completion)] { c(true); });
}
}  // namespace

const std::vector<AnimationRecord>& AnimationLog::records() { return animationRecords(); }
void AnimationLog::record(AnimationRecord r) { animationRecords().push_back(std::move(r)); }
void AnimationLog::clear() { animationRecords().clear(); }

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, animations, std::move(completion));
}

void View::animateWithDuration(double duration, double delay, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    AnimationLog::record({duration, delay, "animate"});
    if (Animator::shared().canAnimate()) {
        Animator::shared().animate(duration, delay, animations, std::move(completion));
        return;
    }
    if (animations) animations();
    finishOnNextTurn(std::move(completion));
}

void View::transitionWithView(const std::shared_ptr<View>&, double duration, const std::function<void()>& animations,
                              std::function<void(bool)> completion) {
    AnimationLog::record({duration, 0, "transition"});
    if (Animator::shared().canAnimate()) {
        Animator::shared().animate(duration, 0, animations, std::move(completion));
        return;
    }
    if (animations) animations();
    finishOnNextTurn(std::move(completion));
}

}  // namespace kit
