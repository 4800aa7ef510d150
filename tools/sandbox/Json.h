#pragma once
// A small JSON writer for the sandbox's replies. A page of 200 tweets is written into one buffer
// from stored fragments (users' JSON is kept), which keeps a page well inside a few milliseconds.
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace sandbox::json {

// Appends the text as a JSON string literal, quotes included. "/" is escaped as the service does.
inline void quoteInto(std::string& out, std::string_view s) {
    // Which bytes need an escape: control characters, '"', '\\' and '/'.
    static constexpr auto kEscaped = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = true;
        table['"'] = table['\\'] = table['/'] = true;
        return table;
    }();
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    size_t plain = 0;  // runs that need no escape are appended whole
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!kEscaped[c]) continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out.push_back('"');
}

// The text as a JSON string literal.
inline std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    quoteInto(out, s);
    return out;
}

// Builds one object member by member; values are raw JSON text. Either into a string of its own
// (done()), or appended straight to a caller's buffer (close()), which is how a page of tweets
// is written: one buffer, no object copied into its parent.
class Object {
public:
    Object() : m_out(&m_own) { m_own = "{"; }
    explicit Object(std::string& out) : m_out(&out) { out += '{'; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Starts a member; the caller appends its value to the buffer it returns.
    std::string& member(std::string_view key) {
        if (!m_first) *m_out += ',';
        m_first = false;
        quoteInto(*m_out, key);
        *m_out += ':';
        return *m_out;
    }
    Object& raw(std::string_view key, std::string_view value) {
        member(key) += value;
        return *this;
    }
    Object& str(std::string_view key, std::string_view value) {
        quoteInto(member(key), value);
        return *this;
    }
    Object& num(std::string_view key, int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        member(key).append(digits, end);
        return *this;
    }
    Object& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    Object& null(std::string_view key) { return raw(key, "null"); }
    // A decimal id both as a number and as "<key>_str".
    Object& id(std::string_view key, int64_t value) {
        num(key, value);
        return str(std::string(key) + "_str", std::to_string(value));
    }
    std::string done() { return m_own + "}"; }
    void close() { *m_out += '}'; }

private:
    std::string m_own;
    std::string* m_out;
    bool m_first = true;
};

// Joins raw JSON values into an array.
template <class Range>
std::string array(const Range& items) {
    std::string out = "[";
    for (const auto& item : items) {
        if (out.size() > 1) out += ',';
        out += item;
    }
    return out + "]";
}

inline std::string error(int code, std::string_view message) {
    return "{\"errors\":[{\"code\":" + std::to_string(code) + ",\"message\":" + quote(message) + "}]}";
}

}  // namespace sandbox::json
