#include "kit/ui/DrawingCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Singletons.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/View.h"

namespace kit::drawing_cache {

namespace {

// A cache's surface is a little taller than its view, in steps of kHeightStep device pixels, so a
// row whose height changes a little keeps its surface and rows of similar heights can take each
// other's. Surfaces let go (a row gone back to its table's reuse pool, a view resized or destroyed)
// wait in a small pool for the next view of that width: making and freeing a picture-sized block
// for every row that scrolls in costs more than drawing the row (fresh pages are faulted in and
// cleared, and every unmap stalls the other threads).
constexpr int kHeightStep = 32;
constexpr size_t kSpareLimit = size_t(12) << 20;

struct SurfaceShape {
    int width = 0, height = 0;  // device pixels, the height in whole steps
    double scale = 0;
    bool operator==(const SurfaceShape&) const = default;
};

SurfaceShape shapeFor(Size size, double scale) {
    const int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    return {w, (h + kHeightStep - 1) / kHeightStep * kHeightStep, scale};
}

// The device pixels, from the top left, that a view's drawing covers whole with opaque paint before
// anything else draws: its background, when that is opaque and square-cornered. Whatever a surface
// held there is painted over, so only the rest needs clearing when the surface is reused.
struct OpaqueCover {
    int width = 0, height = 0;
};

OpaqueCover opaqueCover(const View& view, Size size, double scale) {
    const auto& background = view.backgroundColor();
    if (!background || background->alpha() < 1 || view.cornerRadius() > 0) return {};
    // A pixel the edge cuts through is only partly painted: it is cleared with the rest.
    return {static_cast<int>(std::floor(size.width * scale)), static_cast<int>(std::floor(size.height * scale))};
}

struct Spare {
    std::shared_ptr<CairoContext> surface;
    SurfaceShape shape;
    size_t bytes() const { return size_t(shape.width) * size_t(shape.height) * 4; }
};

// Most recently let go last.
struct SparePool {
    std::deque<Spare> spares;
    size_t bytes = 0;
    uint64_t made = 0;
    Token memoryWarning;  // a memory warning frees the surfaces waiting
};

// Leaked on purpose: its observer token must not outlive the notification centre at exit.
SparePool& sparePool() {
    static SparePool* pool = [] {
        auto* made = new SparePool;
        // A fresh start (tests) empties the pool, and the notification centre forgets its observers:
        // the pool watches again when it next keeps a surface.
        singletons::registerReset("DrawingCache.spares", [made] {
            dropSpareSurfaces();
            made->memoryWarning.detach();
        });
        return made;
    }();
    return *pool;
}

void watchForMemoryWarnings(SparePool& pool) {
    if (pool.memoryWarning) return;
    pool.memoryWarning = NotificationCenter::defaultCenter().addObserver(
        &pool, "memoryWarning", [](const Notification&) { dropSpareSurfaces(); });
}

void letGo(std::shared_ptr<CairoContext> surface, SurfaceShape shape) {
    // Only a surface nothing else holds can be drawn over; one still shared is simply dropped.
    if (!surface || surface.use_count() > 1) return;
    Spare spare{std::move(surface), shape};
    auto& pool = sparePool();
    if (spare.bytes() > kSpareLimit) return;
    watchForMemoryWarnings(pool);
    pool.bytes += spare.bytes();
    pool.spares.push_back(std::move(spare));
    while (pool.bytes > kSpareLimit) {
        pool.bytes -= pool.spares.front().bytes();
        pool.spares.pop_front();
    }
}

// A surface that served another drawing, made ready for the next: cleared except for the device
// pixels `opaque` covers, which the view's own background paints over whole.
void prepare(CairoContext& surface, const OpaqueCover& opaque) { surface.clearForReuse(opaque.width, opaque.height); }

std::shared_ptr<CairoContext> take(SurfaceShape shape, const OpaqueCover& opaque) {
    auto& pool = sparePool();
    for (auto it = pool.spares.rbegin(); it != pool.spares.rend(); ++it) {
        if (!(it->shape == shape)) continue;
        auto surface = std::move(it->surface);
        pool.bytes -= it->bytes();
        pool.spares.erase(std::next(it).base());
        prepare(*surface, opaque);
        return surface;
    }
    ++pool.made;
    // A new image surface starts transparent.
    return std::make_shared<CairoContext>(CairoContext::Pixels{shape.width, shape.height}, shape.scale);
}

struct Entry {
    std::shared_ptr<CairoContext> surface;
    SurfaceShape shape;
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
    } else if (Entry* e = find(view)) {
        letGo(std::move(e->surface), e->shape);
        entries().erase(&view);
    }
}

bool isEnabled(const View& view) { return find(view) != nullptr; }

void discard(View& view) {
    if (Entry* e = find(view)) {
        letGo(std::move(e->surface), e->shape);
        e->surface.reset();
        e->stale = true;
    }
}

SurfaceStats surfaceStats() {
    const auto& pool = sparePool();
    return {pool.made, pool.spares.size(), pool.bytes};
}

void dropSpareSurfaces() {
    auto& pool = sparePool();
    pool.spares.clear();
    pool.bytes = 0;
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
    if (Entry* e = find(view)) {
        letGo(std::move(e->surface), e->shape);
        entries().erase(&view);
    }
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
    const SurfaceShape shape = shapeFor(size, scale);
    const bool fits = e->surface && e->shape == shape;
    if (!fits || e->stale || e->size != size) {
        const OpaqueCover opaque = opaqueCover(view, size, scale);
        if (fits) {
            prepare(*e->surface, opaque);
        } else {
            letGo(std::move(e->surface), e->shape);
            e->surface = take(shape, opaque);
            e->shape = shape;
        }
        e->size = size;
        e->scale = scale;
        // The surface may be a little taller than the view: what the subtree draws below it is cut
        // off here as it would be at the view's own size.
        cairo_t* cr = e->surface->cairo();
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, size.width, size.height);
        cairo_clip(cr);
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
