/*
 * Tests the two Readability clients: one saves bookmarks with a stored token, the other trades a
 * user name and password for such a token. Both send signed form posts to a local server and
 * report through a delegate while the main run loop turns. Saving yields a plain success or
 * failure, whereas signing in yields a token or an optional transport error. The first test covers
 * how the token is split between the user defaults and the keychain.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/system/Keychain.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "net/ReadabilityXAuthHttpClient.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/BlockedWrites.h"

using namespace corvana::testing;

namespace {

// Keeps one bool per finished save in order of arrival, so the size tells how many saves have
// ended and back() gives the latest result.
class SaveDelegate : public ReadabilityOAuthHttpClientDelegate {
public:
    std::vector<bool> results;
    void readabilityOAuthHttpClientSucceeded(ReadabilityOAuthHttpClient&) override { results.push_back(true); }
    void readabilityOAuthHttpClientFailed(ReadabilityOAuthHttpClient&) override { results.push_back(false); }
};

class SignInDelegate : public ReadabilityXAuthHttpClientDelegate {
public:
    // Gets an entry for each outcome, while errors below grows only on failure. Their indexes line
    // up only as long as no sign-in has succeeded.
    std::vector<std::optional<kit::OAuthToken>> tokens;  // nullopt: failed
    std::vector<std::optional<kit::UrlError>> errors;
    void ReadabilityXAuthHttpClientDidSuccessWithToken(ReadabilityXAuthHttpClient&, const kit::OAuthToken& t) override {
        tokens.push_back(t);
    }
    void ReadabilityXAuthHttpClientDidFailWithError(ReadabilityXAuthHttpClient&,
                                                   const std::optional<kit::UrlError>& e) override {
        tokens.push_back(std::nullopt);
        errors.push_back(e);
    }
};

// Both secrets come first, then the consumer key and the user token. The values must equal the
// overrides in SetUp and the token the tests store, or the server's signature check fails.
const OAuthCredentials kUser{"consumer-secret", "user-secret", "rdbkey", "user-token"};

class ReadabilityTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        kit::deployment::setOverride("readability.base", server.url(""));
        kit::deployment::setOverride("readability.consumerKey", "rdbkey");
        kit::deployment::setOverride("readability.consumerSecret", "consumer-secret");
    }
    void TearDown() override {
        kit::deployment::clearOverrides();
        NetTest::TearDown();
    }
    std::shared_ptr<SaveDelegate> saveDelegate = std::make_shared<SaveDelegate>();
};

TEST_F(ReadabilityTest, TokenSecretLivesInTheKeychainNotTheDefaults) {
    EXPECT_TRUE(ReadabilityOAuthHttpClient::storeToken({"user-token", "user-secret"}));
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("READABILITY_KEY"), "user-token");
    EXPECT_FALSE(defaults.stringForKey("READABILITY_SECRET").has_value());
    // The stored token is put together again from its two places, so both halves must be present.
    EXPECT_EQ(ReadabilityOAuthHttpClient::storedToken(), (kit::OAuthToken{"user-token", "user-secret"}));
    ReadabilityOAuthHttpClient::clearToken();
    EXPECT_FALSE(ReadabilityOAuthHttpClient::storedToken().has_value());
    EXPECT_FALSE(defaults.stringForKey("READABILITY_KEY").has_value());

    // A token that cannot be saved says so and leaves nothing half-written.
    blockWrites(kit::Keychain::shared().filePath());
    EXPECT_FALSE(ReadabilityOAuthHttpClient::storeToken({"user-token", "user-secret"}));
    // The keychain is the part that cannot be written, so the key must not remain in the defaults
    // without its secret.
    EXPECT_FALSE(defaults.stringForKey("READABILITY_KEY").has_value());
}

TEST_F(ReadabilityTest, SaveIsASignedFormPostAndStatusesBelow300Succeed) {
    EXPECT_TRUE(ReadabilityOAuthHttpClient::storeToken({"user-token", "user-secret"}));
    server.setOAuthCredentials(kUser);
    // 300 is the first status that fails, and 202 passes although it is not 200.
    const std::vector<std::pair<int, bool>> cases = {{202, true}, {200, true}, {300, false}, {400, false}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        server.route("POST", "/api/rest/v1/bookmarks", Reply::text(cases[i].first, ""), true);
        // A client is borrowed anew for each case. The active count further down must be back at
        // 0, which shows that failed saves return their client just as successful ones do.
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<ReadabilityOAuthHttpClient>();
        client->setDelegate(saveDelegate);
        client->save("http://example.com/a?b=1&c=2");
        // The exact count is awaited, so each save has to produce one callback. Two callbacks for
        // one save would step over the value.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return saveDelegate->results.size() == i + 1; }, 20));
        EXPECT_EQ(saveDelegate->results.back(), cases[i].second);
        EXPECT_EQ(
            QMBRHttpClientPool::sharedInstance().activeClientCountWithType(ReadabilityOAuthHttpClient::kPoolType), 0);
    }
    auto request = server.requests().at(0);
    EXPECT_TRUE(server.verifyOAuth(request));
    EXPECT_EQ(request.formParams(),
              (std::vector<std::pair<std::string, std::string>>{{"url", "http://example.com/a?b=1&c=2"}}));
}

TEST_F(ReadabilityTest, TransportFailureAndAPlainHttpHostFail) {
    Reply cut = Reply::text(200, "0123456789");
    cut.dropAfterBytes = 2;
    server.route("POST", "/api/rest/v1/bookmarks", cut);
    // This client is made directly and held by the test, so the same object can be used again for
    // the second save.
    auto client = std::make_shared<ReadabilityOAuthHttpClient>();
    client->setDelegate(saveDelegate);
    client->save("http://example.com/");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return saveDelegate->results.size() == 1; }, 20));
    EXPECT_FALSE(saveDelegate->results[0]);

    // The signed request never leaves over plain http to a real host. (The failure gave the
    // client back, which forgot its delegate; a new borrower sets one.)
    kit::deployment::setOverride("readability.base", "http://www.readability.example");
    client->setDelegate(saveDelegate);
    client->save("http://example.com/");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return saveDelegate->results.size() == 2; }, 20));
    EXPECT_FALSE(saveDelegate->results[1]);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ReadabilityTest, XAuthSendsTheSignedCredentialsAndReadsTheToken) {
    server.setOAuthCredentials({"consumer-secret", "", "rdbkey", ""});
    // The secret stands before the token and an unrelated field follows, so the values must be
    // found by name. The escape in s%2B1 has to be decoded, giving s+1.
    server.route("POST", "/api/rest/v1/oauth/access_token/",
                 Reply::text(200, "oauth_token_secret=s%2B1&oauth_token=t1&oauth_callback_confirmed=true"), true);
    auto delegate = std::make_shared<SignInDelegate>();
    auto client = ReadabilityXAuthHttpClient::create();
    client->setDelegate(delegate);
    client->requestTokenWithScreenNamePassword("reader", "p@ss&word=1");
    client.reset();  // the request keeps its client
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->tokens.empty(); }, 20));
    ASSERT_TRUE(delegate->tokens[0].has_value());
    EXPECT_EQ(*delegate->tokens[0], (kit::OAuthToken{"t1", "s+1"}));
    auto request = server.requests().at(0);
    // The password holds & and =, which would break the form apart if they were sent unescaped.
    EXPECT_EQ(request.formParams(), (std::vector<std::pair<std::string, std::string>>{
                                        {"x_auth_mode", "client_auth"},
                                        {"x_auth_username", "reader"},
                                        {"x_auth_password", "p@ss&word=1"}}));
}

TEST_F(ReadabilityTest, XAuthFailuresCarryTheTransportErrorOnly) {
    auto delegate = std::make_shared<SignInDelegate>();
    // Each run takes a new client but shares the one delegate, hence the count taken before the
    // start. It returns whether an outcome arrived within the limit.
    auto run = [&](Reply reply) {
        server.route("POST", "/api/rest/v1/oauth/access_token/", reply);
        auto client = ReadabilityXAuthHttpClient::create();
        client->setDelegate(delegate);
        size_t before = delegate->tokens.size();
        client->requestTokenWithScreenNamePassword("reader", "pw");
        return kit::RunLoop::main().runUntil([&] { return delegate->tokens.size() > before; }, 20);
    };
    // The body holds a complete token, yet the status 401 alone makes this a failure.
    ASSERT_TRUE(run(Reply::text(401, "oauth_token=t&oauth_token_secret=s")));
    ASSERT_TRUE(run(Reply::text(200, "")));  // a success without a token is no sign-in
    Reply cut = Reply::text(200, "oauth_token=t&oauth_token_secret=s");
    cut.dropAfterBytes = 4;
    ASSERT_TRUE(run(cut));
    ASSERT_EQ(delegate->tokens.size(), 3u);
    for (const auto& t : delegate->tokens) EXPECT_FALSE(t.has_value());
    // All three runs failed, so the index here is the run number. A refusal and an empty reply
    // carry no error, and only the cut connection does.
    EXPECT_FALSE(delegate->errors[0].has_value());
    EXPECT_FALSE(delegate->errors[1].has_value());
    EXPECT_TRUE(delegate->errors[2].has_value());
}

TEST(ReadabilityXAuth, ScreenNameFromBody) {
    // When the name occurs twice the first value wins, and a body without it gives no value
    // instead of an empty one.
    EXPECT_EQ(ReadabilityXAuthHttpClient::screenNameFromHTTPResponseBody("a=1&screen_name=bob&screen_name=x"), "bob");
    EXPECT_FALSE(ReadabilityXAuthHttpClient::screenNameFromHTTPResponseBody("a=1").has_value());
}

}  // namespace
