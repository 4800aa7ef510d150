/*
 * Paints a single rectangle over the left part of the bounds, its width being the stored fraction
 * of the full width; storing a new fraction requests the redraw that shows it.
 */
#pragma once
// A progress bar from 0 to 1; values outside are clamped.
#include <algorithm>
#include <cstdio>

#include "kit/graphics/Context.h"
#include "kit/ui/View.h"

namespace kit {

class ProgressView : public View {
public:
    ProgressView() : View(Rect(0, 0, 150, 2)) {}
    static std::shared_ptr<ProgressView> make() { return std::make_shared<ProgressView>(); }
    float progress() const { return m_progress; }
    void setProgress(float p, bool animated = false) {
        (void)animated;
        m_progress = std::clamp(p, 0.0f, 1.0f);
        setNeedsDisplay();
    }
    void setProgressTintColor(Color c) { m_tint = c; }
    std::string debugDetail() const override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(m_progress));
        return buf;
    }
    void drawRect(Context& ctx, Rect) override {
        Rect b = bounds();
        // At 0.25 a view 150 points wide gets a fill 37.5 wide. Until a tint is set, the view's
        // tintColor() is looked up at each draw.
        ctx.fillRect(Rect(b.origin.x, b.origin.y, b.width() * m_progress, b.height()), m_tint.value_or(tintColor()));
    }

private:
    float m_progress = 0;
    std::optional<Color> m_tint;
};

}  // namespace kit
