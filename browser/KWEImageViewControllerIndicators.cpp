/*
 * Both controls paint in two layers: their own part goes down first, then the kit base class draws
 * on top, so the order of calls decides what stays visible.
 */
#include "browser/KWEImageViewControllerIndicators.h"

#include "kit/graphics/Context.h"

void KWEProgressBar::drawRect(kit::Context& ctx, kit::Rect dirty) {
    ctx.fillRect(bounds(), m_track);
    kit::ProgressView::drawRect(ctx, dirty);
}

void KWEShadowedButton::drawRect(kit::Context& ctx, kit::Rect dirty) {
    // Centres the shadow before offsetting it: 20 points wide in 44 gives x = 12 + 1 = 13.
    if (m_shadow && currentImage()) {
        const kit::Rect b = bounds();
        const kit::Size i = m_shadow->size();
        ctx.drawImage(m_shadow, kit::Rect(b.minX() + (b.width() - i.width) / 2 + kShadowOffset.width,
                                          b.minY() + (b.height() - i.height) / 2 + kShadowOffset.height, i.width,
                                          i.height));
    }
    kit::Button::drawRect(ctx, dirty);
}
