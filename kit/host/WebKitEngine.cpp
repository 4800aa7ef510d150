#include "kit/host/WebKitEngine.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/host/NativeViews.h"
#include "kit/web/WebView.h"

namespace kit::host {

namespace {

NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
        default: return NavigationType::Other;
    }
}

// A stopped load and a load a navigation decision cut short keep the codes callers test for;
// any other failure is -1 with WebKit's message.
WebError errorOf(const GError* error, const char* uri) {
    WebError e;
    e.message = error ? error->message : "";
    e.failingUrl = uri ? uri : "";
    e.code = -1;
    if (!error) return e;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        e.code = kWebErrorCancelled;
    else if (error->domain == WEBKIT_POLICY_ERROR &&
             error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        e.code = kWebErrorFrameLoadInterrupted;
    return e;
}

// Requests for the schemes the application serves itself go to their kit handlers; the answer
// reaches WebKit as a response of its own (status, type, body), or as a failed load.
void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    const std::string scheme = static_cast<const char*>(data);
    WebSchemeHandler handler = WebView::handlerForURLScheme(scheme);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    g_object_ref(request);
    auto finish = [request](WebSchemeReply reply) {
        if (reply.error || reply.statusCode <= 0) {
            GError* error = g_error_new_literal(g_quark_from_static_string("corvana-scheme"), int(reply.error ? reply.error->code : -1),
                                                reply.error ? reply.error->message.c_str() : "no reply");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
        } else {
            GBytes* bytes = g_bytes_new(reply.body.data(), reply.body.size());
            GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
            WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(reply.body.size()));
            webkit_uri_scheme_response_set_status(response, guint(reply.statusCode), nullptr);
            if (!reply.contentType.empty()) webkit_uri_scheme_response_set_content_type(response, reply.contentType.c_str());
            webkit_uri_scheme_request_finish_with_response(request, response);
            g_object_unref(response);
            g_object_unref(stream);
            g_bytes_unref(bytes);
        }
        g_object_unref(request);
    };
    if (!handler) {
        finish(WebSchemeReply{0, {}, {}, WebError{-1, "unsupported scheme", uri ? uri : ""}});
        return;
    }
    WebSchemeRequest asked{uri ? uri : "", method ? method : "GET", {}, {}};
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(headers, [](const char* name, const char* value, gpointer into) {
            static_cast<WebSchemeRequest*>(into)->headers.emplace_back(name, value);
        }, &asked);
    }
    // A page's form or script data is held in memory by WebKit, so reading it here does not wait.
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
        char chunk[16384];
        gssize n = 0;
        while ((n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr)) > 0) asked.body.append(chunk, size_t(n));
        g_object_unref(body);
    }
    handler(asked, std::move(finish));
}

// Watches the user pull the page down beyond its top and reports it to the engine: the running
// distance (CSS pixels, a number) while the wheel turns up or a finger drags down with nothing left
// to scroll up, then "end" when the finger lifts or the wheel has been still for 150 ms. It runs in
// a script world of its own, where its message handler lives: the page's scripts can neither see
// the handler nor its state, and their synthetic events (not trusted) are ignored.
constexpr const char* kPullWorld = "kit-page-pull";
constexpr const char* kPullMessage = "kitPagePull";
constexpr const char* kPullScript = R"JS((function () {
  var handler = window.webkit.messageHandlers.kitPagePull;
  var pulled = 0, quiet = 0, touchY = null;
  function atTop(target) {
    if (window.scrollY > 0) return false;
    for (var e = target; e && e.nodeType === 1; e = e.parentElement)
      if (e.scrollTop > 0) return false;
    return true;
  }
  function pullTo(distance) {
    distance = Math.max(0, distance);
    if (distance === pulled) return;
    pulled = distance;
    handler.postMessage(pulled);
  }
  function end() {
    if (quiet) clearTimeout(quiet);
    quiet = 0;
    touchY = null;
    if (pulled > 0) { pulled = 0; handler.postMessage('end'); }
  }
  var options = {passive: true, capture: true};
  window.addEventListener('wheel', function (e) {
    if (!e.isTrusted || e.ctrlKey) return;
    var dy = e.deltaY * (e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? window.innerHeight : 1);
    if (pulled === 0 && !(dy < 0 && atTop(e.target))) return;
    pullTo(pulled - dy);
    if (quiet) clearTimeout(quiet);
    quiet = setTimeout(end, 150);
  }, options);
  window.addEventListener('touchstart', function (e) {
    touchY = e.isTrusted && e.touches.length === 1 ? e.touches[0].clientY : null;
  }, options);
  window.addEventListener('touchmove', function (e) {
    if (touchY === null || !e.isTrusted || e.touches.length !== 1) return;
    var y = e.touches[0].clientY;
    // Scrolling the page up to its top first: the pull counts from where the top was reached.
    if (pulled === 0 && !atTop(e.target)) { touchY = y; return; }
    pullTo(y - touchY);
  }, options);
  window.addEventListener('touchend', function (e) { if (e.isTrusted) end(); }, options);
  window.addEventListener('touchcancel', function (e) {
    if (!e.isTrusted) return;
    pullTo(0);
    end();
  }, options);
})();)JS";

// The context every web view of the app uses. The app shows pages; it is not a browser that flits
// between sites, yet WebKit's default (browser) cache model keeps the web process of every page
// that closed (a finished sign-in page, a closed browser screen) running for minutes in case a page
// of the same site comes next: a few hundred megabytes for nothing here. The document-browser model
// keeps memory and disk caches but no such processes. A context sizes its process cache when it is
// made, from the model then in force, so the model is set first (through the default context: it
// applies to all) and the app's context made after it.
WebKitWebContext* sharedContext() {
    static WebKitWebContext* context = [] {
        webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
        return webkit_web_context_new();
    }();
    return context;
}

// WebKit learns a scheme once per context: the shared one every web view uses but private ones, or
// a private view's own.
void registerSchemesWithWebKit(WebKitWebContext* context = sharedContext()) {
    static std::set<std::pair<WebKitWebContext*, std::string>> known;
    for (const auto& scheme : WebView::registeredURLSchemes()) {
        if (!known.insert({context, scheme}).second) continue;
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerSchemeRequest, g_strdup(scheme.c_str()), g_free);
        webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), scheme.c_str());
    }
}

// Starting a web process takes seconds on a loaded machine, and WebKit starts one for every view
// made on its own. The app's pages share one instead: a hidden view, never shown, keeps it running
// with a blank page, and every web view is made related to it (same web context, network session
// and web process; each view keeps its own content manager, so script message handlers stay per
// view). When the shared process dies the keeper goes with it, and the next view starts another.
class SharedWebProcess {
public:
    // The view every web view is made related to; made (and its process started) on first use.
    static WebKitWebView* keeper() {
        if (!s_keeper) start();
        return s_keeper;
    }
    // Starts the process ahead of the first page (the app does this when it is idle).
    static void warmUp() { keeper(); }

private:
    static void start() {
        registerSchemesWithWebKit();
        s_keeper = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedContext(),
                                                "network-session", webkit_network_session_get_default(), nullptr));
        g_object_ref_sink(s_keeper);
        g_signal_connect(s_keeper, "web-process-terminated", G_CALLBACK(onTerminated), nullptr);
        // A local page, as the app's own pages are (the detail page has a file base), so that they
        // stay in the process this one started.
        webkit_web_view_load_html(s_keeper, "<!DOCTYPE html><html><body></body></html>", "file:///");
    }

    static void onTerminated(WebKitWebView* web, WebKitWebProcessTerminationReason, gpointer) {
        if (web != s_keeper) return;
        s_keeper = nullptr;
        // Not from inside its own signal.
        g_idle_add_once([](gpointer data) { g_object_unref(data); }, web);
    }

    static inline WebKitWebView* s_keeper = nullptr;
};

class WebKitEngine final : public WebEngine {
public:
    explicit WebKitEngine(WebView& view) : m_view(view), m_alive(std::make_shared<bool>(true)) {
        m_content = webkit_user_content_manager_new();
        if (view.configuration().privateSession) {
            // A context of its own (so no other page shares its web process, and the context's
            // processes end with it) and an ephemeral network session (nothing kept on disk).
            sharedContext();  // the cache model in force before the context is made
            m_privateContext = webkit_web_context_new();
            m_privateSession = webkit_network_session_new_ephemeral();
            registerSchemesWithWebKit(m_privateContext);
            m_web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", m_content, "web-context",
                                                 m_privateContext, "network-session", m_privateSession, nullptr));
        } else {
            registerSchemesWithWebKit();
            m_web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", m_content, "related-view",
                                                 SharedWebProcess::keeper(), nullptr));
        }
        g_object_ref_sink(m_web);
        g_signal_connect(m_web, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(m_web, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(m_web, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(m_web, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
        g_signal_connect(m_web, "notify::title", G_CALLBACK(onTitle), this);
        webkit_user_content_manager_register_script_message_handler(m_content, kDocumentLoaded, nullptr);
        g_signal_connect(m_content, (std::string("script-message-received::") + kDocumentLoaded).c_str(),
                         G_CALLBACK(onDocumentLoaded), this);
        registerNativeView(&m_view, GTK_WIDGET(m_web));
    }

    ~WebKitEngine() override {
        *m_alive = false;
        unregisterNativeView(GTK_WIDGET(m_web));
        g_signal_handlers_disconnect_by_data(m_web, this);
        g_signal_handlers_disconnect_by_data(m_content, this);
        webkit_web_view_stop_loading(m_web);
        // No other page shares a private view's process: it ends now rather than when WebKit
        // gets round to it (or keeps it for a next page that never comes).
        if (m_privateContext) webkit_web_view_terminate_web_process(m_web);
        g_object_unref(m_web);
        if (m_pullScript) webkit_user_script_unref(m_pullScript);
        g_object_unref(m_content);
        if (m_privateSession) g_object_unref(m_privateSession);
        if (m_privateContext) g_object_unref(m_privateContext);
    }

    void load(const std::string& url) override {
        applyBackground();
        ++m_written;
        m_shownBase.clear();
        webkit_web_view_load_uri(m_web, url.c_str());
    }
    void loadHTML(const std::string& html, const std::string& baseUrl) override {
        applyBackground();
        if (m_inPlace && !baseUrl.empty() && baseUrl == m_shownBase && !webkit_web_view_is_loading(m_web)) {
            writeInPlace(html, baseUrl);
            return;
        }
        ++m_written;  // a document still being written is replaced by this load
        m_shownBase.clear();
        webkit_web_view_load_html(m_web, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
    }
    void replaceDocumentsInPlace(bool on) override { m_inPlace = on; }
    void stop() override {
        // A document being written in place ends here too, and its load is not reported.
        ++m_written;
        webkit_web_view_stop_loading(m_web);
        webkit_web_view_evaluate_javascript(m_web, "window.stop(); 0", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void reload() override { webkit_web_view_reload(m_web); }
    void goBack() override { webkit_web_view_go_back(m_web); }
    void goForward() override { webkit_web_view_go_forward(m_web); }

    void evaluate(const std::string& script, ScriptCompletion done) override {
        struct Pending {
            std::weak_ptr<bool> alive;
            ScriptCompletion done;
        };
        auto* pending = new Pending{m_alive, std::move(done)};
        webkit_web_view_evaluate_javascript(
            m_web, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                auto alive = p->alive.lock();
                if (alive && *alive && p->done) {
                    if (value) {
                        char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_string(value);
                        p->done(text ? std::optional<std::string>(text) : std::optional<std::string>(""), std::nullopt);
                        g_free(text);
                    } else {
                        p->done(std::nullopt, WebError{-1, error ? error->message : "script failed", {}});
                    }
                }
                if (value) g_object_unref(value);
                if (error) g_error_free(error);
            },
            pending);
    }

    void addScriptMessageHandler(const std::string& name) override {
        // Once per name: a handler the view removed and adds again would otherwise get every
        // message twice.
        if (!m_handlerNames.insert(name).second) return;
        webkit_user_content_manager_register_script_message_handler(m_content, name.c_str(), nullptr);
        std::string signal = "script-message-received::" + name;
        g_signal_connect(m_content, signal.c_str(), G_CALLBACK(onScriptMessage), this);
    }

    void reportPulls(bool on) override {
        if (on == (m_pullScript != nullptr)) return;
        if (!on) {
            webkit_user_content_manager_remove_script(m_content, m_pullScript);
            webkit_user_script_unref(m_pullScript);
            m_pullScript = nullptr;
            return;
        }
        if (!m_pullHandler) {
            g_signal_connect(m_content, (std::string("script-message-received::") + kPullMessage).c_str(), G_CALLBACK(onPull), this);
            m_pullHandler = webkit_user_content_manager_register_script_message_handler(m_content, kPullMessage, kPullWorld);
        }
        m_pullScript = webkit_user_script_new_for_world(kPullScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPullWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content, m_pullScript);
    }

    bool worthKeeping() const override { return true; }
    void keepRendering(bool on) override { setNativeViewParked(GTK_WIDGET(m_web), on); }

private:
    static constexpr const char* kDocumentLoaded = "kitDocumentLoaded";

    // Writes `html` into the shown document (same base address, so its relative addresses resolve
    // as a load's would). The document's listeners go with document.open(); the load listener is
    // added after it, and reports the end of this writing only (a later one supersedes it).
    void writeInPlace(const std::string& html, const std::string& baseUrl) {
        const int64_t written = ++m_written;
        m_view.engineDidStart(baseUrl);
        m_view.engineProgress(0.1);
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "html", "s", html.c_str());
        g_variant_dict_insert(&arguments, "written", "x", gint64(written));
        const std::string body = std::string("document.open(); window.addEventListener('load', function () {"
                                             " window.webkit.messageHandlers.") +
                                 kDocumentLoaded +
                                 ".postMessage(written); }, {once: true}); document.write(html); document.close(); return 0;";
        struct Pending {
            std::weak_ptr<bool> alive;
            WebKitEngine* engine;
            int64_t written;
            std::string html, baseUrl;
        };
        auto* pending = new Pending{m_alive, this, written, html, baseUrl};
        webkit_web_view_call_async_javascript_function(
            m_web, body.c_str(), -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value) g_object_unref(value);
                auto alive = p->alive.lock();
                if (error && alive && *alive && p->engine->m_written == p->written) {
                    // The page would not take it: load it as a new page instead.
                    p->engine->m_shownBase.clear();
                    webkit_web_view_load_html(p->engine->m_web, p->html.c_str(), p->baseUrl.c_str());
                }
                if (error) g_error_free(error);
            },
            pending);
    }

    static void onPull(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        if (!value) return;
        if (jsc_value_is_number(value)) {
            self->m_view.enginePull(jsc_value_to_double(value));
        } else if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            const bool ended = text && std::string(text) == "end";
            g_free(text);
            if (ended) self->m_view.enginePullEnded();
        }
    }

    static void onDocumentLoaded(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        if (!value || !jsc_value_is_number(value) || int64_t(jsc_value_to_double(value)) != self->m_written) return;
        self->m_view.engineProgress(1.0);
        self->m_view.engineDidFinish(self->m_shownBase);
    }

    // Where the page draws nothing: the view's page colour when it has one, else the web's white in
    // an opaque view and the screen behind in one that is not. WebKit without a GPU blends the parts
    // of a clear page it repaints over what its backing store held there, until the view changes
    // size, so a clear page replaced by one of the same size shows both.
    void applyBackground() {
        GdkRGBA rgba{0, 0, 0, 0};
        if (const auto& page = m_view.pageBackgroundColor()) {
            // The 8-bit value the view tree's drawing gives the same colour (Cairo takes the top
            // byte of a 16-bit channel), so the page and the screen around it match exactly
            // rather than one rounding a half up where the other rounds it down.
            auto channel = [](double v) { return float((unsigned(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5) >> 8) / 255.0); };
            const Color c = page->toRGB();
            rgba = GdkRGBA{channel(c.red()), channel(c.green()), channel(c.blue()), channel(c.alpha())};
        } else if (m_view.isOpaque()) {
            rgba = GdkRGBA{1, 1, 1, 1};
        }
        webkit_web_view_set_background_color(m_web, &rgba);
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* self = static_cast<WebKitEngine*>(data);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        NavigationAction a{uri ? uri : "", navigationTypeOf(webkit_navigation_action_get_navigation_type(action)),
                           type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION};
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // No second view: the delegate is told after this decision, and opens it where it will.
            webkit_policy_decision_ignore(decision);
            kit::RunLoop::main().post([alive = self->m_alive, self, a] {
                if (*alive) self->m_view.engineRequestsNewWindow(a);
            });
            return TRUE;
        }
        if (self->m_view.engineDecidePolicy(a) == NavigationPolicy::Cancel) webkit_policy_decision_ignore(decision);
        else webkit_policy_decision_use(decision);
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        const char* uri = webkit_web_view_get_uri(web);
        self->m_view.engineBackForward(webkit_web_view_can_go_back(web), webkit_web_view_can_go_forward(web));
        if (event == WEBKIT_LOAD_STARTED) {
            self->m_failed = false;
            self->m_shownBase.clear();
            self->m_view.engineDidStart(uri ? uri : "");
        } else if (event == WEBKIT_LOAD_FINISHED && !self->m_failed) {
            self->m_shownBase = uri ? uri : "";
            self->m_view.engineDidFinish(uri ? uri : "");
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        self->m_failed = true;
        self->m_shownBase.clear();
        WebError e = errorOf(error, uri);
        self->m_view.engineDidFail(e);
        // Nothing to show for a stopped or redirected load; other failures keep WebKit's page.
        return e.code == kWebErrorCancelled || e.code == kWebErrorFrameLoadInterrupted;
    }

    static void onProgress(WebKitWebView* web, GParamSpec*, gpointer data) {
        static_cast<WebKitEngine*>(data)->m_view.engineProgress(webkit_web_view_get_estimated_load_progress(web));
    }

    static void onTitle(WebKitWebView* web, GParamSpec*, gpointer data) {
        const char* title = webkit_web_view_get_title(web);
        static_cast<WebKitEngine*>(data)->m_view.engineTitle(title ? title : "");
    }

    static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto* self = static_cast<WebKitEngine*>(data);
        // The signal's detail names the handler; recover it from the current emission.
        GSignalInvocationHint* hint = g_signal_get_invocation_hint(self->m_content);
        std::string name = hint && hint->detail ? g_quark_to_string(hint->detail) : "";
        char* json = value ? jsc_value_to_json(value, 0) : nullptr;
        self->m_view.engineScriptMessage(name, json ? json : "null");
        g_free(json);
    }

    WebView& m_view;
    std::shared_ptr<bool> m_alive;
    WebKitWebView* m_web = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    WebKitWebContext* m_privateContext = nullptr;      // a private view's own; null for the shared one
    WebKitNetworkSession* m_privateSession = nullptr;  // its ephemeral session
    std::set<std::string> m_handlerNames;
    WebKitUserScript* m_pullScript = nullptr;  // while pulls are reported
    bool m_pullHandler = false;
    bool m_failed = false;
    bool m_inPlace = false;
    std::string m_shownBase;  // the base address of the document shown, loaded and not failed
    int64_t m_written = 0;    // documents written in place (and loads that replaced them)
};

}  // namespace

WebView::EngineFactory webKitEngineFactory() {
    return [](WebView& view) -> std::unique_ptr<WebEngine> { return std::make_unique<WebKitEngine>(view); };
}

void installWebKitEngine() { WebView::setEngineFactory(webKitEngineFactory()); }

void warmUpWebKit() { SharedWebProcess::warmUp(); }

}  // namespace kit::host
