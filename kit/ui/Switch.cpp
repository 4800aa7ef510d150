/*
 * Draws the switch's track and knob from m_on, back to front, at no more than 51 by 31 and centred
 * in the bounds.
 */
#include "kit/ui/Switch.h"

#include <algorithm>

#include "kit/graphics/Context.h"

namespace kit {

void Switch::drawRect(Context& ctx, Rect) {
    const Rect b = bounds();
    const double h = std::min(b.height(), 31.0);
    const double w = std::min(b.width(), 51.0);
    const Rect track(b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h);
    const double r = h / 2;
    const Color on = Color::rgb8(76, 217, 100);
    const Color off = Color::gray8(229);
    ctx.setFillColor(m_on ? on : Color::whiteColor());
    ctx.fillRoundedRect(track, r);
    if (!m_on) {
        ctx.setStrokeColor(off);
        ctx.setLineWidth(1.5);
        // Insetting by half the 1.5 line width keeps the stroke's outer edge on the track's edge.
        ctx.strokeRoundedRect(track.insetBy(0.75, 0.75), r - 0.75);
    }
    const double knob = h - 4;
    // At full size the knob is 27 wide, so x is 22 from the track's left when on and 2 when off.
    const double x = m_on ? track.maxX() - 2 - knob : track.minX() + 2;
    const Rect k(x, track.minY() + 2, knob, knob);
    ctx.setFillColor(Color::gray8(0, 40));
    ctx.fillEllipse(k.offsetBy(0, 1));
    ctx.setFillColor(Color::whiteColor());
    ctx.fillEllipse(k);
    if (!m_on) {
        // Off, the white knob sits on a white track: its rim keeps it visible.
        ctx.setStrokeColor(Color::gray8(0, 30));
        ctx.setLineWidth(0.5);
        ctx.strokeEllipse(k);
    }
}

}  // namespace kit
