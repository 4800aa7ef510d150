// Tweets as the service really writes them, read by the REST reader and the stream's reader: the short
// form a write or the stream answers with (the text cut, ending in a link to the whole tweet), videos and
// GIFs whose compact entity is a photo-typed thumbnail, retweet wrappers that copy the original's media.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "model/QMBRMessage.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterStreamReader.h"
#include "tests/net/ReaderTestSupport.h"

namespace {

std::string serviceFixture(const std::string& name) {
    auto text = corvana::testing::readFixture("service/" + name);
    EXPECT_TRUE(text) << "missing fixture " << name;
    return text.value_or("");
}

// The stream's form of a tweet the REST fixtures hold in the extended form: "text" instead of
// "full_text", and a text longer than the short form in "extended_tweet".
std::string streamFormOf(const std::string& shortName, const std::string& extendedName) {
    auto shortForm = nlohmann::json::parse(serviceFixture(shortName));
    if (!extendedName.empty()) {
        auto whole = nlohmann::json::parse(serviceFixture(extendedName));
        shortForm["extended_tweet"] = {{"full_text", whole["full_text"]},
                                       {"display_text_range", whole["display_text_range"]},
                                       {"entities", whole["entities"]}};
        if (whole.contains("extended_entities")) shortForm["extended_tweet"]["extended_entities"] = whole["extended_entities"];
    }
    if (shortForm.contains("full_text")) {
        shortForm["text"] = shortForm["full_text"];
        shortForm.erase("full_text");
        shortForm.erase("display_text_range");
    }
    return shortForm.dump();
}

class ServiceFormReading : public readertest::ReaderTest {
protected:
    static std::shared_ptr<QMBRMessage> rest(const std::string& json) {
        return QMBRTwitterJSONParser::parseMessage(json, QMBRFilterScope::HomeTimeline, false);
    }
    static std::shared_ptr<QMBRMessage> streamed(const std::string& line) {
        auto item = QMBRTwitterStreamReader::readLine(line);
        EXPECT_EQ(item.kind, QMBRStreamItem::Kind::Message) << line.substr(0, 80);
        return item.message;
    }
};

const char* const kLongId = "1234567890123456789";
const char* const kWholeText =
    "The morning train was late again, so I walked along the river instead: herons, mist over the water, a rowing "
    "crew, and the best coffee in town at the end of it. Worth every minute. #walk";

TEST_F(ServiceFormReading, ALongTweetIsNoQuoteOfItselfInAnyForm) {
    struct Case {
        const char* what;
        std::shared_ptr<QMBRMessage> message;
        bool whole;  // the whole text is there to show
    } cases[] = {
        {"short form", rest(serviceFixture("long_short.json")), false},
        {"extended form", rest(serviceFixture("long_extended.json")), true},
        {"stream form", streamed(streamFormOf("long_short.json", "long_extended.json")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.message);
        EXPECT_EQ(c.message->statusId(), kLongId);
        // The link to the whole tweet names the tweet itself: a quote of it would have the timeline look
        // the tweet up again and show it inside itself.
        EXPECT_EQ(c.message->embeddedStatusId().value_or(""), "");
        if (c.whole) {
            EXPECT_EQ(c.message->textDisplay(), kWholeText);
        } else {
            EXPECT_NE(c.message->text().find("http://twitter.com/i/web/status/1\xE2\x80\xA6"), std::string::npos)
                << c.message->text();
        }
    }
}

TEST_F(ServiceFormReading, AShortRetweetOfALongTweetQuotesNeitherTweet) {
    const std::string json = serviceFixture("retweet_long_short.json");
    for (const auto& [what, m] : {std::pair{"rest", rest(json)}, std::pair{"stream", streamed(json)}}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->rt());
        EXPECT_EQ(m->rtStatusId(), kLongId);
        EXPECT_EQ(m->embeddedStatusId().value_or(""), "");
        EXPECT_EQ(m->rt()->embeddedStatusId().value_or(""), "");
    }
}

TEST_F(ServiceFormReading, AStatusLinkToAnotherTweetStillQuotesIt) {
    auto j = nlohmann::json::parse(serviceFixture("long_short.json"));
    j["entities"]["urls"][0]["expanded_url"] = "https://twitter.com/bob_k/status/777";
    auto m = rest(j.dump());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->embeddedStatusId().value_or(""), "777");
}

TEST_F(ServiceFormReading, AVideoIsReadFromExtendedEntitiesNotAsAPhoto) {
    const std::string thumbnail = "https://pbs.twimg.com/ext_tw_video_thumb/1240000000000000001/pu/img/Vthumb.jpg";
    struct Case {
        const char* what;
        std::shared_ptr<QMBRMessage> message;
        std::string videoUrl, display;
    } cases[] = {
        // The REST reader takes the stream variant; the stream's reader as well, from the extended list.
        {"rest", rest(serviceFixture("video_extended.json")),
         "https://video.twimg.com/ext_tw_video/1240000000000000001/pu/pl/b.m3u8?tag=10", "Kick-off!"},
        // The stream's short text has no display range: the media link stays, shown by its display form.
        {"stream", streamed(streamFormOf("video_extended.json", "")),
         "https://video.twimg.com/ext_tw_video/1240000000000000001/pu/pl/b.m3u8?tag=10",
         "Kick-off! http://pic.twitter.com/VidLink001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.message);
        EXPECT_TRUE(c.message->media().empty());
        EXPECT_FALSE(c.message->containsPhoto());
        EXPECT_EQ(c.message->video_thumbnail(), thumbnail);
        EXPECT_EQ(c.message->video_url(), c.videoUrl);
        EXPECT_EQ(c.message->videoDuration(), 12480);
        EXPECT_EQ(c.message->textDisplay(), c.display);
    }
}

TEST_F(ServiceFormReading, AVideoPastTheCutOfALongStreamedTweetIsFoundInExtendedTweet) {
    // A long tweet's short form stops before its media: the stream carries them in "extended_tweet" only.
    auto whole = nlohmann::json::parse(serviceFixture("long_extended.json"));
    auto video = nlohmann::json::parse(serviceFixture("video_extended.json"));
    whole["entities"]["media"] = video["entities"]["media"];
    whole["extended_entities"] = video["extended_entities"];
    auto shortForm = nlohmann::json::parse(serviceFixture("long_short.json"));
    shortForm["extended_tweet"] = {{"full_text", whole["full_text"]},
                                   {"display_text_range", whole["display_text_range"]},
                                   {"entities", whole["entities"]},
                                   {"extended_entities", whole["extended_entities"]}};
    auto m = streamed(shortForm.dump());
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->media().empty());
    EXPECT_EQ(m->video_url(), "https://video.twimg.com/ext_tw_video/1240000000000000001/pu/pl/b.m3u8?tag=10");
}

TEST_F(ServiceFormReading, ARetweetOfAGifCarriesTheGifAndNoPhoto) {
    auto m = rest(serviceFixture("retweet_gif_extended.json"));
    ASSERT_TRUE(m);
    auto rt = m->rt();
    ASSERT_TRUE(rt);
    EXPECT_EQ(m->rtStatusId(), "1250000000000000003");
    for (const auto& [what, record] : {std::pair{"wrapper", m}, std::pair{"original", rt}}) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(record->media().empty());
        EXPECT_EQ(record->gif_thumbnail(), "https://pbs.twimg.com/tweet_video_thumb/Gthumb.jpg");
        EXPECT_EQ(record->video_url(), "https://video.twimg.com/tweet_video/G.mp4");
        EXPECT_EQ(record->video_thumbnail(), "");
    }
    EXPECT_EQ(rt->textDisplay(), "Look at this");
}

TEST_F(ServiceFormReading, RetweetedByTheAccountIsRead) {
    struct Case {
        const char* what;
        std::string json;
        bool retweeted;
    } cases[] = {
        {"a retweet by the account", serviceFixture("retweet_gif_extended.json"), true},
        {"a tweet it has not retweeted", serviceFixture("long_extended.json"), false},
        {"no flag at all",
         [] {
             auto j = nlohmann::json::parse(serviceFixture("long_extended.json"));
             j.erase("retweeted");
             return j.dump();
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = rest(c.json);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->retweeted(), c.retweeted);
        if (m->rt()) {
            EXPECT_EQ(m->rt()->retweeted(), c.retweeted);
        }
    }
}

}  // namespace
