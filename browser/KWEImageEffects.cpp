/*
 * Treats a Cairo image surface as rows of premultiplied 32-bit words: one helper copies the words
 * out, the box passes and the saturation matrix change that copy, and another helper turns it back
 * into a surface. The blur routine then paints the source, the effect through its mask, and the
 * tint, in that order. Edge sampling shrinks the picture to 20 x 20 first, so its cost after that
 * does not depend on the picture's size. No state is kept between calls, and each surface created
 * here is released here once an image has been made from it or its pixels have been read.
 */
#include "browser/KWEImageEffects.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace KWEImageEffects {

namespace {

constexpr double kEpsilon = 1.0 / 8388608.0;  // 2^-23, single precision

// One horizontal then one vertical box pass of width d over premultiplied ARGB words, edges
// extended; a running sum keeps it linear in the pixel count whatever the box.
void boxPass(const std::vector<uint32_t>& in, std::vector<uint32_t>& out, int w, int h, int d) {
    // The window runs from -r to r, which is d samples only when d is odd: 5 gives r = 2 and five
    // samples. An even 4 would also sum five but divide by four, and a bright channel could then
    // spill into its neighbour.
    const int r = d / 2;
    std::vector<uint32_t> tmp(in.size());
    auto pass = [&](const std::vector<uint32_t>& src, std::vector<uint32_t>& dst, int lines, int length,
                    auto index) {
        for (int line = 0; line < lines; ++line) {
            uint32_t sum[4] = {0, 0, 0, 0};
            auto add = [&](int i, int sign) {
                const uint32_t p = src[index(line, std::clamp(i, 0, length - 1))];
                // A sign of -1 becomes the largest unsigned value, and the product wraps modulo
                // 2^32. The sum still comes out right because the true total of the window is
                // never negative.
                for (int c = 0; c < 4; ++c) sum[c] += uint32_t(sign) * ((p >> (8 * c)) & 0xFF);
            };
            for (int i = -r; i <= r; ++i) add(i, 1);
            for (int i = 0; i < length; ++i) {
                uint32_t v = 0;
                // Adding half of d rounds to nearest: with d = 5 a sum of 13 gives 15 / 5 = 3,
                // where plain division would give 2.
                for (int c = 0; c < 4; ++c) v |= ((sum[c] + uint32_t(d) / 2) / uint32_t(d)) << (8 * c);
                dst[index(line, i)] = v;
                // The window slides by one: with r = 2, after i = 0 it gains sample 3 and loses
                // sample -2. Both ends go through the same clamp, so a repeated edge pixel is
                // subtracted exactly as often as it was added.
                add(i + r + 1, 1);
                add(i - r, -1);
            }
        }
    };
    pass(in, tmp, h, w, [w](int line, int i) { return size_t(line) * w + i; });
    pass(tmp, out, w, h, [w](int line, int i) { return size_t(i) * w + line; });
}

// The flush brings pending drawing into memory before it is read. Rows are copied one by one
// because the surface's stride may be wider than w * 4 bytes. The surface must hold at least w x h
// four-byte pixels.
std::vector<uint32_t> pixels(cairo_surface_t* s, int w, int h) {
    cairo_surface_flush(s);
    std::vector<uint32_t> out(size_t(w) * h);
    const unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) std::memcpy(&out[size_t(y) * w], base + size_t(y) * stride, size_t(w) * 4);
    return out;
}

// The caller owns the returned surface. Marking it dirty tells Cairo that the pixels were written
// behind its back.
cairo_surface_t* surfaceOf(const std::vector<uint32_t>& px, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) std::memcpy(base + size_t(y) * stride, &px[size_t(y) * w], size_t(w) * 4);
    cairo_surface_mark_dirty(s);
    return s;
}

// Each result colour mixes the three source colours, with weights that add up to about 1, so greys
// barely change. At s = 1 the matrix is the identity; at s = 0 all three colours become the same
// grey: opaque red 255 gives 255 * 54 / 256 = 53 in each.
void saturate(std::vector<uint32_t>& px, double s) {
    const double m[4][4] = {{0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s, 0},
                            {0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s, 0},
                            {0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s, 0},
                            {0, 0, 0, 1}};
    int32_t k[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) k[i][j] = int32_t(std::lround(m[i][j] * 256));
    // Rows are the source's blue, green, red and alpha; columns the result's, in the same order.
    for (auto& p : px) {
        const int32_t in[4] = {int32_t(p & 0xFF), int32_t((p >> 8) & 0xFF), int32_t((p >> 16) & 0xFF), int32_t(p >> 24)};
        uint32_t out = 0;
        for (int j = 0; j < 4; ++j) {
            int32_t v = 0;
            for (int i = 0; i < 4; ++i) v += in[i] * k[i][j];
            // Above s = 1 some weights are negative and others exceed 256, so a sum can leave
            // 0-255; unclamped, it would run into the other channels when shifted into place.
            v = std::clamp(v / 256, 0, 255);
            out |= uint32_t(v) << (8 * j);
        }
        // Premultiplied colour never exceeds its alpha.
        const uint32_t a = out >> 24;
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = (out >> (8 * c)) & 0xFF;
            if (v > a) out = (out & ~(0xFFu << (8 * c))) | (a << (8 * c));
        }
        p = out;
    }
}

}  // namespace

std::shared_ptr<kit::Image> scaled(const kit::Image& image, double factor) {
    const int w = std::max(1, int(std::lround(image.pixelWidth() * factor)));
    const int h = std::max(1, int(std::lround(image.pixelHeight() * factor)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // Each axis gets the ratio of the rounded size, not `factor`, so the picture fills the surface
    // exactly: 1000 x 333 at 0.1 becomes 100 x 33, scaled by 33 / 333 vertically.
    cairo_scale(cr, double(w) / image.pixelWidth(), double(h) / image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto out = kit::Image::fromSurface(s, image.orientation());
    cairo_surface_destroy(s);
    return out;
}

std::shared_ptr<kit::Image> applyBlur(const kit::Image& image, double radius, std::optional<kit::Color> tint,
                                      double saturationDeltaFactor, const kit::Image* mask, bool maskHasPixels) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    if (w < 1 || h < 1 || !image.surface()) return nullptr;
    if (mask && (!maskHasPixels || !mask->surface())) return nullptr;
    const bool blur = radius > kEpsilon;
    const bool saturation = std::fabs(saturationDeltaFactor - 1) > kEpsilon;

    cairo_surface_t* effect = nullptr;
    if (blur || saturation) {
        auto px = pixels(image.surface(), w, h);
        if (blur) {
            const double inputRadius = radius * image.scale();
            // The box width for three passes, made odd for boxPass: an input radius of 4 gives
            // floor(7.52 + 0.5) = 8, then 9.
            int d = int(std::floor(inputRadius * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
            if (d % 2 == 0) d += 1;
            std::vector<uint32_t> other(px.size());
            boxPass(px, other, w, h, d);
            boxPass(other, px, w, h, d);
            // Three passes leave the result in `other`, hence the swap.
            boxPass(px, other, w, h, d);
            px.swap(other);
        }
        if (saturation) saturate(px, saturationDeltaFactor);
        effect = surfaceOf(px, w, h);
    }

    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_paint(cr);
    if (effect) {
        cairo_set_source_surface(cr, effect, 0, 0);
        if (mask) {
            cairo_pattern_t* m = cairo_pattern_create_for_surface(mask->surface());
            cairo_matrix_t matrix;
            // A pattern matrix maps the canvas to the pattern, so the ratio is mask over image: a
            // mask 50 wide on an image 200 wide gets 0.25, and canvas x = 200 reads mask x = 50.
            cairo_matrix_init_scale(&matrix, double(mask->pixelWidth()) / w, double(mask->pixelHeight()) / h);
            cairo_pattern_set_matrix(m, &matrix);
            cairo_mask(cr, m);
            cairo_pattern_destroy(m);
        } else {
            cairo_paint(cr);
        }
        cairo_surface_destroy(effect);
    }
    if (tint) {
        cairo_set_source_rgba(cr, tint->red(), tint->green(), tint->blue(), tint->alpha());
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    auto result = kit::Image::fromSurface(out, image.orientation());
    result->setScale(image.scale());
    cairo_surface_destroy(out);
    return result;
}

Colour colourForEdge(const kit::Image& image, int edge) {
    Colour c;
    if (!image.surface() || image.pixelWidth() < 1 || image.pixelHeight() < 1) return c;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 20.0 / image.pixelWidth(), 20.0 / image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Without padding, samples past the border would mix in transparent black and darken the very
    // pixels being averaged.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    const auto px = pixels(s, 20, 20);
    cairo_surface_destroy(s);
    int64_t r = 0, g = 0, b = 0;
    for (int i = 0; i < 20; ++i) {
        // Edges 1 and 3 fix the column and walk down it; 0 and 2 fix the row. Another value walks
        // the diagonal.
        const int x = edge == 1 ? 0 : edge == 3 ? 19 : i;
        const int y = edge == 0 ? 0 : edge == 2 ? 19 : i;
        const uint32_t p = px[size_t(y) * 20 + x];  // premultiplied, as the sampling buffer holds it
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
    }
    c.r = int32_t(r / 20);
    c.g = int32_t(g / 20);
    c.b = int32_t(b / 20);
    return c;
}

kit::Color backgroundColourForEdge(const kit::Image& image, int edge) {
    const Colour c = colourForEdge(image, edge);
    return kit::Color::rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
}

}  // namespace KWEImageEffects
