#pragma once
// A gauge of the remaining Twitter request allowance: a white frame filled from the bottom in
// proportion to what is left. Nothing is drawn until a reply has reported both figures.
#include "kit/ui/View.h"

class QMBRRateLimitView : public kit::View {
public:
    using View::View;
    static std::shared_ptr<QMBRRateLimitView> make(kit::Rect frame = {}) { return std::make_shared<QMBRRateLimitView>(frame); }
    std::string className() const override { return "QMBRRateLimitView"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;
};
