#pragma once
// The colour picker's hue and saturation wheel: hue around the centre, saturation out to the rim,
// darkened by the brightness bar it drives. A touch counts only inside the circle; a drag that
// leaves it keeps the finger's hue at full saturation with the marker on the rim.
#include <memory>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"
#include "settings/YLBrightnessView.h"

class YLColorWheelView;

class YLColorWheelViewDelegate {
public:
    virtual ~YLColorWheelViewDelegate() = default;
    virtual void colorWheelViewDidChangeColor(YLColorWheelView& view, const kit::Color& color) = 0;
};

class YLColorWheelView : public kit::View, public YLBrightnessViewDelegate {
public:
    explicit YLColorWheelView(kit::Rect frame) : kit::View(frame) {}
    void setDelegate(YLColorWheelViewDelegate* d) { m_delegate = d; }
    // The bar this wheel feeds (not owned); the wheel becomes its delegate.
    void setBrightnessView(const std::shared_ptr<YLBrightnessView>& bar);

    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double radius() const { return bounds().width() / 2 - 8; }
    kit::Point center() const { return {bounds().width() / 2, bounds().height() / 2}; }
    kit::Point markerCenter() const { return m_marker; }
    // HSB(hue, saturation, the bar's brightness), opaque.
    kit::Color color() const;
    void setColor(const kit::Color& color);

    bool pointInside(kit::Point p) const override;
    void drawRect(kit::Context& ctx, kit::Rect rect) override;
    void touchesBegan(const kit::Touch& touch) override { follow(touch); }
    void touchesMoved(const kit::Touch& touch) override { follow(touch); }
    void brightnessViewDidChangeBrightness(YLBrightnessView&, double) override;

private:
    void follow(const kit::Touch& touch);
    void setAngleDistance(double hue, double saturation);

    YLColorWheelViewDelegate* m_delegate = nullptr;
    std::weak_ptr<YLBrightnessView> m_bar;
    double m_hue = 0, m_saturation = 0;
    kit::Point m_marker;
};
