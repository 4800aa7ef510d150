#pragma once
// The tweet detail's page shown full screen: the web view the detail already loaded (the shared
// older-style one unless the detail hands over its own) is taken as it is, so the page shows at
// once without a new request. It carries the in-app browser's tool bar and link actions, refuses
// in the page every link it hands elsewhere, and leaves the web view blank on Close.
#include <memory>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"
#include "model/QMBRAccelerometerSensor.h"

namespace kit {
class BarButtonItem;
class NavigationController;
}  // namespace kit

class QMBRBrowserReadLater;

class QMBRSharedBrowserViewController : public kit::ViewController,
                                        public kit::WebNavigationDelegate,
                                        public QMBRAccelerometerSensorDelegate {
public:
    static std::shared_ptr<QMBRSharedBrowserViewController> init();
    // Wraps the browser in a navigation controller with the theme's bars and presents it from the
    // screen's navigation controller (or the screen), cross-dissolving.
    static std::shared_ptr<QMBRSharedBrowserViewController> presentFrom(kit::ViewController& screen,
                                                                        const std::string& statusId,
                                                                        std::shared_ptr<kit::WebView> webView = nullptr);

    // Loaded only when reload is pressed while the web view holds no page.
    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& statusId() const { return m_statusId; }
    void setStatusId(std::string id) { m_statusId = std::move(id); }
    // The web view to show; without one the shared QMBRWebView is taken when the view loads.
    void setWebView(std::shared_ptr<kit::WebView> webView) { m_webView = std::move(webView); }
    const std::shared_ptr<kit::WebView>& webView() const { return m_webView; }

    std::shared_ptr<kit::BarButtonItem> reloadButton() const { return m_reload; }
    std::shared_ptr<kit::BarButtonItem> previousButton() const { return m_previous; }
    std::shared_ptr<kit::BarButtonItem> nextButton() const { return m_next; }
    bool isLoading() const { return m_loading; }
    bool barsHidden() const { return m_barsHidden; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Bar actions.
    void close();
    void reloadPressed();
    void showLinkActions();
    void openOutside();
    void readLater();

    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;
    void webViewDidStartProvisionalNavigation(kit::WebView&) override;
    void webViewDidFinishNavigation(kit::WebView&) override;
    void webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError&) override;

    // With "shakeMode" 1 a shake hides or restores the bars.
    void accelerometerSensorDetected() override;

    // The address of the page the web view shows.
    std::string pageURL() const;

private:
    void updateButtons();
    // Asks the page for its title and shows it.
    void showPageTitle();
    std::weak_ptr<QMBRSharedBrowserViewController> weakSelf() {
        return std::static_pointer_cast<QMBRSharedBrowserViewController>(shared_from_this());
    }

    std::string m_url;
    std::string m_statusId;
    std::string m_pageTitle;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::BarButtonItem> m_reload, m_previous, m_next, m_actions, m_outside;
    std::shared_ptr<QMBRBrowserReadLater> m_readLater;
    bool m_loading = false;
    bool m_barsHidden = false;
};
