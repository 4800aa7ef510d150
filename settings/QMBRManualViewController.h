#pragma once
// A page of the maker's theme gallery. Every other link opens another such page on top, and a theme
// download link opens the theme list's install flow; the page loads again each time it shows.
#include <memory>
#include <string>

#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"

class windowOverlay;

class QMBRManualViewController : public kit::ViewController, public kit::WebNavigationDelegate {
public:
    QMBRManualViewController();
    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }

    // The page screen for a gallery address, in a navigation controller styled by the palette,
    // ready to be presented.
    static std::shared_ptr<kit::NavigationController> makeNavigationController(const std::string& url);
    // Whether a link downloads a theme: the theme server's address followed by "/d/".
    static bool isThemeDownloadLink(const std::string& url);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;
    // The manual is a local page: nothing to show while it starts.
    void webViewDidStartProvisionalNavigation(kit::WebView&) override {}
    void webViewDidFinishNavigation(kit::WebView&) override;
    void webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError&) override;

    const std::shared_ptr<kit::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }

private:
    std::string m_url;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<windowOverlay> m_overlay;
};
