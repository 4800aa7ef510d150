#include "kit/components/ImageTinting.h"

#include <cmath>

namespace kit {

std::shared_ptr<Image> tintedImage(const std::shared_ptr<Image>& image, Color color) {
    if (!image) return nullptr;
    auto out = Image::blank(image->pixelWidth(), image->pixelHeight());
    if (!out) return nullptr;
    out->setScale(image->scale());
    const uint32_t rgb = color.argb() & 0x00ffffffu;
    const double alpha = color.alpha();
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            const uint32_t a = image->pixelAt(x, y) >> 24;
            if (a == 0) continue;
            const auto tintedAlpha = static_cast<uint32_t>(std::lround(a * alpha));
            out->setPixel(x, y, (tintedAlpha << 24) | rgb);
        }
    return out;
}

}  // namespace kit
