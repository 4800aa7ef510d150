// A request on a borrowed client with callbacks of its own: two requests of one screen each hear
// their own answer, a refusal and a transfer failure reach the failure callback with what they said,
// a request whose owner has gone calls nothing, and every client goes back to the pool. A request
// that takes quoted tweets hears their lookup too, and a page is read for the screen its request names.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRClientRequest.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

namespace {

using corvana::testing::Reply;
using corvana::testing::tweetJson;

// Keeps what one request's callbacks said, in the order they came, so that a test can compare the
// whole sequence at once. The callbacks hold a pointer to this object, so it has to outlive the
// request they are given to.
struct HeardOfRequest {
    std::vector<std::string> events;
    std::optional<QMBRRequestFailure> failure;
    // Leaves begin, embedded and filterScope unset; a test that needs one of them adds it to the
    // returned value before sending.
    QMBRRequestCallbacks callbacks() {
        // A null list is written as 0, so "messages:0" stands for a missing list as well as an
        // empty one.
        return {.messages = [this](const auto& m) { events.push_back("messages:" + std::to_string(m ? m->size() : 0)); },
                .values = [this](const auto& v) { events.push_back("values:" + std::to_string(v.size())); },
                .media = [this](const std::string& id) { events.push_back("media:" + id); },
                .failed =
                    [this](const QMBRRequestFailure& f) {
                        // The failure is copied because the reference is good only for the length
                        // of the callback, while the tests read it after the loop has run.
                        failure = f;
                        events.push_back("failed");
                    },
                .ended = [this] { events.push_back("ended"); }};
    }
};

class ClientRequestTest : public corvana::testing::TwitterClientTest {
protected:
    // The limit of 20 turns an answer that never comes into a failed assertion instead of a test
    // that hangs.
    bool runUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 20); }
};

TEST_F(ClientRequestTest, EachRequestHearsItsOwnAnswerAndTheClientsGoBack) {
    // The two routes answer differently, one with a page of two tweets and one with a refusal, so
    // an answer handed to the wrong request would show in the events.
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[" + tweetJson("1") + "," + tweetJson("2") + "]"));
    server.route("POST", "/1.1/statuses/retweet/9.json",
                 Reply::json(R"({"errors":[{"code":327,"message":"You have already retweeted this Tweet."}]})", 403));
    // Serves purely as the owner whose lifetime the requests watch; the number in it is never
    // read.
    auto screen = std::make_shared<int>(0);
    HeardOfRequest home, retweet;
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
        screen, [](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); }, home.callbacks()));
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
        screen, [](QMBRTwitterClient& c) { c.retweet("9"); }, retweet.callbacks()));
    // Each request gives two events, its answer and then "ended". Which request finishes first is
    // not fixed, so each has its own record and the wait covers both.
    ASSERT_TRUE(runUntil([&] { return home.events.size() == 2 && retweet.events.size() == 2; }))
        << home.events.size() << " " << retweet.events.size();
    EXPECT_EQ(home.events, (std::vector<std::string>{"messages:2", "ended"}));
    EXPECT_EQ(retweet.events, (std::vector<std::string>{"failed", "ended"}));
    ASSERT_TRUE(retweet.failure);
    EXPECT_EQ(retweet.failure->status, 403);
    ASSERT_TRUE(retweet.failure->serviceError);
    EXPECT_EQ(retweet.failure->serviceError->code, 327);
    // Waited for rather than checked at once, because a client may still be out at the moment its
    // "ended" callback runs.
    EXPECT_TRUE(runUntil([&] { return lent() == 0; }));
}

TEST_F(ClientRequestTest, ATransferFailureCarriesItsDescription) {
    Reply cut = Reply::json("[" + tweetJson("1") + "]");
    // The server breaks off after 5 bytes of the body, so the transfer itself fails and no
    // complete reply is there to be read.
    cut.dropAfterBytes = 5;
    server.route("GET", "/1.1/statuses/home_timeline.json", cut);
    HeardOfRequest heard;
    // Sent without an owner: there is no screen whose end could silence the callbacks.
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>([](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); },
                                                           heard.callbacks()));
    ASSERT_TRUE(runUntil([&] { return heard.events.size() == 2; }));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"failed", "ended"}));
    ASSERT_TRUE(heard.failure);
    // Status 0 tells a broken transfer from a refusal, which carries the status the service sent,
    // such as the 403 in the test above.
    EXPECT_EQ(heard.failure->status, 0);
    EXPECT_FALSE(heard.failure->description.empty());
}

TEST_F(ClientRequestTest, ARefusalInsideAnOkReplyCarriesTheServicesError) {
    // The errors come in a reply that has no failing status, so the client has to find them in the
    // body to report a failure.
    server.route("POST", "/1.1/statuses/update.json",
                 Reply::json(R"({"errors":[{"code":324,"message":"The validation of media ids failed."}]})"));
    HeardOfRequest heard;
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
        [](QMBRTwitterClient& c) { c.post("words", "", "", "", "", "", false); }, heard.callbacks()));
    ASSERT_TRUE(runUntil([&] { return heard.events.size() == 2; }));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"failed", "ended"}));
    // The order of the two checks matters: && stops at a missing failure before its serviceError
    // is looked at. Both must hold for the lines below to dereference them.
    ASSERT_TRUE(heard.failure && heard.failure->serviceError);
    EXPECT_EQ(heard.failure->serviceError->code, 324);
    EXPECT_EQ(heard.failure->serviceError->message, "The validation of media ids failed.");
}

TEST_F(ClientRequestTest, AScreenClosedBeforeTheAnswerHearsNothing) {
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[" + tweetJson("1") + "]"));
    auto screen = std::make_shared<int>(0);
    HeardOfRequest heard;
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
        screen, [](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); }, heard.callbacks()));
    // The owner goes before the loop is run for the answer, so when the reply is handled the
    // request finds its screen gone.
    screen.reset();
    // No event can be waited for here, as none should come. The request having reached the server
    // and the client being back show that the exchange is over.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1 && lent() == 0; }));
    EXPECT_TRUE(heard.events.empty());
}

TEST_F(ClientRequestTest, WhatTheCallbacksHoldIsLetGoWhenTheRequestEnds) {
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[]"));
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    bool ended = false;
    // The messages callback captures its own copy of the shared pointer. Once the test drops its
    // copy, the callbacks alone keep the object alive, so an expired watch proves that they were
    // destroyed.
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>([](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); },
                                                           {.messages = [held](const auto&) {}, .ended = [&] { ended = true; }}));
    held.reset();
    ASSERT_TRUE(runUntil([&] { return ended && lent() == 0; }));
    // The client waits in the pool with its last delegate; the screen's objects are not kept with it.
    EXPECT_TRUE(watch.expired());
}

// A timeline's page names quoted tweets it does not carry; the client fetches them after the page.
// A request that takes them hears the lookup as one more request; one that does not hears the page alone.
TEST_F(ClientRequestTest, ARequestThatTakesQuotedTweetsHearsTheirLookupToo) {
    // Tweet 20 names the quoted tweet 300 and tweet 18 names 301, while 19 names none. The page
    // therefore counts 3 messages and the lookup that follows brings 2.
    server.route("GET", "/1.1/statuses/mentions_timeline.json",
                 Reply::json("[" + tweetJson("20", "300") + "," + tweetJson("19") + "," + tweetJson("18", "301") + "]"));
    server.route("POST", "/1.1/statuses/lookup.json", Reply::json("[" + tweetJson("300") + "," + tweetJson("301") + "]"));
    struct Case {
        const char* name;
        bool takesQuotes;
        std::vector<std::string> events;
    } cases[] = {
        {"takes them", true, {"begin", "messages:3", "begin", "ended", "embedded:2", "ended"}},
        {"leaves them", false, {"begin", "messages:3", "ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeardOfRequest heard;
        std::vector<std::shared_ptr<QMBRTwitterClient>> begun;
        bool lentAtFirstEnd = false;
        auto callbacks = heard.callbacks();
        // Keeps the client of each begin, so that the end of the test can tell whether page and
        // lookup went through the same one.
        callbacks.begin = [&](const auto& client) {
            begun.push_back(client);
            heard.events.push_back("begin");
        };
        callbacks.ended = [&] {
            // The count is taken before this "ended" is added, so it is 0 just for the first one.
            // Adding the event first would leave lentAtFirstEnd false for good.
            if (std::ranges::count(heard.events, "ended") == 0) lentAtFirstEnd = lent() == 1;
            heard.events.push_back("ended");
        };
        // Setting the embedded callback is what asks for the quoted tweets; leaving it empty is
        // the whole difference between the two cases.
        if (c.takesQuotes) {
            callbacks.embedded = [&](const auto& m) { heard.events.push_back("embedded:" + std::to_string(m.size())); };
        }
        ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
            [](QMBRTwitterClient& client) { client.getRepliesTimelineWithPage(1, ""); }, std::move(callbacks)));
        // Uses >= so that one event too many does not spend the whole time limit. Running the loop
        // until idle then lets stragglers in, and the exact comparison after it catches them.
        ASSERT_TRUE(runUntil([&] { return lent() == 0 && heard.events.size() >= c.events.size(); }));
        kit::RunLoop::main().runUntilIdle();
        EXPECT_EQ(heard.events, c.events);
        EXPECT_TRUE(lentAtFirstEnd) << "the page's end comes while the client is still out for the lookup";
        ASSERT_FALSE(begun.empty());
        for (const auto& client : begun) EXPECT_TRUE(client && client == begun.front());
    }
}

// The mute rules apply as the requesting screen's switches say: a rule on for direct messages only
// drops a tweet from a page read for that screen and from none read for no screen.
TEST_F(ClientRequestTest, ThePageIsReadForTheScreenTheRequestNames) {
    // The database has to be in place before it is opened below to add the mute rule.
    QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
    {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db);
        auto st = db->prepare("INSERT INTO globalfilter (accountid, title) VALUES (?, 'tweet 2')");
        ASSERT_TRUE(st);
        // The rule is stored under the current account's row id, the account the page is read for.
        // Its text fits tweet 2 and not tweet 1.
        st->bind(1, QMBRCurrentAccount::rowIdText());
        ASSERT_TRUE(st->run());
    }
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // With the other switches off, filterDM alone can bring the rule into play, so the count
    // depends on the scope the request names.
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList"}) defaults.setBool(false, key);
    defaults.setBool(true, "filterDM");
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[" + tweetJson("2") + "," + tweetJson("1") + "]"));
    struct Case {
        const char* name;
        std::function<QMBRFilterScope()> scope;
        const char* delivered;
    } cases[] = {
        {"direct messages", [] { return QMBRFilterScope::DirectMessages; }, "messages:1"},
        {"no screen named", nullptr, "messages:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeardOfRequest heard;
        auto callbacks = heard.callbacks();
        // The second case leaves this function empty, which means no screen is named: the rule
        // drops nothing and both tweets are delivered.
        callbacks.filterScope = c.scope;
        ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
            [](QMBRTwitterClient& client) { client.getFriendsTimelineWithPage(1, ""); }, std::move(callbacks)));
        ASSERT_TRUE(runUntil([&] { return heard.events.size() == 2 && lent() == 0; }));
        EXPECT_EQ(heard.events, (std::vector<std::string>{c.delivered, "ended"}));
    }
}

}  // namespace
