/*
 * Checks which screen names are extracted from a text, in order and without their at sign. A fixed
 * table covers the edge cases and needs no outside data; a second test replays the shared
 * conformance cases and skips itself when their folder or file cannot be read.
 */
#include "kit/components/TwitterText.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "tests/support/TestData.h"

namespace {

using Names = std::vector<std::string>;

// Matches must equal the whole list, so an extra name fails as well as a missing one. The
// 26-letter name comes back cut to its first 20 characters.
TEST(TwitterTextMentions, RulesTable) {
    struct Case {
        const char* text;
        Names names;
    } cases[] = {
        {"@alice hi @bob_2", {"alice", "bob_2"}},
        {"email a@b.com", {}},
        {"RT@alice rt:@bob", {"alice", "bob"}},
        {"@alice@bob", {}},
        {"@ali\u00e9 x", {}},
        {"@http://x.org", {}},
        {"\uFF20fullwidth", {"fullwidth"}},
        {"@team/list-1 and @x/", {"team", "x"}},
        {"@abcdefghijklmnopqrstuvwxyz", {"abcdefghijklmnopqrst"}},
        {"\u306e@user\u306b", {"user"}},
        {"@", {}},
        {"\xF0\x9F\x98\x80@after_emoji", {"after_emoji"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::twittertext::extractMentionedScreenNames(c.text), c.names) << c.text;
}

// The shared conformance data for mentions, where present.
TEST(TwitterTextMentions, AgreesWithTheConformanceData) {
    const std::string dir = corvana::testing::sharedDataDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder absent: mention conformance not run";
    YAML::Node root;
    try {
        root = YAML::LoadFile(dir + "/twitter-text-conformance/extract.yml");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "conformance file unreadable: " << e.what();
    }
    const YAML::Node cases = root["tests"]["mentions"];
    ASSERT_TRUE(cases && cases.IsSequence());
    size_t checked = 0;
    for (const auto& c : cases) {
        const auto text = c["text"].as<std::string>();
        const auto expected = c["expected"].as<Names>();
        EXPECT_EQ(kit::twittertext::extractMentionedScreenNames(text), expected) << c["description"].as<std::string>();
        ++checked;
    }
    // An empty sequence would pass the loop above without comparing anything.
    EXPECT_GT(checked, 0u);
}

}  // namespace
