#pragma once
// The popular news tweets around the user ("#Trending near you" on the search tab): the trend place
// closest to the position (or the worldwide place "1" without one), that place's trends joined into
// one query of at most 11 of them plus " filter:news", and the first 40 tweets of the popular search
// for it. The place is found once; the search can be repeated for it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/QMBRTwitterTrendsClient.h"

class QMBRMessage;
class QMBRStatusAltCellRoot;
class QMBRTimelineViewController;
class QMBRTrend;
namespace kit {
class TableView;
class TableViewCell;
class ViewController;
}  // namespace kit

class QMBRTopTweets : public QMBRTwitterTrendsClientDelegate, public std::enable_shared_from_this<QMBRTopTweets> {
public:
    using Messages = std::vector<std::shared_ptr<QMBRMessage>>;
    static constexpr size_t kMaxTrends = 11;
    static constexpr size_t kMaxTweets = 40;
    static constexpr const char* kWorldwide = "1";

    static std::shared_ptr<QMBRTopTweets> init();

    // Told each time the tweets change (a new list, possibly empty).
    void setOnChange(std::function<void()> f) { m_onChange = std::move(f); }

    // The place for a position: the service's closest trend place, the worldwide place when that
    // request fails. A reply without a place ends the lookup with no tweets.
    void findClosestTrends(double latitude, double longitude);
    // No position could be had: the worldwide place.
    void useWorldwide();
    // The search again for the place found; nothing before there is one.
    void findTopTweets();

    const std::optional<std::string>& woeid() const { return m_woeid; }
    // A request of the lookup is on its way.
    bool isLoading() const { return m_pending > 0; }
    // Told when the last request on its way has ended (whatever it brought).
    void setOnIdle(std::function<void()> f) { m_onIdle = std::move(f); }
    const std::string& topTweetQuery() const { return m_topTweetQuery; }
    const std::vector<std::shared_ptr<QMBRMessage>>& topTweets() const { return m_topTweets; }

    // The query for a place's trends: their queries joined by " OR ", at most kMaxTrends of them, then
    // " filter:news". Empty without trends.
    static std::string queryForTrends(const std::vector<std::shared_ptr<QMBRTrend>>& trends);

    // ---- The rows of the tweets, for the screen that shows them (`owner`) ----
    void setOwner(std::weak_ptr<kit::ViewController> owner) { m_owner = std::move(owner); }
    // As tall as the timelines make the same tweet; with small inline thumbnails a short row is
    // raised to the cell spacing + 101 points.
    double heightForRow(int64_t row);
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, int64_t row);
    // Opens the tweet's detail: a retweet's original, with the retweeter's name.
    void openRow(int64_t row);

    void twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& client) override;
    void twitterTrendsClientFailed(QMBRTwitterTrendsClient&) override { requestEnded(); }

    // The popular search's tweets (nullopt: a reply that did not read as tweets keeps what is shown).
    void tweetsArrived(const std::optional<Messages>& messages);

private:
    void requestEnded();
    void closestReply(int32_t status, const std::string& body, bool failed);

    std::function<void()> m_onChange;
    std::function<void()> m_onIdle;
    int32_t m_pending = 0;
    std::optional<std::string> m_woeid;
    std::string m_topTweetQuery;
    std::vector<std::shared_ptr<QMBRMessage>> m_topTweets;
    std::weak_ptr<kit::ViewController> m_owner;
    // Measures rows by the timelines' rule; never shown.
    std::shared_ptr<QMBRTimelineViewController> m_heights;
    std::shared_ptr<QMBRStatusAltCellRoot> m_cellRoot;
};
