// The settings that sign in to outside services: read later (xAuth to Readability) and Buffer
// (OAuth 2.0 in a web page), against a real HTTP server on loopback and against the sandbox.
// Secrets end in the keychain, and what was stored survives a failed sign-in.
#include <gtest/gtest.h>
#include <httplib.h>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/system/Keychain.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "net/BufferClient.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "settings/QMBRBufferSettingsViewController.h"
#include "settings/QMBRInstaPaperViewController.h"
#include "settings/UICTableViewCellTextInput.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/FakeServer.h"
#include "tests/support/InProcessSandbox.h"

// Screens are presented over base in a navigation stack and driven by taps and typing. The tests
// then look at what the server received, what ended up in the defaults and the keychain, and
// whether base still presents the settings.
class ServiceAccounts : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The overrides point the clients at the loopback server and must be in place before a
        // screen or client asks for its address. Buffer's page gets the prefix /web, so it can be
        // told apart from API calls to the same server.
        kit::deployment::setOverride("readability.base", server.url(""));
        kit::deployment::setOverride("buffer.apiBase", server.url(""));
        kit::deployment::setOverride("buffer.webBase", server.url("/web"));
        kit::deployment::setOverride("buffer.clientId", "client-1");
        kit::deployment::setOverride("buffer.clientSecret", "secret-1");
        // The account id becomes part of the keychain item's name: with 3 the Buffer token is
        // stored as "oAuth2Key-3".
        defaults().setObject(kit::Value(int64_t(3)), "accountId");
        // The settings are presented modally, as the root settings screen is.
        base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
    }
    void TearDown() override {
        // Overrides are global to the process and would otherwise still apply in the next test.
        kit::deployment::clearOverrides();
        SettingsTest::TearDown();
    }
    void present(const std::shared_ptr<kit::ViewController>& screen) {
        // nav is replaced on every call, so tapRow, goBack and cellFor work on the screen
        // presented last.
        nav = kit::NavigationController::initWithRootViewController(screen);
        base->presentViewController(nav, false);
        clock.advance(0);
    }
    void waitFor(const std::function<bool()>& done) {
        // Turns the loop for up to 10 seconds, then runs what the reply left due on the test
        // clock. A timeout is recorded without ending the test, so callers check the result again
        // before using it.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(done, 10));
        clock.advance(0);
    }
    std::shared_ptr<kit::AlertController> alert() { return kit::testing::presentedAlert(*window); }
    void type(const std::string& row, const std::string& text) {
        auto cell = std::dynamic_pointer_cast<UICTableViewCellTextInput>(cellFor(row));
        // A failed assertion leaves only this helper; the calling test carries on, with the
        // failure recorded.
        ASSERT_TRUE(cell) << row;
        // The field goes through a whole edit, gaining and then losing focus, as it would under a
        // user's hands. Setting the text alone would skip the end of editing.
        cell->textField()->becomeFirstResponder();
        cell->textField()->setText(text);
        cell->textField()->resignFirstResponder();
    }
    // The read-later screen with Readability chosen and the account typed in.
    std::shared_ptr<QMBRInstaPaperViewController> readLater(const std::string& user, const std::string& password) {
        // 2 is Readability. It has to be set before the screen is made, because the username and
        // password rows belong to a group shown for that provider.
        defaults().setInteger(2, "instaPaperType");
        auto screen = std::make_shared<QMBRInstaPaperViewController>();
        present(screen);
        type("Username", user);
        type("Password", password);
        return screen;
    }

    // A member and not a local of SetUp, so it is already running when SetUp asks for its address
    // and outlives the screens a test presents.
    corvana::testing::FakeServer server;
    std::shared_ptr<kit::ViewController> base;
};

TEST_F(ServiceAccounts, AuthenticationGroupFollowsTheChosenProvider) {
    auto screen = std::make_shared<QMBRInstaPaperViewController>();
    present(screen);
    // With no provider chosen yet there are two groups. Readability adds "Authentication" as the
    // third and Pocket takes it away again.
    EXPECT_EQ(screen->groups().size(), 2u);
    tapRow("Provider");
    clock.advance(0);
    tapRow("Readability");
    clock.advance(0);
    goBack();
    // An assertion that stops the test, because the next line reads the third group.
    ASSERT_EQ(screen->groups().size(), 3u);
    EXPECT_EQ(screen->groups()[2]->title(), "Authentication");
    EXPECT_TRUE(cellFor("Sign in to Readability"));
    tapRow("Provider");
    clock.advance(0);
    tapRow("Pocket");
    clock.advance(0);
    goBack();
    EXPECT_EQ(screen->groups().size(), 2u);
    // Pocket is stored as 1, Readability as 2, the value readLater() sets.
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
    // The check for an empty password comes before any network work: no request has gone out and
    // no client was created.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(screen->client());
    a->chooseAction("OK");
    clock.advance(0);

    type("Password", "pa ss");
    // The password must not appear in the defaults, where only the user name goes. It is read back
    // from the keychain with its space intact.
    EXPECT_TRUE(defaults().objectForKey("instaPaperPass").isNull());
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), "pa ss");
    EXPECT_EQ(defaults().stringForKey("instaPaperUser"), "reader");
}

TEST_F(ServiceAccounts, ReadabilitySignInStoresTheTokenDropsThePasswordAndClosesTheSettings) {
    // The reply is form-encoded, as OAuth 1.0 token replies are: a key "tok" and a secret "sec",
    // which end up in different places below.
    server.route("POST", "/api/rest/v1/oauth/access_token/",
                 corvana::testing::Reply::text(200, "oauth_token=tok&oauth_token_secret=sec"));
    auto screen = readLater("reader", "pw");
    tapRow("Sign in to Readability");
    // Both taps happen before the loop has turned, so the first sign-in is still running. The
    // request count of 1 below shows that the second started nothing.
    tapRow("Sign in to Readability");  // a second tap while it runs is ignored
    ASSERT_TRUE(screen->overlay());
    EXPECT_EQ(screen->overlay()->text(), "Authenticating...");
    // The screen holds its client only while a sign-in runs, so a null client marks the end,
    // whether it succeeded or failed.
    waitFor([&] { return !screen->client(); });
    ASSERT_EQ(server.requestCount(), 1u);
    const auto form = server.requests()[0].formParams();
    // xAuth sends the password in the form body of the token request. The test looks for the pair
    // anywhere in the form, so the order of the fields is free.
    EXPECT_NE(std::find(form.begin(), form.end(), std::pair<std::string, std::string>{"x_auth_password", "pw"}), form.end());

    EXPECT_EQ(defaults().stringForKey("READABILITY_KEY"), "tok");
    EXPECT_TRUE(defaults().objectForKey("READABILITY_SECRET").isNull());  // the secret is in the keychain
    // storedToken() joins the two halves again, the key from the defaults and the secret from the
    // keychain.
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storedToken());
    EXPECT_EQ(ReadabilityOAuthHttpClient::storedToken()->secret, "sec");
    // Once there is a token the password is no longer needed, so success removes it.
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), std::nullopt);
    EXPECT_EQ(screen->overlay()->text(), "Logged in");
    EXPECT_FALSE(base->presentedViewController());  // the settings closed
}

TEST_F(ServiceAccounts, FailedReadabilitySignInKeepsTheEarlierToken) {
    // An earlier token is in place before the attempt, so the test can tell a kept token from one
    // that was cleared or overwritten.
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storeToken({"old", "old-secret"}));
    server.route("POST", "/api/rest/v1/oauth/access_token/", corvana::testing::Reply::text(401, "bad"));
    auto screen = readLater("reader", "wrong");
    tapRow("Sign in to Readability");
    waitFor([&] { return !screen->client(); });
    // After a failure the overlay shows the reason and the settings stay open, so the user can
    // correct the password and tap again.
    EXPECT_EQ(screen->overlay()->text(), "Login failed, please check your credentials");
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storedToken());
    EXPECT_EQ(ReadabilityOAuthHttpClient::storedToken()->key, "old");
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), "wrong");  // kept for another try
    EXPECT_TRUE(base->presentedViewController());
    // The message goes away by itself; after a second and a half of test time it is no longer
    // shown.
    clock.advance(1.5);
    EXPECT_FALSE(screen->overlay()->isShown());
}

// Adds the web part of the sign-in. The page loads into a recording engine, so a test can read the
// address the app asked for and then play the service's redirect itself.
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
        // Returns null when the page never opened, with the failure already recorded.
        if (!page) return nullptr;
        auto* engine = kit::RecordingWebEngine::of(*page->webView());
        EXPECT_TRUE(engine);
        // The callback urn:ietf:wg:oauth:2.0:oob has its colons written as %3A, since it travels
        // as a query value.
        EXPECT_EQ(engine->loadedUrls().back(),
                  server.url("/web/oauth2/authorize") +
                      "?client_id=client-1&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&response_type=code");
        // The callback is no page to load. The app cancels the navigation and takes the code or
        // the error out of the address instead.
        EXPECT_EQ(engine->navigate(redirect), kit::NavigationPolicy::Cancel);
        return page;
    }
    // Looked up anew on each call, so the tests see what is stored now and not what an older
    // object remembered.
    BufferOAuth2Authentication auth() const { return BufferClient::myCustomAuth(); }
};

TEST_F(BufferSignIn, SuccessStoresTheTokenForTheAccountAndMakesRetweetsAsk) {
    server.route("POST", "/1/oauth2/token.json", corvana::testing::Reply::json(R"({"access_token":"new-token"})"));
    // Starts at 0 so that the change to 2, the choice that asks on each retweet, is visible after
    // the sign-in.
    defaults().setInteger(0, "rtType");  // "Retweet"
    signInAndRedirect("urn:ietf:wg:oauth:2.0:oob?code=c0de");
    waitFor([&] { return alert() != nullptr; });
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Login success");
    EXPECT_EQ(alert()->message(), "When you retweet you'll now be given the option to add to Buffer");
    EXPECT_EQ(auth().keychainItemName, "oAuth2Key-3");
    EXPECT_EQ(auth().accessToken(), "new-token");
    EXPECT_EQ(defaults().integerForKey("rtType"), 2);
    // The first request to reach the server is the token exchange; the sign-in page was only
    // recorded by the engine and never fetched.
    const auto form = server.requests().at(0).formParams();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"client_id", "client-1"}, {"client_secret", "secret-1"}, {"redirect_uri", "urn:ietf:wg:oauth:2.0:oob"},
        {"code", "c0de"}, {"grant_type", "authorization_code"}};
    // Comparing whole vectors fixes the order of the fields and rules out extra ones.
    EXPECT_EQ(form, expected);
    // The sign-in page has been popped, so the user is back on the Buffer settings beneath the
    // alert.
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRBufferSettingsViewController>(nav->topViewController()));
}

TEST_F(BufferSignIn, AFailedSignInKeepsTheStoredAuthorization) {
    ASSERT_TRUE(auth().saveAccessToken("earlier"));
    server.route("POST", "/1/oauth2/token.json", corvana::testing::Reply::json(R"({"error":"invalid_grant"})", 400));
    // Two ways to fail: in the first the service hands out a code but answers its exchange with
    // 400, in the second the redirect carries an error and no code at all.
    const std::string refusals[] = {"urn:ietf:wg:oauth:2.0:oob?code=c0de", "urn:ietf:wg:oauth:2.0:oob?error=access_denied"};
    for (const auto& redirect : refusals) {
        signInAndRedirect(redirect);
        waitFor([&] { return alert() != nullptr; });
        ASSERT_TRUE(alert()) << redirect;
        EXPECT_EQ(alert()->title(), "Login Error") << redirect;
        EXPECT_EQ(auth().accessToken(), "earlier") << redirect;
        // The alert and then the settings are closed, so the next round can present a fresh screen
        // on base and does not find the old alert.
        alert()->chooseAction("Cancel");
        base->dismissViewControllerAnimated(false);
        clock.advance(0);
    }
    // The one request is the exchange from the first round.
    EXPECT_EQ(server.requestCount(), 1u);  // the refused sign-in exchanged nothing
}

// ---- The same sign-ins against the sandbox, which answers as the services do ----

class ServiceAccountsOnSandbox : public ServiceAccounts {
protected:
    // The sandbox starts after the base SetUp, whose overrides name the fake server. In these
    // tests the sign-in address begins with the sandbox's own base, so the later settings have to
    // win.
    void SetUp() override {
        ServiceAccounts::SetUp();
        ASSERT_TRUE(sandbox.start()) << sandbox.error();
        // The user id is the key under which the sandbox stores what alice's services receive, and
        // the queries below filter by it.
        alice = sandbox.signIn("alice").userId;
    }
    void TearDown() override {
        // Clients may still be finishing a request, so they are waited for before the sandbox
        // stops, and the overrides are cleared last.
        corvana::testing::InProcessSandbox::waitForIdleClients();
        sandbox.stop();
        ServiceAccounts::TearDown();
    }
    BufferOAuth2Authentication auth() const { return BufferClient::myCustomAuth(); }
    // Buffer's sign-in page, pushed by the settings: the web view that shows it.
    kit::RecordingWebEngine* openSignInPage() {
        // Returns null if the page did not open. The engine belongs to the page's web view, so the
        // pointer is good only while nav keeps that page.
        present(std::make_shared<QMBRBufferSettingsViewController>());
        tapRow("Sign-in to Buffer");
        clock.advance(0);
        auto page = std::dynamic_pointer_cast<BufferOAuth2SignInViewController>(nav->topViewController());
        return page ? kit::RecordingWebEngine::of(*page->webView()) : nullptr;
    }
    // The sandbox's pages as a browser fetches them (no redirects followed).
    httplib::Client browser() { return httplib::Client("127.0.0.1", sandbox->port()); }

    // Runs one request on a pooled client and returns its outcomes. A vector instead of a single
    // bool also shows a callback that fired twice by the time the wait ended, since {true, true}
    // does not equal {true}.
    template <class Delegate, class Client>
    std::vector<bool> run(std::shared_ptr<Client> client, const std::function<void(Client&)>& start) {
        auto delegate = std::make_shared<Delegate>();
        // The delegate is set before the request starts, so no answer can be missed. The local
        // pointer keeps it alive during the wait.
        client->setDelegate(delegate);
        start(*client);
        waitFor([&] { return !delegate->results.empty(); });
        return delegate->results;
    }

    corvana::testing::InProcessSandbox sandbox;
    int64_t alice = 0;
};

// Notes each callback as true or false, which turns the client's delegate calls into values that
// run() can wait for and a test can compare.
struct SavedLinks : ReadabilityOAuthHttpClientDelegate {
    std::vector<bool> results;
    void readabilityOAuthHttpClientSucceeded(ReadabilityOAuthHttpClient&) override { results.push_back(true); }
    void readabilityOAuthHttpClientFailed(ReadabilityOAuthHttpClient&) override { results.push_back(false); }
};

// The same record for Buffer, where true means that the whole chain started by listProfiles ended
// well.
struct QueuedTweets : BufferClientDelegate {
    std::vector<bool> results;
    void bufferClientSucceeded(BufferClient&) override { results.push_back(true); }
    void bufferClientFailed(BufferClient&) override { results.push_back(false); }
};

TEST_F(ServiceAccountsOnSandbox, ReadabilitySignsInByPasswordAndSavesALinkOnlyOnce) {
    auto wrong = readLater("alice", "not-the-password");
    tapRow("Sign in to Readability");
    waitFor([&] { return !wrong->client(); });
    EXPECT_EQ(wrong->overlay()->text(), "Login failed, please check your credentials");
    EXPECT_FALSE(ReadabilityOAuthHttpClient::storedToken());
    // Closes the first screen and lets two seconds pass, so its failure message is gone before the
    // second attempt begins.
    base->dismissViewControllerAnimated(false);
    clock.advance(2);

    auto screen = readLater("alice", "sandbox");
    tapRow("Sign in to Readability");
    waitFor([&] { return !screen->client(); });
    EXPECT_EQ(screen->overlay()->text(), "Logged in");
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storedToken());

    // A new link is accepted (202); the same one again is a conflict the app reports as a failure.
    auto save = [&](const std::string& link) {
        // Takes an idle client from the pool for each save, as the app does, and waits for its one
        // result.
        return run<SavedLinks, ReadabilityOAuthHttpClient>(
            QMBRHttpClientPool::sharedInstance().idleClientWithType<ReadabilityOAuthHttpClient>(),
            [&](ReadabilityOAuthHttpClient& c) { c.save(link); });
    };
    // The link contains "?", "=" and "&", so it has to survive form encoding and request signing
    // unharmed to be accepted.
    EXPECT_EQ(save("https://example.com/a?b=c&d"), std::vector<bool>{true});
    EXPECT_EQ(save("https://example.com/a?b=c&d"), std::vector<bool>{false});
    EXPECT_EQ(save("https://example.com/other"), std::vector<bool>{true});
    // Three saves but two bookmarks: the refused repeat added no row.
    EXPECT_EQ(sandbox.store().scalar("SELECT COUNT(*) FROM service_state WHERE service = 'readability' AND user_id = ? "
                                     "AND key LIKE 'bookmark:%'", {alice}),
              2);

    // A token the service never issued signs nothing.
    ASSERT_TRUE(ReadabilityOAuthHttpClient::storeToken({"forged", "forged-secret"}));
    // The token is well formed and stored like a real one, so the client does send the request;
    // the refusal comes from the service.
    EXPECT_EQ(save("https://example.com/third"), std::vector<bool>{false});
}

TEST_F(ServiceAccountsOnSandbox, BufferSignInPageReturnsACodeTheAppExchangesThenTweetsQueue) {
    auto* engine = openSignInPage();
    ASSERT_TRUE(engine);
    const std::string pageUrl = engine->loadedUrls().back();
    const std::string prefix = sandbox->base() + "/buffer/oauth2/authorize?";
    // rfind with position 0 can match only at the start, so this is a test for the prefix. It must
    // hold, because the rest of the address is cut off by the prefix's length below.
    ASSERT_EQ(pageUrl.rfind(prefix, 0), 0u) << pageUrl;

    // The page the web view shows: a form that carries the app's client and callback along.
    auto shown = browser().Get(pageUrl.substr(sandbox->base().size()));
    // The browser is already bound to the host, so the base is cut away and only the path with its
    // query is requested.
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->status, 200);
    EXPECT_NE(shown->body.find("value=\"urn:ietf:wg:oauth:2.0:oob\""), std::string::npos);
    // The page's query (client_id, redirect_uri, response_type) is sent back as the first form
    // fields, just as the hidden fields of the page would be. submit() appends what the user fills
    // in.
    const std::string form = pageUrl.substr(prefix.size());
    auto submit = [&](const std::string& fields) {
        return browser().Post("/buffer/oauth2/authorize", form + "&" + fields, "application/x-www-form-urlencoded");
    };
    auto refused = submit("username=alice&password=wrong&decision=allow");
    ASSERT_TRUE(refused);
    // A wrong password shows the page again with a problem message and no redirect, so the sign-in
    // can be tried again with the same fields.
    EXPECT_EQ(refused->status, 401);
    EXPECT_NE(refused->body.find("id=\"problem\""), std::string::npos);

    auto allowed = submit("username=alice&password=sandbox&decision=allow");
    ASSERT_TRUE(allowed);
    ASSERT_EQ(allowed->status, 302);
    // The redirect points to a urn no browser can fetch, so the address is read from the header
    // and handed to the web view by hand.
    const std::string callback = allowed->get_header_value("Location");
    ASSERT_EQ(callback.rfind("urn:ietf:wg:oauth:2.0:oob?code=", 0), 0u) << callback;

    // The web view is sent to the callback; the app takes the code from it and exchanges it.
    EXPECT_EQ(engine->navigate(callback), kit::NavigationPolicy::Cancel);
    // The exchange runs over the network after the navigation was cancelled, so its result is
    // known only when the alert appears.
    waitFor([&] { return alert() != nullptr; });
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Login success");
    // The sandbox makes up the token, so only its presence can be checked.
    ASSERT_TRUE(auth().accessToken());

    // A code works once.
    const std::string code = callback.substr(callback.find('=') + 1);
    // Repeats the app's exchange with the same client id, secret and callback. Only the code has
    // been used before, so the 400 is the answer to its second use.
    auto again = browser().Post("/services/buffer/1/oauth2/token.json",
                                "client_id=" + kit::deployment::value("buffer.clientId") + "&client_secret=" +
                                    kit::deployment::value("buffer.clientSecret") +
                                    "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&grant_type=authorization_code&code=" + code,
                                "application/x-www-form-urlencoded");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 400);

    // With that token the tweet goes to alice's own Twitter profile among her Buffer profiles.
    auto queue = [&](const std::string& text) {
        // One call covers both steps: it lists the Buffer profiles, picks the one for the current
        // Twitter account and queues the text there.
        return run<QueuedTweets, BufferClient>(QMBRHttpClientPool::sharedInstance().idleClientWithType<BufferClient>(),
                                               [&](BufferClient& c) { c.listProfiles(text); });
    };
    EXPECT_EQ(queue("tea & cake at 5"), std::vector<bool>{true});
    const auto queued = sandbox.store().rows(
        "SELECT value FROM service_state WHERE service = 'buffer' AND user_id = ? AND key LIKE 'update:%'", {alice});
    // Stops the test if there is no row, because the next lines read the first one.
    ASSERT_EQ(queued.size(), 1u);
    // The sandbox names a Twitter profile "tw" plus the user id, so for an id of 12 the stored
    // update would contain "profile_id":"tw12".
    EXPECT_NE(queued[0][0].find("\"profile_id\":\"tw" + std::to_string(alice) + "\""), std::string::npos) << queued[0][0];
    // The ampersand must arrive as part of the text; left unescaped in a form body it would end
    // the field after "tea ".
    EXPECT_NE(queued[0][0].find("tea & cake at 5"), std::string::npos) << queued[0][0];

    // Another Twitter account signed in to the same Buffer has no profile there.
    QMBRAccount::sharedInstance().setScreenName("bob");
    // The Buffer token is still alice's and only the app's account changed. With no profile for
    // bob the request fails instead of posting under alice's name.
    EXPECT_EQ(queue("not for bob"), std::vector<bool>{false});
}

TEST_F(ServiceAccountsOnSandbox, DecliningOnTheBufferPageEndsTheSignInWithAnError) {
    ASSERT_TRUE(auth().saveAccessToken("earlier"));
    auto* engine = openSignInPage();
    ASSERT_TRUE(engine);
    const std::string pageUrl = engine->loadedUrls().back();
    // Everything after the "?" is sent back as form fields. Declining needs no user name or
    // password, only the decision.
    const std::string form = pageUrl.substr(pageUrl.find('?') + 1);
    auto declined = browser().Post("/buffer/oauth2/authorize", form + "&decision=deny", "application/x-www-form-urlencoded");
    ASSERT_TRUE(declined);
    // A refusal is also a redirect to the callback, this time carrying an error instead of a code,
    // so the app learns of it the same way.
    ASSERT_EQ(declined->status, 302);
    EXPECT_EQ(engine->navigate(declined->get_header_value("Location")), kit::NavigationPolicy::Cancel);
    waitFor([&] { return alert() != nullptr; });
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Login Error");
    // The earlier token is still there: declining a new sign-in does not sign the account out.
    EXPECT_EQ(auth().accessToken(), "earlier");
}
