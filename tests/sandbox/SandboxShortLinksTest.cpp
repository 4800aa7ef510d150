// The sandbox's short links: its tweets and bios carry them where the service's carry its short-link
// host's, on the base its deployment names, and each answers as that host does, with a permanent
// redirect to the address its entity expands to.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/sandbox/SandboxTestSupport.h"

namespace corvana::testing {
namespace {

using json = nlohmann::json;

size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Every URL entity of the list stands in the text at its indices, on the short-link base.
void expectPlacedOnTheBase(const std::string& text, const json& urls, const std::string& shortBase) {
    for (const json& u : urls) {
        const std::string url = u["url"];
        EXPECT_TRUE(url.starts_with(shortBase + "/")) << url;
        const size_t at = text.find(url);
        ASSERT_NE(at, std::string::npos) << url << " in " << text;
        EXPECT_EQ(u["indices"][0], codePoints(text.substr(0, at)));
        EXPECT_EQ(u["indices"][1], codePoints(text.substr(0, at)) + codePoints(url));
    }
}

// The Location a short link answers with, or "" when it is no redirect; the status in `status`.
std::string redirectOf(SandboxFixture& s, const std::string& url, int& status) {
    const std::string path = url.substr(url.find('/', url.find("//") + 2));
    auto reply = s.client()->Get(path.c_str());  // redirects are not followed
    status = reply ? reply->status : -1;
    return reply && reply->has_header("Location") ? reply->get_header_value("Location") : std::string();
}

TEST(SandboxShortLinks, TweetsCarryShortLinksOnTheDeploymentsBaseThatRedirectToWhatTheyExpandTo) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    const std::string base = s.server().base(), shortBase = s.server().shortLinkBase();
    EXPECT_NE(s.server().deploymentConfig().find("twitter.shortLinkBase = " + shortBase + "\n"), std::string::npos);

    // A seeded tweet with an article link and a photo.
    const std::string id = s.server().store().rows(
        "SELECT id FROM tweets WHERE text LIKE '%https://t.co/L%' AND media LIKE 'photo:%' AND retweeted_id = 0 "
        "AND quoted_id = 0 AND length(text) < 120 ORDER BY id LIMIT 1")[0][0];
    for (const bool extended : {true, false}) {
        SCOPED_TRACE(extended ? "extended" : "compact");
        sandbox::oauth::Params params{{"id", id}};
        if (extended) params.push_back({"tweet_mode", "extended"});
        auto reply = s.get("/1.1/statuses/show.json", params);
        ASSERT_TRUE(reply && reply->status == 200);
        EXPECT_EQ(reply->body.find("t.co/"), std::string::npos) << "no link of the real host is left";
        const json t = json::parse(reply->body);
        const std::string text = extended ? t["full_text"] : t["text"];
        const json& urls = t["entities"]["urls"];
        ASSERT_EQ(urls.size(), 1u);
        ASSERT_NO_FATAL_FAILURE(expectPlacedOnTheBase(text, urls, shortBase));
        ASSERT_NO_FATAL_FAILURE(expectPlacedOnTheBase(text, t["entities"]["media"], shortBase));
        const std::string expanded = urls[0]["expanded_url"];
        EXPECT_TRUE(expanded.starts_with(base + "/web/article/")) << expanded;
        // Shown without its scheme and cut, as the service shows a long address.
        const std::string display = urls[0]["display_url"];
        EXPECT_EQ(display, expanded.substr(7, 25) + "\u2026");

        int status = 0;
        EXPECT_EQ(redirectOf(s, urls[0]["url"], status), expanded);
        EXPECT_EQ(status, 301);
        const json& photo = t["extended_entities"]["media"][0];
        EXPECT_EQ(redirectOf(s, photo["url"], status), photo["expanded_url"]);
        EXPECT_EQ(status, 301);
        // The article the link leads to is there.
        auto page = s.client()->Get(expanded.substr(base.size()).c_str());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
    }
}

TEST(SandboxShortLinks, ABiosLinkIsOnTheBaseAndAnUnknownCodeIsNotFound) {
    SandboxFixture s;
    ASSERT_TRUE(s.started);
    const std::string shortBase = s.server().shortLinkBase();
    auto reply = s.get("/1.1/users/show.json", {{"screen_name", "bob"}});
    ASSERT_TRUE(reply && reply->status == 200);
    const json u = json::parse(reply->body);
    const json& urls = u["entities"]["description"]["urls"];
    ASSERT_EQ(urls.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(expectPlacedOnTheBase(u["description"], urls, shortBase));
    int status = 0;
    EXPECT_EQ(redirectOf(s, urls[0]["url"], status), urls[0]["expanded_url"]);
    EXPECT_EQ(status, 301);

    for (const char* code : {"X12", "L", "M1", ""}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(redirectOf(s, shortBase + "/" + code, status), "");
        EXPECT_EQ(status, 404);
    }
}

}  // namespace
}  // namespace corvana::testing
