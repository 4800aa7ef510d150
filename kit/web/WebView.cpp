/*
 * Keeps a web view's state and passes work between the app and a browser engine behind an
 * interface. Calls from the app go down to the engine, and the engine reports back through the
 * engine... methods, which update the stored state before telling the delegate or observer. Pull
 * to refresh takes the same road: the engine reports how far the page is pulled, and the view
 * places the refresh band and the page from that. The factory and the scheme handlers are shared
 * by all web views. RecordingWebEngine, used when no factory supplies an engine, notes calls and
 * plays navigations on request.
 */
#include "kit/web/WebView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/RefreshControl.h"

namespace kit {

namespace {
// Built on first use, so it can be set from another file's static initialisation whatever the
// order.
WebView::EngineFactory& engineFactory() {
    static WebView::EngineFactory factory;
    return factory;
}
std::map<std::string, WebSchemeHandler>& schemeHandlers() {
    static std::map<std::string, WebSchemeHandler> handlers;
    return handlers;
}
}  // namespace

// Reaches only views made afterwards; a view keeps the engine it was constructed with.
void WebView::setEngineFactory(EngineFactory factory) { engineFactory() = std::move(factory); }

void WebView::registerURLScheme(const std::string& scheme, WebSchemeHandler handler) {
    schemeHandlers()[scheme] = std::move(handler);
}

// Uses find, since indexing would register an empty handler for each unknown scheme that is asked
// about.
WebSchemeHandler WebView::handlerForURLScheme(const std::string& scheme) {
    auto it = schemeHandlers().find(scheme);
    return it == schemeHandlers().end() ? WebSchemeHandler{} : it->second;
}

std::vector<std::string> WebView::registeredURLSchemes() {
    std::vector<std::string> out;
    for (const auto& [scheme, handler] : schemeHandlers()) out.push_back(scheme);
    return out;
}

WebView::WebView(Rect frame, WebViewConfiguration configuration) : View(frame), m_configuration(configuration) {
    auto& factory = engineFactory();
    // No shared_ptr owns the view yet, so an engine must not call back from its constructor into
    // methods that use shared_from_this.
    if (factory) m_engine = factory(*this);
    // Also covers a factory that returns null, so the other methods can use m_engine without a
    // check.
    if (!m_engine) m_engine = std::make_unique<RecordingWebEngine>(*this);
}

WebView::~WebView() = default;

std::shared_ptr<WebView> WebView::make(Rect frame, WebViewConfiguration configuration) {
    return std::make_shared<WebView>(frame, configuration);
}

void WebView::loadRequest(const std::string& url) {
    // Holds the requested address until engineDidStart or engineDidFinish replaces it with the one
    // the engine reports.
    m_url = url;
    m_engine->load(url);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    m_url = baseUrl;
    m_engine->loadHTML(html, baseUrl);
}

void WebView::stopLoading() {
    m_engine->stop();
    // Cleared here rather than left to a callback from the engine.
    m_loading = false;
}

void WebView::reload() { m_engine->reload(); }
void WebView::goBack() { m_engine->goBack(); }
void WebView::goForward() { m_engine->goForward(); }

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    m_engine->evaluate(script, std::move(completion));
}

void WebView::addScriptMessageHandler(const std::string& name, std::function<void(const std::string&)> handler) {
    // Replacing the handler of a name still in the map leaves the engine alone, as it already
    // delivers that name.
    bool isNew = !m_scriptHandlers.contains(name);
    m_scriptHandlers[name] = std::move(handler);
    if (isNew) m_engine->addScriptMessageHandler(name);
}

void WebView::removeScriptMessageHandler(const std::string& name) {
    // The engine keeps delivering to the name; a message without a handler is dropped here.
    m_scriptHandlers.erase(name);
}

void WebView::setRefreshControl(std::shared_ptr<RefreshControl> control) {
    if (control == m_refreshControl) return;
    if (auto old = m_refreshControl) {
        old->detach();
        // The member is emptied before the old control leaves the tree, so a layout set off by the
        // removal finds no band to place.
        m_refreshControl.reset();
        old->removeFromSuperview();
    }
    // A pull begun under the old control must not count towards the new one.
    m_pulled = 0;
    m_refreshControl = std::move(control);
    m_engine->reportPulls(m_refreshControl != nullptr);
    if (m_refreshControl) {
        insertSubviewAtIndex(m_refreshControl, 0);
        m_refreshControl->attach();
    }
    placeBand();
}

// How far the page is pushed down. Suppose kHeight is 60 and pullDistance 90: the limit is 120, so
// a pull of 200 shows 120 and a pull of 40 shows 40. While refreshing, at least 60 stays open even
// with no pull.
double WebView::bandShown() const {
    if (!m_refreshControl) return 0;
    // The page follows the pull to a little past the point where letting go refreshes, and no
    // further: the band says the pull is enough without the page running off the view.
    const double most = std::max(m_refreshControl->pullDistance(), 0.0) + RefreshControl::kHeight / 2;
    const double pulled = std::min(m_pulled, most);
    return std::max(pulled, m_refreshControl->isRefreshing() ? RefreshControl::kHeight : 0.0);
}

Rect WebView::pageFrame() const {
    const Rect b = bounds();
    // The page moves down without shrinking, so its lower end passes the view's bottom edge by the
    // band's height.
    return Rect(b.minX(), b.minY() + bandShown(), b.width(), b.height());
}

void WebView::placeBand() {
    if (!m_refreshControl) return;
    // The band lies just above the page, as it lies just above a list's content; the part above the
    // view holds nothing (the spinner shows only while refreshing, when the whole band is in view).
    const Rect page = pageFrame();
    // The band's bottom edge meets the page's top. With a kHeight of 60, nothing shown puts the
    // band at -60, wholly above the view, and 60 shown puts it at 0.
    m_refreshControl->setFrame(Rect(page.minX(), page.minY() - RefreshControl::kHeight, page.width(), RefreshControl::kHeight));
    m_refreshControl->layoutSubviews();
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    placeBand();
}

void WebView::enginePull(double points) {
    auto control = m_refreshControl;
    // A disabled control is never pulled.
    if (!control || !control->isEnabled()) return;
    // Negative, infinite and NaN distances count as no pull, which keeps them out of the frames.
    const double pulled = std::isfinite(points) ? std::max(points, 0.0) : 0.0;
    if (pulled == m_pulled) return;
    m_pulled = pulled;
    placeBand();
}

void WebView::enginePullEnded() {
    // The action sent at the end may release the last outside reference to this view.
    auto keep = shared_from_this();
    auto control = m_refreshControl;
    const double pulled = m_pulled;
    // Cleared before the control is asked, with the distance saved in a local, so placeBand below
    // opens the band only for a running refresh.
    m_pulled = 0;
    const bool refresh = control && control->releasedAfterPull(pulled);
    placeBand();
    // Sent last, when the band is in place, because a handler may end the refresh or swap the
    // control.
    if (refresh) control->sendActionsForControlEvents(ControlEventValueChanged);
}

NavigationPolicy WebView::engineDecidePolicy(const NavigationAction& action) {
    auto keep = shared_from_this();
    if (auto d = navigationDelegate()) return d->webViewDecidePolicyForNavigationAction(*this, action);
    // Without a delegate, navigation goes ahead.
    return NavigationPolicy::Allow;
}

void WebView::engineRequestsNewWindow(const NavigationAction& action) {
    auto keep = shared_from_this();
    // Without a delegate the request is dropped and no window opens.
    if (auto d = navigationDelegate()) d->webViewRequestsNewWindow(*this, action);
}

void WebView::engineDidStart(const std::string& url) {
    auto keep = shared_from_this();
    // Address and loading flag are set first, so a delegate that reads them sees the new
    // navigation.
    m_url = url;
    m_loading = true;
    if (auto d = navigationDelegate()) d->webViewDidStartProvisionalNavigation(*this);
}

void WebView::engineDidFinish(const std::string& url) {
    auto keep = shared_from_this();
    // An empty address from the engine keeps the last known one.
    if (!url.empty()) m_url = url;
    m_loading = false;
    if (auto d = navigationDelegate()) d->webViewDidFinishNavigation(*this);
}

void WebView::engineDidFail(const WebError& error) {
    auto keep = shared_from_this();
    // m_url stays at the address that failed, so the delegate can still read it.
    m_loading = false;
    if (auto d = navigationDelegate()) d->webViewDidFailNavigationWithError(*this, error);
}

void WebView::engineProgress(double progress) {
    m_progress = progress;
    if (m_progressObserver) m_progressObserver(progress);
}

void WebView::engineTitle(const std::string& title) {
    m_title = title;
    if (m_titleObserver) m_titleObserver(title);
}

void WebView::engineBackForward(bool canGoBack, bool canGoForward) {
    m_canGoBack = canGoBack;
    m_canGoForward = canGoForward;
}

void WebView::engineScriptMessage(const std::string& name, const std::string& body) {
    auto it = m_scriptHandlers.find(name);
    if (it == m_scriptHandlers.end()) return;
    auto handler = it->second;  // the handler may remove itself
    handler(body);
}

// Gives only loadRequest addresses, in call order; HTML loads and scripts are in m_calls but not
// here.
std::vector<std::string> RecordingWebEngine::loadedUrls() const {
    std::vector<std::string> urls;
    for (auto& c : m_calls)
        if (c.kind == "load") urls.push_back(c.text);
    return urls;
}

// Only notes the call. No start or finish is reported until navigate is called.
void RecordingWebEngine::load(const std::string& url) { m_calls.push_back({"load", url, {}}); }

void RecordingWebEngine::loadHTML(const std::string& html, const std::string& baseUrl) {
    m_calls.push_back({"html", html, baseUrl});
}

// Plays a whole navigation synchronously, in order: policy, start, progress, finish. On Cancel the
// view keeps its address and hears nothing more; otherwise it ends with the new address, progress
// 1.0 and loading off.
NavigationPolicy RecordingWebEngine::navigate(const std::string& url, NavigationType type) {
    NavigationPolicy policy = m_view.engineDecidePolicy({url, type, true});
    if (policy == NavigationPolicy::Cancel) return policy;
    m_view.engineDidStart(url);
    m_view.engineProgress(0.1);
    m_view.engineProgress(1.0);
    m_view.engineDidFinish(url);
    return policy;
}

void RecordingWebEngine::evaluate(const std::string& script, ScriptCompletion done) {
    m_calls.push_back({"script", script, {}});
    if (!done) return;
    // Copied now, so the answer is the one set when the script was sent, and the posted task needs
    // neither the engine nor the view to be alive.
    auto result = m_scriptResult;
    // Pages answer scripts asynchronously; so does the stand-in, on the next turn.
    RunLoop::main().post([done = std::move(done), result] {
        // The completion gets either a result or an error: without a prepared result, the script
        // counts as failed.
        if (result) done(result, std::nullopt);
        else done(std::nullopt, WebError{1, "script failed", {}});
    });
}

}  // namespace kit
