// The web view's contract with its delegate, through the recording stand-in engine.
#include <gtest/gtest.h>

#include "kit/foundation/RunLoop.h"
#include "kit/testing/VirtualClock.h"
#include "kit/web/WebView.h"

namespace {

using namespace kit;

class CallbackDelegate : public WebNavigationDelegate {
public:
    NavigationPolicy webViewDecidePolicyForNavigationAction(WebView&, const NavigationAction& a) override {
        events.push_back("decide " + a.url);
        return a.url.find("callback") != std::string::npos ? NavigationPolicy::Cancel : NavigationPolicy::Allow;
    }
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
    view->loadRequest("https://api.example/oauth/authorize?oauth_token=t");
    auto* engine = RecordingWebEngine::of(*view);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->loadedUrls(), std::vector<std::string>{"https://api.example/oauth/authorize?oauth_token=t"});

    EXPECT_EQ(engine->navigate("https://api.example/login"), NavigationPolicy::Allow);
    EXPECT_EQ(engine->navigate("http://web.example/callback?oauth_verifier=v"), NavigationPolicy::Cancel);
    engine->fail({kWebErrorCancelled, "cancelled", {}});
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"decide https://api.example/login", "start https://api.example/login",
                                        "finish https://api.example/login",
                                        "decide http://web.example/callback?oauth_verifier=v", "fail -999"}));
    EXPECT_EQ(progress, (std::vector<double>{0.1, 1.0}));
    EXPECT_EQ(view->url(), "https://api.example/login");
    EXPECT_FALSE(view->isLoading());
}

TEST(WebView, ScriptsAnswerOnTheNextTurnAndMessagesReachOnlyRegisteredHandlers) {
    kit::testing::VirtualClock clock;
    RunLoop::main().reset();
    auto view = WebView::make();
    auto* engine = RecordingWebEngine::of(*view);
    engine->setScriptResult("42");
    std::optional<std::string> answer;
    view->evaluateJavaScript("6*7", [&](std::optional<std::string> r, std::optional<WebError>) { answer = r; });
    EXPECT_FALSE(answer);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(answer, "42");

    std::vector<std::string> bodies;
    view->addScriptMessageHandler("action", [&](const std::string& body) { bodies.push_back(body); });
    view->addScriptMessageHandler("action", [&](const std::string& body) { bodies.push_back("again " + body); });
    EXPECT_EQ(engine->scriptHandlers(), std::vector<std::string>{"action"});  // registered once
    view->engineScriptMessage("action", "{\"tap\":1}");
    view->engineScriptMessage("other", "{}");
    view->removeScriptMessageHandler("action");
    view->engineScriptMessage("action", "{}");
    EXPECT_EQ(bodies, std::vector<std::string>{"again {\"tap\":1}"});
    RunLoop::main().reset();
}

}  // namespace
