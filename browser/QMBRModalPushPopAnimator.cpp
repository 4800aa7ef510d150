#include "browser/QMBRModalPushPopAnimator.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Clock.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

namespace {

// The shadow the covered screen takes: darker towards the sliding view's edge.
class EdgeShadowView final : public kit::View {
public:
    std::string className() const override { return "QMBRPushShadowView"; }
    void drawRect(kit::Context& ctx, kit::Rect) override {
        const kit::Rect b = bounds();
        ctx.save();
        ctx.clipToRect(b);
        ctx.drawLinearGradient(kit::Gradient::between(kit::Color::gray(0, 0), kit::Color::gray(0, 0.35)),
                               kit::Point{b.minX(), b.minY() + b.height() / 2}, kit::Point{b.maxX(), b.minY() + b.height() / 2});
        ctx.restore();
    }
};

}  // namespace

double QMBRModalPushPopAnimator::springProgress(double t, double duration) {
    if (duration <= 0 || t >= duration) return 1;
    if (t <= 0) return 0;
    // A damped spring whose swing has shrunk to a thousandth by the end of the duration.
    const double omega = std::log(1000.0) / (kDamping * duration);
    const double damped = omega * std::sqrt(1 - kDamping * kDamping);
    const double decay = std::exp(-kDamping * omega * t);
    return 1 - decay * (std::cos(damped * t) + (kDamping * omega - kInitialVelocity) / damped * std::sin(damped * t));
}

void QMBRModalPushPopAnimator::animateTransition(const std::shared_ptr<kit::View>& container,
                                                 const std::shared_ptr<kit::View>& covered,
                                                 const std::shared_ptr<kit::View>& moving,
                                                 std::function<void(bool finished)> finished) {
    if (m_timer.isValid()) end(false);
    m_finished = std::move(finished);
    m_cancelled = false;
    m_moving = moving;
    m_restFrame = moving ? moving->frame() : kit::Rect();
    m_coveredBounds = covered && container ? covered->convertRectToView(covered->bounds(), container.get()) : m_restFrame;
    if (auto image = kit::imageNamed("sfshadow")) {
        auto view = kit::ImageView::make(image);
        view->setContentMode(kit::ContentMode::ScaleAspectFill);
        m_shadow = view;
    } else {
        m_shadow = std::make_shared<EdgeShadowView>();
    }
    m_shadow->setUserInteractionEnabled(false);
    if (container) {
        // Over the covered screen, under the moving one.
        if (moving && moving->superview() == container)
            container->insertSubviewBelowSubview(m_shadow, *moving);
        else
            container->addSubview(m_shadow);
    }
    m_start = kit::Clock::current().monotonic();
    step();
    m_timer = kit::Timer::scheduled(kFrameInterval, true, [this] { step(); });
}

void QMBRModalPushPopAnimator::step() {
    const double t = kit::Clock::current().monotonic() - m_start;
    const double p = springProgress(t, transitionDuration());
    // p runs the presentation forwards; dismissing runs from the rest position out.
    const double out = m_dismissing ? p : 1 - p;
    const double width = m_coveredBounds.width();
    if (auto moving = m_moving.lock()) {
        moving->setFrame(kit::Rect(m_restFrame.minX() + width * out, m_restFrame.minY(), m_restFrame.width(),
                                   m_restFrame.height()));
    }
    // The shadow is anchored at the middle of its left edge: full width and clear while the moving
    // view is off screen, a thin dark strip once it covers the screen.
    const double share = kShadowEndWidth + (1 - kShadowEndWidth) * out;
    m_shadow->setFrame(kit::Rect(m_coveredBounds.minX(), m_coveredBounds.minY(), width * std::max(0.0, share),
                                 m_coveredBounds.height()));
    m_shadow->setAlpha(std::clamp(1 - out, 0.0, 1.0));
    if (t >= transitionDuration()) end(true);
}

void QMBRModalPushPopAnimator::cancel() {
    if (!m_timer.isValid()) return;
    m_cancelled = true;
    end(false);
}

void QMBRModalPushPopAnimator::end(bool finished) {
    m_timer.invalidate();
    if (auto moving = m_moving.lock()) moving->setFrame(m_restFrame);
    if (m_shadow) m_shadow->removeFromSuperview();
    m_shadow.reset();
    m_moving.reset();
    if (auto done = std::move(m_finished)) done(finished && !m_cancelled);
}
