#include "detail/DetailScreens.h"

#include "app/CorvanaScreenFactory.h"
#include "detail/QMBRConversationViewController.h"
#include "detail/QMBRShareSheet.h"
#include "detail/QMBRTweetShowViewController.h"
#include "model/QMBRMessage.h"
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

}  // namespace

void corvanaRegisterDetailScreens() {
    CorvanaScreenFactory::registerMaker("detail", makeDetail);
    CorvanaScreenFactory::registerOpener("share", [](kit::ViewController& from, const kit::Value& params) {
        return QMBRShareSheet::show(from, params);
    });
    corvanaRegisterDetailListScreens();
}
