#pragma once
// The in-app web browser: one web view under a navigation bar with reload or stop, a thin progress
// bar, and a tool bar with back, forward, the link actions and "open in the desktop browser". Its
// navigation policy hands App Store links, mail, telephone and other schemes to the desktop and
// theme links to the theme list; web errors other than cancellations go to the error toast.
#include <memory>
#include <string>
#include <vector>

#include "cells/QMBRMenu.h"
#include "cells/QMBRPreviewable.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"
#include "model/QMBRAccelerometerSensor.h"

namespace kit {
class BarButtonItem;
class Label;
class ProgressView;
class RefreshControl;
}  // namespace kit

class QMBRBrowserReadLater;

class QMBRWebKitBrowserViewController : public kit::ViewController,
                                        public kit::WebNavigationDelegate,
                                        public QMBRAccelerometerSensorDelegate,
                                        public QMBRPreviewable {
public:
    static std::shared_ptr<QMBRWebKitBrowserViewController> init();

    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& statusId() const { return m_statusId; }
    void setStatusId(std::string id) { m_statusId = std::move(id); }

    // Shown as a press preview: a strip above the page names the page's host. loadPop turns the
    // preview into the full browser once it is opened.
    bool peek() const { return m_peek; }
    void setPeek(bool peek) { m_peek = peek; }
    void loadPop() override;
    std::shared_ptr<kit::Label> addressLabel() const { return m_addressLabel; }

    std::shared_ptr<kit::WebView> webView() const { return m_webView; }
    std::shared_ptr<kit::ProgressView> progressView() const { return m_progress; }
    // Pulling the page down past its top does what the reload button does.
    std::shared_ptr<kit::RefreshControl> refreshControl() const { return m_refreshControl; }
    std::shared_ptr<kit::BarButtonItem> reloadButton() const { return m_reload; }
    std::shared_ptr<kit::BarButtonItem> previousButton() const { return m_previous; }
    std::shared_ptr<kit::BarButtonItem> nextButton() const { return m_next; }
    bool isLoading() const { return m_loading; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Bar actions.
    void reloadPressed();
    void showLinkActions();
    void openOutside();
    // Saves the page to the read-later service ("Read later" in the link actions).
    void readLater();

    // With "shakeMode" 1 a shake, or its key command (Ctrl-Shift-F), hides the bars for the page
    // alone, and brings them back.
    void accelerometerSensorDetected() override;
    std::vector<kit::KeyCommand> keyCommands() override;

    // Navigation.
    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;
    void webViewDidStartProvisionalNavigation(kit::WebView&) override;
    void webViewDidFinishNavigation(kit::WebView&) override;
    void webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError&) override;
    // A link that asks for a new window opens in this view: the browser has one page.
    void webViewRequestsNewWindow(kit::WebView&, const kit::NavigationAction&) override;

    // What the press preview offers: "Open in Browser" hands the page shown to the desktop's browser.
    QMBRMenu previewActionItems();

    // What the page reports of its scrolling: "down", "up", or "top" at the top. At the top hidden
    // bars come back; with "hideNavSwipe" on and the page loaded, scrolling down hides the bars and
    // scrolling up brings them back.
    void pageScrolled(const std::string& direction);
    bool hidesBarsOnScroll() const { return m_hidesBarsOnScroll; }

    // The page's address: what the web view shows, else the link it was opened with.
    std::string currentURL() const;

private:
    void updateButtons();
    void progressChanged(double progress);
    void applyRefreshControlStyle();
    void showAddress(const std::string& url);
    std::weak_ptr<QMBRWebKitBrowserViewController> weakSelf() {
        return std::static_pointer_cast<QMBRWebKitBrowserViewController>(shared_from_this());
    }

    std::string m_url;
    std::string m_statusId;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::ProgressView> m_progress;
    std::shared_ptr<kit::RefreshControl> m_refreshControl;
    std::shared_ptr<kit::BarButtonItem> m_reload, m_previous, m_next, m_actions, m_outside;
    std::shared_ptr<kit::View> m_addressStrip;
    std::shared_ptr<kit::Label> m_addressLabel;
    std::shared_ptr<QMBRBrowserReadLater> m_readLater;
    bool m_loading = false;
    bool m_peek = false;
    bool m_hidesBarsOnScroll = false;
};
