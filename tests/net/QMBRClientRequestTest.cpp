// A request on a borrowed client with callbacks of its own: two requests of one screen each hear
// their own answer, a refusal and a transfer failure reach the failure callback with what they said,
// a request whose owner has gone calls nothing, and every client goes back to the pool.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "net/QMBRClientRequest.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

namespace {

using corvana::testing::Reply;
using corvana::testing::tweetJson;

struct HeardOfRequest {
    std::vector<std::string> events;
    std::optional<QMBRRequestFailure> failure;
    QMBRRequestCallbacks callbacks() {
        return {.messages = [this](const auto& m) { events.push_back("messages:" + std::to_string(m ? m->size() : 0)); },
                .values = [this](const auto& v) { events.push_back("values:" + std::to_string(v.size())); },
                .media = [this](const std::string& id) { events.push_back("media:" + id); },
                .failed =
                    [this](const QMBRRequestFailure& f) {
                        failure = f;
                        events.push_back("failed");
                    },
                .ended = [this] { events.push_back("ended"); }};
    }
};

class ClientRequestTest : public corvana::testing::TwitterClientTest {
protected:
    bool runUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 20); }
};

TEST_F(ClientRequestTest, EachRequestHearsItsOwnAnswerAndTheClientsGoBack) {
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[" + tweetJson("1") + "," + tweetJson("2") + "]"));
    server.route("POST", "/1.1/statuses/retweet/9.json",
                 Reply::json(R"({"errors":[{"code":327,"message":"You have already retweeted this Tweet."}]})", 403));
    auto screen = std::make_shared<int>(0);
    HeardOfRequest home, retweet;
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
        screen, [](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); }, home.callbacks()));
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
        screen, [](QMBRTwitterClient& c) { c.retweet("9"); }, retweet.callbacks()));
    ASSERT_TRUE(runUntil([&] { return home.events.size() == 2 && retweet.events.size() == 2; }))
        << home.events.size() << " " << retweet.events.size();
    EXPECT_EQ(home.events, (std::vector<std::string>{"messages:2", "ended"}));
    EXPECT_EQ(retweet.events, (std::vector<std::string>{"failed", "ended"}));
    ASSERT_TRUE(retweet.failure);
    EXPECT_EQ(retweet.failure->status, 403);
    ASSERT_TRUE(retweet.failure->serviceError);
    EXPECT_EQ(retweet.failure->serviceError->code, 327);
    EXPECT_TRUE(runUntil([&] { return lent() == 0; }));
}

TEST_F(ClientRequestTest, ATransferFailureCarriesItsDescription) {
    Reply cut = Reply::json("[" + tweetJson("1") + "]");
    cut.dropAfterBytes = 5;
    server.route("GET", "/1.1/statuses/home_timeline.json", cut);
    HeardOfRequest heard;
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>([](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); },
                                                           heard.callbacks()));
    ASSERT_TRUE(runUntil([&] { return heard.events.size() == 2; }));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"failed", "ended"}));
    ASSERT_TRUE(heard.failure);
    EXPECT_EQ(heard.failure->status, 0);
    EXPECT_FALSE(heard.failure->description.empty());
}

TEST_F(ClientRequestTest, AScreenClosedBeforeTheAnswerHearsNothing) {
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[" + tweetJson("1") + "]"));
    auto screen = std::make_shared<int>(0);
    HeardOfRequest heard;
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>(
        screen, [](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); }, heard.callbacks()));
    screen.reset();
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1 && lent() == 0; }));
    EXPECT_TRUE(heard.events.empty());
}

TEST_F(ClientRequestTest, WhatTheCallbacksHoldIsLetGoWhenTheRequestEnds) {
    server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json("[]"));
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    bool ended = false;
    ASSERT_TRUE(QMBRClientRequest::send<QMBRTwitterClient>([](QMBRTwitterClient& c) { c.getFriendsTimelineWithPage(1, ""); },
                                                           {.messages = [held](const auto&) {}, .ended = [&] { ended = true; }}));
    held.reset();
    ASSERT_TRUE(runUntil([&] { return ended && lent() == 0; }));
    // The client waits in the pool with its last delegate; the screen's objects are not kept with it.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
