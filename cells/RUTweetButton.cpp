/*
 * Tells a tap from a hold on a link button and builds the hold's sheet from the button's title.
 * Touch down starts a timer; if it fires first, the sheet opens and the lift is swallowed,
 * otherwise the touch runs through kit::Button as usual. The entries depend on whether the title
 * begins with @, # or neither, and they reach other screens through the weakly held root.
 */
#include "cells/RUTweetButton.h"

#include <functional>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/ReadItLater.h"

std::shared_ptr<RUTweetButton> RUTweetButton::make(kit::Rect frame) {
    auto button = std::make_shared<RUTweetButton>();
    button->setFrame(frame);
    return button;
}

void RUTweetButton::touchesBegan(const kit::Touch& touch) {
    m_swallowEnd = false;
    // The timer refers to the button weakly, so a button dropped while the finger is down is not
    // kept alive, and a late timer finds nothing to act on.
    std::weak_ptr<RUTweetButton> weak = std::static_pointer_cast<RUTweetButton>(shared_from_this());
    m_hold = kit::RunLoop::main().after(kHoldDuration, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_swallowEnd = true;
        self->showMenu();
    });
    kit::Button::touchesBegan(touch);
}

void RUTweetButton::touchesMoved(const kit::Touch& touch) {
    // Any movement ends the hold. m_swallowEnd is left as it is, so a finger that moves after the
    // sheet has opened still has its lift swallowed.
    m_hold.cancel();
    kit::Button::touchesMoved(touch);
}

void RUTweetButton::touchesEnded(const kit::Touch& touch) {
    m_hold.cancel();
    if (m_swallowEnd) {
        // The hold already acted: the lift must not also run the button's action.
        m_swallowEnd = false;
        // The base class does not see this lift, so the highlight is taken off here.
        setHighlighted(false);
        return;
    }
    kit::Button::touchesEnded(touch);
}

void RUTweetButton::touchesCancelled(const kit::Touch& touch) {
    m_hold.cancel();
    m_swallowEnd = false;
    kit::Button::touchesCancelled(touch);
}

QMBRMenu RUTweetButton::menu() {
    QMBRMenu menu;
    auto owner = root.lock();
    if (!owner) return menu;
    const std::string title = titleForState(kit::ControlState::Normal);
    std::weak_ptr<RUTweetButton> weak = std::static_pointer_cast<RUTweetButton>(shared_from_this());
    std::weak_ptr<RUTweetButtonRoot> weakRoot = owner;
    // Every entry but Read Later opens another screen: the owner leaves any special mode first.
    auto opening = [weakRoot](std::function<void(RUTweetButtonRoot&)> open) {
        // The owner is looked up again when the entry is chosen, because the sheet may outlive the
        // screen it was made for.
        return [weakRoot, open = std::move(open)] {
            auto owner = weakRoot.lock();
            if (!owner) return;
            owner->normalScreenTimeline();
            open(*owner);
        };
    };
    if (title.starts_with("@")) {
        // The user screens take the name without its @, the search keeps it: "@ann" gives "ann" to
        // showUser and "@ann" to searchPhrase.
        const std::string name = title.substr(1);
        menu.add("Go to User", opening([name](RUTweetButtonRoot& o) { o.showUser(name); }));
        menu.add("User's timeline", opening([name](RUTweetButtonRoot& o) { o.showUserTimeline(name); }));
        menu.add("User's @mentions", opening([title](RUTweetButtonRoot& o) { o.searchPhrase(title); }));
    } else if (title.starts_with("#")) {
        menu.add("Search", opening([title](RUTweetButtonRoot& o) { o.searchPhrase(title); }));
    } else {
        if (owner->isImage(title)) {
            menu.add("Open Photo", opening([title](RUTweetButtonRoot& o) { o.openPhoto(title); }));
        } else {
            menu.add("Open Link", opening([title](RUTweetButtonRoot& o) { o.openLink(title); }));
            if (!kit::UserDefaults::standardUserDefaults().objectForKey("instaPaperUser").isNull()) {
                menu.add("Read Later", [weak] {
                    if (auto self = weak.lock()) self->readLater();
                });
            }
        }
        menu.add("Post Link", opening([title](RUTweetButtonRoot& o) { o.composeWithText(title); }));
    }
    return menu;
}

void RUTweetButton::showMenu() {
    auto owner = root.lock();
    if (!owner) return;
    auto presenter = owner->sheetPresenter();
    if (!presenter) return;
    presenter->presentViewController(menu().sheet(titleForState(kit::ControlState::Normal)), true);
}

// The entries are built afresh, so the title and the stored settings at this moment decide what
// can be chosen.
void RUTweetButton::chooseMenuEntry(const std::string& entry) { menu().choose(entry); }

void RUTweetButton::readLater() {
    const std::string title = titleForState(kit::ControlState::Normal);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // Type 1 goes to ReadItLater, with empty text for a missing name or password; other values go
    // on to Instapaper.
    if (defaults.integerForKey("instaPaperType") == 1) {
        ReadItLater::save(title, title, {}, defaults.stringForKey("instaPaperUser").value_or(""),
                          QMBRExternalServicesClient::instapaperPassword().value_or(""));
        return;
    }
    // The services client escapes the form values and keeps the password in the keychain.
    m_readLaterClient = std::make_shared<QMBRExternalServicesClient>();
    // The client sits in a member so that it outlives this call; another save replaces it.
    m_readLaterClient->sendToInstapaper(title, title);
}
