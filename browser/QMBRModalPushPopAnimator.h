#pragma once
// Makes a modal presentation look like a navigation push: the presented view slides in from the
// right over the covered screen while a shadow over that screen shrinks to its left edge and
// darkens; dismissing plays it backwards. Both run a spring (damping 0.9, initial velocity 1) over
// the transition's duration on the main run loop's clock.
#include <functional>
#include <memory>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Geometry.h"

namespace kit {
class View;
}

class QMBRModalPushPopAnimator {
public:
    // Lay out subviews, begin from the current state, allow animated content.
    static constexpr int64_t kAnimOpts = 133;
    static constexpr double kDamping = 0.9;
    static constexpr double kInitialVelocity = 1;
    static constexpr double kFrameInterval = 1.0 / 60;
    // The shadow's width at the covered screen's edge, as a share of the screen's width.
    static constexpr double kShadowEndWidth = 0.01;

    bool dismissing() const { return m_dismissing; }
    void setDismissing(bool dismissing) { m_dismissing = dismissing; }
    bool percentageDriven() const { return m_percentageDriven; }
    void setPercentageDriven(bool driven) { m_percentageDriven = driven; }
    int64_t animOpts() const { return kAnimOpts; }
    double transitionDuration() const { return 0.75; }

    // The spring's progress (0 at the start, 1 at rest) `t` seconds into a transition of
    // `duration`: it overshoots a little and has settled by the end.
    static double springProgress(double t, double duration);

    // Moves `moving` (the presented view, in its final frame) in or out over `covered`, laying the
    // shadow over `covered`'s bounds in `container`. `finished` is told whether the transition
    // completed (false when cancel() came first).
    void animateTransition(const std::shared_ptr<kit::View>& container, const std::shared_ptr<kit::View>& covered,
                           const std::shared_ptr<kit::View>& moving, std::function<void(bool finished)> finished);
    void cancel();
    bool isRunning() const { return m_timer.isValid(); }
    // The shadow while a transition runs (tests look at it).
    const std::shared_ptr<kit::View>& shadowView() const { return m_shadow; }

private:
    void step();
    void end(bool finished);

    bool m_dismissing = false;
    bool m_percentageDriven = false;
    bool m_cancelled = false;
    double m_start = 0;
    kit::Rect m_restFrame, m_coveredBounds;
    std::weak_ptr<kit::View> m_moving;
    std::shared_ptr<kit::View> m_shadow;
    std::function<void(bool)> m_finished;
    kit::Timer m_timer;
};
