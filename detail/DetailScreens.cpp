#include "detail/DetailScreens.h"

#include "services/CorvanaScreenFactory.h"
#include "detail/QMBRConversationViewController.h"
#include "detail/QMBRShareSheet.h"
#include "detail/QMBRTweetShowViewController.h"
#include "services/CorvanaLinks.h"
#include "browser/KWEImageViewController.h"
#include "browser/QMBRBrowserUtils.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Text.h"
#include "model/QMBRAlert.h"
#include "model/QMBRMessage.h"
#include "net/QMBRHttpClientPool.h"
#include "net/TwitLongerClient.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

std::shared_ptr<kit::ViewController> makeDetail(const kit::Value& params) {
    const auto r = QMBRTweetShowRequest::fromParams(params);
    if (!r.message) {
        // By id: the screen fetches the tweet and builds itself when it arrives.
        const std::string id = !r.tweetId.empty() ? r.tweetId : params["status_id"].toString();
        if (id.empty()) return nullptr;
        auto screen = QMBRTweetShowViewController::init();
        screen->setStatusId(id);
        return screen;
    }
    auto neighbours = r.neighbours;
    int32_t index = r.neighbourIndex;
    if (index < 0 || size_t(index) >= neighbours.size() || neighbours[size_t(index)] != r.message) {
        // Opened from a link, another list or a row that is gone: no previous and next.
        neighbours = {r.message};
        index = 0;
    }
    if (r.rtScreenName.empty()) {
        // The caller passed the row itself; a retweet row opens the tweet it carries.
        auto screen = makeTweetShowScreen(r.message, std::move(neighbours), index);
        if (auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(screen)) {
            detail->setCameFromSearch(r.cameFromSearch);
        }
        return screen;
    }
    auto screen = QMBRTweetShowViewController::init();
    screen->setMessage(r.message);
    screen->setTweetId(!r.tweetId.empty() ? r.tweetId : r.message->statusId());
    screen->setRtScreenName(r.rtScreenName);
    screen->setRtTweetId(r.rtTweetId);
    screen->setCameFromSearch(r.cameFromSearch);
    screen->setNeighbours(std::move(neighbours), index);
    return screen;
}

kit::Value detailParams(std::initializer_list<std::pair<const std::string, kit::Value>> entries) {
    return kit::Value(kit::Value::Dictionary(entries));
}

// The message of the detail screen a route starts from (null for any other screen).
std::shared_ptr<QMBRMessage> shownMessage(kit::ViewController& from) {
    auto* detail = dynamic_cast<QMBRTweetShowViewController*>(&from);
    return detail ? detail->message() : nullptr;
}

// Hands the expanded text of a long-tweet short link to the screen that asked; lives as long as
// the client holds it.
class DetailLongTweetAnswer : public TwitLongerClientDelegate {
public:
    explicit DetailLongTweetAnswer(std::function<void(std::string)> done) : m_done(std::move(done)) {}
    void twitLongerClientDidPostReturnText(TwitLongerClient&, const std::string& text) override {
        if (m_done) m_done(text);
    }
    void twitLongerClientDidFailErrorDetail(TwitLongerClient&, const std::string&, const std::string& detail) override {
        QMBRAlert::instance().alertWithMessage("TwitLonger Error", detail);
    }

private:
    std::function<void(std::string)> m_done;
};

// A picture of the shown tweet: a GIF or video thumbnail plays full screen; a photo opens the
// viewer with the tweet's photos, Back and Next closing it and opening the neighbour half a second
// later. The tweet's own photos are pictures whatever host serves them; other addresses are left
// to the link router's picture rules.
void openDetailPicture(kit::ViewController& from, const std::string& url) {
    if (url.empty()) return;
    auto message = shownMessage(from);
    if (message && ((!message->gif_thumbnail().empty() && message->gif_thumbnail() == url) ||
                    (!message->video_thumbnail().empty() && message->video_thumbnail() == url))) {
        if (message->video_url().empty()) return;
        CorvanaScreenFactory::present(from, "video", detailParams({{"url", kit::Value(message->video_url())},
                                                                   {"repeat", kit::Value(message->gif_thumbnail() == url)}}));
        return;
    }
    KWEImageInfo info = QMBRBrowserUtils::imageInfoForLink(message, url, nullptr);
    int32_t index = 0;
    if (message) {
        auto source = !message->rtStatusId().empty() && message->rt() ? message->rt() : message;
        const auto media = source->media();
        for (size_t i = 0; i < media.size(); ++i) {
            if (media[i] != url) continue;
            index = int32_t(i);
            if (info.imageURL.empty()) info.imageURL = url;
            break;
        }
        info.altText = !message->rtStatusId().empty() && message->rt() ? message->rt()->text() : message->text();
    }
    if (info.imageURL.empty()) {
        // Not a picture after all (or none the tweet links): the browser shows the page.
        if (const auto& browse = QMBRTweetShowViewController::routes().openBrowser) browse(from, url);
        return;
    }
    auto viewer = KWEImageViewController::initWithImageInfo(
        std::move(info), KWEImageViewController::ModeImage,
        KWEImageViewController::BackgroundScaled | KWEImageViewController::BackgroundBlurred);
    if (message) {
        viewer->setMessage(message);
        if (!message->media().empty()) {
            viewer->setImageArray(message->media());
            viewer->setIndex(index);
        }
    }
    std::weak_ptr<kit::ViewController> weakFrom = from.shared_from_this();
    auto step = [weakFrom](int32_t delta) {
        return [weakFrom, delta](KWEImageViewController& v, const std::shared_ptr<QMBRMessage>&,
                                 const std::vector<std::string>& images, int32_t at) {
            v.dismiss(false);
            const int32_t next = at + delta;
            if (next < 0 || size_t(next) >= images.size()) return;
            const std::string neighbour = images[size_t(next)];
            kit::RunLoop::main().after(0.5, [weakFrom, neighbour] {
                if (auto screen = weakFrom.lock()) openDetailPicture(*screen, neighbour);
            }).detach();
        };
    };
    KWEImageViewControllerInteractions interactions = QMBRBrowserUtils::viewerSharing();
    interactions.didPressNext = step(1);
    interactions.didPressPrevious = step(-1);
    viewer->setInteractions(std::move(interactions));
    viewer->showFromViewController(from, 0);
}

// The detail's routes to the screens of other subsystems, each made by its kind. The people
// screens (a profile, likers, retweeters, mentioned users) are installed by that subsystem, and
// the conversation by the conversation screens; those entries are left as they are.
void installDetailRoutes() {
    auto routes = QMBRTweetShowViewController::routes();
    routes.openUserTimeline = [](kit::ViewController& from, const std::string& screenName) {
        if (screenName.empty()) return;
        CorvanaScreenFactory::push(from, "user.timeline", detailParams({{"screen_name", kit::Value(screenName)}}));
    };
    routes.openMergedTimeline = [](kit::ViewController& from, const std::vector<std::string>& screenNames) {
        std::string joined;
        for (const auto& name : screenNames) {
            if (name.empty()) continue;
            if (!joined.empty()) joined += ",";
            joined += name;
        }
        if (joined.empty()) return;
        CorvanaScreenFactory::push(from, "user.timeline", detailParams({{"screen_names", kit::Value(joined)}}));
    };
    routes.openSearch = [](kit::ViewController& from, const std::string& query) {
        if (query.empty()) return;
        CorvanaScreenFactory::push(from, "search", detailParams({{"query", kit::Value(query)}}));
    };
    routes.openList = [](kit::ViewController& from, const std::string& list, const std::string& owner) {
        if (list.empty() || owner.empty()) return;
        // The page links a list by its owner and slug; the slug doubles as the name until loaded.
        CorvanaScreenFactory::push(from, "list", detailParams({{"screen_name", kit::Value(owner)},
                                                               {"slug", kit::Value(list)},
                                                               {"name", kit::Value(list)}}));
    };
    routes.openPicture = [](kit::ViewController& from, const std::string& url) { openDetailPicture(from, url); };
    routes.openBrowser = [](kit::ViewController& from, const std::string& url) {
        if (url.empty()) return;
        const int64_t mode = kit::UserDefaults::standardUserDefaults().integerForKey("browserMode");
        if (mode == 1 || QMBRBrowserUtils::isAppStoreLink(kit::text::lowercase(url))) {
            QMBRBrowserUtils::openOutside(url);
        } else if (mode == 2) {
            CorvanaLinks::openInChrome(url);
        } else {
            auto m = shownMessage(from);
            QMBRBrowserUtils::openBrowserStatusId(url, m ? m->statusId() : std::string(), from);
        }
    };
    routes.fullTweet = [](kit::ViewController&, const std::string& link, std::function<void(std::string)> done) {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<TwitLongerClient>();
        if (!client) return;
        client->setDelegate(std::make_shared<DetailLongTweetAnswer>(std::move(done)));
        client->getFullTweet(link);
    };
    QMBRTweetShowViewController::setRoutes(std::move(routes));
}

}  // namespace

void corvanaRegisterDetailPreviews() {
    CorvanaScreenFactory::registerMaker("detail.preview", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        const auto r = QMBRTweetShowRequest::fromParams(params);
        if (!r.message) return nullptr;
        auto detail = QMBRTweetShowViewController::init();
        if (!r.tweetId.empty()) detail->setTweetId(r.tweetId);
        detail->setMessage(r.message);
        if (!r.rtScreenName.empty()) detail->setRtScreenName(r.rtScreenName);
        if (!r.rtTweetId.empty()) detail->setRtTweetId(r.rtTweetId);
        detail->setCameFromSearch(r.cameFromSearch);
        detail->setPeek(true);
        return detail;
    });
}

void corvanaRegisterDetailScreens() {
    installDetailRoutes();
    corvanaRegisterDetailPreviews();
    CorvanaScreenFactory::registerMaker("detail", makeDetail);
    CorvanaScreenFactory::registerOpener("share", [](kit::ViewController& from, const kit::Value& params) {
        return QMBRShareSheet::show(from, params);
    });
    corvanaRegisterDetailListScreens();
}
