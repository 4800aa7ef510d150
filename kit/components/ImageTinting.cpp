/*
 * Builds a 256-entry alpha table scaled by the colour's alpha and lets recoloured make the tinted
 * copy.
 */
#include "kit/components/ImageTinting.h"

#include <array>
#include <cmath>

namespace kit {

std::shared_ptr<Image> tintedImage(const std::shared_ptr<Image>& image, Color color) {
    if (!image) return nullptr;
    const double alpha = color.alpha();
    std::array<uint8_t, 256> alphaFor{};
    // With a colour alpha of 0.5, 200 becomes 100.
    for (size_t a = 1; a < 256; ++a) alphaFor[a] = static_cast<uint8_t>(std::lround(double(a) * alpha));
    auto out = image->recoloured(color.argb() & 0x00ffffffu, alphaFor);
    if (!out) return nullptr;
    out->setScale(image->scale());
    return out;
}

}  // namespace kit
