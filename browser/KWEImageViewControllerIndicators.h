#pragma once
// The drawn pieces of the image viewer's chrome: the spinner and the progress bar of its download
// indicator, and the Back and Next buttons whose white arrows keep a dark shadow so they stay
// visible over a light photo. The spinner also serves the settings screens' busy buttons.
#include <memory>

#include "kit/graphics/Color.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ProgressView.h"

// The viewer's spinner is kit's own; the name stays for the viewer and the settings screens.
class KWESpinnerView : public kit::ActivityIndicatorView {
public:
    explicit KWESpinnerView(Style style = Style::White) : kit::ActivityIndicatorView(style) {
        setBackgroundColor(kit::Color::clearColor());
    }
    static std::shared_ptr<KWESpinnerView> make(Style style = Style::White) {
        return std::make_shared<KWESpinnerView>(style);
    }
    Style style() const { return activityIndicatorViewStyle(); }
    kit::Color spokeColor() const { return color(); }
    std::string className() const override { return "KWESpinnerView"; }
};

// A bar with a track: the dark grey track shows how far there is still to go.
class KWEProgressBar : public kit::ProgressView {
public:
    static std::shared_ptr<KWEProgressBar> make() { return std::make_shared<KWEProgressBar>(); }
    void setTrackTintColor(kit::Color c) { m_track = c; setNeedsDisplay(); }
    kit::Color trackTintColor() const { return m_track; }
    void drawRect(kit::Context& ctx, kit::Rect dirty) override;

private:
    kit::Color m_track = kit::Color::darkGrayColor();
};

// A custom button with an image and no title, whose image has a shadow one point down and
// right: the same drawing in the shadow's colour, laid under it.
class KWEShadowedButton : public kit::Button {
public:
    explicit KWEShadowedButton(kit::Rect frame) : kit::Button(frame) {}
    static std::shared_ptr<KWEShadowedButton> make(kit::Rect frame) { return std::make_shared<KWEShadowedButton>(frame); }
    void setShadowImage(std::shared_ptr<kit::Image> image) { m_shadow = std::move(image); setNeedsDisplay(); }
    const std::shared_ptr<kit::Image>& shadowImage() const { return m_shadow; }
    static constexpr kit::Size kShadowOffset{1, 1};
    void drawRect(kit::Context& ctx, kit::Rect dirty) override;

private:
    std::shared_ptr<kit::Image> m_shadow;
};
