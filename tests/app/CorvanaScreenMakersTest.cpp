// The detail a tapped timeline row opens: the real detail screen, stepping over the timeline's tweets
// without its gap rows, and on the tweet a retweet carries.
#include <gtest/gtest.h>

#include "app/CorvanaScreenMakers.h"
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
    void TearDown() override { QMBRTimelineViewController::setTweetShowFactory({}); }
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
    auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(corvanaMakeTweetShow(request, *screen));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->message()->statusId(), "99");
    EXPECT_EQ(detail->timelineIndex(), 0);
}

}  // namespace
