/*
 * Turns a navigation in one of the tweet screen's web pages into a decision: let it proceed, or
 * cancel it and name an action with up to two string arguments. Nothing is opened or shown here;
 * the caller carries out the returned action. routeMainPage sorts taps by address, sending the
 * page's internal links to parserLink and web links to httpLink, whose tests run from the most
 * specific to a plain browser fallback. routePreview applies its own rules, and only while a
 * moment is shown. Host names come from the deployment settings or the legacy photo link table,
 * and are lower-cased before they are compared.
 */
#include "detail/QMBRTweetShowLinkRouter.h"

#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "model/QMBRMessage.h"

namespace {

using Kind = QMBRTweetShowLinkAction::Kind;
using kit::NavigationPolicy;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string webHost() { return kit::text::lowercase(kit::deployment::value("twitter.webHost", "twitter.com")); }

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = s.find(sep, start)) != std::string::npos; start = at + 1) parts.push_back(s.substr(start, at - start));
    parts.push_back(s.substr(start));
    return parts;
}

// When there is no question mark, find returns npos and substr keeps the whole string.
std::string upToQuery(const std::string& s) { return s.substr(0, s.find('?')); }

// The video site's short, mobile and main hosts.
bool isVideoLink(const std::string& lowerLink) {
    const std::string web = kit::text::lowercase(QMBRLegacyPhotoLinks::host("youtube.web"));
    const std::string shortHost = kit::text::lowercase(QMBRLegacyPhotoLinks::host("youtube.short"));
    // The leading "://" and trailing slash tie the match to a complete host name, so a longer name
    // that merely ends in one of these does not count.
    for (const std::string& host : {shortHost, "m." + web, "www." + web, web}) {
        if (contains(lowerLink, "://" + host + "/")) return true;
    }
    return false;
}

// Stops the page from navigating and hands the caller an action instead. With the defaults the tap
// is swallowed and no action is named.
QMBRTweetShowLinkDecision cancel(Kind kind = Kind::None, std::string a = {}, std::string b = {}) {
    return {NavigationPolicy::Cancel, {kind, std::move(a), std::move(b)}};
}

// The id whose retweeters or likers a count shows: the retweeted tweet's for a retweet.
std::string subjectId(const QMBRMessage& m) {
    if (!m.rtStatusId().empty() && m.rt()) return m.rt()->statusId();
    return m.statusId();
}

// Maps the path of an internal link to an action; each result cancels the navigation, including
// the one for an unknown path. Most tests look at a prefix only, and case matters: "/RetweetCount"
// does not match "/ReTw", so it reaches its own test further down.
QMBRTweetShowLinkDecision parserLink(std::string path, const QMBRMessage& m) {
    // Dropping the final slash also means that "/User/" without a name becomes "/User", matches no
    // prefix and ends as no action.
    if (path.size() > 1 && path.ends_with('/')) path.pop_back();
    auto after = [&](const std::string& prefix) { return path.substr(prefix.size()); };
    if (path.starts_with("/ReTw")) return cancel(Kind::ShowRetweeted);
    if (path.starts_with("/Translate")) return cancel(Kind::Translate);
    if (path.starts_with("/WhoR")) return cancel(Kind::WhoRetweeted, subjectId(m));
    if (path.starts_with("/User/")) return cancel(Kind::User, after("/User/"));
    if (path.starts_with("/Hash/")) return cancel(Kind::Search, after("/Hash/"));
    if (path.starts_with("/Conve")) return cancel(Kind::Conversation);
    if (path.starts_with("/Menti")) return cancel(Kind::MentionedUsers);
    if (path == "/StatusOnTwitter") return cancel(Kind::StatusOnTwitter, QMBRTweetShowLinkRouter::statusOnTwitterUrl(m));
    if (path == "/RetweetCount") return cancel(Kind::WhoRetweeted, subjectId(m));
    // The link acts only when the message carries a quoted tweet.
    if (path == "/GoEmbedded") return cancel(m.qt() ? Kind::ShowQuoted : Kind::None);
    if (path == "/FavoriteCount") return cancel(Kind::Favorites, subjectId(m));
    if (path.starts_with("/List/")) {
        const auto parts = split(after("/List/"), '/');
        // The arguments are swapped relative to the path: "/List/alice/42" gives "42" first and
        // "alice" second. Further parts are ignored, and an empty name or id falls through to no
        // action.
        if (parts.size() >= 2 && !parts[0].empty() && !parts[1].empty()) return cancel(Kind::List, parts[1], parts[0]);
    }
    return cancel();
}

// Chooses the action for a tapped web link. absolute is the address as navigated and link its
// percent-decoded form; some tests need one and some the other, so they are not interchangeable.
// The order counts, since the last return accepts whatever is left.
QMBRTweetShowLinkDecision httpLink(const std::string& absolute, const std::string& link, const QMBRMessage& m,
                                   const QMBRTweetShowLinks& links) {
    const std::string lowerAbsolute = kit::text::lowercase(absolute);
    const std::string lowerLink = kit::text::lowercase(link);
    const std::string longTweet = "http://" + kit::text::lowercase(kit::deployment::value("twitlonger.shortHost", "tl.gd")) + "/";
    if (contains(lowerAbsolute, longTweet)) {
        // A "#force" mark in the link skips the full-text action and goes to the browser.
        return contains(lowerLink, "#force") ? cancel(Kind::Browser, link) : cancel(Kind::FullTweet, link);
    }
    if (isVideoLink(lowerLink)) {
        // Handed on in its unexpanded form, which the desktop's handler recognises.
        if (auto original = QMBRStatusAltCell::shortLinkLookup(link, m)) return cancel(Kind::OpenSystem, *original);
        return cancel();
    }
    if (QMBRStatusAltCell::isPhotoLink(absolute)) {
        const std::string medium = QMBRStatusAltCell::photoLinkLookup(link, m, m.media());
        // Getting the same link back means the lookup found no picture address for it, so the page
        // itself is opened in the browser.
        return medium == link ? cancel(Kind::Browser, link) : cancel(Kind::Picture, medium);
    }
    if (QMBRLegacyPhotoLinks::isImage(link)) return cancel(Kind::Picture, link);
    if (!links.linksOriginal.empty() && !links.linksDisplay.empty()) {
        std::string tapped = lowerLink;
        if (tapped.ends_with('/')) tapped.pop_back();
        // The two lists are read as parallel, entry i of one belonging to entry i of the other,
        // and the loop ends with the shorter. A match opens the original address in place of the
        // one displayed.
        for (size_t i = 0; i < links.linksDisplay.size() && i < links.linksOriginal.size(); ++i) {
            const std::string url = kit::text::lowercase(links.linksDisplay[i].url);
            if (url == tapped || (!url.empty() && url.substr(0, url.size() - 1) == tapped)) {
                return cancel(Kind::Browser, links.linksOriginal[i].url);
            }
        }
    }
    return cancel(Kind::Browser, link);
}

}  // namespace

namespace QMBRTweetShowLinkRouter {

std::string statusOnTwitterUrl(const QMBRMessage& m) {
    return "https://" + kit::deployment::value("twitter.webHost", "twitter.com") + "/" +
           kit::url::escapeComponent(m.screenName()) + "/statuses/" + kit::url::escapeComponent(m.statusId());
}

QMBRTweetShowLinkDecision routeMainPage(const kit::NavigationAction& navigation, const QMBRMessage& message,
                                        const QMBRTweetShowLinks& links) {
    const auto url = kit::url::Url::parse(navigation.url);
    // An address that does not parse leaves the scheme empty, and it is then cancelled whether or
    // not it was tapped.
    const std::string scheme = url ? url->scheme : "";
    const bool web = scheme == "http" || scheme == "https";
    const bool tapped = navigation.type == kit::NavigationType::LinkActivated;
    if (!tapped) {
        // The document itself (loaded from the resource folder) and its own resources go ahead;
        // anything else the page starts on its own stays where it is.
        return (web || scheme == "corvana" || !url) ? cancel() : QMBRTweetShowLinkDecision{};
    }
    if (!url) return cancel();
    // If decoding fails, the raw address is used, so a malformed escape does not lose the tap.
    const std::string link = kit::url::percentDecode(navigation.url).value_or(navigation.url);
    // Tested before the scheme, because these internal links may arrive under a web scheme or the
    // app's own one and must not reach the general rules below.
    if (url->host && *url->host == "corvanaparser") {
        const std::string path = kit::url::percentDecode(url->path).value_or(url->path);
        return parserLink(path, message);
    }
    if (scheme == "corvana") return cancel();
    if (web) return httpLink(navigation.url, link, message, links);
    // Other schemes, such as mailto, get the default decision, the same one the page's own
    // resources receive above.
    return {};
}

QMBRTweetShowLinkDecision routePreview(const kit::NavigationAction& navigation, bool showsMoment) {
    if (!showsMoment) return {};
    const std::string absolute = navigation.url;
    const std::string lower = kit::text::lowercase(absolute);
    const std::string host = webHost();
    if (contains(lower, "://" + host + "/")) {
        // Loads the page starts by itself on this host keep the default decision; only a tap is
        // turned into an action.
        if (navigation.type != kit::NavigationType::LinkActivated) return {};
        const auto parts = split(absolute, '/');
        if (contains(lower, "/status/")) {
            if (parts.size() < 6) return cancel(Kind::Browser, absolute);
            return cancel(Kind::ShowStatusById, upToQuery(parts[5]));
        }
        if (parts.size() < 4) return cancel(Kind::Browser, absolute);
        return cancel(Kind::User, upToQuery(parts[3]));
    }
    // This looks for the host without "://" in front, so it also catches a prefixed one such as
    // "mobile.twitter.com/i/moments/1", which the test above lets through.
    if (contains(lower, host + "/i/moments") && navigation.type == kit::NavigationType::LinkActivated) {
        return cancel(Kind::Browser, absolute);
    }
    return {};
}

}  // namespace QMBRTweetShowLinkRouter
