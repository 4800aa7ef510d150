/*
 * Draws a button as a filled rounded rectangle with a border, under whatever the base button
 * draws. The fill is chosen at draw time from the highlighted state, so a change of state has to
 * request a redraw.
 */
#include "kit/components/StyledButton.h"

#include <algorithm>

#include "kit/graphics/Context.h"

namespace kit {

std::shared_ptr<StyledButton> StyledButton::make(Rect frame) {
    auto b = std::make_shared<StyledButton>(frame);
    b->setBackgroundColor(std::nullopt);
    b->setOpaque(false);
    b->setTitleColor(Color::whiteColor());
    b->setTitleFont(Font::boldSystemFont(17));
    return b;
}

void StyledButton::setHighlighted(bool highlighted) {
    Button::setHighlighted(highlighted);
    setNeedsDisplay();
}

void StyledButton::drawRect(Context& ctx, Rect rect) {
    const Rect b = bounds();
    // Half the height caps the radius on low buttons: height 10 gives 5, height 44 gives 8.
    const double radius = std::min(b.height() / 2, 8.0);
    const Color fill = isHighlighted() ? Color::rgb(m_fill.red() * 0.75, m_fill.green() * 0.75, m_fill.blue() * 0.75, m_fill.alpha())
                                       : m_fill;
    ctx.setFillColor(fill);
    ctx.fillRoundedRect(b, radius);
    ctx.setStrokeColor(m_border);
    ctx.setLineWidth(1);
    // A stroke is centred on its path, so the half-unit inset keeps the 1-wide line inside the
    // bounds.
    ctx.strokeRoundedRect(Rect(b.origin.x + 0.5, b.origin.y + 0.5, b.width() - 1, b.height() - 1), radius);
    Button::drawRect(ctx, rect);
}

}  // namespace kit
