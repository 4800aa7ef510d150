/*
 * Runs a chain of up to three requests: a signed lookup of the closest trend place, the trends of
 * that place, then the popular search for a query built from them. A usable reply to one request
 * starts the next, and m_pending counts those under way, so m_onIdle is called when the chain has
 * run out and not between two links. The last reply fills m_topTweets, which the row methods read
 * by index for the table on the owner's screen. The owner has to be set before the first cell is
 * made.
 */
#include "search/QMBRTopTweets.h"

#include <cstdio>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/net/UrlSession.h"
#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/ui/TableView.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRSessionRequestSigner.h"
#include "net/QMBRTwitterClient.h"
#include "model/QMBRTrend.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

// The popular rows' links and taps go to screens of the owner.
class TopTweetCellRoot : public QMBRStatusAltCellRoot {
public:
    // Held weakly because QMBRTopTweets keeps this root: a screen that holds the QMBRTopTweets
    // would otherwise be kept alive by its own rows. Once the screen is gone, the taps do nothing.
    explicit TopTweetCellRoot(std::weak_ptr<kit::ViewController> owner) : m_owner(std::move(owner)) {}
    void goToStatus(const std::shared_ptr<QMBRMessage>& message) override {
        if (auto o = m_owner.lock())
            CorvanaScreenFactory::push(*o, "detail", kit::Value(kit::Value::Dictionary{{"message", kit::Value::object(message)}}));
    }
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link, kit::View*) override {
        if (auto o = m_owner.lock())
            CorvanaScreenFactory::push(*o, "link", kit::Value(kit::Value::Dictionary{{"url", kit::Value(link)},
                                                                                     {"message", kit::Value::object(message)}}));
    }
    void goToUser(const std::shared_ptr<QMBRMessage>& message) override {
        if (auto o = m_owner.lock())
            CorvanaScreenFactory::push(*o, "profile", kit::Value(kit::Value::Dictionary{{"screen_name", kit::Value(message->screenName())},
                                                                                        {"message", kit::Value::object(message)}}));
    }
    // The popular rows sit in the search screen's list, which has no full-screen reading mode.
    void normalScreenTimeline() override {}
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return m_owner.lock(); }

private:
    std::weak_ptr<kit::ViewController> m_owner;
};

}  // namespace

// The object has to live in a shared_ptr, since the requests call shared_from_this() and
// weak_from_this() on it.
std::shared_ptr<QMBRTopTweets> QMBRTopTweets::init() { return std::make_shared<QMBRTopTweets>(); }

std::string QMBRTopTweets::queryForTrends(const std::vector<std::shared_ptr<QMBRTrend>>& trends) {
    std::string query;
    size_t used = 0;
    for (const auto& t : trends) {
        // Null trends and trends with an empty query are passed over before the limit is tested,
        // so they use up none of the kMaxTrends places: of twelve trends with the second one
        // empty, eleven still go into the query.
        if (!t || t->query().empty()) continue;
        if (used == kMaxTrends) break;
        // The reader has decoded the trend's query already; the search encodes the whole query once.
        query += (used ? " OR " : "") + t->query();
        ++used;
    }
    // The filter is added only to a real query, so that "empty" still tells the caller there is
    // nothing to search. Trends "a" and "b" give "a OR b filter:news".
    return query.empty() ? query : query + " filter:news";
}

void QMBRTopTweets::findClosestTrends(double latitude, double longitude) {
    // The same two texts go into the signed parameters and into the URL below. Formatting the
    // numbers twice in different ways would make the signature disagree with the request.
    char lat[40], lon[40];
    std::snprintf(lat, sizeof lat, "%.6f", latitude);
    std::snprintf(lon, sizeof lon, "%.6f", longitude);
    const std::string url = QMBRTwitterTrendsClient::URLForTwitterWithAccount() + "trends/closest.json";
    const QMBRSessionRequestSigner::Parameters params{{"lat", lat}, {"long", lon}};
    QMBRSessionRequestSigner signer(kit::deployment::value("twitter.consumerKey"), kit::deployment::value("twitter.consumerSecret"));
    auto header = signer.authorizationHeader("GET", url, params);
    kit::UrlRequest request;
    request.url = url + "?lat=" + lat + "&long=" + lon;
    request.timeoutSeconds = 30;
    if (header) request.headers.set("Authorization", *header);
    // Shared by the callbacks, which outlive this method. The body grows chunk by chunk, and a
    // status still at 0 on completion means that no response came.
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    std::weak_ptr<QMBRTopTweets> weak = shared_from_this();
    // Counted before start(), so that the matching requestEnded() finds it however soon the
    // request completes.
    ++m_pending;
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [weak, body, status](const std::optional<kit::UrlError>& error) {
        if (auto s = weak.lock()) s->closestReply(*status, *body, error.has_value());
    };
    kit::UrlSession::create(std::move(request), std::move(callbacks))->start();
}

// Takes back one count of m_pending, and tells m_onIdle when that was the last one. Each request
// that was counted must come here once: one call too few leaves isLoading() true, one too many
// makes the count negative.
void QMBRTopTweets::requestEnded() {
    if (--m_pending == 0 && m_onIdle) m_onIdle();
}

void QMBRTopTweets::closestReply(int32_t status, const std::string& body, bool failed) {
    // Ended only after what the reply starts has started, so "idle" is not heard in between.
    struct EndLater {
        QMBRTopTweets& t;
        ~EndLater() { t.requestEnded(); }
    } end{*this};
    // The division keeps the hundreds: 204 gives 2 and goes on, while 404 gives 4 and a missing
    // response gives 0, and both of those fall back to the worldwide place.
    if (failed || status / 100 != 2) return useWorldwide();
    auto doc = kit::Json::parse(body);
    if (!doc) return;  // an unreadable list: no popular tweets
    auto first = doc->root().isArray() && doc->root().size() > 0 ? doc->root().at(0) : kit::JsonValue();
    auto woeid = first["woeid"];
    // The id is taken as a number or as a text and kept as text, the form getTrendsForWoeId is
    // given. With neither, m_woeid stays as it was and no trends are asked for.
    if (auto n = woeid.getInt64()) m_woeid = std::to_string(*n);
    else if (auto s = woeid.getString(); s && !s->empty()) m_woeid = std::string(*s);
    else return;
    findTopTweets();
}

void QMBRTopTweets::useWorldwide() {
    m_woeid = kWorldwide;
    findTopTweets();
}

void QMBRTopTweets::findTopTweets() {
    if (!m_woeid) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterTrendsClient>();
    if (!client) return;
    client->setDelegate(std::static_pointer_cast<QMBRTwitterTrendsClientDelegate>(shared_from_this()));
    // Taken back by twitterTrendsClientSucceeded or twitterTrendsClientFailed. It is raised before
    // the call so that an immediate answer is counted too.
    ++m_pending;
    client->getTrendsForWoeId(*m_woeid);
}

void QMBRTopTweets::twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& trends) {
    struct EndLater {
        QMBRTopTweets& t;
        ~EndLater() { t.requestEnded(); }
    } end{*this};
    const std::string query = queryForTrends(trends.trends());
    if (query.empty()) return;
    m_topTweetQuery = query;
    // Pending until the request ends, which follows every reply and failure.
    ++m_pending;
    const bool sent = QMBRClientRequest::send<QMBRTwitterClient>(
        weak_from_this(), [&](QMBRTwitterClient& client) { client.getPopularSearchResults(m_topTweetQuery, 1, 100, ""); },
        {.messages = [this](const std::optional<Messages>& messages) { tweetsArrived(messages); },
         .ended = [this] { requestEnded(); }});
    // A plain decrement is enough here: the trends request is still counted until `end` goes out
    // of scope, and its requestEnded() then brings the count down and reports idle.
    if (!sent) --m_pending;
}

void QMBRTopTweets::tweetsArrived(const std::optional<Messages>& messages) {
    if (!messages) return;  // unreadable: keep what is shown
    m_topTweets.assign(messages->begin(), messages->begin() + std::min(messages->size(), kMaxTweets));
    // Made at the first tweets and kept for later lists. Until then heightForRow answers 0.
    if (!m_heights) m_heights = std::make_shared<QMBRTimelineViewController>();
    auto rows = m_heights->makeTimeline("");
    // heightForRow asks m_heights by the index a tweet has in m_topTweets, so both lists have to
    // hold the same tweets in the same order. Both are therefore filled before m_onChange makes
    // the screen ask for rows.
    for (const auto& m : m_topTweets) {
        m->setStatus(1);  // shown as read
        rows->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    }
    if (m_onChange) m_onChange();
}

double QMBRTopTweets::heightForRow(int64_t row) {
    if (!m_heights || row < 0 || size_t(row) >= m_topTweets.size()) return 0;
    const double h = m_heights->cellHeightForIndex(int32_t(row));
    const double spacing = m_heights->fontSpacing();
    // With a spacing of 10, a row of 80 is below 93 and becomes 111, while a row of 93 or more
    // keeps its height.
    if (m_heights->inlinePhotos() == 1 && h < spacing + 83) return spacing + 101;
    return h;
}

std::shared_ptr<kit::TableViewCell> QMBRTopTweets::cellForRow(kit::TableView& table, int64_t row) {
    if (row < 0 || size_t(row) >= m_topTweets.size()) return nullptr;
    // The cast gives null both when there is no cell to reuse and when the cell is of another
    // type; a new one is made in either case.
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table.dequeueReusableCellWithIdentifier("QMBRSTATUSALTCELL_REUSE_ID"));
    if (!cell) cell = QMBRStatusAltCell::initWithIsEven(false);
    // One root serves all the cells. It keeps the owner known at this moment, so a later
    // setOwner() does not reach it.
    if (!m_cellRoot) m_cellRoot = std::make_shared<TopTweetCellRoot>(m_owner);
    cell->setRoot(m_cellRoot);
    cell->setNoGestures(true);
    cell->updateCell(QMBRStatus::initWithMessage(m_topTweets[size_t(row)]), true);
    return cell;
}

void QMBRTopTweets::openRow(int64_t row) {
    auto owner = m_owner.lock();
    if (!owner || row < 0 || size_t(row) >= m_topTweets.size()) return;
    const auto& m = m_topTweets[size_t(row)];
    kit::Value::Dictionary params;
    // Both the id and the original message must be there for the original to be opened; otherwise
    // the row's own message is shown, without "rt_screen_name".
    if (!m->rtStatusId().empty() && m->rt()) {
        params["message"] = kit::Value::object(m->rt());
        params["rt_screen_name"] = m->screenName();
    } else {
        params["message"] = kit::Value::object(m);
    }
    CorvanaScreenFactory::push(*owner, "detail", kit::Value(std::move(params)));
}
