/*
 * Drives QMBRTwitterUserClient against a local HTTP server and checks both ends: the requests that
 * go out and what the delegate is told when a reply comes in. A typical test sets a route, borrows
 * a client from the shared pool, starts one call and runs the main run loop until the callback has
 * been recorded and the client is back. The pool lends the same client again, so its results are
 * copied during the callback and not read afterwards. Routes have to be in place before the call
 * that needs them, and calls run one after another so that recorded calls and server requests line
 * up by index.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRAccount.h"
#include "model/QMBRUser.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRSuggestedCategory.h"
#include "net/QMBRTwitterUserClient.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestData.h"

using namespace corvana::testing;

namespace {

const OAuthCredentials kCurrent = SignedInFixture::credentials();

// Records which callback a reply reached and what the client held at that moment.
class RecordingUserDelegate : public QMBRTwitterUserClientDelegate {
public:
    // Holds plain copies, so a record stays valid after the client has gone on to another request.
    // The payload is filled only by the two callbacks that bring one, the id list and the
    // dictionary; otherwise it keeps its default value.
    struct Call {
        std::string kind;
        std::vector<std::string> screenNames;
        std::vector<std::string> categories;
        std::string returnText, nextCursor, previousCursor;
        kit::Value payload;
    };
    // In order of arrival. The tests wait for one callback before starting the next call, so
    // calls[i] belongs to the i-th call.
    std::vector<Call> calls;
    // Answers respondsTo for both optional callbacks at once. Set to false, the client must treat
    // them as not implemented although the methods exist here.
    bool optionalMethods = true;

    // Must run inside the callback, while the client still holds this reply's results. Users are
    // reduced to their screen names and categories to "name/slug", which is the form the expected
    // lists use.
    Call snapshot(QMBRTwitterUserClient& c, std::string kind, kit::Value payload = {}) {
        // The values follow the order in which Call declares its members. The three strings from
        // the client share one type, so swapping two of them would still compile and put a cursor
        // in the place of the return text.
        Call call{std::move(kind), {}, {}, c.returnText(), c.nextCursor(), c.previousCursor(), std::move(payload)};
        for (const auto& u : c.users()) call.screenNames.push_back(u->screen_name());
        for (const auto& cat : c.categories()) call.categories.push_back(cat->name() + "/" + cat->slug());
        return call;
    }
    void twitterUserClientSucceeded(QMBRTwitterUserClient& c) override { calls.push_back(snapshot(c, "succeeded")); }
    void twitterUserClientFailed(QMBRTwitterUserClient& c) override { calls.push_back(snapshot(c, "failed")); }
    void twitterUserClientSucceededWithIdList(QMBRTwitterUserClient& c, const kit::Value& ids) override {
        calls.push_back(snapshot(c, "idList", ids));
    }
    void twitterUserClientSucceededWithDictionary(QMBRTwitterUserClient& c, const kit::Value& d) override {
        calls.push_back(snapshot(c, "dictionary", d));
    }
    // The argument is ignored: the switch applies to whichever optional method the client asks
    // about.
    bool respondsTo(Optional) const override { return optionalMethods; }
};

// Adds to the signed-in network fixture a profile server address, a fixed screen and a recording
// delegate. The test framework builds a new fixture object for each test, so every test starts
// with an empty list of calls.
class UserClientTest : public SignedInNetTest {
protected:
    // The base goes first because the server's port is read right after it.
    void SetUp() override {
        SignedInNetTest::SetUp();
        // Another authority on the same server: the profile server is not a Twitter host.
        kit::deployment::setOverride("corvana.profileBase", "http://localhost:" + std::to_string(server.port()));
        // Fixed values keep the results independent of the machine's own screen.
        // DeviceInfo::current() is shared by the process, which is why TearDown resets it.
        kit::DeviceInfo::current().setScreenSize(1024, 768);
        kit::DeviceInfo::current().setScreenScale(2);
    }
    // Undoes the set-up in reverse order, the screen first and the base last.
    void TearDown() override {
        kit::DeviceInfo::current().reset();
        SignedInNetTest::TearDown();
    }

    // A pooled client with the recording delegate, as a screen borrows one.
    std::shared_ptr<QMBRTwitterUserClient> borrow() {
        // The delegate is set on every loan because the pool may return a client used before, and
        // because a test may have put another delegate in the fixture's field.
        auto c = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
        c->setDelegate(delegate);
        return c;
    }
    // Here n is the total since the start of the test, not the number of new calls. The count of
    // callbacks alone is not enough: a client may still be out when its callback arrives, and the
    // next borrow() would then get a different one. The tests that rely on one client being lent
    // again need both conditions. The 20 bounds the wait, and callers assert on the result.
    bool waitForCalls(size_t n) {
        return kit::RunLoop::main().runUntil(
            [&] {
                return delegate->calls.size() >= n &&
                       QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterUserClient::kPoolType) == 0;
            },
            20);
    }
    // Shared, so a test can read the recorded calls whatever becomes of the client. A test that
    // needs more from the callback replaces it before calling borrow().
    std::shared_ptr<RecordingUserDelegate> delegate = std::make_shared<RecordingUserDelegate>();
};

// Gives the path as the server sees it, so api("users/show.json") is "/1.1/users/show.json". The
// proxy test spells its path out because the proxy base has no version part.
std::string api(const std::string& path) { return "/1.1/" + path; }

// Covers the request side only; how replies are read is tested further down. Each row starts one
// method and states the exact request it must produce.
TEST_F(UserClientTest, EveryRequestGoesOutSignedWithItsMethodPathAndParameters) {
    // Query and body are compared as raw text, so the order of the parameters and their encoding
    // matter as well as their values. A GET row leaves the body empty and a POST row leaves the
    // query empty.
    struct Case {
        std::function<void(QMBRTwitterUserClient&)> start;
        std::string method, path, query, body;
    };
    // A page number is sent only above 1: page 3 of a search adds "&page=3", page 1 adds nothing.
    // The two list methods ignore their first argument and send the signed-in name "me".
    // updateLocation takes a finished "name=value" pair as its body, while updateProfile encodes
    // its values itself, so "50% off" becomes "50%25%20off". The commas of the lookup lists stay
    // unencoded.
    const std::vector<Case> cases = {
        {[](auto& c) { c.getUserInfo("alice"); }, "GET", api("users/show.json"), "screen_name=alice", ""},
        {[](auto& c) { c.getUsersWithQuery("a b&c", 1); }, "GET", api("users/search.json"), "per_page=20&q=a%20b%26c", ""},
        {[](auto& c) { c.getUsersWithQuery("x", 3); }, "GET", api("users/search.json"), "per_page=20&q=x&page=3", ""},
        {[](auto& c) { c.getFollowersWithScreenNamePage("alice", 2); }, "GET", api("statuses/followers.json"),
         "screen_name=alice&page=2", ""},
        {[](auto& c) { c.getFollowersWithScreenNameCursor("alice", "-1"); }, "GET", api("followers/list.json"),
         "count=200&screen_name=alice&cursor=-1", ""},
        {[](auto& c) { c.getFollowingsWithScreenNamePage("alice", 1); }, "GET", api("statuses/friends.json"),
         "screen_name=alice", ""},
        {[](auto& c) { c.getFollowingsWithScreenNameCursor("alice", "77"); }, "GET", api("friends/list.json"),
         "count=200&screen_name=alice&cursor=77", ""},
        {[](auto& c) { c.getRetweetsOfStatusId("42", "-1"); }, "GET", api("statuses/retweeters/ids.json"),
         "id=42&cursor=-1", ""},
        {[](auto& c) { c.lookupUsersByScreenName("a,b"); }, "POST", api("users/lookup.json"), "", "screen_name=a,b"},
        {[](auto& c) { c.getFollowingsWithList("1,2"); }, "POST", api("users/lookup.json"), "", "user_id=1,2"},
        {[](auto& c) { c.getMySuggestedUsers("5"); }, "GET", api("users/recommendations.json"),
         "pc=true&display_location=wtf-view-all-stream&algorithm=&connections=true&cursor=5", ""},
        {[](auto& c) { c.getSimilarUsers("alice"); }, "GET", api("users/recommendations.json"),
         "screen_name=alice&limit=20", ""},
        {[](auto& c) { c.getListMembers("ignored", "99", "-1"); }, "GET", api("lists/members.json"),
         "screen_name=me&list_id=99&cursor=-1", ""},
        {[](auto& c) { c.getListSubscribers("ignored", "99", "3"); }, "GET", api("lists/subscribers.json"),
         "screen_name=me&list_id=99&cursor=3", ""},
        {[](auto& c) { c.destroyBlockWithScreenName("bob"); }, "POST", api("blocks/destroy.json"), "", "screen_name=bob"},
        {[](auto& c) { c.changeRetweet(false, "bob"); }, "POST", api("friendships/update.json"), "",
         "screen_name=bob&retweets=false"},
        {[](auto& c) { c.createFriendShipWithScreenName("bob"); }, "POST", api("friendships/create.json"), "",
         "screen_name=bob"},
        {[](auto& c) { c.destroyFriendShipWithScreenName("bob"); }, "POST", api("friendships/destroy.json"), "",
         "screen_name=bob"},
        // (a, b) asks for the relationship of source b to target a.
        {[](auto& c) { c.getFriendShipsWithScreenName("target", "source"); }, "GET", api("friendships/show.json"),
         "source_screen_name=source&target_screen_name=target", ""},
        {[](auto& c) { c.createMuteWithScreenName("bob"); }, "POST", api("mutes/users/create.json"), "", "screen_name=bob"},
        {[](auto& c) { c.destroyMuteWithScreenName("bob"); }, "POST", api("mutes/users/destroy.json"), "", "screen_name=bob"},
        {[](auto& c) { c.getMutesWithCursor("-1"); }, "GET", api("mutes/users/list.json"), "cursor=-1", ""},
        {[](auto& c) { c.getBlocksWithCursor("8"); }, "GET", api("blocks/list.json"), "cursor=8", ""},
        {[](auto& c) { c.getBlocksWithPage(1); }, "GET", api("blocks/list.json"), "", ""},
        {[](auto& c) { c.getBlocksWithPage(2); }, "GET", api("blocks/list.json"), "page=2", ""},
        {[](auto& c) { c.getSuggestedUserCategories(); }, "GET", api("users/suggestions.json"), "", ""},
        {[](auto& c) { c.getSuggestedUsers("sports"); }, "GET", api("users/suggestions/sports.json"), "", ""},
        {[](auto& c) { c.getFollowerRequests(); }, "GET", api("friendships/incoming.json"), "", ""},
        {[](auto& c) { c.updateLocation("location=Paris"); }, "POST", api("account/update_profile.json"), "",
         "location=Paris"},
        {[](auto& c) { c.updateProfile("Al & Co", "http://a.example/x?y=1", "Zürich", "50% off"); }, "POST",
         api("account/update_profile.json"), "",
         "url=http%3A%2F%2Fa.example%2Fx%3Fy%3D1&name=Al%20%26%20Co&location=Z%C3%BCrich&description=50%25%20off"},
        {[](auto& c) { c.updateProfileDescription("hi!"); }, "POST", api("account/update_profile.json"), "",
         "description=hi%21"},
    };
    // An empty array is enough here, as it does not count as a failure for any of these methods.
    // Several rows share a path and simply set the same route again.
    for (const auto& c : cases) server.route(c.method, c.path, Reply::json("[]"), true);

    // One call at a time: the checks below pair request i with case i, which holds only if no two
    // requests overlap.
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].start(*borrow());
        ASSERT_TRUE(waitForCalls(i + 1)) << cases[i].path;
    }
    auto requests = server.requests();
    // Asserted before the loop, which indexes the requests by case. A method that sent two
    // requests, or none, would shift all later pairs.
    ASSERT_EQ(requests.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path + "?" + cases[i].query);
        EXPECT_EQ(requests[i].method, cases[i].method);
        EXPECT_EQ(requests[i].path, cases[i].path);
        EXPECT_EQ(requests[i].query, cases[i].query);
        EXPECT_EQ(requests[i].body, cases[i].body);
        EXPECT_TRUE(server.verifyOAuth(requests[i]));
        // Only a failure is ruled out, since some methods may answer through an optional callback
        // instead of the plain success.
        EXPECT_NE(delegate->calls[i].kind, "failed");
    }
}

// These two calls go to the address set in SetUp, outside the Twitter API. The account is signed
// in, so the missing Authorization header is a decision about the host and not a lack of
// credentials.
TEST_F(UserClientTest, RecentFollowersAndLikesGoUnsignedToTheProfileServer) {
    server.route("GET", "/profiles/follows.php",
                 Reply::json(R"({"users":[{"screen_name":"ann","name":"Ann","tweet":"hello there",)"
                             R"("profile_image_url_https":"https://img.example/ann_normal.png"},)"
                             R"({"screen_name":"ben","name":"Ben","tweet":null}]})"));
    server.route("GET", "/profiles/favorites.php", Reply::json(R"({"users":[]})"));
    borrow()->getRecentFollowers("me");
    ASSERT_TRUE(waitForCalls(1));
    // The name goes into the query percent-encoded.
    borrow()->getRecentFavorites("m\u00e9&x");
    ASSERT_TRUE(waitForCalls(2));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/profiles/follows.php?screen_name=me");
    // The letter é is the two bytes C3 A9 in UTF-8, and the & is encoded too; left as it is, it
    // would end the value and start another parameter.
    EXPECT_EQ(requests[1].target, "/profiles/favorites.php?screen_name=m%C3%A9%26x");
    // The signature travels in this header, so its absence shows that nothing of the account's
    // sign-in goes to the profile server.
    for (const auto& r : requests) EXPECT_FALSE(r.header("Authorization"));

    ASSERT_EQ(delegate->calls[0].kind, "succeeded");
    EXPECT_EQ(delegate->calls[0].screenNames, (std::vector<std::string>{"ann", "ben"}));
    // An empty list is no answer at all.
    EXPECT_EQ(delegate->calls[1].kind, "failed");
}

TEST_F(UserClientTest, RecentUsersRepliesAreReadAsJsonWhateverTheirSpacingOrKeyOrder) {
    // An empty list of users stands for a reply that must fail, so a row cannot expect a success
    // without users. That fits the rule that an empty answer is a failure here.
    struct Case {
        std::string name, body;
        std::vector<std::string> users;  // empty: the reply fails
    };
    // The users must be a list directly under the top-level object. The escaped marker in "note"
    // is part of a string value and must not be taken for the key. In the row cut short, ann's
    // record is complete but the list and the outer object are never closed; the whole reply fails
    // and she is not delivered.
    const std::vector<Case> cases = {
        {"compact", R"({"users":[{"screen_name":"ann"}]})", {"ann"}},
        {"spaced and broken over lines", "{\n  \"users\" : [ { \"screen_name\" : \"ann\" } ]\n}", {"ann"}},
        {"users after another key", R"({"count":2,"users":[{"screen_name":"ann"},{"screen_name":"ben"}]})", {"ann", "ben"}},
        {"the marker text inside a string only", R"({"note":"{\"users\":","list":[{"screen_name":"ann"}]})", {}},
        {"users is not a list", R"({"users":{"screen_name":"ann"}})", {}},
        {"a bare list", R"([{"users":[{"screen_name":"ann"}]}])", {}},
        {"cut short", R"({"users":[{"screen_name":"ann"})", {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Setting the route again replaces the reply, so every row can use the same path and the
        // same call.
        server.route("GET", "/profiles/follows.php", Reply::json(cases[i].body));
        borrow()->getRecentFollowers("me");
        ASSERT_TRUE(waitForCalls(i + 1));
        const auto& call = delegate->calls[i];
        EXPECT_EQ(call.kind, cases[i].users.empty() ? "failed" : "succeeded");
        EXPECT_EQ(call.screenNames, cases[i].users);
    }
}

TEST_F(UserClientTest, RecentFollowerRecordsCarryTheTweetAndTheLargerAvatar) {
    std::shared_ptr<QMBRUser> ann;
    // Recorded calls keep only screen names, so this delegate also holds on to the first user
    // object itself. The shared pointer keeps the user alive after the client has let go of its
    // list.
    struct Keep : RecordingUserDelegate {
        std::shared_ptr<QMBRUser>* out;
        void twitterUserClientSucceeded(QMBRTwitterUserClient& c) override {
            *out = c.users().at(0);
            // The base still records the call; without that, waitForCalls would never see it and
            // would run into its limit.
            RecordingUserDelegate::twitterUserClientSucceeded(c);
        }
    };
    // The target pointer has to be set before the request starts, because the callback writes
    // through it. Storing the object in the fixture's field makes borrow() hand it to the client
    // and waitForCalls count its calls.
    auto keep = std::make_shared<Keep>();
    keep->out = &ann;
    delegate = keep;
    server.route("GET", "/profiles/follows.php",
                 Reply::json(R"({"users":[{"screen_name":"ann","name":"Ann","tweet":"hello there",)"
                             R"("profile_image_url_https":"https://img.example/ann_normal.png"}]})"));
    borrow()->getRecentFollowers("me");
    ASSERT_TRUE(waitForCalls(1));
    // Stops here if the callback never came, as the lines below dereference the user.
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->name(), "Ann");
    // The profile server sends a tweet and no description, and the tweet's text is put in the
    // description's place.
    EXPECT_EQ(ann->description(), "hello there");
    EXPECT_EQ(ann->profile_image_url(), "https://img.example/ann_bigger.png");
}

// What a reply means depends on its form and on the method that asked: an array from the
// recommendations yields users, an array from the suggestions yields categories. The rows run
// through the same pooled client, so anything left over from an earlier row would show up in a
// later one.
TEST_F(UserClientTest, RepliesAreReadByTheirFormAndTheRequestsMode) {
    const std::string alice = R"({"id_str":"1","screen_name":"alice","name":"A"})";
    const std::string bob = R"({"id_str":"2","screen_name":"bob","name":"B"})";
    struct Case {
        std::string name;
        std::function<void(QMBRTwitterUserClient&)> start;
        std::string method, path;
        Reply reply;
        std::string kind;
        std::vector<std::string> users;
        std::string returnText;
        // Defaults to empty so that rows without categories can leave it out; the loop compares
        // categories only for rows that name some.
        std::vector<std::string> categories = {};
    };
    // The return text tells cases apart that look alike otherwise. A refused follow gives its
    // status "403", while the 500 on a user lookup gives nothing. An empty array, or the bare
    // value true, is a success without users whose text is passed on. A changed retweet setting is
    // reported as "RTChanged". A reply that is neither JSON nor XML still succeeds, but with no
    // text.
    const std::vector<Case> cases = {
        {"refused follow", [](auto& c) { c.createFriendShipWithScreenName("x"); }, "POST", api("friendships/create.json"),
         Reply::json(R"({"errors":[]})", 403), "failed", {}, "403"},
        {"server error", [](auto& c) { c.getUserInfo("x"); }, "GET", api("users/show.json"), Reply::json("{}", 500), "failed", {}, ""},
        {"one user", [](auto& c) { c.getUserInfo("alice"); }, "GET", api("users/show.json"), Reply::json(alice), "succeeded",
         {"alice"}, ""},
        {"user array", [](auto& c) { c.lookupUsersByScreenName("alice,bob"); }, "POST", api("users/lookup.json"),
         Reply::json("[" + alice + "," + bob + "]"), "succeeded", {"alice", "bob"}, ""},
        {"empty array is handed over as text", [](auto& c) { c.lookupUsersByScreenName("nobody"); },
         "POST", api("users/lookup.json"), Reply::json("[]"), "succeeded", {}, "[]"},
        {"elements holding a user", [](auto& c) { c.getMySuggestedUsers("-1"); }, "GET", api("users/recommendations.json"),
         Reply::json(R"([{"user":)" + alice + R"(},{"user":)" + bob + "}]"), "succeeded", {"alice", "bob"}, ""},
        {"token elements", [](auto& c) { c.getMySuggestedUsers("-1"); }, "GET", api("users/recommendations.json"),
         Reply::json(R"([{"token":"t","user":)" + bob + "}]"), "succeeded", {"bob"}, ""},
        {"category users", [](auto& c) { c.getSuggestedUsers("sports"); }, "GET", api("users/suggestions/sports.json"),
         Reply::json(R"({"slug":"sports","name":"Sports","users":[)" + bob + "]}"), "succeeded", {"bob"}, ""},
        {"categories", [](auto& c) { c.getSuggestedUserCategories(); }, "GET", api("users/suggestions.json"),
         Reply::json(R"([{"name":"Sports","slug":"sports","size":20},{"name":"Music","slug":"music"}])"), "succeeded",
         {}, "", {"Sports/sports", "Music/music"}},
        {"categories in XML", [](auto& c) { c.getSuggestedUserCategories(); }, "GET", api("users/suggestions.json"),
         Reply::text(200,
                     "<suggestions><category><name>Art &amp; Design</name><slug>art-design</slug><size>3</size>"
                     "</category><category><name>Tech</name><slug>tech</slug></category></suggestions>",
                     "application/xml"),
         "succeeded", {}, "", {"Art & Design/art-design", "Tech/tech"}},
        {"retweet setting", [](auto& c) { c.changeRetweet(true, "bob"); }, "POST", api("friendships/update.json"),
         Reply::json(R"({"relationship":{}})"), "succeeded", {}, "RTChanged"},
        {"unrecognised object", [](auto& c) { c.createMuteWithScreenName("bob"); }, "POST", api("mutes/users/create.json"),
         Reply::json(R"(true)"), "succeeded", {}, "true"},
        {"not JSON or XML", [](auto& c) { c.getUserInfo("x"); }, "GET", api("users/show.json"), Reply::text(200, "ok"),
         "succeeded", {}, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        server.route(cases[i].method, cases[i].path, cases[i].reply, true);
        cases[i].start(*borrow());
        ASSERT_TRUE(waitForCalls(i + 1));
        const auto& call = delegate->calls[i];
        EXPECT_EQ(call.kind, cases[i].kind);
        EXPECT_EQ(call.screenNames, cases[i].users);
        EXPECT_EQ(call.returnText, cases[i].returnText);
        if (!cases[i].categories.empty()) {
            EXPECT_EQ(call.categories, cases[i].categories);
        }
    }
    // Each reply gave the client back exactly once: one idle client served every request.
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().idleClientCount(), 1u);
}

// Cursors belong to one reply. Three requests follow each other here, with cursors, without and
// with again, so that a value carried over from the first would be seen in the second.
TEST_F(UserClientTest, CursorsComeFromPagesThatCarryThemAndNeverReachTheNextBorrower) {
    // The next cursor is above 2^53, so a reader that went through a double would change its last
    // digits. The check further down asks for all nineteen digits.
    server.route("GET", api("followers/list.json"),
                 Reply::json(R"({"users":[{"id_str":"1","screen_name":"alice"},{"id_str":"2","screen_name":"bob"}],)"
                             R"("next_cursor":1489467234237774933,"next_cursor_str":"1489467234237774933",)"
                             R"("previous_cursor":-3,"previous_cursor_str":"-3"})"),
                 true);
    server.route("GET", api("users/show.json"), Reply::json(R"({"id_str":"3","screen_name":"carol"})"), true);
    // The fixture is dereferenced directly, so the test needs that file to be present.
    server.route("GET", api("blocks/list.json"), Reply::text(200, *readFixture("tweets/users.xml"), "text/xml"), true);

    // Kept only to compare with the next loan.
    auto client = borrow();
    client->getFollowersWithScreenNameCursor("me", "-1");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(delegate->calls[0].screenNames, (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(delegate->calls[0].nextCursor, "1489467234237774933");
    EXPECT_EQ(delegate->calls[0].previousCursor, "-3");

    // The pool lends the same client again: a reply without cursors does not hand on the last list's.
    auto again = borrow();
    // The following checks rest on this: had the pool lent a new client, empty cursors would prove
    // nothing about clearing the old ones.
    EXPECT_EQ(again, client);
    again->getUserInfo("carol");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(delegate->calls[1].screenNames, (std::vector<std::string>{"carol"}));
    EXPECT_EQ(delegate->calls[1].nextCursor, "");
    EXPECT_EQ(delegate->calls[1].previousCursor, "");

    // An XML page: the reader's users and cursors.
    borrow()->getBlocksWithCursor("-1");
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(delegate->calls[2].screenNames, (std::vector<std::string>{"dougw", "second"}));
    EXPECT_EQ(delegate->calls[2].nextCursor, "1374004777531007833");
    EXPECT_EQ(delegate->calls[2].previousCursor, "-1374004777531007833");
}

// Two requests have a callback of their own beside the plain success. The first half has the
// delegate implement both, the second half neither.
TEST_F(UserClientTest, RetweetersAndRelationshipGoToTheirOptionalCallbacksOnlyWhenImplemented) {
    server.route("GET", api("statuses/retweeters/ids.json"),
                 Reply::json(R"({"ids":[11,12],"next_cursor_str":"9","previous_cursor_str":"0"})"), true);
    server.route("GET", api("friendships/show.json"),
                 Reply::json(R"({"relationship":{"source":{"following":true},"target":{"following":false}}})"), true);

    borrow()->getRetweetsOfStatusId("42", "-1");
    ASSERT_TRUE(waitForCalls(1));
    // The kind is asserted first because the payload is empty for the plain callbacks, and the
    // size is asserted next because the second element is read by index.
    ASSERT_EQ(delegate->calls[0].kind, "idList");
    ASSERT_EQ(delegate->calls[0].payload.size(), 2u);
    EXPECT_EQ(delegate->calls[0].payload.at(1).getInt(), 12);
    // The id list is handed over as an argument, while its cursor is read from the client as for
    // lists of users.
    EXPECT_EQ(delegate->calls[0].nextCursor, "9");

    borrow()->getFriendShipsWithScreenName("b", "a");
    ASSERT_TRUE(waitForCalls(2));
    ASSERT_EQ(delegate->calls[1].kind, "dictionary");
    // The payload is what stood inside "relationship", since source is found at its top level.
    EXPECT_EQ(delegate->calls[1].payload["source"]["following"].getBool(), true);

    // Without the optional methods nothing is delivered, and the client still goes back.
    delegate->optionalMethods = false;
    // No callback will come, so waitForCalls cannot be used; the test watches the server and the
    // pool instead.
    borrow()->getRetweetsOfStatusId("42", "-1");
    borrow();  // a second borrower gets a new client while the first is out
    // Two requests went out before, so the third is this one. Waiting for it first makes sure that
    // the call really reached the server.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.requestCount() == 3; }, 20));
    // The second borrower never starts a request and stays active. The count therefore comes down
    // to 1, not 0, when the first client goes back.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterUserClient::kPoolType) == 1;
        },
        20));
    // Checked only after the client has gone back, when a callback for this request would already
    // have been recorded.
    EXPECT_EQ(delegate->calls.size(), 2u);
}

// The lists drop a blocked user's rows on the announcement: it comes only once the service has done it.
TEST_F(UserClientTest, BlockAndSpamReportAnnounceTheBlockOnlyWhenTheServiceDidIt) {
    server.route("POST", api("blocks/create.json"), Reply::json("{}", 500), true);
    server.route("POST", api("users/report_spam.json"), Reply::json(R"({"id_str":"9","screen_name":"spammer"})"), true);
    std::vector<std::string> blocked;
    // Starts at a number that this test cannot reach, so that an announcement that never came
    // cannot pass for the expected 2.
    size_t callsWhenAnnounced = 99;
    // The observer writes to locals of this test. It also takes the number of callbacks recorded
    // so far, which fixes the order of announcement and callback.
    auto token = kit::NotificationCenter::defaultCenter().addObserver(this, "blockUser", [&](const kit::Notification& n) {
        blocked.push_back(*n.userInfo["screenName"].getString());
        callsWhenAnnounced = delegate->calls.size();
    });

    borrow()->createBlockWithScreenName("troll one");
    // Checked before the run loop turns, so it would catch an announcement made on sending the
    // request.
    EXPECT_TRUE(blocked.empty());
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(delegate->calls[0].kind, "failed");
    EXPECT_TRUE(blocked.empty());

    // A refusal in a 200 reply is a refusal too.
    server.route("POST", api("blocks/create.json"),
                 Reply::json(R"({"errors":[{"code":34,"message":"Sorry, that page does not exist."}]})"), true);
    borrow()->createBlockWithScreenName("troll one");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(delegate->calls[1].kind, "failed");
    EXPECT_TRUE(blocked.empty());

    borrow()->reportSpamWithScreenName("spammer");
    // As with the block, starting the report must not announce anything yet.
    EXPECT_TRUE(blocked.empty());
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(delegate->calls[2].kind, "succeeded");
    // The report of a spammer leads to the same blockUser announcement as a block, with the name
    // the request was made for.
    EXPECT_EQ(blocked, (std::vector<std::string>{"spammer"}));
    // The two failed blocks are already recorded. A count of 2 means that the third callback, the
    // success, had not been delivered when the announcement came.
    EXPECT_EQ(callsWhenAnnounced, 2u) << "announced before the requester hears of the success";

    // A later request of the same client announces nothing.
    server.route("POST", api("friendships/create.json"), Reply::json(R"({"id_str":"9","screen_name":"spammer"})"), true);
    // The reply has the same form as the spam report's, so only the kind of request can make the
    // difference. A name left waiting in the reused client would be announced a second time here.
    borrow()->createFriendShipWithScreenName("spammer");
    ASSERT_TRUE(waitForCalls(4));
    EXPECT_EQ(blocked.size(), 1u);
    auto requests = server.requests();
    // The blank in the name is sent as %20. Request 1 is the second block attempt, so the spam
    // report is request 2.
    EXPECT_EQ(requests[0].body, "screen_name=troll%20one");
    EXPECT_EQ(requests[2].body, "screen_name=spammer");
}

// A failure callback tells the user what the service said, or what the screen says where it said nothing.
TEST_F(UserClientTest, FailureTextIsTheServicesWords) {
    struct Case {
        const char* what;
        Reply reply;
        std::string expected;
    };
    // Built apart from the table because its headers have to be added one by one.
    Reply limited = Reply::json(R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})", 429);
    limited.headers.push_back({"x-rate-limit-limit", "900"});
    limited.headers.push_back({"x-rate-limit-remaining", "0"});
    // The reset is a moment in whole seconds since 1970, not a duration. 300 seconds from now make
    // the "about 5 minutes" of the expected text, and the limit of 900 appears in it as the number
    // of times.
    limited.headers.push_back({"x-rate-limit-reset", std::to_string(int64_t(kit::Date::now().timeIntervalSince1970()) + 300)});
    // The service's own words come first, and a 401 adds the advice to sign in again. A 401 or 503
    // without usable words has a fixed sentence of its own. Only the plain 500 page falls through
    // to the text passed in by the caller; its HTML is not shown.
    const std::vector<Case> cases = {
        {"a refusal with the service's message",
         Reply::json(R"({"errors":[{"code":50,"message":"User not found."}]})", 404), "User not found."},
        {"a refused sign-in", Reply::json(R"({"errors":[{"code":89,"message":"Invalid or expired token."}]})", 401),
         "Invalid or expired token. Sign in to this account again."},
        {"a 401 without words", Reply::text(401, "Unauthorized", "text/html"),
         "Twitter did not accept this account's sign-in. Sign in to this account again."},
        {"a spent rate limit, with its limit and reset", limited,
         "Your account has exceeded the rate limit. Users can only access this resource 900 times per interval. "
         "This will expire in about 5 minutes."},
        {"over capacity", Reply::text(503, "<html>busy</html>", "text/html"),
         "Twitter is over capacity, please try again shortly"},
        {"an error page says nothing", Reply::text(500, "<html>oops</html>", "text/html"), "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("GET", api("users/show.json"), c.reply);
        std::string text;
        // Asks for the text inside the callback, while the client still holds the failed reply. An
        // unexpected success writes a word too, so the wait ends and the comparison fails with a
        // readable value.
        struct Capture : QMBRTwitterUserClientDelegate {
            std::string* out;
            void twitterUserClientSucceeded(QMBRTwitterUserClient&) override { *out = "succeeded"; }
            void twitterUserClientFailed(QMBRTwitterUserClient& c) override { *out = c.failureText("fallback"); }
        };
        auto capture = std::make_shared<Capture>();
        capture->out = &text;
        // Goes to the pool directly because borrow() would set the recording delegate.
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
        client->setDelegate(capture);
        client->getUserInfo("nobody");
        // The text is new and empty in each round, so the first thing written to it ends the wait.
        // This works because every expected text is non-empty.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !text.empty(); }, 20));
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(UserClientTest, ProxyBaseWithoutTrailingSlashGetsOne) {
    // The stored base ends in "/proxy". Joined to the path without a slash it would give
    // "/proxyusers/show.json", which has no route.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(server.url("/proxy")), "proxyTwitter");
    server.route("GET", "/proxy/users/show.json", Reply::json(R"({"id_str":"1","screen_name":"alice"})"), true);
    borrow()->getUserInfo("alice");
    ASSERT_TRUE(waitForCalls(1));
    // The proxy base replaces the whole API base, version part included, while the query stays the
    // same.
    EXPECT_EQ(server.requests().at(0).target, "/proxy/users/show.json?screen_name=alice");
    EXPECT_EQ(delegate->calls[0].screenNames, (std::vector<std::string>{"alice"}));
}

TEST_F(UserClientTest, TransportFailureReachesFailedAndFreesTheClient) {
    // Points the client at a local port where no server is expected to listen, so the request
    // fails without any HTTP reply.
    kit::deployment::setOverride("twitter.apiBase", "http://127.0.0.1:1");
    borrow()->getUserInfo("alice");
    // Also covers the second half of the test's name: the wait succeeds only once no client of
    // this type is active.
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(delegate->calls[0].kind, "failed");
}

}  // namespace
