// QMBRTimelineViewController: what a tapped link, preview or menu entry of a row opens.
#include <algorithm>

#include "services/CorvanaLinks.h"
#include "services/CorvanaScreenFactory.h"
#include "cells/HXCoreTextView.h"
#include "cells/KWEImageInfo.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "model/QMBRMessage.h"
#include "net/QMBROAuthClient.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

bool has(const std::string& s, const std::string& needle) { return s.find(needle) != std::string::npos; }
// Searching backwards from position 0 can match only at the start, so the rest of a long string is
// not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
std::string lower(const std::string& s) { return kit::text::lowercase(s); }

std::string webHost() { return lower(kit::deployment::value("twitter.webHost", "twitter.com")); }
// The host suffix of Twitter's pictures (".twimg.com" with the default).
std::string imageHostSuffix() { return "." + lower(kit::deployment::value("twitter.imageHost", "twimg.com")); }
std::string longTweetPrefix() {
    return "http://" + lower(kit::deployment::value("twitlonger.shortHost", "tl.gd"));
}
std::string videoShortPrefix() { return "http://" + QMBRLegacyPhotoLinks::host("youtube.short"); }
// Protected media live on "ton.twitter.com"; the test is on the link as written.
constexpr const char* kProtectedMedia = "ton.twitter";

// Hands the link to the desktop once the tap has been handled.
void openOutside(const std::string& link) {
    // The link is captured by value because the caller's string may be gone by the time the posted
    // call runs.
    kit::RunLoop::main().post([link] { kit::Application::sharedApplication().openURL(link); });
}

// The substrings of a text that start with "http://" and run to the next blank or straight quote.
std::vector<std::string> httpRuns(const std::string& text) {
    std::vector<std::string> out;
    for (size_t pos = text.find("http://"); pos != std::string::npos; pos = text.find("http://", pos + 1)) {
        size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"') ++end;
        out.push_back(text.substr(pos, end - pos));
    }
    return out;
}

void removeAll(std::string& s, const std::string& what) {
    // The position is not moved on after an erase, so a neighbouring match that slides into place
    // is caught too. The string to remove must not be empty, or the loop would never end.
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

kit::Value params(std::initializer_list<std::pair<const std::string, kit::Value>> entries) {
    return kit::Value(kit::Value::Dictionary(entries));
}

std::vector<std::string> legacyPhotoMarkers() {
    auto prefix = [](const char* role) { return "http://" + lower(QMBRLegacyPhotoLinks::host(role)); };
    const std::string instagram = lower(QMBRLegacyPhotoLinks::host("instagram.page"));
    return {prefix("twitpic.page"),          prefix("yfrog.page"),         prefix("twitrpix.page"),
            prefix("tweetphoto.page"),       prefix("pic.short"),          prefix("plixi.page") + "/p",
            prefix("lockerz.page") + "/s",   prefix("twitgoo.page"),       prefix("imgly.page"),
            prefix("picplz.short"),          prefix("instagram.short") + "/p", "http://" + instagram + "/p",
            "http://www." + instagram + "/p", prefix("imgur.image") + "/", prefix("flickr.page") + "/",
            imageHostSuffix() + "/"};
}

}  // namespace

// Case is ignored, as both the link and the markers are lowered. The markers are built afresh on
// each call, so they follow the current deployment values.
bool QMBRTimelineViewController::isImage(const std::string& link) {
    const std::vector<std::string> markers = legacyPhotoMarkers();
    const std::string lowered = lower(link);
    return std::any_of(markers.begin(), markers.end(), [&](const std::string& m) { return has(lowered, m); });
}

// The link and its message travel in the notification's object. Both callbacks hold the screen
// weakly, so one that comes after the screen has gone does nothing.
void QMBRTimelineViewController::observeLinkNotifications() {
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    auto& center = kit::NotificationCenter::defaultCenter();
    m_linkObserver = center.addObserver(this, HXCoreTextView::kURLNotification, [weak](const kit::Notification& n) {
        if (auto s = weak.lock()) s->handleTweetNotification(n.object);
    });
    m_longPressObserver =
        center.addObserver(this, HXCoreTextView::kURLLongPressNotification, [weak](const kit::Notification& n) {
            if (auto s = weak.lock()) s->handleTweetLongPressNotification(n.object);
        });
}

// Runs fn on the main run loop after the delay, provided the screen still exists. The screen is
// locked for as long as fn runs, which is why callers can capture a plain this or a raw pointer to
// the screen, but only for use inside fn itself.
void QMBRTimelineViewController::later(double seconds, std::function<void()> fn) {
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    // Finished calls are dropped here, when the next one is added, so the list does not grow with
    // each delayed call.
    std::erase_if(m_actionCalls, [](const auto& call) { return *call.second; });
    // Shared by the callback, which sets it, and the stored entry, where the clean-up above reads
    // it.
    auto ran = std::make_shared<bool>(false);
    m_actionCalls.emplace_back(kit::RunLoop::main().after(seconds,
                                                          [weak, ran, fn = std::move(fn)] {
                                                              *ran = true;
                                                              if (auto alive = weak.lock()) fn();
                                                          }),
                               ran);
}

void QMBRTimelineViewController::handleTweetNotification(const kit::Value& object) {
    // Swallows one tap: the flag is lowered again at once, so the next tap is handled as usual.
    if (m_preventLinks) {
        m_preventLinks = false;
        return;
    }
    m_preventTweetView = true;
    const std::string link = object["link"].toString();
    const auto message = object["message"].getObject<QMBRMessage>();
    // The first character decides what was tapped. "@name" opens the profile of "name", without
    // the sign, while a hashtag is searched for with its "#".
    if (startsWith(link, "@")) {
        normalScreenTimeline();
        CorvanaScreenFactory::push(*this, "profile", params({{"screen_name", link.substr(1)}}));
    } else if (startsWith(link, "#")) {
        normalScreenTimeline();
        CorvanaScreenFactory::push(*this, "search", params({{"query", "#" + link.substr(1)}}));
    } else if (startsWith(link, "corvana:///")) {
        openOutside(link);
    } else {
        normalScreenTimeline();
        // A collection link needs both the web host over https and the "/timelines/" part. The id
        // is what follows the last slash, so a link ending in "/timelines/539" gives "539".
        if (has(link, "https://" + webHost() + "/") && has(link, "/timelines/")) {
            CorvanaScreenFactory::push(*this, "collection",
                                       params({{"timeline_id", link.substr(link.rfind('/') + 1)}}));
        } else {
            goToPageLink(message, link);
        }
    }
}

// The order of the tests decides the outcome: short video links leave the app, links that are
// neither photos nor protected media go to goToPage, a link equal to the message's thumbnail plays
// its video, and what remains is shown as a photo.
void QMBRTimelineViewController::goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message,
                                                       const std::string& link, kit::View* imageView) {
    const std::string lowered = lower(link);
    if (has(lowered, videoShortPrefix())) {
        openOutside(link);
        return;
    }
    if (!isImage(link) && !has(link, kProtectedMedia)) {
        goToPage(link);
        return;
    }
    // An animated picture is recognised by its thumbnail being the tapped link. It plays from the
    // same video_url as a video does, but repeats, and so is tested separately.
    if (message && !message->gif_thumbnail().empty() && message->gif_thumbnail() == link) {
        CorvanaScreenFactory::present(*this, "player", params({{"url", message->video_url()}, {"repeat", true}}));
        return;
    }
    if (message && !message->video_thumbnail().empty() && message->video_thumbnail() == link) {
        CorvanaScreenFactory::present(*this, "player", params({{"url", message->video_url()}, {"repeat", false}}));
        return;
    }
    showPhotoViewer(message, link, imageView);
}

void QMBRTimelineViewController::showPhotoViewer(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                                                 kit::View* imageView) {
    auto info = std::make_shared<KWEImageInfo>();
    std::shared_ptr<QMBRMessage> shown = message;
    // For a retweet the media and the text are those of the retweeted message, while the viewer is
    // still handed the outer message further down.
    if (message && !message->rtStatusId().empty() && message->rt()) shown = message->rt();
    const std::vector<std::string> media = shown ? shown->media() : std::vector<std::string>{};
    // Stays 0 when the link is not found in the media list.
    int64_t index = 0;
    const std::string lowered = lower(link);
    const bool protectedMedia = has(lowered, kProtectedMedia);
    if (!protectedMedia) {
        if (!has(lowered, imageHostSuffix())) {
            // The viewer shows the tweet's last legacy photo link (converted), skipping long-tweet links.
            for (auto run : httpRuns(shown ? shown->text() : std::string())) {
                // A matching run overwrites the one before, which is how the last photo link in
                // the text wins.
                if (has(lower(run), longTweetPrefix()) || !isImage(run)) continue;
                removeAll(run, "\"");
                // httpRuns stops at a straight quote but not at a curly one, so curly quotes can
                // still be stuck to the link and have to go before it is converted.
                removeAll(run, "\u201d");
                removeAll(run, "\u201c");
                info->imageURL = QMBRLegacyPhotoLinks::convertImage(run);
            }
        } else if (auto it = std::find(media.begin(), media.end(), link); it != media.end()) {
            info->imageURL = *it;
            // The position in the list that is passed as "images" below. The third picture of four
            // gives 2.
            index = it - media.begin();
        }
    } else if (std::find(media.begin(), media.end(), link) != media.end()) {
        info->imageURL = link;
        const std::string signature = std::make_shared<QMBROAuthClient>()->getCustomRequestSignature(link);
        if (!signature.empty()) info->oauthHeader = signature;
    }
    // There is no image view when the call comes from the viewer's next and previous buttons, and
    // the reference fields then keep their initial values.
    if (imageView) {
        // A frame is measured in the superview's coordinates, so the superview is passed along
        // with it.
        info->referenceRect = imageView->frame();
        if (auto super = imageView->superview()) info->referenceView = super;
        if (auto* preview = dynamic_cast<PreviewImageView*>(imageView); preview && preview->imageView()) {
            info->referenceContentMode = preview->imageView()->contentMode();
            info->referenceCornerRadius = preview->imageView()->cornerRadius();
            info->placeholderImage = preview->imageView()->image();
        }
    }
    // Follows the same rule as above: for a retweet, the text is that of the retweeted message.
    if (message) info->altText = !message->rtStatusId().empty() && message->rt() ? message->rt()->text() : message->text();
    kit::Value::Dictionary p{{"url", info->imageURL}, {"info", kit::Value::object(info)}};
    // Protected media go to the viewer alone, without the message or the list of the other
    // pictures. Otherwise "images" and "index" are passed together, and only when there is at
    // least one picture.
    if (!protectedMedia) {
        p["message"] = kit::Value::object(message);
        if (!media.empty()) {
            kit::Value::Array images;
            for (const auto& m : media) images.emplace_back(m);
            p["images"] = kit::Value(std::move(images));
            p["index"] = kit::Value(index);
        }
    }
    CorvanaScreenFactory::present(*this, "viewer", kit::Value(std::move(p)));
}

// Opens a link in the browser the user has set, except that photo links go to the viewer as a
// page. goToPageLinkImageView has already ruled photos out before it calls this, so that test
// serves other callers.
void QMBRTimelineViewController::goToPage(const std::string& link) {
    if (isImage(link)) {
        CorvanaScreenFactory::present(*this, "viewer", params({{"url", link}, {"page", true}}));
        return;
    }
    // 1 hands the link to the system and 2 to Chrome. Any other value pushes the "link" screen.
    const int64_t mode = kit::UserDefaults::standardUserDefaults().integerForKey("browserMode");
    if (mode == 1) {
        openOutside(link);
    } else if (mode == 2) {
        CorvanaLinks::openInChrome(link);
    } else {
        CorvanaScreenFactory::push(*this, "link", params({{"url", link}}));
    }
}

void QMBRTimelineViewController::goToUser(const std::shared_ptr<QMBRMessage>& message) {
    if (!message) return;
    CorvanaScreenFactory::push(*this, "profile",
                               params({{"screen_name", message->screenName()}, {"message", kit::Value::object(message)}}));
}

void QMBRTimelineViewController::goToProfile(const std::string& screenName) {
    CorvanaScreenFactory::push(*this, "profile", params({{"screen_name", screenName}}));
}

void QMBRTimelineViewController::goToRelatedTweets(const std::string& statusId) {
    CorvanaScreenFactory::push(*this, "replies", params({{"status_id", statusId}}));
}

// Pushes the "link" screen whatever "browserMode" holds, unlike goToPage, and does not test for
// photos.
void QMBRTimelineViewController::openLink(const std::string& url) {
    normalScreenTimeline();
    CorvanaScreenFactory::push(*this, "link", params({{"url", url}}));
}

// The viewer is closed first, even at the end of the list. With 4 pictures, index 1 opens
// images[2] after half a second, while index 3 only closes the viewer.
void QMBRTimelineViewController::imageViewerDidPressNext(const std::shared_ptr<QMBRMessage>& message,
                                                         const std::vector<std::string>& images, int64_t index) {
    if (auto shown = presentedViewController()) dismissViewControllerAnimated(false);
    // The test below zero has to come before the conversion to size_t, which would turn a negative
    // index into a huge one.
    if (index + 1 < 0 || index + 1 >= int64_t(images.size())) return;
    const std::string link = images[size_t(index + 1)];
    // Goes through the full link routing again, so the neighbouring item may turn out to be a
    // video and open the player.
    later(0.5, [this, message, link] { goToPageLinkImageView(message, link, nullptr); });
}

// The mirror of imageViewerDidPressNext: index 2 opens images[1], and index 0 only closes the
// viewer.
void QMBRTimelineViewController::imageViewerDidPressPrevious(const std::shared_ptr<QMBRMessage>& message,
                                                             const std::vector<std::string>& images, int64_t index) {
    if (auto shown = presentedViewController()) dismissViewControllerAnimated(false);
    if (index - 1 < 0 || index - 1 >= int64_t(images.size())) return;
    const std::string link = images[size_t(index - 1)];
    later(0.5, [this, message, link] { goToPageLinkImageView(message, link, nullptr); });
}
