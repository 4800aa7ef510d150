#pragma once
// The application's Twitter consumer and the three-legged sign-in: get a request token, show
// Twitter's authorisation page, recognise the callback the page is sent to, exchange the request
// token for an access token, and store that token and the screen name as the current account.
//
// The consumer key and secret are deployment settings ("twitter.consumerKey",
// "twitter.consumerSecret"), empty unless configured; without them sign-in reports that it needs
// them. The two token requests block the calling thread for at most 10 s each; their background
// forms run the request on a worker and finish on the main thread within 20 s.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/components/OAuthSigner.h"
#include "kit/net/UrlSession.h"

// What the sign-in asks of the screens that run it (the application shell implements it: the
// in-app web page, the account list's error alert, the timeline reset after a new account).
class QMBRSignInPresenter {
public:
    virtual ~QMBRSignInPresenter() = default;
    // Show Twitter's authorisation page at this URL in the in-app sign-in page.
    virtual void presentAuthorizePage(const std::string& url) = 0;
    // A step failed; the text is for the user. Nothing about the accounts has changed.
    virtual void signInFailed(const std::string& message) = 0;
    // The access token and screen name are stored as the current account (reset the timelines).
    virtual void signInSucceeded() {}
};

class QMBROAuthConsumer {
public:
    static constexpr double kTokenRequestTimeout = 10;
    static constexpr double kBackgroundTokenTimeout = 20;
    static constexpr const char* kMissingConsumerMessage =
        "Signing in to Twitter needs this installation's Twitter consumer key and secret "
        "(deployment settings twitter.consumerKey and twitter.consumerSecret).";

    static constexpr const char* kTokenNotStoredMessage =
        "Signed in to Twitter, but the sign-in could not be saved on this computer. Check that the "
        "home folder can be written and try again.";
    static QMBROAuthConsumer& sharedInstance();
    static void resetSharedInstance();

    // The OAuth root, always ending in "/": the user default "proxyoAuth" plus "/" when set,
    // else the Twitter API's "/oauth/".
    static std::string URLForTwitterOAuth();
    // The callback the authorisation page is sent to (deployment "corvana.webBase" plus
    // "/iphone/oauth_callback").
    static std::string callbackURL();

    // A new consumer holding the application's key and secret (empty when not configured).
    kit::OAuthConsumer consumer() const;
    bool hasConsumerCredentials() const;

    // Step 1. Asks for a request token and has the presenter show the authorisation page.
    // False when it failed (the presenter was told why).
    bool requestToken(std::shared_ptr<QMBRSignInPresenter> presenter);
    // Whether the URL is the sign-in callback: "...oauth_callback?oauth_token=...".
    static bool isCallbackURL(const std::string& url);
    // Step 3. Exchanges the request token named in the callback for an access token and stores
    // it with the screen name as the current account. True only when they were stored.
    bool accessToken(const std::string& callbackUrl);

    // The same two steps with the request on a worker thread, so the main thread keeps drawing:
    // everything else (the presenter's calls, storing the account) happens on the main thread,
    // where `done` then gets the outcome. Starting another step drops the answer of one in flight.
    void requestTokenInBackground(std::shared_ptr<QMBRSignInPresenter> presenter, std::function<void(bool)> done);
    void accessTokenInBackground(const std::string& callbackUrl, std::function<void(bool)> done);
    // A background step 1 is on its way: its page is not up yet, and neither has it failed.
    bool isRequestingToken() const { return m_requestingStep != 0; }

    // The value of the first such pair of a form-encoded body, unchanged; nullopt when none.
    static std::optional<std::string> screenNameFromHTTPResponseBody(const std::string& body);
    static std::optional<std::string> userIdFromHTTPResponseBody(const std::string& body);

    const std::shared_ptr<QMBRSignInPresenter>& presenter() const { return m_presenter; }

private:
    QMBROAuthConsumer() = default;
    void fail(const std::string& message);
    std::optional<kit::UrlRequest> prepareRequestToken(std::shared_ptr<QMBRSignInPresenter> presenter, double timeout);
    bool finishRequestToken(const std::expected<kit::UrlReply, kit::UrlError>& reply);
    std::optional<kit::UrlRequest> prepareAccessToken(const std::string& callbackUrl, double timeout);
    bool finishAccessToken(const std::expected<kit::UrlReply, kit::UrlError>& reply);

    std::shared_ptr<QMBRSignInPresenter> m_presenter;
    // The request token handed out in step 1, kept so step 3 signs with its secret.
    std::optional<kit::OAuthToken> m_requestToken;
    uint64_t m_step = 0;  // counts background steps started
    uint64_t m_requestingStep = 0;  // the background step 1 in flight, 0 when none
};
