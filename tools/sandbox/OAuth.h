#pragma once
// OAuth 1.0a as the service checks it: the protocol parameters from the Authorization header, the
// query or a form body; the signature base string; HMAC-SHA1; and the verdict a request gets.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sandbox::oauth {

using Params = std::vector<std::pair<std::string, std::string>>;

// Percent-encoding of RFC 3986's unreserved set, upper-case hex.
std::string encode(std::string_view text);
// Percent-decoding; a '%' not followed by two hex digits stays as it is.
std::string decode(std::string_view text, bool plusAsSpace);
// "a=1&b=2" decoded, in order.
Params parseForm(std::string_view text, bool plusAsSpace = true);
// The fields of an "OAuth k="v", ..." header, decoded; empty when the scheme is not OAuth.
Params parseAuthorization(std::string_view header);

// METHOD&encoded-base-url&encoded-normalised-parameters. `params` holds every parameter that is
// signed (query, form body, protocol parameters) decoded; realm and oauth_signature are skipped.
std::string baseString(std::string_view method, std::string_view baseUrl, const Params& params);
// Base64 of HMAC-SHA1 keyed with encode(consumerSecret)&encode(tokenSecret).
std::string sign(std::string_view baseString, std::string_view consumerSecret, std::string_view tokenSecret);
// An Authorization header for a request (for tests and the benchmark).
std::string authorizationHeader(std::string_view method, std::string_view baseUrl, const Params& requestParams,
                                const std::string& consumerKey, const std::string& consumerSecret,
                                const std::string& token, const std::string& tokenSecret, const std::string& timestamp,
                                const std::string& nonce, const Params& moreProtocol = {});

// What is known of one request.
struct SignedRequest {
    std::string method;
    std::string baseUrl;       // scheme://host[:port]/path, as signed
    std::string rawQuery;      // after '?', still encoded
    std::string formBody;      // an application/x-www-form-urlencoded body, else empty
    std::string authorization; // the Authorization header (or the Echo credentials header)
};

struct Verdict {
    bool ok = false;
    int status = 401;
    int code = 32;  // the service's error code
    std::string message;
    std::string consumerKey, token, verifier, callback;
};

// Secrets by key; nullopt for an unknown one.
using SecretLookup = std::function<std::optional<std::string>(const std::string&)>;

// Checks the signature. `tokenSecret` is asked only when the request names a token; with
// `requireToken` a request without one is refused. A timestamp more than 300 s from `now` is
// refused.
Verdict verify(const SignedRequest& request, const SecretLookup& consumerSecret, const SecretLookup& tokenSecret,
               double now, bool requireToken);

}  // namespace sandbox::oauth
