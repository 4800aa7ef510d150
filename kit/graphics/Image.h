#pragma once
// A decoded bitmap with the orientation its file declared. Pixels are premultiplied ARGB,
// held in a Cairo image surface so drawing code can use them directly.
#include <cstddef>
#include <cstdint>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

// How the stored pixels must be turned to appear upright (the camera's EXIF orientation).
enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class Image {
public:
    // Decodes PNG or JPEG bytes (the JPEG's EXIF orientation is kept). nullptr when the bytes
    // are not an image we can read.
    static std::shared_ptr<Image> decode(const std::vector<uint8_t>& bytes);
    static std::shared_ptr<Image> decode(const std::string& bytes);
    static std::shared_ptr<Image> contentsOfFile(const std::string& path);
    // As decode, but a JPEG comes out at the smallest of its decoder's own reductions (1/2, 1/4,
    // 1/8) that still covers width x height pixels: a quick picture for a screen of that size. The
    // reduction taken (1 for none, and for every other format) goes to `reduction`.
    static std::shared_ptr<Image> decodeCovering(const std::string& bytes, int width, int height, int* reduction = nullptr);
    // A blank (transparent) bitmap of the given pixel size.
    static std::shared_ptr<Image> blank(int width, int height);
    // Adopts a Cairo image surface (takes a reference).
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface,
                                              ImageOrientation orientation = ImageOrientation::Up);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Pixel size of the stored bitmap, before orientation.
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    // Size in points as it appears: width and height swap for the left and right orientations.
    Size size() const;
    ImageOrientation orientation() const { return m_orientation; }
    double scale() const { return m_scale; }
    void setScale(double s) { m_scale = s > 0 ? s : 1; }
    // Every pixel known to be fully opaque: a decoded JPEG, or a bitmap without alpha, until a
    // pixel is changed to one that is not. Such a bitmap can be drawn as a copy, without blending.
    bool isOpaque() const { return m_opaque; }

    // 0xAARRGGBB of the stored pixel (not premultiplied); 0 outside.
    uint32_t pixelAt(int x, int y) const;
    void setPixel(int x, int y, uint32_t argb);
    // Cuts the image out by another of the same pixel size: each pixel's alpha is multiplied by the
    // mask's alpha at the same place and its colour kept; where either is clear, the pixel is clear.
    // The same as reading and setting each pixel, without the per-pixel flushes.
    void multiplyAlpha(const Image& mask);

    // The image as a template in one colour: each pixel keeps its alpha and takes the colour.
    std::shared_ptr<Image> templateTinted(Color color) const;
    // A new image of the same pixel size in one colour (0xRRGGBB): each pixel's alpha becomes
    // alphaFor[its alpha]. In one pass over the pixels, without the per-pixel flushes of reading
    // and setting each one.
    std::shared_ptr<Image> recoloured(uint32_t rgb, const std::array<uint8_t, 256>& alphaFor) const;

    std::vector<uint8_t> jpegData(double quality) const;  // quality 0..1; alpha is dropped on white
    std::vector<uint8_t> pngData() const;

    cairo_surface_t* surface() const { return m_surface; }

    // The bitmap drawn stretched into width x height pixels, its edge pixels extended past its
    // border: what a context shows when it draws the image at that device size. A new surface (the
    // caller releases it); null when it cannot be made.
    cairo_surface_t* makeScaledSurface(int width, int height) const;
    // Makes and keeps that copy ahead of drawing, on any thread: scaling a photo is the dearest part
    // of the frame that first shows it, and a picture that arrives off the main thread can be scaled
    // there too, so that drawing it only copies pixels. One size is kept, the last one prepared, as
    // long as the image lives; changing a pixel drops it.
    void prepareScaled(int width, int height);
    // A new reference to the copy prepared at exactly that size; null when there is none.
    cairo_surface_t* preparedScaled(int width, int height) const;
    bool hasPreparedScaled(int width, int height) const;
    // The bytes of that copy (0 when there is none): what keeping the image costs besides its bitmap.
    size_t preparedBytes() const;

    // Images alive in the process and the bytes of their bitmaps: what decoded pictures hold
    // wherever they are kept, for the memory counts.
    static int64_t liveCount();
    static size_t liveBytes();

private:
    Image() = default;
    cairo_surface_t* m_surface = nullptr;
    int m_width = 0, m_height = 0;
    ImageOrientation m_orientation = ImageOrientation::Up;
    double m_scale = 1;
    bool m_opaque = false;
    size_t m_bytes = 0;
    void dropPrepared();
    mutable std::mutex m_preparedLock;
    cairo_surface_t* m_prepared = nullptr;
    int m_preparedWidth = 0, m_preparedHeight = 0;
    size_t m_preparedBytes = 0;
};

}  // namespace kit
