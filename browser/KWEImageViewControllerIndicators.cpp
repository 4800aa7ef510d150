#include "browser/KWEImageViewControllerIndicators.h"

#include <cmath>
#include <numbers>

#include "kit/graphics/Context.h"

namespace {
constexpr int kSpokes = 12;
}

KWESpinnerView::KWESpinnerView(Style style) : m_style(style) {
    const double side = style == Style::WhiteLarge ? kLargeSize : kSmallSize;
    setFrame(kit::Rect(0, 0, side, side));
    setBackgroundColor(kit::Color::clearColor());
}

kit::Color KWESpinnerView::spokeColor() const {
    return m_style == Style::Gray ? kit::Color::grayColor() : kit::Color::whiteColor();
}

void KWESpinnerView::startAnimating() {
    kit::ActivityIndicatorView::startAnimating();
    scheduleStep();
}

void KWESpinnerView::stopAnimating() {
    kit::ActivityIndicatorView::stopAnimating();
    m_step = {};
}

void KWESpinnerView::didMoveToWindow() {
    kit::ActivityIndicatorView::didMoveToWindow();
    scheduleStep();
}

void KWESpinnerView::scheduleStep() {
    // Off screen nothing turns: the steps start again when the spinner reaches a window.
    if (!isAnimating() || !window()) {
        m_step = {};
        return;
    }
    std::weak_ptr<KWESpinnerView> weak = std::static_pointer_cast<KWESpinnerView>(shared_from_this());
    m_step = kit::RunLoop::main().after(kStepSeconds, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->m_phase = (s->m_phase + 1) % kSpokes;
        // Faded out or hidden (a viewer with its photo in place keeps its spinner under a clear
        // container): it turns on without asking for a repaint.
        bool seen = true;
        for (const kit::View* v = s.get(); v && seen; v = v->superview().get()) seen = !v->isHidden() && v->alpha() > 0;
        if (seen) s->setNeedsDisplay();
        s->scheduleStep();
    });
}

void KWESpinnerView::drawRect(kit::Context& ctx, kit::Rect) {
    const kit::Rect b = bounds();
    const double side = std::min(b.width(), b.height());
    if (side <= 0) return;
    const kit::Point c = b.center();
    const double outer = side / 2, inner = side / 4.5;
    const kit::Color colour = spokeColor();
    ctx.save();
    ctx.setLineWidth(std::max(2.0, side / 11));
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is the brightest; those behind it fade out.
        const int age = (m_phase - i + kSpokes) % kSpokes;
        const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        const double dx = std::cos(angle), dy = std::sin(angle);
        ctx.setStrokeColor(colour.withAlpha(1.0 - 0.75 * age / (kSpokes - 1)));
        ctx.beginPath();
        ctx.moveTo({c.x + dx * inner, c.y + dy * inner});
        ctx.lineTo({c.x + dx * (outer - 1), c.y + dy * (outer - 1)});
        ctx.strokePath();
    }
    ctx.restore();
}

void KWEProgressBar::drawRect(kit::Context& ctx, kit::Rect dirty) {
    ctx.fillRect(bounds(), m_track);
    kit::ProgressView::drawRect(ctx, dirty);
}

void KWEShadowedButton::drawRect(kit::Context& ctx, kit::Rect dirty) {
    if (m_shadow && currentImage()) {
        const kit::Rect b = bounds();
        const kit::Size i = m_shadow->size();
        ctx.drawImage(m_shadow, kit::Rect(b.minX() + (b.width() - i.width) / 2 + kShadowOffset.width,
                                          b.minY() + (b.height() - i.height) / 2 + kShadowOffset.height, i.width,
                                          i.height));
    }
    kit::Button::drawRect(ctx, dirty);
}
