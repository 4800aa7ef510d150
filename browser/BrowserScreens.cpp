/*
 * Ties screen names to the code that builds or shows the browser, picture, video and media grid
 * screens. A maker gets only the parameters and returns a controller it has not shown. An opener
 * also gets the screen the request came from, puts the new one on it by a push or a presentation,
 * and returns what it showed, or null when it had nothing to show. Parameters arrive as a loosely
 * typed value, so the routes test for an empty url or a missing object before they build from it.
 * The viewer route re-enters itself through the factory when the reader steps from one photo of a
 * tweet to the next.
 */
#include "browser/BrowserScreens.h"

#include "services/CorvanaScreenFactory.h"
#include "browser/KWEImageViewController.h"
#include "browser/QMBRFavouritesPages.h"
#include "browser/QMBRImageViewController.h"
#include "browser/QMBRReadabilityViewController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "browser/QMBRAVVideoPlayerController.h"
#include "browser/QMBRBrowserUtils.h"
#include "browser/QMBRSafariViewController.h"
#include "browser/QMBRSharedBrowserViewController.h"
#include "browser/QMBRUserPhotosGridViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "model/QMBRColors.h"
#include "net/QMBRTimeline.h"
#include "timelines/QMBRTimelineViewController.h"
#include "kit/ui/View.h"
#include "model/QMBRMessage.h"

// Both makers mark what they build as a preview before returning it: the pages through setPeek,
// the player through its second argument. An empty url gives null before any controller is
// created.
void corvanaRegisterBrowserPreviews() {
    CorvanaScreenFactory::registerMaker("page.preview", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        const std::string url = params["url"].toString();
        if (url.empty()) return nullptr;
        // Someone who reads pages in the reader previews them there too.
        if (kit::UserDefaults::standardUserDefaults().integerForKey("mobilizerBrowserMode") == 2) {
            auto reader = QMBRReadabilityViewController::init();
            reader->setUrl(url);
            reader->setPeek(true);
            return reader;
        }
        auto browser = QMBRWebKitBrowserViewController::init();
        browser->setUrl(url);
        browser->setPeek(true);
        return browser;
    });
    CorvanaScreenFactory::registerMaker("video.preview", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        const std::string url = params["url"].toString();
        if (url.empty()) return nullptr;
        // The true goes in the same place where the "video" opener passes its "repeat" parameter,
        // so a previewed video loops whatever the caller asked for.
        return QMBRAVVideoPlayerController::initWithUrl(url, true);
    });
}

namespace {

// The page of a picture behind an older photo host's link, in a navigation controller of its own
// with a black, translucent bar, presented over the section.
std::shared_ptr<kit::ViewController> openImagePage(kit::ViewController& from, const kit::Value& params) {
    const std::string url = params["url"].toString();
    if (url.empty()) return nullptr;
    auto page = QMBRImageViewController::init();
    page->setUrl(url);
    page->setMessage(url);
    if (auto tweet = params["message"].getObject<QMBRMessage>()) page->setTweet(tweet);
    auto nav = kit::NavigationController::initWithRootViewController(page);
    nav->navigationBar()->setBarStyle(kit::BarStyle::Black);
    nav->navigationBar()->setTranslucent(true);
    // The outermost container is tried first: the tab bar controller, then the navigation
    // controller, then the screen itself when it stands in neither. The page is returned rather
    // than the navigation controller around it, so the caller gets the content.
    kit::ViewController* presenter = from.tabBarController();
    if (!presenter) presenter = from.navigationController();
    (presenter ? *presenter : from).presentViewController(nav, true);
    return page;
}

}  // namespace

void corvanaRegisterBrowserScreens() {
    QMBRFavouritesPages::registerScheme();
    corvanaRegisterBrowserPreviews();
    CorvanaScreenFactory::registerOpener("link", [](kit::ViewController& from, const kit::Value& params) {
        const std::string url = params["url"].toString();
        // The null is spelled out as a typed pointer because this lambda declares no return type:
        // its returns must all deduce to the same type, and a bare nullptr would not compile
        // beside the others.
        if (url.empty()) return std::shared_ptr<kit::ViewController>();
        auto message = params["message"].getObject<QMBRMessage>();
        auto tile = params["image_view"].getObject<kit::View>();
        if (url.starts_with("@") || url.starts_with("#") || url.starts_with("corvana:///"))
            return QMBRBrowserUtils::handleTweetLink(from, url, message);
        // The tile is passed as a raw pointer and may be null when no "image_view" was given; the
        // shared pointer above keeps it alive for the length of this call.
        return QMBRBrowserUtils::goToPageLinkImageView(from, message, url, tile.get());
    });
    // The in-app browser, pushed; with a "mobilizer" (the held link menu's reader entries) the link
    // goes where that reading form and the browser setting send it.
    CorvanaScreenFactory::registerOpener("browser", [](kit::ViewController& from, const kit::Value& params) {
        const std::string url = params["url"].toString();
        const std::string statusId = params["status_id"].toString();
        if (url.empty()) return std::shared_ptr<kit::ViewController>();
        // Presence decides, not the value, so a "mobilizer" of 0 still takes this path.
        if (params.contains("mobilizer"))
            return QMBRBrowserUtils::openBrowserStatusIdMobilizer(url, statusId, params["mobilizer"].toInt(), from);
        auto shown = QMBRBrowserUtils::openInternalBrowser(url, from);
        // The cast gives null both when nothing was shown and when the link opened in another kind
        // of controller. The status id is then dropped, and the result is returned either way.
        if (auto browser = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(shown)) browser->setStatusId(statusId);
        return shown;
    });
    // A moment's page, presented as a page of its own.
    CorvanaScreenFactory::registerOpener("moment", [](kit::ViewController& from, const kit::Value& params) {
        return QMBRBrowserUtils::openMoment(params["url"].toString(), from);
    });
    // One opener held in a variable so that two names can share it. The cast on its last line
    // gives both returns the same type, which the deduced return type needs.
    auto video = [](kit::ViewController& from, const kit::Value& params) {
        const std::string url = params["url"].toString();
        if (url.empty()) return std::shared_ptr<kit::ViewController>();
        auto player = QMBRAVVideoPlayerController::initWithUrl(url, params["repeat"].toBool());
        from.presentViewController(player, true);
        return std::static_pointer_cast<kit::ViewController>(player);
    };
    CorvanaScreenFactory::registerOpener("video", video);
    CorvanaScreenFactory::registerOpener("player", video);  // the profile's media section asks by this name
    CorvanaScreenFactory::registerOpener("viewer", [](kit::ViewController& from, const kit::Value& params) {
        if (params["page"].toBool()) return openImagePage(from, params);
        KWEImageInfo info;
        // The record is copied, so filling its gaps below does not change the caller's object.
        // What the record holds wins: "url" and "image" are used only where it has no address or
        // no picture.
        if (auto given = params["info"].getObject<KWEImageInfo>()) info = *given;
        if (info.imageURL.empty()) info.imageURL = params["url"].toString();
        // A picture held in memory (an attachment not yet sent) is shown as it is.
        if (!info.image) info.image = params["image"].getObject<kit::Image>();
        // Either an address or a picture in memory is enough to open the viewer. This test has to
        // come before info is moved into the viewer.
        if (info.imageURL.empty() && !info.image) return std::shared_ptr<kit::ViewController>();
        auto viewer = KWEImageViewController::initWithImageInfo(
            std::move(info), KWEImageViewController::ModeImage,
            KWEImageViewController::BackgroundScaled | KWEImageViewController::BackgroundBlurred);
        // Starts from the shared sharing handlers. The step handlers are added only for a message
        // with a list of photos, and the finished set is moved into the viewer before it is shown.
        auto interactions = QMBRBrowserUtils::viewerSharing();
        if (auto message = params["message"].getObject<QMBRMessage>()) {
            viewer->setMessage(message);
            // A tweet's photos: Back and Next close this viewer and open the neighbour half a
            // second later, through this route again.
            std::vector<std::string> images;
            if (params["images"].isArray())
                for (const auto& image : params["images"].array()) images.push_back(image.toString());
            if (!images.empty()) {
                viewer->setImageArray(images);
                viewer->setIndex(int32_t(params["index"].toInt()));
                // Held weakly, so a step that is still waiting does not keep the screen alive. If
                // the screen has gone by the time the timer fires, nothing is opened.
                std::weak_ptr<kit::ViewController> weakFrom = from.shared_from_this();
                // Builds a handler for one direction: step(1) moves forward through the list and
                // step(-1) moves back.
                auto step = [weakFrom](int32_t delta) {
                    return [weakFrom, delta](KWEImageViewController& v, const std::shared_ptr<QMBRMessage>& m,
                                             const std::vector<std::string>& photos, int32_t index) {
                        // The viewer closes before the range is checked, so stepping past either
                        // end just closes it. With 4 photos, Next at index 3 gives 4 and Previous
                        // at index 0 gives -1, and both stop at the return below.
                        v.dismiss(false);
                        const int32_t next = index + delta;
                        if (next < 0 || size_t(next) >= photos.size()) return;
                        // Message, list and index are captured by value, because the viewer and
                        // the references it passed in need not outlast the wait.
                        kit::RunLoop::main().after(0.5, [weakFrom, m, photos, next] {
                            auto screen = weakFrom.lock();
                            if (!screen) return;
                            kit::Value::Array list(photos.begin(), photos.end());
                            auto info = std::make_shared<KWEImageInfo>();
                            info->imageURL = photos[size_t(next)];
                            // The whole "not empty and has rt" test is the condition of the
                            // choice. The text comes from the inner message only when both hold,
                            // and otherwise from the message itself.
                            if (m) info->altText = !m->rtStatusId().empty() && m->rt() ? m->rt()->text() : m->text();
                            // The full list goes along with the new index, so the viewer opened
                            // next can step again in either direction. From photo 1 of 3, Next
                            // passes the same three addresses and index 2.
                            CorvanaScreenFactory::present(*screen, "viewer",
                                                          kit::Value(kit::Value::Dictionary{{"info", kit::Value::object(info)},
                                                                                            {"message", kit::Value::object(m)},
                                                                                            {"images", kit::Value(std::move(list))},
                                                                                            {"index", kit::Value(int64_t(next))}}));
                        }).detach();
                    };
                };
                interactions.didPressNext = step(1);
                interactions.didPressPrevious = step(-1);
            }
        }
        viewer->setInteractions(std::move(interactions));
        viewer->showFromViewController(from, 0);
        return std::static_pointer_cast<kit::ViewController>(viewer);
    });

    // The tweet detail's page full screen, in the web view the detail loaded it in (the shared one
    // unless it hands over its own).
    CorvanaScreenFactory::registerOpener("shared.browser", [](kit::ViewController& from, const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto browser = QMBRSharedBrowserViewController::presentFrom(from, params["status_id"].toString(),
                                                                    params["web_view"].getObject<kit::WebView>());
        // Without a "url" no address is set on the browser, so the web view keeps the page it was
        // handed over with.
        if (browser && !params["url"].toString().empty()) browser->setUrl(params["url"].toString());
        return browser;
    });
    // A page that comes in as if pushed and leaves by a swipe from its left edge.
    CorvanaScreenFactory::registerOpener("browser.pushed", [](kit::ViewController& from, const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        const std::string url = params["url"].toString();
        if (url.empty()) return nullptr;
        return QMBRSafariViewController::presentPushed(from, url);
    });

    // The media grid of one user: pushed, or presented in a navigation controller of its own with Done.
    CorvanaScreenFactory::registerOpener("user.photos", [](kit::ViewController& from, const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        const std::string name = params["screen_name"].toString();
        if (name.empty()) return nullptr;
        auto grid = QMBRUserPhotosGridViewController::init();
        grid->setScreenName(name);
        // Inside a navigation controller the grid is pushed and stays non-modal. Otherwise it is
        // marked modal before it is wrapped and presented, since it then has no stack to go back
        // through.
        if (auto* nav = from.navigationController()) {
            nav->pushViewController(grid, true);
        } else {
            grid->setIsModal(true);
            from.presentViewController(kit::NavigationController::initWithRootViewController(grid), true);
        }
        return grid;
    });
    // The media of an open timeline screen, presented in a navigation controller of its own.
    auto mediaTimeline = [](kit::ViewController& from, const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        auto timeline = params["timeline"].getObject<QMBRTimeline>();
        // A timeline in the parameters wins. Failing that, the calling screen supplies its own if
        // it is a timeline screen; from another kind of screen the cast gives null and nothing
        // opens.
        if (!timeline) {
            if (auto* screen = dynamic_cast<QMBRTimelineViewController*>(&from)) timeline = screen->timeline();
        }
        if (!timeline) return nullptr;
        auto grid = QMBRUserPhotosGridViewController::init();
        grid->setIsModal(true);
        grid->setFirstLoad(false);
        grid->setTimelineController(timeline);
        auto nav = kit::NavigationController::initWithRootViewController(grid);
        if (QMBRColors::instance().navBarIsDark()) nav->navigationBar()->setBarStyle(kit::BarStyle::Black);
        // Presented from the navigation controller when there is one, else from the screen itself.
        // The tab bar controller is not tried here, unlike for the image page.
        kit::ViewController* presenter = from.navigationController();
        (presenter ? *presenter : from).presentViewController(nav, true);
        return grid;
    };
    // Both names run the same opener, so a change to it reaches callers of either.
    CorvanaScreenFactory::registerOpener("media.timeline", mediaTimeline);
    CorvanaScreenFactory::registerOpener("mediagrid", mediaTimeline);
}
