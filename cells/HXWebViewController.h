#pragma once
// A bare web screen: one page and a Done button that dismisses the screen it sits in.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"

// The screen's web view: a kit web view under its own name in the tree dump.
class HXWebView : public kit::WebView {
public:
    using kit::WebView::WebView;
    std::string className() const override { return "HXWebView"; }
};

class HXWebViewController : public kit::ViewController {
public:
    static std::shared_ptr<HXWebViewController> init();

    const std::shared_ptr<HXWebView>& webView() const { return m_webView; }
    const std::string& url() const { return m_url; }
    // Stores the address and loads it at once.
    void setUrl(const std::string& url);

    void loadView() override;
    void viewDidLoad() override;
    // Drops the web view; the next view load makes a new one.
    void releaseView();

private:
    std::shared_ptr<HXWebView> m_webView;
    std::string m_url;
};
