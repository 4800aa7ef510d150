#pragma once
// A web page presented over the calling screen with a Done button, the way the page view of the
// router shows a link: the page only, no tool bar of its own. `entersReaderIfAvailable` asks for
// the reader form of the page: the page is shown through the reader service. presentPushed shows it
// as if pushed: it slides in from the right and a swipe from its left edge takes it away again.
#include <memory>
#include <string>

#include "browser/QMBRModalPushPopAnimator.h"
#include "kit/ui/NavigationController.h"
#include "kit/web/WebView.h"

class QMBRSafariViewController : public kit::NavigationController {
public:
    static std::shared_ptr<QMBRSafariViewController> initWithURL(const std::string& url, bool entersReaderIfAvailable);
    const std::string& url() const { return m_url; }
    bool entersReaderIfAvailable() const { return m_reader; }
    std::shared_ptr<kit::WebView> webView() const { return m_webView; }

    // Presents the page over `from` with the push-like transition.
    static std::shared_ptr<QMBRSafariViewController> presentPushed(kit::ViewController& from, const std::string& url);
    // The transition (made when the view loads), the view it was opened over, and the 5-pt strip
    // along the left edge that takes the swipe (made when the page first appears pushed).
    const std::shared_ptr<QMBRModalPushPopAnimator>& animator() const { return m_animator; }
    std::shared_ptr<kit::View> callingView() const { return m_callingView.lock(); }
    const std::shared_ptr<kit::View>& edgeView() const { return m_edgeView; }
    // The left-edge swipe: slides the page out and dismisses it.
    void handleGesture();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    bool m_pushed = false;
    std::shared_ptr<QMBRModalPushPopAnimator> m_animator;
    std::weak_ptr<kit::View> m_callingView;
    std::shared_ptr<kit::View> m_edgeView;
    std::string m_url;
    bool m_reader = false;
    std::shared_ptr<kit::WebView> m_webView;
};
