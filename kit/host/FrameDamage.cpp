#include "kit/host/FrameDamage.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/graphics/Color.h"
#include "kit/graphics/Context.h"
#include "kit/ui/Window.h"

namespace kit::host {

namespace {

double area(const Rect& r) { return r.size.width * r.size.height; }

bool contains(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

// What merging a and b into their bounding box would paint beyond what they cover.
double waste(const Rect& a, const Rect& b) {
    return area(a.unionWith(b)) - area(a) - area(b) + area(a.intersection(b));
}

}  // namespace

Rect FrameDamage::snapped(const Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

bool FrameDamage::covers(const Rect& area) const {
    return std::any_of(m_areas.begin(), m_areas.end(), [&](const Rect& a) { return contains(a, area); });
}

void FrameDamage::resize(int width, int height, int scale) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_scale = std::max(1, scale);
    m_tiles.assign(size_t(tileColumns() * tileRows()), true);
    addAll();
}

void FrameDamage::addAll() {
    m_areas.clear();
    if (m_width > 0 && m_height > 0) m_areas.push_back(Rect(0, 0, m_width, m_height));
}

void FrameDamage::add(Rect r) {
    r = snapped(r.standardized()).intersection(Rect(0, 0, m_width, m_height));
    if (r.isEmpty()) return;
    for (const Rect& a : m_areas)
        if (contains(a, r)) return;
    std::erase_if(m_areas, [&](const Rect& a) { return contains(r, a); });
    m_areas.push_back(r);
}

std::vector<Rect> FrameDamage::take() {
    std::vector<Rect> areas = std::move(m_areas);
    m_areas.clear();
    // Areas that cost (almost) nothing extra as one are merged; then, while there are too many,
    // the pair that wastes least. The extra is weighed against the smaller of the two: a badge
    // beside a list would cost little in points as one area with it, but that area would no longer
    // lie inside the list, so everything under the list would be painted again with it.
    for (bool merged = true; merged && areas.size() > 1;) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i) {
            for (size_t j = i + 1; j < areas.size(); ++j) {
                const double extra = waste(areas[i], areas[j]);
                if (extra > 0.25 * std::min(area(areas[i]), area(areas[j]))) continue;
                areas[i] = areas[i].unionWith(areas[j]);
                areas.erase(areas.begin() + std::ptrdiff_t(j));
                merged = true;
                break;
            }
        }
    }
    while (areas.size() > kMaxAreas) {
        size_t bi = 0, bj = 1;
        double best = waste(areas[0], areas[1]);
        for (size_t i = 0; i < areas.size(); ++i)
            for (size_t j = i + 1; j < areas.size(); ++j)
                if (const double w = waste(areas[i], areas[j]); w < best) best = w, bi = i, bj = j;
        areas[bi] = areas[bi].unionWith(areas[bj]);
        areas.erase(areas.begin() + std::ptrdiff_t(bj));
    }
    for (const Rect& a : areas) markTiles(a);
    return areas;
}

int FrameDamage::tileColumns() const { return (m_width * m_scale + kTileSize - 1) / kTileSize; }
int FrameDamage::tileRows() const { return (m_height * m_scale + kTileSize - 1) / kTileSize; }

void FrameDamage::clearTile(int index) {
    if (index >= 0 && size_t(index) < m_tiles.size()) m_tiles[size_t(index)] = false;
}

FrameDamage::PixelRect FrameDamage::tileRect(int index) const {
    const int columns = std::max(1, tileColumns());
    const int x = (index % columns) * kTileSize, y = (index / columns) * kTileSize;
    return {x, y, std::min(kTileSize, m_width * m_scale - x), std::min(kTileSize, m_height * m_scale - y)};
}

void FrameDamage::markTiles(const Rect& a) {
    const int columns = tileColumns(), rows = tileRows();
    const int x0 = std::max(0, int(a.minX()) * m_scale / kTileSize);
    const int y0 = std::max(0, int(a.minY()) * m_scale / kTileSize);
    const int x1 = std::min(columns - 1, (int(a.maxX()) * m_scale - 1) / kTileSize);
    const int y1 = std::min(rows - 1, (int(a.maxY()) * m_scale - 1) / kTileSize);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) m_tiles[size_t(y * columns + x)] = true;
}

namespace {

bool within(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

// Whether `area` stays clear of the rounded corners of `rect`.
bool clearOfCorners(const Rect& rect, double radius, const Rect& area) {
    if (radius <= 0) return true;
    const Rect corners[] = {{rect.minX(), rect.minY(), radius, radius},
                            {rect.maxX() - radius, rect.minY(), radius, radius},
                            {rect.minX(), rect.maxY() - radius, radius, radius},
                            {rect.maxX() - radius, rect.maxY() - radius, radius, radius}};
    for (const Rect& c : corners)
        if (c.intersects(area)) return false;
    return true;
}

// A view with rounded corners that clips what it holds, in window coordinates.
struct RoundedClip {
    const View* view = nullptr;
    Rect rect;
    double radius = 0;
};

// The last view in painting order whose opaque background covers `area` wholly (in window
// coordinates), looked for among the views under `v` that contain the area. Views that draw
// outside their bounds are passed over (a miss only costs the saving, never a pixel). The first
// rounded clip whose corners kept the search out of a view is put in `cornered`.
const View* occluderUnder(const View& v, const Rect& area, std::optional<RoundedClip>& cornered) {
    const auto& subs = v.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const View& s = **it;
        // A fading subtree shows what lies under it.
        if (s.isHidden() || s.presentationAlpha() < 1) continue;
        const Rect r = s.convertRectToView(s.bounds(), nullptr);
        if (!within(r, area)) continue;
        const bool clear = clearOfCorners(r, s.cornerRadius(), area);
        if (s.clipsToBounds() && !clear) {
            if (!cornered) cornered = RoundedClip{&s, r, s.cornerRadius()};
            continue;
        }
        if (const View* deeper = occluderUnder(s, area, cornered)) return deeper;
        const auto& bg = s.backgroundColor();
        if (bg && bg->alpha() >= 1 && clear) return &s;
    }
    return nullptr;
}

// An area cut into bands across the rows of a rounded clip's corners, so that the band between
// them can find the opaque view inside the clip (a screen's list inside the rounded content area)
// and skip what lies under it, instead of the whole area painting everything beneath.
std::vector<Rect> bandsAroundCorners(const Rect& area, const RoundedClip& clip) {
    std::vector<Rect> bands;
    double y = area.minY();
    for (double cut : {clip.rect.minY() + clip.radius, clip.rect.maxY() - clip.radius, area.maxY()}) {
        cut = std::clamp(cut, y, area.maxY());
        if (cut > y) bands.emplace_back(area.minX(), y, area.width(), cut - y);
        y = cut;
    }
    return bands;
}

// An opaque view that covers all of `area` but a rim of less than a point (areas are whole points,
// views often lie between them: a video in a row of measured height): its part of the area inside
// whole points, or an empty rectangle when there is no such view.
Rect nearlyCovered(const Window& window, const Rect& area, const View*& occluder) {
    occluder = nullptr;
    if (area.width() <= 2 || area.height() <= 2) return {};
    std::optional<RoundedClip> cornered;
    const View* v = occluderUnder(window, Rect(area.minX() + 1, area.minY() + 1, area.width() - 2, area.height() - 2), cornered);
    if (!v) return {};
    const Rect r = v->convertRectToView(v->bounds(), nullptr);
    const double x0 = std::ceil(std::max(r.minX(), area.minX())), y0 = std::ceil(std::max(r.minY(), area.minY()));
    const double x1 = std::floor(std::min(r.maxX(), area.maxX())), y1 = std::floor(std::min(r.maxY(), area.maxY()));
    if (x1 <= x0 || y1 <= y0) return {};
    occluder = v;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

namespace {

// One area painted: what an opaque view covers is not painted, neither the white behind everything
// nor the views under it (the side bar's texture behind the whole screen, a table's background
// behind its rows).
void paintArea(Window& window, Context& ctx, const Rect& area, const View* occluder) {
    ctx.save();
    ctx.clipToRect(area);
    if (occluder) {
        View::PaintFrom from(*occluder, ctx);
        window.display(ctx);
    } else {
        ctx.fillRect(area, Color::rgb(1, 1, 1));
        window.display(ctx);
    }
    ctx.restore();
}

}  // namespace

void FrameDamage::paint(Window& window, Context& ctx, const std::vector<Rect>& areas) {
    const bool opaque = window.presentationAlpha() >= 1;
    for (const Rect& a : areas) {
        std::optional<RoundedClip> cornered;
        const View* occluder = opaque ? occluderUnder(window, a, cornered) : nullptr;
        const bool split = cornered && (!occluder || !occluder->isDescendantOfView(*cornered->view)) &&
                           cornered->radius * 4 < a.height();
        if (!split && !occluder) {
            // Covered but for a rim: the covered part from the view that covers it, the rim (at most
            // four strips under a point wide, on whole points) with everything under it.
            const View* nearly = nullptr;
            const Rect core = nearlyCovered(window, a, nearly);
            if (nearly) {
                paintArea(window, ctx, core, nearly);
                const Rect rim[] = {{a.minX(), a.minY(), a.width(), core.minY() - a.minY()},
                                    {a.minX(), core.maxY(), a.width(), a.maxY() - core.maxY()},
                                    {a.minX(), core.minY(), core.minX() - a.minX(), core.height()},
                                    {core.maxX(), core.minY(), a.maxX() - core.maxX(), core.height()}};
                for (const Rect& strip : rim) {
                    if (strip.width() <= 0 || strip.height() <= 0) continue;
                    std::optional<RoundedClip> unused;
                    paintArea(window, ctx, strip, occluderUnder(window, strip, unused));
                }
                continue;
            }
        }
        if (!split) {
            paintArea(window, ctx, a, occluder);
            continue;
        }
        for (const Rect& band : bandsAroundCorners(a, *cornered)) {
            std::optional<RoundedClip> unused;
            paintArea(window, ctx, band, occluderUnder(window, band, unused));
        }
    }
}

}  // namespace kit::host
