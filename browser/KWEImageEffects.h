#pragma once
// Pixel effects behind the full-screen image viewer: the box-blur and saturation routine for the
// background picture, and the colour of one edge of an image for the backdrop.
#include <memory>
#include <optional>

#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"

// One sampled colour, 0-255 a component. `d` is carried but never read.
struct Colour {
    int32_t r = 0, g = 0, b = 0, d = 0;
};

namespace KWEImageEffects {

// Blur (three box passes approximating a Gaussian of `radius` points, at the image's scale),
// saturation change, optional mask over which the effect shows, optional tint over everything.
// Null for an image under 1 x 1 or a mask without pixels; radius 0 with saturation 1 draws the
// image again unchanged.
std::shared_ptr<kit::Image> applyBlur(const kit::Image& image, double radius, std::optional<kit::Color> tint,
                                      double saturationDeltaFactor, const kit::Image* mask = nullptr,
                                      bool maskHasPixels = true);

// The average of the 20 pixels of one edge (0 top, 1 left, 2 bottom, 3 right) of the image drawn
// into 20 x 20 premultiplied pixels; a transparent edge is black.
Colour colourForEdge(const kit::Image& image, int edge);
kit::Color backgroundColourForEdge(const kit::Image& image, int edge);

// A copy scaled by `factor` (each dimension at least one pixel).
std::shared_ptr<kit::Image> scaled(const kit::Image& image, double factor);

}  // namespace KWEImageEffects
