#include "cells/RUTweetButton.h"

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
    m_hold.cancel();
    kit::Button::touchesMoved(touch);
}

void RUTweetButton::touchesEnded(const kit::Touch& touch) {
    m_hold.cancel();
    if (m_swallowEnd) {
        // The hold already acted: the lift must not also run the button's action.
        m_swallowEnd = false;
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

void RUTweetButton::showMenu() {
    auto owner = root.lock();
    if (!owner) return;
    auto presenter = owner->sheetPresenter();
    if (!presenter) return;
    const std::string title = titleForState(kit::ControlState::Normal);
    auto sheet = kit::AlertController::make(title, {}, kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<RUTweetButton> weak = std::static_pointer_cast<RUTweetButton>(shared_from_this());
    auto add = [&](const std::string& entry) {
        sheet->addAction({entry, kit::AlertActionStyle::Default, [weak, entry](const kit::AlertAction&) {
                              if (auto self = weak.lock()) self->chooseMenuEntry(entry);
                          }});
    };
    if (title.starts_with("@")) {
        add("Go to User");
        add("User's timeline");
        add("User's @mentions");
    } else if (title.starts_with("#")) {
        add("Search");
    } else {
        if (owner->isImage(title)) {
            add("Open Photo");
        } else {
            add("Open Link");
            if (!kit::UserDefaults::standardUserDefaults().objectForKey("instaPaperUser").isNull()) add("Read Later");
        }
        add("Post Link");
    }
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presenter->presentViewController(sheet, true);
}

void RUTweetButton::chooseMenuEntry(const std::string& entry) {
    const std::string title = titleForState(kit::ControlState::Normal);
    if (entry == "Read Later") {
        readLater();
        return;
    }
    auto owner = root.lock();
    if (!owner) return;
    owner->normalScreenTimeline();
    if (entry == "Post Link") {
        owner->composeWithText(title);
    } else if (entry == "Search" || entry == "User's @mentions") {
        owner->searchPhrase(title);
    } else if (entry == "User's timeline") {
        owner->showUserTimeline(title.substr(1));
    } else if (entry == "Go to User") {
        owner->showUser(title.substr(1));
    } else if (entry == "Open Link") {
        owner->openLink(title);
    } else if (entry == "Open Photo") {
        owner->openPhoto(title);
    }
}

void RUTweetButton::readLater() {
    const std::string title = titleForState(kit::ControlState::Normal);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    if (defaults.integerForKey("instaPaperType") == 1) {
        ReadItLater::save(title, title, {}, defaults.stringForKey("instaPaperUser").value_or(""),
                          QMBRExternalServicesClient::instapaperPassword().value_or(""));
        return;
    }
    // The services client escapes the form values and keeps the password in the keychain.
    m_readLaterClient = std::make_shared<QMBRExternalServicesClient>();
    m_readLaterClient->sendToInstapaper(title, title);
}
