#pragma once
// The in-app page on which the user signs in to Twitter: it shows the authorize page, catches the
// redirect to the sign-in callback, completes the sign-in, stores the account and closes.
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Token.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"
#include "net/QMBROAuthConsumer.h"

class windowOverlay;

class QMBRAccountWebViewController : public kit::ViewController, public kit::WebNavigationDelegate {
public:
    static constexpr const char* kTitle = "Twitter Sign In";
    static constexpr double kAccessTokenDelay = 0.5;
    static constexpr int kWebViewTag = 112;

    static std::shared_ptr<QMBRAccountWebViewController> init();
    QMBRAccountWebViewController();
    ~QMBRAccountWebViewController() override;

    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }

    // The callback address the sign-in names, recognised by the scheme, host, port and path of
    // the parsed URL (with the token parameters the sign-in needs), never by a part of the text.
    static bool isSignInCallback(const std::string& url);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // "Cancel": closes the page and nothing else.
    void doneButtonPushed();
    // Completes the sign-in for a callback URL (off the main thread), then stores the account.
    void getAccessToken(const std::string& url);
    // Stores the now current account in the accounts table, makes its row current, tells the
    // shell and closes the page.
    void addAccount();

    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;
    void webViewDidStartProvisionalNavigation(kit::WebView&) override;
    void webViewDidFinishNavigation(kit::WebView&) override;
    void webViewDidFailNavigationWithError(kit::WebView&, const kit::WebError&) override;

    const std::shared_ptr<kit::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<kit::ProgressView>& progressView() const { return m_progressView; }
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }
    bool isCompletingSignIn() const { return m_completing; }

    // Called after an account was stored and made current (the shell resets its timelines and
    // account lists there).
    static void setSignedInHandler(std::function<void()> handler);

private:
    void showOverlay(const std::string& text);
    void progressChanged(double progress);

    std::string m_url;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::ProgressView> m_progressView;
    std::shared_ptr<windowOverlay> m_overlay;
    kit::Token m_pending;
    kit::Token m_fade;
    double m_lastProgress = 0;
    bool m_completing = false;
};

// Runs the sign-in for a screen: shows the authorize page over `presenter` and reports a failed
// step to `onFailure` (which shows it to the user).
class QMBRSignInFlow : public QMBRSignInPresenter {
public:
    QMBRSignInFlow(std::weak_ptr<kit::ViewController> presenter, std::function<void(const std::string&)> onFailure)
        : m_presenter(std::move(presenter)), m_onFailure(std::move(onFailure)) {}
    void presentAuthorizePage(const std::string& url) override;
    void signInFailed(const std::string& message) override;

    // The page this flow showed last, while it is open.
    std::shared_ptr<QMBRAccountWebViewController> page() const { return m_page.lock(); }

private:
    std::weak_ptr<kit::ViewController> m_presenter;
    std::function<void(const std::string&)> m_onFailure;
    std::weak_ptr<QMBRAccountWebViewController> m_page;
};
