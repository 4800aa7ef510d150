#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/net/Reachability.h"
#include "kit/testing/VirtualClock.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRReadingContext.h"
#include "kit/ui/Application.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterStreamClient.h"
#include "net/QMBRTwitterStreamReader.h"
#include "net/QMBRTwitterStreamSessionClient.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/TestData.h"

using namespace corvana::testing;

namespace {

const OAuthCredentials kCurrent{"consumer-secret", "current-secret", "consumer-key", "current-token"};
using Messages = std::vector<std::shared_ptr<QMBRMessage>>;
using Optional = QMBRTwitterStreamClientDelegate::Optional;

// The application delegate's part, recorded: what was delivered, in one log with the deletion
// notices, so their order can be checked.
class RecordingStreamDelegate : public QMBRTwitterStreamClientDelegate {
public:
    std::vector<std::string>* log = nullptr;
    std::vector<Messages> batches;
    std::vector<std::string> userTexts, failureTexts;
    int begins = 0, prefetches = 0;
    std::vector<Optional> implemented = {Optional::Begin, Optional::SendMessage, Optional::FailedWithError,
                                         Optional::Prefetch};

    void twitterStreamClientBegin(QMBRTwitterStreamClient&) override { ++begins; }
    void twitterStreamClientSucceededMessages(QMBRTwitterStreamClient&, const Messages& messages) override {
        batches.push_back(messages);
        for (const auto& m : messages) log->push_back((m->replyType() == 1 ? "dm:" : "tweet:") + m->statusId());
    }
    void twitterStreamClientSendMessage(QMBRTwitterStreamClient&, const std::string& text) override {
        userTexts.push_back(text);
    }
    void twitterStreamClientFailedWithError(QMBRTwitterStreamClient&, const std::string& text) override {
        failureTexts.push_back(text);
    }
    void prefetch() override { ++prefetches; }
    bool respondsTo(Optional o) const override {
        return std::find(implemented.begin(), implemented.end(), o) != implemented.end();
    }
    size_t delivered() const {
        size_t n = 0;
        for (const auto& b : batches) n += b.size();
        return n;
    }
};


// Each piece of the text of `size` bytes, so messages (and UTF-8 sequences) are cut anywhere.
std::vector<std::string> pieces(const std::string& text, size_t size) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size(); at += size) out.push_back(text.substr(at, size));
    return out;
}

std::string streamText(const std::string& fixture) {
    std::istringstream in(*readFixture(fixture));
    std::string line, out;
    while (std::getline(in, line)) out += line + "\r\n";
    return out;
}

class StreamTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("twitter.streamBase", server.url(""));
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current-secret"}));
        QMBRAccount::resetSharedInstance();
        server.setOAuthCredentials(kCurrent);
        defaults().setBool(true, "useStreaming");
        // Each connection gets a feed of its own; a test may answer with something else instead.
        server.route(
            "POST", "/1.1/user.json",
            [this](const RecordedRequest&) {
                std::lock_guard lock(m_lock);
                if (nextReply) return *std::exchange(nextReply, std::nullopt);
                auto feed = std::make_shared<ChunkFeed>();
                m_feeds.push_back(feed);
                return Reply::streamed({}, feed);
            },
            true);
        delegate->log = &log;
        client->setDelegate(delegate);
        m_observers.push_back(kit::NotificationCenter::defaultCenter().addObserver(
            this, "removeTweet", [this](const kit::Notification& n) { log.push_back("removeTweet:" + n.userInfo["statusId"].string()); }));
        m_observers.push_back(kit::NotificationCenter::defaultCenter().addObserver(
            this, "removeDM", [this](const kit::Notification& n) { log.push_back("removeDM:" + n.userInfo["statusId"].string()); }));
    }
    void TearDown() override {
        client.reset();
        kit::dispatch::waitUntilIdle();
        for (auto& f : feeds()) f->finish();
        NetTest::TearDown();
    }

public:
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }
    std::vector<std::shared_ptr<ChunkFeed>> feeds() {
        std::lock_guard lock(m_lock);
        return m_feeds;
    }
    std::shared_ptr<ChunkFeed> feed() { return feeds().back(); }
    void answerNextWith(Reply reply) {
        std::lock_guard lock(m_lock);
        nextReply = std::move(reply);
    }
    static bool waitFor(const std::function<bool()>& pred) { return kit::RunLoop::main().runUntil(pred, 20); }
    // Starts the client and waits until the server holds its stream open.
    void startAndConnect() {
        const size_t before = feeds().size();
        client->startStream();
        ASSERT_TRUE(waitFor([&] { return feeds().size() == before + 1; }));
    }
    void send(const std::string& text) { feed()->send(text); }
    // Waits until `n` records wait for their delivery window, then lets the window close.
    void deliverAfterWindow(size_t n) {
        ASSERT_TRUE(waitFor([&] { return client->pendingDelivery().size() == n; }));
        clock.advance(QMBRTwitterStreamClient::kDeliveryWindow);
        EXPECT_TRUE(client->pendingDelivery().empty());
    }

    kit::testing::VirtualClock clock;
    std::vector<std::string> log;
    std::shared_ptr<RecordingStreamDelegate> delegate = std::make_shared<RecordingStreamDelegate>();
    std::shared_ptr<QMBRTwitterStreamClient> client = std::make_shared<QMBRTwitterStreamClient>();
    std::optional<Reply> nextReply;

private:
    std::mutex m_lock;
    std::vector<std::shared_ptr<ChunkFeed>> m_feeds;
    std::vector<kit::Token> m_observers;
};

TEST_F(StreamTest, SignedPostDeliversTweetsADirectMessageAndDeletionsCutAnywhereInStreamOrder) {
    startAndConnect();
    EXPECT_TRUE(client->isConnectionActive());
    EXPECT_EQ(delegate->begins, 1);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "");
    EXPECT_TRUE(server.verifyOAuth(request));

    // Pieces of 7 bytes cut every message, its line end and the multi-byte characters. Records
    // close together go out together, and the deletions among them after them; a follow first
    // hands over what came before it.
    for (const auto& piece : pieces(streamText("stream/session.jsonl"), 7)) send(piece);
    ASSERT_TRUE(waitFor([&] { return log.size() == 5 && client->pendingRemovals().size() == 1; }));
    deliverAfterWindow(1);
    EXPECT_TRUE(client->pendingRemovals().empty());

    EXPECT_EQ(log, (std::vector<std::string>{"tweet:101", "tweet:102", "tweet:103", "dm:201", "removeTweet:42",
                                             "tweet:104", "removeDM:5"}));
    Messages all;
    std::vector<size_t> sizes;
    for (const auto& b : delegate->batches) {
        sizes.push_back(b.size());
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 1}));
    EXPECT_EQ(all[0]->text(), "Café ☕ first & best");
    EXPECT_EQ(all[0]->screenName(), "alice");
    EXPECT_EQ(all[1]->text(), "The whole long text of tweet 102, past the old limit");
    ASSERT_TRUE(all[2]->rt());
    EXPECT_EQ(all[2]->rtStatusId(), "90");
    EXPECT_EQ(all[2]->rtScreenName(), "bob");
    EXPECT_EQ(all[3]->screenName(), "bob");
    EXPECT_EQ(all[3]->screenNameRecipient(), "me");
    EXPECT_EQ(all[3]->in_reply_to_status_id(), "");
    EXPECT_EQ(all[4]->geo(), "37.7 -122.4");
    EXPECT_EQ(all[4]->in_reply_to_status_id(), "");
    // The announced friends, and the account followed since; other events change nothing.
    EXPECT_EQ(client->friends(), (std::vector<int64_t>{12, 13, 14, 15}));
    EXPECT_EQ(delegate->prefetches, 0);
}

TEST_F(StreamTest, TheTenthKeepAliveInARowRestartsTheStreamAndAMessageStartsTheCountAgain) {
    startAndConnect();
    for (int i = 0; i < 4; ++i) send("\r\n");
    send("\r\n\r\n\r");  // two keep-alives and half of a third line end
    send("\n");
    ASSERT_TRUE(waitFor([&] { return client->pollCount() == 7; }));
    send(R"({"id_str":"7","text":"x","coordinates":null,"user":{"id_str":"1","screen_name":"a"}})" "\r\n");
    ASSERT_TRUE(waitFor([&] { return client->pollCount() == 0 && client->pendingDelivery().size() == 1; }));
    for (int i = 0; i < 9; ++i) send("\r\n");
    ASSERT_TRUE(waitFor([&] { return client->pollCount() == 9; }));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(client->isConnectionActive());

    send("\r\n");
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 2; }));
    EXPECT_TRUE(client->isConnectionActive());
    EXPECT_EQ(client->pollCount(), 0);
}

TEST_F(StreamTest, WatchdogRestartsOnlyAStreamThatSaidNothingSinceTheLastTick) {
    startAndConnect();
    ASSERT_TRUE(client->isWatchdogRunning());
    send("\r\n");
    ASSERT_TRUE(waitFor([&] { return client->receivedMessage(); }));
    clock.advance(90);  // a keep-alive arrived: left alone
    EXPECT_EQ(feeds().size(), 1u);
    EXPECT_FALSE(client->receivedMessage());

    clock.advance(90);  // silence: closed and opened again
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 2; }));
    EXPECT_TRUE(client->isConnectionActive());
    EXPECT_TRUE(client->isWatchdogRunning());
}

TEST_F(StreamTest, StartFollowsTheSettingAndTheNetwork) {
    auto& app = kit::Application::sharedApplication();
    app.reset();
    defaults().setBool(true, "preventScreenLock");

    // Streaming off: nothing at all.
    defaults().removeObjectForKey("useStreaming");
    client->startStream();
    EXPECT_FALSE(client->isConnectionActive());
    EXPECT_FALSE(client->isWatchdogRunning());
    EXPECT_FALSE(client->isObservingSuspendResume());
    EXPECT_FALSE(app.isIdleTimerDisabled());

    // On, but cellular without "streamingCell": only the watchdog, whose tick looks again.
    defaults().setBool(true, "useStreaming");
    kit::Reachability::instance().setStatus(kit::NetworkStatus::ReachableViaWWAN);
    client->startStream();
    EXPECT_FALSE(client->isConnectionActive());
    EXPECT_TRUE(client->isWatchdogRunning());
    EXPECT_TRUE(client->isObservingSuspendResume());
    clock.advance(90);
    EXPECT_FALSE(client->isWatchdogRunning());
    EXPECT_EQ(server.requestCount(), 0u);

    defaults().setBool(true, "streamingCell");
    startAndConnect();
    EXPECT_TRUE(app.isIdleTimerDisabled());
    client->closeStreamWithoutNotification(true);
    EXPECT_FALSE(app.isIdleTimerDisabled());
    EXPECT_FALSE(client->isConnectionActive());
    EXPECT_FALSE(client->isWatchdogRunning());
}

TEST_F(StreamTest, EndsReconnectAfterTheirDelayWithTheirText) {
    struct Case {
        std::string name;
        std::function<void(StreamTest&)> end;
        std::vector<Optional> implemented;
        std::vector<std::string> userTexts, failureTexts;
        std::optional<double> reconnectAfter;
    };
    const std::string tooMany = QMBRTwitterStreamClient::kTooManyConnectionsText;
    const std::string problem = QMBRTwitterStreamClient::kStreamProblemText;
    auto endWith = [](int status) {
        return [status](StreamTest& t) {
            Reply reply = Reply::text(status, "Error", "text/html");
            reply.headers.push_back({"Connection", "close"});
            t.answerNextWith(reply);
            t.client->startStream();
        };
    };
    const std::vector<Case> cases = {
        {"ended by the service with 200", [](StreamTest& t) { t.startAndConnect(); t.feed()->finish(); },
         {Optional::SendMessage}, {}, {}, 10},
        {"a disconnect notice, the connection still open", [](StreamTest& t) {
             t.startAndConnect();
             t.send(R"({"disconnect":{"code":12,"stream_name":"anna-user","reason":"Shed load"}})" "\r\n");
         }, {Optional::SendMessage}, {}, {}, 10},
        {"420", endWith(420), {Optional::SendMessage}, {tooMany}, {}, 60},
        {"401 to a delegate with only the failure method", endWith(401), {Optional::FailedWithError}, {}, {problem}, 60},
        {"connection lost", [](StreamTest& t) {
             t.startAndConnect();
             t.send("\r\n");
             t.feed()->drop();
         }, {Optional::SendMessage}, {}, {}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<RecordingStreamDelegate>();
        delegate->log = &log;
        delegate->implemented = c.implemented;
        client = std::make_shared<QMBRTwitterStreamClient>();
        client->setDelegate(delegate);
        const size_t before = server.requestCount();
        c.end(*this);
        ASSERT_TRUE(waitFor([&] { return server.requestCount() == before + 1 && !client->isConnectionActive(); }));
        EXPECT_EQ(delegate->userTexts, c.userTexts);
        EXPECT_EQ(delegate->failureTexts, c.failureTexts);
        EXPECT_EQ(client->isReconnectPending(), c.reconnectAfter.has_value());
        EXPECT_FALSE(client->isWatchdogRunning());
        clock.advance(c.reconnectAfter.value_or(60) - 1);
        EXPECT_EQ(server.requestCount(), before + 1);
        const size_t feedsBefore = feeds().size();
        clock.advance(1);
        if (c.reconnectAfter) {
            // The server has answered the new connection with a stream of its own.
            ASSERT_TRUE(waitFor([&] { return feeds().size() == feedsBefore + 1; }));
            EXPECT_TRUE(client->isConnectionActive());
        } else {
            clock.advance(120);
            EXPECT_EQ(server.requestCount(), before + 1);
        }
        client->closeStream();
    }
}

// A stream cut while tweets are posted misses them: once a reconnection is live the owner fetches
// what was missed. Failed attempts wait twice as long each time, and a live stream starts the count
// again.
TEST_F(StreamTest, AReconnectionCatchesUpAndFailuresBackOff) {
    startAndConnect();
    send("{\"friends\":[1]}\r\n");
    ASSERT_TRUE(waitFor([&] { return client->friends().has_value(); }));
    EXPECT_EQ(delegate->prefetches, 0) << "the first connection follows the owner's own load";
    feed()->drop();
    ASSERT_TRUE(waitFor([&] { return client->isReconnectPending(); }));
    clock.advance(QMBRTwitterStreamClient::kReconnectAfterFailure);
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 2; }));
    EXPECT_EQ(delegate->prefetches, 0) << "connected is not yet live";
    send("{\"friends\":[1]}\r\n");
    ASSERT_TRUE(waitFor([&] { return delegate->prefetches == 1; }));

    // Down again: the cut waits 10 s, and each refusal after it twice as long as the last failure's
    // delay would have been on its own (60 s doubled, then doubled again).
    answerNextWith(Reply::text(503, "busy", "text/html"));
    feed()->drop();
    ASSERT_TRUE(waitFor([&] { return client->isReconnectPending(); }));
    size_t requests = server.requestCount();
    clock.advance(QMBRTwitterStreamClient::kReconnectAfterFailure);
    for (double wait : {120.0, 240.0}) {
        ASSERT_TRUE(waitFor([&] { return server.requestCount() == requests + 1 && client->isReconnectPending(); })) << wait;
        requests = server.requestCount();
        if (wait == 120.0) answerNextWith(Reply::text(503, "busy", "text/html"));
        clock.advance(wait - 1);
        EXPECT_EQ(server.requestCount(), requests) << "too early after a wait of " << wait;
        clock.advance(1);
    }
    // The last attempt got a stream: live again, so it catches up, and the next cut waits 10 s.
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 3 && client->isConnectionActive(); }));
    send("\r\n");
    ASSERT_TRUE(waitFor([&] { return delegate->prefetches == 2; }));
    feed()->drop();
    ASSERT_TRUE(waitFor([&] { return client->isReconnectPending(); }));
    clock.advance(QMBRTwitterStreamClient::kReconnectAfterFailure);
    // The server has answered it with a stream of its own (its handler is done with this fixture).
    EXPECT_TRUE(waitFor([&] { return feeds().size() == 4 && client->isConnectionActive(); }));
    client->closeStream();
}

TEST_F(StreamTest, OwnersCloseCancelsAPendingReconnect) {
    answerNextWith(Reply::text(503, "busy", "text/html"));
    client->startStream();
    ASSERT_TRUE(waitFor([&] { return client->isReconnectPending(); }));
    client->closeStream();
    clock.advance(120);
    EXPECT_EQ(server.requestCount(), 1u);

    // A client let go by its owner cannot come back either.
    answerNextWith(Reply::text(503, "busy", "text/html"));
    client->startStream();
    ASSERT_TRUE(waitFor([&] { return client->isReconnectPending(); }));
    client.reset();
    clock.advance(120);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(StreamTest, SuspendHoldsDeliveriesAndResumeReleasesThemOnceInOrder) {
    startAndConnect();
    kit::NotificationCenter::defaultCenter().post("streamSuspend");
    send(R"({"id_str":"1","text":"a","coordinates":null,"user":{"id_str":"1","screen_name":"a"}})" "\r\n"
         R"({"direct_message":{"id_str":"2","text":"b","sender":{"id_str":"3","screen_name":"c"}}})" "\r\n");
    send(R"({"id_str":"3","text":"c","coordinates":null,"user":{"id_str":"1","screen_name":"a"}})" "\r\n");
    ASSERT_TRUE(waitFor([&] { return client->suspendedMessages() && client->suspendedMessages()->size() == 3; }));
    EXPECT_TRUE(delegate->batches.empty());

    // A deletion during the drag waits too, and goes after the records it may delete.
    send(R"({"delete":{"status":{"id":3,"id_str":"3","user_id":1}}})" "\r\n");
    ASSERT_TRUE(waitFor([&] { return client->pendingRemovals().size() == 1; }));
    clock.advance(2 * QMBRTwitterStreamClient::kDeliveryWindow);
    EXPECT_TRUE(log.empty());

    kit::NotificationCenter::defaultCenter().post("streamResume");
    ASSERT_EQ(delegate->batches.size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"tweet:1", "dm:2", "tweet:3", "removeTweet:3"}));
    kit::NotificationCenter::defaultCenter().post("streamResume");
    EXPECT_EQ(delegate->batches.size(), 1u);

    // Suspending twice leaves an empty held list; records held when the stream closes are handed over.
    kit::NotificationCenter::defaultCenter().post("streamSuspend");
    kit::NotificationCenter::defaultCenter().post("streamSuspend");
    EXPECT_TRUE(client->suspendedMessages()->empty());
    send(R"({"id_str":"4","text":"d","coordinates":null,"user":{"id_str":"1","screen_name":"a"}})" "\r\n");
    ASSERT_TRUE(waitFor([&] { return client->suspendedMessages()->size() == 1; }));
    client->closeStream();
    EXPECT_EQ(log.back(), "tweet:4");
    EXPECT_FALSE(client->isSuspended());
}

// A busy stream costs its owner one merge and redraw per window, not one per tweet: records go out
// together once the window that the first of them opened has passed, and nothing is lost or
// reordered on the way (a friends list, a drag, a close each hand over what waits first).
TEST_F(StreamTest, RecordsGoOutTogetherOnceTheirWindowHasPassedInStreamOrder) {
    const double window = QMBRTwitterStreamClient::kDeliveryWindow;
    auto tweet = [](int id) {
        return R"({"id_str":")" + std::to_string(id) + R"(","text":"t","coordinates":null,"user":{"id_str":"1","screen_name":"a"}})" "\r\n";
    };
    auto ids = [](const Messages& batch) {
        std::vector<std::string> out;
        for (const auto& m : batch) out.push_back(m->statusId());
        return out;
    };
    startAndConnect();
    for (int id : {1, 2, 3}) send(tweet(id));
    ASSERT_TRUE(waitFor([&] { return client->pendingDelivery().size() == 3; }));
    clock.advance(window - 0.01);
    EXPECT_TRUE(delegate->batches.empty());
    clock.advance(0.01);
    ASSERT_EQ(delegate->batches.size(), 1u);
    EXPECT_EQ(ids(delegate->batches[0]), (std::vector<std::string>{"1", "2", "3"}));

    // A later record does not hold back the ones before it: the window runs from the first.
    send(tweet(4));
    ASSERT_TRUE(waitFor([&] { return client->pendingDelivery().size() == 1; }));
    clock.advance(window / 2);
    send(tweet(5));
    ASSERT_TRUE(waitFor([&] { return client->pendingDelivery().size() == 2; }));
    clock.advance(window / 2);
    ASSERT_EQ(delegate->batches.size(), 2u);
    EXPECT_EQ(ids(delegate->batches[1]), (std::vector<std::string>{"4", "5"}));

    // A new friends list changes where records go: the records before it go out under the old one.
    send(tweet(6) + R"({"friends":[1]})" "\r\n");
    ASSERT_TRUE(waitFor([&] { return client->friends() == std::vector<int64_t>{1}; }));
    ASSERT_EQ(delegate->batches.size(), 3u);
    EXPECT_EQ(ids(delegate->batches[2]), std::vector<std::string>{"6"});

    // A drag holds what waits along with what comes during it; the end of the drag hands it all over.
    send(tweet(7));
    ASSERT_TRUE(waitFor([&] { return client->pendingDelivery().size() == 1; }));
    kit::NotificationCenter::defaultCenter().post("streamSuspend");
    send(tweet(8));
    ASSERT_TRUE(waitFor([&] { return client->suspendedMessages()->size() == 2; }));
    clock.advance(2 * window);
    EXPECT_EQ(delegate->batches.size(), 3u);
    kit::NotificationCenter::defaultCenter().post("streamResume");
    ASSERT_EQ(delegate->batches.size(), 4u);
    EXPECT_EQ(ids(delegate->batches[3]), (std::vector<std::string>{"7", "8"}));

    // Closing hands over what waits, and no window call is left behind.
    send(tweet(9));
    ASSERT_TRUE(waitFor([&] { return client->pendingDelivery().size() == 1; }));
    client->closeStream();
    ASSERT_EQ(delegate->batches.size(), 5u);
    EXPECT_EQ(ids(delegate->batches[4]), std::vector<std::string>{"9"});
    clock.advance(2 * window);
    EXPECT_EQ(delegate->batches.size(), 5u);
    EXPECT_EQ(delegate->delivered(), 9u);
}

TEST_F(StreamTest, MalformedLinesNeverStopTheStream) {
    startAndConnect();
    const std::vector<std::string> bad = {
        R"({"id_str":"9","text":"cut in the mid)",           // a tweet that does not parse: prefetch
        R"({"direct_message":{"id_str":)",                    // nor does this direct message: prefetch
        R"({"id_str":"10","text":"x","user":{"id_str":"1"},"coordinates":{"coordinates":[1]}})",  // no point: prefetch
        "{\"id_str\":\"11\",\"text\":\"\xc3 \xff\",\"coordinates\":null,\"user\":{\"id_str\":\"1\"}}",  // broken UTF-8: repaired
        R"({"friends":[1,2,)",                                // an unreadable list: empty
        R"({"delete":{"status":{}}})",                        // a deletion without an id: nothing
        R"({"target":"x"})",                                  // not an event of any use
        R"([1,2,"id_str"])",                                  // not an object: prefetch
        "\x00\x01garbage",
    };
    std::string text;
    for (const auto& line : bad) text += line + "\r\n";
    text += R"({"id_str":"12","text":"fine","coordinates":null,"user":{"id_str":"1","screen_name":"a"}})" "\r\n";
    for (const auto& piece : pieces(text, 5)) send(piece);
    ASSERT_TRUE(waitFor([&] { return delegate->prefetches == 4; }));
    deliverAfterWindow(1);
    EXPECT_EQ(log, (std::vector<std::string>{"tweet:11", "tweet:12"}));
    EXPECT_EQ(delegate->prefetches, 4);
    EXPECT_EQ(client->friends(), std::vector<int64_t>{});
    EXPECT_TRUE(client->isConnectionActive());
}

TEST_F(StreamTest, DataOfAnErrorReplyOrOfAnotherContentTypeIsNotRead) {
    answerNextWith(Reply::streamed({R"({"id_str":"1","text":"a","coordinates":null,"user":{"id_str":"1"}})" "\r\n"}, nullptr, "text/plain"));
    client->startStream();
    ASSERT_TRUE(waitFor([&] { return !client->isConnectionActive(); }));
    kit::dispatch::waitUntilIdle();
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate->batches.empty());
    EXPECT_FALSE(client->receivedMessage());
}

TEST(StreamLineFramer, JoinsPiecesAndCutsAtLineEnds) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        size_t pending;
    };
    const std::vector<Case> cases = {
        {{"a\r", "\nb\r\n"}, {"a", "b"}, 0},
        {{"\r\n\r\n"}, {"", ""}, 0},
        {{"{\"t\":\"\xe2\x98", "\x95\"}\r\n{\"u"}, {"{\"t\":\"\xe2\x98\x95\"}"}, 3},
        {{"no end yet"}, {}, 10},
        {{"lf only\nnext\n"}, {"lf only", "next"}, 0},
    };
    for (const auto& c : cases) {
        QMBRStreamLineFramer framer;
        std::vector<std::string> lines;
        for (const auto& p : c.pieces) {
            for (auto& l : framer.push(p)) lines.push_back(l);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(framer.pendingBytes(), c.pending);
    }

    // A line past the limit is dropped up to its end; the stream goes on after it.
    QMBRStreamLineFramer framer;
    const std::string block(1024 * 1024, 'x');
    for (size_t i = 0; i < QMBRStreamLineFramer::kMaxLineBytes / block.size() + 1; ++i) EXPECT_TRUE(framer.push(block).empty());
    EXPECT_EQ(framer.pendingBytes(), 0u);
    EXPECT_EQ(framer.push("tail\r\nnext\r\n"), std::vector<std::string>{"next"});
}

TEST(StreamReader, KindIsToldByTheFirstMarkerInOrder) {
    using Kind = QMBRStreamItem::Kind;
    struct Case {
        std::string line;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {R"({"friends":[1],"id_str":"5"})", Kind::Friends},
        {R"({"delete":{"direct_message":{"id":5,"id_str":"5"}}})", Kind::RemoveDM},
        {R"({"target":{"id_str":"2"},"event":"follow","target_object":{"direct_message":{}}})", Kind::Follow},
        {R"({"target":{"id_str":"2"},"event":"unfollow"})", Kind::Ignored},
        {R"({"limit":{"track":1}})", Kind::Ignored},
        {R"({"warning":{"code":"FALLING_BEHIND"}})", Kind::Ignored},
        {R"( {"disconnect":{"code":4,"stream_name":"a","reason":"stall"}})", Kind::Disconnect},
        {R"({"target":{"id_str":"2"},"event":"follow","disconnect":{}})", Kind::Follow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto item = QMBRTwitterStreamReader::readLine(c.line);
        EXPECT_EQ(item.kind, c.kind);
    }
    EXPECT_EQ(QMBRTwitterStreamReader::readLine(R"({"delete":{"direct_message":{"id":5}}})").id, "5");
    EXPECT_TRUE(QMBRTwitterStreamReader::isKeepAlive(""));
    EXPECT_TRUE(QMBRTwitterStreamReader::isKeepAlive(" \r"));
    EXPECT_FALSE(QMBRTwitterStreamReader::isKeepAlive("{}"));
}

// The background reading sees the account and the web host only through the values it is given: the
// signed-in account and the settings of this process play no part.
TEST(StreamReader, RecordsAreReadWithTheValuesPassedIn) {
    const std::string line =
        R"({"id_str":"7","text":"@anna look https://t.co/q","coordinates":null,)"
        R"("user":{"screen_name":"bob","id_str":"2"},"entities":{"urls":[{"url":"https://t.co/q",)"
        R"("expanded_url":"https://birds.example/bob/status/99","display_url":"birds.example/bob/s…","indices":[11,28]}]}})";
    struct Case {
        QMBRReadingContext context;
        int32_t replyType;
        std::optional<std::string> quoted;
    };
    const std::vector<Case> cases = {
        {{"anna", false, "birds.example"}, QMBRMessage::ReplyTypeReplyToMe, "99"},
        {{"bob", true, "twitter.com"}, QMBRMessage::ReplyTypeMine, std::nullopt},
        {{"", false, "twitter.com"}, QMBRMessage::ReplyTypeOther, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context.accountScreenName);
        auto item = QMBRTwitterStreamReader::readLine(line, c.context);
        ASSERT_EQ(item.kind, QMBRStreamItem::Kind::Message);
        EXPECT_EQ(item.message->replyType(), c.replyType);
        EXPECT_EQ(item.message->embeddedStatusId(), c.quoted);
    }
}

// ---- The session-based client ----

class RecordingSessionDelegate : public QMBRTwitterStreamSessionClientDelegate {
public:
    std::vector<std::string> delivered, texts;
    void twitterStreamSessionClientSucceededMessages(QMBRTwitterStreamSessionClient&, const Messages& m) override {
        for (const auto& r : m) delivered.push_back(r->statusId());
    }
    void twitterStreamSessionClientSendMessage(QMBRTwitterStreamSessionClient&, const std::string& t) override {
        texts.push_back(t);
    }
    bool respondsTo(Optional) const override { return true; }
};

TEST_F(StreamTest, SessionClientPostsNewDMAndJudgesEndsItsOwnWay) {
    client->closeStream();
    auto sessionDelegate = std::make_shared<RecordingSessionDelegate>();
    auto session = std::make_shared<QMBRTwitterStreamSessionClient>();
    session->setDelegate(sessionDelegate);
    std::vector<std::string> newDMs;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(this, "newDM", [&](const kit::Notification& n) {
        newDMs.push_back(n.userInfo["message"].getObject<QMBRMessage>()->statusId());
        EXPECT_TRUE(sessionDelegate->delivered.empty());  // announced before it is delivered
    });

    session->startStream();
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 1; }));
    send(R"({"id_str":"9","text":"cut)" "\r\n"
         R"({"direct_message":{"id_str":"2","text":"b","sender":{"id_str":"3","screen_name":"c"}}})" "\r\n");
    ASSERT_TRUE(waitFor([&] { return session->pendingDelivery().size() == 1; }));
    EXPECT_EQ(newDMs, std::vector<std::string>{"2"});
    clock.advance(QMBRTwitterStreamSessionClient::kDeliveryWindow);
    EXPECT_EQ(sessionDelegate->delivered, std::vector<std::string>{"2"});

    // A connection lost mid-stream is tried again after 10 s.
    feed()->drop();
    ASSERT_TRUE(waitFor([&] { return !session->isConnectionActive(); }));
    EXPECT_TRUE(sessionDelegate->texts.empty());
    clock.advance(10);
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 2; }));

    // So is one the service ended with the end of its reply.
    feed()->finish();
    ASSERT_TRUE(waitFor([&] { return !session->isConnectionActive() && session->isReconnectPending(); }));
    EXPECT_TRUE(sessionDelegate->texts.empty());
    clock.advance(10);
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 3; }));

    // 420: no text, another try a minute later.
    session->closeStream();
    answerNextWith(Reply::text(420, "Enhance your calm", "text/html"));
    session->startStream();
    ASSERT_TRUE(waitFor([&] { return session->isReconnectPending(); }));
    EXPECT_TRUE(sessionDelegate->texts.empty());
    clock.advance(60);
    ASSERT_TRUE(waitFor([&] { return feeds().size() == 4; }));
    session->closeStream();
}

}  // namespace
