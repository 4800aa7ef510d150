#pragma once
// OAuth 1.0a HMAC-SHA1 request signing (RFC 5849). A signer is made for one request with a
// consumer, a token (possibly empty), a realm and a fixed timestamp and nonce; it signs over the
// request's method, base URL and parameters (the query, plus the body when it is form-encoded)
// and writes the "Authorization" header.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/components/OAuthToken.h"
#include "kit/net/UrlSession.h"

namespace kit {

struct OAuthConsumer {
    std::string key;
    std::string secret;
    bool operator==(const OAuthConsumer&) const = default;
};

class OAuthSigner {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    static constexpr const char* kSignatureMethod = "HMAC-SHA1";

    // A fresh timestamp (seconds since 1970 from kit::Clock) and nonce (a UUID).
    OAuthSigner(OAuthConsumer consumer, OAuthToken token, std::string verifier = {}, std::string realm = {});
    // Fixed timestamp and nonce (tests, reproducible examples).
    OAuthSigner(OAuthConsumer consumer, OAuthToken token, std::string verifier, std::string realm,
                std::string timestamp, std::string nonce);

    // Whether "oauth_version" "1.0" is sent and signed (on by default).
    void setIncludesVersion(bool includes) { m_includesVersion = includes; }
    // Further "oauth_" parameters to sign and send (for example oauth_callback).
    void addOAuthParameter(std::string name, std::string value);

    const OAuthConsumer& consumer() const { return m_consumer; }
    const OAuthToken& token() const { return m_token; }
    const std::string& verifier() const { return m_verifier; }
    const std::string& realm() const { return m_realm; }
    const std::string& timestamp() const { return m_timestamp; }
    const std::string& nonce() const { return m_nonce; }

    // The protocol parameters this signer contributes, without the signature.
    Parameters oauthParameters() const;
    // The request's own parameters: the decoded query, and the decoded body when the method
    // carries one and it is form-encoded (or has no content type, which goes out form-encoded).
    static Parameters requestParameters(const UrlRequest& request);
    // "scheme://host[:port]/path", scheme and host lower-cased, default ports left out.
    static std::optional<std::string> baseUrl(std::string_view url);
    static std::string signatureBaseString(std::string_view method, std::string_view baseUrl, const Parameters& params);

    // The Base64 HMAC-SHA1 signature of the request; nullopt when the URL does not parse.
    std::optional<std::string> signature(const UrlRequest& request) const;
    std::optional<std::string> signatureBaseString(const UrlRequest& request) const;
    // The "Authorization" value: realm, consumer key, token (and verifier), signature method,
    // signature, timestamp, nonce, version.
    std::optional<std::string> authorizationHeader(const UrlRequest& request) const;
    // Sets "Authorization"; false (and the header left alone) when the URL does not parse.
    bool prepare(UrlRequest& request) const;

    // RFC 3986 percent-encoding of everything but the unreserved characters.
    static std::string encode(std::string_view text);
    static std::string hmacSha1Base64(std::string_view key, std::string_view text);

private:
    OAuthConsumer m_consumer;
    OAuthToken m_token;
    std::string m_verifier;
    std::string m_realm;
    std::string m_timestamp;
    std::string m_nonce;
    bool m_includesVersion = true;
    Parameters m_extra;
};

}  // namespace kit
