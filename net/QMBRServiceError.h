#pragma once
// What the Twitter service says when it refuses a request: {"errors":[{"code":187,"message":"Status is a
// duplicate."}]}, or the older {"error":"..."}. Some refusals come with status 200 (a media id that
// failed validation), so readers ask before they take a reply for a result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Date.h"
#include "kit/foundation/Json.h"
#include "net/QMBRTwitterJSONReading.h"

struct QMBRServiceError {
    int32_t code = 0;     // the first error's code; 0 when the service gave none
    std::string message;  // the service's messages, joined by a blank; may be empty

    // The error the reply body carries, or nothing when it carries none (a result, an empty body,
    // an HTML error page).
    static std::optional<QMBRServiceError> read(std::string_view body);
    static std::optional<QMBRServiceError> read(kit::JsonValue root);

    // The service no longer accepts this account's sign-in (invalid or expired token, bad
    // authentication data, could not authenticate): only signing in again helps.
    bool needsSignIn() const { return code == 32 || code == 89 || code == 215; }
    // The rate limit of this resource is spent.
    bool rateLimited() const { return code == 88; }

    // What to tell the user of a refused request: the service's own words where it gave some, with
    // the advice to sign in again when only that helps; a spent rate limit with the limit and when it
    // resets (the reply's headers); `fallback` where the service said nothing of use.
    static std::string userText(int32_t status, const std::optional<QMBRServiceError>& said, int32_t rateLimit,
                                const std::optional<kit::Date>& rateLimitReset, const std::string& fallback);
};

inline std::optional<QMBRServiceError> QMBRServiceError::read(std::string_view body) {
    // Most replies are results: only an object can be an error, and its member must be named.
    size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || body[first] != '{') return std::nullopt;
    if (body.find("\"error") == std::string_view::npos) return std::nullopt;
    auto doc = QMBRJSONReading::parseUtf8(body);
    if (!doc) return std::nullopt;
    return read(doc->root());
}

inline std::optional<QMBRServiceError> QMBRServiceError::read(kit::JsonValue root) {
    if (!root.isObject()) return std::nullopt;
    if (kit::JsonValue errors = root["errors"]; errors.isArray()) {
        QMBRServiceError e;
        for (kit::JsonValue item : errors.elements()) {
            if (!item.isObject()) continue;
            if (e.code == 0) {
                if (auto c = QMBRJSONReading::int64Value(item["code"]); c && *c > 0 && *c <= INT32_MAX)
                    e.code = int32_t(*c);
            }
            if (auto m = item["message"].getString(); m && !m->empty()) {
                if (!e.message.empty()) e.message += ' ';
                e.message += QMBRJSONReading::unescaped(*m);
            }
        }
        return e;
    }
    if (auto m = root["error"].getString()) return QMBRServiceError{0, QMBRJSONReading::unescaped(*m)};
    return std::nullopt;
}
