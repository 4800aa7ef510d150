#include "tools/sandbox/OAuth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace sandbox::oauth {

namespace {

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> field(const Params& params, std::string_view name) {
    for (const auto& [n, v] : params) {
        if (n == name) return v;
    }
    return std::nullopt;
}

Verdict refuse(int status, int code, std::string message) {
    Verdict v;
    v.status = status;
    v.code = code;
    v.message = std::move(message);
    return v;
}

}  // namespace

std::string encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string decode(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Params parseForm(std::string_view text, bool plusAsSpace) {
    Params out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(decode(part, plusAsSpace), "");
            } else {
                out.emplace_back(decode(part.substr(0, eq), plusAsSpace), decode(part.substr(eq + 1), plusAsSpace));
            }
        }
        start = end + 1;
    }
    return out;
}

Params parseAuthorization(std::string_view header) {
    Params out;
    std::string text = trimmed(header);
    if (text.size() < 6) return out;
    std::string scheme = text.substr(0, 5);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "oauth" || !std::isspace(static_cast<unsigned char>(text[5]))) return out;
    std::string_view rest = std::string_view(text).substr(6);
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ',' || std::isspace(static_cast<unsigned char>(rest[i])))) ++i;
        size_t eq = rest.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string name = trimmed(rest.substr(i, eq - i));
        size_t j = eq + 1;
        std::string value;
        if (j < rest.size() && rest[j] == '"') {
            size_t close = rest.find('"', j + 1);
            if (close == std::string_view::npos) close = rest.size();
            value = std::string(rest.substr(j + 1, close - j - 1));
            i = close + 1;
        } else {
            size_t comma = rest.find(',', j);
            if (comma == std::string_view::npos) comma = rest.size();
            value = trimmed(rest.substr(j, comma - j));
            i = comma;
        }
        out.emplace_back(decode(name, false), decode(value, false));
    }
    return out;
}

std::string baseString(std::string_view method, std::string_view baseUrl, const Params& params) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(params.size());
    for (const auto& [name, value] : params) {
        if (name == "realm" || name == "oauth_signature") continue;
        encoded.emplace_back(encode(name), encode(value));
    }
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [name, value] : encoded) {
        if (!joined.empty()) joined += '&';
        joined += name;
        joined += '=';
        joined += value;
    }
    std::string upper(method);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper + "&" + encode(baseUrl) + "&" + encode(joined);
}

std::string sign(std::string_view baseString, std::string_view consumerSecret, std::string_view tokenSecret) {
    const std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(baseString.data()),
         baseString.size(), digest, &length);
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string authorizationHeader(std::string_view method, std::string_view baseUrl, const Params& requestParams,
                                const std::string& consumerKey, const std::string& consumerSecret,
                                const std::string& token, const std::string& tokenSecret, const std::string& timestamp,
                                const std::string& nonce, const Params& moreProtocol) {
    Params protocol = {{"oauth_consumer_key", consumerKey},
                       {"oauth_nonce", nonce},
                       {"oauth_signature_method", "HMAC-SHA1"},
                       {"oauth_timestamp", timestamp},
                       {"oauth_version", "1.0"}};
    protocol.insert(protocol.end(), moreProtocol.begin(), moreProtocol.end());
    if (!token.empty()) protocol.emplace_back("oauth_token", token);
    Params all = requestParams;
    all.insert(all.end(), protocol.begin(), protocol.end());
    protocol.emplace_back("oauth_signature", sign(baseString(method, baseUrl, all), consumerSecret, tokenSecret));
    std::string out = "OAuth ";
    for (size_t i = 0; i < protocol.size(); ++i) {
        if (i) out += ", ";
        out += protocol[i].first + "=\"" + encode(protocol[i].second) + "\"";
    }
    return out;
}

Verdict verify(const SignedRequest& request, const SecretLookup& consumerSecret, const SecretLookup& tokenSecret,
               double now, bool requireToken) {
    Params query = parseForm(request.rawQuery);
    Params form = parseForm(request.formBody);
    // The protocol parameters travel in the header, or else in the query or the form body.
    Params protocol = parseAuthorization(request.authorization);
    bool inHeader = !protocol.empty();
    if (!inHeader) {
        for (const Params* source : {&query, &form}) {
            for (const auto& [n, v] : *source) {
                if (n.starts_with("oauth_")) protocol.emplace_back(n, v);
            }
        }
    }
    auto signature = field(protocol, "oauth_signature");
    auto key = field(protocol, "oauth_consumer_key");
    if (!signature || !key) return refuse(400, 215, "Bad Authentication data.");
    if (field(protocol, "oauth_signature_method").value_or("") != "HMAC-SHA1") {
        return refuse(401, 32, "Could not authenticate you.");
    }
    auto consumer = consumerSecret(*key);
    if (!consumer) return refuse(401, 32, "Could not authenticate you.");
    const std::string token = field(protocol, "oauth_token").value_or("");
    std::optional<std::string> secret = std::string();
    if (!token.empty()) secret = tokenSecret(token);
    if (!secret || (requireToken && token.empty())) return refuse(401, 89, "Invalid or expired token.");
    const std::string stamp = field(protocol, "oauth_timestamp").value_or("");
    char* end = nullptr;
    const double when = std::strtod(stamp.c_str(), &end);
    if (stamp.empty() || *end != '\0' || std::fabs(when - now) > 300) {
        return refuse(401, 135, "Timestamp out of bounds.");
    }

    Params all = query;
    all.insert(all.end(), form.begin(), form.end());
    if (inHeader) all.insert(all.end(), protocol.begin(), protocol.end());
    const std::string expected = sign(baseString(request.method, request.baseUrl, all), *consumer, *secret);
    if (expected != *signature) return refuse(401, 32, "Could not authenticate you.");

    Verdict v;
    v.ok = true;
    v.status = 200;
    v.code = 0;
    v.consumerKey = *key;
    v.token = token;
    v.verifier = field(protocol, "oauth_verifier").value_or("");
    v.callback = field(protocol, "oauth_callback").value_or("");
    return v;
}

}  // namespace sandbox::oauth
