/*
 * Presents one timed strip at a time in the key window. Showing removes the current strip, fades a
 * new one in and schedules a main run loop callback that fades it out and then detaches it. The
 * current view and the token of the pending callback change together, so replacing or dismissing a
 * strip also cancels its timer.
 */
#include "kit/components/Toast.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "kit/foundation/Singletons.h"

namespace kit {

std::shared_ptr<ToastView> ToastView::make(ToastContent content, Rect frame) {
    auto view = std::make_shared<ToastView>(frame);
    view->m_content = std::move(content);
    view->setBackgroundColor(view->m_content.background);
    view->setOpaque(true);
    view->setUserInteractionEnabled(false);
    view->setAutoresizingMask(AutoresizingFlexibleWidth);
    view->setIsAccessibilityElement(true);
    // Needs m_content filled in above, since the label is built from its title and message.
    view->setAccessibilityLabel(view->debugDetail());
    return view;
}

void ToastView::drawRect(Context& context, Rect rect) {
    (void)rect;
    const Rect b = bounds();
    context.setFillColor(m_content.background);
    context.fillRect(b);

    const Rect iconRect(kMargin, (b.size.height - kIconSize) / 2, kIconSize, kIconSize);
    if (m_content.icon) {
        context.drawImage(m_content.icon, iconRect);
    } else {
        context.setFillColor(Color::whiteColor());
        context.fillEllipse(iconRect);
        // Drawn in the background colour, the glyph looks cut out of the white circle.
        context.drawText(m_content.glyph, iconRect, Font::boldSystemFont(18), m_content.background,
                         TextAlignment::Center);
    }

    // The text starts at 12 + 32 + 12 = 56; a 320-wide strip leaves it 252, and a very narrow one
    // 0 instead of a negative width.
    const double textX = iconRect.origin.x + kIconSize + kMargin;
    const double textWidth = std::max(0.0, b.size.width - textX - kMargin);
    const Color white = Color::whiteColor();
    context.drawText(m_content.title, Rect(textX, 10, textWidth, 20), Font::boldSystemFont(15), white);
    context.drawText(m_content.message, Rect(textX, 32, textWidth, 22), Font::systemFont(14), white);
}

Toast& Toast::shared() {
    static Toast toast;
    static const bool registered = (singletons::registerReset("kit::Toast", [] { toast.reset(); }), true);
    (void)registered;
    return toast;
}

std::shared_ptr<ToastView> Toast::show(ToastContent content) {
    auto window = Application::sharedApplication().keyWindow();
    if (!window) return nullptr;
    dismiss();
    // Read before content is moved into the view below.
    const double duration = content.duration;
    const Rect frame(0, kStatusBarHeight, window->bounds().size.width, ToastView::kHeight);
    auto view = ToastView::make(std::move(content), frame);
    window->addSubview(view);
    view->setAlpha(0);
    View::animateWithDuration(kFadeDuration, [view] { view->setAlpha(1); });
    m_current = view;
    std::weak_ptr<ToastView> weak = view;
    m_hide = RunLoop::main().after(duration, [this, weak] {
        auto shown = weak.lock();
        // Acts only if this view still exists and is still the current one.
        if (!shown || shown != m_current) return;
        View::animateWithDuration(kFadeDuration, [shown] { shown->setAlpha(0); },
                                  [shown](bool) { shown->removeFromSuperview(); });
        // Cleared as the fade-out starts, so current() is already null while the strip fades; the
        // animation's closures keep the view alive until it is detached.
        m_current.reset();
    });
    return view;
}

void Toast::dismiss() {
    m_hide.cancel();
    if (auto view = std::exchange(m_current, nullptr)) view->removeFromSuperview();
}

void Toast::reset() {
    // Unlike dismiss(), this leaves the view in its superview and only drops the reference.
    m_hide.cancel();
    m_current.reset();
}

}  // namespace kit
