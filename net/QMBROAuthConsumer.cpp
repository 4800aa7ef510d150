/*
 * Runs the Twitter sign-in as two token requests with the authorisation page between them. Each
 * request is split into a prepare half, which checks settings and address and signs, and a finish
 * half, which checks the reply and changes state; the blocking and background forms share both
 * halves. Step 1 leaves the presenter and the request token in the shared instance, and step 3
 * relies on them. Background steps are numbered, and an answer counts only while its number is
 * still the latest.
 */
#include "net/QMBROAuthConsumer.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/UrlSession.h"
#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRServiceHosts.h"
#include "kit/foundation/Singletons.h"

namespace {

std::unique_ptr<QMBROAuthConsumer> g_shared;

// Finds the first pair whose name matches exactly and returns its value undecoded. In
// "user_id=12&screen_name=ann" the first part ends at 10, the search goes on at 11, and
// "screen_name" gives "ann". A part without "=" is skipped, while "screen_name=" gives an empty
// string rather than nullopt, so callers test for both.
std::optional<std::string> formValue(const std::string& body, std::string_view name) {
    size_t start = 0;
    // start may equal the size, for an empty body or after a trailing "&"; that yields one empty
    // part, and then start becomes size + 1 and ends the loop.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string_view part(body.data() + start, end - start);
        size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
        start = end + 1;
    }
    return std::nullopt;
}

// A token from a form-encoded text: oauth_token, oauth_token_secret and oauth_verifier, decoded.
struct FormToken {
    // An empty field means the name was absent or had no value.
    std::string key, secret, verifier;
};

// The first value that is not empty wins: "oauth_token=&oauth_token=a" gives "a". Unlike
// formValue, the values are decoded, so they must be escaped again before they go into a URL.
FormToken tokenFromForm(std::string_view text) {
    FormToken t;
    for (const auto& [name, value] : kit::url::parseQuery(text, true)) {
        if (name == "oauth_token" && t.key.empty()) t.key = value;
        if (name == "oauth_token_secret" && t.secret.empty()) t.secret = value;
        if (name == "oauth_verifier" && t.verifier.empty()) t.verifier = value;
    }
    return t;
}

// Completes a failure message. The finish methods call it only for a missing reply or a status of
// 400 and above, so a reply that is present is worded as a refusal, such as "Twitter answered with
// status 401."
std::string describe(const std::expected<kit::UrlReply, kit::UrlError>& reply) {
    if (!reply) return reply.error().description.empty() ? "The request failed." : reply.error().description;
    return "Twitter answered with status " + std::to_string(reply->response.statusCode) + ".";
}

}  // namespace

QMBROAuthConsumer& QMBROAuthConsumer::sharedInstance() {
    if (!g_shared) {
        // The constructor is private, so std::make_unique could not be used here.
        g_shared.reset(new QMBROAuthConsumer());
        kit::singletons::registerReset("QMBROAuthConsumer", &QMBROAuthConsumer::resetSharedInstance);
    }
    return *g_shared;
}

void QMBROAuthConsumer::resetSharedInstance() { g_shared.reset(); }

std::string QMBROAuthConsumer::URLForTwitterOAuth() {
    auto proxy = kit::UserDefaults::standardUserDefaults().stringForKey("proxyoAuth");
    if (proxy && !proxy->empty()) return *proxy + "/";
    return QMBRServiceHosts::apiBase() + "/oauth/";
}

// Trailing slashes are dropped so that the path is joined with exactly one. The path must keep
// ending in "oauth_callback", because isCallbackURL and prepareAccessToken recognise the callback
// by that word.
std::string QMBROAuthConsumer::callbackURL() {
    std::string base = kit::deployment::value("corvana.webBase", "http://www.corvana.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/iphone/oauth_callback";
}

// Read from the settings on each call, so every token request uses the values of that moment.
kit::OAuthConsumer QMBROAuthConsumer::consumer() const {
    return {kit::deployment::value("twitter.consumerKey"), kit::deployment::value("twitter.consumerSecret")};
}

bool QMBROAuthConsumer::hasConsumerCredentials() const {
    auto c = consumer();
    return !c.key.empty() && !c.secret.empty();
}

// Without a presenter the text is dropped; callers still signal the failure through their return
// value.
void QMBROAuthConsumer::fail(const std::string& message) {
    if (m_presenter) m_presenter->signInFailed(message);
}

std::optional<kit::UrlRequest> QMBROAuthConsumer::prepareRequestToken(std::shared_ptr<QMBRSignInPresenter> presenter,
                                                                      double timeout) {
    // The presenter is replaced before the first check, so that a failure below is reported to the
    // screen that started this attempt.
    m_presenter = std::move(presenter);
    // An earlier attempt's token goes too, so its secret cannot be paired with the new sign-in.
    m_requestToken.reset();
    if (!hasConsumerCredentials()) {
        fail(kMissingConsumerMessage);
        return std::nullopt;
    }
    kit::UrlRequest request;
    request.url = URLForTwitterOAuth() + "request_token";
    request.method = kit::HttpMethod::Post;
    request.timeoutSeconds = timeout;
    if (!QMBRServiceHosts::isSecureTransport(request.url)) {
        fail("The sign-in address must use https: " + request.url);
        return std::nullopt;
    }
    kit::OAuthSigner signer(consumer(), {});
    // The callback is a protocol parameter: signed with the rest, in the Authorization header, where
    // the service looks for it.
    signer.addOAuthParameter("oauth_callback", callbackURL());
    if (!signer.prepare(request)) {
        fail("The sign-in address is not valid: " + request.url);
        return std::nullopt;
    }
    return request;
}

// Accepts the reply only if it arrived, has a status below 400 and holds a token key; until then
// no state changes. The key was decoded on reading, so it is escaped for the page address: "a/b"
// goes out as "a%2Fb".
bool QMBROAuthConsumer::finishRequestToken(const std::expected<kit::UrlReply, kit::UrlError>& reply) {
    if (!reply || reply->response.statusCode >= 400) {
        fail("We could not get a Twitter request token at this time: " + describe(reply));
        return false;
    }
    FormToken token = tokenFromForm(reply->body);
    if (token.key.empty()) {
        fail("We could not get a Twitter request token at this time: the reply held no token.");
        return false;
    }
    m_requestToken = kit::OAuthToken{token.key, token.secret};

    // Only the request token goes into the page's address; its secret stays here. The page comes
    // from the same root as the token: https, which the check above demands of every host but a
    // server on this machine (the sandbox), which serves plain http and would not answer https.
    std::string authorize = URLForTwitterOAuth() + "authorize?force_login=true&oauth_token=" +
                            kit::url::escapeComponent(token.key);
    // Set before the page is presented, so the account already expects the callback when the page
    // can first lead to it.
    QMBRAccount::sharedInstance().setWaitForOAuthCallback(true);
    if (m_presenter) m_presenter->presentAuthorizePage(authorize);
    return true;
}

bool QMBROAuthConsumer::requestToken(std::shared_ptr<QMBRSignInPresenter> presenter) {
    auto request = prepareRequestToken(std::move(presenter), kTokenRequestTimeout);
    if (!request) return false;
    return finishRequestToken(kit::UrlSession::fetchSync(*request, kTokenRequestTimeout));
}

// On a failed preparation done(false) is called before this function returns; otherwise done runs
// later. It is not called at all if a newer step has replaced this one.
void QMBROAuthConsumer::requestTokenInBackground(std::shared_ptr<QMBRSignInPresenter> presenter,
                                                 std::function<void(bool)> done) {
    // The number identifies this attempt. If step 1 is in flight and a second sign-in makes m_step
    // 2, the first answer finds 2 instead of 1 and is dropped.
    const uint64_t step = ++m_step;
    m_requestingStep = 0;
    auto request = prepareRequestToken(std::move(presenter), kBackgroundTokenTimeout);
    if (!request) {
        if (done) done(false);
        return;
    }
    // Set only once a request really goes out, so isRequestingToken stays false after a failed
    // preparation.
    m_requestingStep = step;
    using Reply = std::expected<kit::UrlReply, kit::UrlError>;
    // The worker gets its own copy of the request and touches no member; the second function,
    // which does, runs on the main thread.
    kit::dispatch::async<Reply>([request = *request] { return kit::UrlSession::fetchSync(request, kBackgroundTokenTimeout); },
                                [step, done = std::move(done)](Reply reply) {
                                    // The instance is looked up again because it may have been
                                    // reset meanwhile. A fresh one has m_step 0, which no started
                                    // step carries, so the late answer is dropped.
                                    auto& self = sharedInstance();
                                    // Cleared before the presenter is called, and only if the mark
                                    // is still this step's own, so that a newer request keeps its
                                    // mark.
                                    if (self.m_requestingStep == step) self.m_requestingStep = 0;
                                    // A newer sign-in started meanwhile: this answer is for nobody.
                                    if (self.m_step != step) return;
                                    const bool ok = self.finishRequestToken(reply);
                                    if (done) done(ok);
                                });
}

// oauth_token has to come first in the query: "oauth_callback?denied=x" is not taken for a
// callback.
bool QMBROAuthConsumer::isCallbackURL(const std::string& url) {
    static const kit::Regex re = *kit::Regex::compile(R"(^.*oauth_callback\?oauth_token=.*$)");
    return re.matchesEntirely(url);
}

// A URL that does not have the callback's form gives nullopt without a message, whereas the later
// failures are reported to the presenter. The signed request carries the token and verifier from
// the callback.
std::optional<kit::UrlRequest> QMBROAuthConsumer::prepareAccessToken(const std::string& callbackUrl, double timeout) {
    static const kit::Regex re = *kit::Regex::compile(R"(^.*oauth_callback\?(oauth_token=.*)$)");
    auto match = re.firstMatch(callbackUrl);
    // Two ranges are expected, the whole match and the query in the group. Positions count UTF-16
    // units, so the length is taken in the same unit: "é" is two bytes in UTF-8 but one unit, and
    // size() would not match.
    if (!match || match->ranges.size() != 2 || match->range().location != 0 ||
        match->range().length != kit::utf16::length(callbackUrl)) {
        return std::nullopt;
    }
    std::string query = kit::utf16::substring(callbackUrl, match->ranges[1]);
    // A fragment is not part of the callback's parameters.
    query = query.substr(0, query.find('#'));
    FormToken callback = tokenFromForm(query);
    if (callback.key.empty() || callback.verifier.empty()) {
        fail("The sign-in callback carried no token.");
        return std::nullopt;
    }
    if (!hasConsumerCredentials()) {
        fail(kMissingConsumerMessage);
        return std::nullopt;
    }
    // Sign with the request token's secret when this is the token step 1 received.
    std::string requestSecret = m_requestToken && m_requestToken->key == callback.key ? m_requestToken->secret : "";

    kit::UrlRequest request;
    request.url = URLForTwitterOAuth() + "access_token";
    request.method = kit::HttpMethod::Post;
    request.timeoutSeconds = timeout;
    if (!QMBRServiceHosts::isSecureTransport(request.url)) {
        fail("The sign-in address must use https: " + request.url);
        return std::nullopt;
    }
    kit::OAuthSigner signer(consumer(), kit::OAuthToken{callback.key, requestSecret}, callback.verifier);
    if (!signer.prepare(request)) {
        fail("The sign-in address is not valid: " + request.url);
        return std::nullopt;
    }
    return request;
}

// Checks the whole reply before storing anything. Key, secret and screen name are all required,
// while step 1 asked only for a key, because these values become the account's lasting sign-in.
bool QMBROAuthConsumer::finishAccessToken(const std::expected<kit::UrlReply, kit::UrlError>& reply) {
    if (!reply || reply->response.statusCode >= 400) {
        fail("We could not get a Twitter access token at this time: " + describe(reply));
        return false;
    }
    FormToken access = tokenFromForm(reply->body);
    auto screenName = screenNameFromHTTPResponseBody(reply->body);
    if (access.key.empty() || access.secret.empty() || !screenName || screenName->empty()) {
        fail("We could not get a Twitter access token at this time: the reply was incomplete.");
        return false;
    }

    QMBRAccount& account = QMBRAccount::sharedInstance();
    // A token that did not reach the disk would sign the user out at the next launch.
    if (!account.setUserToken(kit::OAuthToken{access.key, access.secret})) {
        fail(kTokenNotStoredMessage);
        return false;
    }
    // Dropped only after success, so after a failed exchange the secret is still there for another
    // try with the same callback.
    m_requestToken.reset();
    account.setScreenName(*screenName);
    // The user id is optional; a reply without one still completes the sign-in, and setUserId is
    // just not called.
    if (auto userId = userIdFromHTTPResponseBody(reply->body); userId && !userId->empty()) account.setUserId(*userId);
    QMBRConfiguration::syncSettingsToSharedDefaults();
    if (m_presenter) m_presenter->signInSucceeded();
    return true;
}

bool QMBROAuthConsumer::accessToken(const std::string& callbackUrl) {
    auto request = prepareAccessToken(callbackUrl, kTokenRequestTimeout);
    if (!request) return false;
    return finishAccessToken(kit::UrlSession::fetchSync(*request, kTokenRequestTimeout));
}

void QMBROAuthConsumer::accessTokenInBackground(const std::string& callbackUrl, std::function<void(bool)> done) {
    // The count goes up before the URL is examined, so even an unusable callback drops a step 1 in
    // flight; test with isCallbackURL first. m_requestingStep is not set for this step, so
    // isRequestingToken is false during the exchange.
    const uint64_t step = ++m_step;
    m_requestingStep = 0;  // a step 1 still on its way is answered to nobody now
    auto request = prepareAccessToken(callbackUrl, kBackgroundTokenTimeout);
    if (!request) {
        if (done) done(false);
        return;
    }
    using Reply = std::expected<kit::UrlReply, kit::UrlError>;
    kit::dispatch::async<Reply>([request = *request] { return kit::UrlSession::fetchSync(request, kBackgroundTokenTimeout); },
                                [step, done = std::move(done)](Reply reply) {
                                    auto& self = sharedInstance();
                                    // As in step 1, a replaced step ends here without storing an
                                    // account or calling done.
                                    if (self.m_step != step) return;
                                    const bool ok = self.finishAccessToken(reply);
                                    if (done) done(ok);
                                });
}

// The raw value is enough, since Twitter screen names consist of letters, digits and underscores,
// which form encoding leaves unchanged.
std::optional<std::string> QMBROAuthConsumer::screenNameFromHTTPResponseBody(const std::string& body) {
    return formValue(body, "screen_name");
}

std::optional<std::string> QMBROAuthConsumer::userIdFromHTTPResponseBody(const std::string& body) {
    return formValue(body, "user_id");
}
