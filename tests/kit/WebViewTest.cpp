// The web view's contract with its delegate, through the recording stand-in engine, and the pull to
// refresh over its page as the engine reports it.
#include <gtest/gtest.h>

#include <limits>

#include "kit/foundation/RunLoop.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/RefreshControl.h"
#include "kit/web/WebView.h"
#include "tests/kit/UITestSupport.h"

namespace {

using namespace kit;

// Writes each callback down as one line of text, so a test can compare the whole exchange, order
// included, with a single vector. The policy depends only on the URL: one that contains "callback"
// is cancelled, and the others are allowed.
class CallbackDelegate : public WebNavigationDelegate {
public:
    NavigationPolicy webViewDecidePolicyForNavigationAction(WebView&, const NavigationAction& a) override {
        events.push_back("decide " + a.url);
        return a.url.find("callback") != std::string::npos ? NavigationPolicy::Cancel : NavigationPolicy::Allow;
    }
    // The view's own URL is logged, not an argument, so the expected lines also prove that url()
    // has already changed when the delegate hears of the start.
    void webViewDidStartProvisionalNavigation(WebView& v) override { events.push_back("start " + v.url()); }
    void webViewDidFinishNavigation(WebView& v) override { events.push_back("finish " + v.url()); }
    void webViewDidFailNavigationWithError(WebView&, const WebError& e) override {
        events.push_back("fail " + std::to_string(e.code));
    }
    std::vector<std::string> events;
};

TEST(WebView, NavigationsAskTheDelegateAndACancelledOneNeverStarts) {
    auto view = WebView::make(Rect(0, 0, 320, 480));
    auto delegate = std::make_shared<CallbackDelegate>();
    view->setNavigationDelegate(delegate);
    std::vector<double> progress;
    view->setProgressObserver([&](double p) { progress.push_back(p); });
    // Loading a request by code only hands the URL to the engine. The delegate's expected events
    // below begin with the first navigate(), so this call must not add one.
    view->loadRequest("https://api.example/oauth/authorize?oauth_token=t");
    auto* engine = RecordingWebEngine::of(*view);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->loadedUrls(), std::vector<std::string>{"https://api.example/oauth/authorize?oauth_token=t"});

    EXPECT_EQ(engine->navigate("https://api.example/login"), NavigationPolicy::Allow);
    EXPECT_EQ(engine->navigate("http://web.example/callback?oauth_verifier=v"), NavigationPolicy::Cancel);
    // The engine reports the cancelled navigation as a failure too. The view passes it on, as
    // "fail -999", but keeps the URL of the last finished page and does not count as loading.
    engine->fail({kWebErrorCancelled, "cancelled", {}});
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"decide https://api.example/login", "start https://api.example/login",
                                        "finish https://api.example/login",
                                        "decide http://web.example/callback?oauth_verifier=v", "fail -999"}));
    // These two values cover the whole exchange. A cancelled navigation that restarted the
    // progress would add a value after 1.0.
    EXPECT_EQ(progress, (std::vector<double>{0.1, 1.0}));
    EXPECT_EQ(view->url(), "https://api.example/login");
    EXPECT_FALSE(view->isLoading());
}

TEST(WebView, ScriptsAnswerOnTheNextTurnAndMessagesReachOnlyRegisteredHandlers) {
    kit::testing::VirtualClock clock;
    // The main run loop is shared by the whole process, so it is cleared before and after the test
    // to keep queued work from passing between tests.
    RunLoop::main().reset();
    auto view = WebView::make();
    auto* engine = RecordingWebEngine::of(*view);
    engine->setScriptResult("42");
    std::optional<std::string> answer;
    view->evaluateJavaScript("6*7", [&](std::optional<std::string> r, std::optional<WebError>) { answer = r; });
    // The answer must not come from inside evaluateJavaScript: it is still unset here and arrives
    // only once the loop has run. The text is the canned result set above, not a computed 6*7.
    EXPECT_FALSE(answer);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(answer, "42");

    std::vector<std::string> bodies;
    view->addScriptMessageHandler("action", [&](const std::string& body) { bodies.push_back(body); });
    // A second handler under the same name replaces the first. The engine goes on listing the name
    // once, and only the "again" handler gets the message.
    view->addScriptMessageHandler("action", [&](const std::string& body) { bodies.push_back("again " + body); });
    EXPECT_EQ(engine->scriptHandlers(), std::vector<std::string>{"action"});  // registered once
    view->engineScriptMessage("action", "{\"tap\":1}");
    // Three messages are sent but one body is recorded: "other" has no handler, and the last
    // "action" comes after its handler was removed.
    view->engineScriptMessage("other", "{}");
    view->removeScriptMessageHandler("action");
    view->engineScriptMessage("action", "{}");
    EXPECT_EQ(bodies, std::vector<std::string>{"again {\"tap\":1}"});
    RunLoop::main().reset();
}

// Puts a web view with a refresh control into the test window and counts the control's
// ValueChanged events in actions. The tests play the engine's part by calling enginePull and
// enginePullEnded on the view.
class WebViewPull : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        web = WebView::make(Rect(0, 0, 320, 480));
        window->addSubview(web);
        control = RefreshControl::make();
        control->addTarget([this](Control&) { ++actions; }, ControlEventValueChanged);
        web->setRefreshControl(control);
    }
    // One gesture: the running distances the engine reports, then the end.
    void pull(std::initializer_list<double> distances) {
        for (double d : distances) web->enginePull(d);
        web->enginePullEnded();
    }
    // Read from the page's frame inside the web view, since a pull moves the page and not the view
    // itself.
    double pageTop() const { return web->pageFrame().minY(); }
    // Where the band ends: right above the page, wherever the page is.
    double bandBottom() const { return control->frame().maxY(); }

    std::shared_ptr<WebView> web;
    // The fixture holds its own reference, so the control can still be questioned after the web
    // view has replaced it.
    std::shared_ptr<RefreshControl> control;
    int actions = 0;
};

TEST_F(WebViewPull, OnlyAReleaseAtThePullDistanceOrBeyondRefreshes) {
    const double d = RefreshControl::kDefaultPullDistance;
    // The distance at the moment of release decides, not the furthest one: {40, 100, 30} ends at
    // 30 and does nothing. The limit itself counts as reached, so d refreshes and d - 0.5 does
    // not.
    struct Case {
        const char* name;
        std::initializer_list<double> distances;
        bool enabled;
        bool refreshes;
    } cases[] = {
        {"short", {10, 30}, true, false},
        {"just short", {d - 0.5}, true, false},
        {"exactly the distance", {20, d}, true, true},
        {"far", {40, 120, 400}, true, true},
        {"pulled back before letting go", {40, 100, 30}, true, false},
        {"a disabled control", {200}, false, false},
        {"nonsense from the page", {std::numeric_limits<double>::quiet_NaN()}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the control refreshing, and a pull during a refresh sends
        // no action, so each case starts by ending it.
        control->endRefreshing();
        control->setEnabled(c.enabled);
        actions = 0;
        pull(c.distances);
        EXPECT_EQ(actions, c.refreshes ? 1 : 0);
        EXPECT_EQ(control->isRefreshing(), c.refreshes);
        // The pulled distance goes back to zero after every release, the NaN report included; a
        // stored NaN would fail this comparison.
        EXPECT_EQ(web->pulled(), 0);
        // Refreshing, the page rests below the whole band; else it is back at the top.
        EXPECT_EQ(pageTop(), c.refreshes ? RefreshControl::kHeight : 0);
    }
}

TEST_F(WebViewPull, ThePageMovesDownToShowTheBandAndComesBackWhenTheRefreshEnds) {
    control->setPullDistance(80);
    web->enginePull(40);
    EXPECT_EQ(pageTop(), 40);
    EXPECT_EQ(bandBottom(), 40);
    EXPECT_EQ(web->pageFrame().height(), 480) << "moved, not laid out anew at every step";
    EXPECT_FALSE(control->spinner()->isAnimating()) << "the spinner turns only once refreshing";
    // No further than a little past the pull distance.
    web->enginePull(700);
    // With a pull distance of 80, a report of 700 moves the page by 80 plus half the band's height
    // and no more.
    EXPECT_EQ(pageTop(), 80 + RefreshControl::kHeight / 2);
    web->enginePullEnded();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(pageTop(), RefreshControl::kHeight);
    EXPECT_EQ(control->frame(), Rect(0, 0, 320, RefreshControl::kHeight));
    EXPECT_TRUE(control->spinner()->isAnimating());

    // Pulled again while refreshing: the band stays, and nothing more is sent.
    web->enginePull(20);
    EXPECT_EQ(pageTop(), RefreshControl::kHeight);
    pull({90, 200});
    EXPECT_EQ(actions, 1);

    control->endRefreshing();
    EXPECT_EQ(pageTop(), 0);
    // The page is back at the top as soon as the refresh ends, but the band's place is read only
    // after a layout pass.
    window->layoutIfNeeded();
    EXPECT_EQ(bandBottom(), 0);
    EXPECT_FALSE(control->spinner()->isAnimating());
    // A refresh begun by code shows the band as well.
    control->beginRefreshing();
    window->layoutIfNeeded();
    EXPECT_EQ(pageTop(), RefreshControl::kHeight);
    EXPECT_EQ(bandBottom(), RefreshControl::kHeight);
    // Starting the refresh by code sends no ValueChanged event, so the count still stands at the
    // one real pull.
    EXPECT_EQ(actions, 1);
}

TEST_F(WebViewPull, TheEngineReportsPullsOnlyWhileThereIsAControlAndAReplacedOneLetsGo) {
    auto* engine = RecordingWebEngine::of(*web);
    EXPECT_TRUE(engine->reportsPulls());
    // The temporary view lives until the end of the statement, long enough for its engine to be
    // asked.
    EXPECT_FALSE(RecordingWebEngine::of(*WebView::make())->reportsPulls());

    pull({90});
    ASSERT_TRUE(control->isRefreshing());
    auto next = RefreshControl::make();
    // The control is replaced in the middle of a refresh. The old one must stop refreshing and
    // leave the view, and the page goes back up because the new one is idle.
    web->setRefreshControl(next);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(control->superview(), nullptr);
    EXPECT_EQ(next->superview(), web);
    EXPECT_EQ(pageTop(), 0);

    web->enginePull(50);
    // Taken away halfway through a pull of 50, with no end reported. The page must not be left
    // standing at 50.
    web->setRefreshControl(nullptr);
    EXPECT_FALSE(engine->reportsPulls());
    EXPECT_EQ(next->superview(), nullptr);
    // Without a control a late report from the page moves nothing.
    pull({150});
    EXPECT_EQ(web->pageFrame(), web->bounds());
    EXPECT_EQ(actions, 1);
}

}  // namespace
