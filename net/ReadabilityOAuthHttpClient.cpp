/*
 * Posts a link to the Readability bookmarks address, signed with the application's consumer and
 * the user's stored token. The token is split between the user defaults and the keychain, and the
 * static methods read, write and remove both halves together. A save goes through the transport
 * check and the signer before the connection starts. The outcome returns through requestSucceeded
 * or requestFailed, which tell the delegate and then give the client back to the pool.
 */
#include "net/ReadabilityOAuthHttpClient.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "model/StoredCredentials.h"
#include "net/QMBRServiceHosts.h"

namespace {
constexpr const char* kKeychainService = "Readability";
}

kit::OAuthConsumer ReadabilityOAuthHttpClient::consumer() {
    return {kit::deployment::value("readability.consumerKey"), kit::deployment::value("readability.consumerSecret")};
}

std::string ReadabilityOAuthHttpClient::base() {
    std::string base = kit::deployment::value("readability.base", "https://www.readability.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::optional<kit::OAuthToken> ReadabilityOAuthHttpClient::storedToken() {
    auto key = kit::UserDefaults::standardUserDefaults().stringForKey(kTokenKeyName);
    auto secret = kit::Keychain::shared().stringForKey(kKeychainService, kTokenSecretName);
    // One half alone cannot sign, so a key without its secret, or an empty half, counts as no
    // token.
    if (!key || !secret || key->empty() || secret->empty()) return std::nullopt;
    return kit::OAuthToken{*key, *secret};
}

bool ReadabilityOAuthHttpClient::storeToken(const kit::OAuthToken& token) {
    return StoredCredentials::store({.defaultsKey = kTokenKeyName,
                                     .value = token.key,
                                     .service = kKeychainService,
                                     .secretKey = kTokenSecretName,
                                     .secret = token.secret,
                                     .staleDefaultsKey = {}});
}

void ReadabilityOAuthHttpClient::clearToken() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // Once the key is gone storedToken already answers nullopt, whatever becomes of the secret.
    defaults.removeObjectForKey(kTokenKeyName);
    defaults.synchronize();
    kit::Keychain::shared().removeItem(kKeychainService, kTokenSecretName);
}

void ReadabilityOAuthHttpClient::save(const std::string& url) {
    reset();
    kit::UrlRequest request;
    request.url = base() + "/api/rest/v1/bookmarks";
    request.timeoutSeconds = kTimeoutSeconds;
    request.method = kit::HttpMethod::Post;
    // The body must be final before signing, because OAuth 1.0a includes form parameters in the
    // signature.
    request.body = "url=" + QMBRXMLHTTPEncoder::encodeHTTP(url);
    // The user's token signs only for Readability, and only over a secure transport.
    if (!QMBRServiceHosts::isSecureTransport(request.url)) {
        refuseRequest("Refused to send Readability credentials over plain http to " + request.url);
    } else {
        // Without a stored token the signer is handed an empty one.
        kit::OAuthSigner signer(consumer(), storedToken().value_or(kit::OAuthToken{}));
        if (!signer.prepare(request)) refuseRequest("Cannot sign a request for " + request.url);
    }
    // Reached after a refusal as well, so refuseRequest has to be called before this.
    startConnection(std::move(request));
}

void ReadabilityOAuthHttpClient::requestSucceeded() {
    // Holds the client until returnToPool has finished, even if the delegate drops the last other
    // reference during its callback.
    auto self = weak_from_this().lock();
    if (auto delegate = m_delegate) {
        // Getting here means only that a reply arrived, so the status decides: 201 is a success,
        // 302 and 401 are failures.
        if (m_statusCode >= 300) {
            delegate->readabilityOAuthHttpClientFailed(*this);
        } else {
            delegate->readabilityOAuthHttpClientSucceeded(*this);
        }
    }
    returnToPool();
}

void ReadabilityOAuthHttpClient::requestFailed(const std::optional<kit::UrlError>&) {
    auto self = weak_from_this().lock();
    if (auto delegate = m_delegate) delegate->readabilityOAuthHttpClientFailed(*this);
    returnToPool();
}

void ReadabilityOAuthHttpClient::prepareForReuse() {
    // The client owns its delegate, so a pooled client that kept it would hold it alive and could
    // report a later request to it.
    m_delegate.reset();
    QMBRHttpClient::prepareForReuse();
}
