// The detail page's document: golden documents per theme and kind of tweet, what every piece of
// tweet content turns into (escaped, never markup), the counters, the footer lines and the link
// tokens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "model/QMBRNumberUtils.h"
#include "detail/QMBRTweetShowPage.h"
#include "kit/foundation/Locale.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestData.h"

namespace {

using Message = std::shared_ptr<QMBRMessage>;

// Builds the plain tweet that the cases start from. The text and the display text are the same
// here, so a test that needs them to differ, such as one with a hidden reply prefix, must set
// both. No language, reply id, counter, media or quote is set, so a case adds just what it is
// about.
Message tweet(const std::string& text) {
    auto m = QMBRMessage::init();
    m->setStatusId("1001");
    m->setName("Ada Byron");
    m->setScreenName("ada");
    m->setText(text);
    m->setTextDisplay(text);
    m->setTimestamp(kit::Date(1767225600));  // 2026-01-01 00:00 UTC
    m->setSource("Corvana");
    m->setProfile_image_url("https://img.example/ada.png");
    return m;
}

// The order matters: setupColors changes the shared QMBRColors, and colorsForTheme then reads that
// same instance. The width of 300 is what the counter columns are divided from, so changing it
// changes the widths expected in Counters and in the golden files.
QMBRTweetShowPageSettings settingsFor(int32_t theme) {
    QMBRColors::instance().setupColors(theme);
    QMBRTweetShowPageSettings s;
    s.colors = QMBRTweetShowPage::colorsForTheme(theme, QMBRColors::instance());
    s.cssName = "HelveticaNeue";
    s.textSize = 18;
    s.pageWidth = 300;
    return s;
}

// The locale is pinned to UTC, en_US and English, because the document contains a formatted time,
// grouped numbers and a translation offer that depends on the user's language. Without it the
// golden files would match on some machines and not on others.
class TweetShowPageTest : public ::testing::Test {
protected:
    corvana::testing::TempHome home;
    kit::ScopedLocale locale{{.timeZone = "UTC", .locale = "en_US", .preferredLanguages = std::vector<std::string>{"en"}}};
    // settingsFor leaves its theme in the shared colours, so they are dropped here, or the next
    // test would start from the last theme used.
    void TearDown() override { QMBRColors::resetInstance(); }
};

// One golden document: shape alters the plain tweet in place before it is rendered, and
// rtScreenName is handed to htmlForTweet as the name of the retweeter, empty when nobody
// retweeted.
struct GoldenCase {
    const char* file;
    int32_t theme;
    std::string rtScreenName;
    std::function<void(QMBRMessage&)> shape;
};

// Each golden file is the whole document of one kind of tweet. Set CORVANA_UPDATE_GOLDEN=1 to
// rewrite them after a deliberate change, then read the difference before committing it.
TEST_F(TweetShowPageTest, DocumentsMatchTheirGoldenFiles) {
    const std::vector<GoldenCase> cases = {
        {"plain_light.html", QMBRColors::Light, "", [](QMBRMessage&) {}},
        {"plain_dusk.html", QMBRColors::Dusk, "", [](QMBRMessage&) {}},
        {"plain_dark.html", QMBRColors::Dark, "", [](QMBRMessage&) {}},
        {"counts_one.html", QMBRColors::Light, "", [](QMBRMessage& m) { m.setRetweetCount("1234"); m.setFavoriteCount("0"); }},
        {"counts_two.html", QMBRColors::Dark, "", [](QMBRMessage& m) { m.setRetweetCount("5"); m.setFavoriteCount("1200300"); }},
        {"reply_retweeted.html", QMBRColors::Light, "bob",
         [](QMBRMessage& m) {
             // The text starts with the name being answered and the display text does not, and
             // @carl also returns later in the text. The golden file thus pins how the footer
             // treats the answered user against the other mentions.
             m.setText("@carl hi @dora and @carl");
             m.setTextDisplay("hi @dora and @carl");
             m.setIn_reply_to_status_id("900");
             m.setIn_reply_to_screen_name("carl");
         }},
        {"translate_long.html", QMBRColors::Light, "",
         [](QMBRMessage& m) {
             // German differs from the fixture's English, which is what brings up the translation
             // offer. With "en" here the offer would be missing from the document.
             m.setLang("de");
             m.setTl("http://tl.gd/abc123");
         }},
        {"quote_avatar.html", QMBRColors::Dusk, "",
         [](QMBRMessage& m) {
             auto q = tweet("Quoted <words> & more");
             q->setScreenName("quoted");
             m.setEmbeddedStatusId("555");
             m.setQt(q);
         }},
        {"quote_media.html", QMBRColors::Light, "",
         [](QMBRMessage& m) {
             auto q = tweet("Look at this");
             q->setScreenName("quoted");
             // The media belongs to the quoted tweet, not to the outer one. Media on the outer
             // tweet would suppress the quoted box altogether, as
             // QuotedBoxOnlyWithoutOwnMediaAndWithText shows.
             q->setMedia({"https://pbs.example/photo.jpg"});
             m.setEmbeddedStatusId("555");
             m.setQt(q);
         }},
    };
    // Just the presence of the variable counts, so an empty value also switches the rewriting on.
    const bool update = std::getenv("CORVANA_UPDATE_GOLDEN") != nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Tags, an ampersand, quotes and a line break are all in the base text, so every golden
        // file that keeps this text also pins the escaping and the handling of new lines.
        auto m = tweet("Hello <b>world</b> & \"friends\"\nsecond line");
        c.shape(*m);
        const std::string html = QMBRTweetShowPage::htmlForTweet(*m, c.rtScreenName, settingsFor(c.theme));
        const std::string relative = std::string("detail/") + c.file;
        // The file is written with a final new line, and the comparison below adds the same one to
        // the fresh document. In an update run the file is read back after being written, so the
        // run compares against the new content.
        if (update) std::ofstream(corvana::testing::fixturePath(relative), std::ios::binary) << html << "\n";
        const auto golden = corvana::testing::readFixture(relative);
        ASSERT_TRUE(golden) << "missing fixture " << relative;
        EXPECT_EQ(html + "\n", *golden);
    }
}

// The shadow colour is expected without a leading "#", unlike the other four, so a caller has to
// add it where the page needs it.
TEST_F(TweetShowPageTest, ThemeColours) {
    struct Case {
        int32_t theme;
        const char *text, *link, *shadow, *quoteName, *quoteBackground;
    };
    for (const Case& c : std::vector<Case>{
             {QMBRColors::Light, "#000000", "#007AFF", "ffffff", "#4d4d4d", "#f4f4f4"},
             {QMBRColors::Dark, "#ffffff", "#939daa", "000000", "#4d4d4d", "#212121"},
             {QMBRColors::Dusk, "#ffffff", "#1DA1F2", "000000", "#8398bb", "#212d3a"},
             {QMBRColors::PitchBlack, "#ffffff", "#1DA1F2", "000000", "#4d4d4d", "#212121"},
         }) {
        SCOPED_TRACE(c.theme);
        const auto colors = settingsFor(c.theme).colors;
        EXPECT_EQ(colors.text, c.text);
        EXPECT_EQ(colors.link, c.link);
        EXPECT_EQ(colors.shadow, c.shadow);
        EXPECT_EQ(colors.quoteName, c.quoteName);
        EXPECT_EQ(colors.quoteBackground, c.quoteBackground);
    }
    EXPECT_EQ(QMBRTweetShowPage::cssColor(0, 0, 0), "#000000");
    EXPECT_EQ(QMBRTweetShowPage::cssColor(1, 1, 1), "#ffffff");
    EXPECT_EQ(QMBRTweetShowPage::cssColor(0.5, 1.2, -0.1), "rgb(128,0,0)");
}

// Whatever a tweet carries, the page shows it as text: no element, attribute or address of the
// tweet's making reaches the document.
TEST_F(TweetShowPageTest, TweetContentNeverBecomesMarkup) {
    // Each field below reaches a different place of the document: the text, the source link, the
    // reply line, the long-tweet link, and the quoted tweet's text, name and avatar. A new field
    // that the page prints belongs in this list too.
    auto m = tweet("<script>alert(1)</script>");
    m->setSourceLink("<a href=\"javascript:alert(1)\" onclick='x'>Evil</a>");
    m->setIn_reply_to_status_id("1");
    m->setIn_reply_to_screen_name("x'><img src=x onerror=alert(1)>");
    m->setTl("javascript:alert(2)");
    auto q = tweet("<img src=x onerror=alert(3)>");
    q->setScreenName("q'onmouseover='alert(4)");
    q->setProfile_image_url("javascript:alert(5)");
    m->setEmbeddedStatusId("2");
    m->setQt(q);
    const std::string html = QMBRTweetShowPage::htmlForTweet(*m, "r'><script>", settingsFor(QMBRColors::Light));
    // "x'>" and "onmouseover='" would appear if a name could end a single-quoted attribute.
    // "src=''" would appear if a refused avatar address left an empty image behind instead of
    // none.
    for (const char* forbidden : {"<script>", "<img src=x", "javascript:", "x'>", "onmouseover='", "onclick", "src=''"}) {
        EXPECT_EQ(html.find(forbidden), std::string::npos) << forbidden << " in\n" << html;
    }
    // Being absent is not enough: the text must still be readable in escaped form, and the
    // retweeter's name must still be a link, with ' as %27, > as %3E and < as %3C.
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("http://CorvanaParser/User/r%27%3E%3Cscript%3E"), std::string::npos);
    // The source name survives as text when its link is unusable.
    EXPECT_NE(html.find(" via Corvana"), std::string::npos);
}

// The anchor is built afresh from the address and the name: http becomes https, the rel attribute
// is dropped, and the "&amp;" of the name stays escaped once rather than turning into "&amp;amp;".
TEST_F(TweetShowPageTest, SourceLinkBecomesOneHttpsAnchor) {
    auto m = tweet("hi");
    m->setSourceLink("<a href=\"http://apps.example/corvana\" rel=\"nofollow\">Corvana &amp; Co</a>");
    const std::string footer = QMBRTweetShowPage::generateFooter(*m, "", false);
    EXPECT_NE(footer.find(" via <a href='https://apps.example/corvana'>Corvana &amp; Co</a>"), std::string::npos) << footer;
    EXPECT_EQ(footer.find("nofollow"), std::string::npos);
}

TEST_F(TweetShowPageTest, Counters) {
    auto settings = settingsFor(QMBRColors::Light);
    auto m = tweet("x");
    m->setRetweetCount("1234");
    const std::string one = QMBRTweetShowPage::counters(*m, settings);
    EXPECT_NE(one.find("width:300.000000px"), std::string::npos) << one;  // one column as wide as the page
    EXPECT_NE(one.find("Retweets</span><br />1,234</a>"), std::string::npos) << one;
    EXPECT_EQ(one.find("Likes"), std::string::npos);

    // With a second counter the page width of 300 is shared by two columns of 150, and the
    // retweets come before the likes.
    m->setFavoriteCount("7");
    const std::string two = QMBRTweetShowPage::counters(*m, settings);
    EXPECT_NE(two.find("width:150.000000px"), std::string::npos);
    EXPECT_LT(two.find("RetweetCount"), two.find("FavoriteCount"));

    // An empty string, a zero and the literal "(null)" all mean there is nothing to show. With
    // both counters in that state the result is an empty string, not an empty row.
    for (const char* none : {"", "0", "(null)"}) {
        m->setRetweetCount(none);
        m->setFavoriteCount(none);
        EXPECT_EQ(QMBRTweetShowPage::counters(*m, settings), "") << none;
    }
}

TEST_F(TweetShowPageTest, FooterLines) {
    // @b occurs twice but is listed once, and the answered user @a is left out. @a_1 must survive,
    // which it would not if names were compared by their beginning.
    auto m = tweet("@a hello @b and @b again @a_1");
    m->setIn_reply_to_status_id("77");
    m->setIn_reply_to_screen_name("a");
    EXPECT_EQ(QMBRTweetShowPage::otherMentionedUsers(*m), (std::vector<std::string>{"@b", "@a_1"}));
    EXPECT_NE(QMBRTweetShowPage::generateFooter(*m, "", false).find(">in reply to @a and @b, @a_1</a>"),
              std::string::npos);
    // With the last argument true the footer is plain lines without anchors, and the retweeter
    // gets a line of its own under the reply line.
    EXPECT_NE(QMBRTweetShowPage::generateFooter(*m, "rt", true).find("\n    in reply to @a and @b, @a_1\n    retweeted by @rt"),
              std::string::npos);

    // Translation offer: only for a language other than the user's, never without one.
    auto english = tweet("hi");
    english->setLang("en");
    EXPECT_EQ(QMBRTweetShowPage::generateFooter(*english, "", false).find("Translate"), std::string::npos);
    english->setLang("");
    EXPECT_EQ(QMBRTweetShowPage::generateFooter(*english, "", false).find("Translate"), std::string::npos);
    english->setLang("fr");
    EXPECT_NE(QMBRTweetShowPage::generateFooter(*english, "", false).find("<br /><br /><a href='http://CorvanaParser/Translate/'"),
              std::string::npos);
}

TEST_F(TweetShowPageTest, QuotedBoxOnlyWithoutOwnMediaAndWithText) {
    auto settings = settingsFor(QMBRColors::Light);
    auto m = tweet("look");
    auto q = tweet("quoted");
    m->setEmbeddedStatusId("5");
    m->setQt(q);
    // The first check shows that the box does appear. Each later step then changes one condition
    // and puts it back before the next, so an empty result can have only one cause.
    EXPECT_NE(QMBRTweetShowPage::quotedBox(*m, settings), "");
    settings.quotedTweets = false;
    EXPECT_EQ(QMBRTweetShowPage::quotedBox(*m, settings), "");
    settings.quotedTweets = true;
    m->setMedia({"https://pbs.example/own.jpg"});
    EXPECT_EQ(QMBRTweetShowPage::quotedBox(*m, settings), "");
    m->setMedia({});
    // The tweet holds the same quoted object as q, so changing q here changes what quotedBox
    // reads. The text "(null)" counts as having no text.
    q->setText("(null)");
    EXPECT_EQ(QMBRTweetShowPage::quotedBox(*m, settings), "");
    q->setText("quoted");
    settings.avatarStyle = 1;
    EXPECT_NE(QMBRTweetShowPage::quotedBox(*m, settings).find("border-radius:16px"), std::string::npos);
}

TEST_F(TweetShowPageTest, TextSizeAndCountForms) {
    // Settings 0, 4, 5 and 7 map to 12, 16, 18 and 22 points. Values outside that range, here 8, 9
    // and -1, fall back to 18.
    const std::vector<std::pair<int64_t, int32_t>> sizes = {{0, 12}, {4, 16}, {5, 18}, {7, 22}, {8, 18}, {9, 18}, {-1, 18}};
    for (auto [setting, points] : sizes) EXPECT_EQ(QMBRTweetShowPage::textSize(setting), points) << setting;

    // The suffix is chosen before rounding: 999999 is below a million, so it is divided by 1000
    // and its 999.999 prints as "1000.0k". The sign is kept, as in "-1.5k", and a missing number
    // gives an empty string.
    const std::vector<std::pair<std::optional<std::string>, std::string>> counts = {
        {"999", "999"}, {"1000", "1.0k"}, {"1234", "1.2k"}, {"999999", "1000.0k"},
        {"1000000", "1.0m"}, {"-1500", "-1.5k"}, {"0", "0"}, {std::nullopt, ""}};
    for (const auto& [in, out] : counts) EXPECT_EQ(QMBRNumberUtils::suffixNumber(in), out) << in.value_or("nil");
    EXPECT_EQ(QMBRNumberUtils::commaSeparatedNumberFormatter("1234567"), "1,234,567");
    kit::ScopedLocale german({.locale = "de_DE"});
    EXPECT_EQ(QMBRNumberUtils::commaSeparatedNumberFormatter("1234567"), "1.234.567");
}

TEST_F(TweetShowPageTest, LinkTokens) {
    // The display text carries a percent escape, curly quotes around a word and a tl.gd link, so
    // the finder has to decode, stop at the right character and recognise the long-tweet link. The
    // original text set below has different addresses, which shows which text each list is made
    // from.
    auto m = tweet("see http://x.co/a and https://ex.example/%C3%A9 \xE2\x80\x9Cq\xE2\x80\x9D http://tl.gd/zz @bob");
    m->setTextOriginal("see http://t.co/1 and https://t.co/2 http://tl.gd/zz @bob");
    m->setIn_reply_to_status_id("3");
    m->setIn_reply_to_screen_name("bob");
    m->setGeo("52.5 13.4");
    const auto l = QMBRTweetShowPage::makeLinks(*m, false);

    auto urls = [](const std::vector<QMBRURLPair2>& list) {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t.url);
        return out;
    };
    // http first, then https; the long-tweet short links are left out; escapes decoded.
    EXPECT_EQ(urls(l.linksOriginal), (std::vector<std::string>{"http://t.co/1", "https://t.co/2"}));
    EXPECT_EQ(urls(l.linksDisplay), (std::vector<std::string>{"http://x.co/a", "https://ex.example/\xC3\xA9"}));

    std::vector<std::string> texts;
    for (const auto& t : l.links) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"in reply to bob", "Recent tweets", "http://x.co/a", "http://tl.gd/zz",
                                               "ada + bob", "bob's profile", "Location: 52.5 13.4"}));
    // The positions follow the list of texts above: 0 is the reply entry, 4 is "ada + bob" and 5
    // is "bob's profile". A new entry in front of them shifts these indexes.
    EXPECT_TRUE(l.links[0].conversation);
    EXPECT_TRUE(l.links[4].isMention());
    EXPECT_FALSE(l.links[5].isMention());
    EXPECT_EQ(l.links.back().geo, "52.5 13.4");
}

}  // namespace
