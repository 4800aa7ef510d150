/*
 * Runs the Buffer sign-in from the settings row to the stored token. signIn pushes a web page that
 * watches its own navigations; the one aimed at the redirect address is stopped, its code is
 * posted to the token endpoint, and the token from the reply is saved before success is reported.
 * Each outcome passes through finish, which lets only the first one through and hands it to the
 * settings screen on a later turn of the main run loop. That screen pops the page, then shows an
 * alert and, on success, switches the retweet choice to asking.
 */
#include "settings/QMBRBufferSettingsViewController.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "net/QMBRServiceHosts.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

// Applies to the token request only; the page load in the web view does not use it.
constexpr double kTokenTimeoutSeconds = 30;

std::string webBase() {
    // A deployment may override the base with or without a trailing slash. Slashes are stripped
    // because callers append paths that begin with one, so a base ending in "//" still gives a
    // single slash before "oauth2/authorize".
    std::string base = kit::deployment::value("buffer.webBase", "https://bufferapp.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

// ---- The sign-in page ----

BufferOAuth2SignInViewController::BufferOAuth2SignInViewController(BufferOAuth2Authentication auth,
                                                                   std::string authorizationURL, Finished finished)
    : m_auth(std::move(auth)), m_finished(std::move(finished)) {
    // Reads m_auth, not auth, because the parameter was moved from in the initializer list. The
    // separator depends on the given address: without a query the parameters start with "?", and
    // after an existing one such as "?a=1" they continue with "&".
    m_pageURL = authorizationURL + (authorizationURL.find('?') == std::string::npos ? "?" : "&") +
                kit::url::buildQuery({{"client_id", m_auth.clientID},
                                      {"redirect_uri", m_auth.redirectURI},
                                      {"response_type", "code"}});
    setTitle("Buffer");
}

void BufferOAuth2SignInViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    m_webView = kit::WebView::make(view()->bounds());
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    // The delegate is set before loadRequest so that the first navigation already passes through
    // the policy method. It comes from shared_from_this, so the page must be owned by a shared_ptr
    // by the time its view loads, which is why this is not done in the constructor.
    m_webView->setNavigationDelegate(
        std::weak_ptr<kit::WebNavigationDelegate>(std::dynamic_pointer_cast<BufferOAuth2SignInViewController>(shared_from_this())));
    view()->addSubview(m_webView);
    m_webView->loadRequest(m_pageURL);
}

void BufferOAuth2SignInViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // Once the page is leaving, late navigation callbacks should no longer reach it. The check
    // covers a page whose view was never loaded.
    if (m_webView) m_webView->setNavigationDelegate({});
}

kit::NavigationPolicy BufferOAuth2SignInViewController::webViewDecidePolicyForNavigationAction(
    kit::WebView&, const kit::NavigationAction& action) {
    if (!action.url.starts_with(m_auth.redirectURI)) return kit::NavigationPolicy::Allow;
    // The service sends the browser to the out-of-band address with the code (or an error) in its
    // query; that address is never loaded.
    const size_t q = action.url.find('?');
    // The first non-empty value of each name wins, so repeated parameters change nothing. If both
    // a code and an error arrive, the code is used and the error is ignored; if neither arrives,
    // the sign-in ends with its own message.
    std::string code, error;
    if (q != std::string::npos) {
        for (const auto& [name, value] : kit::url::parseQuery(action.url.substr(q + 1))) {
            if (name == "code" && code.empty()) code = value;
            if (name == "error" && error.empty()) error = value;
        }
    }
    if (!code.empty()) exchangeCode(code);
    else finish(error.empty() ? "The sign-in returned no authorization code" : "The sign-in was refused: " + error);
    return kit::NavigationPolicy::Cancel;
}

// Cancelling the redirect in the policy method can itself be reported as an interrupted load.
// Treating that as a failure would end the sign-in while the code is still being exchanged, so
// these two codes are ignored.
void BufferOAuth2SignInViewController::webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError& error) {
    if (error.code == kit::kWebErrorCancelled || error.code == kit::kWebErrorFrameLoadInterrupted) return;
    finish(error.message.empty() ? "The sign-in page could not be loaded" : error.message);
}

void BufferOAuth2SignInViewController::exchangeCode(const std::string& code) {
    // The redirect may be seen more than once, but an authorization code is good for one exchange.
    // A request under way or an outcome already reported therefore makes further calls do nothing.
    if (m_exchange || m_done) return;
    kit::UrlRequest request;
    request.url = m_auth.tokenURL;
    request.method = kit::HttpMethod::Post;
    request.timeoutSeconds = kTokenTimeoutSeconds;
    request.body = kit::url::buildQuery({{"client_id", m_auth.clientID},
                                         {"client_secret", m_auth.clientSecret},
                                         {"redirect_uri", m_auth.redirectURI},
                                         {"code", code},
                                         {"grant_type", "authorization_code"}});
    // Checked before the session is created, so a refused address receives nothing at all.
    if (!QMBRServiceHosts::isSecureTransport(request.url)) {
        // The client secret never goes out in the clear.
        finish("Refused to send the sign-in to " + request.url);
        return;
    }
    struct Reply {
        int32_t status = 0;
        std::string body;
    };
    // Shared by the three callbacks: the response handler sets the status, the data handler
    // appends chunks in order, and the completion handler reads both. The body may arrive in
    // several pieces, so it is parsed only at completion.
    auto reply = std::make_shared<Reply>();
    std::weak_ptr<BufferOAuth2SignInViewController> weak =
        std::dynamic_pointer_cast<BufferOAuth2SignInViewController>(shared_from_this());
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [reply](const kit::UrlResponse& r) { reply->status = r.statusCode; };
    callbacks.didReceiveData = [reply](const std::string& chunk) { reply->body += chunk; };
    // Holds the page weakly, since the page owns the session that owns this callback and a strong
    // pointer would form a cycle. If the page is gone by then, no token is stored and nothing is
    // reported.
    callbacks.didComplete = [weak, reply](const std::optional<kit::UrlError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->m_exchange.reset();
        if (error) {
            self->finish(error->description.empty() ? "The sign-in failed" : error->description);
            return;
        }
        // Stays empty for a status outside 200 to 299, a body that is not JSON, or a reply without
        // "access_token", so one check below covers them all. A 401 with a JSON body, for example,
        // is never parsed.
        std::string token;
        if (reply->status >= 200 && reply->status < 300) {
            if (auto doc = kit::Json::parse(reply->body))
                token = std::string((*doc)["access_token"].getStringOrDefault());
        }
        if (token.empty()) {
            self->finish("Buffer did not hand out an access token");
            return;
        }
        // Success is reported only after the token is stored; otherwise the user would be told
        // that Buffer is available when nothing was kept.
        if (!self->m_auth.saveAccessToken(token)) {
            self->finish("The Buffer sign-in could not be stored");
            return;
        }
        self->finish(std::nullopt);
    };
    m_exchange = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_exchange->start();
}

void BufferOAuth2SignInViewController::finish(const std::optional<std::string>& error) {
    if (m_done) return;
    m_done = true;
    // The callback is copied into the posted task so that it can run even if the page is destroyed
    // first.
    auto finished = m_finished;
    // Reported on the main queue, never inside the web view's own callback.
    kit::RunLoop::main().post([finished, error] {
        if (finished) finished(error);
    });
}

// ---- The settings screen ----

QMBRBufferSettingsViewController::QMBRBufferSettingsViewController() { setTitle("Buffer Integration"); }

void QMBRBufferSettingsViewController::setupPrototypes() {
    // Builds the rows once; a later call keeps the existing groups.
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForTitle("Sign-in to Buffer")}, "Buffer Integration")});
}

std::string QMBRBufferSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (section != 0) return {};
    return "@buffer adds tweets to your buffer and automagically shares them for you throughout the day. See " +
           webBase();
}

std::string QMBRBufferSettingsViewController::authorizationURL() { return webBase() + "/oauth2/authorize"; }

void QMBRBufferSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                      const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    if (path.section == 0 && path.row == 0) signIn();
}

void QMBRBufferSettingsViewController::signIn() {
    // The stored authorization stays until a new sign-in succeeded: a failed or abandoned one
    // must not leave the account without the Buffer option it had.
    std::weak_ptr<QMBRBufferSettingsViewController> weak =
        std::dynamic_pointer_cast<QMBRBufferSettingsViewController>(shared_from_this());
    auto page = std::make_shared<BufferOAuth2SignInViewController>(
        BufferClient::myCustomAuth(), authorizationURL(), [weak](const std::optional<std::string>& error) {
            if (auto self = weak.lock()) self->viewControllerFinishedWithAuth(error);
        });
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

void QMBRBufferSettingsViewController::viewControllerFinishedWithAuth(const std::optional<std::string>& error) {
    // Pops only while another screen is on top. If the user already went back, this screen is the
    // top one and there is nothing to pop. It happens before the alerts, which this screen
    // presents itself.
    if (auto* nav = navigationController(); nav && nav->topViewController().get() != this)
        nav->popToViewController(shared_from_this(), true);
    if (error) {
        auto alert = kit::AlertController::make("Login Error", *error, kit::AlertControllerStyle::Alert);
        alert->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
        presentViewController(alert, true);
        return;
    }
    // Reached only on success, so a failed sign-in leaves the earlier retweet choice as it was.
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setInteger(2, "rtType");  // "Ask me": the question offers adding to Buffer
    defaults.synchronize();
    auto alert = kit::AlertController::make("Login success", "When you retweet you'll now be given the option to add to Buffer",
                                            kit::AlertControllerStyle::Alert);
    alert->addAction({"Ok", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}
