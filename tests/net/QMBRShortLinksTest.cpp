// Replacing short links by entity: once per entity, at the place the entity names.
#include "kit/foundation/Deployment.h"
#include "net/QMBRShortLinks.h"

#include <gtest/gtest.h>

namespace {

using QMBRShortLinks::Edit;

// An Edit holds a link, its replacement and an optional position, and claims at most one
// occurrence. Edits whose position fits go first, the others take the first free occurrence, and
// inserted text is not searched.
TEST(ShortLinks, EachEntityReplacesOnePlace) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Edit> edits;
        std::string expected;
    };
    // In the first case the emoji counts as one: it is code point 0, "a" is 2, the first link
    // starts at 4 and the second at 13. In UTF-8 bytes that second link would start at 16.
    const std::vector<Case> cases = {
        {"at the hinted place, counted in code points past an emoji", "😀 a t.co/1 b t.co/1",
         {{"t.co/1", "X", 13}}, "😀 a t.co/1 b X"},
        {"two entities of one link take both places", "t.co/1 and t.co/1",
         {{"t.co/1", "X", 0}, {"t.co/1", "Y", 11}}, "X and Y"},
        {"a hint that misses falls back to the first free occurrence", "a t.co/1 b t.co/2",
         {{"t.co/2", "Y", 2}, {"t.co/1", "X", 40}}, "a X b Y"},
        {"without hints, list order claims occurrences in text order", "t.co/1 t.co/1 t.co/1",
         {{"t.co/1", "A", std::nullopt}, {"t.co/1", "B", std::nullopt}}, "A B t.co/1"},
        {"a replacement holding another entity's link is not searched again", "go t.co/1",
         {{"t.co/1", "see t.co/2 t.co/2", 3}, {"t.co/2", "boom boom", std::nullopt}}, "go see t.co/2 t.co/2"},
        {"hinted places win over searched ones", "t.co/1 t.co/1",
         {{"t.co/1", "A", std::nullopt}, {"t.co/1", "B", 0}}, "B A"},
        {"a link that is not in the text, and an empty one, change nothing", "plain",
         {{"t.co/9", "X", 0}, {"", "Y", 0}}, "plain"},
        {"an entity of the same link with no free place is dropped", "t.co/1",
         {{"t.co/1", "A", 0}, {"t.co/1", "B", 0}, {"t.co/1", "C", std::nullopt}}, "A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QMBRShortLinks::apply(c.text, c.edits), c.expected) << c.what;
    }
    // Each of the three X becomes XX once; the inserted X characters are not matched again.
    EXPECT_EQ(QMBRShortLinks::replaceAll("aXbXX", "X", "XX"), "aXXbXXXX");
}

TEST(ShortLinks, ManyEntitiesInAnyOrderEachTakeTheirPlace) {
    // More entities than a tweet usually has, listed back to front, every other one without its place.
    std::string text, expected;
    std::vector<Edit> edits;
    for (int i = 0; i < 40; ++i) {
        const std::string link = "t.co/" + std::to_string(100 + i);
        // The size is read before the link is appended, so it is the link's own start: 0 for i =
        // 0, 18 for i = 2. The text is ASCII, so bytes equal code points. Links without a position
        // are still unique by number.
        edits.insert(edits.begin(), Edit{link, "L" + std::to_string(i), i % 2 ? std::nullopt : std::optional(text.size())});
        text += link + " ";
        expected += "L" + std::to_string(i) + " ";
    }
    EXPECT_EQ(QMBRShortLinks::apply(text, edits), expected);
}

TEST(ShortLinks, ThousandsOfEntitiesNamingNoPlaceStayBounded) {
    // A long text of one link, and many more entities than places: every place is replaced once, and the
    // entities left over change nothing.
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "t.co/1 ";
    // Ten edits for each place: 2000 are used and 18000 find nothing free.
    std::vector<Edit> edits(20000, Edit{"t.co/1", "http://example.com/long/address", std::nullopt});
    const std::string out = QMBRShortLinks::apply(text, edits);
    EXPECT_EQ(out.find("t.co/1"), std::string::npos);
    EXPECT_EQ(out.size(), 2000 * std::string("http://example.com/long/address ").size());
}

TEST(ShortLinks, TheServicesShortLinksAreKnownByTheDeploymentsBase) {
    struct Case {
        std::string link;
        bool byDefault, byLocalBase;
    };
    // Scheme and letter case of the host do not matter, but something must follow the base, and
    // "/shorter" must not match "/short".
    const Case cases[] = {
        {"https://t.co/abc", true, false},
        {"HTTP://T.CO/abc", true, false},
        {"https://t.com/abc", false, false},
        {"https://t.co", false, false},
        {"http://127.0.0.1:8080/short/L5", false, true},
        {"https://127.0.0.1:8080/short/L5", false, true},
        {"http://127.0.0.1:8080/shorter/L5", false, false},
        {"http://127.0.0.1:8080/web/article/5", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(QMBRShortLinks::isServiceLink(c.link), c.byDefault) << c.link;
    // The override replaces the default base instead of adding to it, so t.co links stop matching;
    // its trailing slash is dropped.
    kit::deployment::setOverride("twitter.shortLinkBase", "http://127.0.0.1:8080/short/");
    EXPECT_EQ(QMBRShortLinks::serviceBase(), "http://127.0.0.1:8080/short");
    for (const auto& c : cases) EXPECT_EQ(QMBRShortLinks::isServiceLink(c.link), c.byLocalBase) << c.link;
    // Overrides outlast the test and would change what later ones see.
    kit::deployment::clearOverrides();
}

}  // namespace
