/*
 * Checks the HTTP client base class against a local fake server, together with the debug log it
 * feeds. A test sets a route, starts a request through a recording client and runs the main loop
 * until a hook has fired. It then reads the snapshot taken inside the hook, because the client
 * clears its reply fields straight afterwards. Requests go out by two paths that differ on
 * purpose: the session path hands a redirect to the caller and records nothing, while the
 * connection path follows it and is captured in debug mode. The last tests cover redaction and the
 * log file without a server.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Crypto.h"
#include "kit/system/NetworkActivity.h"
#include "net/QMBRDebugObject.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

// Builds a reply with free choice of status and headers, for cases that the ready-made Reply
// helpers do not fit.
Reply reply(int status, HeaderList headers, std::string body) {
    Reply r;
    r.status = status;
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
}

class HttpClientTest : public NetTest {
protected:
    // Googletest builds a new fixture for each test, so recorded hooks do not carry over.
    // Ownership is shared because a running request keeps its client alive as well.
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
};

// The table below fills this by position, so the order of the fields, the five flags above all,
// has to match its rows.
struct HeadCase {
    const char* name;
    HeaderList headers;
    bool xml, html, json, js, text;
    int32_t limit, remaining;
    // Empty means that no rate limit was taken from the reply, which differs from a reset time of
    // 0.
    std::optional<double> resetAt;
};

TEST_F(HttpClientTest, ReplyHeadSetsContentTypeFlagsAndRateLimitsWithNameFallbacks) {
    // Limit and remaining count only as a pair: a lone limit of 15 is dropped and leaves 0, 0 and
    // no reset time. When the pair is there but the reset header is not, as in the row where the
    // old spelling wins, the reset time is 0.0 and not empty. That row also shows that the two
    // spellings are not mixed, since 150 and 1 come from the old one.
    const std::vector<HeadCase> cases = {
        {"json with charset", {{"Content-Type", "application/json; charset=utf-8"}}, false, false, true, false, false, 0, 0, {}},
        {"html", {{"Content-Type", "text/html"}}, false, true, false, false, false, 0, 0, {}},
        {"xhtml is xml and html", {{"Content-Type", "application/xhtml+xml"}}, true, true, false, false, false, 0, 0, {}},
        {"javascript", {{"Content-Type", "text/javascript"}}, false, false, false, true, false, 0, 0, {}},
        {"old spelling",
         {{"Content-Type", "text/plain"}, {"X-RateLimit-Limit", "150"}, {"X-RateLimit-Remaining", "149"},
          {"X-RateLimit-Reset", "1767225900"}},
         false, false, false, false, true, 150, 149, 1767225900.0},
        {"new spelling",
         {{"Content-Type", "text/plain"}, {"X-Rate-Limit-Limit", "15"}, {"X-Rate-Limit-Remaining", "3"},
          {"X-Rate-Limit-Reset", "1767226000"}},
         false, false, false, false, true, 15, 3, 1767226000.0},
        {"lower-case new spelling",
         {{"Content-Type", "text/plain"}, {"x-rate-limit-limit", "900"}, {"x-rate-limit-remaining", "899"},
          {"x-rate-limit-reset", "1767226100"}},
         false, false, false, false, true, 900, 899, 1767226100.0},
        {"old spelling wins over new",
         {{"Content-Type", "text/plain"}, {"X-RateLimit-Limit", "150"}, {"X-RateLimit-Remaining", "1"},
          {"X-Rate-Limit-Limit", "15"}, {"X-Rate-Limit-Remaining", "3"}},
         false, false, false, false, true, 150, 1, 0.0},
        {"limit without remaining", {{"Content-Type", "text/plain"}, {"X-Rate-Limit-Limit", "15"}},
         false, false, false, false, true, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is routed again on each pass, so the newest reply must be the one served.
        server.route("GET", "/head", reply(200, c.headers, "x"));
        // A new client for each row keeps its successes down to one snapshot.
        auto probe = std::make_shared<RecordingClient>();
        probe->requestGET(server.url("/head"));
        ASSERT_TRUE(probe->runUntilFinished());
        ASSERT_EQ(probe->successes.size(), 1u);
        const HookSnapshot& s = probe->successes[0];
        EXPECT_EQ(s.xml, c.xml);
        EXPECT_EQ(s.html, c.html);
        EXPECT_EQ(s.json, c.json);
        EXPECT_EQ(s.js, c.js);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.limit, c.limit);
        EXPECT_EQ(s.remaining, c.remaining);
        EXPECT_EQ(s.resetAt, c.resetAt);
    }
}

TEST_F(HttpClientTest, ReplyFieldsAreClearedRightAfterTheHookAndErrorStatusesAreNotFailures) {
    server.route("GET", "/missing", reply(404, {{"Content-Type", "text/html"}, {"X-Access-Level", "read-write"}},
                                          "<html>gone</html>"));
    client->requestGET(server.url("/missing"));
    ASSERT_TRUE(client->runUntilFinished());
    ASSERT_EQ(client->successes.size(), 1u);
    // A failure means that no reply came. A 404 with a body is a reply, so callers have to look at
    // the status themselves.
    EXPECT_TRUE(client->failures.empty());
    EXPECT_EQ(client->successes[0].status, 404);
    EXPECT_EQ(client->successes[0].body, "<html>gone</html>");
    EXPECT_EQ(client->successes[0].accessLevel, "read-write");
    // Lets work queued behind the hook run before the cleared fields are checked.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(client->statusAfterHook, 0);
    EXPECT_EQ(client->bodyAfterHook, "");
    EXPECT_EQ(client->recievedData(), "");
    // The type flags and header values are wiped along with the body, so a later request cannot
    // read them from this reply.
    EXPECT_FALSE(client->contentTypeIsHtml());
    EXPECT_FALSE(client->access_level().has_value());
}

TEST_F(HttpClientTest, EmptyBodyReachesTheHookAsAnEmptyBuffer) {
    // A 204 reply has no body, so no data arrives before the end; the success hook must still run,
    // with an empty string.
    server.route("GET", "/empty", reply(204, {}, ""));
    client->requestGET(server.url("/empty"));
    ASSERT_TRUE(client->runUntilFinished());
    ASSERT_EQ(client->successes.size(), 1u);
    EXPECT_EQ(client->successes[0].status, 204);
    EXPECT_EQ(client->successes[0].body, "");
}

TEST_F(HttpClientTest, SessionPathDeliversTheRedirectConnectionPathFollowsIt) {
    server.route("GET", "/moved", Reply::redirect(server.url("/target")));
    server.route("GET", "/target", Reply::text(200, "arrived"));

    client->requestGET(server.url("/moved"));
    ASSERT_TRUE(client->runUntilFinished());
    ASSERT_EQ(client->successes.size(), 1u);
    // The 302 itself is the result, and the single request shows that the target was never
    // fetched.
    EXPECT_EQ(client->successes[0].status, 302);
    EXPECT_EQ(server.requestCount(), 1u);

    auto follower = std::make_shared<RecordingClient>();
    // The connection path asks for /moved and then /target. Its two requests bring the server's
    // total from 1 to 3.
    follower->startConnection(follower->makeRequest(server.url("/moved")));
    ASSERT_TRUE(follower->runUntilFinished());
    ASSERT_EQ(follower->successes.size(), 1u);
    EXPECT_EQ(follower->successes[0].status, 200);
    EXPECT_EQ(follower->successes[0].body, "arrived");
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(HttpClientTest, BuildersSendMethodBodyAndTheApplicationUserAgent) {
    server.route("POST", "/p", Reply::text(200, "ok"));
    server.route("DELETE", "/d", Reply::text(200, "ok"));
    server.route("GET", "/g", Reply::text(200, "ok"));

    // Runs one request to its end on a new client before the next begins, so the server's list is
    // in the order of the calls below and can be read by index.
    auto run = [&](const std::function<void(RecordingClient&)>& start) {
        auto c = std::make_shared<RecordingClient>();
        start(*c);
        EXPECT_TRUE(c->runUntilFinished());
    };
    // The body is already percent-encoded and has to arrive unchanged; encoding it again would
    // turn %20 into %2520.
    run([&](RecordingClient& c) { c.requestPOST(server.url("/p"), std::string("a=1&b=%20")); });
    run([&](RecordingClient& c) { c.requestPOSTJson(server.url("/p"), kit::Value(kit::Value::Dictionary{{"k", kit::Value("v")}})); });
    run([&](RecordingClient& c) { c.requestDELETE(server.url("/d"), std::string("x=y")); });
    // The ä takes two bytes in UTF-8, which shows that the credentials are encoded as UTF-8 before
    // Base64.
    run([&](RecordingClient& c) { c.requestGET(server.url("/g"), "user", "pässword"); });

    auto requests = server.requests();
    // Stops here if a request is missing, since the lines below index up to 3.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=1&b=%20");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].body, R"({"k":"v"})");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].body, "x=y");
    EXPECT_EQ(requests[3].header("Authorization"), "Basic " + kit::crypto::base64Encode(std::string("user:pässword")));
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("User-Agent"), "Corvana/" + kit::Bundle::mainBundle().version() + " (iPad)");
        EXPECT_FALSE(r.header("Cookie").has_value());
    }
}

// Three bytes make four characters, and a shorter last group is filled up with equals signs. One
// byte, "a", gives two characters and two signs. The single letter é is two bytes, C3 A9, so it
// gives three characters and one sign.
TEST(HttpClientBase64, PadsToFourAndEncodesUtf8Bytes) {
    EXPECT_EQ(QMBRHttpClient::stringEncodedWithBase64("a"), "YQ==");
    EXPECT_EQ(QMBRHttpClient::stringEncodedWithBase64("ab"), "YWI=");
    EXPECT_EQ(QMBRHttpClient::stringEncodedWithBase64("abc"), "YWJj");
    EXPECT_EQ(QMBRHttpClient::stringEncodedWithBase64("é"), "w6k=");
    // Name and password are joined with a colon before encoding, so the encoded text is
    // "Aladdin:open sesame".
    EXPECT_EQ(QMBRHttpClient::stringOfAuthorizationHeaderWithUsername("Aladdin", "open sesame"),
              "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST_F(HttpClientTest, CancelReportsOnceWithNoErrorAndNothingOfTheRequestArrivesAfterwards) {
    // The feed holds the reply open after its first chunk, so the request is still running when it
    // is cancelled.
    auto feed = std::make_shared<ChunkFeed>();
    server.route("GET", "/slow", Reply::streamed({"first"}, feed, "text/plain"));
    bool sawResponse = false;
    client->requestGET(server.url("/slow"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            // The status is known as soon as the reply head has been read, while the body is still
            // open. That makes this the moment to cancel in the middle of a reply.
            sawResponse = client->statusCode() == 200;
            return sawResponse;
        },
        20));
    client->cancel();
    // Checked without another turn of the loop: cancel() calls the failure hook before it returns.
    // The missing error is what tells a cancel from a transport failure.
    ASSERT_EQ(client->failures.size(), 1u);
    EXPECT_FALSE(client->failures[0].has_value());
    EXPECT_EQ(client->statusCode(), 0);

    feed->send("second");
    feed->finish();
    // Waiting for the close and then draining the loop gives late data every chance to arrive.
    // Without these two steps the checks below could pass simply by running too early.
    ASSERT_TRUE(feed->waitUntilClosed());
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(client->successes.empty());
    EXPECT_EQ(client->failures.size(), 1u);
    EXPECT_EQ(client->recievedData(), "");
}

TEST_F(HttpClientTest, TransportFailureReachesRequestFailedWithTheError) {
    std::string url;
    {
        // This server lives only inside the block. Once it is gone nothing listens at its address,
        // so connecting to the copied URL fails.
        FakeServer gone;
        url = gone.url("/nothing");
    }
    client->requestGET(url);
    ASSERT_TRUE(client->runUntilFinished());
    ASSERT_EQ(client->failures.size(), 1u);
    // A transport failure carries an error, unlike a cancel; this is asserted before the value is
    // read.
    ASSERT_TRUE(client->failures[0].has_value());
    EXPECT_EQ(client->failures[0]->code, kit::UrlErrorCode::CannotConnect);
}

TEST_F(HttpClientTest, ClientDroppedMidRequestStaysAliveUntilItsReply) {
    server.route("GET", "/g", Reply::text(200, "kept"));
    std::weak_ptr<RecordingClient> weak = client;
    bool done = false;
    // The hook captures only the flag. Capturing the shared pointer would make the client own
    // itself, and it would never expire.
    client->onSuccess = [&] { done = true; };
    client->requestGET(server.url("/g"));
    // Gives up the test's only owning reference in the middle of the request. From here the
    // request has to keep the client alive, and the test can wait only on the flag.
    client.reset();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, 20));
    // The request may still hold the client just after the hook, so the loop is drained before the
    // expiry check.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

// ---- Debug capture ----

TEST_F(HttpClientTest, DebugCaptureOnlyWhileDebugModeIsOnAndOnlyOnTheConnectionPath) {
    server.route("GET", "/moved", Reply::redirect(server.url("/target?oauth_token=abc&page=2")));
    server.route("GET", "/target", Reply::text(200, "oauth_token=t0k&oauth_token_secret=s3cret&screen_name=al"));

    // Debug mode is still off here, so even the connection path must leave no record.
    client->startConnection(client->makeRequest(server.url("/moved")));
    ASSERT_TRUE(client->runUntilFinished());
    EXPECT_TRUE(client->debugObjs().empty());

    kit::UserDefaults::standardUserDefaults().setBool(true, "debugMode");
    // With debug mode on, the session path must still record nothing.
    auto session = std::make_shared<RecordingClient>();
    session->requestGET(server.url("/target"));
    ASSERT_TRUE(session->runUntilFinished());
    EXPECT_TRUE(session->debugObjs().empty());

    auto logged = std::make_shared<RecordingClient>();
    logged->startConnection(logged->makeRequest(server.url("/moved")));
    ASSERT_TRUE(logged->runUntilFinished());
    // The redirect and its target make one record, with the final address and status 200 rather
    // than 302. Only the values of credential names are replaced, so page and screen_name can
    // still be read.
    ASSERT_EQ(logged->debugObjs().size(), 1u);
    const auto& record = *logged->debugObjs()[0];
    EXPECT_EQ(record.url(), server.url("/target?oauth_token=[redacted]&page=2"));
    EXPECT_EQ(record.statusCode(), 200);
    EXPECT_EQ(record.response(), "oauth_token=[redacted]&oauth_token_secret=[redacted]&screen_name=al");
    EXPECT_TRUE(record.requestDate().has_value());

    // The records reach the log file the "Response Log" screen reads, each client's added to the
    // others', the newest first.
    auto second = std::make_shared<RecordingClient>();
    // A different client writes this record, so finding both in the file shows that saving adds to
    // the log instead of replacing it.
    second->startConnection(second->makeRequest(server.url("/target?page=3")));
    ASSERT_TRUE(second->runUntilFinished());
    const auto logFile = QMBRDebugLog::load();
    ASSERT_EQ(logFile.size(), 2u);
    EXPECT_EQ(logFile[0]->url(), server.url("/target?page=3"));
    EXPECT_EQ(logFile[1]->url(), server.url("/target?oauth_token=[redacted]&page=2"));
}

TEST(DebugObject, RedactsCredentialsByNameInEveryForm) {
    // Each pair holds the input and the expected text. The name and its surroundings stay and only
    // the value goes, except that a user and password in an address are removed whole. In the JSON
    // case the value runs on past the escaped quote; stopping there would leave part of the token
    // behind. A redacted number becomes a quoted string, which keeps the JSON valid, and "pin" is
    // not among the names treated as credentials.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://user:pw@example.com/a?x=1", "https://example.com/a?x=1"},
        {"password=hunter2&user=al", "password=[redacted]&user=al"},
        {R"({"access_token":"abc\"d","name":"al"})", R"({"access_token":"[redacted]","name":"al"})"},
        {"OAuth oauth_signature=zz", "OAuth oauth_signature=[redacted]"},
        {"plain text", "plain text"},
        // The Authorization header's own form, and a whole header line.
        {R"(OAuth realm="", oauth_consumer_key="ck", oauth_token="tok1", oauth_signature="s%3D", oauth_version="1.0")",
         R"(OAuth realm="", oauth_consumer_key="[redacted]", oauth_token="[redacted]", oauth_signature="[redacted]", oauth_version="1.0")"},
        {"GET /a HTTP/1.1\r\nAuthorization: Basic dXNlcjpwdw==\r\nCookie: sid=9\r\nHost: x\r\n",
         "GET /a HTTP/1.1\r\nAuthorization: [redacted]\r\nCookie: [redacted]\r\nHost: x\r\n"},
        {"<a token='t1' id='2'/>", "<a token='[redacted]' id='2'/>"},
        // XML elements, with attributes, CDATA, and property-list entries.
        {"<user><oauth_token>tok</oauth_token><name>al</name></user>",
         "<user><oauth_token>[redacted]</oauth_token><name>al</name></user>"},
        {R"(<x:password type="plain"><![CDATA[p<w]]></x:password>)", R"(<x:password type="plain">[redacted]</x:password>)"},
        {"<key>oauth_token_secret</key>\n<string>s3</string><key>name</key><string>al</string>",
         "<key>oauth_token_secret</key>\n<string>[redacted]</string><key>name</key><string>al</string>"},
        // Percent-encoded once and twice, as inside a callback address or a signature base string.
        {"cb=http%3A%2F%2Fx%2F%3Foauth_token%3Dtok%26page%3D2", "cb=http%3A%2F%2Fx%2F%3Foauth_token%3D[redacted]%26page%3D2"},
        {"POST&u&oauth_token%253Dtok%2526x%253D1", "POST&u&oauth_token%253D[redacted]%2526x%253D1"},
        {"oauth_token%3D%22tok%22%2C%20n%3D1", "oauth_token%3D[redacted]%22%2C%20n%3D1"},
        // Numbers in JSON.
        {R"({"user_key": 12345, "pin": 7, "secret":-1.5e3})", R"({"user_key": "[redacted]", "pin": 7, "secret":"[redacted]"})"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QMBRDebugObject::redacted(in), out) << in;
}

TEST(DebugObject, LogFileKeepsTheNewestFiftyAndReadsBackEveryField) {
    // There is no fixture here, so the test sets up its own home before it calls save() and load()
    // without a path.
    TempHome home;
    std::vector<std::shared_ptr<QMBRDebugObject>> records;
    for (int i = 0; i < 60; ++i) {
        auto r = std::make_shared<QMBRDebugObject>();
        // Address, status and date all carry the index, so a loaded record shows which one it was:
        // number 49 has /49, 249 and 1049.
        r->setUrl("http://127.0.0.1/" + std::to_string(i));
        r->setStatusCode(200 + i);
        // These are the two UTF-8 bytes of é. The log does not keep them, and each comes back as a
        // question mark.
        r->setResponse("body\xC3\xA9");
        r->setRequestDate(kit::Date(1000.0 + i));
        records.push_back(r);
    }
    // Newest means first in the list, not latest by date: the dates rise with the index, yet
    // records 0 to 49 are kept and the last ten are dropped.
    ASSERT_TRUE(QMBRDebugLog::save(records));
    auto loaded = QMBRDebugLog::load();
    ASSERT_EQ(loaded.size(), 50u);
    EXPECT_EQ(loaded.front()->url(), "http://127.0.0.1/0");
    EXPECT_EQ(loaded.back()->url(), "http://127.0.0.1/49");
    EXPECT_EQ(loaded.back()->statusCode(), 249);
    EXPECT_EQ(loaded.back()->response(), "body??");
    EXPECT_EQ(loaded.back()->requestDate(), kit::Date(1049.0));

    // A log that cannot be read gives an empty list, so callers need no separate error path.
    EXPECT_TRUE(QMBRDebugLog::load("/nonexistent/file.plist").empty());
}

}  // namespace
