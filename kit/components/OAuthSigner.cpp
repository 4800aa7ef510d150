/*
 * Signs a request by building one canonical text from its method, base URL and parameters, then
 * keying HMAC-SHA1 with the two secrets. Query and form body are split, decoded and pooled with
 * the signer's own "oauth_" parameters; each is then encoded afresh, sorted and joined, so that
 * equivalent spellings of a request sign alike. Control runs from prepare to authorizationHeader,
 * signature and signatureBaseString, and a URL without a usable base ends the chain with nullopt.
 * The timestamp and nonce are members because the signed text and the header must carry the same
 * values.
 */
#include "kit/components/OAuthSigner.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Crypto.h"
#include "kit/foundation/Url.h"

namespace kit {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char may hold for bytes above 127.
std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decides whether the body's fields are signed. A missing content type counts as form-encoded; GET
// and DELETE bodies are left out whatever their type.
bool isFormBody(const UrlRequest& request) {
    if (request.method == HttpMethod::Get || request.method == HttpMethod::Delete) return false;
    auto type = request.headers.value("Content-Type");
    if (!type) return true;
    // Parameters after the semicolon are dropped, so "Application/X-WWW-Form-Urlencoded;
    // charset=UTF-8" still matches. Without a semicolon find gives npos and substr keeps the whole
    // value.
    std::string bare = lowered(type->substr(0, type->find(';')));
    bare.erase(std::remove(bare.begin(), bare.end(), ' '), bare.end());
    return bare == "application/x-www-form-urlencoded";
}

// Gives 0 to 15, or -1 for a character that is no hex digit; formDecoded tests for the -1 before
// it does arithmetic with the result.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding to the raw bytes, whatever they are: a value such as "caf%E9" is the byte E9,
// not UTF-8, and must be encoded back to "%E9" once when signed. A "%" not followed by two hex
// digits stands for itself.
std::string formDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%" or "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            // For "%E9" this is 14 * 16 + 9 = 233, the byte E9. The extra step of 2 skips the
            // digits, and the loop's own step skips the "%".
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            // Only a literal plus turns into a space; "%2B" is decoded by the branch above and
            // stays a plus.
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Splits before decoding, so an encoded "%26" or "%3D" inside a value cannot act as a separator.
// "a=1&&b" appends ("a", "1") and ("b", ""): the empty part is skipped, and a name without "="
// gets an empty value. Repeated names are all kept.
void appendFormParameters(std::string_view text, OAuthSigner::Parameters& params) {
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view part = text.substr(0, amp);
        text.remove_prefix(amp == std::string_view::npos ? text.size() : amp + 1);
        if (part.empty()) continue;
        // The first "=" divides name from value, so "a=b=c" gives the name "a" and the value
        // "b=c".
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            params.emplace_back(formDecoded(part), "");
        } else {
            params.emplace_back(formDecoded(part.substr(0, eq)), formDecoded(part.substr(eq + 1)));
        }
    }
}

}  // namespace

// Timestamp and nonce are drawn once, here, so signing with the same signer again repeats both.
// The floor drops the fraction of a second.
OAuthSigner::OAuthSigner(OAuthConsumer consumer, OAuthToken token, std::string verifier, std::string realm)
    : OAuthSigner(std::move(consumer), std::move(token), std::move(verifier), std::move(realm),
                  std::to_string(static_cast<int64_t>(std::floor(Clock::current().now()))), crypto::uuidString()) {}

OAuthSigner::OAuthSigner(OAuthConsumer consumer, OAuthToken token, std::string verifier, std::string realm,
                         std::string timestamp, std::string nonce)
    : m_consumer(std::move(consumer)),
      m_token(std::move(token)),
      m_verifier(std::move(verifier)),
      m_realm(std::move(realm)),
      m_timestamp(std::move(timestamp)),
      m_nonce(std::move(nonce)) {}

// Add these before signing: they enter both the signed text and the header, and a header made
// earlier does not cover them.
void OAuthSigner::addOAuthParameter(std::string name, std::string value) {
    m_extra.emplace_back(std::move(name), std::move(value));
}

// Byte by byte, whatever the bytes are: a value that is not UTF-8 keeps its own bytes.
std::string OAuthSigner::encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Built at compile time and indexed by byte value. It compares against ASCII ranges itself, so
    // the locale has no say in which characters pass unencoded.
    static constexpr auto kUnreserved = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c) {
            table[size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                               c == '-' || c == '.' || c == '_' || c == '~';
        }
        return table;
    }();
    // Written into room for the worst case, then cut to what was written: every request's signature
    // encodes its whole parameter string twice.
    std::string out(text.size() * 3, '\0');
    char* o = out.data();
    for (char c : text) {
        // Through unsigned char the value stays within 0 to 255; a negative char would index
        // outside the table and shift to a wrong hex digit.
        const auto byte = static_cast<unsigned char>(c);
        if (kUnreserved[byte]) {
            *o++ = c;
        } else {
            *o++ = '%';
            *o++ = kHex[byte >> 4];
            *o++ = kHex[byte & 0x0F];
        }
    }
    out.resize(size_t(o - out.data()));
    return out;
}

std::string OAuthSigner::hmacSha1Base64(std::string_view key, std::string_view text) {
    auto digest = crypto::hmacSha1(key, text);
    return crypto::base64Encode(std::span<const uint8_t>(digest.data(), digest.size()));
}

// The verifier goes along only with a token. These conditions must match those in
// authorizationHeader, since a parameter signed but not sent, or the reverse, makes the receiver
// compute another signature. The realm is absent because it is sent but not signed.
OAuthSigner::Parameters OAuthSigner::oauthParameters() const {
    Parameters p;
    p.emplace_back("oauth_consumer_key", m_consumer.key);
    if (!m_token.key.empty()) p.emplace_back("oauth_token", m_token.key);
    if (!m_token.key.empty() && !m_verifier.empty()) p.emplace_back("oauth_verifier", m_verifier);
    p.emplace_back("oauth_signature_method", kSignatureMethod);
    p.emplace_back("oauth_timestamp", m_timestamp);
    p.emplace_back("oauth_nonce", m_nonce);
    if (m_includesVersion) p.emplace_back("oauth_version", "1.0");
    for (const auto& e : m_extra) p.push_back(e);
    return p;
}

namespace {

// Takes the URL already parsed so that signatureBaseString parses it just once. Query and body
// land in one list; their order is of no account, as the list is sorted later.
void appendRequestParameters(const std::optional<url::Url>& parsed, const UrlRequest& request,
                             OAuthSigner::Parameters& params) {
    if (parsed && parsed->query) appendFormParameters(*parsed->query, params);
    if (isFormBody(request)) appendFormParameters(request.body, params);
}

std::optional<std::string> baseUrlOf(const std::optional<url::Url>& parsed) {
    if (!parsed || !parsed->isAbsolute() || !parsed->host) return std::nullopt;
    std::string out = lowered(parsed->scheme) + "://";
    const std::string& host = *parsed->host;
    // A colon in the host marks an IPv6 address, which needs its brackets back to stay distinct
    // from the port: "::1" becomes "[::1]".
    out += host.find(':') != std::string::npos ? "[" + lowered(host) + "]" : lowered(host);
    if (parsed->port) {
        bool isDefault = (parsed->scheme == "http" && *parsed->port == 80) || (parsed->scheme == "https" && *parsed->port == 443);
        if (!isDefault) out += ":" + std::to_string(*parsed->port);
    }
    // An empty path is signed as "/". The query is not appended, because its fields are signed as
    // parameters.
    out += parsed->path.empty() ? "/" : parsed->path;
    return out;
}

}  // namespace

OAuthSigner::Parameters OAuthSigner::requestParameters(const UrlRequest& request) {
    Parameters params;
    appendRequestParameters(url::Url::parse(request.url), request, params);
    return params;
}

std::optional<std::string> OAuthSigner::baseUrl(std::string_view text) { return baseUrlOf(url::Url::parse(text)); }

// Expects decoded parameters and encodes them itself; passing encoded ones would encode them once
// too often.
std::string OAuthSigner::signatureBaseString(std::string_view method, std::string_view baseUrl, const Parameters& params) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(params.size());
    for (const auto& [name, value] : params) encoded.emplace_back(encode(name), encode(value));
    // Sorting follows encoding because the order can differ: "z" comes before "|" as raw bytes,
    // but "%7C" comes before "z". Equal names are ordered by their values.
    std::sort(encoded.begin(), encoded.end());
    size_t length = 0;
    for (const auto& [name, value] : encoded) length += name.size() + value.size() + 2;
    std::string joined;
    joined.reserve(length);
    for (const auto& [name, value] : encoded) {
        if (!joined.empty()) joined += '&';
        joined.append(name).append(1, '=').append(value);
    }
    // The second encoding hides the inner separators, leaving exactly two bare "&" in the result.
    // The pair "q" = "a b" is "q=a%20b" in the joined text and "q%3Da%2520b" here.
    const std::string encodedBase = encode(baseUrl), encodedJoined = encode(joined);
    std::string out;
    out.reserve(method.size() + encodedBase.size() + encodedJoined.size() + 2);
    for (char c : method) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.append(1, '&').append(encodedBase).append(1, '&').append(encodedJoined);
    return out;
}

std::optional<std::string> OAuthSigner::signatureBaseString(const UrlRequest& request) const {
    const auto parsed = url::Url::parse(request.url);
    auto base = baseUrlOf(parsed);
    if (!base) return std::nullopt;
    Parameters params;
    appendRequestParameters(parsed, request, params);
    for (auto& p : oauthParameters()) params.push_back(std::move(p));
    return signatureBaseString(httpMethodName(request.method), *base, params);
}

std::optional<std::string> OAuthSigner::signature(const UrlRequest& request) const {
    auto text = signatureBaseString(request);
    if (!text) return std::nullopt;
    // The "&" stays even when the token secret is empty, as before a token is granted. Encoding
    // each secret keeps an "&" within one from passing for the separator.
    return hmacSha1Base64(encode(m_consumer.secret) + "&" + encode(m_token.secret), *text);
}

std::optional<std::string> OAuthSigner::authorizationHeader(const UrlRequest& request) const {
    auto sig = signature(request);
    if (!sig) return std::nullopt;
    auto field = [](std::string_view name, std::string_view value) {
        return std::string(name) + "=\"" + encode(value) + "\"";
    };
    std::string out = "OAuth " + field("realm", m_realm);
    out += ", " + field("oauth_consumer_key", m_consumer.key);
    if (!m_token.key.empty()) {
        out += ", " + field("oauth_token", m_token.key);
        if (!m_verifier.empty()) out += ", " + field("oauth_verifier", m_verifier);
    }
    out += ", " + field("oauth_signature_method", kSignatureMethod);
    // The signature is Base64 and may hold "+", "/" and "=", which field percent-encodes like the
    // other values.
    out += ", " + field("oauth_signature", *sig);
    out += ", " + field("oauth_timestamp", m_timestamp);
    out += ", " + field("oauth_nonce", m_nonce);
    if (m_includesVersion) out += ", " + field("oauth_version", "1.0");
    for (const auto& [name, value] : m_extra) out += ", " + field(name, value);
    return out;
}

// Call this last: a later change to the method, URL or form body leaves the header signing a
// request that is no longer the one sent.
bool OAuthSigner::prepare(UrlRequest& request) const {
    auto header = authorizationHeader(request);
    if (!header) return false;
    request.headers.set("Authorization", *header);
    return true;
}

}  // namespace kit
