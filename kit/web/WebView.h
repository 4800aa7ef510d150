#pragma once
// A view that shows web pages. What renders them is a WebEngine chosen once for the process:
// WebKit in the app (installed by the window host), a recording stand-in everywhere else, which
// keeps what it was asked and lets tests play navigations, failures and script messages.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

class RefreshControl;
class WebView;

enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct NavigationAction {
    std::string url;
    NavigationType type = NavigationType::Other;
    bool mainFrame = true;
};

enum class NavigationPolicy { Allow, Cancel };

struct WebError {
    int64_t code = 0;
    std::string message;
    std::string failingUrl;
};

// The codes pages report for a load that was stopped (by the user, or by a newer load) and for one
// that a navigation decision cut short.
inline constexpr int64_t kWebErrorCancelled = -999;
inline constexpr int64_t kWebErrorFrameLoadInterrupted = 102;

class WebNavigationDelegate {
public:
    virtual ~WebNavigationDelegate() = default;
    virtual NavigationPolicy webViewDecidePolicyForNavigationAction(WebView&, const NavigationAction&) {
        return NavigationPolicy::Allow;
    }
    virtual void webViewDidStartProvisionalNavigation(WebView&) {}
    virtual void webViewDidFinishNavigation(WebView&) {}
    virtual void webViewDidFailNavigationWithError(WebView&, const WebError&) {}
    // A link or a script of the page asks for a new window (a blank target). The view never makes a
    // second one: the request is dropped unless the delegate opens it somewhere itself.
    virtual void webViewRequestsNewWindow(WebView&, const NavigationAction&) {}
};

// A request WebKit makes for a page (or a part of one) whose address has a scheme the
// application serves itself, and what the application answers.
struct WebSchemeRequest {
    std::string url;
    std::string method;  // "GET" unless the page says otherwise
    std::vector<std::pair<std::string, std::string>> headers;  // what the page sent with it
    std::string body;                                          // a form's or a script's data, as sent
};
struct WebSchemeReply {
    int32_t statusCode = 200;
    std::string contentType;
    std::string body;
    std::optional<WebError> error;  // set: the load fails with it, and the rest is ignored
};
// Answers one request, now or later, by calling `finish` once on the main thread.
using WebSchemeHandler = std::function<void(const WebSchemeRequest&, std::function<void(WebSchemeReply)> finish)>;

using ScriptCompletion = std::function<void(std::optional<std::string> result, std::optional<WebError> error)>;

// What renders pages for one web view. Engines report back through the WebView's engine* calls.
class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual void load(const std::string& url) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseUrl) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void evaluate(const std::string& script, ScriptCompletion done) = 0;
    virtual void addScriptMessageHandler(const std::string& name) = 0;
    // Whether a view is worth keeping for a later page rather than made anew (a real renderer's
    // new view is slow to start; the stand-in's is not).
    virtual bool worthKeeping() const { return false; }
    // While set, a view taken out of its window keeps rendering, ready to show at once (for a view
    // kept for a later page).
    virtual void keepRendering(bool) {}
    // While set, an HTML document loaded with the same base address as the one shown (loaded and
    // not failed) may be written into the shown document instead of starting a navigation: no
    // navigation decision and no new page are waited for. The load reports its start and its end
    // (the document's load event) as a navigation does. Only for pages whose scripts expect to be
    // run again in the same window.
    virtual void replaceDocumentsInPlace(bool) {}
    // While set, the engine reports the user pulling the page down beyond its top (WebView::enginePull
    // and enginePullEnded), from the next page on.
    virtual void reportPulls(bool) {}
};

// How a web view is set up, fixed when it is made.
struct WebViewConfiguration {
    // A page apart from the app's others: its own web content process and its own ephemeral
    // storage (cookies, caches), all of which end with the view. For a page that is done with once
    // closed and whose session must not linger (the sign-in page).
    bool privateSession = false;
};

class WebView : public View {
public:
    using EngineFactory = std::function<std::unique_ptr<WebEngine>(WebView&)>;

    explicit WebView(Rect frame = {}, WebViewConfiguration configuration = {});
    ~WebView() override;
    static std::shared_ptr<WebView> make(Rect frame = {}, WebViewConfiguration configuration = {});
    const WebViewConfiguration& configuration() const { return m_configuration; }
    std::string className() const override { return "WebView"; }
    std::string debugDetail() const override { return m_url; }

    // Every web view made afterwards gets its engine from `factory`; null restores the stand-in.
    static void setEngineFactory(EngineFactory factory);

    // Pages of `scheme` ("corvana-signed", without ":") come from `handler` in every web view made
    // afterwards; a later registration of the same scheme replaces the handler.
    static void registerURLScheme(const std::string& scheme, WebSchemeHandler handler);
    static WebSchemeHandler handlerForURLScheme(const std::string& scheme);
    static std::vector<std::string> registeredURLSchemes();

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_loading; }
    const std::string& url() const { return m_url; }
    const std::string& title() const { return m_title; }
    double estimatedProgress() const { return m_progress; }

    void evaluateJavaScript(const std::string& script, ScriptCompletion completion = {});
    // Page script posts to `name` (window.webkit.messageHandlers.<name>.postMessage(body)); the
    // body arrives as JSON text.
    void addScriptMessageHandler(const std::string& name, std::function<void(const std::string& body)> handler);
    void removeScriptMessageHandler(const std::string& name);

    // What the page shows where it draws nothing (a page without a background of its own), from the
    // next load on. Unset: the web's white in an opaque view, the screen behind in one that is not.
    // A page that is replaced or redrawn in place at the same size wants a colour here rather than
    // the screen behind: an engine may blend a clear page's repainted parts over what it showed there.
    const std::optional<Color>& pageBackgroundColor() const { return m_pageBackground; }
    void setPageBackgroundColor(std::optional<Color> colour) { m_pageBackground = std::move(colour); }

    std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return m_delegate.lock(); }
    void setNavigationDelegate(std::weak_ptr<WebNavigationDelegate> d) { m_delegate = std::move(d); }
    // Observers of the estimated progress and the title (either may be empty).
    void setProgressObserver(std::function<void(double)> observer) { m_progressObserver = std::move(observer); }
    void setTitleObserver(std::function<void(const std::string&)> observer) { m_titleObserver = std::move(observer); }

    // The pull-to-refresh control over the page, if any. Setting one puts it in the view and has the
    // engine report pulls; setting another (or none) ends the old one's refreshing and takes it out.
    // While the page is pulled beyond its top, and while the control refreshes, the page moves down
    // and the control's band shows above it; a release at least the control's pull distance down
    // begins refreshing and sends the control's ValueChanged, as a list's pull does.
    const std::shared_ptr<RefreshControl>& refreshControl() const { return m_refreshControl; }
    void setRefreshControl(std::shared_ptr<RefreshControl> control);
    // Where the page shows, in the view's bounds: the whole view, but for the band above it. The
    // page keeps the view's height (it is not laid out anew at every step of a pull); what is moved
    // below the view is cut off.
    Rect pageFrame() const;
    // How far the page is pulled now (0 when it is not).
    double pulled() const { return m_pulled; }
    void layoutSubviews() override;

    WebEngine& engine() { return *m_engine; }

    // --- Reports from the engine (main thread).
    NavigationPolicy engineDecidePolicy(const NavigationAction& action);
    void engineDidStart(const std::string& url);
    void engineRequestsNewWindow(const NavigationAction& action);
    void engineDidFinish(const std::string& url);
    void engineDidFail(const WebError& error);
    void engineProgress(double progress);
    void engineTitle(const std::string& title);
    void engineBackForward(bool canGoBack, bool canGoForward);
    void engineScriptMessage(const std::string& name, const std::string& body);
    // The user pulls the page down beyond its top, `points` in all so far in this gesture (a wheel
    // turned up, or a finger dragged down, while the page is scrolled to its top).
    void enginePull(double points);
    // The gesture ended (the finger lifted, the wheel stopped).
    void enginePullEnded();

private:
    double bandShown() const;
    void placeBand();

    WebViewConfiguration m_configuration;  // before the engine, which reads it when made
    std::unique_ptr<WebEngine> m_engine;
    std::weak_ptr<WebNavigationDelegate> m_delegate;
    std::map<std::string, std::function<void(const std::string&)>> m_scriptHandlers;
    std::function<void(double)> m_progressObserver;
    std::function<void(const std::string&)> m_titleObserver;
    std::shared_ptr<RefreshControl> m_refreshControl;
    std::optional<Color> m_pageBackground;
    double m_pulled = 0;
    std::string m_url;
    std::string m_title;
    double m_progress = 0;
    bool m_loading = false;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
};

// The stand-in engine: keeps what it was asked, in order, and plays what a test scripts.
class RecordingWebEngine : public WebEngine {
public:
    explicit RecordingWebEngine(WebView& view) : m_view(view) {}
    // The engine of `view` when it is the stand-in, else null.
    static RecordingWebEngine* of(WebView& view) { return dynamic_cast<RecordingWebEngine*>(&view.engine()); }

    struct Call {
        std::string kind;  // "load", "html", "stop", "reload", "back", "forward", "script"
        std::string text;  // the URL, the HTML, or the script
        std::string baseUrl;
    };
    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<std::string> loadedUrls() const;
    const std::vector<std::string>& scriptHandlers() const { return m_handlers; }

    // A navigation as the page would start it: asks the delegate, then (when allowed) starts,
    // progresses and finishes it. Returns the decision.
    NavigationPolicy navigate(const std::string& url, NavigationType type = NavigationType::LinkActivated);
    void fail(const WebError& error) { m_view.engineDidFail(error); }
    // A link with a blank target tapped in the page.
    void requestNewWindow(const std::string& url) {
        m_view.engineRequestsNewWindow({url, NavigationType::LinkActivated, false});
    }
    // The answer the next scripts get (a result, or an error when `fails`).
    void setScriptResult(std::optional<std::string> result) { m_scriptResult = std::move(result); }

    void load(const std::string& url) override;
    void loadHTML(const std::string& html, const std::string& baseUrl) override;
    void stop() override { m_calls.push_back({"stop", {}, {}}); }
    void reload() override { m_calls.push_back({"reload", {}, {}}); }
    void goBack() override { m_calls.push_back({"back", {}, {}}); }
    void goForward() override { m_calls.push_back({"forward", {}, {}}); }
    void evaluate(const std::string& script, ScriptCompletion done) override;
    void addScriptMessageHandler(const std::string& name) override { m_handlers.push_back(name); }
    void reportPulls(bool on) override { m_reportsPulls = on; }
    bool reportsPulls() const { return m_reportsPulls; }

private:
    WebView& m_view;
    bool m_reportsPulls = false;
    std::vector<Call> m_calls;
    std::vector<std::string> m_handlers;
    std::optional<std::string> m_scriptResult;
};

}  // namespace kit
