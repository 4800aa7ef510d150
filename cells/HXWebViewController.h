#pragma once
// A bare web screen: one page and a Done button that dismisses the screen it sits in.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

// The screen's web view. The system has no page renderer here yet, so it keeps the addresses it was
// asked to load, in order, for whoever drives it.
class HXWebView : public kit::View {
public:
    using kit::View::View;
    std::string className() const override { return "HXWebView"; }
    void loadRequest(const std::string& url) { m_requests.push_back(url); }
    const std::vector<std::string>& requests() const { return m_requests; }

private:
    std::vector<std::string> m_requests;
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
