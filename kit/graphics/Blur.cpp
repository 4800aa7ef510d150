#include "kit/graphics/Blur.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kit {

namespace {

constexpr int kPasses = 3;

// One box pass over `count` pixels spaced `step` words apart: each becomes the mean of the
// 2r+1 pixels around it, the edge pixels standing in for those beyond the ends. Channels are
// premultiplied, so averaging them as they are keeps colour and coverage together.
void boxLine(uint32_t* line, int count, int step, int r, std::vector<uint32_t>& scratch) {
    scratch.resize(size_t(count));
    for (int i = 0; i < count; ++i) scratch[size_t(i)] = line[size_t(i) * size_t(step)];
    const auto at = [&](int i) { return scratch[size_t(std::clamp(i, 0, count - 1))]; };
    const uint32_t window = uint32_t(2 * r + 1);
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int i = -r; i <= r; ++i) {
        const uint32_t p = at(i);
        for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) out |= ((sum[c] + window / 2) / window) << (8 * c);
        line[size_t(i) * size_t(step)] = out;
        const uint32_t leaving = at(i - r), entering = at(i + r + 1);
        for (int c = 0; c < 4; ++c) sum[c] = sum[c] + ((entering >> (8 * c)) & 0xFF) - ((leaving >> (8 * c)) & 0xFF);
    }
}

}  // namespace

std::shared_ptr<Image> blurredImage(const std::shared_ptr<Image>& image, double radius) {
    if (!image || !image->surface()) return nullptr;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    // A copy in 32-bit ARGB whatever the source held (a JPEG decodes without alpha).
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // The box half-width whose three passes give about this standard deviation.
    const double width = std::sqrt(12.0 * radius * radius / kPasses + 1.0);
    const int r = int(std::lround((width - 1) / 2));
    if (r > 0 && w > 0 && h > 0) {
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
        const int stride = cairo_image_surface_get_stride(surface) / 4;
        std::vector<uint32_t> scratch;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int y = 0; y < h; ++y) boxLine(data + size_t(y) * size_t(stride), w, 1, r, scratch);
            for (int x = 0; x < w; ++x) boxLine(data + x, h, stride, r, scratch);
        }
        cairo_surface_mark_dirty(surface);
    }
    auto out = Image::fromSurface(surface, image->orientation());
    cairo_surface_destroy(surface);
    if (out) out->setScale(image->scale());
    return out;
}

}  // namespace kit
