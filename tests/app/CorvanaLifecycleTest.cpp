// The delegate through the lifecycle: background and foreground with the archives and positions
// read back by a new application object, the background fetch's outcomes, the handlers observed
// only while active, and the foreground theme rule.
#include "kit/components/Toast.h"
#include "kit/foundation/Locale.h"
#include "kit/net/Reachability.h"
#include "kit/ui/Application.h"
#include "model/QMBRFilter.h"
#include "model/QMBRPosition.h"
#include "tests/app/DelegateTestSupport.h"

namespace {

using namespace delegatetest;
using corvana::testing::Reply;
using FetchResult = CorvanaAppDelegate::FetchResult;

// Calls the app delegate's lifecycle methods directly and reads the effects from outside: requests
// counted at the fake server, rows and recorded calls on the screens, user defaults and the icon
// badge. Two kinds of waiting are mixed and the tests depend on the difference: the clock moves
// timers forward, while turnUntil turns the loop until a server reply has been handled. Defaults,
// stored positions, reachability and notifications are shared objects, so a test sets them before
// the lifecycle call that reads them.
constexpr const char* kHomePath = "/1.1/statuses/home_timeline.json";
constexpr const char* kMentionsPath = "/1.1/statuses/mentions_timeline.json";

class Lifecycle : public DelegateTest {
protected:
    // Compares the path only, so the HTTP method plays no part. The count covers the server's
    // whole request list and keeps growing through a test.
    size_t requestsTo(const std::string& path) {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
    // Builds a JSON array with the tweets in the order given; the tests pass the newest id first.
    // The comma is added once the body is longer than the opening bracket, so an empty list gives
    // "[]".
    static std::string page(std::initializer_list<std::string> ids) {
        std::string body = "[";
        for (const auto& id : ids) body += (body.size() > 1 ? "," : "") + tweetJson(id, "alice", "tweet " + id);
        return body + "]";
    }
};

TEST_F(Lifecycle, BackgroundAndTerminationLeaveWhatANewApplicationReadsBack) {
    // The delegate made further down gets the same archive name, and that file is the link through
    // which it can find these rows.
    delegate = newDelegate("friends_timeline.plist");
    // The saved position is the middle of three rows, so a restored "20" cannot be mistaken for a
    // default to the first or the last row.
    home->line->mergePage({tweet("30", "alice", 12, "c"), tweet("20", "bob", 13, "b"), tweet("10", "carol", 14, "a")});
    home->scrollId = "20";
    mentions->scrollId = std::nullopt;  // scrolled to no row: keeps what it had
    // Stored up front because mentions has no scroll row: if saving wrote that missing value, the
    // "7" would be lost.
    QMBRPosition::instance().setPositionForTimeline("QMBRMentionsViewController", std::string("7"));

    // Same order as the platform uses: resign active, enter background, terminate.
    delegate->applicationWillResignActive();
    delegate->applicationDidEnterBackground();
    EXPECT_FALSE(delegate->bti()) << "no sync service, no background task";
    delegate->applicationWillTerminate();
    // Lets queued work finish before the objects are dropped, so the reading back below cannot run
    // ahead of a write.
    kit::dispatch::waitUntilIdle();

    // What a new process sees: the defaults file re-read, a new delegate and new screens.
    delegate.reset();
    // The old screen still holds the three rows in memory; keeping it would let the check pass
    // without an archive being read.
    home.reset();
    kit::UserDefaults::resetAll();
    delegate = newDelegate("friends_timeline.plist");
    EXPECT_EQ(home->ids(), (std::vector<std::string>{"30", "20", "10"}));
    EXPECT_EQ(QMBRPosition::instance().getPositionForTimeline("QMBRHomeTimelineViewController"), "20");
    EXPECT_EQ(QMBRPosition::instance().getPositionForTimeline("QMBRMentionsViewController"), "7");
}

TEST_F(Lifecycle, ForegroundRefreshesClearsTheBadgeAndPrefetchesUnlessWakeRefreshIsOn) {
    server.route("GET", kHomePath, Reply::json("[]"));
    server.route("GET", kMentionsPath, Reply::json("[]"));
    server.route("GET", "/1.1/direct_messages.json", Reply::json("[]"));
    // The pass with the setting on goes first. No load has happened by then, so the missing
    // requests are due to the setting and not to a recent load that makes the next one wait.
    for (const int wake : {1, 0}) {
        SCOPED_TRACE(wake);
        defaults().setInteger(wake, "refreshWake");
        kit::Application::sharedApplication().setApplicationIconBadgeNumber(4);
        // Requests add up over both passes, so each pass compares with its own starting count.
        const size_t before = server.requests().size();
        delegate->applicationWillEnterForeground();
        EXPECT_EQ(kit::Application::sharedApplication().applicationIconBadgeNumber(), 0);
        EXPECT_FALSE(delegate->wasBackgrounded());
        if (wake) {
            // Fires what is pending on the clock, so a prefetch that was merely put off would show
            // up in the count.
            clock.runUntilIdle();
            EXPECT_EQ(server.requests().size(), before);
        } else {
            // Three requests: home, mentions and direct messages, one each.
            ASSERT_TRUE(server.waitForRequests(before + 3));
            // A request that has arrived is not yet answered; the pass ends when both timelines
            // have let go of their clients.
            ASSERT_TRUE(turnUntil([&] { return !home->line->isClientActive() && !mentions->line->isClientActive(); }));
        }
    }
    // One request each over both passes, which is the share of the pass with the setting off.
    EXPECT_EQ(requestsTo(kHomePath), 1u);
    EXPECT_EQ(requestsTo(kMentionsPath), 1u);
}

// A post asks Home for its newer tweets at once, even moments after Home's last load, when an
// automatic load would still be waiting: the tweet just sent is in Home when the user returns.
TEST_F(Lifecycle, AfterAPostHomeLoadsTheSentTweetEvenRightAfterItsLastLoad) {
    server.route("GET", kHomePath, Reply::json(page({"101"})));
    home->line->prefetch();
    ASSERT_TRUE(turnUntil([&] { return home->ids() == std::vector<std::string>{"101"}; }));
    // Rows may show before the client is released. Waiting for both means the next prefetch is
    // held back by the time since the last load and not by a load still running.
    ASSERT_TRUE(turnUntil([&] { return !home->line->isClientActive(); }));
    clock.advance(5);
    home->line->prefetch();
    clock.runUntilIdle();
    EXPECT_EQ(requestsTo(kHomePath), 1u) << "an automatic load this soon waits";

    // Replaces the earlier reply. With 102 now ahead of 101, a front row of 102 can only come from
    // a second load.
    server.route("GET", kHomePath, Reply::json(page({"102", "101"})));
    delegate->refreshFriends();
    // The empty check has to come first, since front() on an empty vector is undefined.
    ASSERT_TRUE(turnUntil([&] { return !home->ids().empty() && home->ids().front() == "102"; }))
        << requestsTo(kHomePath) << " home requests";
    EXPECT_EQ(requestsTo(kHomePath), 2u);
}

// A new row from either timeline is enough for NewData, while a failed or unfinished home request
// gives Failed even though mentions answered properly.
TEST_F(Lifecycle, BackgroundFetchReportsWhatItsRequestsBrought) {
    struct Case {
        const char* name;
        Reply homeReply, mentionsReply;
        FetchResult expected;
    };
    auto slow = Reply::json("[]");
    // Has to outlast the mentions reply, because that case checks that nothing is reported while
    // home alone is still running.
    slow.delaySeconds = 2;
    const std::vector<Case> cases = {
        {"a new home row", Reply::json(page({"101"})), Reply::json("[]"), FetchResult::NewData},
        {"a new mention only", Reply::json("[]"), Reply::json(page({"201"})), FetchResult::NewData},
        {"nothing new", Reply::json("[]"), Reply::json("[]"), FetchResult::NoData},
        {"a server error", Reply::text(500, "oops"), Reply::json("[]"), FetchResult::Failed},
        {"still running when the wait ends", slow, Reply::json("[]"), FetchResult::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A delegate of its own for each case, so no fetch state carries over from the one before.
        delegate = newDelegate();
        server.route("GET", kHomePath, c.homeReply);
        server.route("GET", kMentionsPath, c.mentionsReply);
        server.route("GET", "/1.1/direct_messages.json", Reply::json("[]"));  // the inbox checks too
        // Collects each call of the handler instead of keeping the last result, so a second report
        // would be seen.
        std::vector<FetchResult> results;
        delegate->applicationPerformFetchWithCompletionHandler([&](FetchResult r) { results.push_back(r); });
        EXPECT_TRUE(delegate->backgroundTask());
        // In the slow case mentions finish first and that alone must not end the fetch. Only
        // moving the clock by the full wait does, and the result is Failed while home is still
        // open.
        if (c.homeReply.delaySeconds > 0) {
            ASSERT_TRUE(turnUntil([&] { return !mentions->line->isClientActive(); }));
            clock.runUntilIdle();
            EXPECT_TRUE(results.empty());
            clock.advance(CorvanaAppDelegate::kBackgroundFetchWait);
        } else {
            ASSERT_TRUE(turnUntil([&] { return !results.empty(); }));
        }
        EXPECT_EQ(results, std::vector<FetchResult>{c.expected});
        // Failures during the fetch stay quiet.
        EXPECT_FALSE(kit::Toast::shared().current());
        // Lets the wait run out after the report was made: the timeout must not call the handler a
        // second time.
        clock.advance(CorvanaAppDelegate::kBackgroundFetchWait);
        EXPECT_EQ(results.size(), 1u) << "reports once";
        // Coming to the foreground has to leave no background task, whichever way the fetch ended.
        delegate->applicationWillEnterForeground();
        EXPECT_FALSE(delegate->backgroundTask());
        delegate->closeAndDropStream();
        // Home may still be waiting for its delayed reply here; letting it end keeps that late
        // reply out of the next case.
        ASSERT_TRUE(turnUntil([&] { return !home->line->isClientActive(); }));
    }
}

TEST_F(Lifecycle, BackgroundFetchOfflineFailsAtOnceAndABusyTimelineIsNotAskedAgain) {
    kit::Reachability::instance().setStatus(kit::NetworkStatus::NotReachable);
    std::vector<FetchResult> results;
    delegate->applicationPerformFetchWithCompletionHandler([&](FetchResult r) { results.push_back(r); });
    // Checked without turning the loop or moving the clock: offline, the handler is called before
    // the method returns.
    EXPECT_EQ(results, std::vector<FetchResult>{FetchResult::Failed});
    EXPECT_FALSE(delegate->backgroundTask());
    EXPECT_TRUE(server.requests().empty());

    kit::Reachability::instance().setStatus(kit::NetworkStatus::ReachableViaWiFi);
    auto slow = Reply::json(page({"101"}));
    slow.delaySeconds = 1;
    server.route("GET", kHomePath, slow);
    server.route("GET", kMentionsPath, Reply::json("[]"));
    // Makes home busy before the fetch begins, which the next line confirms; otherwise the fetch
    // would send its own home request.
    home->line->getTimelineWithPage(0, false);
    ASSERT_TRUE(home->line->isClientActive());
    results.clear();
    delegate->applicationPerformFetchWithCompletionHandler([&](FetchResult r) { results.push_back(r); });
    // The slow load started before the fetch may reach the server after the fetch's own answer on a
    // busy machine: the count is read once that load is over.
    ASSERT_TRUE(turnUntil([&] { return !results.empty(); }));
    // NoData although the slow page carries tweet 101: that page belongs to the earlier load, and
    // the fetch's own mentions request brought no rows.
    EXPECT_EQ(results, std::vector<FetchResult>{FetchResult::NoData});
    ASSERT_TRUE(turnUntil([&] { return !home->line->isClientActive(); }));
    // This one request is the slow load's; a count of two would mean the fetch had asked the busy
    // timeline again.
    EXPECT_EQ(requestsTo(kHomePath), 1u);
    EXPECT_EQ(requestsTo(kMentionsPath), 1u);
}

TEST_F(Lifecycle, HandlersActOnlyWhileActiveAndMissedNotificationsAreNotReplayed) {
    auto post = [](const char* name, kit::Value::Dictionary info = {}) {
        kit::NotificationCenter::defaultCenter().post(name, {}, kit::Value(std::move(info)));
    };
    // Posted before the delegate is active, so nobody observes it, and becoming active must not
    // deliver it late.
    post("blockUser", {{"screenName", kit::Value("zed")}});
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(home->calls.empty());
    post("blockUser", {{"screenName", kit::Value("zed")}});
    EXPECT_EQ(home->calls, std::vector<std::string>{"removeStatusesForUser zed"});
    EXPECT_EQ(mentions->calls, std::vector<std::string>{"removeStatusesForUser zed"});
    delegate->applicationWillResignActive();
    // Posted between resigning and becoming active again. The count staying at 1 shows that "amy"
    // was neither handled then nor caught up on later.
    post("blockUser", {{"screenName", kit::Value("amy")}});
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(home->calls.size(), 1u);
}

// Four notifications are posted, then each screen's recorded calls show which of them it was told
// about, and in which order.
TEST_F(Lifecycle, RemovalsReachTheScreensThatShowTheRow) {
    auto stacked = FakeScreen::make(FakeScreen::Kind::Other);
    auto conversations = FakeScreen::make(FakeScreen::Kind::Other);
    delegate->setStackedScreen(stacked);
    delegate->setConversationsScreen(conversations);
    std::shared_ptr<FakeScreen> likes;
    // The maker keeps the screen it hands out, so likes stays null until the delegate asks for
    // one. That makes the later check on likes a proof that the maker ran.
    delegate->setLikesScreenMaker([&] { return likes = FakeScreen::make(FakeScreen::Kind::Other); });
    // The sent-tweets archive of account "1", its screen never opened.
    {
        // Written through a timeline that goes away at the end of this block, leaving nothing but
        // the archive for the removal to work on.
        auto sents = QMBRTimeline::initWithDelegate({}, "sents.plist");
        sents->mergePage({tweet("42", "me", 1, "gone soon"), tweet("41", "me", 1, "stays")});
        sents->saveArchiveActive();
    }
    delegate->applicationDidBecomeActive();
    auto& center = kit::NotificationCenter::defaultCenter();
    center.post("removeTweet", {}, kit::Value(kit::Value::Dictionary{{"statusId", kit::Value("42")}}));
    center.post("removeDM", {}, kit::Value(kit::Value::Dictionary{{"statusId", kit::Value("9")}}));
    center.post("removeFavourite", {}, kit::Value(kit::Value::Dictionary{{"statusId", kit::Value("5")}}));
    center.post("addFilter", {}, kit::Value(kit::Value::Dictionary{{"filter", kit::Value::object(std::make_shared<QMBRFilter>())}}));

    // Home and mentions see the tweet's id and the filter in posting order, and nothing of the
    // message or the favourite. Message removals go to inbox and sent, the favourite to the likes
    // screen alone.
    EXPECT_EQ(home->calls, (std::vector<std::string>{"removeStatus 42", "removeTweetsMatchingFilter"}));
    EXPECT_EQ(mentions->calls, (std::vector<std::string>{"removeStatus 42", "removeTweetsMatchingFilter"}));
    EXPECT_EQ(stacked->calls, std::vector<std::string>{"insertStatuses"});
    EXPECT_EQ(inbox->calls, std::vector<std::string>{"removeStatus 9"});
    EXPECT_EQ(sent->calls, std::vector<std::string>{"removeStatus 9"});
    EXPECT_EQ(conversations->calls, std::vector<std::string>{"insertStatuses"});
    ASSERT_TRUE(likes);
    EXPECT_EQ(likes->calls, std::vector<std::string>{"removeStatus 5"});
    // Reads the archive again with a fresh timeline: 42 is gone from the file and 41 has survived,
    // without a screen having been opened for it.
    auto reread = QMBRTimeline::initWithDelegate({}, "sents.plist");
    ASSERT_EQ(reread->count(), 1);
    EXPECT_EQ(reread->statusAtIndex(0)->message()->statusId(), "41");
}

TEST_F(Lifecycle, ForegroundFollowsTheNightThemeByTheHourBothWays) {
    // The theme rule works on the local hour. Without a fixed zone the times below would fall on
    // other hours of the day.
    kit::ScopedLocale zone({.timeZone = "UTC"});
    defaults().setInteger(0, "uiTheme");
    defaults().setInteger(3, "uiNightTheme");
    // The value 0 selects the rule by the hour; the brightness test below uses 1.
    defaults().setInteger(0, "nightActivation");
    defaults().setInteger(0, "uiThemeUse");
    defaults().setInteger(1, "refreshWake");
    std::vector<bool> rebuilds;
    delegate->setInterfaceBuilder([&](bool dropSideBar) { rebuilds.push_back(dropSideBar); });
    struct Step {
        double wall;
        int64_t themeInUse;
        size_t rebuilds;
    };
    const double midnight = 1767225600;  // 2026-01-01 00:00 UTC
    // The last field is a running total, not the count for one step. The sequence 1, 1, 2 says
    // that the second visit rebuilt nothing and the third rebuilt once more.
    const Step steps[] = {
        {midnight + 21 * 3600, 3, 1},         // 21:00: night
        {midnight + 23 * 3600, 3, 1},         // still night: nothing to do
        {midnight + 86400 + 7 * 3600, 0, 2},  // 07:00: back to day
    };
    // The order matters: each step starts from the theme the one before left in uiThemeUse, so the
    // second finds night already in use.
    for (const auto& s : steps) {
        clock.setNow(s.wall);
        delegate->applicationWillEnterForeground();
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), s.themeInUse);
        EXPECT_EQ(rebuilds.size(), s.rebuilds);
    }
    EXPECT_EQ(rebuilds, (std::vector<bool>{true, true})) << "the theme rebuild drops the side bar";
    // The theme change reached the screens before the rebuild.
    EXPECT_NE(std::find(home->calls.begin(), home->calls.end(), "setResetCells"), home->calls.end());
}

TEST_F(Lifecycle, ForegroundThemeByBrightnessAndWithoutANightTheme) {
    defaults().setInteger(1, "refreshWake");
    double brightness = 1;
    CorvanaAppDelegate::LifecycleHooks hooks;
    // Reads the variable by reference, so each case can change the brightness without installing
    // the hooks again.
    hooks.screenBrightness = [&] { return brightness; };
    delegate->setLifecycleHooks(hooks);
    int rebuilds = 0;
    delegate->setInterfaceBuilder([&](bool) { ++rebuilds; });
    struct Case {
        const char* name;
        int64_t night, activation, inUse;
        double brightness;
        int64_t expected;
    };
    // With activation 1 the border is tight: 0.5 still gives night theme 3, while 0.51 gives day
    // theme 0. A night theme of 0 means there is none, so the last case goes from 3 back to 0 even
    // at 0.1.
    const Case cases[] = {
        {"dim screen: night", 3, 1, 0, 0.5, 3},
        {"bright screen: day", 3, 1, 3, 0.51, 0},
        {"bright and already day: nothing", 3, 1, 0, 0.9, 0},
        {"no night theme: back to day even when dim", 0, 1, 3, 0.1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for each case, because the foreground call itself changes uiThemeUse.
        defaults().setInteger(0, "uiTheme");
        defaults().setInteger(c.night, "uiNightTheme");
        defaults().setInteger(c.activation, "nightActivation");
        defaults().setInteger(c.inUse, "uiThemeUse");
        brightness = c.brightness;
        const int before = rebuilds;
        delegate->applicationWillEnterForeground();
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), c.expected);
        // A rebuild is due exactly when the theme in use changes: 0 to 3, 3 to 0 and 3 to 0
        // rebuild once each, and 0 to 0 does not.
        EXPECT_EQ(rebuilds - before, c.expected != c.inUse ? 1 : 0);
    }
}

TEST_F(Lifecycle, ForegroundPicksTheLayoutTheWindowWidthNeeds) {
    defaults().setInteger(1, "refreshWake");
    struct Case {
        double width;
        bool compact;
        const char* expected;
    };
    // A switch happens only when width and layout disagree: 320 without the tab bar goes small,
    // 1024 with it goes big. The other three already match and call neither hook.
    const Case cases[] = {{320, false, "small"}, {320, true, ""}, {1024, true, "big"}, {1024, false, ""}, {300, true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The hooks append instead of assigning, so a layout switched twice would read
        // "smallsmall" and fail.
        std::string switched;
        CorvanaAppDelegate::LifecycleHooks hooks;
        hooks.fullScreenWidth = [&] { return c.width; };
        hooks.showTabBar = [&] { return c.compact; };
        hooks.windowSmall = [&] { switched += "small"; };
        hooks.windowBig = [&] { switched += "big"; };
        // Installed again in each round, since the hooks refer to that round's own c and switched.
        delegate->setLifecycleHooks(hooks);
        delegate->applicationWillEnterForeground();
        EXPECT_EQ(switched, c.expected);
    }
}

}  // namespace
