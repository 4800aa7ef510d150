#pragma once
// An offscreen bitmap to draw into, with the platform's drawing conventions: the origin is
// at the bottom left and y grows upwards, and drawing an image into a rectangle shows it upright
// in that space. Transforms concatenate onto the current one, as in the platform.
#include <memory>

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

typedef struct _cairo cairo_t;

namespace kit {

class BitmapContext {
public:
    // A transparent bitmap of the given pixel size (rounded, at least 1x1).
    BitmapContext(double width, double height);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);
    // Draws the image's stored pixels (its orientation is not applied) into rect.
    void drawImage(const Image& image, Rect rect);
    void fillRect(Rect rect, uint32_t argb);

    // The bitmap as it is now, orientation up.
    std::shared_ptr<Image> makeImage() const;

    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }

private:
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    int m_width = 0, m_height = 0;
};

}  // namespace kit
