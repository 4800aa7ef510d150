/*
 * Turns touches on a round wheel into hue and saturation and draws the wheel with its marker. A
 * touch runs through follow(), which stores both values, hands them to the brightness bar and then
 * reports color() to the delegate; a move of the bar ends in the same report. Brightness lives
 * only in the bar, which is held weakly, so without a living bar color() takes 1. setColor() moves
 * marker and bar but sends no report itself.
 */
#include "settings/YLColorWheelView.h"

#include <cmath>
#include <numbers>

#include "kit/graphics/Context.h"
#include "settings/ColorSpaces.h"

void YLColorWheelView::setBrightnessView(const std::shared_ptr<YLBrightnessView>& bar) {
    m_bar = bar;
    if (bar) bar->setDelegate(this);
}

kit::Color YLColorWheelView::color() const {
    const auto bar = m_bar.lock();
    return ColorSpaces::colorWithHSB(m_hue, m_saturation, bar ? bar->brightness() : 1);
}

void YLColorWheelView::setAngleDistance(double hue, double saturation) {
    const kit::Point c = center();
    const double r = radius();
    // Hue grows anticlockwise while y grows downwards, hence the minus: hue 0.25 at saturation 1
    // lands straight above the centre, at (c.x, c.y - r).
    m_marker = {c.x + std::cos(2 * std::numbers::pi * hue) * r * saturation,
                c.y - std::sin(2 * std::numbers::pi * hue) * r * saturation};
}

void YLColorWheelView::setColor(const kit::Color& color) {
    m_hue = ColorSpaces::yl_hueComponent(color);
    m_saturation = ColorSpaces::yl_saturationComponent(color);
    setAngleDistance(m_hue, m_saturation);
    if (auto bar = m_bar.lock()) {
        bar->setBrightness(ColorSpaces::yl_brightnessComponent(color));
        bar->setHueSaturation(m_hue, m_saturation);
    }
    setNeedsDisplay();
}

bool YLColorWheelView::pointInside(kit::Point p) const {
    const kit::Point c = center();
    return std::hypot(p.x - c.x, p.y - c.y) <= radius();
}

void YLColorWheelView::follow(const kit::Touch& touch) {
    const kit::Point p = touch.locationInView(this);
    const kit::Point c = center();
    const double dx = p.x - c.x, dy = p.y - c.y;
    // On screen atan2 grows clockwise, so the turn is mirrored: a finger straight above the centre
    // gives -0.25, then 0.75, then hue 0.25. Straight to the right gives 1, which wraps to 0.
    double a = std::atan2(dy, dx) / (2 * std::numbers::pi);
    if (a < 0) a += 1;
    m_hue = 1 - a;
    if (m_hue >= 1) m_hue -= 1;
    const double d = std::hypot(dx, dy) / radius();
    if (d <= 1) {
        m_marker = p;
        m_saturation = d;
    } else {
        m_saturation = 1;
        setAngleDistance(m_hue, 1);
    }
    if (auto bar = m_bar.lock()) bar->setHueSaturation(m_hue, m_saturation);
    setNeedsDisplay();
    if (m_delegate) m_delegate->colorWheelViewDidChangeColor(*this, color());
}

void YLColorWheelView::brightnessViewDidChangeBrightness(YLBrightnessView&, double) {
    setNeedsDisplay();
    if (m_delegate) m_delegate->colorWheelViewDidChangeColor(*this, color());
}

void YLColorWheelView::drawRect(kit::Context& ctx, kit::Rect) {
    // Hue in wedges, saturation in rings: the same angles the touch maths reads.
    const kit::Point c = center();
    const double r = radius();
    constexpr int kWedges = 72, kRings = 8;
    // Each wedge is filled from the centre outwards, so the rings go from the largest to the
    // smallest; in the other order ring 8 would cover the rest.
    for (int ring = kRings; ring >= 1; --ring) {
        const double outer = r * ring / kRings;
        for (int w = 0; w < kWedges; ++w) {
            const double hue = (w + 0.5) / kWedges;
            // Screen angle of hue h is −2πh (y grows downwards).
            const double start = -2 * std::numbers::pi * (w + 1) / kWedges;
            const double end = -2 * std::numbers::pi * w / kWedges;
            ctx.setFillColor(ColorSpaces::colorWithHSB(hue, (ring - 0.5) / kRings, 1));
            ctx.beginPath();
            ctx.moveTo(c);
            ctx.addArc(c, outer, start, end, false);
            ctx.closePath();
            ctx.fillPath();
        }
    }
    if (auto bar = m_bar.lock(); bar && bar->brightness() < 1) {
        // The wedges are drawn at brightness 1, and black on top scales them as HSB does: at
        // brightness 0.25 its alpha is 0.75 and a quarter of each channel stays.
        ctx.setFillColor(kit::Color::rgb(0, 0, 0, 1 - bar->brightness()));
        ctx.fillEllipse(kit::Rect(c.x - r, c.y - r, 2 * r, 2 * r));
    }
    ctx.setStrokeColor(kit::Color::darkGrayColor());
    ctx.setLineWidth(1);
    ctx.strokeEllipse(kit::Rect(m_marker.x - 5.5, m_marker.y - 5.5, 11, 11));
}
