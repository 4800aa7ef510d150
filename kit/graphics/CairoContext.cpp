/*
 * Draws shapes, gradients, images and text through a cairo context, either on an image surface
 * created here or on a context handed in. Cairo keeps the matrix, clip and line width while
 * m_state keeps the fill, stroke, shadow and alpha, so save and restore must move both stacks
 * together. Shape fills, strokes and text runs go through withShadow, which can run the same paint
 * step twice. Upright images under an unrotated matrix can be drawn from copies at device size,
 * which a mutex-guarded cache shares between contexts.
 */
#include "kit/graphics/CairoContext.h"

#include <sys/mman.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

#include "kit/graphics/PangoSupport.h"
#include "kit/graphics/TextFrame.h"

namespace kit {

namespace ps = pango_support;

// Creates an image surface whose memory, from 256 KiB up, is mapped and populated in one call, so
// drawing does not fault its pages in one by one. Smaller sizes and failed mappings use cairo's
// own allocation. A 1000 x 100 surface has a stride of 4000 and 400000 bytes, so it is mapped. The
// caller owns the returned reference.
cairo_surface_t* createPrefaultedImageSurface(bool opaque, int pixelWidth, int pixelHeight) {
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    const int stride = cairo_format_stride_for_width(format, pixelWidth);
    // The stride is -1 for a width cairo cannot handle. Counting that as zero bytes sends it to
    // the plain path, where cairo reports the error through the surface's status.
    const size_t bytes = stride > 0 && pixelHeight > 0 ? size_t(stride) * size_t(pixelHeight) : 0;
    // Below this the faults are few and the allocator's memory is often warm already.
    constexpr size_t kPrefaultFrom = 256 * 1024;
    if (bytes < kPrefaultFrom) return cairo_image_surface_create(format, pixelWidth, pixelHeight);
    void* pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pixels == MAP_FAILED) return cairo_image_surface_create(format, pixelWidth, pixelHeight);
    // Fresh anonymous pages are zero: transparent, or black where opaque, as cairo's own surfaces start.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), format, pixelWidth, pixelHeight, stride);
    struct Mapping {
        void* pixels;
        size_t bytes;
    };
    // Cairo tells user data keys apart by address, so this must be one static object.
    static const cairo_user_data_key_t kMapping{};
    // A surface made over foreign memory does not free it. Hanging the mapping on the surface as
    // user data unmaps the pages when the last reference goes, whoever holds it.
    auto* mapping = new Mapping{pixels, bytes};
    const auto unmap = [](void* data) {
        auto* m = static_cast<Mapping*>(data);
        ::munmap(m->pixels, m->bytes);
        delete m;
    };
    // When attaching fails cairo does not take over the mapping, so it is released by hand, after
    // the surface that points into it.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kMapping, mapping, unmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        unmap(mapping);
        return cairo_image_surface_create(format, pixelWidth, pixelHeight);
    }
    return surface;
}

CairoContext::CairoContext(double width, double height, double scale) {
    // Written as a negation so that NaN falls back to 1 along with zero and negative scales.
    if (!(scale > 0)) scale = 1;
    // A width of 100.4 at scale 2 gives 200.8, rounded to 201 pixels.
    int pw = std::max(1, static_cast<int>(std::lround(width * scale)));
    int ph = std::max(1, static_cast<int>(std::lround(height * scale)));
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    m_cr = cairo_create(m_surface);
    m_scale = scale;
    cairo_scale(m_cr, scale, scale);
    ps::prepareCairo(m_cr);
}

// The size is already in device pixels here, so scale changes only the matrix and not the bitmap's
// dimensions.
CairoContext::CairoContext(Pixels pixels, double scale) {
    if (!(scale > 0)) scale = 1;
    // Not mapped at once: drawing caches come and go with each new size while a photo is zoomed, and
    // a fresh mapping each time (pages zeroed by the kernel, unmapped again) costs more than the
    // allocator's reused memory.
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, pixels.width), std::max(1, pixels.height));
    m_cr = cairo_create(m_surface);
    m_scale = scale;
    cairo_scale(m_cr, scale, scale);
    ps::prepareCairo(m_cr);
}

void CairoContext::clearForReuse() { clearForReuse(0, 0); }

// Returns the context to its starting state but keeps the pixels of a top-left block, measured in
// device pixels; 0, 0 keeps nothing. Without a surface of its own the context is left untouched.
void CairoContext::clearForReuse(int keepWidth, int keepHeight) {
    if (!m_surface) return;
    // A new cairo context drops the old clip, matrix, path and any saves still open, which could
    // not be reset one by one: a clip can only be undone by restoring a matching save.
    cairo_destroy(m_cr);
    m_cr = cairo_create(m_surface);
    const int w = cairo_image_surface_get_width(m_surface), h = cairo_image_surface_get_height(m_surface);
    keepWidth = std::clamp(keepWidth, 0, w);
    keepHeight = std::clamp(keepHeight, 0, h);
    // This runs before the scale is applied, so the rectangles are in device pixels. Keeping 150 x
    // 80 of 200 x 100 clears 50 x 100 on the right and 150 x 20 below.
    if (keepWidth < w || keepHeight < h) {
        cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
        if (keepWidth == 0 || keepHeight == 0) {
            cairo_paint(m_cr);
        } else {
            // The strip right of the kept block, full height, and the one under it.
            cairo_rectangle(m_cr, keepWidth, 0, w - keepWidth, h);
            cairo_rectangle(m_cr, 0, keepHeight, keepWidth, h - keepHeight);
            cairo_fill(m_cr);
        }
        cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    }
    cairo_scale(m_cr, m_scale, m_scale);
    ps::prepareCairo(m_cr);
    // The new cairo context has no saved states, so m_stack must be emptied too, or a later
    // restore would pop one side without the other.
    m_state = State{};
    m_stack.clear();
}

// Takes its own reference, which the destructor gives back, so the caller's context outlives this
// object. The caller's matrix and clip stay in force.
CairoContext::CairoContext(cairo_t* cr) : m_cr(cairo_reference(cr)) { ps::prepareCairo(m_cr); }

CairoContext::~CairoContext() {
    cairo_destroy(m_cr);
    if (m_surface) cairo_surface_destroy(m_surface);
}

namespace {

// The borrowed target surface, or null when it does not hold pixels in memory. The pixel readers
// then answer 0, null or false.
cairo_surface_t* imageTarget(cairo_t* cr) {
    cairo_surface_t* s = cairo_get_target(cr);
    return cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE ? s : nullptr;
}

// Adds the outline to the path without painting it. The radius is limited to half the shorter
// side: 50 on a 100 x 20 rectangle becomes 10, which gives round ends. Each arc is joined to the
// one before by the straight line cairo_arc adds.
void roundedRectPath(cairo_t* cr, Rect r, double radius) {
    r = r.standardized();
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    // Without this, cairo_arc would draw a line from an earlier current point to the first corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, Rect r) {
    r = r.standardized();
    // A zero scale would make the matrix singular and put the cairo context into a lasting error
    // state.
    if (r.width() <= 0 || r.height() <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, r.minX() + r.width() / 2, r.minY() + r.height() / 2);
    cairo_scale(cr, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    // The path keeps its shape when the matrix goes back, and a later stroke then has an even
    // width instead of one stretched with the ellipse.
    cairo_restore(cr);
}

}  // namespace

int CairoContext::pixelWidth() const {
    cairo_surface_t* s = imageTarget(m_cr);
    return s ? cairo_image_surface_get_width(s) : 0;
}

int CairoContext::pixelHeight() const {
    cairo_surface_t* s = imageTarget(m_cr);
    return s ? cairo_image_surface_get_height(s) : 0;
}

// Reads one device pixel, ignoring the matrix, and returns it as unpremultiplied ARGB. Coordinates
// outside the surface give 0, the same as a fully transparent pixel.
uint32_t CairoContext::pixelAt(int x, int y) const {
    cairo_surface_t* s = imageTarget(m_cr);
    if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return 0;
    // Pending drawing must reach memory before the bytes are read directly.
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    uint32_t a = p >> 24;
    if (a == 0) return 0;
    // Undoes the premultiplication with rounding: alpha 128 and a stored 64 give (16320 + 64) /
    // 128 = 128. The limit of 255 keeps a channel larger than its alpha from spilling into the
    // next one.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | un((p >> 16) & 0xff) << 16 | un((p >> 8) & 0xff) << 8 | un(p & 0xff);
}

std::shared_ptr<Image> CairoContext::makeImage() const {
    cairo_surface_t* s = imageTarget(m_cr);
    if (!s) return nullptr;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, s, 0, 0);
    // Replaces the pixels, alpha included, instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto img = Image::fromSurface(copy);
    cairo_surface_destroy(copy);
    return img;
}

std::vector<uint8_t> CairoContext::pngData() const {
    auto img = makeImage();
    return img ? img->pngData() : std::vector<uint8_t>{};
}

// Writes the target surface straight to the file, without the copy that pngData makes through
// makeImage.
bool CairoContext::writePNG(const std::string& path) const {
    cairo_surface_t* s = imageTarget(m_cr);
    if (!s) return false;
    cairo_surface_flush(s);
    return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- state ----

void CairoContext::save() {
    // The current path belongs to neither stack, so it survives a save and restore unchanged.
    cairo_save(m_cr);
    m_stack.push_back(m_state);
}

void CairoContext::restore() {
    if (m_stack.empty()) return;  // unbalanced restore: ignored, as the platform only logs it
    cairo_restore(m_cr);
    m_state = m_stack.back();
    m_stack.pop_back();
}

void CairoContext::translate(double tx, double ty) { cairo_translate(m_cr, tx, ty); }
void CairoContext::scale(double sx, double sy) {
    if (sx == 0 || sy == 0) return;  // Cairo refuses a singular matrix for good
    cairo_scale(m_cr, sx, sy);
}
void CairoContext::rotate(double radians) { cairo_rotate(m_cr, radians); }

void CairoContext::concat(const AffineTransform& t) {
    // A determinant near zero means the matrix cannot be inverted, which cairo treats as a
    // permanent error, so the whole transform is ignored.
    if (std::fabs(t.a * t.d - t.b * t.c) < 1e-12) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cr, &m);
}

AffineTransform CairoContext::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    // The result maps to device space and includes the base scale from the constructors. Cairo's
    // xx, yx, xy, yy stand for a, b, c, d in that order.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Intersects with the clip already set, so the area can only shrink until a restore. A path being
// built is discarded.
void CairoContext::clipToRect(Rect rect) {
    Rect r = rect.standardized();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_clip(m_cr);
}

void CairoContext::clipToRoundedRect(Rect rect, double radius) {
    cairo_new_path(m_cr);
    roundedRectPath(m_cr, rect, radius);
    cairo_clip(m_cr);
}

// In user coordinates under the current matrix, so the same clip reports different numbers after a
// scale or translation.
Rect CairoContext::clipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void CairoContext::setLineWidth(double width) { cairo_set_line_width(m_cr, std::max(0.0, width)); }
double CairoContext::lineWidth() const { return cairo_get_line_width(m_cr); }

// ---- painting ----

void CairoContext::setSource(Color color) {
    // The context's alpha is multiplied in at paint time: a colour at 0.5 under an alpha of 0.5 is
    // painted at 0.25. Shadow colours go through here too.
    cairo_set_source_rgba(m_cr, color.red(), color.green(), color.blue(), color.alpha() * m_state.alpha);
}

// The shadow is painted as the shape again in the shadow colour, offset; its blur is not
// reproduced (the interface only uses one-point shadows under text).
template <class Paint> void CairoContext::withShadow(Paint&& paint) {
    // A missing or fully transparent shadow costs no second paint.
    if (m_state.shadow.color && m_state.shadow.color->alpha() > 0) {
        cairo_save(m_cr);
        // The offset is in user space, so it scales and turns with the current matrix.
        cairo_translate(m_cr, m_state.shadow.offset.width, m_state.shadow.offset.height);
        // The shadow goes first so that the shape covers it. As paint may run twice, it has to set
        // its source and rebuild its path each time, because cairo's fill and stroke consume the
        // path.
        paint(true);
        cairo_restore(m_cr);
    }
    paint(false);
}

void CairoContext::fillRect(Rect rect) {
    Rect r = rect.standardized();
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.fill);
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
        cairo_fill(m_cr);
    });
}

// The line is centred on the edge, so a width of 2 reaches 1 unit outside the rectangle.
void CairoContext::strokeRect(Rect rect) {
    Rect r = rect.standardized();
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.stroke);
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
        cairo_stroke(m_cr);
    });
}

// Makes the area transparent within the clip. Fill colour, alpha and shadow play no part.
void CairoContext::clearRect(Rect rect) {
    Rect r = rect.standardized();
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void CairoContext::fillRoundedRect(Rect rect, double radius) {
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.fill);
        cairo_new_path(m_cr);
        roundedRectPath(m_cr, rect, radius);
        cairo_fill(m_cr);
    });
}

void CairoContext::strokeRoundedRect(Rect rect, double radius) {
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.stroke);
        cairo_new_path(m_cr);
        roundedRectPath(m_cr, rect, radius);
        cairo_stroke(m_cr);
    });
}

// An empty rectangle adds no path, so nothing is painted.
void CairoContext::fillEllipse(Rect rect) {
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.fill);
        cairo_new_path(m_cr);
        ellipsePath(m_cr, rect);
        cairo_fill(m_cr);
    });
}

void CairoContext::strokeEllipse(Rect rect) {
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.stroke);
        cairo_new_path(m_cr);
        ellipsePath(m_cr, rect);
        cairo_stroke(m_cr);
    });
}

void CairoContext::beginPath() { cairo_new_path(m_cr); }
void CairoContext::moveTo(Point p) { cairo_move_to(m_cr, p.x, p.y); }
void CairoContext::lineTo(Point p) {
    if (!cairo_has_current_point(m_cr)) cairo_move_to(m_cr, p.x, p.y);
    cairo_line_to(m_cr, p.x, p.y);
}
void CairoContext::curveTo(Point c1, Point c2, Point end) { cairo_curve_to(m_cr, c1.x, c1.y, c2.x, c2.y, end.x, end.y); }

void CairoContext::quadCurveTo(Point c, Point end) {
    // With no current point the curve starts at its control point, the same place cairo_curve_to
    // would start from.
    double x0 = c.x, y0 = c.y;
    if (cairo_has_current_point(m_cr)) cairo_get_current_point(m_cr, &x0, &y0);
    // The cubic with the same shape: control points two thirds of the way to the quadratic's.
    cairo_curve_to(m_cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0), end.x + 2.0 / 3 * (c.x - end.x),
                   end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
}

// cairo_arc runs through growing angles and cairo_arc_negative through falling ones. With y down
// growing angles look clockwise on screen, so the flag has its literal sense only where y points
// up. A current point is joined to the arc's start by a line.
void CairoContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    if (clockwise)
        cairo_arc_negative(m_cr, center.x, center.y, radius, startAngle, endAngle);
    else
        cairo_arc(m_cr, center.x, center.y, radius, startAngle, endAngle);
}

void CairoContext::addRect(Rect rect) {
    Rect r = rect.standardized();
    cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
}

void CairoContext::closePath() {
    if (cairo_has_current_point(m_cr)) cairo_close_path(m_cr);
}

void CairoContext::fillPath() {
    // Filling consumes the path and a shadow needs it twice, so a copy is replayed for each paint.
    // The copy is in user coordinates, which lets the shadow's offset move it. The path is empty
    // afterwards.
    cairo_path_t* path = cairo_copy_path(m_cr);
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.fill);
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        cairo_fill(m_cr);
    });
    cairo_path_destroy(path);
}

void CairoContext::strokePath() {
    // Copied for the same reason as in fillPath. The line width is read when stroking, so it may
    // be set after the path is built.
    cairo_path_t* path = cairo_copy_path(m_cr);
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : m_state.stroke);
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        cairo_stroke(m_cr);
    });
    cairo_path_destroy(path);
}

// Cairo empties the path when clipping, so it cannot be filled or stroked afterwards.
void CairoContext::clipToPath() { cairo_clip(m_cr); }

void CairoContext::drawLinearGradient(const Gradient& gradient, Point start, Point end) {
    if (gradient.stops.empty()) return;
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const GradientStop& s : gradient.stops)
        cairo_pattern_add_color_stop_rgba(p, s.location, s.color.red(), s.color.green(), s.color.blue(),
                                          s.color.alpha() * m_state.alpha);
    // Nothing is painted before the start or beyond the end. Between them the paint covers the
    // whole clip, so a caller wanting a shape has to clip to it first.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    cairo_save(m_cr);
    cairo_set_source(m_cr, p);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    cairo_pattern_destroy(p);
}

namespace {

// Copies of image surfaces scaled to a device size. A source is known by an id stored on the
// surface itself (never reused, unlike its address); copies of sources that are gone simply age out.
class ScaledImages {
public:
    static ScaledImages& shared() {
        // Never deleted, because a source surface released during program exit still calls forget
        // through its user data.
        static auto* cache = new ScaledImages();
        return *cache;
    }

    // A reference to the copy of the image at width x height device pixels, made when missing.
    cairo_surface_t* get(const Image& image, int width, int height) {
        const uint64_t id = idOf(image.surface());
        const Key key{id, width, height};
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_index.find(key); it != m_index.end()) {
                // Moves the entry to the front without copying it, and the iterator in m_index
                // stays valid.
                m_order.splice(m_order.begin(), m_order, it->second);
                // Taken while the lock is held, so another thread evicting the entry cannot free
                // the surface before the caller has it.
                return cairo_surface_reference(it->second->surface);
            }
        }
        // Scaled outside the lock: another thread drawing other pictures does not wait for it.
        cairo_surface_t* copy = image.makeScaledSurface(width, height);
        if (!copy) return nullptr;
        const size_t bytes = size_t(cairo_image_surface_get_stride(copy)) * size_t(height);
        // Such a copy belongs to the caller alone and is scaled again next time, rather than
        // pushing out many smaller ones.
        if (bytes > CairoContext::kScaledImageCacheLimit / 4) return copy;  // too big to keep
        std::lock_guard lock(m_mutex);
        if (m_index.contains(key)) return copy;  // made meanwhile by another thread
        // The cache takes a second reference; the first goes to the caller, so eviction never
        // frees a copy still being drawn.
        m_order.push_front({key, cairo_surface_reference(copy), bytes});
        m_index[key] = m_order.begin();
        m_bytes += bytes;
        // Counts the copies that entered the cache, not those too big to keep or made twice by
        // racing threads.
        ++m_made;
        while (m_bytes > CairoContext::kScaledImageCacheLimit && !m_order.empty()) dropOldest();
        return copy;
    }

    CairoContext::ScaledImageCacheStats stats() {
        std::lock_guard lock(m_mutex);
        return {m_order.size(), m_bytes, m_made};
    }

    void clear() {
        std::lock_guard lock(m_mutex);
        while (!m_order.empty()) dropOldest();
        m_made = 0;
    }

private:
    struct Key {
        uint64_t id;
        int width, height;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            // The multiplication spreads small consecutive ids over the bits. Width takes the
            // upper half and height the lower, so 100 x 200 and 200 x 100 hash different values.
            return std::hash<uint64_t>()(k.id * 0x9E3779B97F4A7C15ull ^ (uint64_t(uint32_t(k.width)) << 32 | uint32_t(k.height)));
        }
    };
    struct Entry {
        Key key;
        cairo_surface_t* surface;
        size_t bytes;
    };

    // Copies of a picture nobody can draw any more: its surface is gone, and its id is never given
    // again. A video or GIF frame is such a picture one frame later; kept, its copies would fill the
    // cache with dead pictures and push the live ones out.
    void forget(uint64_t id) {
        // Reached when a source surface is destroyed. The mutex is not recursive, so the last
        // reference to a source must not be dropped while it is held.
        std::lock_guard lock(m_mutex);
        for (auto it = m_order.begin(); it != m_order.end();) {
            if (it->key.id != id) {
                ++it;
                continue;
            }
            m_bytes -= it->bytes;
            m_index.erase(it->key);
            cairo_surface_destroy(it->surface);
            it = m_order.erase(it);
        }
    }

    // Returns the source's id, attaching a new one on first use. The id lives as user data on the
    // surface, whose destruction runs release and so removes its copies from the cache.
    static uint64_t idOf(cairo_surface_t* source) {
        static cairo_user_data_key_t idKey;
        static std::atomic<uint64_t> next{0};
        if (void* data = cairo_surface_get_user_data(source, &idKey)) return *static_cast<uint64_t*>(data);
        auto* id = new uint64_t(++next);
        const auto release = [](void* p) {
            // Read before the delete, since forget still needs the value.
            const uint64_t gone = *static_cast<uint64_t*>(p);
            delete static_cast<uint64_t*>(p);
            shared().forget(gone);
        };
        if (cairo_surface_set_user_data(source, &idKey, id, release) != CAIRO_STATUS_SUCCESS) {
            const uint64_t value = *id;
            delete id;
            return value;  // not kept on the surface: a copy made for it is simply never found again
        }
        return *id;
    }

    // The caller must hold m_mutex and the list must not be empty. The entry is used for the index
    // and byte count before it is popped, as e refers into the list.
    void dropOldest() {
        Entry& e = m_order.back();
        m_bytes -= e.bytes;
        m_index.erase(e.key);
        cairo_surface_destroy(e.surface);
        m_order.pop_back();
    }

    // Guards the list, the index and both counters, which have to change together.
    std::mutex m_mutex;
    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_index;
    size_t m_bytes = 0, m_made = 0;
};

}  // namespace

// Chooses the device size of a scaled copy, or nothing when the image should not be drawn from
// one. A 400 x 300 image in a 100 x 75 rectangle at scale 2 gives 200 x 150.
std::optional<CairoContext::PixelSize> CairoContext::scaledCopySize(const Image& image, Rect rect, double scaleX,
                                                                     double scaleY) {
    if (image.orientation() != ImageOrientation::Up || !image.surface() ||
        cairo_surface_get_type(image.surface()) != CAIRO_SURFACE_TYPE_IMAGE || !(scaleX > 0) || !(scaleY > 0))
        return std::nullopt;
    // From the rectangle's size alone, wherever it lies: a copy prepared for a view's size before
    // the view is placed is the one its drawing asks for.
    const Rect r = rect.standardized();
    const double w = scaleX * r.width(), h = scaleY * r.height();
    // These bounds make the rounded sides fall between 1 and kMaxScaledSide, and the negated test
    // also turns away NaN.
    if (!(w >= 0.5 && h >= 0.5 && w < kMaxScaledSide + 0.5 && h < kMaxScaledSide + 0.5)) return std::nullopt;
    const PixelSize size{int(std::lround(w)), int(std::lround(h))};
    if (size.width == image.pixelWidth() && size.height == image.pixelHeight()) return std::nullopt;
    return size;
}

CairoContext::ScaledImageCacheStats CairoContext::scaledImageCacheStats() { return ScaledImages::shared().stats(); }

void CairoContext::clearScaledImageCache() { ScaledImages::shared().clear(); }

// Tries an unscaled blit on whole device pixels first and otherwise resamples the stored pixels
// through a matrix. Missing images and empty rectangles draw nothing, and the shadow is not
// applied.
void CairoContext::drawImage(const std::shared_ptr<Image>& image, Rect rect, double alpha) {
    if (!image || !image->surface()) return;
    Rect r = rect.standardized();
    const double w = image->pixelWidth(), h = image->pixelHeight();
    if (w <= 0 || h <= 0 || r.width() <= 0 || r.height() <= 0) return;
    // Upright pixels scaled onto the device without turning: drawn from a copy at the device size,
    // placed on whole device pixels.
    cairo_matrix_t ctm;
    cairo_get_matrix(m_cr, &ctm);
    // Zero cross terms rule out rotation and skew. A mirrored axis passes here but fails the
    // positive scale tests below, so it takes the general route.
    if (ctm.xy == 0 && ctm.yx == 0) {
        // Whatever is put here is released after painting, so each branch has to supply a
        // reference of its own. Null, as when scaling fails, leads on to the general route.
        cairo_surface_t* source = nullptr;
        PixelSize size{image->pixelWidth(), image->pixelHeight()};
        if (const auto scaledSize = scaledCopySize(*image, r, ctm.xx, ctm.yy)) {
            size = *scaledSize;
            source = image->preparedScaled(size.width, size.height);
            if (!source) source = ScaledImages::shared().get(*image, size.width, size.height);
        } else if (image->orientation() == ImageOrientation::Up && ctm.xx > 0 && ctm.yy > 0 &&
                   std::lround(ctm.xx * r.width()) == size.width && std::lround(ctm.yy * r.height()) == size.height) {
            // Already the device size (a video frame made for its view): copied as it is, and on whole
            // pixels like a scaled copy, rather than resampled at a fraction of a pixel.
            source = cairo_surface_reference(image->surface());
        }
        if (source) {
            // At scale 2 with no offset, a left edge at 10.3 falls on 20.6 and is moved to 21, so
            // the picture may shift by up to half a device pixel.
            const double dx = std::round(ctm.xx * r.minX() + ctm.x0), dy = std::round(ctm.yy * r.minY() + ctm.y0);
            cairo_save(m_cr);
            // One source pixel now covers one device pixel. The existing clip is unaffected, since
            // cairo holds it in device space.
            cairo_identity_matrix(m_cr);
            cairo_new_path(m_cr);
            cairo_rectangle(m_cr, dx, dy, size.width, size.height);
            cairo_clip(m_cr);
            cairo_set_source_surface(m_cr, source, dx, dy);
            cairo_paint_with_alpha(m_cr, std::clamp(alpha * m_state.alpha, 0.0, 1.0));
            cairo_restore(m_cr);
            cairo_surface_destroy(source);
            return;
        }
    }
    // Stored pixels to upright pixels (y down), then upright pixels onto the rectangle.
    cairo_matrix_t m;
    // Each matrix takes stored coordinates to upright ones. For Right with 4 x 3 stored pixels, x'
    // = 3 - y and y' = x, so the stored top-left corner goes to the top right of a 3 x 4 picture.
    bool sideways = false;
    switch (image->orientation()) {
        case ImageOrientation::Up: cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0); break;
        case ImageOrientation::Down: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;
        case ImageOrientation::Left: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w), sideways = true; break;
        case ImageOrientation::Right: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0), sideways = true; break;
        case ImageOrientation::UpMirrored: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;
        case ImageOrientation::DownMirrored: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;
        case ImageOrientation::LeftMirrored: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0), sideways = true; break;
        case ImageOrientation::RightMirrored: cairo_matrix_init(&m, 0, -1, -1, 0, h, w), sideways = true; break;
    }
    const double uw = sideways ? h : w, uh = sideways ? w : h;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
    // Needed because the padded source has no end: without the clip its edge pixels would fill
    // everything around the rectangle.
    cairo_clip(m_cr);
    // Cairo applies the last transform first: stored pixels are turned upright, then scaled to the
    // rectangle's size, then moved to its corner.
    cairo_translate(m_cr, r.minX(), r.minY());
    cairo_scale(m_cr, r.width() / uw, r.height() / uh);
    cairo_transform(m_cr, &m);
    cairo_set_source_surface(m_cr, image->surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(m_cr, std::clamp(alpha * m_state.alpha, 0.0, 1.0));
    cairo_restore(m_cr);
}

Size CairoContext::drawText(const std::string& text, Rect rect, const Font& font, Color color,
                            TextAlignment alignment, LineBreakMode lineBreak) {
    Rect r = rect.standardized();
    AttributedString attributed(text, font, color);
    TextFrame frame(attributed, r.width(), alignment, lineBreak);
    int fit = 0;
    for (const TextFrame::Line& l : frame.lines()) {
        if (fit > 0 && l.rect.maxY() > r.height() + 1e-6) break;
        ++fit;
    }
    // Laid out again with the line limit, so the frame itself ends at the last line that fits.
    if (fit < frame.lineCount()) frame = TextFrame(attributed, r.width(), alignment, lineBreak, fit);
    frame.draw(*this, r.origin);
    Size s = frame.size();
    return {std::min(s.width, r.width()), std::min(s.height, r.height())};
}

Size CairoContext::drawText(const std::string& text, Point point, const Font& font, Color color) {
    TextFrame frame(AttributedString(text, font, color), TextFrame::kUnlimited);
    frame.draw(*this, point);
    return frame.size();
}

void CairoContext::drawTextRun(const TextRun& run) {
    // Held to the end, because the Pango context used for layouts is shared.
    std::lock_guard guard(ps::lock());
    // Ready glyphs are drawn directly. An underline is a layout attribute that a glyph string does
    // not carry, so such runs are laid out again below.
    if (run.glyphs && !run.underline) {
        // Shaped once, by the frame's layout: drawn on its baseline as they are.
        withShadow([&](bool shadow) {
            setSource(shadow ? *m_state.shadow.color : run.color);
            cairo_move_to(m_cr, run.rect.minX(), run.baseline);
            pango_cairo_show_glyph_string(m_cr, run.glyphs->font, run.glyphs->glyphs);
            // Drops the current point left by the move, so that the next path does not start from
            // it.
            cairo_new_path(m_cr);
        });
        return;
    }
    PangoLayout* layout = pango_layout_new(ps::context());
    pango_layout_set_text(layout, run.text.c_str(), static_cast<int>(run.text.size()));
    PangoFontDescription* d = ps::describe(run.font);
    pango_layout_set_font_description(layout, d);
    // The layout keeps its own copy of the description.
    pango_font_description_free(d);
    if (run.underline) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    const double baseline = ps::fromPango(pango_layout_get_baseline(layout));
    withShadow([&](bool shadow) {
        setSource(shadow ? *m_state.shadow.color : run.color);
        // A layout is placed by its top, not its baseline: for a run baseline of 30 and a layout
        // baseline of 12 it starts at 18.
        cairo_move_to(m_cr, run.rect.minX(), run.baseline - baseline);
        pango_cairo_show_layout(m_cr, layout);
        cairo_new_path(m_cr);
    });
    g_object_unref(layout);
}

}  // namespace kit
