#pragma once
// Regular expressions: ICU syntax over UTF-8 text with results as UTF-16 ranges, and the C
// library's POSIX extended expressions with byte-wise sub-matches.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Text.h"

namespace kit {

enum RegexOptions : uint32_t {
    RegexNone = 0,
    RegexCaseInsensitive = 1 << 0,
    RegexAllowComments = 1 << 1,
    RegexIgnoreMetacharacters = 1 << 2,  // the whole pattern is a literal
    RegexDotMatchesLineSeparators = 1 << 3,
    RegexAnchorsMatchLines = 1 << 4,  // ^ and $ at every line
    RegexUnicodeWordBoundaries = 1 << 5,  // as (?w)
};
inline constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
    return static_cast<RegexOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

struct RegexError {
    std::string message;  // ICU's error name
    int32_t offset = -1;  // UTF-16 offset in the pattern where known
};

struct RegexMatch {
    // ranges[0] is the whole match, ranges[i] capture group i ({NotFound, 0} when it took no part).
    std::vector<utf16::Range> ranges;
    utf16::Range range() const { return ranges.front(); }
};

// A compiled pattern. Immutable and cheap to copy; safe to use from several threads.
class Regex {
public:
    static std::expected<Regex, RegexError> compile(std::string_view pattern, RegexOptions options = RegexNone);

    // A pattern matching the text literally: each metacharacter escaped with a backslash.
    static std::string escapedPattern(std::string_view literal);
    // The text quoted as \Q...\E; an "\E" inside the literal is closed and escaped so that it
    // cannot end the quote early.
    static std::string quoted(std::string_view literal);

    size_t numberOfCaptureGroups() const;

    // Searches within the UTF-16 range of text (the whole text by default).
    std::optional<RegexMatch> firstMatch(std::string_view text, utf16::Range within = {0, utf16::NotFound}) const;
    // Whether the pattern occurs anywhere in the UTF-16 text: for one text tested against many
    // patterns, converted once by the caller.
    bool search(std::u16string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text, utf16::Range within = {0, utf16::NotFound}) const;
    size_t numberOfMatches(std::string_view text) const { return allMatches(text).size(); }
    // Whether the whole text matches (as "SELF MATCHES").
    bool matchesEntirely(std::string_view text) const;
    // Every match replaced by the template, in which $n stands for group n and "\" escapes the next
    // character.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<const Impl> m_impl;
};

namespace posix {

// Runs a POSIX extended expression (case-sensitive, "." also matches a newline) over the UTF-8
// text. nullopt when the pattern does not compile or does not match; otherwise the text of each
// parenthesised sub-expression from the first, an empty string for one that took no part. Bytes
// that are not UTF-8 in a sub-match become U+FFFD.
std::optional<std::vector<std::string>> match(std::string_view text, std::string_view pattern);

}  // namespace posix

}  // namespace kit
