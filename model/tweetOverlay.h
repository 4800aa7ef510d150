#pragma once
// A card showing one tweet over a host view (avatar, screen name, text) with a disclosure button
// that asks the owning screen to open the tweet. No screen builds one today.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "model/QMBRRoundedIconView.h"
#include "model/RoundedRectView.h"

class QMBRMessage;

// What the card needs of the screen that owns it.
class tweetOverlayOwner {
public:
    virtual ~tweetOverlayOwner() = default;
    virtual void pushMessage(const std::shared_ptr<QMBRMessage>& message) = 0;
};

class tweetOverlay : public std::enable_shared_from_this<tweetOverlay> {
public:
    static std::shared_ptr<tweetOverlay> initWithView(const std::shared_ptr<kit::View>& host);
    tweetOverlay() = default;
    tweetOverlay(const tweetOverlay&) = delete;
    tweetOverlay& operator=(const tweetOverlay&) = delete;

    // Fills the card from the message: screen name, avatar, text; the button carries its number.
    void setMessage(std::shared_ptr<QMBRMessage> message);
    void disclosureButtonAction(kit::Control& sender);
    void hideButtonAction(kit::Control& sender);
    void show();
    void showWithoutAnimation();
    void hide();
    void hideWithoutAnimation();

    const std::shared_ptr<QMBRMessage>& message() const { return m_message; }
    std::shared_ptr<tweetOverlayOwner> viewController() const { return m_viewController.lock(); }
    void setViewController(std::weak_ptr<tweetOverlayOwner> owner) { m_viewController = std::move(owner); }
    const std::shared_ptr<kit::View>& overlayView() const { return m_overlayView; }
    const std::shared_ptr<RoundedRectView>& roundedRect() const { return m_roundedRect; }
    const std::shared_ptr<kit::TextView>& screenNameView() const { return m_screenName; }
    const std::shared_ptr<kit::TextView>& tweetTextView() const { return m_tweetText; }
    const std::shared_ptr<QMBRRoundedIconView>& avatar() const { return m_avatar; }
    const std::shared_ptr<kit::Button>& actionButton() const { return m_button; }

private:
    std::shared_ptr<kit::View> m_overlayView;
    std::shared_ptr<RoundedRectView> m_roundedRect;
    std::shared_ptr<QMBRMessage> m_message;
    std::weak_ptr<tweetOverlayOwner> m_viewController;
    std::shared_ptr<kit::TextView> m_screenName;
    std::shared_ptr<kit::TextView> m_tweetText;
    std::shared_ptr<QMBRRoundedIconView> m_avatar;
    std::shared_ptr<kit::Button> m_button;
};
