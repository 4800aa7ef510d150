#pragma once
// The reader view: the maker's reader service's page for a link, in the light or dark style of the
// current theme, in a web view; Close dismisses it and the right button opens the page itself.
#include <memory>
#include <string>

#include "cells/QMBRPreviewable.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"

class QMBRReadabilityViewController : public kit::ViewController,
                                      public kit::WebNavigationDelegate,
                                      public QMBRPreviewable {
public:
    static std::shared_ptr<QMBRReadabilityViewController> init();
    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    std::shared_ptr<kit::WebView> webView() const { return m_webView; }
    // Shown as a press preview: no Close button, and a strip above the page names the link's host
    // until loadPop turns it into the full reader.
    bool peek() const { return m_peek; }
    void setPeek(bool peek) { m_peek = peek; }
    void loadPop() override;
    std::shared_ptr<kit::View> addressStrip() const { return m_addressStrip; }

    // The reader service's address for a link: "theme" dark or light, "url" escaped as one value.
    static std::string readerRequestURL(const std::string& link, bool dark);

    void viewDidLoad() override;
    void openOriginal();

    void webViewDidFinishNavigation(kit::WebView&) override;
    void webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError&) override;

private:
    std::string m_url;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::View> m_addressStrip;
    bool m_peek = false;
};
