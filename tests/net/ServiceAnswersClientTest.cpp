// The clients against the service's real answers: writes ask for the tweet's whole form, a short-form
// tweet sets off no lookup of itself, and a refusal reaches the requester and the user with the
// service's own message.
#include <functional>
#include <nlohmann/json.hpp>

#include "model/QMBRUser.h"
#include "net/QMBRTwitterListClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "model/QMBRList.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"
#include "tests/support/TestData.h"

using namespace corvana::testing;

namespace {

using ServiceEvents = std::vector<std::string>;

// The service writes its replies without a blank between the tokens; the fixtures are laid out to be read.
std::string serviceAnswer(const std::string& name) {
    // A missing fixture is reported as a test failure and then replaced by the text "null", which
    // still parses, so the helper returns instead of throwing.
    auto text = readFixture("service/" + name);
    EXPECT_TRUE(text) << "missing fixture " << name;
    // Parsing and dumping again drops the blanks and line breaks of the laid-out fixture but keeps
    // its values.
    return nlohmann::json::parse(text.value_or("null")).dump();
}

// Joins the text without escaping, so a message must not contain a quote or a backslash. For code
// 34 and message "x" it gives {"errors":[{"code":34,"message":"x"}]}.
std::string errorBody(int code, const std::string& message) {
    return R"({"errors":[{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("}]})";
}

// Serves both as the message the server sends and as the text expected back, so the test also
// shows that a long message arrives uncut.
const std::string kLocked =
    "To protect our users from spam and other malicious activity, this account is temporarily locked. Please log in "
    "to https://twitter.com to unlock your account.";

// Walks through seven kinds of write and looks at the query string of each. A new write call
// belongs in this table, together with the path it posts to.
TEST_F(TwitterClientTest, WritesAskForTheWholeFormOfTheTweetTheyAnswerWith) {
    struct WriteCase {
        const char* name;
        std::function<void(QMBRTwitterClient&)> call;
        const char* path;
    } cases[] = {
        {"tweet", [](auto& c) { c.post("hi", "", "", "", "", "", true); }, "/1.1/statuses/update.json"},
        {"tweet with media", [](auto& c) { c.postWithMedia({"m1"}, "hi", "", "", "", "", "", true); },
         "/1.1/statuses/update.json"},
        {"tweet at a place", [](auto& c) { c.postAtPlace("hi", "", "", "", "p1"); }, "/1.1/statuses/update.json"},
        {"retweet", [](auto& c) { c.retweet("42"); }, "/1.1/statuses/retweet/42.json"},
        {"delete", [](auto& c) { c.destroyWithID("42"); }, "/1.1/statuses/destroy/42.json"},
        {"like", [](auto& c) { c.createFavoriteWithID("42"); }, "/1.1/favorites/create.json"},
        {"unlike", [](auto& c) { c.destroyFavoriteWithID("42"); }, "/1.1/favorites/destroy.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", c.path, Reply::json(tweetJson("42")), true);
        // The server and the delegate keep counting over the loop, so both totals are noted before
        // the call. One more end and exactly one more request must follow.
        const size_t before = server.requestCount();
        const size_t ends = delegate->ends();
        c.call(*borrow());
        ASSERT_TRUE(runUntilEnds(ends + 1));
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        // The whole query is compared, so the tweet's other parameters may not appear in the
        // address.
        EXPECT_EQ(requests.back().query, "tweet_mode=extended");
        // An OAuth signature covers the query parameters as well, so adding tweet_mode after
        // signing would fail here. On failure the signature base string is printed for comparison.
        EXPECT_TRUE(server.verifyOAuth(requests.back())) << FakeServer::oauthSignatureBaseString(requests.back());
    }
}

TEST_F(TwitterClientTest, AShortFormTweetOnAPageSetsOffNoLookupOfItself) {
    // The page holds a long tweet and a retweet, both in their short form, since each could tempt
    // the client to fetch the rest.
    server.route("GET", "/1.1/statuses/home_timeline.json",
                 Reply::json("[" + serviceAnswer("long_short.json") + "," + serviceAnswer("retweet_long_short.json") + "]"));
    // A lookup would be answered if it were sent, so it would show up as a second request in the
    // count below and not as some other failure.
    server.route("POST", "/1.1/statuses/lookup.json", Reply::json("[]"));
    borrow()->getFriendsTimelineWithPage(1, "");
    ASSERT_TRUE(runUntilEnds(1));
    // A follow-up request might start only after the end event, so the loop is drained before the
    // requests are counted.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->events, (ServiceEvents{"begin", "messages:2", "end"}));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(TwitterClientTest, TheShortFormAnswerToATweetIsDeliveredAsItsTweet) {
    server.route("POST", "/1.1/statuses/update.json", Reply::json(serviceAnswer("long_short.json")));
    borrow()->post("The morning train", "", "", "", "", "", true);
    ASSERT_TRUE(runUntilEnds(1));
    ASSERT_TRUE(delegate->messages && delegate->messages->size() == 1);
    const auto& tweet = (*delegate->messages)[0];
    // The id has 19 digits, more than a double can hold exactly, so a detour through a
    // floating-point number would change its last digits.
    EXPECT_EQ(tweet->statusId(), "1234567890123456789");
    // An absent id and an empty one are treated alike: either way the tweet must not point at an
    // embedded status.
    EXPECT_EQ(tweet->embeddedStatusId().value_or(""), "");
}

// Each refusal with the status the service sends it with.
struct RefusalCase {
    // Shown in the trace, so a failing row of the table can be recognised.
    const char* name;
    int status;
    int code;
    std::string message;
    bool timeline;  // a read (else a tweet)
    // Heading of the error toast. It follows the status for 400, 401, 403 and 404, while 422 gets
    // a heading named after the action that failed.
    const char* title;
    // Second line of the toast: the service's message, with advice to sign in again added for
    // codes 89 and 215.
    std::string detail;
};

TEST_F(TwitterClientTest, ARefusalReachesTheRequesterAndTheUserInTheServicesWords) {
    const std::vector<RefusalCase> cases = {
        {"no such page", 404, 34, "Sorry, that page does not exist.", true, "Not found", "Sorry, that page does not exist."},
        {"expired token", 401, 89, "Invalid or expired token.", false, "Not authorized",
         "Invalid or expired token. Sign in to this account again."},
        {"deleted tweet", 404, 144, "No status found with that ID.", false, "Not found", "No status found with that ID."},
        {"duplicate", 403, 187, "Status is a duplicate.", false, "Error 403 Forbidden", "Status is a duplicate."},
        {"bad authentication", 400, 215, "Bad Authentication data.", true, "Bad request",
         "Bad Authentication data. Sign in to this account again."},
        {"media ids", 400, 324, "The validation of media ids failed.", false, "Bad request",
         "The validation of media ids failed."},
        {"locked account", 403, 326, kLocked, false, "Error 403 Forbidden", kLocked},
        {"other status", 422, 999, "Something else.", false, "Sending Tweet failed", "Something else."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same reply is put on the read and the write path, so the timeline flag alone decides
        // which call meets it.
        const Reply reply = Reply::json(errorBody(c.code, c.message), c.status);
        server.route("GET", "/1.1/statuses/home_timeline.json", reply);
        server.route("POST", "/1.1/statuses/update.json", reply);
        // Clearing the events lets each case wait for a single end and compare the full list. The
        // toasts are cleared for the same reason.
        delegate->events.clear();
        toasts->errors.clear();
        std::optional<QMBRServiceError> seenAtEnd;
        // The error is read while the end callback runs, because the client goes back to the pool
        // and loses it for the next borrower. The lambda refers to a local variable of this
        // iteration, so no end may arrive after the iteration is over; the next one installs its
        // own lambda before it sends anything.
        delegate->onEnd = [&](const auto& client) { seenAtEnd = client->serviceError(); };
        auto client = borrow();
        if (c.timeline) {
            client->getFriendsTimelineWithPage(1, "");
        } else {
            client->post("hi", "", "", "", "", "", true);
        }
        ASSERT_TRUE(runUntilEnds(1));
        // A read announces itself with "begin" and a write does not. The first case therefore
        // expects begin, status:404:34, end, and the second status:401:89, end.
        ServiceEvents expected = c.timeline ? ServiceEvents{"begin"} : ServiceEvents{};
        expected.push_back("status:" + std::to_string(c.status) + ":" + std::to_string(c.code));
        expected.push_back("end");
        EXPECT_EQ(delegate->events, expected);
        // One refusal shows one toast, so a second message for the same failure would be caught
        // here.
        ASSERT_EQ(toasts->errors.size(), 1u);
        EXPECT_EQ(toasts->errors[0].first, c.title);
        EXPECT_EQ(toasts->errors[0].second, c.detail);
        ASSERT_TRUE(seenAtEnd);
        EXPECT_EQ(seenAtEnd->code, c.code);
        EXPECT_EQ(seenAtEnd->message, c.message);
        // The client counts as returned although the test still holds a pointer to it, so giving
        // it back does not depend on the last owner letting go.
        EXPECT_EQ(lent(), 0);
    }
    // The next borrower does not inherit the refusal.
    EXPECT_FALSE(borrow()->serviceError());
}

TEST_F(TwitterClientTest, ARateLimitRefusalNamesTheLimitWhateverItsStatus) {
    // The service once answered a spent limit with 400 and code 88; the limit text says more than its words.
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json(errorBody(88, "Rate limit exceeded"), 400));
    borrow()->getFriendsTimelineWithPage(1, "");
    ASSERT_TRUE(runUntilEnds(1));
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].first, "Twitter rate limit exceeded");
    // Only the toast is reworded. The delegate still hears the real status 400 with code 88.
    EXPECT_EQ(delegate->events, (ServiceEvents{"begin", "status:400:88", "end"}));
}

TEST_F(TwitterClientTest, ARefusalAtStatus200IsAFailureWhateverTheRequestExpected) {
    // The three calls expect different kinds of answer, and each must notice an errors body in
    // place of the tweet it asked for.
    struct Case {
        const char* name;
        std::function<void(QMBRTwitterClient&)> call;
        const char* method;
        const char* path;
        ServiceEvents events;
    } cases[] = {
        {"tweet with media", [](auto& c) { c.postWithMedia({"m1"}, "hi", "", "", "", "", "", true); }, "POST",
         "/1.1/statuses/update.json", {"failed", "end"}},
        {"one tweet", [](auto& c) { c.getTweetById("42"); }, "GET", "/1.1/statuses/show.json",
         {"begin", "failed", "end"}},
        {"retweet", [](auto& c) { c.retweet("42"); }, "POST", "/1.1/statuses/retweet/42.json", {"failed", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No status is passed, so the reply arrives as a success and only its body shows the
        // refusal.
        server.route(c.method, c.path, Reply::json(errorBody(324, "The validation of media ids failed.")));
        delegate->events.clear();
        std::optional<QMBRServiceError> seenAtEnd;
        delegate->onEnd = [&](const auto& client) { seenAtEnd = client->serviceError(); };
        c.call(*borrow());
        ASSERT_TRUE(runUntilEnds(1));
        // The event is "failed" here and not "status:...", since there is no failing status to
        // report. The code and message still have to be readable at the end.
        EXPECT_EQ(delegate->events, c.events);
        ASSERT_TRUE(seenAtEnd);
        EXPECT_EQ(seenAtEnd->code, 324);
        EXPECT_EQ(seenAtEnd->message, "The validation of media ids failed.");
    }
}

// ---- The users and lists clients ----

struct UserAnswers : QMBRTwitterUserClientDelegate {
    std::vector<std::string> calls;
    // Copied inside the callback, because the client may already serve another borrower by the
    // time the test looks.
    std::optional<QMBRServiceError> error;
    size_t users = 0;
    void twitterUserClientSucceeded(QMBRTwitterUserClient& c) override {
        calls.push_back("succeeded");
        users = c.users().size();
    }
    void twitterUserClientFailed(QMBRTwitterUserClient& c) override {
        calls.push_back("failed");
        error = c.serviceError();
    }
};

// Copies the client's results during the callback for the same reason as UserAnswers. The lists
// are held by shared pointers, so they stay readable after the client has moved on.
struct ListAnswers : QMBRTwitterListClientDelegate {
    std::vector<std::string> calls;
    std::optional<QMBRServiceError> error;
    std::vector<std::shared_ptr<QMBRList>> lists;
    std::string returnText;
    void twitterListClientSucceeded(QMBRTwitterListClient& c) override {
        calls.push_back("succeeded");
        lists = c.lists();
        returnText = c.returnText();
    }
    void twitterListClientFailed(QMBRTwitterListClient& c) override {
        calls.push_back("failed");
        error = c.serviceError();
    }
};

// Takes the vector by reference and looks at it again on each turn of the loop, so the caller must
// keep it alive during the wait. It returns at the first callback, or false when the limit runs
// out.
bool answered(const std::vector<std::string>& calls) {
    return kit::RunLoop::main().runUntil([&] { return !calls.empty(); }, 20);
}

// Covers a refusal sent with status 200 next to ones sent with 401, 403 and 404. The requester
// must get the same code and message in either form.
TEST_F(TwitterClientTest, TheUsersClientTakesARefusalForNoUser) {
    struct Case {
        const char* name;
        Reply reply;
        int code;
        const char* message;
    } cases[] = {
        {"at status 200", Reply::json(errorBody(324, "The validation of media ids failed.")), 324,
         "The validation of media ids failed."},
        {"locked", Reply::json(errorBody(326, kLocked), 403), 326, kLocked.c_str()},
        {"expired token", Reply::json(errorBody(89, "Invalid or expired token."), 401), 89, "Invalid or expired token."},
        {"no such user", Reply::json(errorBody(50, "User not found."), 404), 50, "User not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/1.1/users/show.json", c.reply);
        // A new recorder for each case starts with no calls, which is what answered relies on. A
        // shared one would end the second wait at once.
        auto answers = std::make_shared<UserAnswers>();
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
        client->setDelegate(answers);
        client->getUserInfo("ann");
        ASSERT_TRUE(answered(answers->calls));
        // Comparing the whole vector also rules out a success reported next to the failure.
        EXPECT_EQ(answers->calls, std::vector<std::string>{"failed"});
        ASSERT_TRUE(answers->error);
        EXPECT_EQ(answers->error->code, c.code);
        EXPECT_EQ(answers->error->message, c.message);
    }
}

TEST_F(TwitterClientTest, TheListsClientTakesARefusalForNoListsAndReadsAListsMode) {
    // This reply has status 200 as well. Taken as a list page it would look like an account
    // without lists, so the client has to report a failure instead.
    server.route("GET", "/1.1/lists/ownerships.json", Reply::json(errorBody(324, "The validation of media ids failed.")));
    auto refused = std::make_shared<ListAnswers>();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterListClient>();
    client->setDelegate(refused);
    // A cursor of -1 asks the Twitter API for the first page.
    client->getListsWithScreenName("ann", "-1");
    ASSERT_TRUE(answered(refused->calls));
    EXPECT_EQ(refused->calls, std::vector<std::string>{"failed"});
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code, 324);

    // Replaces the refusal on the same path, so the second request gets two lists that differ in
    // their mode.
    server.route("GET", "/1.1/lists/ownerships.json",
                 Reply::json(R"({"lists":[)"
                             R"({"id_str":"1","slug":"close","name":"close","mode":"private","member_count":2,"user":{"screen_name":"ann"}},)"
                             R"({"id_str":"2","slug":"open","name":"open","mode":"public","member_count":9,"user":{"screen_name":"ann"}}],)"
                             R"("next_cursor_str":"0","previous_cursor_str":"0"})"));
    auto read = std::make_shared<ListAnswers>();
    // The client is borrowed again and given a new delegate, so the second answer cannot end up in
    // the recorder of the refused request.
    client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterListClient>();
    client->setDelegate(read);
    client->getListsWithScreenName("ann", "-1");
    ASSERT_TRUE(answered(read->calls));
    EXPECT_EQ(read->calls, std::vector<std::string>{"succeeded"});
    ASSERT_EQ(read->lists.size(), 2u);
    // One private and one public list are read from the same page, so a mode that was fixed or
    // carried over from the list before would be noticed.
    EXPECT_EQ(read->lists[0]->mode(), "private");
    EXPECT_EQ(read->lists[1]->mode(), "public");
}

}  // namespace
