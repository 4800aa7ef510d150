#include "kit/foundation/Text.h"

#include <charconv>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "kit/foundation/Locale.h"

namespace kit {
namespace {

// Decodes the code point at i and moves i past it; an ill-formed sequence gives U+FFFD and
// skips its maximal subpart.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int64_t>(s.size());
    auto pos = static_cast<int64_t>(i);
    UChar32 c;
    U8_NEXT(bytes, pos, length, c);
    i = static_cast<size_t>(pos);
    return c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c);
}

size_t unitsOf(char32_t c) { return c > 0xFFFF ? 2 : 1; }

void appendUtf8(std::string& out, char32_t c) {
    char buffer[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), n, 4, static_cast<UChar32>(c), error);
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(buffer, static_cast<size_t>(n));
}

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string fromUnicode(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Boundaries of the extended grapheme clusters of a UTF-16 text, starting with 0 and ending with its length.
std::vector<size_t> clusterBoundaries(const icu::UnicodeString& text) {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    std::vector<size_t> out;
    if (!iterator) {
        for (int32_t i = 0; i <= text.length(); i = text.moveIndex32(i, 1)) {
            out.push_back(static_cast<size_t>(i));
            if (i == text.length()) break;
        }
        return out;
    }
    iterator->setText(text);
    for (int32_t b = iterator->first(); b != icu::BreakIterator::DONE; b = iterator->next())
        out.push_back(static_cast<size_t>(b));
    iterator->setText(icu::UnicodeString());
    return out;
}

// A text reduced for comparison, one entry per folded code point, remembering which code point of
// the original produced it so that matches map back to UTF-16 ranges of the original.
struct Folded {
    std::u32string chars;
    std::vector<size_t> origin;      // index into starts for each folded char
    std::vector<size_t> starts;      // UTF-16 start of each original code point, then the length
    std::vector<bool> producedOutput;  // per original code point
};

Folded fold(std::string_view s, text::CompareOptions options) {
    Folded f;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = nextCodePoint(s, i);
        const size_t index = f.starts.size();
        f.starts.push_back(units);
        units += unitsOf(c);
        icu::UnicodeString piece(static_cast<UChar32>(c));
        if ((options & text::DiacriticInsensitive) && nfd && U_SUCCESS(status)) {
            UErrorCode normStatus = U_ZERO_ERROR;
            icu::UnicodeString decomposed = nfd->normalize(piece, normStatus);
            if (U_SUCCESS(normStatus)) piece = decomposed;
        }
        if (options & text::CaseInsensitive) piece.foldCase(U_FOLD_CASE_DEFAULT);
        bool produced = false;
        for (int32_t k = 0; k < piece.length(); k = piece.moveIndex32(k, 1)) {
            const UChar32 d = piece.char32At(k);
            if ((options & text::DiacriticInsensitive) && u_charType(d) == U_NON_SPACING_MARK) continue;
            f.chars.push_back(static_cast<char32_t>(d));
            f.origin.push_back(index);
            produced = true;
        }
        f.producedOutput.push_back(produced);
    }
    f.starts.push_back(units);
    return f;
}

struct ParsedDecimal {
    bool negative = false;
    std::string_view digits;  // without leading zeros; empty for zero
};

ParsedDecimal parseDecimal(std::string_view s) {
    size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < s.size() && isSpace(s[i])) ++i;
    ParsedDecimal p;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) p.negative = s[i++] == '-';
    while (i < s.size() && s[i] == '0') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    p.digits = s.substr(start, i - start);
    if (p.digits.empty()) p.negative = false;
    return p;
}

}  // namespace

namespace utf16 {

size_t length(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) n += unitsOf(nextCodePoint(utf8, i));
    return n;
}

std::u16string fromUtf8(std::string_view utf8) {
    // Never more units than bytes: four bytes make two units, and a broken sequence of one byte or
    // more makes one replacement character.
    std::u16string out(utf8.size(), u'\0');
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        // Eight ASCII bytes at a time.
        if (uint64_t word; i + 8 <= utf8.size()) {
            std::memcpy(&word, utf8.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                for (size_t k = 0; k < 8; ++k) out[n + k] = static_cast<char16_t>(static_cast<unsigned char>(utf8[i + k]));
                n += 8;
                i += 8;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out[n++] = static_cast<char16_t>(byte);
            ++i;
            continue;
        }
        const char32_t c = nextCodePoint(utf8, i);
        if (c > 0xFFFF) {
            out[n++] = static_cast<char16_t>(U16_LEAD(c));
            out[n++] = static_cast<char16_t>(U16_TRAIL(c));
        } else {
            out[n++] = static_cast<char16_t>(c);
        }
    }
    out.resize(n);
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (U16_IS_LEAD(u) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            appendUtf8(out, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(u, text[i + 1])));
            ++i;
        } else if (U16_IS_SURROGATE(u)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

size_t utf8Offset(std::string_view utf8, size_t utf16Offset) {
    size_t units = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t next = i;
        const size_t n = unitsOf(nextCodePoint(utf8, next));
        if (units + n > utf16Offset) break;
        units += n;
        i = next;
    }
    return i;
}

size_t utf16Offset(std::string_view utf8, size_t utf8Offset) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        if (i > utf8Offset) break;
        units += unitsOf(c);
    }
    return units;
}

std::string substring(std::string_view utf8, Range range) {
    const size_t start = utf8Offset(utf8, range.location);
    const size_t end = range.length > NotFound - range.location ? utf8.size() : utf8Offset(utf8, range.end());
    if (end <= start) return {};
    return text::sanitize(utf8.substr(start, end - start));
}

std::string substringFrom(std::string_view utf8, size_t location) {
    return text::sanitize(utf8.substr(utf8Offset(utf8, location)));
}

std::string substringTo(std::string_view utf8, size_t location) {
    return text::sanitize(utf8.substr(0, utf8Offset(utf8, location)));
}

std::vector<size_t> graphemeBoundaries(std::string_view utf8) { return clusterBoundaries(toUnicode(utf8)); }

size_t graphemeCount(std::string_view utf8) { return graphemeBoundaries(utf8).size() - 1; }

Range rangeOfComposedCharacterSequences(std::string_view utf8, Range range) {
    const auto bounds = graphemeBoundaries(utf8);
    const size_t total = bounds.back();
    const size_t location = std::min(range.location, total);
    const size_t end = range.length > total - location ? total : location + range.length;
    // The last boundary at or before location, and the first at or after end.
    const size_t start = *std::prev(std::upper_bound(bounds.begin(), bounds.end(), location));
    if (range.length == 0) return {start, 0};
    const size_t stop = *std::lower_bound(bounds.begin(), bounds.end(), end);
    return {start, stop - start};
}

Range rangeOfComposedCharacterSequenceAtIndex(std::string_view utf8, size_t index) {
    const auto bounds = graphemeBoundaries(utf8);
    if (index >= bounds.back()) return {bounds.back(), 0};
    auto after = std::upper_bound(bounds.begin(), bounds.end(), index);
    return {*std::prev(after), *after - *std::prev(after)};
}

}  // namespace utf16

namespace text {

bool isValidUtf8(std::string_view bytes) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int64_t>(bytes.size());
    int64_t i = 0;
    // Runs of ASCII eight bytes at a time.
    for (uint64_t word; i + 8 <= length; i += 8) {
        std::memcpy(&word, b + i, sizeof word);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < length) {
        UChar32 c;
        U8_NEXT(b, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string sanitize(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t i = 0; i < bytes.size();) appendUtf8(out, nextCodePoint(bytes, i));
    return out;
}

namespace {

void lowerAsciiInto(std::string& out, std::string_view s) {
    const size_t at = out.size();
    out.append(s);
    for (auto it = out.begin() + static_cast<std::ptrdiff_t>(at); it != out.end(); ++it) {
        if (*it >= 'A' && *it <= 'Z') *it = char(*it - 'A' + 'a');
    }
}

// The root locale's lower case of well-formed UTF-8, straight from UTF-8 to UTF-8.
bool caseMapInto(std::string& out, std::string_view s) {
    static const UCaseMap* const kRoot = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* map = ucasemap_open("", 0, &status);  // read-only from here on: safe on any thread
        return U_SUCCESS(status) ? map : nullptr;
    }();
    if (!kRoot) return false;
    const size_t at = out.size();
    out.resize(at + s.size() + s.size() / 2 + 8);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucasemap_utf8ToLower(kRoot, out.data() + at, static_cast<int32_t>(out.size() - at),
                                               s.data(), static_cast<int32_t>(s.size()), &status);
        if (U_SUCCESS(status)) {
            out.resize(at + static_cast<size_t>(n));
            return true;
        }
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        out.resize(at + static_cast<size_t>(n));
    }
    out.resize(at);
    return false;
}

// In the root locale, the full lower case of a text is each code point's simple lower case but for two
// characters: the capital dotted I (an "i" and a combining dot) and the capital sigma (final or not by its
// neighbours). Well-formed text without either is mapped here code point by code point; false (and `out`
// as it was) when one of them turns up.
bool lowerBySimpleMappingInto(std::string& out, std::string_view s) {
    const size_t start = out.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            int32_t end = i + 1;
            while (end < length && bytes[end] < 0x80) ++end;
            lowerAsciiInto(out, s.substr(static_cast<size_t>(i), static_cast<size_t>(end - i)));
            i = end;
            continue;
        }
        const int32_t begin = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || c == 0x0130 || c == 0x03A3) {
            out.resize(start);
            return false;
        }
        const UChar32 lower = u_tolower(c);
        if (lower == c) out.append(s.substr(static_cast<size_t>(begin), static_cast<size_t>(i - begin)));
        else appendUtf8(out, static_cast<char32_t>(lower));
    }
    return true;
}

}  // namespace

// ASCII by hand; other well-formed text code point by code point when it holds neither character whose
// lower case is not its simple mapping. Otherwise the one context the root locale's mapping looks at (a
// final sigma) never reaches across a space, so the ASCII words before the first and after the last
// character beyond ASCII are lowered by hand and only the span between goes through ICU, without a round
// trip through UTF-16. Broken bytes take the converting path, which replaces them as every other
// conversion here does.
std::string lowercase(std::string_view utf8) {
    const auto nonAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    const auto first = std::find_if(utf8.begin(), utf8.end(), nonAscii);
    std::string out;
    if (first == utf8.end()) {
        out.reserve(utf8.size());
        lowerAsciiInto(out, utf8);
        return out;
    }
    if (isValidUtf8(utf8)) {
        out.reserve(utf8.size() + 8);
        if (lowerBySimpleMappingInto(out, utf8)) return out;
        const auto last = std::find_if(utf8.rbegin(), utf8.rend(), nonAscii).base();
        const size_t begin = utf8.rfind(' ', static_cast<size_t>(first - utf8.begin())) + 1;  // npos + 1 == 0
        const size_t end = std::min(utf8.find(' ', static_cast<size_t>(last - utf8.begin())), utf8.size());
        lowerAsciiInto(out, utf8.substr(0, begin));
        if (caseMapInto(out, utf8.substr(begin, end - begin))) {
            lowerAsciiInto(out, utf8.substr(end));
            return out;
        }
    }
    return fromUnicode(toUnicode(utf8).toLower(icu::Locale::getRoot()));
}

std::string uppercase(std::string_view utf8) { return fromUnicode(toUnicode(utf8).toUpper(icu::Locale::getRoot())); }

std::strong_ordering compare(std::string_view a, std::string_view b, CompareOptions options) {
    if (options == Literal) {
        // Byte order of well-formed UTF-8 is code point order.
        const int r = sanitize(a).compare(sanitize(b));
        return r < 0 ? std::strong_ordering::less : r > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    const auto fa = fold(a, options).chars;
    const auto fb = fold(b, options).chars;
    return std::lexicographical_compare_three_way(fa.begin(), fa.end(), fb.begin(), fb.end());
}

bool equals(std::string_view a, std::string_view b, CompareOptions options) { return compare(a, b, options) == 0; }

bool hasPrefix(std::string_view text, std::string_view prefix, CompareOptions options) {
    const auto t = fold(text, options).chars;
    const auto p = fold(prefix, options).chars;
    return t.size() >= p.size() && std::equal(p.begin(), p.end(), t.begin());
}

utf16::Range find(std::string_view text, std::string_view needle, CompareOptions options) {
    const Folded t = fold(text, options);
    const auto n = fold(needle, options).chars;
    if (n.empty()) return {utf16::NotFound, 0};
    auto at = std::search(t.chars.begin(), t.chars.end(), n.begin(), n.end());
    if (at == t.chars.end()) return {utf16::NotFound, 0};
    const auto first = static_cast<size_t>(at - t.chars.begin());
    const size_t startPoint = t.origin[first];
    size_t endPoint = t.origin[first + n.size() - 1] + 1;
    // Marks dropped by diacritic folding belong to the letter they follow.
    while (endPoint < t.producedOutput.size() && !t.producedOutput[endPoint]) ++endPoint;
    return {t.starts[startPoint], t.starts[endPoint] - t.starts[startPoint]};
}

bool contains(std::string_view text, std::string_view needle, CompareOptions options) {
    return find(text, needle, options).found();
}

std::weak_ordering localizedCompare(std::string_view a, std::string_view b, CompareOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(currentLocale().c_str()), status));
    if (U_FAILURE(status) || !collator) {
        const auto r = compare(a, b, options);
        return r < 0 ? std::weak_ordering::less : r > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    const bool ignoreCase = options & CaseInsensitive;
    const bool ignoreMarks = options & DiacriticInsensitive;
    if (ignoreMarks) {
        collator->setStrength(icu::Collator::PRIMARY);
        // Case stays significant unless asked otherwise.
        if (!ignoreCase) collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
    } else {
        collator->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    }
    const UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                     icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return r == UCOL_LESS ? std::weak_ordering::less
           : r == UCOL_GREATER ? std::weak_ordering::greater
                               : std::weak_ordering::equivalent;
}

}  // namespace text

namespace {

// An id as the service writes it: digits only, the first not a zero.
bool plainDigits(std::string_view s) {
    if (s.empty() || s.front() == '0') return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::strong_ordering compareDecimal(std::string_view a, std::string_view b) {
    // Two such ids, as every comparison of a merge or an archive load has them: the longer is the
    // larger, and ids of one length compare as text.
    if (plainDigits(a) && plainDigits(b)) {
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    const ParsedDecimal x = parseDecimal(a);
    const ParsedDecimal y = parseDecimal(b);
    if (x.negative != y.negative) return x.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    std::strong_ordering magnitude = x.digits.size() <=> y.digits.size();
    if (magnitude == 0) {
        const int r = x.digits.compare(y.digits);
        magnitude = r < 0 ? std::strong_ordering::less : r > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    if (!x.negative) return magnitude;
    return magnitude < 0 ? std::strong_ordering::greater : magnitude > 0 ? std::strong_ordering::less : std::strong_ordering::equal;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace kit
