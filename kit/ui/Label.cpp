/*
 * Measures and paints a label's text. The setters skip equal values and otherwise ask for a
 * redraw; drawRect then picks the colour, centres the text vertically and hands it to the context.
 * For other than one line it calls sizeThatFits, so measuring and painting agree on the height.
 */
#include "kit/ui/Label.h"

#include <cmath>

#include "kit/graphics/TextFrame.h"

namespace kit {

std::shared_ptr<Label> Label::make(Rect frame, std::string text) {
    auto l = std::make_shared<Label>(frame);
    l->setText(std::move(text));
    return l;
}

void Label::setText(std::string text) {
    if (text == m_text) return;
    m_text = std::move(text);
    setNeedsDisplay();
}

// The same value paints nothing new: cells are handed their fonts and colours each time they are dealt.
void Label::setFont(Font font) {
    if (font == m_font) return;
    m_font = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(Color color) {
    if (color == m_textColor) return;
    m_textColor = color;
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
    if (m_text.empty()) return {0, 0};
    // A single line, or an offer without a positive width, is measured with no limit on width.
    double maxWidth = m_lines == 1 || size.width <= 0 ? TextFrame::kUnlimited : size.width;
    Size s = TextFrame::sizeOfText(m_text, m_font, maxWidth, m_lines == 1 ? LineBreakMode::Clip : m_lineBreak);
    // Three lines of height 20.4 cap the result at 62; zero lines leaves it uncapped.
    if (m_lines > 1) s.height = std::min(s.height, std::ceil(m_font.lineHeight() * m_lines));
    return s;
}

void Label::drawRect(Context& ctx, Rect) {
    if (m_text.empty()) return;
    Color color = m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor;
    // Halving the existing alpha keeps translucent colours in proportion: 0.8 becomes 0.4.
    if (!m_enabled) color = color.withAlpha(color.alpha() * 0.5);
    Rect b = bounds();
    // One line keeps to one line; the text is centred vertically as the platform does.
    double lineHeight = m_font.lineHeight();
    double height = m_lines == 1 ? lineHeight : std::min(b.height(), sizeThatFits(b.size).height);
    // In bounds 50 high, a line of 20 starts 15 down; text taller than the bounds starts at their
    // top and is cut to their height.
    Rect r(b.origin.x, b.origin.y + std::max(0.0, (b.height() - height) / 2), b.width(), std::min(height, b.height()));
    ctx.save();
    if (m_shadow) ctx.setShadow(*m_shadow);
    ctx.drawText(m_text, r, m_font, color, m_alignment, m_lines == 1 && m_lineBreak == LineBreakMode::WordWrap
                                                            ? LineBreakMode::Clip
                                                            : m_lineBreak);
    ctx.restore();
}

}  // namespace kit
