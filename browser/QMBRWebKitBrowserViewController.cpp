/*
 * Runs one web page inside the app's navigation stack. viewDidLoad builds the web view, bars and
 * refresh control, then loads the address that has to be set beforehand; viewWillAppear attaches
 * the navigation delegate and the shake sensor, and viewWillDisappear lets go of both. The policy
 * callback sorts each navigation by its address, and the start, finish and failure callbacks then
 * keep m_loading, from which the reload button takes its meaning. A finished page gets a script
 * that posts its scroll direction back to pageScrolled, which shows or hides the bars. Callbacks
 * hold the browser weakly, so they do nothing once it is gone.
 */
#include "browser/QMBRWebKitBrowserViewController.h"

#include "services/CorvanaErrorBar.h"
#include "services/CorvanaScreenFactory.h"
#include "browser/QMBRBrowserIcons.h"
#include "browser/QMBRBrowserReadLater.h"
#include "browser/QMBRBrowserTheme.h"
#include "browser/QMBRBrowserUtils.h"
#include "browser/QMBRFavouritesPages.h"
#include "browser/QMBRLinkActions.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/RefreshControl.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"

namespace {

// viewWillAppear takes this height off the web view and loadPop gives it back, so both must use
// the same value.
constexpr double kAddressStripHeight = 30;
// The script below spells this name out in its messageHandlers lookup. Change one without the
// other and the script finds no handler and posts nothing.
constexpr const char* kScrollMessage = "corvanaBrowserScroll";

// Reports the page's scrolling to the browser, once per page: the page scrolls inside the web
// engine, out of the browser's sight otherwise.
constexpr const char* kScrollReporter =
    "(function(){if(window.__corvanaScroll)return;window.__corvanaScroll=1;var last=window.scrollY;"
    "window.addEventListener('scroll',function(){var h=window.webkit&&window.webkit.messageHandlers&&"
    "window.webkit.messageHandlers.corvanaBrowserScroll;if(!h)return;var y=window.scrollY;"
    "h.postMessage(y<=0?'top':(y>last?'down':'up'));last=y;},{passive:true});})();";

// Read when a page finishes loading, so a change of the setting takes effect with the next
// finished load.
bool hideNavSwipe() { return kit::UserDefaults::standardUserDefaults().boolForKey("hideNavSwipe"); }

}  // namespace

std::shared_ptr<QMBRWebKitBrowserViewController> QMBRWebKitBrowserViewController::init() {
    // The browser has to be owned by a shared_ptr before its view loads, because weakSelf relies
    // on shared_from_this.
    auto browser = std::make_shared<QMBRWebKitBrowserViewController>();
    browser->setHidesBottomBarWhenPushed(true);
    return browser;
}

std::string QMBRWebKitBrowserViewController::currentURL() const {
    // m_webView is null until viewDidLoad and its address can be empty before the first load. Both
    // cases fall back to m_url, so this can be called at any time.
    return m_webView && !m_webView->url().empty() ? m_webView->url() : m_url;
}

void QMBRWebKitBrowserViewController::viewDidLoad() {
    auto root = view();
    QMBRColors& colors = QMBRColors::instance();
    root->setBackgroundColor(colors.scrollViewBackground());
    auto weak = weakSelf();

    navigationItem().setTitle("");

    m_webView = kit::WebView::make(root->bounds());
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_webView->setBackgroundColor(colors.scrollViewBackground());
    m_webView->setNavigationDelegate(weak);
    // The browser owns the web view, so a strong pointer held by this observer would make a cycle
    // and keep both alive.
    m_webView->setProgressObserver([weak](double p) { if (auto s = weak.lock()) s->progressChanged(p); });
    // An empty title is ignored, which leaves the address that the policy callback put in the bar
    // until the page names itself.
    m_webView->setTitleObserver([weak](const std::string& title) {
        if (auto s = weak.lock(); s && !title.empty()) s->navigationItem().setTitle(title);
    });
    // Registered before the first load, so the handler is there when a finished page gets the
    // reporting script.
    m_webView->addScriptMessageHandler(kScrollMessage, [weak](const std::string& body) {
        if (auto s = weak.lock()) s->pageScrolled(body);
    });
    root->addSubview(m_webView);

    m_progress = kit::ProgressView::make();
    m_progress->setFrame(kit::Rect(0, 0, root->bounds().width(), 5));
    m_progress->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    if (colors.navBarTintColor()) m_progress->setProgressTintColor(*colors.navBarTintColor());
    // Invisible until progressChanged gets its first report. It is added after the web view so
    // that it lies over the page.
    m_progress->setAlpha(0);
    root->addSubview(m_progress);

    m_refreshControl = kit::RefreshControl::make();
    m_refreshControl->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->reloadPressed(); },
                                kit::ControlEventValueChanged);
    m_webView->setRefreshControl(m_refreshControl);
    applyRefreshControlStyle();

    // Makes a new spacer for each gap between the tool bar's buttons.
    auto space = [] { return kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace); };
    m_previous = kit::BarButtonItem::withImage(QMBRBrowserIcons::tinted("browser_icons_01.png", QMBRBrowserTheme::buttonTint()), kit::BarButtonItemStyle::Plain,
                                               [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->m_webView->goBack(); });
    m_next = kit::BarButtonItem::withImage(QMBRBrowserIcons::tinted("browser_icons_03.png", QMBRBrowserTheme::buttonTint()), kit::BarButtonItemStyle::Plain,
                                           [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->m_webView->goForward(); });
    m_actions = kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Action,
                                                   [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->showLinkActions(); });
    m_actions->setTitle("Share");
    m_outside = kit::BarButtonItem::withImage(QMBRBrowserIcons::tinted("browser_icons_05.png", QMBRBrowserTheme::buttonTint()), kit::BarButtonItemStyle::Plain,
                                              [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->openOutside(); });
    setToolbarItems({m_previous, space(), m_next, space(), m_actions, space(), m_outside});
    // Needs m_webView, m_previous and m_next, so it comes after they are made. It also creates
    // m_reload, which is null until here.
    updateButtons();
    // Comes last because the load's callbacks use the buttons, the progress bar and the refresh
    // control made above. A later setUrl starts no load by itself.
    if (!m_url.empty()) m_webView->loadRequest(m_url);
}

void QMBRWebKitBrowserViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // viewWillDisappear clears the delegate, so it has to be set again each time the browser comes
    // back.
    m_webView->setNavigationDelegate(weakSelf());
    // The sensor holds one delegate, and the screen that appears takes it over.
    QMBRAccelerometerSensor::sharedInstance().setDelegate(
        std::static_pointer_cast<QMBRWebKitBrowserViewController>(shared_from_this()));
    // The strip is built once per preview. Without the test for an existing strip, a second
    // appearance would shrink the web view again.
    if (m_peek && !m_addressStrip) {
        const double w = view()->bounds().width();
        m_addressStrip = kit::View::make(kit::Rect(0, 0, w, kAddressStripHeight));
        m_addressStrip->setBackgroundColor(kit::Color::whiteColor());
        m_addressStrip->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        m_addressLabel = kit::Label::make(m_addressStrip->bounds());
        m_addressLabel->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        m_addressLabel->setTextAlignment(kit::TextAlignment::Center);
        m_addressLabel->setTextColor(kit::Color::blackColor());
        if (auto font = QMBRFonts::sharedInstance().fontOfSize(12)) m_addressLabel->setFont(*font);
        m_addressStrip->addSubview(m_addressLabel);
        view()->addSubview(m_addressStrip);
        m_progress->setFrame(kit::Rect(0, kAddressStripHeight, w, 5));
        kit::Rect f = m_webView->frame();
        // A web view 600 high at the top moves to y 30 and becomes 570 high, and loadPop turns
        // that back into 0 and 600.
        m_webView->setFrame(kit::Rect(f.minX(), kAddressStripHeight, f.width(), f.height() - kAddressStripHeight));
        // The load began in viewDidLoad, before the label existed, and showAddress drops what it
        // is given without a label. The host is therefore filled in here.
        showAddress(currentURL());
    }
    applyRefreshControlStyle();  // the theme may have changed while another screen covered this one
    if (auto* nav = navigationController()) {
        QMBRBrowserTheme::styleBars(*nav, false);
        // Undoes the hiding done by viewWillDisappear.
        nav->setToolbarHidden(false, animated);
    }
}

void QMBRWebKitBrowserViewController::applyRefreshControlStyle() {
    m_refreshControl->setSpinnerStyle(QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White
                                                                           : kit::ActivityIndicatorView::Style::Gray);
}

void QMBRWebKitBrowserViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // Cleared before the bars are set for the next screen, so a late "down" from the page cannot
    // hide them.
    m_hidesBarsOnScroll = false;
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        nav->setToolbarHidden(true, animated);
    }
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    m_webView->setNavigationDelegate({});
    if (m_loading) {
        m_webView->stopLoading();
        // The stopped load's failure no longer reaches this browser, which would otherwise come
        // back still refreshing a page that is not loading.
        m_refreshControl->endRefreshing();
    }
    auto& sensor = QMBRAccelerometerSensor::sharedInstance();
    // Another screen may already have made itself the sensor's delegate, and clearing it without
    // this test would cut that screen off.
    if (sensor.delegate().get() == this) sensor.setDelegate(nullptr);
}

void QMBRWebKitBrowserViewController::loadPop() {
    // Cleared even when no strip was built yet, so that viewWillAppear does not build one later.
    m_peek = false;
    if (!m_addressStrip) return;
    m_addressStrip->removeFromSuperview();
    m_addressStrip.reset();
    // Without the label showAddress returns at once, so navigation callbacks may go on calling it
    // in the full browser.
    m_addressLabel.reset();
    m_progress->setFrame(kit::Rect(0, 0, view()->bounds().width(), 5));
    kit::Rect f = m_webView->frame();
    m_webView->setFrame(kit::Rect(f.minX(), 0, f.width(), f.height() + kAddressStripHeight));
}

void QMBRWebKitBrowserViewController::showAddress(const std::string& url) {
    if (!m_addressLabel) return;
    auto parsed = kit::url::Url::parse(url);
    // An address that cannot be parsed or has no host empties the label, so the strip does not go
    // on naming the previous page's host.
    m_addressLabel->setText(parsed && parsed->host ? *parsed->host : std::string());
}

// Brings the buttons in line with m_loading and the web view's history. Call it after changing
// m_loading, not before.
void QMBRWebKitBrowserViewController::updateButtons() {
    auto weak = weakSelf();
    // The system item is fixed when a button is made, so each call makes a new one. A pointer
    // taken earlier from reloadButton() is then no longer the button in the bar.
    m_reload = kit::BarButtonItem::withSystemItem(m_loading ? kit::BarButtonSystemItem::Stop : kit::BarButtonSystemItem::Refresh,
                                                  [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->reloadPressed(); });
    // The desktop's bars show these items by name.
    m_reload->setTitle(m_loading ? "Stop" : "Reload");
    navigationItem().setRightBarButtonItem(m_reload);
    m_previous->setEnabled(m_webView->canGoBack());
    m_next->setEnabled(m_webView->canGoForward());
}

void QMBRWebKitBrowserViewController::progressChanged(double progress) {
    m_progress->setAlpha(1);
    // Animates only forward. With the bar at 0.8, a new load reporting 0.1 makes it jump back, and
    // a following 0.4 slides.
    m_progress->setProgress(float(progress), progress >= m_progress->progress());
    if (progress >= 1) {
        // The animation holds the bar itself, not the browser, so it can finish after the browser
        // is gone. The bar returns to 0 only after fading out, so the jump back is not seen.
        auto bar = m_progress;
        kit::View::animateWithDuration(0.3, 0.3, [bar] { bar->setAlpha(0); }, [bar](bool) { bar->setProgress(0, false); });
    }
}

// Serves the button, the pull to refresh and the first load alike. While m_loading is set it stops
// the load, even when called by a pull. A web view with no address yet has nothing to reload, so
// it is given m_url instead.
void QMBRWebKitBrowserViewController::reloadPressed() {
    if (m_loading)
        m_webView->stopLoading();
    else if (!m_webView->url().empty())
        m_webView->reload();
    else
        m_webView->loadRequest(m_url);
}

kit::NavigationPolicy QMBRWebKitBrowserViewController::webViewDecidePolicyForNavigationAction(kit::WebView&,
                                                                                              const kit::NavigationAction& action) {
    // Used only for comparing. The original address is what gets passed on, since paths and
    // queries can depend on case.
    const std::string lowered = kit::text::lowercase(action.url);
    // The favourites service's pages come through the scheme that adds the account's identity:
    // a page of that scheme already carries it; a plain link to the service is loaded again
    // through it.
    if (lowered.starts_with(std::string(QMBRFavouritesPages::kScheme) + ":")) {
        // Frames inside a page also come through here, and only the main frame may change the
        // title and the address strip.
        if (action.mainFrame) {
            // Shows the service's own address in place of the internal scheme, or the raw address
            // if there is no such translation.
            const std::string shown = QMBRFavouritesPages::serviceURLFor(action.url).value_or(action.url);
            navigationItem().setTitle(shown);
            showAddress(shown);
        }
        return kit::NavigationPolicy::Allow;
    }
    if (action.mainFrame) {
        // The replacement load comes back to this method under the service's scheme and is allowed
        // by the first branch, so it is not replaced a second time.
        if (auto signedUrl = QMBRFavouritesPages::signedURLFor(action.url)) {
            // Started once this navigation has been cancelled, so the cancellation cannot stop it.
            kit::dispatch::toMain([weak = weakSelf(), url = *signedUrl] {
                if (auto s = weak.lock()) s->m_webView->loadRequest(url);
            });
            return kit::NavigationPolicy::Cancel;
        }
    }
    // This test and the theme test stand before the http and https case, which would otherwise
    // take any of their links that are web addresses.
    if (QMBRBrowserUtils::isAppStoreLink(lowered)) {
        QMBRBrowserUtils::openOutside(action.url);
        return kit::NavigationPolicy::Allow;
    }
    if (QMBRBrowserUtils::isThemeInstallLink(lowered)) {
        kit::Value::Dictionary p{{"install_url", kit::Value(action.url)}};
        CorvanaScreenFactory::push(*this, "themes", kit::Value(std::move(p)));
        return kit::NavigationPolicy::Allow;
    }
    if (lowered.starts_with("http://") || lowered.starts_with("https://")) {
        if (action.mainFrame) {
            // The address serves as title until the page's own title arrives through the title
            // observer or at the end of the load.
            navigationItem().setTitle(action.url);
            showAddress(action.url);
        }
        return kit::NavigationPolicy::Allow;
    }
    // Mail, telephone and other applications' schemes.
    QMBRBrowserUtils::openOutside(action.url);
    return kit::NavigationPolicy::Allow;
}

void QMBRWebKitBrowserViewController::webViewDidStartProvisionalNavigation(kit::WebView&) {
    // Set before updateButtons, which reads it to choose Stop over Reload.
    m_loading = true;
    // Every new page starts with its bars; hiding on scroll waits until it has loaded.
    m_hidesBarsOnScroll = false;
    updateButtons();
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, false);
        nav->setToolbarHidden(false, true);
    }
}

void QMBRWebKitBrowserViewController::webViewDidFinishNavigation(kit::WebView& web) {
    m_loading = false;
    if (!web.title().empty()) navigationItem().setTitle(web.title());
    // A page loaded through the favourites scheme is named by its service address, as in the
    // policy callback.
    showAddress(QMBRFavouritesPages::serviceURLFor(web.url()).value_or(web.url()));
    updateButtons();
    m_refreshControl->endRefreshing();
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // Each new document starts with a new window object, so the script is run after every finished
    // load. Its own flag keeps a second run in the same document from adding a second listener.
    web.evaluateJavaScript(kScrollReporter);
    m_hidesBarsOnScroll = hideNavSwipe();
}

// The script compares each position with the last one: from 200 to 260 it sends "down", from 260
// to 240 "up", and at 0 or above the page's start "top". Other words are ignored.
void QMBRWebKitBrowserViewController::pageScrolled(const std::string& direction) {
    auto* nav = navigationController();
    // The bars belong to the navigation controller and are shared with its other screens, so
    // reports count only while this browser is on top.
    if (!nav || nav->topViewController().get() != this) return;
    // "top" ignores the setting, so bars hidden by a shake come back there too.
    if (direction == "top" || (direction == "up" && m_hidesBarsOnScroll)) {
        if (nav->isNavigationBarHidden()) nav->setNavigationBarHidden(false, true);
        nav->setToolbarHidden(false, true);
    } else if (direction == "down" && m_hidesBarsOnScroll) {
        nav->setNavigationBarHidden(true, true);
        nav->setToolbarHidden(true, true);
    }
}

void QMBRWebKitBrowserViewController::webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError& error) {
    // Done before the early return below, so the pull spinner ends with every kind of failure. The
    // early return leaves m_loading set, which keeps the Stop button for the newer load.
    m_refreshControl->endRefreshing();
    // A load a newer one replaced is no failure, and the newer load says when it ends.
    if (error.code == kit::kWebErrorFrameLoadInterrupted) return;
    // A stopped load (Stop, or a link sent elsewhere) is no failure either, but it is over.
    if (error.code != kit::kWebErrorCancelled) {
        if (auto* nav = navigationController()) showErrorBar(*nav, error.message);
    }
    m_loading = false;
    updateButtons();
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void QMBRWebKitBrowserViewController::openOutside() { QMBRBrowserUtils::openOutside(currentURL()); }

void QMBRWebKitBrowserViewController::webViewRequestsNewWindow(kit::WebView& web, const kit::NavigationAction& action) {
    // A request without an address has nothing to load, and the page shown stays.
    if (action.mainFrame || action.url.empty()) return;
    web.loadRequest(action.url);
}

QMBRMenu QMBRWebKitBrowserViewController::previewActionItems() {
    QMBRMenu menu;
    // The menu's action may run after the preview is gone, so it must not own the browser.
    std::weak_ptr<QMBRWebKitBrowserViewController> weak = weakSelf();
    menu.add("Open in Browser", [weak] {
        if (auto s = weak.lock()) s->openOutside();
    });
    return menu;
}

void QMBRWebKitBrowserViewController::showLinkActions() {
    auto weak = weakSelf();
    // The page is passed as a function, so address and title are read when it is called, and no
    // page is returned once the browser is gone. The second function is empty when read later is
    // not offered.
    QMBRLinkActions::show(
        *this,
        [weak]() -> std::optional<QMBRLinkActions::Page> {
            auto s = weak.lock();
            if (!s) return std::nullopt;
            return QMBRLinkActions::Page{s, s->currentURL(), s->m_webView->title()};
        },
        QMBRBrowserReadLater::isOffered() ? std::function<void()>([weak] {
            if (auto s = weak.lock()) s->readLater();
        })
                                          : std::function<void()>());
}

void QMBRWebKitBrowserViewController::readLater() {
    // Made at the first save and kept for later ones. It asks for the page through a function, so
    // the same helper also serves pages opened afterwards.
    if (!m_readLater) {
        auto weak = weakSelf();
        m_readLater = QMBRBrowserReadLater::make(weak, [weak] {
            auto s = weak.lock();
            return s ? QMBRBrowserReadLater::Page{s->currentURL(), s->m_webView->title()} : QMBRBrowserReadLater::Page{};
        });
    }
    m_readLater->save(m_statusId);
}

void QMBRWebKitBrowserViewController::accelerometerSensorDetected() {
    if (kit::UserDefaults::standardUserDefaults().integerForKey("shakeMode") != 1) return;
    auto* nav = navigationController();
    if (!nav) return;
    // The navigation bar's state decides for everything below. If the bar is showing, one shake
    // hides the status bar and both other bars and keeps the display awake; the next shake
    // reverses all four.
    const bool hide = !nav->isNavigationBarHidden();
    auto& app = kit::Application::sharedApplication();
    app.setStatusBarHidden(hide);
    nav->setNavigationBarHidden(hide, true);
    nav->setToolbarHidden(hide, true);
    app.setIdleTimerDisabled(hide);
}

std::vector<kit::KeyCommand> QMBRWebKitBrowserViewController::keyCommands() {
    // A desktop has nothing to shake: the key stands in for the gesture and obeys the same setting.
    auto weak = weakSelf();
    // The command is listed whatever the setting is; the method it calls does nothing unless
    // "shakeMode" is 1.
    return {{"f", kit::KeyModifierCommand | kit::KeyModifierShift, "Full Screen", [weak] {
                 if (auto s = weak.lock()) s->accelerometerSensorDetected();
             }}};
}
