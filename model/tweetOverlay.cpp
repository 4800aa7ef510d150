/*
 * Builds a hidden card over a host view, fills it from one message, and passes taps on its button
 * to the owning screen. initWithView has to come first, since it creates the views that the other
 * methods use without checking. setMessage then supplies the content, and the show and hide
 * methods switch the visibility of the outer view while the zoom is kept on the rounded box inside
 * it.
 */
#include "model/tweetOverlay.h"

#include "kit/graphics/ImageNamed.h"
#include "model/QMBRFonts.h"
#include "model/QMBRIconContainer.h"
#include "model/QMBRMessage.h"
#include "model/windowOverlay.h"

namespace {

constexpr double kCardAlpha = 0.7;

std::shared_ptr<kit::TextView> whiteText(kit::Rect frame, std::string text, int32_t size) {
    auto view = kit::TextView::make(frame);
    view->setText(std::move(text));
    view->setTextAlignment(kit::TextAlignment::Left);
    view->setTextColor(kit::Color::whiteColor());
    view->setBackgroundColor(kit::Color::clearColor());
    // The system font of the same size stands in when the shared fonts have none to give.
    view->setFont(QMBRFonts::sharedInstance().fontOfSize(size).value_or(kit::Font::systemFont(size)));
    return view;
}

}  // namespace

std::shared_ptr<tweetOverlay> tweetOverlay::initWithView(const std::shared_ptr<kit::View>& host) {
    auto o = std::make_shared<tweetOverlay>();
    // The card is 280 wide and starts at x = 20, which leaves equal margins on a host 320 wide.
    o->m_overlayView = kit::View::make(kit::Rect(20, 120, 280, 225));
    o->m_overlayView->setBackgroundColor(kit::Color::clearColor());
    o->m_overlayView->setAlpha(kCardAlpha);
    o->m_overlayView->setHidden(true);

    o->m_roundedRect = RoundedRectView::initWithFrame(kit::Rect(0, 0, 280, 225));
    o->m_roundedRect->setAlpha(0.9);
    o->m_roundedRect->setClipsToBounds(true);
    o->m_overlayView->addSubview(o->m_roundedRect);

    // This and the frames below are relative to the rounded box, not to the host. The texts are
    // placeholders until setMessage runs.
    o->m_screenName = whiteText(kit::Rect(75, 10, 200, 50), "Screen_name", 18);
    o->m_roundedRect->addSubview(o->m_screenName);

    o->m_avatar = QMBRRoundedIconView::initWithFrame(kit::Rect(15, 15, 56, 56), kit::imageNamed("default_icon.png"), 8);
    o->m_avatar->setBackgroundColor(kit::Color::clearColor());
    o->m_roundedRect->addSubview(o->m_avatar);

    o->m_tweetText = whiteText(kit::Rect(15, 80, 250, 140), "tweet", 14);
    o->m_tweetText->setEditable(false);
    o->m_roundedRect->addSubview(o->m_tweetText);

    o->m_button = kit::Button::make(kit::ButtonType::DetailDisclosure, kit::Rect(235, 15, 30, 30));
    // The button gets a weak reference, because the card owns the button and a strong one back
    // would keep both alive for ever.
    o->m_button->addTarget(std::weak_ptr<tweetOverlay>(o), &tweetOverlay::disclosureButtonAction,
                           kit::ControlEventTouchUpInside);
    o->m_roundedRect->addSubview(o->m_button);

    // Without a host the card is still complete, and a caller can attach it through overlayView.
    if (host) host->addSubview(o->m_overlayView);
    return o;
}

void tweetOverlay::setMessage(std::shared_ptr<QMBRMessage> message) {
    m_message = std::move(message);
    // A null message clears the stored one but leaves the card's texts, avatar and button tag as
    // they were.
    if (!m_message) return;
    m_screenName->setText(m_message->screenName());
    auto icon = m_message->iconContainer();
    m_avatar->setIconImage(icon ? icon->iconImage() : nullptr);
    m_tweetText->setText(m_message->text());
    m_button->setTag(m_message->identifierId());
}

void tweetOverlay::disclosureButtonAction(kit::Control&) {
    // The owner is held weakly, so a tap after the screen has gone does nothing. The stored
    // message is passed as it is, which means null when none is set.
    if (auto owner = m_viewController.lock()) owner->pushMessage(m_message);
}

void tweetOverlay::hideButtonAction(kit::Control&) { hide(); }

void tweetOverlay::show() {
    // The animation takes its start time when it is created, so a new one is made for each show.
    // The fixed key makes it replace any earlier zoom.
    m_roundedRect->addAnimation(windowOverlay::zoomInAnimation(), windowOverlay::kZoomKey);
    m_overlayView->setHidden(false);
}

void tweetOverlay::showWithoutAnimation() {
    m_roundedRect->setAlpha(0.6);
    m_overlayView->setHidden(false);
}

void tweetOverlay::hide() {
    // The block captures its own reference to the view, so it does not depend on this object
    // staying alive.
    auto overlay = m_overlayView;
    kit::View::animateWithDuration(0.2, [overlay] { overlay->setAlpha(0); });
    m_overlayView->setHidden(true);
    // The zoom is marked to stay after it completes, so it has to be removed explicitly.
    m_roundedRect->removeAllAnimations();
    m_overlayView->setAlpha(windowOverlay::kOverlayAlpha);
}

// Only visibility changes here: alpha values and a stored zoom are left alone.
void tweetOverlay::hideWithoutAnimation() { m_overlayView->setHidden(true); }
