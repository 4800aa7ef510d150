#pragma once
// A drawing context that paints pixels with Cairo: onto its own ARGB image surface (PNG and Image
// output) or onto a cairo_t someone else owns (a window's backing store).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Context.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kit {

// A new image surface (opaque: without alpha; else transparent) whose pixels are mapped at once, when
// it is large, rather than a page at a time as they are first written: for surfaces painted whole
// soon after they are made and kept (a window's backing store), where the first paint
// took a page fault every 4 KB.
cairo_surface_t* createPrefaultedImageSurface(bool opaque, int pixelWidth, int pixelHeight);

class CairoContext final : public Context {
public:
    // A transparent surface of width x height points at the given scale (pixels = points * scale,
    // rounded, at least 1x1); user space is in points.
    CairoContext(double width, double height, double scale = 1);
    // A transparent surface of exactly these device pixels (at least 1x1), user space in points.
    struct Pixels {
        int width = 1, height = 1;
    };
    CairoContext(Pixels pixels, double scale);
    // Draws on an existing Cairo context (takes a reference; its current transform is the base).
    explicit CairoContext(cairo_t* cr);
    ~CairoContext() override;
    CairoContext(const CairoContext&) = delete;
    CairoContext& operator=(const CairoContext&) = delete;

    // Output of an owned surface (an adopted context answers from its target surface when that is
    // an image surface, else empty).
    int pixelWidth() const;
    int pixelHeight() const;
    // 0xAARRGGBB of a device pixel, not premultiplied; 0 outside.
    uint32_t pixelAt(int x, int y) const;
    std::shared_ptr<Image> makeImage() const;
    std::vector<uint8_t> pngData() const;
    bool writePNG(const std::string& path) const;

    cairo_t* cairo() const { return m_cr; }
    // An owned surface made transparent and its drawing state (transform, clip, colours, saved
    // states) as when it was made, so that it can serve another drawing.
    void clearForReuse();
    // The same, except that the top-left keepWidth x keepHeight device pixels keep what they hold:
    // for a drawing that is known to cover them whole with opaque paint.
    void clearForReuse(int keepWidth, int keepHeight);

    // Context
    void save() override;
    void restore() override;
    void translate(double tx, double ty) override;
    void scale(double sx, double sy) override;
    void rotate(double radians) override;
    void concat(const AffineTransform& t) override;
    AffineTransform transform() const override;
    void clipToRect(Rect rect) override;
    void clipToRoundedRect(Rect rect, double radius) override;
    Rect clipBoundingBox() const override;
    void setFillColor(Color color) override { m_state.fill = color; }
    void setStrokeColor(Color color) override { m_state.stroke = color; }
    Color fillColor() const override { return m_state.fill; }
    Color strokeColor() const override { return m_state.stroke; }
    void setLineWidth(double width) override;
    double lineWidth() const override;
    void setAlpha(double alpha) override { m_state.alpha = alpha; }
    double alpha() const override { return m_state.alpha; }
    void setShadow(const Shadow& shadow) override { m_state.shadow = shadow; }
    Shadow shadow() const override { return m_state.shadow; }
    using Context::fillRect;
    void fillRect(Rect rect) override;
    void strokeRect(Rect rect) override;
    void clearRect(Rect rect) override;
    void fillRoundedRect(Rect rect, double radius) override;
    void strokeRoundedRect(Rect rect, double radius) override;
    void fillEllipse(Rect rect) override;
    void strokeEllipse(Rect rect) override;
    void beginPath() override;
    void moveTo(Point p) override;
    void lineTo(Point p) override;
    void curveTo(Point control1, Point control2, Point end) override;
    void quadCurveTo(Point control, Point end) override;
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) override;
    void addRect(Rect rect) override;
    void closePath() override;
    void fillPath() override;
    void strokePath() override;
    void clipToPath() override;
    void drawLinearGradient(const Gradient& gradient, Point start, Point end) override;
    void drawImage(const std::shared_ptr<Image>& image, Rect rect, double alpha = 1) override;
    Size drawText(const std::string& text, Rect rect, const Font& font, Color color,
                  TextAlignment alignment = TextAlignment::Left,
                  LineBreakMode lineBreak = LineBreakMode::WordWrap) override;
    Size drawText(const std::string& text, Point point, const Font& font, Color color) override;
    void drawTextRun(const TextRun& run) override;

    // Images drawn at another size than their pixels go through copies scaled to the size they
    // land at on the device, kept most recently used first within a byte limit: scaling a photo
    // down is the dearest part of a frame, and a fade or a scroll draws the same picture at the
    // same size frame after frame.
    struct ScaledImageCacheStats {
        size_t entries = 0, bytes = 0, made = 0;
    };
    static constexpr size_t kScaledImageCacheLimit = size_t(24) << 20;
    // Larger than this on either side, an image is drawn scaled directly, with no copy.
    static constexpr int kMaxScaledSide = 4096;
    // The device size of the copy an image drawn into `rect` goes through, on a device of scaleX x
    // scaleY pixels per point drawing upright: what Image::prepareScaled makes ahead. Nullopt when
    // no copy is used (an image turned by its orientation, drawn at its own size, or too large).
    struct PixelSize {
        int width = 0, height = 0;
    };
    static std::optional<PixelSize> scaledCopySize(const Image& image, Rect rect, double scaleX, double scaleY);
    static ScaledImageCacheStats scaledImageCacheStats();
    static void clearScaledImageCache();

private:
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double alpha = 1;
        Shadow shadow;
    };
    void setSource(Color color);
    // Runs paint once, with the shadow first when one is set.
    template <class Paint> void withShadow(Paint&& paint);

    cairo_surface_t* m_surface = nullptr;  // owned surface, or nullptr when adopted
    cairo_t* m_cr = nullptr;
    double m_scale = 1;  // of an owned surface: device pixels per point
    State m_state;
    std::vector<State> m_stack;
};

}  // namespace kit
