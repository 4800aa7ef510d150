/*
 * Paints a rounded box with its own fill and stroke, and works out the scale a zoom has reached at
 * the current clock time. Animations are plain records stored by key; nothing here advances them,
 * since presentationScale computes the value afresh from the clock on each call.
 */
#include "model/RoundedRectView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Clock.h"
#include "kit/graphics/Context.h"
#include "model/QMBRCellShape.h"

double QMBRLayerAnimation::valueAt(double monotonic) const {
    const double elapsed = monotonic - beginTime;
    // A zero or negative duration jumps to the end value as soon as the start time has passed,
    // which also keeps the division below from dividing by zero.
    if (elapsed <= 0 || duration <= 0) return elapsed <= 0 ? fromValue : toValue;
    if (elapsed >= duration) return toValue;
    double t = elapsed / duration;
    // The platform's ease-in-ease-out is a cubic Bezier (0.42, 0, 0.58, 1); its smoothstep-like
    // shape is close enough for a 0.4 s zoom.
    if (easeInEaseOut) t = t * t * (3 - 2 * t);
    // For a zoom from 4 to 1 over 0.4 s, 0.1 s in gives t = 0.25, eased to 0.15625, so the value
    // is about 3.53.
    return fromValue + (toValue - fromValue) * t;
}

RoundedRectView::RoundedRectView(kit::Rect frame) : kit::View(frame) {
    // The calls name the base class because this class's own setters of the same names do nothing.
    kit::View::setBackgroundColor(kit::Color::clearColor());
    kit::View::setOpaque(false);
}

void RoundedRectView::drawRect(kit::Context& context, kit::Rect) {
    const kit::Rect b = bounds();
    const double minX = b.minX(), midX = b.center().x, maxX = b.maxX();
    const double minY = b.minY(), midY = b.center().y, maxY = b.maxY();
    // The radius is held to half the shorter side so that corners cannot overlap: a box 40 high
    // with radius 30 is drawn with radius 20.
    const double r = std::min({m_cornerRadius, b.width() / 2, b.height() / 2});
    auto path = [&] {
        context.beginPath();
        kit::Point p{minX, midY};
        context.moveTo(p);
        // Each call returns the point where its arc ended, which the next corner takes as its
        // start. The outline runs from the middle of the left edge through the minY corners first.
        p = QMBRCellShape::addArcToPoint(context, p, {minX, minY}, {midX, minY}, r);
        p = QMBRCellShape::addArcToPoint(context, p, {maxX, minY}, {maxX, midY}, r);
        p = QMBRCellShape::addArcToPoint(context, p, {maxX, maxY}, {midX, maxY}, r);
        QMBRCellShape::addArcToPoint(context, p, {minX, maxY}, {minX, midY}, r);
        context.closePath();
    };
    context.save();
    context.setLineWidth(m_strokeWidth);
    context.setStrokeColor(m_strokeColor);
    context.setFillColor(m_rectColor);
    path();
    // Filling comes before stroking so the border is painted over the fill.
    context.fillPath();
    path();
    context.strokePath();
    context.restore();
}

void RoundedRectView::addAnimation(QMBRLayerAnimation animation, const std::string& key) {
    // Adding under a key already in use replaces the earlier animation.
    m_animations[key] = std::move(animation);
}

// The pointer refers into the map, so it must not be kept past removeAllAnimations.
const QMBRLayerAnimation* RoundedRectView::animationForKey(const std::string& key) const {
    auto it = m_animations.find(key);
    return it == m_animations.end() ? nullptr : &it->second;
}

double RoundedRectView::presentationScale() const {
    const double now = kit::Clock::current().monotonic();
    double scale = 1;
    // Values are not multiplied together: with several scale animations, the one whose key sorts
    // last decides.
    for (const auto& [key, a] : m_animations)
        if (a.keyPath == "transform.scale") scale = a.valueAt(now);
    return scale;
}
