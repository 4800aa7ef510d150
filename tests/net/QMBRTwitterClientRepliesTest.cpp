// QMBRTwitterClient: reading replies, the quoted-tweet lookup, error toasts and the pool.
#include <fstream>
#include <iterator>

#include "kit/foundation/Log.h"
#include "model/QMBRExtended.h"
#include "net/QMBRPlace.h"
#include "net/QMBRSavedSearches.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

using Events = std::vector<std::string>;

// Appends to the headers the reply already has. The reply is taken by value, so the caller's own
// object is not changed.
Reply withHeaders(Reply reply, const HeaderList& headers) {
    reply.headers.insert(reply.headers.end(), headers.begin(), headers.end());
    return reply;
}

TEST_F(TwitterClientTest, PageIsDeliveredBetweenBeginAndEndAndTheClientGoesBackToThePool) {
    server.route("GET", "/1.1/statuses/home_timeline.json",
                 Reply::json("[" + tweetJson("12") + "," + tweetJson("11", "", tweetJson("3")) + "]"), true);
    // Starts at -1, a value the test does not expect from lent(), so a callback that never ran
    // cannot pass for a real count.
    int64_t lentAtEnd = -1;
    delegate->onEnd = [&](const auto&) { lentAtEnd = lent(); };

    borrow()->getFriendsTimelineWithPage(1, "");
    ASSERT_TRUE(runUntilEnds(1));
    // Work may still be queued after the end callback: the client's return to the pool, or a quote
    // lookup that should not happen. Running until idle lets it finish before the counts are
    // checked.
    kit::RunLoop::main().runUntilIdle();

    EXPECT_EQ(delegate->events, (Events{"begin", "messages:2", "end"}));
    ASSERT_TRUE(delegate->messages);
    EXPECT_EQ((*delegate->messages)[0]->statusId(), "12");
    EXPECT_EQ((*delegate->messages)[1]->statusId(), "11");
    // A quote carried on the page needs no lookup.
    EXPECT_EQ(server.requestCount(), 1u);
    // During the end callback the client is still lent out; it goes back only afterwards. A
    // delegate can therefore still read the client's state inside that callback.
    EXPECT_EQ(lentAtEnd, 1);
    EXPECT_EQ(lent(), 0);
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().idleClientCount(), 1u);
}

TEST_F(TwitterClientTest, QuotesMissingFromThePageAreFetchedInOneLookupBeforeTheClientIsReturned) {
    // Tweets 20 and 18 only name their quotes (300 and 301), 19 quotes nothing, and 17 carries
    // quote 302 with it. So only 300 and 301 need fetching, and both must go into one request.
    server.route("GET", "/1.1/statuses/mentions_timeline.json",
                 Reply::json("[" + tweetJson("20", "300") + "," + tweetJson("19") + "," + tweetJson("18", "301") + "," +
                             tweetJson("17", "", tweetJson("302")) + "]"));
    server.route("POST", "/1.1/statuses/lookup.json", Reply::json("[" + tweetJson("300") + "," + tweetJson("301") + "]"));
    std::vector<int64_t> lentAtEnds;
    std::vector<bool> hydrationAtEnds;
    // The lent count and the hydration flag are read inside the callback, because both change once
    // the client is back in the pool.
    delegate->onEnd = [&](const auto& c) {
        lentAtEnds.push_back(lent());
        hydrationAtEnds.push_back(c->isHydration());
    };

    auto client = borrow();
    client->setUserId("2");
    client->getRepliesTimelineWithPage(1, "");
    // Two ends are due, one for the page and one for the lookup, though only one call was made.
    ASSERT_TRUE(runUntilEnds(2));
    kit::RunLoop::main().runUntilIdle();

    // The lookup's "begin" comes before the page's "end". The request is already under way when
    // the page ends, which is how the client stays out of the pool between the two.
    EXPECT_EQ(delegate->events, (Events{"begin", "messages:4", "begin", "end", "embedded:2", "end"}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, "id=300,301&tweet_mode=extended");
    // The page was asked for another account; the lookup goes out as the current one.
    EXPECT_TRUE(FakeServer::verifyOAuth(requests[0], kTwitterOther));
    EXPECT_TRUE(FakeServer::verifyOAuth(requests[1], kTwitterCurrent));
    ASSERT_EQ(delegate->embedded.size(), 2u);
    // What the lookup brings is what the page's rows name.
    const auto& page = *delegate->messages;
    // Rows 0 and 2 are the ones that name a quote without carrying it. The lookup's answers must
    // match those rows in order.
    EXPECT_EQ(delegate->embedded[0]->statusId(), page[0]->embeddedStatusId().value_or(""));
    EXPECT_EQ(delegate->embedded[1]->statusId(), page[2]->embeddedStatusId().value_or(""));
    // Out of the pool until the lookup has ended too.
    EXPECT_EQ(lentAtEnds, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(lent(), 0);
    // The last end is the lookup's, a hydration request (the client forgets it once back).
    ASSERT_EQ(hydrationAtEnds.size(), 2u);
    EXPECT_TRUE(hydrationAtEnds.back());
    // The test still holds the client after its return, so it can see that the flag was cleared
    // and will not leak into the next loan.
    EXPECT_FALSE(client->isHydration());
}

// One status with the toast it must raise. The timeline flag picks a page request or a retweet,
// because the fallback titles differ between reading and sending.
struct StatusCase {
    int status;
    bool timeline;
    const char* title;  // nullptr: no toast
    const char* detail;
};

TEST_F(TwitterClientTest, ErrorStatusesShowTheirToastAndReachTheRequester) {
    // 402 is listed for both kinds of request to show the fallback: the same status gives
    // "Retrieving Timeline failed" for a page and "Sending Tweet failed" for an action. Statuses
    // with a toast of their own are tried with one kind only.
    const std::vector<StatusCase> cases = {
        {400, true, "Bad request", "There was a problem with this request"},
        {403, false, "Error 403 Forbidden",
         "There was a problem with this request. You might have sent too many Tweets, the user is protected or you "
         "don't have permission to access this resource. If it continues try re-logging in"},
        {502, true, "Error", "Twitter is down or being upgraded"},
        {503, true, "Twitter", "Twitter is over capacity, please try again shortly"},
        {504, true, "Twitter Gateway timeout",
         "The Twitter servers are up, but the request couldn't be serviced due to some failure within their stack. "
         "Try again later."},
        {402, true, "Retrieving Timeline failed", "Twitter responded 402"},
        {402, false, "Sending Tweet failed", "Twitter responded 402"},
        {500, false, "Sending Tweet failed", "Twitter responded 500"},
        // Without a word from the service: an expired sign-in and a deleted tweet are no longer silent.
        {401, true, "Not authorized", "Twitter did not accept this account's sign-in. Sign in to this account again."},
        {404, false, "Not found", "Twitter has no such page. The Tweet or user may have been deleted."},
        {304, true, nullptr, nullptr},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.status) + (tc.timeline ? " timeline" : " retweet"));
        // The bodies are readable tweets in spite of the status. An expected event list without
        // "messages" thus shows that the status decides and that the body of a refused reply is
        // not delivered.
        server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[" + tweetJson("1") + "]", tc.status));
        server.route("POST", "/1.1/statuses/retweet/1.json", Reply::json(tweetJson("1"), tc.status));
        // Events and toasts are cleared for each case, so waiting for one end and expecting one
        // toast refer to this case alone.
        delegate->events.clear();
        toasts->errors.clear();
        auto client = borrow();
        if (tc.timeline) {
            client->getFriendsTimelineWithPage(1, "");
        } else {
            client->retweet("1");
        }
        ASSERT_TRUE(runUntilEnds(1));
        // A timeline request announces itself with "begin"; a retweet does not.
        Events expected = tc.timeline ? Events{"begin"} : Events{};
        // Nothing new is no failure.
        if (tc.status != 304) expected.push_back("status:" + std::to_string(tc.status));
        expected.push_back("end");
        EXPECT_EQ(delegate->events, expected);
        if (tc.title) {
            ASSERT_EQ(toasts->errors.size(), 1u);
            EXPECT_EQ(toasts->errors[0].first, tc.title);
            EXPECT_EQ(toasts->errors[0].second, tc.detail);
        } else {
            EXPECT_TRUE(toasts->errors.empty());
        }
        EXPECT_EQ(lent(), 0);
    }
}

// The configuration is fetched in the background, not at the user's asking: a refusal reaches the
// requester but shows no toast, and the same client's next request is loud again.
TEST_F(TwitterClientTest, ARefusedConfigurationShowsNoToastButTheNextRequestOnTheClientDoes) {
    server.route("GET", "/1.1/help/configuration.json",
                 Reply::json(R"({"errors":[{"code":34,"message":"Sorry, that page does not exist."}]})", 404));
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json(R"({"errors":[{"code":130}]})", 503));
    // A known length is stored first, so the check further down can tell that the refused reply
    // left the stored setting alone.
    kit::UserDefaults::standardUserDefaults().setInteger(22, "tcoLength");
    auto client = borrow();
    client->getConfiguration();
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"begin", "status:404:34", "end"}));
    EXPECT_TRUE(toasts->errors.empty());
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().integerForKey("tcoLength"), 22);

    delegate->events.clear();
    auto again = borrow();
    // Asserted because the rest of the test only means something on the same client: it checks
    // that the silence of the configuration request does not outlast that request.
    ASSERT_EQ(again, client);  // the pool lends the same client out again
    again->getFriendsTimelineWithPage(1, "");
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"begin", "status:503:130", "end"}));
    // The toast list was not cleared in between, so a single entry means the 503 raised one toast
    // and the earlier 404 none.
    ASSERT_EQ(toasts->errors.size(), 1u);
}

// The first reply carries the limit figures in its headers and the second is a bare 429. The toast
// for the second must therefore be built from what was remembered from the first.
TEST_F(TwitterClientTest, RateLimitReplyNamesTheAnnouncedLimitAndTheTimeLeft) {
    const double resetAt = kit::Date::now().timeIntervalSince1970() + 600;
    // The header holds whole seconds, so the fraction of the reset time is dropped here. The
    // expected text below applies the same cut, since keeping the fraction there would describe a
    // slightly different moment.
    const std::string reset = std::to_string(int64_t(resetAt));
    server.route("GET", "/1.1/statuses/home_timeline.json",
                 withHeaders(Reply::json("[" + tweetJson("1") + "]"),
                             {{"x-rate-limit-limit", "15"}, {"x-rate-limit-remaining", "1"}, {"x-rate-limit-reset", reset}}));
    server.route("GET", "/1.1/statuses/mentions_timeline.json",
                 Reply::json(R"({"errors":[{"code":88}]})", 429));
    borrow()->getFriendsTimelineWithPage(1, "");
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(QMBRRateLimit::instance().rate_limit(), 15);
    EXPECT_EQ(QMBRRateLimit::instance().rate_limit_remaining(), 1);

    // The refused reply carries no figures: the record keeps the last ones seen.
    borrow()->getRepliesTimelineWithPage(1, "");
    // Events are kept from the first request, so the second request's end is the second one
    // recorded.
    ASSERT_TRUE(runUntilEnds(2));
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].first, "Twitter rate limit exceeded");
    // The 15 comes from the home timeline's reply although the mentions request was refused. The
    // time left goes through the app's own formatter, so the test does not fix its wording.
    EXPECT_EQ(toasts->errors[0].second,
              "Your account has exceeded the rate limit. Users can only access this resource 15 times per interval. "
              "This will expire in " +
                  QMBRExtended::descriptionWithRateLimitRemaining(kit::Date(double(int64_t(resetAt)))) + ".");
    EXPECT_EQ(delegate->events, (Events{"begin", "messages:1", "end", "begin", "status:429:88", "end"}));
}

// One request together with the reply it gets and the exact events it must produce. The call is a
// function because the forms take different arguments.
struct ReplyCase {
    const char* name;
    std::function<void(QMBRTwitterClient&)> call;
    const char* method;
    const char* path;
    Reply reply;
    Events events;
};

// The status is 200 in every use, so these cases are judged by content type and body alone.
Reply typed(std::string body, std::string type) { return Reply::text(200, std::move(body), std::move(type)); }

// Every reply here has a success status but is empty, cut short, of the wrong type or of an
// unexpected shape. Each form must still finish with "end" and return its client, so no requester
// is left waiting.
TEST_F(TwitterClientTest, OddAndEmptyRepliesEndInTheirFormsAnswer) {
    auto home = [](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); };
    const char* homePath = "/1.1/statuses/home_timeline.json";
    // The expected answer depends on the form. A timeline with nothing in it or no JSON gives
    // "failed", but one cut off inside a tweet gives "messages:0". A search with no statuses also
    // gives "messages:0", and an action whose reply holds no tweet gives "messages:nil". Wrong
    // field types do not lose a tweet: a numeric id and a null entities field still give
    // "messages:1". The binary body has its length given because it contains a zero byte.
    const std::vector<ReplyCase> cases = {
        {"nothing new", home, "GET", homePath, Reply::json("[]"), {"begin", "failed", "end"}},
        {"empty body", home, "GET", homePath, Reply::json(""), {"begin", "failed", "end"}},
        {"cut short", home, "GET", homePath, Reply::json(R"([{"id_str":"1","full_text":"a)"), {"begin", "messages:0", "end"}},
        {"html error page", home, "GET", homePath, typed("<html>down</html>", "text/html"), {"begin", "failed", "end"}},
        {"binary", home, "GET", homePath, Reply::json(std::string("\xff\xfe\x00[{\"", 6)), {"begin", "failed", "end"}},
        {"numbers for strings", home, "GET", homePath,
         Reply::json(R"([{"id_str":7,"full_text":[],"user":"x","entities":null}])"), {"begin", "messages:1", "end"}},
        {"search without results", [](auto& c) { c.getResultsWithKeywordWithPage("x", 1, ""); }, "GET",
         "/1.1/search/tweets.json", Reply::json(R"({"statuses":[]})"), {"begin", "messages:0", "end"}},
        {"search answered with a list", [](auto& c) { c.getResultsWithKeywordWithPage("x", 1, ""); }, "GET",
         "/1.1/search/tweets.json", Reply::json(R"({"errors":[]})"), {"begin", "failed", "end"}},
        {"no saved searches", [](auto& c) { c.getSavedSearches(); }, "GET", "/1.1/saved_searches/list.json",
         Reply::json("[]"), {"begin", "failed", "end"}},
        {"no places", [](auto& c) { c.getPlaces("1", "2", false); }, "GET", "/1.1/geo/search.json",
         Reply::json(R"({"result":{"places":[]}})"), {"failed", "end"}},
        {"no trends", [](auto& c) { c.getTrends(); }, "GET", "/1.1/trends/current.json", Reply::json(R"({"trends":{}})"),
         {"begin", "failed", "end"}},
        {"trends not JSON at all", [](auto& c) { c.getTrends(); }, "GET", "/1.1/trends/current.json",
         typed("oops", "text/plain"), {"begin", "failed", "end"}},
        {"collection without users", [](auto& c) { c.getCollectionEntries("1"); }, "GET",
         "/1.1/collections/entries.json",
         Reply::json(R"({"objects":{"users":null,"tweets":{"1":)" + tweetJson("1") + "}}}"), {"begin", "end"}},
        {"related results empty", [](auto& c) { c.getRelatedResultsForStatusId("1", 1, ""); }, "GET",
         "/1.1/related_results/show/1.json", Reply::json(R"([{"results":[]}])"), {"begin", "failed", "end"}},
        {"relationship not JSON", [](auto& c) { c.friendshipShow("a", "b"); }, "GET", "/1.1/friendships/show.json",
         typed("<html/>", "text/html"), {"failed", "end"}},
        {"action answered with text", [](auto& c) { c.destroyWithID("1"); }, "POST", "/1.1/statuses/destroy/1.json",
         typed("done", "text/plain"), {"messages:nil", "end"}},
        {"action answered with an unreadable object", [](auto& c) { c.destroyWithID("1"); }, "POST",
         "/1.1/statuses/destroy/1.json", Reply::json(R"({"ok":)"), {"messages:nil", "end"}},
        {"upload refused without an id", [](auto& c) { c.uploadData("GIF89a"); }, "POST", "/1.1/media/upload.json",
         Reply::json(R"({"errors":[{"code":324}]})"), {"failed", "end"}},
        {"action answered with an object that is no tweet", [](auto& c) { c.destroyWithID("1"); }, "POST",
         "/1.1/statuses/destroy/1.json", Reply::json(R"({"result":"ok"})"), {"messages:nil", "end"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Several cases use the same path, so the reply is registered anew in each round and must
        // take the place of the one before it.
        server.route(tc.method, tc.path, tc.reply, true);
        delegate->events.clear();
        // The borrowed pointer is a temporary that is gone after this statement, so the request
        // has to go on without the test holding the client.
        tc.call(*borrow());
        ASSERT_TRUE(runUntilEnds(1));
        kit::RunLoop::main().runUntilIdle();
        EXPECT_EQ(delegate->events, tc.events);
        EXPECT_EQ(lent(), 0);
    }
    // Toasts are not cleared inside the loop, so this one check covers all the cases: an odd reply
    // with a success status raises no error toast.
    EXPECT_TRUE(toasts->errors.empty());
}

// What the user is not told in detail still leaves a line in the app's log: a server failure, and a
// reply that arrived but could not be read (its address without the query, never its parameters).
TEST_F(TwitterClientTest, ServerFailuresAndUnreadableRepliesLeaveALogLine) {
    struct Case {
        const char* what;
        Reply reply;
        const char* line;
    };
    // Each fragment differs in its status or in the reason in brackets. A line left in the log by
    // an earlier case therefore cannot satisfy a later one.
    const Case cases[] = {
        {"over capacity", Reply::json("[" + tweetJson("1") + "]", 503), "/1.1/statuses/home_timeline.json answered HTTP 503"},
        {"cut short", Reply::json(R"([{"id_str":"1","full_text":"a)"),
         "/1.1/statuses/home_timeline.json answered 200 with a reply that could not be read (no tweet could be read"},
        {"an error page", typed("<html>down</html>", "text/html"), "with a reply that could not be read (not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("GET", "/1.1/statuses/home_timeline.json", c.reply);
        delegate->events.clear();
        // The id given here puts since_id into the request's query. Without it, the check that the
        // query stays out of the log would have nothing to find.
        borrow()->getFriendsTimelineWithPage(1, "1234");
        ASSERT_TRUE(runUntilEnds(1));
        // The file is opened and read again in each round, after the request has ended, so the
        // line must already be written by then.
        std::ifstream in(kit::log::path());
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("since_id"), std::string::npos) << "the query stays out of the log: " << log;
    }
}

TEST_F(TwitterClientTest, SavedSearchesAnsweredWithoutJsonRaiseTheAlertThenFail) {
    // The body "[]" is valid JSON and only the declared type is wrong, so it is the content type
    // that raises the alert here.
    server.route("GET", "/1.1/saved_searches/list.json", typed("[]", "text/html"), true);
    borrow()->getSavedSearches();
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"begin", "failed", "end"}));
    // Alerts are recorded apart from error toasts. This form shows an alert in addition to sending
    // "failed" to the delegate.
    ASSERT_EQ(toasts->alerts.size(), 1u);
    EXPECT_EQ(toasts->alerts[0],
              std::make_pair(std::string("JSON Error"),
                             std::string("Twitter responded with an invalid JSON message, please try again.")));
}

// The connection drops after ten bytes, in the middle of the first tweet. The delegate must get
// the error and no messages from the part that arrived.
TEST_F(TwitterClientTest, TransferFailureReportsTheErrorThenEnds) {
    Reply cut = Reply::json("[" + tweetJson("1") + "," + tweetJson("2") + "]");
    cut.dropAfterBytes = 10;
    server.route("GET", "/1.1/statuses/home_timeline.json", cut, true);
    auto client = borrow();
    // Set away from its default so that the check after the end can see it restored. The client is
    // kept in a variable for that reason, and the check shows that the reset also happens when a
    // transfer fails.
    client->setAutoPopulateReplyMetadata(false);
    client->getFriendsTimelineWithPage(1, "");
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"begin", "failedWithError", "end"}));
    EXPECT_TRUE(client->autoPopulateReplyMetadata());
    EXPECT_EQ(lent(), 0);
}

// Registers one well-formed reply for each lookup form and then checks the records that each form
// hands to the delegate.
TEST_F(TwitterClientTest, SearchFormsDeliverTheirRecords) {
    server.route("GET", "/1.1/geo/search.json",
                 Reply::json(R"({"result":{"places":[{"id":"p1","name":"Soho","country":"UK","country_code":"GB",)"
                             R"("full_name":"Soho, London","place_type":"neighborhood","attributes":{"street_address":"1 Main St"}},)"
                             R"({"id":"p2","name":"Leeds","attributes":null}]}})"),
                 true);
    server.route("GET", "/1.1/saved_searches/list.json",
                 Reply::json(R"([{"id":9001,"name":"cats","query":"cats lang:en"}])"), true);
    // Three trends are spread over two days, but two records are expected below, beginning with
    // "#b". Trends of both days together would make three.
    server.route("GET", "/1.1/trends/daily.json",
                 Reply::json(R"({"trends":{"2026-01-02":[{"name":"#b"},{"name":"#c"}],"2026-01-01":[{"name":"#a"}]}})"),
                 true);
    // The two flags have opposite values, so the "true" expected below can only come from can_dm
    // and not from following.
    server.route("GET", "/1.1/friendships/show.json",
                 Reply::json(R"({"relationship":{"source":{"can_dm":true,"following":false}}})"), true);
    // The whole reply is a bare true, with no object around it. It is delivered as the text
    // "true", unlike friendshipShow, which delivers a boolean.
    server.route("GET", "/1.1/friendships/exists.json", Reply::json("true"), true);
    server.route("GET", "/1.1/help/configuration.json",
                 Reply::json(R"({"short_url_length":23,"short_url_length_https":24})"), true);
    // Collections keep the authors apart from the tweets, so the client has to join the two. The
    // address contains an HTML-escaped ampersand to check that it is unescaped on the way.
    server.route("GET", "/1.1/collections/entries.json",
                 Reply::json(R"({"objects":{"tweets":{"1":)" + tweetJson("1") +
                             R"(},"users":{"5":{"screen_name":"ann_new","name":"Ann N","verified":true,)"
                             R"("profile_image_url_https":"https://x/a_normal.jpg?a=1&amp;b=2"}}}})"),
                 true);

    // Clears the events as well as the objects, because waiting for one end would otherwise be
    // satisfied by the end of the call before.
    auto run = [&](std::function<void(QMBRTwitterClient&)> call) {
        delegate->events.clear();
        delegate->objects.clear();
        call(*borrow());
        EXPECT_TRUE(runUntilEnds(1));
    };

    run([](auto& c) { c.getPlaces("51.5", "-0.1", false); });
    ASSERT_EQ(delegate->objects.size(), 2u);
    auto soho = delegate->objects[0].getObject<QMBRPlace>();
    ASSERT_TRUE(soho);
    EXPECT_EQ(soho->place_id(), "p1");
    EXPECT_EQ(soho->full_name(), "Soho, London");
    EXPECT_EQ(soho->country_code(), "GB");
    EXPECT_EQ(soho->place_type(), "neighborhood");
    EXPECT_EQ(soho->street_address(), "1 Main St");
    // The second place has null attributes, which must read as an empty street address and not
    // cost the whole record.
    EXPECT_EQ(delegate->objects[1].getObject<QMBRPlace>()->street_address(), "");

    run([](auto& c) { c.getSavedSearches(); });
    ASSERT_EQ(delegate->objects.size(), 1u);
    auto saved = delegate->objects[0].getObject<QMBRSavedSearches>();
    ASSERT_TRUE(saved);
    // The reply holds the id as a number, and the record gives it as a string.
    EXPECT_EQ(saved->sid(), "9001");
    EXPECT_EQ(saved->query(), "cats lang:en");

    run([](auto& c) { c.getTrendsDaily(); });
    ASSERT_EQ(delegate->objects.size(), 2u);
    EXPECT_EQ(delegate->objects[0]["name"].string(), "#b");

    run([](auto& c) { c.friendshipShow("ann", "bob"); });
    ASSERT_EQ(delegate->objects.size(), 1u);
    // Compared as an optional, so a value that is not a boolean fails differently from one that is
    // false.
    EXPECT_EQ(delegate->objects[0].getBool(), std::optional<bool>(true));
    run([](auto& c) { c.friendshipExists("ann", "bob"); });
    ASSERT_EQ(delegate->objects.size(), 1u);
    EXPECT_EQ(delegate->objects[0].string(), "true");

    run([](auto& c) { c.getConfiguration(); });
    // The configuration is not handed to the delegate. Its only results are the two stored
    // lengths, 23 for plain and 24 for https links.
    EXPECT_EQ(delegate->events, (Events{"begin", "end"}));
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().integerForKey("tcoLength"), 23);
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().integerForKey("tcoSLength"), 24);

    run([](auto& c) { c.getCollectionEntries("77"); });
    ASSERT_EQ(delegate->objects.size(), 1u);
    auto tweet = delegate->objects[0].getObject<QMBRMessage>();
    ASSERT_TRUE(tweet);
    // The name, the verified mark and the picture must come from the separate users table, which
    // is where "ann_new" is given.
    EXPECT_EQ(tweet->screenName(), "ann_new");
    EXPECT_EQ(tweet->name(), "Ann N");
    EXPECT_TRUE(tweet->verified());
    EXPECT_NE(tweet->profile_image_url().find("?a=1&b=2"), std::string::npos);
    EXPECT_EQ(lent(), 0);
}

}  // namespace
