#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <string>

#include "compose/QMBRTweetLength.h"
#include "tests/support/TestData.h"

namespace {

using QMBRTweetLength::length;

// The composer's own rules, with the first-run link lengths (http 22, https 23).
TEST(TweetLength, CountsByWeightLinksAndEmojiSequences) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {"hello", 5},
        {"https://example.com/a/very/long/path/that/is/longer/than/the/wrapped/form", 23},
        {"http://example.com/a/very/long/path/that/is/longer/than/the/wrapped/form", 22},
        {"see example.com.", 4 + 22 + 1},           // a bare host counts as http; the full stop stays text
        {"(http://x.co/a)", 1 + 22 + 1},            // the closing bracket is not part of the link
        {"http://x.co/a?b=1&c=2!", 22 + 1},         // query kept, trailing "!" is text
        {"mail me@example.com", 8 + 11},            // an address is no link
        {"#http://x.co", 1 + 11},                   // nor is a link glued to a hashtag sign
        {"日本語", 6},                                // CJK weighs 2
        {"café", 4},                                 // precomposed
        {"cafe\xCC\x81", 4},                         // e + combining acute normalises to one character
        {"\xF0\x9F\x91\x8D", 2},                     // thumbs up
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2},     // with a skin tone: one emoji
        {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 2},     // a flag: two regional indicators, one emoji
        {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},             // heart with variation selector
        {"\xE2\x9D\xA4", 2},                         // bare heart: text presentation, weight of U+2764
        {"1", 1},
        {"1\xEF\xB8\x8F\xE2\x83\xA3", 2},            // keycap
        {"\xE2\x80\x94", 1},                         // em dash is in a weight-1 range
    };
    for (const Case& c : cases) EXPECT_EQ(length(c.text, 22, 23), c.expected) << c.text;
}

TEST(TweetLength, LinkLengthsComeFromTheCaller) {
    EXPECT_EQ(length("http://a.co https://b.co", 19, 30), 19 + 1 + 30);
}

// Every case of the service's conformance file, with links at its fixed 23, except those listed here.
// Reasons:
//  - "punycode": a host whose non-ASCII label would exceed 63 characters once punycode-encoded is no
//    link for the service; the counter measures labels in characters and skips the encoding, so such
//    a long non-ASCII host still counts as a link.
const std::map<std::string, std::string> kKnownDifferences = {
    {"Do not allow > 140 CJK characters by virtue of CJK chars greater than 63 punycode encoded chars in the host",
     "punycode"},
};

TEST(TweetLength, AgreesWithTheConformanceFile) {
    const std::string dir = corvana::testing::sharedDataDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder absent";
    YAML::Node root;
    try {
        root = YAML::LoadFile(dir + "/twitter-text-conformance/validate.yml");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "validate.yml unreadable: " << e.what();
    }
    int checked = 0;
    for (const char* group : {"WeightedTweetsWithDiscountedEmojiCounterTest", "UnicodeDirectionalMarkerCounterTest"}) {
        for (const auto& c : root["tests"][group]) {
            const auto description = c["description"].as<std::string>();
            const auto text = c["text"].as<std::string>();
            const int32_t expected = c["expected"]["weightedLength"].as<int32_t>();
            const int32_t got = length(text, 23, 23);
            if (kKnownDifferences.contains(description)) {
                EXPECT_NE(got, expected) << "now agrees, drop it from the list: " << description;
            } else {
                EXPECT_EQ(got, expected) << group << ": " << description;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20);
}

// Where the composer's rules and the service's differ on purpose: the composer counts an http link at
// the user's http length (22 on first run, later what the service's configuration says), the service's
// current rules every link at 23.
TEST(TweetLength, DiffersFromTheServiceOnlyWhereTheLinkLengthsDo) {
    struct Case {
        const char* text;
        int32_t service;
        int32_t composer;
    };
    const Case cases[] = {
        {"Hi http://test.co", 26, 25},
        {"http://test.co", 23, 22},
        {"example.com", 23, 22},
        {"https://test.co", 23, 23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(length(c.text, 23, 23), c.service) << c.text;
        EXPECT_EQ(length(c.text, 22, 23), c.composer) << c.text;
    }
}

}  // namespace
