// The sign-in page on the recording web engine: which navigations it catches, how it completes the
// sign-in against a fake Twitter on loopback, and which load failures it shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "app/QMBRAccountWebViewController.h"
#include "kit/foundation/Deployment.h"
#include "kit/system/NetworkActivity.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRAlert.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRToastSink.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Log.h"
#include "model/windowOverlay.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeServer.h"

namespace {

using corvana::testing::FakeServer;
using corvana::testing::Reply;

// The token is req-token, the one that the request_token reply in SetUp hands out, so this address
// belongs to the sign-in that present() has started.
const std::string kCallback = "http://www.corvana.com/iphone/oauth_callback?oauth_token=req-token&oauth_verifier=v3r";

// Both OAuth steps run against the loopback server, and the two ways out are recorded apart:
// signedIn counts completed sign-ins, failures collects the messages the flow reports. Tests wait
// on one or the other to know that the token step has ended.
class SignInPage : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The accounts table has to exist before a sign-in can store its row or a test can load
        // the rows.
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        // This default replaces the base address of the OAuth calls. It is why the authorize page
        // checked below also has a loopback address, and why it must be set before present() asks
        // for a token.
        defaults().setObject(kit::Value(server.url("/oauth")), "proxyoAuth");
        server.route("POST", "/oauth/request_token",
                     Reply::text(200, "oauth_token=req-token&oauth_token_secret=req-secret"));
        // The default answer for the token step. A test that needs another one routes the same
        // path again before it sends the callback.
        server.route("POST", "/oauth/access_token",
                     Reply::text(200, "oauth_token=acc-token&oauth_token_secret=acc-secret&user_id=42&screen_name=alice"));
        root = std::make_shared<kit::ViewController>();
        window->setRootViewController(root);
        // The handler captures the fixture and is held statically, so it would outlive the test.
        // TearDown puts an empty one in its place before the fixture goes.
        QMBRAccountWebViewController::setSignedInHandler([this] { ++signedIn; });
    }
    void TearDown() override {
        QMBRAccountWebViewController::setSignedInHandler({});
        kit::deployment::clearOverrides();
        AppTest::TearDown();
    }

    // The page as the sign-in shows it: presented full screen over the root, authorize page loaded.
    std::shared_ptr<QMBRAccountWebViewController> present() {
        // The flow stays in a member, so it is still alive when a test closes the page and looks
        // at what is left.
        flow = std::make_shared<QMBRSignInFlow>(root, [this](const std::string& m) { failures.push_back(m); });
        EXPECT_TRUE(QMBROAuthConsumer::sharedInstance().requestToken(flow));
        // The page is asked for only after the main loop has run dry, when the reply to the token
        // request has been handled and the page presented.
        clock.runUntilIdle();
        auto page = flow->page();
        // An ASSERT returns without a value and so cannot be used in a function that returns the
        // page. Callers therefore repeat the check with ASSERT_TRUE(page) before they use it.
        EXPECT_TRUE(page && page->webView());
        return page;
    }
    // Both pointers are dereferenced unchecked, so the page's view must have been loaded first.
    // present() sees to that; a page made by hand needs a call to view().
    static kit::RecordingWebEngine& engine(QMBRAccountWebViewController& page) {
        return *kit::RecordingWebEngine::of(*page.webView());
    }
    // A page that has no overlay yet counts as not showing one, so this may be asked before any
    // callback was caught.
    static bool overlayShown(QMBRAccountWebViewController& page) {
        return page.overlay() && !page.overlay()->overlayView()->isHidden();
    }

    FakeServer server;
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<QMBRSignInFlow> flow;
    std::vector<std::string> failures;
    // Counts up over the whole test and is not reset between rounds, so a test that signs in twice
    // waits for 1 and then for 2.
    int signedIn = 0;
};

TEST_F(SignInPage, LoadsTheAuthorizePageUnderItsTitle) {
    auto page = present();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->navigationItem().title(), "Twitter Sign In");
    // Comparing the whole list also proves that the page was loaded once and that nothing else was
    // loaded before or after it.
    EXPECT_EQ(engine(*page).loadedUrls(),
              std::vector<std::string>{server.url("/oauth/authorize?force_login=true&oauth_token=req-token")});
    EXPECT_EQ(root->presentedViewController()->modalPresentationStyle(), kit::ModalPresentationStyle::FullScreen);
}

// Only the callback itself is caught; the test is on the parsed address, not on a part of its text.
TEST_F(SignInPage, CatchesOnlyTheCallbackAddress) {
    struct Case {
        std::string url;
        kit::NavigationPolicy policy;
    };
    const std::vector<Case> cases = {
        {kCallback, kit::NavigationPolicy::Cancel},
        {"http://WWW.CORVANA.COM:80/iphone/oauth_callback?oauth_token=t&oauth_verifier=v", kit::NavigationPolicy::Cancel},
        {"https://api.twitter.com/oauth/authorize?oauth_token=req-token", kit::NavigationPolicy::Allow},
        {"https://twitter.com/login?redirect_after_login=%2Foauth%2Fauthorize%3Foauth_token%3Dx", kit::NavigationPolicy::Allow},
        {"http://evil.example/iphone/oauth_callback?oauth_token=t", kit::NavigationPolicy::Allow},
        {"http://www.corvana.com.evil.example/iphone/oauth_callback?oauth_token=t", kit::NavigationPolicy::Allow},
        {"http://www.corvana.com/iphone/oauth_callback_more?oauth_token=t", kit::NavigationPolicy::Allow},
        {"http://www.corvana.com/go?to=/iphone/oauth_callback?oauth_token=t", kit::NavigationPolicy::Allow},
        {"https://www.corvana.com/iphone/oauth_callback?oauth_token=t", kit::NavigationPolicy::Allow},
        {"http://www.corvana.com:8080/iphone/oauth_callback?oauth_token=t", kit::NavigationPolicy::Allow},
        {"http://www.corvana.com/iphone/oauth_callback", kit::NavigationPolicy::Allow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A fresh page for each case, because a caught callback puts up the overlay, and that
        // would spoil the overlay check of the next case.
        auto page = QMBRAccountWebViewController::init();
        page->setUrl("https://api.twitter.com/oauth/authorize?oauth_token=req-token");
        page->view();
        EXPECT_EQ(engine(*page).navigate(c.url), c.policy);
        EXPECT_EQ(overlayShown(*page), c.policy == kit::NavigationPolicy::Cancel);
    }
}

TEST_F(SignInPage, CallbackCompletesTheSignInHalfASecondLaterAndStoresOneRow) {
    // The second round signs in the same user, id 42, over the row left by the first. The row
    // count must still be 1 afterwards, and the page must open and close as it did before.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first sign-in" : "same account again");
        auto page = present();
        ASSERT_TRUE(page);
        // Taken after present(), which has already made the request for the request token. Only
        // the access token request can raise the count from here.
        const size_t requestsBefore = server.requests().size();
        EXPECT_EQ(engine(*page).navigate(kCallback), kit::NavigationPolicy::Cancel);
        EXPECT_TRUE(overlayShown(*page));
        EXPECT_EQ(page->overlay()->textView()->text(), "Getting access token...");
        // At 0.4 of the half second nothing may have been sent yet; the further 0.1 below reaches
        // the 0.5 at which the token step starts.
        clock.advance(0.4);
        EXPECT_EQ(server.requests().size(), requestsBefore);

        clock.advance(0.1);
        // Advancing the clock only starts the token step. The answer comes from another thread in
        // real time, so the main loop has to be run until the handler has counted the sign-in,
        // with a limit so that a failure cannot hang the test.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return signedIn == round + 1; }, 20)) << failures.size();
        clock.runUntilIdle();
        EXPECT_EQ(server.requests().back().path, "/oauth/access_token");
        EXPECT_FALSE(overlayShown(*page));
        EXPECT_FALSE(root->presentedViewController());

        auto rows = QMBRAccountsTable::load();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].screenName, "alice");
        EXPECT_EQ(rows[0].userId, "42");
        EXPECT_EQ(rows[0].tokenKey, "acc-token");
        // The default holds the row id of the current account as text, which ties the signed-in
        // account to its stored row.
        EXPECT_EQ(defaults().stringForKey("accountId"), std::to_string(rows[0].id));
        EXPECT_FALSE(QMBRAccount::sharedInstance().waitForOAuthCallback());
        EXPECT_EQ(QMBRAccount::sharedInstance().screenName(), "alice");
    }
    EXPECT_TRUE(failures.empty());
}

// The token step runs off the main thread: while Twitter has not answered, the page keeps
// turning its run loop with the overlay up.
TEST_F(SignInPage, MainThreadRunsWhileTheAccessTokenIsRequested) {
    std::promise<void> release;
    // A shared future can be copied into the route's handler, which a plain, move-only future
    // cannot. The asked flag is shared for the same purpose: the handler then refers to no local
    // variable of the test.
    std::shared_future<void> released = release.get_future().share();
    auto asked = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/oauth/access_token", [released, asked](const corvana::testing::RecordedRequest&) {
        *asked = true;
        // Bounded, so a page that did block the main thread fails below instead of hanging.
        released.wait_for(std::chrono::seconds(20));
        return Reply::text(200, "oauth_token=acc-token&oauth_token_secret=acc-secret&user_id=42&screen_name=alice");
    });
    auto page = present();
    ASSERT_TRUE(page);
    engine(*page).navigate(kCallback);
    clock.advance(0.5);
    // Waits until the request has reached the server. Without this, the checks below could pass
    // simply because the token step had not begun.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return asked->load(); }, 20));
    bool turned = false;
    // A posted task runs only if the main loop turns, so it shows that the thread is free while
    // the server still holds back its reply.
    kit::RunLoop::main().post([&] { turned = true; });
    clock.runUntilIdle();
    EXPECT_TRUE(turned);
    EXPECT_EQ(signedIn, 0);
    EXPECT_TRUE(overlayShown(*page));
    release.set_value();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return signedIn == 1; }, 20));
}

TEST_F(SignInPage, RefusedAccessTokenKeepsThePageAndStoresNothing) {
    // Only the second step is refused. The request token is still granted, so the page opens as
    // usual and the failure comes after the callback.
    server.route("POST", "/oauth/access_token", Reply::text(401, "Invalid request token"));
    auto page = present();
    ASSERT_TRUE(page);
    engine(*page).navigate(kCallback);
    clock.advance(0.5);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !failures.empty(); }, 20));
    clock.runUntilIdle();
    EXPECT_EQ(signedIn, 0);
    EXPECT_TRUE(QMBRAccountsTable::load().empty());
    EXPECT_FALSE(overlayShown(*page));
    // The page stays up with its overlay gone and its completing state cleared, so it is not left
    // waiting on a step that has already failed.
    EXPECT_TRUE(root->presentedViewController());
    EXPECT_FALSE(page->isCompletingSignIn());
}

// An account that is signed in but could not be stored is missing from the drawer: the user is told.
TEST_F(SignInPage, AnAccountThatCannotBeStoredIsToldAndLogged) {
    // Only errors are collected and the other kinds of toast are dropped, so the size check below
    // counts error toasts alone.
    struct Toasts : QMBRToastSink {
        std::vector<std::pair<std::string, std::string>> errors;
        void showError(const std::string& t, const std::string& d) override { errors.emplace_back(t, d); }
        void showSuccess(const std::string&, const std::optional<std::string>&) override {}
        void showInfo(const std::string&, const std::optional<std::string>&) override {}
        void showAlert(const std::string&, const std::string&) override {}
    };
    auto toasts = std::make_shared<Toasts>();
    QMBRToastSink::setShared(toasts);
    {
        // The table is dropped after SetUp created it and before the sign-in writes to it. The
        // block ends this connection before the page opens.
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db && db->exec("DROP TABLE accounts"));
    }
    auto page = present();
    ASSERT_TRUE(page);
    engine(*page).navigate(kCallback);
    clock.advance(0.5);
    // The sign-in still counts as completed: failing to store the row is reported but does not
    // undo it.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return signedIn == 1; }, 20));
    clock.runUntilIdle();
    // The shared sink is taken back before the ASSERT below, which would leave the test at once
    // and skip anything after it.
    QMBRToastSink::setShared(nullptr);
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].first, "Accounts");
    EXPECT_NE(toasts->errors[0].second.find("@alice is signed in, but could not be saved"), std::string::npos)
        << toasts->errors[0].second;
    const auto bytes = kit::paths::readFile(kit::log::path()).value_or(std::vector<uint8_t>{});
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("the signed-in account could not be stored"), std::string::npos);
}

TEST_F(SignInPage, CancelClosesWithoutTouchingTheAccounts) {
    auto page = present();
    ASSERT_TRUE(page);
    page->doneButtonPushed();
    clock.runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(QMBRAccountsTable::load().empty());
    EXPECT_EQ(QMBRAccount::sharedInstance().screenName(), "");
    EXPECT_EQ(signedIn, 0);
}

// Closed, whether cancelled or signed in, the page is held by nothing any more, and neither is its web
// view. The view is a private session, so the web content process and storage behind it go with it.
TEST_F(SignInPage, AClosedPageLeavesNeitherItselfNorItsWebViewBehind) {
    // Cancelling goes first because it leaves signedIn at 0. The second pass can then wait for
    // exactly 1.
    for (bool signIn : {false, true}) {
        SCOPED_TRACE(signIn ? "signed in" : "cancelled");
        std::weak_ptr<QMBRAccountWebViewController> weakPage;
        std::weak_ptr<kit::WebView> weakWeb;
        {
            // The inner block ends the test's own strong reference to the page. After it, only
            // references held elsewhere, such as by the flow or the root, could keep the page
            // alive.
            auto page = present();
            ASSERT_TRUE(page);
            weakPage = page;
            weakWeb = page->webView();
            EXPECT_TRUE(page->webView()->configuration().privateSession);
            if (signIn) {
                engine(*page).navigate(kCallback);
                clock.advance(0.5);
                ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return signedIn == 1; }, 20));
            } else {
                page->doneButtonPushed();
            }
        }
        clock.runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_TRUE(weakPage.expired());
        EXPECT_TRUE(weakWeb.expired());
    }
}

TEST_F(SignInPage, CancelledAndInterruptedLoadsAreSilentOthersShowBrowserError) {
    struct Case {
        int64_t code;
        bool alert;
    };
    for (const Case c : {Case{kit::kWebErrorCancelled, false}, Case{kit::kWebErrorFrameLoadInterrupted, false},
                         Case{-1009, true}}) {
        SCOPED_TRACE(c.code);
        // The alert is a shared instance, so one shown for an earlier case would otherwise still
        // count as shown here.
        QMBRAlert::resetInstance();
        auto page = present();
        ASSERT_TRUE(page);
        // Switched on by hand, so that finding it off afterwards proves that the failed load
        // turned it off.
        kit::networkActivity::setVisible(true);
        engine(*page).fail({c.code, "The network connection was lost.", kCallback});
        clock.runUntilIdle();
        EXPECT_EQ(QMBRAlert::instance().isShown(), c.alert);
        if (c.alert) {
            EXPECT_FALSE(kit::networkActivity::isVisible());
        }
        // Closes the page so that the next case presents its own over a bare root.
        page->doneButtonPushed();
        clock.runUntilIdle();
    }
}

}  // namespace
