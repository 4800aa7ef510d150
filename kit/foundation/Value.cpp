/*
 * Reads a variant value in three ways: optional getters that answer nullopt on a mismatch, lenient
 * conversions that fall back to zero, false or empty text, and references into the held data. The
 * const reference readers fall back to shared constants, so a caller need not test the kind first.
 * The two mutable accessors instead replace the contents when the kind is wrong.
 */
#include "kit/foundation/Value.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kit {

namespace {
// One constant per type, built on first use, so the reference does not depend on the value that
// was asked.
template <class T>
const T& emptyOf() {
    static const T empty{};
    return empty;
}

// Casting a double outside the int64_t range is undefined, so both ends are tested first. The
// upper literal rounds to 2^63, one past the largest integer, hence >=; 1e19 gives the maximum.
// NaN fails both comparisons and needs its own test.
int64_t clampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}
}  // namespace

const Value& Value::null() {
    static const Value v;
    return v;
}

std::optional<bool> Value::getBool() const {
    if (auto* b = std::get_if<bool>(&m_v)) return *b;
    return std::nullopt;
}
std::optional<int64_t> Value::getInt() const {
    if (auto* i = std::get_if<int64_t>(&m_v)) return *i;
    return std::nullopt;
}
// An int is widened, so Int 3 gives 3.0, but a bool still gives nullopt.
std::optional<double> Value::getDouble() const {
    if (auto* d = std::get_if<double>(&m_v)) return *d;
    if (auto* i = std::get_if<int64_t>(&m_v)) return double(*i);
    return std::nullopt;
}
std::optional<std::string> Value::getString() const {
    if (auto* s = std::get_if<std::string>(&m_v)) return *s;
    return std::nullopt;
}
std::optional<kit::Date> Value::getDate() const {
    if (auto* d = std::get_if<kit::Date>(&m_v)) return *d;
    return std::nullopt;
}

bool Value::toBool() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(m_v);
    case Type::Int: return std::get<int64_t>(m_v) != 0;
    case Type::Double: return std::get<double>(m_v) != 0.0;
    case Type::String: {
        // Like the platform: "Y", "y", "T", "t" or a non-zero leading number read as YES.
        const auto& s = std::get<std::string>(m_v);
        size_t i = s.find_first_not_of(" \t\n");
        if (i == std::string::npos) return false;
        char c = s[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
        // Only the leading integer counts: "-5" is true, while "0.5" parses as 0 and is false,
        // unlike the double 0.5.
        return toInt() != 0;
    }
    default: return false;
    }
}

int64_t Value::toInt() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(m_v) ? 1 : 0;
    case Type::Int: return std::get<int64_t>(m_v);
    case Type::Double: return clampToInt64(std::get<double>(m_v));
    case Type::String: {
        const auto& s = std::get<std::string>(m_v);
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(s.c_str(), &end, 10);
        // strtoll leaves end at the start when it finds no digits, so "abc" gives 0, while "12abc"
        // gives 12.
        if (end == s.c_str()) return 0;
        return v;  // strtoll saturates on overflow, which is the sound reading
    }
    case Type::Date: return clampToInt64(std::get<kit::Date>(m_v).timeIntervalSince1970());
    default: return 0;
    }
}

double Value::toDouble() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(m_v) ? 1.0 : 0.0;
    case Type::Int: return double(std::get<int64_t>(m_v));
    case Type::Double: return std::get<double>(m_v);
    case Type::String: {
        const auto& s = std::get<std::string>(m_v);
        char* end = nullptr;
        // Takes the fractions and exponents that toInt stops at: "1e3" is 1000 here and 1 there.
        double v = std::strtod(s.c_str(), &end);
        return end == s.c_str() ? 0.0 : v;
    }
    case Type::Date: return std::get<kit::Date>(m_v).timeIntervalSince1970();
    default: return 0.0;
    }
}

std::string Value::toString() const {
    switch (type()) {
    case Type::String: return std::get<std::string>(m_v);
    case Type::Bool: return std::get<bool>(m_v) ? "1" : "0";
    case Type::Int: return std::to_string(std::get<int64_t>(m_v));
    case Type::Double: {
        double d = std::get<double>(m_v);
        // Whole numbers below 1e15 print as integers, 3.0 as "3"; the bound also keeps the cast in
        // range. The rest get 17 significant digits, enough to read back the same double, so 0.1
        // becomes "0.10000000000000001".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        return buf;
    }
    default: return {};
    }
}

const std::string& Value::string() const {
    if (auto* s = std::get_if<std::string>(&m_v)) return *s;
    return emptyOf<std::string>();
}
const Value::Data& Value::data() const {
    if (auto* d = std::get_if<Data>(&m_v)) return *d;
    return emptyOf<Data>();
}
const Value::Array& Value::array() const {
    if (auto* a = std::get_if<Array>(&m_v)) return *a;
    return emptyOf<Array>();
}
const Value::Dictionary& Value::dictionary() const {
    if (auto* d = std::get_if<Dictionary>(&m_v)) return *d;
    return emptyOf<Dictionary>();
}
Value::Array& Value::mutableArray() {
    // Another kind is discarded, not wrapped: the string "a" becomes an empty array.
    if (!isArray()) m_v = Array{};
    return std::get<Array>(m_v);
}
Value::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) m_v = Dictionary{};
    return std::get<Dictionary>(m_v);
}

// A wrong kind and a missing key both give the shared null, so v["a"]["b"] works when "a" is
// absent. A stored null reads the same; contains tells them apart.
const Value& Value::operator[](const std::string& key) const {
    auto* d = std::get_if<Dictionary>(&m_v);
    if (!d) return null();
    auto it = d->find(key);
    return it == d->end() ? null() : it->second;
}
bool Value::contains(const std::string& key) const {
    auto* d = std::get_if<Dictionary>(&m_v);
    return d && d->count(key);
}
const Value& Value::at(size_t i) const {
    auto* a = std::get_if<Array>(&m_v);
    if (!a || i >= a->size()) return null();
    return (*a)[i];
}
size_t Value::size() const {
    if (auto* a = std::get_if<Array>(&m_v)) return a->size();
    if (auto* d = std::get_if<Dictionary>(&m_v)) return d->size();
    return 0;
}
const void* Value::objectPointer() const {
    if (auto* o = std::get_if<Object>(&m_v)) return o->ptr.get();
    return nullptr;
}

}  // namespace kit
