#pragma once
// Where a tapped link goes. The router decides by the user's browser settings (read at every call)
// between the image viewer, a presented web page (the plain page screen, optionally in reader
// form), the reader view, the desktop browser and the in-app browser; the link handling of the
// screens that show tweets sends mentions, hashtags, in-app links, videos and pictures to their
// screens first. Class operations only, no state. Every screen it opens is returned; null when
// the link left the app (or nothing opened).
#include <memory>
#include <string>

#include "browser/KWEImageViewController.h"

namespace kit {
class View;
class ViewController;
}  // namespace kit
class QMBRMessage;

class QMBRBrowserUtils {
public:
    // browserMode: 0 embedded, 1 desktop browser, 2 Chrome, 3 page view; mobilizerBrowserMode: 0 off,
    // 1 reader form of the page view, 2 the reader screen.
    static std::shared_ptr<kit::ViewController> openBrowser(const std::string& link, kit::ViewController& from);
    static std::shared_ptr<kit::ViewController> openBrowserStatusId(const std::string& link, const std::string& statusId,
                                                                    kit::ViewController& from);
    static std::shared_ptr<kit::ViewController> openBrowserMobilizer(const std::string& link, int64_t mobilizer,
                                                                     kit::ViewController& from);
    static std::shared_ptr<kit::ViewController> openBrowserStatusIdMobilizer(const std::string& link,
                                                                             const std::string& statusId,
                                                                             int64_t mobilizer, kit::ViewController& from);
    static std::shared_ptr<kit::ViewController> openMoment(const std::string& link, kit::ViewController& from);
    static std::shared_ptr<kit::ViewController> openInternalBrowser(const std::string& link, kit::ViewController& from);

    // ---- The link handling of the screens that show tweets.
    // A tapped tweet-text link: "@name", "#tag", an in-app "corvana:///" link, or anything else.
    static std::shared_ptr<kit::ViewController> handleTweetLink(kit::ViewController& screen, const std::string& link,
                                                               const std::shared_ptr<QMBRMessage>& message);
    // A tapped link or media tile of a tweet (imageView: the tile, or null).
    static std::shared_ptr<kit::ViewController> goToPageLinkImageView(kit::ViewController& screen,
                                                                     const std::shared_ptr<QMBRMessage>& message,
                                                                     const std::string& link, kit::View* imageView);
    // A web link by browserMode.
    static std::shared_ptr<kit::ViewController> goToPage(kit::ViewController& screen, const std::string& link);

    // What a screen that opened the viewer answers: a long press on the picture offers it to share
    // (on the next turn, from the viewer, anchored at the press), and copying it is allowed.
    static KWEImageViewControllerInteractions viewerSharing();

    // The viewer's description of a tapped link of a message.
    static KWEImageInfo imageInfoForLink(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                                         kit::View* imageView);

    // Picture links of the legacy photo hosts (and Twitter's image host) that the screens show
    // themselves; the grid's list adds the mobypicture short links and YouTube short links.
    static bool isImage(const std::string& link);
    static bool isImageForGrid(const std::string& link);
    static std::string convertImage(const std::string& link);
    static std::string convertImageThumb(const std::string& link);

    // Hands a URL to the desktop after the current event.
    static void openOutside(const std::string& url);
    // Links the browsers hand elsewhere, tested on the lower-cased address: a page of either App
    // Store web host, and a theme download of the maker's theme service (its host or short host,
    // then "/d/").
    static bool isAppStoreLink(const std::string& lowered);
    static bool isThemeInstallLink(const std::string& lowered);

    // Hosts the decisions use (deployment settings with the real defaults).
    static std::string twitterImageHostSuffix();   // ".twimg.com"
    static std::string protectedMediaHost();       // "ton.twitter.com"
    static std::string youTubeShortPrefix();       // "http://youtu.be/"
};
