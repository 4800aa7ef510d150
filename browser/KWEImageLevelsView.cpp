#include "browser/KWEImageLevelsView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Context.h"

namespace {

constexpr int kOverlap = 2;
const cairo_user_data_key_t kParentKey{};

void releaseParent(void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); }

// Where a stored-pixel rectangle of a w x h picture lands once the picture is turned upright.
kit::Rect uprightRect(kit::ImageOrientation o, int W, int H, double x, double y, double w, double h) {
    using O = kit::ImageOrientation;
    switch (o) {
        case O::Up: return {x, y, w, h};
        case O::Down: return {W - x - w, H - y - h, w, h};
        case O::UpMirrored: return {W - x - w, y, w, h};
        case O::DownMirrored: return {x, H - y - h, w, h};
        case O::Left: return {y, W - x - w, h, w};
        case O::Right: return {H - y - h, x, h, w};
        case O::LeftMirrored: return {y, x, h, w};
        case O::RightMirrored: return {H - y - h, W - x - w, h, w};
    }
    return {x, y, w, h};
}

// A tile onto a rectangle of the view. The levels keep every scale within a halving, so a bilinear
// filter is sharp enough, and far cheaper than the box filter Cairo picks for larger reductions.
void drawTile(kit::Context& ctx, const std::shared_ptr<kit::Image>& tile, kit::Rect onView,
              cairo_filter_t filter = CAIRO_FILTER_BILINEAR) {
    auto* cairo = dynamic_cast<kit::CairoContext*>(&ctx);
    if (!cairo || tile->orientation() != kit::ImageOrientation::Up) {
        ctx.drawImage(tile, onView);
        return;
    }
    cairo_t* cr = cairo->cairo();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, onView.minX(), onView.minY(), onView.width(), onView.height());
    cairo_clip(cr);
    cairo_translate(cr, onView.minX(), onView.minY());
    cairo_scale(cr, onView.width() / tile->pixelWidth(), onView.height() / tile->pixelHeight());
    cairo_set_source_surface(cr, tile->surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_paint_with_alpha(cr, std::clamp(cairo->alpha(), 0.0, 1.0));
    cairo_restore(cr);
}

// The tile at `scaleX` x `scaleY` device pixels per stored pixel, in a surface of its own.
std::shared_ptr<kit::Image> scaledTile(const kit::Image& tile, double scaleX, double scaleY) {
    const int w = std::max(1, int(std::ceil(tile.pixelWidth() * scaleX - 1e-6)));
    const int h = std::max(1, int(std::ceil(tile.pixelHeight() * scaleY - 1e-6)));
    cairo_surface_t* out = cairo_image_surface_create(cairo_image_surface_get_format(tile.surface()), w, h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, scaleX, scaleY);
    cairo_set_source_surface(cr, tile.surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto image = kit::Image::fromSurface(out, kit::ImageOrientation::Up);
    cairo_surface_destroy(out);
    return image;
}

bool sideways(kit::ImageOrientation o) {
    using O = kit::ImageOrientation;
    return o == O::Left || o == O::Right || o == O::LeftMirrored || o == O::RightMirrored;
}

}  // namespace

std::shared_ptr<KWEImageLevelsView> KWEImageLevelsView::make() {
    auto view = std::make_shared<KWEImageLevelsView>();
    view->m_weakSelf = view;
    return view;
}

std::vector<KWEImageLevelsView::Tile> KWEImageLevelsView::tilesOf(const std::shared_ptr<kit::Image>& image, int tileSize) {
    std::vector<Tile> tiles;
    if (!image || !image->surface() || tileSize <= 0) return tiles;
    cairo_surface_t* parent = image->surface();
    cairo_surface_flush(parent);
    unsigned char* data = cairo_image_surface_get_data(parent);
    const cairo_format_t format = cairo_image_surface_get_format(parent);
    const int stride = cairo_image_surface_get_stride(parent);
    const int W = image->pixelWidth(), H = image->pixelHeight();
    if (!data || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return tiles;
    // Tiles of an opaque picture say so, whatever its bitmap's format: they are then drawn as
    // copies of their pixels rather than blended over what lies under them.
    const cairo_format_t tileFormat = image->isOpaque() ? CAIRO_FORMAT_RGB24 : format;
    for (int y = 0; y < H; y += tileSize) {
        for (int x = 0; x < W; x += tileSize) {
            const int w = std::min(tileSize + kOverlap, W - x), h = std::min(tileSize + kOverlap, H - y);
            cairo_surface_t* tile = cairo_image_surface_create_for_data(data + size_t(y) * size_t(stride) + size_t(x) * 4,
                                                                        tileFormat, w, h, stride);
            // The tile borrows the level's pixels, so it keeps the level alive.
            cairo_surface_set_user_data(tile, &kParentKey, cairo_surface_reference(parent), releaseParent);
            auto tileImage = kit::Image::fromSurface(tile, image->orientation());
            cairo_surface_destroy(tile);
            if (!tileImage) return {};
            tiles.push_back({std::move(tileImage), x, y});
        }
    }
    return tiles;
}

std::shared_ptr<kit::Image> KWEImageLevelsView::halved(const kit::Image& image) {
    const int W = image.pixelWidth(), H = image.pixelHeight();
    if (W < 2 || H < 2 || !image.surface()) return nullptr;
    const int w = W / 2, h = H / 2;
    // An opaque picture stays opaque, so its levels are drawn as copies rather than blended.
    const bool opaque = image.isOpaque() || cairo_image_surface_get_format(image.surface()) == CAIRO_FORMAT_RGB24;
    cairo_surface_t* out = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_surface_flush(image.surface());
    const unsigned char* src = cairo_image_surface_get_data(image.surface());
    const int ss = cairo_image_surface_get_stride(image.surface());
    unsigned char* dst = cairo_image_surface_get_data(out);
    const int ds = cairo_image_surface_get_stride(out);
    // Premultiplied channels average correctly as they are.
    for (int y = 0; y < h; ++y) {
        const auto* r0 = reinterpret_cast<const uint32_t*>(src + size_t(2 * y) * size_t(ss));
        const auto* r1 = reinterpret_cast<const uint32_t*>(src + size_t(2 * y + 1) * size_t(ss));
        auto* o = reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(ds));
        for (int x = 0; x < w; ++x) {
            const uint32_t p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
            uint32_t v = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 2;
                for (uint32_t q : p) sum += (q >> shift) & 0xFF;
                v |= ((sum / 4) & 0xFF) << shift;
            }
            o[x] = opaque ? (v | 0xFF000000u) : v;
        }
    }
    cairo_surface_mark_dirty(out);
    auto result = kit::Image::fromSurface(out, image.orientation());
    cairo_surface_destroy(out);
    return result;
}

KWEImageLevelsView::Levels& KWEImageLevelsView::levelsFor(const std::shared_ptr<kit::Image>& image) {
    for (auto& entry : m_cache)
        if (entry->source == image) return *entry;
    auto entry = std::make_shared<Levels>();
    entry->source = image;
    entry->levels.push_back({image, tilesOf(image)});
    if (m_cache.size() >= 2) m_cache.erase(m_cache.begin());
    m_cache.push_back(entry);
    // The smaller levels come from a background thread; until then the full size serves.
    entry->building = true;
    std::weak_ptr<KWEImageLevelsView> weak = m_weakSelf;
    std::weak_ptr<Levels> weakEntry = entry;
    kit::dispatch::async([weak, weakEntry, image] {
        std::vector<Level> smaller;
        auto level = image;
        while (level && std::max(level->pixelWidth(), level->pixelHeight()) > 2 * kTileSize) {
            level = halved(*level);
            if (level) smaller.push_back({level, tilesOf(level)});
        }
        kit::dispatch::toMain([weak, weakEntry, smaller = std::move(smaller)]() mutable {
            auto entry = weakEntry.lock();
            if (!entry) return;
            entry->building = false;
            for (auto& l : smaller) entry->levels.push_back(std::move(l));
            if (auto self = weak.lock()) self->setNeedsDisplay();
        });
    });
    return *entry;
}

const std::vector<KWEImageLevelsView::Level>& KWEImageLevelsView::levels() const {
    static const std::vector<Level> none;
    for (const auto& entry : m_cache)
        if (entry->source == image()) return entry->levels;
    return none;
}

void KWEImageLevelsView::drawRect(kit::Context& ctx, kit::Rect rect) {
    const auto img = image();
    if (!img || isHighlighted() || int64_t(img->pixelWidth()) * img->pixelHeight() < kMinimumPixels ||
        m_weakSelf.expired()) {
        kit::ImageView::drawRect(ctx, rect);
        return;
    }
    Levels& entry = levelsFor(img);
    if (entry.levels.front().tiles.empty()) {
        kit::ImageView::drawRect(ctx, rect);
        return;
    }
    const kit::Rect target = imageRect();
    if (target.width() <= 0 || target.height() <= 0) return;
    // Device pixels across the picture: the view's size through the context's scale.
    const kit::AffineTransform t = ctx.transform();
    const double deviceScale = std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d));
    const double needed = target.width() * deviceScale;

    const kit::ImageOrientation o = img->orientation();
    auto uprightWidth = [o](const kit::Image& i) { return sideways(o) ? i.pixelHeight() : i.pixelWidth(); };
    const Level* chosen = &entry.levels.front();
    for (const auto& level : entry.levels)
        if (uprightWidth(*level.image) >= needed - 0.5) chosen = &level;

    ctx.save();
    if (contentMode() == kit::ContentMode::ScaleAspectFill || contentMode() == kit::ContentMode::Center) ctx.clipToRect(bounds());
    const kit::Rect visible = ctx.clipBoundingBox().intersection(target);
    if (!visible.isEmpty()) {
        const int W = chosen->image->pixelWidth(), H = chosen->image->pixelHeight();
        const double sx = target.width() / (sideways(o) ? H : W), sy = target.height() / (sideways(o) ? W : H);
        auto* cairo = dynamic_cast<kit::CairoContext*>(&ctx);
        // Device pixels per stored pixel of this level, when the view is drawn upright and unrotated.
        const bool axisAligned = cairo && o == kit::ImageOrientation::Up && t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0;
        const double dsx = sx * t.a, dsy = sy * t.d;
        const bool sameScale = axisAligned && chosen->image.get() == m_lastLevel && dsx == m_lastScaleX && dsy == m_lastScaleY;
        // Tiles are scaled ahead only once the scale has held still for a moment: during a gesture
        // that work would be thrown away at the next step, and would compete with the frames.
        if (!sameScale) m_settled = false;
        m_lastLevel = axisAligned ? chosen->image.get() : nullptr;
        m_lastScaleX = dsx;
        m_lastScaleY = dsy;
        if (!sameScale || m_scaled.level != chosen->image.get() || m_scaled.scaleX != dsx || m_scaled.scaleY != dsy) {
            m_scaled.tiles.clear();
            m_scaled.level = sameScale ? chosen->image.get() : nullptr;
            m_scaled.scaleX = dsx;
            m_scaled.scaleY = dsy;
        }
        // Tiles this near the visible part stay kept for the next frames of a pan.
        const kit::Rect keep = visible.insetBy(-kTileSize * sx, -kTileSize * sy);
        for (size_t i = 0; i < chosen->tiles.size(); ++i) {
            const Tile& tile = chosen->tiles[i];
            const kit::Rect u = uprightRect(o, W, H, tile.x, tile.y, tile.image->pixelWidth(), tile.image->pixelHeight());
            const kit::Rect onView(target.minX() + u.minX() * sx, target.minY() + u.minY() * sy, u.width() * sx, u.height() * sy);
            if (!onView.intersects(visible)) {
                if (sameScale && !onView.intersects(keep)) m_scaled.tiles.erase(i);
                continue;
            }
            if (!sameScale || !m_settled) {
                drawTile(ctx, tile.image, onView, axisAligned && !m_settled ? CAIRO_FILTER_FAST : CAIRO_FILTER_BILINEAR);
                continue;
            }
            auto found = m_scaled.tiles.find(i);
            if (found == m_scaled.tiles.end() || !found->second) {
                if (found == m_scaled.tiles.end()) scaleInBackground(i, tile.image);
                drawTile(ctx, tile.image, onView);
                continue;
            }
            const auto& scaled = found->second;
            // A copy on whole device pixels: neighbouring tiles overlap, so rounding leaves no seam.
            cairo_t* cr = cairo->cairo();
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, scaled->surface(), std::round(t.a * onView.minX() + t.tx), std::round(t.d * onView.minY() + t.ty));
            cairo_paint_with_alpha(cr, std::clamp(cairo->alpha(), 0.0, 1.0));
            cairo_restore(cr);
        }
        if (axisAligned && !sameScale) {
            // A zoom step drew coarsely: once the scale holds still, the picture is drawn sharp.
            std::weak_ptr<KWEImageLevelsView> weak = m_weakSelf;
            m_settle = kit::RunLoop::main().after(kSettleDelay, [weak] {
                if (auto self = weak.lock()) {
                    self->m_settled = true;
                    self->setNeedsDisplay();
                }
            });
        }
    }
    ctx.restore();
}

void KWEImageLevelsView::scaleInBackground(size_t index, const std::shared_ptr<kit::Image>& tile) {
    m_scaled.tiles[index] = nullptr;
    const kit::Image* level = m_scaled.level;
    const double sx = m_scaled.scaleX, sy = m_scaled.scaleY;
    std::weak_ptr<KWEImageLevelsView> weak = m_weakSelf;
    kit::dispatch::async([weak, tile, level, sx, sy, index] {
        auto scaled = scaledTile(*tile, sx, sy);
        kit::dispatch::toMain([weak, scaled, level, sx, sy, index] {
            auto self = weak.lock();
            if (!self) return;
            auto& kept = self->m_scaled;
            // Only for the level and scale still shown, and a tile still wanted.
            auto it = kept.tiles.find(index);
            if (kept.level != level || kept.scaleX != sx || kept.scaleY != sy || it == kept.tiles.end()) return;
            if (scaled) it->second = scaled;
            else kept.tiles.erase(it);
        });
    });
}
