#pragma once
// A button showing an image clipped to a rounded rectangle with a faint grey rim (the tweet card's
// avatar). It lights up only when a touch lands on the button itself.
#include <memory>
#include <string>

#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"

class QMBRRoundedIconView : public kit::Button {
public:
    static std::shared_ptr<QMBRRoundedIconView> initWithFrame(kit::Rect frame, std::shared_ptr<kit::Image> image, double round);
    explicit QMBRRoundedIconView(kit::Rect frame) : kit::Button(frame) {}

    std::string className() const override { return "QMBRRoundedIconView"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;
    std::shared_ptr<kit::View> hitTest(kit::Point point) override;

    const std::shared_ptr<kit::Image>& iconImage() const { return m_image; }
    void setIconImage(std::shared_ptr<kit::Image> image) { m_image = std::move(image); setNeedsDisplay(); }
    double roundSize() const { return m_roundSize; }
    void setRoundSize(double r) { m_roundSize = r; setNeedsDisplay(); }
    const std::string& passedString() const { return m_passedString; }
    void setPassedString(std::string s) { m_passedString = std::move(s); }
    bool showsTouchHighlight() const { return m_showsTouch; }

private:
    std::shared_ptr<kit::Image> m_image;
    double m_roundSize = 0;
    std::string m_passedString;
    bool m_showsTouch = false;
};
