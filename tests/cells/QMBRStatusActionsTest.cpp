// The shared tweet actions against a fake Twitter and fake read-later services: the requests each
// action sends, the toasts and the notifications that follow, and the mute rows it stores.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cells/QMBRStatusActions.h"
#include "kit/components/HapticFeedback.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/media/SystemSound.h"
#include "kit/system/Keychain.h"
#include "kit/testing/VirtualClock.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using corvana::testing::FakeServer;
using corvana::testing::Reply;

namespace {

using Lines = std::vector<std::string>;

// Every toast as "kind title | detail".
struct Toasts : QMBRToastSink {
    // Lines are kept in the order they were raised, and the tests compare the whole list, so an
    // unexpected extra toast fails a test just as a missing one does.
    Lines shown;
    void showError(const std::string& t, const std::string& d) override { shown.push_back("error " + t + " | " + d); }
    void showSuccess(const std::string& t, const std::optional<std::string>& d) override {
        // A missing detail is written as an empty one, so the recorded line cannot tell the two
        // apart.
        shown.push_back("success " + t + " | " + d.value_or(""));
    }
    void showInfo(const std::string& t, const std::optional<std::string>& d) override {
        shown.push_back("info " + t + " | " + d.value_or(""));
    }
    void showAlert(const std::string& t, const std::string& m) override { shown.push_back("alert " + t + " | " + m); }
};

// Stands in for the screen that owns the actions. The like line reads favorited() while the
// callback runs, so it shows whether the tweet had already been changed by the time the screen was
// told.
struct Screen : QMBRStatusActionsDelegate {
    Lines heard;
    void statusActionsLikeFinished(const std::shared_ptr<QMBRMessage>& m) override {
        heard.push_back("liked " + m->statusId() + (m->favorited() ? " on" : " off"));
    }
    void statusActionsShowErrorBar(const std::string& text) override { heard.push_back("error bar " + text); }
};

// Gives each test the fake server of the base fixture, a clock under its control, a launched
// database with account 7 current, and recorders for toasts, screen callbacks and notifications. A
// test calls an action, runs the main loop until an effect shows, and then compares the recorded
// lines.
class StatusActionsTest : public corvana::testing::TwitterClientTest {
protected:
    void SetUp() override {
        TwitterClientTest::SetUp();
        // The fraction is deliberate: mute expiries are expected on the whole second, so
        // 1767225600.4 plus one day must be stored as 1767225600 + 86400.
        clock.setNow(1767225600.4);
        kit::HapticFeedback::reset();
        // Both read-later services are pointed at the same fake server as Twitter, so one request
        // list covers them all.
        kit::deployment::setOverride("pocket.base", server.url(""));
        kit::deployment::setOverride("readability.base", server.url(""));
        QMBRToastSink::setShared(shown);
        // The mute tests read and write the globalfilter table, so the database has to be set up
        // before any action runs.
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value("7"), "accountId");
        for (const char* name : {"removeTweet", "removeDM", "removeFavourite", "addFilter"}) {
            // The observers write into this fixture, so their tokens are kept and dropped in
            // TearDown, before the members they use are destroyed.
            tokens.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                this, name, [this, name](const kit::Notification& n) {
                    std::string line = name;
                    if (auto id = n.userInfo["statusId"]; !id.isNull()) line += " " + id.string();
                    // A filter adds its user and its text, with a dash for whichever is absent: a
                    // muted user gives "addFilter bob -" and a muted tag "addFilter - #Tag".
                    if (auto f = n.userInfo["filter"].getObject<QMBRFilter>()) {
                        line += " " + f->screenName().value_or("-") + " " + f->statusText().value_or("-");
                    }
                    posted.push_back(line);
                }));
        }
    }
    void TearDown() override {
        // Every request answers before the pool and the server go.
        kit::RunLoop::main().runUntil(
            [] {
                // The wait goes on while any of the four client types still has an active client,
                // since a test may end with a request in flight.
                auto& pool = QMBRHttpClientPool::sharedInstance();
                for (QMBRHttpClientType type : {QMBRTwitterClient::kPoolType, QMBRTwitterUserClient::kPoolType,
                                                 QMBRExternalServicesClient::kPoolType,
                                                 ReadabilityOAuthHttpClient::kPoolType}) {
                    if (pool.activeClientCountWithType(type) != 0) return false;
                }
                return true;
            },
            20);
        tokens.clear();
        TwitterClientTest::TearDown();
    }

    // The tweet starts out not liked, so a toggle on it has to send a like. The id goes into the
    // request paths and the recorded lines.
    static std::shared_ptr<QMBRMessage> tweet(const std::string& id = "100") {
        auto m = QMBRMessage::init();
        m->setStatusId(id);
        m->setScreenName("ann");
        m->setText("hello");
        m->setTextDisplay("hello");
        return m;
    }
    // Runs the main loop until the condition holds or the limit of 20 is reached. A false result
    // means the limit was reached, which is why callers wrap it in ASSERT_TRUE.
    bool runUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 20); }
    Lines paths() const {
        Lines out;
        for (const auto& r : server.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }

    kit::testing::VirtualClock clock;
    std::shared_ptr<Toasts> shown = std::make_shared<Toasts>();
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    // Built from screen, so it must stay declared after it: members are initialised in declaration
    // order.
    std::shared_ptr<QMBRStatusActions> actions = QMBRStatusActions::initWithDelegate(screen);
    std::vector<kit::Token> tokens;
    Lines posted;
};

TEST_F(StatusActionsTest, LikeUnlikeAndRetweetSendTheirRequestsAndReport) {
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")), true);
    server.route("POST", "/1.1/favorites/destroy.json", Reply::json(corvana::testing::tweetJson("100")), true);
    server.route("POST", "/1.1/statuses/retweet/100.json", Reply::json(corvana::testing::tweetJson("300")), true);
    kit::UserDefaults::standardUserDefaults().setBool(true, "hapticFeedback");
    auto m = tweet();

    // The tweet is not liked yet, so the toggle must choose the create request. Waiting for
    // favorited() to turn true also prepares the next step, whose wait for false would otherwise
    // be met at once.
    actions->toggleLike(m);
    ASSERT_TRUE(runUntil([&] { return m->favorited(); }));
    EXPECT_EQ(server.requests().at(0).formParams(), (std::vector<std::pair<std::string, std::string>>{{"id", "100"}}));
    EXPECT_EQ(kit::HapticFeedback::records(), std::vector{kit::HapticFeedback::Type::Success});

    actions->unlike(m);
    ASSERT_TRUE(runUntil([&] { return !m->favorited(); }));
    // A sent retweet whooshes when sent sounds are on.
    std::vector<std::string> sounds;
    // The replacement player only notes the path. It holds a reference to the local list, so it is
    // taken out again before that list goes out of scope.
    kit::SystemSound::setPlayer([&](const std::string& path) { sounds.push_back(path); });
    kit::UserDefaults::standardUserDefaults().setBool(true, "soundSent");
    actions->retweet(m);
    // The toast is a usable signal here because neither the like nor the unlike shows one; the
    // exact comparison below confirms that.
    ASSERT_TRUE(runUntil([&] { return !shown->shown.empty(); }));
    kit::SystemSound::setPlayer(nullptr);
    EXPECT_EQ(sounds, std::vector<std::string>{kit::SystemSound::resourcePath("woosh")});

    EXPECT_EQ(paths(), (Lines{"POST /1.1/favorites/create.json", "POST /1.1/favorites/destroy.json",
                              "POST /1.1/statuses/retweet/100.json"}));
    EXPECT_EQ(screen->heard, (Lines{"liked 100 on", "liked 100 off"}));
    // Only taking a like back posts a removal, which lets lists of liked tweets drop the row. The
    // like and the retweet post none of the observed names.
    EXPECT_EQ(posted, Lines{"removeFavourite 100"});
    EXPECT_EQ(shown->shown, Lines{"success Retweeted | Retweet sent successfully"});
}

TEST_F(StatusActionsTest, ALikeAnsweredAfterTheScreenWentStillLandsOnTheTweet) {
    server.route("POST", "/1.1/favorites/create.json", Reply::json(corvana::testing::tweetJson("100")));
    auto m = tweet();
    actions->like(m);
    // Both owners go before the loop has run, so the reply is handled with no actions object and
    // no delegate held by the test. The change must still reach the message, which the test keeps
    // alive through m.
    actions.reset();
    screen.reset();
    ASSERT_TRUE(runUntil([&] { return m->favorited(); }));
}

TEST_F(StatusActionsTest, DeletePostsTheRemovalOnlyOnceTheServiceConfirms) {
    server.route("POST", "/1.1/statuses/destroy/100.json", Reply::json(corvana::testing::tweetJson("100")), true);
    server.route("POST", "/1.1/direct_messages/destroy/200.json", Reply::json("{}"), true);
    server.route("POST", "/1.1/statuses/destroy/300.json", Reply::json(R"({"errors":[{"code":144}]})", 404));
    auto dm = tweet("200");
    // The reply type is what sends this delete to the direct message address and turns its
    // notification into removeDM; the tweet helper is otherwise the same.
    dm->setReplyType(QMBRMessage::ReplyTypeDirectMessage);

    actions->deleteStatus(tweet("300"));  // refused: every list keeps the tweet
    // Seeing the request arrive is not enough. The wait also needs lent() to be zero, so that the
    // refusal has been dealt with before the next delete and a wrongly posted removal cannot be
    // missed.
    ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1 && lent() == 0; }));
    actions->deleteStatus(tweet("100"));
    ASSERT_TRUE(runUntil([&] { return posted.size() == 1; }));
    actions->deleteStatus(dm);
    ASSERT_TRUE(runUntil([&] { return posted.size() == 2; }));

    EXPECT_EQ(paths(), (Lines{"POST /1.1/statuses/destroy/300.json", "POST /1.1/statuses/destroy/100.json",
                              "POST /1.1/direct_messages/destroy/200.json"}));
    // The refused tweet 300 must not appear here, although its request is the first in the list of
    // paths.
    EXPECT_EQ(posted, (Lines{"removeTweet 100", "removeDM 200"}));
}

// ---- Mute ----

struct FilterRow {
    std::string accountid, user, title;
    // Empty stands for a NULL column, which is a mute without an end.
    std::optional<double> expires;
    // Compares all four fields, the expiry exactly, so an expiry that is off by a fraction of a
    // second makes the rows differ.
    bool operator==(const FilterRow&) const = default;
};

// Opens the database file by itself rather than asking the code under test, so it sees what was
// really stored. A database that cannot be opened or a statement that cannot be prepared gives an
// empty list.
std::vector<FilterRow> filterRows() {
    std::vector<FilterRow> out;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    if (!db) return out;
    auto q = db->prepare("SELECT accountid, user, title, expires FROM globalfilter ORDER BY id");
    while (q && q->step() == kit::sqlite::Statement::Step::Row) {
        // NULL has to be tested before reading the number, because SQLite turns NULL into 0 when
        // it is read as a real, and a lasting mute would look like one that ended in 1970.
        out.push_back({q->text(0), q->text(1), q->text(2),
                       q->isNull(3) ? std::nullopt : std::optional<double>(q->real(3))});
    }
    return out;
}

TEST_F(StatusActionsTest, MuteStoresTheRowThenAnnouncesIt) {
    server.route("POST", "/1.1/mutes/users/create.json", Reply::json(R"({"id":5,"screen_name":"Bob"})"), true);
    const double now = 1767225600;  // the clock's time, rounded
    // One case for each duration letter: d adds 86400 seconds, w adds 7 × 86400 = 604800, m adds
    // 2629743 (about 30.4 days) and f leaves the expiry empty. A user is stored without the @ and
    // in lower case, so "@Bob" becomes "bob" while the toast keeps the typed form; a tag keeps its
    // # and its capitals.
    struct Case {
        std::string text, duration;
        FilterRow row;
        std::string toast, filter;
    } cases[] = {
        {"@Bob", "d", {"7", "bob", "", now + 86400}, "info Mute | @Bob will be muted for 1 day", "addFilter bob -"},
        {"#Tag", "w", {"7", "", "#Tag", now + 604800}, "info Mute | #Tag will be muted for 1 week", "addFilter - #Tag"},
        {"#x", "m", {"7", "", "#x", now + 2629743}, "info Mute | #x will be muted for 1 month", "addFilter - #x"},
        {"#y", "f", {"7", "", "#y", std::nullopt}, "info Mute | #y will be muted until removed", "addFilter - #y"},
    };
    // Grows by one row per case, so each round also checks that the earlier mutes are left
    // untouched.
    std::vector<FilterRow> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + c.duration);
        shown->shown.clear();
        posted.clear();
        // The row, the toast and the notification are checked right after the call without running
        // the loop, so all three have to be done before mute returns.
        EXPECT_TRUE(actions->mute(c.text, c.duration));
        expected.push_back(c.row);
        EXPECT_EQ(filterRows(), expected);
        EXPECT_EQ(shown->shown, Lines{c.toast});
        EXPECT_EQ(posted, Lines{c.filter});
    }
    // Only the user is also muted on Twitter, as the current account.
    ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1 && lent() == 0; }));
    EXPECT_EQ(paths(), Lines{"POST /1.1/mutes/users/create.json"});
    EXPECT_EQ(server.requests().at(0).formParams(),
              (std::vector<std::pair<std::string, std::string>>{{"screen_name", "bob"}}));
    // The first mute switched filtering on, as every switch was off.
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().boolForKey("useFilter"));
}

// With no current account a mute is kept where the filter reader looks then, so it takes effect;
// and it stays out of the rules of an account that becomes current later.
TEST_F(StatusActionsTest, AMuteMadeWithNoCurrentAccountIsOneTheFiltersReadThen) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey("accountId");
    EXPECT_TRUE(actions->mute("#quiet", "f"));
    // Reads through the same function that supplies the filters, not through the table, so the
    // test fails if the mute is stored under an account the reader does not look at.
    const auto rules = QMBRTwitterClient::getFilterArray(true);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->statusText(), "#quiet");
    // Account 7 becomes current only now, and its rules must not include the mute made before.
    defaults.setObject(kit::Value("7"), "accountId");
    EXPECT_TRUE(QMBRTwitterClient::getFilterArray(true).empty());
}

TEST_F(StatusActionsTest, AMuteThatCannotBeStoredIsAnErrorAndAnnouncesNothing) {
    EXPECT_FALSE(actions->mute("plain", "d"));  // neither a user nor a tag
    // With the file gone, the well-formed "@bob" can fail only at storing, which separates this
    // case from the malformed "plain" above.
    std::filesystem::remove(QMBRDatabase::path());
    EXPECT_FALSE(actions->mute("@bob", "d"));
    EXPECT_EQ(shown->shown, (Lines{"error Mute | plain could not be muted", "error Mute | @bob could not be muted"}));
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().boolForKey("useFilter"));
    // Lets work that is already queued run first, so a mute request sent by mistake would have its
    // chance to show up.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
}

// ---- Read later ----

TEST_F(StatusActionsTest, PocketSendsTheKeychainPasswordAndRefusesWithoutOne) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    // Type 1 selects Pocket, and type 2 in the next test selects Readability. The user name is set
    // but no password yet, so the first attempt must stop before any request.
    d.setInteger(1, "instaPaperType");
    d.setObject(kit::Value("reader"), "instaPaperUser");
    server.route("POST", "/v2/add", Reply::text(200, "200 OK"));

    actions->readLater("https://a.example/x", tweet());
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(shown->shown, Lines{"error Pocket Error | Please check your Pocket username and password"});

    // The & would split the form body if it were sent unescaped, so getting "s3cret&" back whole
    // proves the encoding as well as the lookup.
    QMBRExternalServicesClient::setInstapaperPassword(std::string("s3cret&"));
    // The password must not end up in the user defaults in plain form.
    ASSERT_FALSE(d.stringForKey("instaPaperPass"));
    shown->shown.clear();
    actions->readLater("https://a.example/x", tweet());
    ASSERT_TRUE(runUntil([&] { return !shown->shown.empty(); }));
    EXPECT_EQ(shown->shown, Lines{"success Pocket | Saved for later"});
    const auto form = server.requests().at(0).formParams();
    const auto value = [&](const std::string& key) {
        for (const auto& [k, v] : form) {
            if (k == key) return v;
        }
        // A marker instead of a failure here, so a missing field shows up by name in the
        // comparison that asked for it.
        return std::string("(absent)");
    };
    EXPECT_EQ(value("username"), "reader");
    EXPECT_EQ(value("password"), "s3cret&");
    EXPECT_EQ(value("url"), "https://a.example/x");
    EXPECT_EQ(value("ref_id"), "100");
}

TEST_F(StatusActionsTest, ReadabilitySignsWithTheStoredTokenAndRefusesWithoutOne) {
    kit::UserDefaults::standardUserDefaults().setInteger(2, "instaPaperType");
    kit::deployment::setOverride("readability.consumerKey", "rd-key");
    kit::deployment::setOverride("readability.consumerSecret", "rd-secret");
    // A 202 with an empty body has to count as saved.
    server.route("POST", "/api/rest/v1/bookmarks", Reply::text(202, ""));

    actions->readLater("https://a.example/x", tweet());
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
    // This refusal goes to the screen's error bar, unlike the Pocket one, which is a toast.
    EXPECT_EQ(screen->heard, Lines{"error bar Please check your Readability login details"});

    EXPECT_TRUE(ReadabilityOAuthHttpClient::storeToken({"rd-token", "rd-token-secret"}));
    actions->readLater("https://a.example/x", tweet());
    ASSERT_TRUE(runUntil([&] { return !shown->shown.empty(); }));
    EXPECT_EQ(shown->shown, Lines{"success Readability | Saved for later"});
    // The expected signature takes the secrets first and the keys after them: consumer secret,
    // token secret, consumer key, token. Swapping any two makes the check fail.
    EXPECT_TRUE(FakeServer::verifyOAuth(server.requests().at(0), {"rd-secret", "rd-token-secret", "rd-key", "rd-token"}));
}

}  // namespace
