#pragma once
// A soft blur of a whole picture: three passes of a box filter across and down, which comes close
// to a Gaussian of the given standard deviation. Pixels past the edges repeat the edge, so the
// result keeps the source's size and its borders do not fade towards transparent.
#include <memory>

#include "kit/graphics/Image.h"

namespace kit {

// The image blurred with a standard deviation of `radius` pixels, same pixel size and
// orientation. A radius under one pixel returns a copy; null for a null image.
std::shared_ptr<Image> blurredImage(const std::shared_ptr<Image>& image, double radius);

}  // namespace kit
