#pragma once
// Text helpers over UTF-8 strings. Lengths, offsets and ranges that the platform counted in UTF-16
// code units live in kit::utf16; case, comparison and validity live in kit::text.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
namespace utf16 {

inline constexpr size_t NotFound = static_cast<size_t>(-1);

// A range in UTF-16 code units. A failed search answers {NotFound, 0}.
struct Range {
    size_t location = 0;
    size_t length = 0;
    constexpr size_t end() const { return location + length; }
    constexpr bool found() const { return location != NotFound; }
    constexpr bool operator==(const Range&) const = default;
};

// Invalid UTF-8 counts as U+FFFD (one unit) throughout.
size_t length(std::string_view utf8);
std::u16string fromUtf8(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// Offset conversions. Both clamp to the end of the text. A UTF-16 offset between the two halves of a
// surrogate pair, or a byte offset inside a UTF-8 sequence, is moved back to the start of that
// character, so the result always falls on a character boundary.
size_t utf8Offset(std::string_view utf8, size_t utf16Offset);
size_t utf16Offset(std::string_view utf8, size_t utf8Offset);

// The text of a UTF-16 range, clamped to the text; ends that fall inside a surrogate pair move back
// as utf8Offset does.
std::string substring(std::string_view utf8, Range range);
std::string substringFrom(std::string_view utf8, size_t location);
std::string substringTo(std::string_view utf8, size_t location);

// User-perceived characters (extended grapheme clusters: an emoji with its modifiers and joiners,
// a flag, a letter with its combining marks).
size_t graphemeCount(std::string_view utf8);
// The UTF-16 offsets at which the clusters start, followed by the length of the text.
std::vector<size_t> graphemeBoundaries(std::string_view utf8);
// The range widened to whole clusters, clamped to the text.
Range rangeOfComposedCharacterSequences(std::string_view utf8, Range range);
// The cluster containing the unit at index (an empty range at the end of the text).
Range rangeOfComposedCharacterSequenceAtIndex(std::string_view utf8, size_t index);

}  // namespace utf16

namespace text {

bool isValidUtf8(std::string_view bytes);
// Each ill-formed sequence replaced with U+FFFD (one per maximal invalid subpart, as the
// Unicode standard recommends).
std::string sanitize(std::string_view bytes);

// Unicode case mapping, independent of the locale ("ß" upper-cases to "SS").
std::string lowercase(std::string_view utf8);
std::string uppercase(std::string_view utf8);

enum CompareOptions : uint32_t {
    Literal = 0,
    CaseInsensitive = 1 << 0,
    DiacriticInsensitive = 1 << 1,
};
inline constexpr CompareOptions operator|(CompareOptions a, CompareOptions b) {
    return static_cast<CompareOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// Ordering by code point after full case folding and/or removal of combining marks
// ("Ä" folds to "a" with both options). Not locale-sensitive: for sorting for display use
// localizedCompare.
std::strong_ordering compare(std::string_view a, std::string_view b, CompareOptions options);
bool equals(std::string_view a, std::string_view b, CompareOptions options);
bool hasPrefix(std::string_view text, std::string_view prefix, CompareOptions options);
// The first occurrence as a UTF-16 range of text ({NotFound, 0} when absent or when needle is empty).
utf16::Range find(std::string_view text, std::string_view needle, CompareOptions options);
bool contains(std::string_view text, std::string_view needle, CompareOptions options);

// Collation order of the current locale (kit::currentLocale()); with CaseInsensitive letter case
// is ignored, with DiacriticInsensitive accents are too.
std::weak_ordering localizedCompare(std::string_view a, std::string_view b, CompareOptions options = Literal);

}  // namespace text

// Orders decimal id strings by numeric value without overflow: surrounding white space and leading
// zeros are ignored, an optional sign is honoured ("-0" equals "0"), and parsing stops at the first
// other character, so "12abc" is 12 and a string without digits is 0.
std::strong_ordering compareDecimal(std::string_view a, std::string_view b);

// A whole decimal integer (an optional sign and ASCII digits; surrounding white space allowed);
// nullopt for anything else, or for a number outside int64_t. It never throws: labels, settings,
// stored ids and replies are read through it, and none of them may take the app down.
std::optional<int64_t> parseInteger(std::string_view text);

}  // namespace kit
