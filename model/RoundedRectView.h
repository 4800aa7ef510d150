#pragma once
// A plain rounded rectangle painted from its own fill and stroke colours: the overlays' box, and a
// badge or frame for many screens. It cannot be given a background or made opaque, so it always
// shows as the shape alone. It also carries the box's layer animations (the overlays' zoom).
#include <map>
#include <optional>
#include <string>

#include "kit/ui/View.h"

// A basic layer animation of one key path, from one value to another, started at a clock time.
struct QMBRLayerAnimation {
    std::string keyPath;  // "transform.scale"
    double fromValue = 0, toValue = 0;
    double duration = 0;
    double beginTime = 0;  // kit::Clock monotonic seconds
    bool autoreverses = false;
    bool easeInEaseOut = true;
    bool fillForwards = true;
    bool removedOnCompletion = false;
    double repeatCount = 0;
    // The value shown at a moment: the start value before it begins, the end value once done.
    double valueAt(double monotonic) const;
};

class RoundedRectView : public kit::View {
public:
    static std::shared_ptr<RoundedRectView> initWithFrame(kit::Rect frame) { return std::make_shared<RoundedRectView>(frame); }
    explicit RoundedRectView(kit::Rect frame = {});

    std::string className() const override { return "RoundedRectView"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;

    // Ignored: the view is coloured only through rectColor and strokeColor.
    void setBackgroundColor(std::optional<kit::Color>) {}
    void setOpaque(bool) {}

    const kit::Color& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(kit::Color c) { m_strokeColor = c; setNeedsDisplay(); }
    const kit::Color& rectColor() const { return m_rectColor; }
    void setRectColor(kit::Color c) { m_rectColor = c; setNeedsDisplay(); }
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double w) { m_strokeWidth = w; setNeedsDisplay(); }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) { m_cornerRadius = r; setNeedsDisplay(); }

    // The layer's animations by key.
    void addAnimation(QMBRLayerAnimation animation, const std::string& key);
    const QMBRLayerAnimation* animationForKey(const std::string& key) const;
    void removeAllAnimations() { m_animations.clear(); }
    bool hasAnimations() const { return !m_animations.empty(); }
    // The scale the box shows now: its "transform.scale" animations applied, 1 without any.
    double presentationScale() const;

private:
    kit::Color m_strokeColor = kit::Color::blackColor();
    kit::Color m_rectColor = kit::Color::blackColor();
    double m_strokeWidth = 1.0;
    double m_cornerRadius = 30.0;
    std::map<std::string, QMBRLayerAnimation> m_animations;
};
