#include "model/QMBRNumberUtils.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include "kit/foundation/Locale.h"

namespace {

// The leading integer of the text, as a string-to-number conversion reads it: blanks first, an
// optional sign, digits; anything else ends it, and no digits give 0. Saturates instead of
// overflowing.
long long leadingInteger(const std::string& text) {
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return v;
}

}  // namespace

namespace QMBRNumberUtils {

std::string commaSeparatedNumberFormatter(const std::string& count) {
    const long long v = leadingInteger(count);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(kit::currentLocale().c_str()), status));
    if (U_FAILURE(status) || !format) return std::to_string(v);
    icu::UnicodeString out;
    format->format(static_cast<int64_t>(v), out);
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::string suffixNumber(const std::optional<std::string>& count) {
    if (!count) return "";
    const long long v = leadingInteger(*count);
    const std::string sign = v < 0 ? "-" : "";
    // |LLONG_MIN| does not fit: take it as unsigned.
    const unsigned long long m = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    if (m <= 999) return sign + std::to_string(m);
    static constexpr const char* kSuffixes[] = {"", "k", "m", "g", "t", "p", "e"};
    int e = static_cast<int>(std::log10(static_cast<double>(m)) / 3);
    if (e > 6) e = 6;
    if (e < 1) e = 1;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.1f%s", sign.c_str(), static_cast<double>(m) / std::pow(1000.0, e), kSuffixes[e]);
    return buffer;
}

}  // namespace QMBRNumberUtils
