/*
 * Shows one gallery page in a web view beneath a loading overlay and decides where a tapped link
 * goes. The overlay is built once in viewDidLoad, while every appearance builds a web view, makes
 * this screen its delegate and loads the stored address. The policy callback lets only that
 * address load in place and sends other links to a new screen or to the theme list. Finishing or
 * failing takes the overlay down. The address has to be set before the screen appears, because the
 * load reads it there.
 */
#include "settings/QMBRManualViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Text.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "model/QMBRColors.h"
#include "model/windowOverlay.h"

namespace {

// The theme server's address without its scheme, lower-cased: links are matched on what follows.
std::string themeHost() {
    std::string base = kit::text::lowercase(kit::deployment::value("corvana.themeBase", "https://themes.corvana.com"));
    while (!base.empty() && base.back() == '/') base.pop_back();
    // With the default value "://" starts at index 5, so the first 8 characters go and
    // "themes.corvana.com" is left. A value without a scheme is kept whole.
    if (auto at = base.find("://"); at != std::string::npos) base.erase(0, at + 3);
    return base;
}

}  // namespace

QMBRManualViewController::QMBRManualViewController() { setTitle("Manual"); }

std::shared_ptr<kit::NavigationController> QMBRManualViewController::makeNavigationController(const std::string& url) {
    auto page = std::make_shared<QMBRManualViewController>();
    // Set before the page can appear, since viewWillAppear loads whatever address is stored by
    // then.
    page->setUrl(url);
    auto nav = kit::NavigationController::initWithRootViewController(page);
    QMBRColors::instance().styleNavigationBar(*nav->navigationBar());
    return nav;
}

bool QMBRManualViewController::isThemeDownloadLink(const std::string& url) {
    const std::string lowered = kit::text::lowercase(url);
    const std::string host = themeHost();
    return !host.empty() && lowered.find(host + "/d/") != std::string::npos;
}

void QMBRManualViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    m_overlay = windowOverlay::initWithView(view());
    m_overlay->setText("Loading...");
    m_overlay->hideBackground(true);
}

void QMBRManualViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    setTitle("Manual");
    // A new web view on every appearance: coming back to this page loads it again.
    if (m_webView) {
        // The old view may still be loading. Without its delegate it can no longer hide the
        // overlay or raise an alert on behalf of the new one.
        m_webView->setNavigationDelegate({});
        m_webView->removeFromSuperview();
    }
    const kit::Rect bounds = view()->bounds();
    m_webView = kit::WebView::make(bounds);
    m_webView->setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    // The delegate is in place before loadRequest, so the first policy question already reaches
    // this screen. It is held weakly because the screen owns the web view.
    m_webView->setNavigationDelegate(
        std::weak_ptr<kit::WebNavigationDelegate>(std::dynamic_pointer_cast<QMBRManualViewController>(shared_from_this())));
    // Index 0 puts the new web view behind the view's other subviews.
    view()->insertSubviewAtIndex(m_webView, 0);
    m_webView->loadRequest(m_url);
    // The button belongs to this screen's own navigation item, so a strong pointer in its action
    // would keep the screen alive for good.
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
            auto self = weak.lock();
            if (!self) return;
            // Closes the presented gallery with every page pushed on it.
            kit::ViewController* nav = self->navigationController();
            (nav ? *nav : *self).dismissViewControllerAnimated(true);
        }));
}

void QMBRManualViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    if (m_overlay) m_overlay->show();
}

void QMBRManualViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // From here on a late failure can't present an alert from a screen that is leaving.
    if (m_webView) m_webView->setNavigationDelegate({});
}

kit::NavigationPolicy QMBRManualViewController::webViewDecidePolicyForNavigationAction(kit::WebView&,
                                                                                     const kit::NavigationAction& action) {
    // This is the load started by viewWillAppear. The comparison is exact, so an address that
    // differs in a single character counts as another page.
    if (action.url == m_url) return kit::NavigationPolicy::Allow;
    if (isThemeDownloadLink(action.url)) {
        // The link is passed on as it came; only the copies used for matching were lower-cased.
        kit::Value::Dictionary params{{"install_url", kit::Value(action.url)}};
        CorvanaScreenFactory::push(*this, "themes", kit::Value(std::move(params)));
        return kit::NavigationPolicy::Cancel;
    }
    // Every other page of the gallery opens on top, so Back returns to this one.
    auto next = std::make_shared<QMBRManualViewController>();
    next->setUrl(action.url);
    // Outside a navigation controller the link is simply refused and the current page stays.
    if (auto* nav = navigationController()) nav->pushViewController(next, true);
    return kit::NavigationPolicy::Cancel;
}

void QMBRManualViewController::webViewDidFinishNavigation(kit::WebView& web) {
    if (m_overlay) m_overlay->hide();
    std::weak_ptr<kit::ViewController> weak = shared_from_this();
    // The title arrives later, perhaps after the screen is gone, hence the weak pointer. When the
    // script yields none, "Manual" from viewWillAppear stays.
    web.evaluateJavaScript("document.title", [weak](std::optional<std::string> title, std::optional<kit::WebError>) {
        auto self = weak.lock();
        if (self && title) self->setTitle(*title);
    });
}

void QMBRManualViewController::webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError& error) {
    // Hidden before the error code is looked at, so the refused and replaced loads below clear the
    // overlay as well.
    if (m_overlay) m_overlay->hide();
    // A load this screen refused (a link opened on top) or replaced ends as one of these: no fault.
    if (error.code == kit::kWebErrorCancelled || error.code == kit::kWebErrorFrameLoadInterrupted) return;
    auto alert = kit::AlertController::make("Error", error.message, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}
