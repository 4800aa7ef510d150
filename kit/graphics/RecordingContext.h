#pragma once
// A drawing context that keeps a display list instead of pixels: every operation with its
// rectangle resolved to device space (the current transform applied), its colour, string, font or
// image. Tests of views and cells read what a drawing did from it. Text is measured with Pango like
// everywhere else, but nothing is rasterised, so it works without any font installed.
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/Context.h"

namespace kit {

struct DrawOp {
    enum class Kind {
        FillRect, StrokeRect, ClearRect, FillRoundedRect, StrokeRoundedRect, FillEllipse, StrokeEllipse,
        FillPath, StrokePath, Gradient, Image, Text, TextRun
    };
    Kind kind = Kind::FillRect;
    Rect rect;           // device space: the bounding box of the shape, image or text as drawn
    Rect userRect;       // the rectangle as passed, in the user space of the call (path bounds for paths)
    Rect clip;           // device-space bounding box of the clip in force
    Color color;         // fill colour for fills, stroke colour for strokes, text colour for text
    double alpha = 1;    // the context's alpha (times the image's for images)
    double lineWidth = 1;
    double radius = 0;   // rounded rectangles
    Shadow shadow;
    Gradient gradient;
    Point start, end;    // gradients, device space
    std::shared_ptr<Image> image;
    std::string text;
    std::optional<Font> font;
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
    bool underline = false;
    size_t utf16Location = 0, utf16Length = 0;  // text runs: where they sit in their frame's text

    bool isFill() const;
    bool isStroke() const;
    bool isText() const { return kind == Kind::Text || kind == Kind::TextRun; }
    // The part of rect inside the clip.
    Rect visibleRect() const { return rect.intersection(clip); }
};

class RecordingContext final : public Context {
public:
    // bounds: the device-space area drawn into (the initial clip), a view's bounds for example.
    explicit RecordingContext(Rect bounds = Rect(0, 0, 1e6, 1e6));

    const std::vector<DrawOp>& operations() const { return m_ops; }
    void clearOperations() { m_ops.clear(); }

    // Queries for tests.
    std::vector<std::string> strings() const;  // every string drawn (text and text runs), in order
    std::string joinedText() const;            // the strings concatenated
    bool drewString(const std::string& text) const;
    // The first text or run whose string contains needle; nullptr when none.
    const DrawOp* findText(const std::string& needle) const;
    std::vector<DrawOp> ofKind(DrawOp::Kind kind) const;
    // Fills (rectangles, rounded rectangles, ellipses, paths) whose colour has the same 8-bit ARGB.
    std::vector<DrawOp> fillsOfColor(Color color) const;
    std::vector<DrawOp> strokesOfColor(Color color) const;
    std::vector<DrawOp> images() const;
    std::vector<DrawOp> where(const std::function<bool(const DrawOp&)>& pred) const;

    // Context
    void save() override;
    void restore() override;
    void translate(double tx, double ty) override;
    void scale(double sx, double sy) override;
    void rotate(double radians) override;
    void concat(const AffineTransform& t) override;
    AffineTransform transform() const override { return m_state.ctm; }
    void clipToRect(Rect rect) override;
    void clipToRoundedRect(Rect rect, double radius) override;
    Rect clipBoundingBox() const override;
    void setFillColor(Color color) override { m_state.fill = color; }
    void setStrokeColor(Color color) override { m_state.stroke = color; }
    Color fillColor() const override { return m_state.fill; }
    Color strokeColor() const override { return m_state.stroke; }
    void setLineWidth(double width) override { m_state.lineWidth = width; }
    double lineWidth() const override { return m_state.lineWidth; }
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

private:
    struct State {
        AffineTransform ctm;
        Rect clip;  // device space bounding box
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        double lineWidth = 1;
        double alpha = 1;
        Shadow shadow;
    };
    DrawOp make(DrawOp::Kind kind, Rect userRect, Color color) const;
    void addPathPoint(Point userPoint);
    Rect pathUserBounds() const;

    State m_state;
    std::vector<State> m_stack;
    std::vector<DrawOp> m_ops;
    std::vector<Point> m_pathDevice;  // device-space points of the current path (control points too)
    std::vector<Point> m_pathUser;
    Point m_current;                  // user space
};

}  // namespace kit
