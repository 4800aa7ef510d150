#pragma once
// Reading JSON into a document of cheap value views, and writing kit::Value as compact JSON.
//
// Reading runs on simdjson. The header does not include simdjson (its header costs about two
// seconds per file): a JsonValue reads the parsed document's tape directly, inline, which keeps
// a field walk as fast as simdjson's own accessors. The tape layout (one 64-bit word per value,
// its kind in the top byte) is simdjson's documented format; Json.cpp pins the version it was
// written against.
//
// Absent and null differ: looking up a missing key (or reading past an array's end, or into a
// value that is not a container) yields an Absent value; a JSON null yields Null.
#include <cstdint>
#include <cstring>
#include <expected>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit {

class JsonDocument;

namespace json_detail {
class JsonDocumentImpl;
// What a value view needs of its document; lives as long as the document.
struct Tape {
    const uint64_t* words = nullptr;
    const uint8_t* strings = nullptr;
    const JsonDocumentImpl* owner = nullptr;
};
inline char kindOf(uint64_t word) { return char(word >> 56); }
inline constexpr uint64_t kPayloadMask = 0x00FFFFFFFFFFFFFFull;
inline constexpr uint32_t kCountMask = 0xFFFFFF;
}  // namespace json_detail

enum class JsonType : uint8_t { Absent, Null, Bool, Int, UInt, Double, String, Array, Object };

struct JsonMember;
class JsonObjectRange;
class JsonArrayRange;

// A view of one value inside a JsonDocument; valid while the document lives. Copy freely.
class JsonValue {
public:
    JsonValue() = default;  // absent

    JsonType type() const {
        if (!m_tape) return JsonType::Absent;
        switch (json_detail::kindOf(word())) {
        case 'n': return JsonType::Null;
        case 't':
        case 'f': return JsonType::Bool;
        case 'l': return JsonType::Int;
        case 'u': return JsonType::UInt;
        case 'd': return JsonType::Double;
        case '"': return JsonType::String;
        case '[': return JsonType::Array;
        case '{': return JsonType::Object;
        default: return JsonType::Absent;
        }
    }
    bool isAbsent() const { return !m_tape; }
    bool isNull() const { return m_tape && kind() == 'n'; }
    // The usual question of a reader: is there anything here at all?
    bool isAbsentOrNull() const { return !m_tape || kind() == 'n'; }
    bool isBool() const { return m_tape && (kind() == 't' || kind() == 'f'); }
    // Int: fits int64. UInt: only integers above INT64_MAX (up to UINT64_MAX).
    bool isInt() const { return m_tape && kind() == 'l'; }
    bool isUInt() const { return m_tape && kind() == 'u'; }
    bool isDouble() const { return m_tape && kind() == 'd'; }
    bool isNumber() const { return m_tape && (kind() == 'l' || kind() == 'u' || kind() == 'd'); }
    bool isString() const { return m_tape && kind() == '"'; }
    bool isArray() const { return m_tape && kind() == '['; }
    bool isObject() const { return m_tape && kind() == '{'; }

    // Exact reads: nullopt unless the value is of that kind and fits.
    std::optional<bool> getBool() const {
        if (!m_tape) return std::nullopt;
        if (kind() == 't') return true;
        if (kind() == 'f') return false;
        return std::nullopt;
    }
    std::optional<int64_t> getInt64() const {
        if (!isInt()) return std::nullopt;
        return payload<int64_t>();
    }
    std::optional<uint64_t> getUInt64() const {
        if (isUInt()) return payload<uint64_t>();
        if (isInt() && payload<int64_t>() >= 0) return uint64_t(payload<int64_t>());
        return std::nullopt;
    }
    // Any number, converted.
    std::optional<double> getDouble() const {
        if (!m_tape) return std::nullopt;
        switch (kind()) {
        case 'd': return payload<double>();
        case 'l': return double(payload<int64_t>());
        case 'u': return double(payload<uint64_t>());
        default: return std::nullopt;
        }
    }
    std::optional<std::string_view> getString() const {
        if (!isString()) return std::nullopt;
        return stringView();
    }

    // Lenient reads in the manner of the platform's number and string objects. Numbers convert
    // among themselves (doubles truncate, out-of-range values clamp), booleans read as 0/1, a
    // string reads as its leading decimal number, 0 when it has none (so "id_str" gives the id).
    // Absent, null, arrays and objects give the fallback.
    int64_t getInt64OrDefault(int64_t fallback = 0) const {
        if (isInt()) return payload<int64_t>();
        return lenientInt64(fallback);
    }
    double getDoubleOrDefault(double fallback = 0.0) const;
    // Booleans as they are; numbers are true when non-zero; strings as the platform reads them
    // (a leading Y, y, T or t, or a non-zero leading number, is true).
    bool getBoolOrDefault(bool fallback = false) const;
    // Strings only: a number is not turned into text here (see numberAsText).
    std::string_view getStringOrDefault(std::string_view fallback = {}) const {
        if (isString()) return stringView();
        return fallback;
    }

    // The number as written: exact digits for integers of any size (ids beyond 64 bits keep
    // every digit), the original text for other numbers. Empty for non-numbers.
    std::string numberAsText() const;

    // Object member; Absent when missing or when this is not an object. Keys compare bytewise
    // after unescaping. With duplicate keys the first wins.
    JsonValue operator[](std::string_view key) const {
        if (!isObject()) return {};
        const uint32_t end = endIndex();
        for (uint32_t i = m_index + 1; i < end;) {
            if (keyEquals(i, key)) return JsonValue(m_tape, i + 1);
            i = after(i + 1);
        }
        return {};
    }
    bool contains(std::string_view key) const { return !(*this)[key].isAbsent(); }
    // Array element; Absent past the end or when this is not an array.
    JsonValue at(size_t index) const {
        if (!isArray()) return {};
        const uint32_t end = endIndex();
        for (uint32_t i = m_index + 1; i < end; i = after(i)) {
            if (index-- == 0) return JsonValue(m_tape, i);
        }
        return {};
    }
    // Elements of an array or members of an object; 0 otherwise.
    size_t size() const;

    // Members in document order (empty for non-objects); elements in order (empty for non-arrays).
    JsonObjectRange members() const;
    JsonArrayRange elements() const;

    // A tree copy: Int for Int, Double for Double and for integers above INT64_MAX (which
    // kit::Value cannot hold exactly), Null for null and absent. With duplicate keys the first wins, as in lookup.
    kit::Value toValue() const;

    // The same value of the same document.
    bool operator==(const JsonValue& o) const { return m_tape == o.m_tape && m_index == o.m_index; }

private:
    friend class JsonDocument;
    friend class JsonObjectRange;
    friend class JsonArrayRange;
    JsonValue(const json_detail::Tape* tape, uint32_t index) : m_tape(tape), m_index(index) {}

    uint64_t word() const { return m_tape->words[m_index]; }
    char kind() const { return json_detail::kindOf(word()); }
    template <class T>
    T payload() const {
        T v;
        std::memcpy(&v, &m_tape->words[m_index + 1], sizeof v);
        return v;
    }
    std::string_view stringAt(uint32_t index) const {
        const uint8_t* p = m_tape->strings + (m_tape->words[index] & json_detail::kPayloadMask);
        uint32_t len;
        std::memcpy(&len, p, sizeof len);
        return {reinterpret_cast<const char*>(p + sizeof len), len};
    }
    std::string_view stringView() const { return stringAt(m_index); }
    bool keyEquals(uint32_t index, std::string_view key) const {
        const uint8_t* p = m_tape->strings + (m_tape->words[index] & json_detail::kPayloadMask);
        uint32_t len;
        std::memcpy(&len, p, sizeof len);
        return len == key.size() && std::memcmp(p + sizeof len, key.data(), len) == 0;
    }
    // For a container: the index of its closing word.
    uint32_t endIndex() const { return uint32_t(word()) - 1; }
    // The index just past the value starting at `index`.
    uint32_t after(uint32_t index) const {
        const uint64_t w = m_tape->words[index];
        switch (json_detail::kindOf(w)) {
        case '{':
        case '[': return uint32_t(w);
        case 'l':
        case 'u':
        case 'd': return index + 2;
        default: return index + 1;
        }
    }
    int64_t lenientInt64(int64_t fallback) const;

    const json_detail::Tape* m_tape = nullptr;
    uint32_t m_index = 0;
};

struct JsonMember {
    std::string_view key;
    JsonValue value;
};

class JsonObjectRange {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JsonMember;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = JsonMember;
        iterator() = default;
        JsonMember operator*() const { return {m_owner.stringAt(m_index), JsonValue(m_owner.m_tape, m_index + 1)}; }
        iterator& operator++() {
            m_index = m_owner.after(m_index + 1);
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return m_index == o.m_index; }

    private:
        friend class JsonObjectRange;
        iterator(JsonValue owner, uint32_t index) : m_owner(owner), m_index(index) {}
        JsonValue m_owner;
        uint32_t m_index = 0;
    };
    iterator begin() const { return m_object.isObject() ? iterator(m_object, m_object.m_index + 1) : iterator(); }
    iterator end() const { return m_object.isObject() ? iterator(m_object, m_object.endIndex()) : iterator(); }
    bool empty() const { return begin() == end(); }

private:
    friend class JsonValue;
    explicit JsonObjectRange(JsonValue object) : m_object(object) {}
    JsonValue m_object;
};

class JsonArrayRange {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JsonValue;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = JsonValue;
        iterator() = default;
        JsonValue operator*() const { return JsonValue(m_owner.m_tape, m_index); }
        iterator& operator++() {
            m_index = m_owner.after(m_index);
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return m_index == o.m_index; }

    private:
        friend class JsonArrayRange;
        iterator(JsonValue owner, uint32_t index) : m_owner(owner), m_index(index) {}
        JsonValue m_owner;
        uint32_t m_index = 0;
    };
    iterator begin() const { return m_array.isArray() ? iterator(m_array, m_array.m_index + 1) : iterator(); }
    iterator end() const { return m_array.isArray() ? iterator(m_array, m_array.endIndex()) : iterator(); }
    bool empty() const { return begin() == end(); }

private:
    friend class JsonValue;
    explicit JsonArrayRange(JsonValue array) : m_array(array) {}
    JsonValue m_array;
};

inline JsonObjectRange JsonValue::members() const { return JsonObjectRange(*this); }
inline JsonArrayRange JsonValue::elements() const { return JsonArrayRange(*this); }

struct JsonError {
    std::string message;
};

// A parsed document. Owns the parsed data (and a copy of the text); move-only. Values taken
// from it stay valid across moves and die with it. Safe to read from several threads.
class JsonDocument {
public:
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    JsonValue root() const&;
    // Shorthand on the root.
    JsonValue operator[](std::string_view key) const& { return root()[key]; }
    // A view of a temporary document would dangle at once.
    JsonValue root() const&& = delete;
    JsonValue operator[](std::string_view key) const&& = delete;

private:
    friend struct Json;
    explicit JsonDocument(std::unique_ptr<json_detail::JsonDocumentImpl> impl);
    std::unique_ptr<json_detail::JsonDocumentImpl> m_impl;
};

struct JsonParseOptions {
    // A lone surrogate escape ("\ud83d" without its partner), as truncated emoji in tweets
    // produce, is rewritten to U+FFFD so the rest of the document survives. Valid documents
    // never pay for this: the repair only runs after a failed parse.
    bool repairLoneSurrogates = true;
};

struct Json {
    // Parses one JSON text (any value at the top, surrounding whitespace allowed). Integers
    // beyond 64 bits are accepted as doubles that keep their digits for numberAsText.
    // Invalid, truncated or empty input gives an error with a readable message.
    static std::expected<JsonDocument, JsonError> parse(std::string_view text, JsonParseOptions options = {});

    // For a page whose whole parse failed: splits a top-level array into its elements with a
    // string-aware bracket scan and parses each alone, so one broken element costs only itself.
    // A page cut short yields its complete elements and an error for the cut one. Error only
    // when the text does not start with an array.
    static std::expected<std::vector<std::expected<JsonDocument, JsonError>>, JsonError> parseArrayElements(
        std::string_view text, JsonParseOptions options = {});
    // The raw text of each top-level element of an array (the scan parseArrayElements uses).
    static std::optional<std::vector<std::string_view>> splitTopLevelArray(std::string_view text);

    // Rewrites lone surrogate escapes inside strings to \ufffd in place (same length).
    // Returns how many were rewritten.
    static size_t repairLoneSurrogates(std::string& text);

    // Compact JSON: dictionary keys in the dictionary's order, integers exact, doubles in the
    // shortest form that reads back the same, strings escaped with non-ASCII kept as UTF-8
    // (invalid UTF-8 becomes U+FFFD). Data, dates, objects and non-finite doubles have no JSON
    // form and give an error.
    static std::expected<std::string, JsonError> write(const kit::Value& value);
};

}  // namespace kit
