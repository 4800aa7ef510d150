// Mute rules against read tweets: each rule kind with its switches, and where the rules apply.
#include "net/QMBRFilterMatcher.h"

#include <gtest/gtest.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "kit/foundation/Sqlite.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTwitterJSONParser.h"
#include "tests/net/ReaderTestSupport.h"

using readertest::fixture;
using readertest::kNow;

namespace {

// Builds a rule whose single criterion is the keyword. Position 0 looks anywhere in the text, 1 at
// its start and 2 at its end, as the rows of the table below show. A call that gives the keyword
// alone gets a case-blind substring rule: "cat" mutes "Concatenate".
std::shared_ptr<QMBRFilter> keyword(std::string k, int32_t position = 0, bool wholeWord = false,
                                    bool caseSensitive = false, bool regex = false) {
    auto f = QMBRFilter::init();
    f->setStatusText(std::move(k));
    f->setPosition(position);
    f->setWholeWord(wholeWord);
    f->setCaseSensitive(caseSensitive);
    f->setRegularExpression(regex);
    return f;
}

// Builds a plain tweet in memory, without source link, retweet or quote; tests that need those set
// them afterwards. The status id is "10" for each tweet made here, so nested tweets share it with
// their wrapper.
std::shared_ptr<QMBRMessage> tweet(std::string text, std::string author = "someone") {
    auto m = QMBRMessage::init();
    m->setStatusId("10");
    m->setText(std::move(text));
    m->setScreenName(std::move(author));
    return m;
}

// Rows that differ in one switch belong together: "cat" mutes "Concatenate" as a substring but not
// as a whole word. The whole-word condition applies to the ends of the keyword that are letters or
// digits, so "#ad" is found in "buy#ad now" although "y" touches the "#". In "cat5 and bobcat" the
// first occurrence is joined by a digit and the second by a letter, so neither counts.
TEST(FilterMatching, KeywordRulesTable) {
    // The texts pin lower-casing, not just ASCII folding. "ΟΔΟΣ" lower-cases to a word ending in
    // final "ς", so the keyword "σ" is not in it; "İ" becomes "i" plus a combining dot, which is
    // why that keyword is spelled with U+0307. An invalid byte such as \xFF must not stop the rest
    // of the text from being searched.
    struct Case {
        const char* keyword;
        int32_t position;
        bool wholeWord, caseSensitive, regex;
        const char* text;
        bool muted;
    } cases[] = {
        {"cat", 0, false, false, false, "Concatenate", true},
        // Blanks alone are no keyword: they would mute nearly every tweet.
        {" ", 0, false, false, false, "a cat", false},
        {"   ", 0, false, false, false, "wide   gaps", false},
        {"\t ", 0, true, false, false, "a\t cat", false},
        {"cat", 0, false, false, false, "CAT", true},
        {"cat", 0, false, false, false, "dog", false},
        {"cat", 0, true, false, false, "the Cat sat", true},
        {"cat", 0, true, false, false, "Concatenate", false},
        {"cat", 0, true, false, false, "first line\nmy cat", true},
        // Only an occurrence that no letter or digit joins counts, wherever it stands.
        {"cat", 0, true, false, false, "concat then cat", true},
        {"cat", 0, true, false, false, "cat5 and bobcat", false},
        {"5", 0, true, false, false, "model 5", true},
        {"#ad", 0, true, false, false, "buy#ad now", true},
        {"cat", 1, true, false, false, "cat food", true},
        {"cat", 1, true, false, false, "a cat", false},
        {"cat", 1, false, true, false, "cat food", true},
        {"cat", 1, false, true, false, "Cat food", false},
        {"food", 2, false, false, false, "I love FOOD", true},
        {"food", 2, false, false, false, "food I love", false},
        {"Cat", 0, false, true, false, "my cat", false},
        // Lower case beyond ASCII, a final sigma and a dotted capital I included.
        {"école", 0, false, false, false, "L'ÉCOLE ouvre", true},
        {"straße", 0, false, false, false, "STRAẞE", true},
        {"σ", 0, false, false, false, "ΟΔΟΣ", false},
        {"\u0069\u0307stanbul", 0, false, false, false, "İSTANBUL", true},
        {"ok", 0, false, false, false, "bad \xFF bytes OK", true},
        {"^RT ", 0, false, false, true, "rt @x: hello", true},
        {"^RT ", 0, false, false, true, "art show", false},
        {"^RT ", 0, false, true, true, "rt @x: hello", false},
        // The expression plays no part at the start or end: the keyword is then literal.
        {"^RT ", 1, false, false, true, "rt @x", false},
        {"[a-", 0, false, false, true, "[a- literally", false},
        // Expressions whose plain parts are looked for first: the expression still decides, also where a
        // character folds into ASCII letters ("ß" is "ss", "ﬁ" is "fi", KELVIN SIGN is "k").
        {"(?:win|free) (?:iphone|ipad)", 0, false, false, true, "FREE iPad now", true},
        {"(?:win|free) (?:iphone|ipad)", 0, false, false, true, "free ipod, win a phone", false},
        {"(?:win|free) (?:iphone|ipad)", 0, false, true, true, "free ipad", true},
        {"(?:win|free) (?:iphone|ipad)", 0, false, true, true, "Free iPad", false},
        {"gr(?:a|e)y\\b", 0, false, false, true, "so GREY.", true},
        {"gr(?:a|e)y\\b", 0, false, false, true, "greyhound", false},
        {"Strasse", 0, false, false, true, "die STRASSE", true},
        {"Strasse", 0, false, false, true, "die Straße", true},
        {"strasse", 0, false, true, true, "die Straße", false},
        {"^fin", 0, false, false, true, "ﬁn du film", true},
        {"kb|mb", 0, false, false, true, "5 \u212Ab left", true},
        {"kb|mb", 0, false, false, true, "5 gb left", false},
        {"a+b", 0, false, false, true, "caaab", true},
        {"ab?c", 0, false, false, true, "xacx", true},
        {"x{0,2}yz", 0, false, false, true, "yz", true},
        {"(unclosed", 0, false, false, true, "(unclosed", false},
        // A keyword holding the quote's own end marker stays literal in the whole-word pattern.
        {"a\\Eb", 0, true, false, false, "x a\\Eb y", true},
        {"a\\Eb", 0, true, false, false, "x ab y", false},
        {"a.b", 0, true, false, false, "axb", false},
        {"", 0, false, false, false, "anything", false},
    };
    // Each row gets a matcher holding just its own rule, so no row can pass or fail because of
    // another.
    for (const auto& c : cases) {
        QMBRFilterMatcher rules({keyword(c.keyword, c.position, c.wholeWord, c.caseSensitive, c.regex)});
        EXPECT_EQ(rules.matches(*tweet(c.text)), c.muted)
            << "keyword '" << c.keyword << "' position " << c.position << " whole " << c.wholeWord << " case "
            << c.caseSensitive << " regex " << c.regex << " on '" << c.text << "'";
    }
}

// The texts an expression cannot match without: too little here costs only speed, but a text that is
// not in every match would mute nothing where the expression mutes.
TEST(FilterMatching, RequiredLiteralsOfExpressions) {
    using Alts = std::vector<std::string>;
    // The field anyOf holds texts of which at least one occurs in every match, lower-cased when
    // case is ignored; nullopt means none could be named. The field exact is true where finding
    // one of the texts already decides the match: "win|free" is exact, while "^RT " is not,
    // because the anchor still has to be checked.
    const struct {
        const char* pattern;
        bool caseInsensitive;
        std::optional<Alts> anyOf;
        bool exact;
    } cases[] = {
        {"Black Friday", true, Alts{"black friday"}, true},
        {"Black Friday", false, Alts{"Black Friday"}, true},
        {"win|free", true, Alts{"win", "free"}, true},
        {"^RT ", true, Alts{"rt "}, false},
        {"(?:win|free) (?:iphone|ipad)", true, Alts{"iphone", "ipad"}, false},
        {"(?:win|free)? gift", true, Alts{" gift"}, false},
        {"ab+cd", true, Alts{"ab"}, false},
        {"abc?de", true, Alts{"ab"}, false},
        {"ab*cde", true, Alts{"cde"}, false},
        {"x{2}yz|w{0}v", true, Alts{"yz", "v"}, false},
        {"a\\.b[.c]\\d", true, Alts{"a.b"}, false},
        {"[]x]y", true, std::nullopt, false},
        {"[a-z&&[^q]]+ing", true, Alts{"ing"}, false},
        {"a|.", true, std::nullopt, false},
        {"(?i)abc", true, std::nullopt, false},
        {"(?x)a b c", true, std::nullopt, false},
        {"foo(?=bar)", true, std::nullopt, false},
        {"\\Qa.b\\E", true, std::nullopt, false},
        {"(a)\\1", true, std::nullopt, false},
        {"caf\u00e9", true, std::nullopt, false},
        {"(unclosed", true, std::nullopt, false},
    };
    // Optional or repeated parts end a run of plain characters. In "abc?de" the "c" may be absent,
    // so "abcde" is not required and "ab" is kept; in "ab*cde" the run "cde" beats the lone "a".
    // For "(?:win|free) (?:iphone|ipad)" the second group is chosen, its shortest text having 4
    // letters against 3. One branch without a literal, as in "a|.", leaves the whole expression
    // without any.
    for (const auto& c : cases) {
        const auto found = QMBRFilterMatcher::requiredLiterals(c.pattern, c.caseInsensitive);
        // Stops the test on a mismatch, since the lines below dereference both optionals and rely
        // on them being filled together.
        ASSERT_EQ(found.has_value(), c.anyOf.has_value()) << c.pattern;
        if (!found) continue;
        EXPECT_EQ(found->anyOf, *c.anyOf) << c.pattern;
        EXPECT_EQ(found->exact, c.exact) << c.pattern;
    }
}

// The list of characters that fold into ASCII agrees with the case folding of the expressions' library,
// in its full form and as the closure of each ASCII character.
TEST(FilterMatching, CharactersFoldingIntoAsciiAreAllKnown) {
    // Walks every code point above ASCII. The list matters because a text with "ß" can match the
    // expression "Strasse" while the letters "strasse" are not in it; a character missing from the
    // list could let the search for plain parts rule out a text that the expression mutes.
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters on their own and have no case folding to compare with.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // A code point takes at most two UTF-16 units, and full folding yields at most three code
        // points, so 8 units are enough. An overflow would show as a failed status below.
        UChar in[2], folded[8];
        int32_t length = 0;
        U16_APPEND_UNSAFE(in, length, c);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(folded, 8, in, length, U_FOLD_CASE_DEFAULT, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        bool ascii = false;
        // One ASCII unit anywhere in the result is enough: U+0130 folds to "i" followed by U+0307
        // and so counts, while "é" folds to itself and does not.
        for (int32_t i = 0; i < n; ++i) ascii = ascii || folded[i] < 0x80;
        // Compared for equality, so a character listed without need fails here just as a missing
        // one does.
        EXPECT_EQ(QMBRFilterMatcher::foldsIntoAscii(char32_t(c)), ascii) << std::hex << c;
    }
    // Starts from the printable ASCII characters and adds what is case-equivalent to them, such as
    // KELVIN SIGN for "k". This part checks one direction: whatever the closure holds beyond ASCII
    // must be on the list.
    icu::UnicodeSet closure(0x20, 0x7E);
    closure.closeOver(USET_CASE_INSENSITIVE);
    for (int32_t i = 0; i < closure.getRangeCount(); ++i) {
        // The start is raised to 0x80 to skip the ASCII part of a range; a range that ends below
        // that runs no iteration.
        for (UChar32 c = std::max<UChar32>(closure.getRangeStart(i), 0x80); c <= closure.getRangeEnd(i); ++c)
            EXPECT_TRUE(QMBRFilterMatcher::foldsIntoAscii(char32_t(c))) << std::hex << c;
    }
}

// In both halves the keyword is absent from the outer tweet's own text, so a match can come from
// the nested tweet alone.
TEST(FilterMatching, KeywordTestsTheRetweetedAndQuotedText) {
    QMBRFilterMatcher rules({keyword("spoiler")});
    auto quoted = tweet("huge spoiler inside", "dave");
    auto quote = tweet("look at this");
    // The id differs from the quoted tweet's own "10", and the rule is still expected to reach the
    // quoted text through the attached tweet.
    quote->setEmbeddedStatusId("11");
    quote->setQt(quoted);
    EXPECT_TRUE(rules.matches(*quote));

    auto retweeted = tweet("a spoiler", "bob");
    // The text is cut at "sp…", so it lacks "spoiler", while the retweeted text lacks "sp…". The
    // two rules therefore tell apart which of the texts was searched.
    auto wrapper = tweet("RT @bob: a sp…", "carol");
    wrapper->setRtStatusId("12");
    wrapper->setRt(retweeted);
    EXPECT_TRUE(rules.matches(*wrapper));
    // The wrapper's own (cut) text is not what is tested.
    QMBRFilterMatcher wrapperOnly({keyword("sp…")});
    EXPECT_FALSE(wrapperOnly.matches(*wrapper));
}

TEST(FilterMatching, SourceRuleMatchesTheAnchorInAnyCase) {
    auto f = QMBRFilter::init();
    f->setAppSource("ipad");
    QMBRFilterMatcher rules({f});
    auto m = tweet("hello");
    // No source link has been set yet, so a source rule has nothing to match. The same message is
    // then given links, and the matcher reads the current one at each call.
    EXPECT_FALSE(rules.matches(*m));
    m->setSourceLink("<a href=\"http://twitter.com/#!/download/ipad\" rel=\"nofollow\">Twitter for iPad</a>");
    EXPECT_TRUE(rules.matches(*m));
    m->setSourceLink("<a href=\"http://example.com\">Other</a>");
    EXPECT_FALSE(rules.matches(*m));
}

// Names are compared whole and without regard to case, after a leading "@" and surrounding blanks
// are dropped from the rule's name.
TEST(FilterMatching, UserRuleMatchesTheWholeNameOfAuthorRetweetedOrQuoted) {
    auto bob = QMBRFilter::init();
    bob->setScreenName("bob");
    QMBRFilterMatcher rules({bob});
    // "bobby" is longer and "bo" shorter than the rule's name, so neither a prefix nor a substring
    // comparison would pass all three lines.
    EXPECT_TRUE(rules.matches(*tweet("x", "Bob")));
    EXPECT_FALSE(rules.matches(*tweet("x", "bobby")));
    EXPECT_FALSE(rules.matches(*tweet("x", "bo")));

    // Typed as the service shows it, or with a stray blank.
    for (const char* typed : {"@bob", " bob ", "@Bob "}) {
        auto named = QMBRFilter::init();
        named->setScreenName(typed);
        EXPECT_TRUE(QMBRFilterMatcher({named}).matches(*tweet("x", "bob"))) << typed;
    }
    auto blank = QMBRFilter::init();
    // Nothing remains of this name once the blanks and the "@" are gone, and an empty name must
    // not mute anyone.
    blank->setScreenName(" @ ");
    EXPECT_FALSE(QMBRFilterMatcher({blank}).matches(*tweet("x", "bob")));

    // The reverse of the case above: here the rule's name is the longer one and the author's name
    // its beginning.
    auto bobby = QMBRFilter::init();
    bobby->setScreenName("bobby");
    EXPECT_FALSE(QMBRFilterMatcher({bobby}).matches(*tweet("x", "bob")));

    auto wrapper = tweet("RT", "al");  // a name shorter than the rule's does not hide the retweeted author
    wrapper->setRtStatusId("12");
    wrapper->setRt(tweet("x", "BOB"));
    EXPECT_TRUE(rules.matches(*wrapper));

    auto quote = tweet("see", "carol");
    quote->setEmbeddedStatusId("13");
    quote->setQt(tweet("x", "bob"));
    EXPECT_TRUE(rules.matches(*quote));
    // The static test of a single rule must give the same answer as a matcher built from that
    // rule, here and for the retweet below.
    EXPECT_TRUE(QMBRFilterMatcher::filterMatches(*bob, *quote));

    // A retweet of a quote carries the quoted tweet too; its author does not mute the retweet.
    auto retweetOfQuote = tweet("RT", "carol");
    retweetOfQuote->setRtStatusId("14");
    retweetOfQuote->setRt(tweet("see", "dave"));
    retweetOfQuote->setEmbeddedStatusId("15");
    retweetOfQuote->setQt(tweet("x", "bob"));
    EXPECT_FALSE(rules.matches(*retweetOfQuote));
    EXPECT_FALSE(QMBRFilterMatcher::filterMatches(*bob, *retweetOfQuote));
    // Changes the author of the retweeted tweet in place and leaves the rest alone. The match that
    // follows shows that the retweeted author counts, and that the quoted author was what had been
    // ignored before.
    retweetOfQuote->rt()->setScreenName("bob");
    EXPECT_TRUE(rules.matches(*retweetOfQuote));
}

// A rule with no criterion is not kept, so empty() is true although one rule was passed in.
TEST(FilterMatching, ARuleWithoutAnyFieldMatchesNothing) {
    QMBRFilterMatcher rules({QMBRFilter::init()});
    EXPECT_TRUE(rules.empty());
    EXPECT_FALSE(rules.matches(*tweet("anything")));
}

// ---- the test the readers run, with switches from the defaults and rules from the database ----

class ShouldFilter : public readertest::ReaderTest {
protected:
    // Parses a stored tweet as a top-level read, the last argument being the nested flag. A null
    // result means the tweet was filtered out.
    static std::shared_ptr<QMBRMessage> read(const std::string& name, QMBRFilterScope scope) {
        return QMBRTwitterJSONParser::parseMessage(fixture(name), scope, false);
    }
};

// The one rule matches the text of plain.json in every row, so whether the tweet is dropped
// depends on the switches and the scope alone. The useFilter switch acts for the None and Other
// scopes too, while a screen's own switch acts for that screen.
TEST_F(ShouldFilter, ScopeSwitchesPickTheScreensTable) {
    addRule({.title = "chips"});
    struct Case {
        const char* name;
        std::vector<std::string> on;
        QMBRFilterScope scope;
        bool dropped;
    } cases[] = {
        {"all off", {}, QMBRFilterScope::HomeTimeline, false},
        {"useFilter covers a read for no screen", {"useFilter"}, QMBRFilterScope::None, true},
        {"useFilter covers search", {"useFilter"}, QMBRFilterScope::Other, true},
        {"home switch, home screen", {"filterHome"}, QMBRFilterScope::HomeTimeline, true},
        {"home switch, mentions screen", {"filterHome"}, QMBRFilterScope::Mentions, false},
        {"home switch, search", {"filterHome"}, QMBRFilterScope::Other, false},
        {"mentions switch", {"filterMention"}, QMBRFilterScope::Mentions, true},
        {"list switch", {"filterList"}, QMBRFilterScope::ListTimeline, true},
        {"list switch, no screen", {"filterList"}, QMBRFilterScope::None, false},
        {"message switch", {"filterDM"}, QMBRFilterScope::DirectMessages, true},
    };
    for (const auto& c : cases) {
        // Switches persist between rows, so all of them are cleared first. Otherwise useFilter
        // from an early row would still drop the tweet in "home switch, mentions screen", which
        // expects it kept.
        for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"})
            setSwitch(key, false);
        for (const auto& key : c.on) setSwitch(key, true);
        EXPECT_EQ(read("plain.json", c.scope) == nullptr, c.dropped) << c.name;
    }
}

TEST_F(ShouldFilter, BlocksActWhateverTheScopeButNeverOnNestedReads) {
    // Read before the switch is turned on, because afterwards the parser returns null and there
    // would be no message to hand to shouldFilter directly.
    auto retweet = read("retweet_of_quote.json", QMBRFilterScope::Other);
    ASSERT_TRUE(retweet);
    setSwitch("blockRetweets", true);
    EXPECT_FALSE(read("retweet_of_quote.json", QMBRFilterScope::Other));
    EXPECT_TRUE(QMBRTwitterJSONParser::shouldFilter(*retweet, QMBRFilterScope::Other, false));
    EXPECT_FALSE(QMBRTwitterJSONParser::shouldFilter(*retweet, QMBRFilterScope::Other, true));
    EXPECT_TRUE(read("plain.json", QMBRFilterScope::Other));

    // Turned off again so that the avatar switch is the only block in force for the rest of the
    // test.
    setSwitch("blockRetweets", false);
    setSwitch("blockDefaultAvatars", true);
    auto plain = fixture("plain.json");
    // The backslashes belong to the searched text: the fixture is raw JSON, in which the slashes
    // are escaped.
    const std::string avatar = "profile_images\\/1\\/abc_normal.jpg";
    // Replaces the last occurrence. The fixture must contain this path: without it rfind returns
    // npos and replace throws std::out_of_range.
    plain.replace(plain.rfind(avatar), avatar.size(), "default_profile_images\\/default_profile_normal.png");
    EXPECT_FALSE(QMBRTwitterJSONParser::parseMessage(plain, QMBRFilterScope::None, false));
    EXPECT_TRUE(read("plain.json", QMBRFilterScope::None));
}

TEST_F(ShouldFilter, RetweetOfAMutedAuthorIsDroppedWhileItsNestedReadsAreKept) {
    setSwitch("useFilter", true);
    // Written in capitals on purpose: the stored author is "bob_k", so the rule must also ignore
    // case when it comes from the database.
    addRule({.user = "BOB_K"});
    EXPECT_FALSE(read("retweet_of_quote.json", QMBRFilterScope::HomeTimeline));
    // Read as an embedded tweet (the way the retweeted tweet itself is read), nothing is dropped.
    auto nested = QMBRTwitterJSONParser::parseMessage(fixture("retweet_of_quote.json"), QMBRFilterScope::HomeTimeline, true);
    ASSERT_TRUE(nested);
    ASSERT_TRUE(nested->rt());
    EXPECT_EQ(nested->rt()->screenName(), "bob_k");
}

TEST_F(ShouldFilter, RulesAreReadAfreshAndExpireWithTheClock) {
    setSwitch("useFilter", true);
    const std::string page = "[" + fixture("plain.json") + "," + fixture("geo_place.json") + "]";
    // A read with no rule in place shows that both tweets pass, and makes the next call notice a
    // rule added after an earlier read.
    EXPECT_EQ(QMBRTwitterJSONParser::parseMessages(page, QMBRFilterScope::HomeTimeline).size(), 2u);
    // Expires 5 after kNow. The reads that follow fall before that point; advancing the clock by 6
    // passes it, and the tweet returns without the rule being deleted.
    addRule({.title = "fog", .expires = kNow + 5});
    auto left = QMBRTwitterJSONParser::parseMessages(page, QMBRFilterScope::HomeTimeline);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->statusId(), "1050118621198921728");
    EXPECT_FALSE(read("geo_place.json", QMBRFilterScope::HomeTimeline));
    m_clock.advance(6);
    EXPECT_EQ(QMBRTwitterJSONParser::parseMessages(page, QMBRFilterScope::HomeTimeline).size(), 2u);
    EXPECT_TRUE(read("geo_place.json", QMBRFilterScope::HomeTimeline));
}

// A rule edited in place leaves the number of rules as it was: the next page must still see the edit.
TEST_F(ShouldFilter, EachPageSeesRulesEditedSinceTheLast) {
    setSwitch("useFilter", true);
    const std::string page = "[" + fixture("plain.json") + "," + fixture("geo_place.json") + "]";
    // The id is kept because every edit below updates this same row.
    const int64_t id = addRule({.title = "fog"});
    // Matches neither tweet; it is there so that the table holds a second rule that no edit
    // touches.
    addRule({.user = "nobody_here"});
    // Steps build on each other, so their order matters. "fog" mutes the second tweet until case
    // counts, which shows its text has a capital "Fog". "chips" then mutes the first tweet, but
    // "chip" as a whole word does not, since the "s" joins it. Last, "^Fog" as an expression mutes
    // the second tweet again.
    struct Step {
        const char* edit;
        std::vector<std::string> kept;
    } steps[] = {
        {"", {"1050118621198921728"}},
        {"UPDATE globalfilter SET casesensitive = 1 WHERE id = ?", {"1050118621198921728", "1148650000000000003"}},
        {"UPDATE globalfilter SET casesensitive = 0, title = 'chips' WHERE id = ?", {"1148650000000000003"}},
        {"UPDATE globalfilter SET title = 'chip', wholeword = 1 WHERE id = ?", {"1050118621198921728", "1148650000000000003"}},
        {"UPDATE globalfilter SET title = '^Fog', wholeword = 0, regex = 1 WHERE id = ?", {"1050118621198921728"}},
    };
    for (const auto& step : steps) {
        // The first step has an empty edit and reads the page with the rules as they were added.
        if (*step.edit) {
            // Writes through a connection of its own, so the reader gets no notice of the change
            // from the code that made it. The connection goes out of scope before the page is
            // read.
            auto db = kit::sqlite::Database::open(QMBRDatabase::path());
            ASSERT_TRUE(db);
            auto st = db->prepare(step.edit);
            ASSERT_TRUE(st);
            st->bind(1, id);
            ASSERT_TRUE(st->run()) << step.edit;
        }
        std::vector<std::string> kept;
        for (const auto& m : QMBRTwitterJSONParser::parseMessages(page, QMBRFilterScope::HomeTimeline))
            kept.push_back(m->statusId());
        // Compares ids in order, so the kept tweets must also stay in the order of the page.
        EXPECT_EQ(kept, step.kept) << step.edit;
    }
}

TEST_F(ShouldFilter, KeywordSeesTheRewrittenTextWithDisplayLinks) {
    setSwitch("useFilter", true);
    // The keyword is the link as displayed, so the rule can match only after the parser has put
    // display links into the text. As a whole word its dot and slash are literal, and no letter or
    // digit may touch either end.
    addRule({.title = "example.com/menu", .wholeword = 1});
    EXPECT_FALSE(read("plain.json", QMBRFilterScope::HomeTimeline));
}

}  // namespace
