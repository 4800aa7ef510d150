/*
 * Signs requests by OAuth 1.0 with HMAC-SHA1, using the consumer pair held here and the token
 * stored at the time of the call. authorizationHeader() collects the oauth_ values, merges them
 * with the request's parameters, has signature() sign the merged list, and writes only the oauth_
 * values into the header. The signed values and the sent ones must agree, so a change to one list
 * has to reach the other.
 */
#include "net/QMBRSessionRequestSigner.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Crypto.h"
#include "model/QMBRAccount.h"

namespace {

std::string lowered(std::string s) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void QMBRSessionRequestSigner::setFixedTimestampAndNonce(std::string timestamp, std::string nonce) {
    m_fixed = {std::move(timestamp), std::move(nonce)};
}

std::optional<std::string> QMBRSessionRequestSigner::signature(const std::string& method, const std::string& url,
                                                               const Parameters& parameters) const {
    // The URL's own query counts as parameters too, as the GET form the session client builds
    // carries both.
    kit::UrlRequest asGet;
    asGet.url = url;
    asGet.method = kit::HttpMethod::Get;
    auto base = kit::OAuthSigner::baseUrl(url);
    if (!base) return std::nullopt;
    Parameters all = kit::OAuthSigner::requestParameters(asGet);
    all.insert(all.end(), parameters.begin(), parameters.end());
    // Without a stored secret the key is the encoded consumer secret followed by a bare "&", the
    // form OAuth 1.0 prescribes when there is no token.
    std::string tokenSecret = QMBRAccount::storedTokenSecret().value_or("");
    std::string key = kit::OAuthSigner::encode(m_consumerSecret) + "&" + kit::OAuthSigner::encode(tokenSecret);
    return kit::OAuthSigner::hmacSha1Base64(key, kit::OAuthSigner::signatureBaseString(method, *base, all));
}

std::optional<std::string> QMBRSessionRequestSigner::authorizationHeader(const std::string& method,
                                                                         const std::string& url,
                                                                         const Parameters& parameters) const {
    Parameters merged = parameters;
    std::vector<std::pair<std::string, std::string>> oauth;
    // Overwrites a name already in the list, so each name appears once in the header and the
    // latest value wins.
    auto put = [&](const std::string& name, const std::string& value) {
        auto it = std::find_if(oauth.begin(), oauth.end(), [&](const auto& p) { return p.first == name; });
        if (it != oauth.end()) {
            it->second = value;
        } else {
            oauth.emplace_back(name, value);
        }
    };
    // With either half of the consumer pair empty, the header carries just the request's own
    // oauth_ values and the signature.
    if (!m_consumerKey.empty() && !m_consumerSecret.empty()) {
        put("oauth_version", "1.0");
        put("oauth_consumer_key", m_consumerKey);
        put("oauth_timestamp", m_fixed ? m_fixed->first
                                       : std::to_string(static_cast<int64_t>(std::floor(kit::Clock::current().now()))));
        put("oauth_signature_method", "HMAC-SHA1");
        put("oauth_nonce", m_fixed ? m_fixed->second : kit::crypto::uuidString());
        if (auto key = QMBRAccount::storedTokenKey(); key && !key->empty()) put("oauth_token", *key);
    }
    // Runs after the standard values so that the request's own replace them.
    for (const auto& [name, value] : parameters) {
        if (name.starts_with("oauth_")) put(name, value);
    }
    // The request's own oauth_ values were already in `parameters`; add only the standard ones.
    for (const auto& p : oauth) {
        // If the request brings oauth_nonce=abc, it is already in `merged`; adding it again would
        // sign it twice while the header shows it once.
        bool present = std::any_of(parameters.begin(), parameters.end(), [&](const auto& q) { return q.first == p.first; });
        if (!present) merged.push_back(p);
    }
    auto sig = signature(method, url, merged);
    if (!sig) return std::nullopt;
    // Added only after signing, since the signature is not part of what it signs.
    put("oauth_signature", *sig);

    // Sorting affects only how the header reads; the signature is already computed.
    std::stable_sort(oauth.begin(), oauth.end(),
                     [](const auto& a, const auto& b) { return lowered(a.first) < lowered(b.first); });
    std::string header = "OAuth ";
    for (size_t i = 0; i < oauth.size(); ++i) {
        if (i) header += ", ";
        header += kit::OAuthSigner::encode(oauth[i].first) + "=\"" + kit::OAuthSigner::encode(oauth[i].second) + "\"";
    }
    return header;
}
