#pragma once
// The button an older tweet label lays over each link of its text: a tap runs its action; a hold of
// 0.7 s instead offers a sheet of what can be done with the link.
#include <memory>
#include <string>

#include "cells/QMBRMenu.h"
#include "kit/foundation/Token.h"
#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"

// The owning screen of a tweet label, and through it the screens a link's sheet opens.
class RUTweetButtonRoot {
public:
    virtual ~RUTweetButtonRoot() = default;
    // Leaves any special timeline mode before another screen opens.
    virtual void normalScreenTimeline() {}
    // Whether the link opens as a photo (the tweet row's test).
    virtual bool isImage(const std::string& link) { (void)link; return false; }
    // Where the sheet is shown: the section container.
    virtual std::shared_ptr<kit::ViewController> sheetPresenter() = 0;
    virtual void composeWithText(const std::string& text) = 0;
    virtual void searchPhrase(const std::string& phrase) = 0;
    virtual void showUserTimeline(const std::string& screenName) = 0;
    virtual void showUser(const std::string& screenName) = 0;
    virtual void openLink(const std::string& url) = 0;
    virtual void openPhoto(const std::string& url) = 0;
};

class RUTweetButton : public kit::Button {
public:
    static constexpr double kHoldDuration = 0.7;

    RUTweetButton() = default;
    static std::shared_ptr<RUTweetButton> make(kit::Rect frame = {});
    std::string className() const override { return "RUTweetButton"; }

    std::weak_ptr<RUTweetButtonRoot> root;

    void touchesBegan(const kit::Touch& touch) override;
    void touchesMoved(const kit::Touch& touch) override;
    void touchesEnded(const kit::Touch& touch) override;
    void touchesCancelled(const kit::Touch& touch) override;

    // The sheet for the button's title (shown by a hold).
    void showMenu();
    // Runs the sheet's entry of that title, as a tap on it does.
    void chooseMenuEntry(const std::string& entry);
    // Saves the title with the chosen read-later service.
    void readLater();

private:
    // The sheet's entries for the button's title now, each with what choosing it does.
    QMBRMenu menu();

    kit::Token m_hold;
    std::shared_ptr<class QMBRExternalServicesClient> m_readLaterClient;
    bool m_swallowEnd = false;
};
