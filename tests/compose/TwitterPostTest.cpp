// The shared compose state: its backup, its set-up operations and what each post puts on the wire.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRCache.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "model/QMBRMessage.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"
#include "tests/support/TempHome.h"

using namespace corvana::testing;

namespace {

// Tells a missing file from an empty one: nullopt when it cannot be opened, an empty string when
// it holds nothing. The backup test needs both answers. Binary mode keeps the bytes as they were
// written.
std::optional<std::string> fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a message with just the two ids the tests need; without a second argument it answers no
// other tweet.
std::shared_ptr<QMBRMessage> tweet(const std::string& id, const std::string& inReplyTo = {}) {
    auto m = QMBRMessage::init();
    m->setStatusId(id);
    m->setIn_reply_to_status_id(inReplyTo);
    return m;
}

TEST(TwitterPostBackup, ABurstOfEditsWritesOnce1point5sAfterTheLast) {
    // The temporary home is set up before the shared state is first asked for, since that state
    // works out the path of its backup file.
    TempHome home;
    kit::testing::VirtualClock clock;
    auto post = QMBRTwitterPost::shardInstance();
    const std::string path = post->backupFilename();
    post->updateText("a");
    clock.advance(0.5);
    post->updateText("ab");
    clock.advance(0.5);
    post->updateText("abc");
    // The edits come at 0, 0.5 and 1.0, so the write is due at 2.5. At 2.4 there must be no file;
    // a timer that ran from the first edit would have written one at 1.5.
    clock.advance(1.4);
    EXPECT_FALSE(fileText(path)) << "written before the edits settled";
    clock.advance(0.1);
    EXPECT_EQ(fileText(path), "abc");

    post->reset();  // emptying writes an empty file, later
    clock.advance(1.5);
    EXPECT_EQ(fileText(path), "");
}

TEST(TwitterPostBackup, ANewStateStartsFromTheBackupFile) {
    TempHome home;
    const std::string path = QMBRTwitterPost::shardInstance()->backupFilename();
    // The first instance was needed for the path alone. It has to go before the file is written,
    // because the file is read when a new state is made and the old one would simply be returned
    // with its empty text.
    QMBRTwitterPost::resetSharedInstance();
    // The last four bytes are one emoji in UTF-8, so the test also shows that text outside ASCII
    // comes back whole.
    QMBRCache::saveWithFilename(path, QMBRCache::Data{'h', 'i', ' ', 0xF0, 0x9F, 0x91, 0x8D});
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "hi \xF0\x9F\x91\x8D");
}

TEST(TwitterPostSetup, ReplyPrefixAppendsWithOneSpace) {
    TempHome home;
    // The clock is not moved in this test, so the delayed backup of these edits does not come due.
    kit::testing::VirtualClock clock;
    struct Case {
        const char* before;
        const char* prefix;
        const char* after;
    };
    // The space goes after the prefix, not before it: "T" and "@ann" give "T@ann ". An empty
    // prefix adds nothing at all, so no stray space is left behind.
    for (const Case& c : {Case{"", "@ann", "@ann "}, Case{"T", "@ann", "T@ann "}, Case{"T", "", "T"}, Case{"", "", ""}}) {
        auto post = QMBRTwitterPost::shardInstance();
        post->updateText(c.before);
        post->createReplyPostWithReplyMessage(c.prefix, tweet("7"));
        EXPECT_EQ(post->text(), c.after) << c.before << "+" << c.prefix;
    }
}

TEST(TwitterPostSetup, ReplyLeavesANewDirectMessageButKeepsTheAccount) {
    TempHome home;
    kit::testing::VirtualClock clock;
    auto post = QMBRTwitterPost::shardInstance();
    post->setUserIdentifier("2");
    post->createDMPostWithReplyMessage("bob", nullptr);
    EXPECT_TRUE(post->isNewDirectMessage());
    post->setMedia({"m1"});
    // Starting a reply drops the direct message state and the attached media but leaves the chosen
    // account 2 alone.
    post->createReplyPostWithReplyId("", "42");
    EXPECT_FALSE(post->isDM());
    EXPECT_TRUE(post->media().empty());
    EXPECT_EQ(post->getReplyId(), "42");
    EXPECT_EQ(post->userId(), "2");
    // Two notions of a direct message part here. Text that opens with "D bob" counts as one by its
    // form, while the new kind is a state set by createDMPostWithReplyMessage and stays off.
    post->updateText("D bob hello");
    EXPECT_TRUE(post->isDirectMessage());
    EXPECT_FALSE(post->isNewDirectMessage());
}

// A tweet read back after an unclear post: the service appends its short link to the photo, wherever
// the deployment says its short links live.
TEST(TwitterPostSentTweet, ATrailingShortLinkOfTheServiceIsNoPartOfTheText) {
    TempHome home;
    QMBRTwitterPost::SentTweet sent;
    sent.text = "look at this";
    sent.at = kit::Date::now();
    auto read = QMBRMessage::init();
    // The text read back is what was sent plus a link. Whether the two match depends on the link's
    // address alone, so the same message is tried before and after the override.
    read->setText("look at this http://127.0.0.1:8080/short/M9");
    EXPECT_FALSE(QMBRTwitterPost::isSentTweet(*read, sent)) << "not the service's short link by default";
    kit::deployment::setOverride("twitter.shortLinkBase", "http://127.0.0.1:8080/short");
    EXPECT_TRUE(QMBRTwitterPost::isSentTweet(*read, sent));
    // With the override in place t.co is just another host, so its link counts as text and the
    // tweets differ.
    read->setText("look at this https://t.co/M9");
    EXPECT_FALSE(QMBRTwitterPost::isSentTweet(*read, sent)) << "another host's link is the user's own";
    // The override is not tied to the scope of this test, so it is cleared before other tests run.
    kit::deployment::clearOverrides();
}

// Posts straight from the shared state, without a screen. The fixture answers the tweet, direct
// message and delete routes and listens for the two notifications that report a result, so a test
// can compare the requests with what the rest of the app was told.
class TwitterPostSendTest : public TwitterClientTest {
protected:
    void SetUp() override {
        TwitterClientTest::SetUp();
        server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("900")));
        server.route("POST", "/1.1/direct_messages/new.json",
                     Reply::json(R"({"id_str":"5","text":"hi","sender_screen_name":"me"})"));
        server.route("POST", "/1.1/statuses/destroy/77.json", Reply::json(tweetJson("77")));
        m_sent = kit::NotificationCenter::defaultCenter().addObserver(
            this, "TweetSent", [this](const kit::Notification&) { ++tweetSent; });
        m_removed = kit::NotificationCenter::defaultCenter().addObserver(
            this, "removeTweet", [this](const kit::Notification& n) { removed.push_back(n.userInfo["statusId"].string()); });
    }
    // The observers go first because their handlers write to members of this fixture. After that
    // the shared state is dropped and the server comes down with the base fixture.
    void TearDown() override {
        m_sent = {};
        m_removed = {};
        QMBRTwitterPost::resetSharedInstance();
        TwitterClientTest::TearDown();
    }
    // Waits until the pool has every client back.
    bool settle(size_t requests) {
        // Counts all requests the server has seen since the test began, lookups included, so
        // callers pass a running total.
        return kit::RunLoop::main().runUntil([&] { return server.requestCount() >= requests && lent() == 0; }, 20);
    }
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        // Path and body are joined by a space, so a request without a body ends in one, as the
        // delete of tweet 77 does below.
        for (const auto& r : server.requests()) out.push_back(r.path + " " + r.body);
        return out;
    }

    int tweetSent = 0;
    std::vector<std::string> removed;
    kit::Token m_sent, m_removed;
};

TEST_F(TwitterPostSendTest, EachStateChoosesItsRequestAndBody) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        std::function<void(QMBRTwitterPost&)> setup;
        std::string body;
        // Set for a case whose setup already posts; a second post() from the loop would break the
        // check for exactly one request.
        bool sendsItself = false;
    };
    const std::string t135(135, 'x');
    const std::string t120(120, 'y');
    const std::vector<Case> cases = {
        {"plain", [](auto& p) { p.updateText("hello world"); }, "/1.1/statuses/update.json status=hello%20world"},
        {"footer would pass 140: left off",
         [&](auto& p) {
             // 135 characters, a space and the 7 of "#footer" make 143, over the limit, so the
             // footer is dropped and the text goes out whole.
             defaults.setObject(kit::Value("#footer"), "footer");
             p.updateText(t135);
         },
         "/1.1/statuses/update.json status=" + t135},
        {"located post adds the footer without the length test",
         [&](auto& p) {
             defaults.setObject(kit::Value("#footer"), "footer");
             p.updateText(t135);
             // The same 143 characters are sent here with the footer, because posting with a
             // position does not test the length.
             p.post("51.5", "7");
         },
         "/1.1/statuses/update.json lat=51.5&long=7&status=" + t135 + "%20%23footer", true},
        {"short text gets the footer",
         [&](auto& p) {
             // 120 + 1 + 7 = 128 fits within 140, so the footer is added.
             defaults.setObject(kit::Value("#footer"), "footer");
             p.updateText(t120);
         },
         "/1.1/statuses/update.json status=" + t120 + "%20%23footer"},
        {"old-style direct message: no footer, still a tweet",
         [&](auto& p) {
             defaults.setObject(kit::Value("#footer"), "footer");
             p.updateText("D bob hi");
         },
         "/1.1/statuses/update.json status=D%20bob%20hi"},
        {"reply without filled-in mentions",
         [](auto& p) {
             // The prefix ends in a space, which is sent as %20 after the name.
             p.createReplyPostWithReplyMessage("@ann", tweet("42"));
             p.setAutoPopulateReplyMetadata(false);
         },
         "/1.1/statuses/update.json status=%40ann%20&in_reply_to_status_id=42&auto_populate_reply_metadata=false"},
        {"quote carries the link and is no reply",
         [](auto& p) {
             // The id of the quoted tweet is given here, yet the body must hold no reply field:
             // the quote is tied to it by the attachment link alone.
             p.createRetweetWithCommentPostWithMessage("42", tweet("42"));
             p.setAttachmentUrl("https://twitter.com/ann/status/42");
             p.updateText("so true");
         },
         "/1.1/statuses/update.json status=so%20true&attachment_url=https%3A%2F%2Ftwitter.com%2Fann%2Fstatus%2F42"},
        {"media without text go out alone",
         [](auto& p) { p.setMedia({"m1", "m2"}); },
         "/1.1/statuses/update.json status=&media_ids=m1,m2"},
        {"new direct message with media",
         [](auto& p) {
             // This state picks another endpoint and another spelling: media_id in the singular,
             // where a tweet has media_ids.
             p.createDMPostWithReplyMessage("bob", nullptr);
             p.setMedia({"m1"});
             p.updateText("look");
         },
         "/1.1/direct_messages/new.json wrap_links=true&screen_name=bob&text=look&source=Corvana&media_id=m1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases store a footer and all of them change the shared state, so both are cleared
        // before the next setup.
        defaults.removeObjectForKey("footer");
        QMBRTwitterPost::resetSharedInstance();
        auto post = QMBRTwitterPost::shardInstance();
        const size_t before = server.requestCount();
        c.setup(*post);
        if (!c.sendsItself) post->post();
        ASSERT_TRUE(settle(before + 1));
        const auto all = bodies();
        // settle() is content with more requests than asked for, so the exact count is what shows
        // that nothing was posted twice.
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back(), c.body);
    }
}

TEST_F(TwitterPostSendTest, EmptyTextWithNothingAttachedSendsNothing) {
    auto post = QMBRTwitterPost::shardInstance();
    post->post();
    // The scheduled path has its own entry point and must stop on empty text as well. No client
    // may be left on loan, and the user sees neither a success nor an error.
    post->postWithSchedule("2026-12-24 10:00");
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(lent(), 0);
    EXPECT_EQ(tweetSent, 0);
    EXPECT_TRUE(toasts->errors.empty());
}

TEST_F(TwitterPostSendTest, SuccessReportsOnceAndClearsButKeepsNothingStale) {
    auto post = QMBRTwitterPost::shardInstance();
    post->setUserIdentifier("2");
    post->createReplyPostWithReplyId("@ann", "42");
    post->updateText("@ann thanks");
    post->post();
    ASSERT_TRUE(settle(1));
    // The account chosen by row id 2 must be the one that signs, not the current one.
    EXPECT_TRUE(server.verifyOAuth(server.requests()[0], kTwitterOther)) << "signed as the chosen account";
    EXPECT_EQ(tweetSent, 1);
    EXPECT_EQ(toasts->others, 1);
    EXPECT_EQ(post->text(), "");
    // The chosen account and the reply target are cleared with the text; left in place, they would
    // steer the next tweet.
    EXPECT_EQ(post->userId(), "");
    EXPECT_EQ(post->getReplyId(), "");
}

TEST_F(TwitterPostSendTest, EditAwaitsTheDeleteBeforeSayingEdited) {
    auto post = QMBRTwitterPost::shardInstance();
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("#footer"), "footer");
    // An edit is a new post followed by a delete of the old one. The new tweet takes over the old
    // one's reply target 42, and the stored footer is left off so that it is not added a second
    // time.
    post->editPost(tweet("77", "42"));
    post->updateText("fixed typo");
    post->post();
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            "/1.1/statuses/update.json status=fixed%20typo&in_reply_to_status_id=42&auto_populate_reply_metadata=true",
                            "/1.1/statuses/destroy/77.json "}));
    // The old tweet leaves the lists after its delete has succeeded, and the two requests give one
    // message.
    EXPECT_EQ(removed, (std::vector<std::string>{"77"}));
    EXPECT_EQ(toasts->others, 1);
    EXPECT_TRUE(toasts->errors.empty());
}

TEST_F(TwitterPostSendTest, EditWhoseDeleteFailsSaysSoAndKeepsTheOldTweet) {
    server.route("POST", "/1.1/statuses/destroy/77.json", Reply::text(500, "{}"));
    auto post = QMBRTwitterPost::shardInstance();
    post->editPost(tweet("77", ""));
    post->updateText("fixed");
    post->post();
    ASSERT_TRUE(settle(2));
    // By now the new tweet is posted but the old one still exists, so no removal may be announced:
    // the lists would hide a tweet the service still has.
    EXPECT_TRUE(removed.empty());
    ASSERT_FALSE(toasts->errors.empty());
    EXPECT_EQ(toasts->errors.back().first, "Edit incomplete");
}

TEST_F(TwitterPostSendTest, AFailedPostIsShownAndKeepsEverything) {
    Reply dropped = Reply::json(tweetJson("900"));
    dropped.dropAfterBytes = 0;
    server.route("POST", "/1.1/statuses/update.json", dropped);
    // The empty timeline settles the doubt left by the dropped connection: the tweet was not
    // stored, so the failure can be shown.
    server.route("GET", "/1.1/statuses/user_timeline.json", Reply::json("[]"));
    auto post = QMBRTwitterPost::shardInstance();
    post->createReplyPostWithReplyId("@ann", "42");
    post->setAutoPopulateReplyMetadata(false);
    post->post();
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(bodies().back(), "/1.1/statuses/user_timeline.json ") << "an unclear end is looked up first";
    ASSERT_EQ(toasts->alerts.size(), 1u);
    EXPECT_EQ(toasts->alerts[0].first, "Tweet Not Sent");
    EXPECT_EQ(post->text(), "@ann ");
    EXPECT_EQ(post->getReplyId(), "42");
    // Unlike the text and the reply target, this flag does not keep its value: it was set to false
    // before the post and reads true afterwards.
    EXPECT_TRUE(post->autoPopulateReplyMetadata());
    EXPECT_EQ(tweetSent, 0);
}

TEST_F(TwitterPostSendTest, ScheduleGoesForTheCurrentAccountWithEveryValueEncoded) {
    server.route("POST", "/addschedule2.php", Reply::json(tweetJson("1")));
    // Points the scheduler at the fake server, so its request is recorded along with the others.
    kit::deployment::setOverride("corvana.schedulerBase", server.url("/"));
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("via me"), "footer");
    auto post = QMBRTwitterPost::shardInstance();
    post->setUserIdentifier("2");
    post->createReplyPostWithReplyMessage("@ann", tweet("42"));
    post->updateText("@ann later & more");
    post->postWithSchedule("2026-12-24 10:00");
    // Checked before the loop runs: the chosen account 2 is dropped within the call itself, and
    // the request below carries the current account's credentials.
    EXPECT_EQ(post->userId(), "");
    ASSERT_TRUE(settle(1));
    const std::string did = kit::DeviceInfo::current().identifierForVendor();
    // The footer is part of the scheduled text. The ampersand in the text becomes %26 and the
    // colon in the time %3A; a bare ampersand would end the status field early.
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            "/addschedule2.php status=%40ann%20later%20%26%20more%20via%20me&replyto=42"
                            "&time=2026-12-24%2010%3A00&se=current-secret&tk=current-token&u=me&did=" +
                            QMBRXMLHTTPEncoder::encodeHTTP(did)}));
    EXPECT_EQ(toasts->others, 1);
    EXPECT_EQ(tweetSent, 1);
    EXPECT_FALSE(post->scheduled());
}

}  // namespace
