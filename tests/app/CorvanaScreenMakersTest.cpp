// The detail a tapped timeline row opens: the real detail screen, stepping over the timeline's tweets
// without its gap rows, and on the tweet a retweet carries; and the composer the detail opens.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "detail/QMBRTweetShowViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class ScreenMakers : public TimelineScreenTest {
protected:
    void SetUp() override {
        routeHome("[]");
        corvanaInstallScreenMakers();
        screen = HomeLikeScreen::make("");
        show(screen);
        loaded(screen);
        // Newest first: 30 .. 25, row 2 a gap marker, row 4 carol's retweet of bob's tweet 7.
        auto rows = messages(30, 25);
        rows[2] = message("28", QMBRTimeline::kGapName, QMBRTimeline::kGapText);
        rows[2]->setStatus(1);
        rows[4]->setRtStatusId("7");
        rows[4]->setRt(message("7", "bob"));
        hold(screen, rows);
    }
    void TearDown() override {
        // An opened detail asks for its tweet again: let that request end before the next test, or
        // its client and the screen it reports to are still held at exit.
        kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return true;
        }, 10);
        settle();
        CorvanaScreenFactory::reset();
    }
    std::shared_ptr<QMBRTweetShowViewController> tap(int64_t row) {
        screen->tableView()->userSelectRowAtIndexPath({0, row});
        settle();
        return std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    }
    std::shared_ptr<HomeLikeScreen> screen;
};

TEST_F(ScreenMakers, ATappedRowOpensTheDetailAmongItsNeighboursWithoutTheGap) {
    struct Case {
        int64_t row;
        std::string shown;  // the tweet the detail shows
        int32_t index;      // its place among the tweets the detail steps through
    };
    for (const Case& c : std::vector<Case>{{0, "30", 0}, {3, "27", 2}, {4, "7", 3}, {5, "25", 4}}) {
        SCOPED_TRACE(c.row);
        auto detail = tap(c.row);
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->message()->statusId(), c.shown);
        EXPECT_EQ(detail->timelineIndex(), c.index);
        nav->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ScreenMakers, AGoneRowOpensTheTweetAlone) {
    QMBRTweetShowRequest request;
    request.message = message("99", "dave");
    request.timelineIndex = 1;  // row 1 holds another tweet
    request.neighbours = {message("98", "erin"), message("97", "fay")};
    request.neighbourIndex = 1;
    auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(CorvanaScreenFactory::make("detail", request.params()));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->message()->statusId(), "99");
    EXPECT_EQ(detail->timelineIndex(), 0);
}

TEST_F(ScreenMakers, WhatTheDetailAsksToWriteBecomesTheComposerRequest) {
    using Kind = QMBRTweetShowComposeRequest::Kind;
    using Mode = QMBRComposeRequest::Mode;
    auto tweet = message("40", "bob");
    struct Case {
        QMBRTweetShowComposeRequest in;
        Mode mode;
        bool keepsMessage;
        std::string text, screenName, quoteLink;
    };
    const std::vector<Case> cases = {
        {{Kind::Reply, tweet, "@bob @carol", {}, false}, Mode::Reply, true, "@bob @carol", "", ""},
        {{Kind::Quote, tweet, "RT @bob: hi", {}, true}, Mode::New, false, "RT @bob: hi", "", ""},
        {{Kind::RetweetWithComment, tweet, "", "https://x/bob/status/40", true}, Mode::Quote, true, "", "", "https://x/bob/status/40"},
        {{Kind::Edit, tweet, "fixed text", {}, true}, Mode::Edit, true, "fixed text", "", ""},
        {{Kind::DirectMessage, tweet, "ignored", {}, true}, Mode::DM, true, "", "bob", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.in.kind));
        const auto out = corvanaComposeRequest(c.in);
        EXPECT_EQ(out.mode, c.mode);
        EXPECT_EQ(out.message, c.keepsMessage ? tweet : nullptr);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.screenName, c.screenName);
        EXPECT_EQ(out.quoteLink, c.quoteLink);
    }
}

TEST_F(ScreenMakers, TheDetailsReplyOpensTheComposerAnsweringThatTweet) {
    auto detail = tap(0);
    ASSERT_TRUE(detail);
    const auto& compose = QMBRTweetShowViewController::routes().compose;
    ASSERT_TRUE(compose);
    compose(*detail, {QMBRTweetShowComposeRequest::Kind::Reply, detail->message(), "@ann", {}, false});
    settle();
    auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(detail->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRTweetPostViewController>(navigation->topViewController()));
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->replyMessage(), detail->message());
    QMBRTweetPostViewController::dismiss();
    settle();
}

}  // namespace
