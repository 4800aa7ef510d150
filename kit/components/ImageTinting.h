#pragma once
// Image tinting: a copy of an image whose opaque pixels take one colour, each keeping its alpha.
#include <memory>

#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

namespace kit {

// Null for a null image.
std::shared_ptr<Image> tintedImage(const std::shared_ptr<Image>& image, Color color);

}  // namespace kit
