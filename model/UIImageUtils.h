#pragma once
// Redraws a photo so its pixels stand upright (orientation "up") and fit a size limit, before upload.
#include <memory>

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

namespace UIImageUtils {

// Upright, and no side longer than maxSide (kept as is when both sides already fit).
std::shared_ptr<kit::Image> scaleAndRotateImage(const kit::Image& image, double maxSide);
// Upright, and within maxSize (kept as is when it already fits).
std::shared_ptr<kit::Image> scale(const kit::Image& image, kit::Size maxSize);

}  // namespace UIImageUtils
