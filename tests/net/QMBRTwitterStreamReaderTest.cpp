// The stream's own reading of tweets and direct messages, where it differs from the REST reader.
#include <gtest/gtest.h>

#include <functional>

#include "model/QMBRMessage.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterStreamReader.h"
#include "tests/net/ReaderTestSupport.h"

namespace {

using Kind = QMBRStreamItem::Kind;

// Adds nothing to ReaderTest; the separate name only groups these tests in a suite of their own.
class StreamMessageReading : public readertest::ReaderTest {};

// The bar goes in only while the result is non-empty, so {"a","b"} gives "a|b", but a leading
// empty string leaves no trace: {"","a"} gives "a". An empty list gives "".
std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "|") + s;
    return out;
}

// A tweet line: the members given, with a user and a null point unless they name their own.
std::string tweet(const std::string& members) {
    // The members are pasted in as raw JSON text, so they must be a non-empty, comma-separated
    // list without outer braces or a trailing comma.
    std::string out = R"({"id_str":"7",)" + members;
    // This is a plain text search over the whole string, so a user nested in a retweeted_status
    // counts as well. The rows whose retweet names bob therefore build a wrapper without a user of
    // its own.
    if (members.find(R"("user":)") == std::string::npos)
        out += R"(,"user":{"id_str":"5","screen_name":"anna","name":"Anna","verified":true,"following":true,"geo_enabled":true})";
    // The reader refuses an object without the coordinates key, hence the null. Only a real point
    // matches the search: a geo member, or the null point of a nested retweet, does not, and the
    // outer tweet still gets its own null.
    if (members.find(R"("coordinates":{"coordinates")") == std::string::npos) out += R"(,"coordinates":null)";
    return out + "}";
}

// Each row is read through readLine, the stream's entry point, and one or more getters are
// flattened into a single string. Where a row checks several values at once they are joined with a
// slash, in the order the lambda reads them.
TEST_F(StreamMessageReading, TweetsFollowTheStreamsOwnRules) {
    struct Case {
        const char* what;
        std::string line;
        std::function<std::string(const QMBRMessage&)> field;
        std::string expected;
    };
    const std::string extended =
        R"("text":"short…","extended_tweet":{"full_text":"@bob the whole text, then https://t.co/abc",)"
        R"("display_text_range":[5,25],"entities":{"urls":[{"url":"https://t.co/abc",)"
        R"("display_url":"example.com/x","expanded_url":"https://example.com/x","indices":[26,41]}]}})";
    // A bare object without list brackets, so that the same photo can be placed in entities, in
    // extended_entities or in a retweet. It carries an alt text so that the row expecting no
    // descriptions has something to leave out.
    const std::string photo =
        R"({"url":"https://t.co/p","display_url":"pic.twitter.com/p","expanded_url":"https://x/p",)"
        R"("type":"photo","media_url_https":"https://img/1.jpg","ext_alt_text":"a cat"})";
    const std::vector<Case> cases = {
        {"the full text of extended_tweet, not the short text", tweet(extended),
         [](auto& m) { return m.text(); }, "@bob the whole text, then http://example.com/x"},
        {"its display range cuts the displayed text", tweet(extended),
         [](auto& m) { return m.textDisplay(); }, "the whole text, then"},
        {"the original keeps the short link", tweet(extended),
         [](auto& m) { return m.textOriginal(); }, "@bob the whole text, then https://t.co/abc"},
        {"without extended_tweet the display forms are the text", tweet(R"("text":"a &amp; b")"),
         [](auto& m) { return m.textDisplay() + "/" + m.textOriginalDisplay(); }, "a & b/"},
        {"favorited and the author's flags are not read",
         tweet(R"("text":"x","favorited":true)"),
         [](auto& m) {
             // The digits stand for favorited, verified, following and geoEnabled in that order.
             // The line sets favorited to true, and the user added by tweet() sets the other
             // three, so each 0 means that a true value in the line was passed over.
             return std::to_string(m.favorited()) + std::to_string(m.verified()) + std::to_string(m.following()) +
                    std::to_string(m.geoEnabled());
         },
         "0000"},
        {"the point of coordinates, latitude first; geo is not read",
         tweet(R"("text":"x","geo":{"coordinates":[1,2]},"coordinates":{"coordinates":[-122.4,37.7]})"),
         [](auto& m) { return m.geo(); }, "37.7 -122.4"},
        {"geo alone gives no point", tweet(R"("text":"x","geo":{"coordinates":[1,2]})"),
         [](auto& m) { return m.geo(); }, ""},
        {"any reply id counts, and the mentions of the text are counted",
         tweet(R"("text":"thanks @bob @carol","in_reply_to_status_id_str":"99")"),
         [](auto& m) { return m.in_reply_to_status_id() + "/" + std::to_string(m.repliedUserCount()); }, "99/2"},
        {"a null reply id is empty", tweet(R"("text":"@bob hi","in_reply_to_status_id_str":null)"),
         [](auto& m) { return m.in_reply_to_status_id(); }, ""},
        {"a photo listed twice is kept once, without its alt text",
         tweet(R"("text":"x https://t.co/p","entities":{"media":[)" + photo +
               R"(]},"extended_entities":{"media":[)" + photo + "]}"),
         [](auto& m) { return join(m.media()) + "/" + std::to_string(m.mediaDescriptions().size()); },
         "https://img/1.jpg/0"},
        {"the compact media list gives photos only",
         tweet(R"("text":"x","entities":{"media":[{"url":"u","type":"video","media_url_https":"https://img/v.jpg",)"
               R"("video_info":{"variants":[{"url":"https://v.mp4","content_type":"video/mp4"}]}}]})"),
         [](auto& m) { return m.video_thumbnail() + "/" + m.video_url(); }, "/"},
        {"a photo link to an Instagram post shows the photo host's link",
         tweet(R"("text":"see https://t.co/i","entities":{"urls":[{"url":"https://t.co/i",)"
               R"("display_url":"pic.twitter.com/i","expanded_url":"https://instagram.com/p/abc"}]})"),
         [](auto& m) { return m.text(); }, "see http://pic.twitter.com/i"},
        {"a quote whose tweet is left out keeps its id", tweet(R"("text":"x","quoted_status_id_str":"321")"),
         [](auto& m) { return m.embeddedStatusId().value_or("nil"); }, "321"},
        {"a retweet's own extended text is lifted, and the wrapper shows its photos",
         tweet(R"("text":"RT @bob: short…","retweeted_status":{"id_str":"8","coordinates":null,"text":"short…",)"
               R"("user":{"screen_name":"bob"},"extended_tweet":{"full_text":"the long one"},)"
               R"("entities":{"media":[)" + photo + R"(]}})"),
         [](auto& m) {
             // The photo is listed only inside the retweet, so the last 1 shows the wrapper taking
             // it over. rt() is dereferenced here, so the row depends on the retweet having been
             // read.
             return m.rtStatusId() + "/" + m.rtScreenName() + "/" + m.rt()->text() + "/" +
                    std::to_string(m.rt()->media().size()) + "/" + std::to_string(m.media().size());
         },
         "8/bob/the long one/1/1"},
        {"the wrapper of a retweeted GIF plays the retweeted clip",
         tweet(R"("text":"RT @bob: x","retweeted_status":{"id_str":"8","coordinates":null,"text":"x",)"
               R"("user":{"screen_name":"bob"},"extended_entities":{"media":[{"url":"https://t.co/g",)"
               R"("type":"animated_gif","media_url_https":"https://img/g.jpg","video_info":{"variants":[)"
               R"({"url":"https://v/g.mp4","content_type":"video/mp4"}]}}]}})"),
         [](auto& m) { return m.gif_thumbnail() + "|" + m.video_url() + "|" + m.rt()->gif_thumbnail(); },
         "https://img/g.jpg|https://v/g.mp4|https://img/g.jpg"},
        {"a retweet that cannot be read is left out", tweet(R"("text":"RT","retweeted_status":{"id_str":"8"})"),
         [](auto& m) { return m.rtStatusId() + "/" + std::to_string(m.rt() == nullptr); }, "/1"},
        {"links are left to the row to detect", tweet(R"("text":"@bob #tag http://x.org")"),
         [](auto& m) { return std::to_string(m.links().size()); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QMBRStreamItem item = QMBRTwitterStreamReader::readLine(c.line);
        // The kind is settled before the message is dereferenced below. A failure here ends the
        // whole test, so the rows after it do not run.
        ASSERT_EQ(item.kind, Kind::Message) << c.line;
        EXPECT_EQ(c.field(*item.message), c.expected);
    }
}

// These lines are written out in full because tweet() would add the null point. They lack the key,
// lack the inner list, hold one number instead of two, or hold strings instead of numbers.
TEST_F(StreamMessageReading, AnObjectWithoutAUsablePointIsNoTweet) {
    for (const std::string line : {R"({"id_str":"7","text":"x","user":{"id_str":"5"}})",
                                   R"({"id_str":"7","text":"x","coordinates":{"type":"Point"}})",
                                   R"({"id_str":"7","text":"x","coordinates":{"coordinates":[1]}})",
                                   R"({"id_str":"7","text":"x","coordinates":{"coordinates":["a","b"]}})"}) {
        EXPECT_EQ(QMBRTwitterStreamReader::readLine(line).kind, Kind::Unreadable) << line;
    }
    // An inner list that is null still counts as a point left empty, unlike a missing one. This
    // line has neither text nor user, so neither is needed for a message.
    EXPECT_EQ(QMBRTwitterStreamReader::readLine(R"({"id_str":"7","coordinates":{"coordinates":null}})").kind,
              Kind::Message);
}

// The names at the top of the message win over the sender object: screen_name "ignored" loses to
// sender_screen_name "bob". The sender object still supplies the display name, the id and the
// avatar.
TEST_F(StreamMessageReading, DirectMessagesTakeTheirNamesFromTheMessage) {
    const auto item = QMBRTwitterStreamReader::readLine(
        R"({"direct_message":{"id_str":"201","text":"psst","in_reply_to_status_id_str":"5",)"
        R"("source":"<a href=\"x\">App</a>","sender":{"id_str":"13","screen_name":"ignored","name":"Bob",)"
        R"("profile_image_url_https":"https://img/b_normal.png"},"recipient":{"id_str":"1"},)"
        R"("sender_screen_name":"bob","recipient_screen_name":"me"}})");
    ASSERT_EQ(item.kind, Kind::Message);
    // Tweets and direct messages share Kind::Message; this flag is what tells them apart.
    ASSERT_TRUE(item.isDirectMessage);
    const QMBRMessage& m = *item.message;
    EXPECT_EQ(m.screenName(), "bob");
    EXPECT_EQ(m.screenNameRecipient(), "me");
    EXPECT_EQ(m.name(), "Bob");
    EXPECT_EQ(m.userId(), 13);
    // The line does give the recipient the id 1, yet the message keeps 0; only the recipient's
    // screen name is taken over.
    EXPECT_EQ(m.userIdRecipient(), 0);
    EXPECT_EQ(m.replyType(), 1);
    // The _normal part of the avatar's file name is replaced by _bigger.
    EXPECT_EQ(m.profile_image_url(), "https://img/b_bigger.png");
    // The line carries a source link, and it is left out for direct messages.
    EXPECT_EQ(m.source(), "");
    EXPECT_FALSE(m.popularCount());
}

}  // namespace
