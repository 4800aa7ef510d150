/*
 * Checks the two regex front ends: Regex, which takes UTF-8 patterns and text but reports
 * positions in UTF-16 units, and posix::match, which returns the sub-matches as UTF-8 strings. The
 * Regex tests go through one compile helper and then match, search or replace, with emoji and
 * combining marks in the text wherever byte, code point and UTF-16 counts would differ. Patterns
 * that must fail call Regex::compile directly, because the helper counts a failed compile as a
 * test failure.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Regex.h"

using kit::Regex;
using kit::utf16::Range;

namespace {
// A pattern that does not compile is reported, then replaced by "(?!)", which can never match, so
// the calling test carries on without reading an empty result.
Regex compiled(std::string_view pattern, kit::RegexOptions options = kit::RegexNone) {
    auto regex = Regex::compile(pattern, options);
    EXPECT_TRUE(regex) << pattern;
    return regex ? *regex : *Regex::compile("(?!)");
}
}  // namespace

// Ranges are {location, length}. The emoji takes units 0 and 1 and the space unit 2, so "#one" is
// {3, 4}. The two flag letters fill 8 to 11, putting "#two" at 12. The combining accent is a unit
// of its own at 18, so the last tag starts at 19.
TEST(Regex, FindAllGivesUtf16RangesAfterEmojiAndFlags) {
    const std::string text = "\U0001F600 #one \U0001F1E9\U0001F1EA#two e\u0301#thr\u00E9e";
    const auto matches = compiled("#(\\w+)").allMatches(text);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].range(), (Range{3, 4}));
    EXPECT_EQ(matches[1].range(), (Range{12, 4}));
    EXPECT_EQ(matches[2].range(), (Range{19, 6}));
    EXPECT_EQ(matches[2].ranges[1], (Range{20, 5}));
    EXPECT_EQ(kit::utf16::substring(text, matches[1].ranges[1]), "two");
    EXPECT_EQ(kit::utf16::substring(text, matches[2].ranges[1]), "thr\u00E9e");

    // Searching within a range only sees that part, but reports positions in the whole text.
    const auto inner = compiled("#\\w+").firstMatch(text, {8, 10});
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->range(), (Range{12, 4}));
    EXPECT_EQ(compiled("#\\w+").numberOfMatches("no tags"), 0u);
}

// ranges[0] is the whole match and the groups follow from index 1, so a group that was skipped
// keeps its slot and later groups do not shift.
TEST(Regex, GroupsThatTookNoPartAreNotFound) {
    const auto regex = compiled("(a)|(b)");
    EXPECT_EQ(regex.numberOfCaptureGroups(), 2u);
    const auto m = regex.firstMatch("xb");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->ranges[1].found());
    EXPECT_EQ(m->ranges[2], (Range{1, 1}));
    EXPECT_FALSE(regex.firstMatch("xyz"));
}

TEST(Regex, Options) {
    EXPECT_TRUE(compiled("\u00C4b", kit::RegexCaseInsensitive).matchesEntirely("\u00E4B"));
    EXPECT_FALSE(compiled("\u00C4b").matchesEntirely("\u00E4B"));
    EXPECT_FALSE(compiled("^b").firstMatch("a\nb"));
    EXPECT_TRUE(compiled("^b", kit::RegexAnchorsMatchLines).firstMatch("a\nb"));
    EXPECT_FALSE(compiled("a.b").firstMatch("a\nb"));
    EXPECT_TRUE(compiled("a.b", kit::RegexDotMatchesLineSeparators).firstMatch("a\nb"));
    EXPECT_TRUE(compiled("a.b*", kit::RegexIgnoreMetacharacters).matchesEntirely("a.b*"));
    EXPECT_FALSE(compiled("a.b*", kit::RegexIgnoreMetacharacters).matchesEntirely("axbb"));
}

TEST(Regex, UnicodeWordBoundariesKeepApostrophesAndNumbersInOneWord) {
    // Classic boundaries split "don't" and "3.14"; Unicode word boundaries do not.
    EXPECT_TRUE(compiled("\\bdon\\b").firstMatch("I don't know"));
    EXPECT_FALSE(compiled("(?w)\\bdon\\b").firstMatch("I don't know"));
    EXPECT_FALSE(compiled("\\bdon\\b", kit::RegexUnicodeWordBoundaries).firstMatch("I don't know"));
    EXPECT_TRUE(compiled("\\b3\\b").firstMatch("pi is 3.14"));
    // The (?w:...) form turns Unicode boundaries on for that group alone. With ".*" on both sides,
    // matchesEntirely acts as a search for the word anywhere in the text.
    EXPECT_FALSE(compiled(".*(?w:\\b3\\b).*").matchesEntirely("pi is 3.14"));
    EXPECT_TRUE(compiled(".*(?w:\\bcat\\b).*").matchesEntirely("a cat, \U0001F600 sat"));
    EXPECT_FALSE(compiled(".*(?w:\\bcat\\b).*").matchesEntirely("concatenate"));
}

// Text wrapped in \Q...\E would end its quote early at an \E of its own, and the rest would be
// read as pattern syntax. Both ways of making a literal pattern are tried on such text.
TEST(Regex, LiteralsAreQuotedSafelyEvenWhenTheyContainTheQuoteEnd) {
    for (std::string literal : {"a\\Eb.*", "\\E", "x\\E(y", "plain", "ends with \\", "\\Q\\E\\E"}) {
        const auto quoted = compiled(Regex::quoted(literal));
        EXPECT_TRUE(quoted.matchesEntirely(literal)) << literal;
        // One character more must fail, which shows that the quoted pattern matches the literal
        // and nothing beyond it.
        EXPECT_FALSE(quoted.matchesEntirely(literal + "x")) << literal;
        const auto escaped = compiled(Regex::escapedPattern(literal));
        EXPECT_TRUE(escaped.matchesEntirely(literal)) << literal;
    }
    const std::string punctuation = "[a](b){2}^$|.*+?\\/-#&~:<>=!,\"'%@`;";
    EXPECT_TRUE(compiled(Regex::escapedPattern(punctuation)).matchesEntirely(punctuation));
    // With comments allowed, a bare "#" would hide the rest of the pattern, so the escaping has to
    // cover it as well.
    EXPECT_TRUE(compiled(Regex::escapedPattern(punctuation), kit::RegexAllowComments).matchesEntirely(punctuation));

    // The whole-word keyword form with a keyword holding "\E".
    const auto wholeWord = compiled(".*(?w:\\b" + Regex::quoted("c\\Ed") + "\\b).*", kit::RegexCaseInsensitive);
    EXPECT_TRUE(wholeWord.matchesEntirely("x C\\ED y"));
    // The second "d" continues the word, so there is no boundary after the keyword and the match
    // is refused.
    EXPECT_FALSE(wholeWord.matchesEntirely("x c\\Edd y"));
}

TEST(Regex, InvalidPatternIsAnError) {
    // In order: an unclosed group, a reversed character range, a maximum below the minimum, a
    // quantifier with nothing to repeat, and a lone trailing backslash.
    for (const char* bad : {"(abc", "[z-a]", "a{2,1}", "*x", "\\"}) {
        auto regex = Regex::compile(bad);
        ASSERT_FALSE(regex) << bad;
        EXPECT_FALSE(regex.error().message.empty());
    }
    EXPECT_EQ(Regex::compile("ab(c").error().message, "U_REGEX_MISMATCHED_PAREN");
}

TEST(Regex, ReplaceAllWithTemplate) {
    const auto regex = compiled("(\\w+)@(\\w+)");
    EXPECT_EQ(regex.replaceAll("x@y and \U0001F600 p@q", "$2 at $1"), "y at x and \U0001F600 q at p");
    // The template is a backslash followed by $1: the backslash makes the dollar sign literal, so
    // the group is not inserted.
    EXPECT_EQ(regex.replaceAll("x@y", "\\$1"), "$1");
    EXPECT_EQ(regex.replaceAll("nothing here", "$1"), "nothing here");
    EXPECT_EQ(compiled("<[^>]+>").replaceAll("<b>bold <i>it</i></b>", ""), "bold it");
}

TEST(PosixRegex, SubMatchesInUtf8) {
    struct Case {
        std::string text;
        std::string pattern;
        // No value means no match or a pattern that does not compile. An empty list means a match
        // by a pattern without groups. A group that took no part gives an empty string.
        std::optional<std::vector<std::string>> expected;
    };
    const Case cases[] = {
        {"user=anna id=42", "user=([a-z]+) id=([0-9]+)", std::vector<std::string>{"anna", "42"}},
        {"abc", "(x)?(abc)", std::vector<std::string>{"", "abc"}},          // optional group took no part
        {"<url>http://t.co/\u00E9\U0001F600</url>", "<url>(.*)</url>",
         std::vector<std::string>{"http://t.co/\u00E9\U0001F600"}},
        {"a\nb", "a.b", std::vector<std::string>{}},                        // "." matches a newline
        {"abc", "ABC", std::nullopt},                                       // case-sensitive
        {"abc", "(ab", std::nullopt},                                       // does not compile
        {"abc", "x+", std::nullopt},
        {std::string("a\0b", 3), "b$", std::vector<std::string>{}},          // text past a NUL is searched
    };
    for (const auto& c : cases) EXPECT_EQ(kit::posix::match(c.text, c.pattern), c.expected) << c.pattern;
}

TEST(Regex, SearchAnswersForUtf16TextTheWayFirstMatchDoesForUtf8) {
    const struct {
        const char* pattern;
        kit::RegexOptions options;
        const char* text;
    } cases[] = {
        {"(?:win|free) (?:iphone|ipad)", kit::RegexCaseInsensitive, "\U0001F600 WIN iPad now"},
        {"(?:win|free) (?:iphone|ipad)", kit::RegexCaseInsensitive, "win an ipod"},
        {"^RT ", kit::RegexNone, "RT @bob hi"},
        {"^RT ", kit::RegexNone, "a RT @bob"},
        {"\\bcat\\b", kit::RegexUnicodeWordBoundaries, "\u732B cat\u00E9 cat."},
        {"\\bcat\\b", kit::RegexUnicodeWordBoundaries, "category"},
        {"x", kit::RegexNone, ""},
    };
    for (const auto& c : cases) {
        const Regex regex = compiled(c.pattern, c.options);
        // The two calls are compared with each other, so the table needs no expected answers. The
        // last check below pins one outright.
        EXPECT_EQ(regex.search(kit::utf16::fromUtf8(c.text)), regex.firstMatch(c.text).has_value())
            << c.pattern << " in " << c.text;
    }
    EXPECT_TRUE(compiled("n o", kit::RegexCaseInsensitive).search(kit::utf16::fromUtf8("\U0001F600 WIN iPad N O")));
}
