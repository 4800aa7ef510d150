#pragma once
// Small pieces the JSON readers share: tolerant field reads (a missing, null or wrongly typed value reads
// as nothing), HTML unescaping, code-point offsets, and reading a reply whose bytes may be broken.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/foundation/Json.h"
#include "kit/foundation/Text.h"
#include "model/NSStringUtils.h"

namespace QMBRJSONReading {

inline std::string unescaped(std::string_view s) {
    // Most fields hold no entity at all; skip the copy through the decoder for them.
    if (s.find('&') == std::string_view::npos) return std::string(s);
    return NSStringUtils::unescapeHTML(s);
}

inline std::string asciiLowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// Every occurrence replaced, in one pass (a replacement is not searched again).
inline void replaceAll(std::string& text, std::string_view what, std::string_view by) {
    if (what.empty() || text.find(what) == std::string::npos) return;
    if (what.size() == by.size()) {
        // Nothing moves ("_normal." to "_bigger." in every avatar): written over in place.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            text.replace(at, what.size(), by);
        return;
    }
    std::string out;
    size_t copied = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, copied)) {
        out.append(text, copied, at - copied);
        out.append(by);
        copied = at + what.size();
    }
    out.append(text, copied);
    text = std::move(out);
}

// An identifier as text: the string as sent, or the digits of a number sent in its place.
inline std::optional<std::string> idText(kit::JsonValue v) {
    if (auto s = v.getString()) return std::string(*s);
    if (v.isInt() || v.isUInt()) return v.numberAsText();
    return std::nullopt;
}

// A whole number as decimal text (counts); nothing for other kinds.
inline std::optional<std::string> numberText(kit::JsonValue v) {
    if (!v.isNumber()) return std::nullopt;
    return v.numberAsText();
}

// A 64-bit number; nothing for other kinds or values out of range.
inline std::optional<int64_t> int64Value(kit::JsonValue v) {
    if (auto i = v.getInt64()) return i;
    if (v.isDouble()) {
        const double d = *v.getDouble();
        if (d >= -9.2e18 && d <= 9.2e18) return int64_t(d);
    }
    return std::nullopt;
}

// A signed 64-bit id from its decimal text; nothing when the text is not a number that fits.
inline std::optional<int64_t> int64Id(kit::JsonValue v) {
    if (auto i = v.getInt64()) return i;
    auto s = v.getString();
    if (!s || s->empty()) return std::nullopt;
    int64_t out = 0;
    const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
    if (ec != std::errc() || end != s->data() + s->size()) return std::nullopt;
    return out;
}

// Any number as a 64-bit integer, out-of-range values clamped (indices: a clamped value is past any text).
inline int64_t clampedInt64(kit::JsonValue v) { return v.getInt64OrDefault(0); }

// Booleans, and the numbers and strings the platform reads as booleans; null and containers are skipped.
template <class F>
void setBool(kit::JsonValue v, F&& set) {
    if (v.isAbsentOrNull() || v.isArray() || v.isObject()) return;
    set(v.getBoolOrDefault());
}

// A number's plain decimal form: integers exactly, others in their shortest form that reads back the same.
inline std::optional<std::string> plainDecimal(kit::JsonValue v) {
    if (v.isInt() || v.isUInt()) return v.numberAsText();
    if (!v.isDouble()) return std::nullopt;
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v.getDouble());
    if (ec != std::errc()) return std::nullopt;
    return std::string(buf, end);
}

// The two numbers of a coordinates array, as text; nothing unless both are numbers.
inline std::optional<std::pair<std::string, std::string>> coordinatePair(kit::JsonValue v) {
    auto a = plainDecimal(v.at(0)), b = plainDecimal(v.at(1));
    if (!a || !b) return std::nullopt;
    return std::pair{std::move(*a), std::move(*b)};
}

// The byte offset after `count` code points of valid UTF-8, clamped to the end.
inline size_t byteOffsetOfCodePoint(std::string_view s, uint64_t count) {
    size_t i = 0;
    for (; i < s.size() && count > 0; --count) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    return i < s.size() ? i : s.size();
}

// Parses a reply, reading its bytes as UTF-8: invalid sequences are replaced with U+FFFD, never fatal.
inline std::optional<kit::JsonDocument> parseUtf8(std::string_view text) {
    if (auto doc = kit::Json::parse(text)) return std::move(*doc);
    if (kit::text::isValidUtf8(text)) return std::nullopt;
    if (auto doc = kit::Json::parse(kit::text::sanitize(text))) return std::move(*doc);
    return std::nullopt;
}

// Calls f with each object of a reply: the elements of an array, or the reply itself when it is one
// object. A page that does not parse whole is read element by element, so a broken element (or a page cut
// short) costs only that element.
template <class F>
void forEachElement(std::string_view text, F&& f) {
    auto visit = [&](kit::JsonValue root) {
        if (root.isArray()) {
            for (kit::JsonValue e : root.elements()) f(e);
        } else if (root.isObject()) {
            f(root);
        }
    };
    if (auto doc = kit::Json::parse(text)) return visit(doc->root());
    std::string clean;
    if (!kit::text::isValidUtf8(text)) {
        clean = kit::text::sanitize(text);
        text = clean;
        if (auto doc = kit::Json::parse(text)) return visit(doc->root());
    }
    auto pieces = kit::Json::parseArrayElements(text);
    if (!pieces) return;
    for (auto& piece : *pieces) {
        if (piece && piece->root().isObject()) f(piece->root());
    }
}

}  // namespace QMBRJSONReading
