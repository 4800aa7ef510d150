/*
 * Runs a browser screen around a web view that usually arrives with its page already in it, so
 * opening the screen starts no load. viewDidLoad moves the web view in and builds the bars;
 * viewWillAppear then takes over the web view's navigation delegate and the shared motion
 * sensor's, and viewWillDisappear gives both up. The navigation callbacks keep m_loading, which
 * the Stop or Reload button and the stop on leaving depend on. The policy callback decides whether
 * a link loads here, is loaded again in signed form, opens the themes screen or goes outside.
 */
#include "browser/QMBRSharedBrowserViewController.h"

#include "services/CorvanaErrorBar.h"
#include "services/CorvanaScreenFactory.h"
#include "browser/QMBRBrowserIcons.h"
#include "browser/QMBRBrowserReadLater.h"
#include "browser/QMBRBrowserTheme.h"
#include "browser/QMBRBrowserUtils.h"
#include "browser/QMBRFavouritesPages.h"
#include "browser/QMBRLinkActions.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "cells/QMBRWebView.h"

std::shared_ptr<QMBRSharedBrowserViewController> QMBRSharedBrowserViewController::init() {
    return std::make_shared<QMBRSharedBrowserViewController>();
}

// The status id and web view are set before anything loads the browser's view, because viewDidLoad
// falls back to the shared web view when none is set. What gets presented is the navigation
// controller around the browser, but the browser itself is returned, or null when the presentation
// is refused.
std::shared_ptr<QMBRSharedBrowserViewController> QMBRSharedBrowserViewController::presentFrom(
    kit::ViewController& screen, const std::string& statusId, std::shared_ptr<kit::WebView> webView) {
    auto browser = init();
    browser->setStatusId(statusId);
    browser->setWebView(std::move(webView));
    auto nav = kit::NavigationController::initWithRootViewController(browser);
    QMBRBrowserTheme::styleBars(*nav, true);
    nav->navigationBar()->setTranslucent(true);
    // The screen's navigation controller presents when there is one, otherwise the screen itself.
    kit::ViewController* presenter = screen.navigationController();
    if (!(presenter ? *presenter : screen).presentViewController(nav, true)) return nullptr;
    return browser;
}

// Sharing, read later and opening outside all take the address from here, so none of them hands
// out one in the signing scheme. Without a web view it is empty.
std::string QMBRSharedBrowserViewController::pageURL() const {
    if (!m_webView) return {};
    const std::string& url = m_webView->url();
    // A page of the favourites service is named by its own address, not the signing scheme's.
    return QMBRFavouritesPages::serviceURLFor(url).value_or(url);
}

void QMBRSharedBrowserViewController::viewDidLoad() {
    auto root = view();
    auto weak = weakSelf();
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withTitle("Close", kit::BarButtonItemStyle::Plain,
                                                                        [weak](kit::BarButtonItem&) {
                                                                            if (auto s = weak.lock()) s->close();
                                                                        }));
    navigationItem().setTitle("");

    // The loop below walks a copy of the subview list, because removing a child changes the list
    // being walked.
    if (!m_webView) m_webView = QMBRWebView::sharedInstance();
    // The detail lays its map's touch area over the page; it has no place here.
    for (const auto& sub : std::vector<std::shared_ptr<kit::View>>(m_webView->subviews()))
        if (sub->className() == "MapViewButton") sub->removeFromSuperview();
    // The web view can still sit in the screen that showed it before, so it is detached and given
    // this view's size before it is added.
    m_webView->removeFromSuperview();
    m_webView->setFrame(root->bounds());
    m_webView->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    m_webView->setAutoresizesSubviews(true);
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    root->addSubview(m_webView);

    // Makes a new spacer on each call, so that the three gaps in the tool bar are separate items.
    auto space = [] { return kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace); };
    const kit::Color tint = QMBRBrowserTheme::buttonTint();
    m_previous = kit::BarButtonItem::withImage(QMBRBrowserIcons::tinted("browser_icons_01.png", tint), kit::BarButtonItemStyle::Plain,
                                               [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->m_webView->goBack(); });
    m_next = kit::BarButtonItem::withImage(QMBRBrowserIcons::tinted("browser_icons_03.png", tint), kit::BarButtonItemStyle::Plain,
                                           [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->m_webView->goForward(); });
    m_actions = kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Action,
                                                   [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->showLinkActions(); });
    m_actions->setTitle("Share");
    m_outside = kit::BarButtonItem::withImage(QMBRBrowserIcons::tinted("browser_icons_05.png", tint), kit::BarButtonItemStyle::Plain,
                                              [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->openOutside(); });
    setToolbarItems({m_previous, space(), m_next, space(), m_actions, space(), m_outside});
    // The page may have begun loading under an earlier delegate, whose start callback never came
    // here, so the state is read from the web view. updateButtons must come after m_previous and
    // m_next are made, as it uses both.
    m_loading = m_webView->isLoading();
    updateButtons();
    // No request: the page is the one the detail left in the web view.
}

void QMBRSharedBrowserViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // Taken at each appearance and not once in viewDidLoad, because viewWillDisappear gives it up,
    // for example when the themes screen is pushed on top.
    m_webView->setNavigationDelegate(weakSelf());
    QMBRAccelerometerSensor::sharedInstance().setDelegate(
        std::static_pointer_cast<QMBRSharedBrowserViewController>(shared_from_this()));
    if (auto* nav = navigationController()) {
        QMBRBrowserTheme::styleBars(*nav, false);
        nav->setToolbarHidden(false, animated);
    }
    // A page that finished before this screen took over sends no finish callback, so its title is
    // asked for here.
    showPageTitle();
}

void QMBRSharedBrowserViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // Given up only if it is still this browser's: another screen may already have taken the web
    // view, and clearing its delegate would cut it off. The same holds for the sensor below.
    // Letting go before stopLoading also keeps the stop from being reported back to this screen.
    if (m_webView->navigationDelegate().get() == this) m_webView->setNavigationDelegate({});
    if (m_loading) m_webView->stopLoading();
    auto& sensor = QMBRAccelerometerSensor::sharedInstance();
    if (sensor.delegate().get() == this) sensor.setDelegate(nullptr);
}

void QMBRSharedBrowserViewController::close() {
    m_webView->stopLoading();
    // The blank page is this browser's own doing, not a link of the page.
    m_webView->setNavigationDelegate({});
    m_webView->loadHTMLString("", "");
    dismissViewControllerAnimated(true);
}

void QMBRSharedBrowserViewController::showPageTitle() {
    if (!m_webView) return;
    std::weak_ptr<QMBRSharedBrowserViewController> weak = weakSelf();
    // The answer comes later, when the browser may be gone. An error or a missing result leaves
    // the earlier title in place, both in the bar and in m_pageTitle, which the link actions and
    // read later use.
    m_webView->evaluateJavaScript("document.title", [weak](std::optional<std::string> result, std::optional<kit::WebError> error) {
        auto s = weak.lock();
        if (!s || error || !result) return;
        s->m_pageTitle = *result;
        s->navigationItem().setTitle(*result);
    });
}

// Brings the buttons in line with m_loading and the web view's history. The right button is made
// anew each time, since it is a different system item while loading; m_loading therefore has to be
// set before the call.
void QMBRSharedBrowserViewController::updateButtons() {
    auto weak = weakSelf();
    m_reload = kit::BarButtonItem::withSystemItem(m_loading ? kit::BarButtonSystemItem::Stop : kit::BarButtonSystemItem::Refresh,
                                                  [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->reloadPressed(); });
    m_reload->setTitle(m_loading ? "Stop" : "Reload");
    navigationItem().setRightBarButtonItem(m_reload);
    m_previous->setEnabled(m_webView->canGoBack());
    m_next->setEnabled(m_webView->canGoForward());
}

void QMBRSharedBrowserViewController::reloadPressed() {
    // While a page loads the button stops it; otherwise the page is reloaded, and m_url is
    // requested only when the web view has no address.
    if (m_loading)
        m_webView->stopLoading();
    else if (!m_webView->url().empty())
        m_webView->reload();
    else if (!m_url.empty())
        m_webView->loadRequest(m_url);
}

// The order of the checks matters. The signing scheme is let through first, because the signed
// load started below comes back through this method and must not be turned away again. The app
// store and theme checks stand before the http test, which would otherwise let a matching web
// address load here.
kit::NavigationPolicy QMBRSharedBrowserViewController::webViewDecidePolicyForNavigationAction(
    kit::WebView&, const kit::NavigationAction& action) {
    // The lowercase copy is only for matching; what gets loaded or opened is the address as it
    // came, since paths can depend on case.
    const std::string lowered = kit::text::lowercase(action.url);
    // The favourites service's pages: those of the signing scheme carry the identity already; a
    // plain link to the service is loaded again through it.
    if (lowered.starts_with(std::string(QMBRFavouritesPages::kScheme) + ":")) return kit::NavigationPolicy::Allow;
    // Only the page itself is swapped for its signed form: loadRequest replaces the whole page,
    // which would be wrong for a frame inside it.
    if (action.mainFrame) {
        if (auto signedUrl = QMBRFavouritesPages::signedURLFor(action.url)) {
            // Put off to the main queue so that the new load starts after this callback has
            // returned its Cancel for the old one.
            kit::dispatch::toMain([weak = weakSelf(), url = *signedUrl] {
                if (auto s = weak.lock()) s->m_webView->loadRequest(url);
            });
            return kit::NavigationPolicy::Cancel;
        }
    }
    // Unlike the in-app browser, the page never loads what goes elsewhere.
    if (QMBRBrowserUtils::isAppStoreLink(lowered)) {
        QMBRBrowserUtils::openOutside(action.url);
        return kit::NavigationPolicy::Cancel;
    }
    if (QMBRBrowserUtils::isThemeInstallLink(lowered)) {
        // The themes screen gets the link in its original spelling, under "install_url".
        kit::Value::Dictionary p{{"install_url", kit::Value(action.url)}};
        CorvanaScreenFactory::push(*this, "themes", kit::Value(std::move(p)));
        return kit::NavigationPolicy::Cancel;
    }
    // The page's own document decides: a frame of a web page loads with it.
    const std::string document = action.mainFrame ? action.url : m_webView->url();
    // A frame asking for "about:blank" inside an https page is allowed because of that page, while
    // a "tel:" link in the main frame fails this test and goes outside.
    const std::string documentLowered = kit::text::lowercase(document);
    if (documentLowered.starts_with("http://") || documentLowered.starts_with("https://")) {
        // The address stands in as the title until the load finishes and showPageTitle puts the
        // page's own there.
        if (action.mainFrame) navigationItem().setTitle(action.url);
        return kit::NavigationPolicy::Allow;
    }
    // The blank page the detail leaves between tweets is no link.
    if (lowered.starts_with("about:")) return kit::NavigationPolicy::Allow;
    QMBRBrowserUtils::openOutside(action.url);
    return kit::NavigationPolicy::Cancel;
}

void QMBRSharedBrowserViewController::webViewDidStartProvisionalNavigation(kit::WebView&) {
    m_loading = true;
    updateButtons();
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
}

void QMBRSharedBrowserViewController::webViewDidFinishNavigation(kit::WebView&) {
    m_loading = false;
    // The title is asked for only now, when the document is complete; the answer arrives after the
    // buttons have been updated.
    showPageTitle();
    updateButtons();
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void QMBRSharedBrowserViewController::webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError& error) {
    // A load a newer one replaced is no failure, and the newer load says when it ends.
    if (error.code == kit::kWebErrorFrameLoadInterrupted) return;
    // A stopped load (Stop, or a link sent elsewhere) is no failure either, but it is over.
    if (error.code != kit::kWebErrorCancelled) {
        if (auto* nav = navigationController()) showErrorBar(*nav, error.message);
    }
    // Real failures and stopped loads both end here, so that the button turns back to Reload and
    // the activity indicator goes out.
    m_loading = false;
    updateButtons();
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void QMBRSharedBrowserViewController::openOutside() { QMBRBrowserUtils::openOutside(pageURL()); }

void QMBRSharedBrowserViewController::showLinkActions() {
    auto weak = weakSelf();
    // The closure holds the browser weakly, but the Page it returns holds it strongly, so the
    // browser lives at least as long as an action keeps that Page. Address and title are read at
    // that moment, so they fit the page then shown even if it changed while the sheet was open.
    auto page = [weak]() -> std::optional<QMBRLinkActions::Page> {
        auto s = weak.lock();
        if (!s) return std::nullopt;
        return QMBRLinkActions::Page{s, s->pageURL(), s->m_pageTitle};
    };
    std::function<void()> readLater;
    // Asked each time the sheet is opened, so a change in what is offered shows at the next
    // opening.
    if (QMBRBrowserReadLater::isOffered()) {
        readLater = [weak] {
            if (auto s = weak.lock()) s->readLater();
        };
    }
    QMBRLinkActions::show(*this, std::move(page), std::move(readLater));
}

void QMBRSharedBrowserViewController::readLater() {
    // Made at the first use and kept for later ones. The browser owns it, so its page closure
    // holds the browser weakly to avoid a cycle; it gives an empty page once the browser is gone,
    // and otherwise reads the address and title when called, not when made.
    if (!m_readLater) {
        std::weak_ptr<QMBRSharedBrowserViewController> weak = weakSelf();
        m_readLater = QMBRBrowserReadLater::make(weak, [weak] {
            auto s = weak.lock();
            return s ? QMBRBrowserReadLater::Page{s->pageURL(), s->m_pageTitle} : QMBRBrowserReadLater::Page{};
        });
    }
    m_readLater->save(m_statusId);
}

// A detected shake switches between full screen and normal, but only with shakeMode 1 and inside a
// navigation controller.
void QMBRSharedBrowserViewController::accelerometerSensorDetected() {
    if (kit::UserDefaults::standardUserDefaults().integerForKey("shakeMode") != 1) return;
    auto* nav = navigationController();
    if (!nav) return;
    // The new state is the opposite of what the navigation bar shows now, and the rest follows it:
    // with the bar visible, a shake hides the status bar, navigation bar and tool bar and keeps
    // the device from going idle; the next shake undoes all four.
    m_barsHidden = !nav->isNavigationBarHidden();
    auto& app = kit::Application::sharedApplication();
    app.setStatusBarHidden(m_barsHidden);
    nav->setNavigationBarHidden(m_barsHidden, true);
    nav->setToolbarHidden(m_barsHidden, true);
    app.setIdleTimerDisabled(m_barsHidden);
}
