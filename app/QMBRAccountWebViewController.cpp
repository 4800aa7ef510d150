/*
 * Runs an OAuth sign-in in a web page. QMBRSignInFlow presents the page, whose navigation delegate
 * looks at each navigation until one matches the callback URL. That one is cancelled, and after a
 * short delay its URL is traded for an access token; the account is then stored, the signed-in
 * handler called and the page dismissed. m_completing keeps a second callback from starting
 * another exchange meanwhile. Delegate and progress observer are attached while the page shows and
 * cleared when it disappears.
 */
#include "app/QMBRAccountWebViewController.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/NetworkActivity.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRAlert.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/windowOverlay.h"
#include "net/QMBRToastSink.h"

namespace {

std::function<void()>& signedInHandler() {
    static std::function<void()> handler;
    return handler;
}

// Fills in the scheme's default port, so an https URL without a port equals the same one with
// :443. Other schemes without a port give -1 and thus still match each other.
int32_t effectivePort(const kit::url::Url& u) {
    if (u.port) return *u.port;
    return u.scheme == "https" ? 443 : u.scheme == "http" ? 80 : -1;
}

}  // namespace

void QMBRAccountWebViewController::setSignedInHandler(std::function<void()> handler) {
    signedInHandler() = std::move(handler);
}

std::shared_ptr<QMBRAccountWebViewController> QMBRAccountWebViewController::init() {
    return std::make_shared<QMBRAccountWebViewController>();
}

QMBRAccountWebViewController::QMBRAccountWebViewController() { navigationItem().setTitle(kTitle); }

// Delegate and observer are cleared before the load is stopped, so stopping reports nothing to an
// object being destroyed. The web view is null if the page's view was never loaded.
QMBRAccountWebViewController::~QMBRAccountWebViewController() {
    if (m_webView) {
        m_webView->setNavigationDelegate({});
        m_webView->setProgressObserver({});
        if (m_webView->isLoading()) m_webView->stopLoading();
    }
}

// Scheme, host, port and path must all equal those of the consumer's callback URL, and the query
// must hold a non-empty oauth_token. On a matching address, "?oauth_token=abc" is accepted, while
// "?oauth_token=" and "?denied=abc" are not and load as ordinary pages.
bool QMBRAccountWebViewController::isSignInCallback(const std::string& url) {
    auto u = kit::url::Url::parse(url);
    auto expected = kit::url::Url::parse(QMBROAuthConsumer::callbackURL());
    // Both hosts are checked for presence here because the comparison below dereferences them.
    if (!u || !expected || !u->host || !expected->host) return false;
    if (u->scheme != expected->scheme || *u->host != *expected->host || effectivePort(*u) != effectivePort(*expected) ||
        u->path != expected->path || !u->query) {
        return false;
    }
    for (const auto& [name, value] : kit::url::parseQuery(*u->query, true)) {
        if (name == "oauth_token" && !value.empty()) return true;
    }
    return false;
}

void QMBRAccountWebViewController::viewDidLoad() {
    // The button's closure belongs to the page's own navigation item, so a strong pointer in it
    // would form a cycle and the page would never be freed.
    std::weak_ptr<QMBRAccountWebViewController> weak =
        std::static_pointer_cast<QMBRAccountWebViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(
        kit::BarButtonItem::withTitle("Cancel", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
            if (auto self = weak.lock()) self->doneButtonPushed();
        }));
    QMBRColors& colors = QMBRColors::instance();
    auto v = view();
    const kit::Size size = v->bounds().size;
    // A private session: the page's web process and its cookies end with the page, whether the
    // sign-in went through or was cancelled, rather than lingering for a page that never comes.
    m_webView = kit::WebView::make(kit::Rect(0, 0, size.width, size.height), kit::WebViewConfiguration{.privateSession = true});
    m_webView->setBackgroundColor(colors.scrollViewBackground());
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_webView->setTag(kWebViewTag);
    v->addSubview(m_webView);

    // Added after the web view, so the bar lies over the page's top 5 points instead of behind it.
    m_progressView = kit::ProgressView::make();
    m_progressView->setFrame(kit::Rect(0, 0, size.width, 5));
    m_progressView->setProgressTintColor(colors.navBarTintColor().value_or(kit::Color::rgb8(29, 161, 242)));
    m_progressView->setBackgroundColor(kit::Color::clearColor());
    m_progressView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    v->addSubview(m_progressView);

    // The delegate is in place before the first request, so that load already passes through the
    // callback test.
    m_webView->setNavigationDelegate(weak);
    if (!m_url.empty()) m_webView->loadRequest(m_url);
    // No password-manager extension exists here, so the page has no toolbar.
}

// Attaches the delegate again because viewDidDisappear clears it; without that, a page shown a
// second time would miss the callback. The observer is set here alone, as viewDidLoad does not
// install it.
void QMBRAccountWebViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (!m_webView) return;
    std::weak_ptr<QMBRAccountWebViewController> weak =
        std::static_pointer_cast<QMBRAccountWebViewController>(shared_from_this());
    m_webView->setNavigationDelegate(weak);
    m_webView->setProgressObserver([weak](double p) {
        if (auto self = weak.lock()) self->progressChanged(p);
    });
}

// The activity indicator is switched off by hand: once the delegate is cleared, the end of the
// load is no longer reported and could not do it.
void QMBRAccountWebViewController::viewDidDisappear(bool animated) {
    kit::ViewController::viewDidDisappear(animated);
    kit::networkActivity::setVisible(false);
    if (!m_webView) return;
    m_webView->setProgressObserver({});
    m_webView->setNavigationDelegate({});
    if (m_webView->isLoading()) m_webView->stopLoading();
}

void QMBRAccountWebViewController::progressChanged(double progress) {
    if (!m_progressView) return;
    m_fade = {};
    // The fade after an earlier load may have left the bar transparent.
    m_progressView->setAlpha(1);
    // Forward steps are animated and backward ones jump, as a lower value means a new load: 0.1 to
    // 0.4 glides, 0.8 to 0.1 does not.
    m_progressView->setProgress(static_cast<float>(progress), progress >= m_lastProgress);
    m_lastProgress = progress;
    if (progress >= 1) {
        // The page can close during the fade, so the animation holds the bar weakly. The bar goes
        // back to 0 once it is invisible, and m_lastProgress is cleared so that the next load
        // starts as a forward step.
        std::weak_ptr<kit::ProgressView> bar = m_progressView;
        kit::View::animateWithDuration(
            0.3, 0.3,
            [bar] {
                if (auto b = bar.lock()) b->setAlpha(0);
            },
            [bar](bool) {
                if (auto b = bar.lock()) b->setProgress(0, false);
            });
        m_lastProgress = 0;
    }
}

void QMBRAccountWebViewController::doneButtonPushed() { dismissViewControllerAnimated(true); }

void QMBRAccountWebViewController::showOverlay(const std::string& text) {
    // Created at first use and kept, so later calls change the text of the same overlay.
    if (!m_overlay) m_overlay = windowOverlay::initWithView(view());
    m_overlay->setText(text);
    m_overlay->show();
}

// The callback address is never loaded as a page: its navigation is cancelled and just its URL is
// used. A repeated callback is cancelled as well, without a second exchange, for as long as
// m_completing is set.
kit::NavigationPolicy QMBRAccountWebViewController::webViewDecidePolicyForNavigationAction(
    kit::WebView&, const kit::NavigationAction& action) {
    if (!isSignInCallback(action.url)) return kit::NavigationPolicy::Allow;
    if (m_completing) return kit::NavigationPolicy::Cancel;
    m_completing = true;
    showOverlay("Getting access token...");
    std::weak_ptr<QMBRAccountWebViewController> weak =
        std::static_pointer_cast<QMBRAccountWebViewController>(shared_from_this());
    // The URL is copied into the closure, as the action is a reference that need not outlive this
    // call.
    m_pending = kit::RunLoop::main().after(kAccessTokenDelay, [weak, url = action.url] {
        if (auto self = weak.lock()) self->getAccessToken(url);
    });
    return kit::NavigationPolicy::Cancel;
}

void QMBRAccountWebViewController::webViewDidStartProvisionalNavigation(kit::WebView&) {
    kit::networkActivity::setVisible(true);
}

void QMBRAccountWebViewController::webViewDidFinishNavigation(kit::WebView&) {
    kit::networkActivity::setVisible(false);
}

// The ignored errors leave the activity indicator untouched, since a newer load may still be
// running; a real failure turns it off.
void QMBRAccountWebViewController::webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError& error) {
    // A load stopped by a newer one, or by the callback's cancelled navigation, is no failure.
    if (error.code == kit::kWebErrorCancelled || error.code == kit::kWebErrorFrameLoadInterrupted) return;
    QMBRAlert::instance().alertWithMessage("Browser error", error.message);
    kit::networkActivity::setVisible(false);
}

// Each way out that leaves the page open clears m_completing and hides the overlay; otherwise the
// page would stay covered and cancel every later callback.
void QMBRAccountWebViewController::getAccessToken(const std::string& url) {
    if (!isSignInCallback(url)) {
        m_completing = false;
        if (m_overlay) m_overlay->hide();
        return;
    }
    std::weak_ptr<QMBRAccountWebViewController> weak =
        std::static_pointer_cast<QMBRAccountWebViewController>(shared_from_this());
    // The answer may come after the page is gone, in which case nothing more is done here. On
    // success the wait for the callback is ended before the account is stored.
    QMBROAuthConsumer::sharedInstance().accessTokenInBackground(url, [weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        self->m_completing = false;
        if (self->m_overlay) self->m_overlay->hide();
        if (!ok) {
            // The consumer has told the user why. The page stays (its request token is spent, so
            // "Cancel" and another try start afresh) and the account that was current stays current.
            return;
        }
        QMBRAccount::sharedInstance().setWaitForOAuthCallback(false);
        self->addAccount();
    });
}

// Needs a screen name and a token to store anything. The stored row becomes the current one just
// when storing succeeded, as there is no row id otherwise; the handler and the dismissal follow in
// either case.
void QMBRAccountWebViewController::addAccount() {
    QMBRAccount& account = QMBRAccount::sharedInstance();
    const auto token = account.userToken();
    if (!account.screenName().empty() && token) {
        if (auto row = QMBRAccountsTable::storeSignedIn(account.screenName(), account.userId(), *token)) {
            QMBRCurrentAccount::setRowId(*row);
            kit::UserDefaults::standardUserDefaults().synchronize();
        } else {
            // The account is signed in and current for this run, but the drawer lists stored rows
            // only: without a word the user would find it missing there.
            kit::log::error("accounts", "the signed-in account could not be stored");
            if (auto toasts = QMBRToastSink::shared())
                toasts->showError("Accounts", "@" + account.screenName() +
                                                  " is signed in, but could not be saved on this device: it is missing "
                                                  "from the accounts list until you sign in to it again.");
        }
    }
    // The handler runs before the dismissal begins, so the app already knows of the account when
    // the page goes away.
    if (auto& handler = signedInHandler()) handler();
    dismissViewControllerAnimated(true);
}

// Does nothing if the presenter no longer exists. The URL is set before presenting because
// viewDidLoad starts the request from it, and the navigation controller supplies the bar that
// holds the title and "Cancel".
void QMBRSignInFlow::presentAuthorizePage(const std::string& url) {
    auto presenter = m_presenter.lock();
    if (!presenter) return;
    auto page = QMBRAccountWebViewController::init();
    page->setUrl(url);
    auto nav = kit::NavigationController::initWithRootViewController(page);
    nav->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
    if (auto bar = nav->navigationBar()) QMBRColors::instance().styleNavigationBar(*bar);
    m_page = page;
    presenter->presentViewController(nav, true);
}

// Without a failure callback the message is dropped.
void QMBRSignInFlow::signInFailed(const std::string& message) {
    if (m_onFailure) m_onFailure(message);
}
