/*
 * Ties each request made through a users client to the reason it was made, and handles what the
 * user sees when an action fails or a media item is tapped. A purpose is stored under the client's
 * address by mark and handed out once by take, so mark has to run before the matching take. The
 * purpose taken can then go to reportFailure, which words the toast from it, while openMediaItem
 * works apart from that shared map.
 */
#include "people/QMBRUserViewControllerRequests.h"

#include <map>

#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterUserClient.h"
#include "people/QMBRProfileMediaGrid.h"
#include "people/QMBRUserViewController.h"

namespace profileRequests {

namespace {
// Main thread only, like every client callback.
std::map<const QMBRTwitterUserClient*, Purpose>& purposes() {
    // Built on the first call and kept until the program ends. The keys are compared as addresses
    // and never dereferenced.
    static std::map<const QMBRTwitterUserClient*, Purpose> map;
    return map;
}
}  // namespace

// Marking a client again replaces its earlier purpose, so a client carries one purpose at a time.
void mark(const QMBRTwitterUserClient& client, Purpose purpose) { purposes()[&client] = purpose; }

Purpose take(const QMBRTwitterUserClient& client) {
    auto it = purposes().find(&client);
    if (it == purposes().end()) return Purpose::None;
    // Copied out before the erase, which invalidates the iterator.
    const Purpose p = it->second;
    purposes().erase(it);
    return p;
}

void reportFailure(Purpose purpose, const std::string& screenName, const QMBRTwitterUserClient& client) {
    std::string what;
    switch (purpose) {
    case Purpose::Follow: what = "Could not follow @" + screenName + "."; break;
    case Purpose::Unfollow: what = "Could not unfollow @" + screenName + "."; break;
    case Purpose::Block: what = "Could not block @" + screenName + "."; break;
    case Purpose::Unblock: what = "Could not unblock @" + screenName + "."; break;
    case Purpose::Spam: what = "Could not report @" + screenName + " for spam."; break;
    case Purpose::Retweets: what = "Could not change the retweets of @" + screenName + "."; break;
    // None, Profile, Relationship and FollowRequests end here without a toast.
    default: return;
    }
    const std::string said = client.failureText("");
    if (!said.empty()) what += " " + said;
    if (auto toasts = QMBRToastSink::shared()) toasts->showError("Error", what);
}

void openMediaItem(QMBRUserViewController& screen, const QMBRProfileMediaItem& item, kit::ImageView& imageView) {
    const std::string lower = kit::text::lowercase(item.url);
    const std::string shortHost = QMBRLegacyPhotoLinks::host("youtube.short");
    // With an empty host the search would be for "://" alone and match any full URL, hence the
    // first test. Matching is done on the lowercased copy, but the original URL is opened, since
    // the path of a short link is case-sensitive.
    if (!shortHost.empty() && lower.find("://" + shortHost) != std::string::npos) {
        // The URL is captured by copy because the block can run after the item reference has gone.
        kit::dispatch::toMain([url = item.url] { kit::Application::sharedApplication().openURL(url); });
        return;
    }
    auto own = item.status ? item.status->message() : nullptr;
    if (own && (!own->gif_thumbnail().empty() || !own->video_thumbnail().empty())) {
        CorvanaScreenFactory::present(screen, "player",
                                      kit::Value(kit::Value::Dictionary{{"url", own->video_url()}, {"repeat", true}}));
        return;
    }
    kit::Value::Dictionary params{{"url", item.url}};
    // The thumbnail already in the grid goes along as a placeholder; without one the viewer gets
    // just the URL.
    if (imageView.image()) params["placeholder"] = kit::Value::object(imageView.image());
    CorvanaScreenFactory::present(screen, "viewer", kit::Value(std::move(params)));
}

}  // namespace profileRequests
