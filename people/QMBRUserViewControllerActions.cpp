// What the profile's controls do: reply, message, avatar and banner taps, follow and unfollow
// (also from another signed-in account), the Services menu, the avatar upload, link routing from
// the tweet rows and the push-tracking reply.
#include "cells/QMBRMenu.h"
#include "services/CorvanaLinks.h"
#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/FileChooser.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "people/QMBRUserEditViewController.h"
#include "people/QMBRUserViewController.h"
#include "people/QMBRUserViewControllerRequests.h"

using profileRequests::Purpose;

namespace {

// Erasing shortens the string, so the next search starts again at the same index instead of
// stepping past it. With "a_normal.png" the match at 1 is cut out, the string becomes "a.png" and
// the search goes on from 1. The pattern must not be empty, because an empty one matches at every
// position and the loop would not end. Both calls below pass a literal.
void replaceAll(std::string& s, const std::string& from) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) s.erase(at, from.size());
}

// Strips the size suffix, so "me_normal.jpg" and "me_bigger.jpg" both become "me.jpg". An address
// with neither suffix comes back unchanged. The work is done on a copy, so the user object keeps
// its own address.
std::string fullSizeAvatar(const QMBRUser& user) {
    std::string url = user.profile_image_url();
    replaceAll(url, "_normal");
    replaceAll(url, "_bigger");
    return url;
}

// Takes the dictionary by value and moves it on, which lets callers write the parameters as a
// braced list in the call.
kit::Value params(kit::Value::Dictionary d) { return kit::Value(std::move(d)); }

}  // namespace

// The anchor view is accepted but not used here. Callers still pass the control that was tapped,
// and muteUser passes null, so an implementation that starts to use the anchor has to cope with
// null.
void QMBRUserViewController::presentSheet(const std::shared_ptr<kit::AlertController>& sheet, kit::View*) {
    presentViewController(sheet, true);
}

// The trailing space after the name lets the user type straight on: for screen name "ann" the
// composer opens with "@ann " already in place.
void QMBRUserViewController::replyButtonAction() {
    if (!m_userInfo) return;
    CorvanaScreenFactory::present(*this, "compose",
                                  params({{"text", "@" + m_userInfo->screen_name() + " "}, {"mode", "reply"}}));
}

void QMBRUserViewController::dmButtonAction() {
    if (!m_userInfo) return;
    CorvanaScreenFactory::push(*this, "conversation",
                               params({{"screen_name", m_userInfo->screen_name()}, {"user_id", m_userInfo->user_id()}}));
}

// An empty banner address means there is no picture to show, so the tap is dropped before the
// viewer is opened.
void QMBRUserViewController::bannerButtonAction() {
    if (!m_userInfo || m_userInfo->banner_url().empty()) return;
    kit::Value::Dictionary p{{"url", m_userInfo->banner_url()}};
    CorvanaScreenFactory::present(*this, "viewer", kit::Value(std::move(p)));
}

void QMBRUserViewController::iconButtonAction() {
    if (!m_userInfo) return;
    const std::string url = fullSizeAvatar(*m_userInfo);
    // On someone else's profile the tap goes straight to the viewer. The signed-in user's own
    // avatar gets a menu, because it can also be replaced. The comparison is exact, letter case
    // included.
    if (m_userInfo->screen_name() != QMBRAccount::sharedInstance().screenName()) {
        kit::Value::Dictionary p{{"url", url}};
        // The avatar already on screen is handed over as a placeholder next to the full-size
        // address. It is left out when the image view has no picture yet.
        if (m_iconview && m_iconview->image()) p["placeholder"] = kit::Value::object(m_iconview->image());
        CorvanaScreenFactory::present(*this, "viewer", kit::Value(std::move(p)));
        return;
    }
    // The menu entries hold the controller weakly, so an open sheet does not keep a closed profile
    // alive. The address is copied into the first entry, so it still points at the picture that
    // was tapped if the profile reloads meanwhile.
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    QMBRMenu menu;
    menu.add("View Avatar", [weak, url] {
            if (auto s = weak.lock()) s->switchToPictureViewWithURL(url);
        })
        .add("Upload New Avatar", [weak] {
            if (auto s = weak.lock()) s->uploadNewAvatar();
        });
    presentSheet(menu.sheet("User Avatar"), m_iconview.get());
}

// Shared by the Follow button and by following from another account. The caller must have checked
// m_userInfo and must have chosen the signing account on the client already, since the request
// goes out from here. The friendship flag is set without waiting for the reply, and both callers
// then ask for the profile again with getUserInfo.
void QMBRUserViewController::applyFollow(const std::shared_ptr<QMBRTwitterUserClient>& client) {
    // The purpose goes on the client before the request is started, so it is in place by the time
    // a reply can arrive.
    profileRequests::mark(*client, Purpose::Follow);
    client->createFriendShipWithScreenName(m_userInfo->screen_name());
    m_friendshipExists = true;
    // Following a protected account only sends a request that its owner has to approve, hence the
    // notice. It is shown at once and does not depend on the reply.
    if (m_userInfo->protected_()) {
        auto alert = kit::AlertController::make(
            "Protected User",
            "@" + m_userInfo->screen_name() +
                " is a protected user. You'll begin to see their tweets if they approve your follow request",
            kit::AlertControllerStyle::Alert);
        alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
        presentViewController(alert, true);
    }
}

void QMBRUserViewController::friendshipButtonAction() {
    if (!m_userInfo) return;
    auto client = borrowUserClient();
    // Without a client nothing is sent, and the friendship flag stays as it was, so the button
    // does not claim a change that was not requested.
    if (!client) return;
    // The flag decides the direction of the toggle and is flipped right after the request is
    // started. A second tap before any reply therefore asks for the opposite.
    if (m_friendshipExists) {
        profileRequests::mark(*client, Purpose::Unfollow);
        client->destroyFriendShipWithScreenName(m_userInfo->screen_name());
        m_friendshipExists = false;
    } else {
        applyFollow(client);
    }
    getUserInfo();
}

void QMBRUserViewController::friendshipButtonActionLong(kit::GestureRecognizer& recognizer) {
    // A long press reports several states during one touch. Acting on Began alone opens the
    // account menu once, while the finger is still down, and not again when it is lifted.
    if (recognizer.state() != kit::GestureState::Began || !m_userInfo || !m_followMain) return;
    // The visible title acts as the state check: with "Loading..." or any title other than
    // "Follow", the long press does nothing. Changing or translating that title elsewhere would
    // switch this menu off.
    if (m_followMain->titleForState(kit::ControlState::Normal) != "Follow") return;
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    QMBRMenu menu;
    size_t index = 0;
    for (const auto& account : QMBRAccount::getAccounts()) {
        // The position is captured by value, so each entry keeps its own number while the counter
        // moves on: the first account gets 0, the second 1.
        menu.add("@" + account->screen_name(), [weak, index] {
            if (auto s = weak.lock()) s->followFromAccountAtIndex(index);
        });
        ++index;
    }
    // One entry an account and nothing else: a tap outside the sheet leaves it.
    presentSheet(menu.sheetWithoutCancel(""), m_followMain.get());
}

void QMBRUserViewController::followFromAccountAtIndex(size_t index) {
    if (!m_userInfo) return;
    // A fresh read: the entry is resolved by its position now.
    const auto accounts = QMBRAccount::getAccounts();
    // The account list may have become shorter while the sheet was open, so the position is
    // checked before it is used.
    if (index >= accounts.size()) return;
    auto client = borrowUserClient();
    if (!client) return;
    // Signed with the token stored for that account, not the current one's.
    client->setUserId(accounts[index]->user_id());
    applyFollow(client);
    getUserInfo();
}

// Yields an empty string while no user is loaded. The base address can be overridden by a
// deployment setting, and the screen name is appended after a slash, so the setting should not end
// in one.
std::string QMBRUserViewController::twitterPageURL() const {
    if (!m_userInfo) return {};
    return kit::deployment::value("twitter.webBase", "https://twitter.com") + "/" + m_userInfo->screen_name();
}

// An empty result has a meaning for showServicesMenu, which uses it to decide whether the
// statistics entry exists at all.
std::string QMBRUserViewController::statisticsPageURL() const {
    const std::string base = kit::deployment::value("corvana.likesStatsBase", "");
    if (!m_userInfo || base.empty()) return {};
    return base + "/users/" + m_userInfo->screen_name();
}

void QMBRUserViewController::showServicesMenu(kit::View* sender) {
    if (!m_userInfo) return;
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    QMBRMenu menu;
    // The address is built when the entry is tapped, not when the menu opens, so it follows the
    // user loaded at that moment.
    menu.add("View on Twitter", [weak] {
        if (auto s = weak.lock()) s->switchToBrowserViewWithURL(s->twitterPageURL());
    });
    // The statistics site is a deployment setting; without it the entry is left out.
    if (!statisticsPageURL().empty()) {
        menu.add("View Likes Statistics", [weak] {
            if (auto s = weak.lock()) s->switchToBrowserViewWithURL(s->statisticsPageURL());
        });
    }
    presentSheet(menu.sheet("Services"), sender);
}

// The single place where the browserMode preference picks a target: 1 hands the address to the
// system, 2 to Chrome, and any other value opens the built-in browser screen.
void QMBRUserViewController::switchToBrowserViewWithURL(const std::string& url) {
    const int64_t mode = kit::UserDefaults::standardUserDefaults().integerForKey("browserMode");
    if (mode == 1) {
        // The address is copied into the closure because the block may run after this method has
        // returned, when the caller's string may be gone.
        kit::dispatch::toMain([url] { kit::Application::sharedApplication().openURL(url); });
    } else if (mode == 2) {
        CorvanaLinks::openInChrome(url);
    } else {
        CorvanaScreenFactory::push(*this, "browser", params({{"url", url}}));
    }
}

void QMBRUserViewController::switchToPictureViewWithURL(const std::string& url) {
    const int64_t mode = kit::UserDefaults::standardUserDefaults().integerForKey("browserMode");
    // With an external browser chosen, pictures follow the same preference as pages. In the other
    // modes the picture goes to the viewer instead of the browser screen.
    if (mode == 1 || mode == 2) {
        switchToBrowserViewWithURL(url);
        return;
    }
    CorvanaScreenFactory::present(*this, "viewer", params({{"url", url}}));
}

// For a retweet, the detail screen gets the inner message as its subject, while the outer one
// supplies the retweet's id and the retweeter's name. Both the retweet id and the inner message
// must be present. If either is missing, the message is shown as an ordinary tweet.
void QMBRUserViewController::goToStatus(const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    kit::Value::Dictionary p;
    if (!message->rtStatusId().empty() && message->rt()) {
        p["message"] = kit::Value::object(message->rt());
        p["tweet_id"] = message->statusId();
        p["rt_screen_name"] = message->screenName();
        // This extra key is set only when the signed-in account made the retweet, so its presence
        // tells the detail screen that the retweet is the user's own. Its value is the same id as
        // tweet_id.
        if (message->screenName() == QMBRAccount::sharedInstance().screenName()) p["rt_tweet_id"] = message->statusId();
    } else {
        p["message"] = kit::Value::object(message);
    }
    CorvanaScreenFactory::push(*this, "detail", kit::Value(std::move(p)));
}

// Opens the author of the message as passed, without looking into a retweet as goToStatus does.
// The message travels along with the name.
void QMBRUserViewController::goToUser(const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    CorvanaScreenFactory::push(*this, "profile",
                               params({{"screen_name", message->screenName()}, {"message", kit::Value::object(message)}}));
}

void QMBRUserViewController::goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                                                   kit::View*) {
    // The lower-case copy serves only the host tests. The link is opened as it was given, because
    // the path of an address can depend on letter case.
    const std::string lower = kit::text::lowercase(link);
    if (lower.find("://youtu.be") != std::string::npos) {
        // Short video links go to the system whatever browserMode says, which lets an installed
        // app pick them up. Other links, including the long form of video addresses, reach
        // goToPage and follow the preference.
        kit::dispatch::toMain([link] { kit::Application::sharedApplication().openURL(link); });
        return;
    }
    if (lower.find("://pbs.twimg.com") != std::string::npos) {
        // The tapped picture alone: no tweet, no stepping through the others.
        switchToPictureViewWithURL(link);
        return;
    }
    (void)message;
    goToPage(link);
}

void QMBRUserViewController::goToPage(const std::string& link) { switchToBrowserViewWithURL(link); }

// ---- Avatar upload ----

void QMBRUserViewController::uploadNewAvatar() {
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    // The chooser may answer after the profile has closed, in which case the weak pointer is empty
    // and the answer is dropped. An answer without a file counts as a cancel.
    kit::FileChooser::shared()->chooseFile({"Upload New Avatar", {"image/*"}}, [weak](std::optional<kit::ChosenFile> file) {
        auto s = weak.lock();
        if (!s) return;
        if (file) s->imagePickerDidFinishPicking(file->path, file->mimeType);
        else s->imagePickerDidCancel();
    });
}

void QMBRUserViewController::imagePickerDidFinishPicking(const std::string& path, const std::string& mimeType) {
    // Any earlier choice is dropped first, so a rejected type or an unreadable file cannot leave
    // an old picture behind to be shown by a later success.
    m_selectedPhoto.reset();
    // Searching backwards from position 0 makes this a pure prefix test: "image/png" passes, while
    // "video/mp4" is turned away.
    if (mimeType.rfind("image/", 0) != 0) return;  // a video uploads nothing
    m_selectedPhoto = kit::Image::contentsOfFile(path);
    if (!m_selectedPhoto) {
        if (auto toasts = QMBRToastSink::shared()) toasts->showError("Error", "That picture could not be read.");
        return;
    }
    if (m_overlay) {
        m_overlay->setText("Uploading avatar...");
        m_overlay->showInView(*view());
    }
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRImageClient>();
    if (!client) return;
    // The delegate is set before the upload starts, so that the reply finds its way to the two
    // imageClient methods below. The decoded picture stays in m_selectedPhoto until one of them
    // clears it.
    client->setDelegate(self<QMBRImageClientDelegate>());
    client->uploadAvatar(*m_selectedPhoto);
}

void QMBRUserViewController::imagePickerDidCancel() { m_selectedPhoto.reset(); }

void QMBRUserViewController::imageClientSucceededWithURL(QMBRImageClient&, const std::string&) {
    // The new picture shows at once; the reload brings its address.
    if (m_selectedPhoto && m_iconview) m_iconview->setImage(m_selectedPhoto);
    m_selectedPhoto.reset();
    if (m_overlay) m_overlay->dismiss();
    if (auto toasts = QMBRToastSink::shared()) toasts->showSuccess("Avatar", std::string("Your new avatar has been uploaded."));
    getUserInfo();
}

// The avatar on screen was not touched when the upload started, so nothing has to be restored here
// beyond dropping the chosen picture.
void QMBRUserViewController::imageClientFailedWithError(QMBRImageClient&, const std::string&) {
    m_selectedPhoto.reset();
    if (m_overlay) m_overlay->dismiss();
    if (auto toasts = QMBRToastSink::shared()) toasts->showError("Error", "The avatar could not be uploaded.");
}

// ---- Push tracking ----

void QMBRUserViewController::externalServicesClientSucceeded(QMBRExternalServicesClient& client) {
    const std::string text = client.translatedText();
    // An empty reply carries no answer, so the tracking state known so far is kept.
    if (text.empty()) return;
    if (m_overlay) m_overlay->dismiss();
    // Three states: "1" gives 1, "0" gives 0, and any other text gives -1, which keeps an
    // unexpected answer apart from a plain no.
    m_tracking = text == "1" ? 1 : text == "0" ? 0 : -1;
}

// The tracking state is left as it was. The notice goes away by itself after two seconds.
void QMBRUserViewController::externalServicesClientFailed(QMBRExternalServicesClient&) {
    if (!m_overlay) return;
    m_overlay->setText("Error");
    m_overlay->showInView(*view());
    m_overlay->dismissAfterDelay(2);
}

// The editor receives the user object this screen holds and a reference to this controller. Both
// are set before the push, so they are in place when the editor appears.
void QMBRUserViewController::editMode() {
    if (!m_userInfo) return;
    auto editor = QMBRUserEditViewController::init();
    editor->setUserInfo(m_userInfo);
    editor->setUserViewController(self<QMBRUserViewController>());
    if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}
