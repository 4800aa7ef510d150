#pragma once
// A spinner: twelve spokes fading round the circle, the brightest a step further every twelfth of a
// second while it animates. Hidden while stopped when hidesWhenStopped (the default).
//
// It only turns on screen: the steps run while it animates in a window and stop when it stops or
// leaves the window. A step asks for a repaint only when the spinner can be seen (neither it nor an
// ancestor hidden or faded to nothing), so a spinner left under a hidden or clear container does not
// keep the window repainting.
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace kit {

class ActivityIndicatorView : public View {
public:
    // WhiteLarge is the large white spinner; White and Gray are the small ones.
    enum class Style { WhiteLarge, White, Gray };
    static constexpr double kLargeSize = 37;
    static constexpr double kSmallSize = 20;
    static constexpr int kSpokes = 12;
    static constexpr double kStepSeconds = 1.0 / 12;

    explicit ActivityIndicatorView(Style style = Style::White);
    static std::shared_ptr<ActivityIndicatorView> make(Style style = Style::White) {
        return std::make_shared<ActivityIndicatorView>(style);
    }

    Style activityIndicatorViewStyle() const { return m_style; }
    // Sizes the spinner to the style, keeping its centre, and drops a colour set before.
    void setActivityIndicatorViewStyle(Style style);
    // The spokes' colour: the style's own (white, or grey for Gray) until set.
    Color color() const;
    void setColor(Color color);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool h);

    // The spoke drawn brightest, 0 at the top and counting clockwise.
    int phase() const { return m_phase; }
    // Whether the next step is waiting on the run loop.
    bool isStepScheduled() const { return static_cast<bool>(m_step); }

    void didMoveToWindow() override;
    void drawRect(Context& ctx, Rect dirty) override;
    Size sizeThatFits(Size) const override;
    std::string className() const override { return "ActivityIndicatorView"; }
    std::string debugDetail() const override { return m_animating ? "animating" : "stopped"; }

private:
    void scheduleStep();
    bool seen() const;

    Style m_style;
    std::optional<Color> m_color;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    int m_phase = 0;
    Token m_step;
};

}  // namespace kit
