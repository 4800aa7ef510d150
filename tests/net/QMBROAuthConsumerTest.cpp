/*
 * Drives the OAuth sign-in against a fake local host: requestToken fetches a request token and
 * hands the presenter an authorize page, then accessToken takes the callback URL and trades it for
 * the user's token. The fixture points the consumer at the fake host through the proxyoAuth
 * default, so a test steers the outcome by the replies it routes or the settings it changes.
 * Consumer and account are shared instances, and the second step uses what the first one kept, so
 * the order of the two calls matters. Outcomes are read from the presenter's records, the requests
 * received and the stored account.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Url.h"
#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRServiceHosts.h"
#include "kit/system/Keychain.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/BlockedWrites.h"

using namespace corvana::testing;

namespace {

struct FakePresenter : QMBRSignInPresenter {
    std::vector<std::string> pages;
    std::vector<std::string> failures;
    int successes = 0;
    void presentAuthorizePage(const std::string& url) override { pages.push_back(url); }
    void signInFailed(const std::string& message) override { failures.push_back(message); }
    void signInSucceeded() override { ++successes; }
};

// The oauth_token matches the one in the request_token reply routed by SetUp, and v3r is the
// verifier that the access-token request must carry.
const std::string kCallback = "http://www.corvana.com/iphone/oauth_callback?oauth_token=req-token&oauth_verifier=v3r";

class SignInTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        // The account outlives a single test, so it is dropped here; the next use starts from what
        // is stored, not from an earlier sign-in.
        QMBRAccount::resetSharedInstance();
        // No trailing "/": the root adds one.
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(server.url("/oauth")), "proxyoAuth");
        // The fields run consumer secret, token secret, consumer key, token. Both token fields are
        // blank because the first step is signed before any token exists.
        server.setOAuthCredentials({"consumer-secret", "", "consumer-key", ""});
        server.route("POST", "/oauth/request_token",
                     Reply::text(200, "oauth_token=req-token&oauth_token_secret=req-secret&oauth_callback_confirmed=true"),
                     true);
    }
    // The fake host checks each step's signature: the consumer alone, then the request token.
    void expectSignaturesFor(const std::string& step, const OAuthCredentials& credentials) {
        // A step that was never requested leaves nothing to verify, so the request must have been
        // sent before this is called.
        for (const auto& r : server.requests()) {
            if (r.path == step) {
                EXPECT_TRUE(FakeServer::verifyOAuth(r, credentials)) << step;
            }
        }
    }
    static QMBROAuthConsumer& consumer() { return QMBROAuthConsumer::sharedInstance(); }
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
};

TEST_F(SignInTest, FullSignInStoresTokenScreenNameAndTheSharedCopy) {
    server.route("POST", "/oauth/access_token",
                 Reply::text(200, "oauth_token=acc-token&oauth_token_secret=acc-secret&user_id=42&screen_name=alice"));

    ASSERT_TRUE(consumer().requestToken(presenter));
    ASSERT_EQ(presenter->pages.size(), 1u);
    // A server on this machine keeps its plain http for the page, as for the token requests.
    EXPECT_EQ(presenter->pages[0],
              "http://127.0.0.1:" + std::to_string(server.port()) + "/oauth/authorize?force_login=true&oauth_token=req-token");
    // A successful requestToken leaves the account waiting for the callback; the failure test
    // below expects the opposite.
    EXPECT_TRUE(QMBRAccount::sharedInstance().waitForOAuthCallback());
    // The authorize page goes to the presenter and is not fetched, so request 0 is the
    // request-token step and request 1 the access-token step.
    auto requestStep = server.requests().at(0);
    // The callback is signed with the other protocol parameters, not sent beside them.
    EXPECT_FALSE(requestStep.header("oauth_callback"));
    EXPECT_NE(requestStep.header("Authorization").value_or("").find("oauth_callback=\"" + QMBROAuthConsumer::callbackURL() + "\""),
              std::string::npos)
        << requestStep.header("Authorization").value_or("");

    ASSERT_TRUE(QMBROAuthConsumer::isCallbackURL(kCallback));
    ASSERT_TRUE(consumer().accessToken(kCallback));
    EXPECT_EQ(presenter->successes, 1);
    EXPECT_TRUE(presenter->failures.empty());
    expectSignaturesFor("/oauth/request_token", {"consumer-secret", "", "consumer-key", ""});
    // The second signature also covers the request token. Its secret, req-secret, came only in the
    // first reply and is not in the callback URL, so the consumer must have kept it between the
    // calls.
    expectSignaturesFor("/oauth/access_token", {"consumer-secret", "req-secret", "consumer-key", "req-token"});
    auto accessStep = server.requests().at(1);
    EXPECT_NE(accessStep.header("Authorization").value_or("").find("oauth_verifier=\"v3r\""), std::string::npos);

    QMBRAccount& account = QMBRAccount::sharedInstance();
    EXPECT_EQ(account.screenName(), "alice");
    EXPECT_EQ(account.userToken(), (kit::OAuthToken{"acc-token", "acc-secret"}));
    // Dropping the instance discards its in-memory copy, so the token and user id read next have
    // to come from storage.
    QMBRAccount::resetSharedInstance();
    EXPECT_EQ(QMBRAccount::sharedInstance().userToken(), (kit::OAuthToken{"acc-token", "acc-secret"}));
    EXPECT_EQ(QMBRAccount::sharedInstance().userId(), "42");
    // The token is also written to a separate defaults suite, which is read here on its own.
    auto shared = kit::UserDefaults::initWithSuiteName(QMBRConfiguration::kSharedSuiteName);
    EXPECT_EQ(shared->stringForKey("oAuthKey"), "acc-token");
}

TEST_F(SignInTest, RefusedOrIncompleteAccessTokenStoresNothingAndSaysSo) {
    struct Case {
        const char* name;
        Reply reply;
    };
    // A 200 reply is not enough: token, secret and screen name must all be present. The last case
    // has a complete token pair and still fails.
    const std::vector<Case> cases = {
        {"refused", Reply::text(401, "Invalid request token")},
        {"no secret", Reply::text(200, "oauth_token=acc-token&screen_name=alice")},
        {"no screen name", Reply::text(200, "oauth_token=acc-token&oauth_token_secret=acc-secret")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", "/oauth/access_token", c.reply);
        auto p = std::make_shared<FakePresenter>();
        // accessToken takes no presenter and reports to the one given here, so a fresh one per
        // case keeps the counts apart.
        ASSERT_TRUE(consumer().requestToken(p));
        EXPECT_FALSE(consumer().accessToken(kCallback));
        EXPECT_EQ(p->failures.size(), 1u);
        EXPECT_EQ(p->successes, 0);
        EXPECT_FALSE(QMBRAccount::storedToken().has_value());
        EXPECT_EQ(QMBRAccount::sharedInstance().screenName(), "");
    }
}

// A token that cannot be kept would sign the user out at the next launch: sign-in fails instead.
TEST_F(SignInTest, AccessTokenThatCannotBeStoredFailsTheSignIn) {
    server.route("POST", "/oauth/access_token",
                 Reply::text(200, "oauth_token=acc-token&oauth_token_secret=acc-secret&user_id=42&screen_name=alice"));
    for (bool keychainFails : {true, false}) {
        SCOPED_TRACE(keychainFails ? "keychain cannot be written" : "defaults cannot be written");
        auto p = std::make_shared<FakePresenter>();
        ASSERT_TRUE(consumer().requestToken(p));
        // Blocking starts only after requestToken has succeeded, so the failure falls on storing
        // the token and not on an earlier step.
        blockWrites(keychainFails ? kit::Keychain::shared().filePath()
                                  : kit::UserDefaults::standardUserDefaults().filePath());
        EXPECT_FALSE(consumer().accessToken(kCallback));
        EXPECT_EQ(p->failures, std::vector<std::string>{QMBROAuthConsumer::kTokenNotStoredMessage});
        EXPECT_EQ(p->successes, 0);
        // Whichever of the two stores refuses the write, the account must end with neither token
        // nor name, not with half a sign-in.
        EXPECT_FALSE(QMBRAccount::sharedInstance().userToken().has_value());
        EXPECT_EQ(QMBRAccount::sharedInstance().screenName(), "");
        // Clears the blocked path, whether a file or a directory stands there, so the second pass
        // fails only on the other store.
        std::filesystem::remove_all(keychainFails ? kit::Keychain::shared().filePath()
                                                  : kit::UserDefaults::standardUserDefaults().filePath());
    }
}

TEST_F(SignInTest, RequestTokenFailuresAreReportedAndShowNoPage) {
    server.route("POST", "/oauth/request_token", Reply::text(500, "down"));
    EXPECT_FALSE(consumer().requestToken(presenter));

    std::string closed;
    {
        // The server is destroyed at the end of this block, leaving an address where nothing
        // answers: a connection failure instead of an error status.
        FakeServer gone;
        closed = gone.url("/oauth");
    }
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(closed), "proxyoAuth");
    EXPECT_FALSE(consumer().requestToken(presenter));

    // A plain-http proxy that is not on this machine would carry the consumer's signature in clear.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("http://proxy.example/oauth"), "proxyoAuth");
    EXPECT_FALSE(consumer().requestToken(presenter));

    // One message for each of the three failed calls: the 500 reply, the closed port and the
    // refused proxy address.
    EXPECT_EQ(presenter->failures.size(), 3u);
    EXPECT_TRUE(presenter->pages.empty());
    EXPECT_FALSE(QMBRAccount::sharedInstance().waitForOAuthCallback());
}

TEST_F(SignInTest, MissingConsumerCredentialsAreNamedAndNothingIsSent) {
    kit::deployment::setOverride("twitter.consumerSecret", "");
    EXPECT_FALSE(consumer().hasConsumerCredentials());
    EXPECT_FALSE(consumer().requestToken(presenter));
    ASSERT_EQ(presenter->failures.size(), 1u);
    // Only the secret was blanked, yet the message must still name the key setting.
    EXPECT_NE(presenter->failures[0].find("twitter.consumerKey"), std::string::npos);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(SignInTest, OAuthRootAndCallbackRecognition) {
    EXPECT_EQ(QMBROAuthConsumer::URLForTwitterOAuth(), server.url("/oauth/"));
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(""), "proxyoAuth");
    EXPECT_EQ(QMBROAuthConsumer::URLForTwitterOAuth(), QMBRServiceHosts::apiBase() + "/oauth/");

    // An app scheme is accepted as well as a web address; what counts is that both token and
    // verifier are present, which a denied or bare callback lacks.
    EXPECT_TRUE(QMBROAuthConsumer::isCallbackURL("corvana://x/oauth_callback?oauth_token=a&oauth_verifier=b"));
    EXPECT_FALSE(QMBROAuthConsumer::isCallbackURL("http://www.corvana.com/iphone/oauth_callback?denied=a"));
    EXPECT_FALSE(QMBROAuthConsumer::isCallbackURL("http://www.corvana.com/iphone/oauth_callback"));
    EXPECT_FALSE(consumer().accessToken("http://www.corvana.com/iphone/oauth_callback?denied=a"));
    EXPECT_EQ(server.requestCount(), 0u);

    EXPECT_EQ(QMBROAuthConsumer::screenNameFromHTTPResponseBody("user_id=1&screen_name=al_b"), "al_b");
    EXPECT_EQ(QMBROAuthConsumer::userIdFromHTTPResponseBody("user_id=1&screen_name=al_b"), "1");
    // The parameter name must match in full, so xscreen_name does not pass for screen_name.
    EXPECT_EQ(QMBROAuthConsumer::screenNameFromHTTPResponseBody("oauth_token=a&xscreen_name=b"), std::nullopt);
}

}  // namespace
