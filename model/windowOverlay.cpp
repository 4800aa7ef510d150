/*
 * Builds a screen-sized loading overlay with a box, spinner, label and progress bar, and switches
 * it between shown and hidden. initWithView creates the views and leaves them hidden; the show
 * methods reveal the spinner and label and put the bar away, and updateProgress brings the bar
 * back. The state lives in the views' alpha and hidden values, so each method has to leave these
 * fit for the next call.
 */
#include "model/windowOverlay.h"

#include "kit/foundation/Clock.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"

namespace {
// With all four margins flexible, a view keeps its size and its relative place when the overlay is
// resized.
constexpr uint32_t kFloating = kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin |
                               kit::AutoresizingFlexibleTopMargin | kit::AutoresizingFlexibleBottomMargin;
// The platform's large spinner.
constexpr double kLargeIndicatorSide = 37;
}  // namespace

// The box starts at four times its size and settles to normal; halfway, at 0.2 s, the eased value
// is 2.5. The result should be used at once rather than stored, because the start time is taken
// here.
QMBRLayerAnimation windowOverlay::zoomInAnimation() {
    QMBRLayerAnimation a;
    a.keyPath = "transform.scale";
    a.fromValue = 4.0;
    a.toValue = 1.0;
    a.duration = 0.4;
    a.autoreverses = false;
    a.easeInEaseOut = true;
    a.fillForwards = true;
    a.removedOnCompletion = false;
    a.repeatCount = 0;
    a.beginTime = kit::Clock::current().monotonic();
    // The log gets the duration and key path each time a zoom is created, whether or not it is
    // then added to a view.
    kit::AnimationLog::record({a.duration, 0, a.keyPath});
    return a;
}

std::shared_ptr<windowOverlay> windowOverlay::initWithView(const std::shared_ptr<kit::View>& host) {
    auto o = std::make_shared<windowOverlay>();
    o->m_overlayView = kit::View::make(
        kit::Rect(0, 0, QMBRConfiguration::getScreenWidth(), QMBRConfiguration::getScreenHeight()));
    o->m_overlayView->setBackgroundColor(kit::Color::blackColor());
    o->m_overlayView->setAlpha(kOverlayAlpha);
    o->m_overlayView->setAutoresizingMask(kit::AutoresizingFlexibleRightMargin | kit::AutoresizingFlexibleBottomMargin);
    o->m_overlayView->setAutoresizesSubviews(true);
    o->m_overlayView->setHidden(true);

    // The box is 220 wide at x = 50, which centres it on a width of 320.
    o->m_roundedRect = RoundedRectView::initWithFrame(kit::Rect(50, 100, 220, 175));
    o->m_roundedRect->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin |
                                          kit::AutoresizingFlexibleBottomMargin);
    o->m_roundedRect->setClipsToBounds(true);
    o->m_overlayView->addSubview(o->m_roundedRect);

    o->m_indicator = kit::ActivityIndicatorView::make(kit::ActivityIndicatorView::Style::WhiteLarge);
    // Centres the spinner in an area of 320 by 368, which puts its corner at (141.5, 165.5).
    o->m_indicator->setFrame(kit::Rect((320 - kLargeIndicatorSide) / 2, (368 - kLargeIndicatorSide) / 2,
                                       kLargeIndicatorSide, kLargeIndicatorSide));
    o->m_indicator->sizeToFit();
    o->m_indicator->setAutoresizingMask(kFloating);
    // The spinner, label and bar are added to the overlay and not to the box, so they can fade
    // separately while the box zooms.
    o->m_overlayView->addSubview(o->m_indicator);

    o->m_textView = kit::Label::make(kit::Rect(60, 220, 200, 50), "Loading...");
    o->m_textView->setTextAlignment(kit::TextAlignment::Center);
    o->m_textView->setTextColor(kit::Color::whiteColor());
    o->m_textView->setBackgroundColor(kit::Color::clearColor());
    o->m_textView->setFont(QMBRFonts::sharedInstance().fontOfSize(18).value_or(kit::Font::systemFont(18)));
    o->m_textView->setAutoresizingMask(kFloating);
    o->m_overlayView->addSubview(o->m_textView);

    o->m_progress = kit::ProgressView::make();
    o->m_progress->setFrame(kit::Rect(60, 230, 200, 14));
    o->m_progress->setProgress(0);
    o->m_progress->setAlpha(1);
    // The bar only displays progress, so it takes no touches.
    o->m_progress->setUserInteractionEnabled(false);
    o->m_progress->setAutoresizingMask(kFloating);
    o->m_overlayView->addSubview(o->m_progress);

    if (host) host->addSubview(o->m_overlayView);
    return o;
}

void windowOverlay::show() {
    auto zoom = zoomInAnimation();
    m_overlayView->setHidden(false);
    m_indicator->startAnimating();
    m_roundedRect->addAnimation(zoom, kZoomKey);
    // Both start from zero so that the one-second fade below has a change to animate.
    m_indicator->setAlpha(0);
    m_textView->setAlpha(0);
    // The block holds its own references to the views instead of this object, so they outlive it
    // if the block does.
    auto indicator = m_indicator;
    auto text = m_textView;
    auto progress = m_progress;
    kit::View::animateWithDuration(1.0, [indicator, text, progress] {
        indicator->setAlpha(1);
        text->setAlpha(1);
        progress->setAlpha(0);
    });
}

void windowOverlay::showWithoutAnimation() {
    m_roundedRect->setAlpha(0.6);
    m_indicator->setAlpha(1);
    m_textView->setAlpha(1);
    // The bar stays out of sight until updateProgress reports a value.
    m_progress->setAlpha(0);
    m_overlayView->setHidden(false);
    m_indicator->startAnimating();
}

void windowOverlay::hide() {
    auto overlay = m_overlayView;
    auto progress = m_progress;
    kit::View::animateWithDuration(0.2, [overlay, progress] {
        overlay->setAlpha(0);
        progress->setAlpha(0);
    });
    m_overlayView->setHidden(true);
    m_indicator->stopAnimating();
    m_roundedRect->removeAllAnimations();
    // The fade above left the alpha at zero. Neither show method sets it, so without this the
    // overlay would stay invisible the next time it is shown.
    m_overlayView->setAlpha(kOverlayAlpha);
}

// Unlike hide, this leaves the overlay's alpha and any stored zoom untouched, as no fade was run
// that needs undoing.
void windowOverlay::hideWithoutAnimation() {
    m_overlayView->setHidden(true);
    m_progress->setAlpha(0);
    m_indicator->stopAnimating();
}

// New text starts a new phase: the bar is hidden and set back to zero, so text has to be set
// before the first updateProgress call of that phase.
void windowOverlay::setText(const std::string& text) {
    m_progress->setAlpha(0);
    m_progress->setProgress(0);
    m_textView->setText(text);
}

void windowOverlay::updateProgress(float value) {
    // Every update makes the bar visible again, since the show methods, hide and setText all leave
    // it at alpha zero.
    m_progress->setAlpha(1);
    m_progress->setProgress(value, true);
}

void windowOverlay::hideBackground(bool hide) {
    // Only the backdrop colour changes; the box, spinner and label stay, and the overlay's own
    // alpha still applies.
    m_overlayView->setBackgroundColor(hide ? kit::Color::clearColor() : kit::Color::blackColor());
    m_progress->setAlpha(0);
}
