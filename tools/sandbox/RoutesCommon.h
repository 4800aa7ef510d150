#pragma once
// What the route tables share: paging parameters, finding the user a request names, and the
// service's usual errors.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "tools/sandbox/Json.h"
#include "tools/sandbox/Render.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace sandbox {

inline Page pageOf(const Request& r, int32_t fallback = 20, int32_t most = 200) {
    Page p;
    p.count = static_cast<int32_t>(std::clamp<int64_t>(r.integer("count", fallback), 1, most));
    p.sinceId = std::max<int64_t>(0, r.integer("since_id", 0));
    p.maxId = std::max<int64_t>(0, r.integer("max_id", 0));
    return p;
}

// tweet_mode=extended gives full_text; the older form cuts long texts.
inline bool extendedOf(const Request& r) { return r.param("tweet_mode") == "extended"; }

// Text for an HTML or XML page: what a request or the store names is shown, never read as markup.
inline std::string markupEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The user named by user_id or screen_name (or the given prefix's forms); the caller when
// neither is present and `selfByDefault`.
inline std::optional<User> namedUser(Sandbox& s, const Request& r, bool selfByDefault = true,
                                     const std::string& prefix = "") {
    if (r.has(prefix + "user_id")) return s.store().user(r.integer(prefix + "user_id"));
    if (r.has(prefix + "screen_name")) return s.store().userByName(r.param(prefix + "screen_name"));
    if (r.has(prefix + "id")) return s.store().user(r.integer(prefix + "id"));
    if (selfByDefault) return s.store().user(r.userId);
    return std::nullopt;
}

// Letters and digits from a secure random source, one a byte: tokens, verifiers, codes.
std::string randomText(size_t bytes);
// Decodes base64 text (white space allowed, as form fields carry it); empty when it is not base64.
std::string base64Decode(const std::string& text);
// &, < and > as entities, as the service stores tweet text; with `quotes`, " too, for HTML
// attribute values.
std::string escapeMarkup(const std::string& text, bool quotes);

inline Response userNotFound() { return Response::error(404, 50, "User not found."); }
inline Response statusNotFound() { return Response::error(404, 144, "No status found with that ID."); }
inline Response missing(const std::string& name) {
    return Response::error(400, 38, name + " parameter is missing.");
}

// {"users":[...]} style pages with cursors (a cursor is an offset here).
inline std::string cursored(const std::string& key, const std::vector<std::string>& items, int64_t cursor, size_t total,
                            size_t count) {
    const int64_t next = static_cast<size_t>(std::max<int64_t>(cursor, 0)) + count < total
                             ? std::max<int64_t>(cursor, 0) + static_cast<int64_t>(count)
                             : 0;
    const int64_t previous = cursor > 0 ? -std::max<int64_t>(cursor, 1) : 0;
    return json::Object()
        .raw(key, json::array(items))
        .num("next_cursor", next)
        .str("next_cursor_str", std::to_string(next))
        .num("previous_cursor", previous)
        .str("previous_cursor_str", std::to_string(previous))
        .done();
}

}  // namespace sandbox
