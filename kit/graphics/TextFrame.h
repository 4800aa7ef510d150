#pragma once
// Laid-out text, as the tweet text and labels need it: UTF-8 text with fonts, colours and underlines
// over UTF-16 ranges, wrapped in a width by Pango. It answers line count and line boxes, the size
// that fits, the character at a point and the boxes of a range, all in UTF-16 offsets, and draws
// itself into a Context as runs. Sizes come from the installed fonts with hinting off, so the same
// fonts give the same figures everywhere.
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Text.h"
#include "kit/graphics/Context.h"

namespace kit {

// Text with attributes by UTF-16 range. Later attributes win where ranges overlap.
class AttributedString {
public:
    AttributedString() = default;
    AttributedString(std::string text, Font font, Color color = Color::blackColor());

    const std::string& string() const { return m_text; }
    size_t length() const { return m_length; }  // UTF-16 units
    const Font& baseFont() const { return m_font; }
    const Color& baseColor() const { return m_color; }

    // Ranges are clamped to the text.
    void setFont(utf16::Range range, const Font& font);
    void setColor(utf16::Range range, Color color);
    void setUnderline(utf16::Range range, bool underline = true);

    // Attributes in force at a UTF-16 index.
    Font fontAt(size_t index) const;
    Color colorAt(size_t index) const;
    bool underlineAt(size_t index) const;

    struct Span {
        utf16::Range range;
        std::optional<Font> font;
        std::optional<Color> color;
        std::optional<bool> underline;
    };
    const std::vector<Span>& spans() const { return m_spans; }

private:
    std::string m_text;
    size_t m_length = 0;
    Font m_font = Font::systemFont(12);
    Color m_color = Color::blackColor();
    std::vector<Span> m_spans;
};

class TextFrame {
public:
    static constexpr double kUnlimited = std::numeric_limits<double>::infinity();
    // The most UTF-16 units of text without a space that are shaped as one piece: a longer word is
    // shaped in pieces of at most this length, so that breaking it into lines costs time in
    // proportion to its length. No run is longer unless one user-perceived character is.
    static constexpr size_t kLongestUnbrokenRun = 256;

    // Lays the text out in width (kUnlimited: one line per paragraph). maxLines 0 means no limit;
    // with a limit, TruncateTail ends the last line with an ellipsis.
    TextFrame(const AttributedString& text, double width, TextAlignment alignment = TextAlignment::Left,
              LineBreakMode lineBreak = LineBreakMode::WordWrap, int maxLines = 0);
    TextFrame(const std::string& text, const Font& font, double width,
              TextAlignment alignment = TextAlignment::Left, LineBreakMode lineBreak = LineBreakMode::WordWrap,
              int maxLines = 0);
    ~TextFrame();
    TextFrame(TextFrame&&) noexcept;
    TextFrame& operator=(TextFrame&&) noexcept;

    // sizeWithFont:constrainedToSize:lineBreakMode: — the size of the text wrapped in maxWidth, with
    // the width and height rounded up to whole points.
    static Size sizeOfText(const std::string& text, const Font& font, double maxWidth = kUnlimited,
                           LineBreakMode lineBreak = LineBreakMode::WordWrap);

    const AttributedString& text() const { return m_text; }
    double width() const { return m_width; }
    // The size the laid-out text takes (the widest line's width, the lines' total height), unrounded.
    Size size() const;
    // The same rounded up to whole points, as views size themselves.
    Size fittingSize() const;

    struct Line {
        Rect rect;            // line box, frame coordinates (top left of the frame at 0,0)
        double baseline = 0;  // y of the baseline
        utf16::Range range;   // the characters of the line, with its trailing space or newline
    };
    int lineCount() const;
    const std::vector<Line>& lines() const { return m_lines; }

    // The character whose box holds the point (frame coordinates); NotFound when the point is on
    // no character (outside the lines or past a line's end).
    size_t characterIndexAtPoint(Point p) const;
    // The caret position nearest the point: the point's line is the one whose box is nearest in y,
    // the index the closest character boundary on it.
    size_t caretIndexAtPoint(Point p) const;
    // One box a line for the characters of the range (empty for an empty or outside range). A box
    // covers whole characters; a range edge inside a surrogate pair or cluster takes the whole one.
    std::vector<Rect> rectsForRange(utf16::Range range) const;

    // The runs as drawn: one per line and attribute change and per font actually used (an emoji in
    // Latin text is its own run), with their rectangles in frame coordinates.
    const std::vector<TextRun>& runs() const { return m_runs; }

    // Draws every run with the frame's top left at origin.
    void draw(Context& context, Point origin = {}) const;

private:
    void layout();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    AttributedString m_text;
    double m_width = kUnlimited;
    TextAlignment m_alignment = TextAlignment::Left;
    LineBreakMode m_lineBreak = LineBreakMode::WordWrap;
    int m_maxLines = 0;
    std::vector<Line> m_lines;
    std::vector<TextRun> m_runs;
    Size m_size;
};

}  // namespace kit
