/*
 * Builds a translucent cover holding a centred box with a spinner and a label. The constructor
 * creates the parts and the factory attaches the box once a shared owner exists; showing then
 * sizes the cover to its host view and lays it out at once. Text and spinner state live in the
 * child views, so the getters read them back from there.
 */
#include "kit/components/ProgressOverlay.h"

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"

namespace kit {

std::shared_ptr<ProgressOverlay> ProgressOverlay::make(int) {
    auto overlay = std::make_shared<ProgressOverlay>();
    // Only a view with a shared owner can be its subviews' superview.
    overlay->addSubview(overlay->m_box);
    return overlay;
}

ProgressOverlay::ProgressOverlay() {
    setBackgroundColor(Color::gray(0, 0.25));
    setUserInteractionEnabled(true);
    m_box = std::make_shared<View>(Rect{0, 0, 220, 110});
    m_box->setBackgroundColor(Color::gray(0.1, 0.85));
    m_box->setCornerRadius(10);
    m_spinner = ActivityIndicatorView::make();
    // Centred in the 220-wide box: 95 + 30 + 95.
    m_spinner->setFrame({95, 20, 30, 30});
    m_spinner->startAnimating();
    m_label = Label::make({10, 64, 200, 30});
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setTextColor(Color::whiteColor());
    m_label->setFont(Font::boldSystemFont(15));
    m_box->addSubview(m_spinner);
    m_box->addSubview(m_label);
}

void ProgressOverlay::setText(std::string text) { m_label->setText(std::move(text)); }

const std::string& ProgressOverlay::text() const { return m_label->text(); }

void ProgressOverlay::setShowsSpinner(bool shows) {
    if (shows) {
        m_spinner->startAnimating();
    } else {
        m_spinner->stopAnimating();
    }
}

bool ProgressOverlay::showsSpinner() const { return m_spinner->isAnimating(); }

void ProgressOverlay::showInView(View& view) {
    // Detaching first lets an overlay that is already shown move to another view, or be added
    // again as the last subview.
    removeFromSuperview();
    setFrame(view.bounds());
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view.addSubview(shared_from_this());
    setAlpha(1);
    setNeedsLayout();
    layoutSubviews();
}

void ProgressOverlay::hide(bool) { removeFromSuperview(); }

void ProgressOverlay::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    // The box keeps its size and only its centre moves: bounds of 320 x 480 put it at (160, 240).
    m_box->setCenter({b.size.width / 2, b.size.height / 2});
}

}  // namespace kit
