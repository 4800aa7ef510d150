#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "kit/foundation/Locale.h"
#include "kit/foundation/Text.h"

namespace utf16 = kit::utf16;
namespace text = kit::text;

namespace {
// "a", man-ZWJ-woman-ZWJ-girl (8 units), "b".
const std::string kFamily = "a\U0001F468\u200D\U0001F469\u200D\U0001F467b";
}  // namespace

TEST(Utf16, LengthsAndClusterCountsOfComposedText) {
    struct Case { std::string text; size_t units; size_t graphemes; };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"\U0001F600", 2, 1},                         // emoji outside the BMP
        {"\U0001F1E9\U0001F1EA", 4, 1},               // a flag: two regional indicators
        {"\U0001F44D\U0001F3FD", 4, 1},               // emoji with skin-tone modifier
        {kFamily, 10, 3},                             // ZWJ sequence between letters
        {"e\u0301\u0323x", 4, 2},                     // letter with two combining marks
        {"\u00E9", 1, 1},                             // precomposed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16::length(c.text), c.units) << c.text;
        EXPECT_EQ(utf16::fromUtf8(c.text).size(), c.units) << c.text;
        EXPECT_EQ(utf16::graphemeCount(c.text), c.graphemes) << c.text;
        EXPECT_EQ(utf16::toUtf8(utf16::fromUtf8(c.text)), c.text);
    }
}

TEST(Utf16, OffsetsInsideSurrogatePairsAndSequencesMoveBackToTheCharacter) {
    const std::string s = "a\U0001F600b";  // bytes: 1 + 4 + 1; units: 1 + 2 + 1
    const std::pair<size_t, size_t> toBytes[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 6}, {99, 6}};
    for (auto [unit, byte] : toBytes) EXPECT_EQ(utf16::utf8Offset(s, unit), byte) << unit;
    const std::pair<size_t, size_t> toUnits[] = {{0, 0}, {1, 1}, {2, 1}, {4, 1}, {5, 3}, {6, 4}, {99, 4}};
    for (auto [byte, unit] : toUnits) EXPECT_EQ(utf16::utf16Offset(s, byte), unit) << byte;
}

TEST(Utf16, SubstringByUtf16Range) {
    const std::string s = "a\U0001F600b\U0001F1E9\U0001F1EA";
    struct Case { utf16::Range range; std::string expected; };
    const Case cases[] = {
        {{1, 2}, "\U0001F600"},
        {{0, 1}, "a"},
        {{3, 1}, "b"},
        {{4, 4}, "\U0001F1E9\U0001F1EA"},
        {{2, 2}, "\U0001F600b"},  // starts inside the pair: the whole emoji is kept
        {{1, 1}, ""},            // ends inside the pair: the half is dropped
        {{6, 99}, "\U0001F1EA"},
        {{0, utf16::NotFound}, s},
        {{50, 2}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16::substring(s, c.range), c.expected) << c.range.location << "," << c.range.length;
    EXPECT_EQ(utf16::substringFrom(s, 3), "b\U0001F1E9\U0001F1EA");
    EXPECT_EQ(utf16::substringTo(s, 3), "a\U0001F600");
}

TEST(Utf16, ComposedCharacterRangesCoverWholeClusters) {
    EXPECT_EQ(utf16::graphemeBoundaries(kFamily), (std::vector<size_t>{0, 1, 9, 10}));
    EXPECT_EQ(utf16::rangeOfComposedCharacterSequences(kFamily, {3, 1}), (utf16::Range{1, 8}));
    EXPECT_EQ(utf16::rangeOfComposedCharacterSequences(kFamily, {0, 2}), (utf16::Range{0, 9}));
    EXPECT_EQ(utf16::rangeOfComposedCharacterSequences(kFamily, {9, 50}), (utf16::Range{9, 1}));
    EXPECT_EQ(utf16::rangeOfComposedCharacterSequences("e\u0301x", {1, 1}), (utf16::Range{0, 2}));
    EXPECT_EQ(utf16::rangeOfComposedCharacterSequenceAtIndex(kFamily, 5), (utf16::Range{1, 8}));
    EXPECT_EQ(utf16::rangeOfComposedCharacterSequenceAtIndex(kFamily, 10), (utf16::Range{10, 0}));
}

TEST(Utf16, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(utf16::toUtf8(u"a\xD83D" u"b"), "a\uFFFDb");
    EXPECT_EQ(utf16::toUtf8(u"\xDE00"), "\uFFFD");
}

TEST(Text, InvalidUtf8IsReplacedWithReplacementCharacters) {
    struct Case { std::string bytes; std::string clean; size_t units; };
    const Case cases[] = {
        {"a\xFF" "b", "a\uFFFDb", 3},
        {"\xE2\x82", "\uFFFD", 1},                // truncated sequence: one replacement
        {"\xC0\xAF", "\uFFFD\uFFFD", 2},          // overlong form
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", 3},  // an encoded surrogate
        {"ok\xF0\x9F\x98", "ok\uFFFD", 3},        // emoji cut short at the end
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(text::isValidUtf8(c.bytes));
        EXPECT_EQ(text::sanitize(c.bytes), c.clean);
        EXPECT_TRUE(text::isValidUtf8(text::sanitize(c.bytes)));
        EXPECT_EQ(utf16::length(c.bytes), c.units);
        EXPECT_EQ(utf16::toUtf8(utf16::fromUtf8(c.bytes)), c.clean);
    }
    EXPECT_TRUE(text::isValidUtf8("caf\u00E9 \U0001F600"));
}

TEST(Text, CaseMappingIsFullUnicode) {
    EXPECT_EQ(text::uppercase("stra\u00DFe \u00E9"), "STRASSE \u00C9");
    EXPECT_EQ(text::lowercase("\u00C4RGER \u0130I"), "\u00E4rger i\u0307i");
    EXPECT_EQ(text::lowercase("\U0001F600ABC"), "\U0001F600abc");
}

// Lower-casing takes ASCII words by hand and gives ICU only the span around the other characters; a final
// sigma depends on the letters of its own word, ASCII ones included, and broken bytes are replaced.
TEST(Text, LowerCaseKeepsWordContextAcrossAsciiAndBrokenBytes) {
    const struct {
        const char* text;
        const char* lowered;
    } cases[] = {
        {"PLAIN ASCII Text", "plain ascii text"},
        {"SEE \u039F\u0394\u039F\u03A3 NOW", "see \u03BF\u03B4\u03BF\u03C2 now"},  // final sigma before a space
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},                  // ... and at the end
        {"A\u03A3", "a\u03C2"},                  // an ASCII letter before it makes it final
        {"\u03A3A", "\u03C3a"},                  // one after it does not
        {"A \u03A3", "a \u03C3"},                // a space ends the word: nothing cased before it
        {"X\u03A3.Y \u00C9T\u00C9 END", "x\u03C3.y \u00E9t\u00E9 end"},  // "." does not end a word
        {"\u212A KELVIN", "k kelvin"},
        {"AB\xFF" "CD \u00C9", "ab\uFFFDcd \u00E9"},  // broken bytes: replaced, the rest still lowered
    };
    for (const auto& c : cases) EXPECT_EQ(text::lowercase(c.text), c.lowered) << c.text;
}

// Text without the two characters whose lower case depends on more than themselves is lowered a code point
// at a time; every other character of the first two planes, between cased letters, comes out as ICU's full
// mapping in the root locale has it.
TEST(Text, LowerCaseAgreesWithIcusFullMappingForEveryOtherCharacter) {
    std::string sweep;
    for (char32_t c = 0x80; c < 0x20000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x0130 || c == 0x03A3) continue;
        sweep += 'A';
        sweep += utf16::toUtf8(c > 0xFFFF ? std::u16string{char16_t(0xD7C0 + (c >> 10)), char16_t(0xDC00 | (c & 0x3FF))}
                                          : std::u16string(1, char16_t(c)));
        sweep += "b ";
    }
    std::string expected;
    icu::UnicodeString::fromUTF8(sweep).toLower(icu::Locale::getRoot()).toUTF8String(expected);
    const std::string lowered = text::lowercase(sweep);
    const auto [a, b] = std::mismatch(lowered.begin(), lowered.end(), expected.begin(), expected.end());
    EXPECT_TRUE(a == lowered.end() && b == expected.end())
        << "first difference after " << std::string(expected.begin() + std::max<ptrdiff_t>(0, b - expected.begin() - 12), b);
}

TEST(Text, InsensitiveComparisonAndSearch) {
    using enum text::CompareOptions;
    const auto both = CaseInsensitive | DiacriticInsensitive;
    EXPECT_TRUE(text::equals("Cr\u00E8me", "CREME", both));
    EXPECT_FALSE(text::equals("Cr\u00E8me", "CREME", CaseInsensitive));
    EXPECT_TRUE(text::equals("Cr\u00E8me", "cr\u00C8ME", CaseInsensitive));
    EXPECT_TRUE(text::equals("stra\u00DFe", "STRASSE", CaseInsensitive));
    EXPECT_TRUE(text::compare("apple", "Banana", CaseInsensitive) < 0);
    EXPECT_TRUE(text::compare("apple", "Banana", Literal) > 0);

    // Ranges come back in UTF-16 units of the original text, after an emoji.
    EXPECT_EQ(text::find("\U0001F600 Cr\u00E8me br\u00FBl\u00E9e", "BRULEE", both), (utf16::Range{9, 6}));
    // A decomposed accent belongs to the match that ends on its letter.
    EXPECT_EQ(text::find("Cre\u0300me", "CREME", both), (utf16::Range{0, 6}));
    EXPECT_EQ(text::find("Cre\u0300me", "cre", both), (utf16::Range{0, 4}));
    EXPECT_EQ(text::find("\U0001F600Stra\u00DFe", "STRASSE", CaseInsensitive), (utf16::Range{2, 6}));
    EXPECT_FALSE(text::find("abc", "", both).found());
    EXPECT_FALSE(text::contains("abc", "abd", both));
    EXPECT_TRUE(text::contains("Hello W\u00D6RLD", "w\u00F6rl", CaseInsensitive));

    EXPECT_TRUE(text::hasPrefix("\u00C5nna_b", "anna", both));
    EXPECT_FALSE(text::hasPrefix("\u00C5nna_b", "anna", CaseInsensitive));
    EXPECT_FALSE(text::hasPrefix("ann", "anna", both));
    EXPECT_TRUE(text::hasPrefix("ann", "", both));
}

TEST(Text, LocalizedCompareFollowsTheCurrentLocale) {
    using enum text::CompareOptions;
    kit::ScopedLocale locale({.locale = "sv_SE"});
    // Swedish sorts "ä" after "z"; case-insensitive and accent-insensitive compare equal.
    EXPECT_TRUE(text::localizedCompare("\u00E4", "z") > 0);
    EXPECT_TRUE(text::localizedCompare("a", "B") < 0);
    EXPECT_TRUE(text::localizedCompare("abc", "ABC", CaseInsensitive) == 0);
    EXPECT_TRUE(text::localizedCompare("abc", "ABC") != 0);
    kit::setCurrentLocale("en_US");
    EXPECT_TRUE(text::localizedCompare("\u00E4", "z") < 0);
    EXPECT_TRUE(text::localizedCompare("r\u00E9sum\u00E9", "RESUME", CaseInsensitive | DiacriticInsensitive) == 0);
}

// Labels, settings, stored ids and replies are read as numbers without ever throwing: what is not a
// whole decimal integer in range is no number at all.
TEST(ParseInteger, WholeDecimalsOnlyAndNeverThrows) {
    struct Case { const char* text; std::optional<int64_t> expected; };
    const Case cases[] = {
        {"42", 42}, {"-5", -5}, {"+7", 7}, {" 140\n", 140}, {"007", 7},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // one past the top
        {"", std::nullopt}, {"  ", std::nullopt}, {"-", std::nullopt}, {"+-3", std::nullopt},
        {"12abc", std::nullopt}, {"1 2", std::nullopt}, {"1.5", std::nullopt}, {"0x10", std::nullopt},
        {"\xd9\xa2\xd9\xa2", std::nullopt},  // Arabic-Indic digits, as an ar_EG clock writes the hour
    };
    for (const auto& c : cases) EXPECT_EQ(kit::parseInteger(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(CompareDecimal, OrdersIdsNumericallyWithoutOverflow) {
    struct Case { const char* a; const char* b; std::strong_ordering expected; };
    const Case cases[] = {
        {"1", "2", std::strong_ordering::less},
        {"10", "9", std::strong_ordering::greater},
        {"1219842525000000001", "1219842525000000001", std::strong_ordering::equal},
        {"1219842525000000001", "1219842525000000010", std::strong_ordering::less},
        {"120", "12a", std::strong_ordering::greater},
        {"007", "7", std::strong_ordering::equal},
        {"1219842525000000000", "999999999999999999", std::strong_ordering::greater},
        {"18446744073709551616", "18446744073709551615", std::strong_ordering::greater},  // past uint64
        {"123456789012345678901234", "123456789012345678901235", std::strong_ordering::less},
        {"99999999999999999999999", "100000000000000000000000", std::strong_ordering::less},
        {"", "0", std::strong_ordering::equal},
        {"abc", "0", std::strong_ordering::equal},
        {"12abc", "12", std::strong_ordering::equal},
        {" 42", "42", std::strong_ordering::equal},
        {"-5", "3", std::strong_ordering::less},
        {"-10", "-9", std::strong_ordering::less},
        {"-0", "0", std::strong_ordering::equal},
        {"+7", "7", std::strong_ordering::equal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kit::compareDecimal(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(kit::compareDecimal(c.b, c.a), 0 <=> c.expected) << c.b << " vs " << c.a;
    }
}
