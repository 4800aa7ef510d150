/*
 * Decides which screen or outside program a tapped link goes to, and opens it. Tweet links enter
 * through handleTweetLink, which takes out mentions, hashtags and in-app links;
 * goToPageLinkImageView then picks out YouTube links, videos and pictures, and the rest goes
 * through goToPage, where the settings choose the browser. Links to legacy picture pages are
 * recognised by prefix lists and rewritten from page address to image address before the viewer
 * gets them. Settings are read at each call, and work that must wait for the current event is
 * posted to the main run loop.
 */
#include "browser/QMBRBrowserUtils.h"

#include <vector>

#include "services/CorvanaLinks.h"
#include "services/CorvanaScreenFactory.h"
#include "browser/QMBRBrowserTheme.h"
#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRSafariViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "net/QMBROAuthClient.h"

namespace {

using Screen = std::shared_ptr<kit::ViewController>;
using QMBRLegacyPhotoLinks::host;

int64_t setting(const char* key) { return kit::UserDefaults::standardUserDefaults().integerForKey(key); }

bool contains(const std::string& s, const std::string& needle) { return s.find(needle) != std::string::npos; }
std::string lower(const std::string& s) { return kit::text::lowercase(s); }

// The search resumes behind the inserted text, so a replacement that contains the searched text,
// as in convert where a host becomes itself plus a path, is not replaced again without end. An
// empty search text would match everywhere and is refused.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) s.replace(pos, from.size(), to);
}

// The fifteen legacy picture-page prefixes both lists share.
std::vector<std::string> legacyPrefixes() {
    const std::string h = "http://";
    const std::string insta = host("instagram.page");
    return {h + host("twitpic.page"),         h + host("yfrog.page"),   h + host("twitrpix.page"),
            h + host("tweetphoto.page"),      h + host("twitgoo.page"), h + host("imgly.page"),
            h + host("pic.short"),            h + host("picplz.short"), h + host("plixi.page") + "/p",
            h + host("lockerz.page") + "/s",  h + host("instagram.short") + "/p", h + insta + "/p",
            h + "www." + insta + "/p",        h + host("imgur.image"),  h + host("flickr.page")};
}

// Compares in lower case and accepts a prefix anywhere in the link, which is what lets the entry
// without a scheme in isImage match behind a subdomain.
bool matchesAny(const std::string& link, const std::vector<std::string>& prefixes) {
    const std::string l = lower(link);
    for (const auto& p : prefixes)
        if (contains(l, lower(p))) return true;
    return false;
}

// Rewrites one string step by step, each step seeing what the earlier ones left, while `link`
// stays as it came because the API steps pass it on whole. The host rewrites come first and the
// size suffixes last. A link that no step recognises comes back unchanged, apart from the quotes
// the thumb variant strips.
std::string convert(const std::string& link, bool thumb) {
    std::string s = link;
    const std::string h = "http://";
    // YouTube short links become their thumbnail (the grid's variant only).
    if (thumb) {
        const std::string yt = h + host("youtube.short") + "/";
        if (contains(lower(s), yt)) {
            replaceAll(s, yt, h + host("youtube.thumb") + "/vi/");
            // The query has to go before the file name is added, or the name would land inside it:
            // "/vi/abc?t=5" is cut to "/vi/abc" and ends as "/vi/abc/hqdefault.jpg".
            if (auto q = s.find('?'); q != std::string::npos) s.erase(q);
            s += "/hqdefault.jpg";
        }
    }
    const std::string size = thumb ? "thumbnail" : "medium";
    // Replaces the whole string instead of patching it: the result is the API address with
    // "?size=medium&url=" and the original link behind it.
    auto tpapi = [&](const std::string& apiHost, const std::string& path, const std::string& prefix) {
        if (auto pos = s.find(prefix); pos != std::string::npos)
            s = "http://" + apiHost + path + "?size=" + size + "&url=" + link;
    };
    // 1: page host + id -> "/show/full/" (thumb: "/show/thumb/").
    const std::string a = h + host("twitpic.page") + "/";
    // The host stays and only the path grows: "/abc" becomes "/show/full/abc".
    replaceAll(s, a, a + (thumb ? "show/thumb/" : "show/full/"));
    // 2, 3: the image API with the whole link.
    tpapi(host("tweetphoto.api"), "/api/TPAPI.svc/imagefromurl", h + host("pic.short") + "/");
    tpapi(host("tweetphoto.api"), "/api/TPAPI.svc/imagefromurl", h + host("tweetphoto.page") + "/");
    // 4, 5: the second image API ("/p/" and "/s/" paths).
    const std::string api2 = "api." + host("plixi.page");
    const std::string path2 = thumb ? "/api/TPAPI.svc/imagefromurl" : "/api/tpapi.svc/imagefromurl";
    tpapi(api2, path2, h + host("plixi.page") + "/p/");
    tpapi(api2, path2, h + host("lockerz.page") + "/s/");
    // 6: the service's image host with "/full/".
    replaceAll(s, h + host("twitrpix.page") + "/", h + host("twitrpix.image") + (thumb ? "/thumb/" : "/full/"));
    // 7: "/show/img/".
    const std::string g = h + host("twitgoo.page") + "/";
    replaceAll(s, g, g + (thumb ? "show/thumb/" : "show/img/"));
    // 8: the mobypicture API.
    const std::string moby = h + host("moby.short") + "/";
    // Here too the whole address is replaced, with the original link as the last parameter and the
    // key taken from the deployment settings.
    if (contains(s, moby))
        s = "http://" + host("moby.api") + "/?s=" + (thumb ? "thumbnail" : "medium") + "&format=plain&k=" +
            kit::deployment::value("mobypicture.apiKey") + "&t=" + link;
    // 9: "/show/large/" (the grid's thumbnails take "/show/medium/").
    const std::string i = h + host("imgly.page") + "/";
    replaceAll(s, i, i + (thumb ? "show/medium/" : "show/large/"));
    // 10: the short host's image file "pic_<id>".
    const std::string kImage = h + host("picplz.image") + "/pic_";
    // The new prefix is kept in a constant because the suffix step below recognises this rewrite
    // by it: "/ab12" becomes "/pic_ab12" here and "/pic_ab12_l.jpg" there.
    replaceAll(s, h + host("picplz.short") + "/", kImage);
    // Quotes caught at the end of a link must go before the suffixes are added, or they would sit
    // between the id and the suffix. For the full-size variant imageInfoForLink strips them from
    // the links it finds in the text.
    if (thumb) {
        replaceAll(s, "\"", "");
        replaceAll(s, "\u201C", "");
        replaceAll(s, "\u201D", "");
    }
    // Taken after the rewrites, so the tests below see the new hosts, and not refreshed while
    // suffixes are added.
    const std::string l = lower(s);
    if (contains(l, h + host("yfrog.page"))) s += ":iphone";
    if (contains(l, h + host("flickr.page"))) s += thumb ? ":480px" : ":800px";
    if (contains(l, lower(kImage))) s += "_l.jpg";
    // The size letter goes before the extension: "x.jpg" becomes "xl.jpg". A link without ".jpg"
    // stays as it is.
    if (thumb && contains(l, h + host("imgur.image"))) replaceAll(s, ".jpg", "l.jpg");
    const std::string insta = host("instagram.page");
    // A link ending in "/p/abc/" becomes "/p/abc/media/?size=l".
    if (contains(l, h + host("instagram.short") + "/p") || contains(l, h + insta + "/p") ||
        contains(l, h + "www." + insta + "/p"))
        s += thumb ? "media/?size=m" : "media/?size=l";
    return s;
}

// The navigation stack a screen pushes on: its own, or itself when it is one.
kit::NavigationController* navigationOf(kit::ViewController& from) {
    if (auto* nav = dynamic_cast<kit::NavigationController*>(&from)) return nav;
    // Null when the screen is on no stack, which pushBrowser takes as the sign to present instead.
    return from.navigationController();
}

// Address and status id are set before the browser is shown. The result is the browser itself,
// even when a new navigation controller was wrapped around it.
Screen pushBrowser(kit::ViewController& from, const std::string& link, const std::string& statusId) {
    auto browser = QMBRWebKitBrowserViewController::init();
    browser->setUrl(link);
    browser->setStatusId(statusId);
    // An existing stack keeps the bars its owner gave it; only the stack made here is styled.
    if (auto* nav = navigationOf(from)) {
        nav->pushViewController(browser, true);
    } else {
        auto wrap = kit::NavigationController::initWithRootViewController(browser);
        from.presentViewController(wrap, true);
        QMBRBrowserTheme::styleBars(*wrap, true);
    }
    return browser;
}

Screen presentPage(kit::ViewController& from, const std::string& link, bool reader) {
    // The page screen is itself a navigation controller, so it needs no wrapper and its own bars
    // are styled.
    auto page = QMBRSafariViewController::initWithURL(link, reader);
    from.presentViewController(page, true);
    QMBRBrowserTheme::styleBars(*page, true);
    return page;
}

Screen presentReader(kit::ViewController& from, const std::string& link) {
    auto reader = QMBRReadabilityViewController::init();
    reader->setUrl(link);
    // The reader needs a stack to have bars, but the caller gets the reader back, not the wrapper.
    auto nav = kit::NavigationController::initWithRootViewController(reader);
    from.presentViewController(nav, true);
    QMBRBrowserTheme::styleBars(*nav, true);
    return reader;
}

// Opens the picture viewer, with the photo list and position only when a message is given. The
// Back and Next handlers call this function again for the neighbouring photo, so each photo gets a
// viewer of its own.
Screen showViewer(kit::ViewController& from, KWEImageInfo info, const std::shared_ptr<QMBRMessage>& message = nullptr,
                  const std::vector<std::string>& media = {}, int32_t index = 0) {
    auto viewer = KWEImageViewController::initWithImageInfo(std::move(info), KWEImageViewController::ModeImage,
                                                            KWEImageViewController::BackgroundScaled |
                                                                KWEImageViewController::BackgroundBlurred);
    if (message) {
        viewer->setMessage(message);
        if (!media.empty()) viewer->setImageArray(media);
        viewer->setIndex(index);
    }
    // Back and Next close this viewer and open the neighbour 0.5 s later, without a thumbnail.
    std::weak_ptr<kit::ViewController> weakFrom = from.shared_from_this();
    // Builds both handlers from one body, differing only in delta. The opening screen is held
    // weakly, so a step taken after it has gone opens nothing.
    auto step = [weakFrom](int32_t delta) {
        return [weakFrom, delta](KWEImageViewController& v, const std::shared_ptr<QMBRMessage>& m,
                                 const std::vector<std::string>& images, int32_t index) {
            v.dismiss(false);
            // The viewer is already closing here, so stepping past either end just closes it: with
            // three photos, Next at index 2 gives 3 and returns. The negative test must come
            // first, because the cast would turn -1 into a huge number.
            const int32_t next = index + delta;
            if (next < 0 || size_t(next) >= images.size()) return;
            // The callback holds the holder of its own token, which keeps the timer owned after
            // this handler returns. Emptying the token once the next viewer is open ends that
            // cycle; it stays the last statement because it may release what the callback has
            // captured.
            auto token = std::make_shared<kit::Token>();
            *token = kit::RunLoop::main().after(0.5, [weakFrom, m, images, next, token] {
                auto screen = weakFrom.lock();
                if (!screen) return;
                KWEImageInfo info;
                info.imageURL = images[size_t(next)];
                info.altText = m ? m->text() : std::string();
                showViewer(*screen, std::move(info), m, images, next);
                *token = {};
            });
        };
    };
    // Starts from the sharing answers, so long press and copy work in this viewer as well as
    // stepping.
    KWEImageViewControllerInteractions interactions = QMBRBrowserUtils::viewerSharing();
    interactions.didPressNext = step(1);
    interactions.didPressPrevious = step(-1);
    viewer->setInteractions(std::move(interactions));
    viewer->showFromViewController(from, 0);
    return viewer;
}

std::vector<std::string> httpLinksOf(const std::string& text) {
    std::vector<std::string> out;
    for (size_t pos = text.find("http://"); pos != std::string::npos; pos = text.find("http://", pos + 1)) {
        // The cast in the loop is needed because isspace is undefined for negative values, which
        // the bytes of non-ASCII text can have.
        size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"') ++end;
        out.push_back(text.substr(pos, end - pos));
    }
    return out;
}

}  // namespace

KWEImageViewControllerInteractions QMBRBrowserUtils::viewerSharing() {
    KWEImageViewControllerInteractions interactions;
    interactions.didLongPressAtRect = [](KWEImageViewController& viewer, kit::Rect at) {
        // The sheet opens a turn later, so the viewer is held weakly and checked again then, while
        // the press position is copied along.
        std::weak_ptr<kit::ViewController> weak = viewer.shared_from_this();
        kit::RunLoop::main().post([weak, at] {
            auto shown = std::dynamic_pointer_cast<KWEImageViewController>(weak.lock());
            // A viewer closed meanwhile, or one whose picture went, has nothing to offer.
            if (!shown || !shown->image() || !shown->isPresented()) return;
            // The picture, the view and the press rectangle travel together, so the share screen
            // can be anchored where the finger was.
            kit::Value::Dictionary p{{"image", kit::Value::object(shown->image())},
                                     {"view", kit::Value::object(shown->view())},
                                     {"rect", kit::Value::object(std::make_shared<const kit::Rect>(at))}};
            CorvanaScreenFactory::present(*shown, "share", kit::Value(std::move(p)));
        });
    };
    interactions.allowCopyToPasteboard = [](KWEImageViewController&) { return true; };
    return interactions;
}

std::string QMBRBrowserUtils::twitterImageHostSuffix() { return kit::deployment::value("twitter.imageHostSuffix", ".twimg.com"); }
std::string QMBRBrowserUtils::protectedMediaHost() { return kit::deployment::value("twitter.protectedMediaHost", "ton.twitter.com"); }
std::string QMBRBrowserUtils::youTubeShortPrefix() { return "http://" + host("youtube.short") + "/"; }

bool QMBRBrowserUtils::isImage(const std::string& link) {
    auto prefixes = legacyPrefixes();
    std::string suffix = twitterImageHostSuffix();
    // Without its leading dot the suffix matches the bare host as well as its subdomains, and the
    // added slash makes the host name end there: ".twimg.com" is searched for as "twimg.com/".
    if (suffix.starts_with(".")) suffix.erase(0, 1);
    prefixes.push_back(suffix + "/");
    return matchesAny(link, prefixes);
}

// Starts from the shared legacy list only. Twitter's image host is not in it, so such a picture
// gives true in isImage and false here.
bool QMBRBrowserUtils::isImageForGrid(const std::string& link) {
    auto prefixes = legacyPrefixes();
    prefixes.push_back("http://" + host("moby.short"));
    prefixes.push_back(youTubeShortPrefix());
    return matchesAny(link, prefixes);
}

std::string QMBRBrowserUtils::convertImage(const std::string& link) { return convert(link, false); }
std::string QMBRBrowserUtils::convertImageThumb(const std::string& link) { return convert(link, true); }

void QMBRBrowserUtils::openOutside(const std::string& url) {
    // The address is copied into the callback, since the caller's string may be gone when it runs.
    kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
}

// The argument must already be in lower case, as the comparison itself is exact.
bool QMBRBrowserUtils::isAppStoreLink(const std::string& lowered) {
    for (const char* key : {"appStore.host", "appStore.altHost"}) {
        // Each key has its own default host. Wrapping one side in std::string makes this a
        // comparison of text, not of pointers.
        const std::string host = kit::deployment::value(key, key == std::string("appStore.host") ? "itunes.apple.com" : "apps.apple.com");
        if (lowered.find("http://" + host) != std::string::npos || lowered.find("https://" + host) != std::string::npos) return true;
    }
    return false;
}

bool QMBRBrowserUtils::isThemeInstallLink(const std::string& lowered) {
    for (const char* key : {"corvana.themeHost", "corvana.themeShortHost"}) {
        const std::string host = kit::deployment::value(key, key == std::string("corvana.themeHost") ? "themes.corvana.com" : "thm.cv");
        // The path must follow the host directly: the host with "/d/42" is a theme download, the
        // host alone is an ordinary page.
        if (lowered.find("http://" + host + "/d/") != std::string::npos || lowered.find("https://" + host + "/d/") != std::string::npos)
            return true;
    }
    return false;
}

// ---- Router

Screen QMBRBrowserUtils::openBrowser(const std::string& link, kit::ViewController& from) {
    if (link.empty()) return nullptr;
    const int64_t mobilizer = setting("mobilizerBrowserMode");
    // Twitter pictures go to the viewer before any browser setting has a say, without a message
    // and so without Back and Next.
    if (contains(link, twitterImageHostSuffix())) {
        KWEImageInfo info;
        info.imageURL = link;
        auto viewer = KWEImageViewController::initWithImageInfo(std::move(info), KWEImageViewController::ModeImage,
                                                                KWEImageViewController::BackgroundScaled |
                                                                    KWEImageViewController::BackgroundBlurred);
        viewer->showFromViewController(from, 0);
        return viewer;
    }
    // The mobilizer setting outranks browserMode: with mobilizer 2 and browserMode 3 the reader
    // screen opens, not the page view.
    if (mobilizer == 1) return presentPage(from, link, true);
    if (mobilizer == 2) return presentReader(from, link);
    if (setting("browserMode") == 3) return presentPage(from, link, false);
    return pushBrowser(from, link, {});
}

// Same order of settings as openBrowser but without the picture test, so a link to a Twitter image
// opens as a page. The status id reaches only the in-app browser; the page view and the reader are
// opened without it.
Screen QMBRBrowserUtils::openBrowserStatusId(const std::string& link, const std::string& statusId, kit::ViewController& from) {
    if (link.empty()) return nullptr;
    const int64_t mobilizer = setting("mobilizerBrowserMode");
    if (mobilizer == 1) return presentPage(from, link, true);
    if (mobilizer == 2) return presentReader(from, link);
    if (setting("browserMode") == 3) return presentPage(from, link, false);
    return pushBrowser(from, link, statusId);
}

// The caller's mobilizer value replaces the stored setting, while browserMode is still read from
// the settings.
Screen QMBRBrowserUtils::openBrowserStatusIdMobilizer(const std::string& link, const std::string& statusId,
                                                      int64_t mobilizer, kit::ViewController& from) {
    if (link.empty()) return nullptr;
    if (mobilizer == 2) return presentReader(from, link);
    const bool pageView = setting("browserMode") == 3;
    // Reader form counts only together with the page view here: mobilizer 1 with browserMode 0
    // falls through to the in-app browser, where openBrowser would present the reader form.
    if (mobilizer == 1 && pageView) return presentPage(from, link, true);
    if (mobilizer == 0 && pageView) return presentPage(from, link, false);
    return pushBrowser(from, link, statusId);
}

Screen QMBRBrowserUtils::openBrowserMobilizer(const std::string& link, int64_t mobilizer, kit::ViewController& from) {
    // The empty status id stands for a link that comes from no tweet.
    return openBrowserStatusIdMobilizer(link, {}, mobilizer, from);
}

Screen QMBRBrowserUtils::openMoment(const std::string& link, kit::ViewController& from) {
    if (link.empty()) return nullptr;
    // Uses the page view whatever the settings say.
    return presentPage(from, link, false);
}

Screen QMBRBrowserUtils::openInternalBrowser(const std::string& link, kit::ViewController& from) {
    if (link.empty()) return nullptr;
    // Uses the in-app browser whatever the settings say.
    return pushBrowser(from, link, {});
}

// ---- Link handling of the tweet screens

Screen QMBRBrowserUtils::handleTweetLink(kit::ViewController& screen, const std::string& link,
                                         const std::shared_ptr<QMBRMessage>& message) {
    // The first character decides. "@ann" opens the profile with "ann", without the sign.
    if (link.starts_with("@")) {
        kit::Value::Dictionary p{{"screen_name", kit::Value(link.substr(1))}};
        return CorvanaScreenFactory::push(screen, "profile", kit::Value(std::move(p)));
    }
    if (link.starts_with("#")) {
        // The search keeps its sign: "#tag" is searched for as "#tag".
        kit::Value::Dictionary p{{"query", kit::Value("#" + link.substr(1))}};
        return CorvanaScreenFactory::push(screen, "search", kit::Value(std::move(p)));
    }
    if (link.starts_with("corvana:///")) {
        // Comes back in through the application's own URL scheme, after the current event.
        kit::RunLoop::main().post([link] {
            kit::Application::sharedApplication().openURL(link);
            if (auto links = CorvanaLinks::shared()) links->openURL(link);
        });
        return nullptr;
    }
    // A link in the text has no tile, so the viewer gets no starting rectangle or placeholder.
    return goToPageLinkImageView(screen, message, link, nullptr);
}

// Fills the viewer's picture address by one of three routes: a legacy picture page is converted, a
// Twitter image must be in the tweet's media list, and a protected image must be in the list and
// also gets a signed header. When a route finds nothing the address stays empty. The tile's look
// is added afterwards, independent of the route.
KWEImageInfo QMBRBrowserUtils::imageInfoForLink(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                                                kit::View* imageView) {
    KWEImageInfo info;
    const std::string ton = protectedMediaHost();
    if (!contains(link, ton)) {
        std::shared_ptr<QMBRMessage> source = message;
        // For a retweet the text and media are those of the original tweet, used only when the
        // retweet id is set and the original is at hand.
        if (message && !message->rtStatusId().empty() && message->rt()) source = message->rt();
        if (!contains(lower(link), lower(twitterImageHostSuffix()))) {
            // A picture page of another service: the tapped link itself (when the tweet's text
            // links several, the one that was tapped, not the last).
            std::string chosen;
            const std::string longHost = lower(kit::deployment::value("twitlonger.shortHost", "tl.gd"));
            std::vector<std::string> candidates = source ? httpLinksOf(source->text()) : std::vector<std::string>{};
            // The first picture link is kept as a fallback, and an exact match replaces it and
            // ends the search: with A and B in the text and B tapped, A is chosen first and then
            // B. Each candidate is a copy, since its quotes are stripped before the comparison;
            // httpLinksOf stops at straight quotes but lets curly ones through.
            for (auto c : candidates) {
                if (contains(lower(c), longHost) || !isImage(c)) continue;
                replaceAll(c, "\"", "");
                replaceAll(c, "\u201C", "");
                replaceAll(c, "\u201D", "");
                if (chosen.empty() || c == link) chosen = c;
                if (c == link) break;
            }
            // Covers a message without picture links in its text, and a call without a message.
            if (chosen.empty() && isImage(link)) chosen = link;
            if (!chosen.empty()) info.imageURL = convertImage(chosen);
        } else if (source) {
            // The address is taken only when the list holds exactly this link.
            for (const auto& m : source->media())
                if (m == link) {
                    info.imageURL = m;
                    break;
                }
        }
    } else if (message) {
        for (const auto& m : message->media())
            if (m == link) {
                info.imageURL = m;
                auto client = std::make_shared<QMBROAuthClient>();
                // The signature is made for this one address, so header and address must stay
                // together.
                info.oauthHeader = client->getCustomRequestSignature(m);
                break;
            }
    }
    if (imageView) {
        // A frame is measured in the superview's coordinates, which is why the superview goes
        // along as the reference.
        info.referenceRect = imageView->frame();
        info.referenceView = imageView->superview();
        // The tile may be an image view or a container around one; for a container the first
        // direct child that is an image view is used. With neither, only the rectangle and its
        // view are set.
        auto* tile = dynamic_cast<kit::ImageView*>(imageView);
        if (!tile)
            for (const auto& sub : imageView->subviews())
                if ((tile = dynamic_cast<kit::ImageView*>(sub.get()))) break;
        if (tile) {
            info.referenceContentMode = tile->contentMode();
            info.referenceCornerRadius = tile->cornerRadius();
            info.placeholderImage = tile->image();
        }
    }
    return info;
}

// The order of the tests matters: YouTube links leave the app first, links that are no pictures go
// to the browser next, and only then are video thumbnails told apart from photos.
Screen QMBRBrowserUtils::goToPageLinkImageView(kit::ViewController& screen, const std::shared_ptr<QMBRMessage>& message,
                                               const std::string& link, kit::View* imageView) {
    if (contains(lower(link), lower(youTubeShortPrefix()))) {
        openOutside(link);
        return nullptr;
    }
    if (!isImage(link) && !contains(link, protectedMediaHost())) return goToPage(screen, link);
    // A thumbnail is recognised by being the tapped link itself; what plays is the message's video
    // address, repeating for a GIF. This test comes first, so a link equal to both thumbnails
    // repeats.
    if (message && !message->gif_thumbnail().empty() && message->gif_thumbnail() == link) {
        kit::Value::Dictionary p{{"url", kit::Value(message->video_url())}, {"repeat", kit::Value(true)}};
        return CorvanaScreenFactory::present(screen, "video", kit::Value(std::move(p)));
    }
    // The same for a video, which plays once.
    if (message && !message->video_thumbnail().empty() && message->video_thumbnail() == link) {
        kit::Value::Dictionary p{{"url", kit::Value(message->video_url())}, {"repeat", kit::Value(false)}};
        return CorvanaScreenFactory::present(screen, "video", kit::Value(std::move(p)));
    }
    KWEImageInfo info = imageInfoForLink(message, link, imageView);
    // A retweet is described by the text of the original tweet.
    if (message) info.altText = !message->rtStatusId().empty() && message->rt() ? message->rt()->text() : message->text();
    // Twitter photos step through the tweet's photo list with Back and Next.
    if (message && contains(lower(link), lower(twitterImageHostSuffix()))) {
        // The list must come from the same tweet imageInfoForLink looked in, or the position would
        // not fit the picture shown.
        auto source = !message->rtStatusId().empty() && message->rt() ? message->rt() : message;
        const auto media = source->media();
        // With photos a, b, c and b tapped the index is 1. A link that is not in the list starts
        // at 0, and of equal entries the last one counts.
        int32_t index = 0;
        for (size_t i = 0; i < media.size(); ++i)
            if (media[i] == link) index = int32_t(i);
        return showViewer(screen, std::move(info), message, media, index);
    }
    // Pictures of other services open alone, without a message or photo list.
    return showViewer(screen, std::move(info));
}

Screen QMBRBrowserUtils::goToPage(kit::ViewController& screen, const std::string& link) {
    // Only values 1 and 2 leave the app and return null. Anything else, 3 and unknown values
    // included, goes to openBrowser, which reads the settings again. openBrowser has no case for 1
    // and 2, so calling it directly with those set still opens a screen inside the app.
    switch (setting("browserMode")) {
    case 1: openOutside(link); return nullptr;
    case 2: CorvanaLinks::openInChrome(link); return nullptr;
    default: return openBrowser(link, screen);
    }
}
