// QMBRTwitterClient: what each request sends, signed, to which address.
#include <functional>

#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// One row drives one request against the fake server. The method and path serve twice, to register
// the route that answers and to state what must arrive, so a client that asks for another address
// misses the route as well as the comparison.
struct RequestCase {
    const char* name;
    // Receives a freshly borrowed client and must start exactly one request on it, because the
    // loop below waits for one end and counts one more request at the server.
    std::function<void(QMBRTwitterClient&)> call;
    const char* method;
    const char* path;
    const char* queryOrBody;  // the raw query of a GET, the raw body of a POST
    // Whether the delegate hears "begin" before "end". It does not follow from the HTTP method:
    // the lookup is a POST that begins, while places and relationship are GETs that report the end
    // alone.
    bool begins = true;
    // Runs after the defaults are reset and before the client is borrowed, so a row can change a
    // setting for itself alone. Left empty, the row runs with the common settings.
    std::function<void()> setup = {};
};

// Runs every row against a server that answers 304, so what is compared is the outgoing request
// and the bare begin and end reports. Expected parameters are raw strings, which pins their order
// and escaping too: "two words" has to arrive as two%20words, while the comma in "1,2" stays as it
// is.
TEST_F(TwitterClientTest, EachRequestSendsItsMethodPathAndParametersSigned) {
    // The setup functions in the table capture this reference, so they change the same defaults
    // object that the loop resets.
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    const std::vector<RequestCase> cases = {
        {"home, first page, no id, page size 50", [](auto& c) { c.getFriendsTimelineWithPage(1, ""); }, "GET",
         "/1.1/statuses/home_timeline.json", "count=50&tweet_mode=extended"},
        {"home, page 3 below 900", [](auto& c) { c.getFriendsTimelineWithPage(3, "900", ""); }, "GET",
         "/1.1/statuses/home_timeline.json", "count=100&max_id=900&tweet_mode=extended"},
        {"home, page 3 with alt text", [](auto& c) { c.getFriendsTimelineWithPage(3, "900"); }, "GET",
         "/1.1/statuses/home_timeline.json", "count=100&max_id=900&tweet_mode=extended&include_ext_alt_text=true",
         true, [&] { defaults.setBool(true, "extAltText"); }},
        {"home refresh above 12", [](auto& c) { c.getFriendsTimelineWithPage(1, "12"); }, "GET",
         "/1.1/statuses/home_timeline.json", "count=100&since_id=12&tweet_mode=extended"},
        {"mentions gap", [](auto& c) { c.getRepliesTimelineWithPage(4, "5", "9"); }, "GET",
         "/1.1/statuses/mentions_timeline.json", "since_id=5&max_id=9&count=100&tweet_mode=extended"},
        {"received messages with since id", [](auto& c) { c.getDirectMessagesWithPage(1, "7"); }, "GET",
         "/1.1/direct_messages.json", "count=100&since_id=7&full_text=true"},
        {"sent messages, page 0 as 1", [](auto& c) { c.getSentDirectMessagesWithPage(0, ""); }, "GET",
         "/1.1/direct_messages/sent.json", "count=50&full_text=true"},
        {"sent tweets, first page with id", [](auto& c) { c.getSentsTimelineWithPage(1, "7", ""); }, "GET",
         "/1.1/statuses/user_timeline.json", "count=200&since_id=7&tweet_mode=extended"},
        {"user timeline, count 20 is the page size",
         [](auto& c) { c.getUserTimelineWithScreenName("ann", 1, ""); }, "GET", "/1.1/statuses/user_timeline.json",
         "screen_name=ann&count=50&tweet_mode=extended"},
        {"user timeline without replies", [](auto& c) { c.getUserTimelineWithScreenNameNoReplies("ann", 2, "8", 30); },
         "GET", "/1.1/statuses/user_timeline.json",
         "exclude_replies=true&screen_name=ann&count=30&max_id=8&tweet_mode=extended"},
        {"list, count 20 stays 20", [](auto& c) { c.getListTimelineWithListName("friends", "ann", 1, ""); }, "GET",
         "/1.1/lists/statuses.json", "owner_screen_name=ann&slug=friends&count=20&tweet_mode=extended"},
        {"list gap", [](auto& c) { c.getListTimelineWithListName("friends", "ann", 1, "3", "6"); }, "GET",
         "/1.1/lists/statuses.json", "owner_screen_name=ann&slug=friends&since_id=3&max_id=6&count=100&tweet_mode=extended"},
        {"likes between two ids", [](auto& c) { c.getFavoriteWithScreenName("ann", 1, "5", "9"); }, "GET",
         "/1.1/favorites/list.json", "screen_name=ann&since_id=5&max_id=9&count=100&tweet_mode=extended"},
        {"keyword search, space escaped", [](auto& c) { c.getResultsWithKeywordWithPage("two words", 1, ""); }, "GET",
         "/1.1/search/tweets.json", "result_type=recent&q=two%20words&count=50&tweet_mode=extended"},
        {"top search, later page", [](auto& c) { c.getSearchResultsTop("cats", 2, 100, "44"); }, "GET",
         "/1.1/search/tweets.json", "result_type=mixed&q=cats&count=100&max_id=44&tweet_mode=extended"},
        {"location search with phrase", [](auto& c) { c.getResultsWithLocationWithPageAndPhrase("1,2,5km", "tea", 2); },
         "GET", "/1.1/search/tweets.json", "q=tea&geocode=1,2,5km&count=20&page=2&tweet_mode=extended"},
        {"one tweet", [](auto& c) { c.getTweetById("42"); }, "GET", "/1.1/statuses/show.json",
         "id=42&tweet_mode=extended"},
        {"one tweet by the page engine", [](auto& c) { c.getStatusWithStatusId("42"); }, "GET",
         "/1.1/statuses/show/42.json", "count=50&tweet_mode=extended"},
        {"one message", [](auto& c) { c.getDirectMessagesWithId("43"); }, "GET", "/1.1/direct_messages/show.json",
         "id=43"},
        {"lookup", [](auto& c) { c.getTweetsWithIds("1,2", false); }, "POST", "/1.1/statuses/lookup.json",
         "id=1,2&tweet_mode=extended"},
        {"retweets of a tweet", [](auto& c) { c.getReTweetsOfTweet("42", 30); }, "GET", "/1.1/statuses/retweets/42.json",
         "count=30&tweet_mode=extended"},
        {"collection", [](auto& c) { c.getCollectionEntries("77"); }, "GET", "/1.1/collections/entries.json",
         "count=200&id=custom-77"},
        // Values taken from a link cannot add parameters to a signed request.
        {"a link's screen name with a query in it", [](auto& c) { c.getUserTimelineWithScreenName("ann&count=1", 1, ""); },
         "GET", "/1.1/statuses/user_timeline.json", "screen_name=ann%26count%3D1&count=50&tweet_mode=extended"},
        {"a link's collection id with a query in it", [](auto& c) { c.getCollectionEntries("77&x=1"); }, "GET",
         "/1.1/collections/entries.json", "count=200&id=custom-77%26x%3D1"},
        {"a list owner and name with queries in them",
         [](auto& c) { c.getListTimelineWithListName("f&x=1", "ann#", 1, ""); }, "GET", "/1.1/lists/statuses.json",
         "owner_screen_name=ann%23&slug=f%26x%3D1&count=20&tweet_mode=extended"},
        {"a link's tweet id with a query in it", [](auto& c) { c.getTweetById("42&x=1"); }, "GET",
         "/1.1/statuses/show.json", "id=42%26x%3D1&tweet_mode=extended"},
        {"configuration", [](auto& c) { c.getConfiguration(); }, "GET", "/1.1/help/configuration.json", ""},
        {"trends", [](auto& c) { c.getTrends(); }, "GET", "/1.1/trends/current.json", ""},
        {"saved searches", [](auto& c) { c.getSavedSearches(); }, "GET", "/1.1/saved_searches/list.json", ""},
        {"places", [](auto& c) { c.getPlaces("51.5", "-0.12", true); }, "GET", "/1.1/geo/search.json",
         "granularity=poi&lat=51.5&long=-0.12&max_results=10", false},
        {"relationship", [](auto& c) { c.friendshipShow("ann", "bob"); }, "GET", "/1.1/friendships/show.json",
         "source_screen_name=ann&target_screen_name=bob", false},
        {"retweet", [](auto& c) { c.retweet("42"); }, "POST", "/1.1/statuses/retweet/42.json", "", false},
        {"like", [](auto& c) { c.createFavoriteWithID("42"); }, "POST", "/1.1/favorites/create.json", "id=42", false},
        {"unlike", [](auto& c) { c.destroyFavoriteWithID("42"); }, "POST", "/1.1/favorites/destroy.json", "id=42",
         false},
        {"delete", [](auto& c) { c.destroyWithID("42"); }, "POST", "/1.1/statuses/destroy/42.json", "", false},
        {"unfollow", [](auto& c) { c.destroyFriendShipWithScreenName("ann"); }, "POST", "/1.1/friendships/destroy.json",
         "screen_name=ann", false},
        {"save a search", [](auto& c) { c.createSearchWithQuery("a b"); }, "POST", "/1.1/saved_searches/create.json",
         "query=a%20b", false},
        {"tweet", [](auto& c) { c.post("hi there", "", "", "", "", "", true); }, "POST", "/1.1/statuses/update.json",
         "status=hi%20there", false},
        {"reply without mentions filled in",
         [](auto& c) {
             // Set inside the row, right before the post, because the flag does not outlast a
             // reply. The body must then carry the value false explicitly instead of leaving the
             // parameter out.
             c.setAutoPopulateReplyMetadata(false);
             c.post("hi", "", "42", "", "", "", true);
         },
         "POST", "/1.1/statuses/update.json", "status=hi&in_reply_to_status_id=42&auto_populate_reply_metadata=false",
         false},
        {"a quote is never a reply", [](auto& c) { c.post("hi", "q", "42", "", "", "", true); }, "POST",
         "/1.1/statuses/update.json", "status=hi&attachment_url=q", false},
        {"latitude 0 is no position", [](auto& c) { c.post("hi", "", "", "", "0", "7", false); }, "POST",
         "/1.1/statuses/update.json", "status=hi", false},
        {"hidden position, exclude list, three media",
         [](auto& c) { c.postWithMedia({"m1", "m2", "m3"}, "hi", "", "", "12", "51.5", "7", false); }, "POST",
         "/1.1/statuses/update.json",
         "lat=51.5&long=7&status=hi&display_coordinates=false&exclude_reply_user_ids=12&media_ids=m1,m2,m3", false},
        {"reply at a shown position",
         [](auto& c) {
             // Setting the flag explicitly makes the expected true in the body independent of the
             // state in which the pool lent this client.
             c.setAutoPopulateReplyMetadata(true);
             c.post("hi", "", "42", "", "51.5", "7", true);
         },
         "POST", "/1.1/statuses/update.json",
         "lat=51.5&long=7&status=hi&in_reply_to_status_id=42&auto_populate_reply_metadata=true", false},
        {"tweet at a place", [](auto& c) { c.postAtPlace("hi", "", "", "", "p1"); }, "POST", "/1.1/statuses/update.json",
         "wrap_links=true&status=hi&place_id=p1&source=Corvana", false},
        {"reply with media at a place",
         [](auto& c) {
             // The same flag goes through the other posting path here, where media and a place are
             // combined; the parameter has to stand before place_id and media_ids.
             c.setAutoPopulateReplyMetadata(true);
             c.postWithMediaAtPlace({"m1"}, "hi", "", "42", "", "p1");
         },
         "POST", "/1.1/statuses/update.json",
         "status=hi&in_reply_to_status_id=42&auto_populate_reply_metadata=true&place_id=p1&media_ids=m1", false},
        {"legacy message, first media id only",
         [](auto& c) { c.postDirectMessageWithMedia({"m1", "m2"}, "hi you", "ann"); }, "POST",
         "/1.1/direct_messages/new.json", "wrap_links=true&screen_name=ann&text=hi%20you&source=Corvana&media_id=m1",
         false},
        {"legacy message without media", [](auto& c) { c.postDirectMessageWithMedia({}, "hi", "ann"); }, "POST",
         "/1.1/direct_messages/new.json", "wrap_links=true&screen_name=ann&text=hi&source=Corvana", false},
        {"proxy root", [](auto& c) { c.getFriendsTimelineWithPage(1, ""); }, "GET",
         "/proxy/statuses/home_timeline.json", "count=50&tweet_mode=extended", true,
         [&] { defaults.setObject(kit::Value(server.url("/proxy")), "proxyTwitter"); }},
        {"search keeps its own root", [](auto& c) { c.getResultsWithKeywordWithPage("x", 2); }, "GET",
         "/1.1/search/tweets.json", "result_type=recent&q=x&count=50&page=2&tweet_mode=extended", true,
         [&] { defaults.setObject(kit::Value(server.url("/proxy")), "proxyTwitter"); }},
    };
    // Rows share the server, the delegate and the defaults, so each pass first clears what the
    // pass before may have left.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Without these removals a row's setup would leak into its successors: the row after the
        // alt text one expects no include_ext_alt_text, and a leftover proxy root would change the
        // path of the rows that follow it.
        defaults.removeObjectForKey("extAltText");
        defaults.removeObjectForKey("proxyTwitter");
        // Keeps the page sizes in the table independent of a stored setting. Rows without an id
        // expect count=50 on several timelines, while the list row keeps its own 20.
        defaults.setInteger(1, "fetchCount");
        if (tc.setup) tc.setup();
        // The wait below counts every "end" in this list. An entry left from the previous row
        // would satisfy it at once, before the new request had been answered.
        delegate->events.clear();
        // The server keeps the requests of all rows, so the check needs the count from before this
        // one.
        const size_t before = server.requestCount();

        // Nothing new: the end alone reports it.
        server.route(tc.method, tc.path, Reply::text(304, ""));
        // Borrowed only now, with the settings and the route in place, so nothing the client reads
        // while it is being lent or called can predate them.
        auto client = borrow();
        tc.call(*client);
        // A row that does not end in time stops the whole table, since the checks after it would
        // look at a request that may not have arrived.
        ASSERT_TRUE(runUntilEnds(1));

        auto requests = server.requests();
        // Exactly one more request: a repeat after the 304 or an extra call would show here. It
        // also guarantees that the last entry, read next, belongs to this row.
        ASSERT_EQ(requests.size(), before + 1);
        const auto& r = requests.back();
        EXPECT_EQ(r.method, tc.method);
        EXPECT_EQ(r.path, tc.path);
        // Parameters travel in the query of a GET and in the body of a POST; the lookup row is a
        // read that uses the body.
        EXPECT_EQ(r.method == "GET" ? r.query : r.body, tc.queryOrBody);
        // Checks the signature against the request as it arrived, so a parameter escaped one way
        // for signing and another way for sending fails here. The base string is printed to show
        // what the server signed.
        EXPECT_TRUE(server.verifyOAuth(r)) << FakeServer::oauthSignatureBaseString(r);
        // The full list is compared, so a stray "messages" or "failed" report for an answer
        // without content would fail the row.
        const std::vector<std::string> expected =
            tc.begins ? std::vector<std::string>{"begin", "end"} : std::vector<std::string>{"end"};
        EXPECT_EQ(delegate->events, expected);
        // A 304 means nothing has changed and must not reach the user as an error.
        EXPECT_TRUE(toasts->errors.empty());
        // By the time the end has been seen the client must be back in the pool. A request that
        // kept its client would leave this count at 1 and spoil the rows after it.
        EXPECT_EQ(lent(), 0);
    }
}

// Runs a search and then a retweet and reads the client's flags while each answer is delivered.
// Afterwards would be too late, because a client that has returned to the pool has its flags
// cleared.
TEST_F(TwitterClientTest, RequestFlagsDescribeOnlyTheLatestRequest) {
    server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":[]})"), true);
    server.route("POST", "/1.1/statuses/retweet/1.json", Reply::json(tweetJson("2")), true);
    bool searchSeen = false, retweetSeen = false;
    // The passed text as each answer's requester reads it: while its answer is being heard.
    std::vector<std::string> passedAtAnswer;
    // Extends the recorder by one callback. It still calls the base version, so the event list
    // compared at the end stays complete.
    struct Probe : RecordingDelegate {
        // These point at locals of the test body, which are declared before the probe and outlive
        // the run loop calls that write through them.
        bool* search;
        bool* retweet;
        std::vector<std::string>* passed;
        void twitterClientSucceededMessages(const Client& c, const std::optional<Messages>& m) override {
            RecordingDelegate::twitterClientSucceededMessages(c, m);
            // Both flags are tested together, so a flag left over from the other kind of request
            // keeps the matching bool false.
            if (c->isSearch() && !c->requestRetweet()) *search = true;
            if (!c->isSearch() && c->requestRetweet()) *retweet = true;
            passed->push_back(c->passedString());
        }
    };
    auto probe = std::make_shared<Probe>();
    probe->search = &searchSeen;
    probe->retweet = &retweetSeen;
    probe->passed = &passedAtAnswer;
    // Must come before borrow(), which hands the client whatever the fixture's delegate is at that
    // moment. The waiting helper counts the ends of this same object.
    delegate = probe;

    auto client = borrow();
    client->getResultsWithKeywordWithPage("cats", 1, "", "typed text");
    ASSERT_TRUE(runUntilEnds(1));
    // Borrowed again, as a new requester would do it, since the search's end gave the first client
    // back. The text passed with the search must not come along.
    client = borrow();
    // Moved to false on purpose, so that finding it true after the reply proves that it was put
    // back.
    client->setAutoPopulateReplyMetadata(false);
    client->retweet("1");
    // Two, not one: the events are not cleared between the requests, so the search's end is still
    // in the list.
    ASSERT_TRUE(runUntilEnds(2));
    EXPECT_TRUE(searchSeen);
    EXPECT_TRUE(retweetSeen);
    // The search's text belongs to the search: the retweet, borrowed after it, carries none.
    EXPECT_EQ(passedAtAnswer, (std::vector<std::string>{"typed text", ""}));
    // Every reply puts it back, so a poster sets it before each post.
    EXPECT_TRUE(client->autoPopulateReplyMetadata());
    // The empty statuses array gives "messages:0" and the single tweet answering the retweet gives
    // "messages:1". The retweet reports no begin.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"begin", "messages:0", "end", "messages:1", "end"}));
}

// The real way back: the reply's end returns the client, which then keeps neither the screen,
// nor the account it acted for, nor the kind of request it ran.
TEST_F(TwitterClientTest, AClientBackInThePoolKeepsNoScreenAccountOrFlags) {
    server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":[]})"));
    auto client = borrow();
    // Acts for the account that the fixture's token source knows under "2", so there is an account
    // to forget once the request ends.
    client->setUserId("2");
    client->getResultsWithKeywordWithPage("cats", 1, "", "typed text");
    ASSERT_TRUE(runUntilEnds(1));
    // Confirms that the client has gone back before its state is inspected; otherwise the checks
    // below would describe a client still at work.
    ASSERT_EQ(lent(), 0);

    // Watches the delegate without keeping it alive. Once the fixture drops its own pointer, the
    // object can live on only if someone else, such as the client, still owns it. After this
    // reset, borrow() and runUntilEnds() must not be used here without a new delegate.
    std::weak_ptr<RecordingDelegate> screen = delegate;
    delegate.reset();
    EXPECT_TRUE(screen.expired());
    // The local pointer keeps the client readable although it is back in the pool.
    EXPECT_FALSE(client->delegate());
    EXPECT_EQ(client->userId(), "");
    EXPECT_FALSE(client->isSearch());
    EXPECT_FALSE(client->parseResultJSON());
    EXPECT_EQ(client->passedString(), "");
    // The pool lends the same object again, so the cleared state checked above is what the next
    // requester gets.
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(), client);
}

}  // namespace
