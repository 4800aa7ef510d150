// The settings that sign in to outside services: read later (xAuth to Readability) and Buffer
// (OAuth 2.0 in a web page), against a real HTTP server on loopback. Secrets end in the keychain,
// and what was stored survives a failed sign-in.
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/system/Keychain.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "net/BufferClient.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "settings/QMBRBufferSettingsViewController.h"
#include "settings/QMBRInstaPaperViewController.h"
#include "settings/UICTableViewCellTextInput.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/FakeServer.h"

class ServiceAccounts : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        kit::deployment::setOverride("readability.base", server.url(""));
        kit::deployment::setOverride("buffer.apiBase", server.url(""));
        kit::deployment::setOverride("buffer.webBase", server.url("/web"));
        kit::deployment::setOverride("buffer.clientId", "client-1");
        kit::deployment::setOverride("buffer.clientSecret", "secret-1");
        defaults().setObject(kit::Value(int64_t(3)), "accountId");
        // The settings are presented modally, as the root settings screen is.
        base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
    }
    void TearDown() override {
        kit::deployment::clearOverrides();
        SettingsTest::TearDown();
    }
    void present(const std::shared_ptr<kit::ViewController>& screen) {
        nav = kit::NavigationController::initWithRootViewController(screen);
        base->presentViewController(nav, false);
        clock.advance(0);
    }
    void waitFor(const std::function<bool()>& done) {
        EXPECT_TRUE(kit::RunLoop::main().runUntil(done, 10));
        clock.advance(0);
    }
    std::shared_ptr<kit::AlertController> alert() { return kit::testing::presentedAlert(*window); }
    void type(const std::string& row, const std::string& text) {
        auto cell = std::dynamic_pointer_cast<UICTableViewCellTextInput>(cellFor(row));
        ASSERT_TRUE(cell) << row;
        cell->textField()->becomeFirstResponder();
        cell->textField()->setText(text);
        cell->textField()->resignFirstResponder();
    }
    // The read-later screen with Readability chosen and the account typed in.
    std::shared_ptr<QMBRInstaPaperViewController> readLater(const std::string& user, const std::string& password) {
        defaults().setInteger(2, "instaPaperType");
        auto screen = std::make_shared<QMBRInstaPaperViewController>();
        present(screen);
        type("Username", user);
        type("Password", password);
        return screen;
    }

    corvana::testing::FakeServer server;
    std::shared_ptr<kit::ViewController> base;
};

TEST_F(ServiceAccounts, AuthenticationGroupFollowsTheChosenProvider) {
    auto screen = std::make_shared<QMBRInstaPaperViewController>();
    present(screen);
    EXPECT_EQ(screen->groups().size(), 2u);
    tapRow("Provider");
    clock.advance(0);
    tapRow("Readability");
    clock.advance(0);
    goBack();
    ASSERT_EQ(screen->groups().size(), 3u);
    EXPECT_EQ(screen->groups()[2]->title(), "Authentication");
    EXPECT_TRUE(cellFor("Sign in to Readability"));
    tapRow("Provider");
    clock.advance(0);
    tapRow("Pocket");
    clock.advance(0);
    goBack();
    EXPECT_EQ(screen->groups().size(), 2u);
    EXPECT_EQ(defaults().integerForKey("instaPaperType"), 1);
}

TEST_F(ServiceAccounts, PasswordGoesToTheKeychainAndAnEmptyOneSendsNothing) {
    auto screen = readLater("reader", "");
    tapRow("Sign in to Readability");
    clock.advance(0);
    auto a = alert();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title(), "Error");
    EXPECT_EQ(a->message(), "Please enter your username and password above first");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(screen->client());
    a->chooseAction("OK");
    clock.advance(0);

    type("Password", "pa ss");
    EXPECT_TRUE(defaults().objectForKey("instaPaperPass").isNull());
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), "pa ss");
    EXPECT_EQ(defaults().stringForKey("instaPaperUser"), "reader");
}

TEST_F(ServiceAccounts, ReadabilitySignInStoresTheTokenDropsThePasswordAndClosesTheSettings) {
    server.route("POST", "/api/rest/v1/oauth/access_token/",
                 corvana::testing::Reply::text(200, "oauth_token=tok&oauth_token_secret=sec"));
    auto screen = readLater("reader", "pw");
    tapRow("Sign in to Readability");
    tapRow("Sign in to Readability");  // a second tap while it runs is ignored
    ASSERT_TRUE(screen->overlay());
    EXPECT_EQ(screen->overlay()->text(), "Authenticating...");
    waitFor([&] { return !screen->client(); });
    ASSERT_EQ(server.requestCount(), 1u);
    const auto form = server.requests()[0].formParams();
    EXPECT_NE(std::find(form.begin(), form.end(), std::pair<std::string, std::string>{"x_auth_password", "pw"}), form.end());

    EXPECT_EQ(defaults().stringForKey("READABILITY_KEY"), "tok");
    EXPECT_TRUE(defaults().objectForKey("READABILITY_SECRET").isNull());  // the secret is in the keychain
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storedToken());
    EXPECT_EQ(ReadabilityOAuthHttpClient::storedToken()->secret, "sec");
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), std::nullopt);
    EXPECT_EQ(screen->overlay()->text(), "Logged in");
    EXPECT_FALSE(base->presentedViewController());  // the settings closed
}

TEST_F(ServiceAccounts, FailedReadabilitySignInKeepsTheEarlierToken) {
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storeToken({"old", "old-secret"}));
    server.route("POST", "/api/rest/v1/oauth/access_token/", corvana::testing::Reply::text(401, "bad"));
    auto screen = readLater("reader", "wrong");
    tapRow("Sign in to Readability");
    waitFor([&] { return !screen->client(); });
    EXPECT_EQ(screen->overlay()->text(), "Login failed, please check your credentials");
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storedToken());
    EXPECT_EQ(ReadabilityOAuthHttpClient::storedToken()->key, "old");
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), "wrong");  // kept for another try
    EXPECT_TRUE(base->presentedViewController());
    clock.advance(1.5);
    EXPECT_FALSE(screen->overlay()->isShown());
}

class BufferSignIn : public ServiceAccounts {
protected:
    // Opens the sign-in page and lets the service send the browser to the out-of-band address.
    std::shared_ptr<BufferOAuth2SignInViewController> signInAndRedirect(const std::string& redirect) {
        auto screen = std::make_shared<QMBRBufferSettingsViewController>();
        present(screen);
        tapRow("Sign-in to Buffer");
        clock.advance(0);
        auto page = std::dynamic_pointer_cast<BufferOAuth2SignInViewController>(nav->topViewController());
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        auto* engine = kit::RecordingWebEngine::of(*page->webView());
        EXPECT_TRUE(engine);
        EXPECT_EQ(engine->loadedUrls().back(),
                  server.url("/web/oauth2/authorize") +
                      "?client_id=client-1&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&response_type=code");
        EXPECT_EQ(engine->navigate(redirect), kit::NavigationPolicy::Cancel);
        return page;
    }
    BufferOAuth2Authentication auth() const { return BufferClient::myCustomAuth(); }
};

TEST_F(BufferSignIn, SuccessStoresTheTokenForTheAccountAndMakesRetweetsAsk) {
    server.route("POST", "/1/oauth2/token.json", corvana::testing::Reply::json(R"({"access_token":"new-token"})"));
    defaults().setInteger(0, "rtType");  // "Retweet"
    signInAndRedirect("urn:ietf:wg:oauth:2.0:oob?code=c0de");
    waitFor([&] { return alert() != nullptr; });
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Login success");
    EXPECT_EQ(alert()->message(), "When you retweet you'll now be given the option to add to Buffer");
    EXPECT_EQ(auth().keychainItemName, "oAuth2Key-3");
    EXPECT_EQ(auth().accessToken(), "new-token");
    EXPECT_EQ(defaults().integerForKey("rtType"), 2);
    const auto form = server.requests().at(0).formParams();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"client_id", "client-1"}, {"client_secret", "secret-1"}, {"redirect_uri", "urn:ietf:wg:oauth:2.0:oob"},
        {"code", "c0de"}, {"grant_type", "authorization_code"}};
    EXPECT_EQ(form, expected);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRBufferSettingsViewController>(nav->topViewController()));
}

TEST_F(BufferSignIn, AFailedSignInKeepsTheStoredAuthorization) {
    ASSERT_TRUE(auth().saveAccessToken("earlier"));
    server.route("POST", "/1/oauth2/token.json", corvana::testing::Reply::json(R"({"error":"invalid_grant"})", 400));
    const std::string refusals[] = {"urn:ietf:wg:oauth:2.0:oob?code=c0de", "urn:ietf:wg:oauth:2.0:oob?error=access_denied"};
    for (const auto& redirect : refusals) {
        signInAndRedirect(redirect);
        waitFor([&] { return alert() != nullptr; });
        ASSERT_TRUE(alert()) << redirect;
        EXPECT_EQ(alert()->title(), "Login Error") << redirect;
        EXPECT_EQ(auth().accessToken(), "earlier") << redirect;
        alert()->chooseAction("Cancel");
        base->dismissViewControllerAnimated(false);
        clock.advance(0);
    }
    EXPECT_EQ(server.requestCount(), 1u);  // the refused sign-in exchanged nothing
}
