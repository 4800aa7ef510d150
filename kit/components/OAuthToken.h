#pragma once
// An OAuth 1.0a token: the key and secret pair of a request or access token.
#include <string>

namespace kit {

struct OAuthToken {
    std::string key;
    std::string secret;

    // A token is usable only when both halves are present.
    bool isComplete() const { return !key.empty() && !secret.empty(); }
    bool operator==(const OAuthToken&) const = default;
};

}  // namespace kit
