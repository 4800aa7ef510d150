/*
 * Runs status and direct message XML through QMBRTwitterXMLParser and checks the resulting
 * QMBRMessage records. Statuses, retweets and direct messages share one list, which each
 * parseXMLData call replaces. The account's screen name, the filter scope, the switches and the
 * mute rules influence the outcome, so the tests set them before parsing. The static helpers for
 * hearts and source links are tested without a reader.
 */
#include "net/QMBRTwitterXMLParser.h"

#include <gtest/gtest.h>

#include "model/QMBRMessage.h"
#include "tests/net/ReaderTestSupport.h"

using readertest::fixture;

namespace {

class StatusXMLReader : public readertest::ReaderTest {};

TEST_F(StatusXMLReader, StatusesRetweetsAndMessages) {
    // Set before the parse, because the second record is by carol and is expected to be classed as
    // the account's own.
    QMBRAccount::sharedInstance().setScreenName("carol");
    QMBRTwitterXMLParser reader;
    reader.parseXMLData(fixture("statuses.xml"));
    ASSERT_EQ(reader.messages().size(), 3u);

    const QMBRMessage& s = *reader.messages()[0];
    EXPECT_EQ(s.statusId(), "1472669360");
    // XML-escaped once more than JSON, decoded once per layer; links expanded without the ellipsis.
    EXPECT_EQ(s.text(), "Fish & chips \u2665 http://example.com/x");
    // source is the text inside the anchor, while sourceLink keeps the whole anchor markup.
    EXPECT_EQ(s.source(), "TweetDeck");
    EXPECT_EQ(s.sourceLink(), "<a href=\"http://www.tweetdeck.com/\" rel=\"nofollow\">TweetDeck</a>");
    EXPECT_TRUE(s.favorited());
    EXPECT_FALSE(s.nsfw());
    EXPECT_EQ(s.in_reply_to_status_id(), "1472660000");
    EXPECT_EQ(s.in_reply_to_screen_name(), "alice_s");
    EXPECT_EQ(s.timestamp()->timeIntervalSince1970(), 1239144771.0);
    EXPECT_EQ(s.name(), "Doug");
    EXPECT_EQ(s.screenName(), "dougw");
    EXPECT_TRUE(s.geoEnabled());
    EXPECT_TRUE(s.verified());
    EXPECT_EQ(s.profile_image_url(), "http://a3.twimg.com/profile_images/1/d_bigger.jpg");
    EXPECT_EQ(s.geo(), "37.78 -122.39");
    EXPECT_EQ(s.geoCoord(), "37.78 -122.39");
    EXPECT_EQ(s.placeId(), "5a110d312052166f");
    EXPECT_EQ(s.placeName(), "San Francisco");
    EXPECT_EQ(s.placeFullName(), "San Francisco, CA");
    EXPECT_EQ(s.placeCountry(), "United States");
    EXPECT_EQ(s.media(), std::vector<std::string>{"http://p.twimg.com/A.jpg"});

    // The outer record belongs to the person who retweeted, and rt() holds the original with its
    // own author, text and avatar. Hence the two different avatar URLs below.
    const QMBRMessage& r = *reader.messages()[1];
    EXPECT_EQ(r.screenName(), "carol");
    EXPECT_EQ(r.replyType(), QMBRMessage::ReplyTypeMine);
    EXPECT_EQ(r.rtStatusId(), "1472669500");
    EXPECT_EQ(r.rtScreenName(), "bob");
    ASSERT_TRUE(r.rt());
    EXPECT_EQ(r.rt()->text(), "spoiler ahead \u2665");
    EXPECT_EQ(r.rt()->screenName(), "bob");
    EXPECT_EQ(r.rt()->profile_image_url(), "http://a3.twimg.com/profile_images/2/b_bigger.png");
    EXPECT_EQ(r.profile_image_url(), "http://a3.twimg.com/profile_images/3/c_bigger.png");

    const QMBRMessage& d = *reader.messages()[2];
    EXPECT_EQ(d.statusId(), "88");
    EXPECT_EQ(d.screenName(), "sam");
    EXPECT_EQ(d.screenNameRecipient(), "alice_s");
    EXPECT_EQ(d.replyType(), QMBRMessage::ReplyTypeDirectMessage);
}

TEST_F(StatusXMLReader, MuteRulesAndBlocksDropRecords) {
    setSwitch("filterHome", true);
    addRule({.title = "spoiler"});
    QMBRTwitterXMLParser reader;
    // The rule exists during both parses, but filterHome applies it only to the home timeline.
    // Under Mentions all three records stay; under HomeTimeline the retweet goes, because its
    // original text contains "spoiler".
    reader.setScopeDelegate(QMBRFilterScope::Mentions);
    reader.parseXMLData(fixture("statuses.xml"));
    EXPECT_EQ(reader.messages().size(), 3u);
    reader.setScopeDelegate(QMBRFilterScope::HomeTimeline);
    reader.parseXMLData(fixture("statuses.xml"));
    ASSERT_EQ(reader.messages().size(), 2u);
    EXPECT_EQ(reader.messages()[1]->statusId(), "88");

    // With the mute filter off again, the missing record can only be due to blockRetweets. The
    // fixture is parsed anew since the settings take effect during parsing.
    setSwitch("filterHome", false);
    setSwitch("blockRetweets", true);
    reader.parseXMLData(fixture("statuses.xml"));
    EXPECT_EQ(reader.messages().size(), 2u);
}

TEST_F(StatusXMLReader, TruncatedReplyKeepsWhatWasComplete) {
    const std::string xml = fixture("statuses.xml");
    QMBRTwitterXMLParser reader;
    // The opening tag is 16 characters long, so adding 30 cuts 14 characters past it. The direct
    // message is open but unfinished and is left out, while the two records before it stay.
    reader.parseXMLData(xml.substr(0, xml.find("<direct_message>") + 30));
    ASSERT_EQ(reader.messages().size(), 2u);
    // FF can never occur in UTF-8 and is replaced. The second status ends in the middle of its id
    // and must not be added.
    reader.parseXMLData("<statuses><status><id>1</id><text>a\xFF</text></status><status><id>2<");
    ASSERT_EQ(reader.messages().size(), 1u);
    EXPECT_EQ(reader.messages()[0]->text(), "a\uFFFD");
}

TEST(StatusXMLHelpers, HeartAndSource) {
    EXPECT_EQ(QMBRTwitterXMLParser::decodeHeart("I <3 you <3"), "I \u2665 you \u2665");
    // Only the outer anchor is removed; tags within its text stay.
    EXPECT_EQ(QMBRTwitterXMLParser::decodeSource("<a href=\"http://x\">App <b>Pro</b></a>"), "App <b>Pro</b>");
    EXPECT_EQ(QMBRTwitterXMLParser::decodeSource("web"), "web");
    // Both markers are present but in the wrong order, so there is no text between them and the
    // input comes back unchanged.
    EXPECT_EQ(QMBRTwitterXMLParser::decodeSource("</a> then \">"), "</a> then \">");
}

TEST_F(StatusXMLReader, LinksInsideDisplayTextsAreReplacedOnce) {
    // Each entity's display text holds the next one's short link four times; replacing link by link over
    // the whole text multiplied the text by four per entity.
    std::string xml = "<statuses><status><id>1</id><text>look: http://t.co/N1 now</text><entities><urls>";
    // Same chain as in the JSON test: each link leads to the next four times, and the fifth ends
    // it with a plain x.co/.
    for (int i = 1; i <= 5; ++i) {
        std::string display = "x.co/";
        for (int k = 0; k < 4 && i < 5; ++k) display += "http://t.co/N" + std::to_string(i + 1) + ",";
        xml += "<url><url>http://t.co/N" + std::to_string(i) + "</url><display_url>" + display +
               "</display_url><expanded_url>http://x.co/" + std::to_string(i) + "</expanded_url></url>";
    }
    xml += "</urls></entities></status></statuses>";
    QMBRTwitterXMLParser reader;
    reader.parseXMLData(xml);
    ASSERT_EQ(reader.messages().size(), 1u);
    const std::string text = reader.messages()[0]->text();
    // Only N1 is replaced. Its display text brings in four copies of N2 with their commas, and
    // these stay short although N2 has an entity of its own.
    EXPECT_EQ(text, "look: x.co/http://t.co/N2,http://t.co/N2,http://t.co/N2,http://t.co/N2, now");
    EXPECT_LE(text.size(), xml.size());
}

}  // namespace
