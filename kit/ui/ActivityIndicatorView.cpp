/*
 * Draws a spinner and turns it with a chain of single delayed calls, each of which schedules the
 * next. The state behind it is m_animating, the phase and the m_step token, and scheduleStep()
 * decides from the first and the window whether the chain goes on. Starting and moving to a window
 * both lead there, so it does not matter which comes first.
 */
#include "kit/ui/ActivityIndicatorView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/graphics/Context.h"

namespace kit {

namespace {
double sideOf(ActivityIndicatorView::Style style) {
    return style == ActivityIndicatorView::Style::WhiteLarge ? ActivityIndicatorView::kLargeSize
                                                             : ActivityIndicatorView::kSmallSize;
}
}  // namespace

// Starts hidden because it starts stopped and hidesWhenStopped is on by default.
ActivityIndicatorView::ActivityIndicatorView(Style style) : View(Rect(0, 0, sideOf(style), sideOf(style))), m_style(style) {
    setHidden(true);
    setOpaque(false);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(Style style) {
    // Comes before the comparison, so setting the same style again also drops a colour set
    // earlier.
    m_color.reset();
    if (style == m_style) return;
    m_style = style;
    const Point c = frame().center();
    const double side = sideOf(style);
    setFrame(Rect(c.x - side / 2, c.y - side / 2, side, side));
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
    if (m_color) return *m_color;
    return m_style == Style::Gray ? Color::grayColor() : Color::whiteColor();
}

void ActivityIndicatorView::setColor(Color color) {
    m_color = color;
    setNeedsDisplay();
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    const double side = sideOf(m_style);
    return Size{side, side};
}

void ActivityIndicatorView::startAnimating() {
    if (m_animating) return;
    m_animating = true;
    setHidden(false);
    scheduleStep();
}

// The phase is kept, so a later start goes on from the same spoke.
void ActivityIndicatorView::stopAnimating() {
    m_animating = false;
    m_step = {};
    if (m_hidesWhenStopped) setHidden(true);
}

// Sets the hidden state outright, replacing one set directly before: false shows a stopped
// spinner.
void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    m_hidesWhenStopped = h;
    setHidden(h && !m_animating);
}

void ActivityIndicatorView::didMoveToWindow() {
    View::didMoveToWindow();
    scheduleStep();
}

bool ActivityIndicatorView::seen() const {
    for (const View* v = this; v; v = v->superview().get())
        if (v->isHidden() || v->alpha() <= 0) return false;
    return true;
}

void ActivityIndicatorView::scheduleStep() {
    // Off screen nothing turns: the steps start again when the spinner reaches a window.
    if (!m_animating || !window()) {
        m_step = {};
        return;
    }
    // A second chain beside the waiting one would turn the spinner at double speed.
    if (m_step) return;
    std::weak_ptr<ActivityIndicatorView> weak = std::static_pointer_cast<ActivityIndicatorView>(shared_from_this());
    m_step = RunLoop::main().after(kStepSeconds, [weak] {
        auto s = weak.lock();
        if (!s) return;
        // The token has to be let go before scheduleStep(), which returns early while one is held.
        s->m_step.detach();  // this step has fired
        s->m_phase = (s->m_phase + 1) % kSpokes;
        // The phase moves on even when unseen, so the spinner reappears at the spoke it would have
        // reached.
        if (s->seen()) s->setNeedsDisplay();
        s->scheduleStep();
    });
}

void ActivityIndicatorView::drawRect(Context& ctx, Rect) {
    const Rect b = bounds();
    const double side = std::min(b.width(), b.height());
    if (side <= 0) return;
    const Point c = b.center();
    const double outer = side / 2, inner = side / 4.5;
    const Color colour = color();
    ctx.save();
    ctx.setLineWidth(std::max(2.0, side / 11));
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is the brightest; those behind it fade out.
        const int age = (m_phase - i + kSpokes) % kSpokes;
        const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        const double dx = std::cos(angle), dy = std::sin(angle);
        // With phase 2, spoke 11 has age (2 - 11 + 12) % 12 = 3 and keeps 1 - 0.75 * 3 / 11, about
        // 0.8 of the colour's alpha. The oldest, age 11, keeps a quarter.
        ctx.setStrokeColor(colour.withAlpha(colour.alpha() * (1.0 - 0.75 * age / (kSpokes - 1))));
        ctx.beginPath();
        ctx.moveTo({c.x + dx * inner, c.y + dy * inner});
        ctx.lineTo({c.x + dx * (outer - 1), c.y + dy * (outer - 1)});
        ctx.strokePath();
    }
    ctx.restore();
}

}  // namespace kit
