#include "detail/DetailScreens.h"

#include "app/CorvanaScreenFactory.h"
#include "detail/QMBRConversationViewController.h"
#include "detail/QMBRShareSheet.h"
#include "detail/QMBRTweetShowViewController.h"
#include "app/CorvanaAppDelegate.h"
#include "browser/QMBRBrowserUtils.h"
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
    // The link router decides between the full-screen player (GIF, video), the picture viewer
    // (with the tweet's other photos a step away) and, for a YouTube link, the system.
    routes.openPicture = [](kit::ViewController& from, const std::string& url) {
        if (url.empty()) return;
        kit::Value::Dictionary params{{"url", kit::Value(url)}};
        if (auto m = shownMessage(from)) params["message"] = kit::Value::object(m);
        CorvanaScreenFactory::push(from, "link", kit::Value(std::move(params)));
    };
    routes.openBrowser = [](kit::ViewController& from, const std::string& url) {
        if (url.empty()) return;
        const int64_t mode = kit::UserDefaults::standardUserDefaults().integerForKey("browserMode");
        if (mode == 1 || QMBRBrowserUtils::isAppStoreLink(kit::text::lowercase(url))) {
            QMBRBrowserUtils::openOutside(url);
        } else if (mode == 2) {
            CorvanaAppDelegate::openInChrome(url);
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

void corvanaRegisterDetailScreens() {
    installDetailRoutes();
    CorvanaScreenFactory::registerMaker("detail", makeDetail);
    CorvanaScreenFactory::registerOpener("share", [](kit::ViewController& from, const kit::Value& params) {
        return QMBRShareSheet::show(from, params);
    });
    corvanaRegisterDetailListScreens();
}
