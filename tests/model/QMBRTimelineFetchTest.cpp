// One request's whole road: the timeline asks its owner for a page, the owner borrows a Twitter client and
// makes the timeline its delegate, the client fetches the page (and the quoted tweet it lacks) from a fake
// service, and the timeline merges, reports and saves.
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "tests/model/QMBRTimelineTestSupport.h"
#include "tests/support/FakeServer.h"

namespace {

using namespace corvana::testing;

// A home screen as far as the timeline sees it.
class HomeOwner : public RecordingOwner {
public:
    // The base class records the request first, which is why "request" leads the events. The
    // delegate has to be set before the fetch starts so that the page has somewhere to go.
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override {
        RecordingOwner::timelineRequestForPageSince_id(t, page, sinceId);
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
        // A failed ASSERT leaves only this method. The test body carries on and then fails in its
        // first wait, as no page arrives.
        ASSERT_TRUE(client);
        client->setDelegate(t.shared_from_this());
        client->getFriendsTimelineWithPage(page, sinceId);
    }
};

std::string tweetJson(const std::string& id, const std::string& text, const std::string& quotedId = {}) {
    std::string urls = "[]";
    std::string fullText = text;
    if (!quotedId.empty()) {
        fullText += " https://t.co/q";
        const size_t start = text.size() + 1;
        urls = R"([{"url":"https://t.co/q","expanded_url":"https://twitter.com/bob/status/)" + quotedId +
               R"(","display_url":"twitter.com/bob/status/)" + quotedId + R"(","indices":[)" +
               std::to_string(start) + "," + std::to_string(start + 14) + "]}]";
    }
    return R"({"created_at":"Wed Aug 27 13:08:45 +0000 2025","id_str":")" + id + R"(","full_text":")" + fullText +
           R"(","entities":{"hashtags":[],"user_mentions":[],"urls":)" + urls +
           R"(},"user":{"id_str":"42","name":"Bob","screen_name":"bob"}})";
}

class TimelineFetch : public TimelineTest {
protected:
    // The overrides must be in place before a test asks for a client. The server is a member, so
    // it already exists and can give its URL here.
    TimelineFetch() {
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("twitter.apiBase", m_server.url(""));
        // The two consumer strings repeat the overrides above and have to change together with
        // them.
        m_server.setOAuthCredentials({"consumer-secret", "secret", "consumer-key", "key"});
    }
    bool turnUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 10); }

    FakeServer m_server;
    std::shared_ptr<HomeOwner> m_home = std::make_shared<HomeOwner>();
};

TEST_F(TimelineFetch, PageTravelsFromTheServiceIntoTheRows) {
    // Tweets are listed newest first. Only 1003 quotes another tweet, and 777 appears in it just
    // as a link, so the client has to fetch it through the lookup route below.
    m_server.route("GET", "/1.1/statuses/home_timeline.json",
                   Reply::json("[" + tweetJson("1003", "third", "777") + "," + tweetJson("1002", "second") + "," +
                               tweetJson("1001", "first") + "]"),
                   true);
    m_server.route("POST", "/1.1/statuses/lookup.json", Reply::json("[" + tweetJson("777", "quoted") + "]"), true);

    auto t = QMBRTimeline::initWithDelegate(m_home, "friends_timeline.plist");
    t->setWhichTimeline(QMBRTimeline::Home);
    t->getTimelineWithPage(0, false);
    // A report alone is not enough to go on, as the client may still be active. The refresh event
    // is waited for separately below.
    ASSERT_TRUE(turnUntil([&] { return !m_home->reports.empty() && !t->isClientActive(); }));
    ASSERT_TRUE(turnUntil([&] {
        return std::find(m_home->events.begin(), m_home->events.end(), "refresh") != m_home->events.end();
    }));

    EXPECT_EQ(ids(*t), (std::vector<std::string>{"1003", "1002", "1001"}));
    EXPECT_EQ(m_home->reports[0].ids, (std::vector<std::string>{"1003", "1002", "1001"}));
    auto qt = t->statusAtIndex(0)->message()->qt();
    ASSERT_TRUE(qt);
    EXPECT_EQ(qt->statusId(), "777");
    EXPECT_EQ(m_home->events.front(), "request");
    EXPECT_EQ(m_home->events[1], "begin");

    const auto requests = m_server.requests();
    // At least one and not exactly one, because the lookup for the quoted tweet is a request too.
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/1.1/statuses/home_timeline.json");
    for (const auto& [key, value] : requests[0].queryParams()) EXPECT_NE(key, "since_id");  // fewer than 20 rows

    // The save must have finished before the file is read, so this comes ahead of archivedRows,
    // which uses the file name given to the timeline at the start.
    settle();
    const auto stored = archivedRows("friends_timeline.plist");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]->message()->statusId(), "1003");
}

}  // namespace
