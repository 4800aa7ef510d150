#pragma once
// The page of a picture behind a link to one of the older photo hosts: the small picture at once
// and the full one over it when it has loaded, on a dark page in a web view, with the link or the
// tweet's text in a caption strip. Tapping the picture hides or restores the frame (the tap reaches
// the screen as a link to a pseudo-host); the action button offers to hide the frame, keep the
// picture in the Pictures folder or open the link in the desktop browser.
#include <memory>
#include <string>

#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"

namespace kit {
class TextView;
class ActivityIndicatorView;
}  // namespace kit
class QMBRMessage;

class QMBRImageViewController : public kit::ViewController, public kit::WebNavigationDelegate {
public:
    static constexpr const char* kBridgeHost = "CorvanaParser";

    static std::shared_ptr<QMBRImageViewController> init();
    void setUrl(std::string url) { m_url = std::move(url); }
    void setMessage(std::string message) { m_message = std::move(message); }
    void setTweet(std::shared_ptr<QMBRMessage> tweet) { m_tweet = std::move(tweet); }
    const std::string& url() const { return m_url; }
    const std::string& fixedUrl() const { return m_fixedUrl; }
    const std::string& lowUrl() const { return m_lowUrl; }

    // The full-resolution and low-resolution picture addresses of a photo-host link.
    static std::string fullResolutionURL(const std::string& link);
    static std::string lowResolutionURL(const std::string& link);
    // The page for the two addresses on a W x H screen; every inserted value is a checked http(s)
    // URL escaped for its attribute, anything else leaves the image out.
    static std::string pageHTML(const std::string& lowUrl, const std::string& fixedUrl, double width, double height);

    std::shared_ptr<kit::WebView> webView() const { return m_webView; }
    std::shared_ptr<kit::TextView> captionView() const { return m_caption; }
    bool isFrameHidden() const { return m_frameHidden; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void toggleUI();
    void hideButtonPushed();
    // Keeps the full picture in the Pictures folder (see QMBRPictureSaver); nothing is said when
    // it cannot be had.
    void saveToLibrary();

    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;
    void webViewDidStartProvisionalNavigation(kit::WebView&) override;
    void webViewDidFinishNavigation(kit::WebView&) override;

private:
    std::string m_url, m_message, m_fixedUrl, m_lowUrl;
    std::shared_ptr<QMBRMessage> m_tweet;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::TextView> m_caption;
    std::shared_ptr<kit::ActivityIndicatorView> m_spinner;
    bool m_frameHidden = false;
};
