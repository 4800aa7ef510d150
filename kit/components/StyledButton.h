#pragma once
// A button drawn as a rounded, filled pill with a thin border, darker while pressed: the call to
// action on full-screen pages (the intro pages).
#include <memory>

#include "kit/ui/Button.h"

namespace kit {

class StyledButton : public Button {
public:
    explicit StyledButton(Rect frame) : Button(frame) {}
    static std::shared_ptr<StyledButton> make(Rect frame);

    void setFillColor(Color c) { m_fill = c; setNeedsDisplay(); }
    Color fillColor() const { return m_fill; }
    void setHighlighted(bool highlighted) override;
    void drawRect(Context& context, Rect rect) override;

private:
    Color m_fill = Color::rgb8(33, 150, 222);
    Color m_border = Color::gray(1, 0.6);
};

}  // namespace kit
