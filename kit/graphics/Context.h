#pragma once
// The drawing interface views draw through (drawRect), with the interface's conventions: origin at
// the top left, y growing downwards, transforms concatenating onto the current one. Two
// implementations: RecordingContext keeps a display list that tests read (RecordingContext.h), and
// CairoContext paints pixels onto a Cairo image surface (CairoContext.h).
#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Gradient.h"
#include "kit/graphics/Image.h"

namespace kit {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// A shadow under what is drawn next: offset in points (positive height goes down the page), blur
// radius, and no colour for "no shadow".
struct Shadow {
    Size offset;
    double blur = 0;
    std::optional<Color> color;
    bool operator==(const Shadow&) const = default;
};

// A piece of laid-out text in one font, colour and style, placed by TextFrame: the rectangle is its
// line box slice in user space and the baseline its y in user space.
struct ShapedGlyphs;  // a run's glyphs as its frame's layout shaped them (drawing contexts may reuse them)
struct TextRun {
    std::string text;
    Rect rect;
    double baseline = 0;
    Font font = Font::systemFont(12);
    Color color = Color::blackColor();
    bool underline = false;
    size_t utf16Location = 0;  // where the run starts in the frame's text
    size_t utf16Length = 0;
    std::shared_ptr<const ShapedGlyphs> glyphs;  // none: the context shapes `text` in `font` itself
};

class Context {
public:
    virtual ~Context() = default;

    // Graphics state: transform, clip, colours, line width, alpha and shadow.
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double tx, double ty) = 0;
    virtual void scale(double sx, double sy) = 0;
    virtual void rotate(double radians) = 0;
    virtual void concat(const AffineTransform& t) = 0;
    virtual AffineTransform transform() const = 0;
    // Intersects the clip with the rectangle (user space).
    virtual void clipToRect(Rect rect) = 0;
    // Intersects the clip with a rounded rectangle (radius limited to half the shorter side).
    virtual void clipToRoundedRect(Rect rect, double radius) = 0;
    // The clip's bounding box in user space (the whole target when nothing clips).
    virtual Rect clipBoundingBox() const = 0;

    virtual void setFillColor(Color color) = 0;
    virtual void setStrokeColor(Color color) = 0;
    virtual Color fillColor() const = 0;
    virtual Color strokeColor() const = 0;
    virtual void setLineWidth(double width) = 0;
    virtual double lineWidth() const = 0;
    // Multiplies every later colour's alpha.
    virtual void setAlpha(double alpha) = 0;
    virtual double alpha() const = 0;
    virtual void setShadow(const Shadow& shadow) = 0;
    virtual Shadow shadow() const = 0;

    // Shapes, with the current fill or stroke colour.
    virtual void fillRect(Rect rect) = 0;
    virtual void strokeRect(Rect rect) = 0;
    // Clears to transparent (not affected by colour or alpha).
    virtual void clearRect(Rect rect) = 0;
    virtual void fillRoundedRect(Rect rect, double radius) = 0;
    virtual void strokeRoundedRect(Rect rect, double radius) = 0;
    virtual void fillEllipse(Rect rect) = 0;
    virtual void strokeEllipse(Rect rect) = 0;
    void fillRect(Rect rect, Color color) {
        save();
        setFillColor(color);
        fillRect(rect);
        restore();
    }

    // Paths: build with move/line/curve/arc/close, then fill, stroke or clip, which end the path.
    virtual void beginPath() = 0;
    virtual void moveTo(Point p) = 0;
    virtual void lineTo(Point p) = 0;
    virtual void curveTo(Point control1, Point control2, Point end) = 0;
    virtual void quadCurveTo(Point control, Point end) = 0;
    // An arc around center from startAngle to endAngle (radians, 0 along +x; with y down, positive
    // angles turn clockwise on screen). clockwise picks the direction as the platform does in a
    // y-down space: true draws with decreasing angles.
    virtual void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) = 0;
    virtual void addRect(Rect rect) = 0;
    virtual void closePath() = 0;
    virtual void fillPath() = 0;
    virtual void strokePath() = 0;
    virtual void clipToPath() = 0;

    // A linear gradient from start to end (user space), filling the current clip.
    virtual void drawLinearGradient(const Gradient& gradient, Point start, Point end) = 0;

    // The image scaled into the rectangle, shown upright (its orientation applied). A null image
    // draws nothing.
    virtual void drawImage(const std::shared_ptr<Image>& image, Rect rect, double alpha = 1) = 0;

    // A string in a rectangle, wrapped and cut as lineBreak says, aligned in the width; returns the
    // size it took (at most the rectangle's).
    virtual Size drawText(const std::string& text, Rect rect, const Font& font, Color color,
                          TextAlignment alignment = TextAlignment::Left,
                          LineBreakMode lineBreak = LineBreakMode::WordWrap) = 0;
    // A single line from a top-left point; returns its size.
    virtual Size drawText(const std::string& text, Point point, const Font& font, Color color) = 0;
    // One run of laid-out text (TextFrame draws through this).
    virtual void drawTextRun(const TextRun& run) = 0;
};

}  // namespace kit
