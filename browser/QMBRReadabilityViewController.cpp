/*
 * Shows a link through a reader service in a web view, as a full screen or as a press preview. The
 * link and the peek flag have to be set before the view loads, because viewDidLoad reads both to
 * build the screen and start the request. loadPop later turns a preview into the full layout
 * without loading the page again. The web view reports back through the delegate methods, which
 * set the title or show an error bar.
 */
#include "browser/QMBRReadabilityViewController.h"

#include "services/CorvanaErrorBar.h"
#include "browser/QMBRBrowserIcons.h"
#include "browser/QMBRBrowserTheme.h"
#include "browser/QMBRSafariViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"

std::shared_ptr<QMBRReadabilityViewController> QMBRReadabilityViewController::init() {
    auto reader = std::make_shared<QMBRReadabilityViewController>();
    reader->setHidesBottomBarWhenPushed(true);
    return reader;
}

// The link is escaped as one component, so the ampersand in "a?b=1&c=2" does not end the url
// parameter early. QMBRSafariViewController builds its reader form through this function too.
std::string QMBRReadabilityViewController::readerRequestURL(const std::string& link, bool dark) {
    const std::string base = kit::deployment::value("corvana.readerBase", "https://reader.corvana.com");
    return base + "/read/index.php?forcetheme=true&zoomed=true&theme=" + (dark ? "dark" : "light") +
           "&url=" + kit::url::escapeComponent(link);
}

void QMBRReadabilityViewController::viewDidLoad() {
    auto root = view();
    QMBRColors& colors = QMBRColors::instance();
    root->setBackgroundColor(colors.scrollViewBackground());
    // The reader owns the buttons and the buttons own these handlers, so a strong pointer in them
    // would keep the reader alive for good.
    std::weak_ptr<QMBRReadabilityViewController> weak =
        std::static_pointer_cast<QMBRReadabilityViewController>(shared_from_this());
    if (!m_peek) navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withTitle("Close", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
        auto s = weak.lock();
        if (!s) return;
        // The load is stopped and the page replaced by an empty one before the dismissal, so that
        // its scripts and media do not run on while the screen goes away.
        s->m_webView->stopLoading();
        s->m_webView->loadHTMLString("", "");
        s->dismissViewControllerAnimated(true);
    }));
    auto open = kit::BarButtonItem::withImage(QMBRBrowserIcons::tinted("browser_icons_05.png", QMBRBrowserTheme::buttonTint()), kit::BarButtonItemStyle::Plain,
                                              [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->openOriginal(); });
    navigationItem().setRightBarButtonItem(open);
    navigationItem().setTitle("");
    m_webView = kit::WebView::make(root->bounds());
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_webView->setBackgroundColor(colors.scrollViewBackground());
    m_webView->setNavigationDelegate(weak);
    root->addSubview(m_webView);
    if (m_peek) {
        constexpr double kStrip = 30;
        m_addressStrip = kit::View::make(kit::Rect(0, 0, root->bounds().width(), kStrip));
        m_addressStrip->setBackgroundColor(kit::Color::whiteColor());
        m_addressStrip->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        // A link that does not parse, or has no host, leaves the strip blank.
        auto parsed = kit::url::Url::parse(m_url);
        auto label = kit::Label::make(m_addressStrip->bounds(), parsed && parsed->host ? *parsed->host : std::string());
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setTextColor(kit::Color::blackColor());
        if (auto font = QMBRFonts::sharedInstance().fontOfSize(12)) label->setFont(*font);
        m_addressStrip->addSubview(label);
        root->addSubview(m_addressStrip);
        // The page gives up the strip's 30 pt at its top: in a view 600 high it starts at 30 and
        // is 570 high.
        const kit::Rect f = m_webView->frame();
        m_webView->setFrame(kit::Rect(f.minX(), kStrip, f.width(), f.height() - kStrip));
    }
    m_webView->loadRequest(readerRequestURL(m_url, colors.themeIsDark()));
}

// Before the view has loaded this only clears the flag, and viewDidLoad then builds the full
// reader. Afterwards it also removes the strip and gives its height back to the page, 570 + 30 =
// 600; the height is read before the strip is let go.
void QMBRReadabilityViewController::loadPop() {
    m_peek = false;
    if (!m_addressStrip) return;
    const double strip = m_addressStrip->frame().height();
    m_addressStrip->removeFromSuperview();
    m_addressStrip.reset();
    const kit::Rect f = m_webView->frame();
    m_webView->setFrame(kit::Rect(f.minX(), 0, f.width(), f.height() + strip));
}

void QMBRReadabilityViewController::openOriginal() {
    // Mode 3 presents the page over the reader; the other modes push a browser, which needs a
    // navigation controller, and without one nothing happens.
    if (kit::UserDefaults::standardUserDefaults().integerForKey("browserMode") == 3) {
        presentViewController(QMBRSafariViewController::initWithURL(m_url, false), true);
        return;
    }
    auto browser = QMBRWebKitBrowserViewController::init();
    browser->setUrl(m_url);
    if (auto* nav = navigationController()) nav->pushViewController(browser, true);
}

void QMBRReadabilityViewController::webViewDidFinishNavigation(kit::WebView& web) {
    navigationItem().setTitle(web.title());
}

void QMBRReadabilityViewController::webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError& error) {
    // A load that was stopped, as Close does, or interrupted is not shown to the user as an error.
    if (error.code == kit::kWebErrorCancelled || error.code == kit::kWebErrorFrameLoadInterrupted) return;
    if (auto* nav = navigationController()) showErrorBar(*nav, error.message);
}
