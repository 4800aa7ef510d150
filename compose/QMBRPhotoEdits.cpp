#include "compose/QMBRPhotoEdits.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/graphics/BitmapContext.h"
#include "model/UIImageUtils.h"

namespace {

std::shared_ptr<kit::Image> turned(const kit::Image& upright, int quarterTurns) {
    if (quarterTurns == 0) return nullptr;
    const double w = upright.pixelWidth(), h = upright.pixelHeight();
    const bool sideways = quarterTurns % 2 == 1;
    kit::BitmapContext context(sideways ? h : w, sideways ? w : h);
    // The bitmap's y grows upwards, so a clockwise turn on screen is a negative angle here.
    context.translate(context.pixelWidth() / 2.0, context.pixelHeight() / 2.0);
    context.rotate(-quarterTurns * std::numbers::pi / 2);
    context.drawImage(upright, kit::Rect(-w / 2, -h / 2, w, h));
    return context.makeImage();
}

std::shared_ptr<kit::Image> cropped(const kit::Image& upright, const QMBRPhotoEdits::Region& r) {
    const double w = upright.pixelWidth(), h = upright.pixelHeight();
    kit::BitmapContext context(r.width, r.height);
    // Placed so that the region's top left lands on the bitmap's top left (y counted from the bottom).
    context.drawImage(upright, kit::Rect(-r.x, -(h - r.y - r.height), w, h));
    return context.makeImage();
}

// Brightness and saturation over the premultiplied pixels of a copy made just for this.
void toned(kit::Image& image, double brightness, double saturation) {
    cairo_surface_t* surface = image.surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int add = int(std::lround(brightness * 255));
    for (int y = 0; y < image.pixelHeight(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const uint32_t p = row[x];
            const int a = int(p >> 24);
            if (a == 0) continue;
            double c[3] = {double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF)};
            const double grey = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            uint32_t out = uint32_t(a) << 24;
            for (int i = 0; i < 3; ++i) {
                const double v = grey + (c[i] - grey) * saturation + add * a / 255.0;
                out |= uint32_t(std::clamp(int(std::lround(v)), 0, a)) << (16 - 8 * i);
            }
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

void QMBRPhotoEdits::changeBrightness(double step) { brightness = std::clamp(brightness + step, -0.5, 0.5); }

QMBRPhotoEdits::Region QMBRPhotoEdits::cropRegion(Crop crop, int width, int height) {
    double aw = 0, ah = 0;
    switch (crop) {
    case Crop::Original: return {0, 0, width, height};
    case Crop::Square: aw = ah = 1; break;
    case Crop::ThreeByTwo: aw = 3, ah = 2; break;
    case Crop::SixteenByNine: aw = 16, ah = 9; break;
    }
    // A portrait picture takes the aspect upright, so "3:2" of a tall photo is 2:3.
    if (height > width) std::swap(aw, ah);
    int w = width, h = int(std::lround(width * ah / aw));
    if (h > height) {
        h = height;
        w = int(std::lround(height * aw / ah));
    }
    w = std::clamp(w, 1, width);
    h = std::clamp(h, 1, height);
    return {(width - w) / 2, (height - h) / 2, w, h};
}

std::shared_ptr<kit::Image> QMBRPhotoEdits::apply(const kit::Image& photo) const {
    if (photo.pixelWidth() <= 0 || photo.pixelHeight() <= 0) return nullptr;
    auto result = UIImageUtils::scaleAndRotateImage(photo, std::max(photo.pixelWidth(), photo.pixelHeight()));
    if (!result) return nullptr;
    if (auto t = turned(*result, quarterTurns)) result = t;
    if (crop != Crop::Original) result = cropped(*result, cropRegion(crop, result->pixelWidth(), result->pixelHeight()));
    // Every step above drew a new bitmap, so toning in place never touches the caller's photo.
    if (brightness != 0 || saturation != 1) toned(*result, brightness, saturation);
    return result;
}
