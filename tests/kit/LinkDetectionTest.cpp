/*
 * Checks which links are found in a text, in what order, and at which ranges counted in UTF-16
 * units. The first tests use short texts with ranges worked out by hand, through expectLinks. The
 * last one runs the tweet-text conformance cases, turning our links into the form of that data
 * with extract and codePointOffset. Its result is compared with a list of known differences in
 * both directions, so a new difference and an outdated entry both fail.
 */
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <set>

#include "kit/components/LinkDetection.h"
#include "kit/foundation/Text.h"
#include "tests/support/TestData.h"

namespace {

using kit::MarkedLink;

// The range is a start and a length, both in UTF-16 units.
struct Expected {
    std::string url;
    kit::utf16::Range range;
};

// Compares in order, so the expected links must be listed as they are returned: URLs, then
// mentions, then hashtags, each kind by position. Each link must also carry the whole text it was
// found in.
void expectLinks(const std::string& text, const std::vector<Expected>& expected) {
    auto links = kit::linkdetection::twitterLinks(text);
    // Leaves only this helper when it fails, but that is enough to keep the loop from reading past
    // the end of expected.
    ASSERT_EQ(links.size(), expected.size()) << text;
    for (size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i].url, expected[i].url) << text << " link " << i;
        EXPECT_EQ(links[i].range, expected[i].range) << text << " link " << i;
        ASSERT_TRUE(links[i].parent);
        EXPECT_EQ(*links[i].parent, text);
        EXPECT_EQ(links[i].status, i < links.size() ? links[i].status : 0);
    }
}

TEST(LinkDetection, UrisThenMentionsThenHashtagsAndAFragmentIsBoth) {
    const std::string text = "@anna look #news http://x.org/a#frag @bob";
    expectLinks(text, {
                          {"http://x.org/a#frag", {17, 19}},
                          {"@anna", {0, 5}},
                          {"@bob", {37, 4}},
                          {"#news", {11, 5}},
                          {"#frag", {31, 5}},
                      });
    auto links = kit::linkdetection::twitterLinks(text);
    EXPECT_EQ(links[0].status, MarkedLink::Valid);
    // The URL starts at 17 and its fragment 14 units later, at 31; the two links overlap and both
    // are kept.
    EXPECT_EQ(links[4].text(), "#frag");
}

TEST(LinkDetection, RangesCountUtf16UnitsAfterEmoji) {
    // 😀 is two UTF-16 units and four UTF-8 bytes; 👍🏽 is four units.
    const std::string text = "😀 @anna 👍🏽 #tag https://t.co/x";
    // The first emoji and a space put "@anna" at 3. It ends at 8, and a space, four units of emoji
    // and another space put "#tag" at 14.
    expectLinks(text, {
                          {"https://t.co/x", {19, 14}},
                          {"@anna", {3, 5}},
                          {"#tag", {14, 4}},
                      });
    auto links = kit::linkdetection::twitterLinks(text);
    // text() must turn the UTF-16 range back into the right bytes; used as a byte offset, 3 would
    // fall inside the first emoji.
    EXPECT_EQ(links[1].text(), "@anna");
    EXPECT_EQ(links[2].text(), "#tag");
}

TEST(LinkDetection, NonAsciiHashtagIsPercentEscapedUtf8) {
    auto links = kit::linkdetection::twitterLinks("über #Zürich");
    ASSERT_EQ(links.size(), 1u);
    // Only the url is escaped, with ü as its two UTF-8 bytes C3 BC. The text and the range still
    // follow the original, where ü is one unit.
    EXPECT_EQ(links[0].url, "#Z%C3%BCrich");
    EXPECT_EQ(links[0].text(), "#Zürich");
    EXPECT_EQ(links[0].range, (kit::utf16::Range{5, 7}));
}

TEST(LinkDetection, EmptyAndPlainTextsHaveNoLinks) {
    EXPECT_TRUE(kit::linkdetection::twitterLinks("").empty());
    EXPECT_TRUE(kit::linkdetection::twitterLinks("just words, no links.").empty());
    // A mark with no name after it is not a link.
    EXPECT_TRUE(kit::linkdetection::twitterLinks("@ # lone marks").empty());
}

TEST(LinkDetection, TextWithOnlyOneKindOfSignStillFindsIt) {
    const struct {
        std::string text, url;
    } cases[] = {{"hi @anna", "@anna"}, {"so #tag", "#tag"}, {"see x.org", "http://x.org"}};
    for (const auto& c : cases) {
        const auto links = kit::linkdetection::twitterLinks(c.text);
        ASSERT_EQ(links.size(), 1u) << c.text;
        EXPECT_EQ(links[0].url, c.url) << c.text;
    }
}

TEST(LinkDetection, AnEntityLinkOnAnAddressHostIsALinkUpToItsEllipsis) {
    // How a tweet shows a link whose entity names a host by its address: "http://" and the display
    // address, cut with an ellipsis.
    const std::string text = "read http://127.0.0.1:46729/web/artic\u2026 @anna";
    // The link covers 32 units from 5, so it stops at 37, right before the ellipsis. The ellipsis
    // is one unit although it takes three bytes, which puts "@anna" at 39.
    expectLinks(text, {
                          {"http://127.0.0.1:46729/web/artic", {5, 32}},
                          {"@anna", {39, 5}},
                      });
}

TEST(LinkDetection, BrokenTextGivesLinksWithinIt) {
    // Invalid UTF-8 and an encoded lone surrogate count as one unit each and break nothing.
    const std::string text = std::string("a\xFF @x \xED\xA0\xBD #t ") + "example.com";
    auto links = kit::linkdetection::twitterLinks(text);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, "http://example.com");
    EXPECT_EQ(links[1].url, "@x");
    EXPECT_EQ(links[2].url, "#t");
    // With one unit for each broken sequence the text is 22 units long, and "example.com" fills 11
    // to 22. Counting the bytes of the broken parts would push a range past the end.
    for (const auto& l : links) EXPECT_LE(l.range.end(), kit::utf16::length(text));
}

// ---- The tweet-text conformance data, where its rules and ours agree ----

// Cases whose expected answer follows rules ours do not have, by reason.
const std::map<std::string, std::string>& knownDifferences() {
    // Built once, on the first call. The included file supplies only the pairs inside these
    // braces: the case id in the form "section: description", then the reason.
    static const std::map<std::string, std::string> known = {
#include "LinkDetectionKnownDifferences.inc"
    };
    return known;
}

// Turns a UTF-16 offset into a count of code points, which is what the conformance data uses. An
// offset past the end gives the count for the whole text.
size_t codePointOffset(const std::string& text, size_t utf16Offset) {
    std::u16string u = kit::utf16::fromUtf8(text);
    size_t cps = 0;
    for (size_t i = 0; i < utf16Offset && i < u.size(); ++i) {
        // Skips the second half of a surrogate pair, so a pair counts once and a lone surrogate
        // still counts as one. For "😀 @anna" the offset 3 becomes 2.
        if (!(u[i] >= 0xDC00 && u[i] <= 0xDFFF && i > 0 && u[i - 1] >= 0xD800 && u[i - 1] <= 0xDBFF)) ++cps;
    }
    return cps;
}

// Our extraction of one kind, as the conformance data words it: the name or tag without its mark, or
// the URL text, with code-point indices.
std::vector<std::pair<std::string, std::pair<size_t, size_t>>> extract(const std::string& kind, const std::string& text) {
    std::vector<std::pair<std::string, std::pair<size_t, size_t>>> out;
    for (const auto& l : kit::linkdetection::twitterLinks(text)) {
        const bool mention = l.url.starts_with("@");
        const bool hashtag = l.url.starts_with("#");
        // The first character of the url tells the kind; whatever starts with neither mark is a
        // URL.
        if ((kind == "mentions" && !mention) || (kind == "hashtags" && !hashtag) || (kind == "urls" && (mention || hashtag))) {
            continue;
        }
        // Uses the text and not the url, because the url of a hashtag is percent-escaped and the
        // data has the plain letters.
        std::string t = l.text();
        if (mention || hashtag) t = t.substr(1);
        // The start includes the mark that was just cut from the name, and the end is exclusive.
        out.push_back({t, {codePointOffset(text, l.range.location), codePointOffset(text, l.range.end())}});
    }
    return out;
}

TEST(LinkDetectionConformance, ExtractCasesAgreeExceptKnownDifferences) {
    const std::string dir = corvana::testing::sharedDataDir();
    // Without the data the test is skipped and not failed, so the other tests still run on a
    // machine that lacks it.
    if (dir.empty()) GTEST_SKIP() << "shared data folder absent: tweet-text conformance not run";
    YAML::Node root;
    try {
        root = YAML::LoadFile(dir + "/twitter-text-conformance/extract.yml");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "extract.yml unreadable: " << e.what();
    }
    // Several sections test the same kind; each section keeps its own name in the case id.
    const std::vector<std::pair<std::string, std::string>> sections = {
        {"mentions", "mentions"},   {"mentions_with_indices", "mentions"}, {"urls", "urls"},
        {"urls_with_indices", "urls"}, {"hashtags", "hashtags"},          {"hashtags_from_astral", "hashtags"},
        {"hashtags_with_indices", "hashtags"}};
    std::set<std::string> differing;
    size_t agreed = 0;
    for (const auto& [section, kind] : sections) {
        for (const auto& c : root["tests"][section]) {
            const std::string text = c["text"].as<std::string>();
            const std::string id = section + ": " + c["description"].as<std::string>();
            auto ours = extract(kind, text);
            // The counts are compared first, so the loop can index both lists; it stops at the
            // first mismatch.
            bool same = ours.size() == c["expected"].size();
            for (size_t i = 0; same && i < ours.size(); ++i) {
                const auto& e = c["expected"][i];
                // Sections without indices list plain strings, so only the text is compared. The
                // others have a map with the text under a field named after the kind, and both
                // indices must match as well.
                if (e.IsScalar()) {
                    same = ours[i].first == e.as<std::string>();
                } else {
                    const char* field = kind == "mentions" ? "screen_name" : kind == "urls" ? "url" : "hashtag";
                    same = ours[i].first == e[field].as<std::string>() &&
                           ours[i].second.first == e["indices"][0].as<size_t>() &&
                           ours[i].second.second == e["indices"][1].as<size_t>();
                }
            }
            if (same) {
                ++agreed;
            } else {
                differing.insert(id);
            }
        }
    }
    // A set, because set_difference needs both ranges sorted the same way.
    std::set<std::string> expectedDiffering;
    for (const auto& [id, reason] : knownDifferences()) expectedDiffering.insert(id);
    std::vector<std::string> unexpected, nowAgreeing;
    std::set_difference(differing.begin(), differing.end(), expectedDiffering.begin(), expectedDiffering.end(),
                        std::back_inserter(unexpected));
    std::set_difference(expectedDiffering.begin(), expectedDiffering.end(), differing.begin(), differing.end(),
                        std::back_inserter(nowAgreeing));
    for (const auto& id : unexpected) ADD_FAILURE() << "differs from the conformance data: " << id;
    // An entry that no longer differs is a failure too, so the list has to be trimmed when the
    // detection improves.
    for (const auto& id : nowAgreeing) ADD_FAILURE() << "listed as a known difference but agrees: " << id;
    // Fails if no case agreed, for example when none was read from the sections.
    EXPECT_GT(agreed, 0u);
    std::cout << "[conformance] " << agreed << " cases agree, " << differing.size() << " known differences\n";
}

}  // namespace
