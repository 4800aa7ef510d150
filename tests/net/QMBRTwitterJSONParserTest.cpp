/*
 * Checks how one tweet's JSON becomes a message record, and how a page becomes a list of them.
 * Most tests read a stored fixture, sometimes edited as a JSON tree first, and compare the
 * record's getters; the tables build small tweets by hand to isolate one rule. Four texts recur:
 * the full text with links rewritten, the part of it meant for display, and the original form of
 * both with the short links kept. Ranges in the input count code points, while link ranges in the
 * record count UTF-16 units.
 */
#include "net/QMBRTwitterJSONParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit/foundation/Text.h"
#include "model/QMBRMessage.h"
#include "tests/net/ReaderTestSupport.h"

using readertest::fixture;
using readertest::kNow;

namespace {

// Fixes the scope and the last argument of the parser call for all tests here, so they differ in
// their input alone.
class TweetReader : public readertest::ReaderTest {
protected:
    // Returns null when the input is not a readable JSON object, so callers assert the pointer
    // before using it.
    static std::shared_ptr<QMBRMessage> read(const std::string& json) {
        return QMBRTwitterJSONParser::parseMessage(json, QMBRFilterScope::HomeTimeline, false);
    }
    static std::shared_ptr<QMBRMessage> readFixture(const std::string& name) { return read(fixture(name)); }
    // The fixture with some keys changed (null removes nothing: use erase for that).
    static std::shared_ptr<QMBRMessage> readEdited(const std::string& name,
                                                   const std::function<void(nlohmann::json&)>& edit) {
        // The edit works on the parsed tree, and dump() writes it back with the keys sorted by
        // name. The reader therefore cannot depend on the key order of the fixture.
        auto j = nlohmann::json::parse(fixture(name));
        edit(j);
        return read(j.dump());
    }
};

// The result points into the given vector. Passing a temporary is fine for a mere found or not
// found check within one expression, but whoever keeps the pointer must keep the vector too.
const kit::MarkedLink* linkTo(const std::vector<kit::MarkedLink>& links, const std::string& url) {
    for (const auto& l : links)
        if (l.url == url) return &l;
    return nullptr;
}

TEST_F(TweetReader, PlainTweetFillsEveryField) {
    auto m = readFixture("plain.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->statusId(), "1050118621198921728");
    // The link appears in its display form and the escaped ampersand as a plain one. The original
    // text differs in the link alone, which stays the short address.
    EXPECT_EQ(m->text(), "Fish & chips tonight http://example.com/menu?day=1 #food");
    EXPECT_EQ(m->textDisplay(), m->text());
    EXPECT_EQ(m->textOriginal(), "Fish & chips tonight https://t.co/AbCdEfGhIj #food");
    EXPECT_EQ(m->textOriginalDisplay(), m->textOriginal());
    EXPECT_EQ(m->source(), "Twitter for iPhone");
    EXPECT_EQ(m->sourceLink(),
              "<a href=\"http://twitter.com/download/iphone\" rel=\"nofollow\">Twitter for iPhone</a>");
    // The counts are strings, so a count that is missing can stay empty instead of reading as
    // zero.
    EXPECT_EQ(m->retweetCount(), "12");
    EXPECT_EQ(m->favoriteCount(), "34");
    EXPECT_EQ(m->lang(), "en");
    EXPECT_TRUE(m->favorited());
    EXPECT_FALSE(m->nsfw());
    ASSERT_TRUE(m->timestamp());
    EXPECT_EQ(m->timestamp()->timeIntervalSince1970(), 1219842525.0);
    EXPECT_EQ(m->in_reply_to_status_id(), "");
    EXPECT_EQ(m->screenName(), "bob_k");
    EXPECT_EQ(m->name(), "Bob & Co");
    EXPECT_EQ(m->userId(), 783214);
    EXPECT_TRUE(m->verified());
    EXPECT_TRUE(m->geoEnabled());
    EXPECT_TRUE(m->following());
    // The size suffix depends on the screen: the same fixture yields the _normal picture in the
    // narrow screen test below.
    EXPECT_EQ(m->profile_image_url(), "https://pbs.twimg.com/profile_images/1/abc_bigger.jpg");
    EXPECT_FALSE(m->popularCount());
    EXPECT_FALSE(m->embeddedStatusId());
    EXPECT_FALSE(m->rt());
    EXPECT_EQ(m->replyType(), QMBRMessage::ReplyTypeOther);
    // Links are looked up by their rewritten address, which shows that the ranges are built on the
    // shown text and not on the short link.
    EXPECT_TRUE(linkTo(m->links(), "http://example.com/menu?day=1"));
    EXPECT_TRUE(linkTo(m->links(), "#food"));
}

TEST_F(TweetReader, AvatarKeepsItsSizeOnANarrowScreen) {
    // Set before reading, so the record is built for a screen 320 points wide at scale 1, where
    // the larger avatar is not wanted.
    kit::DeviceInfo::current().setScreenSize(320, 480);
    kit::DeviceInfo::current().setScreenScale(1);
    auto m = readFixture("plain.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->profile_image_url(), "https://pbs.twimg.com/profile_images/1/abc_normal.jpg");
}

TEST_F(TweetReader, ExtendedReplyShowsOnlyItsDisplayRange) {
    // The account's name has to be known before the tweet is read: it equals the replied-to name,
    // which is what makes this a reply to the user and not one to somebody else.
    QMBRAccount::sharedInstance().setScreenName("alice_s");
    auto m = readFixture("extended_reply.json");
    ASSERT_TRUE(m);
    // The display range hides the leading mention and the trailing media link. text() and
    // textOriginal() below keep both, so a caller has to choose the getter by purpose.
    EXPECT_EQ(m->textDisplay(), "Sounds good, see you there");
    EXPECT_EQ(m->textOriginalDisplay(), "Sounds good, see you there");
    EXPECT_EQ(m->text(), "@alice_s Sounds good, see you there http://pic.twitter.com/MediaLnk01");
    EXPECT_EQ(m->textOriginal(), "@alice_s Sounds good, see you there https://t.co/MediaLnk01");
    EXPECT_EQ(m->in_reply_to_status_id(), "1102450000000000000");
    EXPECT_EQ(m->in_reply_to_screen_name(), "alice_s");
    EXPECT_EQ(m->repliedUserCount(), 1);
    EXPECT_EQ(m->replyType(), QMBRMessage::ReplyTypeReplyToMe);
    // The offset in the date is honoured: 09:15 at +0100 is 08:15 UTC.
    EXPECT_EQ(m->timestamp()->timeIntervalSince1970(), 1551687300.0);
    EXPECT_EQ(m->media(), std::vector<std::string>{"https://pbs.twimg.com/media/D0abc.jpg"});
    EXPECT_EQ(m->mediaDescriptions(), std::vector<std::string>{"Two mugs on a table"});
    // A photo link found in the entities is not a quote.
    EXPECT_FALSE(m->embeddedStatusId());
}

TEST_F(TweetReader, AReplyWhoseTextOpensWithoutAMentionIsStillAReply) {
    // An answer to one's own tweet: the thread is kept, and no one else is counted as replied to.
    auto m = readEdited("extended_reply.json", [](nlohmann::json& j) {
        j["full_text"] = "Also: see you there";
        // 19 is the length of the new text. Text and range change together, because the old range
        // would cut the new words in the wrong place.
        j["display_text_range"] = {0, 19};
    });
    ASSERT_TRUE(m);
    EXPECT_EQ(m->in_reply_to_status_id(), "1102450000000000000");
    EXPECT_EQ(m->repliedUserCount(), 0);
    // A fresh copy with nothing but the id set to null. Without that id the record holds an empty
    // string, not the word "null".
    auto plain = readEdited("extended_reply.json", [](nlohmann::json& j) { j["in_reply_to_status_id_str"] = nullptr; });
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->in_reply_to_status_id(), "");
}

TEST_F(TweetReader, RetweetOfAQuoteNestsBothTweets) {
    auto m = readFixture("retweet_of_quote.json");
    ASSERT_TRUE(m);
    // The wrapper carries the person who retweeted, while rtScreenName() names the author of the
    // tweet inside.
    EXPECT_EQ(m->screenName(), "carol");
    EXPECT_EQ(m->rtStatusId(), "1139580000000000200");
    EXPECT_EQ(m->rtScreenName(), "bob_k");
    // The nested records hang in a chain, wrapper to retweet to quote, and each level is read with
    // its own texts and media.
    auto rt = m->rt();
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->textDisplay(), "Look at this");
    EXPECT_EQ(rt->text(), "Look at this http://twitter.com/dave/status/299");
    // The quoted tweet decides the id, not the link that named another status.
    EXPECT_EQ(rt->embeddedStatusId(), std::optional<std::string>("300"));
    auto qt = rt->qt();
    ASSERT_TRUE(qt);
    EXPECT_EQ(qt->screenName(), "dave");
    EXPECT_EQ(qt->textDisplay(), "Original thought");
    EXPECT_EQ(qt->media(), std::vector<std::string>{"https://pbs.twimg.com/media/Q1.jpg"});
    EXPECT_EQ(qt->retweetCount(), "3");
    // The wrapper shows the retweeted tweet's shown text ("RT @bob_k: ..." would give a mention link); the
    // quote's photo is not the retweet's media.
    EXPECT_TRUE(m->links().empty());
    // Media climbs one level, from the retweeted tweet to the wrapper, but not from the quote
    // below it.
    EXPECT_TRUE(m->media().empty());
    // The wrapper's own link names status 299, which is as far as it knows.
    EXPECT_EQ(m->embeddedStatusId(), std::optional<std::string>("299"));
}

TEST_F(TweetReader, RetweetTakesTheRetweetedMedia) {
    auto m = readEdited("retweet_of_quote.json", [](nlohmann::json& j) {
        // Gives the inner tweet three photos; the wrapper itself stays without any.
        j["retweeted_status"]["extended_entities"] = nlohmann::json::parse(fixture("photos_alt.json"))["extended_entities"];
    });
    ASSERT_TRUE(m);
    EXPECT_EQ(m->media(), (std::vector<std::string>{"https://pbs.twimg.com/media/P1.jpg",
                                                    "https://pbs.twimg.com/media/P2.jpg",
                                                    "https://pbs.twimg.com/media/P3.jpg"}));
    // The photo addresses are copied up to the wrapper, but the alt texts are not, although the
    // same photos have them when read directly. Code that pairs the two lists by index must expect
    // the second to be empty.
    EXPECT_TRUE(m->mediaDescriptions().empty());
}

TEST_F(TweetReader, RetweetOfAVideoPlaysTheRetweetedClip) {
    // The wrapper sent without media of its own: the row draws the wrapper.
    auto m = readEdited("retweet_of_quote.json", [](nlohmann::json& j) {
        // Both lists are copied because they supply different things: the stream address comes
        // from the extended list, and the compact one would yield the mp4.
        const auto video = nlohmann::json::parse(fixture("video.json"));
        j["retweeted_status"]["entities"]["media"] = video["entities"]["media"];
        j["retweeted_status"]["extended_entities"] = video["extended_entities"];
    });
    ASSERT_TRUE(m);
    EXPECT_EQ(m->video_thumbnail(), "https://pbs.twimg.com/ext_tw_video_thumb/1/pu/img/V.jpg");
    EXPECT_EQ(m->video_url(), "https://video.twimg.com/ext_tw_video/1/pu/pl/list.m3u8");
    EXPECT_EQ(m->videoDuration(), 30033);
    // Stays empty because this is a video; an animated GIF fills this field, as its own test
    // shows.
    EXPECT_EQ(m->gif_thumbnail(), "");
}

TEST_F(TweetReader, PhotosCarryTheirAltTextsByIndex) {
    auto m = readFixture("photos_alt.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->media(), (std::vector<std::string>{"https://pbs.twimg.com/media/P1.jpg",
                                                    "https://pbs.twimg.com/media/P2.jpg",
                                                    "https://pbs.twimg.com/media/P3.jpg"}));
    // A photo without alt text leaves an empty string in its place, so that description 2 still
    // belongs to photo 2. Unlike the tweet's text, the descriptions keep their escapes, as &amp;
    // shows.
    EXPECT_EQ(m->mediaDescriptions(),
              (std::vector<std::string>{"A red bicycle against a wall", "", "Helmet &amp; gloves"}));
    EXPECT_EQ(m->textDisplay(), "Weekend ride");
    EXPECT_FALSE(m->containsImage());
}

// The two media lists are read with different preferences. With both present the stream from the
// extended list wins; with the compact list alone the mp4 is taken; an extended list without a
// stream leaves the address empty.
TEST_F(TweetReader, VideoTakesTheStreamFromExtendedEntitiesAndMp4OtherwiseTable) {
    const std::string hls = "https://video.twimg.com/ext_tw_video/1/pu/pl/list.m3u8";
    const std::string mp4 = "https://video.twimg.com/ext_tw_video/1/pu/vid/640x360/low.mp4";
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::string videoUrl;
    } cases[] = {
        {"both lists", [](nlohmann::json&) {}, hls},
        {"compact list only", [](nlohmann::json& j) { j.erase("extended_entities"); }, mp4},
        {"extended list without a stream",
         [](nlohmann::json& j) {
             // Only the extended list remains, and one of its variants is then removed. The
             // expected empty address shows that the mp4 left in that list is not used in place of
             // the stream.
             j.erase("entities");
             auto& variants = j["extended_entities"]["media"][0]["video_info"]["variants"];
             variants.erase(1);
         },
         ""},
    };
    for (const auto& c : cases) {
        auto m = readEdited("video.json", c.edit);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->video_url(), c.videoUrl) << c.name;
        // The thumbnail, the duration and the sensitive mark hold in all three rows, so either
        // list is enough to supply them. The clip's still picture must not count as a photo
        // either.
        EXPECT_EQ(m->video_thumbnail(), "https://pbs.twimg.com/ext_tw_video_thumb/1/pu/img/V.jpg") << c.name;
        EXPECT_EQ(m->videoDuration(), 30033) << c.name;
        EXPECT_TRUE(m->media().empty()) << c.name;
        EXPECT_TRUE(m->nsfw()) << c.name;
    }
}

TEST_F(TweetReader, AnimatedGifGetsItsMp4AndThumbnail) {
    auto m = readEdited("video.json", [](nlohmann::json& j) {
        // Both lists are changed, since a video left in one of them could still supply the address
        // or the thumbnail.
        for (auto* list : {&j["entities"]["media"], &j["extended_entities"]["media"]}) {
            (*list)[0]["type"] = "animated_gif";
            (*list)[0]["video_info"]["variants"] = nlohmann::json::parse(
                R"([{"content_type":"video/mp4","url":"https://video.twimg.com/tweet_video/G.mp4","bitrate":0}])");
        }
    });
    ASSERT_TRUE(m);
    // For a GIF the mp4 is accepted although the extended list is present too, unlike the last row
    // of the video table.
    EXPECT_EQ(m->video_url(), "https://video.twimg.com/tweet_video/G.mp4");
    EXPECT_EQ(m->gif_thumbnail(), "https://pbs.twimg.com/ext_tw_video_thumb/1/pu/img/V.jpg");
}

// GeoJSON writes longitude first and the older geo key latitude first, so the reader has to swap
// one of them. For this place -122.4194, 37.7749 in the coordinates and 37.7749, -122.4194 in geo
// must both give "37.7749 -122.4194". One row sets a key to null and another removes it, so both
// forms of absence are covered.
TEST_F(TweetReader, CoordinatesAreLatitudeFirstWhicheverKeyCarriesThemTable) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
    } cases[] = {
        {"both", [](nlohmann::json&) {}},
        {"GeoJSON coordinates only", [](nlohmann::json& j) { j["geo"] = nullptr; }},
        {"geo only", [](nlohmann::json& j) { j.erase("coordinates"); }},
    };
    for (const auto& c : cases) {
        auto m = readEdited("geo_place.json", c.edit);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->geo(), "37.7749 -122.4194") << c.name;
    }
    auto m = readFixture("geo_place.json");
    EXPECT_EQ(m->placeId(), "5a110d312052166f");
    EXPECT_EQ(m->placeName(), "San Francisco");
    EXPECT_EQ(m->placeFullName(), "San Francisco, CA");
    EXPECT_EQ(m->placeCountry(), "United States");
    // The position is kept as text in geo(); this other field is not filled by reading a tweet.
    EXPECT_TRUE(m->geoCoord().empty());
}

TEST_F(TweetReader, DirectMessageReadsSenderAndRecipient) {
    auto m = readFixture("direct_message.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->statusId(), "240136858829479936");
    // The sender fills the ordinary author fields, so a message can be shown like a tweet, and the
    // recipient gets fields of its own.
    EXPECT_EQ(m->screenName(), "theSeanCook");
    EXPECT_EQ(m->userId(), 38895958);
    EXPECT_EQ(m->screenNameRecipient(), "alice_s");
    EXPECT_EQ(m->userIdRecipient(), 18253580);
    EXPECT_EQ(m->text(), "booyakasha <3");
    EXPECT_EQ(m->in_reply_to_status_id(), "");
    // This type is set for a message even though it answers no status, as the empty reply id above
    // shows.
    EXPECT_EQ(m->replyType(), QMBRMessage::ReplyTypeDirectMessage);
    // The size suffix is exchanged while the upper-case file extension stays as the service sent
    // it.
    EXPECT_EQ(m->profile_image_url(), "https://si0.twimg.com/profile_images/1751506047/dead_sexy_bigger.JPG");
}

TEST_F(TweetReader, EmojiBeforeTheCutAndEntitiesAfterThemLandOnUtf16Ranges) {
    auto m = readFixture("emoji_entities.json");
    ASSERT_TRUE(m);
    // The links are measured in this text, after rewriting, so the positions the service gave for
    // the short link no longer apply.
    const std::string shown = "Party time \U0001F389\U0001F389 with @bob_k at http://example.org/party #fun \U0001F44D";
    EXPECT_EQ(m->textDisplay(), shown);
    EXPECT_EQ(m->name(), "Erin \U0001F338");
    // Kept in a local because the three pointers below point into it.
    const auto links = m->links();
    const auto* url = linkTo(links, "http://example.org/party");
    const auto* mention = linkTo(links, "@bob_k");
    const auto* tag = linkTo(links, "#fun");
    ASSERT_TRUE(url && mention && tag);
    // Two emoji of two units each come before the mention.
    EXPECT_EQ(mention->range, (kit::utf16::Range{21, 6}));
    // "Party time " takes 11 units, the two emoji 4 and " with " 6, so the mention starts at 21.
    // It ends at 27, " at " takes 4 more, and the address runs from 31 to 55. One space later the
    // tag starts at 56.
    EXPECT_EQ(url->range, (kit::utf16::Range{31, 24}));
    EXPECT_EQ(tag->range, (kit::utf16::Range{56, 4}));
    EXPECT_EQ(tag->text(), "#fun");
}

// The end of the range cuts only if enough text follows it. In "word " plus the link, 24 units
// follow position 4, so the link goes; in "short tail here" just 10 follow position 5, so the text
// stays whole. The start is handled separately and still trims a reply prefix when no cut is made.
TEST_F(TweetReader, DisplayRangeCutTable) {
    const std::string link = "https://t.co/AbCdEfGhIj";  // 23 units
    struct Case {
        const char* name;
        std::string full;
        // Both count code points. In the emoji row, end 4 covers the emoji, a space and "hi",
        // which are five UTF-16 units; cutting at four units would lose the "i".
        int64_t start, end;
        std::string shown;
    } cases[] = {
        {"whole text", "Just words here", 0, 15, "Just words here"},
        {"reply prefix trimmed", "@abcde hello", 7, 12, "hello"},
        {"trailing link cut", "word " + link, 0, 4, "word"},
        {"fewer than 13 units after the end keep their end", "short tail here", 0, 5, "short tail here"},
        {"start still trimmed without a cut", "@abcde short tail", 7, 12, "short tail"},
        {"negative end never cuts", "word " + link, 0, -3, "word " + link},
        {"start below 1 never trims", "@abcde hello " + link, -2, 12, "@abcde hello"},
        {"start beyond the shown part is ignored", "word " + link, 9, 4, "word"},
        {"range beyond the text", "word", 0, 400, "word"},
        {"emoji before the cut stays whole", "\U0001F600 hi " + link, 0, 4, "\U0001F600 hi"},
        // Combining marks are code points of their own: the cut falls after the word, not into the link.
        {"combining marks", "\u0928\u092E\u0938\u094D\u0924\u0947 " + link, 0, 6, "\u0928\u092E\u0938\u094D\u0924\u0947"},
        {"characters beyond the BMP that are not emoji", "\U0001D4D7\U0001D4EE\U0001D4F5 " + link, 0, 3,
         "\U0001D4D7\U0001D4EE\U0001D4F5"},
    };
    for (const auto& c : cases) {
        // Without entities no link is rewritten, so the differences between the rows come from the
        // range alone.
        nlohmann::json j = {{"id_str", "1"}, {"full_text", c.full}, {"display_text_range", {c.start, c.end}},
                            {"user", {{"screen_name", "x"}}}};
        auto m = read(j.dump());
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->textDisplay(), c.shown) << c.name;
        // The range affects the display text only; the full text survives each row unchanged,
        // including those with impossible ranges.
        EXPECT_EQ(m->text(), c.full) << c.name;
    }
}

TEST_F(TweetReader, EntitiesAreUnescapedExactlyOnce) {
    nlohmann::json j = nlohmann::json::parse(fixture("plain.json"));
    // With the short field gone, full_text is the only source the text can come from.
    j.erase("text");
    j["full_text"] = "a &amp;lt;b&amp;gt; https://t.co/AbCdEfGhIj";
    // The range counts the text while it is still escaped: "a " is 2, each doubly escaped bracket
    // 8 and the "b" 1, which makes 19. After unescaping the same part is just 11 long, so cutting
    // must come first, or the link would stay in view.
    j["display_text_range"] = {0, 19};
    auto m = read(j.dump());
    ASSERT_TRUE(m);
    // One pass turns &amp;lt; into &lt; and stops. A second pass would show a bare bracket that
    // the author did not write.
    EXPECT_EQ(m->textDisplay(), "a &lt;b&gt;");
    EXPECT_EQ(m->textOriginalDisplay(), "a &lt;b&gt;");
    EXPECT_EQ(m->text(), "a &lt;b&gt; http://example.com/menu?day=1");
}

TEST_F(TweetReader, LinkRewritingTable) {
    struct Case {
        const char* name;
        nlohmann::json entity;
        std::string text, original;
    } cases[] = {
        {"ordinary link shows its display form",
         {{"url", "https://t.co/L"}, {"expanded_url", "https://example.com/a"}, {"display_url", "example.com/a"}},
         "see http://example.com/a", "see https://t.co/L"},
        {"YouTube short link shows in full, without TLS",
         {{"url", "https://t.co/L"}, {"expanded_url", "https://youtu.be/xyz"}, {"display_url", "youtu.be/xyz"}},
         "see http://youtu.be/xyz", "see https://t.co/L"},
        {"Instagram post shows in full, without TLS",
         {{"url", "https://t.co/L"}, {"expanded_url", "https://www.instagram.com/p/AbC/"},
          {"display_url", "instagram.com/p/AbC/"}},
         "see http://www.instagram.com/p/AbC/", "see https://t.co/L"},
        {"moments keep their address in the original text",
         {{"url", "https://t.co/L"}, {"expanded_url", "https://twitter.com/i/moments/123"},
          {"display_url", "twitter.com/i/moments/123"}},
         "see http://twitter.com/i/moments/123", "see https://twitter.com/i/moments/123"},
        {"no display form: the expanded address",
         {{"url", "https://t.co/L"}, {"expanded_url", "https://example.com/b"}, {"display_url", nullptr}},
         "see https://example.com/b", "see https://t.co/L"},
        {"no expanded address: left alone",
         {{"url", "https://t.co/L"}, {"expanded_url", nullptr}, {"display_url", "example.com/c"}},
         "see https://t.co/L", "see https://t.co/L"},
    };
    for (const auto& c : cases) {
        // The entity has no indices here, so the short link has to be found by its own address in
        // the text. No display range is given either, which is why the display text equals the
        // full one.
        nlohmann::json j = {{"id_str", "1"}, {"text", "see https://t.co/L"}, {"user", {{"screen_name", "x"}}},
                            {"entities", {{"urls", {c.entity}}}}};
        auto m = read(j.dump());
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->text(), c.text) << c.name;
        EXPECT_EQ(m->textDisplay(), c.text) << c.name;
        EXPECT_EQ(m->textOriginal(), c.original) << c.name;
    }
}

TEST_F(TweetReader, TweetWithoutLinksHasNoOriginalText) {
    auto m = readFixture("geo_place.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(), "Fog rolling in");
    // An empty original means that no link was there to rewrite. It is not a copy of the text, so
    // code that wants the original must be ready to fall back on text().
    EXPECT_EQ(m->textOriginal(), "");
    EXPECT_EQ(m->textOriginalDisplay(), "");
}

TEST_F(TweetReader, NullFieldsLeaveTheRecordAsNew) {
    // Keys that are present but null must behave like missing ones: strings stay empty, the user
    // id stays 0 and no nested record is made.
    auto m = readFixture("withheld_nulls.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->statusId(), "1150000000000000005");
    EXPECT_EQ(m->textDisplay(), "This Tweet from @someone has been withheld.");
    EXPECT_EQ(m->source(), "");
    EXPECT_EQ(m->retweetCount(), "");
    EXPECT_EQ(m->screenName(), "");
    EXPECT_EQ(m->userId(), 0);
    EXPECT_EQ(m->profile_image_url(), "");
    EXPECT_EQ(m->geo(), "");
    EXPECT_EQ(m->placeName(), "");
    EXPECT_FALSE(m->rt());
    EXPECT_FALSE(m->qt());
    EXPECT_FALSE(m->embeddedStatusId());
    // An unreadable date is the time of reading.
    ASSERT_TRUE(m->timestamp());
    // Compared exactly, so the time of reading has to come from the fixed clock of these tests and
    // not from the system.
    EXPECT_EQ(m->timestamp()->timeIntervalSince1970(), kNow);
}

// A record results whenever the input is one complete JSON object. Fields of the wrong type or out
// of range cost at most themselves, while null, an array, a cut text and empty input give no
// record at all.
TEST_F(TweetReader, BadInputIsSkippedNeverFatalTable) {
    struct Case {
        const char* name;
        std::string json;
        bool yieldsRecord;
    } cases[] = {
        {"JSON null", "null", false},
        {"array", "[1,2]", false},
        {"truncated", R"({"id_str":"1","text":"abc)", false},
        {"empty", "", false},
        {"ids beyond 64 bits",
         R"({"id_str":"123456789012345678901234567890","text":"x","user":{"id_str":"99999999999999999999"},
             "retweet_count":123456789012345678901234567890})",
         true},
        {"wrong types everywhere",
         R"({"id_str":{},"full_text":7,"display_text_range":"x","text":[],"entities":{"urls":{"a":1},"media":[1,"x",null]},
             "extended_entities":[],"user":"bob","place":[],"coordinates":{"coordinates":["a",1]},"source":false,
             "retweeted_status":"x","quoted_status":5,"created_at":12,"favorited":{}})",
         true},
        {"broken indices",
         R"({"id_str":"1","full_text":"\ud83d\ude00ab","display_text_range":[9007199254740993,-4],
             "entities":{"urls":[{"url":"","indices":[5,1]}]},"user":{}})",
         true},
        {"lone surrogate in the text", R"({"id_str":"1","text":"ab\ud83d cd","user":{}})", true},
    };
    for (const auto& c : cases) {
        auto m = read(c.json);
        EXPECT_EQ(bool(m), c.yieldsRecord) << c.name;
    }
    // The index is the row's position in the table, counted from 0, as is the 7 further down. A
    // row inserted before either of them shifts both.
    auto big = read(cases[4].json);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->statusId(), "123456789012345678901234567890");
    // The count arrives as a bare JSON number of 30 digits and must come out digit for digit,
    // which a conversion through an integer or a double would not manage.
    EXPECT_EQ(big->retweetCount(), "123456789012345678901234567890");
    // The user id is kept as a number, and twenty nines do not fit into 64 bits, so it falls back
    // to 0 instead of wrapping or clamping.
    EXPECT_EQ(big->userId(), 0);
    auto lone = read(cases[7].json);
    ASSERT_TRUE(lone);
    // Half a surrogate pair has no valid UTF-8 form, so one replacement character takes its place
    // and the text around it is kept.
    EXPECT_EQ(lone->text(), "ab\uFFFD cd");
}

TEST_F(TweetReader, InvalidUtf8BytesAreReplaced) {
    // Written by hand, because the JSON library refuses to dump invalid UTF-8. The byte C3 opens a
    // two-byte sequence but a space follows, and FF does not occur in UTF-8 at all. Each becomes
    // one replacement character, and the space after C3 must not be swallowed.
    const std::string json = "{\"id_str\":\"1\",\"text\":\"caf\xC3 ok \xFF\",\"user\":{\"screen_name\":\"x\"}}";
    auto m = read(json);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(), "caf\uFFFD ok \uFFFD");
    EXPECT_TRUE(kit::text::isValidUtf8(m->textDisplay()));
}

TEST_F(TweetReader, PageKeepsEveryReadableTweetInOrder) {
    const std::string page = "[" + fixture("plain.json") + "," + fixture("geo_place.json") + "," + fixture("video.json") + "]";
    auto all = QMBRTwitterJSONParser::parseMessages(page, QMBRFilterScope::HomeTimeline);
    ASSERT_EQ(all.size(), 3u);
    // The tweet in the middle identifies the order: a reversed or sorted page would not
    // necessarily put it at index 1.
    EXPECT_EQ(all[1]->statusId(), "1148650000000000003");

    // A broken element costs only itself; a page cut short keeps what came before the cut.
    const std::string broken = "[" + fixture("plain.json") + ",{\"id_str\":\"2\",\"text\":}," + fixture("geo_place.json") + "]";
    auto some = QMBRTwitterJSONParser::parseMessages(broken, QMBRFilterScope::HomeTimeline);
    // The middle element has a key without a value. The reader has to find where that element ends
    // and go on, since the third tweet is expected right after the first.
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[1]->statusId(), "1148650000000000003");
    // The 200 characters must fall within the last fixture. If that one became shorter than this,
    // the cut would reach the second tweet and the expected 2 would no longer hold.
    const std::string cut = page.substr(0, page.size() - 200);
    EXPECT_EQ(QMBRTwitterJSONParser::parseMessages(cut, QMBRFilterScope::HomeTimeline).size(), 2u);
}

// Five link entities, each shown by a display text that holds the next entity's short link four times:
// rewriting link by link over the whole text multiplied it by four per entity.
nlohmann::json nestedLinkTweet() {
    auto shortLink = [](int i) { return "https://t.co/N" + std::to_string(i); };
    nlohmann::json urls = nlohmann::json::array();
    for (int i = 1; i <= 5; ++i) {
        std::string display = "x.co/";
        // The fifth entity gets no further links, so the chain ends there. Fully expanded, one N1
        // would become 4 times N2, then 16, 64 and at last 256 copies of the fifth display text.
        for (int k = 0; k < 4 && i < 5; ++k) display += shortLink(i + 1) + " ";
        urls.push_back({{"url", shortLink(i)}, {"display_url", display}, {"expanded_url", "https://x.co/" + std::to_string(i)},
                        {"indices", {6, 21}}});
    }
    // Only the first short link stands in the tweet itself; the other four occur nowhere but
    // inside display texts.
    const std::string text = "look: " + shortLink(1) + " now";
    // The range covers all 25 characters. The text is plain ASCII, so its size in bytes equals its
    // length in code points.
    return {{"id_str", "1"}, {"full_text", text}, {"display_text_range", {0, text.size()}},
            {"entities", {{"urls", urls}}}, {"user", {{"id_str", "2"}, {"screen_name", "x"}}}};
}

TEST_F(TweetReader, LinksInsideDisplayTextsAreReplacedOnceAndTheTextStaysBounded) {
    const nlohmann::json tweet = nestedLinkTweet();
    const std::string json = tweet.dump();
    // The input has to stay small, because its size is the limit for the texts below; a larger one
    // would let some of the growth pass unnoticed.
    ASSERT_LT(json.size(), 1100u);
    auto m = read(json);
    ASSERT_TRUE(m);
    // The expected text replaces N1 once and leaves the N2 links inside its display form
    // untouched: text that came from a replacement is not searched again.
    const std::string display = "http://" + tweet["entities"]["urls"][0]["display_url"].get<std::string>();
    EXPECT_EQ(m->text(), "look: " + display + " now");
    EXPECT_EQ(m->textDisplay(), m->text());
    // The original keeps the short link, so here it equals the tweet's text exactly as sent.
    EXPECT_EQ(m->textOriginal(), tweet["full_text"]);
    // None of the four texts may be longer than the whole input, which repeated expansion would
    // exceed.
    for (const std::string& t : {m->text(), m->textDisplay(), m->textOriginal(), m->textOriginalDisplay()})
        EXPECT_LE(t.size(), json.size());
}

}  // namespace
