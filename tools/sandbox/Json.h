#pragma once
// A small JSON writer for the sandbox's replies. Pages of 200 tweets are assembled from stored
// fragments by concatenation, which keeps a page well inside a few milliseconds.
#include <cstdint>
#include <string>
#include <string_view>

namespace sandbox::json {

// The text as a JSON string literal, quotes included. "/" is escaped as the service does.
inline std::string quote(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
    return out;
}

// Builds one object member by member; values are raw JSON text.
class Object {
public:
    Object& raw(std::string_view key, std::string_view value) {
        m_text += m_text.size() > 1 ? "," : "";
        m_text += quote(key);
        m_text += ':';
        m_text += value;
        return *this;
    }
    Object& str(std::string_view key, std::string_view value) { return raw(key, quote(value)); }
    Object& num(std::string_view key, int64_t value) { return raw(key, std::to_string(value)); }
    Object& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    Object& null(std::string_view key) { return raw(key, "null"); }
    // A decimal id both as a number and as "<key>_str".
    Object& id(std::string_view key, int64_t value) {
        num(key, value);
        return str(std::string(key) + "_str", std::to_string(value));
    }
    std::string done() { return m_text + "}"; }

private:
    std::string m_text = "{";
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
