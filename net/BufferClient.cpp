/*
 * Runs two requests in a row on one pooled client. listProfiles() fetches the list,
 * requestSucceeded() leaves the matching id in m_pendingProfile, and connectionDidFinishLoading()
 * hands that id to post(). The flags m_list and m_posting tell requestSucceeded() which reply it
 * is looking at. A missing token, a failed request or a list without a match ends in fail(), which
 * tells the delegate and gives the client back to the pool.
 */
#include "net/BufferClient.h"

#include <algorithm>
#include <cctype>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Url.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRDebugObject.h"

namespace {

constexpr const char* kTokenKey = "accessToken";

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// ---- Authentication ----

std::optional<std::string> BufferOAuth2Authentication::accessToken() const {
    auto token = kit::Keychain::shared().stringForKey(keychainItemName, kTokenKey);
    // An empty stored string counts as no token, so canAuthorize() is false for it too.
    if (!token || token->empty()) return std::nullopt;
    return token;
}

bool BufferOAuth2Authentication::saveAccessToken(const std::string& token) const {
    return kit::Keychain::shared().setString(keychainItemName, kTokenKey, token);
}

void BufferOAuth2Authentication::removeAccessToken() const {
    kit::Keychain::shared().removeItem(keychainItemName, kTokenKey);
}

std::string BufferClient::apiBase() {
    // Callers append paths that begin with "/", so every trailing slash goes: a setting ending in
    // "//" would otherwise give "///1/profiles.json".
    std::string base = kit::deployment::value("buffer.apiBase", "https://api.bufferapp.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Built afresh on each call, so the keychain item follows the account that is current at that
// moment: row id 42 gives "oAuth2Key-42".
BufferOAuth2Authentication BufferClient::myCustomAuth() {
    BufferOAuth2Authentication auth;
    auth.serviceProvider = BufferOAuth2Authentication::kServiceProvider;
    auth.tokenURL = apiBase() + "/1/oauth2/token.json";
    auth.redirectURI = BufferOAuth2Authentication::kRedirectURI;
    auth.clientID = kit::deployment::value("buffer.clientId");
    auth.clientSecret = kit::deployment::value("buffer.clientSecret");
    // With no current account the name is the one a sign-in made then was kept under, never
    // another account's.
    const std::string account = QMBRCurrentAccount::rowIdText();
    auth.keychainItemName = "oAuth2Key-" + (account.empty() ? std::string("(null)") : account);
    return auth;
}

// ---- Requests ----

void BufferClient::listProfiles(const std::string& text) {
    // Kept for post(), which runs only after the list reply and takes no text of its own.
    m_text = text;
    auto token = myCustomAuth().accessToken();
    if (!token) {
        fail();
        return;
    }
    reset();
    kit::UrlRequest request = makeRequest(apiBase() + "/1/profiles.json?access_token=" + kit::url::escapeComponent(*token));
    request.method = kit::HttpMethod::Get;
    m_list = true;
    m_posting = false;
    startConnection(std::move(request));
}

void BufferClient::post(const std::string& profileId) {
    auto token = myCustomAuth().accessToken();
    if (!token) {
        fail();
        return;
    }
    reset();
    kit::UrlRequest request = makeRequest(apiBase() + "/1/updates/create.json");
    request.method = kit::HttpMethod::Post;
    // Each value is encoded on its own and the "&" and "=" between fields are added raw, so these
    // characters in the tweet text are not meant to split a field.
    request.body = "text=" + QMBRXMLHTTPEncoder::encodeHTTP(m_text) +
                   "&access_token=" + QMBRXMLHTTPEncoder::encodeHTTP(*token) +
                   "&profile_ids[]=" + QMBRXMLHTTPEncoder::encodeHTTP(profileId);
    m_list = false;
    m_posting = true;
    startConnection(std::move(request));
}

void BufferClient::authenticationRequestFinishedWithError(const BufferOAuth2Authentication&, kit::UrlRequest request,
                                                          const std::optional<kit::UrlError>& error) {
    if (error) {
        fail();
        return;
    }
    startConnection(std::move(request));
}

void BufferClient::connectionWillSendRequest(const kit::UrlRequest& request) {
    QMBRHttpClient::connectionWillSendRequest(request);
    if (!m_debugObj) return;
    auto url = kit::url::Url::parse(request.url);
    // The whole query is replaced, not just the token's value. The update request carries its
    // token in the body, so its address has no such query and stays as logged.
    if (url && url->query && url->query->find("access_token=") != std::string::npos) {
        url->query = "access_token=(hidden)";
        m_debugObj->setUrl(url->string());
    }
}

// ---- Replies ----

void BufferClient::fail() {
    // Holds the client alive through the callback and returnToPool(), as the delegate may drop the
    // last outside reference. lock() gives null, without throwing, if no shared_ptr owns the
    // client.
    auto self = weak_from_this().lock();
    m_list = m_posting = false;
    if (auto delegate = m_delegate) delegate->bufferClientFailed(*this);
    returnToPool();
}

void BufferClient::requestSucceeded() {
    if (m_statusCode != 200) {
        fail();
        return;
    }
    auto doc = kit::Json::parse(m_recievedData);
    if (m_list) {
        std::string screenName = lower(QMBRAccount::sharedInstance().screenName());
        // Without the check for an empty name, a Twitter profile lacking "service_username" would
        // read as "" and match.
        if (doc && !screenName.empty()) {
            for (kit::JsonValue profile : doc->root().elements()) {
                if (profile["service"].getStringOrDefault() != "twitter") continue;
                if (lower(std::string(profile["service_username"].getStringOrDefault())) != screenName) continue;
                kit::JsonValue id = profile["id"];
                // The id may come as a JSON string or a number; both become text for post(). The
                // first matching profile ends the search even if its id is empty, and the request
                // then fails.
                std::string idText = id.isString() ? std::string(id.getStringOrDefault()) : id.numberAsText();
                if (!idText.empty()) m_pendingProfile = idText;
                break;
            }
        }
        // The update goes out once this reply is finished with (connectionDidFinishLoading).
        if (!m_pendingProfile) fail();
        return;
    }
    if (m_posting) {
        // An unreadable reply, or one without a true "success", counts as a failure even with
        // status 200.
        bool success = doc && (*doc)["success"].getBoolOrDefault(false);
        m_list = m_posting = false;
        auto self = weak_from_this().lock();
        if (auto delegate = m_delegate) {
            if (success) {
                delegate->bufferClientSucceeded(*this);
            } else {
                delegate->bufferClientFailed(*this);
            }
        }
        returnToPool();
        return;
    }
    fail();
}

void BufferClient::connectionDidFinishLoading() {
    auto self = weak_from_this().lock();
    QMBRHttpClient::connectionDidFinishLoading();
    // The exchange empties m_pendingProfile before post() starts, so the end of the update's own
    // reply finds nothing to send and the chain stops after two requests.
    if (auto profile = std::exchange(m_pendingProfile, std::nullopt)) post(*profile);
}

void BufferClient::requestFailed(const std::optional<kit::UrlError>&) {
    // Dropped first so that no profile from an earlier list is left to be posted later.
    m_pendingProfile.reset();
    fail();
}

void BufferClient::prepareForReuse() {
    m_delegate.reset();
    m_posting = m_list = false;
    QMBRHttpClient::prepareForReuse();
}
