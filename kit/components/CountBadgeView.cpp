/*
 * Draws a short text centred on a rounded fill. A new text or font drops the cached layout and
 * asks for a redraw, and whichever of textSize and drawRect comes next lays the text out again.
 * The fill colour plays no part in the layout, so changing it costs only a redraw.
 */
#include "kit/components/CountBadgeView.h"

#include <algorithm>

#include "kit/graphics/Context.h"

namespace kit {

namespace {
Font badgeFont() {
    if (auto f = Font::named("HelveticaNeue-Medium", 12)) return *f;
    return Font::systemFont(12, FontWeight::Medium);
}
}  // namespace

CountBadgeView::CountBadgeView(Rect frame) : View(frame), m_font(badgeFont()) {
    setOpaque(false);
    setUserInteractionEnabled(false);
}

std::shared_ptr<CountBadgeView> CountBadgeView::make(std::string text) {
    auto badge = std::make_shared<CountBadgeView>(Rect(0, 0, kDefaultWidth, kDefaultHeight));
    badge->setText(std::move(text));
    return badge;
}

void CountBadgeView::setText(std::string text) {
    // Setting the same count again keeps the layout and causes no redraw.
    if (text == m_text) return;
    m_text = std::move(text);
    m_laidOut.reset();
    setNeedsDisplay();
}

void CountBadgeView::setFont(Font font) {
    m_font = std::move(font);
    m_laidOut.reset();
    setNeedsDisplay();
}

const TextFrame& CountBadgeView::laidOutText() const {
    // Built on demand, so several changes before the next draw or measurement cost one layout.
    if (!m_laidOut) {
        m_laidOut = std::make_unique<TextFrame>(AttributedString(m_text, m_font, Color::whiteColor()),
                                                TextFrame::kUnlimited);
    }
    return *m_laidOut;
}

Size CountBadgeView::textSize() const { return laidOutText().size(); }

std::string CountBadgeView::debugDetail() const {
    std::string detail = "\"";
    detail.append(m_text);
    detail.append("\"");
    return detail;
}

void CountBadgeView::drawRect(Context& context, Rect) {
    const Rect b = bounds();
    if (b.width() <= 0 || b.height() <= 0) return;
    context.save();
    context.setFillColor(m_fill);
    // Half the shorter side makes the ends round: 30 x 20 gets a radius of 10.
    context.fillRoundedRect(b, std::min(b.width(), b.height()) / 2);
    context.restore();
    // One line, centred in the pill.
    const TextFrame& text = laidOutText();
    const double lineHeight = m_font.lineHeight();
    // A text 12 wide in a badge of 30 starts 9 from the left.
    text.draw(context, {b.minX() + (b.width() - text.size().width) / 2, b.minY() + (b.height() - lineHeight) / 2});
}

}  // namespace kit
