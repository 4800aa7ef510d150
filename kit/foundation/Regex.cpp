/*
 * Compiles patterns and runs them over text through ICU, and separately runs one-shot POSIX
 * expressions through the C library. A compiled pattern sits in a shared Impl that is not changed
 * afterwards, so copies of a Regex share it, while the state of a search lives in a matcher. The
 * UTF-8 calls convert their text to UTF-16, make a matcher of their own and report positions in
 * that UTF-16 text. The UTF-16 search instead borrows the caller's text and reuses a matcher kept
 * per thread. An ICU error during a search ends it as if nothing more matched.
 */
#include "kit/foundation/Regex.h"

#include <regex.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace kit {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Malformed bytes become U+FFFD, and a character beyond U+FFFF takes two units, so offsets in the
// result are not byte offsets of the input.
icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// The option bits have other values than ICU's flags, so they are translated one by one and cannot
// be cast.
uint32_t icuFlags(RegexOptions options) {
    uint32_t flags = 0;
    if (options & RegexCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegexAllowComments) flags |= UREGEX_COMMENTS;
    if (options & RegexIgnoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & RegexDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & RegexAnchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & RegexUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

// ICU matchers refer to their input without copying it, so a Subject must outlive the matcher made
// on its text.
struct Subject {
    icu::UnicodeString text;
    int32_t start = 0;
    int32_t end = 0;
};

Subject subjectOf(std::string_view utf8, utf16::Range within) {
    Subject s{toUnicode(utf8)};
    const auto length = static_cast<size_t>(s.text.length());
    const size_t start = std::min(within.location, length);
    // Comparing with what is left after start, instead of adding first, keeps a huge length from
    // overflowing. In a text of 5 units, {3, 10} gives 3 to 5, and {9, 4} gives the empty region 5
    // to 5.
    const size_t end = within.length > length - start ? length : start + within.length;
    s.start = static_cast<int32_t>(start);
    s.end = static_cast<int32_t>(end);
    return s;
}

RegexMatch matchOf(const icu::RegexMatcher& matcher) {
    RegexMatch m;
    UErrorCode status = U_ZERO_ERROR;
    // Group 0 is the whole match, hence the inclusive bound. ICU gives -1 as the start of a group
    // that took no part.
    for (int32_t g = 0; g <= matcher.groupCount(); ++g) {
        const int32_t s = matcher.start(g, status);
        const int32_t e = matcher.end(g, status);
        if (U_FAILURE(status) || s < 0)
            m.ranges.push_back({utf16::NotFound, 0});
        else
            m.ranges.push_back({static_cast<size_t>(s), static_cast<size_t>(e - s)});
    }
    return m;
}

}  // namespace

std::expected<Regex, RegexError> Regex::compile(std::string_view pattern, RegexOptions options) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(toUnicode(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled)
        return std::unexpected(RegexError{u_errorName(status), parseError.offset});
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::move(compiled);
    return Regex(std::move(impl));
}

// Bytes outside ASCII are never in the list, so UTF-8 sequences pass through whole. "a.b" becomes
// "a\.b".
std::string Regex::escapedPattern(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() * 2);
    for (char c : literal) {
        // A backslash before any ASCII punctuation makes it literal in ICU syntax.
        if (std::string_view("\\*?+[](){}^$|./-#&~:<>=!,\"'%@`;").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string Regex::quoted(std::string_view literal) {
    std::string out = "\\Q";
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size() && literal[i + 1] == 'E') {
            // Closes the quote, matches a backslash and an E outside it, then opens a new one: the
            // literal a\Eb becomes \Qa\E\\E\Qb\E.
            out += "\\E\\\\E\\Q";
            ++i;
        } else {
            out += literal[i];
        }
    }
    out += "\\E";
    return out;
}

size_t Regex::numberOfCaptureGroups() const {
    UErrorCode status = U_ZERO_ERROR;
    // The count is read from a matcher without input; nothing is searched.
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(status));
    return U_SUCCESS(status) && matcher ? static_cast<size_t>(matcher->groupCount()) : 0;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, utf16::Range within) const {
    Subject s = subjectOf(text, within);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(s.text, status));
    if (U_FAILURE(status)) return std::nullopt;
    // The region limits the search, yet the offsets reported still count from the start of the
    // whole text.
    matcher->region(s.start, s.end, status);
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    return matchOf(*matcher);
}

namespace {

// The matchers a thread searched with last, one per pattern: making a matcher costs about as much as a
// search of a short text, and the mute rules search every tweet of a page with the same few patterns.
// Each entry holds its pattern, so a pattern is never freed under its matcher.
struct CachedMatcher {
    std::shared_ptr<const void> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
};
constexpr size_t kCachedMatchers = 16;

// Copies of a Regex share one Impl and so one entry. As an entry keeps its Impl alive, no other
// pattern can appear at the same address and be mistaken for it. The matcher stays owned by the
// cache: use it at once, since a later call on this thread may evict it.
icu::RegexMatcher* cachedMatcher(const std::shared_ptr<const void>& owner, const icu::RegexPattern& pattern) {
    thread_local std::vector<CachedMatcher> cache;
    for (auto& c : cache) {
        if (c.pattern == owner) return c.matcher.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> made(pattern.matcher(status));
    if (U_FAILURE(status) || !made) return nullptr;
    // The oldest entry goes first, however recently it was used, as a hit does not move its entry.
    if (cache.size() >= kCachedMatchers) cache.erase(cache.begin());
    cache.push_back({owner, std::move(made)});
    return cache.back().matcher.get();
}

}  // namespace

bool Regex::search(std::u16string_view text) const {
    // A read-only alias of the caller's units: nothing is copied.
    const icu::UnicodeString subject(false, text.data(), static_cast<int32_t>(text.size()));
    icu::RegexMatcher* matcher = cachedMatcher(m_impl, *m_impl->pattern);
    if (!matcher) return false;
    UErrorCode status = U_ZERO_ERROR;
    matcher->reset(subject);
    const bool found = matcher->find(status);
    // The matcher keeps no hold on the caller's text once the search is over.
    static const icu::UnicodeString kNothing;
    // The empty text is static because the cached matcher goes on referring to it between
    // searches.
    matcher->reset(kNothing);
    return U_SUCCESS(status) && found;
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text, utf16::Range within) const {
    std::vector<RegexMatch> out;
    Subject s = subjectOf(text, within);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(s.text, status));
    if (U_FAILURE(status)) return out;
    // Each find continues after the previous match and steps forward past an empty one, so the
    // loop ends. After an error, the matches already found are still returned.
    matcher->region(s.start, s.end, status);
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) out.push_back(matchOf(*matcher));
    return out;
}

bool Regex::matchesEntirely(std::string_view text) const {
    const icu::UnicodeString subject = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(subject, status));
    if (U_FAILURE(status)) return false;
    // Unlike find, this backtracks until the match reaches the end of the text: a|ab matches "ab"
    // entirely, though find would stop at "a".
    const bool result = matcher->matches(status);
    return U_SUCCESS(status) && result;
}

// The whole text passes through UTF-16, so malformed bytes come back as U+FFFD even where nothing
// matched. With (a)(b) and the template $2$1, "ab ab" becomes "ba ba".
std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    const icu::UnicodeString subject = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(subject, status));
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString result = matcher->replaceAll(toUnicode(replacementTemplate), status);
    // A template naming a group the pattern lacks leaves the text unchanged.
    if (U_FAILURE(status)) return text::sanitize(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

namespace posix {

std::optional<std::vector<std::string>> match(std::string_view text, std::string_view pattern) {
    const std::string patternText(pattern);
    regex_t compiled;
    if (regcomp(&compiled, patternText.c_str(), REG_EXTENDED) != 0) return std::nullopt;
    const std::string subject(text);
    // One slot for the whole match and one for each sub-expression.
    std::vector<regmatch_t> slots(compiled.re_nsub + 1);
    // REG_STARTEND bounds the search by the slot instead of a NUL, so text after an embedded NUL
    // is searched too.
    slots[0].rm_so = 0;
    slots[0].rm_eo = static_cast<regoff_t>(subject.size());
    const int result = regexec(&compiled, subject.c_str(), slots.size(), slots.data(), REG_STARTEND);
    std::optional<std::vector<std::string>> out;
    if (result == 0) {
        out.emplace();
        // Slot 0 is left out, so a matching pattern without parentheses gives an empty list, not
        // nullopt. (a)|(b) on "b" gives an empty string, then "b".
        for (size_t i = 1; i < slots.size(); ++i) {
            if (slots[i].rm_so < 0 || slots[i].rm_eo < 0) {
                out->emplace_back();
            } else {
                const auto start = static_cast<size_t>(slots[i].rm_so);
                // Where the locale is not UTF-8, "." matches a single byte and a sub-match may cut
                // a character in two.
                out->push_back(text::sanitize(
                    std::string_view(subject).substr(start, static_cast<size_t>(slots[i].rm_eo) - start)));
            }
        }
    }
    // Reached whether or not the expression matched, so the compiled form is released on both
    // paths.
    regfree(&compiled);
    return out;
}

}  // namespace posix
}  // namespace kit
