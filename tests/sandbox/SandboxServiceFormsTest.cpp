// The sandbox answers in the forms the service uses: a video or GIF is a photo-typed thumbnail in
// "entities" and itself only in "extended_entities", a retweet carries the original's media and
// counts, a long tweet asked for without tweet_mode=extended comes cut, ending in a link to the whole
// tweet, a reply's leading mentions stand outside its display range, and media it never issued are
// refused.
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

// Some seeded tweets are longer than 140 characters (none longer than 280), so an ordinary Home page
// read in the short form holds cut tweets.
TEST(SandboxServiceForms, SeededLongTweetsComeCutInTheShortFormOfAnOrdinaryPage) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    size_t longer = 0;
    for (const auto& row : f.server().store().rows("SELECT text FROM tweets WHERE retweeted_id = 0")) {
        EXPECT_LE(codePointsOf(row[0]), 280u) << row[0];
        longer += codePointsOf(row[0]) > 140;
    }
    EXPECT_GE(longer, 100u);

    const json page = formsBody(f.get("/1.1/statuses/home_timeline.json", {{"count", "200"}}));
    ASSERT_TRUE(page.is_array());
    const json whole = formsBody(f.get("/1.1/statuses/home_timeline.json", {{"count", "200"}, {"tweet_mode", "extended"}}));
    ASSERT_EQ(whole.size(), page.size());
    size_t cut = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        const json& t = page[i];
        if (!t["truncated"].get<bool>()) continue;
        ++cut;
        SCOPED_TRACE(t["id_str"].get<std::string>());
        const std::string text = t["text"];
        // Counted as the service counts it: its short links are on its own short host, whichever
        // host this server hands them out on.
        std::string counted = text;
        const std::string base = f.server().shortLinkBase();
        for (size_t at = counted.find(base); at != std::string::npos; at = counted.find(base, at + 1))
            counted.replace(at, base.size(), "https://t.co");
        EXPECT_LE(codePointsOf(counted), 140u);
        EXPECT_TRUE(text.ends_with("\xE2\x80\xA6 " + base + "/W" + t["id_str"].get<std::string>())) << text;
        // The cut text is the start of the whole one.
        EXPECT_EQ(whole[i]["id_str"], t["id_str"]);
        const std::string full = whole[i]["full_text"];
        EXPECT_GT(codePointsOf(full), 140u);
        EXPECT_TRUE(full.starts_with(text.substr(0, text.find("\xE2\x80\xA6")))) << full;
    }
    EXPECT_GT(cut, 0u);
}

// A retweet repeats its original's retweet count, and says retweeted when the reader retweeted the
// original, in a page and alone, in both forms.
TEST(SandboxServiceForms, ARetweetRepeatsItsOriginalsCountAndWhetherTheReaderRetweetedIt) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    auto& store = f.server().store();
    const auto rows = store.rows("SELECT id, retweeted_id FROM tweets WHERE retweeted_id != 0 AND user_id != ? "
                                 "AND deleted = 0 ORDER BY id LIMIT 16",
                                 {f.token.userId});
    ASSERT_EQ(rows.size(), 16u);
    // The reader retweets the original of the first wrapper, which counts one more.
    const json mine = formsBody(f.post("/1.1/statuses/retweet/" + rows[0][0] + ".json"));
    EXPECT_EQ(mine["retweeted"], true);
    EXPECT_EQ(mine["retweet_count"], mine["retweeted_status"]["retweet_count"]);

    std::string ids;
    for (const auto& row : rows) ids += (ids.empty() ? "" : ",") + row[0];
    for (const char* mode : {"compat", "extended"}) {
        SCOPED_TRACE(mode);
        const json page = formsBody(f.get("/1.1/statuses/lookup.json", {{"id", ids}, {"tweet_mode", mode}}));
        ASSERT_EQ(page.size(), rows.size());
        for (const json& t : page) {
            SCOPED_TRACE(t["id_str"].get<std::string>());
            const json& original = t["retweeted_status"];
            ASSERT_TRUE(original.is_object());
            const bool readerRetweeted = original["id_str"] == rows[0][1];
            EXPECT_EQ(t["retweet_count"], original["retweet_count"]);
            EXPECT_EQ(t["retweeted"], readerRetweeted);
            EXPECT_EQ(original["retweeted"], readerRetweeted);
            const json alone = formsBody(f.get("/1.1/statuses/show.json", {{"id", t["id_str"]}, {"tweet_mode", mode}}));
            EXPECT_EQ(alone["retweet_count"], original["retweet_count"]);
            EXPECT_EQ(alone["retweeted"], readerRetweeted);
        }
    }
}

// The extended form keeps a reply's opening mentions out of its display range; a tweet that is not a
// reply shows from its start even when it opens with a mention.
TEST(SandboxServiceForms, AReplysLeadingMentionsStandOutsideItsDisplayRange) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    auto& store = f.server().store();
    const auto seeded = store.rows("SELECT id FROM tweets WHERE reply_to_id != 0 AND retweeted_id = 0 AND media = '' "
                                   "AND text LIKE '@%' ORDER BY id LIMIT 1");
    ASSERT_EQ(seeded.size(), 1u);
    const std::string parent = seeded[0][0];
    const json posted = formsBody(f.post("/1.1/statuses/update.json", {{"status", "@bob @carol thanks, both of you"},
                                                                       {"in_reply_to_status_id", parent},
                                                                       {"tweet_mode", "extended"}}));
    const json plain = formsBody(f.post("/1.1/statuses/update.json",
                                        {{"status", "@bob not an answer"}, {"tweet_mode", "extended"}}));
    struct Case {
        const char* what;
        json tweet;
        std::string shownFrom;  // the text the range starts with
    } cases[] = {
        {"seeded reply", formsBody(f.get("/1.1/statuses/show.json", {{"id", parent}, {"tweet_mode", "extended"}})), ""},
        {"posted reply with two mentions", posted, "thanks, both of you"},
        {"a mention that answers nothing", plain, "@bob not an answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.tweet["full_text"];
        const size_t from = c.tweet["display_text_range"][0], to = c.tweet["display_text_range"][1];
        EXPECT_EQ(to, codePointsOf(text));
        // Code points and bytes agree up to the start in these texts (their mentions are ASCII).
        const std::string shown = text.substr(from);
        if (!c.shownFrom.empty()) {
            EXPECT_EQ(shown, c.shownFrom);
        }
        if (c.tweet["in_reply_to_status_id_str"].is_string()) {
            EXPECT_GT(from, 0u);
            EXPECT_NE(shown.front(), '@') << text;
            EXPECT_EQ(text.substr(0, from).back(), ' ');
        } else {
            EXPECT_EQ(from, 0u);
        }
    }
}

// A tweet can carry only media the service issued to its poster: any other id refuses the whole tweet
// (nothing is posted) with the service's code.
TEST(SandboxServiceForms, MediaIdsItNeverIssuedAreRefused) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    auto& store = f.server().store();
    const json mine = formsBody(f.post("/1.1/media/upload.json", {{"media_data", "iVBORw0KGgo="}}));
    const std::string good = mine["media_id_string"];
    const int64_t bob = store.userByName("bob")->id;
    store.exec("INSERT INTO uploads(id, user_id, state, media_type, category, total_bytes, received_bytes, created_at) "
               "VALUES(9900001, ?, 'succeeded', 'image/png', 'tweet_image', 8, 8, 0)",
               {bob});
    const auto count = [&] { return store.scalar("SELECT COUNT(*) FROM tweets WHERE user_id = ?", {f.token.userId}); };
    const int64_t before = count();
    for (const std::string& ids : std::vector<std::string>{"42", "9900001", good + ",42", "abc", "-1"}) {
        SCOPED_TRACE(ids);
        auto r = f.post("/1.1/statuses/update.json", {{"status", "with a picture " + ids}, {"media_ids", ids}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        const json body = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.contains("errors")) << r->body;
        EXPECT_EQ(body["errors"][0]["code"], 324);
        EXPECT_EQ(body["errors"][0]["message"], "The validation of media ids failed.");
    }
    EXPECT_EQ(count(), before);
    const json posted = formsBody(f.post("/1.1/statuses/update.json", {{"status", "mine"}, {"media_ids", good}}));
    EXPECT_EQ(posted["extended_entities"]["media"][0]["id_str"], good);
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
