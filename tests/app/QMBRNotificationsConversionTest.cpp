// Turning recorded pushes into activity entries: rows in a real database file, look-ups answered by
// a fake Twitter, the list and its archive, and which rows are left afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include "app/QMBRNotificationsConversion.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Sqlite.h"
#include "model/QMBRAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterUserClient.h"
#include "model/QMBRRateLimit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using corvana::testing::FakeServer;
using corvana::testing::Reply;

namespace {

using Lines = std::vector<std::string>;

// A test records pushes as rows, routes the look-up replies, starts a pass with
// processNotifications() and waits in settled(). It then compares three things: the conversion's
// list, the rows left in the table and the archive on disk.
class ActivityConversionTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        QMBRHttpClientPool::resetClientClasses();
        // The pool, account, OAuth consumer and rate limit are shared instances, so they are
        // renewed here and again in TearDown to keep the state of one test out of the next.
        QMBRHttpClientPool::resetSharedInstance();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("twitter.apiBase", server.url(""));
        // The token is stored before the shared account is dropped, so no account object from
        // before the store is still in use when the look-ups are signed.
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current-secret"}));
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("me");
        QMBROAuthConsumer::resetSharedInstance();
        QMBRRateLimit::resetInstance();
        server.setOAuthCredentials(corvana::testing::kTwitterCurrent);
        conversion->setRefresh([this] { ++refreshes; });
        // Quotes end up in toMentions instead of a real timeline. The last test makes its own
        // conversion without this inserter to go the normal way.
        conversion->setMentionsInserter([this](const std::shared_ptr<QMBRMessage>& m) {
            toMentions.push_back(m->statusId());
        });
    }
    // Look-ups still running must finish before the pool and the account they use are reset. The
    // wait is bounded, so a stuck client delays the teardown but does not block it for good.
    void TearDown() override {
        kit::RunLoop::main().runUntil(
            [] {
                auto& pool = QMBRHttpClientPool::sharedInstance();
                return pool.activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0 &&
                       pool.activeClientCountWithType(QMBRTwitterUserClient::kPoolType) == 0;
            },
            20);
        QMBRHttpClientPool::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        QMBRRateLimit::resetInstance();
        kit::deployment::clearOverrides();
        AppTest::TearDown();
    }

    // A recorded push at the given time; into an open connection when given one.
    static void record(const std::string& type, const std::string& tweet, const std::string& from, double at,
                       const std::string& to = "me", kit::sqlite::Database* into = nullptr) {
        // The connection opened here lives in own until the function ends, and db only points to
        // it or to the caller's. A caller inside a transaction must pass its own connection,
        // because SQLite does not let a second one write meanwhile.
        auto own = into ? std::nullopt : kit::sqlite::Database::open(QMBRDatabase::path());
        kit::sqlite::Database* db = into ? into : own ? &*own : nullptr;
        ASSERT_TRUE(db);
        auto insert = db->prepare(
            "INSERT INTO notifications (notificationtype, touser, fromuser, tweetid, deliverytime, profileimageurl) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        ASSERT_TRUE(insert);
        insert->bind(1, type).bind(2, to).bind(3, from).bind(4, tweet).bind(5, std::to_string(at)).bind(
            6, "https://img.example/" + from + ".png");
        ASSERT_EQ(insert->step(), kit::sqlite::Statement::Step::Done);
    }
    // The rows left, as "touser type tweet fromuser".
    static Lines rowsLeft() {
        Lines out;
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        if (!db) return out;
        // The id order is the order in which the rows were recorded, so the expected lists can be
        // written in the order of the record() calls.
        auto q = db->prepare("SELECT touser, notificationtype, tweetid, fromuser FROM notifications ORDER BY id");
        while (q && q->step() == kit::sqlite::Statement::Step::Row) {
            out.push_back(q->text(0) + " " + q->text(1) + " " + q->text(2) + " " + q->text(3));
        }
        return out;
    }
    // Each entry as "type tweet-or-follower from time avatar".
    static Lines describe(const TWNotificationList::List& list) {
        Lines out;
        for (const auto& e : list) {
            std::string subject = e->message() ? e->message()->statusId() : "-";
            // A follower takes the place of the tweet id, so a follow by Bob at 301 reads "follow
            // @Bob - 301 -". The time is cut to whole seconds, and a dash stands for a missing
            // value.
            if (e->users() && !e->users()->empty()) subject = "@" + e->users()->front()->screen_name();
            out.push_back(e->type() + " " + subject + " " + e->fromUser().value_or("-") + " " +
                          std::to_string(int64_t(e->timestamp()->timeIntervalSince1970())) + " " +
                          e->fromProfileImageUrl().value_or("-"));
        }
        return out;
    }
    static std::string tweets(const std::vector<std::string>& ids) {
        std::string out = "[";
        // With only the opening bracket in it the text has length 1, so the first tweet gets no
        // comma and each later one does.
        for (const auto& id : ids) out += (out.size() > 1 ? "," : "") + corvana::testing::tweetJson(id);
        return out + "]";
    }
    static std::string user(const std::string& id, const std::string& name) {
        return R"({"id_str":")" + id + R"(","screen_name":")" + name + R"(","name":")" + name + R"("})";
    }
    // Turns the main loop until neither the tweet nor the user look-up has an active client, since
    // one pass can start both. Returns false if they are still busy when the time is up.
    bool settled() {
        return kit::RunLoop::main().runUntil(
            [] {
                auto& pool = QMBRHttpClientPool::sharedInstance();
                return pool.activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0 &&
                       pool.activeClientCountWithType(QMBRTwitterUserClient::kPoolType) == 0;
            },
            20);
    }
    // Returns the value from the first request to that path that has the key, so after two passes
    // it still shows the first. "(none)" tells a missing key from an empty value.
    std::string formValue(const std::string& path, const std::string& key) const {
        for (const auto& r : server.requests()) {
            if (r.path != path) continue;
            for (const auto& [k, v] : r.formParams()) {
                if (k == key) return v;
            }
        }
        return "(none)";
    }

    FakeServer server;
    // Constructed with the fixture, before SetUp has run the launch checks, which is why it is
    // given its screen name directly.
    std::shared_ptr<QMBRNotificationsConversion> conversion = QMBRNotificationsConversion::initWithScreenName("me");
    int refreshes = 0;
    Lines toMentions;
};

TEST_F(ActivityConversionTest, EveryRowOfAFetchedTweetBecomesOneEntryAndOnlyThoseRowsGo) {
    // With this setting on, the quoted tweet 12 is also handed to the mentions inserter.
    defaults().setBool(true, "quotesToMentions");
    record("favorite", "10", "alice", 100);
    record("favorite", "10", "bob", 101);
    record("favorite", "10", "carol", 102);
    record("mention", "11", "dave", 103);
    record("quoted", "12", "erin", 104);
    record("favorite", "10", "zed", 105, "other");  // another account's push for the same tweet
    // The reply names tweet 10 twice; each row still gives one entry.
    server.route("POST", "/1.1/statuses/lookup.json", Reply::json(tweets({"10", "11", "12", "10"})), true);

    conversion->processNotifications();
    ASSERT_TRUE(settled());

    EXPECT_EQ(formValue("/1.1/statuses/lookup.json", "id"), "12,11,10");  // newest first, each id once
    // Five entries from three tweets: each of the three favorites of tweet 10 keeps its own user
    // and time. record() gives every row an image address, but only the favorites carry it into
    // their entries.
    EXPECT_EQ(describe(conversion->notifications()),
              (Lines{"quoted 12 erin 104 -", "mention 11 dave 103 -",
                     "favorite 10 carol 102 https://img.example/carol.png",
                     "favorite 10 bob 101 https://img.example/bob.png",
                     "favorite 10 alice 100 https://img.example/alice.png"}));
    // Tweet 10 was fetched, yet the row addressed to the other account stays, so the tweet id
    // alone is not enough for a row to be removed.
    EXPECT_EQ(rowsLeft(), Lines{"other favorite 10 zed"});
    EXPECT_EQ(toMentions, Lines{"12"});
    // One refresh for the whole reply, not one for each of the five entries.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(describe(TWNotificationList::load("me")), describe(conversion->notifications()));
    EXPECT_TRUE(TWNotificationList::load("other").empty());
}

TEST_F(ActivityConversionTest, RowsNotFetchedOrRecordedAfterTheRequestWaitForTheNextPass) {
    {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db && db->exec("BEGIN"));
        // The rows share one transaction, so SQLite commits once instead of 150 times. Times run
        // from 200 to 349, which makes the highest tweet ids the newest.
        for (int i = 0; i < 150; ++i) {
            record("retweet", std::to_string(1000 + i), "u" + std::to_string(i), 200 + i, "me", &*db);
        }
        ASSERT_TRUE(db->exec("COMMIT"));
    }
    // At time 400 this is the newest row, so tweet 7 takes one of the places in the first request
    // even though it will not be answered.
    record("mention", "7", "gone", 400);  // a tweet the look-up no longer returns
    // The service returns whatever it was asked for except tweet 7.
    server.route("POST", "/1.1/statuses/lookup.json", [](const corvana::testing::RecordedRequest& r) {
        std::string ids;
        for (const auto& [k, v] : r.formParams()) {
            if (k == "id") ids = v;
        }
        std::vector<std::string> list;
        // Splits the list at its commas. For "7,1149" the pieces start at 0 and 2; the last one
        // has no comma after it, so end becomes 6, start becomes 7, and the loop stops.
        for (size_t start = 0; start <= ids.size();) {
            size_t end = ids.find(',', start);
            if (end == std::string::npos) end = ids.size();
            if (auto id = ids.substr(start, end - start); id != "7") list.push_back(id);
            start = end + 1;
        }
        return Reply::json(tweets(list));
    });

    conversion->processNotifications();
    // Inserted after the request was made but before settled() turns the main loop to handle the
    // reply. It names the same tweet as the earlier row, so only the time of recording can tell
    // the two apart.
    record("mention", "7", "late", 500);  // recorded while the look-up runs
    ASSERT_TRUE(settled());

    // Asked: tweet 7 and the 99 newest retweeted tweets.
    EXPECT_EQ(conversion->notifications().size(), 99u);
    Lines left = rowsLeft();
    // The 99 retweets fetched are 1051 to 1149, which leaves 1000 to 1050, or 51 rows, plus the
    // late mention. The earlier row for tweet 7 is gone: it was asked for without result, and
    // keeping it would take up a place in every later request.
    ASSERT_EQ(left.size(), 52u);
    EXPECT_EQ(left.front(), "me retweet 1000 u0");
    EXPECT_EQ(left[50], "me retweet 1050 u50");
    EXPECT_EQ(left[51], "me mention 7 late") << "newer than its request, it waits";

    // The next pass fetches the rest.
    conversion->processNotifications();
    ASSERT_TRUE(settled());
    // The late row goes as well, since this time it was part of the request, although tweet 7 is
    // again not returned.
    EXPECT_TRUE(rowsLeft().empty());
    // The 51 entries of this pass join the 99 of the first. Tweet 7 never becomes an entry.
    EXPECT_EQ(conversion->notifications().size(), 150u);
    // The newest is i = 149: tweet 1000 + 149 at time 200 + 149 = 349.
    EXPECT_EQ(describe({conversion->notifications().front()}), Lines{"retweet 1149 u149 349 -"});
    EXPECT_EQ(describe({conversion->notifications().back()}), Lines{"retweet 1000 u0 200 -"});
}

TEST_F(ActivityConversionTest, AFailedLookupOrAMissingDatabaseLeavesEverything) {
    record("favorite", "10", "alice", 100);
    // After a failed look-up the row has to stay, so that a later pass can ask for the tweet
    // again.
    server.route("POST", "/1.1/statuses/lookup.json", Reply::text(500, "down"));
    conversion->processNotifications();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(conversion->notifications().empty());
    EXPECT_EQ(rowsLeft(), Lines{"me favorite 10 alice"});
    EXPECT_EQ(refreshes, 0);

    auto tweet = QMBRMessage::init();
    tweet->setStatusId("10");
    // The reply is now handed over directly, with the database file gone. The rows behind it
    // cannot be read, so the call must report false and leave neither an entry nor an archive.
    std::filesystem::remove(QMBRDatabase::path());
    EXPECT_FALSE(conversion->tweetsArrived({"10"}, 1, {tweet}));
    EXPECT_TRUE(conversion->notifications().empty());
    EXPECT_FALSE(std::filesystem::exists(TWNotificationList::archivePath("me")));
}

TEST_F(ActivityConversionTest, FollowsComeFromTheUserLookupForTheAddressedAccountOnly) {
    record("follow", "", "bob", 300);
    record("follow", "", "BOB", 301);  // the same follower twice: two rows, two entries
    record("follow", "", "ghost", 302);  // suspended since: not in the reply
    record("follow", "", "bob", 303, "other");
    // The reply spells the name "Bob" while the rows say "bob" and "BOB", so followers are matched
    // to their rows ignoring case.
    server.route("POST", "/1.1/users/lookup.json", Reply::json("[" + user("2", "Bob") + "]"), true);

    conversion->processNotifications();
    ASSERT_TRUE(settled());

    // Newest first, and each follower once: "bob" and "BOB" count as the same name, asked for in
    // the spelling of the newer row.
    EXPECT_EQ(formValue("/1.1/users/lookup.json", "screen_name"), "ghost,BOB");
    EXPECT_EQ(server.requestCount(), 1u) << "no tweet look-up without tweet rows";
    EXPECT_EQ(describe(conversion->notifications()), (Lines{"follow @Bob - 301 -", "follow @Bob - 300 -"}));
    // The row for ghost is removed although no user came back for it, as with a tweet that is no
    // longer returned. The two spaces are there because a follow has an empty tweet id.
    EXPECT_EQ(rowsLeft(), Lines{"other follow  bob"});
}

TEST(TWNotificationListRows, EntriesFromRowsAreToldApartByRowNotByTime) {
    auto entry = [](double time, std::optional<int64_t> row) {
        auto e = TWNotification::initWithMessage(QMBRMessage::init(), "favorite");
        e->setTimestamp(kit::Date(time));
        if (row) e->setRowId(*row);
        return e;
    };
    TWNotificationList::List list;
    EXPECT_TRUE(TWNotificationList::insertSorted(list, entry(10, 1)));
    EXPECT_TRUE(TWNotificationList::insertSorted(list, entry(10, 2)));   // same time, another row
    // Refused although its time differs, because row 1 is already in the list. A false result
    // means that nothing was inserted.
    EXPECT_FALSE(TWNotificationList::insertSorted(list, entry(20, 1)));  // the same row again
    EXPECT_TRUE(TWNotificationList::insertSorted(list, entry(15, 3)));
    Lines rows;
    for (const auto& e : list) rows.push_back(std::to_string(*e->rowId()));
    // Newest first, so row 3 at time 15 leads. Rows 1 and 2 share time 10 and stay in the order in
    // which they were inserted.
    EXPECT_EQ(rows, (Lines{"3", "1", "2"}));

    // The row id survives the archive.
    corvana::testing::TempHome home;
    // The temporary home is already in place at this point, so the archive is written there.
    ASSERT_TRUE(TWNotificationList::save(list, "me"));
    const auto back = TWNotificationList::load("me");
    ASSERT_EQ(back.size(), 3u);
    // The row id is optional, so an entry that came back without one would fail this comparison
    // too.
    EXPECT_EQ(back[0]->rowId(), 3);
}

// ---- Quotes into mentions ----

class MentionsSection : public CorvanaTimelineSection {
public:
    // A real timeline, so the test can set its loading state and read what was inserted. Only the
    // refresh is replaced, by a counter.
    std::shared_ptr<QMBRTimeline> line = QMBRTimeline::initWithDelegate({}, "");
    int refreshes = 0;
    std::shared_ptr<QMBRTimeline> timeline() const override { return line; }
    void refreshByPullDown() override { ++refreshes; }
};

TEST_F(ActivityConversionTest, AQuoteReachesTheMentionsTimelineUnlessItIsLoading) {
    auto mentions = std::make_shared<MentionsSection>();
    delegate->setMentionsScreen(mentions);
    auto quote = QMBRMessage::init();
    quote->setStatusId("12");

    // While the timeline is loading, the quote is dropped rather than kept for later: after the
    // second call below there is one entry, not two, and one refresh.
    mentions->line->setIsUpdating(true);
    delegate->insertIntoMentions(quote);
    EXPECT_TRUE(mentions->line->timeline().empty());
    EXPECT_EQ(mentions->refreshes, 0);

    mentions->line->setIsUpdating(false);
    delegate->insertIntoMentions(quote);
    ASSERT_EQ(mentions->line->timeline().size(), 1u);
    EXPECT_EQ(mentions->line->timeline()[0]->message()->statusId(), "12");
    EXPECT_EQ(mentions->refreshes, 1);

    // The conversion hands quotes over only with "quotesToMentions" on.
    auto plain = QMBRNotificationsConversion::initWithScreenName("me");
    // This conversion has no inserter set by the test, so with the setting on the quote would go
    // to the delegate's mentions screen. With it off, the timeline must stay at the one entry from
    // before.
    defaults().setBool(false, "quotesToMentions");
    plain->insertIntoMentionsTimeline(quote);
    EXPECT_EQ(mentions->line->timeline().size(), 1u);
}

}  // namespace
