#pragma once
// Buffer: one row that signs the current account in to Buffer (OAuth 2.0 in a web page), after
// which retweeting asks, so the question can offer adding to Buffer.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/net/UrlSession.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"
#include "net/BufferClient.h"
#include "settings/UICTableViewController.h"

// The sign-in page of an OAuth 2.0 service with an out-of-band redirect: it shows the service's
// authorization page, takes the code from the navigation to the redirect address, exchanges it at
// the token endpoint and stores the access token under the authentication's keychain item. The
// token stored before is replaced only once the new one arrived.
class BufferOAuth2SignInViewController : public kit::ViewController, public kit::WebNavigationDelegate {
public:
    using Finished = std::function<void(const std::optional<std::string>& errorDescription)>;
    BufferOAuth2SignInViewController(BufferOAuth2Authentication auth, std::string authorizationURL, Finished finished);

    // The authorization page with the client id, the redirect address and "response_type=code".
    const std::string& pageURL() const { return m_pageURL; }
    const std::shared_ptr<kit::WebView>& webView() const { return m_webView; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;
    void webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError&) override;

private:
    void exchangeCode(const std::string& code);
    void finish(const std::optional<std::string>& error);

    BufferOAuth2Authentication m_auth;
    std::string m_pageURL;
    Finished m_finished;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::UrlSession> m_exchange;
    bool m_done = false;
};

class QMBRBufferSettingsViewController : public UICTableViewController {
public:
    QMBRBufferSettingsViewController();
    void setupPrototypes() override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    // Buffer's authorization page (deployment "buffer.webBase" + "/oauth2/authorize").
    static std::string authorizationURL();
    void signIn();
    // The sign-in's end: an error description, or none on success.
    void viewControllerFinishedWithAuth(const std::optional<std::string>& error);
};
