/*
 * Converts between a position along the bar and a brightness, and draws the result as a gradient
 * with a marker. Touches go through follow, which updates the value and tells the delegate; the
 * setters only redraw, so an owner can set values without being called back.
 */
#include "settings/YLBrightnessView.h"

#include <algorithm>

#include "kit/graphics/Context.h"
#include "kit/graphics/Gradient.h"
#include "settings/ColorSpaces.h"

double YLBrightnessView::axisLength() const { return m_portrait ? bounds().width() : bounds().height(); }

// On a bar 250 long, brightness 0.8 puts the marker at 50.
double YLBrightnessView::markerPosition() const { return (1 - m_brightness) * axisLength(); }

void YLBrightnessView::setBrightness(double brightness) {
    m_brightness = std::clamp(brightness, 0.0, 1.0);
    setNeedsDisplay();
}

void YLBrightnessView::setHueSaturation(double hue, double saturation) {
    m_hue = hue;
    m_saturation = saturation;
    setNeedsDisplay();
}

void YLBrightnessView::follow(const kit::Touch& touch) {
    const kit::Point p = touch.locationInView(this);
    const double length = axisLength();
    // An empty bar has no positions, and the division below would fail.
    if (length <= 0) return;
    // A finger dragged off the end counts as the end: 300 on a length of 250 becomes 250, hence
    // brightness 0.
    const double along = std::clamp(m_portrait ? p.x : p.y, 0.0, length);
    m_brightness = std::clamp(1 - along / length, 0.0, 1.0);
    if (m_delegate) m_delegate->brightnessViewDidChangeBrightness(*this, m_brightness);
    setNeedsDisplay();
}

void YLBrightnessView::drawRect(kit::Context& ctx, kit::Rect) {
    const kit::Rect b = bounds();
    ctx.save();
    // The radius stays within half the shorter side, so a thin bar still gets a valid shape.
    ctx.clipToRoundedRect(b, std::min(6.0, std::min(b.width(), b.height()) / 2));
    const auto gradient = kit::Gradient::between(ColorSpaces::colorWithHSB(m_hue, m_saturation, 1),
                                                 ColorSpaces::colorWithHSB(m_hue, m_saturation, 0));
    ctx.drawLinearGradient(gradient, b.origin,
                           m_portrait ? kit::Point{b.maxX(), b.minY()} : kit::Point{b.minX(), b.maxY()});
    // Lifts the rounded clip, which would otherwise cut the marker at the corners.
    ctx.restore();
    // The marker: a circle stroked dark grey at the brightness.
    const double at = markerPosition();
    const kit::Point c = m_portrait ? kit::Point{at, b.height() / 2} : kit::Point{b.width() / 2, at};
    ctx.setStrokeColor(kit::Color::darkGrayColor());
    ctx.setLineWidth(1);
    ctx.strokeEllipse(kit::Rect(c.x - 5.5, c.y - 5.5, 11, 11));
}
