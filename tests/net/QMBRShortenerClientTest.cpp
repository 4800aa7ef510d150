/*
 * Exercises the link shortening client by running its asynchronous requests against one fake local
 * server that answers for the providers. The fixture redirects the provider base addresses there;
 * a test picks a provider through the urlProvider default, borrows a client from the shared pool,
 * starts a request and runs the main loop until the delegate has enough results. Results and
 * recorded requests pile up within a test, so the loops pick them by index. The plain tests at the
 * end need no server and check escaping and the default addresses.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/UserDefaults.h"
#include "net/QMBRShortenerClient.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

struct Result {
    bool succeeded = false;
    std::string text;  // short URL or failure message
    // Empty for failures and also for shortenAndAppend, which reports no original URL even when it
    // succeeds.
    std::optional<std::string> original;
};

class Delegate : public QMBRShortenerClientDelegate {
public:
    std::vector<Result> results;
    void shortenerClientSucceededWithURLOriginalUrl(QMBRShortenerClient&, const std::string& shortUrl,
                                                    const std::optional<std::string>& originalUrl) override {
        results.push_back({true, shortUrl, originalUrl});
    }
    void shortenerClientFailedWithError(QMBRShortenerClient&, const std::string& message) override {
        results.push_back({false, message, std::nullopt});
    }
};

// A long URL whose own "&", "#", "%" and space must reach the service inside one value.
const std::string kLong = "http://example.com/a b?x=1&y=2#frag%41";

class ShortenerTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // All bases lead to the same server, so providers are told apart by request path and
        // parameters.
        for (const char* key : {"shortener.tinyurlBase", "shortener.isgdBase", "shortener.bitlyApiBase",
                                "shortener.jmpApiBase", "shortener.trimBase", "shortener.vgdBase",
                                "shortener.googleBase"}) {
            kit::deployment::setOverride(key, server.url(""));
        }
        // The application's pair and the branded pair differ, so the query shows which one was
        // chosen.
        kit::deployment::setOverride("bitly.login", "appuser");
        kit::deployment::setOverride("bitly.apiKey", "R_app");
        kit::deployment::setOverride("bitly.brandedLogin", "brand");
        kit::deployment::setOverride("bitly.brandedApiKey", "R_brand");
    }
    void TearDown() override {
        // Left in place, the overrides would send later tests to this fixture's server.
        kit::deployment::clearOverrides();
        NetTest::TearDown();
    }

    // Borrows a client and sets its delegate before any request can report. Tests do not hand it
    // back: the client returns to the pool by itself, which the active count of 0 confirms after
    // success and failure.
    std::shared_ptr<QMBRShortenerClient> lend() {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRShortenerClient>();
        client->setDelegate(delegate);
        return client;
    }
    // n is the total since the test began, not the number of new reports. Loops therefore pass i +
    // 1; asking for 1 on the second pass would return at once with the old result.
    bool runUntilReported(size_t n = 1) {
        return kit::RunLoop::main().runUntil([&] { return delegate->results.size() >= n; }, 20);
    }
    void setProvider(int64_t provider) {
        kit::UserDefaults::standardUserDefaults().setInteger(provider, "urlProvider");
    }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

using Params = std::vector<std::pair<std::string, std::string>>;

TEST_F(ShortenerTest, EachProviderSendsItsRequestWithTheLongUrlAsOneValue) {
    struct Case {
        int64_t provider;
        std::string bitLyUser;  // "" leaves the user's login unset
        bool append;
        std::string path;
        Params params;
    };
    // For providers 2 and 4 the user's login is sent when set, otherwise the application's.
    // Provider 5 sends the branded pair even though the user's login is "me". On /v3/shorten a
    // domain goes along only with the application's or branded login, and the append requests to
    // /shorten carry none.
    const std::vector<Case> cases = {
        {0, "", false, "/api-create.php", {{"url", kLong}}},
        {1, "", false, "/api.php", {{"longurl", kLong}}},
        // Bitly with an empty own login: the application's login and the classic domain.
        {2, "", false, "/v3/shorten",
         {{"domain", "bit.ly"}, {"format", "txt"}, {"login", "appuser"}, {"apiKey", "R_app"}, {"longUrl", kLong}}},
        {2, "me", false, "/v3/shorten", {{"format", "txt"}, {"login", "me"}, {"apiKey", "K&me"}, {"longUrl", kLong}}},
        {2, "", true, "/shorten",
         {{"version", "2.0.1"}, {"format", "text"}, {"login", "appuser"}, {"apiKey", "R_app"}, {"longUrl", kLong}}},
        {3, "", false, "/v1/trim_simple", {{"url", kLong}}},
        {4, "", false, "/v3/shorten",
         {{"domain", "j.mp"}, {"format", "txt"}, {"login", "appuser"}, {"apiKey", "R_app"}, {"longUrl", kLong}}},
        {4, "me", true, "/shorten",
         {{"version", "2.0.1"}, {"format", "text"}, {"login", "me"}, {"apiKey", "K&me"}, {"longUrl", kLong}}},
        {5, "me", false, "/v3/shorten",
         {{"domain", "bitly.com"}, {"format", "txt"}, {"login", "brand"}, {"apiKey", "R_brand"}, {"longUrl", kLong}}},
        {6, "", true, "/create.php", {{"format", "simple"}, {"url", kLong}}},
        // The user's own template, unset: the branded request.
        {8, "", false, "/v3/shorten",
         {{"domain", "bitly.com"}, {"format", "txt"}, {"login", "brand"}, {"apiKey", "R_brand"}, {"longUrl", kLong}}},
    };
    for (const char* path : {"/api-create.php", "/api.php", "/v3/shorten", "/shorten", "/v1/trim_simple", "/create.php"}) {
        server.route("GET", path, Reply::text(200, "http://sho.rt/x"));
    }
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // The key stays set in every case, yet rows without a user login expect R_app: the login alone
    // decides whose pair is sent. Its "&" also has to survive escaping.
    defaults.setObject(kit::Value("K&me"), "bitLyAPI");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("provider " + std::to_string(c.provider) + " case " + std::to_string(i));
        setProvider(c.provider);
        defaults.setObject(kit::Value(c.bitLyUser), "bitLyUser");
        auto client = lend();
        if (c.append) {
            client->shortenAndAppend(kLong);
        } else {
            client->shorten(kLong);
        }
        // Waiting here keeps requests in case order, so request i belongs to case i.
        ASSERT_TRUE(runUntilReported(i + 1));
        auto request = server.requests().at(i);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, c.path);
        // The comparison covers order as well as values. An unescaped "&" in the long URL would
        // show up as an extra parameter, and an unescaped "%41" would arrive as "A".
        EXPECT_EQ(request.queryParams(), c.params);
        EXPECT_TRUE(request.header("User-Agent").value_or("").starts_with("Corvana/"));
    }
}

TEST_F(ShortenerTest, CustomTemplateTakesOnlyTheEscapedLongUrl) {
    setProvider(8);
    // Only %@ is a placeholder. The %s must reach the server unchanged, so the template cannot be
    // treated as a general format string.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(server.url("/mine?u=%@&fmt=%s")), "urlCustom");
    server.route("GET", "/mine", Reply::text(200, "http://mi.ne/1"));
    // The returned pointer is gone after this statement, so the request must finish without the
    // test holding the client.
    lend()->shorten(kLong);
    ASSERT_TRUE(runUntilReported());
    EXPECT_EQ(server.requests().at(0).queryParams(), (Params{{"u", kLong}, {"fmt", "%s"}}));
}

TEST_F(ShortenerTest, RepliesAreReadAsTheWholeBodyOnlyWithStatus200) {
    setProvider(0);
    struct Case {
        Reply reply;
        bool append;
        Result expected;
    };
    // The body is passed on untouched, trailing newline included. An empty body and a usable body
    // with status 500 give the same message, so both the status and the content are checked.
    const std::vector<Case> cases = {
        {Reply::text(200, "http://tinyurl.com/abc\n"), false, {true, "http://tinyurl.com/abc\n", kLong}},
        {Reply::text(200, "http://tinyurl.com/abc"), true, {true, "http://tinyurl.com/abc", std::nullopt}},
        {Reply::text(200, ""), false, {false, "Provider responded with unknown content", std::nullopt}},
        {Reply::text(500, "http://tinyurl.com/abc"), false, {false, "Provider responded with unknown content", std::nullopt}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        server.route("GET", "/api-create.php", cases[i].reply);
        auto client = lend();
        if (cases[i].append) {
            client->shortenAndAppend(kLong);
        } else {
            client->shorten(kLong);
        }
        ASSERT_TRUE(runUntilReported(i + 1));
        const Result& got = delegate->results.back();
        EXPECT_EQ(got.succeeded, cases[i].expected.succeeded);
        EXPECT_EQ(got.text, cases[i].expected.text);
        EXPECT_EQ(got.original, cases[i].expected.original);
        EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRShortenerClient::kPoolType), 0);
    }
}

TEST_F(ShortenerTest, TransportFailureReportsFailedToShortenAndReturnsTheClient) {
    setProvider(0);
    Reply cut = Reply::text(200, "http://tinyurl.com/abcdef");
    // The status and body would be acceptable if complete, but the connection is cut after 3
    // bytes. A partial answer must not be taken for a short URL, and its message differs from the
    // one for a bad reply.
    cut.dropAfterBytes = 3;
    server.route("GET", "/api-create.php", cut);
    lend()->shorten(kLong);
    ASSERT_TRUE(runUntilReported());
    EXPECT_FALSE(delegate->results[0].succeeded);
    EXPECT_EQ(delegate->results[0].text, "Failed to shorten");
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRShortenerClient::kPoolType), 0);
}

TEST_F(ShortenerTest, GoogleIsAJsonPostWhoseIdIsTheShortUrl) {
    setProvider(7);
    // The two failing replies are valid JSON without an id and JSON that breaks off; both give the
    // same message as an unusable body from the other providers.
    std::vector<std::pair<Reply, Result>> cases = {
        {Reply::json(R"({"kind":"urlshortener#url","id":"https://goo.gl/fb"})"), {true, "https://goo.gl/fb", kLong}},
        {Reply::json(R"({"kind":"urlshortener#url"})"), {false, "Provider responded with unknown content", {}}},
        {Reply::json(R"({"id": )"), {false, "Provider responded with unknown content", {}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        server.route("POST", "/urlshortener/v1/url", cases[i].first);
        lend()->shorten(kLong);
        ASSERT_TRUE(runUntilReported(i + 1));
        EXPECT_EQ(delegate->results.back().succeeded, cases[i].second.succeeded);
        EXPECT_EQ(delegate->results.back().text, cases[i].second.text);
    }
    // Each pass sends the same request, so looking at the first is enough.
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Unlike the GET providers, this request must not carry the app's own User-Agent prefix.
    EXPECT_FALSE(request.header("User-Agent").value_or("").starts_with("Corvana/"));
    auto body = kit::Json::parse(request.body);
    ASSERT_TRUE(body);
    // Inside JSON the long URL travels as it is, without percent-escaping.
    EXPECT_EQ((*body)["longUrl"].getStringOrDefault(), kLong);
}

TEST(ShortenerEncoding, EncodeURLEscapesReservedCharactersToo) {
    // Escaping the reserved characters lets a whole URL sit inside one query value. A space
    // becomes %20, not "+", and é becomes its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(QMBRShortenerClient::encodeURL("a b!*'();:@&=+$,/?%#[]é"),
              "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%C3%A9");
}

// The user's login and key go to the link shortener: by default only over https.
TEST(ShortenerDefaults, TheProvidersThatTakeTheUsersKeyAreReachedOverHttps) {
    kit::deployment::clearOverrides();
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setObject(kit::Value("me"), "bitLyUser");
    // Providers 2 and 4 are the ones that send the user's own login and key, both when shortening
    // and when appending.
    for (const auto& [provider, append] : {std::pair{2, false}, {2, true}, {4, false}, {4, true}}) {
        SCOPED_TRACE(std::to_string(provider) + (append ? " appended" : ""));
        const auto url = QMBRShortenerClient::requestURLForProvider(provider, "https://example.com/a", append);
        ASSERT_TRUE(url);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(url->rfind("https://api-ssl.bitly.com/", 0), 0u) << *url;
    }
    // With no fixture to tidy up, the login is removed here; otherwise later tests could pick it
    // up.
    defaults.removeObjectForKey("bitLyUser");
}

}  // namespace
