/*
 * Shows a tiled Mercator map with pins, a callout and a user position, drawn here or handed to a
 * native engine when a factory supplies one. The centre and zoom are the shared state: visible
 * tiles, pin positions and the callout's place are all worked out from them afresh. Region changes
 * made on this side end in settled(), which informs the engine, moves the callout, asks for tiles,
 * requests a redraw and then tells the delegate. Loading and drawing meet only in the tile cache:
 * loadVisibleTiles() starts requests, an arriving tile asks for a redraw, and drawRect() takes
 * what is in memory.
 */
#include "kit/components/MapView.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "kit/components/MapTileCache.h"
#include "kit/foundation/Deployment.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace kit {

// Guards the entry points that take a centre from outside, so that NaN or infinity cannot reach
// m_center and spread through each projection. The poles pass, although project() pulls them in to
// kMaxLatitude.
bool isValidCoordinate(Coordinate2D c) {
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude >= -90 && c.latitude <= 90 &&
           c.longitude >= -180 && c.longitude <= 180;
}

namespace mercator {

Point project(Coordinate2D c, double zoom) {
    const double world = kTileSize * std::exp2(zoom);
    // At a pole the cosine goes to zero and y would run off without bound; the clamp keeps it
    // finite.
    const double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    const double x = (c.longitude + 180) / 360 * world;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * world;
    return {x, y};
}

// The inverse of project() at the same zoom. Longitude is not wrapped: an x of 1.25 worlds gives
// 1.25 * 360 - 180 = 270. Latitude cannot leave -90 to 90, because it comes out of an arctangent.
Coordinate2D unproject(Point p, double zoom) {
    const double world = kTileSize * std::exp2(zoom);
    const double lon = p.x / world * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * p.y / world);
    const double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {lat, lon};
}

// Fills in the placeholders in one pass, so "{z}/{x}/{y}" with 3, 4 and 2 gives "3/4/2". Inserted
// text is not scanned again, so a style containing braces stays as it is.
std::string tileURL(const std::string& urlTemplate, int z, int x, int y, const std::string& style) {
    std::string out;
    out.reserve(urlTemplate.size() + 16);
    for (size_t i = 0; i < urlTemplate.size(); ++i) {
        if (urlTemplate[i] == '{') {
            const size_t close = urlTemplate.find('}', i);
            if (close != std::string::npos) {
                const std::string key = urlTemplate.substr(i + 1, close - i - 1);
                bool known = true;
                if (key == "z") out += std::to_string(z);
                else if (key == "x") out += std::to_string(x);
                else if (key == "y") out += std::to_string(y);
                else if (key == "style") out += style;
                else known = false;
                if (known) {
                    // The loop's own increment then steps past the closing brace.
                    i = close;
                    continue;
                }
            }
        }
        // Copies one character only, even when a '{' opened an unknown name, so that scanning goes
        // on inside it: "{a{z}" with z = 3 becomes "{a3".
        out += urlTemplate[i];
    }
    return out;
}

}  // namespace mercator

namespace {

constexpr double kPinHeight = 30;    // from the tip to the top of the head
constexpr double kPinHeadRadius = 8;
constexpr double kTapSlop = 6;       // points a finger may wander before a tap becomes a drag
constexpr double kCalloutWidth = 240;

// A pin drawn once per colour, selection and device scale, then blitted: a map shows many pins of
// few colours, and copying a picture costs far less than drawing the shapes each time. Drawn at the
// device scale of the frame, the copy is as sharp as the shapes would be.
constexpr double kSpriteWidth = 24, kSpriteHeight = 36, kSpriteTipY = MapView::kPinTipY;
// pinSprite() draws the tip at half the picture's width, so the tip position published in the
// header has to agree with it.
static_assert(MapView::kPinTipX == kSpriteWidth / 2);
constexpr size_t kSpriteLimit = 64;  // looks kept at once; a map shows a handful

// Scale is held as a whole number so that nearly equal scales find the same picture: 2 is stored
// as 128, 1.5 as 96.
struct SpriteKey {
    uint32_t argb;
    bool selected;
    int scale;  // device pixels per point, in 1/64ths
    // Gives the ordering that std::map needs; a field added to the key takes part by itself.
    auto operator<=>(const SpriteKey&) const = default;
};

// Both the pattern and the pixman image lean on the surface inside `picture`. Nothing is released
// when a PinSprite is destroyed: pinSprite() drops the two handles by hand when it empties its
// store, and copying the struct takes no further reference to them.
struct PinSprite {
    std::shared_ptr<CairoContext> picture;
    cairo_pattern_t* pattern = nullptr;  // the picture as a source, kept with it
    pixman_image_t* bits = nullptr;      // its pixels, for copies made without Cairo
    int pixelWidth = 0, pixelHeight = 0;
};

// Finds or draws the picture for one look. The reference stays good while other looks are added,
// but a call that finds the store full empties it, so do not hold a reference across another call.
const PinSprite& pinSprite(Color color, bool selected, double scale) {
    // Leaked on purpose, with the patterns they hold: they last as long as the process.
    static auto* sprites = new std::map<SpriteKey, PinSprite>;
    const SpriteKey key{color.argb(), selected, static_cast<int>(std::lround(scale * 64))};
    if (auto it = sprites->find(key); it != sprites->end()) return it->second;
    // Everything goes at once instead of the oldest entry; looks still in use are drawn again when
    // next asked for. The handles are released first, while the surfaces they read still exist.
    if (sprites->size() >= kSpriteLimit) {
        for (auto& [_, sprite] : *sprites) {
            cairo_pattern_destroy(sprite.pattern);
            pixman_image_unref(sprite.bits);
        }
        sprites->clear();
    }
    PinSprite sprite;
    sprite.picture = std::make_shared<CairoContext>(kSpriteWidth, kSpriteHeight, key.scale / 64.0);
    MapView::drawPin(*sprite.picture, {kSpriteWidth / 2, kSpriteTipY}, color, selected);
    cairo_surface_t* surface = cairo_get_target(sprite.picture->cairo());
    // Cairo may still hold drawing back; the flush makes the surface's memory complete before
    // pixman reads it directly.
    cairo_surface_flush(surface);
    sprite.pattern = cairo_pattern_create_for_surface(surface);
    sprite.pixelWidth = sprite.picture->pixelWidth();
    sprite.pixelHeight = sprite.picture->pixelHeight();
    // No pixels are copied: the pixman image reads the surface's own memory with its row stride,
    // so `picture` has to live at least as long.
    sprite.bits = pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, sprite.pixelWidth, sprite.pixelHeight,
                                                    reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
                                                    cairo_image_surface_get_stride(surface));
    return sprites->emplace(key, std::move(sprite)).first->second;
}

// Device pixels per point of a pixel context, when it draws upright and unstretched; 0 otherwise.
double uprightDeviceScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Rules out turning and skew (xy, yx), mirroring or a collapsed axis (xx <= 0) and unequal
    // stretching. Since xx equals yy, one check of the sign covers both axes.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.xx != m.yy) return 0;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    // A context scaled by 1.5 on a surface with device scale 2 gives 3 device pixels per point.
    return sx == sy ? m.xx * sx : 0;
}

// The pixels a Cairo context draws on, as a pixman image clipped as the context is and to `cut`,
// when copying a picture straight onto them lands exactly where Cairo would put it: an image
// surface drawn on directly (no group pushed), with the usual operator, and a clip and a cut of
// whole pixels. The context's transform must be the identity, so that its clip reads in the
// target's units (`cut` is in them too). Null otherwise: the caller draws through Cairo.
pixman_image_t* pixmanTarget(cairo_t* cr, double cutX0, double cutY0, double cutX1, double cutY1) {
    cairo_surface_t* target = cairo_get_target(cr);
    // While a group is pushed, drawing goes to a temporary surface, and writing to the target
    // underneath would bypass it.
    if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return nullptr;
    pixman_format_code_t format;
    switch (cairo_image_surface_get_format(target)) {
    case CAIRO_FORMAT_ARGB32: format = PIXMAN_a8r8g8b8; break;
    case CAIRO_FORMAT_RGB24: format = PIXMAN_x8r8g8b8; break;
    default: return nullptr;
    }
    double sx = 1, sy = 1, ox = 0, oy = 0;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &ox, &oy);
    // A target position as a whole pixel, or false when it falls between pixels.
    const auto pixel = [](double v, double scale, double offset, int32_t& out) {
        // Cairo's own mapping from surface units to pixels. With scale 2 and no offset, 10.5 lands
        // on pixel 21 and passes; with scale 1 it falls between pixels and fails.
        const double p = v * scale + offset;
        // The comparison is negated so that NaN fails as well, and the upper bound keeps the
        // conversion to 32 bits in range.
        if (!(std::fabs(p - std::round(p)) < 1e-6) || std::fabs(p) > 1e9) return false;
        out = static_cast<int32_t>(std::lround(p));
        return true;
    };
    pixman_box32_t cut{};
    if (!pixel(cutX0, sx, ox, cut.x1) || !pixel(cutY0, sy, oy, cut.y1) || !pixel(cutX1, sx, ox, cut.x2) ||
        !pixel(cutY1, sy, oy, cut.y2))
        return nullptr;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    std::vector<pixman_box32_t> boxes;
    // Cairo reports an error status when the clip cannot be expressed as rectangles, for instance
    // after clipping to a curve. The list still has to be destroyed in that case, so the return
    // waits until after that.
    bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        pixman_box32_t b{};
        whole = pixel(r.x, sx, ox, b.x1) && pixel(r.y, sy, oy, b.y1) && pixel(r.x + r.width, sx, ox, b.x2) &&
                pixel(r.y + r.height, sy, oy, b.y2);
        boxes.push_back(b);
    }
    cairo_rectangle_list_destroy(clip);
    if (!whole) return nullptr;
    pixman_region32_t region;
    pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
    // The max() calls keep a cut with its edges reversed from turning into an enormous unsigned
    // width or height.
    pixman_region32_intersect_rect(&region, &region, cut.x1, cut.y1, static_cast<uint32_t>(std::max(0, cut.x2 - cut.x1)),
                                   static_cast<uint32_t>(std::max(0, cut.y2 - cut.y1)));
    // Pending Cairo drawing has to reach memory before pixman composites over it. The caller
    // completes the pair by marking the surface dirty when it has finished.
    cairo_surface_flush(target);
    pixman_image_t* image = pixman_image_create_bits_no_clear(
        format, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target)), cairo_image_surface_get_stride(target));
    // pixman keeps its own copy of the region, so the local one can be released straight away. The
    // image merely wraps the surface's pixels; the caller unrefs the wrapper and must not use it
    // after the surface is gone.
    if (image) pixman_image_set_clip_region32(image, &region);
    pixman_region32_fini(&region);
    return image;
}

// The callout of the selected pin: title, subtitle and an optional disclosure button.
class MapCalloutView : public View {
public:
    std::string className() const override { return "MapCalloutView"; }
};

}  // namespace

namespace {
// The sheet under tiles still to come, by day and by night.
const Color kLightSheet = Color::rgb8(236, 232, 223);
const Color kDarkSheet = Color::rgb8(38, 41, 46);

// Built on first use, so a factory can be set even while other files' globals are still being
// initialised.
MapView::EngineFactory& engineFactory() {
    static MapView::EngineFactory factory;
    return factory;
}
}  // namespace

// Only maps made afterwards by make() are affected; existing ones keep the engine they have or
// lack. An empty factory makes later maps draw themselves.
void MapView::setEngineFactory(EngineFactory factory) { engineFactory() = std::move(factory); }

// Shares pinSprite()'s store, drawn at one pixel per point, so a new look asked for here counts
// towards kSpriteLimit too.
std::shared_ptr<Image> MapView::pinImage(Color color, bool selected) { return pinSprite(color, selected, 1).picture->makeImage(); }

// Draws from back to front: shadow, stem, head, then outline, so the head hides the stem's upper
// end. With the tip at y = 100 the head's centre is at 100 - 30 + 8 = 78 and the head spans 70 to
// 86.
void MapView::drawPin(Context& ctx, Point tip, Color color, bool selected) {
    const Point head{tip.x, tip.y - kPinHeight + kPinHeadRadius};
    ctx.save();
    ctx.setFillColor(Color::rgb8(0, 0, 0, 60));
    ctx.fillEllipse({tip.x - 4, tip.y - 2, 8, 4});
    ctx.setStrokeColor(Color::gray(0.3));
    ctx.setLineWidth(2);
    ctx.beginPath();
    ctx.moveTo(tip);
    ctx.lineTo(head);
    ctx.strokePath();
    ctx.setFillColor(color);
    ctx.fillEllipse({head.x - kPinHeadRadius, head.y - kPinHeadRadius, 2 * kPinHeadRadius, 2 * kPinHeadRadius});
    ctx.setStrokeColor(selected ? Color::blackColor() : Color::whiteColor());
    ctx.setLineWidth(1.5);
    ctx.strokeEllipse({head.x - kPinHeadRadius, head.y - kPinHeadRadius, 2 * kPinHeadRadius, 2 * kPinHeadRadius});
    ctx.restore();
}

MapView::~MapView() = default;

// Maps need to be owned by a shared_ptr, as here, because selecting a pin and loading tiles take
// weak references from the object itself.
std::shared_ptr<MapView> MapView::make(Rect frame) {
    auto map = std::make_shared<MapView>();
    map->setFrame(frame);
    map->setClipsToBounds(true);
    map->setBackgroundColor(kLightSheet);
    // With an empty template no tile is requested, and the self-drawn map shows its grid lines
    // alone.
    map->m_tileTemplate = deployment::value("maps.tileURL");
    if (const auto& factory = engineFactory()) {
        // The engine has to be stored before tilesChanged(), which looks at m_engine to decide who
        // receives the tile source. A factory that returns null leaves the map drawing itself.
        map->m_engine = factory(*map);
        map->tilesChanged();
    }
    return map;
}

std::string MapView::debugDetail() const {
    char text[128];
    std::snprintf(text, sizeof text, "center=%.5f,%.5f zoom=%.2f pins=%zu", m_center.latitude, m_center.longitude, m_zoom,
                  m_annotations.size());
    return text;
}

MapTileCache& MapView::cache() const { return m_cache ? *m_cache : MapTileCache::shared(); }

std::string MapView::currentTileSource() const {
    // Only {style}: the engine fills in the tile's own place.
    std::string url = m_tileTemplate;
    const std::string key = "{style}", style = styleName(m_mapType, m_dark);
    // The search resumes after the inserted text, so it cannot loop on its own output. In dark
    // mode "{style}/{z}" becomes "dark/{z}".
    for (size_t at = url.find(key); at != std::string::npos; at = url.find(key, at + style.size())) url.replace(at, key.size(), style);
    return url;
}

// Exactly one side fetches: the engine gets a new source, or this view asks its cache. Tiles of
// the previous style are not dropped from the cache, since each style has its own URLs.
void MapView::tilesChanged() {
    if (m_engine) m_engine->setTileSource(currentTileSource());
    else loadVisibleTiles();
    setNeedsDisplay();
}

void MapView::pinsChanged() {
    if (m_engine) m_engine->annotationsChanged();
    setNeedsDisplay();
}

void MapView::setTileURLTemplate(std::string t) {
    m_tileTemplate = std::move(t);
    tilesChanged();
}

// Dark mode changes the standard map only; satellite and hybrid keep one style by day and night.
std::string MapView::styleName(MapType type, bool dark) {
    switch (type) {
    case MapType::Satellite: return "satellite";
    case MapType::Hybrid: return "hybrid";
    case MapType::Standard: break;
    }
    return dark ? "dark" : "standard";
}

void MapView::setMapType(MapType type) {
    if (type == m_mapType) return;
    m_mapType = type;
    tilesChanged();
}

// The sheet and an open callout change colour for every map type, even where styleName() gives the
// same tiles. The callout is recoloured by selecting its pin again, which builds a new one.
void MapView::setDarkAppearance(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    setBackgroundColor(dark ? kDarkSheet : kLightSheet);
    // An open callout takes the new colours.
    if (auto selected = m_selected) selectAnnotation(selected);
    tilesChanged();
}

// ---- Region ----

Point MapView::worldTopLeft() const {
    // The top left can be negative when the map is larger than the world: for a view two worlds
    // wide centred on longitude 0, x is half a world minus one world.
    const Point c = mercator::project(m_center, m_zoom);
    return {c.x - bounds().size.width / 2, c.y - bounds().size.height / 2};
}

// Until the map has a size, a region that was set is handed back as given, so reading it after
// setting it agrees.
CoordinateRegion MapView::region() const {
    const Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0) {
        if (m_pendingRegion) return *m_pendingRegion;
        return {m_center, {}};
    }
    const Point tl = worldTopLeft();
    // Mercator stretches towards the poles, so the latitude span needs both edges unprojected;
    // longitude is linear and follows from the width alone.
    const Coordinate2D top = mercator::unproject(tl, m_zoom);
    const Coordinate2D bottom = mercator::unproject({tl.x, tl.y + size.height}, m_zoom);
    const double lonSpan = size.width / (mercator::kTileSize * std::exp2(m_zoom)) * 360;
    return {m_center, {top.latitude - bottom.latitude, lonSpan}};
}

// Works out the zoom at which each span just fills the view and takes the smaller, so that both
// fit. A view two tiles wide with a span of 180 degrees gives log2(2 * 360 / 180) = 2. A span of
// zero has no say, and with neither the zoom stays. Callers make sure the view has a size.
void MapView::applyRegion(const CoordinateRegion& region) {
    const Size size = bounds().size;
    m_center = region.center;
    double zoom = m_zoom;
    std::optional<double> fit;
    if (region.span.longitudeDelta > 0)
        fit = std::log2(size.width * 360 / (mercator::kTileSize * region.span.longitudeDelta));
    if (region.span.latitudeDelta > 0) {
        const Coordinate2D north{region.center.latitude + region.span.latitudeDelta / 2, region.center.longitude};
        const Coordinate2D south{region.center.latitude - region.span.latitudeDelta / 2, region.center.longitude};
        // Measured at zoom 0, where each further level doubles the distance; the base-2 logarithm
        // of height over dy is therefore the zoom itself.
        const double dy = mercator::project(south, 0).y - mercator::project(north, 0).y;
        // Both edges can be clamped to the same latitude near a pole, leaving no distance to
        // divide by.
        if (dy > 0) {
            const double z = std::log2(size.height / dy);
            fit = fit ? std::min(*fit, z) : z;
        }
    }
    if (fit) zoom = *fit;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
}

// Without a size there is nothing to fit the spans to, so the region waits for layoutSubviews(),
// and the delegate hears of it only then. An invalid centre leaves everything as it was.
void MapView::setRegion(CoordinateRegion region, bool animated) {
    if (!isValidCoordinate(region.center)) return;
    if (bounds().size.width <= 0 || bounds().size.height <= 0) {
        // Fitted once the map has a size.
        m_center = region.center;
        m_pendingRegion = region;
        return;
    }
    m_pendingRegion.reset();
    applyRegion(region);
    settled(animated);
}

void MapView::setCenterCoordinate(Coordinate2D center, bool animated) {
    if (!isValidCoordinate(center)) return;
    m_center = center;
    // Otherwise the first layout would apply the waiting region and jump back to its old centre.
    if (m_pendingRegion) m_pendingRegion->center = center;
    settled(animated);
}

void MapView::setZoomLevel(double zoom, bool animated) {
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    settled(animated);
}

// The result is in the view's own points and may lie outside it. The map's centre comes out at
// half the width and height, since the top left is the centre less exactly that.
Point MapView::pointForCoordinate(Coordinate2D c) const {
    const Point p = mercator::project(c, m_zoom);
    const Point tl = worldTopLeft();
    return {p.x - tl.x, p.y - tl.y};
}

Coordinate2D MapView::coordinateForPoint(Point p) const {
    const Point tl = worldTopLeft();
    return mercator::unproject({tl.x + p.x, tl.y + p.y}, m_zoom);
}

// The common end of region changes made on this side. The delegate comes last, so it sees the new
// region fully applied and may change it again. The animated flag is only passed on to it.
void MapView::settled(bool animated) {
    if (m_engine) m_engine->showRegion(m_center, m_zoom);
    placeCallout();
    loadVisibleTiles();
    setNeedsDisplay();
    if (auto d = delegate()) d->mapViewRegionDidChangeAnimated(*this, animated);
}

// The engine reports its own moves here. They are not sent back through showRegion(), which would
// echo each move to its sender, and no tiles are loaded. During a movement only the callout and
// overlay follow; the delegate is told once settledNow is true.
void MapView::engineRegionMoved(Coordinate2D center, double zoom, bool settledNow) {
    if (!isValidCoordinate(center)) return;
    m_pendingRegion.reset();
    m_center = center;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    placeCallout();
    if (m_engine) m_engine->overlayChanged();
    setNeedsDisplay();
    if (!settledNow) return;
    if (auto d = delegate()) d->mapViewRegionDidChangeAnimated(*this, false);
}

void MapView::layoutSubviews() {
    View::layoutSubviews();
    if (m_pendingRegion && bounds().size.width > 0 && bounds().size.height > 0) {
        // Copied and cleared before it is applied, so that a delegate called from settled() can
        // set another region without it being wiped afterwards.
        auto region = *m_pendingRegion;
        m_pendingRegion.reset();
        applyRegion(region);
        settled(false);
        return;
    }
    placeCallout();
    loadVisibleTiles();
}

// ---- Pins ----

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& a) {
    // Pins are compared by identity: the same object is added once, while two objects at one place
    // are both kept.
    if (!a || std::find(m_annotations.begin(), m_annotations.end(), a) != m_annotations.end()) return;
    m_annotations.push_back(a);
    pinsChanged();
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& a) {
    std::erase(m_annotations, a);
    if (m_selected == a) deselectAnnotation();
    pinsChanged();
}

void MapView::removeAllAnnotations() {
    m_annotations.clear();
    deselectAnnotation();
    pinsChanged();
}

// The delegate is asked anew each time and nothing is remembered. Drawing asks for each pin in
// view and moving the callout asks again, so its answer should be quick.
MapPinStyle MapView::styleFor(const MapAnnotation& a) {
    if (auto d = delegate()) return d->mapViewStyleForAnnotation(*this, a);
    return {};
}

// Distance is taken to the head's centre or the tip, whichever is nearer. With the tip at (100,
// 100) and the head at (100, 78), a touch at (100, 60) is 18 away and hits, while one at (100, 55)
// is 23 away and misses.
std::shared_ptr<MapAnnotation> MapView::annotationAtPoint(Point p) {
    std::shared_ptr<MapAnnotation> best;
    double bestDistance = 22;  // a finger's reach around the pin's head
    // The last added is drawn on top, so it wins a tie.
    for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it) {
        const Point tip = pointForCoordinate((*it)->coordinate());
        const Point head{tip.x, tip.y - kPinHeight + kPinHeadRadius};
        const double d = std::hypot(p.x - head.x, p.y - head.y);
        const double toTip = std::hypot(p.x - tip.x, p.y - tip.y);
        const double dist = std::min(d, toTip);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = *it;
        }
    }
    return best;
}

// Selecting the pin that is already selected is not skipped: the callout is rebuilt, which
// setDarkAppearance() relies on. A pin whose style forbids a callout, or which has no text, is
// still selected and drawn so. Null deselects.
void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& a) {
    if (!a) return deselectAnnotation();
    if (m_callout) m_callout->removeFromSuperview();
    m_callout.reset();
    m_selected = a;
    const MapPinStyle style = styleFor(*a);
    if (style.canShowCallout && !(a->title().empty() && a->subtitle().empty())) {
        auto callout = std::make_shared<MapCalloutView>();
        callout->setBackgroundColor(m_dark ? Color::rgb8(52, 56, 62) : Color::whiteColor());
        callout->setCornerRadius(8);
        callout->setBorderWidth(0.5);
        callout->setBorderColor(m_dark ? Color::gray(0.3) : Color::gray(0.6));
        const bool two = !a->subtitle().empty();
        const double height = two ? 50 : 34;
        // Text gets 196 points beside a detail button and 224 without one.
        const double textWidth = kCalloutWidth - (style.hasDetailButton ? 44 : 16);
        callout->setFrame({0, 0, kCalloutWidth, height});
        auto title = Label::make({10, 6, textWidth, 20}, a->title());
        title->setFont(Font::boldSystemFont(15));
        title->setTextColor(m_dark ? Color::whiteColor() : Color::blackColor());
        callout->addSubview(title);
        if (two) {
            auto sub = Label::make({10, 26, textWidth, 18}, a->subtitle());
            sub->setFont(Font::systemFont(12));
            sub->setTextColor(m_dark ? Color::gray(0.72) : Color::gray(0.35));
            callout->addSubview(sub);
        }
        if (style.hasDetailButton) {
            auto button = Button::make(ButtonType::DetailDisclosure, {kCalloutWidth - 36, (height - 28) / 2, 28, 28});
            button->setTag(style.detailTag);
            button->setAccessibilityLabel("Details");
            // The map holds the callout, which holds the button and this handler; a strong
            // reference back would keep them all alive for good. If the map or the pin has gone by
            // the time of the tap, nothing happens.
            std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
            std::weak_ptr<MapAnnotation> pin = a;
            const int64_t tag = style.detailTag;
            button->addTarget(
                [weak, pin, tag](Control&) {
                    auto self = weak.lock();
                    auto annotation = pin.lock();
                    if (!self || !annotation) return;
                    if (auto d = self->delegate()) d->mapViewCalloutAccessoryTapped(*self, annotation, tag);
                },
                ControlEventTouchUpInside);
            callout->addSubview(button);
        }
        // Has to be set before placeCallout(), which does nothing while m_callout is null.
        m_callout = callout;
        addSubview(callout);
        placeCallout();
    }
    pinsChanged();
}

void MapView::deselectAnnotation() {
    if (m_callout) m_callout->removeFromSuperview();
    m_callout.reset();
    m_selected.reset();
    pinsChanged();
}

// The callout is a subview and does not move with the drawing, so this follows each change of
// centre, zoom or size. For a tip at (100, 200) and a callout 50 high without offset, the origin
// is (100 - 120, 200 - 30 - 6 - 50) = (-20, 114), which leaves 6 points above the head.
void MapView::placeCallout() {
    if (!m_callout || !m_selected) return;
    const MapPinStyle style = styleFor(*m_selected);
    const Point tip = pointForCoordinate(m_selected->coordinate());
    Rect f = m_callout->frame();
    f.origin = {tip.x - f.size.width / 2 + style.calloutOffset.x, tip.y - kPinHeight - 6 - f.size.height + style.calloutOffset.y};
    m_callout->setFrame(f);
}

// ---- User position ----

void MapView::setShowsUserLocation(bool shows) {
    m_showsUserLocation = shows;
    pinsChanged();
}

// An empty value takes the dot away. The map is not moved, and the self-drawn dot also needs
// setShowsUserLocation(true).
void MapView::setUserLocation(std::optional<Coordinate2D> c) {
    m_userLocation = c;
    pinsChanged();
}

// ---- Tiles ----

MapView::TileRange MapView::visibleTiles() const {
    TileRange r;
    const Size size = bounds().size;
    if (size.width <= 0 || size.height <= 0) return r;
    // Rounds to the nearest whole level, so tiles are drawn at roughly 0.71 to 1.41 times their
    // size. Zoom 3.4 uses level 3 at scale 1.32; zoom 3.5 uses level 4 at scale 0.71.
    r.z = static_cast<int>(std::clamp(std::floor(m_zoom + 0.5), 0.0, kMaxZoom));
    r.scale = std::exp2(m_zoom - r.z);
    const Point tl = worldTopLeft();
    // Converts from points at the map's zoom to points at the chosen whole level, where tiles have
    // exactly kTileSize.
    const double left = tl.x / r.scale, top = tl.y / r.scale;
    const double right = (tl.x + size.width) / r.scale, bottom = (tl.y + size.height) / r.scale;
    const int count = 1 << r.z;
    r.x0 = static_cast<int>(std::floor(left / mercator::kTileSize));
    // The small step back leaves out a tile that merely touches the edge: a right edge at exactly
    // two tiles gives column 1, not 2. Columns are not limited to the world because it repeats
    // sideways; rows are.
    r.x1 = static_cast<int>(std::floor((right - 0.001) / mercator::kTileSize));
    r.y0 = std::max(0, static_cast<int>(std::floor(top / mercator::kTileSize)));
    r.y1 = std::min(count - 1, static_cast<int>(std::floor((bottom - 0.001) / mercator::kTileSize)));
    return r;
}

std::vector<std::string> MapView::visibleTileURLs() const {
    std::vector<std::string> urls;
    if (m_tileTemplate.empty()) return urls;
    const TileRange r = visibleTiles();
    const int count = 1 << r.z;
    const std::string style = styleName(m_mapType, m_dark);
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            // The remainder of a negative number is negative in C++, hence the added count: with 8
            // columns, -1 gives -1, then 7, and stays 7.
            const int wrapped = ((x % count) + count) % count;  // the world repeats east and west
            const std::string url = mercator::tileURL(m_tileTemplate, r.z, wrapped, y, style);
            // A map wider than the world shows the same tile in several columns; its URL is listed
            // once.
            if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
        }
    return urls;
}

// Requests held back while the map had no window start here.
void MapView::didMoveToWindow() {
    View::didMoveToWindow();
    loadVisibleTiles();
}

// Can be called as often as needed: tiles in memory or under way are passed over, and looking one
// up also marks it recently used. The callback holds the view weakly because a request may outlast
// it. A failed tile triggers no redraw, so its outline simply stays.
void MapView::loadVisibleTiles() {
    if (!window() || m_engine) return;  // a map nobody sees needs no tiles; an engine fetches its own
    std::weak_ptr<View> weak = weak_from_this();
    auto& c = cache();
    for (const auto& url : visibleTileURLs()) {
        if (c.cached(url) || c.isLoading(url)) continue;
        c.fetch(url, [weak](const std::shared_ptr<Image>& image) {
            if (!image) return;
            if (auto self = weak.lock()) self->setNeedsDisplay();
        });
    }
}

// ---- Input ----

void MapView::touchesBegan(const Touch& touch) {
    // A set m_touchStart also means a touch is in progress; the move and end handlers ignore
    // events without it.
    m_touchStart = touch.locationInView(this);
    m_lastTouch = *m_touchStart;
    m_dragging = false;
}

void MapView::setScrollEnabled(bool enabled) {
    m_scrollEnabled = enabled;
    // The engine has a single switch, so it stays interactive while either scrolling or zooming is
    // allowed.
    if (m_engine) m_engine->setInteractive(m_scrollEnabled || m_zoomEnabled);
}

void MapView::setZoomEnabled(bool enabled) {
    m_zoomEnabled = enabled;
    if (m_engine) m_engine->setInteractive(m_scrollEnabled || m_zoomEnabled);
}

void MapView::touchesMoved(const Touch& touch) {
    if (!m_touchStart || !m_scrollEnabled) return;
    const Point p = touch.locationInView(this);
    // m_lastTouch stays at the start during the slop, so the first real step makes up the whole
    // distance. From x = 10, a move to 14 is ignored and the next, to 18, shifts the map by 8.
    if (!m_dragging && std::hypot(p.x - m_touchStart->x, p.y - m_touchStart->y) < kTapSlop) return;
    m_dragging = true;
    const double dx = p.x - m_lastTouch.x, dy = p.y - m_lastTouch.y;
    m_lastTouch = p;
    // The sheet follows the finger while it moves; the region settles when it lifts.
    const Point c = mercator::project(m_center, m_zoom);
    // The centre goes against the finger: dragging right by 10 points moves it 10 world points
    // west, so the sheet appears to follow.
    m_center = mercator::unproject({c.x - dx, c.y - dy}, m_zoom);
    placeCallout();
    setNeedsDisplay();
}

// The touch state is cleared before settled() calls out to the delegate. With scrolling off no
// drag ever begins, so lifting the finger counts as a tap however far it wandered.
void MapView::touchesEnded(const Touch& touch) {
    if (!m_touchStart) return;
    const bool dragged = m_dragging;
    m_touchStart.reset();
    m_dragging = false;
    if (dragged) {
        settled(false);
        return;
    }
    auto hit = annotationAtPoint(touch.locationInView(this));
    if (hit) selectAnnotation(hit);
    else deselectAnnotation();
}

// A cancelled drag stays where it got to and settles there; a cancelled tap selects nothing.
void MapView::touchesCancelled(const Touch&) {
    const bool dragged = m_dragging;
    m_touchStart.reset();
    m_dragging = false;
    if (dragged) settled(false);
}

void MapView::panBy(double dx, double dy) {
    const Point c = mercator::project(m_center, m_zoom);
    m_center = mercator::unproject({c.x - dx, c.y - dy}, m_zoom);
    settled(false);
}

void MapView::zoomBy(double delta, Point anchor) {
    const double zoom = std::clamp(m_zoom + delta, kMinZoom, kMaxZoom);
    // At a zoom limit nothing changes, so the delegate is not told of a move.
    if (zoom == m_zoom) return;
    // Has to be read before m_zoom changes, since the conversion uses the current zoom.
    const Coordinate2D under = coordinateForPoint(anchor);
    m_zoom = zoom;
    // Keep `under` at `anchor`: move the centre by the anchor's offset from the middle.
    const Point p = mercator::project(under, m_zoom);
    const Size size = bounds().size;
    // In a view 400 wide with the anchor at x = 300, the centre becomes p.x - 300 + 200, so the
    // held place lies 100 points right of the middle as before.
    m_center = mercator::unproject({p.x - anchor.x + size.width / 2, p.y - anchor.y + size.height / 2}, m_zoom);
    settled(true);
}

bool MapView::scrollWheel(Point locationInView, double, double dy) {
    if (!m_zoomEnabled) return false;
    // Wheel up (negative) brings the map closer.
    if (dy != 0) zoomBy(-dy / kWheelNotch * kWheelZoomStep, locationInView);
    return true;
}

// ---- Drawing ----

void MapView::drawRect(Context& ctx, Rect rect) {
    View::drawRect(ctx, rect);
    if (m_engine) {
        // The native map covers this view; what it shows over itself may have changed.
        m_engine->overlayChanged();
        return;
    }
    const Size size = bounds().size;
    const TileRange r = visibleTiles();
    const Point tl = worldTopLeft();
    const double tilePoints = mercator::kTileSize * r.scale;
    const int count = 1 << r.z;
    const std::string style = styleName(m_mapType, m_dark);
    ctx.save();
    ctx.clipToRect({0, 0, size.width, size.height});
    ctx.setStrokeColor(Color::gray(0.5, 0.25));
    ctx.setLineWidth(1);
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) {
            // Placement uses the unwrapped column, so repeated worlds stand side by side; only the
            // URL uses the wrapped one.
            const Rect tileRect{x * tilePoints - tl.x, y * tilePoints - tl.y, tilePoints, tilePoints};
            std::shared_ptr<Image> image;
            if (!m_tileTemplate.empty()) {
                const int wrapped = ((x % count) + count) % count;
                // Drawing starts no request; it reads memory only, and doing so keeps the tiles on
                // screen recently used.
                image = cache().cached(mercator::tileURL(m_tileTemplate, r.z, wrapped, y, style));
            }
            if (image) ctx.drawImage(image, tileRect);
            else ctx.strokeRect(tileRect);  // the graticule of a tile still to come
        }
    }
    // A faint halo, a white disc and a smaller blue one, which leaves a white ring 2 points wide.
    // Drawn before the pins, so they cover it.
    if (m_showsUserLocation && m_userLocation) {
        const Point p = pointForCoordinate(*m_userLocation);
        ctx.setFillColor(Color::rgb8(0, 122, 255, 50));
        ctx.fillEllipse({p.x - 18, p.y - 18, 36, 36});
        ctx.setFillColor(Color::whiteColor());
        ctx.fillEllipse({p.x - 8, p.y - 8, 16, 16});
        ctx.setFillColor(Color::rgb8(0, 122, 255));
        ctx.fillEllipse({p.x - 6, p.y - 6, 12, 12});
    }
    auto* pixels = dynamic_cast<CairoContext*>(&ctx);
    const double scale = pixels ? uprightDeviceScale(pixels->cairo()) : 0;
    const auto shown = [&](Point tip) {
        // The margins allow for the part of a pin beyond its tip. A pin rises 30 points, so one
        // whose tip is up to 30 below the bottom edge can still show its head.
        return !(tip.x < -20 || tip.y < -10 || tip.x > size.width + 20 || tip.y > size.height + kPinHeight);
    };
    if (scale <= 0) {
        // A recording, or a turned or stretched frame: the shapes themselves.
        for (const auto& a : m_annotations) {
            const Point tip = pointForCoordinate(a->coordinate());
            if (shown(tip)) drawPin(ctx, tip, styleFor(*a).color, a == m_selected);
        }
        ctx.restore();
        return;
    }
    ctx.restore();
    // Each pin's picture is copied on whole device pixels (a picture placed between pixels is
    // filtered, which costs more than the copy and blurs the pin), and only the part of it inside
    // the map: the map's edge is cut by the rectangle filled rather than by a clip, which would cost
    // every pin a trip through the clip. Where the target allows, pixman copies the pictures
    // itself: a hundred pins then cost little more than their pixels, where each Cairo fill pays
    // for its path, pattern and clip again.
    cairo_t* cr = pixels->cairo();
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    double ox = 0, oy = 0;
    // Only the pixman path needs the offset: Cairo adds it by itself, while pixman addresses raw
    // pixels.
    cairo_surface_get_device_offset(cairo_get_target(cr), &ox, &oy);
    cairo_matrix_t toDevice;
    cairo_get_matrix(cr, &toDevice);
    double x0 = 0, y0 = 0, x1 = size.width, y1 = size.height;
    // Taken while the context's transform is still in place. It is known to be upright here, so
    // two corners describe the whole rectangle.
    cairo_matrix_transform_point(&toDevice, &x0, &y0);
    cairo_matrix_transform_point(&toDevice, &x1, &y1);
    cairo_save(cr);
    // From here positions are in the target's units: device pixels over its own device scale.
    cairo_identity_matrix(cr);
    // Rounded just as the sprite's key is, so the tip is sought where the picture really has it: a
    // scale of 1.3 becomes 83 / 64 = 1.296875.
    const double spriteScale = std::lround(scale * 64) / 64.0;
    const double alpha = std::clamp(pixels->alpha(), 0.0, 1.0);
    // The copy below passes no mask and so cannot fade; a translucent context goes through Cairo.
    pixman_image_t* direct = alpha < 1 ? nullptr : pixmanTarget(cr, x0, y0, x1, y1);
    // Pins mostly share a look: the last one's picture is asked for again only when the look changes.
    const PinSprite* sprite = nullptr;
    uint32_t lastColor = 0;
    bool lastSelected = false;
    for (const auto& a : m_annotations) {
        const Point world = mercator::project(a->coordinate(), m_zoom);
        const Point tip{world.x - tl.x, world.y - tl.y};
        if (!shown(tip)) continue;
        const Color color = styleFor(*a).color;
        const bool selected = a == m_selected;
        if (!sprite || color.argb() != lastColor || selected != lastSelected) {
            // This call may empty the store and leave the old pointer dangling, which is harmless
            // because it is replaced at once and not read again.
            sprite = &pinSprite(color, selected, scale);
            lastColor = color.argb();
            lastSelected = selected;
        }
        double x = tip.x, y = tip.y;
        // With an identity transform and device scale 2, a tip at x = 50.3 becomes pixel 100.6;
        // less 12 * 2 that is 76.6, so the picture starts at pixel 77.
        cairo_matrix_transform_point(&toDevice, &x, &y);
        // The picture's top left in device pixels of the target.
        const double pixelLeft = std::round(x * sx - kSpriteWidth / 2 * spriteScale);
        const double pixelTop = std::round(y * sy - kSpriteTipY * spriteScale);
        if (direct) {
            // The whole picture is passed; the clip region set in pixmanTarget() trims it to the
            // map and to the context's clip.
            pixman_image_composite32(PIXMAN_OP_OVER, sprite->bits, nullptr, direct, 0, 0, 0, 0,
                                     static_cast<int32_t>(pixelLeft + std::round(ox)),
                                     static_cast<int32_t>(pixelTop + std::round(oy)), sprite->pixelWidth,
                                     sprite->pixelHeight);
            continue;
        }
        const double left = pixelLeft / sx, top = pixelTop / sy;
        const double right = std::min(x1, left + sprite->pixelWidth / sx);
        const double bottom = std::min(y1, top + sprite->pixelHeight / sy);
        const double cutLeft = std::max(x0, left), cutTop = std::max(y0, top);
        if (right <= cutLeft || bottom <= cutTop) continue;
        // One picture pixel to one device pixel.
        cairo_matrix_t at;
        cairo_matrix_init_scale(&at, sx, sy);
        // A pattern matrix leads from the target to the picture, hence the minus signs: the point
        // (left, top) maps to the picture's origin. The pattern is shared between pins, so the
        // matrix is set anew for each.
        cairo_matrix_translate(&at, -left, -top);
        cairo_pattern_set_matrix(sprite->pattern, &at);
        cairo_set_source(cr, sprite->pattern);
        cairo_new_path(cr);
        cairo_rectangle(cr, cutLeft, cutTop, right - cutLeft, bottom - cutTop);
        if (alpha < 1) {
            // Painting with alpha fills the whole clip, so the clip is narrowed to this rectangle
            // and then undone before the next pin.
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        } else {
            cairo_fill(cr);
        }
    }
    if (direct) {
        pixman_image_unref(direct);
        // Tells Cairo that its pixels were changed without it, so that it drops anything it had
        // remembered about them.
        cairo_surface_mark_dirty(cairo_get_target(cr));
    }
    cairo_restore(cr);
}

}  // namespace kit
