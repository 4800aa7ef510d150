#pragma once
// The colour picker's brightness bar: a gradient from the wheel's colour at full brightness to
// black along its long axis (horizontal in portrait, vertical otherwise), with a marker the finger
// drags. Its brightness is 1 at the start of the axis and 0 at the end.
#include <memory>

#include "kit/ui/View.h"

class YLBrightnessView;

class YLBrightnessViewDelegate {
public:
    virtual ~YLBrightnessViewDelegate() = default;
    virtual void brightnessViewDidChangeBrightness(YLBrightnessView& view, double brightness) = 0;
};

class YLBrightnessView : public kit::View {
public:
    YLBrightnessView(kit::Rect frame, bool portrait) : kit::View(frame), m_portrait(portrait) {}
    void setDelegate(YLBrightnessViewDelegate* d) { m_delegate = d; }

    double brightness() const { return m_brightness; }
    void setBrightness(double brightness);
    void setHueSaturation(double hue, double saturation);
    bool isPortrait() const { return m_portrait; }
    // A new orientation keeps the brightness and puts the marker on the new axis.
    void setPortrait(bool portrait) { m_portrait = portrait; setNeedsDisplay(); }
    // Where the marker's centre lies along the axis (0 at the start).
    double markerPosition() const;

    void drawRect(kit::Context& ctx, kit::Rect rect) override;
    void touchesBegan(const kit::Touch& touch) override { follow(touch); }
    void touchesMoved(const kit::Touch& touch) override { follow(touch); }

private:
    double axisLength() const;
    void follow(const kit::Touch& touch);

    YLBrightnessViewDelegate* m_delegate = nullptr;  // not owned: the wheel, which outlives no picker
    bool m_portrait = true;
    double m_hue = 0, m_saturation = 0, m_brightness = 1;
};
