#pragma once
// A web page presented over the calling screen with a Done button, the way the page view of the
// router shows a link: the page only, no tool bar of its own. `entersReaderIfAvailable` asks for
// the reader form of the page: the page is shown through the reader service.
#include <memory>
#include <string>

#include "kit/ui/NavigationController.h"
#include "kit/web/WebView.h"

class QMBRSafariViewController : public kit::NavigationController {
public:
    static std::shared_ptr<QMBRSafariViewController> initWithURL(const std::string& url, bool entersReaderIfAvailable);
    const std::string& url() const { return m_url; }
    bool entersReaderIfAvailable() const { return m_reader; }
    std::shared_ptr<kit::WebView> webView() const { return m_webView; }

private:
    std::string m_url;
    bool m_reader = false;
    std::shared_ptr<kit::WebView> m_webView;
};
