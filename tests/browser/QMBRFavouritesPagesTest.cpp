// The favourites service's pages: which links go through the signing scheme, the identity headers
// its fetches carry (and where they never go), and the in-app browser handing such a link over.
#include <gtest/gtest.h>

#include "browser/QMBRFavouritesPages.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "net/QMBRServiceHosts.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/SignedInFixture.h"

using corvana::testing::FakeServer;
using corvana::testing::Reply;

namespace {

// Follows a favourites link from recognition to the finished page. An ordinary link to the
// configured host is turned into a corvana-signed address, which load() maps back to the service
// and fetches with the account's identity headers. The mapping is checked on plain strings, the
// fetches against two local servers, and the hand-over with a recording web engine. All of it
// depends on the "favstar.base" override, which has to be in place before a link is signed or
// loaded.
TEST(FavouritesPages, OnlyLinksToTheServiceHostOverASecureBaseAreSigned) {
    corvana::testing::TempHome home;
    // The base ends in a slash here and has none in the browser test below. Both must produce a
    // single slash between host and path.
    kit::deployment::setOverride("favstar.base", "https://fav.example/");
    // The host is compared whole and without regard to case, so finding it as a prefix, in a path
    // or in a query does not count. Port 443 is the https default and is dropped, while 8443 makes
    // a different server. Query and fragment survive the change of scheme. An address that is
    // already signed gives no result, so it cannot be signed twice.
    struct Case {
        std::string link;
        std::optional<std::string> signedUrl;
    } cases[] = {
        {"https://fav.example/t/1", "corvana-signed://fav.example/t/1"},
        {"http://FAV.example/u/me?x=1#top", "corvana-signed://fav.example/u/me?x=1#top"},
        {"https://fav.example", "corvana-signed://fav.example/"},
        {"https://fav.example:443/a", "corvana-signed://fav.example/a"},
        {"https://fav.example:8443/a", std::nullopt},
        {"https://fav.example.evil.com/t/1", std::nullopt},
        {"https://evil.com/fav.example/t/1", std::nullopt},
        {"https://evil.com/?u=https://fav.example/", std::nullopt},
        {"ftp://fav.example/t/1", std::nullopt},
        {"corvana-signed://fav.example/t/1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(QMBRFavouritesPages::signedURLFor(c.link), c.signedUrl);
    }
    // The way back checks the host again instead of trusting the scheme, so an address written by
    // hand for another host gives nothing. An ordinary https address is refused as well, because
    // only the signing scheme is accepted.
    EXPECT_EQ(QMBRFavouritesPages::serviceURLFor("corvana-signed://fav.example/t/1?x=1"), "https://fav.example/t/1?x=1");
    EXPECT_EQ(QMBRFavouritesPages::serviceURLFor("corvana-signed://evil.com/t/1"), std::nullopt);
    EXPECT_EQ(QMBRFavouritesPages::serviceURLFor("https://fav.example/t/1"), std::nullopt);

    // A service configured over plain http to another machine never gets the identity.
    kit::deployment::setOverride("favstar.base", "http://fav.example");
    // The link itself is https and names the right host, so the insecure base alone causes the
    // refusal. Both directions must refuse, which also shows that the base is read at each call:
    // the same signed host was accepted a few lines earlier.
    EXPECT_EQ(QMBRFavouritesPages::signedURLFor("https://fav.example/t/1"), std::nullopt);
    EXPECT_EQ(QMBRFavouritesPages::serviceURLFor("corvana-signed://fav.example/t/1"), std::nullopt);
    // Overrides outlive the test body, so they are cleared to keep this base from deciding how
    // later tests sign links.
    kit::deployment::clearOverrides();
}

// The service on loopback (a secure transport for tests), another host beside it.
class FavouritesFetch : public ::testing::Test {
protected:
    void SetUp() override {
        // The base is the test server's own address, port included, so links built with
        // signedIn.server.url() count as links to the service.
        kit::deployment::setOverride("favstar.base", signedIn.server.url(""));
        kit::deployment::setOverride("favstar.apiKey", "fav-key");
    }
    // Signs a path on the service, loads it and waits for the answer. The path must belong to the
    // service, because the signed address is dereferenced unchecked. The callback fills a local
    // variable, so the main run loop is pumped until it has a value. If the wait runs out, the
    // expectation fails and an empty reply is returned, which callers can read without a further
    // check.
    kit::WebSchemeReply load(const std::string& path) {
        const std::string signedUrl = *QMBRFavouritesPages::signedURLFor(signedIn.server.url(path));
        std::optional<kit::WebSchemeReply> reply;
        QMBRFavouritesPages::load({signedUrl, "GET", {}, {}}, [&](kit::WebSchemeReply r) { reply = std::move(r); });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, 20));
        return reply.value_or(kit::WebSchemeReply{});
    }
    // The signature can't be compared with a fixed text, so the credentials header is checked by
    // its parts: the OAuth prefix, the account's token and the presence of a signature. A missing
    // header becomes an empty string and fails those checks instead of breaking the test.
    static void expectIdentity(const corvana::testing::RecordedRequest& r) {
        EXPECT_EQ(r.header("X-Favstar-API-Key"), "fav-key");
        EXPECT_EQ(r.header("X-Twitter-User-ID"), corvana::testing::SignedInFixture::kScreenName);
        EXPECT_EQ(r.header("X-Auth-Service-Provider"), QMBRServiceHosts::verifyCredentialsURL());
        const std::string echo = r.header("X-Verify-Credentials-Authorization").value_or("");
        EXPECT_TRUE(echo.starts_with("OAuth realm=")) << echo;
        EXPECT_NE(echo.find("oauth_token=\"current-token\""), std::string::npos) << echo;
        EXPECT_NE(echo.find("oauth_signature="), std::string::npos) << echo;
    }
    // A single identity header is enough to return false. The names repeat those in
    // expectIdentity(), so a header added there has to be added here too, or its arrival at a
    // foreign host would go unnoticed.
    static bool carriesNoIdentity(const corvana::testing::RecordedRequest& r) {
        for (const char* name : {"X-Verify-Credentials-Authorization", "X-Favstar-API-Key", "X-Twitter-User-ID",
                                 "X-Auth-Service-Provider"})
            if (r.header(name)) return false;
        return true;
    }

    // Supplies the signed-in account whose token appears in the headers, and the server that plays
    // the service.
    corvana::testing::SignedInFixture signedIn;
    // Plays a foreign host. It also runs on loopback, so the port is what sets it apart from the
    // service.
    FakeServer other;
};

TEST_F(FavouritesFetch, ThePageIsFetchedWithTheAccountsIdentityAndHandedOverWhole) {
    signedIn.server.route("GET", "/t/1", Reply::text(200, "<p>Best of</p>", "text/html; charset=utf-8"));
    const auto reply = load("/t/1?view=all#top");
    EXPECT_FALSE(reply.error.has_value());
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(reply.body, "<p>Best of</p>");
    const auto requests = signedIn.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fragment stays with the page: "/t/1?view=all#top" is requested as "/t/1?view=all".
    EXPECT_EQ(requests[0].target, "/t/1?view=all");
    expectIdentity(requests[0]);
}

// The load passes through three addresses: /old and /new on the service, then /landing on the
// other server. Identity has to be decided afresh at each hop, since headers simply carried along
// would reach the last one.
TEST_F(FavouritesFetch, RedirectsKeepTheIdentityOnlyOnTheService) {
    signedIn.server.route("GET", "/old", Reply::redirect(signedIn.server.url("/new")));
    signedIn.server.route("GET", "/new", Reply::redirect(other.url("/landing")));
    other.route("GET", "/landing", Reply::text(200, "elsewhere", "text/html"));
    const auto reply = load("/old");
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(reply.body, "elsewhere");
    const auto service = signedIn.server.requests();
    ASSERT_EQ(service.size(), 2u);
    for (const auto& r : service) expectIdentity(r);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(carriesNoIdentity(other.requests()[0]));
}

TEST_F(FavouritesFetch, ARequestForAnotherHostFailsUnsentAndErrorsReachThePage) {
    other.route("GET", "/x", Reply::text(200, "x"));
    std::optional<kit::WebSchemeReply> reply;
    // The address is written by hand because signedURLFor() gives no result for this host, which
    // would leave nothing to load. The refusal must arrive inside the load() call, so no run loop
    // is pumped before the check.
    const std::string foreign = "corvana-signed://127.0.0.1:" + std::to_string(other.port()) + "/x";
    QMBRFavouritesPages::load({foreign, "GET", {}, {}}, [&](kit::WebSchemeReply r) { reply = std::move(r); });
    ASSERT_TRUE(reply.has_value()) << "refused at once";
    EXPECT_TRUE(reply->error.has_value());
    EXPECT_EQ(other.requestCount(), 0u);

    // A service that answers with an error page shows it; one that cannot be reached fails the load.
    signedIn.server.route("GET", "/gone", Reply::text(404, "no such page", "text/html"));
    // A 404 is still an answer, so it arrives with its status and no error. The error field is
    // kept for loads that got no answer at all.
    const auto missing = load("/gone");
    EXPECT_FALSE(missing.error.has_value());
    EXPECT_EQ(missing.statusCode, 404);
    // The base moves together with the address loaded below, so the host check passes and the
    // failure comes from the connection itself.
    kit::deployment::setOverride("favstar.base", "http://127.0.0.1:1");
    // Emptied first, because the wait below ends as soon as reply has a value and would otherwise
    // stop at the earlier refusal.
    reply.reset();
    QMBRFavouritesPages::load({"corvana-signed://127.0.0.1:1/t/1", "GET", {}, {}}, [&](kit::WebSchemeReply r) { reply = std::move(r); });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, 20));
    EXPECT_TRUE(reply->error.has_value());
}

TEST_F(FavouritesFetch, APagesFormIsSentOnWithItsMethodBodyAndTypeButNotItsOwnIdentity) {
    signedIn.server.route("POST", "/settings", Reply::redirect(signedIn.server.url("/settings/saved"), 303));
    signedIn.server.route("GET", "/settings/saved", Reply::text(200, "saved", "text/html"));
    const std::string signedUrl = *QMBRFavouritesPages::signedURLFor(signedIn.server.url("/settings"));
    // Of the three headers the page sets, only Content-Type may travel on. The cookie is dropped,
    // and the forged key must give way to the app's own.
    kit::WebSchemeRequest form{signedUrl, "POST",
                               {{"Content-Type", "application/x-www-form-urlencoded"},
                                {"X-Favstar-API-Key", "forged"},
                                {"Cookie", "page=1"}},
                               "digest=weekly&name=a%26b"};
    std::optional<kit::WebSchemeReply> reply;
    QMBRFavouritesPages::load(form, [&](kit::WebSchemeReply r) { reply = std::move(r); });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, 20));
    EXPECT_FALSE(reply->error.has_value());
    EXPECT_EQ(reply->body, "saved");
    const auto requests = signedIn.server.requests();
    // One form makes two requests: the POST, and the GET that follows its 303 answer without a
    // body.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "digest=weekly&name=a%26b");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(requests[0].header("Cookie").has_value());
    expectIdentity(requests[0]);  // the app's key, not the page's
    // The answer's "see other" is fetched as a plain page, still with the identity.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
    expectIdentity(requests[1]);

    // A script's JSON goes as JSON; a method the service is never sent fails the load unsent.
    signedIn.server.route("PUT", "/api/list", Reply::json("{\"ok\":true}"));
    reply.reset();
    // Cutting the signed address at its last slash removes "/settings" and leaves scheme, host and
    // port, to which the new path is added. The lower-case method and header name must still
    // arrive as PUT and as Content-Type.
    QMBRFavouritesPages::load({signedUrl.substr(0, signedUrl.rfind('/')) + "/api/list", "put", {{"content-type", "application/json"}}, "{\"a\":1}"},
                              [&](kit::WebSchemeReply r) { reply = std::move(r); });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return reply.has_value(); }, 20));
    EXPECT_EQ(reply->statusCode, 200);
    const auto put = signedIn.server.requests().back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.body, "{\"a\":1}");
    EXPECT_EQ(put.header("Content-Type"), "application/json");
    // Counted before the PATCH, so that an unchanged number afterwards proves nothing was sent.
    const size_t sent = signedIn.server.requests().size();
    reply.reset();
    QMBRFavouritesPages::load({signedUrl, "PATCH", {}, "x=1"}, [&](kit::WebSchemeReply r) { reply = std::move(r); });
    ASSERT_TRUE(reply.has_value()) << "refused at once";
    EXPECT_TRUE(reply->error.has_value());
    EXPECT_EQ(signedIn.server.requests().size(), sent);
}

class FavouritesBrowser : public BrowserTest {};

// The link is first refused as an ordinary navigation and then loaded under the signing scheme.
// The second navigation has to be allowed, or the browser would cancel its own reload and the page
// would never open.
TEST_F(FavouritesBrowser, AServiceLinkIsCancelledAndLoadedAgainThroughTheSigningScheme) {
    kit::deployment::setOverride("favstar.base", "https://fav.example");
    auto b = QMBRWebKitBrowserViewController::init();
    b->setUrl("https://example.com/a");
    nav->pushViewController(b, false);
    // Lets the push finish so that the web view exists before its engine is fetched.
    clock.advance(0.5);
    auto& engine = *kit::RecordingWebEngine::of(*b->webView());

    EXPECT_EQ(engine.navigate("https://fav.example/t/1"), kit::NavigationPolicy::Cancel);
    // The replacement load is looked for only after pending work has run, not at the moment the
    // policy is returned.
    clock.runUntilIdle();
    ASSERT_FALSE(engine.loadedUrls().empty());
    EXPECT_EQ(engine.loadedUrls().back(), "corvana-signed://fav.example/t/1");
    // The reissued page carries the identity, so it passes, titled with the service's own address.
    EXPECT_EQ(engine.navigate("corvana-signed://fav.example/t/1"), kit::NavigationPolicy::Allow);
    clock.runUntilIdle();
    EXPECT_EQ(b->navigationItem().title(), "https://fav.example/t/1");
    EXPECT_TRUE(openedOutside().empty());
    // Look-alike hosts load as any other page.
    const size_t loads = engine.loadedUrls().size();
    EXPECT_EQ(engine.navigate("https://fav.example.evil.com/t/1"), kit::NavigationPolicy::Allow);
    clock.runUntilIdle();
    // An unchanged count shows that the look-alike was not loaded a second time under the signing
    // scheme.
    EXPECT_EQ(engine.loadedUrls().size(), loads);
    kit::deployment::clearOverrides();
}

}  // namespace
