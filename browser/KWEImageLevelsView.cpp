#include "browser/KWEImageLevelsView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "kit/foundation/Dispatch.h"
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
    for (int y = 0; y < H; y += tileSize) {
        for (int x = 0; x < W; x += tileSize) {
            const int w = std::min(tileSize + kOverlap, W - x), h = std::min(tileSize + kOverlap, H - y);
            cairo_surface_t* tile = cairo_image_surface_create_for_data(data + size_t(y) * size_t(stride) + size_t(x) * 4,
                                                                        format, w, h, stride);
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
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_surface_flush(image.surface());
    const unsigned char* src = cairo_image_surface_get_data(image.surface());
    const int ss = cairo_image_surface_get_stride(image.surface());
    const bool opaque = cairo_image_surface_get_format(image.surface()) == CAIRO_FORMAT_RGB24;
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
        for (const auto& tile : chosen->tiles) {
            const kit::Rect u = uprightRect(o, W, H, tile.x, tile.y, tile.image->pixelWidth(), tile.image->pixelHeight());
            const kit::Rect onView(target.minX() + u.minX() * sx, target.minY() + u.minY() * sy, u.width() * sx, u.height() * sy);
            if (onView.intersects(visible)) ctx.drawImage(tile.image, onView);
        }
    }
    ctx.restore();
}
