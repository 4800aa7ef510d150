/*
 * Draws the current allowance as a vertical gauge, reading both figures afresh on each draw.
 */
#include "model/QMBRRateLimitView.h"

#include "kit/graphics/Context.h"
#include "model/QMBRRateLimit.h"

void QMBRRateLimitView::drawRect(kit::Context& context, kit::Rect rect) {
    auto& limits = QMBRRateLimit::instance();
    const int32_t remaining = limits.rate_limit_remaining(), limit = limits.rate_limit();
    // A used-up allowance leaves out the frame too; a zero limit must not reach the division.
    if (remaining == 0 || limit == 0) return;
    const double w = rect.width(), h = rect.height();
    const double filled = h * static_cast<double>(remaining) / static_cast<double>(limit);
    context.save();
    context.setStrokeColor(kit::Color::whiteColor());
    context.setFillColor(kit::Color::whiteColor());
    context.setLineWidth(4);
    context.strokeRect(rect);
    // With 45 of 180 left and height 40, filled is 10 and starts at 30.
    context.fillRect(kit::Rect(0, h - filled, w, filled));
    context.restore();
}
