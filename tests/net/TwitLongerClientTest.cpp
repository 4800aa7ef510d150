/*
 * Drives the long-text client against a local test server: uploading a text, expanding a short
 * link back to the whole text, and posting notes to a paste service. The network tests route a
 * canned reply, take a client from the pool, start a call and turn the main loop until the
 * delegate holds the expected number of events. Beside it an observer records each notification,
 * with the event and active-client counts at that moment, which shows the order of reporting. The
 * last test feeds the XML reader directly, with no server.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/net/Reachability.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTwitLongerXMLReader.h"
#include "net/TwitLongerClient.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

// Puts success and failure into one record, so a single list keeps the order in which results
// arrived.
struct Event {
    bool posted;
    std::string first;   // returned text, or failure title
    std::string detail;  // failure detail
};

// Events are only appended during a test, so a second call's result is events[1] and has to be
// waited for as a total of two.
class Delegate : public TwitLongerClientDelegate {
public:
    std::vector<Event> events;
    void twitLongerClientDidPostReturnText(TwitLongerClient&, const std::string& text) override {
        events.push_back({true, text, {}});
    }
    void twitLongerClientDidFailErrorDetail(TwitLongerClient&, const std::string& title,
                                            const std::string& detail) override {
        events.push_back({false, title, detail});
    }
};

// The content is escaped twice: XML parsing turns "&amp;amp;" into "&amp;", and a second decoding
// gives "&". In the same way "&amp;lt;3" ends as "<3".
const std::string kPostXml =
    "<?xml version=\"1.0\"?><twitlonger><post><id>abc12</id><link>http://www.twitlonger.com/show/abc12</link>"
    "<short>http://tl.gd/abc12</short><content>Fish &amp;amp; chips &amp;lt;3 (cont) http://tl.gd/abc12</content>"
    "</post></twitlonger>";

class TwitLongerTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Both services are pointed at the same server, so the paths tell them apart: /api_post
        // for one, /api/api_post.php for the other.
        kit::deployment::setOverride("twitlonger.base", server.url(""));
        kit::deployment::setOverride("pastebin.base", server.url(""));
        kit::deployment::setOverride("twitlonger.apiKey", "TLKEY0123456789a");
        kit::deployment::setOverride("pastebin.devKey", "0123456789abcdef0123456789abcdef");
        // The upload is expected to send this stored value as its "username" field.
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value("alice"), "userId");
        // The lambda captures the fixture and reads the delegate's list when it runs, so it must
        // not outlive this object.
        observer = TwitLongerClient::addObserver(this, [this](const std::shared_ptr<TwitLongerClient>& c) {
            notified.push_back(c);
            // Taken inside the callback: a size of 1 here means the delegate had already been told
            // when the notification came.
            eventsAtNotification.push_back(delegate->events.size());
            activeAtNotification =
                QMBRHttpClientPool::sharedInstance().activeClientCountWithType(TwitLongerClient::kPoolType);
        });
    }
    // The observer is cancelled first, so that no notification reaches the fixture while the base
    // class takes the rest down.
    void TearDown() override {
        observer.cancel();
        NetTest::TearDown();
    }
    // Callers that write lend()->upload(...) drop their pointer at the end of the statement, so
    // the request has to go on without a reference held by the test.
    std::shared_ptr<TwitLongerClient> lend() {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<TwitLongerClient>();
        client->setDelegate(delegate);
        return client;
    }
    // Counts events since the test began, not since the last call. Callers assert the result, so a
    // wait that runs out ends the test before it indexes a missing event.
    bool runUntilEvents(size_t n) {
        return kit::RunLoop::main().runUntil([&] { return delegate->events.size() >= n; }, 20);
    }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    kit::Token observer;
    // Shared pointers, so a notified client stays alive and can be compared with the one that was
    // lent.
    std::vector<std::shared_ptr<TwitLongerClient>> notified;
    std::vector<size_t> eventsAtNotification;
    // No real count is -1, so a check for 0 also fails when the observer did not run.
    int64_t activeAtNotification = -1;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(TwitLongerTest, UploadPostsTheEscapedFormAndReturnsTheShortText) {
    server.route("POST", "/api_post", Reply::text(200, kPostXml, "application/xml"));
    lend()->upload("Fish & chips = 100% <3");
    ASSERT_TRUE(runUntilEvents(1));
    EXPECT_TRUE(delegate->events[0].posted);
    // The reader decodes the service's extra level of escaping.
    EXPECT_EQ(delegate->events[0].first, "Fish & chips <3 (cont) http://tl.gd/abc12");
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.header("User-Agent").value_or("").starts_with("Corvana/"));
    // Compared as an ordered list, so the order of the fields counts too. The "&", "=" and "%" in
    // the message would split or change the pairs if they were sent unescaped.
    EXPECT_EQ(request.formParams(), (Pairs{{"username", "alice"},
                                           {"application", "corvana"},
                                           {"api_key", "TLKEY0123456789a"},
                                           {"message", "Fish & chips = 100% <3"}}));
    // An upload reports to its delegate alone; the notification belongs to expansions.
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(TwitLongerClient::kPoolType), 0);
}

TEST_F(TwitLongerTest, UploadWithoutNetworkFailsWithoutSending) {
    kit::Reachability::instance().setStatus(kit::NetworkStatus::NotReachable);
    lend()->upload("long");
    // The loop is not turned between the call and this check: the failure has to be reported
    // before upload() returns.
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].first, "Connection Failed");
    EXPECT_EQ(delegate->events[0].detail, "An Internet connection is required");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(TwitLongerClient::kPoolType), 0);
}

TEST_F(TwitLongerTest, PostRepliesOfOtherTypesOrStatusesFail) {
    // The first two replies carry the same good XML as a successful upload, so only the content
    // type or the status can make them fail.
    const std::vector<std::pair<Reply, Event>> cases = {
        {Reply::text(200, kPostXml, "text/plain"), {false, "Error", "Provider responded with unknown content."}},
        {Reply::text(500, kPostXml, "application/xml"), {false, "Error: 500", "Failed to upload longer tweet"}},
        // An XML reply without content still counts as posted, with an empty text.
        {Reply::text(200, "<post><id>1</id></post>", "text/html"), {true, "", ""}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        server.route("POST", "/api_post", cases[i].first);
        lend()->upload("long");
        // Events add up over the loop: the third case waits for three and reads events[2].
        ASSERT_TRUE(runUntilEvents(i + 1));
        EXPECT_EQ(delegate->events[i].posted, cases[i].second.posted);
        EXPECT_EQ(delegate->events[i].first, cases[i].second.first);
        EXPECT_EQ(delegate->events[i].detail, cases[i].second.detail);
    }
}

TEST_F(TwitLongerTest, ExpansionRewritesTheRowAndItsRetweetThenNotifiesAfterTheClientIsBack) {
    // An expansion accepts text/plain, which an upload refuses. The id in the path comes from the
    // link in the text, not from the reply, whose own id is abc12.
    server.route("GET", "/api_read/abc_12", Reply::text(200, kPostXml, "text/plain"));
    auto message = std::make_shared<QMBRMessage>();
    message->setText("short (cont) http://tl.gd/abc_12");
    // The row's message and its retweet start with different texts, so the checks below show that
    // both were overwritten, in text and in textOriginal.
    auto rt = std::make_shared<QMBRMessage>();
    rt->setText("rt short");
    message->setRt(rt);
    auto client = lend();
    client->setStatus(QMBRStatus::initWithMessage(message));
    client->getFullTweet("see http://tl.gd/abc_12 now", false);
    ASSERT_TRUE(runUntilEvents(1));
    const std::string full = "Fish & chips <3 (cont) http://tl.gd/abc12";
    EXPECT_EQ(delegate->events[0].first, full);
    EXPECT_EQ(message->text(), full);
    EXPECT_EQ(message->textOriginal(), full);
    EXPECT_EQ(rt->text(), full);
    EXPECT_EQ(rt->textOriginal(), full);
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0], client);
    // One event already recorded and no client active: the delegate hears first and the client is
    // back in the pool before observers run.
    EXPECT_EQ(eventsAtNotification[0], 1u);
    EXPECT_EQ(activeAtNotification, 0);
    EXPECT_EQ(server.requests().at(0).method, "GET");
}

TEST_F(TwitLongerTest, ExpansionWithoutRetweetAndFailedExpansionsStillNotify) {
    auto message = std::make_shared<QMBRMessage>();
    message->setText("short");
    server.route("GET", "/api_read/a1", Reply::text(200, "<post><content>Full</content></post>", "text/xml"));
    auto client = lend();
    client->setStatus(QMBRStatus::initWithMessage(message));
    client->getFullTweet("http://tl.gd/a1");
    ASSERT_TRUE(runUntilEvents(1));
    EXPECT_EQ(message->text(), "Full");
    EXPECT_EQ(message->rt(), nullptr);

    // Empty content, and a document that is not XML at all.
    for (const char* body : {"<post><content></content></post>", "not xml"}) {
        server.route("GET", "/api_read/b2", Reply::text(200, body, "text/html"));
        lend()->getFullTweet("http://tl.gd/b2");
    }
    // A total of three: the success above and the two failures. Both failures expect the same
    // detail, so their order does not matter.
    ASSERT_TRUE(runUntilEvents(3));
    for (size_t i : {1u, 2u}) {
        EXPECT_FALSE(delegate->events[i].posted);
        EXPECT_EQ(delegate->events[i].detail, "Provider responded with unknown content.");
    }
    // One notification for each expansion so far, the failed ones included.
    EXPECT_EQ(notified.size(), 3u);

    // A JSON reply is not read at all and posts no notification.
    server.route("GET", "/api_read/c3", Reply::json("{}"));
    lend()->getFullTweet("http://tl.gd/c3");
    ASSERT_TRUE(runUntilEvents(4));
    EXPECT_FALSE(delegate->events[3].posted);
    EXPECT_EQ(notified.size(), 3u);
}

TEST_F(TwitLongerTest, TextWithoutALinkIdSendsNothing) {
    // The scheme and host match in any case; the id keeps its own.
    EXPECT_EQ(TwitLongerClient::shortLinkId("(cont) HTTP://Tl.Gd/AbC_1 more"), "AbC_1");
    // In turn: a link with no id, https instead of http, a host with another character where the
    // dot belongs, and no link at all.
    for (const char* text : {"see http://tl.gd/ here", "https://tl.gd/abc", "http://tlxgd/abc", "nothing"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TwitLongerClient::shortLinkId(text).has_value());
        lend()->getFullTweet(text);
        // The client goes back to the pool even though it had nothing to send.
        EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(TwitLongerClient::kPoolType), 0);
    }
    // Gives a late event or request the chance to show up before the test claims there was none.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(server.requestCount(), 0u);
}

// The second long-tweet service: a link under either of its short hosts, whichever comes first in
// the text, in any case; its read goes to that service's own host.
TEST_F(TwitLongerTest, SecondServiceLinksUnderEitherHostAreReadFromThatService) {
    // The space after the comma and the capitals are deliberate: entries are trimmed and compared
    // without regard to case, or the www links below would not match.
    kit::deployment::setOverride("twitmore.shortHosts", "tmi.me, Www.Tmi.Me");
    // The /tm prefix shows which base address was used, since both services share one server here.
    kit::deployment::setOverride("twitmore.base", server.url("/tm"));
    struct Case {
        const char* text;
        std::optional<std::string> id;
    } cases[] = {
        {"(cont) http://tmi.me/Ab_1", "Ab_1"},
        {"HTTP://WWW.TMI.ME/x9 then http://tmi.me/y8", "x9"},
        {"http://tmi.me/y8 then http://www.tmi.me/x9", "y8"},
        {"http://tl.gd/abc is the other service", std::nullopt},
        {"https://tmi.me/abc", std::nullopt},
        {"http://tmi.me/ nothing after it", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TwitLongerClient::tmShortLinkId(c.text), c.id);
    }
    server.route("GET", "/tm/api_read/x9",
                 Reply::text(200, "<post><id>x9</id><content>all of the text</content></post>", "application/xml"));
    auto row = QMBRStatus::initWithMessage(QMBRMessage::init());
    auto client = lend();
    client->setStatus(row);
    client->getFullTMTweet("more at http://www.tmi.me/x9", true);
    ASSERT_TRUE(runUntilEvents(1));
    EXPECT_EQ(delegate->events[0].first, "all of the text");
    EXPECT_EQ(row->message()->text(), "all of the text");
    EXPECT_EQ(server.requests().at(0).path, "/tm/api_read/x9");
}

TEST_F(TwitLongerTest, NotesGoToThePasteServiceAndReturnTheBody) {
    server.route("POST", "/api/api_post.php", Reply::text(200, "https://pastebin.com/xyz"));
    auto client = lend();
    client->uploadNote("note & more");
    ASSERT_TRUE(runUntilEvents(1));
    EXPECT_EQ(delegate->events[0].first, "https://pastebin.com/xyz");
    EXPECT_EQ(server.requests().at(0).formParams(), (Pairs{{"api_dev_key", "0123456789abcdef0123456789abcdef"},
                                                           {"api_option", "paste"},
                                                           {"api_paste_code", "note & more"}}));
    // The route is replaced for the second note, which fails with the same title and detail as an
    // upload does.
    server.route("POST", "/api/api_post.php", Reply::text(500, "oops"));
    lend()->uploadNote("n");
    ASSERT_TRUE(runUntilEvents(2));
    EXPECT_EQ(delegate->events[1].first, "Error: 500");
    EXPECT_EQ(delegate->events[1].detail, "Failed to upload longer tweet");

    Reply cut = Reply::text(200, "https://pastebin.com/xyz");
    // The status is 200 but the body breaks off after 3 bytes. The part received must not be
    // handed on as the note's link.
    cut.dropAfterBytes = 3;
    server.route("POST", "/api/api_post.php", cut);
    lend()->uploadNote("n");
    ASSERT_TRUE(runUntilEvents(3));
    EXPECT_EQ(delegate->events[2].first, "Connection Failed");
    // The detail's wording is left open; it only has to be there.
    EXPECT_FALSE(delegate->events[2].detail.empty());
}

TEST(TwitLongerReader, KeepsWhatWasReadBeforeABrokenDocumentAndIgnoresNestedMarkup) {
    QMBRTwitLongerXMLReader reader;
    // The document ends inside "content", so that text is not stored, while the two elements
    // already closed keep theirs.
    reader.parseXMLData("<post><id>7</id><short>http://tl.gd/7</short><content>cut");
    EXPECT_EQ(reader.post()->link_id, "7");
    EXPECT_EQ(reader.post()->link_short, "http://tl.gd/7");
    EXPECT_EQ(reader.post()->content, "");
    // The second "post" has no id of its own, so a leftover "1" would show that the first record
    // had been reused.
    reader.parseXMLData("<x><post><id>1</id></post><post><link>L</link></post></x>");
    EXPECT_EQ(reader.post()->link_id, "");  // a new "post" starts a new record
    EXPECT_EQ(reader.post()->link, "L");
}

}  // namespace
