// The activity screen: the seven days and their columns, the entry texts and where a row leads, and
// the Stats tab fed by the account's own tweets from a fake Twitter on the virtual clock.
#include <string>
#include <vector>

#include "app/QMBRNotificationsViewController.h"
#include "app/CorvanaScreenMakers.h"
#include "app/QMBRStatusStatCell.h"
#include "detail/QMBRTweetShowViewController.h"
#include "services/CorvanaScreenFactory.h"
#include "kit/components/LineChartView.h"
#include "kit/testing/ViewDriver.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Deployment.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterClient.h"
#include "tests/app/AppTestSupport.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using corvana::testing::Reply;
using Screen = QMBRNotificationsViewController;

namespace {

// Each message made here has status id "1", so a test that has to tell two of them apart sets
// another id or compares the pointers.
std::shared_ptr<QMBRMessage> tweet(const std::string& author, const std::string& text) {
    auto m = std::make_shared<QMBRMessage>();
    m->setScreenName(author);
    m->setText(text);
    m->setStatusId("1");
    return m;
}

// The entry is built from a message and a type without a time, so the timestamp is set afterwards;
// that is what places it on a chosen day.
std::shared_ptr<TWNotification> entry(const std::string& type, kit::Date at, const std::string& author = "ann") {
    auto e = TWNotification::initWithMessage(tweet(author, "hello"), type);
    e->setTimestamp(at);
    return e;
}

// One list is read back in two ways, a day at a time through activityForDay and as the chart's row
// of totals through chartCounts, and the two have to agree.
TEST(ActivityDays, ColumnsCountTheirTypesOnTheirCalendarDay) {
    // Noon, so that whole days back stay clear of midnight in any zone.
    const kit::Date now = *kit::dateformat::parse("2026-03-12 12:00", "yyyy-MM-dd HH:mm");
    // Steps are of 86400 seconds and not of calendar days. Where a daylight-saving change falls
    // inside the week, noon becomes 11:00 or 13:00 some days back, which is still the intended
    // date.
    const auto daysBack = [&](int d) { return kit::Date(now.timeIntervalSince1970() - d * 86400.0); };
    const TWNotificationList::List entries = {
        entry("favorite", now), entry("favorite", now), entry("favrt", now), entry("quoted", now),
        entry("follow", daysBack(1)), entry("retweet", daysBack(1)), entry("rtrt", daysBack(1)),
        entry("mention", daysBack(6)), entry("favorite", daysBack(7)),  // a week back is off the chart
    };
    // Day indexes run from the oldest to the newest: 6 is the day of now and 0 is six days
    // earlier, so an entry from daysBack(d) belongs to index 6 - d.
    const auto today = Screen::activityForDay(entries, 6, now);
    EXPECT_EQ(today.caption, "TODAY'S\nACTIVITY");
    // Two "favorite" and one "favrt" make 3 likes, and "quoted" counts among the retweets: 3 + 0 +
    // 1 = 4 in total.
    EXPECT_EQ((std::vector<int32_t>{today.total, today.likes, today.follows, today.retweets}),
              (std::vector<int32_t>{4, 3, 0, 1}));
    // The follow stands alone, while "retweet" and "rtrt" share one column, which gives 1 follow
    // and 2 retweets out of 3.
    const auto yesterday = Screen::activityForDay(entries, 5, now);
    EXPECT_EQ(yesterday.caption, "YESTERDAY'S\nACTIVITY");
    EXPECT_EQ((std::vector<int32_t>{yesterday.total, yesterday.likes, yesterday.follows, yesterday.retweets}),
              (std::vector<int32_t>{3, 0, 1, 2}));
    // 2026-03-06 is a Friday.
    EXPECT_EQ(Screen::activityForDay(entries, 0, now).caption, "FRIDAY'S\nACTIVITY");
    // The leading 1 is the mention from six days back. The favorite from seven days back would
    // need index -1 and adds to no column; the closing 3 and 4 repeat the totals checked above.
    EXPECT_EQ(Screen::chartCounts(entries, now), (std::array<int32_t, 7>{1, 0, 0, 0, 0, 3, 4}));
}

// The same outer message goes through every type, so differences in text and destination come from
// the type string alone. Its author is bob, the user behind the entry is carol, and the retweeted
// words belong to me, so each expected value shows which of the three it was taken from.
TEST(ActivityEntries, TextsAndDestinationsByType) {
    auto retweeted = tweet("me", "my words");
    auto outer = tweet("bob", "RT my words");
    // With a retweet id and a retweeted message set, the outer tweet has two texts to choose from,
    // "RT my words" and "my words", and the expected content tells which one a type shows.
    outer->setRtStatusId("77");
    outer->setRt(retweeted);
    struct Case {
        std::string type;
        std::string sender, content;
        Screen::Destination::Kind kind;
        std::string profile;
    };
    // "favorite" is the type whose sender line names the from-user, carol; the other rows name the
    // message's author, bob. Profile destinations lead to carol in each case. The profile column
    // stays blank for Tweet rows, as the loop compares the message there instead.
    const Case cases[] = {
        {"mention", "@bob mentioned:", "RT my words", Screen::Destination::Kind::Tweet, ""},
        {"quoted", "@bob quoted:", "RT my words", Screen::Destination::Kind::Tweet, ""},
        {"retweet", "@bob retweeted:", "my words", Screen::Destination::Kind::Profile, "carol"},
        {"rtrt", "@bob retweeted your retweet:", "my words", Screen::Destination::Kind::Profile, "carol"},
        {"favrt", "@bob liked your retweet:", "my words", Screen::Destination::Kind::Profile, "carol"},
        {"favorite", "@carol liked:", "RT my words", Screen::Destination::Kind::Profile, "carol"},
    };
    for (const auto& c : cases) {
        // A new entry is made for each type, and the from-user is set after construction because
        // initWithMessage receives just the message and the type.
        auto e = TWNotification::initWithMessage(outer, c.type);
        e->setFromUser("carol");
        const auto texts = Screen::textsForEntry(*e);
        EXPECT_EQ(texts.sender, c.sender) << c.type;
        EXPECT_EQ(texts.content, c.content) << c.type;
        const auto d = Screen::destinationForEntry(*e);
        EXPECT_EQ(d.kind, c.kind) << c.type;
        // Which fields of the destination are compared depends on its kind: the screen name for a
        // profile, the message and the retweeter for a tweet.
        if (c.kind == Screen::Destination::Kind::Profile) {
            EXPECT_EQ(d.screenName, c.profile) << c.type;
        }
        // A retweet opens the retweeted tweet, naming the retweeter.
        if (c.kind == Screen::Destination::Kind::Tweet) {
            EXPECT_EQ(d.message, retweeted) << c.type;
            EXPECT_EQ(d.rtScreenName, std::optional<std::string>("bob")) << c.type;
        }
    }
    // A follow is built from a user and not from a message, so its content is empty and both its
    // text and its destination take the name from that user.
    auto follower = std::make_shared<QMBRUser>();
    follower->setScreen_name("dave");
    auto follow = TWNotification::initWithUser(follower, "follow");
    EXPECT_EQ(Screen::textsForEntry(*follow).sender, "@dave followed you");
    EXPECT_EQ(Screen::textsForEntry(*follow).content, "");
    EXPECT_EQ(Screen::destinationForEntry(*follow).screenName, "dave");
}

// The fixture points the Twitter client at a fake server holding three fixed tweets and signs in
// an account named "me". Tests show a screen in the window, call settled() to let its requests
// finish, and then read the screen's state or count what the server received.
class ActivityScreen : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A fatal failure here keeps the test body from running, while TearDown is still called.
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        QMBRHttpClientPool::resetSharedInstance();
        // The overrides and the stored token are in place before the account and the consumer are
        // reset, so whatever a new instance reads is already this test's value.
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("twitter.apiBase", server.url(""));
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current-secret"}));
        QMBRAccount::resetSharedInstance();
        // This is the same name the served tweets carry as their user's screen_name.
        QMBRAccount::sharedInstance().setScreenName("me");
        QMBROAuthConsumer::resetSharedInstance();
        server.setOAuthCredentials(corvana::testing::kTwitterCurrent);
        // Three tweets: retweeted and liked, never touched, and a retweet of someone else's.
        server.route("GET", "/1.1/statuses/user_timeline.json",
                     Reply::json("[" + counted("1", 3, 7) + "," + counted("2", 0, 0) + "," +
                                 R"({"created_at":"Wed Aug 27 13:08:45 +0000 2008","id":3,"id_str":"3","full_text":"RT x",)"
                                 R"("retweet_count":50,"favorite_count":50,"user":{"id_str":"5","screen_name":"me"},)"
                                 R"("retweeted_status":)" + counted("9", 50, 50) + "}]"));
    }
    void TearDown() override {
        // Running requests get the chance to finish before the pool and the shared objects they
        // belong to are reset. The result is not checked, so the cleanup goes ahead even if the
        // wait reaches its limit.
        settled();
        QMBRHttpClientPool::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
        AppTest::TearDown();
    }
    // The id is written both as a bare number and as a string, so it has to consist of digits. The
    // closing braces end the user and then the tweet; commas and the array brackets are left to
    // the caller.
    static std::string counted(const std::string& id, int retweets, int likes) {
        return R"({"created_at":"Wed Aug 27 13:08:45 +0000 2008","id":)" + id + R"(,"id_str":")" + id +
               R"(","full_text":"tweet )" + id + R"(","retweet_count":)" + std::to_string(retweets) +
               R"(,"favorite_count":)" + std::to_string(likes) + R"(,"user":{"id_str":"5","screen_name":"me"}})";
    }
    // Runs the main loop until the pool counts no active Twitter client, and returns whether that
    // came about within the limit. With no request started the count is zero from the outset, so a
    // true result does not show that anything was fetched; statsRequests() tells that.
    bool settled() {
        return kit::RunLoop::main().runUntil(
            [] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterClient::kPoolType) == 0; },
            20);
    }
    // The count covers the server's whole life and not the time since the last call, which is why
    // the expectations go 1, 1, 2.
    size_t statsRequests() const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == "/1.1/statuses/user_timeline.json";
        return n;
    }

    // As a member, the server exists before SetUp asks for its address and is destroyed after
    // TearDown has waited for the clients.
    corvana::testing::FakeServer server;
};

// One screen is followed through its first load, the refresh interval, both tabs, the cell's bars
// and the ways out of a row. Later steps rely on the list loaded at the start.
TEST_F(ActivityScreen, StatsListOnlyTouchedOwnTweetsAndRefreshAtMostEverySixMinutes) {
    auto screen = Screen::make();
    auto nav = kit::NavigationController::initWithRootViewController(screen);
    window->setRootViewController(nav);
    clock.runUntilIdle();
    ASSERT_TRUE(settled());
    EXPECT_EQ(statsRequests(), 1u);
    // Tweet 2 has no retweets or likes and tweet 3 is a retweet, which leaves tweet 1.
    ASSERT_EQ(screen->stats().size(), 1u);
    EXPECT_EQ(screen->stats()[0]->statusId(), "1");
    // The larger of 3 and 7. Had the retweet's own counts been taken in, this would be 50.
    EXPECT_EQ(screen->highestStatValue(), 7);
    auto table = screen->tableView();
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*table, 0), 1);

    // Appearing again inside the interval asks nothing; after it, once.
    screen->viewWillAppear(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(statsRequests(), 1u);
    // The step uses the screen's own constant on the virtual clock, so no real time passes and the
    // test follows a changed interval.
    clock.advance(Screen::kStatsRefreshInterval);
    screen->viewWillAppear(false);
    ASSERT_TRUE(settled());
    EXPECT_EQ(statsRequests(), 2u);

    // The Activity tab lists entries (none recorded) without the header; a cell shows one pair of counts.
    screen->selectTab(1);
    EXPECT_TRUE(screen->showsActivity());
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*table, 0), 0);
    screen->selectTab(0);
    // Any fetch that returning to Stats starts is finished before a cell is built from the list.
    ASSERT_TRUE(settled());
    // 3 retweets and 7 likes, 7 the highest count: a retweet bar at 3/7 and a full like bar.
    auto cell = std::dynamic_pointer_cast<QMBRStatusStatCell>(screen->tableViewCellForRowAtIndexPath(*table, {0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->retweetBar() && cell->likeBar());
    EXPECT_FLOAT_EQ(cell->retweetBar()->progress(), 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(cell->likeBar()->progress(), 1.0f);

    // With the app's own screens installed, selecting the row pushes the tweet's detail, and so does
    // a row's quoted box (the rows' goToStatus).
    corvanaInstallScreenMakers();
    screen->tableViewDidSelectRowAtIndexPath(*table, {0, 0});
    auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    ASSERT_TRUE(detail) << "the row opened no tweet detail";
    ASSERT_TRUE(detail->message());
    EXPECT_EQ(detail->message()->statusId(), "1");
    // Going back to the root first matters: a detail screen left on top would satisfy the next
    // cast even if goToStatus opened nothing.
    nav->popToRootViewControllerAnimated(false);
    auto quoted = tweet("carol", "quoted words");
    // tweet() gives id "1", the id of the row just opened, so another one is set to keep the two
    // apart.
    quoted->setStatusId("42");
    screen->goToStatus(quoted);
    detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    ASSERT_TRUE(detail) << "the quoted box opened no tweet detail";
    EXPECT_EQ(detail->message(), quoted);
    // A link in a row opens too: in the app's browser, or handed to the desktop's.
    nav->popToRootViewControllerAnimated(false);
    // The list of opened addresses belongs to the shared application object, so the check is that
    // it grew and not that it has a certain size.
    const size_t handedOut = kit::Application::sharedApplication().openedURLs().size();
    screen->goToPageLinkImageView(quoted, "https://news.example/story", nullptr);
    clock.runUntilIdle();
    EXPECT_TRUE(nav->topViewController() != screen ||
                kit::Application::sharedApplication().openedURLs().size() > handedOut)
        << "the link opened nothing";
    // The installed makers are process-wide, so they are removed again to keep them from reaching
    // tests that run later.
    Screen::setTweetScreenFactory(nullptr);
    Screen::setProfileScreenFactory(nullptr);
    CorvanaScreenFactory::reset();
}

// No activity is recorded here, so the chart has seven empty days, yet each day can still be
// selected.
TEST_F(ActivityScreen, ChartShowsSevenDaysAndATapShowsThatDay) {
    auto screen = Screen::make();
    auto nav = kit::NavigationController::initWithRootViewController(screen);
    window->setRootViewController(nav);
    clock.runUntilIdle();
    ASSERT_TRUE(settled());
    auto chart = screen->activityChart();
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->series().items.size(), 7u);
    EXPECT_EQ(chart->series().title, "Activity");
    EXPECT_EQ(chart->series().items[6].xLabel, "6");
    EXPECT_EQ(chart->ySteps(), (std::vector<std::string>{"0.0", "0", "0"}));  // nothing recorded: a flat chart
    // The newest day is selected before anything is tapped, so choosing index 5 below is a visible
    // change.
    EXPECT_EQ(chart->selectedIndex(), 6u);
    // Positions follow the order of the chart's items, so points[5] is yesterday's and tapping it
    // moves the selection from 6 to 5.
    const auto points = chart->pointPositions();
    ASSERT_TRUE(kit::testing::tap(*chart, points[5]));
    clock.runUntilIdle();
    EXPECT_EQ(screen->shownDay().caption, "YESTERDAY'S\nACTIVITY");
    EXPECT_EQ(chart->selectedIndex(), 5u);
}

}  // namespace
