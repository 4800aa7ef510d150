#pragma once
// The two signing steps that the screens' HTTP/OAuth session client (chunked video upload,
// message photos, closest trends) takes from us, so that every request is signed with the token
// of the account signed in at that moment rather than a token the session client keeps.
#include <optional>
#include <string>
#include <vector>

#include "kit/components/OAuthSigner.h"

class QMBRSessionRequestSigner {
public:
    using Parameters = kit::OAuthSigner::Parameters;

    QMBRSessionRequestSigner(std::string consumerKey, std::string consumerSecret)
        : m_consumerKey(std::move(consumerKey)), m_consumerSecret(std::move(consumerSecret)) {}

    // The Base64 HMAC-SHA1 signature of the method, URL and (merged) parameters; the token
    // secret is the current account's, read now. nullopt when the URL does not parse.
    std::optional<std::string> signature(const std::string& method, const std::string& url,
                                         const Parameters& parameters) const;
    // The "Authorization" value: the standard OAuth parameters with the current account's token,
    // any "oauth_" parameter of the request (which wins), and the signature, as name="value"
    // pairs in case-insensitive order of their names. nullopt when the URL does not parse.
    std::optional<std::string> authorizationHeader(const std::string& method, const std::string& url,
                                                   const Parameters& parameters) const;

    // Fixes the timestamp and nonce of the headers built afterwards (tests).
    void setFixedTimestampAndNonce(std::string timestamp, std::string nonce);

private:
    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::optional<std::pair<std::string, std::string>> m_fixed;
};
