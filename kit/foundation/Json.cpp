/*
 * Turns JSON text into documents backed by simdjson and writes kit::Value trees through nlohmann.
 * Parsing borrows a state object from a pool, copies the text into it and runs simdjson; if a
 * string or number is refused, a repaired copy gets one more run. The resulting JsonDocument owns
 * that state and gives it back to the pool when destroyed or assigned over. A JsonValue is only a
 * tape pointer and an index, so it must not be used after its document has let the state go.
 * Conversions to numbers, text or kit::Value read the tape on demand.
 */
#include "kit/foundation/Json.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

// JsonValue reads simdjson's tape itself (see Json.h); a new major version must be checked
// against that layout before it is let in.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3, "JsonValue reads the tape layout of simdjson 3");

namespace kit {

namespace json_detail {

// One parse's worth of state. Recycled through a small pool, because a simdjson parser keeps
// its buffers at their high-water mark and reallocating ~10 MB for every page costs more than
// parsing it.
class JsonDocumentImpl {
public:
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> buffer;  // the text, followed by simdjson's padding
    size_t bufferCapacity = 0;
    size_t length = 0;
    // Where integers too large for 64 bits were given a ".0" so simdjson reads them as doubles.
    std::vector<size_t> widenedIntegers;
    // Holds raw pointers into the parser and to this object, so it is good only until the next
    // run, and the object must stay at one address, which is why it is passed around by
    // unique_ptr.
    Tape tape;

    std::string_view source() const { return {buffer.get(), length}; }

    // Replaces the previous text but leaves the old tape in place, so a run has to follow before
    // any value is read. The buffer only grows; its old content need not survive, so it is not
    // copied over.
    void load(std::string_view text) {
        const size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
        if (needed > bufferCapacity) {
            buffer.reset(new char[needed]);
            bufferCapacity = needed;
        }
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());
        std::memset(buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        length = text.size();
        widenedIntegers.clear();
    }

    // Exceptions become error codes here, so parse has a single failure path that also returns the
    // state to the pool.
    simdjson::error_code run() {
        try {
            simdjson::dom::element root;
            // The false tells simdjson that the padding is already there, so it reads this buffer
            // directly instead of making a padded copy.
            auto error = parser.parse(buffer.get(), length, false).get(root);
            if (error) return error;
            tape = Tape{parser.doc.tape.get(), parser.doc.string_buf.get(), this};
            return simdjson::SUCCESS;
        } catch (const std::bad_alloc&) {
            return simdjson::MEMALLOC;
        } catch (...) {
            return simdjson::UNEXPECTED_ERROR;
        }
    }
};

namespace {

constexpr size_t kPoolSize = 4;
// Compared with the buffer's capacity, padding included. One huge text would otherwise pin its
// memory in the pool for the life of the process.
constexpr size_t kLargestPooledText = 16u << 20;

struct Pool {
    std::mutex lock;
    std::vector<std::unique_ptr<JsonDocumentImpl>> free;
};

// Never destroyed, so documents that outlive static destruction can still hand theirs back.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

// A recycled object still holds its former text and widened offsets; load overwrites both. A new
// one is built after the lock is dropped, so other threads don't wait for it.
std::unique_ptr<JsonDocumentImpl> acquire() {
    {
        std::lock_guard guard(pool().lock);
        if (!pool().free.empty()) {
            auto impl = std::move(pool().free.back());
            pool().free.pop_back();
            return impl;
        }
    }
    return std::make_unique<JsonDocumentImpl>();
}

void release(std::unique_ptr<JsonDocumentImpl> impl) {
    // A moved-from document hands in null. Oversized state, or state that finds the pool full, is
    // simply freed when impl goes out of scope.
    if (!impl || impl->bufferCapacity > kLargestPooledText) return;
    impl->tape = Tape{};
    std::lock_guard guard(pool().lock);
    if (pool().free.size() < kPoolSize) pool().free.push_back(std::move(impl));
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipByteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

// From the opening quote at `i` to just past the closing one (or the end when unterminated).
size_t skipString(std::string_view text, size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Steps over the escaped character, so \" does not close the string. If the text ends
            // in a backslash, the index passes the end and the size is returned.
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

std::optional<unsigned> hex4(std::string_view text, size_t i) {
    if (i + 4 > text.size()) return std::nullopt;
    unsigned v = 0;
    for (size_t k = i; k < i + 4; ++k) {
        char c = text[k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
        else return std::nullopt;
    }
    return v;
}
bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Walks the strings of `text`, rewriting each lone surrogate escape's four digits to FFFD.
size_t repairSurrogatesInPlace(std::string& text) {
    size_t repaired = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] != 'u') {
                ++i;
                continue;
            }
            auto unit = hex4(text, i + 2);
            if (!unit) {
                // Malformed hex digits are left as they are, for simdjson to refuse.
                ++i;
                continue;
            }
            if (isHighSurrogate(*unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
                if (auto next = hex4(text, i + 8); next && isLowSurrogate(*next)) {
                    // A pair is twelve characters: eleven here and one from the loop. The single
                    // escape below is six, counted the same way.
                    i += 11;  // a proper pair
                    continue;
                }
            }
            if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) {
                text.replace(i + 2, 4, "FFFD");
                ++repaired;
            }
            i += 5;
        }
    }
    return repaired;
}

bool endsToken(char c) { return isSpace(c) || c == ',' || c == ':' || c == ']' || c == '}'; }

// Gives integers beyond 64 bits a ".0" so simdjson accepts them as doubles; their offsets go
// to `widened` so numberAsText can give the digits back as written.
std::string widenBigIntegers(std::string_view text, std::vector<size_t>& widened) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            size_t end = skipString(text, i);
            // Strings are copied whole, so long runs of digits inside them are never altered.
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            size_t end = i;
            while (end < text.size() && !endsToken(text[end])) ++end;
            std::string_view token = text.substr(i, end - i);
            // A token with a point or exponent is already a double to simdjson. For the rest, the
            // sign picks the range: 18446744073709551615 fits uint64_t and stays, while
            // 18446744073709551616 and -9223372036854775809 do not fit and get the suffix.
            const bool integral = token.find_first_of(".eE") == std::string_view::npos;
            bool tooBig = false;
            if (integral) {
                std::errc ec;
                if (token.starts_with('-')) {
                    int64_t v;
                    ec = std::from_chars(token.data(), token.data() + token.size(), v).ec;
                } else {
                    uint64_t v;
                    ec = std::from_chars(token.data(), token.data() + token.size(), v).ec;
                }
                tooBig = ec == std::errc::result_out_of_range;
            }
            // The offset is taken in the output, because that is the text the document will keep
            // as its source. Offsets are added in ascending order, which the binary search in
            // numberAsText relies on.
            if (tooBig) widened.push_back(out.size());
            out.append(token);
            if (tooBig) out.append(".0");
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

std::string describe(simdjson::error_code error) {
    const char* hint = "";
    switch (error) {
    case simdjson::EMPTY: return "invalid JSON: no value found (empty input)";
    case simdjson::TAPE_ERROR:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: hint = " (truncated input or misplaced brace, comma or key)"; break;
    case simdjson::UNCLOSED_STRING: hint = " (truncated input?)"; break;
    case simdjson::STRING_ERROR: hint = " (bad escape or lone surrogate)"; break;
    default: break;
    }
    return std::string("invalid JSON: ") + simdjson::error_message(error) + hint;
}

// The source text of the token at `ordinal`, counting tokens as the tape holds them:
// braces, brackets, keys, strings, numbers and literals, in document order.
std::string_view tokenAt(std::string_view src, size_t ordinal) {
    // In {"id":7} the ordinals are 0 for the opening brace, 1 for "id", 2 for 7 and 3 for the
    // closing brace. Commas and colons are passed over uncounted because the tape has no entry for
    // them.
    size_t i = skipByteOrderMark(src);
    size_t n = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (isSpace(c) || c == ',' || c == ':') {
            ++i;
            continue;
        }
        const size_t start = i;
        if (c == '"') {
            i = skipString(src, i);
        } else if (c == '{' || c == '}' || c == '[' || c == ']') {
            ++i;
        } else {
            while (i < src.size() && !endsToken(src[i])) ++i;
        }
        if (n++ == ordinal) return src.substr(start, i - start);
    }
    return {};
}

// Platform-style reading of a string's leading number: optional space and sign, then digits.
int64_t leadingInt64(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t magnitude = 0;
    bool digits = false, overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const unsigned d = unsigned(s[i] - '0');
        digits = true;
        // Tests whether magnitude * 10 + d would exceed 64 bits without computing it. Once that
        // happens the magnitude stays put and the flag decides the result, however many digits
        // follow.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
        else magnitude = magnitude * 10 + d;
    }
    if (!digits) return 0;
    // Out of range saturates, as the platform's reading does.
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
    // The lowest int64_t has a magnitude one above the limit, so it takes the saturating branch
    // and still comes out exact. Negating anything up to the limit cannot overflow.
    if (negative) return overflow || magnitude > limit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
    return overflow || magnitude > limit ? std::numeric_limits<int64_t>::max() : int64_t(magnitude);
}

double leadingDouble(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
    if (i < s.size() && s[i] == '+') ++i;
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    return r.ec == std::errc() || r.ec == std::errc::result_out_of_range ? v : 0.0;
}

// Casting a double outside the range of int64_t is undefined, so the ends are tested first. The
// upper literal rounds to 2^63, the first double that no longer fits, hence >= there. Fractions
// are cut toward zero: -2.9 gives -2.
int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

}  // namespace
}  // namespace json_detail

using json_detail::JsonDocumentImpl;

// ---- JsonValue ------------------------------------------------------------------------------

int64_t JsonValue::lenientInt64(int64_t fallback) const {
    switch (type()) {
    case JsonType::Int: return payload<int64_t>();
    // simdjson uses its unsigned kind only for integers above the int64_t maximum, so saturating
    // is the only possible answer.
    case JsonType::UInt: return std::numeric_limits<int64_t>::max();
    case JsonType::Double: return json_detail::clampToInt64(payload<double>());
    case JsonType::Bool: return kind() == 't' ? 1 : 0;
    case JsonType::String: return json_detail::leadingInt64(stringView());
    default: return fallback;
    }
}

// The fallback is for null, arrays and objects. A string without a leading number gives 0, not the
// fallback.
double JsonValue::getDoubleOrDefault(double fallback) const {
    if (auto d = getDouble()) return *d;
    if (isBool()) return kind() == 't' ? 1.0 : 0.0;
    if (isString()) return json_detail::leadingDouble(stringView());
    return fallback;
}

bool JsonValue::getBoolOrDefault(bool fallback) const {
    switch (type()) {
    case JsonType::Bool: return kind() == 't';
    case JsonType::Int:
    case JsonType::UInt:
    case JsonType::Double: return *getDouble() != 0.0;
    case JsonType::String: {
        std::string_view s = stringView();
        size_t i = s.find_first_not_of(" \t\n\r");
        if (i == std::string_view::npos) return false;
        // Only the first character that isn't white space is tested for a word, so "yes" and
        // "True" are true. Other strings go by their leading integer: "false" and "0.5" give false
        // and "-1" gives true, although the number 0.5 is true.
        const char c = s[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
        return json_detail::leadingInt64(s) != 0;
    }
    default: return fallback;
    }
}

std::string JsonValue::numberAsText() const {
    switch (type()) {
    case JsonType::Int: return std::to_string(payload<int64_t>());
    case JsonType::UInt: return std::to_string(payload<uint64_t>());
    case JsonType::Double: break;
    default: return {};
    }
    // The tape keeps no positions, but it holds one entry per source token in document
    // order, so the value's ordinal on the tape finds its token in the text.
    size_t ordinal = 0;
    // Word 0 of the tape is the root marker, so counting starts at 1. A number takes two words,
    // its tag and its payload, and other entries take one. In [5,1.5] the value 1.5 sits at index
    // 4: the walk goes 1, 2, 4 and ends with ordinal 2, its place after the bracket and the 5. The
    // cost grows with the value's position in the document.
    for (uint32_t i = 1; i < m_index; ++ordinal) {
        const char k = json_detail::kindOf(m_tape->words[i]);
        i += (k == 'l' || k == 'u' || k == 'd') ? 2 : 1;
    }
    const JsonDocumentImpl& doc = *m_tape->owner;
    const std::string_view src = doc.source();
    std::string_view token = json_detail::tokenAt(src, ordinal);
    const size_t offset = size_t(token.data() - src.data());
    // Only tokens that were widened lose their last two characters, so 18446744073709551616 comes
    // back without the added ".0" while a 1.0 in the original text stays "1.0".
    if (std::binary_search(doc.widenedIntegers.begin(), doc.widenedIntegers.end(), offset)) {
        token.remove_suffix(2);
    }
    return std::string(token);
}

size_t JsonValue::size() const {
    if (!isArray() && !isObject()) return 0;
    // The opening word carries the count above its low 32 bits, so a container below the limit is
    // sized without a walk.
    const uint32_t count = uint32_t(word() >> 32) & json_detail::kCountMask;
    if (count < json_detail::kCountMask) return count;
    // The tape's count saturates; count the long way.
    size_t n = 0;
    if (isArray()) {
        for ([[maybe_unused]] JsonValue v : elements()) ++n;
    } else {
        for ([[maybe_unused]] const JsonMember& m : members()) ++n;
    }
    return n;
}

kit::Value JsonValue::toValue() const {
    switch (type()) {
    case JsonType::Bool: return kit::Value(kind() == 't');
    case JsonType::Int: return kit::Value(payload<int64_t>());
    // A double cannot hold every integer this large: 18446744073709551615 becomes
    // 18446744073709551616. Use numberAsText where the digits matter.
    case JsonType::UInt: return kit::Value(double(payload<uint64_t>()));
    case JsonType::Double: return kit::Value(payload<double>());
    case JsonType::String: return kit::Value(stringView());
    case JsonType::Array: {
        kit::Value::Array out;
        out.reserve(size());
        for (JsonValue v : elements()) out.push_back(v.toValue());
        return kit::Value(std::move(out));
    }
    case JsonType::Object: {
        kit::Value::Dictionary out;
        // try_emplace keeps the first value when an object repeats a key.
        for (const JsonMember& m : members()) out.try_emplace(std::string(m.key), m.value.toValue());
        return kit::Value(std::move(out));
    }
    default: return kit::Value();
    }
}

// ---- JsonDocument ---------------------------------------------------------------------------

JsonDocument::JsonDocument(std::unique_ptr<JsonDocumentImpl> impl) : m_impl(std::move(impl)) {}
// Only the pointer moves, not the state it owns, so values taken from the source stay usable
// through the new document. The source is left without a state.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    // Without this test, self-assignment would release the document's own state. After a real
    // assignment, values of the old content are dead, since the next parse may reuse their
    // buffers.
    if (this != &other) {
        json_detail::release(std::move(m_impl));
        m_impl = std::move(other.m_impl);
    }
    return *this;
}
JsonDocument::~JsonDocument() { json_detail::release(std::move(m_impl)); }

JsonValue JsonDocument::root() const& {
    // A moved-from document gives a default value. Otherwise the top value is at index 1, just
    // after the root marker.
    if (!m_impl) return {};
    return JsonValue(&m_impl->tape, 1);
}

// ---- Json -----------------------------------------------------------------------------------

std::expected<JsonDocument, JsonError> Json::parse(std::string_view text, JsonParseOptions options) {
    auto impl = json_detail::acquire();
    impl->load(text);
    simdjson::error_code error = impl->run();
    if (error == simdjson::STRING_ERROR || error == simdjson::NUMBER_ERROR) {
        // Two faults simdjson refuses that the rest of the system can live with: lone
        // surrogates and integers beyond 64 bits. Fix both and try once more.
        std::string fixed(text);
        size_t repaired = options.repairLoneSurrogates ? json_detail::repairSurrogatesInPlace(fixed) : 0;
        std::vector<size_t> widened;
        // simdjson stops at its first error, so a text with a repaired surrogate may also hold an
        // oversized integer further on; widening now covers both in the single retry. The option
        // governs surrogates only, so integers are widened even when it is off.
        if (error == simdjson::NUMBER_ERROR || repaired > 0) fixed = json_detail::widenBigIntegers(fixed, widened);
        // If nothing was changed, a second run would fail the same way, so the first error stands.
        if (repaired > 0 || !widened.empty()) {
            impl->load(fixed);
            // Must follow load, which clears the list.
            impl->widenedIntegers = std::move(widened);
            error = impl->run();
        }
    }
    if (error) {
        json_detail::release(std::move(impl));
        return std::unexpected(JsonError{json_detail::describe(error)});
    }
    return JsonDocument(std::move(impl));
}

// The elements are views into text, which must outlive them. Nothing is validated: brackets are
// only counted, and whatever follows the closing bracket is ignored. [1,{"a":[2,3]},"x,y"] gives
// three elements, because the other commas lie inside a bracket or a string.
std::optional<std::vector<std::string_view>> Json::splitTopLevelArray(std::string_view text) {
    using json_detail::isSpace;
    size_t i = json_detail::skipByteOrderMark(text);
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '[') return std::nullopt;
    ++i;
    std::vector<std::string_view> elements;
    while (i < text.size()) {
        const size_t start = i;
        int depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = json_detail::skipString(text, i);
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // A closing bracket at depth 0 is the array's own, so it ends the last element.
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            ++i;
        }
        std::string_view element = text.substr(start, i - start);
        while (!element.empty() && isSpace(element.front())) element.remove_prefix(1);
        while (!element.empty() && isSpace(element.back())) element.remove_suffix(1);
        // Blank elements are dropped, so [] gives an empty list. An unclosed array still yields
        // the text of its last element.
        if (!element.empty()) elements.push_back(element);
        if (i >= text.size() || text[i] != ',') break;
        ++i;
    }
    return elements;
}

std::expected<std::vector<std::expected<JsonDocument, JsonError>>, JsonError> Json::parseArrayElements(
    std::string_view text, JsonParseOptions options) {
    auto parts = splitTopLevelArray(text);
    if (!parts) return std::unexpected(JsonError{"invalid JSON: expected an array at the top"});
    std::vector<std::expected<JsonDocument, JsonError>> out;
    out.reserve(parts->size());
    // Every element gets a document of its own, so a broken one becomes an error in its place and
    // the others remain usable. All of them hold their state at once, so a long array goes beyond
    // what the pool can supply.
    for (std::string_view part : *parts) out.push_back(parse(part, options));
    return out;
}

size_t Json::repairLoneSurrogates(std::string& text) { return json_detail::repairSurrogatesInPlace(text); }

// ---- Writing --------------------------------------------------------------------------------

namespace {

// Returns the error text, or nullopt on success. After an error, out may be partly filled and
// should be discarded; the first failing element ends the whole conversion.
std::optional<std::string> toNlohmann(const kit::Value& v, nlohmann::ordered_json& out) {
    using T = kit::Value::Type;
    switch (v.type()) {
    case T::Null: out = nullptr; return std::nullopt;
    case T::Bool: out = *v.getBool(); return std::nullopt;
    case T::Int: out = *v.getInt(); return std::nullopt;
    case T::Double: {
        const double d = *v.getDouble();
        // nlohmann would write such a number as null, so it is refused here instead of changing
        // silently.
        if (!std::isfinite(d)) return "a non-finite number has no JSON form";
        out = d;
        return std::nullopt;
    }
    case T::String: out = v.string(); return std::nullopt;
    case T::Array: {
        out = nlohmann::ordered_json::array();
        for (const kit::Value& e : v.array()) {
            nlohmann::ordered_json element;
            if (auto error = toNlohmann(e, element)) return error;
            out.push_back(std::move(element));
        }
        return std::nullopt;
    }
    case T::Dictionary: {
        out = nlohmann::ordered_json::object();
        for (const auto& [key, e] : v.dictionary()) {
            nlohmann::ordered_json element;
            if (auto error = toNlohmann(e, element)) return error;
            // ordered_json keeps insertion order, so keys are written in the order the dictionary
            // yields them.
            out[key] = std::move(element);
        }
        return std::nullopt;
    }
    case T::Data: return "data has no JSON form";
    case T::Date: return "a date has no JSON form";
    case T::Object: return "an object has no JSON form";
    }
    return "unknown value";
}

}  // namespace

std::expected<std::string, JsonError> Json::write(const kit::Value& value) {
    try {
        nlohmann::ordered_json tree;
        if (auto error = toNlohmann(value, tree)) return std::unexpected(JsonError{"cannot write JSON: " + *error});
        // An indent of -1 gives compact output on one line, and false leaves non-ASCII text as
        // UTF-8. With replace, invalid UTF-8 becomes U+FFFD; the default handler would throw and
        // fail the whole write.
        return tree.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return std::unexpected(JsonError{std::string("cannot write JSON: ") + e.what()});
    }
}

}  // namespace kit
