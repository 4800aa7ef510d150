// The received timeline after its loads: the conversation list rebuilds, a toast counts new messages
// while the status bar is hidden, the push server hears the newest id, and "DMRefreshed" goes out.
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Sqlite.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "kit/ui/Application.h"
#include "tests/messages/ThreadTestSupport.h"

namespace {

using namespace corvana::testing;

// Keeps title and detail of each info toast in order; a toast without a detail is stored with an
// empty string, so a test can compare the pair directly.
struct InfoToasts : RecordingToasts {
    std::vector<std::pair<std::string, std::string>> infos;
    void showInfo(const std::string& t, const std::optional<std::string>& d) override { infos.emplace_back(t, d.value_or("")); }
};

// Builds one received message as JSON by joining raw strings around the id. The id also ends the
// text, so id 105 reads "hi 105", which the mute test relies on. The sender's numeric id is 42
// whatever the name, so callers tell senders apart by screen name only.
std::string dmJson(int64_t id, const std::string& from, const std::string& quotedTweetId = {}) {
    const std::string sid = std::to_string(id);
    auto user = [](const std::string& name, int uid) {
        return R"({"id":)" + std::to_string(uid) + R"(,"id_str":")" + std::to_string(uid) + R"(","screen_name":")" + name +
               R"(","name":")" + name + R"("})";
    };
    // A link to a tweet the message does not carry, which the client looks up after the page.
    std::string link;
    // Without a quoted id the link stays empty and "urls" becomes an empty array, so an ordinary
    // message triggers no lookup through its links.
    if (!quotedTweetId.empty()) {
        link = R"({"url":"https://t.co/q","expanded_url":"https://twitter.com/ann/status/)" + quotedTweetId +
               R"(","display_url":"twitter.com/ann/status/)" + quotedTweetId + R"(","indices":[0,1]})";
    }
    return R"({"id":)" + sid + R"(,"id_str":")" + sid + R"(","created_at":"Wed Aug 27 13:08:45 +0000 2025","text":"hi )" +
           sid + R"(","entities":{"hashtags":[],"user_mentions":[],"urls":[)" + link + R"(]},"sender":)" + user(from, 42) +
           R"(,"sender_id":42,"sender_screen_name":")" + from + R"(","recipient":)" + user("me", 1) +
           R"(,"recipient_id":1,"recipient_screen_name":"me"})";
}

// Serves queued pages to the received timeline and counts the notifications that follow. The page
// route, the push route and the counters are set up before a test body runs; each test then drives
// everything through load().
class InboxLoads : public ThreadTest {
protected:
    void SetUp() override {
        QMBRToastSink::setShared(infos);
        // Registrations go to the same server as the timeline requests, so pushes() can find them
        // in its request record.
        kit::deployment::setOverride("corvana.pushApiBase", signedIn.server.url(""));
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setObject(kit::Value(std::string("device-token")), "deviceToken");
        d.setBool(true, "enablePush");
        signedIn.server.route("POST", "/regdm2ipad.php", Reply::text(200, "OK"));
        // Each request takes the oldest queued page. With the queue empty the answer is an empty
        // array, so an extra request brings no rows instead of repeating a page.
        signedIn.server.route("GET", "/1.1/direct_messages.json", [this](const RecordedRequest&) {
            std::lock_guard lock(m_pageLock);
            std::string page = m_pages.empty() ? "[]" : m_pages.front();
            if (!m_pages.empty()) m_pages.erase(m_pages.begin());
            return Reply::json(page);
        }, true);
        // load() waits on this counter, so the observer has to be in place before the first load.
        m_observer = kit::NotificationCenter::defaultCenter().addObserver(this, "DMRefreshed",
                                                                          [this](const kit::Notification&) { ++refreshed; });
        m_listObserver = kit::NotificationCenter::defaultCenter().addObserver(this, "dmsRefreshed",
                                                                              [this](const kit::Notification&) { ++rebuilt; });
    }
    void TearDown() override {
        // The application object is shared by the whole process, so a status bar left hidden would
        // carry over into later tests.
        kit::Application::sharedApplication().setStatusBarHidden(false);
        kit::deployment::clearOverrides();
    }
    // Queues one page, asks for it and returns once it has been announced and the client is idle.
    // A failed wait ends only this helper, not the calling test, because ASSERT_TRUE returns from
    // the function it stands in.
    void load(std::string page) {
        {
            // The inner scope releases the lock before the request starts, as the route handler
            // takes the same mutex to fetch the page.
            std::lock_guard lock(m_pageLock);
            m_pages.push_back(std::move(page));
        }
        // Taken before the request, so an announcement from an earlier load cannot satisfy the
        // wait.
        const int before = refreshed;
        inbox->timeline()->getTimelineWithPage(0, false);
        ASSERT_TRUE(waitFor([&] { return refreshed > before && !inbox->timeline()->isClientActive(); }));
    }
    // The server records timeline requests too; filtering by path leaves the registrations in the
    // order they were made.
    std::vector<RecordedRequest> pushes() {
        std::vector<RecordedRequest> out;
        for (auto& r : signedIn.server.requests())
            if (r.path == "/regdm2ipad.php") out.push_back(r);
        return out;
    }

    // Created with the fixture, so it exists when SetUp hands it to the shared sink.
    std::shared_ptr<InfoToasts> infos = std::make_shared<InfoToasts>();
    int refreshed = 0, rebuilt = 0;
    std::mutex m_pageLock;
    std::vector<std::string> m_pages;
    kit::Token m_observer, m_listObserver;
};

TEST_F(InboxLoads, NewRowsRebuildTheListToastWhileTheStatusBarIsHiddenAndTellThePushServer) {
    // Nothing held yet: a load that brings nothing registers nothing with the push server.
    load("[]");
    // An empty load is still announced, which is what lets load() return for it.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(pushes().empty());

    kit::Application::sharedApplication().setStatusBarHidden(true);
    load("[" + dmJson(100, "ann") + "]");
    ASSERT_EQ(infos->infos.size(), 1u);
    EXPECT_EQ(infos->infos[0], (std::pair<std::string, std::string>{"New Direct Messages", "1 new Direct Message"}));
    EXPECT_EQ(list->usersArray(), std::vector<std::string>{"ann"});
    const int rebuilds = rebuilt;
    EXPECT_GE(rebuilds, 1);
    // Two page requests and one registration make three. The next wait then checks the
    // registration by path, since a bare count does not say which requests came in.
    ASSERT_TRUE(signedIn.server.waitForRequests(3));
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 1; }));
    auto first = pushes()[0].formParams();
    EXPECT_NE(std::find(first.begin(), first.end(), std::pair<std::string, std::string>{"lid", "100"}), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), std::pair<std::string, std::string>{"f", "1"}), first.end());

    // Three messages from two people: the toast counts messages, so it says 3, while the list
    // holds one entry per person. Order follows each person's newest id: bob 103, cat 101, ann
    // 100.
    load("[" + dmJson(103, "bob") + "," + dmJson(102, "bob") + "," + dmJson(101, "cat") + "]");
    ASSERT_EQ(infos->infos.size(), 2u);
    EXPECT_EQ(infos->infos[1].second, "3 new Direct Messages");
    EXPECT_EQ(list->usersArray(), (std::vector<std::string>{"bob", "cat", "ann"}));

    // Visible status bar: no toast, but the list still rebuilds and the load is announced.
    kit::Application::sharedApplication().setStatusBarHidden(false);
    load("[" + dmJson(104, "dan") + "]");
    EXPECT_EQ(infos->infos.size(), 2u);
    EXPECT_EQ(list->usersArray().front(), "dan");
    // Four loads, the empty one included, give four announcements.
    EXPECT_EQ(refreshed, 4);
    // Only the first registration after creation carries the first-sync flag.
    ASSERT_TRUE(waitFor([&] { return pushes().size() == 3; }));
    // Only three of the four loads registered, for the newest ids 100, 103 and 104, so the last
    // request must carry 104.
    auto last = pushes().back().formParams();
    EXPECT_NE(std::find(last.begin(), last.end(), std::pair<std::string, std::string>{"lid", "104"}), last.end());
    EXPECT_EQ(std::find(last.begin(), last.end(), std::pair<std::string, std::string>{"f", "1"}), last.end());
    // The badge adds up every load so far: 0 + 1 + 3 + 1 = 5 messages, none of them opened.
    EXPECT_EQ(list->tabBarItem().badgeValue, "5");
}

// A page is read under the messages' mute switch, and a tweet a message links to arrives after it.
TEST_F(InboxLoads, APageIsReadUnderTheMessageMuteSwitchAndGetsTheTweetsItsMessagesLinkTo) {
    // The insert below needs a database with the globalfilter table at path(), so this comes
    // before the open.
    QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
    {
        // The block closes the statement and the connection before the page is loaded.
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db);
        // The title equals the text dmJson gives message 105, and "hi 106" does not contain it, so
        // exactly one of the two messages is muted.
        auto st = db->prepare("INSERT INTO globalfilter (accountid, title) VALUES (?, 'hi 105')");
        ASSERT_TRUE(st);
        st->bind(1, QMBRCurrentAccount::rowIdText());
        ASSERT_TRUE(st->run());
    }
    auto& d = kit::UserDefaults::standardUserDefaults();
    // With the other switches off, only filterDM can account for the missing message.
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList"}) d.setBool(false, key);
    d.setBool(true, "filterDM");
    // Answers with tweet 300, the id in message 106's link; the route must exist before the load
    // that leads to the lookup.
    signedIn.server.route("POST", "/1.1/statuses/lookup.json",
                          Reply::json(R"([{"created_at":"Wed Aug 27 13:08:45 +0000 2008","id":300,"id_str":"300",)"
                                      R"("full_text":"the linked tweet","entities":{"hashtags":[],"user_mentions":[],)"
                                      R"("urls":[]},"user":{"id":5,"id_str":"5","name":"Ann","screen_name":"ann"}}])"),
                          true);

    load("[" + dmJson(106, "ann", "300") + "," + dmJson(105, "bob") + "]");
    auto t = inbox->timeline();
    ASSERT_EQ(t->count(), 1) << "the muted message is not read";
    auto row = t->statusAtIndex(0)->message();
    EXPECT_EQ(row->statusId(), "106");
    // The lookup follows the page, so the end of load() does not mean the tweet is there. Waiting
    // for the pool to empty as well keeps the idle check below from racing with the lookup.
    ASSERT_TRUE(waitFor([&] { return row->qt() && QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
    EXPECT_EQ(row->qt()->statusId(), "300");
    EXPECT_FALSE(t->isClientActive());
}

}  // namespace
