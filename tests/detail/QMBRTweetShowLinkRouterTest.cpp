// Which screen operation a load in the detail page stands for: tables of URLs against the action
// and whether the page may go ahead.
#include <gtest/gtest.h>

#include "detail/QMBRTweetShowLinkRouter.h"
#include "model/QMBRMessage.h"
#include "tests/support/TempHome.h"

void PrintTo(const QMBRTweetShowLinkAction& a, std::ostream* os) {
    *os << "{kind " << int(a.kind) << ", \"" << a.argument << "\", \"" << a.argument2 << "\"}";
}

namespace {

using Kind = QMBRTweetShowLinkAction::Kind;
using kit::NavigationPolicy;
using kit::NavigationType;

struct Case {
    std::string url;
    Kind kind;
    std::string argument = {};
    std::string argument2 = {};
    NavigationPolicy policy = NavigationPolicy::Cancel;
    NavigationType type = NavigationType::LinkActivated;
};

class TweetShowLinkRouterTest : public ::testing::Test {
protected:
    corvana::testing::TempHome home;
    std::shared_ptr<QMBRMessage> message = QMBRMessage::init();
    QMBRTweetShowLinks links;

    void SetUp() override {
        message->setStatusId("42");
        message->setScreenName("ada");
        message->setText("pics https://pic.twitter.com/a1 https://pic.twitter.com/B2 https://pic.twitter.com/c3 "
                         "and https://www.youtube.com/watch?v=x and https://long.example/Path/");
        message->setTextOriginal("pics https://t.co/p1 https://t.co/p2 https://t.co/p3 and https://t.co/yt and https://t.co/lp");
        message->setMedia({"https://pbs.example/1.jpg", "https://pbs.example/2.jpg", "https://pbs.example/3.jpg"});
        links = QMBRTweetShowPage::makeLinks(*message, false);
    }

    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            const auto d = QMBRTweetShowLinkRouter::routeMainPage({c.url, c.type, true}, *message, links);
            EXPECT_EQ(d.policy, c.policy);
            EXPECT_EQ(d.action, (QMBRTweetShowLinkAction{c.kind, c.argument, c.argument2}));
        }
    }
};

TEST_F(TweetShowLinkRouterTest, ParserLinks) {
    check({
        {"http://CorvanaParser/User/bob", Kind::User, "bob"},
        {"http://corvanaparser/Hash/caf%C3%A9", Kind::Search, "caf\xC3\xA9"},
        {"http://CorvanaParser/Translate/", Kind::Translate},
        {"http://CorvanaParser/StatusOnTwitter/", Kind::StatusOnTwitter, "https://twitter.com/ada/statuses/42"},
        {"http://CorvanaParser/RetweetCount/", Kind::WhoRetweeted, "42"},
        {"http://CorvanaParser/WhoRetweeted", Kind::WhoRetweeted, "42"},
        {"http://CorvanaParser/FavoriteCount/", Kind::Favorites, "42"},
        {"http://CorvanaParser/MentionedUsers/", Kind::MentionedUsers},
        {"http://CorvanaParser/Conversation", Kind::Conversation},
        {"http://CorvanaParser/ReTweet", Kind::ShowRetweeted},
        {"http://CorvanaParser/List/owner/my-list", Kind::List, "my-list", "owner"},
        // Missing pieces, unknown paths and prefixes longer than the path do nothing, but still
        // never navigate the page away.
        {"http://CorvanaParser/List/owner", Kind::None},
        {"http://CorvanaParser/GoEmbedded/", Kind::None},  // no quoted tweet
        {"http://CorvanaParser/Us", Kind::None},
        {"http://CorvanaParser/Nothing", Kind::None},
    });
}

TEST_F(TweetShowLinkRouterTest, CountsOfARetweetNameTheRetweetedTweet) {
    auto original = QMBRMessage::init();
    original->setStatusId("7");
    message->setRtStatusId("7");
    message->setRt(original);
    message->setQt(original);
    check({
        {"http://CorvanaParser/RetweetCount/", Kind::WhoRetweeted, "7"},
        {"http://CorvanaParser/FavoriteCount/", Kind::Favorites, "7"},
        {"http://CorvanaParser/GoEmbedded/", Kind::ShowQuoted},
    });
}

TEST_F(TweetShowLinkRouterTest, WebLinks) {
    check({
        // Photo short links open the medium at their position; the last one when none is equal.
        {"https://pic.twitter.com/B2", Kind::Picture, "https://pbs.example/2.jpg"},
        {"https://pic.twitter.com/zz", Kind::Picture, "https://pbs.example/3.jpg"},
        // A video link goes to the desktop in its unexpanded form.
        {"https://www.youtube.com/watch?v=x", Kind::OpenSystem, "https://t.co/yt"},
        {"https://youtu.be/other", Kind::None},
        // Long-tweet links: the footer's forced one opens the page, one in the text expands.
        {"http://tl.gd/abc#force", Kind::Browser, "http://tl.gd/abc#force"},
        {"http://tl.gd/abc", Kind::FullTweet, "http://tl.gd/abc"},
        // A display link maps to its unexpanded twin, ignoring case and one trailing "/".
        {"https://LONG.example/path", Kind::Browser, "https://t.co/lp"},
        {"https://long.example/Path//", Kind::Browser, "https://t.co/lp"},
        {"https://long.example/Pat", Kind::Browser, "https://long.example/Pat"},
        {"https://elsewhere.example/", Kind::Browser, "https://elsewhere.example/"},
        {"http://twitpic.com/abc", Kind::Picture, "http://twitpic.com/abc"},
    });
}

TEST_F(TweetShowLinkRouterTest, OnlyTapsAreRoutedAndAppLinksNeverLeave) {
    const std::string base = "file:///usr/share/corvana/detail/";
    check({
        {base, Kind::None, {}, {}, NavigationPolicy::Allow, NavigationType::Other},
        {"about:blank", Kind::None, {}, {}, NavigationPolicy::Allow, NavigationType::Other},
        // A page that sends itself somewhere, or fakes a parser tap, opens nothing.
        {"http://CorvanaParser/User/bob", Kind::None, {}, {}, NavigationPolicy::Cancel, NavigationType::Other},
        {"https://elsewhere.example/", Kind::None, {}, {}, NavigationPolicy::Cancel, NavigationType::Reload},
        {"corvana://post?text=x", Kind::None, {}, {}, NavigationPolicy::Cancel, NavigationType::Other},
        // Even a tapped application link is not handed on from page content.
        {"corvana://post?text=x", Kind::None},
        {"mailto:someone@example.com", Kind::None, {}, {}, NavigationPolicy::Allow},
    });
}

TEST_F(TweetShowLinkRouterTest, PreviewOfAMoment) {
    struct PreviewCase {
        std::string url;
        bool moment;
        Kind kind;
        std::string argument;
        NavigationPolicy policy;
    };
    for (const PreviewCase& c : std::vector<PreviewCase>{
             {"https://twitter.com/bob/status/123?s=20", true, Kind::ShowStatusById, "123", NavigationPolicy::Cancel},
             {"https://twitter.com/bob?ref=x", true, Kind::User, "bob", NavigationPolicy::Cancel},
             {"https://twitter.com/i/moments/9", true, Kind::User, "i", NavigationPolicy::Cancel},
             {"https://other.example/x", true, Kind::None, "", NavigationPolicy::Allow},
             {"https://twitter.com/bob/status/123", false, Kind::None, "", NavigationPolicy::Allow},
         }) {
        SCOPED_TRACE(c.url);
        const auto d = QMBRTweetShowLinkRouter::routePreview({c.url, NavigationType::LinkActivated, true}, c.moment);
        EXPECT_EQ(d.policy, c.policy);
        EXPECT_EQ(d.action.kind, c.kind);
        EXPECT_EQ(d.action.argument, c.argument);
    }
}

}  // namespace
