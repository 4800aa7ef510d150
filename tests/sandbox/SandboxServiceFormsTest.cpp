// The sandbox answers in the forms the service uses: a video or GIF is a photo-typed thumbnail in
// "entities" and itself only in "extended_entities", a retweet carries the original's media, and a
// long tweet asked for without tweet_mode=extended comes cut, ending in a link to the whole tweet.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/sandbox/SandboxTestSupport.h"

using corvana::testing::SandboxFixture;
using nlohmann::json;

namespace {

json formsBody(const httplib::Result& r) {
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : std::string("no reply"));
    return r && r->status == 200 ? json::parse(r->body) : json();
}

std::string tweetWithMedia(SandboxFixture& f, const std::string& kind) {
    auto rows = f.server().store().rows(
        "SELECT id FROM tweets WHERE media = ? AND deleted = 0 AND retweeted_id = 0 ORDER BY id LIMIT 1", {kind});
    return rows.empty() ? std::string() : rows[0][0];
}

size_t codePointsOf(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(SandboxServiceForms, AVideoOrGifIsAPhotoTypedThumbnailInTheCompactList) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    for (const auto& [kind, type] : {std::pair{"video", "video"}, std::pair{"gif", "animated_gif"}}) {
        SCOPED_TRACE(kind);
        const std::string id = tweetWithMedia(f, kind);
        ASSERT_FALSE(id.empty());
        const json t = formsBody(f.get("/1.1/statuses/show.json", {{"id", id}, {"tweet_mode", "extended"}}));
        const json compact = t["entities"]["media"][0];
        const json extended = t["extended_entities"]["media"][0];
        EXPECT_EQ(compact["type"], "photo");
        EXPECT_FALSE(compact.contains("video_info"));
        EXPECT_EQ(extended["type"], type);
        EXPECT_TRUE(extended["video_info"]["variants"].is_array());
        EXPECT_EQ(compact["media_url_https"], extended["media_url_https"]);
        EXPECT_EQ(compact["url"], extended["url"]);
    }
}

TEST(SandboxServiceForms, ARetweetCarriesTheOriginalsMediaInItsOwnText) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const std::string original = tweetWithMedia(f, "video");
    ASSERT_FALSE(original.empty());
    const json made = formsBody(f.post("/1.1/statuses/retweet/" + original + ".json", {{"tweet_mode", "extended"}}));
    const std::string retweetId = made["id_str"];
    for (const auto& [what, t] : {std::pair{"the answer", made},
                                  std::pair{"read again", formsBody(f.get("/1.1/statuses/show.json",
                                                                          {{"id", retweetId}, {"tweet_mode", "extended"}}))}}) {
        SCOPED_TRACE(what);
        const json inner = t["retweeted_status"];
        ASSERT_TRUE(inner.is_object());
        ASSERT_TRUE(t["extended_entities"]["media"].is_array());
        EXPECT_EQ(t["extended_entities"]["media"].size(), inner["extended_entities"]["media"].size());
        EXPECT_EQ(t["extended_entities"]["media"][0]["type"], "video");
        EXPECT_EQ(t["extended_entities"]["media"][0]["video_info"], inner["extended_entities"]["media"][0]["video_info"]);
        EXPECT_EQ(t["entities"]["media"][0]["type"], "photo");
        // The copies stand where the media link stands in the retweet's own text.
        const std::string text = t.contains("full_text") ? t["full_text"] : t["text"];
        const std::string link = t["entities"]["media"][0]["url"];
        const size_t at = text.find(link);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(t["entities"]["media"][0]["indices"][0], codePointsOf(text.substr(0, at)));
    }
}

TEST(SandboxServiceForms, ALongTweetsShortFormEndsWithALinkToTheWholeTweet) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const std::string longText = "start #early and on " + std::string(150, 'x') + " #late";
    const json posted = formsBody(f.post("/1.1/statuses/update.json", {{"status", longText}}));
    const std::string id = posted["id_str"];

    // Without tweet_mode=extended: the text cut, its entities those of what is left.
    EXPECT_EQ(posted["truncated"], true);
    EXPECT_FALSE(posted.contains("full_text"));
    const std::string text = posted["text"];
    EXPECT_LE(codePointsOf(text), 140u);
    EXPECT_TRUE(text.ends_with("\xE2\x80\xA6 " + f.server().shortLinkBase() + "/W" + id)) << text;
    const json urls = posted["entities"]["urls"];
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]["expanded_url"], "https://twitter.com/i/web/status/" + id);
    EXPECT_EQ(urls[0]["display_url"], "twitter.com/i/web/status/" + id.substr(0, 1) + "\xE2\x80\xA6");
    EXPECT_EQ(urls[0]["indices"][1], codePointsOf(text));
    const json hashtags = posted["entities"]["hashtags"];
    ASSERT_EQ(hashtags.size(), 1u);
    EXPECT_EQ(hashtags[0]["text"], "early");

    // Asked for whole, the same tweet has its full text and no link to itself.
    const json whole = formsBody(f.get("/1.1/statuses/show.json", {{"id", id}, {"tweet_mode", "extended"}}));
    EXPECT_EQ(whole["full_text"], longText);
    EXPECT_EQ(whole["truncated"], false);
    EXPECT_TRUE(whole["entities"]["urls"].empty());
    EXPECT_EQ(whole["entities"]["hashtags"].size(), 2u);
}

TEST(SandboxServiceForms, UsersSayWhetherTheyShareTheirLocation) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const json user = formsBody(f.get("/1.1/users/show.json", {{"screen_name", "alice"}}));
    ASSERT_TRUE(user.contains("geo_enabled"));
    EXPECT_TRUE(user["geo_enabled"].is_boolean());
    const json tweet = formsBody(f.get("/1.1/statuses/show.json", {{"id", tweetWithMedia(f, "video")}}));
    EXPECT_TRUE(tweet["user"]["geo_enabled"].is_boolean());
}

}  // namespace
