/*
 * Holds the text and the style that measuring and drawing read. Setters that compare first ask for
 * a redraw only when the value differs, so handing a label the same values repeatedly costs no
 * painting. Nothing measured is stored: sizeThatFits works from the current fields at each call.
 */
#pragma once
// Read-only text in a font and colour, aligned and wrapped in its bounds.
#include <string>

#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/ui/View.h"

namespace kit {

class Label : public View {
public:
    // Drawing paints only the text and leaves the rest of the bounds untouched, so the view must
    // not claim to be opaque.
    Label() { setOpaque(false); setUserInteractionEnabled(false); }
    explicit Label(Rect frame) : View(frame) { setOpaque(false); setUserInteractionEnabled(false); }
    static std::shared_ptr<Label> make(Rect frame = {}, std::string text = {});

    // The reference is to the label's own string, so a later setText changes what it reads; copy
    // it to keep the old text.
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    Color textColor() const { return m_textColor; }
    void setTextColor(Color color);
    std::optional<Color> highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> c) { m_highlightedTextColor = std::move(c); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) {
        if (h == m_highlighted) return;
        m_highlighted = h;
        setNeedsDisplay();
    }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) {
        if (a == m_alignment) return;
        m_alignment = a;
        setNeedsDisplay();
    }
    // 0: as many lines as fit.
    int32_t numberOfLines() const { return m_lines; }
    // One line is measured without a width limit, more than one caps the measured height, and zero
    // leaves the height to the text.
    void setNumberOfLines(int32_t n) {
        if (n == m_lines) return;
        m_lines = n;
        setNeedsDisplay();
    }
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode m) {
        if (m == m_lineBreak) return;
        m_lineBreak = m;
        setNeedsDisplay();
    }
    std::optional<Shadow> shadow() const { return m_shadow; }
    void setShadow(std::optional<Shadow> s) { m_shadow = std::move(s); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e) { m_enabled = e; }

    std::string debugDetail() const override { return "\"" + m_text + "\""; }
    Size sizeThatFits(Size size) const override;
    void drawRect(Context& context, Rect rect) override;

private:
    std::string m_text;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::blackColor();
    // While this is empty, a highlighted label keeps using the normal text colour.
    std::optional<Color> m_highlightedTextColor;
    std::optional<Shadow> m_shadow;
    TextAlignment m_alignment = TextAlignment::Natural;
    // Applies as it stands, except that drawing turns word wrap into clipping when there is a
    // single line.
    LineBreakMode m_lineBreak = LineBreakMode::TruncateTail;
    int32_t m_lines = 1;
    bool m_highlighted = false;
    bool m_enabled = true;
};

}  // namespace kit
