// The popular tweets of the search tab: the closest trend place from the first fix (the worldwide
// place without one), its trends as one query, the first 40 tweets of the popular search, and their rows.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "detail/QMBRTweetShowViewController.h"
#include "people/QMBRUserViewController.h"
#include "search/QMBRSearchViewController.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/location/LocationManager.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRMessage.h"
#include "search/QMBRSearchMenuViewController.h"
#include "search/QMBRTopTweets.h"
#include "model/QMBRTrend.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

std::string param(const Params& params, const std::string& key) {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return "<none>";
}

// Builds a place reply with count trends named #t0, #t1 and so on, each with its query
// percent-encoded. For count 2 the list holds queries %23t0 and %23t1; for count 0 the list is
// empty, but the reply still names its location.
std::string trendsReply(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + R"({"name":"#t)" + std::to_string(i) + R"(","query":"%23t)" + std::to_string(i) + R"("})";
    return R"([{"trends":[)" + list + R"(],"locations":[{"name":"London","woeid":44418}]}])";
}

// Fixture for the search menu with its popular tweets section. A test scripts the location, calls
// showMenu, waits with shown and then reads what the server recorded. The query test above the
// fixture tests needs none of this and stands outside it.
class TopTweets : public TimelineScreenTest {
protected:
    // The routes have to stand before a menu is shown, because the menu sends its requests while
    // it appears. Tests that need other answers replace a route before they call showMenu.
    TopTweets() {
        kit::RunLoop::main().attachToCurrentThread();
        CorvanaScreenFactory::reset();
        signedIn.server.route("GET", "/1.1/saved_searches/list.json", Reply::json("[]"), true);
        signedIn.server.route("GET", "/1.1/trends/closest.json", Reply::json(R"([{"name":"London","woeid":44418}])"), true);
        // Fifteen trends are more than the query takes, so the limit of eleven shows in the search
        // request.
        signedIn.server.route("GET", "/1.1/trends/place.json", Reply::json(trendsReply(15)), true);
        std::string statuses = "[";
        // Writes 100 tweets with ids 200 down to 101. The comma goes before each one except 200,
        // which keeps the array valid JSON.
        for (int id = 200; id > 100; --id) statuses += (id < 200 ? "," : "") + tweetJson(id);
        signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":)" + statuses + "]}"), true);
    }
    ~TopTweets() override {
        // Lets running requests of these two client types end before the screens are taken down.
        // The result is not checked, so a wait that runs out does not fail the test by itself.
        waitFor([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            return pool.activeClientCountWithType(0) == 0 && pool.activeClientCountWithType(2) == 0;
        });
        // A test that never called showMenu has a null menu, which counts as finished here.
        waitFor([&] { return !menu || !menu->topTweets()->isLoading(); });
        if (window) window->setRootViewController(nullptr);
        CorvanaScreenFactory::reset();
        // The location script is static and outlives the test, so it is emptied here; otherwise
        // the next test would start with this one's position.
        kit::ScriptedLocationManager::setScript({});
        kit::ScriptedLocationManager::resetInstances();
    }
    // Puts the menu at the root of a navigation stack in a visible window and lets the first work
    // run. The location script must be set before this call, since the position decides which
    // place is asked for.
    void showMenu() {
        menu = QMBRSearchMenuViewController::init();
        nav = kit::NavigationController::initWithRootViewController(menu);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Copies the requests recorded so far for exactly this path, in the order of the server's
    // list. The copy does not grow, so a wait for a later request has to call this again each time
    // it checks.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (const auto& r : signedIn.server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // Waits until at least one popular tweet has arrived and returns whether that happened. The
    // pointer is tested before the list because the condition is also checked while the menu may
    // not have its top tweets yet.
    bool shown() {
        return waitFor([&] { return menu->topTweets() && !menu->topTweets()->topTweets().empty(); });
    }
    // Stays null in tests that do not show the menu; the destructor relies on that.
    std::shared_ptr<QMBRSearchMenuViewController> menu;
};

// Checks the query builder alone, without screen or server: how the queries are joined, where the
// list is cut and what an empty list gives.
TEST(TopTweetsQuery, AtMostElevenTrendsThenNews) {
    // Makes n trends that carry only a query, q0, q1 and so on, so the expected text can come from
    // nowhere but the query field.
    auto trends = [](int n) {
        std::vector<std::shared_ptr<QMBRTrend>> out;
        for (int i = 0; i < n; ++i) {
            auto t = std::make_shared<QMBRTrend>();
            t->setQuery("q" + std::to_string(i));
            out.push_back(t);
        }
        return out;
    };
    EXPECT_EQ(QMBRTopTweets::queryForTrends(trends(3)), "q0 OR q1 OR q2 filter:news");
    // Of fifteen trends q0 to q10 are kept and q11 to q14 dropped. The news filter comes once,
    // after the last trend, and without an OR.
    EXPECT_EQ(QMBRTopTweets::queryForTrends(trends(15)),
              "q0 OR q1 OR q2 OR q3 OR q4 OR q5 OR q6 OR q7 OR q8 OR q9 OR q10 filter:news");
    // No trends give an empty string, not a bare news filter.
    EXPECT_EQ(QMBRTopTweets::queryForTrends({}), "");
}

// Follows the whole chain: position, closest place, that place's trends, one search, the rows, a
// tap and a pull.
TEST_F(TopTweets, TheClosestPlacesTrendsBringTheFirstFortyPopularTweets) {
    // The script is a pair of a fix and an error text; here there is a fix and no error.
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    showMenu();
    ASSERT_TRUE(shown());
    const auto closest = requestsTo("/1.1/trends/closest.json");
    ASSERT_EQ(closest.size(), 1u);
    // Coordinates are sent with six decimals, so 51.5 becomes 51.500000.
    EXPECT_EQ(param(closest[0].queryParams(), "lat"), "51.500000");
    EXPECT_EQ(param(closest[0].queryParams(), "long"), "-0.120000");
    const auto place = requestsTo("/1.1/trends/place.json");
    ASSERT_EQ(place.size(), 1u);
    // This is the woeid from the closest reply, which shows that the second request is built from
    // the answer to the first.
    EXPECT_EQ(param(place[0].queryParams(), "id"), "44418");
    const auto search = requestsTo("/1.1/search/tweets.json");
    ASSERT_EQ(search.size(), 1u);
    const auto q = search[0].queryParams();
    EXPECT_EQ(param(q, "result_type"), "popular");
    // The search asks for 100 tweets although 40 are kept.
    EXPECT_EQ(param(q, "count"), "100");
    EXPECT_EQ(param(q, "q"), "#t0 OR #t1 OR #t2 OR #t3 OR #t4 OR #t5 OR #t6 OR #t7 OR #t8 OR #t9 OR #t10 filter:news");

    const auto& tweets = menu->topTweets()->topTweets();
    // The reply holds 100 tweets. The first 40 in reply order stay, ids 200 to 161.
    ASSERT_EQ(tweets.size(), 40u);
    EXPECT_EQ(tweets.front()->statusId(), "200");
    EXPECT_EQ(tweets.back()->statusId(), "161");
    EXPECT_EQ(tweets.front()->status(), 1);
    auto table = menu->tableView();
    // The tweets are the fourth section, index 3. Without popular tweets the menu has three
    // sections.
    EXPECT_EQ(table->numberOfSections(), 4);
    EXPECT_EQ(table->numberOfRowsInSection(3), 40);
    EXPECT_EQ(menu->tableViewTitleForHeaderInSection(*table, 3), "#Trending near you");
    EXPECT_GE(*menu->tableViewHeightForRowAtIndexPath(*table, {3, 0}), 60);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRStatusAltCell>(menu->tableViewCellForRowAtIndexPath(*table, {3, 0})));

    // Row 1 is the second tweet, id 199, so this also shows that rows follow the order of the
    // list.
    menu->tableViewDidSelectRowAtIndexPath(*table, {3, 1});
    const auto& opened = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(opened.kind, "detail");
    EXPECT_EQ(opened.params.dictionary().at("message").getObject<QMBRMessage>()->statusId(), "199");

    // A pull asks again for the same place, even inside the 600 s of the saved searches.
    menu->refresh();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/1.1/search/tweets.json").size() == 2; }));
    // The second search came without a second closest lookup, so the pull keeps the place already
    // found.
    EXPECT_EQ(requestsTo("/1.1/trends/closest.json").size(), 1u);
}

// With an error instead of a fix there are no coordinates to look up. The closest request is
// skipped and the trends are asked for with id 1.
TEST_F(TopTweets, WithoutAPositionTheWorldwidePlaceIsUsed) {
    kit::ScriptedLocationManager::setScript({std::nullopt, std::string("denied")});
    showMenu();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(requestsTo("/1.1/trends/closest.json").empty());
    const auto place = requestsTo("/1.1/trends/place.json");
    ASSERT_EQ(place.size(), 1u);
    EXPECT_EQ(param(place[0].queryParams(), "id"), "1");
}

TEST_F(TopTweets, APlaceWithoutTrendsOrAFailedClosestLookupEndsWell) {
    // The closest-place request fails: the worldwide place. Its trends are empty: no popular search.
    signedIn.server.route("GET", "/1.1/trends/closest.json", Reply::json(R"({"errors":[]})", 500), true);
    // Replaces the fixture's fifteen trends by an empty list, so the chain ends with an empty
    // query.
    signedIn.server.route("GET", "/1.1/trends/place.json", Reply::json(trendsReply(0)), true);
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    showMenu();
    // First the place request must have been sent, then settle lets its answer be handled.
    // Checking at once would find no search request simply because it was too early.
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/1.1/trends/place.json").empty(); }));
    settle();
    EXPECT_EQ(param(requestsTo("/1.1/trends/place.json")[0].queryParams(), "id"), "1");
    EXPECT_TRUE(requestsTo("/1.1/search/tweets.json").empty());
    EXPECT_EQ(menu->tableView()->numberOfSections(), 3);
}

// Feeds one retweet straight into the top tweets, without menu or server, and opens its row. The
// owner sits in a navigation stack as a shown screen would.
TEST_F(TopTweets, APopularRetweetOpensTheOriginalWithTheRetweetersName) {
    auto original = message("50", "ann");
    auto retweet = message("51", "rob");
    retweet->setRtStatusId("50");
    retweet->setRt(original);
    auto top = QMBRTopTweets::init();
    auto owner = kit::ViewController::make();
    auto navigation = kit::NavigationController::initWithRootViewController(owner);
    top->setOwner(owner);
    top->tweetsArrived(std::vector<std::shared_ptr<QMBRMessage>>{retweet});
    top->openRow(0);
    const auto& opened = CorvanaScreenFactory::opened().back();
    // Compares pointers: the detail screen gets the very object held as the retweet's original,
    // while the retweeter's name travels as a separate parameter.
    EXPECT_EQ(opened.params.dictionary().at("message").getObject<QMBRMessage>(), original);
    EXPECT_EQ(opened.params.dictionary().at("rt_screen_name").string(), "rob");
}

TEST_F(TopTweets, LinksInAPopularTweetsTextOpenTheirScreensNotTheTweet) {
    // The real screens are needed here, because the cases below look at the class and content of
    // what lies on the navigation stack.
    corvanaInstallScreenMakers();
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    showMenu();
    ASSERT_TRUE(shown());
    auto table = menu->tableView();
    struct Case {
        const char* link;
        // Reads the one property that identifies the expected screen. A screen of another class
        // gives a marker text, so a wrong screen shows up as a plain mismatch.
        std::function<std::string(kit::ViewController*)> shown;
        std::string expected;
    };
    const Case cases[] = {
        {"@bob", [](kit::ViewController* vc) {
             auto* s = dynamic_cast<QMBRUserViewController*>(vc);
             return s ? s->chosenScreenName() : std::string("<another screen>");
         }, "bob"},
        {"#news", [](kit::ViewController* vc) {
             auto* s = dynamic_cast<QMBRSearchViewController*>(vc);
             return s ? s->keyword() : std::string("<another screen>");
         }, "#news"},
        {"https://news.example/story", [](kit::ViewController* vc) {
             auto* s = dynamic_cast<QMBRWebKitBrowserViewController*>(vc);
             return s ? s->url() : std::string("<another screen>");
         }, "https://news.example/story"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The cell is fetched anew in each round, after the menu has come back to the top.
        auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({3, 0}));
        ASSERT_TRUE(cell);
        // The link has to fire before the row selection below, since the test is about a selection
        // that follows a link visit.
        cell->fireVisitLink(c.link);
        // The same tap reaches the row: the tweet itself does not open.
        menu->tableViewDidSelectRowAtIndexPath(*table, {3, 0});
        // Two controllers are the menu and the link's screen. A tweet opened by the same tap would
        // have made three.
        ASSERT_EQ(nav->viewControllers().size(), 2u);
        EXPECT_EQ(c.shown(nav->topViewController().get()), c.expected);
        // Returns to the menu without animation, so the next round starts from a stack of one.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
    // Back on the menu, a tap on the row opens the tweet.
    menu->tableViewDidSelectRowAtIndexPath(*table, {3, 0});
    settle();
    auto detail = std::dynamic_pointer_cast<QMBRTweetShowViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->message(), menu->topTweets()->topTweets().front());
    // The opened screens may have started requests of other types than the two the destructor
    // waits for, so this goes through all client types.
    waitFor([] {
        auto& pool = QMBRHttpClientPool::sharedInstance();
        for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
            if (pool.activeClientCountWithType(t) > 0) return false;
        return true;
    });
}

}  // namespace
}  // namespace corvana::testing
