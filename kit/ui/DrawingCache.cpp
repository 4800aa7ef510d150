#include "kit/ui/DrawingCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "kit/graphics/CairoContext.h"
#include "kit/ui/View.h"

namespace kit::drawing_cache {

namespace {

struct Entry {
    std::shared_ptr<CairoContext> surface;
    Size size;
    double scale = 0;
    bool stale = true;
    bool painting = false;
    uint64_t renders = 0;
};

// Views are main-thread objects; the table only holds the few views that asked for a cache.
std::unordered_map<const View*, Entry>& entries() {
    static std::unordered_map<const View*, Entry> table;
    return table;
}

Entry* find(const View& view) {
    auto& table = entries();
    if (table.empty()) return nullptr;
    auto it = table.find(&view);
    return it == table.end() ? nullptr : &it->second;
}

// Device pixels per point of the context (the target surface's own device scale included).
double deviceScale(cairo_t* cr) {
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    return std::hypot(dx, dy) * sx;
}

// Copies the surface with its top left at the current origin, snapped to whole device pixels so a
// surface drawn at this scale is copied rather than resampled.
void paint(cairo_t* cr, const Entry& e, double alpha) {
    cairo_surface_t* source = cairo_get_target(e.surface->cairo());
    cairo_surface_flush(source);
    const double s = e.scale;
    double ox = 0, oy = 0;
    cairo_user_to_device(cr, &ox, &oy);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    const double shiftX = (std::round(ox * sx) - ox * sx) / s, shiftY = (std::round(oy * sy) - oy * sy) / s;
    cairo_save(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, s, s);
    cairo_matrix_translate(&m, -shiftX, -shiftY);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, shiftX, shiftY, e.size.width, e.size.height);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, std::clamp(alpha, 0.0, 1.0));
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

}  // namespace

void setEnabled(View& view, bool on) {
    if (on) {
        entries().try_emplace(&view);
    } else {
        entries().erase(&view);
    }
}

bool isEnabled(const View& view) { return find(view) != nullptr; }

void discard(View& view) {
    if (Entry* e = find(view)) {
        e->surface.reset();
        e->stale = true;
    }
}

uint64_t renderCount(const View& view) {
    const Entry* e = find(view);
    return e ? e->renders : 0;
}

namespace detail {

void markStale(const View& view, bool self) {
    if (entries().empty()) return;
    std::shared_ptr<View> up;
    const View* v = &view;
    if (!self) {
        up = view.superview();
        v = up.get();
    }
    while (v) {
        if (Entry* e = find(*v)) {
            e->stale = true;
        }
        up = v->superview();
        v = up.get();
    }
}

void forget(const View& view) {
    if (!entries().empty()) entries().erase(&view);
}

bool isPainting(const View& view) {
    const Entry* e = find(view);
    return e && e->painting;
}

bool displayCached(View& view, Context& context, double alpha) {
    Entry* e = find(view);
    if (!e || e->painting) return false;
    auto* pixels = dynamic_cast<CairoContext*>(&context);
    const Size size = view.bounds().size;
    if (!pixels || size.width <= 0 || size.height <= 0) return false;
    const double scale = deviceScale(pixels->cairo());
    const bool fits = e->surface && e->size == size && e->scale == scale;
    if (!fits || e->stale) {
        if (fits) {
            cairo_t* cr = e->surface->cairo();
            cairo_save(cr);
            cairo_reset_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_restore(cr);
        } else {
            e->surface = std::make_shared<CairoContext>(size.width, size.height, scale);
            e->size = size;
            e->scale = scale;
        }
        e->painting = true;
        const auto surface = e->surface;
        view.display(*surface);
        // The view may have turned its cache off while drawing.
        e = find(view);
        if (!e) return true;
        e->painting = false;
        // What the subtree changed while it drew (a row handing its colours to its text before the text
        // draws) is in this painting already.
        e->stale = false;
        ++e->renders;
    }
    if (e->surface) paint(pixels->cairo(), *e, alpha * pixels->alpha());
    return true;
}

}  // namespace detail

}  // namespace kit::drawing_cache
